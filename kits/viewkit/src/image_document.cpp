/*
 * Turns a picture's bytes into a cairo surface and keeps the bytes beside it; drawing and export
 * work from those two. openDocument reads a file and hands it to openMemory, which tries the bytes
 * as a metafile first and otherwise decodes a raster. Both routes fill the members after their
 * last step that can fail, so a non-null m_surface means a complete picture. Rasters are drawn
 * from the surface, while metafiles are replayed from m_bytes for drawing and PDF; JPEG and BMP
 * export use the surface for both kinds. Failures leave their text in m_error.
 */
#include "viewkit/image_document.h"

#include <cairo.h>
#include <cairo-pdf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_print.h"
#include "gpwrap/gp_graphics.h"
#include "gpwrap/gp_image.h"
#include "imagesvc/gs_graphic.h"
#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"
#include "fpbase/atomic_file.h"


namespace gs = QXGraphicService_NS;
using QxGdiPlus::QLGpBitmap;
using QxGdiPlus::QLGpGraphics;

namespace Viewkit {

namespace {

// The raster format of a file by its first bytes.
int rasterKind(const std::string& b) {
  // The length is passed explicitly because the TIFF marks contain a zero byte, which would cut a
  // plain C string short. Input shorter than a mark simply does not match.
  auto is = [&](const char* sig, size_t len) { return b.size() >= len && b.compare(0, len, sig, len) == 0; };
  if (is("BM", 2)) return ImageDocument::kTypeBmp;
  if (is("\x89PNG", 4)) return ImageDocument::kTypePng;
  if (is("GIF8", 4)) return ImageDocument::kTypeGif;
  if (is("II*\0", 4) || is("MM\0*", 4)) return ImageDocument::kTypeTiff;
  if (is("\xFF\xD8", 2)) return ImageDocument::kTypeJpeg;
  // The caller asks after the picture has been decoded, so an unmatched start means another raster
  // format, not a bad file.
  return ImageDocument::kTypeOtherRaster;
}

std::string narrow(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Reads the whole file, taking its size from the end position first so that the limit is checked
// before memory is allocated. A stream that cannot report a position gives -1 and is refused. An
// empty file counts as read; openMemory then refuses it with its own message.
bool readFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > ImageDocument::kMaxFileBytes) return false;
  in.seekg(0);
  bytes.resize(static_cast<size_t>(size));
  return size == 0 || static_cast<bool>(in.read(bytes.data(), size));
}

// A 32-bit top-down section of that size in a memory context.
struct MemoryBitmap {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;

  // Either step may fail and leave its handle null, so callers must check ok() before using dc or
  // bitmap.
  MemoryBitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, 0, &bits, nullptr, 0);
    if (!bitmap) return;
    dc = CreateCompatibleDC(nullptr);
    if (dc) previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
  }
  // The earlier bitmap goes back into the context first: GDI does not delete a bitmap that is
  // still selected into a device context.
  ~MemoryBitmap() {
    if (dc) {
      SelectObject(dc, previous);
      DeleteDC(dc);
    }
    if (bitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  }
  bool ok() const { return dc && bitmap; }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
};

// The longest side of a cairo image surface.
constexpr int64_t kMaxSurfaceSide = 32767;

// A twip is 1/1440 inch: 300 pixels at 150 dots per inch are 300 * 1440 / 150 = 2880 twips. dpi
// must not be zero; openMemory keeps 96 unless the header's value is finite and above 1.
LONG twips(int pixels, double dpi) { return static_cast<LONG>(std::lround(pixels * 1440.0 / dpi)); }

// "N%" or "Npx" (a bare number counts as a percentage); 0 when unreadable.
double parseSize(const icu::UnicodeString& text, int partW, int partH) {
  const std::string s = narrow(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Written as !(v > 0) so that NaN is refused together with zero and negative numbers.
  if (end == s.c_str() || !(v > 0) || !std::isfinite(v)) return 0;
  std::string unit(end);
  // Spaces are dropped, so "50 %" reads the same as "50%".
  unit.erase(std::remove(unit.begin(), unit.end(), ' '), unit.end());
  if (unit == "px") return v / std::max(partW, partH);
  if (unit.empty() || unit == "%") return v / 100.0;
  return 0;
}

}  // namespace

ImageDocument::ImageDocument() = default;

ImageDocument::~ImageDocument() { closeDocument(); }

