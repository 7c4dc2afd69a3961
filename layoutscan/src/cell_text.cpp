// The text of a table cell: its runs grouped into lines in reading order, and the lines
// into paragraphs with their spacing inside the cell.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "analyser.h"
#include "cell.h"
#include "listmark.h"
#include "font.h"
#include "graphic.h"
#include "line.h"
#include "table_rows.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

// The line being built: base is its position across the writing direction, start and end lie along
// it, and size is the largest run size so far, which scales the tolerances for the next run.
struct LineBuild {
  float base = 0, size = 0, start = 0, end = 0;
  uint8_t vertical = 0;
};

// The far end along the line of a run, by its rotation.
void updateLineEnd(LineBuild& b, const CPDFText& t, bool verticalCell) {
  // The remainder keeps the sign of the angle, so each quarter turn is tested in both forms. A run
  // at x 100 with width 40 ends at 140 when upright and at 60 when turned by 180; an angle off the
  // quarter turns leaves the end as it was.
  const CPDFTxtProp& p = t.prop;
  const int r = p.angle % 360;
  const float x = p.x, y = p.y, w = p.width;
  if (!verticalCell) {
    if (r == 0) b.end = x + w;
    else if (r == 90 || r == -270) b.end = y + w;
    else if (r == 180 || r == -180) b.end = x - w;
    else if (r == 270 || r == -90) b.end = y - w;
  } else {
    if (r == 0) b.end = y + w;
    else if (r == 90 || r == -270) b.end = x - w;
    else if (r == 180 || r == -180) b.end = y - w;
    else if (r == 270 || r == -90) b.end = x + w;
  }
}

bool isLatin(const CPDFText& t) {
  const std::string& e = t.prop.encoding;
  if (e == "MacRomanEncoding" || e == "WinAnsiEncoding") return true;
  return e.empty() && isStandardLatinFont(t.prop.fontName);
}

}  // namespace

