// Images: bitmaps as cairo surfaces (from GDI bitmaps, device-independent
// bits, or files and streams decoded by the graphic service), metafiles as
// enhanced metafiles played by platform/gdi; drawn with a colour matrix.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gp_objects.h"
#include "gp_record.h"
#include "imagesvc/gs_argb.h"
#include "fpbase/read_window.h"
#include "imagesvc/gs_graphic.h"
#include "win32/com_stream.h"

namespace gs = QXGraphicService_NS;

namespace gdiplus {

GpImage::~GpImage() {
  if (surface) cairo_surface_destroy(surface);
  if (emf) DeleteEnhMetaFile(emf);
}

namespace {

// Largest encoded image read from a stream or file.
constexpr size_t kMaxEncodedBytes = size_t(1) << 30;

// Destroys a context that copied pixels; how the copy went.
GpStatus copied(cairo_t* c) {
  const GpStatus status = statusOf(cairo_status(c));
  cairo_destroy(c);
  return status;
}

GpImage* bitmapOf(cairo_surface_t* s, PixelFormat format) {
  auto* image = new GpImage;
  image->surface = s;
  image->width = cairo_image_surface_get_width(s);
  image->height = cairo_image_surface_get_height(s);
  image->format = format;
  return image;
}

const cairo_user_data_key_t kWidenedPixelsKey{};

// Opaque 8-bit RGB samples decoded with room for a fourth each, widened to 32-bit pixels where
// they lie and made the surface's memory: the image's pixels are held once, not twice while they
// are converted. Null where the samples are not such (or lack the room).
cairo_surface_t* widenedInPlace(gs::GS_RasterImage& img) {
  const gs::GS_GrafData& d = img.grafData();
  const int w = img.Columns(), h = img.Rows();
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || int64_t(w) * h > (int64_t(1) << 28)) return nullptr;
  const size_t pixels = size_t(w) * size_t(h);
  if (d.colorSpace != gs::GS_CS_RGB || d.bitsPerComponent != 8 || !d.alphaData.empty() || !d.maskData.empty() ||
      d.imageData.size() != pixels * 3 || d.imageData.capacity() < pixels * 4 ||
      cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) != w * 4)
    return nullptr;
  auto* data = new std::vector<unsigned char>(img.gl_takeImageData());
  data->resize(pixels * 4);  // within its room: not moved
  // From the last pixel back, so that no sample is written over before it is read.
  unsigned char* p = data->data();
  for (size_t i = pixels; i-- > 0;) {
    const uint32_t v = 0xFF000000u | uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
    std::memcpy(p + 4 * i, &v, 4);
  }
  cairo_surface_t* s = cairo_image_surface_create_for_data(p, CAIRO_FORMAT_ARGB32, w, h, w * 4);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kWidenedPixelsKey, data,
                                  [](void* v) { delete static_cast<std::vector<unsigned char>*>(v); }) !=
          CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    delete data;
    return nullptr;
  }
  return s;
}

// The image in `in`, read where it lies: the encoded bytes are not copied, so a large
// image costs its pixels and not its file again.
GpStatus decode(std::istream& in, GpImage** out) {
  *out = nullptr;
  gs::GS_Graphic graphic(in, 96);
  if (!graphic.Loaded() || !graphic.isRaster() || !graphic.image) return UnknownImageFormat;
  gs::GS_RasterImage& img = *graphic.image;
  gs::gl_setDrawingOptions(img);
  img.setWideningRoomOpt(true);
  if (img.gl_LoadImageData(true) != 0) return UnknownImageFormat;
  cairo_surface_t* s = widenedInPlace(img);
  if (!s) {
    s = makeSurface(img.Columns(), img.Rows());
    if (!s) return OutOfMemory;
    cairo_surface_flush(s);
    if (!gs::gl_toPremultipliedArgb(img, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)),
                                    size_t(cairo_image_surface_get_stride(s)) / 4)) {
      cairo_surface_destroy(s);
      return UnknownImageFormat;
    }
    cairo_surface_mark_dirty(s);
  }
  const gs::GS_GrafData& d = img.grafData();
  PixelFormat f = d.alphaData.empty() && d.maskData.empty() ? PixelFormat24bppRGB : PixelFormat32bppARGB;
  GpImage* image = bitmapOf(s, f);
  if (d.colorSpace == gs::GS_CS_INDEXED && d.paletteEntryCount <= 256) {
    image->format = d.paletteEntryCount <= 2 ? PixelFormat1bppIndexed : PixelFormat8bppIndexed;
    for (size_t i = 0; i + 2 < d.colorMap.size(); i += 3)
      image->palette.push_back(0xFF000000u | (d.colorMap[i] << 16) | (d.colorMap[i + 1] << 8) | d.colorMap[i + 2]);
  }
  if (img.Hdpi() > 0) image->dpiX = REAL(img.Hdpi());
  if (img.Wdpi() > 0) image->dpiY = REAL(img.Wdpi());
  *out = image;
  return Ok;
}

