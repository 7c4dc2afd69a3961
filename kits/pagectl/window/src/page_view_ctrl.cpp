#include "pagectl/page_view_ctrl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "pagectl/pdfctrl_document.h"
#include "surface_paint.h"

#include <unicode/uchar.h>

namespace Viewkit {

namespace {

// The zoom steps of zooming in and out, in percent.
constexpr double kZoomSteps[] = {10,  12.5, 25,  33.33, 50,  66.67, 75,   100,  125,  150,
                                 200, 300,  400, 600,   800, 1200,  1600, 2400, 3200, 6400};

// Grey around the page (RGB 171, 171, 171).
constexpr double kBackdrop = 0xAB / 255.0;

cairo_user_data_key_t kSurfaceMemory;

// A window-sized ARGB32 surface at the window's device pixels (a logical
// pixel is `ratio` of them, the surface's device scale). Its memory asks for large pages: drawing
// goes down rows more than a small page apart, and one small page a row
// costs an address translation for every row an outline touches.
cairo_surface_t* makeSurface(int logicalW, int logicalH, double ratio) {
  const int w = DevicePixels(std::max(logicalW, 1), ratio), h = DevicePixels(std::max(logicalH, 1), ratio);
  auto scaled = [ratio](cairo_surface_t* s) {
    cairo_surface_set_device_scale(s, ratio, ratio);
    return s;
  };
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
  constexpr size_t kLarge = size_t{2} << 20;
  const size_t bytes = (static_cast<size_t>(stride) * static_cast<size_t>(h) + kLarge - 1) / kLarge * kLarge;
  void* memory = stride > 0 ? std::aligned_alloc(kLarge, bytes) : nullptr;
  if (!memory) return scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  ::madvise(memory, bytes, MADV_HUGEPAGE);
  std::memset(memory, 0, bytes);
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(memory), CAIRO_FORMAT_ARGB32, w, h, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kSurfaceMemory, memory, std::free) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    std::free(memory);
    return scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  }
  return scaled(s);
}

// The fewest logical pixels that make whole device pixels at the ratio (0:
// none up to 8): the parts drawn again keep to that grid, so that a part's
// edge falls between device pixels and every pixel inside is as a whole
// drawing makes it.
int PixelStep(double ratio) {
  for (int q = 1; q <= 8; ++q)
    if (std::abs(ratio * q - std::round(ratio * q)) < 1e-6) return q;
  return 0;
}

QRect SnapOut(const QRect& r, int q) {
  auto down = [q](int v) { return v >= 0 ? v / q * q : -((-v + q - 1) / q * q); };
  auto up = [&](int v) { return -down(-v); };
  return QRect(QPoint(down(r.left()), down(r.top())), QPoint(up(r.right() + 1) - 1, up(r.bottom() + 1) - 1));
}

// Moves a picture's pixels by whole device pixels; what is uncovered keeps
// its old pixels.
void ShiftPixels(cairo_surface_t* s, int dx, int dy) {
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
  if (!data || x1 <= x0) return;
  const size_t bytes = static_cast<size_t>(x1 - x0) * 4;
  auto move = [&](int y) {
    const int from = y - dy;
    if (from < 0 || from >= h) return;
    std::memmove(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4,
                 data + static_cast<size_t>(from) * stride + static_cast<size_t>(x0 - dx) * 4, bytes);
  };
  if (dy > 0)
    for (int y = h - 1; y >= 0; --y) move(y);
  else
    for (int y = 0; y < h; ++y) move(y);
  cairo_surface_mark_dirty(s);
}

// Copies the device pixels an area of logical pixels touches from one picture
// to another of the same size, whole (pixels the area's edge cuts too).
void CopyPixels(cairo_surface_t* to, cairo_surface_t* from, const QRect& area, double ratio) {
  cairo_surface_flush(from);
  cairo_surface_flush(to);
  const int w = cairo_image_surface_get_width(to), h = cairo_image_surface_get_height(to);
  const int stride = cairo_image_surface_get_stride(to);
  unsigned char* out = cairo_image_surface_get_data(to);
  const unsigned char* in = cairo_image_surface_get_data(from);
  if (!out || !in || cairo_image_surface_get_stride(from) != stride || cairo_image_surface_get_width(from) != w ||
      cairo_image_surface_get_height(from) != h)
    return;
  const int x0 = std::clamp(static_cast<int>(std::floor(area.x() * ratio)), 0, w);
  const int x1 = std::clamp(static_cast<int>(std::ceil((area.x() + area.width()) * ratio)), 0, w);
  const int y0 = std::clamp(static_cast<int>(std::floor(area.y() * ratio)), 0, h);
  const int y1 = std::clamp(static_cast<int>(std::ceil((area.y() + area.height()) * ratio)), 0, h);
  if (x1 <= x0) return;
  const size_t offset = static_cast<size_t>(x0) * 4, bytes = static_cast<size_t>(x1 - x0) * 4;
  for (int y = y0; y < y1; ++y)
    std::memcpy(out + static_cast<size_t>(y) * stride + offset, in + static_cast<size_t>(y) * stride + offset, bytes);
  cairo_surface_mark_dirty(to);
}

}  // namespace

PDFPageViewCtrl::PDFPageViewCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(true);
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

PDFPageViewCtrl::~PDFPageViewCtrl() {
  if (m_paper) cairo_surface_destroy(m_paper);
  if (m_view) cairo_surface_destroy(m_view);
  if (m_back) cairo_surface_destroy(m_back);
  if (m_backPart) cairo_surface_destroy(m_backPart);
  if (m_kept) cairo_surface_destroy(m_kept);
}

void PDFPageViewCtrl::SetPDFDocument(PDFCtrlDocument* document) {
  m_document = document;
  m_alive = document ? document->lifetime() : std::weak_ptr<const void>();
  m_text.clear();
  m_textPage = 0;
  m_textDocument = nullptr;
  m_page = IsOpen() ? 1 : 0;
  m_paperPage = 0, m_shownPage = -1;
  m_highlights.clear();
  m_highlightPage = 0;
  ResetView(true, true);
  if (m_page) OnPageChanged(m_page);
}

bool PDFPageViewCtrl::IsOpen() const {
  const PDFCtrlDocument* doc = GetPDFDocument();
  return doc && doc->isOpen() && doc->getPageCount() > 0;
}

void PDFPageViewCtrl::ResetView(bool redraw, bool resetScroll) {
  if (!IsOpen()) m_page = 0;
  else if (m_page < 1 || m_page > GetPageCount()) m_page = 1;
  // The paper's stamp tells whether it changed under the same page.
  const double before = m_zoom;
  if (m_viewMode != kViewZoom) m_zoom = FitZoom(m_viewMode);
  Layout();
  if (resetScroll) {
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
  }
  UpdateOrigin();
  m_middleDirty = true;
  if (redraw) viewport()->update();
  if (m_zoom != before && IsOpen()) OnZoomChanged(m_zoom * 100.0);
}

