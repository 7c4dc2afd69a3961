// Readers of the OpenType layout lists, Coverage and ClassDef, the lookup-flag
// test and contextual rule matching.
#include "otl_common.h"

#include <algorithm>

#include "fpbase/reader.h"
#include "otl_budget.h"
#include "sfnt_face.h"

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

thread_local int64_t otlReadBudget = INT64_MAX;

bool otlSpend(int64_t n) {
  if (otlReadBudget < n) {
    otlReadBudget = 0;
    return false;
  }
  otlReadBudget -= n;
  return true;
}

namespace {

// Reads count 16-bit values at the reader's position.
bool readRecords(fpbase::Reader& r, size_t count, std::vector<TTI_LookupRecord>& out) {
  if (!r.has(count * 4) || !otlSpend(int64_t(count) + 1)) return false;
  out.resize(count);
  for (auto& rec : out) {
    r.u16be(rec.sequenceIndex);
    r.u16be(rec.lookupListIndex);
  }
  return true;
}

// A reader positioned at base + offset inside the table.
bool at(const uint8_t* table, size_t size, size_t base, size_t offset, fpbase::Reader& r) {
  if (base > size || offset > size - base) return false;
  r = fpbase::Reader(table, size);
  return r.seek(base + offset);
}

// Coverages at the offsets (relative to base); every one must be present.
bool readCoverages(const uint8_t* table, size_t size, size_t base, fpbase::Reader& r, size_t count,
                   std::vector<std::unique_ptr<TTI_Coverage>>& out) {
  std::vector<uint16_t> offsets;
  if (!readU16s(r, count, offsets)) return false;
  out.clear();
  for (uint16_t o : offsets) {
    if (o == 0 || base + o > size) return false;
    TTI_Coverage* c = readCoverage(table, size, base + o);
    if (!c) return false;
    out.emplace_back(c);
  }
  return true;
}

template <class Pred>
bool matchInput(const FS_SfntFace& face, const GlyphIDArray& g, int pos, size_t count, int flag, Pred pred,
                TTI_ContextMatch& m) {
  m.inputPositions.clear();
  m.inputPositions.push_back(pos);
  int i = pos + 1;
  for (size_t k = 0; k < count; ++k) {
    while (i < g.size() && isSkippedGlyph(face, flag, g[i])) ++i;
    if (i >= g.size() || !pred(k, g[i].glyphID)) return false;
    m.inputPositions.push_back(i);
    ++i;
  }
  m.end = i;
  return true;
}

template <class Pred>
bool matchBefore(const FS_SfntFace& face, const GlyphIDArray& g, int index, int flag, size_t count, Pred pred) {
  int i = index - 1;
  for (size_t k = 0; k < count; ++k) {
    while (i >= 0 && isSkippedGlyph(face, flag, g[i])) --i;
    if (i < 0 || !pred(k, g[i].glyphID)) return false;
    --i;
  }
  return true;
}

template <class Pred>
bool matchAfter(const FS_SfntFace& face, const GlyphIDArray& g, int index, int flag, size_t count, Pred pred) {
  int i = index + 1;
  for (size_t k = 0; k < count; ++k) {
    while (i < g.size() && isSkippedGlyph(face, flag, g[i])) ++i;
    if (i >= g.size() || !pred(k, g[i].glyphID)) return false;
    ++i;
  }
  return true;
}

// The Coverage at a subtable-relative offset; none for offset 0.
int answer(TTI_ContextMatch& m, const std::vector<TTI_LookupRecord>& records) {
  m.records = records.data();
  m.recordCount = static_cast<int>(records.size());
  return records.empty() ? -1 : m.recordCount;
}

int classOf(const TTI_ClassDef* cd, uint16_t glyph) {
  // Glyphs the table does not list are in class 0.
  int c = cd ? cd->getClass(glyph) : 0;
  return c < 0 ? 0 : c;
}

// A rule: input count (with the first glyph), the inputs from the second on, records.
bool readContextRule(fpbase::Reader r, TTI_ContextRule& rule) {
  uint16_t glyphCount, recordCount;
  if (!r.u16be(glyphCount) || !r.u16be(recordCount) || glyphCount == 0) return false;
  return readU16s(r, glyphCount - 1u, rule.input) && readRecords(r, recordCount, rule.records);
}

bool readChainRule(fpbase::Reader r, TTI_ChainContextRule& rule) {
  uint16_t n;
  if (!r.u16be(n) || !readU16s(r, n, rule.backtrack)) return false;
  if (!r.u16be(n) || n == 0 || !readU16s(r, n - 1u, rule.input)) return false;
  if (!r.u16be(n) || !readU16s(r, n, rule.lookahead)) return false;
  return r.u16be(n) && readRecords(r, n, rule.records);
}

// Rule sets: count, offsets (relative to the subtable); an offset of 0 is an empty set.
template <class Rule, class ReadRule>
bool readRuleSets(const uint8_t* table, size_t size, size_t sub, fpbase::Reader& r,
                  std::vector<std::vector<Rule>>& sets, ReadRule readRule) {
  std::vector<uint16_t> setOffsets;
  uint16_t n;
  if (!r.u16be(n) || !readU16s(r, n, setOffsets)) return false;
  sets.resize(n);
  for (size_t i = 0; i < n; ++i) {
    if (setOffsets[i] == 0) continue;
    fpbase::Reader s;
    uint16_t ruleCount;
    std::vector<uint16_t> ruleOffsets;
    if (!at(table, size, sub, setOffsets[i], s) || !s.u16be(ruleCount) || !readU16s(s, ruleCount, ruleOffsets))
      return false;
    const size_t setBase = sub + setOffsets[i];
    sets[i].reserve(ruleCount);
    for (uint16_t ro : ruleOffsets) {
      fpbase::Reader rr;
      Rule rule;
      if (!at(table, size, setBase, ro, rr) || !otlSpend(4) || !readRule(rr, rule)) return false;
      sets[i].push_back(std::move(rule));
    }
  }
  return true;
}

// The range of a sorted list (by start, not overlapping) that holds the glyph, or none.
template <class Range>
const Range* rangeOf(const std::vector<Range>& ranges, uint16_t glyph) {
  size_t lo = 0, hi = ranges.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    const Range& r = ranges[mid];
    if (glyph < r.start)
      hi = mid;
    else if (glyph > r.end)
      lo = mid + 1;
    else
      return &r;
  }
  return nullptr;
}

}  // namespace

