// A shaped text: the text and one entry per glyph, in font design units.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

namespace QelFont {

struct QLGlyphInfo {
  // Text units this glyph starts (0: it continues the cluster before it).
  uint16_t textUnits = 1;
  int16_t nominalAdvance = 0;
  int16_t xOffset = 0;
  int16_t advance = 0;
  int16_t yOffset = 0;
  // 0xFFFF: no glyph (the entry is skipped).
  uint16_t glyphId = 0xFFFF;
};

struct QLStringWithGlyphInfo {
  icu::UnicodeString text;
  std::vector<QLGlyphInfo> glyphs;

  bool hasGlyphIDInfo() const { return !glyphs.empty(); }
  const icu::UnicodeString& getString() const { return text; }
};

}  // namespace QelFont
