// Loading a content stream into render operators: q/Q nesting with the clipping
// rectangle, paths and paintings (merged where the result is the same), clips that
// guard nothing dropped, forms inlined or grouped, marked content.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <set>

#include "drawout/render_error.h"
#include "fpbase/scope_guard.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "pdf_image.h"
#include "pdf_pattern.h"
#include "pdf_shading.h"
#include "pdf_text.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfshading.h"
#include "pdf_operators.h"
#include "pdf_util.h"
#include "pdfcore/qxpdfcontent.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdfform.h"
#include "pdfcore/qxpdfpage.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

namespace {

std::string nameOf(const QXPDFOperator* op) { return op->getOperator().toString(); }

// Null when the operator is of another type, so the callers can chain these casts in if/else and
// fall through to the next type.
template <class T>
const T* as(const QXPDFOperator* op) {
  return op->isA(T::getStaticTypeID()) ? static_cast<const T*>(op) : nullptr;
}

// The content's current path as elements, with stray moves and closes left out.
void buildPath(const std::vector<QXPtr<QXPDFOperator>>& path, PdfRenderPath& out) {
  PdfPath& el = out.elements;
  // Set once a move with an infinite coordinate was dropped; until the next finite move or
  // rectangle the segments are skipped too, or they would be joined to the end of an earlier
  // subpath.
  bool pointless = false;
  for (const auto& p : path) {
    const QXPDFOperator* op = p.get();
    PdfPathElement::Kind kind;
    float v[6];
    if (auto* m = as<QXPDFOperatorMove>(op)) {
      kind = PdfPathElement::M, v[0] = m->getPoint().x, v[1] = m->getPoint().y;
    } else if (auto* l = as<QXPDFOperatorLine>(op)) {
      kind = PdfPathElement::L, v[0] = l->getPoint().x, v[1] = l->getPoint().y;
    } else if (auto* c = as<QXPDFOperatorBezier1>(op)) {
      kind = PdfPathElement::C;
      v[0] = c->getPoint1().x, v[1] = c->getPoint1().y, v[2] = c->getPoint2().x, v[3] = c->getPoint2().y;
      v[4] = c->getPoint3().x, v[5] = c->getPoint3().y;
    } else if (auto* b = as<QXPDFOperatorBezier2>(op)) {
      kind = PdfPathElement::V;
      v[0] = b->getPoint2().x, v[1] = b->getPoint2().y, v[2] = b->getPoint3().x, v[3] = b->getPoint3().y;
    } else if (auto* y = as<QXPDFOperatorBezier3>(op)) {
      kind = PdfPathElement::Y;
      v[0] = y->getPoint1().x, v[1] = y->getPoint1().y, v[2] = y->getPoint3().x, v[3] = y->getPoint3().y;
    } else if (as<QXPDFOperatorCloseSubpath>(op)) {
      kind = PdfPathElement::H;
    } else if (auto* r = as<QXPDFOperatorRectangle>(op)) {
      const float x = r->getPoint().x, yy = r->getPoint().y;
      // A rectangle is kept as two opposite corners, not as origin and size: 10 20 30 -5 re is
      // stored as 10, 20, 40, 15. The corners are not sorted, so readers of an RE element must
      // allow for the second being the smaller.
      kind = PdfPathElement::RE, v[0] = x, v[1] = yy, v[2] = x + r->getSize().width, v[3] = yy + r->getSize().height;
    } else {
      continue;
    }
    // A number past the float range reads as infinite: its segment is left out, so that no
    // device is handed a point it cannot place.
    const size_t count = kind == PdfPathElement::H ? 0 : kind == PdfPathElement::C ? 6
                         : kind == PdfPathElement::M || kind == PdfPathElement::L ? 2 : 4;
    // For a close the count is 0 and the test passes without reading v, which is unset in that
    // case. A rectangle whose corner overflows in the additions above is left out here as well.
    if (!std::all_of(v, v + count, [](float f) { return std::isfinite(f); })) {
      // Without its move, what follows has no point to start from until the next one.
      if (kind == PdfPathElement::M) pointless = true;
      continue;
    }
    // A rectangle brings its own starting point, so it ends the skipping just as a move does.
    if (kind == PdfPathElement::M || kind == PdfPathElement::RE) pointless = false;
    else if (pointless) continue;
    // A move that is still last in the list has drawn nothing: a close after it is dropped, and a
    // further move or a rectangle replaces it. So m m l h comes out as M L H.
    if (!el.empty() && el.backKind() == PdfPathElement::M) {
      if (kind == PdfPathElement::H) continue;
      if (kind == PdfPathElement::M || kind == PdfPathElement::RE) el.popBack();
    }
    el.push(kind, v);
  }
  while (!el.empty() && el.backKind() == PdfPathElement::M) el.popBack();
}

// m l l l of an axis-parallel rectangle, closed as the painting or clip allows, becomes one re.
void makeRectangle(PdfRenderPath& path, bool clip) {
  PdfPath& el = path.elements;
  // The shapes that can match are a move and three lines, then optionally a line back to the start
  // and a close, hence four to six elements.
  if (el.size() < 4 || el.size() > 6 || el.kind(0) != PdfPathElement::M) return;
  for (size_t i = 1; i < 4; ++i)
    if (el.kind(i) != PdfPathElement::L) return;
  // m and l carry two coordinates each: the first four elements' points lie in a row.
  const float* pts = el.coordinates();
  float x[4], y[4];
  for (int i = 0; i < 4; ++i) x[i] = pts[2 * i], y[i] = pts[2 * i + 1];
  // The sides must be exactly parallel to the axes, with no tolerance. The corners (0,0) (10,0)
  // (10,5) (0,5) match hFirst; the same rectangle begun along its vertical side matches vFirst.
  const bool hFirst = y[0] == y[1] && x[1] == x[2] && y[2] == y[3] && x[3] == x[0];
  const bool vFirst = x[0] == x[1] && y[1] == y[2] && x[2] == x[3] && y[3] == y[0];
  if (!hFirst && !vFirst) return;
  // The index into pts holds because the elements before i are a move and lines with two
  // coordinates each; the kind is tested first, so a close, which has no coordinates, is not read.
  auto backToStart = [&](size_t i) {
    return el.kind(i) == PdfPathElement::L && pts[2 * i] == x[0] && pts[2 * i + 1] == y[0];
  };
  bool ok = false;
  const size_t n = el.size();
  // A clip must be closed in the stream, by a close or by a line back to the start. For a painting
  // the three lines alone will do, since filling closes an open subpath itself; that is why
  // makePainting asks for this on f and f* but not on strokes.
  if (clip) {
    ok = (n == 5 && (el.kind(4) == PdfPathElement::H || backToStart(4))) ||
         (n == 6 && backToStart(4) && el.kind(5) == PdfPathElement::H);
  } else {
    ok = n == 4 || (n == 5 && (el.kind(4) == PdfPathElement::H || backToStart(4)));
  }
  if (!ok) return;
  // Corners 0 and 2 lie diagonally opposite. They are passed from the copies in x and y, because
  // pts points into the very elements being replaced.
  el.assign(PdfPathElement::RE, {x[0], y[0], x[2], y[2]});
}

// Regions at ten units a point, for the test whether a clip contains a fill.
class RegionMaker {
public:
  ~RegionMaker() {
    if (m_dc) DeleteDC(m_dc);
  }
  // The caller owns the region returned and must delete it; null means that it could not be made.
  HRGN make(const PdfRenderPath& path) {
    // Coordinates are rounded to a tenth of a unit, so 12.34 becomes 123.
    auto r10 = [](float v) { return int(std::lround(double(v) * 10)); };
    if (path.isSingleRect()) {
      // A single rectangle needs no device context. Its corners may be stored in either order, so
      // they are sorted here.
      const float* p = path.elements.points(0);
      return CreateRectRgn(std::min(r10(p[0]), r10(p[2])), std::min(r10(p[1]), r10(p[3])),
                           std::max(r10(p[0]), r10(p[2])), std::max(r10(p[1]), r10(p[3])));
    }
    // The device context is created at the first path that is not a plain rectangle, then kept for
    // later calls until the destructor deletes it.
    if (!m_dc) m_dc = CreateCompatibleDC(nullptr);
    if (!m_dc) return nullptr;
    // The operator's name decides the fill rule: the starred forms use even-odd, the others
    // nonzero winding. PathToRegion takes the rule from the device context, so it must be set
    // before the conversion.
    const bool evenOdd = path.named("B*") || path.named("b*") || path.named("f*") || path.named("W*");
    SetPolyFillMode(m_dc, evenOdd ? ALTERNATE : WINDING);
    BeginPath(m_dc);
    // The point last placed by a move, line or curve, in tenths. V needs it because that curve's
    // first control point is not among its operands.
    int cx = 0, cy = 0;
    path.elements.forEach([&](PdfPathElement::Kind kind, const float* p) {
      switch (kind) {
        case PdfPathElement::M:
          MoveToEx(m_dc, cx = r10(p[0]), cy = r10(p[1]), nullptr);
          break;
        case PdfPathElement::L:
          LineTo(m_dc, cx = r10(p[0]), cy = r10(p[1]));
          break;
        case PdfPathElement::C:
        case PdfPathElement::V:
        case PdfPathElement::Y: {
          POINT b[3];
          if (kind == PdfPathElement::C) {
            b[0] = {r10(p[0]), r10(p[1])}, b[1] = {r10(p[2]), r10(p[3])}, b[2] = {r10(p[4]), r10(p[5])};
          } else if (kind == PdfPathElement::V) {
            b[0] = {cx, cy}, b[1] = {r10(p[0]), r10(p[1])}, b[2] = {r10(p[2]), r10(p[3])};
          } else {
            // In a Y curve the second control point coincides with the end point, so the last two
            // entries are equal.
            b[0] = {r10(p[0]), r10(p[1])}, b[1] = {r10(p[2]), r10(p[3])}, b[2] = b[1];
          }
          PolyBezierTo(m_dc, b, 3);
          cx = b[2].x, cy = b[2].y;
          break;
        }
        case PdfPathElement::H:
          CloseFigure(m_dc);
          break;
        case PdfPathElement::RE:
          Rectangle(m_dc, r10(p[0]), r10(p[1]), r10(p[2]), r10(p[3]));
          break;
      }
    });
    EndPath(m_dc);
    return PathToRegion(m_dc);
  }

private:
  HDC m_dc = nullptr;
};

// Whether the clip's region holds the whole of the fill's.
bool clipContains(RegionMaker& regions, const PdfRenderPath& clip, const PdfRenderPath& fill) {
  // Both regions are made by the same rounding, so an overhang that disappears in it does not
  // count. If either region cannot be made the answer is false and the caller keeps the clip.
  HRGN c = regions.make(clip), f = regions.make(fill);
  bool contains = false;
  if (c && f) {
    // CombineRgn writes into a region that must already exist, hence the empty one as destination.
    HRGN rest = CreateRectRgn(0, 0, 0, 0);
    // What is left of the fill once the clip is taken away decides: a fill of 10 by 10 inside a
    // clip of 20 by 20 leaves nothing, which is NULLREGION.
    contains = CombineRgn(rest, f, c, RGN_DIFF) == NULLREGION;
    DeleteObject(reinterpret_cast<HGDIOBJ>(rest));
  }
  if (c) DeleteObject(reinterpret_cast<HGDIOBJ>(c));
  if (f) DeleteObject(reinterpret_cast<HGDIOBJ>(f));
  return contains;
}

// Dashed strokes are refused even when their dashes agree: in one joined path the strokes must
// look just as they did apart, and the dash arrays are not compared here. Colours are compared by
// their RGB values.
bool sameStroke(const PdfPaintStyle& p, const PdfPaintStyle& n) {
  return p.strokeAlpha == n.strokeAlpha && p.strokeColour.getRGB() == n.strokeColour.getRGB() &&
         p.lineCap == n.lineCap && p.lineJoin == n.lineJoin && p.miterLimit == n.miterLimit &&
         p.lineWidth == n.lineWidth && p.dash.empty() && n.dash.empty();
}

}  // namespace

