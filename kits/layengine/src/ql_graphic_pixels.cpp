// Raster pixels of a graphic: decoded once through the graphic service into
// premultiplied ARGB, resampled to the size a device asks for, and handed out
// as bitmaps or as a BMP file with alpha.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "corelib/qxmemstream.h"
#include "fpbase/no_coverage.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_types.h"
#include "imagesvc/gs_argb.h"
#include "imagesvc/gs_graphic.h"
#include "layengine/ql_graphic_image.h"

namespace QelGraphic {

namespace gs = QXGraphicService_NS;

// A pixel buffer that is written whole before it is read: not zeroed first.
class RasterBuffer {
public:
  void resize(size_t n) {
    m_pixels = std::make_unique_for_overwrite<uint32_t[]>(n);
    m_size = n;
  }
  uint32_t* data() { return m_pixels.get(); }
  const uint32_t* data() const { return m_pixels.get(); }
  const uint32_t* begin() const { return m_pixels.get(); }
  const uint32_t* end() const { return m_pixels.get() + m_size; }

private:
  std::unique_ptr<uint32_t[]> m_pixels;
  size_t m_size = 0;
};

struct QLRasterPixels {
  int width = 0, height = 0;
  RasterBuffer argb;  // premultiplied, rows top down
};

namespace {

QXCommonNS::QXError decodeError(const std::string& why, const icu::UnicodeString& name) {
  return QXCommonNS::QXError(4201, icu::UnicodeString::fromUTF8(why.empty() ? "The image cannot be decoded" : why) +
                                       u": " + name);
}

// The image data of a loaded raster as premultiplied pixels; false for a layout not known.
bool toPixels(gs::GS_RasterImage& img, QLRasterPixels& out) {
  const int w = img.Columns(), h = img.Rows();
  if (w <= 0 || h <= 0 || int64_t(w) * h > QLGraphicImage::kMaxDecodedPixels) return false;
  out.width = w, out.height = h;
  out.argb.resize(static_cast<size_t>(w) * h);
  return gs::gl_toPremultipliedArgb(img, out.argb.data(), static_cast<size_t>(w));
}

// Taps of every destination index, flat: those of index i are taps[first[i]] up to
// taps[first[i + 1]] (ascending source indices, weights summing to 1).
struct Tap {
  int index;
  float weight;
};
struct Taps {
  std::vector<int> first;
  std::vector<Tap> taps;
  size_t count() const { return taps.size(); }
};

FPBASE_NO_COVERAGE Taps tapsFor(int from, int to, bool smooth) {
  Taps t;
  t.first.reserve(static_cast<size_t>(to) + 1);
  auto add = [&t](int s, float w) FPBASE_NO_COVERAGE { t.taps.push_back({s, w}); };
  const double scale = double(from) / to;
  for (int i = 0; i < to; ++i) {
    t.first.push_back(static_cast<int>(t.taps.size()));
    if (!smooth) {
      add(std::min(from - 1, static_cast<int>((i + 0.5) * scale)), 1.0f);
    } else if (scale > 1) {
      // Reduced: every source pixel by the part of it the destination pixel covers.
      const double a = i * scale, b = (i + 1) * scale;
      for (int s = static_cast<int>(a); s < from && s < b; ++s) {
        const double w = std::min<double>(s + 1, b) - std::max<double>(s, a);
        if (w > 1e-9) add(s, static_cast<float>(w / scale));
      }
    } else {
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
      const int s = static_cast<int>(c);
      const float f = static_cast<float>(c - s);
      add(s, 1 - f);
      if (f > 0 && s + 1 < from) add(s + 1, f);
    }
  }
  t.first.push_back(static_cast<int>(t.taps.size()));
  return t;
}

// The four channels of a pixel (alpha, red, green, blue), read and written whole.
struct Px {
  float a, r, g, b;
};

// A packed pixel's channels, or a sum's as they are.
FPBASE_NO_COVERAGE inline Px channels(uint32_t p) {
  return Px{float(p >> 24), float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF)};
}
FPBASE_NO_COVERAGE inline const Px& channels(const Px& p) { return p; }

// to = k x the pixels, or to += k x the pixels when adding.
template <typename In>
FPBASE_NO_COVERAGE void weighRow(const In* in, size_t n, float k, bool adding, Px* to) {
  for (const In* end = in + n; in < end; ++in, ++to) {
    const Px p = channels(*in);
    Px c = adding ? *to : Px{0, 0, 0, 0};
    c.a += k * p.a, c.r += k * p.r, c.g += k * p.g, c.b += k * p.b;
    *to = c;
  }
}

// One row across: each destination pixel from the source pixels of its taps.
template <typename In>
FPBASE_NO_COVERAGE void acrossRow(const In* in, const Taps& t, Px* to) {
  const Tap* const taps = t.taps.data();
  const int* const last = t.first.data() + t.first.size() - 1;
  for (const int* f = t.first.data(); f < last; ++f, ++to) {
    Px c{0, 0, 0, 0};
    for (const Tap *i = taps + f[0], *e = taps + f[1]; i < e; ++i) {
      const Tap tap = *i;
      const Px p = channels(in[tap.index]);
      c.a += tap.weight * p.a, c.r += tap.weight * p.r, c.g += tap.weight * p.g, c.b += tap.weight * p.b;
    }
    *to = c;
  }
}

// Rounded to bytes, each colour at most the alpha (premultiplied).
FPBASE_NO_COVERAGE void toBytes(const Px* c, size_t n, uint32_t* to) {
  for (uint32_t* const end = to + n; to < end; ++to, ++c) {
    const Px v = *c;
    const float a = std::round(std::clamp(v.a, 0.0f, 255.0f));
    auto byte = [a](float x) FPBASE_NO_COVERAGE { return static_cast<uint32_t>(std::round(std::clamp(x, 0.0f, a))); };
    *to = static_cast<uint32_t>(a) << 24 | byte(v.r) << 16 | byte(v.g) << 8 | byte(v.b);
  }
}

// Separable and in one pass over the source rows, in the order that costs fewer taps:
// across first (each source row across once, then down) or down first (the source
// rows of each destination row summed, then across).
// Every pixel of out (w x h) is written.
FPBASE_NO_COVERAGE void resampleHere(const QLRasterPixels& src, int w, int h, bool smooth, uint32_t* out) {
  const Taps across = tapsFor(src.width, w, smooth), down = tapsFor(src.height, h, smooth);
  const size_t sw = static_cast<size_t>(src.width), dw = static_cast<size_t>(w);
  const double acrossFirst = double(src.height) * across.count() + double(down.count()) * w;
  const double downFirst = double(down.count()) * src.width + double(h) * across.count();
  const uint32_t* const pixels = src.argb.data();
  if (downFirst < acrossFirst) {
    std::vector<Px> sum(sw), row(dw);
    for (int y = 0; y < h; ++y) {
      for (int i = down.first[size_t(y)], e = down.first[size_t(y) + 1]; i < e; ++i) {
        const Tap tap = down.taps[size_t(i)];
        weighRow(pixels + size_t(tap.index) * sw, sw, tap.weight, i > down.first[size_t(y)], sum.data());
      }
      acrossRow(sum.data(), across, row.data());
      toBytes(row.data(), dw, out + size_t(y) * dw);
    }
    return;
  }
  // Destination rows take their source rows in ascending order and share at most two
  // with the row before: two rows across are all that is kept.
  std::vector<Px> buffers(dw * 3);
  Px* const sum = buffers.data();
  Px* const kept[2] = {sum + dw, sum + 2 * dw};
  int keptRow[2] = {-1, -1}, older = 0;
  for (int y = 0; y < h; ++y) {
    for (int i = down.first[size_t(y)], e = down.first[size_t(y) + 1]; i < e; ++i) {
      const Tap tap = down.taps[size_t(i)];
      const int s = tap.index;
      int slot = keptRow[0] == s ? 0 : keptRow[1] == s ? 1 : -1;
      if (slot < 0) {
        slot = older;
        keptRow[slot] = s;
        acrossRow(pixels + size_t(s) * sw, across, kept[slot]);
      }
      older = 1 - slot;
      weighRow(kept[slot], dw, tap.weight, i > down.first[size_t(y)], sum);
    }
    toBytes(sum, dw, out + size_t(y) * dw);
  }
}

// Through cairo (its image filters run at the speed of the drawing library), in bands
// of destination rows whose source rows, with the filter's reach, fit the coordinate
// range of its images. False where cairo would not average every source pixel (its
// smoothing filter looks at most 16 pixels across a reduction) or a side is beyond
// that range.
bool resampleByCairo(const QLRasterPixels& src, int w, int h, bool smooth, uint32_t* out) {
  constexpr int kMaxSide = 32767, kBandRows = 16384;
  constexpr double kMaxSmoothReduction = 16;
  const double sx = double(src.width) / w, sy = double(src.height) / h;
  if (src.width > kMaxSide || w > kMaxSide) return false;
  if (smooth && (sx > kMaxSmoothReduction || sy > kMaxSmoothReduction)) return false;
  const int reach = static_cast<int>(std::ceil(sy)) + 2;
  const int rowsPerBand = std::max(1, static_cast<int>((kBandRows - 2 * reach) / sy));
  auto* pixels = reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(src.argb.data()));
  for (int y0 = 0; y0 < h; y0 += rowsPerBand) {
    const int y1 = std::min(h, y0 + rowsPerBand);
    const int s0 = std::max(0, static_cast<int>(std::floor(y0 * sy)) - reach);
    const int s1 = std::min(src.height, static_cast<int>(std::ceil(y1 * sy)) + reach);
    // Only read: SOURCE from this surface into the band of the output.
    cairo_surface_t* from = cairo_image_surface_create_for_data(pixels + size_t(s0) * src.width * 4, CAIRO_FORMAT_ARGB32,
                                                                src.width, s1 - s0, src.width * 4);
    cairo_surface_t* to = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(out + size_t(y0) * w),
                                                              CAIRO_FORMAT_ARGB32, w, y1 - y0, w * 4);
    cairo_t* cr = cairo_create(to);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(from);
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, sy, 0, y0 * sy - s0);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_filter(pattern, smooth ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_surface_flush(to);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && cairo_surface_status(from) == CAIRO_STATUS_SUCCESS &&
                    cairo_surface_status(to) == CAIRO_STATUS_SUCCESS;
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(to);
    cairo_surface_destroy(from);
    if (!ok) return false;
  }
  return true;
}

