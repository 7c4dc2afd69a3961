// Border outlines, border sides, box shadows and the blur of shadow images.
#include <algorithm>
#include <cmath>
#include <vector>

#include "drawout/render_device.h"
#include "geometry_constants.h"

namespace QelRender {

namespace {

bool isZero(const QXPointT& p) { return p.x.getPoints() == 0 && p.y.getPoints() == 0; }

QXPointT add(const QXPointT& a, const QXPointT& b) { return QXPointT(a.x + b.x, a.y + b.y); }

}  // namespace

QXPointT RenderDevice::getRoundPosition(const QXSizeT& radii, QXLength width, const QXName& side, float t) {
  const float f = width * t;
  const float dx = radii.width - f, dy = radii.height - f;
  if (!(dx > 0) || !(dy > 0)) return QXPointT(0.0f, 0.0f);
  const float h = std::sqrt(dx * dx / 2), l = std::sqrt(dy * dy / 2);
  const float rw = radii.width, rh = radii.height;
  switch (sideIndex(side)) {
    case kTop: return QXPointT(rw - h, rh - l);
    case kRight: return QXPointT(h - rw, rh - l);
    case kBottom: return QXPointT(h - rw, l - rh);
    case kLeft: return QXPointT(rw - h, l - rh);
    default: return QXPointT(h, l);
  }
}

void RenderDevice::borderPath(const QXRectT& O, const QXRectT& I, const QLBorder* border, float t, QXLength extra) {
  const QXRectT M(O.left + (I.left - O.left) * t, O.top + (I.top - O.top) * t, O.right + (I.right - O.right) * t,
                  O.bottom + (I.bottom - O.bottom) * t);
  if (!border) {
    rectangle(M.left, M.top, M.right, M.bottom);
    return;
  }
  const float halfW = (O.right - O.left) / 2, halfH = (O.bottom - O.top) / 2;
  QXSizeT r[4];
  for (int c = 0; c < 4; ++c) {
    r[c] = border->getBorderRadius(c, extra);
    r[c].width = QXLength(std::min<float>(r[c].width, halfW));
    r[c].height = QXLength(std::min<float>(r[c].height, halfH));
  }
  const QXLength wT = I.top - O.top, wR = O.right - I.right, wB = O.bottom - I.bottom, wL = I.left - O.left;
  const QXLength widths[4][2] = {{wT, wL}, {wT, wR}, {wR, wB}, {wB, wL}};
  QXPointT pa[4], pb[4];
  bool rounded[4];
  bool any = false;
  for (int c = 0; c < 4; ++c) {
    pa[c] = getRoundPosition(r[c], widths[c][0], sideName(c), t);
    pb[c] = getRoundPosition(r[c], widths[c][1], sideName(c), t);
    rounded[c] = !isZero(pa[c]) && !isZero(pb[c]);
    any = any || rounded[c];
  }
  if (!any) {
    rectangle(M.left, M.top, M.right, M.bottom);
    return;
  }
  // Radii parallel to the outer corner, less the distance from O to M.
  const float dl = M.left - O.left, dtop = M.top - O.top, dr = O.right - M.right, db = O.bottom - M.bottom;
  const float reduce[4][2] = {{dl, dtop}, {dr, dtop}, {dr, db}, {dl, db}};
  for (int c = 0; c < 4; ++c) {
    if (!std::isnan(r[c].width.getPoints())) r[c].width = r[c].width - reduce[c][0];
    if (!std::isnan(r[c].height.getPoints())) r[c].height = r[c].height - reduce[c][1];
  }
  const QXPointT corner[4] = {{O.left, O.top}, {O.right, O.top}, {O.right, O.bottom}, {O.left, O.bottom}};
  const QXPointT mCorner[4] = {{M.left, M.top}, {M.right, M.top}, {M.right, M.bottom}, {M.left, M.bottom}};
  // Where each corner's arc begins (coming from the side before) and ends.
  const QXPointT arcBegin[4] = {{M.left, M.top + r[0].height},
                                {M.right - r[1].width, M.top},
                                {M.right, M.bottom - r[2].height},
                                {M.left + r[3].width, M.bottom}};
  const QXPointT arcEnd[4] = {{M.left + r[0].width, M.top},
                              {M.right, M.top + r[1].height},
                              {M.right - r[2].width, M.bottom},
                              {M.left, M.bottom - r[3].height}};
  QXPointT start;
  if (!rounded[0]) {
    start = mCorner[0];
    moveTo(start.x, start.y);
  } else {
    start = add(corner[0], pa[0]);
    arc(r[0], start, arcEnd[0], false, true);
  }
  for (int c = 1; c < 4; ++c) {
    if (!rounded[c]) {
      lineTo(mCorner[c].x, mCorner[c].y);
      continue;
    }
    lineTo(arcBegin[c].x, arcBegin[c].y);
    const QXPointT p1 = add(corner[c], pa[c]), p2 = add(corner[c], pb[c]);
    if (p1 == p2) {
      arcTo(r[c], arcBegin[c], arcEnd[c], false, true);
    } else {
      arcTo(r[c], arcBegin[c], p1, false, true);
      lineTo(p2.x, p2.y);
      arcTo(r[c], p2, arcEnd[c], false, true);
    }
  }
  if (!rounded[0]) {
    lineTo(mCorner[0].x, mCorner[0].y);
  } else {
    lineTo(arcBegin[0].x, arcBegin[0].y);
    arcTo(r[0], arcBegin[0], start, false, true);
  }
  closePath();
}

void RenderDevice::clipBorderPath(const QXRectT& outer, const QXRectT& inner, const QLBorder* border, float t) {
  borderPath(outer, inner, border, t, QXLength(0.0f));
  clipPath();
}

void RenderDevice::excludeClipBorder(const QXRectT& O, const QXRectT& I, const QXSizeT& s1, const QXSizeT& s2,
                                     const QLBorder* border) {
  setFillMode(FILL_EVENODD);
  borderPath(O, I, border, 0.1f, QXLength(0.0f));
  auto moved = [](QXLength v, QXLength d) { return std::isnan(v.getPoints()) ? v : v + d; };
  rectangle(moved(O.left, s1.width), moved(O.top, s1.height), moved(O.right, s2.width), moved(O.bottom, s2.height));
  clipPath();
}

void RenderDevice::drawShadow(const QXRectT& R, const QXSizeT& offset, QXLength blur, QXLength spread,
                              const QXColor& color, const QLBorder* border) {
  if (offset.width.getPoints() == 0 && offset.height.getPoints() == 0 && spread.getPoints() == 0 &&
      blur.getPoints() == 0)
    return;
  if (color.isTransparent()) return;
  auto grow = [](QXLength v, float d) { return std::isnan(v.getPoints()) ? v : QXLength(v + d); };
  const QXRectT P(grow(R.left, offset.width - spread), grow(R.top, offset.height - spread),
                  grow(R.right, offset.width + spread), grow(R.bottom, offset.height + spread));
  if (blur.getPoints() != 0) {
    const QXRectT big(grow(P.left, -blur), grow(P.top, -blur), grow(P.right, blur), grow(P.bottom, blur));
    QXCommonNS::QXPtr<QLGraphicImage> image = makeBlurImage(big, P, blur, color, border, spread, false);
    if (image) {
      drawGraphic(image, big, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(),
                  QelCommon::QLLang());
      return;
    }
  }
  setFillColor(color);
  borderPath(P, P, border, 0.5f, spread);
  fillPath();
}

void RenderDevice::drawInsetShadow(const QXRectT& O, const QXRectT& I, const QXColor& color, const QLBorder* border) {
  if (color.isTransparent()) return;
  setFillColor(color);
  borderPath(O, I, border, 0.9f, QXLength(0.0f));
  fillPath();
}

bool RenderDevice::drawInsetBlur(const QXRectT& O, const QXRectT& I, QXLength blur, QXLength spread,
                                 const QXColor& color, const QLBorder* border) {
  if (color.isTransparent()) return false;
  QXCommonNS::QXPtr<QLGraphicImage> image = makeBlurImage(O, I, blur, color, border, spread, true);
  if (!image) return false;
  drawGraphic(image, O, nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(), QelCommon::QLLang());
  return true;
}

QXCommonNS::QXPtr<QLGraphicImage> RenderDevice::makeBlurImage(const QXRectT&, const QXRectT&, QXLength,
                                                              const QXColor&, const QLBorder*, QXLength, bool) {
  // No device here makes blurred shadow images: shadows are drawn unblurred.
  return nullptr;
}

void RenderDevice::gaussianBlur(uint8_t* buffer, int W, int H, float sigma) {
  if (!buffer || W <= 0 || H <= 0 || !(sigma >= 0.5f) || !std::isfinite(sigma)) return;
  const int n = static_cast<int>(std::lround(sigma));
  std::vector<float> k(n);
  for (int i = 0; i < n; ++i) k[i] = std::exp(-(i + 0.5f) * (i + 0.5f) / (2 * sigma * sigma));
  std::vector<uint8_t> temp(static_cast<size_t>(W) * H);
  // One line (a row or a column) from src into dst, `stride` apart.
  auto pass = [&](const uint8_t* src, uint8_t* dst, int length, int count, size_t lineStep, size_t stride) {
    for (int line = 0; line < count; ++line) {
      const uint8_t* s = src + line * lineStep;
      uint8_t* d = dst + line * lineStep;
      for (int x = 0; x < length; ++x) {
        float sum = 0, weights = 0;
        for (int j = std::max(x - n, 0); j < std::min(x + n, length); ++j) {
          const float w = j < x ? k[x - j - 1] : k[j - x];
          sum += w * s[j * stride];
          weights += w;
        }
        d[x * stride] = static_cast<uint8_t>(static_cast<int>(sum / weights + 0.5f));
      }
    }
  };
  pass(buffer, temp.data(), W, H, static_cast<size_t>(W), 1);
  pass(temp.data(), buffer, H, W, 1, static_cast<size_t>(W));
}

void RenderDevice::drawBorder(const BorderPoints& bp, const BorderInfo& info) {
  const int side = sideIndex(info.side);
  const QXPointT& p0 = bp.p[0];
  const QXPointT& p1 = bp.p[1];
  const QXPointT& p2 = bp.p[2];
  const QXPointT& p3 = bp.p[3];
  const bool horizontal = side == kTop || side == kBottom || side == kNoSide;
  const float thickness = horizontal ? std::fabs(p0.y - p3.y) : std::fabs(p0.x - p3.x);
  const float w = std::max(thickness, 0.5f);
  const UnicodeString& style = info.style.toString();
  QXLength dashes[6];
  int dashCount = 0;
  float added = 0;
  bool zeroOffset = false;
  LINECAP cap;
  if (style == u"dashed") {
    dashes[0] = QXLength(4 * w), dashes[1] = QXLength(2 * w), dashCount = 2, added = 2 * w, cap = CAP_BUTT;
  } else if (style == u"dot-dash") {
    dashes[0] = QXLength(4 * w), dashes[1] = dashes[2] = dashes[3] = QXLength(w), dashCount = 4, added = 2 * w;
    cap = CAP_BUTT;
  } else if (style == u"dot-dot-dash") {
    dashes[0] = QXLength(5 * w);
    for (int i = 1; i < 6; ++i) dashes[i] = QXLength(w);
    dashCount = 6, added = 2.5f * w, cap = CAP_BUTT;
  } else if (style == u"dotted") {
    dashes[0] = QXLength(0.0f), dashes[1] = QXLength(2.5f * w), dashCount = 2, cap = CAP_ROUND;
  } else if (style == u"solid") {
    zeroOffset = true, cap = CAP_ROUND;
  } else {
    return;
  }
  QXLength offset = info.dashOffset;
  if (zeroOffset) {
    offset = QXLength(0.0f);
  } else if (!std::isnan(offset.getPoints())) {
    offset = offset + added;
  }
  setLineCap(cap);
  setStrokeLine(info.color, QXLength(w), dashCount ? dashes : nullptr, dashCount, offset);

  // Along the middle of the band, from the outer start corner to the outer end corner.
  QXPointT a((p0.x + p3.x) / 2.0f, (p0.y + p3.y) / 2.0f);
  QXPointT b((p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f);
  float ux = b.x - a.x, uy = b.y - a.y;
  const float len = std::sqrt(ux * ux + uy * uy);
  if (len > 0) ux /= len, uy /= len;
  if (cap == CAP_ROUND) {
    const float h = thickness / 2;
    a = QXPointT(a.x + ux * h, a.y + uy * h);
    b = QXPointT(b.x - ux * h, b.y - uy * h);
  }
  const QXRectT& bb = info.borderBox;
  bool startRounded = false, endRounded = false;
  QXPointT startArc, startStraight, endStraight, endArc;
  QXSizeT startR, endR;
  if (side != kNoSide && bb.right - bb.left > 0 && bb.bottom - bb.top > 0) {
    static const float along[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    static const float inward[4][2] = {{0, 1}, {-1, 0}, {0, -1}, {1, 0}};
    const QXPointT corners[4] = {{bb.left, bb.top}, {bb.right, bb.top}, {bb.right, bb.bottom}, {bb.left, bb.bottom}};
    float D;
    switch (side) {
      case kTop: D = p3.y - bb.top; break;
      case kRight: D = bb.right - p3.x; break;
      case kBottom: D = bb.bottom - p3.y; break;
      default: D = p3.x - bb.left; break;
    }
    if (D > kArcEpsilon) {
      const float t = 1 - (thickness / D) / 2;
      const float centreDepth = D - thickness / 2;
      auto alongRadius = [&](const QXSizeT& r) { return horizontal ? r.width.getPoints() : r.height.getPoints(); };
      const QXPointT& sc = corners[side];
      const QXPointT& ec = corners[(side + 1) & 3];
      if (info.startRadius.width > 0 && info.startRadius.height > 0) {
        const QXPointT pos = getRoundPosition(info.startRadius, QXLength(D), info.side, t);
        if (!isZero(pos)) {
          startRounded = true;
          startArc = add(sc, pos);
          const float ra = alongRadius(info.startRadius);
          startStraight = QXPointT(sc.x + along[side][0] * ra + inward[side][0] * centreDepth,
                                   sc.y + along[side][1] * ra + inward[side][1] * centreDepth);
          startR = QXSizeT(info.startRadius.width - centreDepth, info.startRadius.height - centreDepth);
        }
      }
      if (info.endRadius.width > 0 && info.endRadius.height > 0) {
        const QXPointT pos = getRoundPosition(info.endRadius, QXLength(D), info.getNextSide(), t);
        if (!isZero(pos)) {
          endRounded = true;
          endArc = add(ec, pos);
          const float ra = alongRadius(info.endRadius);
          endStraight = QXPointT(ec.x - along[side][0] * ra + inward[side][0] * centreDepth,
                                 ec.y - along[side][1] * ra + inward[side][1] * centreDepth);
          endR = QXSizeT(info.endRadius.width - centreDepth, info.endRadius.height - centreDepth);
        }
      }
    }
  }
  if (startRounded) {
    moveTo(startArc.x, startArc.y);
    arcTo(startR, startArc, startStraight, false, true);
  } else {
    moveTo(a.x, a.y);
  }
  if (endRounded) {
    lineTo(endStraight.x, endStraight.y);
    arcTo(endR, endStraight, endArc, false, true);
  } else {
    lineTo(b.x, b.y);
  }
  strokePath(false);
}

}  // namespace QelRender
