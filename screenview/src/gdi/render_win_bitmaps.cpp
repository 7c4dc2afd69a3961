// Stencil masks printed by two raster passes or drawn on a raster device by the part the clip
// shows, and bitmaps written as BMP files.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "layengine/ql_graphic_image.h"
#include "screenview/render_win.h"
#include "device_mapping.h"
#include "stencil_png.h"

namespace QelGdiCtl {

namespace {

// libpng calls this for its input bytes. A short read goes to png_error, which reaches quietError
// and jumps back to the setjmp in readStencilPng, so a stream that ends early makes that function
// return false.
void readFromStream(png_structp png, png_bytep data, png_size_t length) {
  auto* in = static_cast<std::istream*>(png_get_io_ptr(png));
  in->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
  if (static_cast<png_size_t>(in->gcount()) != length) png_error(png, "stencil cut short");
}

void quietWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return, so this one jumps to the caller's setjmp
// and drops the message. Both the reader and the writer below use it.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

// Reads the whole stencil when rowEnd is 0 or less, otherwise only rows rowStart to rowEnd - 1.
// The width and height in out stay those of the full image, and out.rows begins at out.firstRow,
// so a row y lies at stride * (y - firstRow). maxPixels is checked against the full image even for
// a part. On failure out.rows is empty, though the size fields may already be set.
bool readStencilPng(std::istream& in, StencilImage& out, uint64_t maxPixels, int rowStart, int rowEnd) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return false;
  // Past libpng's own 1,000,000 pixels a side: the stencil is bounded by maxPixels below.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  bool ok = false;
  // libpng reports errors by longjmp; nothing with a destructor lives across it.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &in, readFromStream);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, &interlace, nullptr, nullptr);
    png_colorp palette = nullptr;
    int colours = 0;
    png_bytep trans = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    // One bit a pixel, indexed, with both chunks: any other stencil is refused.
    if (depth == 1 && colourType == PNG_COLOR_TYPE_PALETTE && interlace == PNG_INTERLACE_NONE &&
        png_get_PLTE(png, info, &palette, &colours) && colours >= 2 &&
        png_get_tRNS(png, info, &trans, &transCount, &transColour) && transCount >= 1 && w > 0 && h > 0 &&
        uint64_t(w) * h <= maxPixels && w <= 0x7FFFFFFF / 2 && h <= 0x7FFFFFFF) {
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
      // Only trans[0] is looked at, so a tRNS chunk with a single entry is enough. Alpha 0 there
      // makes index 0 the transparent one, any other value makes it index 1, and the painted
      // colour is taken from the other palette entry.
      out.transparentIndex = trans[0] == 0 ? 0 : 1;
      const png_color& c = palette[1 - out.transparentIndex];
      out.painted[0] = c.red, out.painted[1] = c.green, out.painted[2] = c.blue;
      const size_t stride = out.stride();
      const size_t rowBytes = png_get_rowbytes(png, info);
      const bool part = rowEnd > 0;
      // The range is clamped to the image. With a height of 100, rows 80 to 130 become 80 to 100,
      // while 120 to 130 becomes the empty range 100 to 100, which the test below turns into a
      // failure.
      const int from = part ? std::clamp(rowStart, 0, out.height) : 0;
      const int to = part ? std::clamp(rowEnd, from, out.height) : out.height;
      if (rowBytes <= stride && to > from) {
        out.firstRow = from;
        out.rows.assign(stride * static_cast<size_t>(to - from), 0);
        // Rows before the first kept pass through the first kept row's place.
        for (int y = 0; y < from; ++y) png_read_row(png, out.rows.data(), nullptr);
        for (int y = from; y < to; ++y) png_read_row(png, out.rows.data() + stride * (y - from), nullptr);
        // For a part, the rows below it are not decoded, so the stream is not read on to the end
        // chunk. ok turns true only after the last call that can jump, so a jump finds it still
        // false.
        if (!part) png_read_end(png, nullptr);
        ok = true;
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) out.rows.clear();
  return ok;
}

// Chooses how many columns (d) and bands (k) a stencil is cut into, so that a piece stays under
// 32768 pixels wide and holds about a million pixels, with at least ten rows allowed a band. For
// 40000 x 5000: d = 2, a piece is 20000 wide, e = 50 and k = 101. Off a raster device, or for an
// empty size, the initial StencilCut is returned.
StencilCut cutStencil(int w, int h, bool raster, double devW, double devH) {
  StencilCut c;
  if (!raster || w <= 0 || h <= 0) return c;
  c.d = w / 32767 + 1;
  const int e = std::max(10, 1000000 / std::max(1, w / c.d));
  c.k = h / e + 1;
  // When the device area is smaller both ways, pieces are first shrunk to nw x nh device pixels.
  // For devW 1001, devH 2500 and d = 1: nw rounds up to 1008, a multiple of 8, a band may take 992
  // rows, so k = 3 and nh = 833.
  if (devW < w && devH < h) {
    c.nw = static_cast<int>(std::lround(devW / c.d));
    c.nw = std::max(8, (c.nw + 7) / 8 * 8);
    c.k = static_cast<int>(devH) / std::max(10, 1000000 / c.nw) + 1;
    c.nh = std::max(1, static_cast<int>(std::lround(devH / c.k)));
    c.reduce = true;
  }
  return c;
}

// Returns false when the stencil was not printed here, which leaves the drawing to the caller.
// Otherwise each piece is sent with SRCAND and, where needed, again with SRCPAINT, so the
// transparent pixels keep what is on the page without any mask support in the device.
bool RenderWIN::drawStencilMask(QLGraphicImage* graphic, const QXPointT& position, QXLength width,
                                QXLength height) {
  if (!isPrinting() || !(GetDeviceCaps(m_hdc, RASTERCAPS) & RC_STRETCHDIB)) return false;
  if (!graphic || !graphic->isStencilMask() || m_fillOpacity < 1) return false;
  const RECT dest{getLogLength(position.x), getLogLength(position.y), getLogLength(position.x + width),
                  getLogLength(position.y + height)};
  StencilImage image;
  {
    // The lock covers the stream only while it is decoded. The stream is released before the
    // result is tested, so the early return gives it back too; the drawing below works on the
    // decoded copy without the lock.
    QXCommonNS::QXMutex guard(graphic->getLocalStreamLock());
    std::istream* in = graphic->getLocalStream();
    const bool read = in && readStencilPng(*in, image);
    graphic->releaseLocalStream();
    if (!read) return false;
  }
  const uint8_t* c = image.painted;
  if (c[0] >= 240 && c[1] >= 240 && c[2] >= 240) return false;  // a white stencil is left to the caller
  const int W = image.width, H = image.height;
  // Three corners are enough to measure both sides in device pixels, and hypot gives the right
  // lengths even when the mapping rotates the rectangle.
  POINT corners[3] = {{dest.left, dest.top}, {dest.right, dest.top}, {dest.left, dest.bottom}};
  LPtoDP(m_hdc, corners, 3);
  const double devW = std::round(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y));
  const double devH = std::round(std::hypot(corners[2].x - corners[0].x, corners[2].y - corners[0].y));
  const StencilCut cut = cutStencil(W, H, isRasterDevice(), devW, devH);
  const int t = image.transparentIndex, o = 1 - t;
  const RGBQUAD colour{c[2], c[1], c[0], 0}, white{255, 255, 255, 0}, black{0, 0, 0, 0};

