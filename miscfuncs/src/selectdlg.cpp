// Owner-drawn markup items and the engine selection dialog (template 130).
#include "miscfuncs/selectdlg.h"

#include <algorithm>
#include <cstring>

#include "cp932.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_text.h"
#include "miscfuncs/dialogs.h"
#include "miscfuncs/ci.h"
#include "miscfuncs/convinfo.h"
#include "miscfuncs/engines.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace {

constexpr COLORREF kHighlight = 0x00D77800, kWindow = 0x00FFFFFF, kHighlightText = 0x00FFFFFF, kWindowText = 0;

void frame(HDC dc, const RECT& r, HBRUSH b) {
  const RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                         {r.left, r.bottom - 1, r.right, r.bottom},
                         {r.left, r.top, r.left + 1, r.bottom},
                         {r.right - 1, r.top, r.right, r.bottom}};
  for (const RECT& s : sides) FillRect(dc, &s, b);
}

std::u16string wideOf(const std::string& s) { return cp932ToUtf16(s).value_or(std::u16string()); }

class EngineDialog : public FrameworkDialog {
public:
  EngineDialog() : FrameworkDialog(130, 10) {
    title = utf8ToCp932("エンジン選択").value_or("");
    defaultButton = 1;
  }
  std::vector<std::string> items;  // combo box 1032
  std::vector<int32_t> engines;
  int selection = 0;

protected:
  void command(int id) override {
    if (id == 1) end(selection >= 0 && static_cast<size_t>(selection) < engines.size() ? engines[selection] : -1);
    else if (id < 4) end(-1);
  }
};

}  // namespace

std::string listItemMarkup(const LwLocation& loc, int32_t fileCount, void* fileList, int32_t index) {
  LwEngineRecord* r = LwGetEngineInfo(loc.engine);
  if (!r || index < 0) return {};
  int32_t nameMax;
  std::memcpy(&nameMax, r->info + LW_CEINFO_NAMEMAX, 4);
  std::vector<char> line(static_cast<size_t>(std::clamp(nameMax, 0, 1 << 16)) + 3, 0);
  auto list = reinterpret_cast<LwArg>(loc.folderList);
  if (index < loc.folderCount) {
    Ci_GetTree(loc.engine, list, index, reinterpret_cast<LwArg>(line.data()));
    line.back() = 0;
    bool password = Ci_DirAttr(loc.engine, list, index) & 0x200;
    return std::string("\r") + (password ? "\"" : " ") + line.data();
  }
  int32_t file = index - loc.folderCount;
  if (file < fileCount) {
    auto files = reinterpret_cast<LwArg>(fileList);
    Ci_MakeLn(loc.engine, files, file, reinterpret_cast<LwArg>(line.data()));
    line.back() = 0;
    int32_t attr = Ci_FileAttr(loc.engine, files, file);
    const char* sel = (attr & 0x200) ? "\"" : (attr & 3) != 1 ? "!" : " ";
    return std::string("\r") + sel + line.data();
  }
  return {};
}

MarkupLayout layoutMarkup(const std::string& markup, int left, int right, int avg,
                          const std::function<int(const std::string&)>& measure) {
  MarkupLayout out;
  int start = left + avg;
  size_t p = 0;
  if (markup.size() >= 2 && markup[0] == '\r') {
    out.selector = markup[1];
    out.iconLeft = start;
    out.iconWidth = out.selector == '!' ? 12 : 16;
    start += out.iconWidth;
    p = 2;
  }
  int forcedRight = -1;  // a right-aligned column's end, set by the field before it
  bool alignNext = false;
  while (p <= markup.size() && start < right) {
    size_t tab = markup.find('\t', p);
    MarkupField f{markup.substr(p, tab == std::string::npos ? std::string::npos : tab - p), start, right, alignNext};
    bool last = tab == std::string::npos || tab + 1 >= markup.size();
    int8_t width = last ? 0 : static_cast<int8_t>(markup[tab + 1]);
    if (forcedRight >= 0) {
      f.right = std::min(forcedRight, right);
      f.left = std::max(start, std::min(start + avg, f.right - measure(f.text)));
      if (out.fields.empty()) f.left = start;
    }
    int next = f.right;
    if (forcedRight < 0 && !last) {
      if (width > 0) f.right = next = std::min(right, start + width * avg);
      else if (width < 0) f.right = next = std::min(right, start + measure(f.text) + avg);
    }
    alignNext = width < 0;
    forcedRight = width < 0 ? next + (-width) * avg : -1;
    out.fields.push_back(f);
    if (last) break;  // a tab at the very end ends the text too
    p = tab + 2;
    start = next;
  }
  return out;
}

}  // namespace miscfuncs

