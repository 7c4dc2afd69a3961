// The end of a page's analysis: path parts taken as rules given back to the drawing,
// body objects lying inside others marked, and those written as frames of their own.
#include <sstream>
#include <vector>

#include "analyser.h"
#include "cell.h"
#include "graphic.h"

namespace LAYOUTSCAN {

namespace {

CPDFGraphic* graphicAt(CPDFPage& page, int32_t number) {
  auto it = page.graphicMap.find(number);
  return it == page.graphicMap.end() ? nullptr : static_cast<CPDFGraphic*>(it->second);
}

// The part of a graphic, or none for a negative number or an index past its parts.
PdfPathSegmentTD* partAt(CPDFPage& page, int32_t graphic, int32_t part, CPDFGraphic** owner = nullptr) {
  if (graphic < 0 || part < 0) return nullptr;
  CPDFGraphic* g = graphicAt(page, graphic);
  if (!g || part >= g->segmentCount()) return nullptr;
  if (owner) *owner = g;
  return &g->segmentAt(part);
}

// b.x0 <~ a.x0, a.x1 <~ b.x1, b.y0 <~ a.y0 and a.y1 <~ b.y1.
bool liesInside(const RectTD& a, const RectTD& b) {
  return CPDFObj::LessOrNear(&b.x1, &a.x1) && CPDFObj::LessOrNear(&a.x2, &b.x2) && CPDFObj::LessOrNear(&b.y1, &a.y1) &&
         CPDFObj::LessOrNear(&a.y2, &b.y2);
}

}  // namespace

bool CPDFPage::releasePathPart(int32_t graphic, int32_t part) {
  PdfPathSegmentTD* s = partAt(*this, graphic, part);
  if (!s) return false;
  s->flags = (s->flags & ~0x1000) | 0x100;
  return true;
}

bool CPDFPage::releaseClaimedPathPart(int32_t graphic, int32_t part) {
  CPDFGraphic* g = nullptr;
  PdfPathSegmentTD* s = partAt(*this, graphic, part, &g);
  if (!s) return false;
  if (s->flags >= 4096) {
    s->flags = (s->flags & ~0x1000) | 0x100;
  } else {
    if (s->flags > 255) s->flags &= 0xFF;
    g->flags &= ~0x100u;
  }
  return true;
}

bool CPDFPage::releaseRuleParts() {
  const int32_t graphics = static_cast<int32_t>(graphicMap.size());
  auto everyPart = [&](int32_t g, bool (CPDFPage::*op)(int32_t, int32_t)) {
    const int32_t parts = graphicAt(*this, g)->segmentCount();
    for (int32_t p = 0; p < parts; ++p) (this->*op)(g, p);
  };
  if (objectMap.empty()) {
    for (int32_t g = 0; g < graphics && graphicAt(*this, g); ++g) everyPart(g, &CPDFPage::releaseClaimedPathPart);
    return true;
  }
  // The sides of cells no table took.
  for (const PositionedTD& e : cellPositions) {
    const auto* c = dynamic_cast<const CPDFCell*>(e.object);
    if (!c || (c->flags & 0x200)) continue;
    const RuleLinkTD* links[6] = {&c->leftLink, &c->rightLink, &c->topLink, &c->bottomLink, &c->diag1Link, &c->diag2Link};
    for (int k = 0; k < 6; ++k)
      if (c->flags & (1u << k)) releasePathPart(links[k]->graphic, links[k]->part);
  }
  // A graphic inside a body object stays taken; one apart from all of them is drawn.
  for (int32_t g = 0; g < graphics; ++g) {
    CPDFGraphic* G = graphicAt(*this, g);
    if (!G) break;
    RectTD R = G->rect;
    R.x2 -= (R.x2 - R.x1) / 20;
    R.y2 -= (R.y2 - R.y1) / 20;
    bool enclosed = false;
    size_t apart = 0;
    for (const auto& [n, o] : objectMap) {
      if (!o || (o->flags & 0x8000)) continue;
      if (o->containsRect(R.x1, R.y1, R.x2, R.y2)) {
        everyPart(g, &CPDFPage::markPathPart);
        enclosed = true;
        break;
      }
      if (o->isApartFrom(R.x1, R.y1, R.x2, R.y2)) ++apart;
    }
    if (!enclosed && apart == objectMap.size()) everyPart(g, &CPDFPage::releaseClaimedPathPart);
  }
  return true;
}

bool CPDFPage::markNestedObjects() {
  for (const auto& [n, o] : objectMap)
    if (!o) return false;
  const bool all = owner && (owner->options & kOptKeepNumbering);
  for (auto& [n, A] : objectMap) {
    if (A->flags & 0xB000) continue;
    if (all || directionBalance < 0) {
      A->flags |= 0x2000;
      continue;
    }
    for (auto& [m, B] : objectMap) {
      if (B == A || (B->flags & 0x3000)) continue;
      if (liesInside(A->rect, B->rect)) {
        A->flags |= 0x2000;
        break;
      }
      if (liesInside(B->rect, A->rect)) B->flags |= 0x2000;
    }
  }
  return true;
}

bool CLayoutscan::writeShape(CPDFPara& object) {
  auto* table = dynamic_cast<CPDFTable*>(&object);
  if (!table) return writeParagraphBlock(object) && shapeFile_.good();
  std::ostringstream out;
  for (const auto& [n, o] : page_.objectMap)
    if (o == &object) page_.tableWritten = n;
  if (!table->writeTable(out, &page_, true)) return false;
  return writeShapeBlock(out.str());
}

bool CLayoutscan::writeDrawnObjects() {
  for (auto& [n, o] : page_.objectMap) {
    if (!o || !(o->flags & 0x2000) || (o->flags & 0x8000)) continue;
    auto* t = dynamic_cast<CPDFTable*>(o);
    // A paragraph without lines has nothing to show: no node, no record.
    if (!t && o->lineNumbers.empty()) {
      o->flags |= 0x1000;
      continue;
    }
    if (!newListNode()) return false;
    if (t) fillTableNode(*lastNode(), *t);
    else fillParagraphNode(*lastNode(), *o);
    if (!writeShape(*o)) return false;
    o->flags |= 0x1000;
    page_.shapeIds.insert(nextObjectId++);
  }
  return true;
}

}  // namespace LAYOUTSCAN