  HDC reduceDC = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ oldSection = nullptr;
  // Makes the one-bit section that pieces are shrunk into, with the two colours of the coming pass
  // in its table, which is why it is called before each pass. The new section is selected before
  // the former is deleted, because GDI does not delete a bitmap that is selected. If the first
  // creation fails, section stays null and the pass stretches straight to the target.
  auto makeSection = [&](const RGBQUAD& tColour, const RGBQUAD& oColour) {
    if (!cut.reduce) return;
    if (!reduceDC) {
      reduceDC = CreateCompatibleDC(nullptr);
      SetStretchBltMode(reduceDC, HALFTONE);
    }
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } info{{40, cut.nw, cut.nh, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {}};
    info.c[t] = tColour, info.c[o] = oColour;
    HBITMAP fresh = CreateDIBSection(reduceDC, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, nullptr,
                                     nullptr, 0);
    if (!fresh) return;
    HGDIOBJ prev = SelectObject(reduceDC, reinterpret_cast<HGDIOBJ>(fresh));
    if (!oldSection) oldSection = prev;
    if (section) DeleteObject(reinterpret_cast<HGDIOBJ>(section));
    section = fresh;
  };
  // One pass of every piece: its bits as a DIB of its own, straight or through the section.
  auto pass = [&](HDC target, DWORD rop, const RGBQUAD& tColour, const RGBQUAD& oColour, bool allowReduce) {
    // These extents are signed: a mapping whose y axis points up gives a negative bh. The piece
    // positions below carry that sign through.
    const int bw = dest.right - dest.left, bh = dest.bottom - dest.top;
    // Without allowReduce the stencil goes out as a single piece at full resolution, whatever the
    // cut says.
    const int d = allowReduce ? cut.d : 1, k = allowReduce ? cut.k : 1;
    // A piece the clip does not show is left out (logical units: both contexts map alike).
    RECT shows{};
    const int kind = GetClipBox(target, &shows);
    // If the clip box is empty or cannot be had, no piece is treated as hidden and all are sent.
    const bool bounded = kind != RGN_ERROR && kind != NULLREGION;
    // Edges are sorted first since widths, heights and the clip box can run either way. The
    // comparisons are strict, so a piece that just touches the clip box is still drawn.
    auto hidden = [&](int x, int y, int w, int h) {
      if (!bounded) return false;
      const int l = std::min(x, x + w), r = std::max(x, x + w), t = std::min(y, y + h), b = std::max(y, y + h);
      return r < std::min(shows.left, shows.right) || l > std::max(shows.left, shows.right) ||
             b < std::min(shows.top, shows.bottom) || t > std::max(shows.top, shows.bottom);
    };
    for (int band = 0; band < k; ++band) {
      // Bands count from the bottom of the image. Taking each share as the difference of two
      // truncated products leaves no row out or doubled: H = 10 and k = 3 give starts 0, 3, 6 and
      // 3, 3, 4 rows.
      const int y0 = band * H / k, rows = (band + 1) * H / k - y0;
      if (rows <= 0) continue;
      for (int j = 0; j < d; ++j) {
        const int x0 = j * W / d, cols = (j + 1) * W / d - x0;
        if (cols <= 0) continue;
        // Each piece starts where its neighbour ends: bw = 100 and d = 3 give edges 0, 33, 66, 100
        // and widths 33, 33, 34. A width computed once as bw / d would leave a gap at the end.
        const int dx = dest.left + j * bw / d, dw = (j + 1) * bw / d - j * bw / d;
        // Band 0 holds the bottom rows of the image, so it goes to the far end of the destination:
        // with bh = 300 and k = 3 it starts at top + 200.
        const int dy = dest.top + bh * (k - band - 1) / k, dh = bh * (band + 1) / k - bh * band / k;
        if (hidden(dx, dy, dw, dh)) continue;
        struct {
          BITMAPINFOHEADER h;
          RGBQUAD c[2];
        } info{{40, cols, rows, 1, 1, BI_RGB, 0, 0, 0, 0, 0}, {}};
        info.c[t] = tColour, info.c[o] = oColour;
        // DIB rows are padded to four bytes, so 33 columns take 8 bytes. The buffer starts zeroed
        // and only set bits are copied, which keeps the padding at zero.
        const size_t stride = ((static_cast<size_t>(cols) + 31) / 32) * 4;
        info.h.biSizeImage = static_cast<DWORD>(stride * rows);
        std::vector<uint8_t> bits(stride * rows, 0);
        // Band rows from the bottom; the piece's rows bottom-up.
        for (int r = 0; r < rows; ++r) {
          // A positive biHeight means the first DIB row is the lowest one. With H = 10 and y0 = 3,
          // r = 0 takes source row 6 and r = 1 row 5.
          const uint8_t* src = image.rows.data() + image.stride() * static_cast<size_t>(H - 1 - (y0 + r));
          uint8_t* to = bits.data() + stride * r;
          // Bits are moved one at a time because x0 need not fall on a byte edge. The leftmost
          // pixel is the highest bit in both source and DIB.
          for (int x = 0; x < cols; ++x)
            if (src[(x0 + x) >> 3] & (0x80 >> ((x0 + x) & 7))) to[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
        const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
        // The piece is shrunk into the section with a plain copy, which overwrites the piece
        // before it, and only then combined with the target by rop. One section therefore serves
        // all pieces of a pass.
        if (allowReduce && cut.reduce && section) {
          StretchDIBits(reduceDC, 0, 0, cut.nw, cut.nh, 0, 0, cols, rows, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY);
          ::StretchBlt(target, dx, dy, dw, dh, reduceDC, 0, 0, cut.nw, cut.nh, rop);
        } else {
          StretchDIBits(target, dx, dy, dw, dh, 0, 0, cols, rows, bits.data(), bi, DIB_RGB_COLORS, rop);
        }
      }
    }
  };
  bool ok = true;
  try {
    makeSection(white, colour);
    // White leaves the target unchanged under AND, so only painted pixels are altered. A target
    // byte 0x5A under colour 0x30 becomes 0x10 here, and the OR pass below then makes it 0x30,
    // exactly the stencil's colour.
    pass(m_hdc, SRCAND, white, colour, true);
    // For black the AND has already produced the final value, so the second pass would change
    // nothing.
    const bool black_ = c[0] == 0 && c[1] == 0 && c[2] == 0;
    if (!m_stencilMode && GetDeviceCaps(m_hdc, BITSPIXEL) >= 2 && !black_) {
      makeSection(black, colour);
      pass(m_hdc, SRCPAINT, black, colour, true);
    }
    // ORing white into the mirror context sets every painted pixel there to white, and black
    // leaves the transparent ones as they were.
    if (m_mirrorDC) pass(m_mirrorDC, SRCPAINT, black, white, false);
  } catch (const std::exception&) {
    ok = false;
  }
  // The order matters: the first bitmap is selected back, then the context is deleted, and only
  // then the section, which must no longer be selected. Exceptions from the passes are caught
  // above, so this runs for them as well.
  if (reduceDC) {
    if (oldSection) SelectObject(reduceDC, oldSection);
    DeleteDC(reduceDC);
  }
  if (section) DeleteObject(reinterpret_cast<HGDIOBJ>(section));
  return ok;
}

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// A vector has nothing to flush, but the function must be given: with a null one libpng falls back
// to its own flush, which takes the io pointer for a FILE.
void noFlush(png_structp) {}

// What a stencil drawn on a raster device must cover, in device pixels, before only the part
// the clip shows is drawn of it, and how much of it that part may be at most.
constexpr double kPartFromPixels = double(1 << 22);
constexpr double kPartShare = 0.25;
// How many times its own length the range found by span is extended beyond its end: 100 columns
// become 400 if the stencil has that many.
constexpr int kPartReach = 3;

// The rows of the part, each shifted to its first column. Out of the function that holds the
// setjmp: GCC 12 at -O3 fails on this loop inside that frame (an internal compiler error).
[[gnu::noinline]] void writePartRows(png_structp png, const StencilImage& image, int x, int y, int w, int h,
                                     std::vector<uint8_t>& row) {
  // row must be sized to (w + 7) / 8 bytes by the caller, as its size sets how many bytes are
  // built and written for each row.
  const size_t from = image.stride(), to = row.size();
  const size_t skip = static_cast<size_t>(x) / 8;
  const int shift = x % 8;
  for (int r = 0; r < h; ++r) {
    const uint8_t* src = image.rows.data() + from * static_cast<size_t>(y - image.firstRow + r) + skip;
    const size_t left = from - skip;  // bytes of the source row from src on
    for (size_t j = 0; j < to; ++j) {
      // Each output byte joins two source bytes. For x = 10, skip is 1 and shift is 2, so row[0]
      // is src[0] << 2 with the top two bits of src[1] below it. Past the last source byte zero is
      // used, so the next row is not read.
      const unsigned hi = src[j], lo = j + 1 < left ? src[j + 1] : 0;
      row[j] = static_cast<uint8_t>(shift ? (hi << shift | lo >> (8 - shift)) : hi);
    }
    // Clears the unused low bits of the last byte: for w = 10, 0xFF00 >> 2 ends in 0xC0, which
    // keeps the two remaining pixels.
    if (w % 8) row[to - 1] &= static_cast<uint8_t>(0xFF00u >> (w % 8));
    png_write_row(png, row.data());
  }
}

}  // namespace

// Encodes a rectangle of the stencil as a PNG of the same kind readStencilPng accepts. x and y
// count in the full image, even if only some of its rows were kept. An empty result means a
// rectangle out of range or a failure in libpng.
std::vector<uint8_t> stencilPartPng(const StencilImage& image, int x, int y, int w, int h) {
  if (x < 0 || y < image.firstRow || w <= 0 || h <= 0 || x > image.width - w || y > image.height - h) return {};
  const size_t from = image.stride(), to = (static_cast<size_t>(w) + 7) / 8;
  // The kept rows must reach down to y + h: with firstRow 100, y 120 and h 50, at least 70 rows
  // are needed. Without this test writePartRows would read past the vector.
  if (image.rows.size() < from * static_cast<size_t>(y - image.firstRow + h)) return {};
  std::vector<uint8_t> out, row(to);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return {};
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);  // a part of a stencil read already
  png_infop info = png_create_info_struct(png);
  // volatile keeps the value defined after a longjmp, since ok is changed after setjmp.
  volatile bool ok = false;
  // libpng reports errors by longjmp; the vectors were made before it.
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &out, appendToVector, noFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 1, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const int t = image.transparentIndex;
    // The transparent entry stays white with alpha 0, and the painted colour keeps its index, so
    // the source bits can be written without inverting them.
    png_color palette[2] = {{255, 255, 255}, {255, 255, 255}};
    palette[1 - t] = png_color{image.painted[0], image.painted[1], image.painted[2]};
    png_byte alpha[2] = {255, 255};
    alpha[t] = 0;
    png_set_PLTE(png, info, palette, 2);
    png_set_tRNS(png, info, alpha, 2, nullptr);
    png_write_info(png, info);
    writePartRows(png, image, x, y, w, h, row);
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

// Returns a smaller stencil holding what the clip shows, with its place in partAt, partWidth and
// partHeight. Null means no part was made, and these three are then left untouched.
QXCommonNS::QXPtr<QLGraphicImage> RenderWIN::shownStencilPart(QLGraphicImage* graphic, const QXPointT& position,
                                                              QXLength width, QXLength height, QXPointT& partAt,
                                                              QXLength& partWidth, QXLength& partHeight) {
  if (!graphic || !graphic->isStencilMask() || !graphic->isRaster() || !m_recordingPattern.isEmpty() || isPrinting() ||
      isEmfDC() || isWmfDC() || !isRasterDevice())
    return nullptr;
  const int W = graphic->getPixelWidth(), H = graphic->getPixelHeight();
  double m[6];
  // Along the device's axes only.
  if (W <= 0 || H <= 0 || !logicalToDevice(m_hdc, m) || m[1] != 0 || m[2] != 0 || m[0] == 0 || m[3] == 0)
    return nullptr;
  const QXRectF l = getLPF(QXRectT(position.x, position.y, position.x + width, position.y + height));
  // The stencil's edges on the device: column 0 at x0, row 0 at y0.
  const double x0 = m[0] * l.left + m[4], x1 = m[0] * l.right + m[4];
  const double y0 = m[3] * l.top + m[5], y1 = m[3] * l.bottom + m[5];
  const double dw = std::fabs(x1 - x0), dh = std::fabs(y1 - y0);
  // Written as a negated comparison so that a NaN area is refused as well. A stencil of 2048 x
  // 2048 device pixels is exactly the limit and is still not cut.
  if (!(dw * dh > kPartFromPixels) || !std::isfinite(dw * dh)) return nullptr;
  RECT box{};
  if (GetClipBox(m_hdc, &box) == NULLREGION) return nullptr;
  const double bx0 = m[0] * box.left + m[4], bx1 = m[0] * box.right + m[4];
  const double by0 = m[3] * box.top + m[5], by1 = m[3] * box.bottom + m[5];
  // What shows, with two device pixels more on every side.
  const double vx0 = std::max(std::min(x0, x1), std::min(bx0, bx1) - 2);
  const double vx1 = std::min(std::max(x0, x1), std::max(bx0, bx1) + 2);
  const double vy0 = std::max(std::min(y0, y1), std::min(by0, by1) - 2);
  const double vy1 = std::min(std::max(y0, y1), std::max(by0, by1) + 2);
  // A stencil of 4000 x 4000 device pixels is cut only while the part that shows, margin included,
  // covers at most 4,000,000 of them.
  if (!(vx1 > vx0 && vy1 > vy0) || (vx1 - vx0) * (vy1 - vy0) > kPartShare * dw * dh) return nullptr;
  // The stencil's columns and rows under it, whole, from one whose edge lies on a device pixel's
  // edge where one is near, and on three times as far again: the device widens a raster to whole
  // pixels and a pixel more at its far end, which then moves what shows by a share of a pixel
  // only.
  auto span = [](double a, double b, double e0, double e1, int n, int& first, int& count) {
    // For e0 = 0, e1 = 1000 and n = 2000, per is 0.5. A range from 100.5 to 200 gives start 201
    // and end 400; column 200 lies on pixel edge 100, so first is 200, and count is 400 + 3 * 200
    // - 200 = 800. On a mirrored axis per is negative, hence the swap.
    const double per = (e1 - e0) / n;  // device pixels a stencil pixel, signed
    double u = (a - e0) / per, v = (b - e0) / per;
    if (u > v) std::swap(u, v);
    // Clamping before the cast keeps the value within 0 to n, so the conversion to int cannot
    // overflow.
    const int start = static_cast<int>(std::clamp(std::floor(u), 0.0, double(n)));
    const int end = static_cast<int>(std::clamp(std::ceil(v), 0.0, double(n)));
    first = start;
    double nearest = 1;
    // The search only goes back, at most 64 columns, so the range that shows stays covered. It
    // stops once an edge is within 1/64 of a device pixel; the small tolerance keeps the later
    // column when two are equally near.
    for (int c = start; c >= 0 && c >= start - 64 && nearest >= 1.0 / 64; --c) {
      const double d = e0 + c * per, off = std::fabs(d - std::round(d));
      if (off < nearest - 1e-6) first = c, nearest = off;
    }
    count = static_cast<int>(std::min<int64_t>(n, end + kPartReach * int64_t(end - first))) - first;
  };
  int cx = 0, cw = 0, cy = 0, ch = 0;
  span(vx0, vx1, x0, x1, W, cx, cw);
  span(vy0, vy1, y0, y1, H, cy, ch);
  if (cw <= 0 || ch <= 0) return nullptr;
  StencilImage image;
  {
    QXCommonNS::QXMutex guard(graphic->getLocalStreamLock());
    std::istream* in = graphic->getLocalStream();
    const bool read = in && readStencilPng(*in, image, uint64_t(1) << 28, cy, cy + ch);
    graphic->releaseLocalStream();
    // The columns and rows were worked out from the size the graphic reports, so a decoded image
    // of another size would put the part in the wrong place.
    if (!read || image.width != W || image.height != H) return nullptr;
  }
  std::vector<uint8_t> png = stencilPartPng(image, cx, cy, cw, ch);
  if (png.empty()) return nullptr;
  QXCommonNS::QXPtr<QLGraphicImage> part = new QLGraphicImage(std::move(png), UnicodeString(), QelGraphic::GRAPHIC_PNG);
  part->setPixelSize(cw, ch);
  part->setStencilMask(true);
  // The part is placed by its share of the whole: cx = 200 and cw = 800 of W = 2000 start it a
  // tenth of the width in and make it 0.4 of the width. The casts to double prevent an integer
  // division that would give 0.
  partAt = QXPointT(position.x + width * (double(cx) / W), position.y + height * (double(cy) / H));
  partWidth = width * (double(cw) / W);
  partHeight = height * (double(ch) / H);
  return part;
}

// Writes file header, info header, colour table and rows in that order. False can come after some
// bytes have gone to out, so the caller must not keep what was written then. GetDIBits expects
// that the bitmap is not selected into a device context.
bool RenderWIN::saveBitmapFile(HBITMAP bitmap, std::ostream& out, int maxBits, int dpi, bool grey) const {
  BITMAP bm{};
  if (!GetBitmapInfo(bitmap, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  int bits = bm.bmPlanes * bm.bmBitsPixel;
  if (maxBits > 0) bits = std::min(bits, maxBits);
  // The depth is rounded up to one of four, so a 32-bit bitmap is written with 24 bits, and a
  // maxBits of 2 gives 4. A maxBits of 0 or less sets no limit.
  const WORD count = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : 24;
  const int colours = count <= 8 ? 1 << count : 0;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const size_t stride = ((static_cast<size_t>(count) * bm.bmWidth + 31) / 32) * 4;
  const uint64_t imageSize = static_cast<uint64_t>(stride) * bm.bmHeight;
  // The file size is a 32-bit field, so room is left for the 54 header bytes and the largest
  // table, 256 entries of four bytes.
  if (imageSize > 0xFFFFFFFFu - 54 - 1024) return false;
  // Uncompressed rows, so the header's size is the size of the rows written.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD c[256];
  } info{};
  info.h = {40, bm.bmWidth, bm.bmHeight, 1, count, BI_RGB, 0, 0, 0, 0, 0};
  // Without a buffer GDI fills in the header and, up to 8 bits, the colour table. It may set
  // compression and size to its own values, so these are set again afterwards.
  GetDIBits(m_hdc, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  info.h.biCompression = BI_RGB;
  info.h.biSizeImage = static_cast<DWORD>(imageSize);
  // Converts dots an inch to pixels a metre: 96 dpi gives 3779.53, stored as 3780.
  const LONG ppm = static_cast<LONG>(std::lround(dpi * 10000.0 / 254.0));
  info.h.biXPelsPerMeter = info.h.biYPelsPerMeter = ppm;
  info.h.biClrUsed = info.h.biClrImportant = 0;
  // Only the colour table is changed, so grey has no effect at 24 bits, where colours is 0.
  // Entries that are grey already are skipped, which keeps them from shifting through the
  // conversion.
  if (grey)
    for (int i = 0; i < colours; ++i) {
      RGBQUAD& q = info.c[i];
      if (q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue) continue;
      const uint32_t rgb = uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
      const BYTE g = static_cast<BYTE>(QXColor::rgb2gray(rgb) * 255);
      q.rgbRed = q.rgbGreen = q.rgbBlue = g;
    }
  // The rows start after the table: at byte 62 for 1 bit, 1078 for 8 bits and 54 for 24 bits.
  const uint32_t offBits = 54 + 4 * colours;
  unsigned char file[14] = {'B', 'M'};
  auto put32 = [](unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(file + 2, static_cast<uint32_t>(offBits + imageSize));
  put32(file + 10, offBits);
  unsigned char head[40];
  put32(head, 40);
  put32(head + 4, static_cast<uint32_t>(info.h.biWidth));
  put32(head + 8, static_cast<uint32_t>(info.h.biHeight));
  head[12] = 1, head[13] = 0, head[14] = static_cast<unsigned char>(count), head[15] = 0;
  put32(head + 16, BI_RGB);
  put32(head + 20, static_cast<uint32_t>(imageSize));
  put32(head + 24, static_cast<uint32_t>(ppm));
  put32(head + 28, static_cast<uint32_t>(ppm));
  put32(head + 32, 0);
  put32(head + 36, 0);
  out.write(reinterpret_cast<const char*>(file), 14);
  out.write(reinterpret_cast<const char*>(head), 40);
  // The table has to go out before the rows are fetched, because GetDIBits is given info again
  // below and refills its colours, which would undo the grey conversion.
  for (int i = 0; i < colours; ++i) {
    const unsigned char q[4] = {info.c[i].rgbBlue, info.c[i].rgbGreen, info.c[i].rgbRed, 0};
    out.write(reinterpret_cast<const char*>(q), 4);
  }
  if (!out.good()) return false;
  // Rows bottom-up in blocks; a block too large for memory is halved.
  size_t n = static_cast<size_t>(bm.bmHeight);
  std::vector<unsigned char> buffer;
  while (n > 0) {
    try {
      buffer.resize(n * stride);
      break;
    } catch (const std::bad_alloc&) {
      n /= 2;
    }
  }
  if (n == 0) return false;
  // start counts scan lines from the bottom, the order in which the file stores them, so the
  // blocks can be written one after another as they come. The last block may be shorter, and n is
  // at least 1 here, so the loop advances.
  for (size_t start = 0; start < static_cast<size_t>(bm.bmHeight); start += n) {
    const size_t lines = std::min(n, static_cast<size_t>(bm.bmHeight) - start);
    const int got = GetDIBits(m_hdc, bitmap, static_cast<UINT>(start), static_cast<UINT>(lines), buffer.data(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    if (got != static_cast<int>(lines)) return false;
    out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(lines * stride));
    if (!out.good()) return false;
  }
  return out.good();
}

}  // namespace QelGdiCtl