// Sorts the cell's runs by position, then walks them once, closing a line whenever the next run no
// longer fits it. A run number missing from the page gives false, and the old lines are already
// gone by then.
bool CPDFCell::layoutText(CPDFObj* pageObj) {
  auto* page = dynamic_cast<CPDFPage*>(pageObj);
  if (!page) return false;
  lines.clear();
  // Read once, before any line is closed, because close() changes directionBalance and the
  // direction must hold for the whole pass.
  const bool verticalCell = directionBalance < 0;
  LineBuild b;
  CPDFText* last = nullptr;
  std::deque<int32_t> current;
  int32_t counter = 0, chars = 0;
  auto close = [&] {
    LineDescriptorTD d{b.base, b.size, b.start, b.end, current.empty() ? 0 : current.front(), b.vertical};
    std::unique_ptr<CPDFLine> line(new (std::nothrow) CPDFLine(&counter, nullptr, d));
    if (!line) throw LAYOUTSCAN_Error{5001, "lyscn_cell", __LINE__};
    line->textIndices.assign(current.begin(), current.end());
    line->angle = last ? last->prop.angle : 0;
    int32_t sum = 0;
    // The line's font comes from its first run, and the text and character count are summed over
    // the runs in order.
    for (int32_t n : current) {
      auto it = page->runMap.find(n);
      if (it == page->runMap.end() || !it->second) break;
      if (line->fontIndex == 0 && n == current.front()) line->fontIndex = it->second->prop.fontIndex;
      sum += it->second->count1;
      line->lineText += toUnits(it->second->text);
    }
    line->count1 = sum;
    // Vertical lines count their characters negatively, so the sign of the balance tells which
    // direction carries more text; buildCellParagraphs() reads it later.
    directionBalance += line->isVertical() ? -sum : sum;
    line->rect = MakeRunRect(*line);
    // A cell's lines carry list marks as the body's do.
    detectListMark(*line, page, nullptr, true);
    lines[counter++] = std::move(line);
  };
  // The runs in reading order (the position map keeps their sizes).
  LineOrderMap order;
  for (int32_t r : runs) {
    auto it = page->runMap.find(r);
    if (it == page->runMap.end() || !it->second) return false;
    const CPDFTxtProp& p = it->second->prop;
    // Vertical columns are read from right to left, hence the negated x; within a column y orders
    // the runs. Horizontal text sorts by y, then x.
    LineOrderEntry key = verticalCell ? LineOrderEntry{-p.x, p.y, 0, r} : LineOrderEntry{p.y, p.x, 0, r};
    // Runs at the same place would collide in the ordered set, so a rejected key is nudged by 0.01
    // and tried again, up to twenty times.
    for (int attempt = 0; attempt < 20; ++attempt) {
      key.tie = attempt;
      if (order.insert(key).second) break;
      key.runKey += 0.01f;
    }
  }
  for (const LineOrderEntry& e : order) {
    auto it = page->runMap.find(e.payload);
    if (it == page->runMap.end() || !it->second) return false;
    CPDFText& t = *it->second;
    if (t.flags & 0x200) continue;
    CPDFTxtProp& p = t.prop;
    if (verticalCell) {
      // The cell imposes its direction on the run; bit 1 of propFlags records that the run's own
      // direction was changed.
      if (!(p.vertical & 1)) p.propFlags |= 1;
      p.vertical |= 1;
    } else {
      if (p.vertical & 1) p.propFlags |= 1;
      p.vertical &= static_cast<uint8_t>(~1u);
    }
    const float across = (p.vertical & 1) ? p.x : p.y, along = (p.vertical & 1) ? p.y : p.x;
    bool starts;
    if ((p.vertical & 1) != (b.vertical & 1)) starts = true;
    else if (std::fabs(b.base - across) > 0.55f * b.size) starts = true;
    else if (std::fabs(b.base - across) > 0.3f * b.size && b.start - along > 1.5f * b.size) starts = true;
    else if (!last) starts = false;
    else if (p.angle != last->prop.angle) starts = true;
    else {
      starts = false;
      // A space goes between Latin texts, and after a text marked "encodeobj" whatever follows.
      if (!(b.vertical & 1) && (last->prop.encodeObj || (isLatin(*last) && isLatin(t)))) {
        const CPDFTxtProp& q = last->prop;
        // With size 10 and no extra spacing, a gap of 3 passes the limit of 2 and adds one space
        // to the previous run itself. Negative spacings can bring unit to zero or below, so that
        // is tested before the division.
        const float gap = p.x - q.x - q.width;
        const float unit = q.charSpacing + q.wordSpacing + q.size * 0.5f;
        if (gap > q.size / 5 && !EndsWithSpace(last->text, false) && unit > 0 && truncToInt(gap / unit) >= 0)
          last->appendSpace();
      }
      updateLineEnd(b, t, verticalCell);
    }
    if (starts) {
      // Runs without text never make a line by themselves: they stay in current and go into the
      // line that starts here.
      if (last && chars > 0) {
        close();
        chars = 0;
        current.clear();
      }
      b.base = across;
      b.start = along;
      b.vertical = p.vertical & 1;
      b.size = p.size;
      updateLineEnd(b, t, verticalCell);
    }
    chars += static_cast<int32_t>(t.text.size());
    // The size only grows within a line, so one large run widens the tolerance for the runs after
    // it.
    b.size = std::max(b.size, p.size);
    current.push_back(e.payload);
    last = &t;
  }
  if (last && chars > 0) close();
  return true;
}

bool CPDFPage::finishCells() {
  for (PositionedTD& e : cellPositions) {
    // The position list can hold other objects, which the cast filters out; cells flagged 0x8000
    // keep the lines they have. A cell that fails does not stop the others.
    auto* cell = dynamic_cast<CPDFCell*>(e.object);
    if (cell && !(cell->flags & 0x8000)) cell->layoutText(this);
  }
  return true;
}

