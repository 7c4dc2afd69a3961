// The bitmap device: resolution, page bitmap, reduction, file names and copying.
#include "screenview/rasterizer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

#include "fpbase/atomic_file.h"
#include "corelib/qxutil.h"
#include "drawout/render_error.h"
#include "raster_error.h"
#include "page_file_name.h"
#include "gdi/gdi_bitmap.h"
#include "win32/last_error.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "screenview/gdiplus.h"

namespace QelGdiCtl {

namespace {

// A point is 1/72 inch, so 612 points give 8.5 inches.
double inches(QXLength l) { return l.getPoints() / 72.0; }

UnicodeString hexCode(unsigned code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "(0x%X)", code);
  return UnicodeString(buf, -1, US_INV);
}

}  // namespace

// The device draws into a memory context made for the screen. m_memDC and the base's m_hdc are the
// same handle, and the screen's resolution is the starting m_dpi.
Rasterizer::Rasterizer(Formatter* formatter)
    : RenderWIN(formatter, CreateCompatibleDC(nullptr), 1.0f, QXColor::getTransparent()) {
  m_memDC = m_hdc;
  m_dpi = GetDeviceCaps(m_memDC, LOGPIXELSX);
}

Rasterizer::~Rasterizer() {
  if (m_outputIStream) m_outputIStream->Release();
  // A page left open: its saved states hold the page bitmap too.
  if (m_oldBitmap) {
    // Level 1 is the oldest saved state, so this undoes all the saves at once. The old bitmap then
    // goes back in, because GDI does not delete a bitmap that is still selected into a context.
    RestoreDC(m_memDC, 1);
    SelectObject(m_memDC, m_oldBitmap);
  }
  if (m_pageBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(m_pageBitmap));
  DeleteDC(m_memDC);
}

void Rasterizer::setOutputStream(IStream* out) {
  // AddRef comes before Release so that setting the stream already held cannot drop its last
  // reference. Null just lets go of the old one.
  if (out) out->AddRef();
  if (m_outputIStream) m_outputIStream->Release();
  m_outputIStream = out;
}

// Zero and negative values are ignored, and 2400 becomes 1440. A nonzero m_renderDpi also stops
// startPage from choosing a resolution itself.
void Rasterizer::setRenderDPI(int dpi) {
  if (dpi <= 0) return;
  m_renderDpi = m_dpi = std::min(dpi, 1440);
}

void Rasterizer::setOutputScale(QXValue scale) {
  m_outputScale = scale;
  // The effective scale is a working copy: startPage may replace it with a pixel width, while
  // m_outputScale keeps what was asked for.
  m_effectiveScale = scale;
}

void Rasterizer::setOutputFile(const UnicodeString& name, const UnicodeString& numberFormat, bool numberPages) {
  m_outputFile = name;
  m_pageNumberFormat = numberFormat;
  m_numberPages = numberPages;
}

void Rasterizer::setBitsPerPixel(int bits) {
  // Other depths, 24 for example, are ignored and leave the earlier value in place.
  if (bits == 1 || bits == 4 || bits == 8) m_bitsPerPixel = bits;
}

void Rasterizer::setCompression(const UnicodeString& name) {
  m_compression = name;
  // RenderTIFF compares the name with lower-case words, so "LZW" has to become "lzw" here.
  m_compression.toLower();
}

void Rasterizer::setJpegQuality(int quality) {
  if (quality >= 1 && quality <= 100) m_jpegQuality = quality;
}

// Stores left, top, right, bottom with each pair in ascending order, so a rectangle given from any
// corner works. If the width or height is zero, startPage renders the whole page.
void Rasterizer::setOutputArea(const QXRectT& a) {
  m_outputArea[0] = a.left.getPoints() <= a.right.getPoints() ? a.left : a.right;
  m_outputArea[2] = a.left.getPoints() <= a.right.getPoints() ? a.right : a.left;
  m_outputArea[1] = a.top.getPoints() <= a.bottom.getPoints() ? a.top : a.bottom;
  m_outputArea[3] = a.top.getPoints() <= a.bottom.getPoints() ? a.bottom : a.top;
}

