// The page's records in the text work file: the section properties, the drawing objects
// placed on the page, the header and footer texts, the section bodies with their
// paragraphs, tables and column breaks, and the objects no section wrote.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "layout_objects.h"
#include "line.h"
#include "page.h"
#include "record_block.h"
#include "text.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// In points, and the same length as the 210 twips used in this file as the line pitch, so a
// spacing divided by it gives a number of empty paragraphs.
constexpr float kEmptyLine = 10.5f;

// Puts the word together byte by byte, lowest first, so the offset needs no alignment. Words
// stored with memcpy elsewhere in this file are in the machine's own order, and the two agree on a
// little-endian machine.
int32_t blockWord(const unsigned char* b, size_t off) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[off + i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void fixedWords(ParagraphFormatBlock& b) {
  b.put32<100>(5);
  b.put32<104>(5);
  b.put32<108>(5);
  b.put32<112>(5);
}

// The default paragraph format (first: the first-line value -20) and the column-break
// format (-10 there).
bool writeDefaultFormat(std::ostream& out, int32_t firstValue) {
  ParagraphFormatBlock b;
  b.put32<0>(0x1101);
  b.put32<20>(50);
  b.put32<24>(210);
  b.put32<60>(firstValue);
  fixedWords(b);
  return b.write(out, 4);
}

// The indent before what follows: whole steps of 36 points as (19, 0), the rest in the
// block, in twips.
bool writeIndent(std::ostream& out, float indent, float) {
  CharFormatBlock b;
  b.put32<0>(200);
  b.put32<4>(100);
  b.put32<8>(100);
  int32_t steps = 0;
  double rest = indent;
  // 32.4 is nine tenths of a step, and 0.11 lifts such an indent just past one whole step. An
  // indent of 80 gives 80 / 36 + 0.11 = 2.33, so 2 steps and 8 points, stored as 160. An indent of
  // 33 gives one step and 33 - 36 = -3, which the max turns into 0.
  if (indent > 32.4f) {
    steps = tw(indent / 36.0 + 0.11);
    rest = std::max(0.0, static_cast<double>(indent) - 36.0 * steps);
  }
  b.put32<12>(tw(rest * 20));
  if (!b.write(out, 5)) return false;
  for (int32_t i = 0; i < steps; ++i)
    if (!WriteCodeValue(out, 19, 0)) return false;
  return out.good();
}

bool writeHeaderFooterFormat(std::ostream& out, const CPDFPage& page, const CPDFLine& line) {
  ParagraphFormatBlock b;
  const double extent = (page.directionBalance <= 0 ? page.pageHeight : page.pageWidth) / 20.0;
  // The alignment word follows from the third of the page in which the line starts. With an extent
  // of 600 points, a start of 450 lies past 400.2 and gives 4355, 250 lies past 199.8 and gives
  // 4361, and 100 gives 4353.
  const int32_t align = line.start > 0.667 * extent ? 4355 : line.start > 0.333 * extent ? 4361 : 4353;
  b.put32<0>(align);
  b.put32<20>(80);
  b.put32<24>(tw(static_cast<double>(line.height) * 20 * 1.2));
  fixedWords(b);
  return b.write(out, 4) && WritePairRecord(out, 20, tw(static_cast<double>(line.start) * 20), tw(static_cast<double>(line.base) * 20));
}

// Gives null for a number not in the map, a null entry, and a run with bit 0x40 or 0x200 set.
// Callers skip on null, so a line may keep numbers of runs that are no longer to be written.
CPDFText* usableRun(CPDFPage& page, int32_t n) {
  auto it = page.runMap.find(n);
  if (it == page.runMap.end() || !it->second || (it->second->flags & 0x240)) return nullptr;
  return it->second;
}

// The next run of the page after n that is neither skipped nor consumed.
const CPDFText* nextUsableRun(CPDFPage& page, int32_t n) {
  // Goes by run number and not by line, so the run found may belong to another line than n.
  for (auto it = page.runMap.upper_bound(n); it != page.runMap.end(); ++it)
    if (it->second && !(it->second->flags & 0x240)) return it->second;
  return nullptr;
}

// Writes the header or footer lines in key order, which layoutHeaderFooter arranged. A line starts
// a new paragraph when its base is more than half its height from the one before; otherwise it
// shares the row and is set off by an indent. With a height of 10, bases 40 and 43 share a row,
// while 40 and 46 do not. A number without a line is passed over and leaves the previous position
// as it was.
bool writeLineMap(std::ostream& out, CPDFPage& page, const std::map<int32_t, int32_t>& lines) {
  // The -1 stands for no line written yet: the first line gets its format without a paragraph end
  // in front.
  float previousBase = -1, along = 0;
  const CPDFText* previous = nullptr;
  for (const auto& [key, ln] : lines) {
    auto li = page.lineMap.find(ln);
    const auto* line = li == page.lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(li->second);
    if (!line) continue;
    if (previousBase > 0 && std::fabs(line->base - previousBase) > line->height / 2) {
      if (!WriteCodeValue(out, 10, 0) || !writeHeaderFooterFormat(out, page, *line)) return false;
    } else if (previousBase < 0.1f) {
      if (!writeHeaderFooterFormat(out, page, *line)) return false;
    } else if (!writeIndent(out, line->start - along, line->height)) {
      return false;
    }
    previousBase = line->base;
    float edge = 0, runEnd = 0;
    uint8_t pending = 0;
    int32_t marks = line->markCount;
    for (int32_t r : line->textIndices) {
      CPDFText* t = usableRun(page, r);
      if (!t) continue;
      if (!t->writeTextRun(out, &page, edge, runEnd, pending, line->base, previous, marks, line->height,
                           nextUsableRun(page, r), false))
        return false;
      previous = t;
    }
    along = line->end;
  }
  return out.good();
}

}  // namespace