void PDFPageViewCtrl::SetViewMode(int mode, bool redraw) {
  m_viewMode = (mode == kViewWholePage || mode == kViewFitWidth) ? mode : kViewZoom;
  const double before = m_zoom;
  if (m_viewMode != kViewZoom) m_zoom = FitZoom(m_viewMode);
  Layout();
  UpdateOrigin();
  m_middleDirty = true;
  if (redraw) viewport()->update();
  if (m_zoom != before) OnZoomChanged(m_zoom * 100.0);
}

void PDFPageViewCtrl::SetSelectMode(int mode, int) {
  m_selectMode = mode;
  m_dragging = false;
  if (m_band) m_band->hide();
  // The hand and the marquee show what a press does; the other modes leave
  // the cursor to the view.
  if (mode == 2) viewport()->setCursor(Qt::OpenHandCursor);
  else if (mode == 3) viewport()->setCursor(Qt::CrossCursor);
  else viewport()->unsetCursor();
}

bool PDFPageViewCtrl::ZoomToClientRect(QRect rect, bool zoomOut) {
  if (!IsOpen() || m_zoom <= 0) return false;
  rect = rect.normalized();
  const QSize vp = viewport()->size();
  const bool click = rect.width() < 4 && rect.height() < 4;
  double percent = 0;
  QPointF target;
  if (click) {
    percent = GetNextZoomRatio(!zoomOut);
    target = rect.center();
  } else {
    const double fit = std::min(vp.width() / double(rect.width()), vp.height() / double(rect.height()));
    percent = m_zoom * 100.0 * fit;
    target = QPointF(vp.width() / 2.0, vp.height() / 2.0);
  }
  // The page point at the rectangle's centre, in unzoomed pixels.
  const QPointF centre = QRectF(rect).center();
  const double ux = (centre.x() - m_pageOrigin.x) / m_zoom, uy = (centre.y() - m_pageOrigin.y) / m_zoom;
  SetZoomRatio(percent, false);
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                  static_cast<int>(std::lround(ux * m_zoom + m_pageOrigin.x - target.x())));
  verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                static_cast<int>(std::lround(uy * m_zoom + m_pageOrigin.y - target.y())));
  UpdateOrigin();
  m_middleDirty = true;
  viewport()->update();
  return true;
}

void PDFPageViewCtrl::SetCtrlStyle(uint32_t style) {
  if (style == m_style) return;
  m_style = style;
  m_paperPage = 0, m_shownPage = -1;
  m_middleDirty = true;
  viewport()->update();
}

int32_t PDFPageViewCtrl::GetCurrentPageNumber() const { return IsOpen() ? m_page : 0; }

int32_t PDFPageViewCtrl::GetPageCount() const { return IsOpen() ? GetPDFDocument()->getPageCount() : 0; }

SIZE PDFPageViewCtrl::GetRotationPageSize(int32_t page) const {
  return IsOpen() ? GetPDFDocument()->getRotationPageSize(page) : SIZE{0, 0};
}

bool PDFPageViewCtrl::GotoPage(int32_t page) {
  if (!IsOpen() || page < 1 || page > GetPageCount()) return false;
  if (page == m_page) return true;
  m_page = page;
  const double before = m_zoom;
  if (m_viewMode != kViewZoom) m_zoom = FitZoom(m_viewMode);
  Layout();
  verticalScrollBar()->setValue(0);
  UpdateOrigin();
  m_middleDirty = true;
  viewport()->update();
  OnPageChanged(m_page);
  // A page of another size fitted to the window has another zoom.
  if (m_zoom != before) OnZoomChanged(m_zoom * 100.0);
  return true;
}

bool PDFPageViewCtrl::GotoFirstPage() { return GotoPage(1); }
bool PDFPageViewCtrl::GotoPreviousPage() { return GotoPage(m_page - 1); }
bool PDFPageViewCtrl::GotoNextPage() { return GotoPage(m_page + 1); }
bool PDFPageViewCtrl::GotoLastPage() { return GotoPage(GetPageCount()); }

bool PDFPageViewCtrl::SetZoomRatio(double percent, bool redraw) {
  if (!IsOpen() || !std::isfinite(percent)) return false;
  percent = std::clamp(percent, kMinZoomPercent, kMaxZoomPercent);
  const double before = m_zoom;
  // Keep the page point under the window's centre.
  const QSize vp = viewport()->size();
  const double cx = (vp.width() / 2.0 - m_pageOrigin.x) / m_zoom;
  const double cy = (vp.height() / 2.0 - m_pageOrigin.y) / m_zoom;
  m_viewMode = kViewZoom;
  m_zoom = percent / 100.0;
  Layout();
  UpdateOrigin();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() +
                                  static_cast<int>(std::lround(cx * m_zoom + m_pageOrigin.x - vp.width() / 2.0)));
  verticalScrollBar()->setValue(verticalScrollBar()->value() +
                                static_cast<int>(std::lround(cy * m_zoom + m_pageOrigin.y - vp.height() / 2.0)));
  UpdateOrigin();
  m_middleDirty = true;
  if (redraw) viewport()->update();
  if (m_zoom != before) OnZoomChanged(m_zoom * 100.0);
  return true;
}

double PDFPageViewCtrl::GetNextZoomRatio(bool up) const {
  const double now = m_zoom * 100.0;
  if (up) {
    for (double z : kZoomSteps)
      if (z > now + 1e-6) return z;
    return kMaxZoomPercent;
  }
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (*it < now - 1e-6) return *it;
  return kMinZoomPercent;
}

void PDFPageViewCtrl::EnsureVisible(int32_t page, const RECT& rect) {
  if (!IsOpen()) return;
  if (page != m_page) GotoPage(page);
  // Control coordinates are the unturned page's: turn them for display.
  const SIZE turned = GetRotationPageSize(m_page);
  const int32_t r = GetPDFDocument()->getPageRotation(m_page);
  auto turn = [&](LONG x, LONG y) -> POINT {
    switch (r) {
      case 90: return POINT{turned.cx - y, x};
      case 180: return POINT{turned.cx - x, turned.cy - y};
      case 270: return POINT{y, turned.cy - x};
      default: return POINT{x, y};
    }
  };
  const POINT a = turn(rect.left, rect.top), b = turn(rect.right, rect.bottom);
  const double k = m_zoom * kDpi / 1440.0;
  const int left = static_cast<int>(std::floor(std::min(a.x, b.x) * k)) + m_pageOrigin.x;
  const int right = static_cast<int>(std::ceil(std::max(a.x, b.x) * k)) + m_pageOrigin.x;
  const int top = static_cast<int>(std::floor(std::min(a.y, b.y) * k)) + m_pageOrigin.y;
  const int bottom = static_cast<int>(std::ceil(std::max(a.y, b.y) * k)) + m_pageOrigin.y;
  const QSize vp = viewport()->size();
  auto bring = [](QScrollBar* bar, int lo, int hi, int extent) {
    if (hi - lo > extent || lo < 0) bar->setValue(bar->value() + lo - kPageMargin);
    else if (hi > extent) bar->setValue(bar->value() + hi - extent + kPageMargin);
  };
  bring(horizontalScrollBar(), left, right, vp.width());
  bring(verticalScrollBar(), top, bottom, vp.height());
  UpdateOrigin();
}

