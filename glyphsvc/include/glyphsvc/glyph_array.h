// Glyphs as glyph substitution reads and rewrites them: a glyph with its GDEF
// class, a sequence of such glyphs, and the sequence with one info word per glyph.
// The per-glyph position record (GlyphIDPosition) lives with the other glyph records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace QXFontService_NS {

class GlyphIDPosition;

// The GDEF glyph class, and two sentinels.
enum GlyphClassDef : int16_t {
  GLYPH_CLASS_IGNORED = -2,  // glyph ignored
  GLYPH_CLASS_UNKNOWN = -1,  // no glyph, or no class known
  GLYPH_CLASS_NONE = 0,
  GLYPH_CLASS_BASE = 1,
  GLYPH_CLASS_LIGATURE = 2,
  GLYPH_CLASS_MARK = 3,
  GLYPH_CLASS_COMPONENT = 4,
};

class GlyphIDClassPair {
public:
  GlyphIDClassPair() = default;
  GlyphIDClassPair(unsigned short glyph, GlyphClassDef cls) : glyphID(glyph), classDef(cls) {}

  bool hasGlyph() const { return glyphID != 0xFFFF; }
  void clear() {
    glyphID = 0xFFFF;
    classDef = GLYPH_CLASS_UNKNOWN;
  }
  void ignore() {
    glyphID = 0xFFFF;
    classDef = GLYPH_CLASS_IGNORED;
  }
  bool operator==(const GlyphIDClassPair& o) const { return glyphID == o.glyphID && classDef == o.classDef; }

  uint16_t glyphID = 0xFFFF;
  GlyphClassDef classDef = GLYPH_CLASS_UNKNOWN;
};

class GlyphIDArray {
public:
  using const_iterator = std::vector<GlyphIDClassPair>::const_iterator;

  GlyphIDArray() = default;
  explicit GlyphIDArray(int n) : pairs_(n > 0 ? static_cast<size_t>(n) : 0) {}

  int size() const { return static_cast<int>(pairs_.size()); }
  bool empty() const { return pairs_.empty(); }
  GlyphIDClassPair& operator[](int i) { return pairs_[static_cast<size_t>(i)]; }
  const GlyphIDClassPair& operator[](int i) const { return pairs_[static_cast<size_t>(i)]; }
  GlyphIDClassPair& at(int i) { return pairs_[static_cast<size_t>(i)]; }
  const GlyphIDClassPair& at(int i) const { return pairs_[static_cast<size_t>(i)]; }
  const_iterator begin() const { return pairs_.begin(); }
  const_iterator end() const { return pairs_.end(); }

  void push_back(const GlyphIDClassPair& p) { pairs_.push_back(p); }
  void push_back(unsigned short glyph, GlyphClassDef cls) { pairs_.emplace_back(glyph, cls); }
  // Inserts before pos when 0 <= pos < size; any other pos appends.
  void insert(int pos, const GlyphIDClassPair& p) {
    if (pos >= 0 && pos < size())
      pairs_.insert(pairs_.begin() + pos, p);
    else
      pairs_.push_back(p);
  }
  void insert(int pos, unsigned short glyph, GlyphClassDef cls) { insert(pos, GlyphIDClassPair(glyph, cls)); }
  // Removes first to last - 1; nothing when first >= last.
  void erase(int first, int last) {
    if (first < 0) first = 0;
    if (last > size()) last = size();
    if (first >= last) return;
    pairs_.erase(pairs_.begin() + first, pairs_.begin() + last);
  }
  void clear() { pairs_.clear(); }
  // Fills the array from position records (defined with GlyphIDPosition).
  int readGIDs(const std::vector<GlyphIDPosition>& positions, bool keepUnmapped);

  bool operator==(const GlyphIDArray& o) const { return pairs_ == o.pairs_; }

private:
  std::vector<GlyphIDClassPair> pairs_;
};

// A glyph array with one info word per glyph: low 16 bits the ligature info
// (input glyphs the glyph stands for), high 16 bits the skip info (the former
// index of a mark kept after a ligature).
class GlyphIDArray2 : public GlyphIDArray {
public:
  GlyphIDArray2() = default;
  explicit GlyphIDArray2(int n) : GlyphIDArray(n), info(n > 0 ? static_cast<size_t>(n) : 0, 0u) {}

  int ligaInfo(int i) const { return static_cast<int>(info[static_cast<size_t>(i)] & 0xFFFFu); }
  int skipInfo(int i) const { return static_cast<int>(info[static_cast<size_t>(i)] >> 16); }
  void clear() {
    GlyphIDArray::clear();
    info.clear();
  }
  // Drops the info words, then GlyphIDArray::readGIDs.
  int readGIDs(const std::vector<GlyphIDPosition>& positions, bool keepUnmapped);

  std::vector<uint32_t> info;
};

}  // namespace QXFontService_NS
