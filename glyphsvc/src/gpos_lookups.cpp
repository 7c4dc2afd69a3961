// GPOS subtables: readers of value records, anchors and device tables, the
// factory, and how each subtable adjusts the position records at one position.
#include "gpos_lookups.h"

#include "fpbase/reader.h"
#include "otl_budget.h"
#include "sfnt_face.h"

namespace QXFontService_NS {
namespace FS_TrueTypeInfo {

namespace {

constexpr int kNoValue = GLYPH_POSITION_NO_VALUE;
// Nested lookups one top-level application may run.
constexpr int kMaxNestedLookups = 4096;

struct Nesting {
  int depth = 0;
  int operations = kMaxNestedLookups;
};
thread_local Nesting nesting;

bool readerAt(const uint8_t* table, size_t size, size_t at, fpbase::Reader& r) {
  r = fpbase::Reader(table, size);
  return at <= size && r.seek(at);
}

bool readDevice(const uint8_t* table, size_t size, size_t at, TTI_Device& d) {
  fpbase::Reader r;
  uint16_t format;
  if (!readerAt(table, size, at, r) || !r.u16be(d.startSize) || !r.u16be(d.endSize) || !r.u16be(format))
    return false;
  d.deltas.clear();
  if (format < 1 || format > 3 || d.endSize < d.startSize) return true;
  const size_t count = size_t(d.endSize - d.startSize) + 1;
  const unsigned bits = 1u << format;  // 2, 4 or 8
  std::vector<uint16_t> words;
  if (!readU16s(r, (count * bits + 15) / 16, words) || !otlSpend(int64_t(count))) return false;
  d.deltas.resize(count);
  const unsigned perWord = 16 / bits;
  for (size_t i = 0; i < count; ++i) {
    const unsigned shift = 16 - bits * unsigned(i % perWord + 1);
    const int raw = (words[i / perWord] >> shift) & ((1u << bits) - 1);
    d.deltas[i] = static_cast<int8_t>(raw >= (1 << (bits - 1)) ? raw - (1 << bits) : raw);
  }
  return true;
}

int valueSize(uint16_t format) {
  int n = 0;
  for (int bit = 0; bit < 8; ++bit) n += (format >> bit) & 1;
  return n * 2;
}

// A value record at the reader's position; device offsets relative to base.
bool readValue(const uint8_t* table, size_t size, size_t base, fpbase::Reader& r, uint16_t format,
               GPOS_ValueRecord& v) {
  if ((format & 0x01) && !r.i16be(v.xPlacement)) return false;
  if ((format & 0x02) && !r.i16be(v.yPlacement)) return false;
  if ((format & 0x04) && !r.i16be(v.xAdvance)) return false;
  if ((format & 0x08) && !r.i16be(v.yAdvance)) return false;
  if (!(format & 0xF0)) return true;
  auto devices = std::make_shared<std::array<TTI_Device, 4>>();
  for (int k = 0; k < 4; ++k) {
    if (!(format & (0x10 << k))) continue;
    uint16_t off = 0;
    if (!r.u16be(off)) return false;
    if (off && !readDevice(table, size, base + off, (*devices)[size_t(k)])) return false;
  }
  v.devices = std::move(devices);
  return true;
}

// An anchor at base + offset; none for offset 0 or an unknown format, false
// when it does not fit.
bool readAnchor(const uint8_t* table, size_t size, size_t base, uint16_t offset, std::unique_ptr<GPOS_Anchor>& out) {
  out.reset();
  if (offset == 0) return true;
  fpbase::Reader r;
  uint16_t format;
  int16_t x, y;
  if (!otlSpend(2) || !readerAt(table, size, base + offset, r) || !r.u16be(format)) return false;
  if (format < 1 || format > 3) return true;
  if (!r.i16be(x) || !r.i16be(y)) return false;
  if (format == 1) {
    out = std::make_unique<GPOS_AnchorFormat1>();
  } else if (format == 2) {
    auto a = std::make_unique<GPOS_AnchorFormat2>();
    if (!r.u16be(a->anchorPoint)) return false;
    out = std::move(a);
  } else {
    auto a = std::make_unique<GPOS_AnchorFormat3>();
    uint16_t xd, yd;
    if (!r.u16be(xd) || !r.u16be(yd)) return false;
    const size_t at = base + offset;
    if (xd && !readDevice(table, size, at + xd, a->xDevice)) return false;
    if (yd && !readDevice(table, size, at + yd, a->yDevice)) return false;
    out = std::move(a);
  }
  out->x = x;
  out->y = y;
  return true;
}

bool readMarkArray(const uint8_t* table, size_t size, size_t at, std::vector<GPOS_MarkRecord>& marks) {
  fpbase::Reader r;
  uint16_t count;
  if (!readerAt(table, size, at, r) || !r.u16be(count) || !r.has(size_t(count) * 4) || !otlSpend(count + 1))
    return false;
  marks.resize(count);
  for (GPOS_MarkRecord& m : marks) {
    uint16_t off = 0;
    r.u16be(m.markClass);
    r.u16be(off);
    if (!readAnchor(table, size, at, off, m.anchor)) return false;
  }
  return true;
}

// Rows of classCount anchor offsets relative to rowBase, count rows at the reader.
bool readAnchorRows(const uint8_t* table, size_t size, size_t rowBase, fpbase::Reader& r, size_t rows,
                    uint16_t classCount, std::vector<GPOS_AnchorRow>& out) {
  if (!r.has(rows * classCount * 2) || !otlSpend(int64_t(rows) * (classCount + 1) + 1)) return false;
  out.resize(rows);
  for (GPOS_AnchorRow& row : out) {
    row.resize(classCount);
    for (auto& anchor : row) {
      uint16_t off = 0;
      r.u16be(off);
      if (!readAnchor(table, size, rowBase, off, anchor)) return false;
    }
  }
  return true;
}

bool readAnchorArray(const uint8_t* table, size_t size, size_t at, uint16_t classCount,
                     std::vector<GPOS_AnchorRow>& out) {
  fpbase::Reader r;
  uint16_t count;
  return readerAt(table, size, at, r) && r.u16be(count) &&
         readAnchorRows(table, size, at, r, count, classCount, out);
}

bool readLigatureArray(const uint8_t* table, size_t size, size_t at, uint16_t classCount,
                       std::vector<std::vector<GPOS_AnchorRow>>& out) {
  fpbase::Reader r;
  std::vector<uint16_t> offsets;
  uint16_t count;
  if (!readerAt(table, size, at, r) || !r.u16be(count) || !readU16s(r, count, offsets)) return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    fpbase::Reader lr;
    uint16_t components;
    const size_t attach = at + offsets[i];
    if (!readerAt(table, size, attach, lr) || !lr.u16be(components) ||
        !readAnchorRows(table, size, attach, lr, components, classCount, out[i]))
      return false;
  }
  return true;
}

// --- application helpers ----------------------------------------------------------

bool applyValue(GlyphIDPosition& r, uint16_t format, const GPOS_ValueRecord& v) {
  if (!(format & 0x0F)) return false;
  r.addPosition2((format & 0x01) ? v.xPlacement : kNoValue, (format & 0x02) ? -v.yPlacement : kNoValue,
                 (format & 0x04) ? v.xAdvance : kNoValue, (format & 0x08) ? -v.yAdvance : kNoValue);
  return true;
}

bool hasFlag(const GlyphIDPosition& r, int bit) { return (r.getFlag() & bit) != 0; }

bool skipped(const FS_SfntFace& face, int flag, const GlyphIDPosition& r) {
  return isSkippedGlyph(face, flag, r.getGlyphIDClassPair());
}

int coverageOf(const TTI_Coverage* c, const GlyphIDPosition& r) {
  return c ? c->getCoverageIndex(r.getGlyphID()) : -1;
}

// The first record after p that the flag does not step over, or -1.
int nextUnskipped(const FS_SfntFace& face, int flag, const std::vector<GlyphIDPosition>& positions, int p) {
  for (size_t j = size_t(p) + 1; j < positions.size(); ++j)
    if (!skipped(face, flag, positions[j])) return int(j);
  return -1;
}

const GPOS_Anchor* anchorOf(const GPOS_AnchorRow& row, uint16_t cls) {
  return cls < row.size() ? row[cls].get() : nullptr;
}

bool inRange(const std::vector<GlyphIDPosition>& positions, int p) {
  return p >= 0 && size_t(p) < positions.size();
}

struct DepthGuard {
  DepthGuard() { ++nesting.depth; }
  ~DepthGuard() { --nesting.depth; }
};

}  // namespace

// --- subtables ---------------------------------------------------------------------

bool GPOS_SinglePosFormat1::position(const FS_SfntFace&, const TTI_LookupList&, const TTI_Lookup&,
                                     std::vector<GlyphIDPosition>& positions, int& pos, bool) const {
  if (!inRange(positions, pos) || coverageOf(coverage.get(), positions[size_t(pos)]) < 0) return false;
  return applyValue(positions[size_t(pos)], valueFormat, value);
}

bool GPOS_SinglePosFormat2::position(const FS_SfntFace&, const TTI_LookupList&, const TTI_Lookup&,
                                     std::vector<GlyphIDPosition>& positions, int& pos, bool) const {
  if (!inRange(positions, pos)) return false;
  const int ci = coverageOf(coverage.get(), positions[size_t(pos)]);
  if (ci < 0 || size_t(ci) >= values.size()) return false;
  return applyValue(positions[size_t(pos)], valueFormat, values[size_t(ci)]);
}

bool GPOS_PairPosFormat1::position(const FS_SfntFace& face, const TTI_LookupList&, const TTI_Lookup& lookup,
                                   std::vector<GlyphIDPosition>& positions, int& pos, bool) const {
  if (!inRange(positions, pos) || size_t(pos) + 1 >= positions.size()) return false;
  const int ci = coverageOf(coverage.get(), positions[size_t(pos)]);
  if (ci < 0 || size_t(ci) >= pairSets.size()) return false;
  const bool otl = hasFlag(positions[size_t(pos)], GLYPH_FLAG_OTL_MODE);
  const int j = otl ? nextUnskipped(face, lookup.lookupFlag, positions, pos) : pos + 1;
  if (j < 0) return false;
  const uint16_t second = positions[size_t(j)].getGlyphID();
  for (const Pair& pair : pairSets[size_t(ci)]) {
    if (pair.secondGlyph != second) continue;
    const bool a = applyValue(positions[size_t(pos)], valueFormat1, pair.value1);
    const bool b = applyValue(positions[size_t(j)], valueFormat2, pair.value2);
    if (otl && (a || b)) pos = valueFormat2 != 0 ? j : j - 1;
    return a || b;
  }
  return false;
}

bool GPOS_PairPosFormat2::position(const FS_SfntFace& face, const TTI_LookupList&, const TTI_Lookup& lookup,
                                   std::vector<GlyphIDPosition>& positions, int& pos, bool) const {
  if (!inRange(positions, pos) || size_t(pos) + 1 >= positions.size()) return false;
  if (coverageOf(coverage.get(), positions[size_t(pos)]) < 0) return false;
  const bool otl = hasFlag(positions[size_t(pos)], GLYPH_FLAG_OTL_MODE);
  const int j = otl ? nextUnskipped(face, lookup.lookupFlag, positions, pos) : pos + 1;
  if (j < 0) return false;
  int c1 = classDef1 ? classDef1->getClass(positions[size_t(pos)].getGlyphID()) : -1;
  int c2 = classDef2 ? classDef2->getClass(positions[size_t(j)].getGlyphID()) : -1;
  if (otl) {
    if (c1 < 0) c1 = 0;
    if (c2 < 0) c2 = 0;
  } else if (c1 < 0 || c2 < 0) {
    return false;
  }
  if (size_t(c1) >= class1Records.size() || size_t(c2) >= class1Records[size_t(c1)].size()) return false;
  const Class2Record& rec = class1Records[size_t(c1)][size_t(c2)];
  const bool a = applyValue(positions[size_t(pos)], valueFormat1, rec.value1);
  const bool b = applyValue(positions[size_t(j)], valueFormat2, rec.value2);
  if (otl) pos = valueFormat2 != 0 ? j : j - 1;
  return a || b;
}

bool GPOS_CursivePosFormat1::position(const FS_SfntFace& face, const TTI_LookupList&, const TTI_Lookup& lookup,
                                      std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const {
  if (!inRange(positions, pos) || size_t(pos) + 1 >= positions.size()) return false;
  const size_t p = size_t(pos);
  const int ci = coverageOf(coverage.get(), positions[p]);
  if (ci < 0 || size_t(ci) >= records.size() || !records[size_t(ci)].exit) return false;
  const int ex = records[size_t(ci)].exit->getX(), ey = records[size_t(ci)].exit->getY();
  int j = -1;
  if (hasFlag(positions[p], GLYPH_FLAG_OTL_MODE)) {
    j = nextUnskipped(face, lookup.lookupFlag, positions, pos);
  } else {
    for (size_t k = p + 1; k < positions.size() && j < 0; ++k)
      if (positions[k].getWidth() != 0) j = int(k);
  }
  if (j < 0) return false;
  GlyphIDPosition& next = positions[size_t(j)];
  const int w = next.getWidth();
  const int cj = coverageOf(coverage.get(), next);
  if (cj < 0 || size_t(cj) >= records.size() || !records[size_t(cj)].entry) return false;
  const int nx = records[size_t(cj)].entry->getX(), ny = records[size_t(cj)].entry->getY();
  if (rightToLeft && hasFlag(next, GLYPH_FLAG_OTL_MODE)) {
    const int dx = nx - w - ex;
    positions[p].setMoveX1(dx);
    positions[p].setMoveY(next.getMoveY() - ny + ey);
    for (size_t k = p; k-- > 0;) {
      GlyphIDPosition& r = positions[k];
      if (r.getWidth() == 0) continue;
      if (r.getDecompositionType() == U_DT_FINAL || r.getDecompositionType() == U_DT_ISOLATED) break;
      r.setMoveY(r.getMoveY() + ey - ny);
    }
    for (size_t k = p + 1; k < size_t(j); ++k) {
      GlyphIDPosition& r = positions[k];
      if (r.getWidth() != 0) continue;
      r.addMoveX1(dx);
      r.addMoveX2(-dx);
    }
  } else {
    positions[p].addPosition(nx - w - ex, ey - ny, kNoValue, kNoValue);
  }
  return true;
}

bool GPOS_MarkBasePosFormat1::position(const FS_SfntFace&, const TTI_LookupList&, const TTI_Lookup&,
                                       std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const {
  if (!inRange(positions, pos) || pos == 0) return false;
  GlyphIDPosition& mark = positions[size_t(pos)];
  const int mi = coverageOf(coverage.get(), mark);
  if (mi < 0 || size_t(mi) >= marks.size()) return false;
  const bool markOtl = hasFlag(mark, GLYPH_FLAG_OTL_MODE);
  const bool keepZero = (rightToLeft && markOtl) || hasFlag(mark, GLYPH_FLAG_KEEP_ZERO_WIDTH);
  const bool skipComposed = hasFlag(mark, GLYPH_FLAG_SKIP_COMPOSED);
  int s = 0, b = -1;
  for (int k = pos - 1; k >= 0 && b < 0; --k) {
    const GlyphIDPosition& r = positions[size_t(k)];
    s += r.getMoveX();
    if (r.getWidth() == 0 && !keepZero) continue;
    const int cls = r.getGlyphClassDef();
    if (cls == GLYPH_CLASS_MARK) continue;
    if ((cls == GLYPH_CLASS_BASE || cls == GLYPH_CLASS_LIGATURE || cls == GLYPH_CLASS_COMPONENT) && skipComposed &&
        r.getCompInfo() > 0)
      continue;
    b = k;
  }
  if (b < 0) return false;
  const GlyphIDPosition& base = positions[size_t(b)];
  const int bi = coverageOf(baseCoverage.get(), base);
  const GPOS_MarkRecord& mr = marks[size_t(mi)];
  if (bi < 0 || size_t(bi) >= bases.size() || !mr.anchor) return false;
  const GPOS_Anchor* ba = anchorOf(bases[size_t(bi)], mr.markClass);
  if (!ba) return false;
  const int mx = mr.anchor->getX(), my = mr.anchor->getY(), bx = ba->getX(), by = ba->getY();
  int dx, dy;
  if (hasFlag(base, GLYPH_FLAG_OTL_MODE)) {
    if (rightToLeft) {
      dx = bx - base.getMoveX2() - mx + s;
      dy = base.getMoveY() - by + my;
    } else {
      dx = bx - mx - s;
      dy = my - by;
    }
  } else {
    dx = bx - mx - (rightToLeft ? 0 : base.getWidth());
    dy = my - by;
  }
  mark.addPosition(dx, dy, kNoValue, kNoValue);
  return true;
}

bool GPOS_MarkLigPosFormat1::position(const FS_SfntFace& face, const TTI_LookupList&, const TTI_Lookup& lookup,
                                      std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const {
  if (!inRange(positions, pos) || pos == 0) return false;
  GlyphIDPosition& mark = positions[size_t(pos)];
  const int mi = coverageOf(coverage.get(), mark);
  if (mi < 0 || size_t(mi) >= marks.size() || !marks[size_t(mi)].anchor) return false;
  const bool L = hasFlag(positions[size_t(pos) - 1], GLYPH_FLAG_LIGATURE_MARKS);
  int g = -1;
  for (int k = pos - 1; k >= 0 && g < 0; --k) {
    const GlyphIDPosition& r = positions[size_t(k)];
    if (L ? r.getGlyphClassDef() == GLYPH_CLASS_MARK : skipped(face, lookup.lookupFlag, r)) continue;
    g = k;
  }
  if (g < 0) return false;
  const GlyphIDPosition& lig = positions[size_t(g)];
  const int li = coverageOf(ligatureCoverage.get(), lig);
  if (li < 0 || size_t(li) >= ligatures.size() || ligatures[size_t(li)].empty()) return false;
  const auto& components = ligatures[size_t(li)];
  size_t comp = 0;
  if (L) {
    const int e = mark.getSkipInfo();
    comp = e >= 1 && size_t(e) <= components.size() ? size_t(e) - 1 : components.size() - 1;
  }
  const GPOS_MarkRecord& mr = marks[size_t(mi)];
  const GPOS_Anchor* la = anchorOf(components[comp], mr.markClass);
  if (!la) return false;
  const int mx = mr.anchor->getX(), my = mr.anchor->getY(), lx = la->getX(), ly = la->getY();
  const int dy = my - ly;
  int dx;
  if (rightToLeft)
    dx = L ? lig.getMoveX1() + lx - mx : lx - mx;
  else
    dx = lx - lig.getMoveX2() - mx;
  mark.addPosition(dx, dy, kNoValue, kNoValue);
  return true;
}

bool GPOS_MarkMarkPosFormat1::position(const FS_SfntFace& face, const TTI_LookupList&, const TTI_Lookup& lookup,
                                       std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) const {
  if (!inRange(positions, pos) || pos == 0) return false;
  GlyphIDPosition& mark = positions[size_t(pos)];
  const int mi = coverageOf(coverage.get(), mark);
  if (mi < 0 || size_t(mi) >= marks1.size() || !marks1[size_t(mi)].anchor) return false;
  int m = -1;
  for (int k = pos - 1; k >= 0 && m < 0; --k)
    if (!skipped(face, lookup.lookupFlag, positions[size_t(k)])) m = k;
  if (m < 0) return false;
  const GlyphIDPosition& base = positions[size_t(m)];
  const int m2 = coverageOf(mark2Coverage.get(), base);
  if (m2 < 0 || size_t(m2) >= marks2.size()) return false;
  if (hasFlag(base, GLYPH_FLAG_OTL_MODE) && hasFlag(base, GLYPH_FLAG_LIGATURE_MARKS) && rightToLeft &&
      base.getSkipInfo() != mark.getSkipInfo())
    return false;
  const GPOS_MarkRecord& mr = marks1[size_t(mi)];
  const GPOS_Anchor* ca = anchorOf(marks2[size_t(m2)], mr.markClass);
  if (!ca) return false;
  const int ax = mr.anchor->getX(), ay = mr.anchor->getY(), cx = ca->getX(), cy = ca->getY();
  int dx, dy;
  if (hasFlag(base, GLYPH_FLAG_OTL_MODE)) {
    dx = cx - base.getMoveX2() - ax;
    dy = base.getMoveY() - cy + ay;
  } else {
    dx = cx - ax;
    dy = ay - cy;
  }
  mark.addPosition(dx, dy, kNoValue, kNoValue);
  return true;
}

template <class Base, int Type>
bool GPOS_Context<Base, Type>::position(const FS_SfntFace& face, const TTI_LookupList& list,
                                        const TTI_Lookup& lookup, std::vector<GlyphIDPosition>& positions, int& pos,
                                        bool rightToLeft) const {
  if (!inRange(positions, pos)) return false;
  GlyphIDArray glyphs;
  for (const GlyphIDPosition& r : positions) glyphs.push_back(r.getGlyphIDClassPair());
  const int flag = rightToLeft && hasFlag(positions[0], GLYPH_FLAG_OTL_MODE) ? lookup.lookupFlag : 0;
  TTI_ContextMatch m;
  const int n = this->matchContext(face, m, glyphs, pos, flag);
  if (n <= 0) return false;
  if (nesting.depth == 0) nesting.operations = kMaxNestedLookups;
  const std::vector<TTI_LookupRecord> records(m.records, m.records + n);
  bool applied = false;
  for (const TTI_LookupRecord& rec : records) {
    const TTI_Lookup* nested = list.get(rec.lookupListIndex);
    if (!nested || rec.sequenceIndex >= m.inputPositions.size()) continue;
    if (nesting.depth + 1 >= kMaxLookupDepth || --nesting.operations < 0) break;
    DepthGuard guard;
    // A record applies at the glyph of its sequence index; the first input
    // glyph shares the caller's position, which a pair adjustment may move.
    if (rec.sequenceIndex == 0) {
      applied |= applyGPOSLookup(face, list, *nested, positions, pos, rightToLeft);
    } else {
      int q = m.inputPositions[rec.sequenceIndex];
      applied |= applyGPOSLookup(face, list, *nested, positions, q, rightToLeft);
    }
  }
  return applied;
}

template class GPOS_Context<TTI_ContextFormat1, 7>;
template class GPOS_Context<TTI_ContextFormat2, 7>;
template class GPOS_Context<TTI_ContextFormat3, 7>;
template class GPOS_Context<TTI_ChainContextFormat1, 8>;
template class GPOS_Context<TTI_ChainContextFormat2, 8>;
template class GPOS_Context<TTI_ChainContextFormat3, 8>;

// --- factory -------------------------------------------------------------------------

TTI_SubTable* GPOS_createSubTable(const uint8_t* table, size_t size, size_t offset, int type) {
  fpbase::Reader r;
  uint16_t format, cov;
  if (!readerAt(table, size, offset, r) || !r.u16be(format) || !otlSpend(8)) return nullptr;
  switch (type) {
    case 1: {
      uint16_t vf;
      if (!r.u16be(cov) || !r.u16be(vf)) return nullptr;
      std::unique_ptr<TTI_SubTable> made;
      if (format == 1) {
        auto t = std::make_unique<GPOS_SinglePosFormat1>();
        t->valueFormat = vf;
        if (!readValue(table, size, offset, r, vf, t->value)) return nullptr;
        made = std::move(t);
      } else if (format == 2) {
        auto t = std::make_unique<GPOS_SinglePosFormat2>();
        t->valueFormat = vf;
        if (!r.u16be(t->valueCount) || !r.has(size_t(t->valueCount) * size_t(valueSize(vf))) ||
            !otlSpend(int64_t(t->valueCount) * 2 + 1))
          return nullptr;
        t->values.resize(t->valueCount);
        for (GPOS_ValueRecord& v : t->values)
          if (!readValue(table, size, offset, r, vf, v)) return nullptr;
        made = std::move(t);
      } else {
        return nullptr;
      }
      made->coverage.reset(coverageAt(table, size, offset, cov));
      return made->coverage ? made.release() : nullptr;
    }
    case 2: {
      uint16_t vf1, vf2;
      if (!r.u16be(cov) || !r.u16be(vf1) || !r.u16be(vf2)) return nullptr;
      const size_t recordSize = size_t(valueSize(vf1) + valueSize(vf2));
      if (format == 1) {
        auto t = std::make_unique<GPOS_PairPosFormat1>();
        t->valueFormat1 = vf1;
        t->valueFormat2 = vf2;
        std::vector<uint16_t> setOffsets;
        if (!r.u16be(t->pairSetCount) || !readU16s(r, t->pairSetCount, setOffsets)) return nullptr;
        t->pairSets.resize(t->pairSetCount);
        for (size_t i = 0; i < setOffsets.size(); ++i) {
          const size_t setBase = offset + setOffsets[i];
          fpbase::Reader sr;
          uint16_t count;
          if (!readerAt(table, size, setBase, sr) || !sr.u16be(count) || !sr.has(size_t(count) * (2 + recordSize)) ||
              !otlSpend(int64_t(count) * 4 + 1))
            return nullptr;
          t->pairSets[i].resize(count);
          for (GPOS_PairPosFormat1::Pair& p : t->pairSets[i]) {
            sr.u16be(p.secondGlyph);
            if (!readValue(table, size, setBase, sr, vf1, p.value1) || !readValue(table, size, setBase, sr, vf2, p.value2))
              return nullptr;
          }
        }
        t->coverage.reset(coverageAt(table, size, offset, cov));
        return t->coverage ? t.release() : nullptr;
      }
      if (format == 2) {
        auto t = std::make_unique<GPOS_PairPosFormat2>();
        t->valueFormat1 = vf1;
        t->valueFormat2 = vf2;
        uint16_t cd1, cd2;
        if (!r.u16be(cd1) || !r.u16be(cd2) || !r.u16be(t->class1Count) || !r.u16be(t->class2Count)) return nullptr;
        const size_t cells = size_t(t->class1Count) * t->class2Count;
        // Records may take no bytes at all, so their number is bounded by the
        // reading budget rather than by the table's length alone.
        if (!r.has(cells * recordSize) || !otlSpend(int64_t(cells) * 8 + 1)) return nullptr;
        bool bad1 = false, bad2 = false;
        if (cd1) t->classDef1.reset(readClassDef(table, size, offset + cd1, &bad1));
        if (cd2) t->classDef2.reset(readClassDef(table, size, offset + cd2, &bad2));
        if (bad1 || bad2) return nullptr;
        t->class1Records.resize(t->class1Count);
        for (auto& row : t->class1Records) {
          row.resize(t->class2Count);
          for (auto& rec : row)
            if (!readValue(table, size, offset, r, vf1, rec.value1) || !readValue(table, size, offset, r, vf2, rec.value2))
              return nullptr;
        }
        t->coverage.reset(coverageAt(table, size, offset, cov));
        return t->coverage ? t.release() : nullptr;
      }
      return nullptr;
    }
    case 3: {
      if (format != 1) return nullptr;
      auto t = std::make_unique<GPOS_CursivePosFormat1>();
      if (!r.u16be(cov) || !r.u16be(t->entryExitCount) || !r.has(size_t(t->entryExitCount) * 4) ||
          !otlSpend(t->entryExitCount + 1))
        return nullptr;
      t->records.resize(t->entryExitCount);
      for (auto& rec : t->records) {
        uint16_t en = 0, ex = 0;
        r.u16be(en);
        r.u16be(ex);
        if (!readAnchor(table, size, offset, en, rec.entry) || !readAnchor(table, size, offset, ex, rec.exit))
          return nullptr;
      }
      t->coverage.reset(coverageAt(table, size, offset, cov));
      return t->coverage ? t.release() : nullptr;
    }
    case 4:
    case 5:
    case 6: {
      if (format != 1) return nullptr;
      uint16_t cov2, classCount, markArray, otherArray;
      if (!r.u16be(cov) || !r.u16be(cov2) || !r.u16be(classCount) || !r.u16be(markArray) || !r.u16be(otherArray) ||
          !markArray || !otherArray)
        return nullptr;
      std::unique_ptr<TTI_SubTable> made;
      std::unique_ptr<TTI_Coverage> second(coverageAt(table, size, offset, cov2));
      if (!second) return nullptr;
      if (type == 4) {
        auto t = std::make_unique<GPOS_MarkBasePosFormat1>();
        t->classCount = classCount;
        if (!readMarkArray(table, size, offset + markArray, t->marks) ||
            !readAnchorArray(table, size, offset + otherArray, classCount, t->bases))
          return nullptr;
        t->baseCoverage = std::move(second);
        made = std::move(t);
      } else if (type == 5) {
        auto t = std::make_unique<GPOS_MarkLigPosFormat1>();
        t->classCount = classCount;
        if (!readMarkArray(table, size, offset + markArray, t->marks) ||
            !readLigatureArray(table, size, offset + otherArray, classCount, t->ligatures))
          return nullptr;
        t->ligatureCoverage = std::move(second);
        made = std::move(t);
      } else {
        auto t = std::make_unique<GPOS_MarkMarkPosFormat1>();
        t->classCount = classCount;
        if (!readMarkArray(table, size, offset + markArray, t->marks1) ||
            !readAnchorArray(table, size, offset + otherArray, classCount, t->marks2))
          return nullptr;
        t->mark2Coverage = std::move(second);
        made = std::move(t);
      }
      made->coverage.reset(coverageAt(table, size, offset, cov));
      return made->coverage ? made.release() : nullptr;
    }
    case 7:
      if (format == 1) return readContext<GPOS_ContextPosFormat1>(table, size, offset);
      if (format == 2) return readContext<GPOS_ContextPosFormat2>(table, size, offset);
      if (format == 3) return readContext<GPOS_ContextPosFormat3>(table, size, offset);
      return nullptr;
    case 8:
      if (format == 1) return readContext<GPOS_ChainContextPosFormat1>(table, size, offset);
      if (format == 2) return readContext<GPOS_ChainContextPosFormat2>(table, size, offset);
      if (format == 3) return readContext<GPOS_ChainContextPosFormat3>(table, size, offset);
      return nullptr;
    default:
      return nullptr;
  }
}

bool readGPOSLookupList(TTI_LookupList& list, const uint8_t* table, size_t size, size_t offset) {
  return readLookupList(list, table, size, offset, false, GPOS_createSubTable);
}

bool applyGPOSLookup(const FS_SfntFace& face, const TTI_LookupList& list, const TTI_Lookup& lookup,
                     std::vector<GlyphIDPosition>& positions, int& pos, bool rightToLeft) {
  if (nesting.depth == 0) nesting.operations = kMaxNestedLookups;
  // The first subtable that applies is the only one, so that a pair listed in
  // a glyph-pair subtable is not kerned again by a class subtable after it.
  for (const auto& sub : lookup.subTables)
    if (sub && sub->position(face, list, lookup, positions, pos, rightToLeft)) return true;
  return false;
}

}  // namespace FS_TrueTypeInfo
}  // namespace QXFontService_NS
