/*
 * Builds a table cell from up to four rules of the grid. Each rule given sets one side, its flag
 * bit and one edge of the box; edges without a rule are then derived from the ends of the rules
 * that cross them. The box may have its corners in either order, and getRect puts them right.
 */
#include "cell.h"

#include <algorithm>
#include <cmath>

namespace LAYOUTSCAN {

namespace {

float cellRuleMin(const RuleRecordTD& r) { return CPDFObj::MinFloat(r.from, r.to); }
float cellRuleMax(const RuleRecordTD& r) { return CPDFObj::MaxFloat(r.from, r.to); }
bool cellRuleNegative(const RuleRecordTD& r) { return r.key < 0 || r.from < 0 || r.to < 0; }

void takeSide(CellSideTD& side, RuleLinkTD& link, const RuleRecordTD& r) {
  side.position = r.key;
  side.start = r.from;
  side.end = r.to;
  side.width = r.thickness;
  side.style = static_cast<uint8_t>(r.style);
  link.graphic = r.graphicNumber;
  link.part = r.segmentPosition;
}

// An edge of 0 counts as not set, which is the value a new box starts with.
bool unsetEdge(float v) { return CPDFObj::NearlyEqual(v, 0); }

}  // namespace

bool CPDFCell::fillFromRules(const RuleRecordTD* l, const RuleRecordTD* r, const RuleRecordTD* t,
                             const RuleRecordTD* b) {
  // These four serve only the size check; a missing side is estimated from the ends of a crossing
  // rule, the bottom or left one first.
  float L = 0, R = 0, T = 0, B = 0;
  if (l) {
    if (cellRuleNegative(*l)) return false;
    for (const RuleRecordTD* h : {t, b})
      if (h && (h->key + 10 < cellRuleMin(*l) || h->key - 10 > cellRuleMax(*l))) return false;
    // Sides and flags are written as the checks go on, so after a false return the cell may be
    // partly filled.
    takeSide(left, leftLink, *l);
    flags |= 0x1;
    box.left = L = l->key;
  } else {
    L = b ? cellRuleMin(*b) : t ? cellRuleMin(*t) : 0;
  }
  if (r) {
    if (cellRuleNegative(*r)) return false;
    takeSide(right, rightLink, *r);
    flags |= 0x2;
    box.right = R = r->key;
  } else {
    R = b ? cellRuleMax(*b) : t ? cellRuleMax(*t) : 0;
  }
  if (t) {
    if (cellRuleNegative(*t)) return false;
    takeSide(top, topLink, *t);
    flags |= 0x4;
    box.top = T = t->key;
  } else {
    T = l ? cellRuleMin(*l) : r ? cellRuleMin(*r) : 0;
  }
  if (b) {
    if (cellRuleNegative(*b)) return false;
    takeSide(bottom, bottomLink, *b);
    flags |= 0x8;
    box.bottom = B = b->key;
  } else {
    B = l ? cellRuleMax(*l) : r ? cellRuleMax(*r) : 0;
  }
  const float w = std::fabs(L - R), h = std::fabs(T - B);
  if (w < 7 || h < 7 || (w > 800 && h > 800)) return false;

  const CellSideTD& across = (flags & 0x8) ? bottom : top;
  if (unsetEdge(box.left)) box.left = MinFloat(across.start, across.end);
  if (unsetEdge(box.right)) box.right = MaxFloat(across.start, across.end);
  const CellSideTD& down = (flags & 0x1) ? left : right;
  if (unsetEdge(box.top)) box.top = MinFloat(down.start, down.end);
  if (unsetEdge(box.bottom)) {
    // With both side rules present the one ending higher up sets the bottom: ends at 300 and 280
    // give 280. A missing rule counts as 0 and leaves the choice to the other.
    const float p = r ? MaxFloat(right.start, right.end) : 0;
    const float q = l ? MaxFloat(left.start, left.end) : 0;
    if (p > 1 && q > 1)
      box.bottom = std::min(p, q);
    else if (p < 0.1f)
      box.bottom = q;
    else if (q < 0.1f)
      box.bottom = p;
  }
  return true;
}

void CPDFCell::copyFrom(const CPDFCell& o) {
  number = o.number;
  spare1 = o.spare1;
  spare2 = o.spare2;
  leftLink = o.leftLink;
  topLink = o.topLink;
  bottomLink = o.bottomLink;
  rightLink = o.rightLink;
  diag1Link = o.diag1Link;
  diag2Link = o.diag2Link;
  left = o.left;
  right = o.right;
  top = o.top;
  bottom = o.bottom;
  diag1 = o.diag1;
  diag2 = o.diag2;
  box = o.box;
  // Bits are only added, so a side this cell already had stays flagged even if the other cell
  // lacks it.
  flags |= o.flags;
}

RectTD CPDFCell::getRect() const {
  return RectTD{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
                std::max(box.top, box.bottom)};
}

}  // namespace LAYOUTSCAN
