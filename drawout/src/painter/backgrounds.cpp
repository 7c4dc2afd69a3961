// Box shadows, background colours and images, and the watermark over backgrounds.
#include <algorithm>
#include <cmath>

#include "area_painter.h"
#include "geometry_constants.h"

namespace QelRender {

namespace {

using QelCommon::QLSide;

// A tiling loop runs at most this many steps; positions further off are left as they are.
constexpr int kMaxTileSteps = 1 << 20;

// Moves x by whole multiples of W to where tiling can start. With W 10, lo 100 and hi 200, x 5
// jumps by 80 to 85 and one loop step makes it 95, whose tile reaches across 100. A width not
// above zero or a non-finite value leaves x as it is.
void tile(float& x, float W, float lo, float hi, bool adjust) {
  if (!(W > 0) || !std::isfinite(x) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  // Whole tile steps at once, then the exact loops of the rule for the rest.
  if (lo >= x + W) x += std::floor((lo - x) / W - 1) * W;
  // The cap ends the loop when W is too small beside x for a float addition to change x.
  int guard = 0;
  while (lo >= x + W && ++guard < kMaxTileSteps) x += W;
  // From 250 this goes back 5 tiles to 200, and the loop takes one more step to 190, as hi itself
  // is outside.
  if (x >= hi) x -= std::floor((x - hi) / W) * W;
  guard = 0;
  while (x >= hi && ++guard < kMaxTileSteps) x -= W;
  guard = 0;
  // With adjust set x may stay inside the range; otherwise it steps back to lo or just before it,
  // 190 ending at 100.
  if (!adjust)
    while (x > lo && ++guard < kMaxTileSteps) x -= W;
}

}  // namespace

void AreaPainter::paintShadowsAndBackground(const Area* area) {
  if (!m_device->isVisible(area->getBorderRect())) return;
  const QLBorder* border = area->getBorder();
  if (border && border->getBoxShadow(0).present) {
    // Starting from 0 keeps the minima at or below 0 and the maxima at or above it. Offset 3, blur
    // 4 and spread 1 give -2 and 8.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int count = 0;
    for (; count < 1024; ++count) {
      const QLBorder::BoxShadow s = border->getBoxShadow(count);
      if (!s.present) break;
      minX = std::min<float>(minX, s.xOffset - s.blurRadius - s.spreadDistance);
      minY = std::min<float>(minY, s.yOffset - s.blurRadius - s.spreadDistance);
      maxX = std::max<float>(maxX, s.xOffset + s.blurRadius + s.spreadDistance);
      maxY = std::max<float>(maxY, s.yOffset + s.blurRadius + s.spreadDistance);
    }
    m_device->saveDevice(false);
    m_device->excludeClipBorder(area->getBorderRect(), area->getPaddingRect(), QXSizeT(minX, minY),
                                QXSizeT(maxX, maxY), border);
    // Back to front, so the first shadow ends on top.
    for (int i = count - 1; i >= 0; --i) {
      const QLBorder::BoxShadow s = border->getBoxShadow(i);
      m_device->drawShadow(area->getBorderRect(), QXSizeT(s.xOffset, s.yOffset), s.blurRadius, s.spreadDistance,
                           s.color, border);
    }
    m_device->restoreDevice(false);
  }
  paintBackground(area);
}

void AreaPainter::paintBackground(const Area* area) {
  const QelEngine::QLBackground* bg = area->getBackground();
  if (!bg) return;
  QXRectT R = bg->getClipRect(0);
  QLGraphicImage* image = bg->getImage();
  if ((bg->getColor().isTransparent() && !image) || isEmptyRect(R)) return;
  bool clipped = false;
  const QLBorder* border = area->getBorder();
  // The page background spreads into the bleed and takes no border clip; other areas with a border
  // are clipped to its path.
  if (area->isPageViewportArea()) {
    R = QXRectT(R.left - area->getBleed(QLSide(QelCommon::SIDE_LEFT)), R.top - area->getBleed(QLSide(QelCommon::SIDE_TOP)),
                R.right + area->getBleed(QLSide(QelCommon::SIDE_RIGHT)),
                R.bottom + area->getBleed(QLSide(QelCommon::SIDE_BOTTOM)));
  } else if (border) {
    m_device->saveDevice(false);
    m_device->borderPath(area->getBorderRect(), area->getPaddingRect(), border, 0.99f, QXLength(0.0f));
    m_device->clipPath();
    clipped = true;
  }
  if (!bg->getColor().isTransparent()) m_device->drawFillRect(R, bg->getColor());
  if (image && (bg->getImageWidth() > 0 || bg->getImageHeight() > 0)) {
    bool rotated = false;
    QXRectT Rp = R;
    if (area->isViewportArea()) {
      const Area* ref = area->getViewportReferenceArea();
      const int o = ref ? ref->getReferenceOrientation() : 0;
      if (o != 0) {
        m_device->saveDevice(false);
        m_device->rotateWorld(o, R);
        rotated = true;
        // In the turned frame the rectangle starts at the origin, and a quarter turn swaps the
        // sides: 300 by 200 becomes 200 by 300.
        Rp = o % 180 == 0 ? QXRectT(0.0f, 0.0f, R.right - R.left, R.bottom - R.top)
                          : QXRectT(0.0f, 0.0f, R.bottom - R.top, R.right - R.left);
      }
    }
    float x = bg->getPositionHorizontal(), y = bg->getPositionVertical();
    if (area->getTrait(QXName("background-attachment")).toQXName().toString() == u"fixed") {
      const Area* ref = area->getContainingReferenceArea();
      if (ref) {
        // The position of a fixed image does not count from this area's origin rectangle, so the
        // containing reference area's fixed position is taken off instead.
        x -= ref->getFixedPosition(QLSide(QelCommon::SIDE_LEFT));
        y -= ref->getFixedPosition(QLSide(QelCommon::SIDE_TOP));
      }
    } else {
      x += bg->getOriginRect(0).left;
      y += bg->getOriginRect(0).top;
    }
    const UnicodeString& repeat = bg->getRepeat().toString();
    bool repeatX = false, repeatY = false;
    if (repeat == u"repeat-x" || repeat == u"repeat") {
      tile(x, bg->getImageWidth(), Rp.left, Rp.right, m_device->isAdjustPosition());
      repeatX = true;
    }
    if (repeat == u"repeat-y" || repeat == u"repeat") {
      tile(y, bg->getImageHeight(), Rp.top, Rp.bottom, m_device->isAdjustPosition());
      repeatY = true;
    }
    QLFont* font = area->getFont(true);
    m_device->startGraphic(area);
    m_device->startBackgroundGraphic();
    m_device->drawGraphic(image, QXPointT(x, y), bg->getImageWidth(), bg->getImageHeight(), &Rp, repeatX, repeatY,
                          font ? font->getFaceName() : UnicodeString(), area->getFontSize(),
                          font ? font->getWeight() : 400, font ? font->getStyleName() : QXName(),
                          QelCommon::QLLang(area->getLang()));
    m_device->endBackgroundGraphic();
    m_device->endGraphic();
    if (rotated) m_device->restoreDevice(false);
  }
  bool watermark = false;
  QLSettings* settings = m_formatter ? m_formatter->getSettings() : nullptr;
  if (!area->isPageViewportArea() && settings && settings->hasWaterMarkText()) {
    const Area* pageArea = nullptr;
    // The background has just covered what the page drew beneath it, so the watermark is drawn
    // again on top. The climb gives up at a rotated or shifted reference area, since page
    // coordinates do not hold inside it.
    for (const Area* p = area->getParentArea(); p; p = p->getParentArea()) {
      if (p->isPageViewportArea()) {
        pageArea = p;
        break;
      }
      if (p->isReferenceArea() &&
          (p->getReferenceOrientation() != 0 || p->getContentRect().left != 0 || p->getContentRect().top != 0))
        break;
    }
    if (pageArea) {
      // A border clip is reused; otherwise the save here keeps the watermark inside R.
      if (!clipped) {
        m_device->saveDevice(false);
        m_device->setClipRect(R, true);
      }
      m_device->drawEvaluation(pageArea, false);
      watermark = true;
    }
  }
  // One restore is enough, because the watermark saves the device only when the border clip did
  // not.
  if (clipped || watermark) m_device->restoreDevice(false);
}

}  // namespace QelRender
