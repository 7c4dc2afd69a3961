// The command bars' tables: the menu bar (menu 128), the tab bar's popup
// (menu 223) and the six tool bars, by command id and caption.
#pragma once
#include <cstdint>
#include <span>

#include "xtp/command_bars.h"

namespace pwwindow {

std::span<const xtp::MenuEntry> MainMenuTable();
std::span<const xtp::MenuEntry> TabPopupMenuTable();
// The page view's context menu from its pop-up on (0 nothing selected, 1
// objects, 2 the edit box, 3 page text); empty for another number.
std::span<const xtp::MenuEntry> ViewContextMenuTable(int popup);
inline constexpr int kPopupNoSelection = 0;
inline constexpr int kPopupObjects = 1;
inline constexpr int kPopupEditBox = 2;
inline constexpr int kPopupPageText = 3;

// A tool bar: its id, its title (resource text) and its controls.
struct ToolbarTable {
  uint32_t id;
  unsigned title;
  std::span<const xtp::ToolbarEntry> entries;
  // The command that shows and hides it.
  uint32_t toggle;
};
// The six tool bars in the order the frame adds them.
std::span<const ToolbarTable> ToolbarTables();

// The zoom box's entries, and the font sizes of the size box (the program's
// size list without its closing empty text).
std::span<const char* const> ZoomEntries();
std::span<const char* const> FontSizeEntries();

// Menu titles (resource texts) the frame acts on.
inline constexpr unsigned kMenuFile = 22906;
inline constexpr unsigned kMenuView = 22907;
inline constexpr unsigned kMenuInsert = 22908;
inline constexpr unsigned kMenuFormat = 22909;
inline constexpr unsigned kMenuTools = 22911;
inline constexpr unsigned kMenuEdit = 22912;
inline constexpr unsigned kMenuWindow = 22913;
inline constexpr unsigned kMenuHelp = 22915;

}  // namespace pwwindow
