// A PostScript CIDFont of CIDFontType 0 made from the CFF outlines of an
// OpenType font: the glyphs become Type 1 charstrings, and the CID map, the
// charstrings and the subroutines form one binary section written in hex.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <corelib/qxmemstream.h>

#include "cff_table.h"
#include "glyphsvc/font_types.h"

namespace QXFontService_NS {

// Writes the font for glyph 0 (CID 0) and the listed glyphs (CIDs 1, 2, ...;
// 0 and 0xFFFF skipped, repeats kept). psName is the font's PostScript name;
// the subset tag is put before it. Everything is collected and converted
// before out, fontName and info are touched; false leaves them unchanged.
bool FS_WriteCIDFontType0(const FS_CFFTable& table, const FS_CFFData& data, const std::vector<uint16_t>& glyphs,
                          const std::string& psName, QXMemStream& out, std::string& fontName,
                          FS_CIDSystemInfo& info);

}  // namespace QXFontService_NS
