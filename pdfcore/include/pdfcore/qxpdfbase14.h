// Built-in metrics of the fourteen standard fonts, and the choice of one by /BaseFont.
#pragma once
#include <cstdint>
#include <string>

#include "pdfcore/qxpdfname.h"

namespace QXPDFNS {

struct QXPDFBase14Metrics {
  struct GlyphWidth {
    const char* name;
    uint16_t width;
  };
  QXPDFNameEnum fontName;
  QXPDFNameEnum familyName;
  int32_t weight;
  float italicAngle;
  uint32_t flags;
  int16_t fontBBox[4];
  int16_t underlinePosition;
  int16_t underlineThickness;
  QXPDFNameEnum encodingScheme;
  int16_t capHeight, xHeight, ascender, descender, stdHW, stdVW;
  uint16_t firstChar, lastChar;
  const uint16_t* widths;  // firstChar..lastChar in the font's own encoding
  const GlyphWidth* byName;  // in byte order of the names
  int32_t byNameCount;

  // The width of a glyph by name; -1 when the font has no such glyph.
  int32_t getWidth(const std::string& glyphName) const;
  // The width of a code of the font's own encoding; 0 outside firstChar..lastChar.
  int32_t getCodeWidth(int32_t code) const;

  // One of the fourteen by its exact name, or null.
  static const QXPDFBase14Metrics* find(const std::string& fontName);
  // The standard font a /BaseFont stands for: its own name, the aliases (only without
  // a /FontDescriptor), then family,style; null for other names.
  static const QXPDFBase14Metrics* select(const std::string& baseFont, bool hasDescriptor);
  // The Latin standard font that stands in for a font that cannot be used: fixed pitch, serif,
  // bold and italic as the descriptor's flags (0 without one) or the name's words suggest.
  static const QXPDFBase14Metrics* substitute(const std::string& baseFont, uint32_t flags);
};

}  // namespace QXPDFNS
