// A single OpenType font with CFF outlines. It answers like a TrueType font
// except where the CFF outlines make a difference.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "cff_table.h"
#include "t1_codebook.h"
#include "truetype_font.h"

namespace QXFontService_NS {

// The four bytes at the stream's position are "OTTO"; the position is kept.
bool FS_IsOpenTypeCFF(std::istream& stream);

class FS_OpenType : public FS_TrueType, public Type1CMap {
  QX_DECLARE_TYPE_INFO(FS_OpenType, FS_TrueType, 0x0E4266F1u)

public:
  FS_OpenType(const QXUri& uri, FS_FontFolder* folder);
  ~FS_OpenType() override;

  // CID-keyed CFF data is recognised once the tables are loaded; until then
  // the font counts as a plain CFF font.
  FS_FontFileType getFontFileType() override;
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return !isCIDKeyed(); }
  bool isTrueTypeOrCID() override { return isCIDKeyed(); }

  FS_CFFData* getCFFData(int face) override;
  uint16_t getStringID(uint16_t glyph, int face) override;
  FS_EncodingScheme getEncodingScheme(int face) override;
  bool getCIDSystemInfo(FS_CIDSystemInfo& out) override;

  // Type 1 codes from the font's own code book, glyphs named by the charset.
  uint16_t getType1CharCode(int code, int face) override;
  uint16_t getType1GlyphIDCode(uint16_t glyph, int face) override;
  const FS_Type1CMapPairs* getType1CMapArray(uint8_t selector, int face) override;
  bool getType1CMapPair(uint8_t selector, int index, uint8_t& code, std::string& name, int face) override;
  bool getType1GlyphName(uint8_t selector, uint8_t code, std::string& name, int face) override;

  // The program of a CFF font is its 'CFF ' table, not the whole file. A
  // CID-keyed font's subset keeps the CIDs given; out must be empty.
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                    std::istream* source) override;
  // The listed tables and the whole 'CFF ' table; the glyphs are not used.
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, const uint32_t* tables, int face,
                    std::istream* source) override;
  // A PostScript CIDFont (CIDFontType 0, Type 1 charstrings): glyph 0 is CID
  // 0, the listed glyphs CIDs 1, 2, ... On failure nothing is changed.
  bool makePostScriptCIDFontType0(const FS_GlyphIDVector& glyphs, QXMemStream& out, UnicodeString& fontName,
                                  FS_CIDSystemInfo& info, int face) override;
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;
  // A copy of the 'CFF ' table, as the base gives it.
  bool getEmbedFontBytes(FS_FontBytes& out, int face) override { return FS_BaseFont::getEmbedFontBytes(out, face); }

  // The INDEX at offset (from the table's start; 0 is refused) of the face's
  // 'CFF ' table in stream, and every Global Subr of that table.
  bool readCFFIndex(std::istream& in, uint64_t offset, FS_CFFIndexInfo& out) const;
  bool readCFFGlobalSubrs(std::istream& in, std::vector<std::string>& subrs) const;

private:
  // The face's 'CFF ' table in stream; false when the face has none or the
  // stream does not hold all of it.
  bool locateCFF(std::istream& in, FS_CFFTable& out) const;
  // The CFF data is complete once the face's tables are loaded.
  bool isCIDKeyed() const { return face_.isTablesLoaded() && face_.cffData.isCIDKeyed; }
};

}  // namespace QXFontService_NS
