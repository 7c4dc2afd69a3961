// The text alignment commands of text and field boxes, the page rotation
// commands and the document's page rotation lookups.
#pragma once
#include <cstdint>
#include <functional>

class CPenwickDoc;
namespace doccmd {
class CommandTable;
}

// What the alignment commands ask of the window: the visible in-place edit
// box takes the alignment (false when no box is visible).
struct CPWTextAlignHooks {
  std::function<bool(bool horizontal, int32_t value)> setEditBoxAlign;
};
CPWTextAlignHooks& GetTextAlignHooks();

// The page's rotation in degrees (0..359; 0 without an entry).
int32_t GetPageRotation(const CPenwickDoc& doc, int32_t page);
// The rotation added since the paper was opened: (current - imported + 360)
// mod 360 when both are recorded, else 0.
int32_t GetPageRotationDelta(const CPenwickDoc& doc, int32_t page);
// Every page turned by angle (90, -90, 180), its objects with it.
void RotatePages(CPenwickDoc& doc, int32_t angle);

// Commands kAlignTextLeft to kAlignTextVerticalDistribute and kRotateRight to kRotateLeft.
void RegisterTextAlignRotationCommands(doccmd::CommandTable& table);
