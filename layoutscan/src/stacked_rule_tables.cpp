// Tables without vertical rules: text set in aligned columns between three or more
// stacked horizontal rules of one extent (or filled bars). The rows and gutters of the
// text give made rules for the ordinary cell search.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "graphic.h"
#include "page.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

namespace {

bool stackedInsideAny(const RectTD& r, const std::vector<RectTD>& boxes) {
  for (const RectTD& b : boxes)
    if (CPDFObj::RectContainsNear(&r, b.x1, b.y1, b.x2, b.y2)) return true;
  return false;
}

// An extent rounded down to tens: trunc(v) / 10 * 10.
int32_t stackedTens(float v) { return truncToInt(v) / 10 * 10; }

}  // namespace

// Narrows each gap between neighbouring cells of the reference row by the cells of all rows, and
// puts a vertical rule in the middle of what is left. A gap from 100 to 140 and another row's cell
// from 90 to 110 give a left side of 110 and a rule at 125. block comes back widened, both
// counters reset.
void CPDFPage::addColumnRules(std::vector<TextRowTD> rows, RectTD& block, const std::vector<RectTD>& frames,
                              int32_t& referenceRow, int32_t& rowCount) {
  // The first frame that holds the block gives it its width; the height stays that of the text.
  // span is read afterwards, so the rules fit the widened block.
  for (const RectTD& f : frames)
    if (RectContainsNear(&block, f.x1, f.y1, f.x2, f.y2)) {
      block.x2 = std::max(block.x2, f.x2);
      block.x1 = std::min(block.x1, f.x1);
      break;
    }
  const float span[4] = {block.x1, block.y1, block.x2, block.y2};
  if (referenceRow >= 0 && static_cast<size_t>(referenceRow) < rows.size() &&
      rows[static_cast<size_t>(referenceRow)].cells.size() > 1) {
    const std::vector<TextCellTD> ref = rows[static_cast<size_t>(referenceRow)].cells;
    for (size_t e = 0; e + 1 < ref.size(); ++e) {
      float s = ref[e].x1, t = ref[e + 1].x0;
      bool blocked = false;
      for (const TextRowTD& row : rows)
        for (const TextCellTD& c : row.cells) {
          if (t < c.x0) break;
          if (s < c.x1 && t > c.x1) {
            s = c.x1;
            break;
          }
          if (s < c.x0 && t > c.x0) {
            t = c.x0;
            break;
          }
          // A cell that reaches over both sides of the gap, such as 80 to 160 over 100 to 140,
          // leaves no gutter there, so this gap gets no rule.
          if (s > c.x0 && t < c.x1) blocked = true;
        }
      if (!blocked) {
        const float x = (s + t) / 2;
        addVerticalRule(&x, span);
      }
    }
    addVerticalRule(&block.x1, span);
    addVerticalRule(&block.x2, span);
  }
  referenceRow = -1;
  rowCount = 0;
}

