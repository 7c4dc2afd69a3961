// The raster frame finder: render, detect, convert back to twips.
#include "pdfoutput/pw_image_analyzer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "document/app_context.h"
#include "pagectl/pdfctrl_document.h"
#include "uicommon/qxm_trace.h"

namespace {

// Screen pixels per inch on both axes.
constexpr int kScreenDpi = 96;

// Empty until SetRenderPageToDib fills it; while empty, InitPage draws with
// RenderActivePaperRegion.
RenderPageToDib& Renderer() {
  static RenderPageToDib r;
  return r;
}

// A borrowed pointer, never deleted here. Null means no dialog, and each use in this file tests
// for that.
CPWAnalysisProgress*& ProgressDialog() {
  static CPWAnalysisProgress* p = nullptr;
  return p;
}

// Twips are 1/1440 inch, so a screen pixel is 15 twips: 100 twips give 9600 / 1440 = 6, truncated.
// The product is formed in 64 bits so that a large coordinate cannot overflow.
LONG TwipsToScreen(LONG twips) { return static_cast<LONG>(int64_t(kScreenDpi) * twips / 1440); }
LONG ScreenToTwips(int64_t px) { return static_cast<LONG>(px * 1440 / kScreenDpi); }

boxdetect::BoxProgress DialogProgress() {
  boxdetect::BoxProgress p;
  // A true result asks the detector to stop. The dialog is looked up on each call rather than
  // captured, and without one the detection simply runs on.
  p.callback = [](const char*, int value) {
    CPWAnalysisProgress* d = ProgressDialog();
    if (!d) return false;
    d->Pump();
    d->SetPos(value);
    return d->Cancelled();
  };
  return p;
}

bool ImageCancelled() { return ProgressDialog() && ProgressDialog()->Cancelled(); }

void TraceDetectionError(const boxdetect::BoxError& e) {
  QXMFCCommon::qxm_DebugTrace(0, "<err=%d> %s\n", e.code, boxdetect::BoxErrorMessage(e.code));
  QXMFCCommon::qxm_DebugTrace(0, "<Debug情報> sorce file=%s, line=%d\n info:%s\n", e.file.c_str(), e.line,
                              e.detail.c_str());
}

// The innermost box that holds the pixel. The ink found straight above it
// may be no frame around it (a letter, a piece of a dashed rule, the outside
// of a table): the search goes on above that ink, up to the top of the image.
const boxdetect::BoxRect* FindBoxAround(boxdetect::DetectPt2Boxes& detector, int x, int y,
                                        const boxdetect::BoxProgress& progress) {
  int from = y;
  for (;;) {
    const boxdetect::BoxRect* b = detector.FindBox(x, from, progress);
    // A cancelled search may return a box that was never tested against the click, so the caller
    // has to ask ImageCancelled again before using the result.
    if (!b || ImageCancelled()) return b;
    // The test uses the clicked y, not the raised start row: a box found from higher up counts
    // only if it still encloses the click.
    if (b->left <= x && x <= b->right && b->top <= y && y <= b->bottom) return b;
    // The box starts at or above the row searched from, so each pass climbs.
    if (b->top <= 0) return nullptr;
    // For a click at y 200 with a letter's box on rows 150 to 160, the next pass starts at row
    // 149.
    from = b->top - 1;
  }
}

}  // namespace

void SetRenderPageToDib(RenderPageToDib render) { Renderer() = std::move(render); }
// The dialog must stay alive until this is called again with null or another one.
void SetAnalysisProgress(CPWAnalysisProgress* progress) { ProgressDialog() = progress; }

