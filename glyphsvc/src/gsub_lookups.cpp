// GSUB subtables (lookup types 1 to 8), their factory, and the application of a
// lookup at one position and over a whole glyph array.
#include "gsub_lookups.h"

#include <algorithm>

#include "fpbase/reader.h"
#include "otl_budget.h"
#include "sfnt_face.h"

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

namespace {

// For each offset (relative to base) a list of 16-bit values: count, values.
bool readLists(const uint8_t* table, size_t size, size_t base, fpbase::Reader& r,
               std::vector<std::vector<uint16_t>>& lists) {
  uint16_t n;
  std::vector<uint16_t> offsets;
  // The reader must already stand at the count, just past the coverage offset. A failed read can
  // leave lists partly filled, so the caller drops them on false.
  if (!r.u16be(n) || !readU16s(r, n, offsets)) return false;
  lists.resize(n);
  for (size_t i = 0; i < n; ++i) {
    fpbase::Reader lr(table, size);
    uint16_t count;
    // Each list gets its own reader, so r stays behind the offset array. One offset beyond the
    // table or one cut-off list fails the whole read.
    if (base + offsets[i] > size || !lr.seek(base + offsets[i]) || !lr.u16be(count) || !readU16s(lr, count, lists[i]))
      return false;
  }
  return true;
}

// A substituted glyph may belong to another class than the one it replaces, so the class is looked
// up anew. Later skip tests under the lookup flag take this pair.
GlyphIDClassPair pairOf(const FS_SfntFace& face, uint16_t glyph) {
  return GlyphIDClassPair(glyph, static_cast<GlyphClassDef>(face.getGlyphClass(glyph)));
}

// A subtable without coverage covers nothing and gives index -1. A true result only means index >=
// 0: the coverage and the arrays it indexes are read independently, so callers still compare the
// index with their own array size.
bool covers(const TTI_SubTable& s, uint16_t glyph, int& index) {
  index = s.coverage ? s.coverage->getCoverageIndex(glyph) : -1;
  return index >= 0;
}

// The three parallel arrays a lookup edits.
struct Buffer {
  // Index i means the same glyph in all three arrays, so every insertion or removal goes through
  // insertAfter and erase to keep their lengths equal. The arrays belong to the caller. maxLength
  // is checked by multipleAt before it grows them, not by insertAfter.
  GlyphIDArray& glyphs;
  std::vector<uint32_t>& words;
  std::vector<uint32_t>& mask;
  size_t maxLength;