// Returns false so that a failing method can set the message and leave in one statement.
bool ImageDocument::fail(const char* text) {
  m_error = icu::UnicodeString::fromUTF8(text);
  return false;
}

// Resets what belongs to the picture. Smoothing, the PDF options and the last error message stay,
// so settings made before opening a picture still hold for the next one.
void ImageDocument::closeDocument() {
  if (m_surface) cairo_surface_destroy(m_surface);
  m_surface = nullptr;
  m_pixels = SIZE{0, 0};
  m_twips = SIZE{0, 0};
  m_type = kTypeNone;
  m_dpiX = m_dpiY = 96;
  m_bytes.clear();
}

bool ImageDocument::openDocument(const icu::UnicodeString& path) {
  closeDocument();
  std::string bytes;
  if (!readFile(narrow(path), bytes)) return fail("画像ファイルを読み込めません。");
  return openMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The old picture is closed before the new bytes are looked at, so a failed open leaves nothing
// open. For the same reason data must not point into this document's own metafileBytes(): closing
// clears that string before the copy is made.
bool ImageDocument::openMemory(const unsigned char* data, size_t size) {
  closeDocument();
  m_error.remove();
  if (!data || size == 0) return fail("画像ファイルが空です。");
  if (size > kMaxFileBytes) return fail("画像ファイルが大きすぎます。");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Metafiles must branch off here, because what follows accepts rasters alone.
  if (gdi::inspectMetafile(data, size, nullptr, nullptr)) return openMetafile(std::move(bytes));
  double dpiX = 96, dpiY = 96;
  {
    std::istringstream in(bytes);
    gs::GS_Graphic header(in, 96);
    if (!header.Loaded() || !header.isRaster() || !header.image) return fail("対応していない画像形式です。");
    // The picture is held as four bytes a pixel: within the image service's
    // budget and cairo's largest surface, or refused before any decoding.
    const int64_t columns = header.image->Columns(), rows = header.image->Rows();
    // The sides are tested before the product, and the product is taken in 64 bits: 32767 * 32767
    // * 4 is above the range of a signed 32-bit number.
    if (columns > kMaxSurfaceSide || rows > kMaxSurfaceSide ||
        uint64_t(columns) * uint64_t(rows) * 4 > gs::kGS_MaxImageBytes)
      return fail("画像が大きすぎます。");
    if (header.image->Hdpi() > 1 && std::isfinite(header.image->Hdpi())) dpiX = header.image->Hdpi();
    if (header.image->Wdpi() > 1 && std::isfinite(header.image->Wdpi())) dpiY = header.image->Wdpi();
  }
  // A second stream over the same bytes, since the header check has already read from the first.
  std::istringstream in(bytes);
  QLGpBitmap picture(in);
  if (!picture.isImageAvailable()) return fail("画像データを読み取れません。");
  const int w = static_cast<int>(picture.getWidth()), h = static_cast<int>(picture.getHeight());
  if (w <= 0 || h <= 0) return fail("画像データを読み取れません。");
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo reports a failed creation through the surface's status, not through a null pointer, and
  // the failed surface is still released.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return fail("画像が大きすぎます。");
  }
  {
    HDC dc = gdi::createContextForSurface(s, 96);
    if (!dc) {
      cairo_surface_destroy(s);
      return fail("画像を展開できません。");
    }
    {
      // The inner block ends the graphics object's life before DeleteDC removes the context it
      // draws on.
      QLGpGraphics g(dc);
      g.drawImageI(picture, 0, 0, w, h);
    }
    DeleteDC(dc);
  }
  // Completes pending drawing before the pixels are handed out through surface().
  cairo_surface_flush(s);
  m_surface = s;
  m_pixels = SIZE{w, h};
  m_dpiX = dpiX;
  m_dpiY = dpiY;
  m_type = rasterKind(bytes);
  m_bytes = std::move(bytes);
  return true;
}

