// Table cells as records of the text work file: the cell definition with its sides and
// shading, the definition of an empty filler column, and the cell's paragraphs.
#include <algorithm>
#include <cmath>
#include <map>

#include "cell.h"
#include "graphic.h"
#include "layout_objects.h"
#include "line.h"
#include "page.h"
#include "record_block.h"
#include "table_rows.h"
#include "tables.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

CPDFCell::CPDFCell(int32_t n) : number(n) {}
CPDFCell::~CPDFCell() = default;

namespace {

// Colour index and width of a side drawn by a graphic of the page; without the graphic,
// black (white in a table made of stacked rules, whose made rules are not drawn).
bool cellSideColour(CPDFPage& page, const RuleLinkTD& link, int32_t& index, int32_t& width) {
  float rgb[3] = {0, 0, 0};
  width = 20;
  auto g = page.graphicMap.find(link.graphic);
  const auto* graphic = g != page.graphicMap.end() ? dynamic_cast<const CPDFGraphic*>(g->second) : nullptr;
  if (graphic) {
    // From paintOp 13 on, the graphic lends its fill colour, below that its stroke colour. The
    // width is stored in twentieths and cut to a whole number, so a line of 0.5 gives 10.
    const PdfColorTD& c = graphic->path.paintOp >= 13 ? graphic->path.state.fill : graphic->path.state.stroke;
    rgb[0] = c.red;
    rgb[1] = c.green;
    rgb[2] = c.blue;
    width = truncToInt(static_cast<double>(graphic->path.state.lineWidth) * 20);
  } else {
    auto t = page.objectMap.find(page.tableWritten);
    if (t != page.objectMap.end() && t->second && (t->second->flags & 0x200)) rgb[0] = rgb[1] = rgb[2] = 1;
  }
  // A page without an owner yields -1 and so false, and the callers then give up the whole
  // definition.
  index = page.owner ? page.owner->colourIndexOf(rgb) : -1;
  return index >= 0;
}

// Folds a rule style into the stored byte: 0 stays 0, a style with bit 4 or 8 becomes 1, and
// otherwise bit 2 is kept and bit 1 set, so 1 gives 1 and 2 gives 3.
uint8_t sideStyleByte(int32_t style) {
  if (style == 0) return 0;
  if (style & 0xc) return 1;
  return static_cast<uint8_t>((style & 2) | 1);
}

struct SideEntryTD {
  uint8_t style = 0;
  int32_t colour = 0;
  int32_t width = 0;
};

// An entry takes eight bytes, so callers must keep their offsets eight apart. The byte at Off + 1
// is not written here.
template <size_t Off>
void putSide(CellDefinitionBlock& b, const SideEntryTD& e) {
  b.put8<Off>(e.style);
  b.put16<Off + 2>(e.colour);
  b.put32<Off + 4>(e.width);
}

// Measures the edge in twentieths from the table's left or from the section margin, less 20. With
// noIndent, x 120 and a table at 20 give 2000 - 20 = 1980; a result below 1 becomes 20.
int32_t cellRightEdge(const CPDFPage& page, float x, bool noIndent) {
  const double e = noIndent ? (static_cast<double>(x) - page.lastTableLeft) * 20
                            : static_cast<double>(x) * 20 - page.sectionLeftMargin;
  const int32_t v = truncToInt(e - 20);
  return v < 1 ? 20 : v;
}

}  // namespace

