// The margins a page's drawn content leaves, from one pass over its items without the
// page model.
#include <algorithm>
#include <cmath>

#include "analyser.h"
#include "graphic.h"
#include "textfuncs.h"

namespace LAYOUTSCAN {

bool CLayoutscan::textItemBox(const PdfItemTD& item, RectTD& out) {
  const PdfTextStateTD& st = item.body.text.state;
  const int32_t f = st.fontIndex;
  if (f >= engineFonts.count && makeFontTable && makeFontTable(engine, &engineFonts) != 0) return false;
  float a = 0, b = 0, c = 0, d = 0;
  if (f >= 0 && f < engineFonts.count && engineFonts.records) {
    const float* box = engineFonts.records[f].fontBox;
    a = box[0];
    b = box[1];
    c = box[2];
    d = box[3];
  }
  const float x = finiteOr0(st.x), y = finiteOr0(st.y), s = finiteOr0(st.fontSize), w = finiteOr0(st.width);
  if (!(st.vertical & 1)) {
    out.x1 = x;
    out.y1 = std::fabs(d) > 0 ? y - d * s / 1000 : y - s;
    out.x2 = x + w;
    out.y2 = std::fabs(b) > 0 ? y - b * s / 1000 : y;
  } else {
    out.y1 = y;
    out.x2 = std::fabs(c) > 0 ? x + c * s / 1000 : x + s;
    out.y2 = y + w;
    out.x1 = std::fabs(a) > 0 ? x + a * s / 1000 : x;
  }
  return true;
}

void CLayoutscan::rotatedItemBox(const PdfItemTD& item, RectTD& out) const {
  const PdfImageTD& im = item.body.image;
  const float ma = finiteOr0(im.matrix[0]), mb = finiteOr0(im.matrix[1]);
  const float r = std::sqrt(ma * ma + mb * mb);
  float sine = r > 0 ? mb / r : 0, cosine = r > 0 ? ma / r : 1;
  if (sine > 0.99f) sine = 1;
  if (sine < -0.99f) sine = -1;
  if (cosine > 0.99f) cosine = 1;
  if (cosine < -0.99f) cosine = -1;
  const double m = std::asin(sine) / 3.14159 * 180;
  const int32_t t = static_cast<int32_t>(cosine >= 0 ? m : sine >= 0 ? 180 - m : -m - 180);
  const int32_t u = ((360 - t) % 360 + 360) % 360;
  MatrixTD turned{ma, mb, finiteOr0(im.matrix[2]), finiteOr0(im.matrix[3]), finiteOr0(im.matrix[4]),
                  finiteOr0(im.matrix[5])};
  RotateMatrix(turned, u);
  const int32_t q = (((item.pageInfo.rotation % 360) + 360) % 360 + u) % 360;
  float A = std::fabs(finiteOr0(im.width) * finiteOr0(im.scaleX)), B = std::fabs(finiteOr0(im.height) * finiteOr0(im.scaleY));
  if (turned.a < 0) {
    if (std::fabs(A + turned.a) < 3) A = -A;
    else B = -B;
  }
  if (turned.d < 0) {
    if (std::fabs(A + turned.d) < 3) A = -A;
    else B = -B;
  }
  const float D = q == 180 || q == 270 ? -1.0f : 1.0f, E = q == 90 || q == 180 ? 1.0f : -1.0f;
  const float x = finiteOr0(im.x), y = finiteOr0(im.y);
  out.x1 = std::min(x, x + A * D) * 20;
  out.x2 = std::max(x, x + A * D) * 20;
  out.y1 = std::min(y, y + E * B) * 20;
  out.y2 = std::max(y, y + E * B) * 20;
}

int32_t CLayoutscan::measureMargins(int32_t page, int32_t& left, int32_t& right, int32_t& top, int32_t& bottom) {
  if (const int32_t rc = checkPage(page)) return rc;
  if (heldPage_ > 0) clearPage();
  int32_t flags = (options & kOptQueried) ? 0x100 : 0;
  if ((options & kOptNoDrawing) && (options & kOptNoRefresh)) flags |= 0x200;
  int32_t number = page;
  if (const int32_t rc = engine_.pageBegin(doc_, &number, flags)) return rc;
  float run[4] = {-1, -1, -1, -1};
  int32_t index = 0, width = 0, height = 0;
  int32_t rc = 0;
  for (;;) {
    item_ = PdfItemTD{};
    if ((rc = engine_.getContent(doc_, &item_, &index)) != 0) break;
    if (item_.kind == PDF_ITEM_PAGE_END || item_.kind == PDF_ITEM_LAST_END) break;
    if (index == 1 || width == 0) {
      const float* box = item_.pageInfo.visibleBox;
      width = truncToInt(std::fabs(static_cast<double>(box[2]) - box[0]) * 20);
      height = truncToInt(std::fabs(static_cast<double>(box[3]) - box[1]) * 20);
    }
    if (item_.kind == PDF_ITEM_CLIP) continue;
    RectTD b;
    bool counted = true;
    switch (item_.kind) {
      case PDF_ITEM_TEXT:
        if (textItemBox(item_, b)) b = RectTD{b.x1 * 20, b.y1 * 20, b.x2 * 20, b.y2 * 20};
        else b = RectTD{};
        break;
      case PDF_ITEM_IMAGE:
        if (item_.body.image.data.length > 0) rotatedItemBox(item_, b);
        else counted = false;
        break;
      case PDF_ITEM_PATH: {
        const RectTD p = PathBounds(item_.body.path);
        if (item_.body.path.segmentCount > 0) b = RectTD{p.x1 * 20, p.y1 * 20, p.x2 * 20, p.y2 * 20};
        else counted = false;
        break;
      }
      default:
        // Annotations and fields draw nothing of their own here.
        counted = false;
        break;
    }
    if (!counted) continue;
    const float v[4] = {b.x1, b.y1, b.x2, b.y2};
    for (int k = 0; k < 4; ++k) {
      if (run[k] < 0) run[k] = v[k];
      else run[k] = k < 2 ? std::min(run[k], v[k]) : std::max(run[k], v[k]);
    }
  }
  page_.pageWidth = lastWidth_ = width;
  page_.pageHeight = lastHeight_ = height;
  auto clamp = [](double v, int32_t lo, int32_t hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return truncToInt(v);
  };
  if (rc == 0) {
    left = clamp(run[0], 288, 1880);
    top = clamp(run[1], 0, 1440);
    right = clamp(static_cast<double>(width) - run[2], 288, 1880);
    bottom = clamp(static_cast<double>(height) - run[3], 0, 1440);
  }
  const int32_t end = engine_.pageEnd(doc_);
  // Nothing of the page is held, so a later query on it reads it afresh.
  clearPage();
  return rc ? rc : end;
}

}  // namespace LAYOUTSCAN
