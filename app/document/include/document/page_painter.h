// The one loop that draws a page's objects, for every surface: the PDF
// output now, the page view, the thumbnails and printing through the screen
// canvas. The paper is not its part: each surface lays it below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CPenwickDoc;
class CPWCanvas;
class CPWObject;

struct PWPagePaint {
  // The objects the output shows on the page (PDF, printer): other pages'
  // objects set to appear there first, in page order, then the page's own
  // output objects, then the page's header and footer objects. Without it,
  // the page's own objects, all of them (the screen).
  static constexpr uint32_t kOutput = 0x1;
  // Each selected object draws its selection handles right after itself (on
  // a screen canvas that is not printing only), but for handles that a later
  // selected object of the page draws again, the same (its tracker key).
  static constexpr uint32_t kTrackers = 0x2;
  // Only the objects `listed` accepts, translucent fills left out, each
  // followed by its `marker`; the header and footer are drawn as they are.
  static constexpr uint32_t kMarked = 0x4;

  uint32_t flags = kOutput;
  // Whether the object (by id) of page `page` (1-based) is listed.
  std::function<bool(int32_t page, int32_t id)> listed;
  std::function<void(CPWCanvas&, CPWObject&)> marker;
  // Of the page's own objects only these (in page order): those that meet
  // the area being painted. Null: all of them.
  const std::vector<CPWObject*>* objects = nullptr;
  // Of those, the ones from this index on (a painting that `stop` ended, taken up again).
  size_t first = 0;
  // Asked after each object drawn: true ends the painting.
  std::function<bool()> stop;
  // Where a painting that `stop` ended goes on, as `first` of the next call:
  // the index after the last object drawn (of `objects` or the page's own
  // list; set only when the stop came among those, without kOutput).
  size_t* next = nullptr;
  // With kTrackers, which of `objects` leave their handles to a later one, kept for the calls
  // of one painting that `stop` splits: the first call (finding it empty) fills it, the rest
  // read it instead of going through the whole list again each time.
  std::vector<char>* handlesLeft = nullptr;
  // Of `objects`, the selected ones this accepts draw their handles alone: those listed only
  // because their handles reach the area painted, the objects themselves missing it.
  std::function<bool(const CPWObject&)> handlesOnly;
};

// Draws the objects of page `page` (1-based) on the canvas, in their order
// (the first is the back-most); false when `stop` ended the painting.
bool DrawPageObjects(CPenwickDoc& doc, int32_t page, CPWCanvas& canvas, const PWPagePaint& paint = PWPagePaint());

// Whether an object of page `own` (1-based) is drawn on output page `page`.
bool IsObjectOnOutputPage(const CPWObject& object, int32_t own, int32_t page);