// A smooth reduction beyond what cairo's filter averages goes in steps of at most that
// much; where cairo cannot take the sizes, it is done here.
// Into a buffer of its own, written whole (not zeroed first).
std::shared_ptr<const QLRasterPixels> resample(const QLRasterPixels& src, int w, int h, bool smooth) {
  auto out = std::make_shared<QLRasterPixels>();
  out->width = w, out->height = h;
  out->argb.resize(static_cast<size_t>(w) * h);
  if (w == src.width && h == src.height) {
    std::copy(src.argb.begin(), src.argb.end(), out->argb.data());
    return out;
  }
  constexpr int kStep = 16;
  QLRasterPixels step;
  const QLRasterPixels* from = &src;
  while (smooth && (from->width > int64_t(w) * kStep || from->height > int64_t(h) * kStep)) {
    QLRasterPixels next;
    next.width = std::max(w, (from->width + kStep - 1) / kStep);
    next.height = std::max(h, (from->height + kStep - 1) / kStep);
    next.argb.resize(static_cast<size_t>(next.width) * next.height);
    if (!resampleByCairo(*from, next.width, next.height, true, next.argb.data())) {
      resampleHere(*from, w, h, smooth, out->argb.data());
      return out;
    }
    step = std::move(next);
    from = &step;
  }
  if (!resampleByCairo(*from, w, h, smooth, out->argb.data())) resampleHere(*from, w, h, smooth, out->argb.data());
  return out;
}