// Whether N was merged into P.
bool mergePainting(PdfRenderPainting& p, const PdfRenderPainting& n, PdfPathBounds* bounds) {
  // Both paintings must use the same operator, so the later tests of p.strokes() and p.fills()
  // speak for both. A path that has passed 100 elements takes no more, which bounds the size of a
  // merged path.
  if (p.name != n.name || p.hasBlending() || n.hasBlending() || p.elements.size() > 100) return false;
  const PdfPaintStyle &ps = p.style(), &ns = n.style();
  // A side that is fully transparent in both paintings puts down no paint, so for the overlap test
  // and the margins below it counts as absent.
  const bool strokes = p.strokes() && (ps.strokeAlpha != 0 || ns.strokeAlpha != 0);
  const bool fills = p.fills() && (ps.fillAlpha != 0 || ns.fillAlpha != 0);
  if (p.strokes() && (!sameStroke(ps, ns) || ps.strokePattern.get() != ns.strokePattern.get())) return false;
  if (p.fills() && ps.fillPattern.get() != ns.fillPattern.get()) return false;
  if (p.fills() && (ps.fillAlpha != ns.fillAlpha || ps.fillColour.getRGB() != ns.fillColour.getRGB())) return false;
  PdfPathBounds own;
  // A caller that merges a whole row keeps the bounds between calls, so that the growing path need
  // not be measured again each time. Without them they are worked out from p's elements.
  if (!bounds) {
    p.elements.extendBounds(own.running, own.first);
    bounds = &own;
  }
  const PdfBox pb = bounds->box(), nb = n.getBoundingBox();
  const PdfBox overlap{std::max(pb.x1, nb.x1), std::max(pb.y1, nb.y1), std::min(pb.x2, nb.x2),
                       std::min(pb.y2, nb.y2)};
  // Overlapping fills cannot share one path: the fill rule could open a hole, or translucent paint
  // would be laid once where it was laid twice.
  if (fills && !overlap.isEmpty()) {
    if (strokes || !p.isSingleRect() || !n.isSingleRect()) return false;
    // Two rectangles are joined when they have the same extent on one axis, so that their union is
    // a rectangle again. 0,0–10,5 and 5,0–15,5 share the bottom 0 and the height 5, and give
    // 0,0–15,5.
    if (!((pb.x1 == nb.x1 && pb.x2 - pb.x1 == nb.x2 - nb.x1) || (pb.y1 == nb.y1 && pb.y2 - pb.y1 == nb.y2 - nb.y1)))
      return false;
    const PdfBox u = pb.unite(nb);
    p.elements.assign(PdfPathElement::RE, {u.x1, u.y1, u.x2, u.y2});
    p.box = u.enlarged(1);
    *bounds = PdfPathBounds();
    // The elements were replaced, not extended, so the bounds start afresh from the new rectangle.
    p.elements.extendBounds(bounds->running, bounds->first);
    return true;
  }
  p.elements.append(n.elements);
  // The bounds must follow the longer path, because the next merge relies on them. pb was taken
  // before this and still describes p alone.
  n.elements.extendBounds(bounds->running, bounds->first);
  // The margins are added to the bare path bounds and not to p.box, so they do not pile up over
  // repeated merges. A stroke of width 4 adds 3 units on each side, and a fill adds 1.
  auto grow = [&](PdfBox b) {
    if (fills) b = b.enlarged(1);
    if (strokes) b = b.enlarged(ps.lineWidth / 2 + 1);
    return b;
  };
  p.box = grow(pb).unite(grow(nb));
  return true;
}