bool PDFPageViewCtrl::DragScroll(HDC, POINT client) {
  const QSize vp = viewport()->size();
  constexpr int kEdge = 16, kStep = 16;
  int dx = 0, dy = 0;
  if (client.x < kEdge) dx = -kStep;
  else if (client.x >= vp.width() - kEdge) dx = kStep;
  if (client.y < kEdge) dy = -kStep;
  else if (client.y >= vp.height() - kEdge) dy = kStep;
  const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
  if (dx) horizontalScrollBar()->setValue(h + dx);
  if (dy) verticalScrollBar()->setValue(v + dy);
  return horizontalScrollBar()->value() != h || verticalScrollBar()->value() != v;
}

POINT PDFPageViewCtrl::ClientToLogical(POINT client) const {
  if (!IsOpen()) return POINT{0, 0};
  const double k = 1440.0 / (m_zoom * kDpi);
  const double x = (client.x - m_pageOrigin.x) * k, y = (client.y - m_pageOrigin.y) * k;
  // Back from the page as displayed to the unturned page.
  const SIZE turned = GetRotationPageSize(m_page);
  const LONG X = std::lround(x), Y = std::lround(y);
  switch (GetPDFDocument()->getPageRotation(m_page)) {
    case 90: return POINT{Y, turned.cx - X};
    case 180: return POINT{turned.cx - X, turned.cy - Y};
    case 270: return POINT{turned.cy - Y, X};
    default: return POINT{X, Y};
  }
}