// A top-down 32-bit section with the pixels, null when it cannot be made.
HBITMAP sectionOf(const uint32_t* pixels, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!b || !bits) {
    if (b) DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return nullptr;
  }
  std::memcpy(bits, pixels, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  return b;
}

// Over white, opaque; transparent (alpha below half) pixels white, and the mask of those.
FPBASE_NO_COVERAGE uint32_t overWhite(uint32_t p) {
  const uint32_t a = p >> 24, k = 255 - a;
  return 0xFF000000u | (((p >> 16) & 0xFF) + k) << 16 | (((p >> 8) & 0xFF) + k) << 8 | ((p & 0xFF) + k);
}

}  // namespace

void QLGraphicImage::setRasterFacts(Transparency transparency, int32_t colorDepth) {
  m_transparency = transparency;
  m_colorDepth = colorDepth > 0 ? colorDepth : 0;
}

void QLGraphicImage::releaseData() {
  QXCommonNS::QXMutex guard(m_decodeLock);
  m_decoded.reset();
  m_resampled.clear();
}

bool QLGraphicImage::getPixels(int& width, int& height, bool smooth, std::vector<uint32_t>& out,
                               QXCommonNS::QXError* error) {
  out.clear();
  const std::shared_ptr<const uint32_t> pixels = sharedPixels(width, height, smooth, error);
  if (!pixels) return false;
  out.assign(pixels.get(), pixels.get() + static_cast<size_t>(width) * static_cast<size_t>(height));
  return true;
}

