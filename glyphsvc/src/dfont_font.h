// A Mac dfont file: a resource fork stored as a plain file, whose "sfnt"
// resources are the faces. Each face is answered by its index, as the members
// of a collection are; an index outside the faces answers like the abstract font.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "sfnt_face_list.h"

namespace QXFontService_NS {

class FS_DFont : public FS_SfntFaceList {
  QX_DECLARE_TYPE_INFO(FS_DFont, FS_BaseFont, 0x972A6D12u)

public:
  FS_DFont(const QXUri& uri, FS_FontFolder* folder);
  ~FS_DFont() override;

  FS_FontFileType getFontFileType() override { return FS_FILE_DFONT; }
  // Reads the resource map and every sfnt resource; a null stream reads the
  // font's own file.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool keepAnswers(std::string& out) override { return keepFaces(out, "DFN1"); }
  bool readKeptAnswers(std::string_view in, bool checkFile) override;

  // Font programs of one face: subsets, chosen tables, the face as a
  // standalone font, and the glyph-directory form.
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, const uint32_t* tables, int face,
                    std::istream* source) override;
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face, std::istream* source) override;
  bool getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                            std::istream* source) override;
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;
  bool getPSEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, FS_TTGlyphMap& map, int face,
                      std::istream* source) override;
  // Each member's own FreeType face, opened on first use; a failed attempt is
  // tried again on the next call.
  FT_Face getFreeTypeFace(int face) override;

  int getSfntFileType() const override { return FS_FILE_DFONT; }

private:
  std::vector<FT_Face> ftFaces_;
  std::mutex ftMutex_;
};

}  // namespace QXFontService_NS