bool PDFPageViewCtrl::SetupPageMapMode(HDC dc, int32_t page) const {
  if (!dc || !IsOpen() || page < 1 || page > GetPageCount()) return false;
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetWindowExtEx(dc, 1440 * 100, 1440 * 100, nullptr);
  if (cairo_surface_t* on = gdi::contextSurface(dc); on && (on == m_view || on == m_back || on == m_backPart)) {
    // This window (or the back pictures of its bands): the zoom and the page's place in it.
    const int ext = static_cast<int>(std::lround(kDpi * 100 * m_zoom));
    SetViewportExtEx(dc, ext, ext, nullptr);
    SetViewportOrgEx(dc, m_pageOrigin.x, m_pageOrigin.y, nullptr);
  } else {
    // Any other device: the page at its top-left corner, full size.
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    SetViewportExtEx(dc, dpi * 100, GetDeviceCaps(dc, LOGPIXELSY) * 100, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
  }
  return true;
}

RECT PDFPageViewCtrl::GetClientRect() const {
  const QSize vp = viewport()->size();
  return RECT{0, 0, vp.width(), vp.height()};
}

QSize PDFPageViewCtrl::PagePixels(double zoom) const {
  if (!IsOpen()) return QSize(0, 0);
  const SIZE s = GetRotationPageSize(m_page);
  const double k = zoom * kDpi / 1440.0;
  return QSize(static_cast<int>(std::ceil(s.cx * k - 1e-9)), static_cast<int>(std::ceil(s.cy * k - 1e-9)));
}

double PDFPageViewCtrl::FitZoom(int mode) const {
  if (!IsOpen()) return m_zoom;
  const SIZE s = GetRotationPageSize(m_page);
  if (s.cx <= 0 || s.cy <= 0) return m_zoom;
  // The room without scroll bars: a fit taken from the viewport as it is
  // would change with each bar it makes come or go, and the zoom would swing
  // between two values for as long as the window is shown.
  const QSize room = maximumViewportSize();
  const double w = std::max(room.width() - 2 * kPageMargin, 1) * 1440.0 / kDpi;
  const double h = std::max(room.height() - 2 * kPageMargin, 1) * 1440.0 / kDpi;
  double z = w / s.cx;
  if (mode == kViewWholePage) z = std::min(z, h / s.cy);
  else if (std::ceil(s.cy * z * kDpi / 1440.0 - 1e-9) + 2 * kPageMargin > room.height()) {
    // A vertical scroll bar takes width from the fit.
    const int bar = verticalScrollBar()->sizeHint().width();
    z = std::max(room.width() - bar - 2 * kPageMargin, 1) * 1440.0 / kDpi / s.cx;
  }
  return std::clamp(z, kMinZoomPercent / 100.0, kMaxZoomPercent / 100.0);
}

void PDFPageViewCtrl::Layout() {
  const QSize page = PagePixels(m_zoom);
  const QSize vp = viewport()->size();
  const int w = page.width() + 2 * kPageMargin, h = page.height() + 2 * kPageMargin;
  horizontalScrollBar()->setRange(0, std::max(0, w - vp.width()));
  horizontalScrollBar()->setPageStep(vp.width());
  verticalScrollBar()->setRange(0, std::max(0, h - vp.height()));
  verticalScrollBar()->setPageStep(vp.height());
}

void PDFPageViewCtrl::UpdateOrigin() {
  const QSize page = PagePixels(m_zoom);
  const QSize vp = viewport()->size();
  const int w = page.width() + 2 * kPageMargin;
  // A page narrower than the window is centred.
  const int x = w < vp.width() ? (vp.width() - page.width()) / 2 : kPageMargin - horizontalScrollBar()->value();
  const int y = kPageMargin - verticalScrollBar()->value();
  m_pageOrigin = POINT{x, y};
  OnLayoutChanged();
}

QRect PDFPageViewCtrl::PageRect() const {
  if (!IsOpen()) return QRect();
  const QSize page = PagePixels(m_zoom);
  return QRect(m_pageOrigin.x, m_pageOrigin.y, page.width(), page.height());
}

namespace {

// The grey around a page (the whole surface when the page is empty), as
// up to four bands on whole pixels (a fill the renderer takes as boxes).
void paintBackdrop(cairo_t* cr, const QSize& window, const QRect& page) {
  const QRect all(QPoint(0, 0), window);
  const QRect in = page.intersected(all);
  auto band = [cr](int x0, int y0, int x1, int y1) {
    if (x1 > x0 && y1 > y0) cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  };
  if (in.isEmpty()) {
    band(0, 0, all.width(), all.height());
  } else {
    const int top = in.y(), bottom = in.y() + in.height(), left = in.x(), right = in.x() + in.width();
    band(0, 0, all.width(), top);
    band(0, bottom, all.width(), all.height());
    band(0, top, left, bottom);
    band(right, top, all.width(), bottom);
  }
  cairo_set_source_rgb(cr, kBackdrop, kBackdrop, kBackdrop);
  cairo_fill(cr);
}

}  // namespace

void PDFPageViewCtrl::PaintPage(cairo_t* cr, const QRect& page) const {
  cairo_save(cr);
  cairo_rectangle(cr, page.x(), page.y(), page.width(), page.height());
  cairo_clip(cr);
  // White to the last, partly covered pixel row and column too.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The paper starts on a device pixel: at a ratio such as 1.5 a logical
  // pixel's edge may fall inside one, and the whole page would be drawn a
  // fraction of a pixel off the renderer's grid (every glyph smeared).
  const double ratio = PixelRatio(viewport());
  cairo_translate(cr, std::round(m_pageOrigin.x * ratio) / ratio, std::round(m_pageOrigin.y * ratio) / ratio);
  GetPDFDocument()->drawPage(m_page, cr, POINT{0, 0}, m_zoom, kDpi, false, -1, !(m_style & kStyleHideAnnotations));
  cairo_restore(cr);
}

uint64_t PDFPageViewCtrl::PaperStamp() const {
  const PDFCtrlDocument* doc = GetPDFDocument();
  return doc ? doc->paperStamp() : 0;
}

bool PDFPageViewCtrl::PaperKept() const {
  const QSize vp = viewport()->size();
  return m_page && m_paperPage == m_page && m_paperZoom == m_zoom && m_paperOrigin.x == m_pageOrigin.x &&
         m_paperOrigin.y == m_pageOrigin.y && m_paperStamp == PaperStamp() &&
         HasLogicalSize(m_paper, vp.width(), vp.height(), PixelRatio(viewport()));
}

PDFPageViewCtrl::LayerKey PDFPageViewCtrl::CurrentLayerKey() const {
  return LayerKey{m_page, m_zoom, m_pageOrigin, PaperStamp(), m_style, m_layerGeneration, MiddlegroundStamp()};
}

bool PDFPageViewCtrl::KeptLayerCurrent() const {
  const QSize vp = viewport()->size();
  return m_keptValid && m_page && IsOpen() && MiddlegroundKeepsToPage() && m_keptKey == CurrentLayerKey() &&
         HasLogicalSize(m_kept, vp.width(), vp.height(), PixelRatio(viewport()));
}

void PDFPageViewCtrl::ShowKeptLayer() {
  const QSize vp = viewport()->size();
  const QRect page = PageRect();
  m_strip.reset();
  m_part.reset();
  m_todo = QRegion();
  m_urgent = QRegion();
  m_dirtyArea = QRegion();
  m_changed = QRegion(QRect(QPoint(0, 0), vp));
  m_drawArea = QRect(QPoint(0, 0), vp);
  cairo_t* cr = cairo_create(m_view);
  if (m_viewDrawnOn || page != m_viewBackdrop) paintBackdrop(cr, vp, page);
  m_viewBackdrop = page;
  m_viewDrawnOn = false;
  cairo_destroy(cr);
  CopyPixels(m_view, m_kept, page, PixelRatio(viewport()));
  m_shownPage = m_page;
  m_shownZoom = m_zoom;
  m_shownOrigin = m_pageOrigin;
  m_shownStamp = PaperStamp();
  m_middleDirty = false;
  DrawTextSelection();
  cairo_surface_flush(m_view);
}

void PDFPageViewCtrl::KeepLayer() {
  const LayerKey key = CurrentLayerKey();
  const bool again = key == m_lastWhole;
  m_lastWhole = key;
  if (!again || (m_keptValid && m_keptKey == key) || !MiddlegroundKeepsToPage()) return;
  const QSize vp = viewport()->size();
  const double ratio = PixelRatio(viewport());
  if (!HasLogicalSize(m_kept, vp.width(), vp.height(), ratio)) {
    if (m_kept) cairo_surface_destroy(m_kept);
    m_kept = makeSurface(vp.width(), vp.height(), ratio);
  }
  CopyPixels(m_kept, m_view, PageRect(), ratio);
  m_keptKey = key;
  m_keptValid = true;
}

void PDFPageViewCtrl::RenderPaper() {
  if (PaperKept()) return;
  const QSize vp = viewport()->size();
  const double ratio = PixelRatio(viewport());
  if (!HasLogicalSize(m_paper, vp.width(), vp.height(), ratio)) {
    if (m_paper) cairo_surface_destroy(m_paper);
    m_paper = makeSurface(vp.width(), vp.height(), ratio);
  }
  // Only the page's pixels are taken from it.
  const QRect page = PageRect();
  if (!page.isEmpty()) {
    cairo_t* cr = cairo_create(m_paper);
    PaintPage(cr, page);
    cairo_destroy(cr);
    cairo_surface_flush(m_paper);
  }
  m_paperPage = m_page;
  m_paperZoom = m_zoom;
  m_paperOrigin = m_pageOrigin;
  m_paperStamp = PaperStamp();
}

void PDFPageViewCtrl::InvalidateMiddleground(const QRect& area) {
  if (area.isEmpty()) return;
  ++m_layerGeneration;
  if (!m_middleDirty) m_dirtyArea += area;
  viewport()->update(area);
}

bool PDFPageViewCtrl::RenderParts() {
  const QSize vp = viewport()->size();
  const QRect page = PageRect();
  const int q = PixelStep(PixelRatio(viewport()));
  if (!q || page.isEmpty() || !MiddlegroundKeepsToPage()) return false;
  // The picture's last device row and column may reach past the window's
  // logical size: the parts go to the grid's edge beyond it.
  const QRect bounds = SnapOut(QRect(QPoint(0, 0), vp), q);
  QRegion area;
  for (const QRect& r : m_dirtyArea) area += SnapOut(r, q) & bounds;
  m_dirtyArea = QRegion();
  // Many small parts cost more drawn one by one than together.
  if (area.rectCount() > 16) area = QRegion(area.boundingRect());
  if (area.isEmpty()) return true;
  RenderPaper();
  cairo_t* cr = cairo_create(m_view);
  for (const QRect& r : area) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  paintBackdrop(cr, vp, page);
  cairo_rectangle(cr, page.x(), page.y(), page.width(), page.height());
  cairo_set_source_surface(cr, m_paper, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_fill(cr);
  cairo_destroy(cr);
  if (HDC dc = gdi::createContextForSurface(m_view, static_cast<int>(kDpi))) {
    for (const QRect& r : area) {
      const QRect part = r & page;
      if (part.isEmpty()) continue;
      HRGN clip = CreateRectRgn(part.x(), part.y(), part.x() + part.width(), part.y() + part.height());
      SelectClipRgn(dc, clip);
      DeleteObject(reinterpret_cast<HGDIOBJ>(clip));
      m_drawArea = part;
      m_wholeState.reset();
      OnDrawMiddleground(dc, m_page);
    }
    DeleteDC(dc);
  }
  m_drawArea = QRect(QPoint(0, 0), vp);
  DrawTextSelection(&area);
  cairo_surface_flush(m_view);
  return true;
}

bool PDFPageViewCtrl::ShiftView(POINT before) {
  const int dx = m_pageOrigin.x - before.x, dy = m_pageOrigin.y - before.y;
  const QSize vp = viewport()->size();
  const double ratio = PixelRatio(viewport());
  const int q = PixelStep(ratio);
  const bool current = !m_middleDirty && m_page && m_shownPage == m_page && m_shownZoom == m_zoom &&
                       m_shownOrigin.x == before.x && m_shownOrigin.y == before.y && m_shownStamp == PaperStamp() &&
                       HasLogicalSize(m_view, vp.width(), vp.height(), ratio);
  if (!current || !q || dx % q || dy % q || std::abs(dx) >= vp.width() || std::abs(dy) >= vp.height() ||
      !MiddlegroundKeepsToPage())
    return false;
  // The strips the move uncovers, on whole device pixels to the picture's
  // last ones.
  const QRect bounds = SnapOut(QRect(QPoint(0, 0), vp), q);
  QRegion uncovered;
  if (dx > 0) uncovered += SnapOut(QRect(0, 0, dx, bounds.height()), q);
  if (dx < 0) uncovered += SnapOut(QRect(QPoint(vp.width() + dx, 0), bounds.bottomRight()), q);
  if (dy > 0) uncovered += SnapOut(QRect(0, 0, bounds.width(), dy), q);
  if (dy < 0) uncovered += SnapOut(QRect(QPoint(0, vp.height() + dy), bounds.bottomRight()), q);
  const int ddx = static_cast<int>(std::lround(dx * ratio)), ddy = static_cast<int>(std::lround(dy * ratio));
  const bool paperKept = m_paperPage == m_page && m_paperZoom == m_zoom && m_paperOrigin.x == before.x &&
                         m_paperOrigin.y == before.y && m_paperStamp == PaperStamp() &&
                         HasLogicalSize(m_paper, vp.width(), vp.height(), ratio);
  if (paperKept) {
    ShiftPixels(m_paper, ddx, ddy);
    m_paperOrigin = m_pageOrigin;
    const QRect page = PageRect();
    const QRegion strips = uncovered & page;
    if (!strips.isEmpty()) {
      cairo_t* cr = cairo_create(m_paper);
      for (const QRect& r : strips) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
      cairo_clip(cr);
      PaintPage(cr, page);
      cairo_destroy(cr);
      cairo_surface_flush(m_paper);
    }
  }
  ShiftPixels(m_view, ddx, ddy);
  m_shownOrigin = m_pageOrigin;
  if (m_viewBackdrop.isValid()) m_viewBackdrop.translate(dx, dy);
  m_dirtyArea.translate(dx, dy);
  m_dirtyArea += uncovered;
  // The bands left move with the picture; those begun are begun again there.
  RestartStrips(QRegion(QRect(QPoint(0, 0), vp)));
  m_todo.translate(dx, dy);
  m_urgent.translate(dx, dy);
  m_changed = QRegion(QRect(QPoint(0, 0), vp));
  return true;
}

bool PDFPageViewCtrl::ShowsCurrentPage() const {
  return m_shownPage == m_page &&
         (!m_page || (m_shownZoom == m_zoom && m_shownOrigin.x == m_pageOrigin.x &&
                      m_shownOrigin.y == m_pageOrigin.y && m_shownStamp == PaperStamp()));
}

cairo_surface_t* PDFPageViewCtrl::RenderView() { return RenderUntil(std::chrono::steady_clock::time_point::max()); }

cairo_surface_t* PDFPageViewCtrl::RenderUntil(std::chrono::steady_clock::time_point deadline) {
  const QSize vp = viewport()->size();
  const double ratio = PixelRatio(viewport());
  if (!HasLogicalSize(m_view, vp.width(), vp.height(), ratio)) {
    if (m_view) cairo_surface_destroy(m_view);
    m_view = makeSurface(vp.width(), vp.height(), ratio);
    m_shownPage = -1;
    m_viewDrawnOn = true;
  }
  const bool shown = ShowsCurrentPage();
  // A whole drawing kept from the same state is shown again as it was.
  if ((m_middleDirty || !shown) && KeptLayerCurrent()) {
    ShowKeptLayer();
    return m_view;
  }
  // In bands: a paint given a turn's time, or what paints left. A picture
  // made whole at once without bands left is drawn straight on the picture.
  const bool banded = PixelStep(ratio) && !PageRect().isEmpty() && IsOpen() && MiddlegroundKeepsToPage() &&
                      (deadline != std::chrono::steady_clock::time_point::max() || HasPaintQueued());
  if (banded) {
    if (m_middleDirty || !shown) BeginBands(shown);
    else if (!m_dirtyArea.isEmpty()) TakeParts();
    DrawBands(deadline);
    return m_view;
  }
  m_strip.reset();
  m_part.reset();
  m_todo = QRegion();
  m_urgent = QRegion();
  if (!m_middleDirty && shown && (m_dirtyArea.isEmpty() || RenderParts())) return m_view;
  m_changed = QRegion(QRect(QPoint(0, 0), vp));
  m_dirtyArea = QRegion();
  m_drawArea = QRect(QPoint(0, 0), vp);
  // The grey around the page is painted again only when something may have
  // drawn there since.
  cairo_t* cr = cairo_create(m_view);
  const QRect page = PageRect();
  const bool keepsToPage = MiddlegroundKeepsToPage();
  if (m_viewDrawnOn || !keepsToPage || page != m_viewBackdrop || page.isEmpty()) paintBackdrop(cr, vp, page);
  m_viewBackdrop = keepsToPage ? page : QRect(0, 0, -1, -1);
  m_viewDrawnOn = false;
  if (!page.isEmpty()) {
    if (!shown && !PaperKept()) {
      // A new paper (page, zoom, place) goes straight onto the picture; the
      // kept copy is made once the middle ground alone changes.
      PaintPage(cr, page);
    } else {
      RenderPaper();
      cairo_rectangle(cr, page.x(), page.y(), page.width(), page.height());
      cairo_set_source_surface(cr, m_paper, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_fill(cr);
    }
  }
  cairo_destroy(cr);
  m_shownPage = m_page;
  m_shownZoom = m_zoom;
  m_shownOrigin = m_pageOrigin;
  m_shownStamp = PaperStamp();
  if (IsOpen()) {
    HDC dc = gdi::createContextForSurface(m_view, static_cast<int>(kDpi));
    if (dc) {
      if (keepsToPage) {
        // A region: whole pixels, device units.
        HRGN r = CreateRectRgn(page.x(), page.y(), page.x() + page.width(), page.y() + page.height());
        SelectClipRgn(dc, r);
        DeleteObject(reinterpret_cast<HGDIOBJ>(r));
      }
      m_wholeState.reset();
      OnDrawMiddleground(dc, m_page);
      DeleteDC(dc);
      if (keepsToPage && !page.isEmpty()) KeepLayer();
    }
  }
  DrawTextSelection();
  cairo_surface_flush(m_view);
  m_middleDirty = false;
  return m_view;
}

void PDFPageViewCtrl::BeginBands(bool shown) {
  const QSize vp = viewport()->size();
  const QRect page = PageRect();
  const int q = PixelStep(PixelRatio(viewport()));
  const QRect all(QPoint(0, 0), vp);
  m_strip.reset();
  m_part.reset();
  m_urgent = QRegion();
  m_dirtyArea = QRegion();
  m_middleDirty = false;
  RenderPaper();
  cairo_t* cr = cairo_create(m_view);
  if (m_viewDrawnOn || page != m_viewBackdrop) {
    paintBackdrop(cr, vp, page);
    m_changed += all;
  }
  m_viewBackdrop = page;
  m_viewDrawnOn = false;
  if (!shown) {
    // Another page, zoom or place: its paper at once, the objects band by band over it.
    cairo_rectangle(cr, page.x(), page.y(), page.width(), page.height());
    cairo_set_source_surface(cr, m_paper, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    m_changed += all;
  }
  cairo_destroy(cr);
  m_shownPage = m_page;
  m_shownZoom = m_zoom;
  m_shownOrigin = m_pageOrigin;
  m_shownStamp = PaperStamp();
  m_todo = QRegion(SnapOut(page, q) & SnapOut(all, q));
  m_sweepStrips = 0;
  // The text selection where no band goes (a character's box may reach past the page).
  const QRegion outside = QRegion(SnapOut(all, q)) - m_todo;
  DrawTextSelection(&outside);
}

void PDFPageViewCtrl::TakeParts() {
  const QSize vp = viewport()->size();
  const int q = PixelStep(PixelRatio(viewport()));
  const QRect bounds = SnapOut(QRect(QPoint(0, 0), vp), q);
  QRegion area;
  for (const QRect& r : m_dirtyArea) area += SnapOut(r, q) & bounds;
  m_dirtyArea = QRegion();
  if (area.isEmpty()) return;
  // A band begun where something changed is begun again. The newest parts go first: those
  // left of the parts before join the rest.
  RestartStrips(area);
  m_todo += m_urgent;
  m_urgent = area;
  m_partStrips = 0;
  if (m_part) {
    if (!m_strip) {
      m_strip = std::move(m_part);
    } else {
      m_todo += m_part->area;
      m_part.reset();
    }
  }
}

void PDFPageViewCtrl::RestartStrips(const QRegion& area) {
  if (m_strip && area.intersects(m_strip->area)) {
    m_todo += m_strip->area;
    m_strip.reset();
  }
  if (m_part && area.intersects(m_part->area)) {
    m_urgent += m_part->area;
    m_part.reset();
  }
}

void PDFPageViewCtrl::PrepareBand(cairo_surface_t* back, const QRect& area) {
  const QRect page = PageRect();
  cairo_t* cr = cairo_create(back);
  cairo_rectangle(cr, area.x(), area.y(), area.width(), area.height());
  cairo_clip(cr);
  paintBackdrop(cr, viewport()->size(), page);
  cairo_rectangle(cr, page.x(), page.y(), page.width(), page.height());
  cairo_set_source_surface(cr, m_paper, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_fill(cr);
  cairo_destroy(cr);
}

void PDFPageViewCtrl::DrawBands(std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  const bool timed = deadline != Clock::time_point::max();
  const QSize vp = viewport()->size();
  const double ratio = PixelRatio(viewport());
  const int q = PixelStep(ratio);
  const QRect page = PageRect();
  const QRect bounds = SnapOut(QRect(QPoint(0, 0), vp), q);
  // A band: a third of the window, at least 64 pixels, on the grid. An object that meets two
  // is drawn in each, clipped: lower bands would lay out more objects twice.
  const int bandHeight = std::max(64, vp.height() / 3 + q - 1) / q * q;
  for (cairo_surface_t** back : {&m_back, &m_backPart}) {
    if (HasLogicalSize(*back, vp.width(), vp.height(), ratio)) continue;
    if (*back) cairo_surface_destroy(*back);
    *back = makeSurface(vp.width(), vp.height(), ratio);
    RestartStrips(QRegion(QRect(QPoint(0, 0), vp)));
  }
  RenderPaper();
  while (HasPaintQueued()) {
    // The parts changed since the sweep began go first, each in a strip of its own.
    const bool part = m_part || !m_urgent.isEmpty();
    std::unique_ptr<Strip>& slot = part ? m_part : m_strip;
    cairo_surface_t* back = part ? m_backPart : m_back;
    if (!slot) {
      QRegion& left = part ? m_urgent : m_todo;
      left &= bounds;
      if (left.isEmpty()) continue;
      // Many small parts cost more drawn one by one than together.
      if (left.rectCount() > 16) left = QRegion(left.boundingRect());
      QRect area = *left.begin();
      // A sweep's first strip is a quarter band, and so is the first of parts newly changed (a
      // command on every object changes the whole page), so that the first change shows soon;
      // the rest whole bands (at each edge between two, the objects there are drawn in both).
      const bool first = part ? m_partStrips++ == 0 : m_sweepStrips++ == 0;
      const int height = first ? std::max(q, bandHeight / 4 / q * q) : bandHeight;
      if (timed && area.height() > height) area.setHeight(height);
      m_urgent -= area;
      m_todo -= area;
      slot = std::make_unique<Strip>();
      slot->area = area;
      PrepareBand(back, area);
    }
    Strip& band = *slot;
    const QRect inPage = band.area & page;
    MiddleDrawn step = MiddleDrawn::kWhole;
    if (!inPage.isEmpty()) {
      if (HDC dc = gdi::createContextForSurface(back, static_cast<int>(kDpi))) {
        // The objects that meet the strip, clipped to it: an object meeting two strips puts each
        // of its pixels down once, in the strip it falls in, as a whole drawing puts it there.
        HRGN clip = CreateRectRgn(inPage.x(), inPage.y(), inPage.x() + inPage.width(), inPage.y() + inPage.height());
        SelectClipRgn(dc, clip);
        DeleteObject(reinterpret_cast<HGDIOBJ>(clip));
        m_drawArea = inPage;
        m_deadline = deadline;
        m_drawing = &band;
        const bool begun = band.state.has_value();
        step = OnDrawMiddleground(dc, m_page);
        m_drawing = nullptr;
        m_deadline = Clock::time_point::max();
        DeleteDC(dc);
        // Begun again only from what was drawn before: a first call always ends.
        if (step == MiddleDrawn::kAgain && !begun) step = MiddleDrawn::kWhole;
      }
    }
    if (step == MiddleDrawn::kMore) {
      if (timed) break;
      continue;
    }
    if (step == MiddleDrawn::kAgain) {
      band.state.reset();
      PrepareBand(back, band.area);
    } else {
      // Whole: shown in place of what the window showed there.
      cairo_surface_flush(back);
      cairo_t* cr = cairo_create(m_view);
      cairo_rectangle(cr, band.area.x(), band.area.y(), band.area.width(), band.area.height());
      cairo_set_source_surface(cr, back, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_fill(cr);
      cairo_destroy(cr);
      const QRegion shownArea(band.area);
      DrawTextSelection(&shownArea);
      m_changed += band.area;
      slot.reset();
    }
    if (timed && Clock::now() >= deadline) break;
  }
  m_drawArea = QRect(QPoint(0, 0), vp);
  cairo_surface_flush(m_view);
}

void PDFPageViewCtrl::QueueTurn() {
  if (m_turnQueued) return;
  m_turnQueued = true;
  QTimer::singleShot(kTurnPauseMs, this, [this] {
    m_turnQueued = false;
    if (!HasPaintQueued()) return;
    // The turn draws; a paint shows what it finished (the window is not painted for nothing).
    m_changed = QRegion();
    RenderUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(kTurnBudgetMs));
    if (!m_changed.isEmpty()) viewport()->update(m_changed);
    m_changed = QRegion();
    if (HasPaintQueued()) QueueTurn();
  });
}

cairo_surface_t* PDFPageViewCtrl::RenderViewForDrawing() {
  cairo_surface_t* s = RenderView();
  m_viewDrawnOn = true;
  return s;
}

cairo_surface_t* PDFPageViewCtrl::GetViewSurface() const {
  m_viewDrawnOn = true;
  return m_view;
}

void PDFPageViewCtrl::paintEvent(QPaintEvent* event) {
  m_changed = QRegion();
  // What changed since draws for a turn's time; a paint that shows what the turns drew draws
  // no more than a step of them.
  const QSize vp = viewport()->size();
  const bool current = !m_middleDirty && m_dirtyArea.isEmpty() && ShowsCurrentPage() &&
                       HasLogicalSize(m_view, vp.width(), vp.height(), PixelRatio(viewport()));
  const auto now = std::chrono::steady_clock::now();
  cairo_surface_t* s =
      RenderUntil(current && HasPaintQueued() ? now : now + std::chrono::milliseconds(kTurnBudgetMs));
  PaintSurface(viewport(), s, event->rect());
  // What the paint changed beyond its area shows at the next one.
  const QRegion beyond = m_changed - event->region();
  m_changed = QRegion();
  if (!beyond.isEmpty()) viewport()->update(beyond);
  if (HasPaintQueued()) QueueTurn();
}

void PDFPageViewCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  const double before = m_zoom;
  if (m_viewMode != kViewZoom) m_zoom = FitZoom(m_viewMode);
  Layout();
  UpdateOrigin();
  m_middleDirty = true;
  if (m_zoom != before) OnZoomChanged(m_zoom * 100.0);
}

void PDFPageViewCtrl::scrollContentsBy(int, int) {
  const POINT before = m_pageOrigin;
  UpdateOrigin();
  if (!ShiftView(before)) m_middleDirty = true;
  viewport()->update();
}

void PDFPageViewCtrl::wheelEvent(QWheelEvent* event) {
  if (event->modifiers() & Qt::ControlModifier) {
    const int steps = event->angleDelta().y();
    if (steps != 0) SetZoomRatio(GetNextZoomRatio(steps > 0), true);
    event->accept();
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

void PDFPageViewCtrl::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageDown:
      if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() && GotoNextPage()) return;
      break;
    case Qt::Key_PageUp:
      if (verticalScrollBar()->value() <= verticalScrollBar()->minimum() && GotoPreviousPage()) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
      }
      break;
    case Qt::Key_Home:
      if (event->modifiers() & Qt::ControlModifier) {
        GotoFirstPage();
        return;
      }
      break;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier) {
        GotoLastPage();
        return;
      }
      break;
    default:
      break;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

// ---- page text

const std::vector<PageTextChar>& PDFPageViewCtrl::PageText() const {
  if (m_textPage != m_page || m_textDocument != GetPDFDocument()) {
    m_text = IsOpen() ? GetPageText(*GetPDFDocument(), m_page) : std::vector<PageTextChar>();
    m_textPage = m_page;
    m_textDocument = GetPDFDocument();
  }
  return m_text;
}

namespace {

bool textCharShown(const PageTextChar& c) {
  return c.ch > 0x20 && c.ch != 0x3000 && c.box.right > c.box.left && c.box.bottom > c.box.top;
}

}  // namespace

int PDFPageViewCtrl::HitTestPageText(POINT p) const {
  if (!IsOpen()) return 0;
  for (const PageTextChar& c : PageText())
    if (textCharShown(c) && p.x >= c.box.left && p.x < c.box.right && p.y >= c.box.top && p.y < c.box.bottom) return 1;
  return 0;
}

int PDFPageViewCtrl::NearestTextChar(POINT p) const {
  const std::vector<PageTextChar>& text = PageText();
  int best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!textCharShown(text[i])) continue;
    const RECT& b = text[i].box;
    const double dx = p.x < b.left ? b.left - p.x : p.x >= b.right ? p.x - b.right + 1 : 0;
    const double dy = p.y < b.top ? b.top - p.y : p.y >= b.bottom ? p.y - b.bottom + 1 : 0;
    // Along a line first: a point beside a line belongs to it.
    const double d = dy * 4 + dx;
    if (best < 0 || d < bestDistance) best = static_cast<int>(i), bestDistance = d;
  }
  return best;
}

void PDFPageViewCtrl::SelectText(POINT from, POINT to) {
  const int a = NearestTextChar(from), b = NearestTextChar(to);
  if (a < 0 || b < 0) {
    ClearTextSelection();
    return;
  }
  m_selFirst = std::min(a, b);
  m_selLast = std::max(a, b);
  m_selPage = m_page;
  m_middleDirty = true;
  viewport()->update();
}

void PDFPageViewCtrl::ClearTextSelection() {
  if (m_selFirst < 0) return;
  m_selFirst = m_selLast = -1;
  m_middleDirty = true;
  viewport()->update();
}

bool PDFPageViewCtrl::GetTextSelection(std::vector<RECT>& rects) const {
  rects.clear();
  if (!CanCopy() || m_selPage != m_page) return false;
  const std::vector<PageTextChar>& text = PageText();
  for (int i = m_selFirst; i <= m_selLast && i < static_cast<int>(text.size()); ++i) {
    const PageTextChar& c = text[static_cast<size_t>(i)];
    if (!textCharShown(c)) continue;
    RECT* line = rects.empty() ? nullptr : &rects.back();
    // A character continues the line when its middle lies in the line's
    // height and it does not start again to the left.
    const LONG mid = (c.box.top + c.box.bottom) / 2;
    if (line && mid >= line->top && mid < line->bottom && c.box.left >= line->left) {
      line->left = std::min(line->left, c.box.left);
      line->top = std::min(line->top, c.box.top);
      line->right = std::max(line->right, c.box.right);
      line->bottom = std::max(line->bottom, c.box.bottom);
    } else {
      rects.push_back(c.box);
    }
  }
  return !rects.empty();
}

icu::UnicodeString PDFPageViewCtrl::GetSelectedText() const {
  icu::UnicodeString out;
  if (!CanCopy() || m_selPage != m_page) return out;
  const std::vector<PageTextChar>& text = PageText();
  for (int i = m_selFirst; i <= m_selLast && i < static_cast<int>(text.size()); ++i)
    out.append(static_cast<UChar32>(text[static_cast<size_t>(i)].ch));
  return out;
}

bool PDFPageViewCtrl::OnEditCopy() {
  const icu::UnicodeString text = GetSelectedText();
  if (text.isEmpty()) return false;
  QGuiApplication::clipboard()->setText(
      QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length()));
  return true;
}