// A COM stream's bytes from where it stood, read through its own calls: positions count from
// there.
class ComStreamBuf : public std::streambuf {
public:
  ComStreamBuf(IStream* stream, uint64_t start) : stream_(stream), start_(start) {}

protected:
  std::streamsize xsgetn(char* out, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      ULONG got = 0;
      const ULONG ask = static_cast<ULONG>(std::min<std::streamsize>(n - done, 1 << 20));
      if (stream_->Read(out + done, ask, &got) < 0 || got == 0) break;
      done += got;
    }
    return done;
  }
  int_type underflow() override { return traits_type::eof(); }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    uint64_t at = 0;
    HRESULT r;
    if (dir == std::ios_base::beg)
      r = off < 0 ? STG_E_INVALIDFUNCTION : stream_->Seek(int64_t(start_) + off, STREAM_SEEK_SET, &at);
    else
      r = stream_->Seek(off, dir == std::ios_base::cur ? STREAM_SEEK_CUR : STREAM_SEEK_END, &at);
    if (r < 0 || at < start_) return pos_type(off_type(-1));
    return pos_type(off_type(at - start_));
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

private:
  IStream* stream_;
  uint64_t start_;
};

// The image from the stream's position to its end, where there are some bytes and not too many.
GpStatus decodeStream(IStream* stream, GpImage** image) {
  if (!stream) return InvalidParameter;
  uint64_t start = 0, end = 0;
  if (stream->Seek(0, STREAM_SEEK_CUR, &start) < 0 || stream->Seek(0, STREAM_SEEK_END, &end) < 0 ||
      stream->Seek(int64_t(start), STREAM_SEEK_SET, nullptr) < 0)
    return Win32Error;
  if (end <= start || end - start > kMaxEncodedBytes) return OutOfMemory;
  ComStreamBuf bytes(stream, start);
  fpbase::ReadWindow window(&bytes);
  std::istream in(&window);
  return decode(in, image);
}

GpStatus decodeFile(const char16_t* file, GpImage** image) {
  if (!file) return InvalidParameter;
  std::string path;
  icu::UnicodeString(file).toUTF8String(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileNotFound;
  const std::streamoff size = in.seekg(0, std::ios::end).tellg();
  if (size <= 0 || static_cast<uint64_t>(size) > kMaxEncodedBytes) return OutOfMemory;
  in.seekg(0);
  fpbase::ReadWindow window(in.rdbuf());
  std::istream windowed(&window);
  return decode(windowed, image);
}

// Applies a colour matrix to premultiplied pixels in place.
void applyMatrix(cairo_surface_t* s, const ColorMatrix& cm) {
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const double a = (p >> 24) / 255.0;
      double in[5] = {0, 0, 0, a, 1};
      if (a > 0) {
        in[0] = ((p >> 16) & 0xFF) / 255.0 / a;
        in[1] = ((p >> 8) & 0xFF) / 255.0 / a;
        in[2] = (p & 0xFF) / 255.0 / a;
      }
      double o[4];
      for (int c = 0; c < 4; ++c) {
        double v = 0;
        for (int r = 0; r < 5; ++r) v += in[r] * cm.m[r][c];
        o[c] = std::clamp(v, 0.0, 1.0);
      }
      auto byte = [&](double v) { return uint32_t(std::lround(v * o[3] * 255)); };
      row[x] = uint32_t(std::lround(o[3] * 255)) << 24 | byte(o[0]) << 16 | byte(o[1]) << 8 | byte(o[2]);
    }
  }
  cairo_surface_mark_dirty(s);
}

bool onlyAlpha(const ColorMatrix& cm) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (!(r == 3 && c == 3) && cm.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  return true;
}