bool readU16s(fpbase::Reader& r, size_t count, std::vector<uint16_t>& out) {
  if (!r.has(count * 2) || !otlSpend(int64_t(count) + 1)) return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) r.u16be(out[i]);
  return true;
}

int TTI_CoverageFormat1::getCoverageIndex(uint16_t glyph) const {
  auto it = std::lower_bound(glyphs.begin(), glyphs.end(), glyph);
  return it != glyphs.end() && *it == glyph ? static_cast<int>(it - glyphs.begin()) : -1;
}

int TTI_CoverageFormat2::getCoverageIndex(uint16_t glyph) const {
  const Range* r = rangeOf(ranges, glyph);
  return r ? r->startIndex + (glyph - r->start) : -1;
}

int TTI_ClassDefFormat1::getClass(uint16_t glyph) const {
  if (glyph < startGlyph) return -1;
  size_t i = size_t(glyph - startGlyph);
  return i < classValues.size() ? classValues[i] : -1;
}

int TTI_ClassDefFormat2::getClass(uint16_t glyph) const {
  const Range* r = rangeOf(ranges, glyph);
  return r ? r->cls : -1;
}

TTI_Coverage* readCoverage(const uint8_t* table, size_t size, size_t offset) {
  if (offset == 0) return nullptr;
  fpbase::Reader r;
  uint16_t format, count;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(count)) return nullptr;
  if (format == 1) {
    auto c = std::make_unique<TTI_CoverageFormat1>();
    c->glyphCount = count;
    if (!readU16s(r, count, c->glyphs)) return nullptr;
    return c.release();
  }
  if (format == 2) {
    auto c = std::make_unique<TTI_CoverageFormat2>();
    c->rangeCount = count;
    if (!r.has(size_t(count) * 6) || !otlSpend(count + 1)) return nullptr;
    c->ranges.resize(count);
    for (auto& range : c->ranges) {
      r.u16be(range.start);
      r.u16be(range.end);
      r.u16be(range.startIndex);
    }
    return c.release();
  }
  return nullptr;
}