// Fills the attributes that writePage keeps in pageBlock and that are later compared with the
// previous page's. It has to run before writeDocument, which sets hasHeader and hasFooter to 0
// once those texts are out. Without sections the block stays cleared.
void CPDFPage::fillPageAttributes(RecordBlock<356>& b) const {
  b = RecordBlock<356>{};
  if (sectionMap.empty()) return;
  int32_t w = pageWidth, h = pageHeight;
  uint32_t flags = 0;
  // Vertical text exchanges width and height. Bit 0x40 is set in either branch when the width
  // finally stored exceeds the height.
  if (directionBalance < 0) {
    flags |= 0x80;
    if (w < h) flags |= 0x40;
    std::swap(w, h);
  } else if (h < w) {
    flags |= 0x40;
  }
  int32_t left = tw(marginLeft), right = tw(marginRight);
  const CPDFSection* first = sectionMap.begin()->second;
  // The outer columns can only narrow the margins, because of the min. On a page 12000 twips wide,
  // a last column ending at 560 points leaves 12000 - 11200 = 800 twips on the right.
  if (first && first->columns.size() > 1 && directionBalance >= 0) {
    const RectTD& a = first->columns.begin()->second.box;
    const RectTD& z = first->columns.rbegin()->second.box;
    if (a.x1 > 0 && z.x2 > 0) {
      left = std::min(left, tw(a.x1 * 20.0));
      right = std::min(right, tw(w - z.x2 * 20.0));
    }
  }
  const int32_t top = tw(marginTop), bottom = tw(marginBottom);
  // Two units for each whole 210 twips of text width: 11900 - 1700 - 1700 = 8500 holds 40, which
  // gives 80. The same 80 serves as fallback when the margins leave no room.
  int32_t perLine = ((w - left - right) / 210) * 2;
  if (perLine < 1) perLine = 80;
  if (hasHeader > 0 && !(owner && (owner->options & 0x40))) flags |= 0x20000;
  if (hasFooter > 0 && !(owner && (owner->options & 0x40))) flags |= 0x200000;
  b.put32<0>(static_cast<int32_t>(flags));
  b.put32<8>(w);
  b.put32<12>(h);
  b.put32<16>(left);
  b.put32<20>(right);
  b.put32<24>(top);
  b.put32<28>(bottom);
  b.put32<36>(perLine);
  b.put32<40>((h - top - bottom) / 210);
  b.put32<52>(210);
  int32_t columns = 0;
  for (const auto& [n, s] : sectionMap)
    for (const auto& [c, col] : s->columns) {
      // The column table starts at 276 and has room for ten entries of eight bytes, which ends
      // exactly at the block's 356. Further columns are counted but not stored; without this test
      // they would be written past the block.
      if (columns < 10) {
        const int32_t width = tw(static_cast<double>(col.box.x2) - col.box.x1);
        std::memcpy(b.bytes + 276 + 8 * columns, &width, 4);
      }
      ++columns;
    }
  b.put32<56>(columns);
}

