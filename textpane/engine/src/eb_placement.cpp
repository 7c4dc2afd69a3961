// Placement of laid-out lines: block offsets and spreads, inline offsets,
// the spacing of the two justified alignments and grid centring.
#include <algorithm>

#include "corelib/qxchar.h"
#include "corelib/qxlang.h"
#include "textpane/eb_formatter.h"

namespace QxEditbox {

bool EbFormatter::isJustifyPoint(UChar32 c) const {
  if (c == u' ') return true;
  if (QXCommonNS::QXScript::getScript(c).isCJKJustify(false)) return true;
  const int32_t w = QXCommonNS::QXChar::getEastAsianWidth(c);
  return w == 1 || w == 3 || w == 5;
}

// Counts the units of spacing for ALIGN_BOTH: one before each point that does not open the line,
// one after each point that has a successor. With P for a point and x for another character, "xPx"
// gives 2, and "PP" also gives 2, both between the pair.
int32_t EbFormatter::getBothJustify(const EbLine& line) const {
  int32_t e = line.nextLineStart();
  if (line.m_length > 0) {
    const int32_t lastStart = getCharStart(e - 1);
    // The closing space is left out of the count unless it is the line's only character.
    if (getChar(lastStart) == u' ' && lastStart > line.m_start) e = lastStart;
  }
  int32_t u = 0;
  bool prevPoint = false;
  for (int32_t p = line.m_start; p < e; p = getCharLimit(p)) {
    const bool point = isJustifyPoint(getChar(p));
    if (prevPoint) ++u;
    if (point && p != line.m_start) ++u;
    prevPoint = point;
  }
  return u;
}

// Works out how far the line moves and how free room is shared. A closing space hangs outside the
// width: with W = 1000, extent 1020 and a space of 60, free is 40 and centring moves the line by
// 20. An overlong line makes free negative, and offset, q and r with it.
EbInlinePlacement EbFormatter::getInlinePlacement(const EbLine& line) const {
  EbInlinePlacement pl;
  const int64_t W = getInlineWidth();
  int64_t s = 0;
  if (!line.isEof() && line.m_length > 0) {
    const int32_t lastStart = getCharStart(line.nextLineStart() - 1);
    if (getChar(lastStart) == u' ' && !line.m_widths.empty()) s = getGridWidth(line.m_widths.back());
  }
  const int32_t free = int32_t(std::clamp<int64_t>(W + s - line.m_extent, INT32_MIN / 2, INT32_MAX / 2));
  ALIGN align = getTextAlign();
  // Only ALIGN_BOTH leaves closing lines unspread; ALIGN_JUSTIFY spreads them too.
  if (align == ALIGN_BOTH && (line.isLinebreak() || line.isEof())) align = ALIGN_START;
  switch (align) {
    case ALIGN_CENTER: pl.offset = free / 2; break;
    case ALIGN_END: pl.offset = free; break;
    case ALIGN_JUSTIFY: {
      // Gaps are the visible characters less one. Five characters with a closing space give n = 3;
      // free = 11 then gives q = 3 and r = 2, handed out as 4, 4, 3. Division truncates toward
      // zero, so free = -7 gives q = -2 and r = -1.
      const int32_t n = line.m_charCount - (line.isLinebreak() ? 1 : 0) - (s != 0 ? 1 : 0) - 1;
      if (n >= 1) {
        pl.q = free / n;
        pl.r = free - n * pl.q;
      } else {
        align = ALIGN_START;
      }
      break;
    }
    case ALIGN_BOTH: {
      const int32_t u = getBothJustify(line);
      if (u != 0) {
        pl.q = free / u;
        pl.r = free - u * pl.q;
      } else {
        align = ALIGN_START;
      }
      break;
    }
    default: break;
  }
  // Holds the alignment in effect, which may have fallen back to ALIGN_START; the walks below test
  // this and not getTextAlign.
  pl.align = align;
  return pl;
}

namespace {
// One unit of the remainder, handed out gap by gap until it is used up.
int32_t takeRemainder(int32_t& r) {
  if (r > 0) {
    --r;
    return 1;
  }
  if (r < 0) {
    ++r;
    return -1;
  }
  return 0;
}
}  // namespace

// Returns one cell start for each width, including the closing space and line feed. walkToPosition
// and hitInLine repeat this spacing step by step, so a change here has to be made there too.
std::vector<int32_t> EbFormatter::getGlyphPositions(const EbLine& line) const {
  const EbInlinePlacement pl = getInlinePlacement(line);
  std::vector<int32_t> out;
  out.reserve(line.m_widths.size());
  int64_t x = int64_t(getStart()) + pl.offset;
  int32_t r = pl.r;
  bool flag = false;
  int32_t p = line.m_start;
  for (size_t k = 0; k < line.m_widths.size(); ++k, p = getCharLimit(p)) {
    const int32_t g = getGridWidth(line.m_widths[k]);
    if (pl.align == ALIGN_BOTH && flag) x += pl.q + takeRemainder(r);
    out.push_back(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)));
    x += g;
    if (pl.align == ALIGN_JUSTIFY) {
      x += pl.q + takeRemainder(r);
    } else if (pl.align == ALIGN_BOTH) {
      flag = isJustifyPoint(getChar(p));
      // A point is followed by two portions, one here and one before the next cell: with q = 3 and
      // no remainder the next cell starts 6 further on.
      if (flag) x += pl.q + takeRemainder(r);
    }
  }
  return out;
}

