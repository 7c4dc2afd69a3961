// ToUnicode CMaps of the fonts written at document close.
#pragma once
#include <cstdint>
#include <map>
#include <string>

// Code to the Unicode unit it was shown with (text given as characters), or to the key of its
// string in the glyph strings (text with a character map or given as glyph ids).
using CodeToUnicodeMap = std::map<uint16_t, uint16_t>;
using GlyphStringMap = std::map<uint16_t, std::u16string>;

// The four header lines of the CMap of font resource n.
void pdfw_appendCMapHeader(std::string& text, uint32_t n);

// CMap text of a font whose codes each show one UTF-16 unit; empty for an empty map. Codes are
// one byte wide when oneByte (simple Type 1 fonts), else two.
std::string pdfw_buildToUnicodeByCode(const CodeToUnicodeMap& codes, bool oneByte, uint32_t n);

// CMap text of a font whose codes show strings. Codes whose key has no string are dropped from
// codes (they are not written for the font at all); code 0 then maps to U+0000. Empty when no
// code is left.
std::string pdfw_buildToUnicodeByGlyph(CodeToUnicodeMap& codes, GlyphStringMap& strings,
                                       bool oneByte, uint32_t n);
