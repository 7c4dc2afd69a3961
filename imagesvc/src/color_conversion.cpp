// Colour space conversion, bit expansion, 1-bit reduction and masks of loaded data.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "colour_formulas.h"
#include "imagesvc/gs_raster_image.h"

namespace QXGraphicService_NS {

using CSConvertNS::CSPixelFormatE;
using CSConvertNS::CSTargetE;

namespace {

// Ordered dither thresholds: row = column mod 8, column = row mod 8.
const unsigned char kDither[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

unsigned char clamp8(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<unsigned char>(v);
}

size_t pixelCount(int32_t rows, int32_t columns) {
  if (rows <= 0 || columns <= 0) return 0;
  return static_cast<size_t>(rows) * static_cast<size_t>(columns);
}

// Components of one pixel of a colour space in the formula conversions.
int componentsOf(int cs) {
  switch (cs) {
    case GS_CS_BILEVEL: case GS_CS_GRAY: case GS_CS_GRAYA: return 1;
    case GS_CS_CMYK: case GS_CS_YCCK: return 4;
    case GS_CS_RGB: case GS_CS_RGBA: case GS_CS_YCBCR: case GS_CS_LAB: case GS_CS_LOGLUV: return 3;
    default: return 0;
  }
}

bool isGrayCs(int cs) { return cs == GS_CS_BILEVEL || cs == GS_CS_GRAY || cs == GS_CS_GRAYA; }

void ycbcrToRgb(const unsigned char* p, unsigned char* rgb) {
  double y = p[0], cb = p[1], cr = p[2];
  double r = y + 1.575 * (cr - 128);
  double b = y + 1.8558 * (cb - 128);
  double g = (y - 0.0721 * b - 0.2125 * r) / 0.7154;
  rgb[0] = clamp8(r);
  rgb[1] = clamp8(g);
  rgb[2] = clamp8(b);
}

void cmykToRgb(const unsigned char* p, unsigned char* rgb) {
  for (int i = 0; i < 3; ++i) rgb[i] = CmykToRgbChannel(p[i], p[3]);
}

void ycckToCmyk(const unsigned char* p, unsigned char* cmyk) {
  ycbcrToRgb(p, cmyk);
  for (int i = 0; i < 3; ++i) cmyk[i] = static_cast<unsigned char>(255 - cmyk[i]);
  cmyk[3] = p[3];
}

double labGamma(double c) { return c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c; }

// Lab to gamma-corrected RGB in 0..1 (before clamping).
void labToRgbUnit(double L, double a, double b, double* rgb) {
  double ls = L / 2.55;
  double fy = (ls + 16) / 116;
  double fx = fy + 0.002 * (a - 128);
  double fz = fy - 0.005 * (b - 128);
  double X = 0.95047 * fx * fx * fx, Y = fy * fy * fy, Z = 1.0883 * fz * fz * fz;
  double lin[3] = {3.240479 * X - 1.53715 * Y - 0.498535 * Z,
                   -0.969256 * X + 1.875992 * Y + 0.041556 * Z,
                   0.055648 * X - 0.204043 * Y + 1.057311 * Z};
  for (int i = 0; i < 3; ++i) rgb[i] = labGamma(lin[i]);
}

// CIE XYZ to 8-bit RGB with the CCIR 709 primaries and a square-root tone curve,
// the encoding that TIFF LogLuv readers deliver.
void xyzToRgb24(const double* xyz, unsigned char* rgb) {
  const double v[3] = {2.690 * xyz[0] - 1.276 * xyz[1] - 0.414 * xyz[2],
                       -1.022 * xyz[0] + 1.978 * xyz[1] + 0.044 * xyz[2],
                       0.061 * xyz[0] - 0.224 * xyz[1] + 1.163 * xyz[2]};
  for (int i = 0; i < 3; ++i)
    rgb[i] = v[i] <= 0 ? 0 : v[i] >= 1 ? 255 : static_cast<unsigned char>(256 * std::sqrt(v[i]));
}

void logLuvToRgb(uint16_t L, uint16_t u, uint16_t v, bool encoding24, unsigned char* rgb) {
  double up = (u + 0.5) / 32768.0, vp = (v + 0.5) / 32768.0;
  double den = 6 * up - 16 * vp + 12;
  double x = 9 * up / den, y = 4 * vp / den;
  double Y;
  if (!encoding24) {
    if ((L & 0x7FFF) == 0) {
      Y = 0;
    } else {
      Y = std::exp(M_LN2 / 256 * ((L & 0x7FFF) + 0.5) - 64 * M_LN2);
      if (L & 0x8000) Y = -Y;
    }
  } else {
    int l10 = L == 0 ? 0 : (L > 17409 ? 1023 : (L - 13314) >> 2);
    Y = l10 <= 0 ? 0 : std::exp(M_LN2 / 64 * (l10 + 0.5) - 12 * M_LN2);
  }
  if (Y <= 0 || y <= 0) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  const double xyz[3] = {Y * x / y, Y, Y * (1 - x - y) / y};
  xyzToRgb24(xyz, rgb);
}

void rgbToGray(const unsigned char* rgb, unsigned char* out) {
  out[0] = static_cast<unsigned char>(0.587 * rgb[1] + 0.299 * rgb[0] + 0.114 * rgb[2]);
}

void rgbToCmyk(const unsigned char* rgb, unsigned char* out) { RgbToCmykUcr(rgb[0], rgb[1], rgb[2], out); }

void rgbToYcbcr(const unsigned char* rgb, unsigned char* out) {
  double r = rgb[0], g = rgb[1], b = rgb[2];
  out[0] = clamp8(0.587 * g + 0.299 * r + 0.114 * b);
  out[1] = clamp8(0.5 * b - (0.1687 * r + 0.3313 * g) + 128);
  out[2] = clamp8(0.5 * r - 0.4187 * g - 0.0813 * b + 128);
}

}  // namespace

void GS_RasterImage::ConvPaletteBits(short bits) {
  int have = m_data.bitsPerComponent;
  if (have >= 8 || have <= 0 || (have != 1 && have != 2 && have != 4)) return;
  size_t rowBytes = (static_cast<size_t>(have) * m_columns + 7) / 8;
  size_t n = pixelCount(m_rows, m_columns);
  std::vector<unsigned char> out(n, 0);
  unsigned mask = (1u << have) - 1;
  for (int32_t y = 0; y < m_rows; ++y) {
    const size_t rowStart = y * rowBytes;
    for (int32_t x = 0; x < m_columns; ++x) {
      size_t bit = static_cast<size_t>(x) * have;
      size_t at = rowStart + bit / 8;
      if (at >= m_data.imageData.size()) break;
      int shift = 8 - have - static_cast<int>(bit % 8);
      out[static_cast<size_t>(y) * m_columns + x] = (m_data.imageData[at] >> shift) & mask;
    }
  }
  m_data.imageData.swap(out);
  m_data.bitsPerComponent = static_cast<uint16_t>(bits);
}

void GS_RasterImage::ConvGrayBits(short bits) {
  int have = m_data.bitsPerComponent;
  if (have >= 8 || (have != 1 && have != 2 && have != 4)) return;
  unsigned maxv = (1u << have) - 1;
  ConvPaletteBits(bits);
  for (unsigned char& v : m_data.imageData) {
    if (have == 1) {
      bool set = v != 0;
      if (m_zeroIsWhite) set = !set;
      v = set ? 255 : 0;
    } else {
      v = static_cast<unsigned char>(static_cast<double>(v) / maxv * 255);
    }
  }
}

void GS_RasterImage::MakeRGBFromIndex() {
  ConvPaletteBits(8);
  size_t n = pixelCount(m_rows, m_columns);
  std::vector<unsigned char> out(n * 3, 0);
  const auto& map = m_data.colorMap;
  size_t have = std::min(n, m_data.imageData.size());
  for (size_t i = 0; i < have; ++i) {
    size_t at = static_cast<size_t>(m_data.imageData[i]) * 3;
    if (at + 2 < map.size()) std::memcpy(&out[i * 3], &map[at], 3);
  }
  m_data.imageData.swap(out);
  m_data.bitsPerComponent = 8;
}

void GS_RasterImage::InvertImageData() {
  for (unsigned char& b : m_data.imageData) b = static_cast<unsigned char>(~b);
  m_zeroIsWhite = !m_zeroIsWhite;
}

bool GS_RasterImage::expandPaletteTo(unsigned char* out) const {
  int bits = m_data.bitsPerComponent;
  if (bits > 8 || bits <= 0 || !out) return false;
  size_t rowBytes = (static_cast<size_t>(bits) * m_columns + 7) / 8;
  unsigned mask = bits == 8 ? 0xFF : (1u << bits) - 1;
  const auto& map = m_data.colorMap;
  for (int32_t y = 0; y < m_rows; ++y) {
    for (int32_t x = 0; x < m_columns; ++x) {
      size_t bit = static_cast<size_t>(x) * bits;
      size_t at = y * rowBytes + bit / 8;
      unsigned idx = 0;
      if (at < m_data.imageData.size())
        idx = (m_data.imageData[at] >> (8 - bits - static_cast<int>(bit % 8))) & mask;
      unsigned char* o = out + (static_cast<size_t>(y) * m_columns + x) * 3;
      if (idx * 3 + 2 < map.size()) std::memcpy(o, &map[idx * 3], 3);
      else o[0] = o[1] = o[2] = 0;
    }
  }
  return true;
}

bool GS_RasterImage::expandGrayTo(unsigned char* out) const {
  int bits = m_data.bitsPerComponent;
  if (bits >= 9 || bits <= 0 || m_data.imageData.empty() || !out) return false;
  size_t rowBytes = (static_cast<size_t>(bits) * m_columns + 7) / 8;
  unsigned maxv = bits == 8 ? 255 : (1u << bits) - 1;
  for (int32_t y = 0; y < m_rows; ++y) {
    for (int32_t x = 0; x < m_columns; ++x) {
      // A sample of 3, 5, 6 or 7 bits may straddle two bytes: read both.
      const size_t bit = static_cast<size_t>(x) * bits;
      const size_t at = static_cast<size_t>(y) * rowBytes + bit / 8;
      unsigned v = 0;
      if (at < m_data.imageData.size()) {
        unsigned window = unsigned(m_data.imageData[at]) << 8;
        if (bit % 8 + static_cast<size_t>(bits) > 8 && at + 1 < m_data.imageData.size())
          window |= m_data.imageData[at + 1];
        v = (window >> (16 - bits - static_cast<int>(bit % 8))) & maxv;
      }
      unsigned char o;
      if (bits == 8) o = static_cast<unsigned char>(v);
      else if (bits == 1) o = ((v != 0) != m_zeroIsWhite) ? 255 : 0;
      else o = static_cast<unsigned char>(static_cast<double>(v) / maxv * 255);
      out[static_cast<size_t>(y) * m_columns + x] = o;
    }
  }
  return true;
}

// The colour-managed path: the converter takes the pixels; `done` tells whether
// the data was replaced. Returns 0 or the reason the path could not be taken.
int GS_RasterImage::convertManaged(int source, int target, bool& done) {
  done = false;
  size_t n = pixelCount(m_rows, m_columns);
  if (n == 0) return GS_ERR_NO_DATA;
  const int bits = m_data.bitsPerComponent;
  const size_t stride = m_data.imageData.size() / n;
  std::vector<unsigned char> expanded;
  const unsigned char* src = m_data.imageData.data();
  CSPixelFormatE format;
  switch (source) {
    case GS_CS_BILEVEL: case GS_CS_GRAY: case GS_CS_GRAYA:
      if (bits < 8) {
        expanded.resize(n);
        if (!expandGrayTo(expanded.data())) return GS_ERR_GIF_UNSUPPORTED;
        src = expanded.data();
        format = CSConvertNS::CS_SRC_GRAY8;
      } else if ((bits == 8 || bits == 16) && (stride == 1 || stride == 2)) {
        format = stride == 1 ? CSConvertNS::CS_SRC_GRAY8 : CSConvertNS::CS_SRC_GRAY16;
      } else {
        return GS_ERR_GIF_UNSUPPORTED;
      }
      break;
    case GS_CS_RGB: case GS_CS_RGBA:
      if (bits != 5 && bits != 8 && bits != 16) return GS_ERR_MUST_DECODE;
      if (stride != 3 && stride != 6) return GS_ERR_GIF_UNSUPPORTED;
      format = stride == 3 ? CSConvertNS::CS_SRC_RGB8 : CSConvertNS::CS_SRC_RGB16;
      break;
    case GS_CS_CMYK:
      if (bits != 8 && bits != 16) return GS_ERR_MUST_DECODE;
      if (stride != 4 && stride != 8) return GS_ERR_GIF_UNSUPPORTED;
      format = stride == 4 ? CSConvertNS::CS_SRC_CMYK8 : CSConvertNS::CS_SRC_CMYK16;
      break;
    case GS_CS_INDEXED:
      expanded.resize(n * 3);
      if (!expandPaletteTo(expanded.data())) return GS_ERR_MUST_DECODE;
      src = expanded.data();
      format = CSConvertNS::CS_SRC_RGB8;
      break;
    case GS_CS_YCBCR: case GS_CS_LAB:
      return GS_ERR_MUST_DECODE;
    case GS_CS_LOGLUV: case 10:
      return GS_ERR_CONV_BITS;
    default:
      return GS_ERR_UNKNOWN_CSPACE;
  }
  const int outBytes = target == GS_CS_CMYK ? 4 : 3;
  std::vector<unsigned char> out(n * outBytes, 0);
  if (!m_convert) creatCMYConvert(CMY_PROC_ICC);
  CSTargetE dst = target == GS_CS_CMYK ? CSConvertNS::CS_DST_CMYK8 : CSConvertNS::CS_DST_RGB8;
  if (!m_convert->convert(format, src, dst, out.data(), n)) return GS_ERR_MUST_DECODE;
  m_data.imageData.swap(out);
  m_data.bitsPerComponent = 8;
  m_data.colorSpace = static_cast<GS_ColorSpace>(target);
  m_data.compression = GS_COMP_NONE;
  m_colorSpace = static_cast<GS_ColorSpace>(target);
  m_bitsPerPixel = static_cast<uint16_t>(8 * outBytes);
  done = true;
  return 0;
}

int GS_RasterImage::convertByFormula(int source, int target) {
  size_t n = pixelCount(m_rows, m_columns);
  if (n == 0) return GS_ERR_NO_DATA;
  if (isGrayCs(source) && m_data.bitsPerComponent < 8) ConvGrayBits(8);

  const int inComps = componentsOf(source);
  const int bits = m_data.bitsPerComponent;
  const int sampleBytes = bits == 16 ? 2 : 1;
  const size_t need = static_cast<size_t>(inComps) * sampleBytes;
  const size_t stride = m_data.imageData.size() / n;
  if (inComps == 0) return GS_ERR_UNKNOWN_CSPACE;
  if (stride < need) return GS_ERR_GIF_UNSUPPORTED;

  const bool lab16ToRgb = source == GS_CS_LAB && bits == 16 && target == GS_CS_RGB;
  const int outComps = componentsOf(target);
  const int outBytes = lab16ToRgb ? 6 : outComps;
  std::vector<unsigned char> out(n * outBytes, 0);
  const bool luv24 = m_compression == GS_COMP_LOGLUV24;
  const unsigned char* data = m_data.imageData.data();

  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = data + i * stride;
    unsigned char* o = out.data() + i * outBytes;
    // 8-bit view of the source pixel (16-bit samples keep their high byte).
    unsigned char px[4] = {};
    if (source != GS_CS_LOGLUV && source != GS_CS_LAB)
      for (int c = 0; c < inComps; ++c) px[c] = sampleBytes == 2 ? p[c * 2 + 1] : p[c];

    if (lab16ToRgb) {
      auto s16 = [&](int c) { return static_cast<double>(p[c * 2] | (p[c * 2 + 1] << 8)); };
      double rgb[3];
      labToRgbUnit(s16(0) / 255, s16(1) / 255, s16(2) / 255, rgb);
      for (int c = 0; c < 3; ++c) {
        double v = rgb[c] * 65535;
        uint16_t w = v < 0 ? 0 : v > 65535 ? 65535 : static_cast<uint16_t>(v);
        o[c * 2] = static_cast<unsigned char>(w & 0xFF);
        o[c * 2 + 1] = static_cast<unsigned char>(w >> 8);
      }
      continue;
    }
    if (source == GS_CS_YCCK && target == GS_CS_CMYK) {
      ycckToCmyk(px, o);
      continue;
    }
    // Everything else goes through RGB.
    unsigned char rgb[3];
    switch (source) {
      case GS_CS_BILEVEL: case GS_CS_GRAY: case GS_CS_GRAYA:
        rgb[0] = rgb[1] = rgb[2] = px[0];
        break;
      case GS_CS_RGB: case GS_CS_RGBA:
        std::memcpy(rgb, px, 3);
        break;
      case GS_CS_CMYK:
        cmykToRgb(px, rgb);
        break;
      case GS_CS_YCBCR:
        ycbcrToRgb(px, rgb);
        break;
      case GS_CS_LAB: {
        double unit[3];
        if (bits == 16) {
          auto s16 = [&](int c) { return static_cast<double>(p[c * 2] | (p[c * 2 + 1] << 8)); };
          labToRgbUnit(s16(0) / 255, s16(1) / 255, s16(2) / 255, unit);
        } else {
          labToRgbUnit(p[0], p[1], p[2], unit);
        }
        for (int c = 0; c < 3; ++c) rgb[c] = clamp8(unit[c] * 255);
        break;
      }
      case GS_CS_LOGLUV: {
        auto s16 = [&](int c) {
          return sampleBytes == 2 ? static_cast<uint16_t>(p[c * 2] | (p[c * 2 + 1] << 8))
                                  : static_cast<uint16_t>(p[c]);
        };
        logLuvToRgb(s16(0), s16(1), s16(2), luv24, rgb);
        break;
      }
      case GS_CS_YCCK: {
        unsigned char cmyk[4];
        ycckToCmyk(px, cmyk);
        cmykToRgb(cmyk, rgb);
        break;
      }
      default:
        return GS_ERR_UNKNOWN_CSPACE;
    }
    switch (target) {
      case GS_CS_GRAY: rgbToGray(rgb, o); break;
      case GS_CS_RGB: std::memcpy(o, rgb, 3); break;
      case GS_CS_CMYK: rgbToCmyk(rgb, o); break;
      case GS_CS_YCBCR: rgbToYcbcr(rgb, o); break;
      default: break;
    }
  }
  m_data.imageData.swap(out);
  m_data.colorSpace = static_cast<GS_ColorSpace>(target);
  m_data.compression = GS_COMP_NONE;
  m_colorSpace = static_cast<GS_ColorSpace>(target);
  if (!lab16ToRgb) m_data.bitsPerComponent = 8;
  m_bitsPerPixel = static_cast<uint16_t>(8 * outBytes);
  return 0;
}

int GS_RasterImage::ConvertColorSpace(GS_SrcCSType source, GS_DstCSType target) {
  if (m_data.imageData.empty()) return GS_ERR_NO_DATA;
  if (source == target) return 0;

  int pending = 0;
  const bool managed =
      (target == GS_CS_CMYK && source != GS_CS_YCCK && source != GS_CS_CMYK) ||
      (target == GS_CS_RGB && source != GS_CS_YCBCR && source != GS_CS_RGBA && source != GS_CS_RGB);
  if (managed) {
    if (source == GS_CS_YCCK) {
      int rc = ConvertColorSpace(GS_CS_YCCK, GS_CS_CMYK);
      if (rc != 0) return rc;
      source = GS_CS_CMYK;
    } else if (source == GS_CS_YCBCR) {
      int rc = ConvertColorSpace(GS_CS_YCBCR, GS_CS_RGB);
      if (rc != 0) return rc;
      source = GS_CS_RGB;
    }
    bool done = false;
    pending = convertManaged(source, target, done);
    if (done) return 0;
  }

  // Formula path.
  if (source == GS_CS_INDEXED) {
    if (target == GS_CS_INDEXED) return 0;
    if (target != GS_CS_RGB) return GS_ERR_UNKNOWN_CSPACE;
    MakeRGBFromIndex();
    m_data.colorSpace = GS_CS_RGB;
    m_data.compression = GS_COMP_NONE;
    m_colorSpace = GS_CS_RGB;
    m_bitsPerPixel = 24;
    return 0;
  }
  if (componentsOf(source) == 0) return GS_ERR_UNKNOWN_CSPACE;
  const bool known = target == GS_CS_GRAY || target == GS_CS_RGB || target == GS_CS_CMYK ||
                     target == GS_CS_YCBCR;
  // Pairs without a formula keep the data and the pending result.
  if (!known || (isGrayCs(source) && target == GS_CS_GRAY) ||
      ((source == GS_CS_RGB || source == GS_CS_RGBA) && target == GS_CS_RGB))
    return pending;
  // A conversion that succeeds here succeeds, whatever the managed path said.
  return convertByFormula(source, target);
}

int GS_RasterImage::ConvertColorSpaceToGray(GS_SrcCSType source) {
  if (m_data.imageData.empty()) return GS_ERR_NO_DATA;
  if (source == GS_CS_INDEXED) return GS_ERR_CSPACE_PAIR;
  size_t n = pixelCount(m_rows, m_columns);
  if (n == 0) return GS_ERR_NO_DATA;
  size_t stride = m_data.imageData.size() / n;
  if (stride < 3) return GS_ERR_GIF_UNSUPPORTED;
  std::vector<unsigned char> out(n);
  const unsigned char* d = m_data.imageData.data();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = d + i * stride;
    if (source == GS_CS_RGB || source == GS_CS_RGBA)
      out[i] = static_cast<unsigned char>(0.59 * p[1] + 0.30 * p[0] + 0.11 * p[2]);
    else if (source == GS_CS_YCBCR || source == GS_CS_LAB)
      out[i] = p[0];
    else
      return GS_ERR_UNKNOWN_CSPACE;
  }
  m_data.imageData.swap(out);
  m_data.bitsPerComponent = 8;
  m_data.colorSpace = GS_CS_GRAY;
  m_data.compression = GS_COMP_NONE;
  m_colorSpace = GS_CS_GRAY;
  m_bitsPerPixel = 8;
  return 0;
}