// A metafile played into a bitmap covering the device box of the destination.
cairo_surface_t* playMetafile(const GpGraphics& g, const GpImage& image, double x, double y, double w, double h,
                              int& ox, int& oy) {
  cairo_surface_t* target = gdi::contextSurface(g.hdc);
  if (!target) return nullptr;
  const cairo_matrix_t m = g.toDevice();
  double px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&m, &px[i], &py[i]);
    l = std::min(l, px[i]), r = std::max(r, px[i]), t = std::min(t, py[i]), b = std::max(b, py[i]);
  }
  l = std::max(l, 0.0), t = std::max(t, 0.0);
  r = std::min<double>(r, cairo_image_surface_get_width(target));
  b = std::min<double>(b, cairo_image_surface_get_height(target));
  if (!(r > l) || !(b > t)) return nullptr;
  ox = int(std::floor(l)), oy = int(std::floor(t));
  const int bw = int(std::ceil(r)) - ox, bh = int(std::ceil(b)) - oy;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bw;
  info.bmiHeader.biHeight = -bh;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0) : nullptr;
  cairo_surface_t* out = nullptr;
  if (bm) {
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
    SetGraphicsMode(dc, GM_ADVANCED);
    constexpr int kSpan = 1 << 14;
    // Logical (0..kSpan) onto the destination, then the device, then the bitmap's corner.
    const XFORM xf{float(m.xx * w / kSpan), float(m.yx * w / kSpan), float(m.xy * h / kSpan),
                   float(m.yy * h / kSpan), float(m.xx * x + m.xy * y + m.x0 - ox),
                   float(m.yx * x + m.yy * y + m.y0 - oy)};
    SetWorldTransform(dc, &xf);
    const RECT all{0, 0, kSpan, kSpan};
    // Records of the second format draw as the graphics would (smoothed); a metafile of GDI
    // records only is played by GDI.
    if (!playPlusMetafile(g, dc, image.emf, all)) PlayEnhMetaFile(dc, image.emf, &all);
    GdiFlush();
    cairo_surface_t* s = gdi::bitmapSurface(bm);
    if (s && (out = makeSurface(bw, bh))) {
      cairo_t* c = cairo_create(out);
      cairo_set_source_surface(c, s, 0, 0);
      cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
      cairo_paint(c);
      if (copied(c) != Ok) {
        cairo_surface_destroy(out);
        out = nullptr;
      }
    }
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  }
  if (dc) DeleteDC(dc);
  return out;
}

// An image whose pixels land on the device's whole pixels one to one, but for the rounding of
// the page's and world's floats (within 1/1024 of a pixel over its w x h pixels), is placed on
// them exactly: it is then copied, not resampled.
void snapToPixels(cairo_t* cr, double w, double h) {
  constexpr double kEps = 1.0 / 1024;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // A factor that is 1 or -1 (nil: 0) to within kEps over the side it spans.
  auto unit = [](double v, double side) { return std::fabs(std::fabs(v) - 1) * side <= kEps; };
  auto nil = [](double v, double side) { return std::fabs(v) * side <= kEps; };
  const bool straight = unit(m.xx, w) && unit(m.yy, h) && nil(m.xy, h) && nil(m.yx, w);
  const bool turned = unit(m.yx, w) && unit(m.xy, h) && nil(m.xx, w) && nil(m.yy, h);
  const double x0 = std::round(m.x0), y0 = std::round(m.y0);
  if ((!straight && !turned) || std::fabs(x0 - m.x0) > kEps || std::fabs(y0 - m.y0) > kEps) return;
  auto sign = [](double v) { return v < 0 ? -1.0 : 1.0; };
  cairo_matrix_t exact;
  if (straight) cairo_matrix_init(&exact, sign(m.xx), 0, 0, sign(m.yy), x0, y0);
  else cairo_matrix_init(&exact, 0, sign(m.yx), sign(m.xy), 0, x0, y0);
  cairo_set_matrix(cr, &exact);
}