bool RenderActivePaperRegion(int page, const RECT& region, int dpiX, int dpiY, PageRaster& out) {
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!doc || !doc->m_pPdfDocument || dpiX <= 0 || dpiY <= 0) return false;
  // Region edges go from twips to pixels, truncated: 1440 twips at 300 dpi become pixel 300. An
  // empty, inverted or negative region is refused below.
  const int64_t left = int64_t(region.left) * dpiX / 1440, top = int64_t(region.top) * dpiY / 1440;
  const int64_t right = int64_t(region.right) * dpiX / 1440, bottom = int64_t(region.bottom) * dpiY / 1440;
  if (right <= left || bottom <= top || left < 0 || top < 0) return false;
  // The page is drawn at the horizontal resolution; the vertical one only
  // places the region.
  cairo_surface_t* s = doc->m_pPdfDocument->renderPage(page, 1.0, dpiX);
  if (!s) return false;
  // Cairo can hand back a non-null surface that is in an error state, so the pointer test alone is
  // not enough.
  bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The region is clipped to the drawn page, so the raster can be smaller than the region asked
    // for. One that starts beyond the page gives zero or less and fails.
    const int64_t cw = std::min<int64_t>(right, w) - left, ch = std::min<int64_t>(bottom, h) - top;
    // The pixel cap also bounds the allocation below; going over it returns false, which lets
    // InitPage try a lower resolution.
    ok = data && cw > 0 && ch > 0 && cw * ch <= boxdetect::kMaxBoxImagePixels;
    if (ok) {
      out.width = int(cw);
      out.height = int(ch);
      out.bgr.assign(size_t(cw * ch * 3), 255);
      for (int64_t y = 0; y < ch; ++y) {
        // The stride counts bytes and may include padding, so the row is found in bytes first and
        // only then moved left pixels to the right.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (top + y) * stride) + left;
        uint8_t* o = out.bgr.data() + size_t(y * cw * 3);
        for (int64_t x = 0; x < cw; ++x) {
          const uint32_t p = row[x];
          // Cairo's 32-bit pixels hold blue in the low byte, then green, then red. The top byte is
          // dropped.
          o[x * 3] = uint8_t(p);
          o[x * 3 + 1] = uint8_t(p >> 8);
          o[x * 3 + 2] = uint8_t(p >> 16);
        }
      }
    }
  }
  // Reached after success and failure alike, so the surface is released on both.
  cairo_surface_destroy(s);
  return ok;
}

void CPWImageAnalyzer::Close() {
  m_pixels.clear();
  m_pixels.shrink_to_fit();
}

// Comparing the shorter and longer sides makes the limit independent of orientation. The limits
// are 240 x 327 mm, or 13606 x 18538 twips: A4 passes either way round, A3 does not.
bool CPWImageAnalyzer::CheckLimitSizeOver(const RECT& region) {
  const int64_t w = std::llabs(int64_t(region.right) - region.left), h = std::llabs(int64_t(region.bottom) - region.top);
  const int64_t shorter = std::min(w, h), longer = std::max(w, h);
  const int64_t limitW = static_cast<int64_t>(240.0 / 25.4 * 1440), limitH = static_cast<int64_t>(327.0 / 25.4 * 1440);
  return shorter > limitW || longer > limitH;
}

// Draws the region, lowering the resolution after each failure by a step that itself grows by 50.
// From 400 dpi the tries are 400, 350 and 250; the next would be 100, below the floor of 120, so
// it gives up.
bool CPWImageAnalyzer::InitPage(const RECT& region, int page) {
  const RenderPageToDib& render = Renderer();
  int x = m_dpiX, y = m_dpiY, step = 0;
  for (;;) {
    PageRaster raster;
    const bool ok = render ? render(page, region, x, y, raster) : RenderActivePaperRegion(page, region, x, y, raster);
    // The detector gets a bare pointer, so the buffer must match the stated width and height
    // exactly, with three bytes a pixel and no row padding.
    if (ok && raster.width > 0 && raster.height > 0 &&
        raster.bgr.size() == size_t(raster.width) * size_t(raster.height) * 3) {
      m_pixels = std::move(raster.bgr);
      m_info = boxdetect::BoxImageInfo{raster.width, raster.height, 8, 3, 3, 1.0, 1.0};
      // The resolution that worked is kept because the callers derive their scale from it, so they
      // must read it after this call.
      m_dpiX = x;
      m_dpiY = y;
      m_page = page;
      return true;
    }
    step += 50;
    if (x - step < 120 || y - step < 120) return false;
    x -= step;
    y -= step;
  }
}

void CPWImageAnalyzer::TermPage() {
  m_pixels.clear();
  // Clearing alone would keep the capacity, and a page raster is large.
  m_pixels.shrink_to_fit();
  if (CPWAnalysisProgress* d = ProgressDialog()) d->Reset();
}