TTI_ClassDef* readClassDef(const uint8_t* table, size_t size, size_t offset, bool* error) {
  if (error) *error = false;
  if (offset == 0) return nullptr;
  fpbase::Reader r;
  uint16_t format;
  if (at(table, size, 0, offset, r) && r.u16be(format)) {
    if (format == 1) {
      auto c = std::make_unique<TTI_ClassDefFormat1>();
      if (r.u16be(c->startGlyph) && r.u16be(c->glyphCount) && readU16s(r, c->glyphCount, c->classValues))
        return c.release();
    } else if (format == 2) {
      auto c = std::make_unique<TTI_ClassDefFormat2>();
      if (r.u16be(c->rangeCount) && r.has(size_t(c->rangeCount) * 6) && otlSpend(c->rangeCount + 1)) {
        c->ranges.resize(c->rangeCount);
        for (auto& range : c->ranges) {
          r.u16be(range.start);
          r.u16be(range.end);
          r.u16be(range.cls);
        }
        return c.release();
      }
    }
  }
  if (error) *error = true;
  return nullptr;
}

// --- base subtable -----------------------------------------------------------

uint16_t TTI_SubTable::substitute(uint16_t) const { return 0xFFFF; }
uint16_t TTI_SubTable::alternate(uint16_t, int) const { return 0xFFFF; }
uint16_t TTI_SubTable::ligature(const FS_SfntFace&, const GlyphIDArray&, int&, int, std::vector<int>&) const {
  return 0xFFFF;
}
int TTI_SubTable::matchContext(const FS_SfntFace&, TTI_ContextMatch&, const GlyphIDArray&, int, int) const {
  return 0;
}
uint16_t TTI_SubTable::reverseSubstitute(const FS_SfntFace&, const GlyphIDArray&, int, int) const { return 0xFFFF; }
bool TTI_SubTable::position(const FS_SfntFace&, const TTI_LookupList&, const TTI_Lookup&,
                            std::vector<GlyphIDPosition>&, int&, bool) const {
  return false;
}

// --- lists -------------------------------------------------------------------

bool readFeatureList(TTI_FeatureList& list, const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  if (!at(table, size, 0, offset, r) || !r.u16be(list.count) || !r.has(size_t(list.count) * 6)) return false;
  list.features.assign(list.count, TTI_Feature());
  for (TTI_Feature& f : list.features) {
    uint16_t fo = 0;
    r.u32be(f.tag);
    r.u16be(fo);
    fpbase::Reader fr;
    uint16_t params;
    if (!at(table, size, offset, fo, fr) || !fr.u16be(params) || !fr.u16be(f.lookupCount) ||
        !readU16s(fr, f.lookupCount, f.lookupIndexes))
      return false;
  }
  list.firstVertFeature = nullptr;
  for (const TTI_Feature& f : list.features)
    if (f.tag == kTagVert) {
      list.firstVertFeature = &f;
      break;
    }
  return true;
}