COLORREF Rasterizer::getColorref(const QXColor& color) const {
  const COLORREF c = RenderWIN::getColorref(color);
  if (!m_blackAndWhite || isTransparent(c)) return c;
  // White needs all three channels above 240; everything else turns black. (241, 241, 241) becomes
  // white, but (255, 255, 240), a pale yellow, becomes black. Transparent colours were returned
  // above, untouched.
  return (c & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && ((c >> 16) & 0xFF) > 240 ? 0xFFFFFF : 0;
}

// Makes a bitmap of either 1 or 24 bits per pixel: planes times bits below 2 gives 1, so a 32-bit
// screen still gets 24. The two colours follow the header directly, as BITMAPINFO lays them out,
// and make index 0 black and index 1 white in the one-bit case.
HBITMAP Rasterizer::createBitmap(HDC hdc, int width, int height, unsigned planes, unsigned bits) const {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[2];
  } info{{40, width, height, 1, static_cast<WORD>(planes * bits < 2 ? 1 : 24), BI_RGB, 0, 0, 0, 0, 0},
         {{0, 0, 0, 0}, {255, 255, 255, 0}}};
  return CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr, nullptr, 0);
}

int Rasterizer::pageNumberOf(const Area* page) const { return page ? page->getPageNumber() : 0; }

// Settles the resolution, then the bitmap size, then creates and selects the bitmap, and only then
// lets RenderWIN start drawing. endPage must follow before save can use the bitmap.
void Rasterizer::startPage(const Area* page) {
  // Forgets the previous page's file, so that abort removes at most the file of the current page.
  m_currentOutputFile.clear();
  double pw = 0, ph = 0;
  if (page) {
    const QelRender::QXSizeT paper = getPaperSize(page);
    pw = inches(paper.width), ph = inches(paper.height);
  }
  const int screenDpi = GetDeviceCaps(m_memDC, LOGPIXELSX);
  // With no fixed resolution, a page to be shrunk is drawn at about twice the output's pixel
  // density instead of full size. For a page 8.5 inches wide on a 96 dpi screen at scale 0.25, the
  // target is 204 pixels, and 2 * 204 / 8.5 gives 48 dpi. At scale 0.75 the sum gives 144, so 96
  // stays.
  if (m_renderDpi == 0) {
    m_dpi = screenDpi;
    m_effectiveScale = m_outputScale;
    const int unit = m_effectiveScale.getUnitType();
    long dw = 0;
    bool lower = true;
    if (unit == QXCommonNS::QXUnitNumber || unit == QXCommonNS::QXUnitPercent) {
      const double s = m_effectiveScale.getRealValue(QXCommonNS::QXUnitNumber);
      // Written as !(s > 0) so that a NaN scale also counts as no reduction.
      if (s >= 1 || !(s > 0)) {
        lower = false;
      } else {
        const long target = std::lround(s * std::lround(pw * m_dpi));
        // The scale is fixed as a pixel width, because a factor would be applied again to a bitmap
        // already made smaller by the lower resolution.
        m_effectiveScale = QXValue(static_cast<double>(target), QXCommonNS::QXUnitPx);
      }
    }
    if (lower) {
      if (m_effectiveScale.getUnitType() == QXCommonNS::QXUnitPx && pw > 0)
        dw = std::lround(2 * m_effectiveScale.getRealValue(QXCommonNS::QXUnitPx) / pw);
      const long dh = m_outputHeight > 0 && ph > 0 ? std::lround(2.0 * m_outputHeight / ph) : 0;
      // The larger of the two wins, so that neither the width nor the height limit gets too few
      // pixels. Zero means no limit was given.
      const long d = std::max(dw, dh);
      if (d > 0 && d < m_dpi) m_dpi = static_cast<int>(d);
    }
  }
  // Whole pixels up, as other readers size a page (a page 793.3 pixels wide is 794).
  auto pixels = [](double inches, int dpi) { return static_cast<int>(std::ceil(inches * dpi - 1e-6)); };
  // The tiny amount taken off before rounding up absorbs floating-point noise: 816.0000001 stays
  // 816 and does not become 817.
  const int W = pixels(pw, m_dpi), H = pixels(ph, m_dpi);
  int bw = W, bh = H, ox = 0, oy = 0;
  const double aw = inches(m_outputArea[2]) - inches(m_outputArea[0]);
  const double ah = inches(m_outputArea[3]) - inches(m_outputArea[1]);
  // With an output area, the bitmap covers only that area while the page keeps its full size W by
  // H. The origin moves the other way: an area starting 1 inch from the left at 96 dpi gives ox =
  // -96, which puts its corner at pixel 0.
  if (aw > 0 && ah > 0) {
    bw = static_cast<int>(std::lround(aw * m_dpi));
    bh = static_cast<int>(std::lround(ah * m_dpi));
    ox = -static_cast<int>(std::lround(inches(m_outputArea[0]) * m_dpi));
    oy = -static_cast<int>(std::lround(inches(m_outputArea[1]) * m_dpi));
  }
  // The last page's bitmap is kept until now so that it could still be saved after endPage.
  if (m_pageBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(m_pageBitmap));
  const unsigned planes = m_bitsPerPixel == 1 ? 1 : static_cast<unsigned>(GetDeviceCaps(m_memDC, PLANES));
  const unsigned bits = m_bitsPerPixel == 1 ? 1 : static_cast<unsigned>(GetDeviceCaps(m_memDC, BITSPIXEL));
  m_pageBitmap = createBitmap(m_memDC, bw, bh, planes, bits);
  if (!m_pageBitmap) {
    UnicodeString detail(u"Cannot create rendering bitmap.");
    if (const DWORD code = GetLastError()) detail += hexCode(code);
    rasterFail(detail);
  }
  // A non-null m_oldBitmap also marks the page as open, which the destructor relies on.
  m_oldBitmap = SelectObject(m_memDC, reinterpret_cast<HGDIOBJ>(m_pageBitmap));
  // A new DIB section is filled with zeros, which is black, so the paper is painted white first.
  PatBlt(m_memDC, 0, 0, bw, bh, WHITENESS);
  setBoundingBox(RECT{ox, oy, ox + W, oy + H});
  // Drawing is scaled from screen to render resolution: 300 dpi on a 96 dpi screen gives 3.125.
  setScaling(static_cast<float>(m_dpi) / screenDpi, static_cast<float>(m_dpi) / screenDpi);
  RenderWIN::startPage(page);
}

