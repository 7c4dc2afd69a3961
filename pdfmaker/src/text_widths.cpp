// Widths of strings in the current font and text state, from the widths that the font records
// register for their characters.
#include <climits>

#include <unicode/utf16.h>

#include "corelib/qxchar.h"
#include "doors.h"
#include "font_table.h"
#include "pdfmaker/pl_api.h"

namespace {

using Tracking = ResourceRecord::TextTracking;

// The character that decides between a vertical and a rotated glyph: the character itself, or
// for text with a map what the map records for it (nothing recorded: -1, which is rotated).
int32_t verticalTestCharacter(uint16_t ch, const std::map<uint16_t, std::u16string>* glyphMap) {
  if (!glyphMap) return ch;
  auto it = glyphMap->find(ch);
  if (it == glyphMap->end()) return -1;
  const std::u16string& v = it->second;
  if (v.size() == 1) return v[0];
  if (v.size() == 2 && U16_IS_LEAD(v[0]) && U16_IS_TRAIL(v[1]))
    return QXCommonNS::QXChar::UTF16toUChar32(v[0], v[1]);
  return -1;
}

}  // namespace

bool C_Pdf::usesVerticalGlyph(int32_t c) const {
  if (noVertGlyOverride) return noVertGlyValue;
  if (c < 0) return false;
  if (c == 0) return true;
  return !QXCommonNS::QXChar::isNoVerticalChar(c);
}

int32_t C_Pdf::measureString(const UnicodeString& text, int32_t count, float* width,
                             const std::map<uint16_t, std::u16string>* glyphMap) {
  if (count > text.length()) count = text.length();
  return measureCodes(text.getBuffer(), count, width, glyphMap);
}

int32_t C_Pdf::measureCodes(const char16_t* text, int32_t count, float* width,
                            const std::map<uint16_t, std::u16string>* glyphMap) {
  Tracking* t = textTracking();
  if (!t) return 0;
  // The selection as it is now (a character from another font selects that one for a while).
  const struct {
    int32_t directionFlags, faceFlags, verticalIndex, horizontalIndex;
  } s{t->selection.directionFlags, t->selection.faceFlags, t->selection.verticalIndex,
      t->selection.horizontalIndex};
  const bool vertical = (s.directionFlags & 3) != 0;
  const int32_t index = (s.faceFlags & 1) && vertical && s.verticalIndex >= 0
                            ? s.verticalIndex
                            : s.horizontalIndex;
  if (index < 0 || static_cast<size_t>(index) >= fonts().table.size())
    return fail(3313, 17, 2);
  const bool type0 = pdfw_hasSubtype(fonts().table[static_cast<size_t>(index)], "Type0");
  const int32_t defaultWidth = fonts().table[static_cast<size_t>(index)].defaultWidth;
  double sum = 0;
  int32_t spaces = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t c = text[i];
    int32_t w = 0;
    if (type0 && vertical) {
      const bool verticalGlyph = usesVerticalGlyph(verticalTestCharacter(c, glyphMap));
      const int32_t font = verticalGlyph && s.verticalIndex >= 0 ? s.verticalIndex
                                                                 : s.horizontalIndex;
      if (int32_t e = registerCharacter(font, c, &w, verticalGlyph)) return e;
      if (verticalGlyph && w < defaultWidth) w = defaultWidth;
    } else {
      if (int32_t e = registerCharacter(index, c, &w, false)) return e;
    }
    sum += w;
    // Glyph ids are spaces where their map says so.
    if (glyphMap) {
      auto it = glyphMap->find(c);
      if (it != glyphMap->end() && it->second == u" ") ++spaces;
    } else if (c == u' ') {
      ++spaces;
    }
  }
  t = textTracking();
  double v = t->attrs.size * sum / 1000.0 + t->wantTc * count + t->wantTw * spaces;
  if (!vertical) v = v * t->wantTz / 100.0;
  *width = static_cast<float>(v);
  return 0;
}

int32_t C_Pdf::measureText(const UnicodeString& text, int32_t usage, float* width,
                           bool nameFlag) {
  if (!textTracking()) return 0;
  const FontRequest request = liveText.font;
  if (int32_t e = selectFont(request, usage, nameFlag, true)) return e;
  return measureString(text, text.length(), width);
}

namespace {

PL_ERROR measureDoor(C_Pdf* pdf, const char16_t* text, float* width, int32_t usage,
                     int location) {
  return pdfw_door(pdf, [&](C_Pdf& p) -> PL_ERROR {
    if (!text || !width) return p.fail(kErrEmptyPointer, kMsgEmptyPointer, location);
    int32_t n = 0;
    while (text[n] != 0 && n < INT32_MAX) ++n;
    if (n == 0) return 0;
    return p.measureText(UnicodeString(text, n), usage, width, false);
  });
}

}  // namespace

extern "C" {

PL_ERROR pl_GetStrWidthU(C_Pdf* pdf, const char16_t* text, float* width) {
  return measureDoor(pdf, text, width, kUsageCharacters, 22);
}

PL_ERROR pl_GetStrWidthU2(C_Pdf* pdf, const char16_t* text, float* width) {
  return measureDoor(pdf, text, width, kUsageCharacterMap, 23);
}

}  // extern "C"
