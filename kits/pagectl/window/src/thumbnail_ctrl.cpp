#include "pagectl/thumbnail_ctrl.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>

#include <fontconfig/fontconfig.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_text.h"
#include "kept_groove_style.h"
#include "pagectl/pdfctrl_document.h"
#include "surface_paint.h"

namespace Viewkit {

void KeepHeapForPictures() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

namespace {

void emptyFontConfig() {
  FcConfig* empty = FcConfigCreate();
  if (!empty) return;
  // The current configuration takes a reference of its own and drops the one it replaces.
  FcConfigSetCurrent(empty);
  FcConfigDestroy(empty);
}

}  // namespace

void EndFontConfigWithTheApplication() { qAddPostRoutine(&emptyFontConfig); }

PDFThumbnailCtrl::PDFThumbnailCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  KeepScrollBarGroove(verticalScrollBar());
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

PDFThumbnailCtrl::~PDFThumbnailCtrl() {
  ClearPictures();
  if (m_view) cairo_surface_destroy(m_view);
}

bool PDFThumbnailCtrl::Create(const char* className, QWidget* parent, int32_t id) {
  setProperty("windowClass", QString::fromLatin1(className));
  m_id = id;
  setObjectName(QString::number(id));
  setParent(parent);
  show();
  return true;
}

void PDFThumbnailCtrl::ClearPictures() {
  DropWork(false);
  m_stale.clear();
  for (auto* pictures : {&m_papers, &m_pictures}) {
    for (auto& [page, s] : *pictures) cairo_surface_destroy(s);
    pictures->clear();
  }
}

void PDFThumbnailCtrl::KeepPictures(int32_t first, int32_t last) {
  if (m_work && (m_work->page < first || m_work->page > last)) DropWork(false);
  for (auto* pictures : {&m_papers, &m_pictures})
    for (auto it = pictures->begin(); it != pictures->end();) {
      if (it->first < first || it->first > last) {
        cairo_surface_destroy(it->second);
        it = pictures->erase(it);
      } else {
        ++it;
      }
    }
}

size_t PDFThumbnailCtrl::GetKeptPictureBytes() const {
  size_t bytes = 0;
  for (const auto* pictures : {&m_papers, &m_pictures})
    for (const auto& [page, s] : *pictures) {
      // A picture that is its paper is counted once.
      if (pictures == &m_pictures)
        if (const auto paper = m_papers.find(page); paper != m_papers.end() && paper->second == s) continue;
      bytes += static_cast<size_t>(cairo_image_surface_get_stride(s)) * static_cast<size_t>(cairo_image_surface_get_height(s));
    }
  return bytes;
}

std::vector<int32_t> PDFThumbnailCtrl::GetKeptPages() const {
  std::vector<int32_t> pages;
  for (const auto& [page, s] : m_pictures) pages.push_back(page);
  return pages;
}

void PDFThumbnailCtrl::InvalidatePage(int32_t page) {
  if (page == 0) m_stale.clear();
  else m_stale.erase(page);
  if (m_work && (page == 0 || m_work->page == page)) DropWork(false);
  for (auto it = m_pictures.begin(); it != m_pictures.end();) {
    if (page == 0 || it->first == page) {
      cairo_surface_destroy(it->second);
      it = m_pictures.erase(it);
    } else {
      ++it;
    }
  }
  viewport()->update();
}

void PDFThumbnailCtrl::SetPDFDocument(PDFCtrlDocument* document) {
  ClearPictures();
  m_document = document;
  m_alive = document ? document->lifetime() : std::weak_ptr<const void>();
  m_current = document && document->isOpen() && document->getPageCount() > 0 ? 1 : 0;
  Layout();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void PDFThumbnailCtrl::Layout() {
  PDFCtrlDocument* doc = GetPDFDocument();
  const int pages = doc && doc->isOpen() ? doc->getPageCount() : 0;
  const int total = pages * CellHeight();
  verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
  verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
  verticalScrollBar()->setSingleStep(CellHeight() / 4);
  // The scroll bar shown or hidden for the new range now, not at the next turn of the event
  // loop: a paint before it would be of a viewport that is about to change its width.
  if (isVisible()) setVerticalScrollBarPolicy(verticalScrollBarPolicy());
}

void PDFThumbnailCtrl::ReloadPages() {
  ClearPictures();
  Layout();
  viewport()->update();
}

bool PDFThumbnailCtrl::GotoPage(int32_t page) {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (!doc || !doc->isOpen() || page < 1 || page > doc->getPageCount()) return false;
  m_current = page;
  const int top = (page - 1) * CellHeight();
  QScrollBar* bar = verticalScrollBar();
  // A cell taller than the view (one not laid out yet, say) shows its top.
  if (top < bar->value() || CellHeight() >= viewport()->height())
    bar->setValue(top);
  else if (top + CellHeight() > bar->value() + viewport()->height())
    bar->setValue(top + CellHeight() - viewport()->height());
  viewport()->update();
  return true;
}

namespace {

// Lays `layer`, `fine` times the size of `picture`, over it: each of its
// pixels the mean of a fine x fine block of the layer (premultiplied), so
// that a line of a fraction of the picture's pixel shows as that fraction.
void ShrinkOnto(cairo_surface_t* layer, int fine, cairo_surface_t* picture) {
  cairo_surface_flush(layer);
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(layer) != w * fine ||
      cairo_image_surface_get_height(layer) != h * fine)
    return;
  cairo_surface_t* mean = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(mean) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mean);
    return;
  }
  const unsigned char* from = cairo_image_surface_get_data(layer);
  const int fromStride = cairo_image_surface_get_stride(layer);
  // A page without objects leaves the layer clear: nothing to lay over the picture.
  bool clear = true;
  for (int y = 0; y < h * fine && clear; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(from + size_t(y) * fromStride);
    for (int x = 0; x < w * fine; ++x)
      if (row[x]) {
        clear = false;
        break;
      }
  }
  if (clear) {
    cairo_surface_destroy(mean);
    return;
  }
  unsigned char* to = cairo_image_surface_get_data(mean);
  const int toStride = cairo_image_surface_get_stride(mean);
  const uint32_t n = static_cast<uint32_t>(fine * fine);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Channels 0 and 2, and 1 and 3, summed two to a word: a block holds at most
      // 16 x 16 pixels, so each half stays below 2^16.
      uint32_t even = 0, odd = 0;
      for (int dy = 0; dy < fine; ++dy) {
        const auto* row = reinterpret_cast<const uint32_t*>(from + (y * fine + dy) * fromStride) + x * fine;
        for (int dx = 0; dx < fine; ++dx) {
          even += row[dx] & 0x00FF00FFu;
          odd += (row[dx] >> 8) & 0x00FF00FFu;
        }
      }
      const uint32_t sum[4] = {even & 0xFFFF, odd & 0xFFFF, even >> 16, odd >> 16};
      uint32_t p = 0;
      for (int c = 0; c < 4; ++c) p |= ((sum[c] + n / 2) / n) << (8 * c);
      reinterpret_cast<uint32_t*>(to + y * toStride)[x] = p;
    }
  }
  cairo_surface_mark_dirty(mean);
  const double scale = gdi::surfacePixelScale(picture);
  cairo_surface_set_device_scale(mean, scale, scale);
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_surface(cr, mean, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(mean);
}

