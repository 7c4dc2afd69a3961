// Raster pixels of a graphic: decoded once through the graphic service into
// premultiplied ARGB, resampled to the size a device asks for, and handed out
// as bitmaps or as a BMP file with alpha.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_types.h"
#include "imagesvc/gs_argb.h"
#include "imagesvc/gs_graphic.h"
#include "layengine/ql_graphic_image.h"

namespace QelGraphic {

namespace gs = QXGraphicService_NS;

struct QLRasterPixels {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // premultiplied, rows top down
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
  out.argb.assign(static_cast<size_t>(w) * h, 0);
  return gs::gl_toPremultipliedArgb(img, out.argb.data(), static_cast<size_t>(w));
}

// Taps of one destination index: source indices and weights summing to 1.
struct Tap {
  int index;
  float weight;
};

std::vector<std::vector<Tap>> tapsFor(int from, int to, bool smooth) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  const double scale = double(from) / to;
  for (int i = 0; i < to; ++i) {
    std::vector<Tap>& t = taps[static_cast<size_t>(i)];
    if (!smooth) {
      t.push_back({std::min(from - 1, static_cast<int>((i + 0.5) * scale)), 1.0f});
    } else if (scale > 1) {
      // Reduced: every source pixel by the part of it the destination pixel covers.
      const double a = i * scale, b = (i + 1) * scale;
      for (int s = static_cast<int>(a); s < from && s < b; ++s) {
        const double w = std::min<double>(s + 1, b) - std::max<double>(s, a);
        if (w > 1e-9) t.push_back({s, static_cast<float>(w / scale)});
      }
    } else {
      const double c = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
      const int s = static_cast<int>(c);
      const float f = static_cast<float>(c - s);
      t.push_back({s, 1 - f});
      if (f > 0 && s + 1 < from) t.push_back({s + 1, f});
    }
  }
  return taps;
}

std::vector<uint32_t> resample(const QLRasterPixels& src, int w, int h, bool smooth) {
  if (w == src.width && h == src.height) return src.argb;
  const auto across = tapsFor(src.width, w, smooth), down = tapsFor(src.height, h, smooth);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  // Source rows resampled across, kept while destination rows still need them.
  std::vector<std::vector<float>> rows(static_cast<size_t>(src.height));
  int dropBelow = 0;
  auto rowAt = [&](int s) -> const std::vector<float>& {
    std::vector<float>& r = rows[static_cast<size_t>(s)];
    if (r.empty()) {
      r.assign(static_cast<size_t>(w) * 4, 0.0f);
      const uint32_t* in = src.argb.data() + static_cast<size_t>(s) * src.width;
      for (int x = 0; x < w; ++x) {
        float c[4] = {0, 0, 0, 0};
        for (const Tap& t : across[static_cast<size_t>(x)]) {
          const uint32_t p = in[t.index];
          c[0] += t.weight * (p >> 24), c[1] += t.weight * ((p >> 16) & 0xFF);
          c[2] += t.weight * ((p >> 8) & 0xFF), c[3] += t.weight * (p & 0xFF);
        }
        std::memcpy(&r[static_cast<size_t>(x) * 4], c, sizeof c);
      }
    }
    return r;
  };
  std::vector<float> acc(static_cast<size_t>(w) * 4);
  for (int y = 0; y < h; ++y) {
    const std::vector<Tap>& t = down[static_cast<size_t>(y)];
    for (; dropBelow < t.front().index; ++dropBelow) std::vector<float>().swap(rows[static_cast<size_t>(dropBelow)]);
    std::fill(acc.begin(), acc.end(), 0.0f);
    for (const Tap& tap : t) {
      const std::vector<float>& r = rowAt(tap.index);
      for (size_t i = 0; i < acc.size(); ++i) acc[i] += tap.weight * r[i];
    }
    uint32_t* to = out.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const float* c = &acc[static_cast<size_t>(x) * 4];
      auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
      const uint32_t a = byte(c[0]);
      to[x] = a << 24 | std::min(a, byte(c[1])) << 16 | std::min(a, byte(c[2])) << 8 | std::min(a, byte(c[3]));
    }
  }
  return out;
}

// A top-down 32-bit section with the pixels, null when it cannot be made.
HBITMAP sectionOf(const std::vector<uint32_t>& pixels, int w, int h) {
  BITMAPINFO info{};
  info.bmiHeader = {40, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!b || !bits) {
    if (b) DeleteObject(reinterpret_cast<HGDIOBJ>(b));
    return nullptr;
  }
  std::memcpy(bits, pixels.data(), pixels.size() * 4);
  return b;
}