// The state's colour; its initial colour comes unset and is PDF's initial black.
QXColor pdfColourOf(const QXPtr<QXPDFColor>& c) {
  if (!c || c->isTransparent()) return QXColor(0, 0, 0);
  return QXColor(*c);
}

// The colour an uncoloured pattern is painted in.
QXColor pdfUnderlyingColourOf(const QXPtr<QXPDFColor>& c) {
  // A missing colour, one that is not a pattern colour, or a pattern colour without an underlying
  // one gives black.
  if (c && c->isA(QXPDFColorPattern::getStaticTypeID()))
    if (const QXPDFColor* u = static_cast<const QXPDFColorPattern*>(c.get())->getUnderlying())
      return u->isTransparent() ? QXColor(0, 0, 0) : QXColor(*u);
  return QXColor(0, 0, 0);
}

// Works out the paint of one side, stroke or fill. The results are written only where the state
// decides them: colour stays as the caller set it for a coloured pattern, and alpha stays when the
// state has its alpha source flag set.
void pdfSidePaint(const QXPDFGraphicState& gs, bool stroke, PdfRenderer* player, int depth, QXPtr<PdfPattern>& pattern,
                  QXColor& colour, float& alpha) {
  const QXPtr<QXPDFColor>& c = stroke ? gs.getColor().stroke : gs.getColor().nonstroke;
  if ((stroke ? gs.getColorSpace().stroke : gs.getColorSpace().nonstroke).getFamily() == QXPDFName(QXPDFN_Pattern)) {
    // findPattern may load the pattern's cell on first use, and depth lets it stop patterns nested
    // too deeply. If it yields nothing the side gets alpha 0 and so paints nothing, instead of
    // falling back to a solid colour.
    pattern = player ? player->findPattern(c.get(), depth) : nullptr;
    if (!pattern) {
      alpha = 0;
      return;
    }
    if (!pattern->isColored()) colour = pdfUnderlyingColourOf(c);
  } else {
    colour = pdfColourOf(c);
  }
  if (!gs.isAlphaSource()) alpha = stroke ? gs.getAlphaConstant().stroke : gs.getAlphaConstant().nonstroke;
}

namespace {


// A painting from the painting operator and the state in force.
QXPtr<PdfRenderPainting> makePainting(const std::string& opName, QXPDFContent* content, PdfRenderer* player,
                                      int depth) {
  // The order below matters: the path is closed and simplified first, then measured, then given
  // its paints, and the box comes from the final path.
  QXPtr<PdfRenderPainting> p = new PdfRenderPainting;
  PdfPaintStyle& st = p->editStyle();
  // F is the older spelling of f. Under one name the tests for f cover it, and mergePainting,
  // which compares names, can join the two.
  p->name = opName == "F" ? "f" : opName;
  const auto& path = content->getPath();
  buildPath(path, *p);
  QXPDFGraphicState gs = content->getGraphicState();
  // A cap or join outside 0 to 2 is replaced by 0, so a cap of 7 becomes a butt cap.
  st.lineCap = gs.getLineCap() >= 0 && gs.getLineCap() <= 2 ? gs.getLineCap() : 0;
  st.lineJoin = gs.getLineJoin() >= 0 && gs.getLineJoin() <= 2 ? gs.getLineJoin() : 0;
  st.miterLimit = gs.getMiterLimit();
  st.lineWidth = gs.getLineWidth();
  st.dash = gs.getDashPattern().getDashArray();
  st.dashPhase = gs.getDashPattern().phase;
  if (!gs.getBlendMode().empty() && !(gs.getBlendMode().back() == QXPDFName()))
    st.blendMode = gs.getBlendMode().back().toString();
  st.transparencyCS = player->getBlendingCS();
  // This may load a whole form, with depth passed on so that nesting stays bounded.
  st.softMask = player->makeSoftMask(gs, depth);
  st.hasSoftMask = st.softMask;
  // These three operators close the last subpath before painting. The close is written into the
  // elements here, unless there is one already.
  if (p->named("b") || p->named("b*") || p->named("s")) {
    // The content's own path is looked at, not the elements, since buildPath has already removed a
    // trailing move from those. After such a move there is nothing to close, so the operator
    // becomes its twin that does not close: b turns into B and s into S.
    const bool endsOpen = !path.empty() && !as<QXPDFOperatorMove>(path.back().get());
    if (endsOpen) {
      if (p->elements.empty() || p->elements.backKind() != PdfPathElement::H) p->elements.push(PdfPathElement::H, {});
    } else {
      p->name = p->named("b") ? "B" : p->named("b*") ? "B*" : "S";
    }
  }
  if (p->named("f") || p->named("f*")) makeRectangle(*p, false);
  const PdfBox pathBox = p->getBoundingBox();
  PdfBox box = pathBox;
  if (p->fills()) {
    pdfSidePaint(gs, false, player, depth, st.fillPattern, st.fillColour, st.fillAlpha);
    // One unit of margin on each side for a fill, the same that mergePainting adds when it works
    // the box out again.
    box = pathBox.enlarged(1);
  } else {
    // The side that the operator does not paint gets alpha 0, so that it counts as putting down
    // nothing.
    st.fillAlpha = 0;
  }
  if (p->strokes()) {
    pdfSidePaint(gs, true, player, depth, st.strokePattern, st.strokeColour, st.strokeAlpha);
    // Half the line width lies outside the path, plus one unit of margin: a width of 4 enlarges
    // the box by 3.
    box = box.unite(pathBox.enlarged(st.lineWidth / 2 + 1));
  } else {
    st.strokeAlpha = 0;
  }
  p->box = box;
  // A straight horizontal or vertical butt line without dashes: a filled rectangle.
  if (p->named("S") && st.lineCap == 0 && std::fabs(st.lineWidth) >= kEpsilon && st.dash.empty() &&
      p->elements.size() == 2 && p->elements.kind(0) == PdfPathElement::M && p->elements.kind(1) == PdfPathElement::L) {
    // Butt caps are required because the other caps reach beyond the end points, and a width near
    // zero stays a stroke because its rectangle would have no area. A line from (10,20) to
    // (110,20) of width 2 becomes the rectangle 10,19–110,21.
    const float* line = p->elements.coordinates();
    const float x0 = line[0], y0 = line[1], x1 = line[2], y1 = line[3];
    const float half = std::fabs(st.lineWidth) / 2;
    PdfBox r;
    bool straight = true;
    if (std::fabs(x0 - x1) < kEpsilon) {
      r = {x0 - half, std::min(y0, y1), x0 + half, std::max(y0, y1)};
    } else if (std::fabs(y0 - y1) < kEpsilon) {
      r = {std::min(x0, x1), y0 - half, std::max(x0, x1), y0 + half};
    } else {
      straight = false;
    }
    if (straight) {
      p->name = "f";
      p->elements.assign(PdfPathElement::RE, {r.x1, r.y1, r.x2, r.y2});
      // The stroke's paint moves over to the fill side, and the stroke side is emptied so that the
      // painting is a plain f from here on and can merge with other fills.
      st.fillColour = st.strokeColour;
      st.fillAlpha = st.strokeAlpha;
      st.fillPattern = st.strokePattern;
      st.strokePattern = nullptr;
      st.strokeAlpha = 0;
      // The box is the rectangle itself, without the margin used above.
      p->box = r;
    }
  }
  return p;
}

// The painting last appended to a list and its path bounds, held so that no other painting
// takes its place; valid while it is the list's last operator with the path it had.
struct LastPainting {
  QXPtr<PdfRenderPainting> painting;
  // The sizes of the path when the bounds were taken; a difference shows that the path was changed
  // elsewhere and the bounds must be taken again.
  size_t elements = 0, coordinates = 0;
  PdfPathBounds bounds;
};

// Either adds p to the list or merges it into the painting at its end. Only the last operator is
// tried, since anything drawn in between could be covered in a different order.
void appendPainting(PdfOperatorList& ops, QXPtr<PdfRenderPainting> p, LastPainting& last) {
  if (!ops.empty() && ops.back()->isA(PdfRenderPainting::getStaticTypeID())) {
    auto* back = static_cast<PdfRenderPainting*>(ops.back().get());
    if (last.painting.get() != back || last.elements != back->elements.size() ||
        last.coordinates != back->elements.coordinateCount()) {
      // Another painting, or a changed path, is at the end of the list: its bounds are measured
      // once in full, and later merges extend them.
      last.painting = back;
      last.bounds = PdfPathBounds();
      back->elements.extendBounds(last.bounds.running, last.bounds.first);
    }
    const bool merged = mergePainting(*back, *p, &last.bounds);
    // Recorded whether or not the merge took place, so that the next call recognises the path as
    // it now stands.
    last.elements = back->elements.size(), last.coordinates = back->elements.coordinateCount();
    if (merged) return;
  }
  ops.push_back(QXPtr<PdfRenderOperator>(p.get()));
}

// The list's last operator if it is a T, else null, also for an empty list. The pointer does not
// keep the operator alive: whoever pops it must take a reference first.
template <class T>
T* last(PdfOperatorList& ops) {
  return !ops.empty() && ops.back()->isA(T::getStaticTypeID()) ? static_cast<T*>(ops.back().get()) : nullptr;
}

bool near(float a, float b) { return std::fabs(a - b) < kEpsilon; }

bool isPlainImage(const PdfRenderOperator* op) {
  return op->isA(PdfRenderImage::getStaticTypeID()) && !op->hasBlending();
}

// save, cm, a plain image, restore at i.
bool repeatGroup(const PdfOperatorList& ops, size_t i) {
  // The end of a form answers to the restore type too, so it is ruled out by name. The bound on i
  // lets callers run up to the end of the list without a check of their own.
  return i + 3 < ops.size() && ops[i]->isA(PdfRenderSave::getStaticTypeID()) &&
         ops[i + 1]->isA(PdfRenderMatrix::getStaticTypeID()) && isPlainImage(ops[i + 2].get()) &&
         ops[i + 3]->isA(PdfRenderRestore::getStaticTypeID()) && !ops[i + 3]->isA(PdfRenderEndForm::getStaticTypeID());
}

}  // namespace