bool readLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset, bool gsub,
                    TTI_SubTableFactory factory) {
  fpbase::Reader r;
  std::vector<uint16_t> offsets;
  if (!at(table, size, 0, offset, r) || !r.u16be(list.count) || !readU16s(r, list.count, offsets)) return false;
  list.lookups.clear();
  list.lookups.resize(list.count);
  const int extensionType = gsub ? 7 : 9;
  for (size_t i = 0; i < list.count; ++i) {
    TTI_Lookup& lookup = list.lookups[i];
    fpbase::Reader lr;
    uint16_t type, flag;
    std::vector<uint16_t> subOffsets;
    if (!at(table, size, offset, offsets[i], lr) || !lr.u16be(type) || !lr.u16be(flag) ||
        !lr.u16be(lookup.subTableCount) || !readU16s(lr, lookup.subTableCount, subOffsets)) {
      // A lookup that does not fit keeps no subtables.
      lookup = TTI_Lookup();
      continue;
    }
    lookup.lookupType = type;
    lookup.lookupFlag = flag;
    const size_t lookupBase = offset + offsets[i];
    int resolvedType = type;
    for (uint16_t so : subOffsets) {
      size_t sub = lookupBase + so;
      int subType = type;
      TTI_SubTable* made = nullptr;
      bool ok = sub <= size;
      // Extensions may point at further extensions; a few hops at most.
      for (int hop = 0; ok && subType == extensionType && hop < 8; ++hop) {
        fpbase::Reader er(table, size);
        uint16_t format, extType;
        uint32_t extOffset;
        if (!er.seek(sub) || !er.u16be(format) || !er.u16be(extType) || !er.u32be(extOffset) ||
            extOffset > size - sub || (!gsub && format != 1)) {
          ok = false;
          break;
        }
        sub += extOffset;
        subType = extType;
        if (gsub) resolvedType = extType;
      }
      if (ok && subType != extensionType && subType >= 1 && subType <= (gsub ? 8 : 9) && factory)
        made = factory(table, size, sub, subType);
      lookup.subTables.emplace_back(made);
    }
    if (gsub && type == extensionType) lookup.lookupType = resolvedType;
  }
  return true;
}

bool readScriptList(TTI_LayoutTable& layout, const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t count;
  if (!at(table, size, 0, offset, r) || !r.u16be(count) || !r.has(size_t(count) * 6)) return false;
  const auto& features = layout.features.features;
  auto readLangSys = [&](size_t base, TTI_LangSys& ls) {
    fpbase::Reader lr(table, size);
    uint16_t lookupOrder;
    std::vector<uint16_t> indexes;
    if (!lr.seek(base) || !lr.u16be(lookupOrder) || !lr.u16be(ls.requiredFeatureIndex) ||
        !lr.u16be(ls.featureIndexCount) || !readU16s(lr, ls.featureIndexCount, indexes))
      return false;
    for (uint16_t fi : indexes) {
      // Feature indexes past the feature list are passed over.
      if (fi >= features.size()) continue;
      const TTI_Feature& f = features[fi];
      ls.featuresByTag.emplace(f.tag, &f);
      for (uint16_t li : f.lookupIndexes) ls.lookupEntries.push_back(TTI_LookupEntry{f.tag, li});
    }
    if (ls.featureIndexCount > 0)
      std::stable_sort(ls.lookupEntries.begin(), ls.lookupEntries.end(),
                       [](const TTI_LookupEntry& a, const TTI_LookupEntry& b) { return a.lookupIndex < b.lookupIndex; });
    return otlSpend(int64_t(ls.lookupEntries.size()) + 1);
  };
  for (size_t i = 0; i < count; ++i) {
    uint32_t scriptTag = 0;
    uint16_t so = 0;
    r.u32be(scriptTag);
    r.u16be(so);
    TTI_Script& script = layout.scripts[scriptTag];
    fpbase::Reader sr;
    uint16_t defaultOffset, langCount;
    if (!at(table, size, offset, so, sr) || !sr.u16be(defaultOffset) || !sr.u16be(langCount) ||
        !sr.has(size_t(langCount) * 6))
      return false;
    const size_t scriptBase = offset + so;
    if (defaultOffset != 0) {
      TTI_LangSys& ls = script.langSys[0];
      if (scriptBase + defaultOffset > size || !readLangSys(scriptBase + defaultOffset, ls)) return false;
    }
    for (size_t k = 0; k < langCount; ++k) {
      uint32_t langTag = 0;
      uint16_t lo = 0;
      sr.u32be(langTag);
      sr.u16be(lo);
      TTI_LangSys& ls = script.langSys[langTag];
      if (scriptBase + lo > size || !readLangSys(scriptBase + lo, ls)) return false;
    }
  }
  return true;
}