// Sorts the candidate lines into headerLines and footerLines and works out the two bands,
// headerLayout and footerLayout. It reads the margins, so it follows fitMarginsAndSpacing, and it
// must run before writeDocument, which takes the top margin from the header band.
void CPDFPage::layoutHeaderFooter() {
  const bool vertical = directionBalance < 0;
  // The boxes start inside out, so the first line to be added sets all four edges.
  RectTD hb{65535, 65535, 0, 0}, fb{65535, 65535, 0, 0};
  headerLines.clear();
  footerLines.clear();
  float previousHeader = -1, previousFooter = -1, previousHeaderStart = 0, previousFooterStart = 0;
  auto grow = [](RectTD& box, const RectTD& r) {
    box.x1 = std::min(box.x1, r.x1);
    box.y1 = std::min(box.y1, r.y1);
    box.x2 = std::max(box.x2, r.x2);
    box.y2 = std::max(box.y2, r.y2);
  };
  for (const auto& [ln, kind] : headerFooterCandidates) {
    auto li = lineMap.find(ln);
    const auto* line = li == lineMap.end() ? nullptr : dynamic_cast<const CPDFLine*>(li->second);
    if (!line) continue;
    // For horizontal text the base is the lower edge and the height goes up from it. For vertical
    // text the base is an x position, and start and end run down the page.
    const RectTD r = vertical ? RectTD{line->base, line->start, line->base + line->height, line->end}
                              : RectTD{line->start, line->base - line->height, line->end, line->base};
    const bool header = kind == 0x10000;
    RectTD& box = header ? hb : fb;
    float& prevBase = header ? previousHeader : previousFooter;
    float& prevStart = header ? previousHeaderStart : previousFooterStart;
    std::map<int32_t, int32_t>& map = header ? headerLines : footerLines;
    grow(box, r);
    int32_t n = tw(line->base);
    // Lines of one row are ordered by their start, not by small differences of base. With a height
    // of 10, a line at base 41 that starts left of the one before it at base 40 gets 41 - 2 = 39
    // and so comes first.
    if (prevBase >= 0 && std::fabs(line->base - prevBase) < line->height / 2) n = prevStart > line->start ? n - 2 : n + 2;
    // The sign is turned for vertical text, so that the map's rising order runs from the right of
    // the page to the left.
    int32_t key = vertical ? -n : n;
    // Two lines may arrive at the same key. The later one moves away from zero to a free key,
    // since the assignment below would otherwise replace the earlier line.
    for (int guard = 0; map.count(key) && guard < 100000; ++guard) key += key >= 0 ? 1 : -1;
    map[key] = ln;
    prevBase = line->base;
    prevStart = line->start;
  }
  const float L20 = marginLeft / 20, T20 = marginTop / 20;
  // Without header lines a strip 15 points high still gets reserved, so the layout block has a
  // usable position. On a horizontal page it ends at the top margin or at the top of the content,
  // whichever is higher up.
  if (headerLines.empty()) {
    if (!vertical) {
      hb.x1 = std::min(L20, contentBox.x1);
      hb.y2 = std::min(contentBox.y1, T20);
    } else {
      hb.x1 = L20;
      hb.y2 = T20;
    }
    hb.y1 = hb.y2 - 15;
  }
  if (!footerLines.empty()) {
    fb.y1 += 8;
    fb.y2 += 8;
  } else if (vertical) {
    fb.x1 = L20;
    fb.y1 = (static_cast<float>(pageWidth) + 140 - marginBottom) / 20 + 15;
    fb.y2 = static_cast<float>(tw((pageWidth - 140) / 20.0));
  } else {
    // The strip for an absent footer starts at the bottom margin, or 20 points below content that
    // reaches that far. With a height of 16840 and a margin of 1440 it starts at 770; content down
    // to 780 moves it to 800, and it ends at 815.
    fb.y1 = (static_cast<float>(pageHeight) - marginBottom) / 20;
    if (contentBox.y2 >= fb.y1) fb.y1 = contentBox.y2 + 20;
    fb.y2 = fb.y1 + 15;
  }
  if (vertical) {
    hb.y1 = std::min(hb.y1, T20);
    hb.y2 = std::max(hb.y2, (static_cast<float>(pageWidth) - marginBottom) / 20);
  } else {
    hb.x1 = std::min(hb.x1, L20);
  }
  // An absent footer on a horizontal page leaves fb.x1 at its starting 65535, so the header's edge
  // decides here.
  const float L = std::min(hb.x1, fb.x1);
  const int32_t blockWidth = vertical ? pageHeight : pageWidth;
  // Works on twips. Top and height both move by the whole difference, so their sum moves by twice
  // as much: 1700 + 300 is 200 over the limit and becomes 1500 + 100.
  auto fit = [](int32_t& top, int32_t& height) {
    const int32_t sum = top + height;
    if (sum > 1800) {
      top -= sum - 1800;
      height -= sum - 1800;
    } else if (sum < 288) {
      top += 288 - sum;
      height += 288 - sum;
    }
  };
  int32_t left = tw((L - 5) * 20.0);
  int32_t htop = tw((hb.y1 - 5) * 20.0), hheight = tw((static_cast<double>(hb.y2) - hb.y1) * 20);
  fit(htop, hheight);
  // The footer's position is measured up from the lower page edge. With a height of 16840 and a
  // box ending at 815, 16840 - 820 * 20 = 440, less 80 is 360. A strip of 15 points gives 300 - 80
  // = 220, which is raised to 288.
  int32_t ftop = std::max(100, tw((vertical ? pageWidth : pageHeight) - (fb.y2 + 5) * 20.0) - 80);
  int32_t fheight = std::max(288, tw((static_cast<double>(fb.y2) - fb.y1) * 20) - 80);
  fit(ftop, fheight);
  // Uses left before it is raised to 20 below, so the order of these lines affects the width.
  int32_t width = tw(blockWidth - std::min(static_cast<float>(left), marginLeft) - marginRight);
  if (left < 20) left = 20;
  if (htop < 20) htop = 20;
  if (ftop < 20) ftop = 20;
  if (hheight < 160) hheight = 20;
  if (fheight < 160) fheight = 20;
  if (width < 0.8 * blockWidth) width = tw(0.8 * blockWidth);
  int32_t perLine = 2 * (width / 210);
  if (perLine <= 0) perLine = 80;
  auto fill = [&](unsigned char* block, int32_t top, int32_t height, int32_t flag) {
    // These ten words are the 40 bytes that writeProperties copies into the section record. The
    // top at offset 4 and the height at offset 12 are read back by number there and in
    // writeDocument, so the order must stay.
    const int32_t v[10] = {left, top, width, height, perLine, height / 210, 0, 0, 210, vertical ? flag : 0};
    std::memcpy(block, v, sizeof v);
  };
  fill(headerLayout, htop, hheight, 0x1b3);
  fill(footerLayout, ftop, fheight, 0x1bd);
}