// Copies a rectangle of device pixels from one picture to another (the same
// format), at `to` in the target.
void CopyPixels(cairo_surface_t* from, const QRect& area, cairo_surface_t* into, QPoint to) {
  cairo_surface_flush(from);
  cairo_surface_flush(into);
  const unsigned char* src = cairo_image_surface_get_data(from);
  unsigned char* dst = cairo_image_surface_get_data(into);
  if (!src || !dst) return;
  const int srcStride = cairo_image_surface_get_stride(from), dstStride = cairo_image_surface_get_stride(into);
  for (int y = 0; y < area.height(); ++y)
    std::memcpy(dst + size_t(to.y() + y) * dstStride + size_t(to.x()) * 4,
                src + size_t(area.y() + y) * srcStride + size_t(area.x()) * 4, size_t(area.width()) * 4);
  cairo_surface_mark_dirty(into);
}

// A page without a layer shows its paper itself; before a layer is drawn on
// its picture, the picture becomes a copy of its own.
void Unshare(cairo_surface_t*& picture, cairo_surface_t* paper) {
  if (picture != paper) return;
  const int w = cairo_image_surface_get_width(paper), h = cairo_image_surface_get_height(paper);
  cairo_surface_t* own = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const double scale = gdi::surfacePixelScale(paper);
  cairo_surface_set_device_scale(own, scale, scale);
  CopyPixels(paper, QRect(0, 0, w, h), own, QPoint(0, 0));
  cairo_surface_destroy(picture);
  picture = own;
}

}  // namespace