  int size() const { return glyphs.size(); }
  void insertAfter(int i, const GlyphIDClassPair& p) {
    glyphs.insert(i + 1, p);
    // An inserted glyph starts with word 0 and mask 0. The glyph it came from keeps its own word,
    // so expanding a glyph with word 1 into three gives 1, 0, 0 and the total stays 1.
    words.insert(words.begin() + (i + 1), 0u);
    mask.insert(mask.begin() + (i + 1), 0u);
  }
  // Removes the half-open range [first, last); equal bounds remove nothing.
  void erase(int first, int last) {
    glyphs.erase(first, last);
    words.erase(words.begin() + first, words.begin() + last);
    mask.erase(mask.begin() + first, mask.begin() + last);
  }
};

// Limits on nested application: depth of contextual nesting and the number of
// nested lookups one top-level application may run.
struct Limits {
  // depth goes up and down around each nested contextual lookup, while operations only falls. All
  // nesting levels share one object by reference, so a wide tree of rules uses up the same 4096 as
  // a deep one.
  int depth = 0;
  int operations = 4096;
};

// Multiple substitution at i in place; false when nothing applied.
bool multipleAt(const FS_SfntFace& face, const TTI_Lookup& lookup, Buffer& b, int i, int& added) {
  added = 0;
  GlyphIDArray seq;
  // An empty sequence counts as not applied, so the glyph stays. Each return of false comes before
  // the first edit, which lets callers take false to mean an unchanged buffer.
  if (!applyMultipleSubst(face, lookup, b.glyphs[i].glyphID, seq) || seq.empty()) return false;
  if (size_t(b.size()) + size_t(seq.size()) - 1 > b.maxLength) return false;
  b.glyphs[i] = seq[0];
  // Inserting from the back at a fixed index yields the right order: for A B C, A replaces the
  // glyph, C goes in after it, then B goes in between them.
  for (int k = seq.size() - 1; k >= 1; --k) b.insertAfter(i, seq[k]);
  added = seq.size() - 1;
  return true;
}

// Ligature at i in place: the components go, glyphs stepped over stay right
// after the ligature with their former index in the high half of their word.
// end is one past the last glyph the ligature took (before the edit).
bool ligatureAt(const FS_SfntFace& face, const TTI_Lookup& lookup, Buffer& b, int i, int& end) {
  int e = i;
  std::vector<int> stepped;
  // On success e is one past the last component and stepped holds the skipped indices in ascending
  // order, which the single pass below relies on.
  GlyphIDClassPair lig = applyLigatureSubst(face, lookup, b.glyphs, e, stepped);
  if (!lig.hasGlyph()) return false;
  b.glyphs[i] = lig;
  end = e;
  // Compacts in place; k never passes j, so no unread entry is overwritten. Example: a ligature at
  // 5 takes 5 and 7 and steps over 6, so e is 8. Glyph 6 stays at 6 with 6 in its high half, the
  // word of 7 is added to that of 5, and erase(7, 8) drops the rest. A one-component ligature has
  // e equal to i + 1 and needs none of this.
  if (e > i + 1) {
    int k = i + 1;
    size_t s = 0;
    for (int j = i + 1; j < e; ++j) {
      if (s < stepped.size() && stepped[s] == j) {
        ++s;
        b.glyphs[k] = b.glyphs[j];
        b.words[size_t(k)] = b.words[size_t(j)] | (uint32_t(j & 0xFFFF) << 16);
        b.mask[size_t(k)] = b.mask[size_t(j)];
        ++k;
      } else {
        // Just the low half is added, so a former index stored in the high half does not enter the
        // sum. Two components with word 1 give a ligature with word 2.
        b.words[size_t(i)] += b.words[size_t(j)] & 0xFFFFu;
      }
    }
    b.erase(k, e);
  }
  return true;
}

bool contextInPlace(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup, Buffer& b,
                    int pos, Limits& limits, int& end);

// A nested lookup at q. On success, consumedEnd is one past the last glyph it
// took (before the edit); the buffer's length change tells the rest.
bool nestedAt(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup, Buffer& b, int q,
              Limits& limits, int& consumedEnd) {
  if (q < 0 || q >= b.size()) return false;
  // Right for the lookups that take a single glyph; the ligature and contextual cases overwrite
  // it.
  consumedEnd = q + 1;
  switch (lookup.lookupType) {
    case 1: {
      GlyphIDClassPair p = applySingleSubst(face, lookup, b.glyphs[q].glyphID);
      if (!p.hasGlyph()) return false;
      b.glyphs[q] = p;
      return true;
    }
    case 2: {
      // The count of added glyphs is not needed here, since contextInPlace derives it from the
      // change in buffer size.
      int added;
      return multipleAt(face, lookup, b, q, added);
    }
    case 3: {
      // A nested alternate lookup has no caller's choice to follow and takes the first alternate;
      // the numbering starts at 1.
      GlyphIDClassPair p = applyAlternateSubst(face, lookup, b.glyphs[q].glyphID, 1);
      if (!p.hasGlyph()) return false;
      b.glyphs[q] = p;
      return true;
    }
    case 4:
      return ligatureAt(face, lookup, b, q, consumedEnd);
    case 5:
    case 6: {
      // Rules may refer to each other in a circle, so the nesting is cut off here. The refused
      // lookup counts as not applied and the outer rule goes on with its next record.
      if (limits.depth + 1 >= kMaxLookupDepth) return false;
      ++limits.depth;
      int newEnd;
      const int before = b.size();
      bool ok = contextInPlace(face, list, lookup, b, q, limits, newEnd);
      --limits.depth;
      // newEnd is counted after the edits, but the caller compares it with positions from before
      // them. If the buffer grew from 10 to 12 glyphs and newEnd is 7, the span ended at 5 before
      // the edit.
      if (ok) consumedEnd = newEnd - (b.size() - before);
      return ok;
    }
    default:
      return false;
  }
}

// Matches the lookup's rules at pos and applies every lookup record of the
// rule that matched at its sequence index. end: one past the span the rule
// covered, after the edits.
bool contextInPlace(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup, Buffer& b,
                    int pos, Limits& limits, int& end) {
  TTI_ContextMatch m;
  for (const auto& sub : lookup.subTables) {
    if (!sub) continue;
    // The first subtable with a nonzero result decides. Later ones are not tried, even if none of
    // its records changes anything; a negative result ends the lookup as not applied.
    const int n = sub->matchContext(face, m, b.glyphs, pos, lookup.lookupFlag);
    if (n == 0) continue;
    if (n < 0) return false;
    // The records belong to the subtable, which outlives the edits below.
    const std::vector<TTI_LookupRecord> records(m.records, m.records + n);
    // A working copy of where each input glyph of the rule now stands. It is adjusted after every
    // edit, because the sequence index of a later record still refers to the input as it was
    // matched.
    std::vector<int> positions = m.inputPositions;
    end = m.end;
    bool applied = false;
    for (const TTI_LookupRecord& r : records) {
      if (r.sequenceIndex >= positions.size()) continue;
      const int q = positions[r.sequenceIndex];
      const TTI_Lookup* nested = list.get(r.lookupListIndex);
      // A position of -1 was swallowed by an earlier record, so there is no glyph left to act on.
      if (q < 0 || !nested) continue;
      // Running out of operations stops the remaining records, but edits already made stay and
      // still count as applied.
      if (--limits.operations < 0) break;
      const int before = b.size();
      int consumedEnd;
      if (!nestedAt(face, list, *nested, b, q, limits, consumedEnd)) continue;
      applied = true;
      // Example: positions 4, 5, 6 with end 7, and a ligature at 4 taking 4 and 5. consumedEnd is
      // 6 and delta is -1, so the positions become 4, -1, 5 and end becomes 6. If 4 is instead
      // expanded into three glyphs, they become 4, 7, 8 and end becomes 9.
      const int delta = b.size() - before;
      for (int& p : positions) {
        // Positions up to q keep their index, since an edit at q changes only what follows it; q
        // itself holds the ligature or the first glyph of the sequence.
        if (p < 0 || p <= q) continue;
        if (p < consumedEnd)
          p = -1;  // taken into a ligature or a nested span
        else
          p += delta;
      }
      end += delta;
    }
    // False means that no nested lookup succeeded, so the buffer is as it was on entry.
    return applied;
  }
  return false;
}

}  // namespace

