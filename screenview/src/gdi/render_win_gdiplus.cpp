// The device's use of the anti-aliasing library: its modes, the cached brush,
// pen and font, the mapping it is given, and the paths it strokes and fills.
#include <algorithm>
#include <cmath>
#include <memory>

#include "drawout/render_error.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "screenview/gdiplus.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

namespace {
// Strokes and fills recorded paths through the anti-aliasing graphics object in m_gpOwnGraphics. A
// stroke or fill builds a path, hands the device context's mapping to that object, refreshes the
// cached pen or brush and then draws. The pen, brush and font are made on first use and altered in
// place afterwards, so their settings carry over between calls.
XFORM product(const XFORM& a, const XFORM& b) {
  // Points are row vectors, so a applies first and b second. Scaling by 2 and then shifting by 10
  // takes x = 3 to 16; with the arguments swapped it gives 26.
  return XFORM{a.eM11 * b.eM11 + a.eM12 * b.eM21, a.eM11 * b.eM12 + a.eM12 * b.eM22,
               a.eM21 * b.eM11 + a.eM22 * b.eM21, a.eM21 * b.eM12 + a.eM22 * b.eM22,
               a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx, a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy};
}
}  // namespace

void RenderWIN::setGdiPlusSmoothingMode(bool on) {
  if (m_gpOwnGraphics && m_gpGraphics) m_gpOwnGraphics->setSmoothingMode(on ? 2 : 3);
}

void RenderWIN::setGdiPlusPixelOffsetMode(bool on) {
  if (m_gpOwnGraphics && m_gpGraphics) m_gpOwnGraphics->setPixelOffsetMode(on ? 2 : 0);
}

void RenderWIN::setGdiPlusInterpolationMode(bool on) {
  if (m_gpOwnGraphics && m_gpGraphics) m_gpOwnGraphics->setInterpolationMode(on ? 2 : 0);
}

void RenderWIN::setupGpSolidBrush(float opacity, COLORREF color) {
  // A transparent colour still yields a brush, only with zero opacity, so m_gpBrush is set after
  // the call in either case.
  if (isTransparent(color)) opacity = 0;
  if (m_gpBrush) m_gpBrush->setColor(opacity, color);
  else m_gpBrush = new QLGpSolidBrush(opacity, color);
}

void RenderWIN::setupGpPen() {
  const float o = isTransparent(m_strokeColor) ? 0 : m_strokeOpacity;
  if (m_gpPen) {
    m_gpPen->setColor(o, m_strokeColor);
    m_gpPen->setWidth(m_strokeWidthF);
  } else {
    m_gpPen = new QLGpPen(o, m_strokeColor, m_strokeWidthF);
  }
  // Caps and join are set on each call because the cached pen still holds those of the previous
  // stroke.
  if (m_penEndCap == static_cast<int>(PS_ENDCAP_ROUND)) m_gpPen->setLineCap(2, 2, 2);
  else if (m_penEndCap == static_cast<int>(PS_ENDCAP_SQUARE)) m_gpPen->setLineCap(1, 1, 0);
  else m_gpPen->setLineCap(0, 0, 0);
  if (m_penJoin == static_cast<int>(PS_JOIN_ROUND)) m_gpPen->setLineJoin(2);
  else if (m_penJoin == static_cast<int>(PS_JOIN_BEVEL)) m_gpPen->setLineJoin(1);
  else m_gpPen->setLineJoin(3);
  float limit = 0;
  // If the context gives no limit, the pen keeps the one it already has.
  if (GetMiterLimit(m_hdc, &limit)) m_gpPen->setMiterLimit(limit);
  m_gpPen->setUserStyle(static_cast<uint32_t>(m_dashPhase), m_dashesF.empty() ? nullptr : m_dashesF.data(),
                        static_cast<int>(m_dashesF.size()), m_pixelSize);
}

bool RenderWIN::setupGpFont(float emSize) {
  // False tells the caller that no font is ready; on a PostScript printer the cached font is left
  // untouched.
  if (isPostScriptPrinterDevice()) return false;
  if (m_gpFont) m_gpFont->createFont(m_hdc, emSize);
  else m_gpFont = new QLGpFont(m_hdc, emSize);
  return m_gpFont->getNative() != nullptr;
}