GpStatus drawImage(GpGraphics* g, GpImage* image, double dx, double dy, double dw, double dh, double sx, double sy,
                   double sw, double sh, const GpImageAttributes* attributes) {
  for (double v : {dx, dy, dw, dh, sx, sy, sw, sh})
    if (!(std::fabs(v) < 1e7)) return Ok;
  if (dw == 0 || dh == 0 || !(sw > 0) || !(sh > 0)) return Ok;
  if (isMetafileGraphics(*g)) {
    if (attributes && attributes->hasMatrix && image->kind == GpImage::Kind::Bitmap && image->surface) {
      // The colours (and opacity) the matrix gives are recorded in the pixels.
      GpImage copy;
      copy.surface = makeSurface(image->width, image->height);
      if (!copy.surface) return Ok;
      copy.width = image->width, copy.height = image->height;
      cairo_t* c = cairo_create(copy.surface);
      cairo_set_source_surface(c, image->surface, 0, 0);
      cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
      cairo_paint(c);
      if (const GpStatus status = copied(c); status != Ok) return status;
      applyMatrix(copy.surface, attributes->matrix);
      recordImage(*g, copy, dx, dy, dw, dh, sx, sy, sw, sh);
      return Ok;
    }
    recordImage(*g, *image, dx, dy, dw, dh, sx, sy, sw, sh);
    return Ok;
  }
  if (image->kind == GpImage::Kind::Metafile) {
    int ox = 0, oy = 0;
    cairo_surface_t* played = playMetafile(*g, *image, dx, dy, dw, dh, ox, oy);
    if (!played) return Ok;
    GpStatus status = Ok;
    if (cairo_t* cr = g->begin(&status)) {
      cairo_identity_matrix(cr);
      cairo_set_source_surface(cr, played, ox, oy);
      cairo_paint(cr);
      status = g->finish(cr);
    }
    cairo_surface_destroy(played);
    return status;
  }
  if (!image->surface) return Ok;
  cairo_surface_t* source = image->surface;
  cairo_surface_reference(source);
  double alpha = 1;
  if (attributes && attributes->hasMatrix) {
    if (onlyAlpha(attributes->matrix)) {
      alpha = std::clamp<double>(attributes->matrix.m[3][3], 0, 1);
    } else if (cairo_surface_t* copy = makeSurface(image->width, image->height)) {
      cairo_t* c = cairo_create(copy);
      cairo_set_source_surface(c, source, 0, 0);
      cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
      cairo_paint(c);
      cairo_surface_destroy(source);
      if (const GpStatus status = copied(c); status != Ok) {
        cairo_surface_destroy(copy);
        return status;
      }
      applyMatrix(copy, attributes->matrix);
      source = copy;
    }
  }
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (cr) {
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_clip(cr);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, dw / sw, dh / sh);
    cairo_translate(cr, -sx, -sy);
    snapToPixels(cr, sw, sh);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    const int mode = g->interpolation;
    cairo_pattern_set_filter(p, mode == 5 ? CAIRO_FILTER_NEAREST
                                : (mode == 2 || mode == 6 || mode == 7) ? CAIRO_FILTER_GOOD
                                                                        : CAIRO_FILTER_BILINEAR);
    if (alpha < 1) cairo_paint_with_alpha(cr, alpha);
    else cairo_paint(cr);
    status = g->finish(cr);
  }
  cairo_surface_destroy(source);
  return status;
}

// One axis of a reduction as a smoothed scaling samples it: output pixel i centred at (i + 1/2) f
// of the source, the source pixels weighed by how much of them a box of r pixels about there
// covers (r = f, at least 1 and at most 16; under 4/3 a plain 1, the interpolation of
// neighbours), the edges padded; the weights in 1/16384, summing to it.
struct Taps {
  int count = 0;
  std::vector<int> first;      // per output pixel, the first source pixel
  std::vector<int32_t> weight;  // per output pixel, count weights
};

Taps tapsOf(int from, int to) {
  Taps t;
  const double f = double(from) / to;
  const double r = f < 4.0 / 3 ? 1.0 : std::min(f, 16.0);
  t.count = int(std::ceil(r)) + 1;
  t.first.resize(size_t(to));
  t.weight.assign(size_t(to) * size_t(t.count), 0);
  std::vector<double> w(size_t(t.count));
  for (int i = 0; i < to; ++i) {
    const double c = (i + 0.5) * f, lo = c - r / 2, hi = c + r / 2;
    const int k0 = int(std::floor(lo));
    double sum = 0;
    for (int j = 0; j < t.count; ++j) {
      const double a = std::max(lo, double(k0 + j)), b = std::min(hi, double(k0 + j + 1));
      w[size_t(j)] = std::max(0.0, b - a);
      sum += w[size_t(j)];
    }
    // Taps beyond an edge weigh on the edge's pixel.
    const int start = std::clamp(k0, 0, std::max(0, from - t.count));
    t.first[size_t(i)] = start;
    int32_t* out = &t.weight[size_t(i) * size_t(t.count)];
    int32_t given = 0;
    int largest = 0;
    for (int j = 0; j < t.count; ++j) {
      const int k = std::clamp(k0 + j, 0, from - 1) - start;
      if (k < 0 || k >= t.count) continue;
      const auto q = int32_t(std::lround(w[size_t(j)] / sum * 16384));
      out[k] += q;
      given += q;
    }
    for (int k = 1; k < t.count; ++k)
      if (out[k] > out[largest]) largest = k;
    out[largest] += 16384 - given;
  }
  return t;
}