// Each table is tested for signs that it is really a drawing, a frame or running text. One sign is
// enough to dissolve it.
void CPDFPage::dissolveDoubtfulTables() {
  if (cellPositions.empty() || objectMap.empty()) return;
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  const uint32_t options = owner ? owner->options : 0;
  std::vector<int32_t> gone;
  for (auto& [key, object] : objectMap) {
    auto* t = dynamic_cast<CPDFTable*>(object);
    if (!t) continue;
    t->refresh(this);
    const RectTD& r = t->rect;
    // The strokes of the graphics inside: long ones (A) against all (B).
    int64_t A = 0, B = 0;
    for (auto& [n, obj] : graphicMap) {
      auto* g = static_cast<CPDFGraphic*>(obj);
      if (!g || !RectContainsNear(&g->rect, r.x1, r.y1, r.x2, r.y2)) continue;
      g->measureStrokes(options);
      A += g->longStrokes;
      B += g->drawSegments;
    }
    // Loose characters across the table.
    int64_t chars = 0;
    for (const auto& [n, run] : runMap) {
      // Counts runs level with the table that have a side edge strictly between its sides. A run
      // reaching past both sides has neither edge inside and is not counted.
      if (!run || run->prop.y < r.y1 || run->prop.y > r.y2 || (run->flags & 0x700)) continue;
      const RectTD& b = run->prop.box;
      if ((b.x1 > r.x1 && b.x1 < r.x2) || (b.x2 > r.x1 && b.x2 < r.x2)) chars += run->charCount();
    }
    bool dissolve = chars > 300;
    // A cell under 20 wide and taller than three quarters of the page, in a table of fewer than
    // six cells, looks more like a rule or margin strip than a cell.
    auto narrowTall = [&](int32_t n) {
      const CPDFCell* c = cellByNumber(n);
      return c && c->cellRight() - c->cellLeft() < 20 && c->cellBottom() - c->cellTop() > 0.75f * H && t->cellCount < 6;
    };
    for (int32_t e : t->entries) {
      if (dissolve) break;
      // With flag 0x800 the entries are cell numbers themselves; otherwise they are row numbers,
      // and the cells are reached through rowMap.
      if (t->flags & 0x800) {
        dissolve = narrowTall(e);
      } else if (auto ri = rowMap.find(e); ri != rowMap.end() && ri->second) {
        for (int32_t n : static_cast<CPDFRow*>(ri->second)->cells)
          if (narrowTall(n)) {
            dissolve = true;
            break;
          }
      }
    }
    // Mostly short strokes (hatching, drawn glyphs) round an uneven grid with little text.
    if (4 * A < B && B > 10 && t->cellCount < 80) {
      t->entryListSize = static_cast<int32_t>(t->entries.size());
      const double area = static_cast<double>(r.x2 - r.x1) * static_cast<double>(r.y2 - r.y1);
      // The cells must not fill the grid, the table must cover less than half the page, and the
      // text must be below four characters per cell, capped at 15: three cells give a limit of 12,
      // four or more give 15.
      if (t->cellCount != t->columnCount * t->entryListSize && t->count1 < std::min(4 * t->cellCount, 15) &&
          2 * std::fabs(area) < static_cast<double>(W) * static_cast<double>(H))
        dissolve = true;
    }
    // No text in the cells, or less than lies loose inside the table.
    if (t->count1 < 1 || t->count1 < t->looseChars) dissolve = true;
    if ((r.y2 - r.y1 > 0.85f * H && r.x2 - r.x1 < 35) || dissolve) {
      t->dissolve(this);
      // Only the key is noted here, since erasing from objectMap would invalidate the loop's
      // iterator. The map holds plain pointers, so the loop below deletes each table before
      // dropping its entry.
      gone.push_back(key);
    }
  }
  for (int32_t key : gone) {
    auto it = objectMap.find(key);
    delete it->second;
    objectMap.erase(it);
  }
}

