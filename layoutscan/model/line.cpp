/*
 * Decides whether neighbouring text lines form one paragraph, and writes paragraph format records
 * to a stream. continuesParagraph puts a line through tests in a fixed order (region, direction,
 * marks, gap, row, then start and end), and its last three steps keep the state of the paragraph
 * being gathered. The record writers share one path: baseBlock fills a zeroed block and writeBlock
 * sends it after its code and size. Small helpers turn a line into a rectangle and stretch an
 * object's edges.
 */
#include "line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

CPDFLine::CPDFLine(const int32_t* tag, const int32_t* lastIndex, const LineDescriptorTD& d)
    : lineTag(tag ? *tag : 0), base(d.base), height(d.height), start(d.start), end(d.end), vertical(d.vertical) {
  // The upper bound is exclusive: a first index of 4 and a last index of 7 give 4, 5 and 6.
  // Without lastIndex the bounds are equal and the line starts with no text objects.
  const int32_t last = lastIndex ? *lastIndex : d.firstIndex;
  for (int32_t i = d.firstIndex; i < last; ++i) textIndices.push_back(i);
}

RectTD MakeRunRect(const CPDFLine& l) {
  int r = l.angle % 360;
  // The C++ remainder keeps the sign, so -90 must become 270 to be seen as turned.
  if (r < 0) r += 360;
  const float lo = std::min(l.start, l.end), hi = std::max(l.start, l.end);
  const bool turned = r == 90 || r == 270;
  // A vertical line grows to the right from its base, a horizontal one upwards. Start and end are
  // sorted for turned text alone; otherwise their order passes into the rectangle.
  if (l.isVertical()) return turned ? RectTD{lo, l.base, hi, l.base + l.height} : RectTD{l.base, l.start, l.base + l.height, l.end};
  return turned ? RectTD{l.base - l.height, lo, l.base, hi} : RectTD{l.start, l.base - l.height, l.end, l.base};
}

void shrinkEnd(CPDFLine& l, int count, bool keep) {
  // Each character takes 0.3 of the height off the end: height 10 and count 2 remove 6. The clamp
  // below keeps the extent from turning negative and applies even when keep is set.
  if (!keep) l.end -= l.height * static_cast<float>(count) * 0.3f;
  if (l.end < l.start) l.end = l.start;
}

void widenLeft(CPDFObj& o, float v) {
  // An edge of 1 or less counts as not yet set and is replaced. With v at 50, an edge of 0 or 80
  // becomes 50 and an edge of 30 stays.
  if (!(o.rect.x1 > 1 && o.rect.x1 < v)) o.rect.x1 = v;
}
void widenTop(CPDFObj& o, float v) {
  if (!(o.rect.y1 > 1 && o.rect.y1 < v)) o.rect.y1 = v;
}
void widenBottom(CPDFObj& o, float v) {
  if (!(o.rect.y2 > v)) o.rect.y2 = v;
}

namespace {
bool lessOrNear(float p, float q) { return CPDFObj::LessOrNear(&p, &q); }
bool greaterOrNear(float p, float q) { return CPDFObj::GreaterOrNear(&p, &q); }
bool nearly(float a, float b) { return CPDFObj::NearlyEqual(a, b); }
bool apart(float a, float b) { return CPDFObj::clearlyDifferent(a, b); }
float extent(const CPDFLine& l) { return std::fabs(l.end - l.start); }
bool narrowLine(const CPDFLine& l) {
  // Narrow means an average advance below half the height: 10 characters over 40 units at height
  // 10 give 0.4. The first two tests prevent a division by zero and make an empty line not narrow.
  return l.height > 0 && l.count1 > 0 && extent(l) / l.height / static_cast<float>(l.count1) < 0.5f;
}
}  // namespace

