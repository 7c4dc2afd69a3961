// Writing TrueType font programs from an sfnt face: glyph subsets that keep the
// source's glyph numbering, whole faces as standalone fonts, chosen tables, and
// the glyph-directory form whose outlines go to a caller's glyph map.
//
// Every table is checked against the source stream before anything is copied,
// and the output is built aside: on failure the caller's stream is unchanged.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include <corelib/qxmemstream.h>

#include "glyf_components.h"

namespace QXFontService_NS {

using QXCommonNS::QXMemStream;
class FS_SfntFace;

// Receives the outline bytes of each glyph of a glyph-directory font.
class FS_TTGlyphMap {
public:
  virtual QXMemStream& getGlyphStream(uint16_t glyph) = 0;
  virtual ~FS_TTGlyphMap() = default;
};

// The table lists, each ended by 0.
extern const uint32_t kFS_EmbedTables[];
extern const uint32_t kFS_EmbedTablesWithCmap[];
extern const uint32_t kFS_GlyphDirectoryTables[];

// One table directory entry: offsets are absolute in the source stream.
struct FS_SfntDirEntry {
  uint32_t tag = 0;
  uint32_t checksum = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};
// Entries by tag, in the ascending order the sfnt format requires.
using FS_SfntOutputDirectory = std::map<uint32_t, FS_SfntDirEntry>;

// The directory of one face, with what one request reads of the source.
class FS_SfntDirectory {
public:
  explicit FS_SfntDirectory(const FS_SfntFace& face);

  // The tables of the list (all when it is null) plus loca, glyf and 'CFF '.
  // False when the source lacks glyf and loca and 'CFF ', or a selected table
  // does not lie wholly inside the stream, or loca and head cannot be read.
  bool selectTables(std::istream& source, const uint32_t* tables, FS_SfntOutputDirectory& out);
  // The font of the selected tables, with optional replacements.
  bool writeFont(std::istream& source, QXMemStream& out, QXMemStream* glyf, QXMemStream* loca,
                 QXMemStream* cff, FS_SfntOutputDirectory& dir);
  // The used glyphs with their components, every other glyph emptied. With
  // keepAll every glyph stays (fonts that forbid subsetting).
  bool buildSubset(std::istream& source, const std::vector<uint16_t>& glyphs, QXMemStream& out,
                   FS_SfntOutputDirectory& dir, bool keepAll = false);
  bool buildGlyphDirectoryFont(std::istream& source, const std::vector<uint16_t>& glyphs,
                               QXMemStream& out, FS_TTGlyphMap& map, FS_SfntOutputDirectory& dir,
                               bool keepAll = false);
  // Adds a glyph and its components to the list; false on damaged glyph data
  // (an offset past glyf, a component past the glyphs, a cycle, deep nesting).
  bool addGlyph(std::vector<uint16_t>& list, uint16_t glyph, std::istream& source);
  // The glyph's offset in glyf (the glyf length past the loca table).
  uint32_t getGlyphOffset(uint32_t glyph) const;

  uint16_t numGlyphs() const { return numGlyphs_; }

private:
  bool addGlyph(std::vector<uint16_t>& list, uint16_t glyph, std::istream& source, int depth);
  bool glyphData(uint32_t glyph, std::istream& source, std::string*& bytes);
  bool glyphList(std::istream& source, const std::vector<uint16_t>& glyphs, bool keepAll,
                 std::vector<uint16_t>& list);

  const FS_SfntFace& face_;
  uint32_t version_ = 0;
  std::map<uint32_t, FS_SfntDirEntry> source_;
  uint64_t streamSize_ = 0;
  bool longLoca_ = false;
  uint16_t numGlyphs_ = 0;
  std::string loca_;
  FS_SfntDirEntry glyf_;
  bool hasGlyf_ = false;
  // Glyph bytes read for the closure, reused when copying.
  std::map<uint32_t, std::string> glyphCache_;
  std::vector<uint8_t> onPath_;
  // A subset's 'post' without glyph names (version 3), when the source has them.
  std::string post_;
  bool replacePost_ = false;
  std::string hmtx_;  // metrics of the glyphs left out zeroed
  bool replaceHmtx_ = false;
  // 1 for a glyph of the list, kKeptEmpty for glyph 0 kept without its outline.
  std::vector<uint8_t> inList_;
  static constexpr uint8_t kKeptEmpty = 2;
};

}  // namespace QXFontService_NS
