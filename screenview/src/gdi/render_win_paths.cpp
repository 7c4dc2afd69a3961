// Paths, paint state, clipping, strokes and fills, and the direct shapes.
#include <cmath>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

namespace {

// Selects a GDI object for the scope and deletes it afterwards.
class Selected {
public:
  Selected(HDC hdc, HGDIOBJ obj) : m_hdc(hdc), m_obj(obj), m_old(obj ? SelectObject(hdc, obj) : nullptr) {}
  ~Selected() {
    if (m_obj) {
      SelectObject(m_hdc, m_old);
      DeleteObject(m_obj);
    }
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

private:
  HDC m_hdc;
  HGDIOBJ m_obj;
  HGDIOBJ m_old;
};

}  // namespace

bool RenderWIN::beginPath() {
  if (!m_inPath) {
    m_inPath = BeginPath(m_hdc) != 0;
    m_pathRecorder.clear();
  }
  return m_inPath;
}

void RenderWIN::endPath() {
  if (m_inPath) {
    m_inPath = false;
    EndPath(m_hdc);
  }
}

void RenderWIN::closeFigure() {
  if (m_inPath) CloseFigure(m_hdc);
}

void RenderWIN::moveTo(QXLength x, QXLength y) {
  beginPath();
  MoveToEx(m_hdc, getLogLength(x), getLogLength(y), nullptr);
  m_pathRecorder.add(getLogLengthF(x), getLogLengthF(y), 0);
}

void RenderWIN::lineTo(QXLength x, QXLength y) {
  LineTo(m_hdc, getLogLength(x), getLogLength(y));
  m_pathRecorder.add(getLogLengthF(x), getLogLengthF(y), 1);
}

void RenderWIN::bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) {
  const POINT p[3] = {getLP(x1, y1), getLP(x2, y2), getLP(x3, y3)};
  PolyBezierTo(m_hdc, p, 3);
  m_pathRecorder.add(getLogLengthF(x1), getLogLengthF(y1), 3);
  m_pathRecorder.add(getLogLengthF(x2), getLogLengthF(y2), 3);
  m_pathRecorder.add(getLogLengthF(x3), getLogLengthF(y3), 3);
}

void RenderWIN::closePath() {
  closeFigure();
  m_pathRecorder.close();
}

void RenderWIN::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  if (!isEmfDC() && !isWmfDC()) {
    // A rectangle thinner than a pixel is widened so that it still covers one.
    const float p = static_cast<float>(getPixelSizeX() / (m_logScale * 100.0) * 72.0 / 25.4);
    const float q = static_cast<float>(getPixelSizeY() / (m_logScale * 100.0) * 72.0 / 25.4);
    auto widen = [](QXLength& a, QXLength& b, float px) {
      const float d = b.getPoints() - a.getPoints();
      if (d != 0 && std::fabs(d) < px) {
        const float s = d > 0 ? 1.0f : -1.0f;
        a = QXLength(a.getPoints() - s * px * 2 / 3);
        b = QXLength(b.getPoints() + s * px * 2 / 3);
      }
    };
    widen(x1, x2, p);
    widen(y1, y2, q);
  }
  beginPath();
  RenderDevice::rectangle(x1, y1, x2, y2);
}

void RenderWIN::clearPath() {
  endPath();
  if (GetPath(m_hdc, nullptr, nullptr, 0) > 0) {
    BeginPath(m_hdc);
    EndPath(m_hdc);
  }
  m_pathRecorder.clear();
}

void RenderWIN::setOpacity(float fill, float stroke) {
  if (fill >= 0 && fill <= 1) m_fillOpacity = fill;
  if (stroke >= 0 && stroke <= 1) m_strokeOpacity = stroke;
}

void RenderWIN::setFillMode(FILLMODE mode) {
  SetPolyFillMode(m_hdc, static_cast<int>(mode) == 0 ? WINDING : ALTERNATE);
}

void RenderWIN::setFillColor(const QXColor& color) {
  endPath();
  m_fillColor = getColorref(color);
  m_fillPatternName.remove();
}

void RenderWIN::setFillColor(const UnicodeString& name) {
  setFillColor(QXColor::getTransparent());
  m_fillPatternName = name;
}

void RenderWIN::setStrokeLine(QXColor color, QXLength width, const QXLength* dashes, int count, QXLength phase) {
  endPath();
  m_strokeColor = getColorref(color);
  m_strokeWidth = getLogLength(width);
  m_strokeWidthF = getLogLengthF(width);
  m_dashPhase = getLogLength(phase);
  m_dashes.clear();
  m_dashesF.clear();
  for (int i = 0; dashes && i < count; ++i) {
    m_dashes.push_back(getLogLength(dashes[i]));
    m_dashesF.push_back(getLogLengthF(dashes[i]));
  }
  m_strokePatternName.remove();
}