// Undoes the scaling of the raster: pixel 300 at 300 dpi is 4500 twips at screen resolution, and
// divided by 3.125 that is 1440, one inch.
LONG CPWImageAnalyzer::ToTwips(int32_t v, double scale) {
  return static_cast<LONG>(std::trunc(double(ScreenToTwips(v)) / scale));
}

// Returns 1 with frame set, 0 when nothing encloses the point or the user cancelled, -1 on failure
// and -2 for an oversized page. In all cases but 1 frame is left untouched.
int CPWImageAnalyzer::GetRectOfPage(int page, POINT point, RECT& frame) {
  CPenwickDoc* doc = GetAppContext().activeDoc;
  if (!doc || !doc->m_pPdfDocument) return -1;
  const SIZE size = doc->m_pPdfDocument->getRotationPageSize(page);
  const RECT region{0, 0, std::abs(size.cx), std::abs(size.cy)};
  if (CheckLimitSizeOver(region)) return -2;
  if (!InitPage(region, page)) return -1;
  const double sx = double(m_dpiX) / kScreenDpi, sy = double(m_dpiY) / kScreenDpi;
  if (CPWAnalysisProgress* d = ProgressDialog()) d->Show();
  int result = -1;
  boxdetect::DetectPt2Boxes detector;
  if (detector.SelectParameters(0) == 0) {
    const boxdetect::BoxProgress progress = DialogProgress();
    const int rc = detector.Prepare(m_info, nullptr, m_pixels.data(), progress);
    // Cancelling is tested before the return code, so that a stop by the user is not traced as a
    // detection error.
    if (ImageCancelled()) {
      result = 0;
    } else if (rc != 0) {
      TraceDetectionError(detector.Error());
    } else {
      // The click takes the reverse path of ToTwips: 1440 twips are 96 screen pixels, times 3.125
      // at 300 dpi gives raster pixel 300.
      const int x = static_cast<int>(TwipsToScreen(point.x) * sx), y = static_cast<int>(TwipsToScreen(point.y) * sy);
      const boxdetect::BoxRect* b = FindBoxAround(detector, x, y, progress);
      if (ImageCancelled() || !b) {
        result = 0;
      } else {
        frame = RECT{ToTwips(b->left, sx), ToTwips(b->top, sy), ToTwips(b->right, sx), ToTwips(b->bottom, sy)};
        result = 1;
      }
    }
  }
  TermPage();
  return result;
}

// Appends to frames and returns its total size, which includes entries the caller already had. A
// cancelled run returns 0 and adds nothing.
int CPWImageAnalyzer::GetRectOfPageByRect(int page, const RECT& range, std::vector<RECT>& frames) {
  RECT region = range;
  if (region.left || region.top || region.right || region.bottom)
    region = RECT{std::min(range.left, range.right), std::min(range.top, range.bottom), std::max(range.left, range.right),
                  std::max(range.top, range.bottom)};
  if (CheckLimitSizeOver(region)) return -2;
  if (!InitPage(region, page)) return -1;
  const double sx = double(m_dpiX) / kScreenDpi, sy = double(m_dpiY) / kScreenDpi;
  if (CPWAnalysisProgress* d = ProgressDialog()) d->Show();
  int result = -1;
  boxdetect::DetectBoxes detector;
  if (detector.SelectParameters(0) == 0) {
    // No sub-rectangle is passed, because the raster already covers just the region.
    const int rc = detector.Detect(m_info, nullptr, m_pixels.data(), DialogProgress());
    if (ImageCancelled()) {
      result = 0;
    } else if (rc != 0) {
      TraceDetectionError(detector.Error());
    } else {
      // The cells of one grid share their edges, as the table builder needs.
      std::vector<boxdetect::BoxRect> boxes = detector.Boxes();
      boxdetect::AlignBoxEdges(boxes);
      // Boxes are relative to the raster's corner, so the region's origin is added to get back to
      // page coordinates.
      for (const boxdetect::BoxRect& b : boxes)
        frames.push_back(RECT{ToTwips(b.left, sx) + region.left, ToTwips(b.top, sy) + region.top,
                              ToTwips(b.right, sx) + region.left, ToTwips(b.bottom, sy) + region.top});
      result = static_cast<int>(frames.size());
    }
  }
  TermPage();
  return result;
}