// A premultiplied ARGB plane reduced along both axes into another, down then across, each
// pixel resampled once along each axis (what the smoothed scaling gives, within a level of a
// channel, for a fraction of its work); false where the sizes are not a reduction of it.
bool reduceArgb(cairo_surface_t* from, cairo_surface_t* to) {
  const int sw = cairo_image_surface_get_width(from), sh = cairo_image_surface_get_height(from);
  const int dw = cairo_image_surface_get_width(to), dh = cairo_image_surface_get_height(to);
  if (cairo_image_surface_get_format(from) != CAIRO_FORMAT_ARGB32 ||
      cairo_image_surface_get_format(to) != CAIRO_FORMAT_ARGB32 || dw > sw || dh > sh || dw <= 0 || dh <= 0)
    return false;
  const Taps across = tapsOf(sw, dw), down = tapsOf(sh, dh);
  if (across.count > sw || down.count > sh) return false;
  cairo_surface_flush(from);
  cairo_surface_flush(to);
  const unsigned char* src = cairo_image_surface_get_data(from);
  unsigned char* dst = cairo_image_surface_get_data(to);
  if (!src || !dst) return false;
  const ptrdiff_t srcStride = cairo_image_surface_get_stride(from), dstStride = cairo_image_surface_get_stride(to);
  // Row by row: the source rows it takes weighed down into one row of samples at 8 more bits
  // than a channel, then that row's pixels across, a pixel's four channels at once. No weight is
  // negative and they sum to 16384, so no sum passes 255 * 2^22.
  using Quad = uint32_t __attribute__((vector_size(16)));
  const size_t samples = size_t(sw) * 4;
  std::vector<uint32_t> sums(samples);
  for (int y = 0; y < dh; ++y) {
    const int32_t* wy = &down.weight[size_t(y) * size_t(down.count)];
    const unsigned char* top = src + srcStride * down.first[size_t(y)];
    std::fill(sums.begin(), sums.end(), 32u);
    for (int k = 0; k < down.count; ++k) {
      const auto q = uint16_t(wy[k]);
      if (q == 0) continue;
      const unsigned char* in = top + srcStride * k;
      uint32_t* acc = sums.data();
      for (size_t i = 0; i < samples; ++i) acc[i] += uint32_t(q) * uint16_t(in[i]);
    }
    for (size_t i = 0; i < samples; ++i) sums[i] >>= 6;
    unsigned char* out = dst + dstStride * y;
    for (int x = 0; x < dw; ++x) {
      const uint32_t* p = sums.data() + 4 * size_t(across.first[size_t(x)]);
      const int32_t* wx = &across.weight[size_t(x) * size_t(across.count)];
      Quad sum = {1u << 21, 1u << 21, 1u << 21, 1u << 21};
      for (int k = 0; k < across.count; ++k, p += 4) {
        Quad v;
        std::memcpy(&v, p, sizeof v);
        sum += uint32_t(wx[k]) * v;
      }
      sum >>= 22;
      out[4 * x] = uint8_t(sum[0]), out[4 * x + 1] = uint8_t(sum[1]);
      out[4 * x + 2] = uint8_t(sum[2]), out[4 * x + 3] = uint8_t(sum[3]);
    }
  }
  cairo_surface_mark_dirty(to);
  return true;
}