double PDFThumbnailCtrl::PictureZoom(int32_t page, double ratio) const {
  // The longer side of the page as turned becomes kThumbnailSize logical
  // pixels, drawn at the window's device pixels.
  PDFCtrlDocument* doc = GetPDFDocument();
  const SIZE twips = doc->getRotationPageSize(page);
  const double longer = std::max(twips.cx, twips.cy) / 20.0;
  return longer > 0 ? kThumbnailSize * ratio / longer : 0;
}

void PDFThumbnailCtrl::StaleRows::Add(const QRect& part) {
  if (part.isEmpty() || part.top() < 0 || part.left() < 0) return;
  if (static_cast<size_t>(part.bottom()) >= m_columns.size()) m_columns.resize(size_t(part.bottom()) + 1, {0, 0});
  for (int y = part.top(); y <= part.bottom(); ++y) {
    auto& [left, right] = m_columns[size_t(y)];
    if (left >= right) {
      left = part.left();
      right = part.right() + 1;
      ++m_count;
    } else {
      left = std::min(left, part.left());
      right = std::max(right, part.right() + 1);
    }
  }
  m_first = std::min(m_first, part.top());
}

QRect PDFThumbnailCtrl::StaleRows::TakeBand(int rows) {
  const int size = static_cast<int>(m_columns.size());
  while (m_first < size && m_columns[size_t(m_first)].first >= m_columns[size_t(m_first)].second) ++m_first;
  if (m_first >= size) return {};
  int left = m_columns[size_t(m_first)].first, right = m_columns[size_t(m_first)].second, last = m_first;
  for (int y = m_first; y < std::min(size, m_first + std::max(rows, 1)); ++y) {
    auto& [l, r] = m_columns[size_t(y)];
    if (l >= r) break;
    left = std::min(left, l);
    right = std::max(right, r);
    last = y;
    l = r = 0;
    --m_count;
  }
  const QRect band(left, m_first, right - left, last - m_first + 1);
  m_first = last + 1;
  if (m_count == 0) {
    m_columns.clear();
    m_first = 0;
  }
  return band;
}

void PDFThumbnailCtrl::InvalidatePageArea(int32_t page, const RECT& twips, int margin) {
  InvalidatePageAreas(page, std::vector<RECT>{twips}, margin);
}

void PDFThumbnailCtrl::InvalidatePageAreas(int32_t page, const std::vector<RECT>& parts, int margin) {
  viewport()->update();
  PDFCtrlDocument* doc = GetPDFDocument();
  auto it = m_pictures.find(page);
  if (it == m_pictures.end() || !doc || !doc->isOpen() || page < 1 || page > doc->getPageCount()) return;
  // Twips to the picture's device pixels, outward, and a pixel more for the
  // lines' smoothing.
  const double k = PictureZoom(page, gdi::surfacePixelScale(it->second)) / 20.0;
  const int d = std::max(margin, 0) + 1;
  const QRect all(0, 0, cairo_image_surface_get_width(it->second), cairo_image_surface_get_height(it->second));
  StaleRows* stale = nullptr;
  for (const RECT& twips : parts) {
    const int l = static_cast<int>(std::floor(std::min(twips.left, twips.right) * k)) - d;
    const int t = static_cast<int>(std::floor(std::min(twips.top, twips.bottom) * k)) - d;
    const int r = static_cast<int>(std::ceil(std::max(twips.left, twips.right) * k)) + d;
    const int b = static_cast<int>(std::ceil(std::max(twips.top, twips.bottom) * k)) + d;
    const QRect part = QRect(QPoint(l, t), QPoint(r - 1, b - 1)) & all;
    if (part.isEmpty()) continue;
    if (!stale) stale = &m_stale[page];
    stale->Add(part);
  }
}

