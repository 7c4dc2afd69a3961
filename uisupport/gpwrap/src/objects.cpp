#include <algorithm>
#include <cmath>

#include "gp_internal.h"
#include "gpwrap/gp_objects.h"

namespace QxGdiPlus {

ARGB toArgb(float opacity, COLORREF color) {
  float a = opacity * 255.0f;
  int alpha = std::isnan(a) ? 0 : a >= 255.0f ? 255 : a <= 0.0f ? 0 : static_cast<int>(a);
  return (static_cast<ARGB>(alpha) << 24) | (toArgb(color) & 0x00FFFFFFu);
}

// Matrix

QLGpMatrix::QLGpMatrix() : m_elements{1, 0, 0, 1, 0, 0} {}
QLGpMatrix::QLGpMatrix(const XFORM& x) : m_elements{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy} {}
QLGpMatrix::QLGpMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
    : m_elements{m11, m12, m21, m22, dx, dy} {}

void QLGpMatrix::getMarixElements(float elements[6]) const { std::copy(m_elements, m_elements + 6, elements); }

// Brushes

namespace detail {
namespace {
void setArgb(cairo_t* cr, ARGB c) {
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                        (c >> 24) / 255.0);
}
void addStop(cairo_pattern_t* p, double offset, ARGB c) {
  cairo_pattern_add_color_stop_rgba(p, offset, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                    (c & 0xFF) / 255.0, (c >> 24) / 255.0);
}
}  // namespace

void GpBrush::setSource(cairo_t* cr) const {
  if (kind == Kind::Solid) {
    setArgb(cr, color);
    return;
  }
  cairo_pattern_t* p = cairo_pattern_create_linear(p1.X, p1.Y, p2.X, p2.Y);
  addStop(p, 0, color1);
  addStop(p, 1, color2);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REFLECT);  // tile-flip-X: mirrored beyond the ends
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}
}  // namespace detail

QLGpBrush::~QLGpBrush() { delete m_brush; }

QLGpSolidBrush::QLGpSolidBrush() : QLGpSolidBrush(0xFF, 0, 0, 0) {}

QLGpSolidBrush::QLGpSolidBrush(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) {
  m_brush = new detail::GpBrush;
  m_brush->color = (static_cast<ARGB>(alpha) << 24) | (red << 16) | (green << 8) | blue;
}

QLGpSolidBrush::QLGpSolidBrush(COLORREF color) {
  m_brush = new detail::GpBrush;
  m_brush->color = toArgb(color);
}

QLGpSolidBrush::QLGpSolidBrush(float opacity, COLORREF color) {
  m_brush = new detail::GpBrush;
  m_brush->color = toArgb(opacity, color);
}

void QLGpSolidBrush::setColor(float opacity, COLORREF color) {
  if (m_brush) m_brush->color = toArgb(opacity, color);
}

QLGpLineBrush::QLGpLineBrush(const POINT& first, const POINT& second, COLORREF firstColor, COLORREF secondColor,
                             float firstOpacity, float secondOpacity) {
  if (first.x == second.x && first.y == second.y) return;  // no direction: no brush
  m_brush = new detail::GpBrush;
  m_brush->kind = detail::GpBrush::Kind::Linear;
  m_brush->p1 = {static_cast<float>(first.x), static_cast<float>(first.y)};
  m_brush->p2 = {static_cast<float>(second.x), static_cast<float>(second.y)};
  m_brush->color1 = toArgb(firstOpacity, firstColor);
  m_brush->color2 = toArgb(secondOpacity, secondColor);
}

// Pens

QLGpPen::QLGpPen() : QLGpPen(COLORREF{0}, 1.0f) {}

QLGpPen::QLGpPen(const QLGpBrush& brush, float width) {
  if (!brush.handle()) return;
  m_pen = new detail::GpPen;
  m_pen->brush = *brush.handle();
  m_pen->width = width;
}

QLGpPen::QLGpPen(COLORREF color, float width) : QLGpPen(1.0f, color, width) {}

QLGpPen::QLGpPen(float opacity, COLORREF color, float width) {
  m_pen = new detail::GpPen;
  m_pen->brush.color = toArgb(opacity, color);
  m_pen->width = width;
}

QLGpPen::~QLGpPen() { delete m_pen; }

void QLGpPen::setWidth(float width) {
  if (m_pen) m_pen->width = width;
}

void QLGpPen::setMiterLimit(float limit) {
  if (m_pen) m_pen->miterLimit = std::max(limit, 1.0f);
}

void QLGpPen::setColor(float opacity, COLORREF color) {
  if (!m_pen) return;
  m_pen->brush = detail::GpBrush{};
  m_pen->brush.color = toArgb(opacity, color);
}

void QLGpPen::setLineCap(int gdiEndCap) {
  if (!m_pen) return;
  using detail::LineCap;
  switch (gdiEndCap) {
    case 0: m_pen->startCap = m_pen->endCap = m_pen->dashCap = LineCap::Round; break;
    case 256:
      m_pen->startCap = m_pen->endCap = LineCap::Square;
      m_pen->dashCap = LineCap::Flat;
      break;
    default: m_pen->startCap = m_pen->endCap = m_pen->dashCap = LineCap::Flat;
  }
}

void QLGpPen::setLineJoin(int gdiJoin) {
  if (!m_pen) return;
  using detail::LineJoin;
  m_pen->join = gdiJoin == 0 ? LineJoin::Round : gdiJoin == 4096 ? LineJoin::Bevel : LineJoin::MiterClipped;
}

void QLGpPen::setUserStyle(uint32_t offset, const uint32_t* lengths, int count, float referenceWidth) {
  if (!m_pen) return;
  if (!lengths || count <= 0) {
    m_pen->dashed = false;
    m_pen->dashes.clear();
    return;
  }
  float w = m_pen->width;
  if (w <= 0) w = referenceWidth;
  if (w <= 0) {  // no length to measure the pattern by
    m_pen->dashed = false;
    m_pen->dashes.clear();
    return;
  }
  const float scale = referenceWidth > w ? w / referenceWidth : 1.0f;
  const int n = count % 2 ? count * 2 : count;
  std::vector<float> e(n);
  for (int i = 0; i < count; ++i) e[i] = scale * static_cast<float>(lengths[i]) / w;
  for (int i = count; i < n; ++i) e[i] = e[i - count];
  for (int i = 0; i < n; i += 2) {
    if (e[i] != 0) continue;
    e[i] = 0.001f;  // a zero dash still draws a dot
    if (i + 1 < n) e[i + 1] = std::max(e[i + 1] - 1, 0.0f);
  }
  m_pen->dashed = true;
  m_pen->dashes = std::move(e);
  m_pen->dashOffset = static_cast<float>(offset) / w;
}

// String formats

QLGpStringFormat::QLGpStringFormat(int formatFlags, uint16_t language) {
  m_format = new detail::GpStringFormat;
  m_format->flags = formatFlags;
  m_format->language = language;
}

QLGpStringFormat::~QLGpStringFormat() { delete m_format; }

void QLGpStringFormat::setFormatFlags(int flags) {
  if (m_format) m_format->flags = flags;
}
void QLGpStringFormat::setAlign(StringAlignment align) {
  if (m_format) m_format->align = align;
}
void QLGpStringFormat::setLineAlign(StringAlignment align) {
  if (m_format) m_format->lineAlign = align;
}

}  // namespace QxGdiPlus