bool AnalyserTables::buildCellParagraphs(CPDFCell& cell) {
  cell.paragraphs.clear();
  if (cell.lines.empty()) return true;
  const bool v = cell.directionBalance < 0;
  std::map<int32_t, CPDFObj*> view;
  for (auto& [n, l] : cell.lines) view[n] = l.get();
  // The cell's extent in the direction in which lines follow each other: width for vertical text,
  // height for horizontal. It bounds the spacings computed in make().
  const float X = v ? std::fabs(cell.box.right - cell.box.left) : std::fabs(cell.box.bottom - cell.box.top);
  int32_t n = 0;
  // Builds paragraph n from lines from to to, skipping numbers without a line. Paragraphs are
  // numbered without gaps, so n - 1 always finds the previous one; the line argument serves only
  // the out-of-memory error.
  auto make = [&](int32_t from, int32_t to, const RectTD& box, int32_t line) {
    auto* first = cell.lines.count(from) ? cell.lines.at(from).get() : nullptr;
    std::unique_ptr<CPDFPara> p(new (std::nothrow) CPDFPara(n));
    if (!p) throw LAYOUTSCAN_Error{5001, "lyscn_pagescan", line};
    if (first) {
      // A paragraph opened by a list item keeps its numbering, as in the body.
      if ((first->listFlags & 1) && first->listId != 0) {
        p->flags |= 0x1000;
        p->alternateAttribute = first->listId;
      }
      p->kind = first->isVertical() ? 1 : 0;
      p->charSize = first->height;
      p->firstLineValue = first->start;
      p->rotation = first->angle;
    }
    for (int32_t k = from; k <= to; ++k)
      if (cell.lines.count(k)) p->addLine(k);
    // Comes before the spacing below, which uses linePitch.
    p->estimateLinePitch(view);
    p->rect = box;
    const bool vertical = v && p->kind == 1;
    if (n > 0) {
      CPDFPara& q = *cell.paragraphs.at(n - 1);
      // The space goes to the previous paragraph. With its bottom at 100, this top at 106,
      // linePitch 2 and charSize 10 it is 18; a negative value, or one reaching the cell's extent,
      // becomes 0.
      float after = (vertical ? q.rect.x1 - p->rect.x2 : p->rect.y1 - q.rect.y2) + p->linePitch + p->charSize;
      if (after < 0 || after >= X) after = 0;
      q.spacingB = after;
    } else {
      float before = vertical ? cell.box.right - p->rect.x2 : p->rect.y1 - cell.cellTop();
      if (before < 0 || before >= X) before = 0;
      p->spacingA = before;
    }
    cell.paragraphs[n++] = std::move(p);
  };
  auto lineAt = [&](int32_t k) -> CPDFLine* { return cell.lines.count(k) ? cell.lines.at(k).get() : nullptr; };
  const int32_t lastNumber = cell.lines.rbegin()->first;
  int32_t f = cell.lines.begin()->first;
  CPDFLine* m = lineAt(f);
  RectTD A = m->rect;
  ParagraphStateTD R{m->start, m->base, m->end, 0, 0, 0};
  bool open = true;
  for (auto it = std::next(cell.lines.begin()); it != cell.lines.end(); ++it) {
    CPDFLine& D = *it->second;
    const int32_t d = it->first;
    // The last line stands in as its own successor, so the reference passed on is always valid.
    CPDFLine* next = std::next(it) != cell.lines.end() ? std::next(it)->second.get() : &D;
    uint32_t F = 0;
    // C says how a break falls: 1 makes this line a paragraph by itself, 2 ends the paragraph with
    // this line included, and other values begin a new paragraph here.
    int C = 0;
    bool joins = true;
    if (open) {
      if (options & kOptSimpleBreaks) {
        // Heights 10 and 12 allow a difference of 5; beyond it the line starts a new paragraph.
        if (std::fabs(m->base - D.base) > 0.5f * std::min(m->height, D.height)) {
          C = 4;
          joins = false;
        }
      } else {
        joins = continuesParagraph(D, v ? 1 : 0, *m, *next, R, F, C, d - f > 1, nullptr, (options & kOptKeepNumbering) != 0);
      }
    }
    if (joins && C != 1) {
      if (!open) {
        f = d;
        R = ParagraphStateTD{D.start, D.base, D.end, 0, 0, 0};
        A = D.rect;
        open = true;
      } else if (R.fourth < 0.01f) {
        // Takes the start of the paragraph's second line, and is left alone once it holds a value
        // of 0.01 or more.
        R.fourth = D.start;
      }
      UniteRect(A, D.rect);
      m = &D;
      continue;
    }
    if (!open) {
      // A line that stands alone is a paragraph of its own: its text stays in the cell.
      make(d, d, D.rect, 3578);
      continue;
    }
    if (C == 2) {
      UniteRect(A, D.rect);
      make(f, d, A, 3578);
      open = false;
      continue;
    }
    make(f, d - 1, A, 3578);
    if (C == 1) {
      make(d, d, D.rect, 3578);
      open = false;
    } else {
      f = d;
      m = &D;
      A = D.rect;
      R = ParagraphStateTD{D.start, D.base, D.end, 0, 0, 0};
    }
  }
  // After a break with C 1 or 2 on the last line nothing is open, and its paragraph has already
  // been made.
  if (open) make(f, lastNumber, A, 3707);
  return true;
}

}  // namespace LAYOUTSCAN