// The block is filled in memory and written as the last step, so a failed colour lookup leaves the
// stream untouched.
bool CPDFCell::writeDefinition(std::ostream& out, CPDFObj* pageObj, bool noIndent) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  float top = cellTop(), bottom = cellBottom();
  auto r = page->rowMap.find(page->rowWritten);
  // The edges of the row being written replace the cell's own, which lets a cell that spans rows
  // be compared with the row at hand.
  if (r != page->rowMap.end())
    if (const auto* row = dynamic_cast<const CPDFRow*>(r->second)) {
      top = row->cellsTop;
      bottom = row->cellsBottom;
    }
  int32_t f = directionBalance < 0 ? 0x1000 : 0x100;
  SideEntryTD sides[4], diagonals[2];  // top, bottom, left, right
  std::map<int32_t, int32_t> counts;
  auto build = [&](SideEntryTD& e, const RuleLinkTD& link, int32_t style, bool counted) {
    if (!cellSideColour(*page, link, e.colour, e.width)) return false;
    e.style = sideStyleByte(style);
    if (counted) ++counts[e.colour];
    return true;
  };
  if (flags & 0x4) {
    // A top rule more than 3 above the row's top means that the cell began in an earlier row: with
    // the row at 100 and the rule at 80, flag 0x80 is set and no top side is built. The bottom
    // test mirrors this with 0x40.
    if (top - this->top.position > 3) f |= 0x80;
    else if (!build(sides[0], topLink, this->top.style, true)) return false;
  }
  if (flags & 0x8) {
    if (this->bottom.position - bottom > 3) f |= 0x40;
    else if (!build(sides[1], bottomLink, this->bottom.style, true)) return false;
  }
  if ((flags & 0x1) && !build(sides[2], leftLink, left.style, true)) return false;
  if ((flags & 0x2) && !build(sides[3], rightLink, right.style, true)) return false;
  if ((flags & 0x10) && !build(diagonals[0], diag1Link, diag1.style, false)) return false;
  if ((flags & 0x20) && !build(diagonals[1], diag2Link, diag2.style, false)) return false;
  // One colour for the four sides: the most used (black only when nothing else is used
  // more than four times).
  int32_t winner = -1, best = 0;
  // The strict comparison and the ascending order of the map let the lowest index win a tie, so
  // colours 2, 2, 5, 5 give 2.
  for (auto [index, n] : counts)
    if (n > best) {
      winner = index;
      best = n;
    }
  if (winner == 0) {
    int32_t other = -1, otherCount = 4;
    for (auto [index, n] : counts)
      if (index != 0 && n > otherCount) {
        other = index;
        otherCount = n;
      }
    if (other >= 0) winner = other;
  }
  if (winner >= 0)
    for (SideEntryTD& e : sides) e.colour = winner;

  CellDefinitionBlock b;
  b.put16<0>(f);
  b.put32<4>(cellRightEdge(*page, cellRight(), noIndent));
  putSide<8>(b, sides[0]);
  putSide<16>(b, sides[1]);
  putSide<24>(b, sides[2]);
  putSide<32>(b, sides[3]);
  putSide<40>(b, diagonals[0]);
  putSide<48>(b, diagonals[1]);
  if (shading >= 0) {
    b.put8<56>(1);
    b.put8<57>(100);
    b.put16<58>(shading);
    b.put16<60>(shading);
  }
  return b.write(out, 3);
}

bool CPDFCell::writeGapDefinition(std::ostream& out, float x, CPDFObj* pageObj, bool noIndent, bool lastRow) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  const int32_t f = (directionBalance < 0 ? 0x1000 : 0x100) | 0x80;
  // The cell whose box holds the strip just left of x over this cell's height.
  const RectTD strip{x - 2, cellTop(), x, cellBottom()};
  const CPDFCell* neighbour = nullptr;
  for (const PositionedTD& p : page->cellPositions) {
    const auto* c = static_cast<const CPDFCell*>(p.object);
    if (c && RectContainsNear(&strip, c->cellLeft(), c->cellTop(), c->cellRight(), c->cellBottom())) {
      neighbour = c;
      break;
    }
  }
  SideEntryTD leftSide, bottomSide;
  int32_t unusedWidth = 0;
  if (neighbour && (neighbour->flags & 0x1)) {
    if (!cellSideColour(*page, rightLink, leftSide.colour, unusedWidth)) return false;
    leftSide.style = sideStyleByte(left.style);
    leftSide.width = 20;
  }
  if (lastRow) bottomSide = leftSide;
  // This must follow the last-row copy, since a neighbour's bottom rule at the same height
  // replaces the copied entry.
  if (neighbour && (neighbour->flags & 0x8) && NearlyEqual(neighbour->cellBottom(), cellBottom())) {
    if (!cellSideColour(*page, neighbour->rightLink, bottomSide.colour, unusedWidth)) return false;
    bottomSide.style = sideStyleByte(bottom.style);
    bottomSide.width = 20;
  }
  CellDefinitionBlock b;
  b.put16<0>(f);
  b.put32<4>(cellRightEdge(*page, x, noIndent));
  putSide<16>(b, bottomSide);
  putSide<24>(b, leftSide);
  return b.write(out, 3);
}

