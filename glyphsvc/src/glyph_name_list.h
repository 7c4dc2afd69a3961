// The built-in glyph list (glyph names and their Unicode values) and the
// metrics of the 14 standard PostScript fonts, as process-wide maps built
// once, by FS_InitGlyphLists or the first lookup.
#pragma once
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

namespace QXFontService_NS {

using icu::UnicodeString;

struct FS_StandardFontMetrics {
  const char* fontName;
  int16_t ascender;
  int16_t descender;  // a positive distance
  int16_t top, bottom, left, right;
  float italicAngle;
};

// Builds the maps that do not exist yet; answers 0. Safe from any thread.
int FS_InitGlyphLists();
// Frees the maps (library teardown); a later FS_InitGlyphLists builds them again.
void FS_FreeGlyphLists();

// The record of a standard font by the comparison key of its name
// (FS_FontNameKey font-name form), or null.
const FS_StandardFontMetrics* FS_FindStandardFont(const UnicodeString& key);

// Lookups on the lists (built by the first one).
struct FS_GlyphList {
  // The glyph name of a value; null when the list has none.
  static const char* unicodeToName(uint16_t value);
  // The value of a glyph name; 0 when the list has none.
  static uint16_t nameToUnicode(const std::string& name);
};

// The value the list uses for a second value of a doubly mapped name, else
// the value itself.
uint16_t FS_UnicodeAliases(uint16_t value);

}  // namespace QXFontService_NS
