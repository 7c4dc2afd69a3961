// The cell search on the rule grid: crossings, the rule that closes a cell on the right
// or below, broken rules joined on the way, cells made, shaded and registered.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "cell.h"
#include "graphic.h"
#include "image.h"
#include "page.h"
#include "rule_grid.h"

namespace LAYOUTSCAN {

namespace {

float gridLo(const RuleRecordTD& r) { return std::min(r.from, r.to); }
float gridHi(const RuleRecordTD& r) { return std::max(r.from, r.to); }
// a <~ b
bool lessNear(float a, float b) { return a < b + kNear; }
bool between(float lo, float v, float hi) { return lessNear(lo, v) && lessNear(v, hi); }

// Index -1 stands for a missing rule throughout the search and comes back as null here.
const RuleRecordTD* ruleAt(const RuleMap& m, int i) {
  return i >= 0 && static_cast<size_t>(i) < m.size() ? &m[static_cast<size_t>(i)] : nullptr;
}

LineOrderEntry cellKey(float top, float left) {
  LineOrderEntry k;
  k.lineKey = top;
  k.runKey = left;
  return k;
}

bool cellAt(const TolerantVector<PositionedTD, PositionedLess>& cells, const LineOrderEntry& key) {
  PositionedTD probe;
  probe.key = key;
  return cells.find(probe) < cells.size();
}

bool whiteOpaque(const PdfColorTD& c) { return c.red > 0.99f && c.green > 0.99f && c.blue > 0.99f; }

RectTD graphicBox(const CPDFGraphic& g) {
  RectTD r = g.rect;
  NormalizeRect(r);
  return r;
}

bool rectHolds(const RectTD& outer, const RectTD& inner) {
  return CPDFObj::RectContainsNear(&inner, outer.x1, outer.y1, outer.x2, outer.y2);
}

// A path made only of rectangles that come in coinciding pairs covers no area of its own.
bool onlyCoincidingBoxes(const CPDFGraphic& g) {
  const int32_t n = g.segmentCount();
  if (n == 0 || n % 2) return false;
  const PdfPathSegmentTD* s = g.segments();
  for (int32_t i = 0; i < n; i += 2) {
    const PdfPathSegmentTD &a = s[i], &b = s[i + 1];
    if (a.kind != 2 || b.kind != 2) return false;
    if (std::fabs(a.x1 - b.x1) > 0.1f || std::fabs(a.y1 - b.y1) > 0.1f || std::fabs(a.x2 - b.x2) > 0.1f ||
        std::fabs(a.y2 - b.y2) > 0.1f)
      return false;
  }
  return true;
}

}  // namespace

// Tests whether two rules meet and records what the meeting means. It gives the vertical rule its
// role on first contact (0x1 left side, 0x2 right side), marks the horizontal one as used (0x100)
// and stores its index in top or bottom. Callers pass the same top and bottom for successive
// horizontal rules, so the outcome depends on earlier calls.
bool CPDFPage::classifyCrossing(int iv, int ih, int& bottom, int& top) {
  RuleRecordTD* vp = iv >= 0 && static_cast<size_t>(iv) < verticalRules.size() ? &verticalRules[static_cast<size_t>(iv)] : nullptr;
  RuleRecordTD* hp = ih >= 0 && static_cast<size_t>(ih) < horizontalRules.size() ? &horizontalRules[static_cast<size_t>(ih)] : nullptr;
  if (!vp || !hp) return false;
  RuleRecordTD& V = *vp;
  RuleRecordTD& H = *hp;
  const float vt = gridLo(V), vb = gridHi(V), hl = gridLo(H), hr = gridHi(H);
  // Neither may stop short of the other.
  if (vb < H.key + kNear && !(std::fabs(H.key - vb) < kNear)) return false;
  if (vt > H.key - kNear && !(std::fabs(H.key - vt) < kNear)) return false;
  if (hl > V.key - kNear && !(std::fabs(V.key - hl) < kNear)) return false;
  // A horizontal rule ending at this vertical one is accepted only while unused. When
  // findGridCells walks the vertical rule again as a left side, the mark from the first walk keeps
  // such rules out, as they have no cell to its right.
  if (hr < V.key + kNear && (!(std::fabs(V.key - hr) < kNear) || (H.flags & 0x100))) return false;
  if (hl < V.key + kNear && V.key < hr + kNear && vt < H.key + kNear && H.key < vb + kNear) {
    if (!(V.flags & 0x3)) {
      bool overlapped = false;
      // Looks for an earlier vertical rule that shares part of this one's height.
      for (int k = 0; k < iv && !overlapped; ++k) {
        const RuleRecordTD& F = verticalRules[static_cast<size_t>(k)];
        overlapped = vb >= gridLo(F) + kNear && gridHi(F) >= vt + kNear;
      }
      if (hr < V.key + kNear) {
        V.flags |= 0x2;
      } else if (std::fabs(V.key - hl) < kNear || ((H.flags & 0x100) && (H.flags & 0x1)) ||
                 ((H.flags & 0x100) && overlapped)) {
        V.flags |= cellPositions.size() <= 2 ? 0x2 : 0x1;
      } else {
        bool beside = false;
        for (const PositionedTD& p : cellPositions) {
          const auto* c = static_cast<const CPDFCell*>(p.object);
          if (c && std::fabs(c->left.position - V.key) < kNear &&
              std::fabs(std::min(c->left.start, c->left.end) - hl) < kNear) {
            beside = true;
            break;
          }
        }
        V.flags |= beside ? 0x1 : 0x2;
      }
    }
    H.flags |= 0x100;
    // With a vertical rule from 100 to 300, a horizontal one at 100 becomes top and leaves bottom
    // at -1; the next, at 200, becomes bottom and completes the pair.
    if (H.key < vt + kNear && top < 0)
      top = ih;
    else if (vb < H.key + kNear && bottom < 0)
      bottom = ih;
    else if (bottom < 0 || top >= 0)
      bottom = ih;
  }
  // One rule cannot bound a cell on both sides, so bottom is cleared and the crossing refused.
  if (top >= 0 && top == bottom) {
    bottom = -1;
    return false;
  }
  return true;
}

// Takes the first later rule that covers the whole of S and reaches the vertical rule; out is -1
// when there is none.
void CPDFPage::findSpanningHorizontalRule(int is, int ic, int& out) const {
  out = -1;
  const RuleRecordTD* S = ruleAt(horizontalRules, is);
  const RuleRecordTD* C = ruleAt(verticalRules, ic);
  if (!S || !C) return;
  for (size_t i = static_cast<size_t>(is) + 1; i < horizontalRules.size(); ++i) {
    const RuleRecordTD& R = horizontalRules[i];
    if (lessNear(R.from, S->from) && lessNear(S->to, R.to) && lessNear(C->key, R.to)) {
      out = static_cast<int>(i);
      return;
    }
  }
}

// With S the closing rule must cross S and span the top of V0; with F alone it must lie within F's
// length and share height with V0. On failure out keeps its value, so the caller has to preset it
// to -1.
void CPDFPage::findClosingVerticalRule(int iv0, int iF, int iS, int& out) const {
  const RuleRecordTD* V0 = ruleAt(verticalRules, iv0);
  const RuleRecordTD* F = ruleAt(horizontalRules, iF);
  const RuleRecordTD* S = ruleAt(horizontalRules, iS);
  if (!V0 || (!F && !S)) return;
  for (size_t i = static_cast<size_t>(iv0) + 1; i < verticalRules.size(); ++i) {
    const RuleRecordTD& V = verticalRules[i];
    if (!lessNear(V0->key, V.key)) continue;
    const bool ok = S ? between(gridLo(*S), V.key, gridHi(*S)) && between(gridLo(V), S->key, gridHi(V)) &&
                            lessNear(gridLo(V), gridLo(*V0)) && lessNear(gridLo(*V0), gridHi(V))
                      : between(gridLo(*F), V.key, gridHi(*F)) && lessNear(gridLo(V), gridHi(*V0)) &&
                            lessNear(gridLo(*V0), gridHi(V));
    if (ok) {
      out = static_cast<int>(i);
      return;
    }
  }
}

bool CPDFPage::markCellRules(int l, int r, int t, int b) {
  for (const RuleRecordTD* x : {ruleAt(verticalRules, l), ruleAt(verticalRules, r), ruleAt(horizontalRules, t),
                                ruleAt(horizontalRules, b)})
    if (x) markPathPart(x->graphicNumber, x->segmentPosition);
  return true;
}

// Picks one graphic as the cell's background in three stages: a coloured fill starting near the
// cell's corner wins at once, then the best candidate covering the middle, then a filled graphic
// that supplied one of the rules. The choice must still pass the pattern and size tests below;
// until then the cell is unchanged.
void CPDFPage::findCellShading(CPDFCell& cell, int l, int r, int t, int b) {
  const float top = cell.box.top, bottom = cell.box.bottom, left = cell.box.left, right = cell.box.right;
  const float w = std::fabs(right - left), h = std::fabs(bottom - top);
  // The middle half in both directions: a cell of 100 by 40 at the origin gives 25 to 75 and 10 to
  // 30.
  const RectTD central{left + w / 4, top + h / 4, right - w / 4, bottom - h / 4};
  const RectTD cellBox = cell.getRect();
  auto area = [](const RectTD& g) { return (g.x2 - g.x1) * (g.y2 - g.y1); };

  CPDFGraphic* taken = nullptr;
  CPDFGraphic* candidate = nullptr;
  for (auto& [number, obj] : graphicMap) {
    auto* G = static_cast<CPDFGraphic*>(obj);
    if (!G) continue;
    const RectTD g = graphicBox(*G);
    const int32_t code = G->path.paintOp;
    if (std::fabs(left - g.x1) < 8 && std::fabs(top - g.y1) < 8 && std::fabs(g.x2 - g.x1) > 8 && right > g.x2 - 8 &&
        std::fabs(g.y2 - g.y1) > 8 && bottom > g.y2 - 8) {
      // White is kept as a candidate while the search goes on, so a coloured fill found later
      // still wins.
      if (whiteOpaque(G->path.state.fill)) {
        if (code >= 13) candidate = G;
      } else if (code >= 13) {
        taken = G;
        break;
      }
      continue;
    }
    const float gw = g.x2 - g.x1, gh = g.y2 - g.y1;
    if (rectHolds(g, central) && gh > 0.6f * h && gw > 0.6f * w && gh > kNear && gw > kNear) {
      // A later graphic replaces the candidate when it lies inside it, or when it holds the whole
      // cell with a smaller area.
      if (!candidate || rectHolds(graphicBox(*candidate), g) ||
          (rectHolds(g, cellBox) && area(graphicBox(*candidate)) > area(g)))
        candidate = G;
    }
  }
  if (!taken) taken = candidate;
  if (!taken) {
    const RuleRecordTD* sides[] = {ruleAt(verticalRules, l), ruleAt(verticalRules, r), ruleAt(horizontalRules, t),
                                   ruleAt(horizontalRules, b)};
    for (const RuleRecordTD* s : sides) {
      if (!s) continue;
      auto it = graphicMap.find(s->graphicNumber);
      if (it == graphicMap.end() || !it->second) continue;
      auto* G = static_cast<CPDFGraphic*>(it->second);
      if (G->path.paintOp >= 13 && rectHolds(graphicBox(*G), central)) {
        taken = G;
        break;
      }
    }
  }
  if (!taken) return;
  // A path of many small pieces close to one another is a pattern, not a shading.
  {
    int n = 0, d = 0;
    const PdfPathSegmentTD* s = taken->segments();
    for (int32_t i = 0; i + 1 < taken->segmentCount(); ++i) {
      if (std::fabs(s[i].x1) > 0.1f && std::fabs(s[i].y1) > 0.1f) {
        ++n;
        if (std::fabs(s[i + 1].x1 - s[i].x1) <= 3 && std::fabs(s[i + 1].y1 - s[i].y1) <= 3) ++d;
      }
    }
    // Ten counted pieces give a limit of 4, so four close neighbours are enough to refuse. With
    // one or two pieces the limit is 0 and the test does not apply.
    const int limit = 2 * n / 5;
    if (n >= 1 && limit > 0 && d >= limit) return;
  }
  const RectTD g = graphicBox(*taken);
  const float gw = g.x2 - g.x1, gh = g.y2 - g.y1;
  const int32_t code = taken->path.paintOp;
  // Repeated for all stages, since a corner match can be as small as 9 units in a cell 100 wide,
  // and a candidate need not be filled.
  if (!(gh > 0.6f * h && gw > 0.6f * w && gh > kNear && gw > kNear && code >= 13)) return;
  // The page measures are in twentieths: a page of 12000 by 16000 refuses such a graphic when it
  // is wider than 150 and taller than 240.
  if (code == 14 && gw > 0.25f * static_cast<float>(pageWidth) / 20 && gh > 0.3f * static_cast<float>(pageHeight) / 20)
    return;
  if (onlyCoincidingBoxes(*taken)) return;
  const PdfColorTD& fill = taken->path.state.fill;
  cell.fillColour[0] = fill.red;
  cell.fillColour[1] = fill.green;
  cell.fillColour[2] = fill.blue;
  cell.colourSpace = fill.space < 1 ? 2 : fill.space;
  cell.shading = owner ? owner->colourIndexOf(cell.fillColour) : -1;
  if (whiteOpaque(fill)) {
    // With a white fill and an image inside the cell box grown by a tenth on each side, shading
    // goes back to -1 and writeDefinition puts out no background.
    const RectTD grown{cellBox.x1 - w / 10, cellBox.y1 - h / 10, cellBox.x2 + w / 10, cellBox.y2 + h / 10};
    for (const auto& [n, img] : imageRecords) {
      const RectTD ib = imageRect(img);
      if (rectHolds(grown, ib)) {
        cell.shading = -1;
        break;
      }
    }
  }
  taken->flags |= 0x100;
}

// Takes ownership of the cell: a refused one is deleted on return, so the caller must not touch it
// afterwards. An accepted one belongs to cellPositions and is found by number through cellNumbers.
bool CPDFPage::registerCell(const LineOrderEntry& key, CPDFCell* cell) {
  std::unique_ptr<CPDFCell> n(cell);
  const RectTD nr = n->getRect();
  for (const PositionedTD& p : cellPositions) {
    const auto* c = static_cast<const CPDFCell*>(p.object);
    if (!c) continue;
    const RectTD cr = c->getRect();
    const bool same = std::fabs(cr.x1 - nr.x1) < 2 && std::fabs(cr.y1 - nr.y1) < 2 && std::fabs(cr.x2 - nr.x2) < 2 &&
                      std::fabs(cr.y2 - nr.y2) < 2;
    // Near-equal top left corners are enough to refuse, even when the sizes differ.
    if (same || (std::fabs(cr.x1 - nr.x1) < 2.8f && std::fabs(cr.y1 - nr.y1) < 3.8f)) return false;
  }
  if (nr.y2 - nr.y1 < 3 || nr.x2 - nr.x1 < 3) return false;
  PositionedTD entry;
  entry.key = key;
  entry.key.payload = n->number;
  entry.object = n.get();
  if (!cellPositions.insert(entry).second) return false;
  cellNumbers[n->number] = entry.key;
  n.release();
  // Advances only on success, so cellCounter - 1 is the last registered cell, which closeOpenCell
  // relies on.
  ++cellCounter;
  return true;
}

// The key is tested first, so a cell already known marks no rules and claims no graphic. The
// temporary cell is copied and stays with the caller.
bool CPDFPage::keepCell(const CPDFCell& temp, const LineOrderEntry& key, int l, int r, int t, int b) {
  if (cellAt(cellPositions, key)) return false;
  auto cell = std::make_unique<CPDFCell>(cellCounter);
  cell->copyFrom(temp);
  markCellRules(l, r, t, b);
  findCellShading(*cell, l, r, t, b);
  return registerCell(key, cell.release());
}

// A side given as -1 reaches fillFromRules as null, and that method decides whether the rest makes
// a cell. The key uses the rules' own positions where they exist, otherwise the filled box.
bool CPDFPage::makeCell(int l, int r, int t, int b) {
  CPDFCell temp(cellCounter);
  if (!temp.fillFromRules(ruleAt(verticalRules, l), ruleAt(verticalRules, r), ruleAt(horizontalRules, t),
                          ruleAt(horizontalRules, b)))
    return false;
  const RuleRecordTD* top = ruleAt(horizontalRules, t);
  const RuleRecordTD* left = ruleAt(verticalRules, l);
  const LineOrderEntry key = cellKey(top ? top->key : temp.box.top, left ? left->key : temp.box.left);
  return keepCell(temp, key, l, r, t, b);
}

// Closes the cell begun by a parked left rule l and top rule k, with c as its bottom. The right
// side is the first rule after s that meets both horizontal rules. In the call from findGridCells
// all indices but s end at -1, so the parked pair serves once, whether or not a cell came of it.
bool CPDFPage::closeCellAfter(int& l, int& s, int& c, int& n, int& k) {
  const RuleRecordTD* C = ruleAt(horizontalRules, c);
  const RuleRecordTD* K = ruleAt(horizontalRules, k);
  const RuleRecordTD* S = ruleAt(verticalRules, s);
  int found = -1;
  if (C && K && S) {
    for (size_t i = static_cast<size_t>(s) + 1; i < verticalRules.size(); ++i) {
      const RuleRecordTD& V = verticalRules[i];
      if (between(gridLo(*C), V.key, gridHi(*C)) && between(gridLo(V), C->key, gridHi(V)) &&
          between(gridLo(*K), V.key, gridHi(*K)) && between(gridLo(V), gridLo(*S), gridHi(V))) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  if (makeCell(l, found, k, c) && S) markPathPart(S->graphicNumber, S->segmentPosition);
  c = n;
  n = k = l = -1;
  return true;
}

// Makes a cell that has a bottom but no top rule; the upper end of the left rule stands in for the
// top in its key. The bottom then becomes the top of the next cell.
bool CPDFPage::closeCellBelow(int& l, int& u, int& b) {
  const RuleRecordTD* L = ruleAt(verticalRules, l);
  const RuleRecordTD* B = ruleAt(horizontalRules, b);
  int found = -1;
  if (L && B) {
    for (size_t i = static_cast<size_t>(l) + 1; i < verticalRules.size(); ++i) {
      const RuleRecordTD& V = verticalRules[i];
      if (between(gridLo(*B), V.key, gridHi(*B)) && between(gridLo(V), B->key, gridHi(V)) && lessNear(L->key, V.key) &&
          between(gridLo(V), gridLo(*L), gridHi(V))) {
        found = static_cast<int>(i);
        break;
      }
    }
  }
  CPDFCell temp(cellCounter);
  if (temp.fillFromRules(L, ruleAt(verticalRules, found), ruleAt(horizontalRules, u), B) && L)
    keepCell(temp, cellKey(gridLo(*L), L->key), l, found, u, b);
  u = b;
  b = -1;
  return true;
}

// Looks for the next crossing below top and, while there is none, lengthens the rule with pieces
// that continue it. Pieces 100 to 200 and 200 to 300 on one position become 100 to 300, and the
// horizontal rules are tried again. The advance of p ends the loop.
bool CPDFPage::followVerticalRule(int v, int& next, int& top, int& bottom) {
  int p = v + 1;
  while (true) {
    for (int h = top >= 0 ? top + 1 : 0; h < static_cast<int>(horizontalRules.size()); ++h) {
      if (classifyCrossing(v, h, bottom, top)) {
        next = v + 1;
        closeCellRightOf(v, next, bottom, top);
        return true;
      }
    }
    RuleRecordTD* V = &verticalRules[static_cast<size_t>(v)];
    const RuleRecordTD* P = ruleAt(verticalRules, p);
    if (!P || std::fabs(P->key - V->key) >= kNear) return true;
    const float end = gridHi(*V);
    if (!(std::fabs(end - gridLo(*P)) < kNear || std::fabs(end - gridHi(*P)) < kNear)) return true;
    if (V->to < V->from)
      V->from = gridHi(*P);
    else
      V->to = gridHi(*P);
    markPathPart(V->graphicNumber, V->segmentPosition);
    markPathPart(P->graphicNumber, P->segmentPosition);
    ++p;
  }
}

// Searches from b0 for a right side that spans top to bottom. If none is found, the horizontal
// rules are lengthened and a second round follows; the cell is then attempted even without a right
// side. A b0 of -1 skips the search.
bool CPDFPage::closeCellRightOf(int a, int b0, int& bottom, int& top) {
  int closing = -1;
  const RuleRecordTD* A = ruleAt(verticalRules, a);
  bool extendedOnce = false;
  for (int round = 0; round < 2 && A; ++round) {
    RuleRecordTD* Bt = bottom >= 0 && static_cast<size_t>(bottom) < horizontalRules.size()
                           ? &horizontalRules[static_cast<size_t>(bottom)] : nullptr;
    RuleRecordTD* T = top >= 0 && static_cast<size_t>(top) < horizontalRules.size()
                          ? &horizontalRules[static_cast<size_t>(top)] : nullptr;
    if (!Bt || !T) break;
    for (int b = b0; b >= 0 && b < static_cast<int>(verticalRules.size()); ++b) {
      RuleRecordTD& B = verticalRules[static_cast<size_t>(b)];
      const bool candidate = gridLo(*Bt) < B.key + kNear && gridHi(*Bt) > B.key - kNear &&
                             gridLo(B) < Bt->key + kNear && gridLo(*T) < B.key + kNear &&
                             gridLo(B) < T->key + kNear && gridHi(B) > T->key - kNear;
      if (!candidate) continue;
      if (gridHi(B) > Bt->key - kNear) {
        markPathPart(B.graphicNumber, B.segmentPosition);
        closing = b;
        break;
      }
      if (B.key > A->key && gridHi(B) < Bt->key + kNear && T->key < gridLo(B) + kNear &&
          static_cast<size_t>(b) + 1 < verticalRules.size()) {
        // A broken right rule: its next piece is pulled up to this one's top.
        RuleRecordTD& B2 = verticalRules[static_cast<size_t>(b) + 1];
        // With the top at 100 and the bottom at 300, pieces 100 to 180 and 180 to 300 turn the
        // second into 100 to 300, which the next step of the loop accepts as the closing rule.
        const float topB = gridLo(B);
        if (B2.to < B2.from)
          B2.to = topB;
        else if (topB < B2.from)
          B2.from = topB;
        markPathPart(B.graphicNumber, B.segmentPosition);
        markPathPart(B2.graphicNumber, B2.segmentPosition);
      }
    }
    if (closing >= 0 || extendedOnce) break;
    // No closing rule: the top and bottom rules take their continuations once.
    bool extended = false;
    auto extend = [&](RuleRecordTD& r, int index) {
      RuleRecordTD* r2 = static_cast<size_t>(index) + 1 < horizontalRules.size()
                             ? &horizontalRules[static_cast<size_t>(index) + 1] : nullptr;
      if (!r2 || !(std::fabs(r2->key - r.key) < kNear) || !(std::fabs(gridLo(*r2) - gridHi(r)) < kNear)) return;
      const float to = gridHi(*r2);
      if (to <= gridHi(r)) return;
      (r.to < r.from + kNear ? r.from : r.to) = to;
      markPathPart(r2->graphicNumber, r2->segmentPosition);
      extended = true;
    };
    extend(*Bt, bottom);
    extend(*T, top);
    if (!extended) break;
    extendedOnce = true;
  }
  // On success the bottom serves as the next top. On refusal the old top stays, so the next
  // horizontal rule can still close a taller cell.
  if (makeCell(a, closing, top, bottom)) top = bottom;
  bottom = -1;
  return true;
}

// Handles a crossing that gave no bottom. For a right side it starts a cell under the last
// registered one, provided that one ends at U; otherwise it joins the next piece of the vertical
// rule and follows it.
bool CPDFPage::closeOpenCell(int v, int& u, int& w, bool& found) {
  RuleRecordTD& V = verticalRules[static_cast<size_t>(v)];
  const RuleRecordTD* U = ruleAt(horizontalRules, u);
  if ((V.flags & 0x2) && U) {
    if (cellPositions.empty()) return true;
    auto num = cellNumbers.find(cellCounter - 1);
    if (num == cellNumbers.end()) return true;
    PositionedTD probe;
    probe.key = num->second;
    const size_t at = cellPositions.find(probe);
    if (at >= cellPositions.size() || !cellPositions[at].object) return true;
    const auto* last = static_cast<const CPDFCell*>(cellPositions[at].object);
    if (std::fabs(last->bottom.position - U->key) >= kNear) return true;
    found = true;
    CPDFCell temp(cellCounter);
    if (temp.fillFromRules(nullptr, &V, U, nullptr)) keepCell(temp, cellKey(U->key, gridLo(*U)), -1, v, u, -1);
    u = w = -1;
    return true;
  }
  const RuleRecordTD* R = ruleAt(verticalRules, v + 1);
  if (R && std::fabs(R->key - V.key) < kNear && std::fabs(gridLo(*R) - gridHi(V)) < kNear) {
    (V.from > V.to ? V.from : V.to) = gridHi(*R);
    markPathPart(V.graphicNumber, V.segmentPosition);
    markPathPart(R->graphicNumber, R->segmentPosition);
    int next = -1;
    followVerticalRule(v, next, u, w);
  }
  return true;
}

// Walks the vertical rules and, for each, the horizontal ones, with u as the open top and w as the
// bottom just met. A pair closes a cell through the helper that fits the rule's role, after which
// u usually moves down to w. A rule that met a top but closed nothing is parked in pairV and pairU
// for a later rule to complete.
bool CPDFPage::findGridCells() {
  const int nv = static_cast<int>(verticalRules.size());
  const int nh = static_cast<int>(horizontalRules.size());
  int pairV = -1, pairU = -1;
  for (int vi = 0; vi < nv; ++vi) {
    // A rule that served as a right side is taken once more as a left side.
    if (vi > 0 && (verticalRules[static_cast<size_t>(vi) - 1].flags & 0x2)) {
      --vi;
      int32_t& f = verticalRules[static_cast<size_t>(vi)].flags;
      // Changing the role is what ends the repeat: with 0x2 gone, the next step moves on. The last
      // rule is not repeated, as the loop ends first.
      f = (f & ~0x2) | 0x1;
    }
    bool found = false;
    int u = -1, w = -1;
    for (int h = 0; h < nh; ++h) {
      if (!classifyCrossing(vi, h, w, u)) continue;
      if (w < 0) {
        closeOpenCell(vi, u, w, found);
        continue;
      }
      found = true;
      const RuleRecordTD& V = verticalRules[static_cast<size_t>(vi)];
      if (V.flags & 0x2) {
        CPDFCell temp(cellCounter);
        const RuleRecordTD* U = ruleAt(horizontalRules, u);
        const RuleRecordTD* W = ruleAt(horizontalRules, w);
        if (temp.fillFromRules(nullptr, &V, U, W)) {
          const LineOrderEntry probe = U ? cellKey(U->key, gridLo(*U)) : cellKey(gridLo(V), gridLo(*W));
          if (!cellAt(cellPositions, probe)) keepCell(temp, cellKey(temp.getRect().y1, temp.getRect().x1), -1, vi, u, w);
          u = w;
        } else if (V.flags & 0x1) {
          u = w;
        }
        w = -1;
      } else if (u < 0) {
        if (pairV < 0) {
          int l = vi;
          closeCellBelow(l, u, w);
        } else {
          int s = vi;
          closeCellAfter(pairV, s, w, u, pairU);
        }
      } else {
        int d = -1;
        // Vertical rules within 1.0 of this one are passed over, so a doubled left rule is not
        // taken for the right side.
        for (int k = vi + 1; k < nv; ++k)
          if (std::fabs(verticalRules[static_cast<size_t>(k)].key - V.key) > 1.0f) {
            d = k;
            break;
          }
        closeCellRightOf(vi, d, w, u);
      }
    }
    const RuleRecordTD& V = verticalRules[static_cast<size_t>(vi)];
    if (u >= 0 && w < 0 && pairV < 0) {
      const RuleRecordTD& U = horizontalRules[static_cast<size_t>(u)];
      if (!found) {
        pairV = vi;
        // The vertical rule must run more than 7 below the last top, otherwise its remainder is
        // not taken as a cell.
        pairU = u;
      } else if (U.key + 7 < gridHi(V)) {
        // The last cell of a column, open at the bottom.
        CPDFCell temp(cellCounter);
        if (V.flags & 0x2) {
          findSpanningHorizontalRule(u, vi, w);
          if (temp.fillFromRules(nullptr, &V, &U, ruleAt(horizontalRules, w)))
            keepCell(temp, cellKey(U.key, gridLo(U)), -1, vi, u, w);
        } else if (V.flags & 0x1) {
          int r = -1;
          findClosingVerticalRule(vi, u, -1, r);
          if (temp.fillFromRules(&V, ruleAt(verticalRules, r), &U, nullptr))
            keepCell(temp, cellKey(U.key, V.key), vi, r, u, -1);
        }
      }
    } else if (u < 0 && w < 0 && pairV >= 0 &&
               std::fabs(verticalRules[static_cast<size_t>(pairV)].key - V.key) < kNear) {
      markPathPart(V.graphicNumber, V.segmentPosition);
    }
  }
  return true;
}

// Fits each slanted line to the two diagonals of a cell by end points, slope and intercept. A cell
// from 0 to 100 across and 200 to 240 down has slopes 0.4 and -0.4 with intercepts 200 and 240.
// The flags 0x10 and 0x20 make writeDefinition put the sides out.
bool CPDFPage::attachDiagonals() {
  for (PositionedTD& p : cellPositions) {
    auto* cell = static_cast<CPDFCell*>(p.object);
    if (!cell) continue;
    const float L = cell->box.left, T = cell->box.top, R = cell->box.right, B = cell->box.bottom;
    if (R == L) continue;
    const float a1 = (B - T) / (R - L), c1 = (R * T - L * B) / (R - L);
    const float a2 = (T - B) / (R - L), c2 = (L * T - R * B) / (L - R);
    for (const OtherLineTD& o : otherLines) {
      // An upright line has no slope, and the division below would fail.
      if (o.x1 == o.x0) continue;
      const float s = (o.y1 - o.y0) / (o.x1 - o.x0), c = (o.x1 * o.y0 - o.x0 * o.y1) / (o.x1 - o.x0);
      if (!(std::fabs(std::min(o.x0, o.x1) - L) < kNear && std::fabs(std::max(o.x0, o.x1) - R) < kNear &&
            std::fabs(std::min(o.y0, o.y1) - T) < kNear && std::fabs(std::max(o.y0, o.y1) - B) < kNear))
        continue;
      CellLineTD line{o.y0, o.y1, o.x0, o.x1, o.thickness, o.style};
      if (std::fabs(s - a1) < 0.1f && std::fabs(c - c1) < 2) {
        cell->diag1 = line;
        cell->diag1Link = {o.graphicNumber, o.segmentPosition};
        markPathPart(o.graphicNumber, o.segmentPosition);
        cell->flags |= 0x10;
      } else if (std::fabs(s - a2) < 0.1f && std::fabs(c - c2) < 2) {
        cell->diag2 = line;
        cell->diag2Link = {o.graphicNumber, o.segmentPosition};
        markPathPart(o.graphicNumber, o.segmentPosition);
        cell->flags |= 0x20;
      }
    }
  }
  return true;
}

bool CPDFPage::prepareRuledTables() {
  mergeVerticalRules();
  snapVerticalRules();
  mergeHorizontalRules();
  snapHorizontalRules();
  findGridCells();
  // The search numbers cells as it finds them; here they are renumbered by position, so cell, key
  // and map must change together.
  cellNumbers.clear();
  int32_t number = 0;
  for (PositionedTD& p : cellPositions) {
    static_cast<CPDFCell*>(p.object)->number = number;
    p.key.payload = number;
    cellNumbers[number++] = p.key;
  }
  attachDiagonals();
  if (textCounter > 0) assembleTables();
  return true;
}

// Runs the search on empty lists just to obtain boxes, then deletes the cells found and puts back
// the old ones with their counter. Rules joined and paths marked meanwhile stay that way.
bool CPDFPage::collectCellBoxes() {
  // The cells of an earlier table pass stay as they are.
  TolerantVector<PositionedTD, PositionedLess> saved = std::move(cellPositions);
  std::map<int32_t, LineOrderEntry> savedNumbers = std::move(cellNumbers);
  const int32_t savedCounter = cellCounter;
  // A moved-from container has no promised content, so both are emptied; leftover cells would make
  // registerCell refuse new ones.
  cellPositions.clear();
  cellNumbers.clear();
  findGridCells();
  for (PositionedTD& p : cellPositions) {
    auto* cell = static_cast<CPDFCell*>(p.object);
    boxList.push_back(RectTD{cell->box.left, cell->box.top, cell->box.right, cell->box.bottom});
    delete cell;
  }
  cellPositions = std::move(saved);
  cellNumbers = std::move(savedNumbers);
  cellCounter = savedCounter;
  return true;
}

}  // namespace LAYOUTSCAN