bool CPDFCell::writeEmptyParagraph(std::ostream& out) {
  ParagraphFormatBlock b;
  b.put32<0>(0x1501);
  b.put32<20>(1);
  b.put32<100>(5);
  b.put32<104>(5);
  b.put32<108>(5);
  b.put32<112>(5);
  return b.write(out, 4);
}

// Works on the stored paragraphs and runs and changes them on the way: spacings are reduced, a
// leading tab may become a space and a run may be narrowed.
bool CPDFCell::writeContents(std::ostream& out, CPDFObj* pageObj, bool noIndent) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  const int32_t level = noIndent ? 3 : 1;
  const RectTD box{cellLeft(), cellTop(), cellRight(), cellBottom()};
  bool written = false;
  auto usable = [&](int32_t idx) -> CPDFText* {
    auto t = page->runMap.find(idx);
    if (t == page->runMap.end() || !t->second || (t->second->flags & 0x240)) return nullptr;
    return t->second;
  };
  for (auto& [key, para] : paragraphs) {
    if (!para || (para->flags & 0x40)) continue;
    written = true;
    // Spacing above 10.5 is paid out as empty paragraphs and the rest is kept: 25 gives two of
    // them and leaves 4.
    if (para->spacingA > 10.5f) {
      const int32_t n = truncToInt(static_cast<double>(para->spacingA) / 10.5);
      para->spacingA = std::fmod(para->spacingA, 10.5f);
      if (!CPDFPara::writeEmptyParagraphs(n, out, level)) return false;
    }
    int32_t after = 0;
    // The same split, but these empty paragraphs are held back until the runs and code 10 are out.
    if (para->spacingB > 10.5f) {
      after = truncToInt(static_cast<double>(para->spacingB) / 10.5);
      para->spacingB = std::fmod(para->spacingB, 10.5f);
    }
    if (!para->writeFormat(out, *page, nullptr, level, &box, false)) return false;
    const CPDFText* previous = nullptr;
    float previousBase = 0, runEnd = 0;
    bool haveLine = false;
    for (int32_t ln : para->lineNumbers) {
      auto l = lines.find(ln);
      if (l == lines.end() || !l->second || (l->second->flags & 0x40)) continue;
      CPDFLine& line = *l->second;
      // Lines whose bases differ by less than 1 are treated as one visual line, so runEnd is not
      // reset between them.
      if (!haveLine || std::fabs(line.base - previousBase) >= 1) runEnd = 0;
      haveLine = true;
      previousBase = line.base;
      int32_t marks = line.markCount;
      uint8_t pending = 0;
      for (size_t i = 0; i < line.textIndices.size(); ++i) {
        CPDFText* t = usable(line.textIndices[i]);
        if (!t) continue;
        // A leading tab, stored as the bytes 9 and 0, becomes a space when more text follows it; a
        // run that is just the tab keeps it.
        if (t->text.size() > 2 && t->text[0] == '\t' && t->text[1] == 0) t->text[0] = ' ';
        const CPDFText* next = nullptr;
        for (size_t j = i + 1; j < line.textIndices.size() && !next; ++j) next = usable(line.textIndices[j]);
        // Narrow cells get slightly condensed text: a box 150 wide with size 10 gives 15, below
        // the limit of 20. The size test also guards the division.
        if (t->count3 > t->charCount() / 2 && t->prop.size > 0 && (box.x2 - box.x1) / t->prop.size < 20 &&
            t->isAscii())
          t->prop.hScale *= 0.9f;
        float edge = 0;
        // A run placed in this cell (0x100) is written here, and nowhere else.
        const uint32_t placed = t->flags & 0x100;
        t->flags &= ~0x100u;
        const bool ok = t->writeTextRun(out, page, edge, runEnd, pending, line.base, previous, marks, line.height, next, false);
        // The flag goes back before the result is checked, so a failed write does not lose it.
        t->flags |= placed;
        if (!ok) return false;
        previous = t;
      }
    }
    if (!WriteCodeValue(out, 10, 0)) return false;
    if (after > 0 && !CPDFPara::writeEmptyParagraphs(after, out, level)) return false;
  }
  // A cell without a usable paragraph still gets one empty paragraph before the closing code 8.
  if (!written && !writeEmptyParagraph(out)) return false;
  return WriteCodeValue(out, 8, 0);
}

}  // namespace LAYOUTSCAN
