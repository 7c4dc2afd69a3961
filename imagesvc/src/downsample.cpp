// Down-sampling of the decoded image and alpha planes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fpbase/no_coverage.h"
#include "gsmp_image.h"
#include "imagesvc/gs_raster_image.h"

// The per-pixel reading, averaging and writing is left out of coverage tracing
// (FPBASE_NO_COVERAGE): its branches follow the layout, not the data.

namespace QXGraphicService_NS {

namespace {

int64_t rowBits(const GSMP_SRC_IMGDATA& s) {
  return static_cast<int64_t>(s.width) * s.bitsPerPixel + s.padBits;
}

// Output size of a plane, or 0 when it is not a reduction.
bool reducedSize(const GSMP_SRC_IMGDATA& s, const GSMP_DST_IMGDATA& d, int& w, int& h) {
  if (d.ratioMode) {
    if (!(d.ratio > 0 && d.ratio < 1)) return false;
    w = static_cast<int>(s.width * d.ratio);
    h = static_cast<int>(s.height * d.ratio);
  } else {
    w = d.width;
    h = d.height;
  }
  if (w <= 0 || h <= 0) return false;
  double fx = static_cast<double>(w) / s.width, fy = static_cast<double>(h) / s.height;
  return fx > 0 && fx < 1 && fy > 0 && fy < 1;
}

FPBASE_NO_COVERAGE float splineWeight(float t) {
  if (t > 2) return 0;
  auto p3 = [](float u) FPBASE_NO_COVERAGE { return u > 0 ? u * u * u : 0.0f; };
  return (p3(t + 2) - 4 * p3(t + 1) + 6 * p3(t) - 4 * p3(t - 1)) / 6;
}

}  // namespace

GSMP_ColorImage::GSMP_ColorImage(const GSMP_SRC_IMGDATA& src, GSMP_DST_IMGDATA& dst)
    : m_src(src), m_dst(dst) {}

GSMP_ColorImage::~GSMP_ColorImage() = default;

bool GSMP_ColorImage::validate() const {
  const GSMP_SRC_IMGDATA& s = m_src;
  if (s.reserved != 0 || s.width <= 0 || s.height <= 0 || s.bitsPerPixel <= 0 ||
      s.bitsPerComponent <= 0 || !s.data || s.padBits < 0)
    return false;
  if (s.paletteCount > 0 && (!s.colorMap || s.paletteEntrySize <= 0)) return false;
  static const int kDepths[] = {1, 2, 4, 8, 16, 24, 32, 48, 64};
  if (std::find(std::begin(kDepths), std::end(kDepths), s.bitsPerPixel) == std::end(kDepths)) return false;
  if (s.alignment > 0 && rowBits(s) % s.alignment != 0) return false;
  if (s.alignment <= 0 && rowBits(s) % 8 != 0) return false;
  // The data must hold every row that is read.
  int64_t need = rowBits(s) / 8 * s.height;
  if (need > s.dataLength) return false;
  int w, h;
  return reducedSize(s, m_dst, w, h);
}

FPBASE_NO_COVERAGE GSMP_Pixel GSMP_ColorImage::readRaw(int column, int row) const {
  const GSMP_SRC_IMGDATA& s = m_src;
  GSMP_Pixel px;
  const int bpp = s.bitsPerPixel;
  const unsigned char* r = s.data + static_cast<size_t>(row) * static_cast<size_t>(rowBits(s) / 8);
  if (bpp < 8) {
    size_t bit = static_cast<size_t>(column) * bpp;
    px.c[0] = (r[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
    px.count = 1;
    px.bits = bpp;
    return px;
  }
  const unsigned char* p = r + static_cast<size_t>(column) * (bpp / 8);
  switch (bpp) {
    case 8: px.c[0] = p[0]; px.count = 1; px.bits = 8; break;
    case 16:
      if (s.bitsPerComponent == 5) {
        unsigned v = p[0] | (p[1] << 8);
        px.c[0] = v & 0x1F;
        px.c[1] = (v >> 5) & 0x3F;
        px.c[2] = (v >> 11) & 0x1F;
        px.count = 3;
        px.bits = 5;
      } else {
        px.c[0] = p[0] | (p[1] << 8);
        px.count = 1;
        px.bits = 16;
      }
      break;
    case 24: case 32:
      px.count = bpp / 8;
      px.bits = 8;
      for (int i = 0; i < px.count; ++i) px.c[i] = p[i];
      break;
    default:  // 48, 64
      px.count = bpp / 16;
      px.bits = 16;
      for (int i = 0; i < px.count; ++i) px.c[i] = p[i * 2] | (p[i * 2 + 1] << 8);
      break;
  }
  return px;
}

GSMP_Pixel GSMP_ColorImage::readPixel(int column, int row) const { return readRaw(column, row); }

FPBASE_NO_COVERAGE void GSMP_ColorImage::writeRaw(int column, int row, const uint32_t* v, int count) {
  const GSMP_SRC_IMGDATA& s = m_src;
  const int bpp = s.bitsPerPixel;
  size_t rowBytes = static_cast<size_t>((static_cast<int64_t>(m_outWidth) * bpp + m_dst.padBits) / 8);
  unsigned char* r = m_dst.data + static_cast<size_t>(row) * rowBytes;
  if (bpp < 8) {
    size_t bit = static_cast<size_t>(column) * bpp;
    unsigned mask = (1u << bpp) - 1;
    int shift = 8 - bpp - static_cast<int>(bit % 8);
    r[bit / 8] = static_cast<unsigned char>((r[bit / 8] & ~(mask << shift)) | ((v[0] & mask) << shift));
    return;
  }
  unsigned char* p = r + static_cast<size_t>(column) * (bpp / 8);
  switch (bpp) {
    case 8: p[0] = static_cast<unsigned char>(v[0]); break;
    case 16:
      if (s.bitsPerComponent == 5 && count >= 3) {
        unsigned w = (v[0] & 0x1F) | ((v[1] << 5) & 0x7FF) | (v[2] << 11);
        p[0] = static_cast<unsigned char>(w);
        p[1] = static_cast<unsigned char>(w >> 8);
      } else {
        p[0] = static_cast<unsigned char>(v[0]);
        p[1] = static_cast<unsigned char>(v[0] >> 8);
      }
      break;
    case 24: case 32:
      for (int i = 0; i < bpp / 8 && i < count; ++i) p[i] = static_cast<unsigned char>(v[i]);
      break;
    default:
      for (int i = 0; i < bpp / 16 && i < count; ++i) {
        p[i * 2] = static_cast<unsigned char>(v[i]);
        p[i * 2 + 1] = static_cast<unsigned char>(v[i] >> 8);
      }
      break;
  }
}

FPBASE_NO_COVERAGE void GSMP_ColorImage::writePixel(int column, int row, const GSMP_Pixel& value) {
  uint32_t v[4] = {};
  uint32_t maxv = value.bits >= 32 ? 0xFFFFFFFFu : (1u << value.bits) - 1;
  for (int i = 0; i < value.count && i < 4; ++i) {
    float f = std::floor(value.c[i] + 0.5f);
    v[i] = f <= 0 ? 0 : f >= static_cast<float>(maxv) ? maxv : static_cast<uint32_t>(f);
  }
  writeRaw(column, row, v, value.count);
}

FPBASE_NO_COVERAGE GSMP_Pixel GSMP_PaletteImage::readPixel(int column, int row) const {
  GSMP_Pixel raw = readRaw(column, row);
  GSMP_Pixel px;
  size_t index = static_cast<size_t>(raw.c[0]);
  int n = std::min(m_src.paletteEntrySize, 4);
  px.count = n;
  px.bits = 8;
  if (index < static_cast<size_t>(m_src.paletteCount))
    for (int i = 0; i < n; ++i) px.c[i] = m_src.colorMap[index * m_src.paletteEntrySize + i];
  return px;
}

FPBASE_NO_COVERAGE void GSMP_PaletteImage::writePixel(int column, int row, const GSMP_Pixel& value) {
  const int n = std::min(m_src.paletteEntrySize, 4);
  uint32_t colour[4] = {};
  for (int i = 0; i < n; ++i) {
    float f = std::floor(value.c[i] + 0.5f);
    colour[i] = f <= 0 ? 0 : f >= 255 ? 255 : static_cast<uint32_t>(f);
  }
  uint32_t index = 0;
  bool same = m_cached;
  for (int i = 0; same && i < n; ++i) same = colour[i] == m_lastColour[i];
  if (same) {
    index = m_lastIndex;
  } else {
    uint64_t best = UINT64_MAX;
    for (int e = 0; e < m_src.paletteCount; ++e) {
      const unsigned char* p = m_src.colorMap + static_cast<size_t>(e) * m_src.paletteEntrySize;
      uint64_t d = 0;
      for (int i = 0; i < n; ++i) {
        int64_t diff = static_cast<int64_t>(colour[i]) - p[i];
        d += static_cast<uint64_t>(diff * diff);
      }
      if (d < best) {
        best = d;
        index = static_cast<uint32_t>(e);
        if (d == 0) break;
      }
    }
    std::copy(colour, colour + 4, m_lastColour);
    m_lastIndex = index;
    m_cached = true;
  }
  writeRaw(column, row, &index, 1);
}

GSMP_Pixel GSMP_ColorImage::pixelShape() const { return readRaw(0, 0); }

GSMP_Pixel GSMP_PaletteImage::pixelShape() const { return GSMP_PaletteImage::readPixel(0, 0); }

FPBASE_NO_COVERAGE void GSMP_ColorImage::readRow(int row, int count, float* out) const {
  const GSMP_SRC_IMGDATA& s = m_src;
  const unsigned char* r = s.data + static_cast<size_t>(row) * static_cast<size_t>(rowBits(s) / 8);
  const size_t n = static_cast<size_t>(s.width) * static_cast<size_t>(count);
  if (s.bitsPerPixel == 8 || s.bitsPerPixel == 24 || s.bitsPerPixel == 32) {
    for (size_t i = 0; i < n; ++i) out[i] = r[i];
    return;
  }
  for (int x = 0; x < s.width; ++x) {
    const GSMP_Pixel p = readRaw(x, row);
    for (int c = 0; c < count; ++c) out[static_cast<size_t>(x) * count + c] = p.c[c];
  }
}

FPBASE_NO_COVERAGE void GSMP_PaletteImage::readRow(int row, int count, float* out) const {
  const GSMP_SRC_IMGDATA& s = m_src;
  if (m_colours.empty()) {
    // Every index the pixels can hold: the palette's colours, then black.
    const size_t indices = s.bitsPerPixel >= 16 ? size_t(1) << 16 : size_t(1) << s.bitsPerPixel;
    m_colours.assign(indices * count, 0.0f);
    for (size_t i = 0; i < indices && i < static_cast<size_t>(s.paletteCount); ++i)
      for (int c = 0; c < count; ++c) m_colours[i * count + c] = s.colorMap[i * s.paletteEntrySize + c];
  }
  const unsigned char* r = s.data + static_cast<size_t>(row) * static_cast<size_t>(rowBits(s) / 8);
  const float* colours = m_colours.data();
  if (s.bitsPerPixel == 8 && count == 3) {
    for (int x = 0; x < s.width; ++x, out += 3) {
      const float* colour = colours + r[x] * 3;
      out[0] = colour[0], out[1] = colour[1], out[2] = colour[2];
    }
    return;
  }
  for (int x = 0; x < s.width; ++x) {
    const size_t index = s.bitsPerPixel == 8 ? r[x] : static_cast<size_t>(readRaw(x, row).c[0]);
    for (int c = 0; c < count; ++c) out[static_cast<size_t>(x) * count + c] = colours[index * count + c];
  }
}

namespace {

// The source pixels an output pixel's box covers along one axis, with the part of each it covers.
struct Cover {
  int at;
  double weight;
};

// For each of n output pixels over `size` source pixels, `scale` source pixels each: its covers
// are covers[first[j]] up to covers[first[j + 1]].
struct Covers {
  std::vector<Cover> covers;
  std::vector<size_t> first;
  FPBASE_NO_COVERAGE Covers(int n, int size, double scale) {
    first.reserve(static_cast<size_t>(n) + 1);
    for (int j = 0; j < n; ++j) {
      first.push_back(covers.size());
      const double a = scale * j, b = std::min<double>(size, scale * (j + 1));
      for (int x = static_cast<int>(a); x < b && x < size; ++x) {
        const double w = std::min<double>(x + 1, b) - std::max<double>(x, a);
        if (w > 0) covers.push_back(Cover{x, w});
      }
    }
    first.push_back(covers.size());
  }
  FPBASE_NO_COVERAGE bool any(size_t j) const { return first[j + 1] > first[j]; }
};

// One source row added into the sums of every output pixel of a row, with the row's weight:
// N components a pixel, fixed for the loop (a plane of N given at run time when 0).
template <int N>
FPBASE_NO_COVERAGE void addRow(const float* src, int n, double wy, const Covers& across, double* sums, double* totals) {
  const size_t count = across.first.size() - 1;
  const Cover* c = across.covers.data();
  for (size_t j = 0; j < count; ++j) {
    double* sum = sums + j * 4;
    double total = totals[j];
    for (const Cover* end = across.covers.data() + across.first[j + 1]; c != end; ++c) {
      const float* p = src + static_cast<size_t>(c->at) * (N ? N : n);
      const double wx = c->weight;
      if constexpr (N == 0) {
        for (int k = 0; k < n; ++k) sum[k] += p[k] * wx * wy;
      } else {
        for (int k = 0; k < N; ++k) sum[k] += p[k] * wx * wy;
      }
      total += wx * wy;
    }
    totals[j] = total;
  }
}

}  // namespace

// Source rows are read whole, each once for every output row that uses it; the sums of an
// output pixel run in the same order as pixel by pixel (rows, then columns), so the result
// does not depend on the reading.
FPBASE_NO_COVERAGE void GSMP_ColorImage::resample(GSMP_SAMPLINGTYPE method) {
  reducedSize(m_src, m_dst, m_outWidth, m_outHeight);
  const int W = m_src.width, H = m_src.height;
  const double sx = static_cast<double>(W) / m_outWidth, sy = static_cast<double>(H) / m_outHeight;
  const size_t outW = static_cast<size_t>(m_outWidth);
  // Every pixel of a plane has the same components and depth.
  const GSMP_Pixel shape = pixelShape();
  const int n = shape.count;
  const bool carries = shape.count > 0 && shape.bits > 0;
  // Up to four source rows by their index (bicubic reads four for an output row, and shares most
  // with the next); a row is read into a slot that none of the rows still needed holds.
  struct Row {
    int index = -1;
    std::vector<float> values;
  };
  Row rows[4];
  auto rowOf = [&](int y, const int* needed, int count) FPBASE_NO_COVERAGE -> const float* {
    for (Row& r : rows)
      if (r.index == y) return r.values.data();
    Row* slot = &rows[0];
    for (Row& r : rows)
      if (std::find(needed, needed + count, r.index) == needed + count) {
        slot = &r;
        break;
      }
    slot->index = y;
    slot->values.resize(static_cast<size_t>(W) * static_cast<size_t>(std::max(n, 1)));
    readRow(y, n, slot->values.data());
    return slot->values.data();
  };
  // A pixel that no source pixel reached: one component of the source's depth.
  auto finish = [&](GSMP_Pixel& out) FPBASE_NO_COVERAGE {
    if (out.count == 0) {
      out.count = 1;
      out.bits = m_src.bitsPerComponent;
    }
  };
  if (method == GSMP_NEAREST) {
    for (int i = 0; i < m_outHeight; ++i) {
      const int y = std::min(H - 1, static_cast<int>((i + 0.5) * sy));
      const float* src = rowOf(y, &y, 1);
      for (int j = 0; j < m_outWidth; ++j) {
        const float* p = src + static_cast<size_t>(std::min(W - 1, static_cast<int>((j + 0.5) * sx))) * n;
        GSMP_Pixel out;
        out.count = shape.count, out.bits = shape.bits;
        std::copy(p, p + n, out.c);
        finish(out);
        writePixel(j, i, out);
      }
    }
  } else if (method == GSMP_AVERAGE) {
    const Covers across(m_outWidth, W, sx), down(m_outHeight, H, sy);
    auto add = n == 1 ? addRow<1> : n == 3 ? addRow<3> : n == 4 ? addRow<4> : addRow<0>;
    std::vector<double> sums(outW * 4), totals(outW);
    for (int i = 0; i < m_outHeight; ++i) {
      const size_t row = static_cast<size_t>(i);
      std::fill(sums.begin(), sums.end(), 0.0);
      std::fill(totals.begin(), totals.end(), 0.0);
      for (size_t r = down.first[row]; r < down.first[row + 1]; ++r) {
        const Cover& c = down.covers[r];
        add(rowOf(c.at, &c.at, 1), n, c.weight, across, sums.data(), totals.data());
      }
      for (size_t j = 0; j < outW; ++j) {
        GSMP_Pixel out;
        if (across.any(j) && down.any(row)) out.count = shape.count, out.bits = shape.bits;
        if (totals[j] > 0)
          for (int k = 0; k < out.count; ++k) out.c[k] = static_cast<float>(sums[j * 4 + k] / totals[j]);
        finish(out);
        writePixel(static_cast<int>(j), i, out);
      }
    }
  } else {
    for (int i = 0; i < m_outHeight; ++i) {
      const float y = static_cast<float>(i * sy);
      const float fy = y - std::floor(y);
      const int by = static_cast<int>(std::floor(y));
      int needed[4];
      float wy[4];
      for (int k = -1; k <= 2; ++k) {
        needed[k + 1] = std::clamp(k + by, 0, H - 1);
        wy[k + 1] = splineWeight(k - fy);
      }
      const float* src[4];
      for (int k = 0; k < 4; ++k) src[k] = rowOf(needed[k], needed, 4);
      for (int j = 0; j < m_outWidth; ++j) {
        GSMP_Pixel out;
        const float x = static_cast<float>(j * sx);
        const float fx = x - std::floor(x);
        const int bx = static_cast<int>(std::floor(x));
        double sum[4] = {};
        if (carries) {
          out.count = shape.count, out.bits = shape.bits;
          for (int k = 0; k < 4; ++k)
            for (int l = -1; l <= 2; ++l) {
              const float w = wy[k] * splineWeight(fx - l);
              const float* p = src[k] + static_cast<size_t>(std::clamp(l + bx, 0, W - 1)) * n;
              for (int c = 0; c < n; ++c) sum[c] += w * p[c];
            }
        }
        for (int c = 0; c < out.count; ++c) out.c[c] = static_cast<float>(sum[c]);
        finish(out);
        writePixel(j, i, out);
      }
    }
  }
}

// ---- the image's steps ----

int GS_RasterImage::getImgPadBits(int width, int bitsPerPixel, int alignment) {
  if (width <= 0 || bitsPerPixel <= 0 || alignment <= 0) return 0;
  int64_t rem = static_cast<int64_t>(width) * bitsPerPixel % alignment;
  return rem ? static_cast<int>(alignment - rem) : 0;
}

int GS_RasterImage::getImgPadBits(float ratio, int width, int bitsPerPixel, int alignment) {
  return getImgPadBits(static_cast<int>(ratio * width), bitsPerPixel, alignment);
}

int GS_RasterImage::getImgDataBytes(int width, int height, int bitsPerPixel, int padBits) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || padBits < 0) return 0;
  int64_t bytes = static_cast<int64_t>(height) * (padBits + static_cast<int64_t>(width) * bitsPerPixel) / 8;
  return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

int GS_RasterImage::getImgDataBytes(float ratio, int width, int height, int bitsPerPixel, int padBits) {
  return getImgDataBytes(static_cast<int>(ratio * width), height, bitsPerPixel, padBits);
}

int GS_RasterImage::gl_setDownsample(int width, int height, GSMP_SAMPLINGTYPE method) {
  GSMP_DST_IMGDATA d;
  d.width = width;
  d.height = height;
  armDownsample(d, method);
  return 0;
}

int GS_RasterImage::gl_setDownsample(float ratio, GSMP_SAMPLINGTYPE method) {
  if (!(ratio > 0 && ratio < 1)) return 0;
  GSMP_DST_IMGDATA d;
  d.ratioMode = true;
  d.ratio = ratio;
  armDownsample(d, method);
  return 0;
}

void GS_RasterImage::restoreFullSize() {
  if (m_dsFullColumns > 0 && m_columns == m_dsReducedColumns && m_rows == m_dsReducedRows) {
    m_columns = m_dsFullColumns;
    m_rows = m_dsFullRows;
  }
  m_dsFullColumns = m_dsFullRows = m_dsReducedColumns = m_dsReducedRows = 0;
}

void GS_RasterImage::gl_clearDownsample() {
  restoreFullSize();
  m_dsArmed = false;
  m_dsOut.clear();
  m_dsAlphaOut.clear();
  m_dsDst = m_dsAlphaDst = GSMP_DST_IMGDATA();
}

void GS_RasterImage::armDownsample(const GSMP_DST_IMGDATA& request, GSMP_SAMPLINGTYPE method) {
  restoreFullSize();
  m_dsDst = m_dsAlphaDst = request;
  m_dsOut.clear();
  m_dsAlphaOut.clear();
  m_dsMethod = method;
  m_dsArmed = true;
}

int GS_RasterImage::getSrcImgData() {
  if (m_data.imageData.empty() || m_data.bitsPerComponent == 0 || m_columns <= 0 || m_rows <= 0) {
    m_dsArmed = false;
    return 0;
  }
  const int bpc = m_data.bitsPerComponent;
  const int cs = m_data.colorSpace != GS_CS_UNKNOWN ? m_data.colorSpace : m_colorSpace;
  GSMP_SRC_IMGDATA s;
  s.dataLength = getImageDataSize();
  s.data = m_data.imageData.data();
  s.bitsPerComponent = bpc;
  switch (cs) {
    case GS_CS_RGB: case GS_CS_RGBA: case GS_CS_YCBCR: case GS_CS_LAB: case GS_CS_LOGLUV:
      s.bitsPerPixel = 3 * bpc;
      break;
    case GS_CS_CMYK: case GS_CS_YCCK:
      s.bitsPerPixel = 4 * bpc;
      break;
    default:
      s.bitsPerPixel = hasTransparency() ? bpc : std::max<int>(m_bitsPerPixel, bpc);
      break;
  }
  s.width = m_columns;
  s.height = m_rows;
  if (bpc == 1 || bpc == 2 || bpc == 4) {
    s.alignment = 8;
    s.padBits = getImgPadBits(s.width, s.bitsPerPixel, 8);
  }
  if (cs == GS_CS_INDEXED && m_data.paletteEntryCount > 0) {
    s.paletteCount = static_cast<int32_t>(m_data.paletteEntryCount);
    s.paletteEntrySize = static_cast<int32_t>(getColorMapSize() / m_data.paletteEntryCount);
    s.paletteBits = 8;
    s.colorMap = getColorMap();
  }
  m_dsSrc = s;
  if (!m_data.alphaData.empty()) {
    GSMP_SRC_IMGDATA a;
    a.dataLength = getAlphaDataSize();
    a.data = m_data.alphaData.data();
    // The alpha plane holds one byte per pixel, whatever the depth of the colour data.
    a.bitsPerComponent = a.bitsPerPixel = 8;
    a.width = m_columns;
    a.height = m_rows;
    m_dsAlphaSrc = a;
  }
  return 0;
}

int GS_RasterImage::setDstImgData() {
  if (!m_dsArmed || !m_dsOut.empty()) return 0;
  auto prepare = [](const GSMP_SRC_IMGDATA& s, GSMP_DST_IMGDATA& d, std::vector<unsigned char>& store) {
    int w, h;
    if (!reducedSize(s, d, w, h)) return false;
    d.width = w;
    d.height = h;
    d.padBits = (s.bitsPerComponent == 1 || s.bitsPerComponent == 2 || s.bitsPerComponent == 4)
                    ? getImgPadBits(w, s.bitsPerPixel, 8) : 0;
    d.size = getImgDataBytes(w, h, s.bitsPerPixel, d.padBits);
    if (d.size <= 0 || static_cast<size_t>(d.size) > kGS_MaxImageBytes) return false;
    store.assign(static_cast<size_t>(d.size) + 256, 0);
    d.data = store.data();
    return true;
  };
  if (!prepare(m_dsSrc, m_dsDst, m_dsOut)) {
    m_dsArmed = false;
    m_dsOut.clear();
    m_dsDst.data = nullptr;
    return 0;
  }
  if (!m_data.alphaData.empty() && !prepare(m_dsAlphaSrc, m_dsAlphaDst, m_dsAlphaOut)) {
    m_dsArmed = false;
    m_dsOut.clear();
    m_dsDst.data = nullptr;
  }
  return 0;
}

namespace {

// Byte indices into a palette whose entry i is grey i: they are grey samples, and sampling
// them as such gives the indices the palette's colour matching would.
bool isGreyIndices(const GSMP_SRC_IMGDATA& s) {
  return s.bitsPerPixel == 8 && s.paletteEntrySize == 3 &&
         GS_RasterImage::IsGreyRamp(s.colorMap, s.paletteCount, s.paletteEntrySize);
}

}  // namespace

int GS_RasterImage::sampleImage(const GSMP_SRC_IMGDATA& src, GSMP_DST_IMGDATA& dst, GSMP_SAMPLINGTYPE method) {
  if (!dst.data) {
    m_dsArmed = false;
    return 0;
  }
  std::unique_ptr<GSMP_ColorImage> sampler;
  if (src.paletteCount > 0 && method != GSMP_NEAREST && !isGreyIndices(src))
    sampler.reset(new GSMP_PaletteImage(src, dst));
  else sampler.reset(new GSMP_ColorImage(src, dst));
  if (!sampler->validate()) {
    m_dsOut.clear();
    m_dsAlphaOut.clear();
    m_dsDst = GSMP_DST_IMGDATA();
    m_dsAlphaDst = GSMP_DST_IMGDATA();
    m_dsArmed = false;
    return 0;
  }
  sampler->resample(method);
  return 0;
}

int GS_RasterImage::getSampledImgData() {
  if (!m_dsArmed || m_dsOut.empty() || !m_dsDst.data) return 0;
  m_dsOut.resize(static_cast<size_t>(m_dsDst.size));
  m_data.imageData.swap(m_dsOut);
  m_dsOut.clear();
  m_dsOut.shrink_to_fit();
  m_dsDst.data = nullptr;
  if (!m_dsAlphaOut.empty() && m_dsAlphaDst.data) {
    m_dsAlphaOut.resize(static_cast<size_t>(m_dsAlphaDst.size));
    m_data.alphaData.swap(m_dsAlphaOut);
    m_dsAlphaOut.clear();
    m_dsAlphaDst.data = nullptr;
  }
  m_dsFullColumns = m_columns;
  m_dsFullRows = m_rows;
  m_columns = m_dsReducedColumns = m_dsDst.width;
  m_rows = m_dsReducedRows = m_dsDst.height;
  m_data.compression = GS_COMP_NONE;
  updateContentSize();
  return 0;
}

}  // namespace QXGraphicService_NS