// Looks for a group of save, matrix, image and restore and tries to fold the groups directly after
// it into one. Groups that repeat the same image in the same place are dropped down to the last;
// images that continue a row to the right are gathered in the first image as a repeat count or a
// list.
void optimizeRepeatImage(PdfOperatorList& ops, size_t index, bool pageList) {
  // The index given is that of an image, which stands two places after its save, so the search
  // starts two earlier. It then goes on to the end of the list.
  for (size_t c = index > 2 ? index - 2 : 0; c < ops.size(); ++c) {
    if (!repeatGroup(ops, c)) continue;
    const QXTransMatrix m0 = static_cast<PdfRenderMatrix*>(ops[c + 1].get())->getMatrix();
    auto* i0 = static_cast<PdfRenderImage*>(ops[c + 2].get());
    const size_t h = c + 4;
    size_t l = h;
    bool merged = false;
    for (; repeatGroup(ops, l); l += 4) {
      const QXTransMatrix m1 = static_cast<PdfRenderMatrix*>(ops[l + 1].get())->getMatrix();
      auto* i1 = static_cast<PdfRenderImage*>(ops[l + 2].get());
      if (m1 == m0) {
        // The same image under the same matrix: pure repetition. It is not mixed with a row
        // already begun, as the two cases erase different groups below.
        if (i1->image.get() == i0->image.get() && !merged) continue;
        break;
      }
      // Tiles of a row may differ in position only; another size or direction ends the row.
      if (m1.a != m0.a || m1.b != m0.b || m1.c != m0.c || m1.d != m0.d) break;
      // A row may begin only with the group right after the first one. If repetitions came before
      // it, l has moved past h and the row is not started.
      if (!merged && (!i0->joinsHorizontally || l != h)) break;
      if (!i1->joinsHorizontally) break;
      // The next free tile place to the right, in image space.
      const bool other = i1->image.get() != i0->image.get() || !i0->repeatImages.empty();
      if (other && !pageList) break;
      float x, y;
      // An image fills the unit square, so the n-th place of the row begins at x = n. With matrix
      // 50 0 0 50 100 200, a count of 1 and no others, the next tile must stand at (150, 200).
      m0.transform(float(i0->repeatCount + int(i0->repeatImages.size())), 0, x, y);
      if (!near(m1.e, x) || !near(m1.f, y)) break;
      if (other) {
        i0->repeatImages.push_back(i1->image);
      } else {
        ++i0->repeatCount;
      }
      merged = true;
    }
    if (l == h) continue;
    if (merged) {
      // The first image now stands for the whole row, so the groups after it go.
      ops.erase(ops.begin() + long(h), ops.begin() + long(l));
    } else {
      // For repetitions the last group is the one kept: with groups at 0, 4 and 8 and l at 12,
      // entries 0 to 7 are erased and the survivor moves to c.
      ops.erase(ops.begin() + long(c), ops.begin() + long(l - 4));
    }
  }
}

// Folds an image's own matrix into the matrix operator before it, and merges paintings that have
// come to stand next to each other.
void optimizeImageMatrix(PdfOperatorList& ops) {
  PdfRenderMatrix* matrix = nullptr;
  PdfRenderImage* image = nullptr;
  for (size_t i = 0; i < ops.size(); ++i) {
    PdfRenderOperator* op = ops[i].get();
    if (matrix && (!image || image->hasBlending()) && op->isA(PdfRenderImage::getStaticTypeID())) {
      image = static_cast<PdfRenderImage*>(op);
    } else if (matrix && image && !image->hasBlending() && op->isA(PdfRenderRestore::getStaticTypeID())) {
      // The image's matrix applies first and the operator's after it. The restore that follows
      // ends the reach of the operator, so changing it affects no later drawing; resetting the
      // image's matrix keeps it from being applied twice.
      matrix->setMatrix(QXTransMatrix::multiply(image->matrix, matrix->getMatrix()));
      image->matrix = QXTransMatrix();
      image = nullptr;
    } else {
      image = nullptr;
      matrix = op->isA(PdfRenderMatrix::getStaticTypeID()) ? static_cast<PdfRenderMatrix*>(op) : nullptr;
    }
    if (op->isA(PdfRenderPainting::getStaticTypeID())) {
      auto* p = static_cast<PdfRenderPainting*>(op);
      PdfPathBounds bounds;
      p->elements.extendBounds(bounds.running, bounds.first);
      // i stays put while its followers are taken in, until one refuses. Sharing the bounds over
      // the row saves measuring the growing path for each of them.
      while (i + 1 < ops.size() && ops[i + 1]->isA(PdfRenderPainting::getStaticTypeID()) &&
             mergePainting(*p, *static_cast<PdfRenderPainting*>(ops[i + 1].get()), &bounds))
        ops.erase(ops.begin() + long(i + 1));
    }
  }
}

