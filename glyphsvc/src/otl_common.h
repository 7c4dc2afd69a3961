// The OpenType layout tables of one face (GSUB, GPOS, GDEF) as kept in memory,
// their readers, and the matching that substitution and positioning share:
// Coverage, ClassDef, the lookup-flag test and contextual rules.
//
// Every reader works on the whole table in memory and checks each offset and
// count against its length: a bad list makes the whole table absent, a bad
// subtable becomes a null subtable that every operation passes over.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "glyphsvc/glyph_array.h"

namespace fpbase {
class Reader;
}

namespace QXFontService_NS {

class FS_SfntFace;
class GlyphIDPosition;

namespace FS_TrueTypeInfo {

// Tags: first character in the most significant byte.
constexpr uint32_t makeTag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}
constexpr uint32_t kTagVert = makeTag('v', 'e', 'r', 't');

// Nested contextual lookups go no deeper than this.
constexpr int kMaxLookupDepth = 64;

class TTI_Coverage {
public:
  virtual ~TTI_Coverage() = default;
  // The coverage index of the glyph, or -1.
  virtual int getCoverageIndex(uint16_t glyph) const = 0;
};

class TTI_CoverageFormat1 : public TTI_Coverage {
public:
  int getCoverageIndex(uint16_t glyph) const override;
  uint16_t glyphCount = 0;
  std::vector<uint16_t> glyphs;
};

class TTI_CoverageFormat2 : public TTI_Coverage {
public:
  struct Range {
    uint16_t start, end, startIndex;
  };
  int getCoverageIndex(uint16_t glyph) const override;
  uint16_t rangeCount = 0;
  std::vector<Range> ranges;
};

class TTI_ClassDef {
public:
  virtual ~TTI_ClassDef() = default;
  // The class of the glyph, or -1 when the table lists no class for it.
  virtual int getClass(uint16_t glyph) const = 0;
};

class TTI_ClassDefFormat1 : public TTI_ClassDef {
public:
  int getClass(uint16_t glyph) const override;
  uint16_t startGlyph = 0;
  uint16_t glyphCount = 0;
  std::vector<uint16_t> classValues;
};

class TTI_ClassDefFormat2 : public TTI_ClassDef {
public:
  struct Range {
    uint16_t start, end, cls;
  };
  int getClass(uint16_t glyph) const override;
  uint16_t rangeCount = 0;
  std::vector<Range> ranges;
};

// A new Coverage, or null for offset 0, an unknown format or a table that does
// not fit in size bytes.
TTI_Coverage* readCoverage(const uint8_t* table, size_t size, size_t offset);
// A new ClassDef, or null. error (when given) is cleared for offset 0 and set
// for an unknown format or a table that does not fit.
TTI_ClassDef* readClassDef(const uint8_t* table, size_t size, size_t offset, bool* error);
// The Coverage at base + offset, or null for offset 0 (as readCoverage).
inline TTI_Coverage* coverageAt(const uint8_t* table, size_t size, size_t base, uint16_t offset) {
  return offset ? readCoverage(table, size, base + offset) : nullptr;
}
// A new T read at offset (T::read), or null.
template <class T>
T* readContext(const uint8_t* table, size_t size, size_t offset) {
  auto t = std::make_unique<T>();
  return t->read(table, size, offset) ? t.release() : nullptr;
}
// count 16-bit values from r; false when they run past its end or the lookup budget is spent.
bool readU16s(fpbase::Reader& r, size_t count, std::vector<uint16_t>& out);

struct TTI_LookupRecord {
  uint16_t sequenceIndex = 0;
  uint16_t lookupListIndex = 0;
};

// What a contextual rule matched: its lookup records, the positions of its
// input glyphs (the first is the match position) and one past the last of them.
struct TTI_ContextMatch {
  const TTI_LookupRecord* records = nullptr;
  int recordCount = 0;
  int end = 0;
  std::vector<int> inputPositions;
};

struct TTI_Lookup;
struct TTI_LookupList;

class TTI_SubTable {
public:
  virtual ~TTI_SubTable() = default;
  virtual uint16_t substitute(uint16_t glyph) const;
  virtual uint16_t alternate(uint16_t glyph, int n) const;
  virtual uint16_t ligature(const FS_SfntFace& face, const GlyphIDArray& glyphs, int& pos, int lookupFlag,
                            std::vector<int>& steppedOver) const;
  // The number of lookup records of the rule that matches at pos, -1 for a
  // matching rule without records, 0 when none matches. Never moves pos.
  virtual int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                           int lookupFlag) const;
  virtual uint16_t reverseSubstitute(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index,
                                     int lookupFlag) const;
  virtual bool position(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                        std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const;
  virtual int getLookupType() const = 0;

  std::unique_ptr<TTI_Coverage> coverage;
};

// Builds the subtable of a lookup type at offset of the table, or null.
using TTI_SubTableFactory = TTI_SubTable* (*)(const uint8_t* table, size_t size, size_t offset, int lookupType);

struct TTI_Lookup {
  int32_t lookupType = 0;
  int32_t lookupFlag = 0;
  uint16_t subTableCount = 0;
  std::vector<std::unique_ptr<TTI_SubTable>> subTables;  // entries may be null
};

struct TTI_LookupList {
  uint16_t count = 0;
  std::vector<TTI_Lookup> lookups;
  const TTI_Lookup* get(int index) const {
    return index >= 0 && static_cast<size_t>(index) < lookups.size() ? &lookups[static_cast<size_t>(index)] : nullptr;
  }
};

struct TTI_Feature {
  uint32_t tag = 0;
  uint16_t lookupCount = 0;
  std::vector<uint16_t> lookupIndexes;
};

struct TTI_FeatureList {
  uint16_t count = 0;
  std::vector<TTI_Feature> features;
  const TTI_Feature* firstVertFeature = nullptr;
};

struct TTI_LookupEntry {
  uint32_t featureTag = 0;
  int32_t lookupIndex = 0;
};

struct TTI_LangSys {
  uint16_t requiredFeatureIndex = 0xFFFF;
  uint16_t featureIndexCount = 0;
  std::vector<TTI_LookupEntry> lookupEntries;  // sorted by lookup index
  std::multimap<uint32_t, const TTI_Feature*> featuresByTag;
};

struct TTI_Script {
  std::map<uint32_t, TTI_LangSys> langSys;  // key 0: DefaultLangSys
};

struct TTI_LayoutTable {
  TTI_LayoutTable() = default;
  TTI_LayoutTable(const TTI_LayoutTable&) = delete;
  TTI_LayoutTable& operator=(const TTI_LayoutTable&) = delete;