// --- subtables -----------------------------------------------------------------

uint16_t GSUB_SingleSubstFormat1::substitute(uint16_t glyph) const {
  int ci;
  // The sum is cut to 16 bits, which is how a negative delta works: glyph 10 with a stored delta
  // of 0xFFFD gives 65543, cut to 7. 0xFFFF is the mark for no substitution that the lookup-level
  // functions test.
  return covers(*this, glyph, ci) ? static_cast<uint16_t>(glyph + deltaGlyphID) : 0xFFFF;
}

uint16_t GSUB_SingleSubstFormat2::substitute(uint16_t glyph) const {
  int ci;
  return covers(*this, glyph, ci) && size_t(ci) < substitutes.size() ? substitutes[size_t(ci)] : 0xFFFF;
}

// The pointer refers into this subtable and is valid as long as its sequences are unchanged. Null
// means not covered, whereas a covered glyph can still have an empty sequence.
const std::vector<uint16_t>* GSUB_MultipleSubstFormat1::sequence(uint16_t glyph) const {
  int ci;
  return covers(*this, glyph, ci) && size_t(ci) < sequences.size() ? &sequences[size_t(ci)] : nullptr;
}

uint16_t GSUB_AlternateSubstFormat1::alternate(uint16_t glyph, int n) const {
  int ci;
  if (!covers(*this, glyph, ci) || size_t(ci) >= alternateSets.size()) return 0xFFFF;
  const auto& set = alternateSets[size_t(ci)];
  // n counts from 1; zero, negative and too large values give no alternate.
  return n >= 1 && size_t(n) <= set.size() ? set[size_t(n) - 1] : 0xFFFF;
}

