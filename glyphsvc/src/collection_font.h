// A TrueType collection: one file, several sfnt faces, each answered by its
// index. An index outside the faces answers like the abstract font.
#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "sfnt_face_list.h"

namespace QXFontService_NS {

class FS_TrueTypeCollection : public FS_SfntFaceList {
  QX_DECLARE_TYPE_INFO(FS_TrueTypeCollection, FS_BaseFont, 0x0C261001u)

public:
  // More faces than this make the header a file-structure error.
  static constexpr uint32_t kMaxFaces = 4096;

  FS_TrueTypeCollection(const QXUri& uri, FS_FontFolder* folder);
  ~FS_TrueTypeCollection() override;

  FS_FontFileType getFontFileType() override { return FS_FILE_TTC; }
  // Reads the collection header and every face; a null stream reads the
  // font's own file.
  bool readFont(QXError& error, std::istream* stream) override;
  bool loadFont(QXError& error, int face, std::istream* stream) override;
  bool keepAnswers(std::string& out) override { return keepFaces(out, "TTC1"); }
  bool readKeptAnswers(std::string_view in, bool checkFile) override;

  UnicodeString getPreferredFamily(LanguageID lang, int face) override;
  UnicodeString getPreferredSubFamily(LanguageID lang, int face) override;
  int getWidthClass(int face) override;
  bool hasVariationSelector(int face) override;
  uint16_t variationSequence(int code, int selector, int face) override;
  uint8_t getFamilyClass(int face) override;
  uint8_t getFamilySubclass(int face) override;
  // The face's CFF data (read with its tables when it has CFF outlines).
  FS_CFFData* getCFFData(int face) override;
  // Faces with CFF outlines are OpenType CFF (CID-keyed or not) for the embedding paths.
  FS_FontFileType getFaceFileType(int face) override;
  bool getFaceCIDSystemInfo(FS_CIDSystemInfo& out, int face) override;
  bool getEmbedFont(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                    std::istream* source) override;
  bool getEmbedFontWithCmap(const FS_GlyphIDVector& glyphs, QXMemStream& out, int face,
                            std::istream* source) override;
  // One face alone: the collection file itself is no font program.
  bool getEmbedFontStream(QXMemStream& out, int face, std::istream* source) override;
  // Each face's own FreeType face, opened on first use and remembered.
  FT_Face getFreeTypeFace(int face) override;

  // While a member with CFF outlines ("OTTO") is being read it counts as an
  // OpenType font, so that OpenType collections are read like TrueType ones.
  int getSfntFileType() const override { return readingCFFMember_ ? FS_FILE_OPENTYPE : FS_FILE_TTC; }

private:
  void readingKeptFace(uint32_t version) override;
  std::vector<FT_Face> ftFaces_;
  std::vector<bool> ftOpened_;
  std::mutex ftMutex_;
  bool readingCFFMember_ = false;
};

}  // namespace QXFontService_NS
