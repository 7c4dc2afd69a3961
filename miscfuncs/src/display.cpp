// Font and screen queries over the platform's GDI, and the decimal dialog fields.
#include "miscfuncs/display.h"

#include <cstdio>
#include <optional>
#include <string>

#include "cp932.h"
#include "gdi/gdi_print.h"
#include "miscfuncs/pathutil.h"
#include "miscfuncs/testing.h"

namespace miscfuncs {
namespace display {

DialogTextHost g_dialogText;

// A font of the face made on the screen context for one measurement.
class ScreenFont {
public:
  ScreenFont(const char* face, int height, int width) {
    auto name = cp932ToUtf16(face ? face : "");
    if (!name || name->size() >= LF_FACESIZE) return;
    font_ = CreateFontW(height, width, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, reinterpret_cast<LPCWSTR>(name->c_str()));
    if (!font_) return;
    dc_ = GetDC(nullptr);
    old_ = SelectObject(dc_, font_);
  }
  ~ScreenFont() {
    if (dc_) {
      SelectObject(dc_, old_);
      ReleaseDC(nullptr, dc_);
    }
    if (font_) DeleteObject(font_);
  }
  HDC dc() const { return font_ ? dc_ : nullptr; }

private:
  HFONT font_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

int extent(const char* face, int height, int width, const std::u16string& text, SIZE* size) {
  if (!size) return 0;
  ScreenFont f(face, height, width);
  if (!f.dc()) return 0;
  return GetTextExtentPoint32W(f.dc(), reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), size) ? 1
                                                                                                                    : 0;
}

void badNumber() {
  // "数値が正しくありません"
  askMessageBox("\x90\x94\x92\x6C\x82\xAA\x90\xB3\x82\xB5\x82\xAD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1", 0x30);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The field's number scaled by 10^places: blanks, a sign (where allowed), digits, a
// point with up to `places` digits counted (more are ignored), blanks.
std::optional<int> parseScaled(const std::string& text, int places, bool sign) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (sign && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  int digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    ++digits;
  }
  int fraction = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    for (int k = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++k)
      if (k < places) fraction += (text[i] - '0') * (places == 2 && k == 0 ? 10 : 1);
    ++digits;
  }
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i != text.size() || digits == 0) return std::nullopt;
  long scaled = value * (places == 2 ? 100 : 10) + fraction;
  return static_cast<int>(negative ? -scaled : scaled);
}

int readField(HWND dialog, int control, int places, bool sign) {
  std::optional<std::string> text = g_dialogText.get ? g_dialogText.get(dialog, control) : std::nullopt;
  std::optional<int> v = text ? parseScaled(*text, places, sign) : std::nullopt;
  if (!v) {
    badNumber();
    return 0;
  }
  return *v;
}

void writeField(HWND dialog, int control, const std::string& text) {
  if (g_dialogText.set) g_dialogText.set(dialog, control, text);
}

}  // namespace display

void setDialogTextHost(DialogTextHost host) { display::g_dialogText = std::move(host); }

}  // namespace miscfuncs

using namespace miscfuncs;
using namespace miscfuncs::display;

extern "C" {

int GetFontInfomation(TEXTMETRICW* metrics, const char* face) {
  if (!metrics) return -1;
  ScreenFont f(face, 0, 0);
  return f.dc() && GetTextMetricsW(f.dc(), metrics) ? 0 : -1;
}

int LwGetTextExtentPointSJIS(const char* face, int height, int width, const char* text, SIZE* size) {
  auto wide = cp932ToUtf16(text ? text : "");
  return wide ? extent(face, height, width, *wide, size) : 0;
}

int LwGetTextExtentPointUCS(const char* face, int height, int width, const uint16_t* text, SIZE* size) {
  std::u16string wide;
  for (const uint16_t* p = text; p && *p; ++p) wide += static_cast<char16_t>(*p);
  return extent(face, height, width, wide, size);
}

int LwGetDeviceCaps(int item) {
  static const int kIndex[] = {DRIVERVERSION, HORZSIZE, VERTSIZE, HORZRES, VERTRES, LOGPIXELSX, LOGPIXELSY};
  HDC dc = GetDC(nullptr);
  int v = GetDeviceCaps(dc, kIndex[item >= 1 && item <= 6 ? item : 0]);
  ReleaseDC(nullptr, dc);
  return v;
}

void LwSetDlgItemIntPer10(HWND dialog, int control, int value) {
  char text[24];
  if (value % 10 == 0)
    std::snprintf(text, sizeof text, "%d", value / 10);
  else if (value > -10 && value < 0)
    std::snprintf(text, sizeof text, "-0.%u", static_cast<unsigned>(-value));
  else
    std::snprintf(text, sizeof text, "%d.%u", value / 10, static_cast<unsigned>(value < 0 ? -(value % 10) : value % 10));
  writeField(dialog, control, text);
}

int LwGetDlgItemIntPer10(HWND dialog, int control) { return readField(dialog, control, 1, true); }

void LwSetDlgItemIntPer100(HWND dialog, int control, int value) {
  auto v = static_cast<unsigned>(value);
  char text[24];
  if (v % 100 == 0)
    std::snprintf(text, sizeof text, "%u", v / 100);
  else
    std::snprintf(text, sizeof text, "%u.%02u", v / 100, v % 100);
  writeField(dialog, control, text);
}

int LwGetDlgItemIntPer100(HWND dialog, int control) { return readField(dialog, control, 2, false); }

int LwFileCopy(const char* source, const char* destination) { return FileCopy(source, destination); }

}  // extern "C"