PDFThumbnailCtrl::LayerWork::~LayerWork() {
  if (layer) cairo_surface_destroy(layer);
}

void PDFThumbnailCtrl::DropWork(bool restale) {
  if (!m_work) return;
  if (restale && m_pictures.count(m_work->page)) m_stale[m_work->page].Add(m_work->area);
  m_work.reset();
}

bool PDFThumbnailCtrl::DrawStale(int32_t page, cairo_surface_t*& picture, cairo_surface_t* paper,
                                 std::chrono::steady_clock::time_point deadline, bool* changed) {
  // One layer at a time: another page's goes back to its stale rows.
  if (m_work && m_work->page != page) DropWork(true);
  const double ratio = gdi::surfacePixelScale(picture);
  const int rows = cairo_image_surface_get_height(picture);
  for (;;) {
    if (!m_work) {
      const auto stale = m_stale.find(page);
      if (stale == m_stale.end()) return true;
      const QRect run = stale->second.TakeBand(rows);
      if (stale->second.IsEmpty()) m_stale.erase(stale);
      if (run.isEmpty()) continue;
      Unshare(picture, paper);
      if (changed) *changed = true;
      if (!HasThumbnailLayer(page)) {
        CopyPixels(paper, run, picture, run.topLeft());
        continue;
      }
      // The layer is drawn `fine` times finer and shrunk onto the paper: a pen
      // draws at least a device pixel, which on the picture itself would make
      // every line a whole pixel wide however thin it is on the page.
      static_assert(kLayerFinenessLimit <= 16, "the layer's block sums must stay within 16 bits");
      auto work = std::make_unique<LayerWork>();
      work->page = page;
      work->area = run;
      work->zoom = PictureZoom(page, ratio);
      work->fine =
          std::clamp(static_cast<int>(std::ceil(96.0 * ratio / (72.0 * work->zoom) - 1e-9)), 1, kLayerFinenessLimit);
      work->layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, run.width() * work->fine, run.height() * work->fine);
      m_work = std::move(work);
    }
    LayerWork& w = *m_work;
    LayerDrawn step = LayerDrawn::kWhole;
    if (HDC dc = cairo_surface_status(w.layer) == CAIRO_STATUS_SUCCESS ? gdi::createContextForSurface(w.layer, 72 * w.fine)
                                                                      : nullptr) {
      // Twips of the page to the layer's pixels: 1440 twips are 72 points of zoom x fine pixels each.
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowOrgEx(dc, 0, 0, nullptr);
      SetWindowExtEx(dc, 1440 * 100, 1440 * 100, nullptr);
      const int ext = static_cast<int>(std::lround(72.0 * w.zoom * w.fine * 100));
      SetViewportExtEx(dc, ext, ext, nullptr);
      SetViewportOrgEx(dc, -w.area.x() * w.fine, -w.area.y() * w.fine, nullptr);
      const double k = w.zoom / 20.0;
      m_drawnArea = RECT{static_cast<LONG>(std::floor(w.area.x() / k)), static_cast<LONG>(std::floor(w.area.y() / k)),
                         static_cast<LONG>(std::ceil((w.area.x() + w.area.width()) / k)),
                         static_cast<LONG>(std::ceil((w.area.y() + w.area.height()) / k))};
      // (A logical pixel: what the eye makes out of the picture is the same at any ratio.)
      m_drawnPixel = ratio / k;
      m_deadline = deadline;
      const bool begun = w.state.has_value();
      step = OnDrawThumbnail(dc, page);
      m_deadline = std::chrono::steady_clock::time_point::max();
      DeleteDC(dc);
      // Begun again only from what was drawn before: a first call always ends.
      if (step == LayerDrawn::kAgain && !begun) step = LayerDrawn::kWhole;
    }
    if (step == LayerDrawn::kMore) return false;
    if (step == LayerDrawn::kAgain) {
      cairo_t* cr = cairo_create(w.layer);
      cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      cairo_paint(cr);
      cairo_destroy(cr);
      w.state.reset();
    } else {
      // Whole: laid over the paper there, in place of what the picture showed.
      cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w.area.width(), w.area.height());
      cairo_surface_set_device_scale(piece, ratio, ratio);
      CopyPixels(paper, w.area, piece, QPoint(0, 0));
      ShrinkOnto(w.layer, w.fine, piece);
      CopyPixels(piece, QRect(0, 0, w.area.width(), w.area.height()), picture, w.area.topLeft());
      cairo_surface_destroy(piece);
      m_work.reset();
      if (changed) *changed = true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return !Pending(page);
  }
}

