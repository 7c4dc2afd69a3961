// A single OpenType font with CFF outlines. It answers like a TrueType font
// except where the CFF outlines make a difference.
#pragma once
#include <iosfwd>

#include "truetype_font.h"

namespace QXFontService_NS {

// The four bytes at the stream's position are "OTTO"; the position is kept.
bool FS_IsOpenTypeCFF(std::istream& stream);

class FS_OpenType : public FS_TrueType {
  QX_DECLARE_TYPE_INFO(FS_OpenType, FS_TrueType, 0x0E4266F1u)

public:
  FS_OpenType(const QXUri& uri, FS_FontFolder* folder);
  ~FS_OpenType() override;

  // CID-keyed CFF data is recognised once the CFF table is read; until then
  // the font counts as a plain CFF font.
  FS_FontFileType getFontFileType() override;
  bool isType1Font() override { return false; }
  bool isTrueTypeFont() override { return true; }
  bool isType1OrNoCID() override { return !isCIDKeyed(); }
  bool isTrueTypeOrCID() override { return isCIDKeyed(); }
  // The program of a CFF font is its 'CFF ' table, not the whole file.
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;

private:
  // Whether the face's CFF data is CID-keyed. The CFF data is read by the CFF
  // table reader; without it a font counts as not CID-keyed.
  bool isCIDKeyed() const { return false; }
};

}  // namespace QXFontService_NS