// Works out the size in twips from the frame, then plays the records once onto a surface. That
// playback also serves as a test: a metafile that cannot be played is not opened.
bool ImageDocument::openMetafile(std::string bytes) {
  gdi::MetafileInfo info;
  if (!gdi::inspectMetafile(bytes.data(), bytes.size(), &info, nullptr)) return fail("対応していない画像形式です。");
  const double w = std::fabs(double(info.frame.right) - info.frame.left);
  const double h = std::fabs(double(info.frame.bottom) - info.frame.top);
  SIZE tw{0, 0};
  // An EMF frame counts hundredths of a millimetre, 2540 to the inch, so a width of 5080 gives
  // 2880 twips. A WMF with units per inch is divided by those; one without is taken as pixels of
  // 1440 / 96 = 15 twips.
  if (info.kind == gdi::MetafileKind::kEmf) {
    tw = SIZE{LONG(std::lround(w * 1440 / 2540)), LONG(std::lround(h * 1440 / 2540))};
  } else if (info.unitsPerInch > 0) {
    tw = SIZE{LONG(std::lround(w * 1440 / info.unitsPerInch)), LONG(std::lround(h * 1440 / info.unitsPerInch))};
  } else {
    tw = SIZE{LONG(std::lround(w * 15)), LONG(std::lround(h * 15))};
  }
  // The upper limit is 2,880,000 twips, or 2000 inches a side. A side that rounds to zero is
  // refused too, as later code divides by it.
  if (tw.cx <= 0 || tw.cy <= 0 || tw.cx > 20 * 1440 * 100 || tw.cy > 20 * 1440 * 100)
    return fail("メタファイルの大きさが正しくありません。");
  // Its pixels at 96 dots per inch, for the callers that take pixels.
  const int pw = int(std::clamp(std::lround(tw.cx / 15.0), 1L, 4096L));
  const int ph = int(std::clamp(std::lround(tw.cy / 15.0), 1L, 4096L));
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return fail("画像が大きすぎます。");
  }
  HDC dc = gdi::createContextForSurface(s, 96);
  std::string error;
  const bool played = dc && gdi::playMetafile(dc, bytes.data(), bytes.size(), RECT{0, 0, pw, ph}, &error);
  if (dc) DeleteDC(dc);
  if (!played) {
    cairo_surface_destroy(s);
    return fail("メタファイルを再生できません。");
  }
  cairo_surface_flush(s);
  m_surface = s;
  m_pixels = SIZE{pw, ph};
  m_twips = tw;
  m_type = info.kind == gdi::MetafileKind::kEmf ? kTypeEmf : kTypeWmf;
  m_bytes = std::move(bytes);
  return true;
}

SIZE ImageDocument::getSize() const {
  if (!isOpen()) return SIZE{0, 0};
  if (isMetafile()) return m_twips;
  return SIZE{twips(m_pixels.cx, m_dpiX), twips(m_pixels.cy, m_dpiY)};
}

void ImageDocument::setSmoothing(bool zoomOut, bool zoomIn, bool print) { m_smooth = zoomOut || zoomIn || print; }

// Smoothing reaches rasters alone; a metafile is replayed from its bytes at the target's own
// resolution.
bool ImageDocument::draw(HDC dc, const RECT& rect, bool) {
  if (!isOpen()) return false;
  if (isMetafile()) {
    // A print shows the picture as the PDF output does.
    if (gdi::isPrinterContext(dc))
      return gdi::playMetafileAsPoints(dc, m_bytes.data(), m_bytes.size(), m_twips, rect, nullptr);
    return gdi::playMetafile(dc, m_bytes.data(), m_bytes.size(), rect, nullptr);
  }
  return gdi::paintImageSurface(dc, m_surface, rect, m_smooth);
}

bool ImageDocument::makeJpeg(int dpi, const icu::UnicodeString& sizeText, const RECT& source,
                             const icu::UnicodeString& path) {
  return writePart(dpi, sizeText, source, path, true);
}

bool ImageDocument::makeBmp(int dpi, const icu::UnicodeString& sizeText, const RECT& source,
                            const icu::UnicodeString& path) {
  return writePart(dpi, sizeText, source, path, false);
}