bool readLayoutTable(TTI_LayoutTable& layout, const uint8_t* table, size_t size, bool gsub,
                     TTI_SubTableFactory factory) {
  fpbase::Reader r(table, size);
  uint32_t version;
  uint16_t scriptOffset, featureOffset, lookupOffset;
  if (!r.u32be(version) || !r.u16be(scriptOffset) || !r.u16be(featureOffset) || !r.u16be(lookupOffset)) return false;
  // Shared offsets could make a small table expand without bound; the reading
  // work is limited in proportion to the table's size.
  OtlBudgetScope budget(int64_t(size) * 64 + (1 << 20));
  if (featureOffset != 0 && !readFeatureList(layout.features, table, size, featureOffset)) return false;
  if (lookupOffset != 0 && !readLookupList(layout.lookups, table, size, lookupOffset, gsub, factory)) return false;
  if (scriptOffset != 0 && !readScriptList(layout, table, size, scriptOffset)) return false;
  return otlReadBudget > 0;
}

// --- matching ----------------------------------------------------------------

bool isSkippedGlyph(const FS_SfntFace& face, int flag, const GlyphIDClassPair& glyph) {
  if (flag == 0) return false;
  const int c = glyph.classDef;
  if (((flag & 0x0002) && c == 1) || ((flag & 0x0004) && c == 2) || ((flag & 0x0008) && c == 3)) return true;
  const int markType = (flag >> 8) & 0xFF;
  if (markType == 0) return false;
  const int m = face.getMarkAttachClass(glyph.glyphID);
  if (m == -1) return c == 3;
  return m != markType;
}

bool matchBacktrack(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index, int flag, int count,
                    const std::unique_ptr<TTI_Coverage>* coverages) {
  if (count < 1) return true;
  return matchBefore(face, glyphs, index, flag, size_t(count), [&](size_t k, uint16_t g) {
    return coverages[k] && coverages[k]->getCoverageIndex(g) >= 0;
  });
}

bool matchLookahead(const FS_SfntFace& face, const GlyphIDArray& glyphs, int index, int flag, int count,
                    const std::unique_ptr<TTI_Coverage>* coverages) {
  if (count < 1) return true;
  return matchAfter(face, glyphs, index, flag, size_t(count), [&](size_t k, uint16_t g) {
    return coverages[k] && coverages[k]->getCoverageIndex(g) >= 0;
  });
}

const TTI_Lookup* getFeatureLookup(const TTI_LayoutTable& layout, const TTI_Feature& feature, int n) {
  if (n < 0 || n >= feature.lookupCount || size_t(n) >= feature.lookupIndexes.size()) return nullptr;
  return layout.lookups.get(feature.lookupIndexes[size_t(n)]);
}

// --- contextual subtables ----------------------------------------------------

bool TTI_ContextFormat1::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, cov;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(cov)) return false;
  coverage.reset(coverageAt(table, size, offset, cov));
  return coverage && readRuleSets<TTI_ContextRule>(table, size, offset, r, ruleSets, readContextRule);
}