void Rasterizer::endPage(const Area* page) {
  RenderWIN::endPage(page);
  // GDI allows a bitmap in only one context at a time, so it must leave this one before save
  // selects it into another. The bitmap itself stays.
  if (m_oldBitmap) SelectObject(m_memDC, m_oldBitmap);
  m_oldBitmap = nullptr;
}

// Gives the size to save at, never larger than the page bitmap. A bitmap of 408 by 528 with a
// scale of 204 pixels gives 204 by 264. An output height of 200 then lowers that to 155 by 200,
// keeping the proportions.
void Rasterizer::outputSize(int& w, int& h) const {
  BITMAP bm{};
  GetBitmapInfo(m_pageBitmap, &bm);
  const int bw = bm.bmWidth, bh = bm.bmHeight;
  w = bw, h = bh;
  const int unit = m_effectiveScale.getUnitType();
  if (unit == QXCommonNS::QXUnitNumber || unit == QXCommonNS::QXUnitPercent) {
    const double s = m_effectiveScale.getRealValue(QXCommonNS::QXUnitNumber);
    w = static_cast<int>(std::lround(s * bw));
    h = static_cast<int>(std::lround(s * bh));
  } else if (unit == QXCommonNS::QXUnitPx && bw > 0) {
    const double p = m_effectiveScale.getRealValue(QXCommonNS::QXUnitPx);
    h = static_cast<int>(p * bh / bw);
    w = static_cast<int>(p);
  }
  if (m_outputHeight > 0 && m_outputHeight < h && bh > 0) {
    w = static_cast<int>(std::lround(static_cast<double>(bw) * m_outputHeight / bh));
    h = m_outputHeight;
  }
  // Rounding can give 0 for a very small scale, and a bitmap needs at least one pixel each way.
  w = std::max(w, 1), h = std::max(h, 1);
  // If either side is too large, both fall back to the page bitmap, so the proportions hold.
  if (w > bw || h > bh) w = bw, h = bh;
}