bool PDFThumbnailCtrl::MakeSomeOf(int32_t page, int budgetMs, bool* changed) {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (!doc || !doc->isOpen() || page < 1 || page > doc->getPageCount()) return true;
  const double ratio = PixelRatio(viewport());
  auto it = m_pictures.find(page);
  if (it == m_pictures.end() || gdi::surfacePixelScale(it->second) != ratio) {
    // A new picture: its paper, and all its rows still to draw.
    if (it != m_pictures.end()) {
      cairo_surface_destroy(it->second);
      m_pictures.erase(it);
    }
    m_stale.erase(page);
    if (m_work && m_work->page == page) DropWork(false);
    cairo_surface_t* paper = PaperOf(page, ratio);
    if (!paper) return true;
    if (changed) *changed = true;
    if (!HasThumbnailLayer(page)) {
      m_pictures[page] = cairo_surface_reference(paper);  // the paper is the whole picture
      return true;
    }
    const int w = cairo_image_surface_get_width(paper), h = cairo_image_surface_get_height(paper);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_set_device_scale(s, ratio, ratio);
    CopyPixels(paper, QRect(0, 0, w, h), s, QPoint(0, 0));
    m_pictures[page] = s;
    m_stale[page].Add(QRect(0, 0, w, h));
    it = m_pictures.find(page);
  }
  if (!Pending(page)) return true;
  const auto paper = m_papers.find(page);
  if (paper == m_papers.end()) {
    // The paper went: the picture is made whole.
    cairo_surface_destroy(it->second);
    m_pictures.erase(it);
    m_stale.erase(page);
    if (m_work && m_work->page == page) DropWork(false);
    GetThumbnail(page);
    if (changed) *changed = true;
    return true;
  }
  return DrawStale(page, it->second, paper->second,
                   std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs), changed);
}

cairo_surface_t* PDFThumbnailCtrl::PaperOf(int32_t page, double ratio) {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (auto it = m_papers.find(page); it != m_papers.end() && gdi::surfacePixelScale(it->second) != ratio) {
    cairo_surface_destroy(it->second);
    m_papers.erase(it);
  }
  const double zoom = PictureZoom(page, ratio);
  if (zoom <= 0) return nullptr;
  cairo_surface_t*& paper = m_papers[page];
  if (!paper) {
    paper = doc->renderPage(page, zoom, 72.0);
    if (paper) cairo_surface_set_device_scale(paper, ratio, ratio);
  }
  if (!paper) {
    m_papers.erase(page);
    return nullptr;
  }
  cairo_surface_flush(paper);
  return paper;
}

cairo_surface_t* PDFThumbnailCtrl::GetThumbnail(int32_t page) {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (!doc || !doc->isOpen() || page < 1 || page > doc->getPageCount()) return nullptr;
  // The window's device pixels: a picture made for another ratio is made again.
  const double ratio = PixelRatio(viewport());
  if (auto it = m_pictures.find(page); it != m_pictures.end()) {
    const auto paper = m_papers.find(page);
    if (gdi::surfacePixelScale(it->second) == ratio && !Pending(page)) return it->second;
    if (gdi::surfacePixelScale(it->second) == ratio && paper != m_papers.end() &&
        gdi::surfacePixelScale(paper->second) == ratio) {
      // Only the parts that changed are drawn again over the kept paper.
      DrawStale(page, it->second, paper->second, std::chrono::steady_clock::time_point::max(), nullptr);
      return it->second;
    }
    cairo_surface_destroy(it->second);
    m_pictures.erase(it);
  }
  m_stale.erase(page);
  if (m_work && m_work->page == page) DropWork(false);
  cairo_surface_t* paper = PaperOf(page, ratio);
  if (!paper) return nullptr;
  if (!HasThumbnailLayer(page)) {
    // The paper is the whole picture.
    m_pictures[page] = cairo_surface_reference(paper);
    return paper;
  }
  const int w = cairo_image_surface_get_width(paper), h = cairo_image_surface_get_height(paper);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_set_device_scale(s, ratio, ratio);
  CopyPixels(paper, QRect(0, 0, w, h), s, QPoint(0, 0));
  m_pictures[page] = s;
  m_stale[page].Add(QRect(0, 0, w, h));
  cairo_surface_t*& picture = m_pictures[page];
  DrawStale(page, picture, paper, std::chrono::steady_clock::time_point::max(), nullptr);
  return picture;
}

