// The borders of an area: diagonals, the four sides, and each side in its style.
#include <algorithm>
#include <cmath>

#include "area_painter.h"
#include "geometry_constants.h"

namespace QelRender {

namespace {

using BorderPoints = RenderDevice::BorderPoints;
using BorderInfo = RenderDevice::BorderInfo;
using QelCommon::QLSide;

// The setters keep a dash pattern running around the box.
void setStyle(BorderInfo& info, const QXName& style) {
  if (style != info.style) info.dashOffset = QXLength(0.0f);
  info.style = style;
}
void setColor(BorderInfo& info, const QXColor& color) {
  if (color != info.color) info.dashOffset = QXLength(0.0f);
  info.color = color;
}
void setSide(BorderInfo& info, const QXName& side) {
  // The offset survives just the step to the next side clockwise, left to top included as (3 + 1)
  // & 3 is 0. After a skipped side, as from top to bottom, or with no side set yet, it restarts.
  const int cur = sideIndex(info.side), next = sideIndex(side);
  if (cur < 0 || next != ((cur + 1) & 3)) info.dashOffset = QXLength(0.0f);
  info.side = side;
}
// Each call moves the old end radius to the start, so a side needs two calls, start corner first.
// Radii are held to half the border box: 30 by 30 in a box 100 by 40 becomes 30 by 20.
void setRadius(BorderInfo& info, const QXSizeT& r) {
  info.startRadius = info.endRadius;
  const float hw = (info.borderBox.right - info.borderBox.left) / 2;
  const float hh = (info.borderBox.bottom - info.borderBox.top) / 2;
  info.endRadius = QXSizeT(std::min<float>(r.width, hw), std::min<float>(r.height, hh));
}

QXPointT lerp(const QXPointT& a, const QXPointT& b, float f) {
  return QXPointT(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f);
}

bool isHorizontal(const QXName& side) {
  const int i = sideIndex(side);
  return i == 0 || i == 2 || i < 0;
}

}  // namespace

// Diagonals come first, under a clip of their own, then the visible sides clockwise from the top.
// The sides share one info, which carries the dash offset from side to side.
void AreaPainter::paintBorders(const Area* area) {
  const QXRectT bb = area->getBorderRect();
  const QLBorder* border = area->getBorder();
  if (!m_device->isVisible(bb) || !border || isEmptyRect(bb)) return;
  const QXRectT pad = area->getPaddingRect();
  // Diagonals.
  bool drewDiagonal = false;
  for (int dir = 2; dir <= 3; ++dir) {
    const UnicodeString& style = border->getDiagonalBorderStyle(dir).toString();
    const QXLength W = border->getDiagonalBorderWidth(dir);
    const QXColor color = border->getDiagonalBorderColor(dir);
    if (style == u"none" || style == u"hidden" || style.isEmpty() || W.getPoints() == 0 || color.isTransparent())
      continue;
    if (!drewDiagonal) {
      m_device->saveDevice(false);
      m_device->clipBorderPath(bb, pad, border, 1.0f);
      drewDiagonal = true;
    }
    // The first diagonal changes the transform, so it needs a save of its own before the second is
    // laid out; the second is undone by the outer restore.
    if (dir == 2) m_device->saveDevice(false);
    const float w = pad.right - pad.left, h = pad.bottom - pad.top;
    const float D = std::sqrt(w * w + h * h);
    // An empty padding box has no direction, and w / D would divide by zero. The save of the first
    // diagonal has to be undone here too, as continue skips the restore below.
    if (!(D > 0)) {
      if (dir == 2) m_device->restoreDevice(false);
      continue;
    }
    // Turns the x axis along the diagonal. Direction 2 runs from the top left to the bottom right,
    // 3 from the top right to the bottom left at negative x. A box 30 by 40 has D 50, so w / D is
    // 0.6 and h / D is 0.8.
    const QXTransMatrix m = dir == 2 ? QXTransMatrix(w / D, h / D, -h / D, w / D, pad.left, pad.top)
                                     : QXTransMatrix(w / D, -h / D, h / D, w / D, pad.right, pad.top);
    m_device->transform(m);
    const float hw = W / 2;
    BorderPoints pts = dir == 2 ? BorderPoints({0.0f, -hw}, {D, -hw}, {D, hw}, {0.0f, hw})
                                : BorderPoints({0.0f, hw}, {-D, hw}, {-D, -hw}, {0.0f, -hw});
    BorderInfo info(border->getDiagonalBorderStyle(dir), color, sideName(dir == 2 ? 0 : 2));
    // The padding box's top-left corner in the diagonal's frame: no side clip.
    const float ix = pad.left - m.e, iy = pad.top - m.f;
    info.clipPoints.push_back(QXPointT(m.a * ix + m.b * iy, m.c * ix + m.d * iy));
    paintBorderSide(pts, info);
    if (dir == 2) m_device->restoreDevice(false);
  }
  if (drewDiagonal) {
    m_device->endClipBorderPath();
    m_device->restoreDevice(false);
  }
  // Sides.
  QelEngine::QLBorderInfo sides[4] = {{border, QLSide(QelCommon::SIDE_TOP)}, {border, QLSide(QelCommon::SIDE_RIGHT)},
                                      {border, QLSide(QelCommon::SIDE_BOTTOM)}, {border, QLSide(QelCommon::SIDE_LEFT)}};
  if (!sides[0].isVisible() && !sides[1].isVisible() && !sides[2].isVisible() && !sides[3].isVisible()) return;
  BorderInfo info(bb, QXPointT(pad.left, pad.top), QXPointT(pad.right, pad.bottom));
  const float l = bb.left, t = bb.top, r = bb.right, b = bb.bottom;
  const float wT = sides[0].getWidth(), wR = sides[1].getWidth(), wB = sides[2].getWidth(), wL = sides[3].getWidth();
  // Points run outer start, outer end, inner end, inner start, clockwise around the box, so
  // neighbours meet in a mitre. A box 100 by 50 with widths of 2 has the top side (0, 0), (100,
  // 0), (98, 2), (2, 2).
  const BorderPoints pts[4] = {
      {{l, t}, {r, t}, {r - wR, t + wT}, {l + wL, t + wT}},
      {{r, t}, {r, b}, {r - wR, b - wB}, {r - wR, t + wT}},
      {{r, b}, {l, b}, {l + wL, b - wB}, {r - wR, b - wB}},
      {{l, b}, {l, t}, {l + wL, t + wT}, {l + wL, b - wB}},
  };
  for (int i = 0; i < 4; ++i) {
    if (!sides[i].isVisible()) continue;
    setStyle(info, sides[i].getStyle());
    setColor(info, sides[i].getColor());
    setSide(info, sideName(i));
    // Both corners are set for each side, since a skipped neighbour would leave an old radius.
    // Side i starts at corner i and ends at corner i + 1, corner 0 following 3.
    setRadius(info, border->getBorderRadius(i, QXLength(0.0f)));
    setRadius(info, border->getBorderRadius((i + 1) & 3, QXLength(0.0f)));
    paintBorderSide(pts[i], info);
  }
}

void AreaPainter::band(const BorderPoints& p, float f1, float f2, const BorderInfo& info, const QXColor& color) {
  // Interpolates along both end edges, so the strip keeps the mitre. At thickness 6 the fractions
  // 0 and 1/3 give the outer 2.
  const BorderPoints part(lerp(p.p[0], p.p[3], f1), lerp(p.p[1], p.p[2], f1), lerp(p.p[1], p.p[2], f2),
                          lerp(p.p[0], p.p[3], f2));
  BorderInfo solid(QXName("solid"), info);
  solid.color = color;
  m_device->drawBorder(part, solid);
}

// Strokes a single path along the middle of the side: an arc out of a rounded start corner, the
// wave, then an arc into a rounded end corner.
void AreaPainter::waveSide(const BorderPoints& p, BorderInfo& info) {
  const int side = sideIndex(info.side);
  const bool horizontal = isHorizontal(info.side);
  const QXPointT &A = p.p[0], &B = p.p[1], &C = p.p[2], &D = p.p[3];
  const float w = horizontal ? std::fabs(A.y - D.y) : std::fabs(A.x - D.x);
  m_device->setLineCap(RenderDevice::CAP_BUTT);
  m_device->setSolidLine(info.color, QXLength(w / 8));
  QXPointT S((A.x + D.x) / 2.0f, (A.y + D.y) / 2.0f);
  QXPointT E((B.x + C.x) / 2.0f, (B.y + C.y) / 2.0f);
  const QXPointT ps = RenderDevice::getRoundPosition(info.startRadius, QXLength(w), info.side, 0.5f);
  // An arc needs a mitred end and a radius; a square end, where outer and inner points line up,
  // starts at the middle of its edge.
  const bool startRound = (horizontal ? A.x != D.x : A.y != D.y) && ps.x.getPoints() != 0;
  const QXPointT pe = RenderDevice::getRoundPosition(info.endRadius, QXLength(w), info.getNextSide(), 0.5f);
  const bool endRound = (horizontal ? B.x != C.x : B.y != C.y) && pe.x.getPoints() != 0;
  const float srx = info.startRadius.width, sry = info.startRadius.height;
  const float erx = info.endRadius.width, ery = info.endRadius.height;
  if (startRound) {
    switch (side) {
      case 0: S.x = A.x + srx; break;
      case 1: S.y = A.y + sry; break;
      case 2: S.x = A.x - srx; break;
      default: S.y = A.y - sry; break;
    }
    m_device->arc(info.startRadius, QXPointT(A.x + ps.x, A.y + ps.y), S, false, true);
  } else {
    m_device->moveTo(S.x, S.y);
  }
  if (endRound) {
    switch (side) {
      case 0: E.x = B.x - erx; break;
      case 1: E.y = B.y - ery; break;
      case 2: E.x = B.x + erx; break;
      default: E.y = B.y + ery; break;
    }
  }
  m_device->waveTo(S, E, QXLength(w), 3.0f);
  if (endRound) m_device->arc(info.endRadius, E, QXPointT(B.x + pe.x, B.y + pe.y), false, true);
  m_device->strokePath(false);
}

// Clips to the side where the style needs it, draws the side as bands, waves or one direct
// drawBorder call, and adds the side's length to the dash offset. Undrawn styles return before any
// of this and leave info alone.
void AreaPainter::paintBorderSide(const BorderPoints& p, BorderInfo& info) {
  const UnicodeString& style = info.style.toString();
  if (style == u"hidden" || style == u"none" || style.isEmpty()) return;
  const bool horizontal = isHorizontal(info.side);
  const QXPointT &A = p.p[0], &B = p.p[1], &C = p.p[2], &D = p.p[3];
  const float w = horizontal ? std::fabs(A.y - D.y) : std::fabs(A.x - D.x);
  static const char16_t* bandStyles[] = {u"solid",  u"double",  u"double-wave", u"groove",     u"ridge",
                                         u"inset",  u"outset",  u"emboss",      u"imprint",    u"thick-thin",
                                         u"thin-thick", u"thin-thick-thin", u"triple"};
  bool isBand = false;
  for (const char16_t* s : bandStyles) isBand = isBand || style == s;
  bool clipped = false;
  // Points supplied by the caller, as for diagonals, or an empty border box mean no clip here.
  if (isBand && info.clipPoints.empty() && !isEmptyRect(info.borderBox)) {
    QXPointT a = A, b = B, c = C, d = D;
    const QXPointT s0 = RenderDevice::getRoundPosition(info.startRadius, QXLength(w), info.side, 0);
    const QXPointT s1 = RenderDevice::getRoundPosition(info.startRadius, QXLength(w), info.side, 1.0f);
    const bool startRound = s0.x.getPoints() != 0 || s0.y.getPoints() != 0;
    if (startRound) {
      a = QXPointT(A.x + s0.x, A.y + s0.y);
      d = QXPointT(A.x + s1.x, A.y + s1.y);
    }
    const QXName next = info.getNextSide();
    const QXPointT e0 = RenderDevice::getRoundPosition(info.endRadius, QXLength(w), next, 0);
    const QXPointT e1 = RenderDevice::getRoundPosition(info.endRadius, QXLength(w), next, 1.0f);
    const bool endRound = e0.x.getPoints() != 0 || e0.y.getPoints() != 0;
    if (endRound) {
      b = QXPointT(B.x + e0.x, B.y + e0.y);
      c = QXPointT(B.x + e1.x, B.y + e1.y);
    }
    const float mm = 72.0f / 25.4f;
    // Sides thinner than 0.5 mm get the clip pushed out by 1 mm and others by twice their
    // thickness: 1 pt gives h 2.83 and so 2.83 pt, 3 pt gives 6 pt. A zero width takes 2 and
    // avoids the division.
    const float h = w != 0 && w < 0.5f * mm ? mm / w : 2.0f;
    const QXPointT a2(a.x + (a.x - d.x) * h, a.y + (a.y - d.y) * h);
    const QXPointT b2(b.x + (b.x - c.x) * h, b.y + (b.y - c.y) * h);
    QXPointT c2 = c, d2 = d;
    // The inner edge is pushed inwards as well when both ends are square; with a rounded corner at
    // either end it stays put.
    if (!startRound && !endRound) {
      c2 = QXPointT(c.x + (c.x - b.x) * h, c.y + (c.y - b.y) * h);
      d2 = QXPointT(d.x + (d.x - a.x) * h, d.y + (d.y - a.y) * h);
    }
    m_device->saveDevice(false);
    m_device->moveTo(a2.x, a2.y);
    m_device->lineTo(b2.x, b2.y);
    m_device->lineTo(c2.x, c2.y);
    m_device->lineTo(d2.x, d2.y);
    m_device->clipPath();
    info.clipPoints = {a2, b2, c2, d2};
    clipped = true;
  }
  const int side = sideIndex(info.side);
  // Light comes from the top left: groove and inset start dark there, ridge and outset light.
  const bool topLeft = side == 0 || side == 3;
  const QXColor L = info.color.getLight(), K = info.color.getDark();
  if (style == u"solid" || style == u"dashed" || style == u"dotted" || style == u"dot-dash" ||
      style == u"dot-dot-dash") {
    m_device->drawBorder(p, info);
  } else if (style == u"double") {
    band(p, 0, 1.0f / 3, info, info.color), band(p, 2.0f / 3, 1, info, info.color);
  } else if (style == u"thick-thin") {
    band(p, 0, 3.0f / 5, info, info.color), band(p, 4.0f / 5, 1, info, info.color);
  } else if (style == u"thin-thick") {
    band(p, 0, 1.0f / 5, info, info.color), band(p, 2.0f / 5, 1, info, info.color);
  } else if (style == u"thin-thick-thin") {
    band(p, 0, 1.0f / 6, info, info.color), band(p, 1.0f / 3, 2.0f / 3, info, info.color);
    band(p, 5.0f / 6, 1, info, info.color);
  } else if (style == u"triple") {
    band(p, 0, 1.0f / 5, info, info.color), band(p, 2.0f / 5, 3.0f / 5, info, info.color);
    band(p, 4.0f / 5, 1, info, info.color);
  } else if (style == u"groove" || style == u"imprint") {
    const float f = style == u"groove" ? 0.5f : 0.1f;
    band(p, 0, f, info, topLeft ? K : L), band(p, 1 - f, 1, info, topLeft ? L : K);
  } else if (style == u"ridge" || style == u"emboss") {
    const float f = style == u"ridge" ? 0.5f : 0.1f;
    band(p, 0, f, info, topLeft ? L : K), band(p, 1 - f, 1, info, topLeft ? K : L);
  } else if (style == u"inset") {
    band(p, 0, 1, info, topLeft ? K : L);
  } else if (style == u"outset") {
    band(p, 0, 1, info, topLeft ? L : K);
  } else if (style == u"wave") {
    waveSide(p, info);
  } else if (style == u"double-wave") {
    const QXPointT mA = lerp(A, D, 0.5f), mB = lerp(B, C, 0.5f);
    // Each half is painted as a wave with a copy of info, so the dash offset the nested calls add
    // does not reach info.
    BorderInfo half(QXName("wave"), info);
    paintBorderSide(BorderPoints(A, B, mB, mA), half);
    BorderInfo inner(QXName("wave"), info);
    paintBorderSide(BorderPoints(mA, mB, C, D), inner);
  }
  // Measured from the outer start to the inner end: a top side from 0 to 100 with a right border
  // of 2 counts 98. The next side begins its dashes at that offset.
  const float length = horizontal ? std::fabs(A.x - C.x) : std::fabs(A.y - C.y);
  info.dashOffset = info.dashOffset + length;
  if (clipped) {
    m_device->restoreDevice(false);
    // The sides share info, and points left here would keep the next side from setting its own
    // clip.
    info.clipPoints.clear();
  }
}

}  // namespace QelRender
