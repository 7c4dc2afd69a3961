// Shape groups: the graphics of a drawing gathered (from preset frames and from runs of
// neighbouring graphics that make a figure), merged, completed with loose graphics, and
// given the images and short texts that belong to them.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "graphic.h"
#include "page.h"
#include "text.h"

namespace LAYOUTSCAN {

namespace {

// Taken as an absolute value, so a box with its corners in either order gives the same width;
// groupHeight does the same.
float groupWidth(const RectTD& r) { return std::fabs(r.x2 - r.x1); }
float groupHeight(const RectTD& r) { return std::fabs(r.y2 - r.y1); }

// The argument order turns round in the call: RectContainsNear takes the inner box first and the
// outer one as four coordinates.
bool groupHolds(const RectTD& outer, const RectTD& inner) {
  return CPDFObj::RectContainsNear(&inner, outer.x1, outer.y1, outer.x2, outer.y2);
}

// The two boxes overlap or lie less than dx apart across and dy apart down.
bool groupsNear(const RectTD& a, const RectTD& b, float dx, float dy) {
  // The union is compared with the sum of the sizes. Boxes spanning 0 to 10 and 12 to 20 have a
  // union of 20 and widths of 10 and 8, so the gap of 2 passes with dx 3.6 (20 < 21.6) but not
  // with dx 1 (20 < 19).
  const float uw = std::max(a.x2, b.x2) - std::min(a.x1, b.x1);
  const float uh = std::max(a.y2, b.y2) - std::min(a.y1, b.y1);
  // Both axes must pass, and the comparison is strict: boxes that just touch fail when the
  // allowance is 0.
  return uw < groupWidth(a) + groupWidth(b) + dx && uh < groupHeight(a) + groupHeight(b) + dy;
}

// Works on a copy, so the group keeps its box as stored while the caller compares the normalised
// one.
RectTD normalised(RectTD r) {
  NormalizeRect(r);
  return r;
}

// Gives null for a null pointer as well as for an object of another type, so one test in the
// callers covers both.
CPDFGraphic* shapeGraphicOf(CPDFObj* o) { return dynamic_cast<CPDFGraphic*>(o); }

int32_t drawNumber(const CPDFGraphic& g) { return g.path.itemNumber; }

// T continues P on its line.
bool continuesRun(const CPDFText& T, const CPDFText& P) {
  // The direction is read from P alone. On a horizontal line T must begin at P's right edge with
  // the same y2; on a vertical one it must begin at P's y2 with the same right edge.
  const RectTD& t = T.prop.box;
  const RectTD& p = P.prop.box;
  if (!P.prop.isVertical()) return std::fabs(t.x1 - p.x2) < kNear && std::fabs(t.y2 - p.y2) < kNear;
  return std::fabs(t.y1 - p.y2) < kNear && std::fabs(t.x2 - p.x2) < kNear;
}

// Groups too big for small contents, or made by a frame of the settings file without a kind.
bool smallGroupSkipped(const ShapeGroupTD& g) {
  if (g.kind < 1 && g.origin == 1) return true;
  // Area and side are limited separately. A box of 100 by 400 has an area of 40000, below 48400,
  // but is still skipped because 400 exceeds 352.
  const float w = g.box.x2 - g.box.x1, h = g.box.y2 - g.box.y1;
  return std::fabs(w * h) > 48400 || w > 352 || h > 352;
}

}  // namespace

// Collects consecutive graphics from start and decides whether they make a figure. The run is the
// half-open range from start to end, and start may move forward past graphics that already have a
// group. The caller must pass bridges as 0, since it is counted up here without a reset, while
// rectFill is reset.
bool CPDFPage::findFigureRun(std::map<int32_t, CPDFObj*>::iterator& start, std::map<int32_t, CPDFObj*>::iterator& end,
                             int32_t& bridges, int32_t& rectFill) {
  // The page size is held in twips and the rectangles in points, hence the division by 20.
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  const uint32_t options = owner ? owner->options : 0;
  // B is the union box of the run and S its segment total. S below 1 is also the test for a run
  // that has not begun, so the distance and size rules further down wait for it.
  RectTD B{0, 0, 0, 0};
  int64_t S = 0, K = 0;
  bool m = false;
  rectFill = 0;
  CPDFGraphic* first = start == graphicMap.end() ? nullptr : shapeGraphicOf(start->second);
  int32_t d = first ? drawNumber(*first) : 0;
  // Moving d to the graphic just joined means the gap in draw numbers is measured from the last
  // member, not from the start of the run.
  auto join = [&](CPDFGraphic& G) {
    UniteRect(B, G.rect);
    S += G.drawSegments;
    K += G.longStrokes;
    d = drawNumber(G);
    if (!G.clipList.empty()) m = true;
  };
  auto it = start;
  for (; it != graphicMap.end(); ++it) {
    CPDFGraphic* G = shapeGraphicOf(it->second);
    if (!G) break;
    const float w = groupWidth(G->rect), h = groupHeight(G->rect);
    // 0x800 marks a graphic that already belongs to a group. Before the run has begun such a
    // graphic is stepped over and start moves with it; later it closes the run, which must stay
    // free of foreign members.
    if (G->flags & 0x800) {
      if (S < 1) {
        start = std::next(it);
        d = drawNumber(*G);
        continue;
      }
      break;
    }
    const int32_t op = G->path.paintOp;
    const bool alone = S < 1;
    // Such a graphic never shares a run. With nothing gathered it becomes a run of its own, and
    // the increment puts it inside the range; otherwise the run ends in front of it, and the
    // caller's next search starts there.
    if (!G->hasSingleFrames()) {
      rectFill = 1;
      if (alone) {
        G->measureStrokes(0);
        join(*G);
        ++it;
      }
      break;
    }
    // An even number of segments, all of kind 2, is treated like the case above: alone or not at
    // all. Other multi-segment graphics with these operators go on through the tests, but m stays
    // set and eases acceptance at the end.
    if (op > 12 && G->segmentCount() > 1) {
      bool rects = G->segmentCount() % 2 == 0;
      for (int32_t i = 0; i < G->segmentCount() && rects; ++i) rects = G->segments()[i].kind == 2;
      m = true;
      if (rects) {
        rectFill = 1;
        if (alone) {
          G->measureStrokes(0);
          join(*G);
          ++it;
        }
        break;
      }
    }
    // An unclipped graphic made of rectangles alone and longer than 60 percent of the page in
    // either direction closes the run and is not joined, so page-sized panels do not pull their
    // surroundings into a figure.
    if (G->rectCount == G->segmentCount() && G->clipList.empty() &&
        (op == 9 || op == 10 || op == 13 || op == 15 || op == 16) && (h > 0.6f * H || w > 0.6f * W))
      break;
    // Differences up to 1 pass freely and those above 2 end the run. A difference of 2 passes only
    // for a graphic under 220 points each way when the item numbered just after it has object kind
    // 21; each such pass counts as a bridge.
    const int32_t g = drawNumber(*G) - d;
    if (g == 2) {
      auto next = drawOrder.find(drawNumber(*G) + 1);
      if (w < 220 && h < 220 && next != drawOrder.end() && next->second && next->second->objKind == 21) ++bridges;
      else break;
    } else if (g > 2) {
      break;
    }
    // A true result ends the run before this graphic; only those that get past it reach the join
    // at the bottom of the loop.
    if (G->measureStrokes(options)) break;
    // The four gaps are signed, so the side on which G lies outside B gives a positive value and
    // the largest one decides. With B ending at y 200 and G starting at 260, the gap of 60 stops a
    // graphic of 60 by 60 but lets one of 20 by 20 with a new draw number through, as its limit is
    // 100.
    if (S >= 1) {
      const float above = B.y1 - G->rect.y2, below = G->rect.y1 - B.y2, left = B.x1 - G->rect.x2,
                  right = G->rect.x1 - B.x2;
      const float farthest = std::max(std::max(above, below), std::max(left, right));
      if (((w > 50 && h > 50) || drawNumber(*G) == d) && farthest > 50) break;
      if (groupWidth(B) > 10 && groupHeight(B) > 10 && farthest > 100) break;
    }
    // A low strip with more than 80 segments gets a tighter limit of 75 points.
    const float bh = groupHeight(B);
    if (bh > 7 && bh < 16 && S > 80) {
      const float farthest = std::max(std::max(B.y1 - G->rect.y2, G->rect.y1 - B.y2), std::max(B.x1 - G->rect.x2, G->rect.x1 - B.x2));
      if (farthest > 75) break;
    }
    // Keeps page-filling and small graphics apart, in both directions. On a page of 600 by 800, a
    // run of 400 by 500 is over 60 percent each way; a graphic 100 wide is under 30 percent of
    // 400, so it ends the run. Graphics of 5 points or less in a direction are exempt.
    if (S >= 1) {
      const float bw = groupWidth(B);
      if (w > 5 && h > 5 && (0.3f * bw > w || 0.3f * bh > h) && bh > 0.6f * H && bw > 0.6f * W) break;
      if (bw > 5 && bh > 5 && (0.3f * w > bw || 0.3f * h > bh) && h > 0.6f * H && w > 0.6f * W) break;
    }
    join(*G);
  }
  // Set before the verdict, so the range is filled in even when the answer is false.
  end = it;
  // Integer percentage of long strokes. With 20 segments, 9 long ones give 45 and pass, 10 give 50
  // and fail. S is tested first, which also keeps the division from meeting zero.
  if (S >= 16 && K * 100 / S < 49) {
    if (bridges > 10) bridges = 1;
    return true;
  }
  if (bridges > 10) {
    bridges = 1;
    return true;
  }
  // Clearing bridges matters later: it becomes the group's figureCount, and attachGroupTexts looks
  // at neighbouring draw numbers only when that is above 0.
  if ((m || rectFill == 1) && S > 0) {
    bridges = 0;
    return true;
  }
  if (S >= 7 && groupHeight(B) > 0.6f * H && groupWidth(B) > 0.6f * W) {
    bridges = 0;
    return true;
  }
  return false;
}

// Claims graphics by frame first, then by run, then dissolves small tables, and only after that
// joins texts, merges groups and adds images. The 0x800 flag on graphics, the flags on texts and
// usedImages keep an item claimed in one step from being claimed again in a later one.
void CPDFPage::buildShapeGroups() {
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  // 1. Graphics inside preset frames.
  if (!presetFrames.empty()) {
    for (auto& [n, obj] : graphicMap) {
      CPDFGraphic* G = shapeGraphicOf(obj);
      if (!G) break;
      // The first frame that holds a graphic takes it; the flag then hides it from the figure
      // search and from regroupShapeGraphics.
      if (G->flags & 0x800) continue;
      for (size_t i = 0; i < presetFrames.size(); ++i) {
        const PresetFrameTD& f = presetFrames[i];
        if (!groupHolds(RectTD{f.x0, f.y0, f.x1, f.y1}, G->rect)) continue;
        G->flags |= 0x800 | 0x4000;
        // The item's number is the draw number, by which groups are sorted, while value keeps the
        // key into graphicMap. The two must not be swapped.
        KeyedListTD item(21, drawNumber(*G));
        item.value = n;
        auto [g, fresh] = shapeGroups.try_emplace(static_cast<int32_t>(i));
        if (fresh) {
          // The group takes the frame's box, not the union of its graphics, so contents are later
          // tested against the whole frame.
          g->second.box = RectTD{f.x0, f.y0, f.x1, f.y1};
          g->second.kind = f.kind;
          g->second.origin = f.origin;
        }
        g->second.items.push_back(item);
        break;
      }
    }
  }
  // 2. Figure blocks of neighbouring graphics.
  for (auto it = graphicMap.begin(); it != graphicMap.end();) {
    CPDFGraphic* G = shapeGraphicOf(it->second);
    if (!G || (G->flags & 0x800)) {
      ++it;
      continue;
    }
    // Graphics with 0x100 are passed over as long as the page has objects in objectMap. On a page
    // without them the flag is dropped and they are searched like the rest.
    if (G->flags & 0x100) {
      if (!objectMap.empty()) {
        ++it;
        continue;
      }
      G->flags &= ~0x100u;
    }
    auto start = it, end = it;
    int32_t bridges = 0, rectFill = 0;
    // After a failed search only one graphic is skipped, so the next one still gets its chance to
    // start a run; after a successful one the loop resumes at end.
    if (!findFigureRun(start, end, bridges, rectFill) || start == end) {
      ++it;
      continue;
    }
    RectTD box{0, 0, 0, 0};
    for (auto k = start; k != end; ++k) UniteRect(box, k->second->rect);
    // Pulling the far edges in by a twentieth lets an object count as covering the run although it
    // falls slightly short: a box from x 100 to 300 is probed only up to 290.
    const RectTD probe{box.x1, box.y1, box.x2 - (box.x2 - box.x1) / 20, box.y2 - (box.y2 - box.y1) / 20};
    bool covered = false;
    std::vector<RectTD> columns;
    RectTD running{0, 0, 0, 0}, previous{0, 0, 0, 0};
    bool firstObject = true;
    // Two boxes stand side by side when their tops or bottoms agree and their facing sides are
    // less than 30 points apart.
    auto beside = [](const RectTD& o, const RectTD& b) {
      return (NearlyEqual(o.y1, b.y1) || NearlyEqual(o.y2, b.y2)) &&
             (std::fabs(o.x1 - b.x2) < 30 || std::fabs(o.x2 - b.x1) < 30);
    };
    // Joins objects standing side by side into rows. When one fits the previous object but not the
    // running row, the row is stored and a new one starts from those two. An object that covers
    // the run ends the scan at once.
    for (auto& [on, o] : objectMap) {
      if (!o) continue;
      const RectTD& r = o->rect;
      if (o->containsRect(probe.x1, probe.y1, probe.x2, probe.y2) || (groupWidth(r) > 0.8f * W && groupHeight(r) > 0.8f * H)) {
        covered = true;
        break;
      }
      if (firstObject) {
        running = r;
        firstObject = false;
      } else if (beside(r, running)) {
        UniteRect(running, r);
      } else if (beside(r, previous)) {
        columns.push_back(running);
        running = previous;
        UniteRect(running, r);
      }
      previous = r;
    }
    if (running.x2 > 0) columns.push_back(running);
    bool stop = false;
    for (const RectTD& c : columns)
      if (groupHolds(c, box) || (groupWidth(running) > 0.8f * W && groupHeight(running) > 0.6f * H)) stop = true;
    // Leaves the loop over all graphics, not just this run, so no further figure blocks are looked
    // for on the page.
    if (stop) break;
    // A covered run gets no group, but the loop still moves past it. Its graphics stay without
    // 0x800, so regroupShapeGraphics may take them into another group.
    if (!covered) {
      ShapeGroupTD g;
      g.box = box;
      g.figureCount = bridges;
      g.figureFlag = rectFill;
      for (auto k = start; k != end; ++k) {
        CPDFGraphic* member = shapeGraphicOf(k->second);
        member->flags |= 0x800;
        KeyedListTD item(21, drawNumber(*member));
        item.value = k->first;
        g.items.push_back(item);
      }
      shapeGroups[static_cast<int32_t>(shapeGroups.size())] = std::move(g);
    }
    it = end;
  }
  // 3. Small tables lying on small groups are dissolved into them.
  std::set<int32_t> taken;
  for (auto& [gn, g] : shapeGroups) {
    if (smallGroupSkipped(g)) continue;
    const float w = groupWidth(g.box), h = groupHeight(g.box);
    for (auto& [on, o] : objectMap) {
      if (!o || taken.count(on)) continue;
      const float Wo = groupWidth(o->rect), Ho = groupHeight(o->rect);
      // The overlap has to exceed 30 percent of the object's width and 1 point of height. A group
      // from 0 to 200 and a table from 150 to 250 have a union of 250, below 200 + 100 - 30 = 270,
      // so they pass across.
      const float uw = std::max(g.box.x2, o->rect.x2) - std::min(g.box.x1, o->rect.x1);
      const float uh = std::max(g.box.y2, o->rect.y2) - std::min(g.box.y1, o->rect.y1);
      auto* table = dynamic_cast<CPDFTable*>(o);
      const int32_t members = table ? table->cellCount : 0;
      // Beyond the overlap, the table must have fewer than 20 cells and, with a tenth added to its
      // area, still be smaller than the group; the area rule is waived when it is the only object.
      if (uw < w + Wo - 0.3f * Wo && uh < h + Ho - 1 && members < 20 &&
          (1.1f * Wo * Ho < w * h || objectMap.size() < 2)) {
        if (table) table->dissolve(this);
        taken.insert(on);
      }
    }
  }
  // Erasing is put off until here because removing entries inside the loop over objectMap would
  // invalidate its iterator.
  for (int32_t on : taken) {
    delete objectMap[on];
    objectMap.erase(on);
  }
  // This pass must come before regroupShapeGraphics, which zeroes figureCount and with it the
  // search through neighbouring draw numbers.
  attachGroupTexts();
  // A merge enlarges the box, which can bring further groups within reach, so merging repeats
  // until a pass leaves the count unchanged. The count cannot grow, so the loop ends.
  for (size_t before = 0; !shapeGroups.empty() && before != shapeGroups.size();) {
    before = shapeGroups.size();
    mergeShapeGroups();
  }
  regroupShapeGraphics(true);
  attachGroupTexts();
  attachGroupImages();
  // Texts and images were appended at the end of the items; this call sorts them in by number. It
  // passes false so that the boxes are not widened a second time.
  regroupShapeGraphics(false);
}

// Rebuilds the map with keys counted from 0. Groups with a figureFlag or with origin 1 are carried
// over unmerged.
void CPDFPage::mergeShapeGroups() {
  if (shapeGroups.size() < 2) return;
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  std::map<int32_t, ShapeGroupTD> copy = std::move(shapeGroups);
  shapeGroups.clear();
  std::set<int32_t> used;
  for (auto gi = copy.begin(); gi != copy.end(); ++gi) {
    if (used.count(gi->first)) continue;
    ShapeGroupTD G = gi->second;
    if (G.figureFlag == 0 && G.origin != 1) {
      used.insert(gi->first);
      for (auto ni = std::next(gi); ni != copy.end(); ++ni) {
        const ShapeGroupTD& N = ni->second;
        if (used.count(ni->first) || N.figureFlag != 0 || N.origin == 1) continue;
        const RectTD g = normalised(G.box), n = normalised(N.box);
        const float wG = groupWidth(g), hG = groupHeight(g), wN = groupWidth(n), hN = groupHeight(n);
        // A group over 60 percent of the page each way does not absorb one less than 0.3 of its
        // width or height. The next line is the same rule with the roles exchanged. Boxes as large
        // as the page fall outside both.
        if ((wN * 0.3f > wG || hN * 0.3f > hG) && hN > 0.6f * H && wN > 0.6f * W && hN < H && wN < W) continue;
        if ((wN < 0.3f * wG || hN < 0.3f * hG) && hG > 0.6f * H && wG > 0.6f * W && hG < H && wG < W) continue;
        // The wide allowance of 23.6 holds for one axis at a time. Gaps of 10 across and 2 down
        // pass the second test; 10 in both directions pass neither.
        if (!groupsNear(g, n, 3.6f, 23.6f) && !groupsNear(g, n, 23.6f, 3.6f)) continue;
        // The grown box is used for the remaining candidates at once; those already rejected get
        // another try in the caller's next pass.
        UniteRect(G.box, N.box);
        G.items.insert(G.items.end(), N.items.begin(), N.items.end());
        used.insert(ni->first);
      }
    }
    shapeGroups[static_cast<int32_t>(shapeGroups.size())] = std::move(G);
  }
}

void CPDFPage::regroupShapeGraphics(bool widen) {
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  std::map<int32_t, ShapeGroupTD> copy = std::move(shapeGroups);
  shapeGroups.clear();
  for (auto& [n, group] : copy) {
    ShapeGroupTD g = std::move(group);
    // The upper_bound insertion below relies on this order, and the stable sort keeps items of
    // equal number as they were added.
    std::stable_sort(g.items.begin(), g.items.end(),
                     [](const KeyedListTD& a, const KeyedListTD& b) { return a.number < b.number; });
    // A group that covers much of the page with fewer than 10 items would hold nearly every loose
    // graphic by its box alone, so it takes none.
    const bool bigAndSparse = groupWidth(g.box) > 0.6f * W && groupHeight(g.box) > 0.6f * H && g.items.size() < 10;
    if (!bigAndSparse && g.origin != 1) {
      for (auto& [gn, obj] : graphicMap) {
        CPDFGraphic* G = shapeGraphicOf(obj);
        if (!G || (G->flags & 0x800)) continue;
        const RectTD& r = G->rect;
        if (groupHeight(r) > 0.59f * H && groupWidth(r) > 0.6f * W) continue;
        const bool inside = groupHolds(g.box, r);
        // Nearness is not enough: the group's y2 must fall within the graphic's height, or the
        // graphic's y2 within the group's.
        const bool touching = groupsNear(g.box, r, kNear, kNear) &&
                              ((g.box.y2 > r.y1 && g.box.y2 < r.y2) || (g.box.y1 < r.y2 && g.box.y2 > r.y2));
        if (!inside && !touching) continue;
        G->flags |= 0x800;
        KeyedListTD item(21, drawNumber(*G));
        item.value = gn;
        auto at = std::upper_bound(g.items.begin(), g.items.end(), item,
                                   [](const KeyedListTD& a, const KeyedListTD& b) { return a.number < b.number; });
        g.items.insert(at, item);
        // Later graphics in the map are tested against the enlarged box; earlier ones that missed
        // it can be caught by the second call from buildShapeGroups.
        UniteRect(g.box, r);
      }
    }
    g.figureCount = g.figureFlag = 0;
    if (widen && g.origin == 2) {
      g.box.x1 -= 25;
      g.box.y1 -= 5;
      g.box.y2 += 25;
    }
    shapeGroups[static_cast<int32_t>(shapeGroups.size())] = std::move(g);
  }
}

void CPDFPage::attachGroupTexts() {
  const CPDFText* previous = nullptr;
  for (auto& [rn, T] : runMap) {
    // Texts with any flag set are passed over and do not become previous either, so a second pass
    // does not add a text twice.
    if (!T || T->flags != 0) continue;
    const RectTD& b = T->prop.box;
    // Moving each side in by 5 points allows a text to stick out of the group by about that much.
    const RectTD shrunk{b.x1 + 5, b.y1 + 5, b.x2 - 5, b.y2 - 5};
    for (auto& [gn, g] : shapeGroups) {
      if (smallGroupSkipped(g) || std::fabs(g.box.x2 - g.box.x1) < kNear || std::fabs(g.box.y2 - g.box.y1) < kNear) continue;
      bool inside = groupHolds(g.box, shrunk);
      // A text that continues a run left outside the groups stays out too, so a line is not split
      // between page and figure.
      if (inside && previous && continuesRun(*T, *previous) && !(previous->flags & 0x400)) inside = false;
      if (!inside && g.figureCount > 0) {
        const RectTD wide{g.box.x1 - 20, g.box.y1 - 20, g.box.x2 + 20, g.box.y2 + 20};
        // In groups built over bridges, a text also belongs if the item drawn just before or after
        // it is a grouped graphic inside this box, and the text lies within 20 points around the
        // box.
        for (int32_t k : {T->itemNumber - 1, T->itemNumber + 1}) {
          auto range = drawOrder.equal_range(k);
          for (auto o = range.first; o != range.second && !inside; ++o) {
            const auto* G = shapeGraphicOf(o->second);
            if (G && (G->flags & 0x800) && groupHolds(wide, b) && groupHolds(g.box, G->rect)) inside = true;
          }
          if (inside) break;
        }
      }
      if (!inside) continue;
      const float size = T->prop.size;
      // With count3 below 1, a text of 15 characters at size 10 is refused, as is a short one at
      // size 14; with count3 at 1 both pass. Above size 25 no text does.
      if (((T->charCount() > 12 || size > 12) && T->count3 < 1) || size > 25) continue;
      if (g.items.size() <= 3) continue;
      KeyedListTD item(1, T->itemNumber);
      item.value = rn;
      g.items.push_back(item);
      T->flags |= 0x400 | 0x200;
      break;
    }
    previous = T;
  }
}

void CPDFPage::attachGroupImages() {
  const float W = static_cast<float>(pageWidth / 20), H = static_cast<float>(pageHeight / 20);
  // Item numbers of the kind 1 and 2 images added in this call, by group; images of kinds 3 and 4
  // are placed relative to them.
  std::map<int32_t, std::set<int32_t>> opaque;
  for (auto& [index, im] : imageRecords) {
    if (usedImages.count(index)) continue;
    const float a = im.matrix[0], bm = im.matrix[1], d = im.matrix[3], e = im.matrix[4], f = im.matrix[5];
    const float s = std::sqrt(a * a + bm * bm);
    // A near-zero a or d, as in a quarter turn, leaves the image out, as does a zero scale.
    if (std::fabs(a) < 0.1f || std::fabs(d) < 0.1f || s <= 0) continue;
    float sine = bm / s, cosine = a / s;
    auto snap = [](float& v) {
      if (v > 0.995f) v = 1;
      if (v < -0.995f) v = -1;
    };
    snap(sine);
    snap(cosine);
    // Dividing by the cosine recovers the true side from its projection: a = 80 and b = 60 give a
    // scale of 100, a cosine of 0.8 and a width of 80 / 0.8 = 100. The check avoids dividing by
    // almost nothing.
    float h = std::fabs(d), w = std::fabs(a);
    if (std::fabs(cosine) > 0.01f) {
      h /= cosine;
      w /= cosine;
    }
    if (h > H / 2 && w > W / 2) continue;
    const float x = im.x, y = im.y;
    const float px[4] = {e, x - sine * h, x + cosine * w - sine * h, x + cosine * w};
    const float py[4] = {f, y - cosine * h, y - (cosine * h + sine * w), y + sine * w};
    // The upright box around all four corners, so a slanted image is tested by its full extent.
    RectTD box{px[0], py[0], px[0], py[0]};
    for (int i = 1; i < 4; ++i) {
      box.x1 = std::min(box.x1, px[i]);
      box.x2 = std::max(box.x2, px[i]);
      box.y1 = std::min(box.y1, py[i]);
      box.y2 = std::max(box.y2, py[i]);
    }
    for (auto& [gn, g] : shapeGroups) {
      if (g.kind < 1 && g.origin == 1) continue;
      const float gw = groupWidth(g.box), gh = groupHeight(g.box);
      if (gw < kNear || gh < kNear || gw > 0.7f * W || gh > 0.7f * H) continue;
      // Either may hold the other: an image inside the group, or one lying behind the whole of it.
      if (!groupHolds(g.box, box) && !groupHolds(box, g.box)) continue;
      if (g.items.size() <= 3) continue;
      if (im.kind == 1 || im.kind == 2) {
        opaque[gn].insert(im.itemNumber);
        KeyedListTD item(11, im.itemNumber);
        item.value = index;
        g.items.push_back(item);
        usedImages.insert(index);
        break;
      }
      // Images of kinds 3 and 4 are not added. They are renumbered to one below the lowest image
      // already added, so 17 gives 16, which works only if that image came earlier in
      // imageRecords.
      if ((im.kind == 3 || im.kind == 4) && !opaque[gn].empty()) im.itemNumber = *opaque[gn].begin() - 1;
    }
  }
}

// Makes sure that each preset frame has a group under its own index, then fills the frames with
// texts. Unlike attachGroupTexts it asks for no minimum number of items, so a frame without
// graphics can receive text.
void CPDFPage::attachFrameTexts() {
  for (size_t i = 0; i < presetFrames.size(); ++i) {
    const PresetFrameTD& f = presetFrames[i];
    auto [g, fresh] = shapeGroups.try_emplace(static_cast<int32_t>(i));
    if (fresh) {
      g->second.box = RectTD{f.x0, f.y0, f.x1, f.y1};
      g->second.kind = f.kind;
      g->second.origin = f.origin;
    }
  }
  const CPDFText* previous = nullptr;
  for (auto& [rn, T] : runMap) {
    if (!T) continue;
    for (auto& [gn, g] : shapeGroups) {
      if (gn < 0 || static_cast<size_t>(gn) >= presetFrames.size()) continue;
      const PresetFrameTD& f = presetFrames[static_cast<size_t>(gn)];
      // Frames without a kind take no text, and groups of origin 2 only text up to size 11.8.
      if (f.kind < 1 || (g.origin == 2 && T->prop.size > 11.8f)) continue;
      if (!groupHolds(g.box, T->prop.box)) continue;
      if (previous && continuesRun(*T, *previous) && !(previous->flags & 0x400)) continue;
      // Text above size 25 is accepted only by frames of origin 1.
      if (!(T->prop.size <= 25 || f.origin == 1)) continue;
      KeyedListTD item(1, T->itemNumber);
      item.value = rn;
      g.items.push_back(item);
      T->flags |= 0x400 | 0x200;
      break;
    }
    previous = T;
  }
}

}  // namespace LAYOUTSCAN