std::shared_ptr<const uint32_t> QLGraphicImage::sharedPixels(int& width, int& height, bool smooth,
                                                             QXCommonNS::QXError* error) {
  // A pointer to the pixels that owns the buffer they are in.
  auto share = [](const std::shared_ptr<const QLRasterPixels>& p) {
    return std::shared_ptr<const uint32_t>(p, p->argb.data());
  };
  // A few sizes, within a quarter of the pixels a decoded raster may have; one made in its
  // place while decoding, within as many as it may have (m_decodeLock held).
  constexpr size_t kKeptSizes = 4;
  constexpr int64_t kKeptPixels = kMaxDecodedPixels / 4;
  auto keep = [this](int w, int h, bool smooth, const std::shared_ptr<const QLRasterPixels>& pixels, int64_t most) {
    int64_t kept = int64_t(w) * h;
    if (kept > most) return;
    m_resampled.insert(m_resampled.begin(), Resampled{w, h, smooth, pixels});
    for (size_t i = 1; i < m_resampled.size(); ++i) {
      kept += int64_t(m_resampled[i].width) * m_resampled[i].height;
      if (i >= kKeptSizes || kept > most) {
        m_resampled.resize(i);
        break;
      }
    }
  };
  // The size kept lately, moved to the front (m_decodeLock held).
  auto keptOf = [this](int w, int h, bool smooth) -> std::shared_ptr<const QLRasterPixels> {
    for (size_t i = 0; i < m_resampled.size(); ++i) {
      const Resampled r = m_resampled[i];
      if (r.width == w && r.height == h && r.smooth == smooth) {
        m_resampled.erase(m_resampled.begin() + static_cast<std::ptrdiff_t>(i));
        m_resampled.insert(m_resampled.begin(), r);
        return r.pixels;
      }
    }
    return nullptr;
  };
  std::shared_ptr<const QLRasterPixels> decoded;
  {
    QXCommonNS::QXMutex guard(m_decodeLock);
    if (!m_decoded) {
      if (width > 0 && height > 0)
        if (std::shared_ptr<const QLRasterPixels> kept = keptOf(width, height, smooth)) return share(kept);
      if (!isRaster()) {
        if (error) *error = decodeError("The graphic is not a raster image", m_orgFileName);
        return nullptr;
      }
      // Read where they lie: the bytes never change, and a large raster's file is as large as its pixels.
      QXCommonNS::QXStrStream in(reinterpret_cast<const char*>(m_bytes->data()), m_bytes->size(), false);
      gs::GS_Graphic g(in, 96);
      if (!g.Loaded() || !g.image) {
        if (error) *error = decodeError(g.errMessage(), m_orgFileName);
        return nullptr;
      }
      gs::GS_RasterImage& img = *g.image;
      // A raster beyond the limit is reduced while it is decoded, keeping its proportions;
      // a smooth size asked for within that straight from the whole raster (one averaging,
      // and no pass over the limit's pixels), kept in place of the decoded raster.
      const int64_t cols = img.Columns(), rows = img.Rows();
      if (cols <= 0 || rows <= 0) {
        if (error) *error = decodeError("The image has no pixels", m_orgFileName);
        return nullptr;
      }
      bool direct = false;
      if (cols * rows > kMaxDecodedPixels) {
        const double s = std::sqrt(double(kMaxDecodedPixels) / (double(cols) * double(rows)));
        const int capW = std::max(1, static_cast<int>(cols * s)), capH = std::max(1, static_cast<int>(rows * s));
        // Palette indices are reduced to palette colours: those only through the limit's size.
        direct = smooth && width > 0 && height > 0 && width <= capW && height <= capH &&
                 (!img.IsIndexed() || img.gl_IndicesAreGreys());
        if (direct) img.gl_setDownsample(width, height, gs::GSMP_AVERAGE);
        else img.gl_setDownsample(capW, capH, gs::GSMP_AVERAGE);
      }
      gs::gl_setDrawingOptions(img);
      auto pixels = std::make_shared<QLRasterPixels>();
      if (img.gl_LoadImageData(true) != 0 || !toPixels(img, *pixels)) {
        if (error) *error = decodeError(img.errMessage(), m_orgFileName);
        return nullptr;
      }
      if (direct && pixels->width == width && pixels->height == height) {
        keep(width, height, smooth, pixels, kMaxDecodedPixels);
        return share(pixels);
      }
      m_decoded = std::move(pixels);
    }
    decoded = m_decoded;
  }
  const int w = width > 0 ? width : decoded->width, h = height > 0 ? height : decoded->height;
  width = w, height = h;
  if (int64_t(w) * h > kMaxDecodedPixels) {
    if (error) *error = decodeError("The image is too large to draw", m_orgFileName);
    return nullptr;
  }
  if (w == decoded->width && h == decoded->height) return share(decoded);
  {
    QXCommonNS::QXMutex guard(m_decodeLock);
    if (m_decoded == decoded)
      if (std::shared_ptr<const QLRasterPixels> kept = keptOf(w, h, smooth)) return share(kept);
  }
  const std::shared_ptr<const QLRasterPixels> resampled = resample(*decoded, w, h, smooth);
  QXCommonNS::QXMutex guard(m_decodeLock);
  if (m_decoded != decoded) return share(resampled);  // released meanwhile: nothing to keep it with
  keep(w, h, smooth, resampled, kKeptPixels);
  return share(resampled);
}