// Lends the page's rule maps to the cell search. The real rules are saved, stacked rules of one
// extent become frames, the text inside them becomes rows and groups, and each group gets made
// rules. prepareRuledTables then finds those rules alone in the maps, and the saved ones go back
// at the end.
void CPDFPage::findRuledTextTables() {
  const RuleMap savedVertical = verticalRules;
  // Not const, because the joined rules, filled bars among them, are merged into this copy once a
  // frame is found. An early exit puts the rules back as they were on entry.
  RuleMap savedHorizontal = horizontalRules;
  std::vector<RectTD> objectBoxes;
  for (const auto& [n, o] : objectMap)
    if (o) objectBoxes.push_back(o->rect);

  // Filled rectangles give a rule at their top and bottom.
  for (const auto& [n, obj] : graphicMap) {
    const auto* g = dynamic_cast<const CPDFGraphic*>(obj);
    if (!g) continue;
    const int32_t op = g->path.paintOp;
    if (op != 13 && op != 14 && op != 19) continue;
    for (int32_t i = 0; i < g->segmentCount(); ++i) {
      const PdfPathSegmentTD& s = g->segments()[i];
      if (s.kind != 2 || std::fabs(s.x1 - s.x2) <= 6 || std::fabs(s.y1 - s.y2) <= 6) continue;
      const RectTD part{s.x1, s.y1, s.x2, s.y2};
      if (stackedInsideAny(part, objectBoxes)) continue;
      // A bar from 100 to 130 gives one rule at 100 and one at 130, both pointing to the same
      // segment of the same graphic.
      for (float y : {s.y1, s.y2}) {
        RuleRecordTD r;
        r.key = y;
        r.from = std::min(s.x1, s.x2);
        r.to = std::max(s.x1, s.x2);
        r.thickness = g->path.state.lineWidth;
        r.style = g->path.state.dashCount > 0 ? 2 : 1;
        r.graphicNumber = n;
        r.segmentPosition = i;
        r.flags = 0;
        horizontalRules.insert(r);
      }
    }
  }
  joinHorizontalRules();
  auto restore = [&] {
    verticalRules = savedVertical;
    horizontalRules = savedHorizontal;
  };
  if (horizontalRules.size() < 2) return restore();

  // Rules of one extent, in tens (a shift of 5 either way still counts).
  std::map<std::pair<int32_t, int32_t>, int32_t> groups;
  for (const RuleRecordTD& r : horizontalRules) {
    // A rule from 101 to 405 opens the group 100, 400. One from 97 to 402 has 90, 400 as its own
    // key, but shifted up by 5 it is 102, 407 and counts in the first group.
    const std::pair<int32_t, int32_t> own{stackedTens(r.from), stackedTens(r.to)};
    const std::pair<int32_t, int32_t> up{stackedTens(r.from + 5), stackedTens(r.to + 5)};
    const std::pair<int32_t, int32_t> down{stackedTens(r.from - 5), stackedTens(r.to - 5)};
    if (auto g = groups.find(own); g != groups.end()) ++g->second;
    else if (auto u = groups.find(up); u != groups.end()) ++u->second;
    else if (auto d = groups.find(down); d != groups.end()) ++d->second;
    else groups[own] = 1;
  }
  // On a page of 600 by 800 in these units, a group of up to six rules is passed over when it is
  // higher than 520 and wider than 390.
  const float pageW = static_cast<float>(pageWidth / 20), pageH = static_cast<float>(pageHeight / 20);
  std::vector<RectTD> frames;
  for (const auto& [extent, count] : groups) {
    if (count < 3) continue;
    const RuleRecordTD* first = nullptr;
    const RuleRecordTD* last = nullptr;
    int32_t matches = 0;
    // The counted rules are sought again in map order, and the first and last of them bound the
    // frame. An extent whose rules are not all found near its tens gives no frame.
    for (const RuleRecordTD& r : horizontalRules) {
      if (!(std::fabs(r.from - static_cast<float>(extent.first)) < 10 &&
            std::fabs(r.to - static_cast<float>(extent.second)) <= 10))
        continue;
      if (!first) first = &r;
      last = &r;
      if (++matches == count) break;
    }
    if (matches < count || !first) continue;
    const RectTD f{first->from, first->key, first->to, last->key};
    const float h = std::fabs(f.y2 - f.y1), w = std::fabs(f.x2 - f.x1);
    if (!(h > 20 && w > 20)) continue;
    // A run of rules over most of the page is a ruled page, unless there are many.
    if (h > 0.65f * pageH && w > 0.65f * pageW && count <= 6) continue;
    frames.push_back(f);
  }
  if (frames.empty()) return restore();
  for (const RuleRecordTD& r : horizontalRules) savedHorizontal.insert(r);
  verticalRules.clear();
  horizontalRules.clear();

  // Rows of text cells inside the frames, in reading order.
  std::vector<TextRowTD> rows;
  // A single opening row with one cell, or with a first cell wider than 120, is taken for running
  // text. As this is asked before each new row, such lines drop out one by one.
  auto loneRow = [&rows] {
    return rows.size() == 1 && (rows[0].cells.size() == 1 || rows[0].cells[0].x1 - rows[0].cells[0].x0 > 120);
  };
  for (const LineOrderEntry& e : readingOrder) {
    auto it = runMap.find(e.payload);
    if (it == runMap.end() || !it->second) continue;
    const CPDFTxtProp& p = it->second->prop;
    const RectTD& b = p.box;
    if (std::fabs(b.x2 - b.x1) < 1 || stackedInsideAny(b, objectBoxes) || !stackedInsideAny(b, frames)) continue;
    const TextCellTD cell{b.x1, b.y1, b.x2, b.y2, e.payload};
    if (!rows.empty() && NearlyEqual(rows.back().y, p.y)) {
      TextCellTD& c = rows.back().cells.back();
      // A run that starts well left of the cell's end opens a new row even on the same line. With
      // size 10, a gap of 8 extends the cell and a gap of 12 starts the next one.
      if (c.x1 < p.x + kNear) {
        if (std::fabs(p.x - c.x1) < 0.9f * p.size) c.x1 = b.x2;
        else rows.back().cells.push_back(cell);
        continue;
      }
    }
    if (loneRow()) rows.clear();
    rows.push_back(TextRowTD{p.y, {cell}});
  }
  if (loneRow()) rows.clear();

  std::set<const CPDFObj*> before;
  for (const auto& [n, o] : objectMap) before.insert(o);
  if (rows.size() >= 2) {
    std::vector<TextRowTD> group;
    RectTD box;
    size_t most = 0, mostAt = 0;
    auto rowBox = [](const TextRowTD& r) {
      return RectTD{r.cells.front().x0, r.cells.front().y0, r.cells.back().x1, r.cells.front().y1};
    };
    auto makeTable = [&] {
      RectTD b{box.x1 - 5, box.y1 - 5, box.x2 + 5, box.y2 + 5};
      int32_t ref = static_cast<int32_t>(mostAt), count = static_cast<int32_t>(most);
      addColumnRules(group, b, frames, ref, count);
      const float values[5] = {b.x1, 0, b.x2, 0, 0};
      const float top = b.y1 - 5, bottom = b.y2 + 5;
      addHorizontalRule(&top, values);
      addHorizontalRule(&bottom, values);
      for (size_t i = 0; i + 1 < group.size(); ++i) {
        const float y = group[i].y + 3;
        addHorizontalRule(&y, values);
      }
      group.clear();
    };
    auto opensGroup = [](const TextRowTD& r) {
      return r.cells.size() >= 2 && r.cells[0].x1 - r.cells[0].x0 <= 120 && r.cells[1].x1 - r.cells[1].x0 <= 120;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
      const TextRowTD& row = rows[i];
      const RectTD rb = rowBox(row);
      if (group.empty()) {
        group.push_back(row);
        box = rb;
        most = row.cells.size();
        mostAt = 0;
        continue;
      }
      if (row.cells.size() <= 1 && row.cells[0].x1 - row.cells[0].x0 > 120 && std::fabs(rb.x1 - box.x1) < 60) continue;
      const bool overlaps = (rb.x1 >= box.x1 && rb.x1 <= box.x2) || (rb.x2 >= box.x1 && rb.x2 <= box.x2) ||
                            (rb.x1 <= box.x1 && rb.x2 >= box.x2);
      // The group goes on while the next row starts less than 25 below it. A row that neither
      // overlaps it sideways nor lies 25 below is skipped.
      if (overlaps && rb.y1 - box.y2 < 25) {
        group.push_back(row);
        box.x1 = std::min(box.x1, rb.x1);
        box.y1 = std::min(box.y1, rb.y1);
        box.x2 = std::max(box.x2, rb.x2);
        box.y2 = std::max(box.y2, rb.y2);
        if (row.cells.size() > most) {
          most = row.cells.size();
          mostAt = group.size() - 1;
        }
      } else if (rb.y1 - box.y2 >= 25) {
        makeTable();
        // Lines after a finished table are passed over until a row starts with two narrow cells.
        size_t j = i;
        while (j < rows.size() && !opensGroup(rows[j])) ++j;
        i = j - 1;  // visited again with the empty group
      }
    }
    if (!group.empty()) makeTable();
  }

  prepareRuledTables();
  // The mark makes CPDFTable::isTable look for graphics inside these tables whatever their cell
  // count.
  for (auto& [n, o] : objectMap)
    if (o && !before.count(o)) o->flags |= 0x200;
  verticalRules = savedVertical;
  horizontalRules = savedHorizontal;
}

}  // namespace LAYOUTSCAN