// The first test that matches decides, so later steps rely on what earlier ones have excluded. F
// and C are written on some paths and left alone on others, so the caller must set them
// beforehand. A true result from steps 5 to 10 does not touch R; the joins of steps 12 to 14 do.
bool continuesParagraph(const CPDFLine& L, int a, const CPDFLine& N, const CPDFLine& P, ParagraphStateTD& R,
                        uint32_t& F, int& C, bool B, const RectTD* Q, bool D) {
  const bool narrow = narrowLine(N) && narrowLine(L) && narrowLine(P);
  const float Lc = static_cast<float>(L.count1), Nc = static_cast<float>(N.count1);
  auto joined = [&] {
    R.lastBase = L.base;
    R.lastEnd = L.end;
    return true;
  };
  // 1. The region the paragraph must stay in.
  if (Q && Q->x1 > 1 && Q->x2 > 1) {
    if (a == 0) {
      if (lessOrNear(N.base, Q->y1)) { F = kBreakAboveRegion; C = 4; return false; }
      if (greaterOrNear(N.base, Q->y2)) { F = kBreakBelowRegion; C = 4; return false; }
    } else {
      // Columns advance from right to left, so the right edge takes the part that the top edge has
      // for rows.
      if (greaterOrNear(N.base, Q->x2)) { F = kBreakAboveRegion; C = 4; return false; }
      if (lessOrNear(N.base, Q->x1)) { F = kBreakBelowRegion; C = 4; return false; }
    }
  }
  // 2-5. Direction, angle, list marks.
  if ((N.vertical & 1) != a) { F = kBreakParagraph; return false; }
  // A line in the other direction is accepted when the line after it returns to direction a, so
  // one stray line does not split the paragraph.
  if ((L.vertical & 1) != a) { C = 1; return (P.vertical & 1) == a; }
  if (N.angle != L.angle || N.angle >= 2) { C = 4; F = kBreakParagraph; return false; }
  if (N.listFlags & 2) {
    if (L.lineText.size() != 1) C = 4;
    else if (L.height > 25) C = 1;
    else C = P.base >= L.base + 5 ? 4 : 1;
    return false;
  }
  if (L.listFlags & 1) { C = 4; return false; }
  // 6-7. Gaps and sizes.
  const float g = std::fabs(L.base - N.base);
  // The gap must exceed both heights: with heights 10 and 12 a gap of 13 stops here, while 11.5
  // goes on to the next tests.
  if (g > L.height && g > N.height && std::fabs(L.height - N.height) > 0.5f) {
    C = (L.lineText.size() == 1 && L.height > 25) ? 1 : 4;
    return false;
  }
  if (g > 1.65f * L.height && g > 1.65f * N.height && L.fontIndex != N.fontIndex) { C = 4; return false; }
  // 8. The same row.
  if (nearly(L.base, N.base)) {
    if (lessOrNear(N.start, L.start) && greaterOrNear(N.end, L.end)) { C = 1; return true; }
    if (D && L.start > 3 * L.height + N.end) { F = kBreakParagraph; return false; }
    // L may begin up to 1.5 heights before N ends. With height 10 and N ending at 100, a start of
    // 86 joins and 85 does not.
    if (N.end < L.start + 1.5f * L.height) return true;
    if (!B) { F = kBreakParagraph; C = 4; return false; }
    C = 1;
    return nearly(L.base, P.base);
  }
  // 9-10. The next column or row.
  if (L.isVertical()) {
    if (greaterOrNear(L.base, N.base) && apart(L.base, N.base)) {
      if (greaterOrNear(N.base, P.base) || B) { C = 4; return false; }
      if (lessOrNear(N.start, L.start) && greaterOrNear(N.end, L.end)) { C = 1; return true; }
      if (nearly(N.base, P.base) && greaterOrNear(P.start, N.end)) { C = 1; return true; }
      C = 4;
      return false;
    }
  } else if (lessOrNear(L.base, N.base) && apart(L.base, N.base)) {
    if (lessOrNear(N.base, P.base) || B) { C = 4; return false; }
    if (nearly(N.base, P.base) && greaterOrNear(P.start, N.end)) { C = 1; return true; }
    if (greaterOrNear(N.base, P.base) && greaterOrNear(P.base, L.base)) {
      if (N.base - N.height < L.base - L.height && L.height > 0 && N.height / L.height > 2) F = kBreakParagraph;
      C = 4;
      return false;
    }
    if (L.lineText.size() == 1 && N.lineText.size() == 1) { C = 1; return true; }
    C = 4;
    return false;
  }
  // 11. Too far or too different.
  if (g > 2.5f * L.height || std::fabs(N.height - L.height) > 0.3f * L.height) {
    C = 4;
    if (extent(N) < N.height) F = kBreakParagraph;
    return false;
  }
  // 12. A line below a line that is not on the paragraph's reference base.
  if (!nearly(N.base, R.refBase)) {
    // Each pair of conditions picks one measure: normal text compares line ends, narrow text
    // compares character counts. With height 10 and a reference end of 500, N must reach 485.
    if ((R.refEnd - N.end <= 1.5f * L.height || narrow) && (Nc >= 0.8f * Lc || !narrow)) {
      if ((L.end - N.end > 1.5f * L.height && !narrow) || (Nc < 0.8f * Lc && narrow)) { C = 4; return false; }
      if (L.start - N.start < L.height && N.start - L.start < 3 * L.height) {
        if (L.start <= N.start + 3 || (!narrow && L.start <= N.start + L.height)) return joined();
      }
    }
    C = 4;
    return false;
  }
  // 13. On the reference base, starting where N starts.
  if (nearly(L.start, N.start)) {
    if (L.start - R.firstStart > 2 * L.height) { C = 4; return false; }
    const bool endOk = L.end - N.end <= L.height || narrow;
    // These two bounds matter for narrow text: if N has 10 characters, L may have 9 to 12.
    const bool first = Nc * 0.8f < Lc || !narrow;
    const bool second = Lc * 0.8f <= Nc || !narrow;
    if (endOk && first) {
      if (!second) { C = 4; return false; }
      // P can be L itself, which makes the distance zero, so a short final line still joins.
      if (N.end - L.end > L.height && std::fabs(L.base - P.base) > 0.5f * L.height) {
        C = 2;
        if (!narrow || Lc <= 0.8f * Nc) return false;
      }
      return joined();
    }
    C = (Lc <= 0.8f * Nc && narrow) ? 2 : 4;
    return false;
  }
  // 14. On the reference base, starting elsewhere.
  const float s = N.start - L.start;
  if (s >= 4 * L.height) { C = 4; return false; }
  const bool fewer = Lc < Nc && 0.8f * Nc < Lc && narrow;
  if (((N.end - L.end > L.height && !narrow) || fewer) && L.start < N.start) { C = 2; return false; }
  if (L.end - N.end > L.height && !narrow) {
    C = L.end - N.end <= 3 * L.height ? 2 : 4;
    return false;
  }
  if (fewer) { C = 2; return false; }
  if (std::fabs(s) <= 4 * L.height) {
    // L may start less than four heights before N or up to one height after it: with height 10 and
    // N at 100, from just over 60 to 110.
    if (L.start - N.start <= L.height) return joined();
    C = (N.listFlags & 1) ? 2 : 4;
    return false;
  }
  C = 4;
  return false;
}

