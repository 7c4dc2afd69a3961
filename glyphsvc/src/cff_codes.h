// Type 1 codes for the characters and glyphs of an OpenType CFF font, named
// by the font's charset strings, from the font's code book.
#pragma once
#include <cstdint>

#include "cff_table.h"
#include "glyphsvc/font_types.h"
#include "t1_codebook.h"

namespace QXFontService_NS {

// The encoding scheme a CFF font reports for file types 7 and 8.
FS_EncodingScheme FS_CFFEncodingScheme(const FS_CFFData& data);

// The code of a character (key) whose glyph the font maps it to (0xFFFF: none);
// 0 when there is no glyph or the glyph has no name.
uint16_t FS_CFFType1CharCode(Type1CMap& book, const FS_CFFData& data, FS_EncodingScheme scheme, int key,
                             uint16_t glyph);
// The code of a glyph; 0 for 0xFFFF or a glyph without a name.
uint16_t FS_CFFType1GlyphIDCode(Type1CMap& book, const FS_CFFData& data, uint16_t glyph);

}  // namespace QXFontService_NS