// The sum is relative to the line's first cell: getStart and pl.offset are not in it.
int32_t EbFormatter::walkToPosition(const EbLine& line, const EbInlinePlacement& pl, int32_t pos) const {
  int64_t x = 0;
  int32_t r = pl.r;
  bool flag = false;
  int32_t p = line.m_start;
  for (size_t k = 0; k < line.m_widths.size() && p < pos; ++k, p = getCharLimit(p)) {
    if (pl.align == ALIGN_BOTH && flag) x += pl.q + takeRemainder(r);
    x += getGridWidth(line.m_widths[k]);
    if (pl.align == ALIGN_JUSTIFY) {
      x += pl.q + takeRemainder(r);
    } else if (pl.align == ALIGN_BOTH) {
      flag = isJustifyPoint(getChar(p));
      if (flag) x += pl.q + takeRemainder(r);
    }
  }
  return int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
}

// xIn counts from the line's first cell. The left half of a cell gives its own character, the
// right half the next: in a cell 40 wide, 19 stays and 20 moves on. Beyond the last cell the next
// line's start is returned.
int32_t EbFormatter::hitInLine(const EbLine& line, const EbInlinePlacement& pl, int32_t xIn) const {
  int64_t x = xIn;
  int32_t r = pl.r;
  bool prevPoint = false;
  int32_t p = line.m_start;
  for (size_t k = 0; k < line.m_widths.size() && int32_t(k) < line.m_charCount; ++k) {
    const UChar32 c = getChar(p);
    const bool point = pl.align == ALIGN_BOTH && isJustifyPoint(c);
    if (pl.align == ALIGN_BOTH && prevPoint) x -= pl.q + takeRemainder(r);
    const int32_t w = getGridWidth(line.m_widths[k]);
    if (x < w / 2) return p;
    x -= w;
    if (pl.align == ALIGN_JUSTIFY || (pl.align == ALIGN_BOTH && point)) x -= pl.q + takeRemainder(r);
    prevPoint = point;
    p = getCharLimit(p);
  }
  return line.nextLineStart();
}

void EbFormatter::layoutBlockAlign() {
  // The height is dropped; blockSpread needs this call before it reads m_totalAdvance and the line
  // count.
  if (getLineAlign() != ALIGN_START) getBlockProgressHeight();
}

void EbFormatter::blockSpread(int32_t& offset, int32_t& num, int32_t& den) {
  offset = 0;
  num = 0;
  den = 1;
  const ALIGN align = getLineAlign();
  if (align == ALIGN_START) return;
  layoutBlockAlign();
  const int64_t B = getBlockHeight(), T = m_totalAdvance;
  // Text as tall as the block or taller stays at its start, with num = 0 and den = 1.
  if (T >= B) return;
  const int32_t room = int32_t(B - T);
  if (align == ALIGN_CENTER) {
    offset = room / 2;
  } else if (align == ALIGN_END) {
    offset = room;
  } else if (align == ALIGN_JUSTIFY && m_lines.size() >= 2) {
    num = room;
    den = int32_t(m_lines.size()) - 1;
  }
}

int32_t EbFormatter::getBlockOffset(int32_t lineIndex) {
  int32_t offset, num, den;
  blockSpread(offset, num, den);
  // Multiplying before dividing gives the last line the whole room: 100 over four lines yields 0,
  // 33, 66, 100.
  return int32_t(std::clamp<int64_t>(offset + int64_t(lineIndex) * num / den, INT32_MIN, INT32_MAX));
}

int32_t EbFormatter::getBaseline(int32_t lineIndex) {
  const int32_t offset = getBlockOffset(lineIndex);
  if (lineIndex < 0) return 0;
  // Under ALIGN_START nothing has forced layout yet, so lines are made until the index exists or
  // the text runs out.
  while (int32_t(m_lines.size()) <= lineIndex && nextLine()) {
  }
  if (lineIndex >= int32_t(m_lines.size())) return 0;
  int64_t top = int64_t(getBefore()) + offset;
  for (int32_t i = 0; i < lineIndex; ++i) top += m_lines[size_t(i)].m_advance;
  const EbLine& l = m_lines[size_t(lineIndex)];
  // With a line pitch the glyph box is centred in the advance, otherwise half the leading lies
  // below it. Advance 40, height 20, descent 4 and leading 6 give top + 26 with a pitch and top +
  // 33 without.
  const int64_t base = m_linePitch > 0 ? top + l.m_advance / 2 + l.m_height / 2 - l.m_descent
                                       : top + l.m_advance - l.m_leading / 2 - l.m_descent;
  return int32_t(std::clamp<int64_t>(base, INT32_MIN, INT32_MAX));
}

}  // namespace QxEditbox