uint16_t GSUB_LigatureSubstFormat1::ligature(const FS_SfntFace& face, const GlyphIDArray& glyphs, int& pos,
                                             int lookupFlag, std::vector<int>& steppedOver) const {
  int ci;
  if (pos < 0 || pos >= glyphs.size() || !covers(*this, glyphs[pos].glyphID, ci) ||
      size_t(ci) >= ligatureSets.size())
    return 0xFFFF;
  // The ligatures are tried in table order and the first match wins, with no search for the
  // longest. A longer ligature is found only if it stands before a shorter one with the same
  // beginning.
  for (const Ligature& lig : ligatureSets[size_t(ci)]) {
    // componentCount includes the glyph at pos, while components holds just the ones after it.
    if (glyphs.size() - pos < int(lig.componentCount)) continue;
    // A candidate that failed halfway may have left indices here.
    steppedOver.clear();
    int i = pos + 1;
    size_t k = 0;
    bool match = true;
    while (k < lig.components.size()) {
      if (i >= glyphs.size()) {
        match = false;
        break;
      }
      // The skip test comes before the comparison, so a glyph ignored under the flag is never
      // matched as a component.
      if (lookupFlag != 0 && isSkippedGlyph(face, lookupFlag, glyphs[i])) {
        steppedOver.push_back(i++);
        continue;
      }
      if (glyphs[i].glyphID != lig.components[k]) {
        match = false;
        break;
      }
      ++i;
      ++k;
    }
    if (!match) continue;
    // Three components with one glyph stepped over move pos by 4. Skipped glyphs behind the last
    // component are not counted, as the loop ends with that component.
    pos += lig.componentCount + static_cast<int>(steppedOver.size());
    return lig.glyph;
  }
  steppedOver.clear();
  return 0xFFFF;
}

uint16_t GSUB_ReverseChainingContextSingleFormat1::reverseSubstitute(const FS_SfntFace& face,
                                                                      const GlyphIDArray& glyphs, int x,
                                                                      int lookupFlag) const {
  const int B = static_cast<int>(backtrackCoverages.size()), L = static_cast<int>(lookaheadCoverages.size());
  // A cheap rejection that also guards the access to glyphs[x] below: each coverage needs at least
  // one glyph on its side. With 5 glyphs and 2 lookahead coverages, x can be at most 2.
  if (x < B || x + L >= glyphs.size() || x < 0) return 0xFFFF;
  int ci;
  if (!covers(*this, glyphs[x].glyphID, ci) || size_t(ci) >= substitutes.size()) return 0xFFFF;
  if (!matchBacktrack(face, glyphs, x, lookupFlag, B, backtrackCoverages.data())) return 0xFFFF;
  if (!matchLookahead(face, glyphs, x, lookupFlag, L, lookaheadCoverages.data())) return 0xFFFF;
  return substitutes[size_t(ci)];
}