QRect PDFThumbnailCtrl::GetThumbnailRect(int32_t page) const {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (!doc || !doc->isOpen() || page < 1 || page > doc->getPageCount()) return {};
  const SIZE twips = doc->getRotationPageSize(page);
  const double longer = std::max(twips.cx, twips.cy);
  if (longer <= 0) return {};
  const int w = std::max(1, int(std::ceil(twips.cx * kThumbnailSize / longer - 1e-6)));
  const int h = std::max(1, int(std::ceil(twips.cy * kThumbnailSize / longer - 1e-6)));
  const int top = (page - 1) * CellHeight() + kMargin - verticalScrollBar()->value();
  const int left = (viewport()->width() - w) / 2;
  return QRect(left, top + (kThumbnailSize - h) / 2, w, h);
}

int32_t PDFThumbnailCtrl::HitTest(const QPoint& point) const {
  PDFCtrlDocument* doc = GetPDFDocument();
  if (!doc || !doc->isOpen()) return 0;
  const int y = point.y() + verticalScrollBar()->value();
  if (y < 0) return 0;
  const int32_t page = y / CellHeight() + 1;
  return page <= doc->getPageCount() ? page : 0;
}

cairo_surface_t* PDFThumbnailCtrl::RenderView() {
  PDFCtrlDocument* doc = GetPDFDocument();
  const QSize vp = viewport()->size();
  const int w = std::max(1, vp.width()), h = std::max(1, vp.height());
  const double ratio = PixelRatio(viewport());
  if (!HasLogicalSize(m_view, w, h, ratio)) {
    if (m_view) cairo_surface_destroy(m_view);
    m_view = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, DevicePixels(w, ratio), DevicePixels(h, ratio));
    cairo_surface_set_device_scale(m_view, ratio, ratio);
  }
  cairo_t* cr = cairo_create(m_view);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  const int pages = doc && doc->isOpen() ? doc->getPageCount() : 0;
  const int scroll = verticalScrollBar()->value();
  const int first = std::max(1, scroll / CellHeight() + 1);
  const int last = std::min(pages, (scroll + h) / CellHeight() + 1);
  HDC dc = gdi::createContextForSurface(m_view, 96);
  if (dc) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0xFFFFFF);
  }
  for (int page = first; page <= last; ++page) {
    const QRect r = GetThumbnailRect(page);
    if (page == m_current) {
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.9);
      cairo_rectangle(cr, r.x() - 3, r.y() - 3, r.width() + 6, r.height() + 6);
      cairo_fill(cr);
    }
    // A picture not made yet (or made for another ratio) is made after this
    // paint: a page of many objects then holds back neither this window's
    // first paint nor the page view's beside it.
    cairo_surface_t* s = nullptr;
    if (auto it = m_pictures.find(page); it != m_pictures.end() && gdi::surfacePixelScale(it->second) == ratio)
      s = it->second;
    if (!s || Pending(page)) MakePicturesLater();
    if (s) {
      // On a device pixel: at a ratio such as 1.5 a logical pixel's edge may
      // fall inside one, and the picture would be resampled half a pixel off.
      const double x = std::round(r.x() * ratio) / ratio, y = std::round(r.y() * ratio) / ratio;
      cairo_set_source_surface(cr, s, x, y);
      cairo_rectangle(cr, x, y, r.width(), r.height());
      cairo_fill(cr);
    }
    if (dc) {
      const std::u16string label = [page] {
        const std::string n = std::to_string(page);
        return std::u16string(n.begin(), n.end());
      }();
      const int top = (page - 1) * CellHeight() + kMargin + kThumbnailSize - scroll;
      RECT box{0, top, w, top + kLabelHeight + kMargin};
      cairo_surface_flush(m_view);
      DrawTextW(dc, reinterpret_cast<LPCWSTR>(label.c_str()), static_cast<int>(label.size()), &box,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  if (dc) DeleteDC(dc);
  cairo_destroy(cr);
  cairo_surface_flush(m_view);
  // Scrolling a long document end to end would keep a picture of every page.
  const int around = std::max(kKeptPagesAround, last - first + 1);
  KeepPictures(first - around, last + around);
  return m_view;
}

void PDFThumbnailCtrl::MakePicturesLater(int pauseMs) {
  if (m_picturesQueued) return;
  m_picturesQueued = true;
  QTimer::singleShot(pauseMs, this, [this] {
    m_picturesQueued = false;
    if (PicturesWait()) {
      MakePicturesLater(kWaitPauseMs);
      return;
    }
    PDFCtrlDocument* doc = GetPDFDocument();
    const int pages = doc && doc->isOpen() ? doc->getPageCount() : 0;
    const int scroll = verticalScrollBar()->value();
    const int first = std::max(1, scroll / CellHeight() + 1);
    const int last = std::min(pages, (scroll + viewport()->height()) / CellHeight() + 1);
    // Shown again only when a picture was made: a page whose picture cannot be
    // made would otherwise ask for itself at every paint, without end. The
    // layer of a page of many objects is drawn over several turns of the event
    // loop, the input between them answered.
    // The marked page (the one the page view shows) goes first.
    std::vector<int32_t> order;
    if (m_current >= first && m_current <= last) order.push_back(m_current);
    for (int page = first; page <= last; ++page)
      if (page != m_current) order.push_back(page);
    bool made = false, whole = true;
    const auto start = std::chrono::steady_clock::now();
    for (const int32_t page : order) {
      const int spent = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      if (spent >= kTurnBudgetMs) {
        whole = false;
        break;
      }
      bool changed = false;
      whole = MakeSomeOf(page, kTurnBudgetMs - spent, &changed) && whole;
      made = made || changed;
      if (!whole) break;
    }
    if (made) viewport()->update();
    if (!whole) MakePicturesLater(kTurnPauseMs);
  });
}

void PDFThumbnailCtrl::paintEvent(QPaintEvent* event) {
  // The view is painted grey first: every pixel is opaque.
  PaintSurface(viewport(), RenderView(), event->rect(), true);
}

void PDFThumbnailCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Layout();
}