using namespace miscfuncs;

extern "C" {

void LwOwnerDrawText(const LwDrawItem* item, const char* markup) {
  if (!item || !item->dc) return;
  std::string text = markup ? markup : "";
  if (item->action & LW_ODA_FOCUS) {
    // A focus change draws only the dotted frame.
    HBRUSH b = CreateSolidBrush(kWindowText);
    RECT r = item->rect;
    frame(item->dc, r, b);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return;
  }
  bool selected = (item->state & LW_ODS_SELECTED) && !text.empty();
  HBRUSH fill = CreateSolidBrush(selected ? kHighlight : kWindow);
  FillRect(item->dc, &item->rect, fill);
  DeleteObject(reinterpret_cast<HGDIOBJ>(fill));
  SetBkMode(item->dc, TRANSPARENT);
  SetTextColor(item->dc, selected ? kHighlightText : kWindowText);
  TEXTMETRICW tm{};
  GetTextMetricsW(item->dc, &tm);
  int avg = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
  auto measure = [&](const std::string& s) {
    std::u16string w = wideOf(s);
    SIZE size{};
    GetTextExtentPoint32W(item->dc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), &size);
    return static_cast<int>(size.cx);
  };
  MarkupLayout layout = layoutMarkup(text, item->rect.left, item->rect.right, avg, measure);
  if (layout.selector >= 0x21 || layout.selector == '"') {
    // The icons are drawn in the text colour: a check mark, or a small page.
    HBRUSH ink = CreateSolidBrush(selected ? kHighlightText : kWindowText);
    int cy = (item->rect.top + item->rect.bottom) / 2;
    RECT mark = {layout.iconLeft + 2, cy - 4, layout.iconLeft + layout.iconWidth - 3, cy + 4};
    if (layout.selector == '!') FillRect(item->dc, &mark, ink);
    else frame(item->dc, mark, ink);
    DeleteObject(reinterpret_cast<HGDIOBJ>(ink));
  }
  for (const auto& f : layout.fields) {
    std::u16string w = wideOf(f.text);
    RECT r = {f.left, item->rect.top, f.right, item->rect.bottom};
    DrawTextW(item->dc, reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), &r,
              DT_SINGLELINE | DT_VCENTER | (f.rightAligned ? DT_RIGHT : DT_LEFT));
  }
}

void LwOwnerDrawStatic(HWND control, HDC dc, HBRUSH brush) {
  int r[4] = {};
  if (!dc || !windowClientRect(control, r)) return;
  RECT area = {r[0], r[1], r[2], r[3]};
  if (brush) FillRect(dc, &area, brush);
  std::string text = windowTitle(control);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int avg = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
  auto measure = [&](const std::string& s) {
    std::u16string u = wideOf(s);
    SIZE size{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(u.c_str()), static_cast<int>(u.size()), &size);
    return static_cast<int>(size.cx);
  };
  SetBkMode(dc, TRANSPARENT);
  for (const auto& f : layoutMarkup(text, area.left, area.right, avg, measure).fields) {
    std::u16string fw = wideOf(f.text);
    RECT fr = {f.left, area.top, f.right, area.bottom};
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(fw.c_str()), static_cast<int>(fw.size()), &fr,
              DT_SINGLELINE | DT_VCENTER | (f.rightAligned ? DT_RIGHT : DT_LEFT));
  }
}

void LwOwnerDrawList(const LwDrawItem* item, const LwLocation* location, int32_t fileCount, void* fileList) {
  if (!item || !location) return;
  LwOwnerDrawText(item, listItemMarkup(*location, fileCount, fileList, static_cast<int32_t>(item->itemId)).c_str());
}

int32_t LwSelectPtosEngineNo(const char* code) {
  EngineDialog d;
  const uint32_t mask = 0x4080;
  for (int32_t engine = 0; LwIsValidEngine(engine); ++engine) {
    LwEngineRecord* r = LwGetEngineInfo(engine);
    uint32_t caps;
    std::memcpy(&caps, r->info + LW_CEINFO_CAPS, 4);
    if ((caps & mask) != mask) continue;
    d.items.push_back(std::string(reinterpret_cast<const char*>(r->info + LW_CEINFO_NAME),
                                  strnlen(reinterpret_cast<const char*>(r->info + LW_CEINFO_NAME), 312)));
    d.engines.push_back(engine);
  }
  if (d.engines.empty()) return -2;
  if (d.engines.size() == 1) return d.engines[0];
  int found = code && code[0] ? LwGetEngineComboID(code, mask) : -1;
  d.selection = found >= 0 ? found : 0;
  int r = runDialog(d);
  return r < -1 ? -1 : r;
}

}  // extern "C"