  std::map<uint32_t, TTI_Script> scripts;
  TTI_FeatureList features;
  TTI_LookupList lookups;
};

struct TTI_GlyphDef {
  std::unique_ptr<TTI_ClassDef> glyphClassDef;
  std::unique_ptr<TTI_ClassDef> markAttachClassDef;
};

// List readers; false when the list does not fit in the table.
bool readFeatureList(TTI_FeatureList& list, const uint8_t* table, size_t size, size_t offset);
bool readLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset, bool gsub,
                    TTI_SubTableFactory factory);
// The feature list must be read first: language systems point into it.
bool readScriptList(TTI_LayoutTable& layout, const uint8_t* table, size_t size, size_t offset);
// The whole GSUB or GPOS table; false (the table is then to be treated as
// absent) when its header or one of its lists is bad.
bool readLayoutTable(TTI_LayoutTable& layout, const uint8_t* table, size_t size, bool gsub,
                     TTI_SubTableFactory factory);

// Whether a lookup with this flag steps over the glyph.
bool isSkippedGlyph(const FS_SfntFace& face, int lookupFlag, const GlyphIDClassPair& glyph);
// The glyphs before (after) index match the coverages, skipping by the flag.
bool matchBacktrack(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index, int lookupFlag, int count,
                    const std::unique_ptr<TTI_Coverage>* coverages);
bool matchLookahead(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index, int lookupFlag, int count,
                    const std::unique_ptr<TTI_Coverage>* coverages);
// The lookup of the feature's n-th lookup index, or null.
const TTI_Lookup* getFeatureLookup(const TTI_LayoutTable& layout, const TTI_Feature& feature, int n);

// Contextual rules, read as the OpenType layout defines them.
struct TTI_ContextRule {
  std::vector<uint16_t> input;  // glyphs or classes, from the second input glyph on
  std::vector<TTI_LookupRecord> records;
};
struct TTI_ChainContextRule {
  std::vector<uint16_t> backtrack;  // nearest first
  std::vector<uint16_t> input;      // from the second input glyph on
  std::vector<uint16_t> lookahead;
  std::vector<TTI_LookupRecord> records;
};

class TTI_ContextFormat1 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::vector<std::vector<TTI_ContextRule>> ruleSets;
};

class TTI_ContextFormat2 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::unique_ptr<TTI_ClassDef> classDef;
  std::vector<std::vector<TTI_ContextRule>> classSets;
};

class TTI_ContextFormat3 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::vector<std::unique_ptr<TTI_Coverage>> inputCoverages;
  std::vector<TTI_LookupRecord> records;
};

class TTI_ChainContextFormat1 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::vector<std::vector<TTI_ChainContextRule>> ruleSets;
};

class TTI_ChainContextFormat2 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::unique_ptr<TTI_ClassDef> backtrackClassDef, inputClassDef, lookaheadClassDef;
  std::vector<std::vector<TTI_ChainContextRule>> classSets;
};

class TTI_ChainContextFormat3 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  int matchContext(const FS_SfntFace& face, TTI_ContextMatch& match, const GlyphIDArray& glyphs, int pos,
                   int lookupFlag) const override;
  std::vector<std::unique_ptr<TTI_Coverage>> backtrackCoverages, inputCoverages, lookaheadCoverages;
  std::vector<TTI_LookupRecord> records;
};

class TTI_ReverseChainingContextSingleFormat1 : public TTI_SubTable {
public:
  bool read(const uint8_t* table, size_t size, size_t offset);
  std::vector<std::unique_ptr<TTI_Coverage>> backtrackCoverages, lookaheadCoverages;
  std::vector<uint16_t> substitutes;
};

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