// The GDI bitmap's pixels are opaque, whatever its fourth byte holds: its samples as they
// are, with the alpha set (what painting them over black gives), in one pass.
cairo_surface_t* opaqueCopy(cairo_surface_t* src) {
  cairo_surface_t* s = makeSurface(cairo_image_surface_get_width(src), cairo_image_surface_get_height(src));
  if (!s) return nullptr;
  cairo_surface_flush(src);
  const unsigned char* from = cairo_image_surface_get_data(src);
  unsigned char* to = cairo_image_surface_get_data(s);
  const int fromStride = cairo_image_surface_get_stride(src), toStride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (!from || !to) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(from + std::ptrdiff_t(y) * fromStride);
    auto* out = reinterpret_cast<uint32_t*>(to + std::ptrdiff_t(y) * toStride);
    for (int x = 0; x < w; ++x) out[x] = in[x] | 0xFF000000u;
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace
}  // namespace gdiplus

using namespace gdiplus;

extern "C" {

GpStatus GdipLoadImageFromStream(IStream* stream, GpImage** image) {
  if (!image) return InvalidParameter;
  *image = nullptr;
  return decodeStream(stream, image);
}

GpStatus GdipLoadImageFromFile(const char16_t* file, GpImage** image) {
  if (!image) return InvalidParameter;
  *image = nullptr;
  return decodeFile(file, image);
}

GpStatus GdipLoadImageFromStreamICM(IStream* stream, GpImage** image) { return GdipLoadImageFromStream(stream, image); }
GpStatus GdipLoadImageFromFileICM(const char16_t* file, GpImage** image) { return GdipLoadImageFromFile(file, image); }
GpStatus GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) { return GdipLoadImageFromStream(stream, bitmap); }

GpStatus GdipDisposeImage(GpImage* image) {
  if (!image) return InvalidParameter;
  delete image;
  return Ok;
}

GpStatus GdipGetImageWidth(GpImage* image, uint32_t* width) {
  if (!image || !width) return InvalidParameter;
  *width = uint32_t(image->width);
  return Ok;
}

GpStatus GdipGetImageHeight(GpImage* image, uint32_t* height) {
  if (!image || !height) return InvalidParameter;
  *height = uint32_t(image->height);
  return Ok;
}

GpStatus GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->kind == GpImage::Kind::Metafile ? PixelFormat32bppRGB : image->format;
  return Ok;
}

GpStatus GdipGetImageThumbnail(GpImage* image, uint32_t width, uint32_t height, GpImage** thumbnail, void*, void*) {
  if (!image || !thumbnail) return InvalidParameter;
  *thumbnail = nullptr;
  // The default size of a thumbnail is 120 pixels square.
  if (width == 0 && height == 0) width = height = 120;
  if (width == 0 || height == 0 || width > 32767 || height > 32767) return InvalidParameter;
  cairo_surface_t* s = makeSurface(int(width), int(height));
  if (!s) return OutOfMemory;
  GpImage* out = bitmapOf(s, PixelFormat32bppPARGB);
  if (image->kind == GpImage::Kind::Bitmap && image->surface && image->width > 0 && image->height > 0 &&
      !reduceArgb(image->surface, s)) {
    cairo_t* c = cairo_create(s);
    cairo_scale(c, double(width) / image->width, double(height) / image->height);
    cairo_set_source_surface(c, image->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(c), CAIRO_EXTEND_PAD);
    cairo_paint(c);
    if (const GpStatus status = copied(c); status != Ok) {
      GdipDisposeImage(out);
      return status;
    }
  } else if (image->kind == GpImage::Kind::Metafile) {
    GpGraphics* g = nullptr;
    // Played through a context over the thumbnail's own surface.
    HDC over = gdi::createContextForSurface(s);
    if (over && GdipCreateFromHDC(over, &g) == Ok) {
      g->pixelOffset = 2;
      drawImage(g, image, 0, 0, width, height, 0, 0, image->width, image->height, nullptr);
      GdipDeleteGraphics(g);
    }
    if (over) DeleteDC(over);
  }
  *thumbnail = out;
  return Ok;
}

GpStatus GdipGetImagePaletteSize(GpImage* image, int* size) {
  if (!image || !size) return InvalidParameter;
  *size = int(sizeof(ColorPalette) + sizeof(ARGB) * (image->palette.empty() ? 0 : image->palette.size() - 1));
  return Ok;
}

GpStatus GdipGetImagePalette(GpImage* image, ColorPalette* palette, int size) {
  int need = 0;
  if (!image || !palette || GdipGetImagePaletteSize(image, &need) != Ok) return InvalidParameter;
  if (size < need) return InvalidParameter;
  palette->Flags = 0;
  palette->Count = uint32_t(image->palette.size());
  for (size_t i = 0; i < image->palette.size(); ++i) palette->Entries[i] = image->palette[i];
  return Ok;
}