namespace {

// Runs of image XObjects that abut: the previous image, and where the open run starts.
struct ImageRun {
  QXPtr<PdfRenderImage> previous;
  // Where the previous image stands in the operator list, -1 before the first.
  long previousIndex = -1;
  // The index of the first image of the open run, or -1 when no run is open.
  long start = -1;
  bool pageList = false;  // rows of different images are merged in the page's own list only
};

// Whether two points, each under its own matrix, land on the same place within the tolerance.
bool samePoint(const QXTransMatrix& m, float x, float y, const QXTransMatrix& n, float u, float v) {
  float ax, ay, bx, by;
  m.transform(x, y, ax, ay);
  n.transform(u, v, bx, by);
  return near(ax, bx) && near(ay, by);
}

// Merges the operators from the run's start on, which may shorten the list. Indices taken before
// this call can be out of date afterwards.
void closeImageRun(PdfOperatorList& ops, ImageRun& run) {
  if (run.start >= 0) optimizeRepeatImage(ops, size_t(run.start), run.pageList);
  run.start = -1;
}

// Compares the image with the one before it by the corners of their unit squares under their CTMs.
// It is called before the image is added to the list.
void noteImageRun(PdfOperatorList& ops, PdfRenderImage* image, ImageRun& run) {
  if (PdfRenderImage* prev = run.previous.get()) {
    const QXTransMatrix &c = image->ctm, &p = prev->ctm;
    // The upper edge of this image lies on the lower edge of the previous one: it stands directly
    // below.
    if (samePoint(c, 0, 1, p, 0, 0) && samePoint(c, 1, 1, p, 1, 0)) {
      prev->joinsVertically = image->joinsVertically = true;
    }
    // The left edge of this image lies on the right edge of the previous one. With p at 50 0 0 50
    // 100 200, that holds for c at 50 0 0 50 150 200.
    if (samePoint(c, 0, 1, p, 1, 1) && samePoint(c, 0, 0, p, 1, 0)) {
      prev->joinsHorizontally = image->joinsHorizontally = true;
      if (run.start < 0) run.start = run.previousIndex;
    }
  }
  // An image that does not continue the row ends it, and the groups collected so far are merged
  // before this one is added.
  if (!image->joinsHorizontally) closeImageRun(ops, run);
  run.previous = image;
}

}  // namespace

namespace {

// A number read as float, as the file wrote it: the shortest decimal that reads back as it.
double asWritten(float v) {
  char text[32];
  // The shortest text for the float is read again as a double: 0.1f widened directly would be
  // 0.10000000149, while through "0.1" it becomes the double nearest to 0.1. The later sums of
  // steps then start from the decimal values.
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  double d = v;
  std::from_chars(text, end, d);
  return d;
}

constexpr size_t kMaxBaselineSteps = 64;

// The steps with a matrix's after them; none when it turns or skews the page.
std::shared_ptr<const QelRender::TextBaselineSteps> withMatrix(
    const std::shared_ptr<const QelRender::TextBaselineSteps>& steps, const QXTransMatrix& m) {
  // No steps means that they were given up further out, and that stays so inside. The list is also
  // given up once it is full.
  if (!steps || m.b != 0 || m.c != 0 || steps->steps.size() >= kMaxBaselineSteps) return nullptr;
  // A new list is made instead of extending the old one, which others may still hold, such as the
  // stack of states saved by q.
  auto more = std::make_shared<QelRender::TextBaselineSteps>(*steps);
  // Without turning or skewing, y maps to d·y + f, so these two numbers are the whole step for a
  // baseline.
  more->steps.emplace_back(asWritten(m.d), asWritten(m.f));
  return more;
}

}  // namespace

double PdfRenderer::baselineAsWritten(float y) { return asWritten(y); }

void PdfRenderer::addBaselineStep(const QXTransMatrix& m) {
  if (!m_baselineSteps) return;
  // A matrix that turns or skews, or one too many, switches the steps off. They come back when a Q
  // restores the list saved by its q.
  if (m.b != 0 || m.c != 0 || m_baselineSteps->steps.size() + m_stepsWaiting.size() >= kMaxBaselineSteps) {
    restoreBaselineSteps(nullptr);
    return;
  }
  // Only the raw numbers are noted here; the copy of the list and the conversion to decimals wait
  // for settleBaselineSteps.
  m_stepsWaiting.emplace_back(m.d, m.f);
}

void PdfRenderer::settleBaselineSteps() {
  if (m_stepsWaiting.empty()) return;
  // If the steps have been given up in the meantime, the waiting matrices are simply discarded.
  if (m_baselineSteps) {
    auto more = std::make_shared<QelRender::TextBaselineSteps>(*m_baselineSteps);
    for (const auto& [d, f] : m_stepsWaiting) more->steps.emplace_back(asWritten(d), asWritten(f));
    m_baselineSteps = std::move(more);
  }
  m_stepsWaiting.clear();
}