// Serves two kinds of caller: with image set, the page is handed over as a GDI+ bitmap; otherwise
// it is written to out as a BMP. For a BMP, GDI+ is used only to resize, and plain GDI takes over
// if that fails.
void Rasterizer::save(std::ostream* out, QLGpBitmap* image) {
  if (!m_pageBitmap) rasterFail(u"Cannot save bitmap.");
  int w = 0, h = 0;
  outputSize(w, h);
  BITMAP bm{};
  GetBitmapInfo(m_pageBitmap, &bm);
  // One bit takes precedence over grey; grey always means 8 bits.
  const int depth = m_bitsPerPixel == 1 ? 1 : m_grayscale ? 8 : m_bitsPerPixel;
  const bool grey = m_bitsPerPixel != 1 && m_grayscale;
  if (image || (m_useGdiPlus && (w != bm.bmWidth || h != bm.bmHeight) && QLGpGraphics::isGdiplusAvailable())) {
    if (reduceThroughGdiPlus(out, image, w, h, depth, grey)) return;
    // There is no GDI route to a GDI+ bitmap. The image is left as it was, and callers find out
    // through isValid.
    if (image) return;
  }
  HBITMAP reduced = nullptr;
  if (w != bm.bmWidth || h != bm.bmHeight) {
    // The page's mapping and scaling would distort the copy, so the context is put into plain
    // pixels and restored afterwards.
    SaveDC(m_memDC);
    SetMapMode(m_memDC, MM_TEXT);
    SetWindowExtEx(m_memDC, 1, 1, nullptr);
    SetViewportExtEx(m_memDC, 1, 1, nullptr);
    const unsigned planes = m_bitsPerPixel == 1 ? 1 : static_cast<unsigned>(GetDeviceCaps(m_memDC, PLANES));
    const unsigned bits = m_bitsPerPixel == 1 ? 1 : 24;
    reduced = createBitmap(m_memDC, w, h, planes, bits);
    if (!reduced) {
      RestoreDC(m_memDC, -1);
      rasterFail(u"Cannot create bitmap.");
    }
    // The page bitmap is the source in a second context while m_memDC holds the target.
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ oldSource = SelectObject(source, reinterpret_cast<HGDIOBJ>(m_pageBitmap));
    HGDIOBJ oldTarget = SelectObject(m_memDC, reinterpret_cast<HGDIOBJ>(reduced));
    SetStretchBltMode(m_memDC, HALFTONE);
    ::StretchBlt(m_memDC, 0, 0, w, h, source, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // Both bitmaps leave their contexts before the context or the bitmap is deleted.
    SelectObject(m_memDC, oldTarget);
    SelectObject(source, oldSource);
    DeleteDC(source);
    RestoreDC(m_memDC, -1);
  }
  const bool ok = out && saveBitmapFile(reduced ? reduced : m_pageBitmap, *out, depth, m_dpi, grey);
  // Freed before the error below, which does not return.
  if (reduced) DeleteObject(reinterpret_cast<HGDIOBJ>(reduced));
  if (!ok) rasterFail(u"Cannot save bitmap.");
}

// Resizes the page with GDI+ and brings it to the wanted depth. False means that route failed;
// image is set only at the very end, so a failure leaves it untouched.
bool Rasterizer::reduceThroughGdiPlus(std::ostream* out, QLGpBitmap* image, int w, int h, int depth, bool grey) {
  BITMAP bm{};
  GetBitmapInfo(m_pageBitmap, &bm);
  QLGpBitmap g(m_pageBitmap, nullptr);
  if (!g.isValid()) return false;
  const bool resized = w != bm.bmWidth || h != bm.bmHeight;
  if (resized && !g.getThumbnail(w, h)) return false;
  constexpr uint32_t kWhite = 0xFFFFFF;
  if (!image) {
    HBITMAP hb = g.getHBITMAP(kWhite);
    const bool ok = hb && out && saveBitmapFile(hb, *out, depth, m_dpi, grey);
    if (hb) DeleteObject(reinterpret_cast<HGDIOBJ>(hb));
    return ok;
  }
  if (depth == 1 && resized) {
    // Back to one bit per pixel, halftoned as the GDI way reduces.
    HBITMAP hb = g.getHBITMAP(kWhite);
    HBITMAP mono = hb ? createBitmap(m_memDC, w, h, 1, 1) : nullptr;
    if (mono) {
      SaveDC(m_memDC);
      HDC source = CreateCompatibleDC(nullptr);
      HGDIOBJ oldSource = SelectObject(source, reinterpret_cast<HGDIOBJ>(hb));
      HGDIOBJ oldTarget = SelectObject(m_memDC, reinterpret_cast<HGDIOBJ>(mono));
      SetMapMode(m_memDC, MM_TEXT);
      SetStretchBltMode(m_memDC, HALFTONE);
      ::StretchBlt(m_memDC, 0, 0, w, h, source, 0, 0, w, h, SRCCOPY);
      SelectObject(m_memDC, oldTarget);
      SelectObject(source, oldSource);
      DeleteDC(source);
      RestoreDC(m_memDC, -1);
      QLGpBitmap m(mono, nullptr);
      if (m.isValid()) g.setImage(m.detach());
      DeleteObject(reinterpret_cast<HGDIOBJ>(mono));
    }
    if (hb) DeleteObject(reinterpret_cast<HGDIOBJ>(hb));
  } else if (depth == 4 || depth == 8) {
    HBITMAP hb = g.getHBITMAP(kWhite);
    // The depth change is done by saveBitmapFile: the picture is written to memory as a 4- or
    // 8-bit BMP, grey if asked, and read back.
    QXCommonNS::QXMemStream bmp(nullptr, 8192);
    if (hb && saveBitmapFile(hb, bmp, depth, m_dpi, grey)) {
      QLGpBitmap b(bmp, true);
      if (b.isValid()) g.setImage(b.detach());
    }
    if (hb) DeleteObject(reinterpret_cast<HGDIOBJ>(hb));
  }
  image->setImage(g.detach());
  return true;
}

// Returns false only before anything is written, so the caller may still encode the page another
// way. Once writing has begun, a failure is an error, not a false.
bool Rasterizer::saveThroughGdiPlus(const Area* page, const std::function<bool(QLGpBitmap&, const UnicodeString&)>& toFile,
                                    const std::function<bool(QLGpBitmap&, IStream*&)>& toStream,
                                    const std::function<bool(QLGpBitmap&)>& accept) {
  QLGpBitmap b;
  save(nullptr, &b);
  if (!b.isValid() || (accept && !accept(b))) return false;
  b.setResolution(m_dpi);
  if (m_outputStream) {
    // Starts null: toStream supplies the stream, which is copied to the output and released here.
    IStream* stream = nullptr;
    const bool ok = toStream(b, stream);
    if (ok) {
      copy(*m_outputStream, *stream);
      stream->Release();
    } else if (stream) {
      stream->Release();
    }
    if (!ok) rasterFail(u"Cannot write stream");
  } else if (!m_outputIStream) {
    const UnicodeString name = makeOutputFileName(pageNumberOf(page));
    if (!toFile(b, name)) rasterFail(UnicodeString(u"Cannot write file\n") + name);
    // toUTF8String appends, which relies on startPage having emptied the name. It is recorded only
    // after the file was written, so abort knows what to remove.
    name.toUTF8String(m_currentOutputFile);
  } else {
    // A local copy is passed because the callback takes the pointer by reference, and the member
    // must not change.
    IStream* stream = m_outputIStream;
    if (!toStream(b, stream)) rasterFail(u"Cannot write stream");
  }
  return true;
}

void Rasterizer::copy(std::ostream& out, IStream& in) {
  // The encoder leaves the position behind what it wrote, so reading has to restart at the
  // beginning.
  in.Seek(0, STREAM_SEEK_SET, nullptr);
  char buf[8192];
  for (;;) {
    ULONG n = 0;
    if (in.Read(buf, sizeof buf, &n) != S_OK || n == 0 || !out.good()) break;
    out.write(buf, n);
  }
  if (out.fail() || out.bad()) rasterFail(u"Cannot write stream");
}

void Rasterizer::save(const UnicodeString& file) {
  QXCommonNS::QXMemStream data(nullptr, 8192);
  save(&data, nullptr);
  copy(file, data);
}

UnicodeString Rasterizer::makeOutputFileName(int page) {
  // Page 0, used for a missing page or a multi-page file, never turns per-page numbering on.
  return pageFileName(m_outputFile, m_pageNumberFormat, page != 0 && m_numberPages, page);
}

void Rasterizer::copy(const UnicodeString& file, std::istream& in) {
  std::string name;
  file.toUTF8String(name);
  // A stream that was read to its end refuses to seek until its flags are cleared.
  in.clear();
  in.seekg(0);
  // The page's file appears whole or not at all.
  fpbase::AtomicFile f(name);
  if (!f.open()) {
    UnicodeString detail(u"Cannot open file.");
    if (f.error()) detail += hexCode(static_cast<unsigned>(f.error()));
    rasterFail(detail + u"\n" + file);
  }
  char buf[8192];
  for (;;) {
    in.read(buf, sizeof buf);
    // The count decides, not the stream state, because the last short read sets the fail flag yet
    // still delivers data. 20000 bytes arrive as 8192, 8192 and 3616.
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    // A failed write (a full disk, a size limit) ends the page; the old file stays.
    if (!f.write(buf, static_cast<size_t>(n))) rasterFail(UnicodeString(u"Cannot write file\n") + file);
  }
  if (!f.commit()) rasterFail(UnicodeString(u"Cannot write file\n") + file);
  // Only a file this device completed is the page's to remove on abort.
  m_currentOutputFile = name;
}

void Rasterizer::copy(std::ostream& out, std::istream& in) {
  in.clear();
  in.seekg(0);
  char buf[8192];
  // The comma runs the read first and then tests how much came in, so a short last block is still
  // written.
  while (in.read(buf, sizeof buf), in.gcount() > 0 && out.good())
    out.write(buf, in.gcount());
  if (out.fail() || out.bad()) rasterFail(u"Cannot write stream");
}

void Rasterizer::copy(IStream& out, QXCommonNS::QXMemStream& in) {
  out.SetSize(in.length());
  in.clear();
  in.seekg(0);
  const char* block = nullptr;
  for (size_t n; (n = in.getBuffer(block)) > 0;) {
    ULONG done = 0;
    // A write that takes fewer bytes than offered is an error too, even when it reports S_OK.
    if (out.Write(block, static_cast<ULONG>(n), &done) != S_OK || done != n) rasterFail(u"Cannot write stream");
  }
}

// A standard stream comes before an IStream, and a file is used only when neither is set. The page
// number matters only for the file's name.
void Rasterizer::deliver(QXCommonNS::QXMemStream& data, int page) {
  if (m_outputStream) copy(*m_outputStream, data);
  else if (m_outputIStream) copy(*m_outputIStream, data);
  else copy(makeOutputFileName(page), data);
}

// The name is empty when the output goes to a stream or no file was completed for the page, and
// then nothing is removed.
void Rasterizer::abort() {
  // unlink, not remove: a folder that took the name meanwhile is never touched.
  if (!m_currentOutputFile.empty()) ::unlink(m_currentOutputFile.c_str());
  m_currentOutputFile.clear();
}

// out receives the configured path even when the result is false; true means the path is not empty
// and the file could be opened for reading.
bool Rasterizer::getRGBProfile(UnicodeString& out) const {
  out = m_rgbColorProfile;
  std::string name;
  out.toUTF8String(name);
  return !name.empty() && std::ifstream(name, std::ios::binary).is_open();
}

bool Rasterizer::getCMYKProfile(UnicodeString& out) const {
  out = m_cmykColorProfile;
  std::string name;
  out.toUTF8String(name);
  return !name.empty() && std::ifstream(name, std::ios::binary).is_open();
}

}  // namespace QelGdiCtl