void RenderWIN::setGdiPlusCoordinates() {
  if (!m_gpOwnGraphics || !m_gpGraphics) return;
  XFORM m = gdiPlusTransform(m_gpOwnGraphics->getPageUnit(), m_gpOwnGraphics->getPageScale());
  // A window origin moves the logical space before the page mapping.
  POINT wo{0, 0};
  GetWindowOrgEx(m_hdc, &wo);
  if (wo.x != 0 || wo.y != 0) {
    XFORM w{1, 0, 0, 1, 0, 0};
    GetWorldTransform(m_hdc, &w);
    const XFORM rest = m;
    // m = W then P then a; with the origin: W, then -origin, then P and a.
    XFORM inverseW{1, 0, 0, 1, 0, 0};
    const float det = w.eM11 * w.eM22 - w.eM12 * w.eM21;
    if (det != 0) {
      // The shift belongs between W and the page mapping, but rest already has W folded in, so W
      // is undone first. With an identity W, origin x = 100 and a page scale of 0.5, logical x =
      // 300 lands on 100, not 150. A zero determinant has no inverse, and m then stays as it was.
      inverseW = XFORM{w.eM22 / det, -w.eM12 / det, -w.eM21 / det, w.eM11 / det, 0, 0};
      inverseW.eDx = -(w.eDx * inverseW.eM11 + w.eDy * inverseW.eM21);
      inverseW.eDy = -(w.eDx * inverseW.eM12 + w.eDy * inverseW.eM22);
      const XFORM shift{1, 0, 0, 1, -float(wo.x), -float(wo.y)};
      m = product(product(w, shift), product(inverseW, rest));
    }
  }
  m_gpOwnGraphics->setWorldTransform(m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy);
}

std::unique_ptr<QLGpPath> RenderWIN::gdiPlusStrokePath(bool closeExplicitly) const {
  // The recorder's float points, as a fill takes them; the context's rounded ones only for a path
  // the recorder did not see begin.
  const std::vector<unsigned char>& kinds = m_pathRecorder.kinds();
  // The mask drops the top flag bit, so a first point counts as a start whatever that bit holds.
  if (kinds.empty() || (kinds[0] & 0x7F) != 0) return std::make_unique<QLGpPath>(m_hdc, closeExplicitly);
  return std::make_unique<QLGpPath>(m_hdc, m_pathRecorder.points().data(), kinds.data(), m_pathRecorder.count(),
                                    closeExplicitly);
}

bool RenderWIN::gdiPlusStroke(bool dashed) {
  const std::unique_ptr<QLGpPath> made = gdiPlusStrokePath(dashed);
  const QLGpPath& path = *made;
  // False comes back before the mapping or pen is touched. Once the path exists the result is
  // true, even if drawing it is refused.
  if (!path.getNative()) return false;
  setGdiPlusCoordinates();
  setupGpPen();
  gdiPlusDrawPath(path);
  return true;
}

void RenderWIN::gdiPlusDrawPath(const QLGpPath& path) {
  if (m_gpOwnGraphics->drawPath(m_gpPen, &path)) return;
  // The flag lives on the outermost device, so nested devices share it and the message is pushed
  // once between them.
  RenderWIN* page = this;
  while (page->m_parentDevice) page = page->m_parentDevice;
  if (page->m_strokeRefusalTold) return;
  page->m_strokeRefusalTold = true;
  QelRender::pushError(getFormatter(), QelRender::RENDER_RASTERIZATION,
                       u"strokes asking more than the renderer can draw are left out of the page");
}

bool RenderWIN::gdiPlusFill(bool text) {
  setGdiPlusCoordinates();
  QLGpPath path(m_pathRecorder.points().data(), m_pathRecorder.kinds().data(), m_pathRecorder.count(),
                GetPolyFillMode(m_hdc) == WINDING ? 2 : 1);
  if (!path.getNative()) return false;
  // The mapping was set above, before the bounds are tested against the visible area. A path out
  // of view skips the fill but still returns true.
  if (isDisplay()) path.setVisible(m_gpOwnGraphics->isVisible(path.getBounds()));
  // A rectangle is filled crisp; a glyph that happens to be one (an l, a rule) stays smoothed.
  const bool rect = !text && isRectPath(nullptr);
  if (rect) setGdiPlusSmoothingMode(false);
  setupGpSolidBrush();
  if (path.isVisible()) m_gpOwnGraphics->fillPath(m_gpBrush, &path);
  // Smoothing is switched back on, not restored to an earlier value, so it is on after a
  // rectangle.
  if (rect) setGdiPlusSmoothingMode(true);
  return true;
}

}  // namespace QelGdiCtl