void RenderWIN::setStrokeLine(const UnicodeString& name, QXLength width, const QXLength* dashes, int count,
                              QXLength phase) {
  setStrokeLine(QXColor::getTransparent(), width, dashes, count, phase);
  m_strokePatternName = name;
}

void RenderWIN::setLineCap(LINECAP cap) {
  switch (static_cast<int>(cap)) {
    case 0: m_penEndCap = static_cast<int>(PS_ENDCAP_FLAT); break;
    case 1: m_penEndCap = static_cast<int>(PS_ENDCAP_ROUND); break;
    case 2: m_penEndCap = static_cast<int>(PS_ENDCAP_SQUARE); break;
    default: break;
  }
}

void RenderWIN::setLineJoin(LINEJOIN join) {
  switch (static_cast<int>(join)) {
    case 0: m_penJoin = static_cast<int>(PS_JOIN_MITER); break;
    case 1: m_penJoin = static_cast<int>(PS_JOIN_ROUND); break;
    case 2: m_penJoin = static_cast<int>(PS_JOIN_BEVEL); break;
    default: break;
  }
}

// The context has no miter-limit setting yet; limits outside 1 to 20 are ignored either way.
void RenderWIN::setMiterLimit(float) {}

void RenderWIN::strokePath(bool) {
  endPath();
  if (isTransparent(m_strokeColor) || !m_strokePatternName.isEmpty()) return;
  LOGBRUSH brush{BS_SOLID, m_strokeColor, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin),
                          static_cast<DWORD>(std::max(m_strokeWidth, 1)), &brush, 0, nullptr);
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(pen));
  StrokePath(m_hdc);
  m_pathRecorder.clear();
}

void RenderWIN::fillPath() {
  endPath();
  // A transparent or pattern fill leaves the path for a stroke that follows.
  if (isTransparent(m_fillColor) || !m_fillPatternName.isEmpty() || m_fillOpacity == 0) return;
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(m_fillColor)));
  FillPath(m_hdc);
  m_pathRecorder.clear();
}

void RenderWIN::fillAndStrokePath() {
  endPath();
  const bool fill = !isTransparent(m_fillColor) && m_fillPatternName.isEmpty() && m_fillOpacity > 0;
  const bool stroke = !isTransparent(m_strokeColor) && m_strokePatternName.isEmpty();
  if (fill && stroke) {
    LOGBRUSH lb{BS_SOLID, m_strokeColor, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | static_cast<DWORD>(m_penEndCap) | static_cast<DWORD>(m_penJoin),
                            static_cast<DWORD>(std::max(m_strokeWidth, 1)), &lb, 0, nullptr);
    Selected p(m_hdc, reinterpret_cast<HGDIOBJ>(pen));
    Selected b(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(m_fillColor)));
    StrokeAndFillPath(m_hdc);
    m_pathRecorder.clear();
  } else if (fill) {
    fillPath();
  } else if (stroke) {
    strokePath(false);
  }
}

void RenderWIN::clipPath() {
  closeFigure();
  endPath();
  SelectClipPath(m_hdc, RGN_AND);
  clearPath();
}

// Taking a path out of the clip needs a difference mode the context does not
// offer yet; the path is dropped so that it is not painted by mistake.
void RenderWIN::excludePath() {
  closeFigure();
  endPath();
  clearPath();
}

void RenderWIN::drawFillRect(const QXRectT& rect, QXColor color) {
  const RECT r = getLP(rect);
  if (isDisplay() && !RectVisible(m_hdc, &r)) return;
  saveDevice(false);
  setClipRect(rect, false);
  HBRUSH brush = CreateSolidBrush(getColorref(color));
  FillRect(m_hdc, &r, brush);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  restoreDevice(false);
}

void RenderWIN::drawPolyline(const QXPointT* points, int count, QXLength width, QXColor color) {
  if (!points || count < 2) return;
  std::vector<POINT> p;
  for (int i = 0; i < count; ++i) p.push_back(getLP(points[i].x, points[i].y));
  Selected sel(m_hdc, reinterpret_cast<HGDIOBJ>(CreatePen(PS_SOLID, getLogLength(width), getColorref(color))));
  Polyline(m_hdc, p.data(), count);
}

void RenderWIN::drawPolygon(const QXPointT* points, int count, QXColor color) {
  if (!points || count < 3) return;
  std::vector<POINT> p;
  for (int i = 0; i < count; ++i) p.push_back(getLP(points[i].x, points[i].y));
  Selected b(m_hdc, reinterpret_cast<HGDIOBJ>(CreateSolidBrush(getColorref(color))));
  HGDIOBJ old = SelectObject(m_hdc, GetStockObject(NULL_PEN));
  Polygon(m_hdc, p.data(), count);
  SelectObject(m_hdc, old);
}

}  // namespace QelGdiCtl