// The caller owns the returned subtable. Until release() a unique_ptr holds it, so every early
// return frees what was read so far.
TTI_SubTable* GSUB_createSubTable(const uint8_t* table, size_t size, size_t offset, int type) {
  fpbase::Reader r(table, size);
  uint16_t format, cov;
  if (!r.seek(offset) || !r.u16be(format) || !otlSpend(8)) return nullptr;
  // An offset of 0 gives no coverage, and the cases below then return null instead of a subtable
  // that could not match anything.
  auto coverageAt = [&](uint16_t o) -> TTI_Coverage* { return o ? readCoverage(table, size, offset + o) : nullptr; };
  switch (type) {
    case 1: {
      if (!r.u16be(cov)) return nullptr;
      if (format == 1) {
        auto t = std::make_unique<GSUB_SingleSubstFormat1>();
        if (!r.u16be(t->deltaGlyphID)) return nullptr;
        t->coverage.reset(coverageAt(cov));
        return t->coverage ? t.release() : nullptr;
      }
      if (format == 2) {
        auto t = std::make_unique<GSUB_SingleSubstFormat2>();
        uint16_t n;
        if (!r.u16be(n) || !readU16s(r, n, t->substitutes)) return nullptr;
        t->coverage.reset(coverageAt(cov));
        return t->coverage ? t.release() : nullptr;
      }
      return nullptr;
    }
    // Both types share one layout, a coverage and a list of glyph lists, and differ only in the
    // class that takes the lists.
    case 2:
    case 3: {
      if (format != 1 || !r.u16be(cov)) return nullptr;
      std::vector<std::vector<uint16_t>> lists;
      if (!readLists(table, size, offset, r, lists)) return nullptr;
      std::unique_ptr<TTI_SubTable> t;
      if (type == 2) {
        auto m = std::make_unique<GSUB_MultipleSubstFormat1>();
        m->sequences = std::move(lists);
        t = std::move(m);
      } else {
        auto a = std::make_unique<GSUB_AlternateSubstFormat1>();
        a->alternateSets = std::move(lists);
        t = std::move(a);
      }
      t->coverage.reset(coverageAt(cov));
      return t->coverage ? t.release() : nullptr;
    }
    case 4: {
      if (format != 1 || !r.u16be(cov)) return nullptr;
      auto t = std::make_unique<GSUB_LigatureSubstFormat1>();
      uint16_t n;
      std::vector<uint16_t> setOffsets;
      if (!r.u16be(n) || !readU16s(r, n, setOffsets)) return nullptr;
      t->ligatureSets.resize(n);
      // The offsets nest: a set is relative to the subtable and a ligature to its set. With the
      // subtable at 100, set offset 20 and ligature offset 6, the ligature is read at 126. One
      // unreadable entry rejects the whole subtable.
      for (size_t i = 0; i < n; ++i) {
        const size_t setBase = offset + setOffsets[i];
        fpbase::Reader sr(table, size);
        uint16_t count;
        std::vector<uint16_t> ligOffsets;
        if (setBase > size || !sr.seek(setBase) || !sr.u16be(count) || !readU16s(sr, count, ligOffsets)) return nullptr;
        for (uint16_t lo : ligOffsets) {
          fpbase::Reader lr(table, size);
          GSUB_LigatureSubstFormat1::Ligature lig;
          // A ligature needs at least one component.
          if (setBase + lo > size || !lr.seek(setBase + lo) || !lr.u16be(lig.glyph) || !lr.u16be(lig.componentCount) ||
              lig.componentCount == 0 || !readU16s(lr, lig.componentCount - 1u, lig.components))
            return nullptr;
          t->ligatureSets[i].push_back(std::move(lig));
        }
      }
      t->coverage.reset(coverageAt(cov));
      return t->coverage ? t.release() : nullptr;
    }
    case 5:
      // The contextual readers start again from offset, so what r has already read does not matter
      // to them.
      if (format == 1) return readContext<GSUB_ContextSubstFormat1>(table, size, offset);
      if (format == 2) return readContext<GSUB_ContextSubstFormat2>(table, size, offset);
      if (format == 3) return readContext<GSUB_ContextSubstFormat3>(table, size, offset);
      return nullptr;
    case 6:
      if (format == 1) return readContext<GSUB_ChainContextSubstFormat1>(table, size, offset);
      if (format == 2) return readContext<GSUB_ChainContextSubstFormat2>(table, size, offset);
      if (format == 3) return readContext<GSUB_ChainContextSubstFormat3>(table, size, offset);
      return nullptr;
    case 8:
      if (format == 1) return readContext<GSUB_ReverseChainingContextSingleFormat1>(table, size, offset);
      return nullptr;
    default:
      return nullptr;
  }
}