bool CPDFPage::writeHeaderLines(std::ostream& out) { return writeLineMap(out, *this, headerLines); }
bool CPDFPage::writeFooterLines(std::ostream& out) { return writeLineMap(out, *this, footerLines); }

// Writes a pair for each drawn shape, with the last of its clip references or -1 when it has none.
// The ids of nested objects are added by writeDrawnObjects, which therefore has to run before the
// page's records are made.
bool CPDFSection::writeObjectList(std::ostream& out, CPDFObj* pageObj) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  for (int32_t n : page->shapeIds) {
    int32_t anchor = -1;
    auto a = page->shapeClipRefs.find(n);
    if (a != page->shapeClipRefs.end() && !a->second.empty()) anchor = a->second.back();
    if (!WritePairRecord(out, 7, n, anchor)) return false;
  }
  out.flush();
  return out.good();
}

// Works out a section's page size, margins and columns, and writes them only if decided is set.
// The call is needed in either case, because it also leaves the section margins and column count
// in the page for writeDocument and the body.
bool CPDFSection::writeProperties(std::ostream& out, CPDFObj* pageObj, float, bool decided) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  const bool vertical = page->directionBalance < 0;
  RecordBlock<356> b;
  int32_t w = vertical ? page->pageHeight : page->pageWidth, h = vertical ? page->pageWidth : page->pageHeight;
  uint32_t A = vertical ? 0x80u : 0u;
  if (w > h) A |= 0x40;
  const unsigned char* cur = page->owner ? page->owner->pageBlock : nullptr;
  const unsigned char* prev = page->owner ? page->owner->previousPageBlock : nullptr;
  bool S = false;
  if (cur && prev) {
    bool agree = true;
    for (size_t off : {8, 12, 16, 20, 24, 28, 56, 60}) agree = agree && blockWord(cur, off) == blockWord(prev, off);
    S = agree && page->sectionMap.size() == 1 && columns.size() == 1;
    if (page->sectionMap.size() >= 2 || blockWord(cur, 56) > 1 || blockWord(prev, 56) > 1) S = true;
    // Comes last because it overrides both tests above: a different top or bottom margin clears S
    // even on a page with several sections or columns. S matters only for the page's first
    // section, as later ones get 3 anyway.
    if (blockWord(cur, 24) != blockWord(prev, 24) || blockWord(cur, 28) != blockWord(prev, 28)) S = false;
  }
  const bool firstSection = !page->sectionMap.empty() && page->sectionMap.begin()->second == this;
  uint32_t B = (!firstSection || S) ? 3u : 1u;
  int32_t gap = std::max(200, tw(static_cast<double>(columnGap) * 20));
  int32_t left = columns.size() > 1 ? tw((vertical ? page->bodyBox.y1 : page->bodyBox.x1) * 20.0) : tw(page->marginLeft);
  int32_t right = tw(page->marginRight);
  page->columnGap = 0;
  if (columns.size() > 1) {
    B |= 0x400;
    const RectTD& a = columns.begin()->second.box;
    const RectTD& z = columns.rbegin()->second.box;
    if (!vertical && a.x1 > 0 && a.x2 > 0) {
      left = std::min(left, tw(a.x1 * 20.0));
      right = std::min(right, tw(w - z.x2 * 20.0));
    }
    // A section without a gap of its own takes the distance between its first two columns: edges
    // at 280 and 300 points give 400 twips. Less than 200 is raised to 200. The enclosing test for
    // more than one column is what makes the second column exist.
    if (columnGap < 0.01f) {
      const RectTD& second = std::next(columns.begin())->second.box;
      gap = std::max(200, tw((vertical ? second.y1 - a.y2 : second.x1 - a.x2) * 20.0));
      page->columnGap = static_cast<float>(gap / 20);
    }
    int32_t k = 0;
    std::vector<std::pair<int32_t, int32_t>> table;
    for (auto it = columns.begin(); it != columns.end() && k < 9; ++it, ++k) {
      const RectTD& c = it->second.box;
      const int32_t width = tw((vertical ? c.y2 - c.y1 : c.x2 - c.x1) * 20.0);
      auto next = std::next(it);
      int32_t after = 0;
      if (next != columns.end()) {
        const RectTD& n = next->second.box;
        after = tw((vertical ? n.y1 - c.y2 : n.x1 - c.x2) * 20.0);
        // Overlapping columns would give a negative gap, so 200 is stored instead. The last column
        // keeps 0.
        if (after < 0) after = 200;
      }
      table.emplace_back(width, after);
    }
    // Moves 40 twips from each gap into the column before it, so 4000 and 400 become 4040 and 360.
    // The first gap decides for the whole table, and the last column, having no gap, just grows.
    if (!table.empty() && table[0].second > 40)
      for (auto& [width, after] : table) {
        width += 40;
        if (after > 40) after -= 40;
      }
    for (size_t i = 0; i < table.size(); ++i) {
      std::memcpy(b.bytes + 276 + 8 * i, &table[i].first, 4);
      std::memcpy(b.bytes + 280 + 8 * i, &table[i].second, 4);
    }
  }
  int32_t top = page->headerArea > 0 ? blockWord(page->headerLayout, 4) + blockWord(page->headerLayout, 12) + 100
                                     : tw(page->marginTop);
  int32_t bottom = tw(page->marginBottom);
  int32_t m[4] = {left, right, top, bottom};  // offsets 16, 20, 24, 28
  // Vertical text exchanges left with top and right with bottom, to match the exchanged width and
  // height. The correction of m[3] below comes after this, so it acts on the margin as stored.
  if (vertical) {
    std::swap(m[0], m[2]);
    std::swap(m[1], m[3]);
  }
  if (page->headerArea <= 2) m[3] -= 388;
  // Keeps the lower margin at 288 or more: 1440 - 388 = 1052 stays, while 600 - 388 = 212 is
  // raised.
  if (m[3] < 288) m[3] = 288;
  int32_t perLine = 2 * ((w - m[0] - m[1]) / 210);
  if (perLine <= 0) perLine = 80;
  // Once writeDocument has written a header it sets hasHeader to 0, so the records of later
  // sections on the page carry neither the flag nor the band. The footer works the same way.
  const bool header = page->hasHeader > 0 && !page->headerLines.empty();
  const bool footer = page->hasFooter > 0 && !page->footerLines.empty();
  if (header) A |= 0x20000;
  if (footer) A |= 0x200000;
  b.put32<0>(static_cast<int32_t>(A));
  b.put32<4>(static_cast<int32_t>(B));
  b.put32<8>(w);
  b.put32<12>(h);
  b.put32<16>(m[0]);
  b.put32<20>(m[1]);
  b.put32<24>(m[2]);
  b.put32<28>(m[3]);
  b.put32<36>(perLine);
  b.put32<40>((h - m[2] - m[3]) / 210);
  b.put32<52>(210);
  b.put32<56>(columnCount);
  b.put32<60>(gap);
  b.put32<72>(1);
  if (header) std::memcpy(b.bytes + 124, page->headerLayout, 40);
  if (footer) std::memcpy(b.bytes + 164, page->footerLayout, 40);
  b.put32<256>(tw(page->marginBottom));
  b.put32<260>(tw(page->marginRight));
  b.put32<264>(tw(page->marginLeft));
  page->sectionLeftMargin = static_cast<float>(vertical ? m[2] : m[0]);
  page->sectionRightMargin = static_cast<float>(vertical ? m[3] : m[1]);
  page->sectionColumnCount = columnCount;
  if (!decided) return out.good();
  return b.write(out, 1);
}