// Turns the stream into operators appended to ops. Page content, forms, pattern cells and soft
// mask groups come through here, the latter three by way of loadForm or findPattern, which can be
// reached again from within. The result is the lowest fill alpha noted in the loop, or 1 when none
// was noted or there is no content.
float PdfRenderer::loadContents(QXPDFContent* content, PdfOperatorList& ops, const PdfBox& initialClip, int depth) {
  if (!content) return 1.0f;
  // True when this call starts the list from nothing. The preparation at the end then covers the
  // whole list.
  const bool top = ops.empty();
  const size_t waitingBefore = m_textsWaiting.size();
  float result = 1.0f;
  // The current clip as a box, in the coordinates in force at this point of the stream; a zero box
  // stands for no clip. Each cm has to convert it and each Q brings back the saved one.
  PdfBox clip = initialClip;
  std::vector<PdfBox> clipStack;
  int openQ = 0;
  // The matrices as q saved them; the content leaves them as it found them.
  std::vector<std::shared_ptr<const QelRender::TextBaselineSteps>> stepsStack;
  settleBaselineSteps();
  // Runs on every way out of the method, so the caller finds its own steps again even if the
  // loading throws.
  const auto keepSteps = fpbase::onScopeExit([this, steps = m_baselineSteps] { restoreBaselineSteps(steps); });
  // W and W* are only remembered here; the clip is made by the path-painting operator that comes
  // next.
  std::string pendingClip;
  std::vector<int> marked;
  // The number of an MP or DP whose end is still to be written, or 0. Such a point has no closing
  // operator in the stream, so closePoint supplies one.
  int pointNumber = 0;
  RegionMaker regions;
  LastPainting lastPainting;
  // The styles of the paintings made last, shared by the next ones made in the same state.
  std::vector<std::shared_ptr<PdfPaintStyle>> recentStyles;
  ImageRun run;
  run.pageList = &ops == &m_operators;
  auto closePoint = [&] {
    if (pointNumber) ops.push_back(new PdfRenderEndMarkedContent(pointNumber));
    pointNumber = 0;
  };
  try {
    // A Type 3 glyph's procedure is read for its d0 or d1 and its colour operators too.
    const uint32_t asked = m_glyphColours ? 0x1DF1Au : 0x1D91Au;
    while (QXPtr<QXPDFOperator> opPtr = content->nextOperator(asked)) {
      const QXPDFOperator* op = opPtr.get();
      // These are the extra categories that the wider mask asked for. They only report on the
      // glyph and leave no operator in the list; a d0 once seen stays noted.
      if (m_glyphColours && op->checkOperatorCategory(0x600u)) {
        if (op->checkOperatorCategory(0x200u))
          m_glyphColours->d0 = m_glyphColours->d0 || op->getOperator() == QXPDFName(QXPDFN_d0);
        else
          m_glyphColours->setsColour = true;
        continue;
      }
      // Taken and cleared at once, so a clip operator counts for the very next operator handled
      // and not for a later path.
      const std::string clipOp = pendingClip;
      pendingClip.clear();
      if (as<QXPDFOperatorSaveState>(op)) {
        // Drawing ahead happens only between complete groups: with a q or marked content still
        // open, the operators so far would be half of a pair.
        if (openQ == 0 && marked.empty() && !pointNumber && m_drawingDevice) drawWhileLoading(ops);
        ops.push_back(PdfRenderSave::shared());
        clipStack.push_back(clip);
        // Most matrices follow a q: the few before one are settled here, so q keeps only the steps.
        settleBaselineSteps();
        stepsStack.push_back(m_baselineSteps);
        ++openQ;
      } else if (as<QXPDFOperatorRestoreState>(op)) {
        // A Q without its q is ignored, as the stacks below have nothing to give back.
        if (openQ == 0) continue;
        bool removedSave = false;
        // A matrix right before Q acts on nothing. Once it is gone the save may be last in the
        // list, and then the pair is empty and goes too.
        if (last<PdfRenderMatrix>(ops)) ops.pop_back();
        if (last<PdfRenderSave>(ops)) {
          ops.pop_back();
          removedSave = true;
        } else if (PdfRenderPainting* fill = last<PdfRenderPainting>(ops);
                   fill && !fill->empty() && (fill->named("f") || fill->named("f*"))) {
          // The list may hold the only reference, so one is taken before the pop.
          QXPtr<PdfRenderPainting> kept(fill);
          ops.pop_back();
          // The clips are tried from the innermost outwards, until one cuts into the fill. If none
          // is left and the save comes next, the pair is dropped: q, a clip, f, Q shrinks to the f
          // alone.
          while (PdfRenderClip* c = last<PdfRenderClip>(ops)) {
            if (c->empty() || !clipContains(regions, *c, *kept)) break;
            ops.pop_back();
          }
          if (last<PdfRenderSave>(ops)) {
            ops.pop_back();
            removedSave = true;
          }
          // Going through appendPainting again lets the fill merge with a painting from before the
          // q, now that nothing stands between them.
          appendPainting(ops, kept, lastPainting);
        }
        // A restore is written only if its save is still in the list.
        if (!removedSave) ops.push_back(PdfRenderRestore::shared());
        clip = clipStack.back();
        clipStack.pop_back();
        restoreBaselineSteps(std::move(stepsStack.back()));
        stepsStack.pop_back();
        --openQ;
      } else if (auto* cm = as<QXPDFOperatorConcatenateMatrix>(op)) {
        const QXTransMatrix& m = cm->getMatrix();
        ops.push_back(new PdfRenderMatrix(m));
        addBaselineStep(m);
        // The box must be carried into the new coordinates by the inverse matrix: under 2 0 0 2 0
        // 0 a clip of 0,0–100,100 becomes 0,0–50,50. With a matrix that has no inverse it is left
        // as it was.
        if (!clip.isZero()) {
          const double det = double(m.a) * m.d - double(m.b) * m.c;
          if (det != 0 && std::isfinite(det)) {
            const QXTransMatrix inv(float(m.d / det), float(-m.b / det), float(-m.c / det), float(m.a / det),
                                    float((double(m.c) * m.f - double(m.d) * m.e) / det),
                                    float((double(m.b) * m.e - double(m.a) * m.f) / det));
            clip = clip.transformed(inv);
          }
        }
      } else if (op->isClippingPathsOperator()) {
        pendingClip = nameOf(op);
      } else if (op->isPathPaintingOperator()) {
        // With no path there is nothing to paint or to clip by, and a waiting W is dropped with
        // it.
        if (content->getPath().empty()) continue;
        if (!clipOp.empty()) {
          QXPtr<PdfRenderClip> c = new PdfRenderClip;
          c->name = clipOp;
          buildPath(content->getPath(), *c);
          makeRectangle(*c, true);
          if (!c->empty()) {
            c->box = c->getBoundingBox();
            // The tracked clip uses the bounding box of the path, so for other shapes it is larger
            // than the real clip.
            clip = clip.isZero() ? c->box : clip.intersect(c->box);
            ops.push_back(QXPtr<PdfRenderOperator>(c.get()));
          }
        }
        const std::string name = nameOf(op);
        if (name != "n") {
          QXPtr<PdfRenderPainting> p = makePainting(name, content, this, depth);
          if (!p->empty()) {
            p->shareStyle(recentStyles);
            appendPainting(ops, p, lastPainting);
          }
        }
      } else if (auto* fo = as<QXPDFOperatorXObjectForm>(op)) {
        closeImageRun(ops, run);
        QXPDFForm* form = fo->getForm();
        if (checkFormPieceInfo(form)) continue;
        QXPtr<PdfRenderStartForm> start = new PdfRenderStartForm;
        // The same number goes into the end operator below and ties the two together.
        start->number = nextFormNumber();
        PdfBox bbox = PdfBox{form->getBBox().left, form->getBBox().bottom, form->getBBox().right,
                             form->getBBox().top}
                          .normalised();
        // A box of 32767 units or more in width or height is given up for a default one.
        if (bbox.x2 - bbox.x1 >= 32767 || bbox.y2 - bbox.y1 >= 32767) bbox = PdfBox();
        start->bbox = bbox;
        start->matrix = form->getMatrix();
        QXPDFGraphicState gs = content->getGraphicState();
        start->alpha = gs.getAlphaConstant().nonstroke;
        if (!gs.getBlendMode().empty() && !(gs.getBlendMode().back() == QXPDFName()))
          start->blendMode = gs.getBlendMode().back().toString();
        start->transparencyCS = getBlendingCS();
        if (const auto* g = form->getTransparencyGroup()) {
          if (!(g->colorSpaceFamily == QXPDFName())) start->transparencyCS = g->colorSpaceFamily.toString();
          start->isolated = g->isolated;
          start->knockout = g->knockout;
          start->transparencyGroup = true;
        }
        start->softMask = makeSoftMask(gs, depth);
        evalOptionalContent(QXPDFObjectPtr(form->getOCDictionary().get()), start->viewVisible, start->printVisible);
        ops.push_back(QXPtr<PdfRenderOperator>(start.get()));
        float formAlpha = 1;
        {
          // Matrices still waiting belong to the outer content and must be in the list before the
          // form's own matrix is added after them.
          settleBaselineSteps();
          const auto outer = fpbase::onScopeExit(
              [this, steps = exchangeBaselineSteps(withMatrix(m_baselineSteps, start->matrix))] { restoreBaselineSteps(steps); });
          // The children go into a list of their own, so that it can be decided afterwards whether
          // the form stays a group.
          formAlpha = loadForm(form, start->children, content, bbox, depth + 1);
        }
        // Under a soft mask the lowest alpha found inside is applied to the group as a whole: 0.5
        // outside and 0.8 inside give 0.4.
        if (start->softMask) start->alpha *= formAlpha;
        start->modeInside = std::any_of(start->children.begin(), start->children.end(),
                                        [](const QXPtr<PdfRenderOperator>& child) { return child->hasBlendMode(); });
        // A form under Normal at full alpha is drawn in place, unless its group keeps something
        // from the page (an isolated group whose objects blend) or from each other (a knockout group).
        const bool plain =
            start->blendMode == "Normal" && !start->softMask && start->alpha == 1 && !start->isolatedBlending();
        start->knockoutOnly = plain && start->knockout;
        // The children move up between the start and end operators, which stay as markers; the
        // start's own list is emptied so that nothing is drawn twice. A form at alpha 0.5, for
        // one, keeps its children as a group.
        if (bbox.isEmpty() || (plain && !start->knockout)) {
          for (auto& child : start->children) ops.push_back(child);
          start->children.clear();
        }
        ops.push_back(new PdfRenderEndForm(start->number));
      } else if (auto* sh = as<QXPDFOperatorShadingPattern>(op)) {
        QXPtr<PdfShading> shading =
            new PdfShading(sh->getShading(), m_loadingPage ? m_loadingPage->getContext() : nullptr);
        // A shading that cannot be drawn is reported and adds nothing to the list.
        if (!shading->isDrawn()) {
          warningShadingType(sh->getShading() ? int(sh->getShading()->getShadingType()) : 0);
          continue;
        }
        QXPtr<PdfRenderShading> r = new PdfRenderShading;
        r->shading = shading;
        QXPDFGraphicState gs = content->getGraphicState();
        if (!gs.isAlphaSource()) r->alpha = gs.getAlphaConstant().nonstroke;
        const QXTransMatrix& m = gs.getCTM();
        // The largest coefficient of the CTM, but at least 1: 3 0 0 2 gives 3, and 0.5 0 0 0.5
        // gives 1.
        r->scale = std::max(1.0f, std::max(std::max(std::fabs(m.a), std::fabs(m.b)), std::max(std::fabs(m.c), std::fabs(m.d))));
        r->target = clip;
        if (clip.isZero()) {
          // No clip of its own: the page box in the content's space.
          const double det = double(m.a) * m.d - double(m.b) * m.c;
          if (det != 0 && std::isfinite(det)) {
            const QXTransMatrix inv(float(m.d / det), float(-m.b / det), float(-m.c / det), float(m.a / det),
                                    float((double(m.c) * m.f - double(m.d) * m.e) / det),
                                    float((double(m.b) * m.e - double(m.a) * m.f) / det));
            r->target = m_pageBox.transformed(inv);
          }
        }
        if (!gs.getBlendMode().empty() && !(gs.getBlendMode().back() == QXPDFName()))
          r->blendMode = gs.getBlendMode().back().toString();
        r->transparencyCS = getBlendingCS();
        r->softMask = makeSoftMask(gs, depth);
        ops.push_back(QXPtr<PdfRenderOperator>(r.get()));
      } else if (auto* ii = as<QXPDFOperatorInlineImageData>(op)) {
        QXPtr<PdfRenderImage> image = PdfRenderImage::fromInline(ii, content, this);
        if (image->image) ops.push_back(QXPtr<PdfRenderOperator>(image.get()));
      } else if (auto* io = as<QXPDFOperatorXObjectImage>(op)) {
        QXPtr<PdfRenderImage> image = PdfRenderImage::fromXObject(io, content, this);
        if (image->image) {
          // The order counts: this call may close a run and erase operators, so the image is added
          // after it and the index taken last.
          noteImageRun(ops, image, run);
          ops.push_back(QXPtr<PdfRenderOperator>(image.get()));
          run.previousIndex = long(ops.size()) - 1;
        }
      } else if (op->isTextShowingOperator()) {
        loadText(ops, op, content, m_lib, this, depth);
      } else if (op->isMarkedContentOperator()) {
        closePoint();
        if (as<QXPDFOperatorEndMarkedContent>(op)) {
          // An end without a beginning is ignored, so the list stays paired.
          if (marked.empty()) continue;
          ops.push_back(new PdfRenderEndMarkedContent(marked.back()));
          marked.pop_back();
        } else {
          // The position in the list plus one. On the page's list the operators already let go are
          // counted in: with 10 gone and 3 present the number is 14.
          const int number = int(ops.size() + (&ops == &m_operators ? m_operatorsLetGo : 0)) + 1;
          const std::string keyword = nameOf(op);
          // Content is visible on screen and in print unless it is tagged OC and its optional
          // content says otherwise.
          bool screen = true, print = true;
          if (auto* bdc = as<QXPDFOperatorBeginMarkedContentProperty>(op);
              bdc && bdc->getTag() == QXName("OC"))
            evalOptionalContent(QXPDFObjectPtr(bdc->getPropertyDictionary().get()), screen, print);
          ops.push_back(new PdfRenderStartMarkedContent(number, keyword, screen, print));
          if (keyword == "MP" || keyword == "DP") {
            // A point is kept off the stack of open sequences, because a later EMC would otherwise
            // close it in place of its real partner.
            pointNumber = number;
          } else {
            marked.push_back(number);
          }
        }
      }
      // The lowest constant fill alpha of the drawings.
      if (op->checkOperatorCategory(0xF908u) && !op->checkOperatorCategory(0x8000u)) {
        // Operators that left the loop body early by continue do not reach this and have no say in
        // the result.
        QXPDFGraphicState gs = content->getGraphicState();
        if (!gs.getSoftMask() && gs.isAlphaSource()) result = std::min(result, gs.getAlphaConstant().nonstroke);
      }
    }
  } catch (const QXPDFError& e) {
    // The error is reported and not passed on. What was loaded before it stays in the list, and
    // the steps below complete it.
    UnicodeString text("QXPDF error (");
    text += UnicodeString::fromUTF8(std::to_string(e.getCode()));
    text += u"): ";
    text += e.getMessage();
    text += makeErrorPageNo();
    QelRender::pushError(getFormatter(), QelRender::RENDER_QXPDF_ERROR, text, e.getCode());
  } catch (const std::bad_alloc&) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_QXPDF, UnicodeString(u"Out of memory") + makeErrorPageNo());
  } catch (const QXCommonNS::QXError&) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_QXPDF, UnicodeString(u"System error") + makeErrorPageNo());
  }
  // From here on the list is made whole, after an error too: open points, sequences and saves get
  // their ends, so that whoever plays the list finds it paired.
  closePoint();
  closeImageRun(ops, run);
  // Innermost first, as the sequences were opened.
  while (!marked.empty()) {
    ops.push_back(new PdfRenderEndMarkedContent(marked.back()));
    marked.pop_back();
  }
  for (; openQ > 0; --openQ) ops.push_back(PdfRenderRestore::shared());
  // Repeated draws of one image are dropped wherever they stand, not only inside runs.
  if (top) optimizeRepeatImage(ops, 0, &ops == &m_operators);
  if (top) {
    // The page's own text settles its device fonts when something needs them; another list's
    // (a glyph procedure, a pattern cell, an appearance) has its fonts chosen now, after the
    // earlier texts of the same fonts.
    const bool pageList = &ops == &m_operators;
    if (!pageList && waitingBefore < m_textsWaiting.size()) {
      std::vector<int> fonts;
      for (size_t slot = waitingBefore; slot < m_textsWaiting.size(); ++slot)
        if (const PdfRenderOperator* t = m_textsWaiting[slot].text) {
          const int id = static_cast<const PdfRenderText*>(t)->fontId;
          // Each font is listed once, however many of the new texts use it.
          if (std::find(fonts.begin(), fonts.end(), id) == fonts.end()) fonts.push_back(id);
        }
      chooseTextFontsOf(fonts);
    }
    for (auto& op : ops) {
      // The children of a form drawn in place were already prepared when the form's own list was
      // loaded.
      if (op->isPrepared()) continue;
      if (pageList && op->isA(PdfRenderText::getStaticTypeID())) {
        auto* t = static_cast<PdfRenderText*>(op.get());
        t->prepareLater(this, m_lib);
        if (!t->drawsWithoutDeviceFont()) m_deviceTextOnPage = true;
      } else {
        op->prepare(this, m_lib);
      }
      if (!m_hasBlending && op->hasBlending()) m_hasBlending = true;
    }
  }
  return result;
}