// The result says that there was a page, not that a number was found. Lines of seven or more
// characters are not searched, and the search ends at the first object that accepts the mark.
bool markTextRanges(const CPDFLine& line, CPDFPage* page) {
  if (!page) return false;
  if (line.count1 >= 7) return true;
  for (int32_t idx : line.textIndices) {
    auto it = page->runMap.find(idx);
    if (it == page->runMap.end() || !it->second || it->second->count1 < 1) continue;
    if (it->second->markPageNumber()) break;
  }
  return true;
}

namespace {

struct Block {
  unsigned char bytes[1408] = {};
  void put(int offset, int32_t v) {
    // Low byte first on any machine; the unsigned cast lets negatives shift cleanly, so -20 is
    // stored as EC FF FF FF. The offset is not checked and must leave four bytes in the block.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
  }
};

bool writeBlock(std::ostream& out, const Block& b) {
  if (!WriteCodeValue(out, 4, 1408)) return false;
  out.write(reinterpret_cast<const char*>(b.bytes), sizeof b.bytes);
  return out.good();
}

Block baseBlock(int32_t first, int32_t pitch, int32_t spacing, int32_t indent) {
  Block b;
  b.put(0, first);
  b.put(20, pitch);
  b.put(24, spacing);
  b.put(60, indent);
  for (int off : {100, 104, 108, 112}) b.put(off, 5);
  return b;
}

}  // namespace

bool sameSectionFormat(const SectionFormatTD& a, const SectionFormatTD& b) {
  for (int w : {2, 3, 4, 5, 6, 7, 14, 15})
    if (a.words[w] != b.words[w]) return false;
  return true;
}

bool writeBaseParagraph(std::ostream& out, bool indent) {
  return writeBlock(out, baseBlock(0x1101, 50, 210, indent ? -20 : 0));
}

bool writeBaseParagraph2(std::ostream& out) { return writeBlock(out, baseBlock(0x1101, 50, 210, -10)); }

bool writeLineParagraph(std::ostream& out, const CPDFPage& page, const CPDFLine& line) {
  const int32_t s = truncToInt(static_cast<double>(line.height * 20 * 1.2f));
  const float P = static_cast<float>(page.directionBalance <= 0 ? page.pageHeight : page.pageWidth);
  int32_t align = 0x1101;
  // The higher limit has to be tested first. With P at 12000 the limits are 400.2 and 199.8, so a
  // start of 300 gets 0x1109.
  if (line.start > P * 0.667f / 20) align = 0x1103;
  else if (line.start > P * 0.333f / 20) align = 0x1109;
  Block b = baseBlock(align, 80, s, 0);
  b.put(56, s);
  if (!writeBlock(out, b) || !WriteCodeValue(out, 20, 8)) return false;
  unsigned char pos[8];
  // Positions are stored in twentieths, scaled before truncation so that fractions count: 36.5
  // becomes 730.
  const int32_t v[2] = {truncToInt(static_cast<double>(line.start) * 20), truncToInt(static_cast<double>(line.base) * 20)};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) pos[4 * k + i] = static_cast<unsigned char>(static_cast<uint32_t>(v[k]) >> (8 * i));
  out.write(reinterpret_cast<const char*>(pos), 8);
  out.flush();
  return out.good();
}

}  // namespace LAYOUTSCAN