int TTI_ContextFormat1::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g, int pos,
                                     int flag) const {
  if (pos < 0 || pos >= g.size() || !coverage) return 0;
  const int ci = coverage->getCoverageIndex(g[pos].glyphID);
  if (ci < 0 || size_t(ci) >= ruleSets.size()) return 0;
  for (const TTI_ContextRule& rule : ruleSets[size_t(ci)]) {
    if (matchInput(face, g, pos, rule.input.size(), flag, [&](size_t k, uint16_t glyph) { return glyph == rule.input[k]; }, m))
      return answer(m, rule.records);
  }
  return 0;
}

bool TTI_ContextFormat2::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, cov, cd;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(cov) || !r.u16be(cd)) return false;
  coverage.reset(coverageAt(table, size, offset, cov));
  bool bad = false;
  if (cd) classDef.reset(readClassDef(table, size, offset + cd, &bad));
  return coverage && !bad && readRuleSets<TTI_ContextRule>(table, size, offset, r, classSets, readContextRule);
}

int TTI_ContextFormat2::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g, int pos,
                                     int flag) const {
  if (pos < 0 || pos >= g.size() || !coverage || coverage->getCoverageIndex(g[pos].glyphID) < 0) return 0;
  const int cls = classOf(classDef.get(), g[pos].glyphID);
  if (size_t(cls) >= classSets.size()) return 0;
  for (const TTI_ContextRule& rule : classSets[size_t(cls)]) {
    if (matchInput(face, g, pos, rule.input.size(), flag,
                   [&](size_t k, uint16_t glyph) { return classOf(classDef.get(), glyph) == rule.input[k]; }, m))
      return answer(m, rule.records);
  }
  return 0;
}

bool TTI_ContextFormat3::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, glyphCount, recordCount;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(glyphCount) || !r.u16be(recordCount) ||
      glyphCount == 0)
    return false;
  return readCoverages(table, size, offset, r, glyphCount, inputCoverages) && readRecords(r, recordCount, records);
}

int TTI_ContextFormat3::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g, int pos,
                                     int flag) const {
  if (pos < 0 || pos >= g.size() || inputCoverages.empty() ||
      inputCoverages[0]->getCoverageIndex(g[pos].glyphID) < 0)
    return 0;
  if (!matchInput(face, g, pos, inputCoverages.size() - 1, flag,
                  [&](size_t k, uint16_t glyph) { return inputCoverages[k + 1]->getCoverageIndex(glyph) >= 0; }, m))
    return 0;
  return answer(m, records);
}

bool TTI_ChainContextFormat1::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, cov;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(cov)) return false;
  coverage.reset(coverageAt(table, size, offset, cov));
  return coverage && readRuleSets<TTI_ChainContextRule>(table, size, offset, r, ruleSets, readChainRule);
}

int TTI_ChainContextFormat1::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g,
                                          int pos, int flag) const {
  if (pos < 0 || pos >= g.size() || !coverage) return 0;
  const int ci = coverage->getCoverageIndex(g[pos].glyphID);
  if (ci < 0 || size_t(ci) >= ruleSets.size()) return 0;
  for (const TTI_ChainContextRule& rule : ruleSets[size_t(ci)]) {
    if (!matchInput(face, g, pos, rule.input.size(), flag, [&](size_t k, uint16_t glyph) { return glyph == rule.input[k]; }, m))
      continue;
    if (!matchBefore(face, g, pos, flag, rule.backtrack.size(),
                     [&](size_t k, uint16_t glyph) { return glyph == rule.backtrack[k]; }))
      continue;
    if (!matchAfter(face, g, m.end - 1, flag, rule.lookahead.size(),
                    [&](size_t k, uint16_t glyph) { return glyph == rule.lookahead[k]; }))
      continue;
    return answer(m, rule.records);
  }
  return 0;
}

