// GSUB subtables and the application of GSUB lookups: at one position of a glyph
// array, and over a whole array with per-glyph info words and a start mask.
#pragma once
#include <cstdint>
#include <vector>

#include "otl_common.h"

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

class GSUB_SingleSubstFormat1 : public TTI_SubTable {
public:
  uint16_t substitute(uint16_t glyph) const override;
  int getLookupType() const override { return 1; }
  uint16_t deltaGlyphID = 0;
};

class GSUB_SingleSubstFormat2 : public TTI_SubTable {
public:
  uint16_t substitute(uint16_t glyph) const override;
  int getLookupType() const override { return 1; }
  std::vector<uint16_t> substitutes;
};

class GSUB_MultipleSubstFormat1 : public TTI_SubTable {
public:
  int getLookupType() const override { return 2; }
  // The sequence of a covered glyph, or null.
  const std::vector<uint16_t>* sequence(uint16_t glyph) const;
  std::vector<std::vector<uint16_t>> sequences;
};

class GSUB_AlternateSubstFormat1 : public TTI_SubTable {
public:
  uint16_t alternate(uint16_t glyph, int n) const override;
  int getLookupType() const override { return 3; }
  std::vector<std::vector<uint16_t>> alternateSets;
};

class GSUB_LigatureSubstFormat1 : public TTI_SubTable {
public:
  struct Ligature {
    uint16_t glyph = 0;
    uint16_t componentCount = 0;
    std::vector<uint16_t> components;  // from the second component on
  };
  uint16_t ligature(const FS_SfntFace& face, const GlyphIDArray& glyphs, int& pos, int lookupFlag,
                    std::vector<int>& steppedOver) const override;
  int getLookupType() const override { return 4; }
  std::vector<std::vector<Ligature>> ligatureSets;
};

class GSUB_ContextSubstFormat1 : public TTI_ContextFormat1 {
public:
  int getLookupType() const override { return 5; }
};
class GSUB_ContextSubstFormat2 : public TTI_ContextFormat2 {
public:
  int getLookupType() const override { return 5; }
};
class GSUB_ContextSubstFormat3 : public TTI_ContextFormat3 {
public:
  int getLookupType() const override { return 5; }
};
class GSUB_ChainContextSubstFormat1 : public TTI_ChainContextFormat1 {
public:
  int getLookupType() const override { return 6; }
};
class GSUB_ChainContextSubstFormat2 : public TTI_ChainContextFormat2 {
public:
  int getLookupType() const override { return 6; }
};
class GSUB_ChainContextSubstFormat3 : public TTI_ChainContextFormat3 {
public:
  int getLookupType() const override { return 6; }
};

class GSUB_ReverseChainingContextSingleFormat1 : public TTI_ReverseChainingContextSingleFormat1 {
public:
  uint16_t reverseSubstitute(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index,
                             int lookupFlag) const override;
  int getLookupType() const override { return 8; }
};

// The GSUB subtable factory (lookup types 1 to 6 and 8), null for other types
// and formats and for subtables that do not fit in the table.
TTI_SubTable* GSUB_createSubTable(const uint8_t* table, size_t size, size_t offset, int lookupType);
bool readGSUBLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset);

// Lookup-level operations: the lookup's subtables are asked in order, the first
// that answers wins.
GlyphIDClassPair applySingleSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph);
GlyphIDClassPair applyAlternateSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph, int n);
bool applyMultipleSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph, GlyphIDArray& output);
GlyphIDClassPair applyLigatureSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, const GlyphIDArray& glyphs,
                                    int& pos, std::vector<int>& steppedOver);
GlyphIDClassPair applyReverseChainSubst(const FS_SfntFace& face, const TTI_Lookup& lookup,
                                        const GlyphIDArray& glyphs, int index);

// A contextual lookup (type 5 or 6) at pos. On success the result n is the
// number of glyphs that replace glyphs[pos] up to (not including) the advanced
// pos; they are output[0..n). Every lookup record of the matched rule is applied
// at its sequence index, in record order. 0 when nothing applied (pos is then
// left unchanged). steppedOver is cleared: skipped glyphs inside the matched
// span stay in the replacement at their places.
int applyContextSubst(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                      const GlyphIDArray& glyphs, int& pos, GlyphIDArray& output, std::vector<int>& steppedOver);

// One lookup applied over the whole array. words and mask run in step with the
// glyphs (words: low half the ligature info, high half the former index of a
// kept mark); a glyph whose mask word is not 0 starts no substitution. True when
// a glyph entry was replaced.
bool applyGSUBLookup(const FS_SfntFace& face, const TTI_LookupList& list, int lookupIndex, GlyphIDArray& glyphs,
                     std::vector<uint32_t>& words, std::vector<uint32_t>& mask, int alternate);

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
