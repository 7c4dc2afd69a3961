// Tables of the ruled cells: rows joined into tables, stacked cells into single-column
// tables, the object map in reading order; and runs placed into the table cells.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "cell.h"
#include "layout_objects.h"
#include "page.h"
#include "table_rows.h"

namespace LAYOUTSCAN {

namespace {

constexpr float kTableNear = 3.6f;

struct ObjectPlace {
  float top, left;
  bool operator<(const ObjectPlace& o) const { return top != o.top ? top < o.top : left < o.left; }
};

}  // namespace

// The page owns the table from here on, which is why callers release their unique_ptr into this
// call. objectCounter serves both as map key and as the table's number, so that writeTable can
// find the table by its number.
void CPDFPage::enterTable(CPDFTable* table) {
  tableRects[static_cast<int32_t>(tableRects.size())] = table->rect;
  table->number = objectCounter;
  objectMap[objectCounter++] = table;
}

// Chains the page's rows into tables. A row that has gone into a chain carries 0x100 and starts no
// other one. Single-column tables follow, and the object map is then put in reading order.
bool CPDFPage::assembleTables() {
  CPDFTable rows;
  if (!rows.build(this)) return false;
  rowCounter = rows.rowCounter;
  auto rowAt = [&](int32_t n) -> CPDFRow* {
    auto it = rowMap.find(n);
    return it == rowMap.end() ? nullptr : static_cast<CPDFRow*>(it->second);
  };
  for (int32_t i = 0; i < rowCounter; ++i) {
    CPDFRow* g = rowAt(i);
    if (!g) return false;
    if (g->flags & 0x100) continue;
    std::unique_ptr<CPDFTable> t(new (std::nothrow) CPDFTable);
    if (!t) return false;
    int32_t gNumber = i;
    t->columnCount = std::max(t->columnCount, static_cast<int32_t>(g->cells.size()));
    t->rect = g->rect;
    // g is the last row of the chain so far. It enters the entries when a following row joins, so
    // the final row is still outside them when checkRows sees it.
    for (int32_t l = i + 1; l < rowCounter; ++l) {
      CPDFRow* L = rowAt(l);
      if (!L || (L->flags & 0x100)) continue;
      const RectTD& T = t->rect;
      // The width tests look one way, so a narrower row passes. Of the two limits on the gap above
      // the row, 2.2 decides. With the table's right edge at 300, a row reaching 306 can join and
      // one reaching 307 cannot.
      bool joins = L->rect.y1 - T.y2 < kTableNear && (L->rect.x2 - 3) - T.x2 < kTableNear &&
                   T.x1 - L->rect.x1 < kTableNear && L->rect.y1 - g->rect.y2 < kTableNear &&
                   g->rect.y2 - L->rect.y2 < kTableNear && L->rect.y1 - T.y2 < 2.2f;
      // Two boxes of one extent stacked are frames, not a table.
      if (joins && g->cells.size() == 1 && L->cells.size() == 1 && std::fabs(g->rect.x1 - L->rect.x1) < kTableNear &&
          std::fabs(L->rect.x2 - g->rect.x2) < kTableNear)
        joins = false;
      if (!joins) continue;
      g->flags |= 0x100;
      t->addEntry(gNumber);
      t->columnCount = std::max(t->columnCount, static_cast<int32_t>(L->cells.size()));
      t->rect.x1 = std::min(t->rect.x1, L->rect.x1);
      t->rect.x2 = std::max(t->rect.x2, L->rect.x2);
      t->rect.y2 = std::max(t->rect.y2, L->rect.y2);
      g = L;
      gNumber = l;
    }
    t->rowCount = static_cast<int32_t>(t->entries.size());
    // A lone row with several cells goes on, and checkRows accepts it because there are no entries
    // yet.
    if (t->entries.empty() && g->cells.size() == 1) {
      g->releaseCells(this);
      continue;
    }
    if (!t->checkRows(this, *g)) continue;
    g->flags |= 0x100;
    t->addEntry(gNumber);
    t->rect.y2 = std::max(t->rect.y2, g->rect.y2);
    t->rowCount = static_cast<int32_t>(t->entries.size());
    t->columnCount = std::max(t->columnCount, static_cast<int32_t>(g->cells.size()));
    enterTable(t.release());
  }
  // Comes after the rows, as it takes cells that neither a row nor a release has marked.
  if (!tablesFromCellColumns()) return false;

  // Reading order: by top, then left; a taken place moves 0.2 down, under 2 points.
  std::map<ObjectPlace, CPDFPara*> places;
  for (auto& [n, obj] : objectMap) {
    if (!obj) continue;
    ObjectPlace at{std::min(obj->rect.y1, obj->rect.y2), std::min(obj->rect.x1, obj->rect.x2)};
    const float top = at.top;
    // A second object at top 100 goes to 100.2, a third to 100.4. An object that would move 2 or
    // more is left out of places.
    while (!places.emplace(at, obj).second) {
      at.top += 0.2f;
      if (at.top - top >= 2) break;
    }
  }
  // Null or left-out objects make the counts differ, and the old numbering then stays, so no
  // object is lost.
  if (places.size() == objectMap.size()) {
    std::map<int32_t, CPDFPara*> renumbered;
    objectCounter = 0;
    for (auto& [k, obj] : places) {
      obj->number = objectCounter;
      renumbered[objectCounter++] = obj;
    }
    objectMap = std::move(renumbered);
  }
  return true;
}

// Boxes that continue one another grow one frame. k is the index of that frame and moves to a new
// one when the box goes on neither downward nor to the right. With the frame's bottom at 200 and a
// shared left edge, a box starting at 204 is joined.
void CPDFPage::addToFrame(const RectTD& b, size_t& k) {
  if (k < presetFrames.size()) {
    PresetFrameTD& f = presetFrames[k];
    const bool down = (std::fabs(b.x1 - f.x0) < 2 || std::fabs(f.x1 - b.x2) < 2) && std::fabs(f.y1 - b.y1) < 6;
    const bool right = (std::fabs(b.y1 - f.y0) < 2 || std::fabs(f.y1 - b.y2) < 2) && std::fabs(f.x1 - b.x1) < 6;
    if (down || right) {
      f.x0 = std::min(f.x0, b.x1);
      f.y0 = std::min(f.y0, b.y1);
      f.x1 = std::max(f.x1, b.x2);
      f.y1 = std::max(f.y1, b.y2);
      return;
    }
  }
  k = presetFrames.size();
  presetFrames.push_back(PresetFrameTD{b.x1, b.y1, b.x2, b.y2, 1, 2});
}

// Turns objects that do not hold as tables into plain frames, then removes other objects that lie
// inside or against those frames. With 16 or more objects, none is kept.
void CPDFPage::gatherObjectFrames(size_t firstFrame, bool framing) {
  const int32_t objects = static_cast<int32_t>(objectMap.size());
  // dissolve needs the table's entries to hand its cells back to the text flow, so it comes before
  // the delete.
  auto release = [&](CPDFPara* o) {
    if (auto* t = dynamic_cast<CPDFTable*>(o)) t->dissolve(this);
    delete o;
  };
  std::vector<int32_t> selected;
  for (auto& [n, o] : objectMap) {
    if (!o) continue;
    if (objects >= 16) {
      o->flags |= 0x8000;
      selected.push_back(n);
      continue;
    }
    auto* t = dynamic_cast<CPDFTable*>(o);
    if (!(o->flags & 0x8000) && t && !t->isTable(this, objects)) selected.push_back(n);
  }
  size_t k = firstFrame;
  for (int32_t n : selected) {
    CPDFPara* o = objectMap[n];
    const RectTD& b = o->rect;
    if (framing && b.x2 - b.x1 < 400 && b.y2 - b.y1 < 400) addToFrame(b, k);
    release(o);
    objectMap.erase(n);
  }
  std::vector<int32_t> gone;
  size_t f = firstFrame;
  for (auto& [n, o] : objectMap) {
    if (!o || (o->flags & 0x8000)) continue;
    const RectTD& b = o->rect;
    while (f < presetFrames.size()) {
      PresetFrameTD& fr = presetFrames[f];
      if (RectContainsNear(&b, fr.x0, fr.y0, fr.x1, fr.y1)) {
        gone.push_back(n);
        break;
      }
      if (std::fabs(b.x1 - fr.x0) < kTableNear && (std::fabs(b.y2 - fr.y0) < kTableNear || std::fabs(b.y1 - fr.y1) < kTableNear)) {
        fr.x0 = std::min(fr.x0, b.x1);
        fr.y0 = std::min(fr.y0, b.y1);
        fr.x1 = std::max(fr.x1, b.x2);
        fr.y1 = std::max(fr.y1, b.y2);
        gone.push_back(n);
        break;
      }
      ++f;
    }
  }
  for (int32_t n : gone) {
    release(objectMap[n]);
    objectMap.erase(n);
  }
}

// Follows cells of equal left and right edges straight down, each starting where the last one
// ended. One forward walk is enough only while cellPositions lists upper cells first.
bool CPDFPage::tablesFromCellColumns() {
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  auto usable = [](const CPDFCell* c) { return c && !(c->flags & 0x200) && !(c->flags & 0x8000); };
  for (size_t i = 0; i < cellPositions.size(); ++i) {
    auto* C = static_cast<CPDFCell*>(cellPositions[i].object);
    if (!usable(C)) continue;
    if (!(C->cellLeft() <= W - 5 && C->cellRight() >= 5 && C->cellTop() <= H - 5 && C->cellBottom() >= 5)) continue;
    CPDFCell* first = C;
    std::vector<int32_t> column;
    for (size_t j = i + 1; j < cellPositions.size(); ++j) {
      auto* J = static_cast<CPDFCell*>(cellPositions[j].object);
      if (!usable(J)) continue;
      if (std::fabs(C->cellLeft() - J->cellLeft()) < kTableNear && std::fabs(C->cellRight() - J->cellRight()) < kTableNear &&
          std::fabs(C->cellBottom() - J->cellTop()) < kTableNear) {
        C->flags |= 0x200;
        column.push_back(C->number);
        C = J;
      }
    }
    if (column.empty()) continue;
    C->flags |= 0x200;
    column.push_back(C->number);
    for (int32_t n : column)
      if (!cellByNumber(n)) return false;
    std::unique_ptr<CPDFTable> t(new (std::nothrow) CPDFTable);
    if (!t) return false;
    // With 0x800 the entries are cell numbers instead of row numbers, and isTable, dissolve and
    // writeTable read them so.
    t->flags |= 0x800;
    t->rect = RectTD{first->cellLeft(), first->cellTop(), C->cellRight(), C->cellBottom()};
    for (int32_t n : column) t->addEntry(n);
    t->rowCount = static_cast<int32_t>(column.size());
    t->columnCount = 1;
    enterTable(t.release());
  }
  return true;
}

// Puts a run into the first table cell around it and gives it a place in the cell's order. False
// means that no cell took the run, though an empty cell list gives true.
bool CPDFPage::attachRunToCell(CPDFText* run, int32_t runNumber, const std::multimap<float, CPDFCell*>& cells) {
  if (cells.empty()) return true;
  if (!run) return false;
  float top = -1, bottom = -1;
  for (auto& [n, obj] : objectMap) {
    if (!obj) continue;
    if (top < 0 || (top > 0 && obj->rect.y1 < top)) top = obj->rect.y1;
    if (bottom < 0 || (bottom > 0 && obj->rect.y2 > bottom)) bottom = obj->rect.y2;
  }
  const RectTD& b = run->prop.box;
  const float h = std::fabs(b.y2 - b.y1);
  // The box is inset by a fifth, so a slight overhang does not cost a run its cell: 100 to 150
  // across and 200 to 210 down is tested at 110, 202 and 208.
  const float XA = std::min(b.x1, b.x2) + 0.2f * std::fabs(b.x2 - b.x1);
  const float YA = std::min(b.y1, b.y2) + 0.2f * h, YB = std::max(b.y1, b.y2) - 0.2f * h;
  if (YB < top + kTableNear || bottom < YA + kTableNear) return false;
  CPDFCell* taken = nullptr;
  for (const auto& [size, c] : cells) {
    if (!c || !(c->flags & 0x200) || (c->flags & 0x8000)) continue;
    if (XA > c->cellLeft() - kTableNear && XA < c->cellRight() && c->cellTop() < YA + kTableNear &&
        YB < c->cellBottom() + kTableNear) {
      taken = c;
      break;
    }
  }
  if (!taken) return false;
  CPDFTxtProp& p = run->prop;
  taken->runs.push_back(runNumber);
  LineOrderEntry key{p.y, p.x, 0, static_cast<int32_t>(p.size)};
  // Horizontal characters count up and vertical ones down: 10 horizontal and then 15 vertical give
  // -5. Below zero the line key is -x, which orders lines from right to left, and runs follow by
  // y.
  taken->directionBalance += p.isVertical() ? -run->count1 : run->count1;
  if (taken->directionBalance < 0) key = LineOrderEntry{-p.x, p.y, 0, key.payload};
  if (p.angle > 1) p.angle = 0;
  run->flags |= 0x100;
  // A run within 5 of a known line takes that line's key, so uneven baselines such as 100 and 103
  // sort by position along the line.
  for (size_t i = 0; i < taken->runPositions.size(); ++i)
    if (std::fabs(taken->runPositions[i].lineKey - key.lineKey) < 5.0f) {
      key.lineKey = taken->runPositions[i].lineKey;
      break;
    }
  // An equal key moves on until it is new; after 64 moves the run stays out of the
  // position map (it keeps its place in the run list).
  for (int tries = 0; tries < 64 && taken->runPositions.size() < taken->runs.size(); ++tries) {
    if (taken->runPositions.insert(key).second) break;
    key.lineKey += 0.1f;
    key.runKey += 0.5f;
  }
  return true;
}

}  // namespace LAYOUTSCAN