// Converts the part from twips to pixels, derives the output size, then paints the whole picture
// shifted and scaled so that the bitmap's edges do the cropping.
bool ImageDocument::writePart(int dpi, const icu::UnicodeString& sizeText, const RECT& source,
                              const icu::UnicodeString& path, bool jpeg) {
  if (!isOpen()) return fail("画像が開かれていません。");
  const SIZE whole = getSize();
  if (whole.cx <= 0 || whole.cy <= 0) return fail("画像が開かれていません。");
  // Accepts corners in either order.
  RECT src{std::min(source.left, source.right), std::min(source.top, source.bottom),
           std::max(source.left, source.right), std::max(source.top, source.bottom)};
  // The part in pixels.
  const double kx = static_cast<double>(m_pixels.cx) / whole.cx, ky = static_cast<double>(m_pixels.cy) / whole.cy;
  // A part that reaches over the edge is trimmed to the picture; one wholly outside shrinks to
  // zero and is refused below.
  const double pl = std::clamp(src.left * kx, 0.0, double(m_pixels.cx));
  const double pt = std::clamp(src.top * ky, 0.0, double(m_pixels.cy));
  const double pr = std::clamp(src.right * kx, 0.0, double(m_pixels.cx));
  const double pb = std::clamp(src.bottom * ky, 0.0, double(m_pixels.cy));
  const int partW = static_cast<int>(std::lround(pr - pl)), partH = static_cast<int>(std::lround(pb - pt));
  if (partW <= 0 || partH <= 0) return fail("切り出す範囲が画像の外にあります。");
  const double scale = parseSize(sizeText, partW, partH);
  if (scale <= 0) return fail("出力サイズの指定が正しくありません。");
  // At least one pixel a side remains: 10 pixels at 1% would otherwise round to 0.
  const double ow = std::max(1.0, std::round(partW * scale)), oh = std::max(1.0, std::round(partH * scale));
  // Both sides and the area are limited before allocation; 1 << 28 pixels at four bytes each are 1
  // GiB.
  if (ow > 32767 || oh > 32767 || ow * oh > double(1 << 28)) return fail("出力サイズが大きすぎます。");
  MemoryBitmap out(static_cast<int>(ow), static_cast<int>(oh));
  if (!out.ok()) return fail("出力用の画像を作れません。");
  const RECT all{0, 0, static_cast<LONG>(ow), static_cast<LONG>(oh)};
  // The white must be laid down before the picture is painted, so that it shows through
  // transparent pixels.
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(out.dc, &all, white);
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  // The whole picture placed so that the part fills the bitmap.
  const double sx = ow / (pr - pl), sy = oh / (pb - pt);
  // For a picture of 200 by 100 pixels whose right half is wanted at 50%, pl is 100, ow is 50 and
  // sx is 0.5, so dest runs from -50 to 50 across and the left half falls outside the bitmap.
  const RECT dest{static_cast<LONG>(std::lround(-pl * sx)), static_cast<LONG>(std::lround(-pt * sy)),
                  static_cast<LONG>(std::lround((m_pixels.cx - pl) * sx)),
                  static_cast<LONG>(std::lround((m_pixels.cy - pt) * sy))};
  gdi::paintImageSurface(out.dc, m_surface, dest, true);
  QLGpBitmap bitmap(out.bitmap, nullptr);
  // The resolution has no part in the pixel count, which is settled above; zero or less leaves it
  // unset.
  if (dpi > 0) bitmap.setResolution(dpi);
  if (!bitmap.isImageAvailable()) return fail(jpeg ? "JPEG ファイルを書き込めません。" : "BMP ファイルを書き込めません。");
  if (jpeg ? !bitmap.saveJPEG(path, 90) : !bitmap.save(path, u"image/bmp", nullptr))
    return fail(jpeg ? "JPEG ファイルを書き込めません。" : "BMP ファイルを書き込めません。");
  return true;
}

// Needs an open picture, which makePdf has checked. The pixels are copied one to one, so no
// smoothing is asked for.
bool ImageDocument::pixelsAsPng(std::iostream& out) const {
  MemoryBitmap bitmap(m_pixels.cx, m_pixels.cy);
  if (!bitmap.ok()) return false;
  const RECT all{0, 0, m_pixels.cx, m_pixels.cy};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(bitmap.dc, &all, white);
  DeleteObject(reinterpret_cast<HGDIOBJ>(white));
  gdi::paintImageSurface(bitmap.dc, m_surface, all, false);
  QLGpBitmap picture(bitmap.bitmap, nullptr);
  return picture.isImageAvailable() && picture.save(out, icu::UnicodeString(u"image/png"), nullptr);
}

void ImageDocument::setPdfOption(int version, bool passThrough) {
  // A version outside 0 to 4 becomes 0.
  m_pdfVersion = version >= 0 && version <= 4 ? version : 0;
  m_passThrough = passThrough;
}

namespace {
// Passes cairo's output on to the file; a failed write turns into an error status on the surface,
// which metafilePdf checks after finishing it.
cairo_status_t writeToAtomicFile(void* closure, const unsigned char* data, unsigned int length) {
  return static_cast<fpbase::AtomicFile*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                         : CAIRO_STATUS_WRITE_ERROR;
}
}  // namespace