// Over white, opaque; transparent (alpha below half) pixels white, and the mask of those.
uint32_t overWhite(uint32_t p) {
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
  std::shared_ptr<const QLRasterPixels> decoded;
  {
    QXCommonNS::QXMutex guard(m_decodeLock);
    if (!m_decoded) {
      if (!isRaster()) {
        if (error) *error = decodeError("The graphic is not a raster image", m_orgFileName);
        return false;
      }
      std::istringstream in(std::string(m_bytes.begin(), m_bytes.end()));
      gs::GS_Graphic g(in, 96);
      if (!g.Loaded() || !g.image) {
        if (error) *error = decodeError(g.errMessage(), m_orgFileName);
        return false;
      }
      gs::GS_RasterImage& img = *g.image;
      // A raster beyond the limit is reduced while it is decoded, keeping its proportions.
      const int64_t cols = img.Columns(), rows = img.Rows();
      if (cols <= 0 || rows <= 0) {
        if (error) *error = decodeError("The image has no pixels", m_orgFileName);
        return false;
      }
      if (cols * rows > kMaxDecodedPixels) {
        const double s = std::sqrt(double(kMaxDecodedPixels) / (double(cols) * double(rows)));
        img.gl_setDownsample(std::max(1, static_cast<int>(cols * s)), std::max(1, static_cast<int>(rows * s)),
                             gs::GSMP_AVERAGE);
      }
      gs::gl_setDrawingOptions(img);
      auto pixels = std::make_shared<QLRasterPixels>();
      if (img.gl_LoadImageData(true) != 0 || !toPixels(img, *pixels)) {
        if (error) *error = decodeError(img.errMessage(), m_orgFileName);
        return false;
      }
      m_decoded = std::move(pixels);
    }
    decoded = m_decoded;
  }
  const int w = width > 0 ? width : decoded->width, h = height > 0 ? height : decoded->height;
  width = w, height = h;
  if (int64_t(w) * h > kMaxDecodedPixels) {
    if (error) *error = decodeError("The image is too large to draw", m_orgFileName);
    return false;
  }
  if (w == decoded->width && h == decoded->height) {
    out = decoded->argb;
    return true;
  }
  {
    QXCommonNS::QXMutex guard(m_decodeLock);
    for (size_t i = 0; i < m_resampled.size(); ++i) {
      const Resampled r = m_resampled[i];
      if (r.width == w && r.height == h && r.smooth == smooth && m_decoded == decoded) {
        m_resampled.erase(m_resampled.begin() + static_cast<std::ptrdiff_t>(i));
        m_resampled.insert(m_resampled.begin(), r);
        out = *r.pixels;
        return true;
      }
    }
  }
  auto pixels = std::make_shared<const std::vector<uint32_t>>(resample(*decoded, w, h, smooth));
  out = *pixels;
  QXCommonNS::QXMutex guard(m_decodeLock);
  if (m_decoded != decoded) return true;  // released meanwhile: nothing to keep it with
  // A few sizes, within a quarter of the pixels a decoded raster may have.
  constexpr size_t kKeptSizes = 4;
  constexpr int64_t kKeptPixels = kMaxDecodedPixels / 4;
  int64_t kept = int64_t(w) * h;
  if (kept > kKeptPixels) return true;
  m_resampled.insert(m_resampled.begin(), Resampled{w, h, smooth, std::move(pixels)});
  for (size_t i = 1; i < m_resampled.size(); ++i) {
    kept += int64_t(m_resampled[i].width) * m_resampled[i].height;
    if (i >= kKeptSizes || kept > kKeptPixels) {
      m_resampled.resize(i);
      break;
    }
  }
  return true;
}

HBITMAP QLGraphicImage::createAlphaBitmap(int width, int height) {
  std::vector<uint32_t> p;
  int w = width, h = height;
  if (!getPixels(w, h, true, p, nullptr)) return nullptr;
  return sectionOf(p, w, h);
}

HBITMAP QLGraphicImage::createMaskedBitmap(int width, int height) {
  std::vector<uint32_t> p;
  int w = width, h = height;
  if (!getPixels(w, h, true, p, nullptr)) return nullptr;
  for (uint32_t& v : p) v = (v >> 24) < 128 ? 0xFFFFFFFFu : overWhite(v);
  return sectionOf(p, w, h);
}

HBITMAP QLGraphicImage::createMaskBitmap(int width, int height) {
  std::vector<uint32_t> p;
  int w = width, h = height;
  if (!getPixels(w, h, true, p, nullptr)) return nullptr;
  for (uint32_t& v : p) v = (v >> 24) < 128 ? 0xFF000000u : 0xFFFFFFFFu;
  return sectionOf(p, w, h);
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
