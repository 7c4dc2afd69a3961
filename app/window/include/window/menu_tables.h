// The command bars' tables: the menu bar (menu 128), the tab bar's popup
// (menu 223) and the six tool bars, by command id and caption.
#pragma once
#include <cstdint>
#include <span>

#include "xtp/command_bars.h"

namespace pwwindow {

std::span<const xtp::MenuEntry> MainMenuTable();
std::span<const xtp::MenuEntry> TabPopupMenuTable();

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
