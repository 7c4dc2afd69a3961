// What drawing the page objects into the output PDF needs outside itself: the
// object list's search results and their markers (marked output), and the
// PDF canvas made on the creator.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class CPWCanvas;
class CPWObject;
class CPWPdfCreator;

struct CPWOutputObjectsHooks {
  // Whether the object list lists the object (by id) for its page (1-based).
  std::function<bool(int32_t page, int32_t id)> isListed;
  // Draws the search marker beside a listed object.
  std::function<void(CPWCanvas&, CPWObject&)> drawMarker;
  // The page objects' PDF canvas over the creator.
  std::function<std::unique_ptr<CPWCanvas>(CPWPdfCreator&)> makeCanvas;
};
void SetOutputObjectsHooks(const CPWOutputObjectsHooks& hooks);
CPWOutputObjectsHooks& GetOutputObjectsHooks();