GpStatus GdipSetImagePalette(GpImage* image, const ColorPalette* palette) {
  if (!image || !palette || palette->Count > 256) return InvalidParameter;
  image->palette.assign(palette->Entries, palette->Entries + palette->Count);
  return Ok;
}

GpStatus GdipCreateBitmapFromHBITMAP(HBITMAP hbitmap, HPALETTE, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  BITMAP info{};
  if (!hbitmap || !GetBitmapInfo(hbitmap, &info)) return InvalidParameter;
  GdiFlush();
  const PixelFormat f = info.bmBitsPixel == 1 ? PixelFormat1bppIndexed
                        : info.bmBitsPixel == 24 ? PixelFormat24bppRGB
                                                 : PixelFormat32bppRGB;
  // The GDI bitmap's pixels as they are now. Where all are opaque and the bitmap lends its
  // surface, that is read in place (it is copied first if the GDI bitmap is drawn on
  // again): a page's bitmap handed to an encoder costs no second page of memory.
  cairo_surface_t* s = gdi::shareBitmapSurface(hbitmap);
  if (!s) {
    cairo_surface_t* src = gdi::bitmapSurface(hbitmap);
    if (!src) return InvalidParameter;
    if (!(s = opaqueCopy(src))) return OutOfMemory;
  }
  GpImage* image = bitmapOf(s, f);
  if (f == PixelFormat1bppIndexed) image->palette = {0xFF000000u, 0xFFFFFFFFu};
  *bitmap = image;
  return Ok;
}

GpStatus GdipCreateBitmapFromGdiDib(const BITMAPINFO* info, void* bits, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!info || !bits) return InvalidParameter;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
    return InvalidParameter;
  const int w = h.biWidth;
  const int64_t hh = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
  if (hh > 32767) return InvalidParameter;
  cairo_surface_t* s = makeSurface(w, int(hh));
  if (!s) return OutOfMemory;
  const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  const int colours = bpp <= 8 ? (h.biClrUsed > 0 && h.biClrUsed <= (1u << bpp) ? int(h.biClrUsed) : 1 << bpp) : 0;
  const auto* table = reinterpret_cast<const uint8_t*>(info->bmiColors);
  cairo_surface_flush(s);
  unsigned char* out = cairo_image_surface_get_data(s);
  const int ostride = cairo_image_surface_get_stride(s);
  const auto* in = static_cast<const uint8_t*>(bits);
  for (int64_t y = 0; y < hh; ++y) {
    const uint8_t* row = in + size_t(h.biHeight > 0 ? hh - 1 - y : y) * stride;
    auto* o = reinterpret_cast<uint32_t*>(out + size_t(y) * ostride);
    for (int x = 0; x < w; ++x) {
      uint32_t bgr = 0;
      if (bpp <= 8) {
        const int per = 8 / bpp;
        int index = (row[x / per] >> ((per - 1 - x % per) * bpp)) & ((1 << bpp) - 1);
        if (index >= colours) index = 0;
        const uint8_t* q = table + 4 * index;
        bgr = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      } else {
        const uint8_t* q = row + size_t(x) * (bpp / 8);
        bgr = uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      }
      o[x] = 0xFF000000u | bgr;
    }
  }
  cairo_surface_mark_dirty(s);
  GpImage* image = bitmapOf(s, bpp == 1 ? PixelFormat1bppIndexed
                                : bpp <= 8 ? PixelFormat8bppIndexed
                                : bpp == 24 ? PixelFormat24bppRGB
                                            : PixelFormat32bppRGB);
  for (int i = 0; i < colours; ++i)
    image->palette.push_back(0xFF000000u | uint32_t(table[4 * i + 2]) << 16 | uint32_t(table[4 * i + 1]) << 8 |
                             table[4 * i]);
  *bitmap = image;
  return Ok;
}

GpStatus GdipBitmapSetResolution(GpBitmap* bitmap, REAL dpiX, REAL dpiY) {
  if (!bitmap || !(dpiX > 0) || !(dpiY > 0) || !std::isfinite(dpiX) || !std::isfinite(dpiY)) return InvalidParameter;
  bitmap->dpiX = dpiX;
  bitmap->dpiY = dpiY;
  return Ok;
}

GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbitmap, ARGB background) {
  if (!bitmap || !hbitmap) return InvalidParameter;
  *hbitmap = nullptr;
  if (bitmap->kind != GpImage::Kind::Bitmap || !bitmap->surface) return InvalidParameter;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = bitmap->width;
  info.bmiHeader.biHeight = -bitmap->height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HBITMAP h = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  cairo_surface_t* s = h ? gdi::bitmapSurface(h) : nullptr;
  if (!s) {
    if (h) DeleteObject(reinterpret_cast<HGDIOBJ>(h));
    return OutOfMemory;
  }
  // The pixels over the background colour.
  cairo_t* c = cairo_create(s);
  setArgb(c, background);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  cairo_set_operator(c, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(c, bitmap->surface, 0, 0);
  cairo_paint(c);
  if (const GpStatus status = copied(c); status != Ok) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(h));
    return status;
  }
  cairo_surface_flush(s);
  *hbitmap = h;
  return Ok;
}

GpStatus GdipCloneBitmapAreaI(int x, int y, int width, int height, PixelFormat format, GpBitmap* source,
                              GpBitmap** clone) {
  if (!source || !clone) return InvalidParameter;
  *clone = nullptr;
  if (source->kind != GpImage::Kind::Bitmap || !source->surface || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      int64_t(x) + width > source->width || int64_t(y) + height > source->height)
    return InvalidParameter;
  cairo_surface_t* s = makeSurface(width, height);
  if (!s) return OutOfMemory;
  cairo_t* c = cairo_create(s);
  cairo_set_source_surface(c, source->surface, -x, -y);
  cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
  cairo_paint(c);
  if (const GpStatus status = copied(c); status != Ok) {
    cairo_surface_destroy(s);
    return status;
  }
  GpImage* image = bitmapOf(s, format);
  image->palette = source->palette;
  image->dpiX = source->dpiX;
  image->dpiY = source->dpiY;
  *clone = image;
  return Ok;
}

GpStatus GdipCreateMetafileFromEmf(HENHMETAFILE__* emf, BOOL deleteEmf, GpMetafile** metafile) {
  if (!metafile) return InvalidParameter;
  *metafile = nullptr;
  ENHMETAHEADER header{};
  if (!emf || GetEnhMetaFileHeader(emf, sizeof header, &header) == 0) return InvalidParameter;
  HENHMETAFILE copy = CopyEnhMetaFileW(emf, nullptr);
  if (!copy) return OutOfMemory;
  if (deleteEmf) DeleteEnhMetaFile(emf);
  auto* image = new GpImage;
  image->kind = GpImage::Kind::Metafile;
  image->emf = copy;
  // The frame (0.01 mm) at 96 pixels an inch.
  // (A frame of outside bytes may span more than an int holds.)
  auto pixels = [](LONG from, LONG to) {
    return int(std::clamp(std::round((double(to) - double(from)) * 96.0 / 2540.0), -1e9, 1e9));
  };
  image->width = pixels(header.rclFrame.left, header.rclFrame.right);
  image->height = pixels(header.rclFrame.top, header.rclFrame.bottom);
  *metafile = image;
  return Ok;
}

GpStatus GdipDrawImageRect(GpGraphics* g, GpImage* image, REAL x, REAL y, REAL w, REAL h) {
  if (!g || !image) return InvalidParameter;
  return drawImage(g, image, x, y, w, h, 0, 0, image->width, image->height, nullptr);
}

GpStatus GdipDrawImageRectI(GpGraphics* g, GpImage* image, int x, int y, int w, int h) {
  return GdipDrawImageRect(g, image, REAL(x), REAL(y), REAL(w), REAL(h));
}

GpStatus GdipDrawImageRectRect(GpGraphics* g, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx, REAL sy,
                               REAL sw, REAL sh, int srcUnit, const GpImageAttributes* attributes, void*, void*) {
  if (!g || !image) return InvalidParameter;
  // Source rectangles are in pixels.
  if (srcUnit != 2) return NotImplemented;
  return drawImage(g, image, dx, dy, dw, dh, sx, sy, sw, sh, attributes);
}

GpStatus GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                                int sh, int srcUnit, const GpImageAttributes* attributes, void* abort,
                                void* abortData) {
  return GdipDrawImageRectRect(g, image, REAL(dx), REAL(dy), REAL(dw), REAL(dh), REAL(sx), REAL(sy), REAL(sw),
                               REAL(sh), srcUnit, attributes, abort, abortData);
}

}  // extern "C"