RECT PDFPageViewCtrl::LogicalToClient(const RECT& r) const {
  if (!IsOpen()) return RECT{0, 0, 0, 0};
  const SIZE turned = GetRotationPageSize(m_page);
  const int32_t rotation = GetPDFDocument()->getPageRotation(m_page);
  // From the unturned page to the page as displayed.
  auto turn = [&](LONG x, LONG y) {
    switch (rotation) {
      case 90: return POINT{turned.cx - y, x};
      case 180: return POINT{turned.cx - x, turned.cy - y};
      case 270: return POINT{y, turned.cy - x};
      default: return POINT{x, y};
    }
  };
  const double k = m_zoom * kDpi / 1440.0;
  const POINT a = turn(r.left, r.top), b = turn(r.right, r.bottom);
  auto px = [&](LONG v, LONG o) { return static_cast<LONG>(std::lround(v * k)) + o; };
  return RECT{px(std::min(a.x, b.x), m_pageOrigin.x), px(std::min(a.y, b.y), m_pageOrigin.y),
              px(std::max(a.x, b.x), m_pageOrigin.x), px(std::max(a.y, b.y), m_pageOrigin.y)};
}

// ---- search

namespace {

char32_t searchFoldChar(char32_t c, bool matchCase) {
  return matchCase ? c : static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// The starts of the hits of needle in a page's characters.
std::vector<int> findTextHits(const std::vector<PageTextChar>& text, const std::u32string& needle, bool matchCase,
                              bool wholeWord) {
  std::vector<int> hits;
  const size_t n = needle.size();
  if (n == 0 || text.size() < n) return hits;
  auto wordChar = [](char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; };
  for (size_t at = 0; at + n <= text.size(); ++at) {
    size_t k = 0;
    while (k < n && searchFoldChar(text[at + k].ch, matchCase) == needle[k]) ++k;
    if (k < n) continue;
    if (wholeWord && ((at > 0 && wordChar(text[at - 1].ch)) || (at + n < text.size() && wordChar(text[at + n].ch))))
      continue;
    hits.push_back(static_cast<int>(at));
  }
  return hits;
}

}  // namespace

bool PDFPageViewCtrl::Search(const icu::UnicodeString& text, bool backward, bool highlightAll, bool matchCase,
                             bool wholeWord) {
  if (!IsOpen() || text.isEmpty() || m_page < 1) return false;
  std::u32string needle;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    needle.push_back(searchFoldChar(static_cast<char32_t>(text.char32At(i)), matchCase));
  const int n = static_cast<int>(needle.size());
  const int32_t count = GetPageCount();
  const bool selected = m_selFirst >= 0 && m_selPage == m_page;
  // Forward: hits starting after the selection's start; backward: before it.
  const int from = selected ? m_selFirst : (backward ? INT32_MAX : -1);
  int32_t page = m_page;
  for (int32_t step = 0; step <= count; ++step) {
    const std::vector<PageTextChar> chars = page == m_page ? PageText() : GetPageText(*GetPDFDocument(), page);
    const std::vector<int> hits = findTextHits(chars, needle, matchCase, wholeWord);
    int hit = -1;
    for (int h : hits) {
      // The current page is searched past the start first, before it last.
      const bool inRange = step == 0 ? (backward ? h < from : h > from) : step < count || (backward ? h >= from : h <= from);
      if (!inRange) continue;
      if (!backward) {
        hit = h;
        break;
      }
      hit = h;
    }
    if (hit >= 0) {
      GotoPage(page);
      m_selFirst = hit;
      m_selLast = hit + n - 1;
      m_selPage = page;
      m_highlights.clear();
      if (highlightAll)
        for (int h : hits) m_highlights.emplace_back(h, h + n - 1);
      m_highlightPage = page;
      RECT box = chars[static_cast<size_t>(hit)].box;
      for (int i = hit; i <= m_selLast; ++i) {
        const RECT& b = chars[static_cast<size_t>(i)].box;
        box = RECT{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                   std::max(box.bottom, b.bottom)};
      }
      EnsureVisible(page, box);
      m_middleDirty = true;
      viewport()->update();
      return true;
    }
    page = backward ? (page > 1 ? page - 1 : count) : (page < count ? page + 1 : 1);
  }
  return false;
}

std::vector<std::pair<int, int>> PDFPageViewCtrl::GetHighlightedHits() const {
  if (m_highlightPage != m_page) return {};
  return m_highlights;
}

void PDFPageViewCtrl::DrawTextSelection(const QRegion* area) {
  auto clipped = [area](cairo_t* cr) {
    if (!area) return;
    for (const QRect& r : *area) cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
  };
  if (m_view && m_highlightPage == m_page && !m_highlights.empty()) {
    m_viewDrawnOn = true;  // a character's box may reach past the page
    const std::vector<PageTextChar>& text = PageText();
    cairo_t* cr = cairo_create(m_view);
    clipped(cr);
    cairo_set_source_rgba(cr, 1.0, 0.85, 0.0, 0.4);
    for (const auto& [first, last] : m_highlights)
      for (int i = first; i <= last && i < static_cast<int>(text.size()); ++i) {
        const RECT d = LogicalToClient(text[static_cast<size_t>(i)].box);
        cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
      }
    cairo_fill(cr);
    cairo_destroy(cr);
  }
  std::vector<RECT> rects;
  if (!m_view || !GetTextSelection(rects)) return;
  m_viewDrawnOn = true;
  cairo_t* cr = cairo_create(m_view);
  clipped(cr);
  cairo_set_source_rgba(cr, 0.2, 0.45, 0.9, 0.35);
  for (const RECT& r : rects) {
    const RECT d = LogicalToClient(r);
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
  }
  cairo_fill(cr);
  cairo_destroy(cr);
}

void PDFPageViewCtrl::mousePressEvent(QMouseEvent* event) {
  QAbstractScrollArea::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && IsOpen() && (m_selectMode == 2 || m_selectMode == 3)) {
    m_dragging = true;
    m_dragStart = event->position().toPoint();
    m_dragScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (m_selectMode == 2) viewport()->setCursor(Qt::ClosedHandCursor);
    return;
  }
  if (m_selectMode != 1 || event->button() != Qt::LeftButton || !IsOpen()) return;
  ClearTextSelection();
  const QPoint p = event->position().toPoint();
  m_selAnchor = ClientToLogical(POINT{p.x(), p.y()});
  m_selecting = HitTestPageText(m_selAnchor) != 0;
}