bool readGSUBLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset) {
  return readLookupList(list, table, size, offset, true, GSUB_createSubTable);
}

// --- lookup-level operations -------------------------------------------------------

GlyphIDClassPair applySingleSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph) {
  for (const auto& sub : lookup.subTables) {
    if (!sub) continue;
    uint16_t g = sub->substitute(glyph);
    // The first subtable with a result wins. An empty pair, for which hasGlyph() is false, tells
    // the caller that none had one.
    if (g != 0xFFFF) return pairOf(face, g);
  }
  return GlyphIDClassPair();
}

GlyphIDClassPair applyAlternateSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph, int n) {
  if (n < 1) return GlyphIDClassPair();
  for (const auto& sub : lookup.subTables) {
    if (!sub) continue;
    uint16_t g = sub->alternate(glyph, n);
    if (g != 0xFFFF) return pairOf(face, g);
  }
  return GlyphIDClassPair();
}

// True means that a sequence was found, even an empty one; multipleAt therefore tests for
// emptiness itself.
bool applyMultipleSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, uint16_t glyph, GlyphIDArray& output) {
  output.clear();
  for (const auto& sub : lookup.subTables) {
    // The cast gives null for an empty entry as well as for another subtable type, so one test
    // covers both.
    auto* m = dynamic_cast<const GSUB_MultipleSubstFormat1*>(sub.get());
    if (!m) continue;
    if (const std::vector<uint16_t>* seq = m->sequence(glyph)) {
      for (uint16_t g : *seq) output.push_back(pairOf(face, g));
      return true;
    }
  }
  return false;
}

GlyphIDClassPair applyLigatureSubst(const FS_SfntFace& face, const TTI_Lookup& lookup, const GlyphIDArray& glyphs,
                                    int& pos, std::vector<int>& steppedOver) {
  for (const auto& sub : lookup.subTables) {
    if (!sub) continue;
    // Each subtable works on a copy, so pos moves only when a ligature was found.
    int p = pos;
    uint16_t g = sub->ligature(face, glyphs, p, lookup.lookupFlag, steppedOver);
    if (g != 0xFFFF) {
      pos = p;
      return pairOf(face, g);
    }
  }
  steppedOver.clear();
  return GlyphIDClassPair();
}

GlyphIDClassPair applyReverseChainSubst(const FS_SfntFace& face, const TTI_Lookup& lookup,
                                        const GlyphIDArray& glyphs, int index) {
  for (const auto& sub : lookup.subTables) {
    if (!sub) continue;
    uint16_t g = sub->reverseSubstitute(face, glyphs, index, lookup.lookupFlag);
    if (g != 0xFFFF) return pairOf(face, g);
  }
  return GlyphIDClassPair();
}