void PDFThumbnailCtrl::scrollContentsBy(int, int) { viewport()->update(); }

void PDFThumbnailCtrl::Choose(int32_t page) {
  if (page < 1) return;
  m_current = page;
  viewport()->update();
  OnPageChosen(page);
}

void PDFThumbnailCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Choose(HitTest(event->position().toPoint()));
  QAbstractScrollArea::mousePressEvent(event);
}

void PDFThumbnailCtrl::keyPressEvent(QKeyEvent* event) {
  PDFCtrlDocument* doc = GetPDFDocument();
  const int pages = doc && doc->isOpen() ? doc->getPageCount() : 0;
  int32_t page = m_current;
  switch (event->key()) {
    case Qt::Key_Up: page = std::max(1, m_current - 1); break;
    case Qt::Key_Down: page = std::min(pages, m_current + 1); break;
    case Qt::Key_Home: page = 1; break;
    case Qt::Key_End: page = pages; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  if (page >= 1 && page != m_current) {
    GotoPage(page);
    OnPageChosen(page);
  }
}

void PDFThumbnailCtrl::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PDFThumbnailCtrl::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void PDFThumbnailCtrl::dropEvent(QDropEvent* event) {
  std::vector<icu::UnicodeString> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      const QString path = url.toLocalFile();
      paths.push_back(icu::UnicodeString(reinterpret_cast<const char16_t*>(path.utf16()), int32_t(path.size())));
    }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Opened once the drag is over, not inside it.
  QMetaObject::invokeMethod(this, [this, paths] { OnFilesDropped(paths); }, Qt::QueuedConnection);
}

}  // namespace Viewkit