// Goes through columns, areas, paragraphs, lines and runs in that order, with a table area written
// as one piece. It changes the model on the way (spacings, paragraph boxes, table flags, run
// widths), so a section can't be written twice with the same result. In runningBottom it leaves
// how far down the text has come.
bool CPDFSection::writeBody(std::ostream& out, CPDFObj* pageObj) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  const bool vertical = page->directionBalance < 0;
  bool breakValue = true;
  const int32_t lastIndex = columns.empty() ? 0 : columns.rbegin()->first;
  for (auto& [index, column] : columns) {
    float bottom = page->marginTop / 20;
    if (vertical && page->pageWidth < page->pageHeight) bottom = page->marginLeft / 20;
    if (bottom > page->contentBox.y1 && page->contentBox.y1 > 0.1f) bottom = page->contentBox.y1;
    page->runningBottom = bottom;
    const float colStart = vertical ? column.box.y1 : column.box.x1;
    const float colWidth = vertical ? column.box.y2 - column.box.y1 : column.box.x2 - column.box.x1;
    bool columnWritten = false;
    for (size_t e = 0; e < column.areas.size(); ++e) {
      auto ai = page->areaMap.find(column.areas[e]);
      if (ai == page->areaMap.end() || !ai->second) continue;
      const std::vector<int32_t> list = ai->second->paragraphIndices;
      if (ai->second->objKind == 6) {
        if (list.empty()) break;
        auto oi = page->objectMap.find(list[0]);
        if (oi == page->objectMap.end() || !oi->second) break;
        auto* table = dynamic_cast<CPDFTable*>(oi->second);
        // Leaves out tables already written (0x1000), those written as frames of their own
        // (0x2000) and those with 0x8000 set.
        if (!table || (table->flags & 0xB000)) continue;
        if (!columnWritten && !CPDFPara::writeEmptyParagraphs(tw(table->spacingA / kEmptyLine), out)) return false;
        page->tableWritten = list[0];
        // The margin becomes the column's left edge in twips while the table is written. It is put
        // back before the result is tested, so a failure leaves it restored too.
        const float saved = page->sectionLeftMargin;
        if (columns.size() > 1) page->sectionLeftMargin = colStart * 20;
        const bool ok = table->writeTable(out, page, true);
        page->sectionLeftMargin = saved;
        if (!ok) return false;
        // Keeps the closing loop of writeDocument from writing this table a second time.
        table->flags |= 0x1000;
        page->runningBottom = std::max(table->rect.y1, table->rect.y2);
        if (!CPDFPara::writeEmptyParagraphs(tw(table->spacingB / kEmptyLine), out)) return false;
        continue;
      }
      bool previousEnded = true;
      const CPDFPara* previousPara = nullptr;
      // Collected beforehand, without missing or 0x40 paragraphs, so that the entry at k + 1 is
      // the paragraph that will really follow.
      std::vector<CPDFPara*> paras;
      for (int32_t n : list) {
        auto pi = page->paragraphMap.find(n);
        if (pi != page->paragraphMap.end() && pi->second && !(pi->second->flags & 0x40)) paras.push_back(pi->second);
      }
      for (size_t k = 0; k < paras.size(); ++k) {
        CPDFPara& I = *paras[k];
        CPDFPara* P = k + 1 < paras.size() ? paras[k + 1] : nullptr;
        float indent = 0;
        // The last paragraph of an area ends there, also when the one before ran into it.
        if (!P) breakValue = true;
        if (P) {
          const float pitch = std::fabs(I.linePitch);
          const bool sameLine = vertical ? std::fabs(I.rect.x1 - P->rect.x1) < kNear : std::fabs(I.rect.y2 - P->rect.y2) < kNear;
          const float across = vertical ? I.rect.x2 - I.rect.x1 : I.rect.y2 - I.rect.y1;
          // No paragraph end is written when the next paragraph stands on the same row, this one
          // is a single line high and both have the same pitch. With a pitch of 12, a height of 14
          // is below 21.6 and counts as one line. The distance between the two is then written as
          // an indent.
          breakValue = !(sameLine && across < 1.8f * pitch && std::fabs(pitch - std::fabs(P->linePitch)) < kNear);
          if (!breakValue) {
            if (!P->lineNumbers.empty()) {
              auto fl = page->lineMap.find(P->lineNumbers.front());
              if (auto* line = fl == page->lineMap.end() ? nullptr : dynamic_cast<CPDFLine*>(fl->second)) line->start = 0;
            }
            if (!vertical && P->rect.x1 > I.rect.x2) indent = P->rect.x1 - I.rect.x2;
            if (vertical && P->rect.y1 > I.rect.y2) indent = P->rect.y1 - I.rect.y2;
            // The box takes in the paragraph that runs on from it, because runningBottom and the
            // format test of the next round both read it.
            if (I.kind == 1) {
              I.rect.y2 = std::max(I.rect.y2, P->rect.y2);
              I.rect.y1 = std::min(I.rect.y1, P->rect.y1);
            } else {
              I.rect.x2 = std::max(I.rect.x2, P->rect.x2);
              I.rect.x1 = std::min(I.rect.x1, P->rect.x1);
            }
          }
        }
        if (page->firstParagraphMark) {
          if (I.spacingA < 0) I.spacingA = 0;
          page->firstParagraphMark = false;
        }
        columnWritten = true;
        if (I.spacingA > kEmptyLine) {
          if (!CPDFPara::writeEmptyParagraphs(tw(I.spacingA / kEmptyLine), out)) return false;
          // With 25 points, two empty paragraphs go out and 25 - 21 = 4 points stay. The rest is
          // stored before writeFormat is called with this paragraph.
          I.spacingA = std::fmod(I.spacingA, kEmptyLine);
        }
        int32_t heldBack = 0;
        if (I.spacingB > kEmptyLine) {
          // The empty paragraphs below can only go out after this paragraph's own end, so their
          // number is kept until then. The 0.16 lets a spacing just short of a whole line count as
          // one: 31 points give 3, and -0.5 remains.
          heldBack = tw(I.spacingB / kEmptyLine + 0.16);
          I.spacingB -= static_cast<float>(heldBack) * kEmptyLine;
        }
        // A paragraph that runs on in the same row keeps the format already written, unless the
        // one before lies wholly beyond it, which means the text has gone back to an earlier
        // position.
        bool format = k == 0 || previousEnded;
        if (!format && previousPara)
          format = vertical ? previousPara->rect.y1 > I.rect.y2 : previousPara->rect.x1 > I.rect.x2;
        RectTD colBox = column.box;
        if (format && !I.writeFormat(out, *page, &colBox, 0, nullptr, false)) return false;
        bool startMark = false;
        float firstSize = 0;
        for (int32_t ln : I.lineNumbers) {
          auto li = page->lineMap.find(ln);
          auto* line = li == page->lineMap.end() ? nullptr : dynamic_cast<CPDFLine*>(li->second);
          if (!line) break;
          if (line->flags & 0x40) continue;
          if (firstSize == 0) firstSize = line->height;
          startMark = startMark || line->start != 0;
          std::map<int32_t, CPDFText*> runs;
          for (int32_t r : line->textIndices) {
            CPDFText* t = usableRun(*page, r);
            if (!t) continue;
            const float across = vertical ? t->prop.x : t->prop.y;
            // Drops a run lying more than three line heights away from the line's base, such as 35
            // points with a height of 10. A line of height 0 skips the test, as it would lose
            // nearly all its runs.
            if (std::fabs(across - line->base) > 3 * line->height && line->height > 0) continue;
            // Sorts the runs by their position along the line. Runs at the same position move to
            // the next free key, so none replaces another.
            int32_t key = tw(vertical ? t->prop.y : t->prop.x);
            while (runs.count(key)) ++key;
            runs[key] = t;
          }
          float edge = 0, runEnd = 0;
          uint8_t pending = 0;
          int32_t marks = line->markCount;
          const CPDFText* previous = nullptr;
          for (auto& [key, t] : runs) {
            // In a section of more than two columns, ASCII runs are narrowed by a tenth if the
            // column is less than 20 times the type size wide, for instance 180 points at size 10.
            // The run itself is changed.
            if (t->count3 > 0 && colWidth < 20 * t->prop.size && columns.size() > 2 && t->isAscii()) t->prop.hScale *= 0.9f;
            if (!t->writeTextRun(out, page, edge, runEnd, pending, line->base, previous, marks, line->height,
                                 nextUsableRun(*page, t->index), false))
              return false;
            previous = t;
          }
          if (!writeIndent(out, 0, line->height)) return false;
        }
        bool ended = false;
        // Empty paragraphs waiting to be written force an end here, even when the next paragraph
        // shares the row.
        if (breakValue || heldBack > 0) {
          if (!WriteCodeValue(out, 10, 0)) return false;
          ended = true;
        } else if (indent > 0.5f && !writeIndent(out, indent, firstSize)) {
          return false;
        }
        (void)startMark;
        previousEnded = ended;
        breakValue = ended;
        if (!CPDFPara::writeEmptyParagraphs(heldBack, out)) return false;
        // Vertical text advances from right to left, so the smallest x marks how far it has come.
        page->runningBottom = vertical ? std::min(I.rect.x1, I.rect.x2) : std::max(I.rect.y1, I.rect.y2);
        previousPara = &I;
      }
    }
    // The break stands between columns, so the one with the highest index gets none.
    if (columns.size() > 1 && index < lastIndex) {
      if (!writeDefaultFormat(out, -10) || !WriteCodeValue(out, 13, 0)) return false;
    }
  }
  out.flush();
  return out.good();
}

