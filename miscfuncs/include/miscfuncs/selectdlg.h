// Owner-drawn items with a small markup of icons and tab-separated columns, and the
// engine selection dialog.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gdi/gdi_font.h"

extern "C" {

// The owner-draw item record: control kind and identifier, item, action, state, window,
// device context, item rectangle, item data.
struct LwDrawItem {
  uint32_t controlType, controlId, itemId, action, state;
  HWND window;
  HDC dc;
  RECT rect;
  uintptr_t data;
};
enum { LW_ODS_SELECTED = 0x0001, LW_ODS_FOCUS = 0x0010, LW_ODA_FOCUS = 0x0004 };

// Draws an item of markup: "\r" and a selector ("!" the check mark, any other character
// of 0x21 or more the page icon, a blank only the icon's room), then fields separated by a
// tab and a signed width byte (see layoutMarkup).
void LwOwnerDrawText(const LwDrawItem* item, const char* markup);

// Fills a static control's client area with the brush (when given) and draws the
// control's own text as markup; the window host gives the text and the client rectangle.
void LwOwnerDrawStatic(HWND control, HDC dc, HBRUSH brush);

struct LwLocation;
// One line of a location's list: its folders first (tree lines), then its files (list
// lines), then empty items.
void LwOwnerDrawList(const LwDrawItem* item, const LwLocation* location, int32_t fileCount, void* fileList);

// The engine whose code is given (or the first) preselected among the engines with
// capability bits 0x4080: the chosen engine's number, -1 cancelled, -2 none qualifies.
int32_t LwSelectPtosEngineNo(const char* code);

}  // extern "C"

namespace miscfuncs {

struct MarkupField {
  std::string text;  // Shift_JIS
  int left, right;
  bool rightAligned;
};
struct MarkupLayout {
  char selector = 0;  // 0 without an icon prefix
  int iconLeft = 0, iconWidth = 0;
  std::vector<MarkupField> fields;
};

// The markup of item i of a location's list (see LwOwnerDrawList): "\r\"" for a folder
// with a password, "\r " for another; "\r!" for a file whose attributes' low two bits are
// not 1, "\r\"" for one with a password; empty past the files.
std::string listItemMarkup(const LwLocation& location, int32_t fileCount, void* fileList, int32_t index);

// Columns of a markup in an item from left to right: the text starts one average width
// in; a width byte n > 0 after a field's tab gives that field a column of n average
// widths; 0 lets it run to the right edge; n < 0 ends it after its text and one average
// width and right-aligns the next field in a column of -n average widths. The last field
// runs to the right edge. measure gives a text's width.
MarkupLayout layoutMarkup(const std::string& markup, int left, int right, int averageWidth,
                          const std::function<int(const std::string&)>& measure);

}  // namespace miscfuncs