void PDFPageViewCtrl::mouseMoveEvent(QMouseEvent* event) {
  QAbstractScrollArea::mouseMoveEvent(event);
  if (m_dragging && (event->buttons() & Qt::LeftButton)) {
    const QPoint at = event->position().toPoint();
    if (m_selectMode == 2) {
      // The page follows the hand.
      const QPoint moved = at - m_dragStart;
      horizontalScrollBar()->setValue(m_dragScroll.x() - moved.x());
      verticalScrollBar()->setValue(m_dragScroll.y() - moved.y());
    } else if (m_selectMode == 3) {
      if (!m_band) m_band = new QRubberBand(QRubberBand::Rectangle, viewport());
      m_band->setGeometry(QRect(m_dragStart, at).normalized());
      m_band->show();
    }
    return;
  }
  if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  SelectText(m_selAnchor, ClientToLogical(POINT{p.x(), p.y()}));
}

void PDFPageViewCtrl::mouseReleaseEvent(QMouseEvent* event) {
  QAbstractScrollArea::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  m_selecting = false;
  if (!m_dragging) return;
  m_dragging = false;
  if (m_selectMode == 2) {
    viewport()->setCursor(Qt::OpenHandCursor);
  } else if (m_selectMode == 3) {
    if (m_band) m_band->hide();
    // Shift zooms out at a click.
    ZoomToClientRect(QRect(m_dragStart, event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  }
}

}  // namespace Viewkit