// Writes the page's records in a fixed order: section properties, default format, drawing objects,
// header, footer and body, then the objects left over. It uses up state such as hasHeader and the
// table flags, so it is meant for one call per page.
bool CPDFPage::writeDocument(std::ostream& out, bool continued) {
  runningBottom = 50;
  if (contentBox.y1 > 0.1f && contentBox.y1 < 50) runningBottom = contentBox.y1;
  unsigned char* cur = owner ? owner->pageBlock : nullptr;
  const unsigned char* prev = owner ? owner->previousPageBlock : nullptr;
  if (cur) {
    // Replaces the top margin in the owner's block with the end of the header band, the sum
    // writeProperties uses when there is a header area. This has to come before the comparisons
    // below. writePage later keeps this block as the previous page's, so the next page compares
    // like with like.
    const int32_t top = blockWord(headerLayout, 4) + blockWord(headerLayout, 12) + 100;
    std::memcpy(cur + 24, &top, 4);
  }
  auto same = [&](std::initializer_list<size_t> offs) {
    for (size_t o : offs)
      if (blockWord(cur, o) != blockWord(prev, o)) return false;
    return true;
  };
  // The two null tests must come first, since same reads both blocks without checking them.
  if (cur && prev && continued && same({24, 28}) &&
      (same({8, 12, 16, 20}) || sectionMap.size() > 1 ||
       ((blockWord(cur, 56) > 1 || blockWord(prev, 56) > 1) && same({8, 12}))))
    if (!WriteCodeValue(out, 11, 0)) return false;

  size_t index = 0;
  for (auto it = sectionMap.begin(); it != sectionMap.end(); ++it, ++index) {
    CPDFSection& s = *it->second;
    if (!s.columns.empty()) {
      // Set before writeProperties, which takes the left margin of a section with several columns
      // from bodyBox. Edges under 0.1 are moved to 1.
      RectTD b = s.columns.begin()->second.box;
      if (b.x1 < 0.1f) b.x1 = 1;
      if (b.y1 < 0.1f) b.y1 = 1;
      UniteRect(b, s.columns.rbegin()->second.box);
      bodyBox = b;
    } else {
      bodyBox = RectTD{0, 0, static_cast<float>(pageWidth / 20), static_cast<float>(pageHeight / 20)};
    }
    // A page with one section writes no new properties if its size, margins, columns and column
    // table equal the previous page's. Several sections, any difference or a missing owner call
    // for the record.
    bool decided = index > 0 || sectionMap.size() > 1;
    if (cur && prev) {
      for (size_t o : {8, 12, 16, 20, 24, 28, 56, 60}) decided = decided || blockWord(cur, o) != blockWord(prev, o);
      decided = decided || std::memcmp(cur + 276, prev + 276, 80) != 0;
    } else {
      decided = true;
    }
    if (!s.writeProperties(out, this, 0, decided)) return false;
    if (index == 0) {
      if (!writeDefaultFormat(out, -20)) return false;
      firstParagraphMark = true;
    }
    const double across = directionBalance < 0 ? pageHeight : pageWidth;
    // In twips: a page 12000 wide with margins of 1000 each and two columns 20 points apart leaves
    // 12000 - 2000 - 400 = 9600.
    totalColumnWidth = static_cast<float>(std::fabs(across - sectionLeftMargin - sectionRightMargin -
                                                    (sectionColumnCount - 1) * static_cast<double>(s.columnGap) * 20));
    if (index == 0) {
      if (!s.writeObjectList(out, this) || !WriteCodeValue(out, 10, 0)) return false;
      // The texts go out with the first section, between codes 14 and 15 and between 16 and 17.
      // Clearing hasHeader comes after writeProperties has already put the band into this
      // section's record.
      if (hasHeader > 0 && !headerLines.empty() && decided) {
        if (!WriteCodeValue(out, 14, 0) || !writeHeaderLines(out) || !WriteCodeValue(out, 15, 0)) return false;
        hasHeader = 0;
      }
      if (hasFooter > 0 && !footerLines.empty() && decided) {
        if (!WriteCodeValue(out, 16, 0) || !writeFooterLines(out) || !WriteCodeValue(out, 17, 0)) return false;
        hasFooter = 0;
      }
    }
    if (!s.writeBody(out, this)) return false;
    if (std::next(it) == sectionMap.end()) {
      // Objects that no section wrote follow the last body. Those flagged as written, framed or
      // 0x8000 are left out.
      for (auto& [n, o] : objectMap) {
        if (!o || (o->flags & 0xB000)) continue;
        if (!CPDFPara::writeEmptyFormat(out, 0)) return false;
        // Moves down to the object with empty lines: from 500 to a top at 542 is 42 / 10.5 = 4,
        // plus one gives 5. An object well above runningBottom gives a count below 1, and the loop
        // writes nothing.
        const int32_t lines = 1 + tw((std::min(o->rect.y1, o->rect.y2) - runningBottom) / kEmptyLine);
        for (int32_t i = 0; i < lines; ++i)
          if (!WriteCodeValue(out, 10, 0)) return false;
        const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
        // An object must reach at least 3 points into the page on every side to be written. One
        // outside leaves runningBottom unchanged for the next.
        if (o->rect.x1 <= W - 3 && o->rect.x2 >= 3 && o->rect.y1 <= H - 3 && o->rect.y2 >= 3) {
          tableWritten = n;
          auto* t = dynamic_cast<CPDFTable*>(o);
          if (t && !t->writeTable(out, this, true)) return false;
          runningBottom = std::max(o->rect.y1, o->rect.y2);
        }
      }
    } else if (!WriteCodeValue(out, 12, 0)) {
      return false;
    }
    previousBodyBox = bodyBox;
  }
  out.flush();
  return out.good();
}

}  // namespace LAYOUTSCAN
