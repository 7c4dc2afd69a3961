/*
 * Opens one file at a time, a PDF or a picture, and lets a caller measure and draw it without
 * knowing which it is. The first bytes of the file, not its name, choose between two holders:
 * m_pdf for a PDF, m_image for the rest. A successful open fills one of them and sets m_type,
 * which the open state is read from. Drawing a PDF goes through a temporary cairo surface that is
 * painted onto the caller's context and destroyed again.
 */
#include "pagectl/viewer_api.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "fpbase/atomic_file.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_emf.h"
#include "pagectl/pdfctrl_document.h"
#include "pdfctrl_impl.h"
#include "viewkit/image_document.h"

namespace Viewkit {

namespace {

// The kind of a file by its first bytes.
int sniffType(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[44] = {0};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  const std::streamsize n = in.gcount();
  // The length is passed because a signature may hold a zero byte, as "II*\0" does. Checking
  // against the bytes really read keeps a short file from matching on the buffer's zero filling.
  auto is = [&](const char* sig, size_t len, size_t at = 0) {
    return size_t(n) >= at + len && std::equal(sig, sig + len, reinterpret_cast<const char*>(b) + at);
  };
  if (is("%PDF", 4)) return GCViewerApi::kPdf;
  if (is("BM", 2)) return GCViewerApi::kBmp;
  if (is("\x89PNG", 4)) return GCViewerApi::kPng;
  if (is("GIF8", 4)) return GCViewerApi::kGif;
  if (is("II*\0", 4) || is("MM\0*", 4)) return GCViewerApi::kTiff;
  if (is("\xFF\xD8", 2)) return GCViewerApi::kJpeg;
  // This mark sits at bytes 40 to 43, which is why the buffer holds 44.
  if (is(" EMF", 4, 40)) return GCViewerApi::kEmf;
  return GCViewerApi::kNone;
}

}  // namespace

// openDocument stores the image document's type in m_type unconverted, so the two sets of numbers
// must stay equal.
static_assert(GCViewerApi::kBmp == ImageDocument::kTypeBmp && GCViewerApi::kPng == ImageDocument::kTypePng &&
              GCViewerApi::kGif == ImageDocument::kTypeGif && GCViewerApi::kTiff == ImageDocument::kTypeTiff &&
              GCViewerApi::kJpeg == ImageDocument::kTypeJpeg && GCViewerApi::kWmf == ImageDocument::kTypeWmf &&
              GCViewerApi::kEmf == ImageDocument::kTypeEmf);

GCViewerApi::GCViewerApi() = default;
GCViewerApi::~GCViewerApi() = default;

// Closes first, so a failed open leaves nothing open rather than the previous document. The new
// document becomes a member only once it has opened.
bool GCViewerApi::openDocument(const icu::UnicodeString& path) {
  closeDocument();
  const int type = sniffType(utf8(path));
  if (type == kPdf) {
    auto pdf = std::make_unique<PDFCtrlDocument>();
    if (!pdf->openDocument(path, {}, 0, {}, {}, {}) || pdf->isImage()) return false;
    m_pdf = std::move(pdf);
    m_type = kPdf;
    return true;
  }
  auto image = std::make_unique<ImageDocumentExt>();
  if (!image->openDocument(path)) return false;
  // The viewer numbers the kinds as the image document does.
  m_type = image->getType();
  m_image = std::move(image);
  return true;
}

void GCViewerApi::closeDocument() {
  m_image.reset();
  m_pdf.reset();
  m_type = kNone;
}

bool GCViewerApi::isOpen() const { return m_type != kNone; }

int GCViewerApi::getPageCount() const {
  if (m_pdf) return m_pdf->getPageCount();
  return m_image ? 1 : 0;
}

SIZE GCViewerApi::getPageSize(int page) const {
  if (m_pdf) return m_pdf->getPageSize(page);
  if (m_image && page == 0) return m_image->getSize();
  return SIZE{0, 0};
}

// Draws at origin in the context's logical units, with scale turning twips into them: a page 12000
// twips wide at scale 0.5 covers 6000 units.
bool GCViewerApi::drawPage(HDC dc, int page, POINT origin, double scale) const {
  // The negated comparison also turns away a NaN scale.
  if (!dc || !m_pdf || !(scale > 0) || !std::isfinite(scale)) return false;
  const SIZE size = m_pdf->getRotationPageSize(page);
  if (size.cx <= 0 || size.cy <= 0) return false;
  const RECT dest{origin.x, origin.y, origin.x + LONG(std::lround(size.cx * scale)),
                  origin.y + LONG(std::lround(size.cy * scale))};
  // Rendered at the resolution the destination has on the device.
  const cairo_matrix_t m = gdi::logicalToDevice(dc);
  // The length of the transformed x unit, so a turned context gives the right figure too. At 1/15
  // pixel a twip and scale 1 this comes to 96 dpi.
  const double pixelsPerTwip = std::hypot(m.xx, m.yx) * scale;
  const double dpi = std::clamp(pixelsPerTwip * 1440.0, 9.0, 1200.0);
  cairo_surface_t* s = m_pdf->renderPage(page, 1.0, dpi);
  if (!s) return false;
  const bool ok = gdi::paintImageSurface(dc, s, dest, true);
  cairo_surface_destroy(s);
  return ok;
}

// A PDF shows its first page, rendered at a fixed 144 dpi and then fitted to rect.
bool GCViewerApi::drawImage(HDC dc, const RECT& rect) const {
  if (!dc) return false;
  if (m_image) return m_image->draw(dc, rect, true);
  if (!m_pdf) return false;
  cairo_surface_t* s = m_pdf->renderPage(1, 1.0, 144.0);
  if (!s) return false;
  const bool ok = gdi::paintImageSurface(dc, s, rect, true);
  cairo_surface_destroy(s);
  return ok;
}

bool GCViewerApi::makeEmfPage(int page, const icu::UnicodeString& path) const {
  if (m_type != kEmf || page != 0 || !m_image) return false;
  const std::string target = utf8(path);
  // The records as they were read: the document keeps them.
  const std::string& bytes = m_image->metafileBytes();
  fpbase::AtomicFile file(target);
  // The chain stops at the first failure, so commit is not reached after a failed write.
  return file.open() && file.write(bytes) && file.commit();
}

}  // namespace Viewkit