// A metafile's page: its records played onto a PDF surface, so lines stay
// lines and text stays text.
bool ImageDocument::metafilePdf(const std::string& path) {
  fpbase::AtomicFile file(path);
  if (!file.open()) return fail("PDF ファイルを書き込めません。");
  const double w = m_twips.cx / 20.0, h = m_twips.cy / 20.0;
  cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(writeToAtomicFile, &file, w, h);
  // Must come before anything is drawn on the surface.
  cairo_pdf_surface_restrict_to_version(pdf, m_pdfVersion == 0 ? CAIRO_PDF_VERSION_1_4 : CAIRO_PDF_VERSION_1_5);
  bool ok = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    // Points of the page as twips.
    HDC dc = gdi::createContextForSurface(pdf, 72);
    ok = dc != nullptr;
    if (ok) {
      // The mapping mode is set first because GDI ignores extents in the fixed modes. Twenty
      // logical units then cover one point, so a width of 1440 twips fills 72 points.
      SetMapMode(dc, MM_ANISOTROPIC);
      SetWindowExtEx(dc, 20, 20, nullptr);
      SetViewportExtEx(dc, 1, 1, nullptr);
      ok = gdi::playMetafile(dc, m_bytes.data(), m_bytes.size(), RECT{0, 0, m_twips.cx, m_twips.cy}, nullptr);
      DeleteDC(dc);
    }
    // Finishing writes out the rest of the PDF, so the status is read again afterwards and the
    // file is committed last. On failure commit is not reached.
    cairo_surface_finish(pdf);
    ok = ok && cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_destroy(pdf);
  if (!ok || !file.commit()) return fail("PDF ファイルを書き込めません。");
  return true;
}

// For rasters, r carries the first error through the chain: later steps run while it is 0, and the
// end of the method either finishes the document or aborts it.
bool ImageDocument::makePdf(const icu::UnicodeString& path) {
  if (!isOpen()) return fail("画像が開かれていません。");
  if (isMetafile()) return metafilePdf(narrow(path));
  const SIZE size = getSize();
  const float w = size.cx / 20.0f, h = size.cy / 20.0f;
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 0) != 0 || !pdf) return fail("PDF を作成できません。");
  auto message = [&] {
    // The writer may have no text of its own, for instance when r was set to 1 because the PNG
    // could not be made.
    const char16_t* m = pl_GetErrorMessage(pdf);
    m_error = m && *m ? icu::UnicodeString(m) : icu::UnicodeString(u"PDF を作成できません。");
  };
  // Version 0 passes 3 and version 4 passes 7, the digit after "1." in the PDF version.
  pl_SetPdfVersion(pdf, 3 + m_pdfVersion);
  if (!m_passThrough) pl_SetNoPassOpt(pdf, 0x1D);
  const std::string target = narrow(path);
  // The stored bytes first; a picture the writer does not take is embedded
  // from its pixels as PNG.
  std::istringstream original(m_bytes);
  std::stringstream png;
  int r = pl_OpenPdf(pdf, target.c_str(), PL_COORD_TOPLEFT, w, h);
  if (r == 0) r = pl_CreatePage(pdf);
  C_Image* image = nullptr;
  if (r == 0) r = pl_InitImage(pdf, &image, false);
  if (r == 0) {
    r = pl_OpenImage_Stream(pdf, original, image, nullptr);
    if (r != 0) {
      // A refusal here is not final: the error is cleared and the image object replaced before the
      // second attempt with the PNG.
      pl_ClearErrCode(pdf);
      pl_FinishImage(pdf, &image);
      image = nullptr;
      r = pixelsAsPng(png) ? pl_InitImage(pdf, &image, false) : 1;
      if (r == 0) r = pl_OpenImage_Stream(pdf, png, image, nullptr);
    }
  }
  if (r == 0) r = pl_PutImage(pdf, image, 0, h, w, h);
  if (r == 0) r = pl_CloseImage(pdf, image);
  // Runs after a failure as well, so the image is released before the document is finished or
  // aborted.
  if (image) pl_FinishImage(pdf, &image);
  if (r == 0) r = pl_ClosePage(pdf, false, false);
  if (r == 0) r = pl_ClosePdf(pdf);
  if (r != 0) {
    // The message is fetched before pl_Abort, since it is read through the handle being given up.
    message();
    pl_Abort(&pdf);
    return false;
  }
  if (pl_Finish(&pdf) != 0) return fail("PDF ファイルを書き込めません。");
  return true;
}

}  // namespace Viewkit