bool TTI_ChainContextFormat2::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, cov, bcd, icd, lcd;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(cov) || !r.u16be(bcd) || !r.u16be(icd) ||
      !r.u16be(lcd))
    return false;
  coverage.reset(coverageAt(table, size, offset, cov));
  bool b1 = false, b2 = false, b3 = false;
  if (bcd) backtrackClassDef.reset(readClassDef(table, size, offset + bcd, &b1));
  if (icd) inputClassDef.reset(readClassDef(table, size, offset + icd, &b2));
  if (lcd) lookaheadClassDef.reset(readClassDef(table, size, offset + lcd, &b3));
  return coverage && !b1 && !b2 && !b3 &&
         readRuleSets<TTI_ChainContextRule>(table, size, offset, r, classSets, readChainRule);
}

int TTI_ChainContextFormat2::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g,
                                          int pos, int flag) const {
  if (pos < 0 || pos >= g.size() || !coverage || coverage->getCoverageIndex(g[pos].glyphID) < 0) return 0;
  const int cls = classOf(inputClassDef.get(), g[pos].glyphID);
  if (size_t(cls) >= classSets.size()) return 0;
  for (const TTI_ChainContextRule& rule : classSets[size_t(cls)]) {
    if (!matchInput(face, g, pos, rule.input.size(), flag,
                    [&](size_t k, uint16_t glyph) { return classOf(inputClassDef.get(), glyph) == rule.input[k]; }, m))
      continue;
    if (!matchBefore(face, g, pos, flag, rule.backtrack.size(), [&](size_t k, uint16_t glyph) {
          return classOf(backtrackClassDef.get(), glyph) == rule.backtrack[k];
        }))
      continue;
    if (!matchAfter(face, g, m.end - 1, flag, rule.lookahead.size(), [&](size_t k, uint16_t glyph) {
          return classOf(lookaheadClassDef.get(), glyph) == rule.lookahead[k];
        }))
      continue;
    return answer(m, rule.records);
  }
  return 0;
}

bool TTI_ChainContextFormat3::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, n;
  if (!at(table, size, 0, offset, r) || !r.u16be(format)) return false;
  if (!r.u16be(n) || !readCoverages(table, size, offset, r, n, backtrackCoverages)) return false;
  if (!r.u16be(n) || n == 0 || !readCoverages(table, size, offset, r, n, inputCoverages)) return false;
  if (!r.u16be(n) || !readCoverages(table, size, offset, r, n, lookaheadCoverages)) return false;
  return r.u16be(n) && readRecords(r, n, records);
}

int TTI_ChainContextFormat3::matchContext(const FS_SfntFace& face, TTI_ContextMatch& m, const GlyphIDArray& g,
                                          int pos, int flag) const {
  if (pos < 0 || pos >= g.size() || inputCoverages.empty() ||
      inputCoverages[0]->getCoverageIndex(g[pos].glyphID) < 0)
    return 0;
  if (!matchInput(face, g, pos, inputCoverages.size() - 1, flag,
                  [&](size_t k, uint16_t glyph) { return inputCoverages[k + 1]->getCoverageIndex(glyph) >= 0; }, m))
    return 0;
  if (!matchBacktrack(face, g, pos, flag, static_cast<int>(backtrackCoverages.size()), backtrackCoverages.data()))
    return 0;
  if (!matchLookahead(face, g, m.end - 1, flag, static_cast<int>(lookaheadCoverages.size()),
                      lookaheadCoverages.data()))
    return 0;
  return answer(m, records);
}

bool TTI_ReverseChainingContextSingleFormat1::read(const uint8_t* table, size_t size, size_t offset) {
  fpbase::Reader r;
  uint16_t format, cov, n;
  if (!at(table, size, 0, offset, r) || !r.u16be(format) || !r.u16be(cov)) return false;
  coverage.reset(coverageAt(table, size, offset, cov));
  if (!coverage) return false;
  if (!r.u16be(n) || !readCoverages(table, size, offset, r, n, backtrackCoverages)) return false;
  if (!r.u16be(n) || !readCoverages(table, size, offset, r, n, lookaheadCoverages)) return false;
  return r.u16be(n) && readU16s(r, n, substitutes);
}

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