int applyContextSubst(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                      const GlyphIDArray& glyphs, int& pos, GlyphIDArray& output, std::vector<int>& steppedOver) {
  steppedOver.clear();
  if (pos < 0 || pos >= glyphs.size()) return 0;
  // The edits run on a copy of the whole array, because backtrack and lookahead need the glyphs
  // around the span. The words and masks are there only to complete the Buffer and are thrown
  // away.
  output = glyphs;
  std::vector<uint32_t> words(size_t(glyphs.size()), 1u), mask(size_t(glyphs.size()), 0u);
  Buffer b{output, words, mask, size_t(glyphs.size()) * 64 + 1024};
  Limits limits;
  TTI_ContextMatch m;
  // The advanced position is the end of the matched span in the input.
  int inputEnd = -1;
  // This first match runs on the unedited input to learn where the span ends there; contextInPlace
  // matches the equal copy again and reports the end after the edits.
  for (const auto& sub : lookup.subTables) {
    if (sub && sub->matchContext(face, m, glyphs, pos, lookup.lookupFlag) != 0) {
      inputEnd = m.end;
      break;
    }
  }
  int end;
  if (inputEnd < 0 || !contextInPlace(face, list, lookup, b, pos, limits, end)) return 0;
  const int n = end - pos;
  // The front goes first, so that the span starts at 0 and n is its end. With pos 2, an input span
  // up to 5 and one ligature of two glyphs, end is 4: output keeps 2 glyphs, 2 is returned and pos
  // becomes 5.
  output.erase(0, pos);
  output.erase(n, output.size());
  pos = inputEnd;
  return n;
}

bool applyGSUBLookup(const FS_SfntFace& face, const TTI_LookupList& list, int lookupIndex, GlyphIDArray& glyphs,
                     std::vector<uint32_t>& words, std::vector<uint32_t>& mask, int alternate) {
  const TTI_Lookup* lookup = list.get(lookupIndex);
  if (!lookup) return false;
  // Brings both arrays to the length of glyphs, which Buffer depends on. Added entries get word 1
  // and mask 0; a nonzero mask keeps the lookup from starting at that glyph.
  words.resize(size_t(glyphs.size()), 1u);
  mask.resize(size_t(glyphs.size()), 0u);
  // The limit is fixed from the length at entry, so growth during the pass does not raise it: 10
  // glyphs may become at most 1664.
  Buffer b{glyphs, words, mask, size_t(glyphs.size()) * 64 + 1024};
  bool changed = false;
  switch (lookup->lookupType) {
    case 1:
    case 3:
      for (int i = 0; i < b.size(); ++i) {
        if (mask[size_t(i)] != 0) continue;
        GlyphIDClassPair p = lookup->lookupType == 1 ? applySingleSubst(face, *lookup, glyphs[i].glyphID)
                                                     : applyAlternateSubst(face, *lookup, glyphs[i].glyphID, alternate);
        if (p.hasGlyph()) {
          glyphs[i] = p;
          changed = true;
        }
      }
      break;
    case 2:
      for (int i = 0; i < b.size(); ++i) {
        int added;
        if (mask[size_t(i)] == 0 && multipleAt(face, *lookup, b, i, added)) {
          changed = true;
          // Steps over the inserted glyphs, so that the lookup does not expand its own output
          // again.
          i += added;
        }
      }
      break;
    case 4:
      for (int i = 0; i < b.size(); ++i) {
        int end;
        // The buffer shrinks here, and the loop reads its size anew each time. Glyphs stepped over
        // now follow the ligature and get their own turn as a start.
        if (mask[size_t(i)] == 0 && ligatureAt(face, *lookup, b, i, end)) changed = true;
      }
      break;
    case 5:
    case 6:
      for (int c = 0; c < b.size();) {
        int end;
        // Each start position gets fresh limits, so a costly rule at one glyph does not use up the
        // operations of later ones.
        Limits limits;
        if (mask[size_t(c)] == 0 && contextInPlace(face, list, *lookup, b, c, limits, end)) {
          changed = true;
          // Go on after the span the rule covered.
          c = end > c ? end : c + 1;
        } else {
          ++c;
        }
      }
      break;
    case 8:
      // Runs from the end to the start, so the lookahead of a glyph sees substitutions already
      // made while its backtrack still sees the input glyphs. Running forward would change which
      // rules match.
      for (int i = b.size() - 1; i >= 0; --i) {
        if (mask[size_t(i)] != 0) continue;
        GlyphIDClassPair p = applyReverseChainSubst(face, *lookup, glyphs, i);
        if (p.hasGlyph()) {
          glyphs[i] = p;
          changed = true;
        }
      }
      break;
    default:
      break;
  }
  return changed;
}

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