HBITMAP QLGraphicImage::createAlphaBitmap(int width, int height) {
  int w = width, h = height;
  const std::shared_ptr<const uint32_t> p = sharedPixels(w, h, true, nullptr);
  return p ? sectionOf(p.get(), w, h) : nullptr;
}

HBITMAP QLGraphicImage::createMaskedBitmap(int width, int height) {
  std::vector<uint32_t> p;
  int w = width, h = height;
  if (!getPixels(w, h, true, p, nullptr)) return nullptr;
  for (uint32_t& v : p) v = (v >> 24) < 128 ? 0xFFFFFFFFu : overWhite(v);
  return sectionOf(p.data(), w, h);
}

HBITMAP QLGraphicImage::createMaskBitmap(int width, int height) {
  std::vector<uint32_t> p;
  int w = width, h = height;
  if (!getPixels(w, h, true, p, nullptr)) return nullptr;
  for (uint32_t& v : p) v = (v >> 24) < 128 ? 0xFF000000u : 0xFFFFFFFFu;
  return sectionOf(p.data(), w, h);
}

bool QLGraphicImage::writeAlphaBitmap(std::ostream& out) {
  std::vector<uint32_t> p;
  int w = 0, h = 0;
  if (!getPixels(w, h, true, p, nullptr)) return false;
  const uint64_t image = uint64_t(w) * h * 4;
  if (image > 0xFFFFFFFFu - 54) return false;
  unsigned char head[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, static_cast<uint32_t>(54 + image));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  head[26] = 1, head[28] = 32;
  put32(34, static_cast<uint32_t>(image));
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
  for (int y = h - 1; y >= 0 && out; --y) {
    const uint32_t* in = p.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = in[x], a = v >> 24;
      auto un = [a](uint32_t c) { return static_cast<unsigned char>(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
      unsigned char* q = &row[static_cast<size_t>(x) * 4];
      q[0] = un(v & 0xFF), q[1] = un((v >> 8) & 0xFF), q[2] = un((v >> 16) & 0xFF), q[3] = static_cast<unsigned char>(a);
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace QelGraphic