// Returns the pattern for a colour, loading it on first use and storing it under its id. Later
// calls get the same object, which is what lets mergePainting compare patterns by pointer. Null
// makes pdfSidePaint paint nothing.
PdfPattern* PdfRenderer::findPattern(const QXRCObject* colour, int depth) {
  if (!colour || !colour->isA(QXPDFColorPattern::getStaticTypeID()) || !m_loadingPage) return nullptr;
  QXPDFPattern* pattern = static_cast<const QXPDFColorPattern*>(colour)->getPattern<QXPDFPattern>();
  if (!pattern) return nullptr;
  const int key = int(pattern->getId());
  if (PdfPattern* cached = getRenderPattern(key)) return cached;
  const uint32_t where = pattern->getImpl()->position;
  // Forms and patterns share one chain of stream positions, so a pattern whose cell draws a form
  // that uses the same pattern again is also stopped.
  if (depth > kMaxFormDepth || std::find(m_formChain.begin(), m_formChain.end(), where) != m_formChain.end()) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_QXPDF,
                         UnicodeString(u"Pattern nested in itself or too deeply") + makeErrorPageNo());
    return nullptr;
  }
  QXPtr<PdfPattern> made;
  if (pattern->getPatternType() == QXPDFPattern::Tiling) {
    auto* tiling = static_cast<QXPDFPatternTiling*>(pattern);
    QXPtr<PdfTilingPattern> t = new PdfTilingPattern;
    t->paintType = tiling->getPaintType();
    t->tilingType = tiling->getTilingType();
    const QXPDFRect& b = tiling->getBBox();
    t->drawingBox = t->cellBox = PdfBox{b.left, b.bottom, b.right, b.top}.normalised();
    t->xStep = tiling->getXStep();
    t->yStep = tiling->getYStep();
    t->matrix = tiling->getMatrix();
    const QXTransMatrix& m = t->matrix;
    // The scale along each axis comes from a and d, or from c and b when the matrix turns by a
    // right angle, and is 1 when both are zero.
    const float sx = m.a != 0 ? std::fabs(m.a) : m.c != 0 ? std::fabs(m.c) : 1;
    const float sy = m.d != 0 ? std::fabs(m.d) : m.b != 0 ? std::fabs(m.b) : 1;
    // The cell is drawn at its enlarged size and the matrix loses the same factor, so the result
    // on the page is unchanged. With 2 0 0 3 a box of 10 by 10 becomes 20 by 30 and the scale left
    // in the matrix is 1.
    if (sx >= 1 && sy >= 1) {
      PdfBox& d = t->drawingBox;
      d = {d.x1 * sx, d.y1 * sy, d.x2 * sx, d.y2 * sy};
      t->matrix = QXTransMatrix::multiply(QXTransMatrix(1 / sx, 0, 0, 1 / sy, 0, 0), m);
    }
    m_formChain.push_back(where);
    // Whatever is thrown ends here, so the chain is popped in either case and the cell keeps the
    // operators loaded up to then.
    try {
      QXPtr<QXPDFContent> cell = m_loadingPage->beginContent(tiling);
      // The cell is loaded without baseline steps, and the outer ones return at the end of the
      // block.
      const auto outer =
          fpbase::onScopeExit([this, steps = exchangeBaselineSteps(nullptr)] { restoreBaselineSteps(steps); });
      loadContents(cell.get(), t->cell, PdfBox(), depth + 1);
      optimizeImageMatrix(t->cell);
    } catch (...) {
    }
    m_formChain.pop_back();
    made = t.get();
  } else if (pattern->getPatternType() == QXPDFPattern::Shading) {
    auto* sp = static_cast<QXPDFPatternShading*>(pattern);
    QXPtr<PdfShadingPattern> s = new PdfShadingPattern;
    auto* impl = static_cast<QXPDFPatternShadingImpl*>(sp->getImpl());
    s->matrix = impl->matrix;
    if (!impl->graphicState.alphaSource) s->alpha = impl->graphicState.alphaConstant.nonstroke;
    s->shading = new PdfShading(sp->getShading(), m_loadingPage->getContext());
    // The pattern is stored even if its shading is not drawn, so the warning does not come again
    // with each use.
    if (!s->shading->isDrawn()) warningShadingType(sp->getShading() ? int(sp->getShading()->getShadingType()) : 0);
    made = s.get();
  }
  // Another pattern type yields null and nothing is stored for it.
  if (!made) return nullptr;
  made->patternType = int(pattern->getPatternType());
  made->id = key;
  setRenderPattern(key, made.get());
  return made.get();
}