bool GS_RasterImage::convertAnyBitTo1Bit() {
  try {
    if (m_data.colorSpace == GS_CS_INDEXED || m_colorSpace == GS_CS_INDEXED) {
      if (ConvertColorSpace(GS_CS_INDEXED, GS_CS_RGB) != 0) return false;
    }
    if (!m_zeroIsWhite) InvertImageData();  // sets the flag
    if (m_data.bitsPerComponent == 1) return true;
    int cs = m_data.colorSpace != GS_CS_UNKNOWN ? m_data.colorSpace : m_colorSpace;
    if (cs != GS_CS_RGB && ConvertColorSpace(cs, GS_CS_RGB) != 0) return false;
    size_t n = pixelCount(m_rows, m_columns);
    if (n == 0 || m_data.imageData.size() < n * 3) return false;
    const bool useAlpha = !m_data.alphaData.empty() && m_transTypeSrc != GS_TRANS_NONE &&
                          m_data.alphaData.size() >= n;
    const size_t rowBytes = ((static_cast<size_t>(m_columns) + 7) / 8 + 3) / 4 * 4;
    std::vector<unsigned char> out(rowBytes * m_rows, 0);
    const unsigned char* d = m_data.imageData.data();
    for (int32_t y = 0; y < m_rows; ++y) {
      for (int32_t x = 0; x < m_columns; ++x) {
        size_t i = static_cast<size_t>(y) * m_columns + x;
        double rgb[3] = {double(d[i * 3]), double(d[i * 3 + 1]), double(d[i * 3 + 2])};
        if (useAlpha) {
          double a = m_data.alphaData[i] / 255.0;
          for (double& c : rgb) c = a <= 0.00001 ? 0 : std::trunc(a * c);
        }
        int grey = static_cast<int>(0.587 * rgb[1] + 0.299 * rgb[0] + 0.114 * rgb[2]);
        if ((grey >> 2) >= kDither[x % 8][y % 8])
          out[y * rowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      }
    }
    m_data.imageData.swap(out);
    m_data.colorMap.clear();
    m_data.paletteEntryCount = 0;
    m_data.bitsPerComponent = 1;
    m_data.colorSpace = GS_CS_BILEVEL;
    m_data.compression = GS_COMP_NONE;
    m_colorSpace = GS_CS_BILEVEL;
    m_bitsPerComponent = 1;
    m_bitsPerPixel = 1;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool GS_RasterImage::createMask() {
  if (m_data.imageData.empty() || m_forcedTransType != GS_TRANS_MASK) return false;
  int kind = m_transTypeSrc;
  if (kind == GS_TRANS_COLOR && !m_data.alphaData.empty()) kind = GS_TRANS_ALPHA;
  bool allowed = kind == GS_TRANS_ALPHA ? (m_maskKinds & GS_MASK4_ALPHA) != 0
                 : (kind == GS_TRANS_NONE || kind == GS_TRANS_COLOR) ? (m_maskKinds & GS_MASK4_OPAQUE) != 0
                                                                     : false;
  if (!allowed) return false;
  size_t n = pixelCount(m_rows, m_columns);
  if (n == 0) return false;
  int strength = std::min<int>(m_maskStrength, 100);
  std::vector<unsigned char> levels(n, 0);
  if (strength == 100) {
    // fully masked
  } else if (kind == GS_TRANS_ALPHA && m_data.alphaData.size() >= n) {
    for (size_t i = 0; i < n; ++i) levels[i] = static_cast<unsigned char>(m_data.alphaData[i] * (100 - strength) / 100);
  } else if (m_hasTransparencySrc) {
    return false;
  } else {
    std::fill(levels.begin(), levels.end(), static_cast<unsigned char>(255 - static_cast<int>(strength * 2.55)));
  }
  return Alpha2Mask(levels.data());
}

bool GS_RasterImage::Alpha2Mask(const unsigned char* levels) {
  if (!levels || m_rows <= 0 || m_columns <= 0) return false;
  const size_t rowBytes = (static_cast<size_t>(m_columns) + 7) / 8;
  std::vector<unsigned char> mask(rowBytes * m_rows, 0);
  for (int32_t y = 0; y < m_rows; ++y) {
    for (int32_t x = 0; x < m_columns; ++x) {
      double l = levels[static_cast<size_t>(y) * m_columns + x];
      int v = static_cast<int>(0.587 * l + 0.299 * l + 0.114 * l);
      if ((v >> 2) < kDither[x % 8][y % 8] || v == 0)
        mask[y * rowBytes + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  m_data.maskData.swap(mask);
  return true;
}

void GS_RasterImage::getWhitePixel(float* values, unsigned char& count) {
  int cs = m_data.colorSpace;
  switch (cs) {
    case GS_CS_GRAY: case GS_CS_GRAYA:
      count = 1;
      values[0] = 1.0f;
      break;
    case GS_CS_RGB: case GS_CS_RGBA: case GS_CS_YCBCR: case GS_CS_LOGLUV:
      count = 3;
      values[0] = values[1] = values[2] = 1.0f;
      break;
    case GS_CS_CMYK: case GS_CS_YCCK:
      count = 4;
      values[0] = values[1] = values[2] = values[3] = 0.0f;
      break;
    case GS_CS_LAB:
      count = 3;
      values[0] = 100.0f;
      values[1] = values[2] = 0.0f;
      break;
    case GS_CS_INDEXED: {
      uint32_t entry = m_data.paletteEntryCount ? getColorMapSize() / m_data.paletteEntryCount : 3;
      if (entry == 1) {
        count = 1;
        values[0] = 1.0f;
      } else if (entry == 4) {
        count = 4;
        values[0] = values[1] = values[2] = values[3] = 0.0f;
      } else {
        // Three values of white; any size but 1, 3 and 4 reports that size as the count.
        values[0] = values[1] = values[2] = 1.0f;
        count = static_cast<unsigned char>(entry == 3 ? 3 : entry);
      }
      break;
    }
    default:
      MakeErrCode(GS_ERR_UNKNOWN_CSPACE, nullptr);
      throw GS_Error(GS_ERR_UNKNOWN_CSPACE, nullptr);
  }
  if (m_zeroIsWhite)
    for (unsigned i = 0; i < count && i < 4; ++i) values[i] = 1.0f - values[i];
}

uint16_t GS_RasterImage::getPixelCompont(int index, int component, bool direct) {
  if (m_data.colorSpace != GS_CS_INDEXED && m_colorSpace != GS_CS_INDEXED) return 0;
  if (index < 0 || component < 0) return 255;
  const auto& map = m_data.colorMap;
  uint32_t count = m_data.paletteEntryCount;
  size_t entrySize = count ? map.size() / count : 3;
  size_t entry;
  if (direct) {
    entry = static_cast<size_t>(index);
  } else {
    int bits = m_data.bitsPerComponent;
    if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
      size_t bit = static_cast<size_t>(index) * bits;
      if (bit / 8 >= m_data.imageData.size()) return 255;
      entry = (m_data.imageData[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
    } else {
      return map.empty() ? 255 : map[0];
    }
  }
  size_t at = entry * entrySize + static_cast<size_t>(component);
  return at < map.size() ? map[at] : 255;
}

bool GS_RasterImage::IsGrayScale(const unsigned char* entries, int count, int step) {
  if (!entries) return false;
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = entries + static_cast<size_t>(i) * step;
    if (e[0] != e[1] || e[1] != e[2]) return false;
  }
  return true;
}

bool GS_RasterImage::IsGreyRamp(const unsigned char* entries, int count, int step) {
  if (!entries || count != 256 || step < 3) return false;
  for (int i = 0; i < count; ++i) {
    const unsigned char* e = entries + static_cast<size_t>(i) * step;
    if (e[0] != i || e[1] != i || e[2] != i) return false;
  }
  return true;
}

}  // namespace QXGraphicService_NS
