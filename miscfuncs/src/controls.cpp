// Controls the framework fills for its callers: owner-drawn name lists, a holder's path
// in a static text (shortened to the control's width), and the screen refresh after a
// long operation. Messages go through the window host.
#include <cstring>
#include <string>
#include <vector>

#include "cp932.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/dirdialogs.h"
#include "miscfuncs/display.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/settings.h"
#include "miscfuncs/testing.h"
#include "miscfuncs/utils.h"

namespace miscfuncs {
namespace {

constexpr uint32_t kSetRedraw = 0x000B, kSetText = 0x000C, kGetFont = 0x0031;
constexpr uint32_t kListAddString = 0x0180, kListResetContent = 0x0184, kListSetItemData = 0x019A;

// Width of a Shift_JIS text in the control's font on the screen; -1 when it cannot be measured.
int textWidth(void* control, const std::string& text) {
  auto wide = cp932ToUtf16(text);
  if (!wide) return -1;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(sendWindowMessage(control, kGetFont, 0, 0));
  if (!font) font = GetStockObject(DEFAULT_GUI_FONT);
  HDC dc = GetDC(nullptr);
  if (!dc) return -1;
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  const bool ok = GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(wide->c_str()), static_cast<int>(wide->size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return ok ? size.cx : -1;
}

void setText(void* control, const std::string& text) {
  sendWindowMessage(control, kSetText, 0, reinterpret_cast<intptr_t>(text.c_str()));
}

}  // namespace
}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

void LwAddNameList(HWND listBox, int count) {
  sendWindowMessage(listBox, kSetRedraw, 0, 0);
  sendWindowMessage(listBox, kListResetContent, 0, 0);
  static const char kEmpty[] = "";
  for (int i = 0; i < count; ++i) {
    const intptr_t at = sendWindowMessage(listBox, kListAddString, 0, reinterpret_cast<intptr_t>(kEmpty));
    if (at < 0) break;  // the list is full or out of memory
    sendWindowMessage(listBox, kListSetItemData, static_cast<uintptr_t>(at), i);
  }
  sendWindowMessage(listBox, kSetRedraw, 1, 0);
}

char* LwMakeFileSpec(HWND control, char* path) {
  if (!path) return path;
  int rect[4];
  if (!windowClientRect(control, rect)) return path;
  const int room = rect[2] - rect[0];
  const std::string whole = path;
  int width = textWidth(control, whole);
  if (width < 0 || width <= room) return path;
  // The part kept in front: the drive and its "\", or a UNC root and its "\".
  size_t head = 0;
  if (whole.size() >= 2 && whole[1] == ':') {
    head = whole.size() > 2 && whole[2] == '\\' ? 3 : 2;
  } else if (whole.compare(0, 2, "\\\\") == 0) {
    const int root = GetUncRootNameCnt(path);
    head = root > 0 ? static_cast<size_t>(root) + (static_cast<size_t>(root) < whole.size() ? 1 : 0) : 0;
  } else if (!whole.empty() && whole[0] == '\\') {
    head = 1;
  }
  // The directories after it, each with its "\" (double-byte characters stepped over whole).
  std::vector<size_t> ends;
  for (size_t i = head; i < whole.size();) {
    const size_t n = charLen(whole.c_str() + i);
    if (n == 1 && whole[i] == '\\') ends.push_back(i + 1);
    i += n ? n : 1;
  }
  for (size_t k = 0; k < ends.size(); ++k) {
    const std::string shorter = whole.substr(0, head) + "...\\" + whole.substr(ends[k]);
    // Written in place: never longer than what the caller's buffer held.
    if (shorter.size() > whole.size()) continue;
    std::memcpy(path, shorter.c_str(), shorter.size() + 1);
    width = textWidth(control, shorter);
    if (width >= 0 && width <= room) break;
  }
  return path;
}

void LwSetDirText(HWND control, const LwLocation* location) {
  if (!location) return;
  const LwEngineRecord* e = LwGetEngineInfo(location->engine);
  uint32_t caps = 0;
  if (e) std::memcpy(&caps, e->info + LW_CEINFO_CAPS, sizeof caps);
  if (!(caps & (LW_ENG_HOLDER | LW_ENG_DIRECTORY))) {
    setText(control, location->path);
    return;
  }
  char name[LW_ENGINE_PATH_SIZE + 64] = {};
  Ci_MakeFn(location->engine, location->nameRecord, name);
  name[sizeof name - 1] = 0;
  if ((caps & LW_ENG_DIRECTORY) && LwIsDosEngine(location->engine)) {
    LwMakeFileSpec(control, name);
    setText(control, name);
    return;
  }
  setText(control, std::string(location->path) + name);
}

void LwSetDriveText(HWND control, const LwLocation* location) {
  if (location) setText(control, location->path);
}

void LwUpdateScreen(void) {
  if (LwGetAppWnd()) updateScreen();
}

}  // extern "C"
