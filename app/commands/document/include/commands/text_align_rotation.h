// The text alignment commands of text and field boxes and the page rotation
// commands.
#pragma once
#include <cstdint>
#include <functional>

#include "document/page_rotation.h"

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

// Every page turned by angle (90, -90, 180), its objects with it.
void RotatePages(CPenwickDoc& doc, int32_t angle);

// Commands kAlignTextLeft to kAlignTextVerticalDistribute and kRotateRight to kRotateLeft.
void RegisterTextAlignRotationCommands(doccmd::CommandTable& table);