// Builds the mask in force in the given state, with its group loaded as a list of operators. Null
// means that there is no mask, no page being loaded, or no form to draw the mask from.
QXPtr<PdfSoftMask> PdfRenderer::makeSoftMask(QXPDFGraphicState& gs, int depth) {
  QXPtr<QXPDFSoftMask> sm = gs.getSoftMask();
  if (!sm || !m_loadingPage) return nullptr;
  QXPtr<QXPDFForm> form = sm->getTransparency();
  if (!form) return nullptr;
  QXPtr<PdfSoftMask> m = new PdfSoftMask;
  m->subtype = sm->getMethod().toString();
  m->transfer = QXPtr<QXRCObject>(sm->getTransfer().get());
  // The colour space in force applies unless the group names its own. This has to be settled
  // before the backdrop, which is read according to it.
  m->groupCS = m_transparencyCS;
  bool isolated = false, knockout = false;
  if (const auto* g = form->getTransparencyGroup()) {
    if (!(g->colorSpaceFamily == QXPDFName())) m->groupCS = g->colorSpaceFamily.toString();
    isolated = g->isolated, knockout = g->knockout;
  }
  m->isolated = isolated, m->knockout = knockout;
  m->backdrop = QXColor(0, 0, 0);
  // The backdrop is used only if its number of components fits the colour space; otherwise it
  // stays black.
  const std::vector<float>& bc = sm->getBackdrop();
  if (m->groupCS == "DeviceCMYK" && bc.size() == 4) {
    m->backdrop = QXColor(bc[0], bc[1], bc[2], bc[3]);
  } else if (m->groupCS == "DeviceGray" && bc.size() == 1) {
    m->backdrop = QXColor(bc[0]);
  } else if (m->groupCS == "DeviceRGB" && bc.size() == 3) {
    // Components are clamped to 0 to 1 and rounded to 0 to 255, so 0.5 becomes 128.
    auto v = [](float x) { return int(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
    m->backdrop = QXColor(v(bc[0]), v(bc[1]), v(bc[2]));
  }
  const QXPDFRect& b = form->getBBox();
  m->box = PdfBox{b.left, b.bottom, b.right, b.top}.normalised();
  // The mask is placed by the CTM recorded with it, not by the current one. The chain leads from
  // the form's space through that CTM and back by the inverse of the current one: a mask recorded
  // at scale 1 and used at scale 2 gets a factor of 0.5.
  m->matrix = QXTransMatrix::multiply(form->getMatrix(),
                                      QXTransMatrix::multiply(sm->getCTM(), invert(gs.getCTM())));
  const auto outer = fpbase::onScopeExit([this, steps = exchangeBaselineSteps(nullptr)] { restoreBaselineSteps(steps); });
  // The group's lowest alpha, which loadForm returns, is not used for a mask.
  loadForm(form.get(), m->group, nullptr, m->box, depth + 1);
  return m;
}

float PdfRenderer::loadForm(QXPDFForm* form, PdfOperatorList& ops, QXPDFContent* parent, const PdfBox& clip,
                            int depth) {
  if (!form || !m_loadingPage) return 1.0f;
  // A form met again inside itself, or nested beyond the bound, is cut there.
  const uint32_t key = form->getImpl()->position;
  if (depth > kMaxFormDepth || std::find(m_formChain.begin(), m_formChain.end(), key) != m_formChain.end()) {
    QelRender::pushError(getFormatter(), QelRender::RENDER_QXPDF,
                         UnicodeString(u"Form XObject nested in itself or too deeply") + makeErrorPageNo());
    return 1.0f;
  }
  // Both values are put back at the end, so a group colour space holds for this form and what it
  // contains, but not for what follows.
  const std::string savedCS = m_transparencyCS;
  const bool savedNamed = m_transparencyCSNamed;
  float result = 1.0f;
  m_formChain.push_back(key);
  try {
    // The form's content blends in the form's own group colour space.
    if (const auto* g = form->getTransparencyGroup())
      if (!(g->colorSpaceFamily == QXPDFName())) {
        m_transparencyCS = g->colorSpaceFamily.toString();
        m_transparencyCSNamed = true;
      }
    QXPtr<QXPDFContent> content = m_loadingPage->beginContent(form, parent);
    result = loadContents(content.get(), ops, clip, depth);
    // This comes after the merging of repeated images in loadContents, which compares the matrix
    // operators as they were read.
    optimizeImageMatrix(ops);
  } catch (...) {
    // After a failure the form counts as fully opaque, and the operators already loaded stay in
    // the list.
    result = 1.0f;
  }
  // Reached after a failure as well, so each push has its pop; a position left behind would make a
  // later use of the same form look like nesting.
  m_formChain.pop_back();
  m_transparencyCS = savedCS;
  m_transparencyCSNamed = savedNamed;
  return result;
}

}  // namespace QelRender_PDF
