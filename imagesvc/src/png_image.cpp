#include "png_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "codec_registry.h"
#include "png_io.h"

namespace QXGraphicService_NS {

namespace {

// A stream that failed under libpng (a read or seek that threw).
constexpr int kPngStreamError = 112;
// zlib cannot expand data by more than about 1032 to 1.
constexpr int64_t kMaxInflateRatio = 1100;

struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngRead() {
    png = PngCreateRead();
    if (png) info = png_create_info_struct(png);
  }
  ~PngRead() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngRead(const PngRead&) = delete;
  PngRead& operator=(const PngRead&) = delete;
};

// The calls that may meet a libpng error; nothing with a destructor lives here.
bool readInfo(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

bool prepareRows(png_structp png, png_infop info, bool strip16, bool interlaced) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (strip16) png_set_strip_16(png);
  if (interlaced) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool readImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

void readEnd(png_structp png) {
  // The pixels are in; damage after the image data does not undo them.
  if (setjmp(png_jmpbuf(png))) return;
  png_read_end(png, nullptr);
}

size_t rowBytesOf(int64_t columns, int bitsPerPixel) {
  return static_cast<size_t>((columns * bitsPerPixel + 7) / 8);
}

// Sample of pixel x in a row of packed samples (1, 2, 4 or 8 bits).
unsigned packedSample(const unsigned char* row, int x, int bits) {
  if (bits == 8) return row[x];
  const size_t bit = size_t(x) * bits;
  const int shift = 8 - bits - int(bit % 8);
  return (row[bit / 8] >> shift) & ((1u << bits) - 1);
}

GS_ImageRegistrar registerPng(GS_PNG_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
  return new (std::nothrow) GS_PNGImage(s, dpi);
});

}  // namespace

GS_PNGImage::GS_PNGImage(std::istream& stream, float dpi) : GS_CodecImage(stream, dpi) {
  m_gtype = GS_PNG_TYPE;
  if (errCode() != 0) return;
  try {
    readHeader();
  } catch (const std::bad_alloc&) {
    MakeErrCode(GS_ERR_MEMORY, nullptr);
  } catch (const GS_Error& e) {
    // Failures of the stream itself surface as one code.
    const int code = e.errCode();
    MakeErrCode(code == GS_ERR_READ || code == GS_ERR_STREAM_STATE || code == GS_ERR_POSITION ? kPngStreamError
                                                                                                : code,
                e.addMessage());
  } catch (...) {
    MakeErrCode(kPngStreamError, nullptr);
  }
}

void GS_PNGImage::readHeader() {
  m_reader->seek(0, 0);
  PngRead r;
  if (!r.png || !r.info) throw GS_Error(GS_ERR_MEMORY, nullptr);
  PngSetReadStream(r.png, m_stream);
  if (!readInfo(r.png, r.info)) throw GS_Error(GS_ERR_PNG_INVALID, nullptr);

  png_charp name;
  int compressionType;
  png_bytep profile;
  png_uint_32 profileLength;
  if (png_get_iCCP(r.png, r.info, &name, &compressionType, &profile, &profileLength) && profileLength > 0)
    m_icc.assign(profile, profile + profileLength);

  m_idatPosition = static_cast<int32_t>(m_reader->tell());

  png_uint_32 width, height;
  int depth, colorType, interlace, compression, filter;
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &colorType, &interlace, &compression, &filter);
  m_columns = static_cast<int32_t>(width);
  m_rows = static_cast<int32_t>(height);
  m_bitDepth = static_cast<uint16_t>(depth);
  m_pngColorType = static_cast<uint16_t>(colorType);
  m_bitsPerComponent = static_cast<int16_t>(depth);
  m_interlace = interlace == PNG_INTERLACE_ADAM7;
  m_predictor = static_cast<GS_Predictor>(10 + filter);
  if (compression == 0) m_compression = GS_COMP_FLATE;

  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: m_colorSpace = GS_CS_GRAY; m_components = 1; break;
    case PNG_COLOR_TYPE_RGB: m_colorSpace = GS_CS_RGB; m_components = 3; break;
    case PNG_COLOR_TYPE_PALETTE: m_colorSpace = GS_CS_INDEXED; m_components = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: m_colorSpace = GS_CS_GRAYA; m_components = 1; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: m_colorSpace = GS_CS_RGBA; m_components = 3; break;
    default: m_colorSpace = GS_CS_UNKNOWN; break;
  }
  png_color_16p background;
  if (png_get_bKGD(r.png, r.info, &background)) {
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      m_maskGray = static_cast<uint8_t>(background->gray & 0xFF);
    } else if (colorType == PNG_COLOR_TYPE_PALETTE) {
      m_maskIndex = background->index;
    } else {
      m_maskColor[0] = static_cast<unsigned char>(background->red & 0xFF);
      m_maskColor[1] = static_cast<unsigned char>(background->green & 0xFF);
      m_maskColor[2] = static_cast<unsigned char>(background->blue & 0xFF);
    }
  }

  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    m_hasTransparencySrc = true;
    m_transTypeSrc = GS_TRANS_ALPHA;
  } else {
    png_bytep alpha;
    int count = 0;
    png_color_16p color;
    if (png_get_tRNS(r.png, r.info, &alpha, &count, &color)) {
      if (colorType == PNG_COLOR_TYPE_PALETTE && alpha && count > 0) {
        m_trnsAlpha.assign(alpha, alpha + count);
        int low = 0;
        while (low < count && alpha[low] == 255) ++low;
        if (low < count) {
          int end = low;
          while (end < count && alpha[end] == 0) ++end;
          bool rest255 = end > low;
          for (int i = end; rest255 && i < count; ++i) rest255 = alpha[i] == 255;
          m_hasTransparencySrc = true;
          if (rest255) {
            m_transTypeSrc = GS_TRANS_COLOR;
            m_transColor.low = static_cast<uint32_t>(low);
            m_transColor.high = static_cast<uint32_t>(end - 1);
          } else {
            m_transTypeSrc = GS_TRANS_ALPHA;
            m_alphaTable.assign(256, 255);
            std::copy(alpha, alpha + std::min(count, 256), m_alphaTable.begin());
          }
        }
      } else if (color && colorType == PNG_COLOR_TYPE_GRAY) {
        m_trnsColor = *color;
        m_hasTransparencySrc = true;
        m_transTypeSrc = GS_TRANS_COLOR;
        m_transColor.low = m_transColor.high = color->gray;
      } else if (color && colorType == PNG_COLOR_TYPE_RGB) {
        m_trnsColor = *color;
        m_hasTransparencySrc = true;
        m_transTypeSrc = GS_TRANS_COLOR;
        m_transColor.low = m_transColor.high =
            ((uint32_t(color->red) * 256 + color->green) * 256) | color->blue;
      }
    }
  }

  png_uint_32 xPerUnit, yPerUnit;
  int unit;
  if (png_get_pHYs(r.png, r.info, &xPerUnit, &yPerUnit, &unit) && unit == PNG_RESOLUTION_METER && xPerUnit &&
      yPerUnit) {
    m_hdpi = static_cast<float>(static_cast<int64_t>(xPerUnit * 0.0254 + 0.5));
    m_wdpi = static_cast<float>(static_cast<int64_t>(yPerUnit * 0.0254 + 0.5));
  }
  updateContentSize();
  m_bitsPerPixel = static_cast<uint16_t>((m_components + (m_hasTransparencySrc ? 1 : 0)) * depth);

  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp plte;
    int entries = 0;
    if (!png_get_PLTE(r.png, r.info, &plte, &entries) || entries <= 0)
      throw GS_Error(GS_ERR_PNG_INVALID, nullptr);
    m_paletteCount = entries;
    m_palette.resize(size_t(entries) * 3);
    for (int i = 0; i < entries; ++i) {
      m_palette[3 * i] = plte[i].red;
      m_palette[3 * i + 1] = plte[i].green;
      m_palette[3 * i + 2] = plte[i].blue;
    }
  }
}

int GS_PNGImage::gl_LoadPassThroughData() {
  return guarded([this] {
    m_data.clear();
    if (m_dsArmed || (m_noPassThrough & 4)) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    const GS_TransType kind = m_transTypeSrc;
    const bool refused =
        ((kind == GS_TRANS_COLOR || kind == GS_TRANS_ALPHA) && m_forcedTransType == GS_TRANS_MASK) ||
        (m_bitDepth == 16 && !m_bpc16Opt) || m_interlace || m_pngColorType == 6 || m_pngColorType == 4 ||
        (!m_maskOpt && m_bitDepth == 1 && kind == GS_TRANS_COLOR) ||
        (m_alphaOpt && m_hasTransparencySrc && m_pngColorType == 3);
    if (refused) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    for (const auto& pair : m_csTable)
      if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);

    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.colorSpace = m_colorSpace;
    m_data.compression = GS_COMP_FLATE;
    if (m_colorSpace == GS_CS_INDEXED) {
      m_data.paletteEntryCount = static_cast<uint32_t>(m_paletteCount);
      m_data.colorMap = m_palette;
    }
    // Every IDAT chunk from the first one on, joined into one zlib stream.
    const int64_t fileLength = m_reader->length();
    m_reader->seek(m_idatPosition - 8, 0);
    uint32_t length = m_reader->readU32BE();
    uint32_t type = m_reader->readU32BE();
    for (;;) {
      if (type != 0x49444154u) break;  // "IDAT"
      if (length > 0) {
        const int64_t at = m_reader->tell();
        if (int64_t(length) > fileLength - at) return MakeErrCode(GS_ERR_EOF, nullptr);
        const size_t old = m_data.imageData.size();
        m_data.imageData.resize(old + length);
        m_reader->readExact(m_data.imageData.data() + old, length);
      }
      m_reader->seek(4, 1);  // CRC
      const int b0 = m_reader->getByte(true);
      if (b0 < 0) break;
      length = (uint32_t(b0) << 24) | (uint32_t(m_reader->getByte(false)) << 16);
      length |= uint32_t(m_reader->readU16BE());
      type = m_reader->readU32BE();
    }
    return 0;
  });
}

void GS_PNGImage::buildAlphaFromTable() {
  const int bits = m_data.bitsPerComponent;
  const size_t rowBytes = rowBytesOf(m_columns, bits);
  std::vector<unsigned char> alpha(size_t(m_columns) * size_t(m_rows));
  for (int32_t y = 0; y < m_rows; ++y) {
    const unsigned char* row = m_data.imageData.data() + size_t(y) * rowBytes;
    for (int32_t x = 0; x < m_columns; ++x)
      alpha[size_t(y) * m_columns + x] = m_alphaTable[packedSample(row, x, bits) & 0xFF];
  }
  m_data.alphaData.swap(alpha);
}

void GS_PNGImage::buildAlphaFromColor() {
  const size_t pixels = size_t(m_columns) * size_t(m_rows);
  std::vector<unsigned char> alpha(pixels, 255);
  if (m_data.colorSpace == GS_CS_INDEXED) {
    // The tRNS range is a range of indices: an entry outside it stays opaque even
    // when its colour falls between the colours of the range's ends.
    if (m_data.bitsPerComponent < 8) ConvPaletteBits(8);
    const unsigned low = m_transColor.low, high = m_transColor.high;
    for (size_t i = 0; i < pixels && i < m_data.imageData.size(); ++i) {
      const unsigned v = m_data.imageData[i];
      if (v >= low && v <= high) alpha[i] = 0;
    }
  } else {
    const bool wide = m_data.bitsPerComponent == 16;
    const bool stripped = m_bitDepth == 16 && !wide;
    auto key = [&](uint16_t v) -> unsigned { return stripped ? v >> 8 : v; };
    const int channels = m_data.colorSpace == GS_CS_RGB ? 3 : 1;
    const unsigned want[3] = {channels == 3 ? key(m_trnsColor.red) : key(m_trnsColor.gray), key(m_trnsColor.green),
                              key(m_trnsColor.blue)};
    const int bits = m_data.bitsPerComponent;
    const size_t rowBytes = rowBytesOf(int64_t(m_columns) * channels, bits);
    for (int32_t y = 0; y < m_rows; ++y) {
      const unsigned char* row = m_data.imageData.data() + size_t(y) * rowBytes;
      for (int32_t x = 0; x < m_columns; ++x) {
        bool equal = true;
        for (int c = 0; c < channels && equal; ++c) {
          const int s = x * channels + c;
          const unsigned v = wide ? (unsigned(row[2 * s]) << 8) | row[2 * s + 1] : packedSample(row, s, bits);
          equal = v == want[c];
        }
        if (equal) alpha[size_t(y) * m_columns + x] = 0;
      }
    }
  }
  m_data.alphaData.swap(alpha);
}

int GS_PNGImage::decode() {
  m_reader->seek(0, 0);
  PngRead r;
  if (!r.png || !r.info) return MakeErrCode(GS_ERR_MEMORY, nullptr);
  PngSetReadStream(r.png, m_stream);
  if (!readInfo(r.png, r.info)) return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
  png_uint_32 width, height;
  int depth, colorType, interlace, compression, filter;
  png_get_IHDR(r.png, r.info, &width, &height, &depth, &colorType, &interlace, &compression, &filter);
  const int32_t columns = static_cast<int32_t>(width), rows = static_cast<int32_t>(height);
  const bool strip = depth == 16 && !m_bpc16Opt;
  const int bits = strip ? 8 : depth;
  int channels;  // colour samples per pixel
  bool hasAlpha = false;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY: channels = 1; m_data.colorSpace = GS_CS_GRAY; break;
    case PNG_COLOR_TYPE_RGB: channels = 3; m_data.colorSpace = GS_CS_RGB; break;
    case PNG_COLOR_TYPE_PALETTE: {
      png_colorp plte;
      int entries = 0;
      if (!png_get_PLTE(r.png, r.info, &plte, &entries) || entries <= 0)
        return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
      channels = 1;
      m_data.colorSpace = GS_CS_INDEXED;
      m_data.paletteEntryCount = static_cast<uint32_t>(m_paletteCount);
      m_data.colorMap = m_palette;
      break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 1; hasAlpha = true; m_data.colorSpace = GS_CS_GRAY; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 3; hasAlpha = true; m_data.colorSpace = GS_CS_RGB; break;
    default: return MakeErrCode(GS_ERR_PNG_UNSUPPORTED, "unsupported color space");
  }
  m_data.bitsPerComponent = static_cast<uint16_t>(bits);
  m_data.compression = GS_COMP_NONE;

  // Bound the planes by the header and by what the file can hold.
  const size_t size = checkedPlaneBytes(columns, rows, int64_t(channels) * bits, GS_ERR_PNG_INVALID);
  const int64_t fileBits = int64_t(channels + (hasAlpha ? 1 : 0)) * depth;
  const int64_t raw = (int64_t(columns) * fileBits / 8 + 2) * rows;
  if (raw / kMaxInflateRatio > sourceLength()) return MakeErrCode(GS_ERR_PNG_INVALID, "image larger than its data");

  if (!prepareRows(r.png, r.info, strip, interlace == PNG_INTERLACE_ADAM7))
    return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
  const size_t libRowBytes = png_get_rowbytes(r.png, r.info);
  const size_t rowBytes = size / size_t(rows);
  std::vector<png_bytep> rowPointers(static_cast<size_t>(rows));

  if (!hasAlpha) {
    if (libRowBytes != rowBytes) return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
    m_data.imageData.assign(size, 0);
    for (int32_t y = 0; y < rows; ++y) rowPointers[y] = m_data.imageData.data() + size_t(y) * rowBytes;
    if (!readImage(r.png, rowPointers.data())) return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
    readEnd(r.png);
    if (m_hasTransparencySrc && m_transTypeSrc == GS_TRANS_ALPHA && !m_alphaTable.empty())
      buildAlphaFromTable();
    else if (m_hasTransparencySrc && m_transTypeSrc == GS_TRANS_COLOR)
      buildAlphaFromColor();
  } else {
    const size_t sample = bits / 8;  // 1 or 2 bytes
    const size_t pixelBytes = (size_t(channels) + 1) * sample;
    if (libRowBytes != pixelBytes * size_t(columns)) return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
    std::vector<unsigned char> temp(libRowBytes * size_t(rows));
    for (int32_t y = 0; y < rows; ++y) rowPointers[y] = temp.data() + size_t(y) * libRowBytes;
    if (!readImage(r.png, rowPointers.data())) return MakeErrCode(GS_ERR_PNG_INVALID, nullptr);
    readEnd(r.png);
    m_data.imageData.assign(size, 0);
    m_data.alphaData.assign(size_t(columns) * size_t(rows) * sample, 0);
    const size_t colourBytes = size_t(channels) * sample;
    const size_t pixels = size_t(columns) * size_t(rows);
    unsigned char* colour = m_data.imageData.data();
    unsigned char* alpha = m_data.alphaData.data();
    const unsigned char* p = temp.data();
    for (size_t i = 0; i < pixels; ++i) {
      std::memcpy(colour, p, colourBytes);
      std::memcpy(alpha, p + colourBytes, sample);
      colour += colourBytes;
      alpha += sample;
      p += pixelBytes;
    }
  }

  // The conversion table applies here whatever the switch says.
  for (const auto& pair : m_csTable) {
    if (pair[0] != m_colorSpace) continue;
    if (pair[1] != m_colorSpace) {
      if (int rc = ConvertColorSpace(m_colorSpace, pair[1])) return MakeErrCode(rc, nullptr);
    }
    break;
  }
  return 0;
}

int GS_PNGImage::gl_LoadImageData(bool convert) {
  return guarded([&] {
    m_data.clear();
    int rc;
    try {
      rc = decode();
    } catch (const GS_Error& e) {
      const int code = e.errCode();
      throw GS_Error(code == GS_ERR_READ || code == GS_ERR_STREAM_STATE || code == GS_ERR_POSITION ? kPngStreamError
                                                                                                   : code,
                     e.addMessage());
    }
    if (rc != 0) return rc;
    if (int frc = finishLoad(convert)) return frc;
    if (convert && m_data.bitsPerComponent == 1 && m_hasTransparencySrc) {
      ConvPaletteBits(8);
      m_bitsPerComponent = 8;
      return 0;
    }
    if (convert && m_data.bitsPerComponent == 16) {
      auto& d = m_data.imageData;
      for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
    }
    return 0;
  });
}

int GS_PNGImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  return guarded([&] {
    switch (type) {
      case PNG2BMP: return gl_WriteBMP(out);
      case PNG2JPEG: return gl_WriteJPEG(out, quality);
      case PNG2PNG: return gl_WritePNG(out);
      case PNG2BMP_ALPHA: return gl_WriteBMPWithAlpha(out);
      case PNG2TIFF: return gl_WriteTIFF(out, quality);
      default: return unsupportedOutput("not a conversion of a PNG image");
    }
  });
}

int GS_PNGImage::gl_GetColorProfileData(CPBlockTD& block) {
  block.data = nullptr;
  block.size = 0;
  if (m_icc.empty() || !IsValidProfile(m_icc.data())) return 0;
  block.data = new (std::nothrow) unsigned char[m_icc.size()]();
  if (!block.data) return MakeErrCode(GS_ERR_MEMORY, nullptr);
  std::memcpy(block.data, m_icc.data(), m_icc.size());
  block.size = static_cast<int32_t>(m_icc.size());
  return 0;
}

int GS_PNGImage::gl_GetColorType() {
  if (m_colorSpace == GS_CS_INDEXED && m_bitsPerComponent > 1)
    return IsGrayScale(m_palette.data(), m_paletteCount, 3) ? GS_CT_GRAY : GS_CT_INDEXED;
  if (m_bitsPerComponent == 1) return GS_CT_BILEVEL;
  if (m_colorSpace == GS_CS_GRAY || m_colorSpace == GS_CS_GRAYA) return GS_CT_GRAY;
  return GS_CT_COLOR;
}

int GS_PNGImage::gl_WriteJPEG(std::iostream& out, int quality) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(false);
  const int jcs = m_data.colorSpace == GS_CS_GRAY ? 1 : 2;
  if (!m_data.alphaData.empty()) blendAlphaOnWhite(m_data.colorSpace == GS_CS_RGB ? 3 : 1, false);
  int x, y, unit;
  jpegDensity(x, y, unit);
  return encodeJpegData(out, quality, components, jcs, x, y, unit);
}

int GS_PNGImage::gl_WritePNG(std::iostream& out) {
  if (!m_dsArmed && !outputResolutionSet()) return copySourceTo(out);
  if (int rc = gl_LoadImageData(false)) return rc;
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs != GS_CS_GRAY && cs != GS_CS_RGB && cs != GS_CS_INDEXED) return MakeErrCode(GS_ERR_UNKNOWN_CSPACE, nullptr);
  const int32_t columns = m_columns, rows = m_rows;
  if (columns <= 0 || rows <= 0) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
  const int bits = m_data.bitsPerComponent;
  const int channels = cs == GS_CS_RGB ? 3 : 1;
  // The alpha plane goes out as an alpha channel; an indexed image keeps its tRNS.
  const bool keepAlpha = !m_data.alphaData.empty() && cs != GS_CS_INDEXED && bits >= 8;
  PngSpec layout;
  std::vector<unsigned char> interleaved;
  if (keepAlpha) {
    const size_t sample = size_t(bits) / 8;
    const size_t pixels = size_t(columns) * size_t(rows);
    const size_t colourBytes = channels * sample, pixelBytes = colourBytes + sample;
    if (m_data.imageData.size() < pixels * colourBytes || m_data.alphaData.size() < pixels * sample)
      return MakeErrCode(GS_ERR_NO_DATA, nullptr);
    interleaved.resize(pixels * pixelBytes);
    for (size_t i = 0; i < pixels; ++i) {
      std::memcpy(&interleaved[i * pixelBytes], &m_data.imageData[i * colourBytes], colourBytes);
      std::memcpy(&interleaved[i * pixelBytes + colourBytes], &m_data.alphaData[i * sample], sample);
    }
    layout.data = interleaved.data();
    layout.rowBytes = size_t(columns) * pixelBytes;
    layout.colorType = cs == GS_CS_RGB ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY_ALPHA;
  } else {
    layout.rowBytes = rowBytesOf(int64_t(columns) * channels, bits);
    if (m_data.imageData.size() < layout.rowBytes * size_t(rows)) return MakeErrCode(GS_ERR_NO_DATA, nullptr);
    layout.data = m_data.imageData.data();
    layout.colorType = cs == GS_CS_RGB ? PNG_COLOR_TYPE_RGB
                     : cs == GS_CS_GRAY ? PNG_COLOR_TYPE_GRAY
                                        : PNG_COLOR_TYPE_PALETTE;
  }
  layout.width = columns;
  layout.height = rows;
  layout.bitDepth = bits;
  if (cs == GS_CS_INDEXED) {
    layout.palette = m_data.colorMap.data();
    layout.paletteCount = static_cast<int>(std::min<size_t>(m_data.colorMap.size() / 3, 256));
    if (!m_trnsAlpha.empty()) {
      layout.trns = m_trnsAlpha.data();
      layout.trnsCount = static_cast<int>(std::min<size_t>(m_trnsAlpha.size(), size_t(layout.paletteCount)));
    }
  } else {
    layout.memLevel = 9;
  }
  layout.interlace = m_interlace;
  layout.physX = pelsPerMetreX();
  layout.physY = pelsPerMetreY();
  return writePngFile(out, layout);
}

int GS_PNGImage::gl_WriteBMP(std::iostream& out) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(true);
  return writeBmpFile(out, components, false);
}

int GS_PNGImage::gl_WriteBMPWithAlpha(std::iostream& out) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(true);
  return writeBmpFile(out, components, true);
}

int GS_PNGImage::gl_WriteTIFF(std::iostream& out, int option) {
  if (int rc = gl_LoadImageData(false)) return rc;
  prepare8Bit(true);
  return gl_Bmp2Tiff(out, option);
}

int GS_PNGImage::gl_WriteJPEG2K(std::iostream&, int) {
  return unsupportedOutput("a PNG image is not written as JPEG 2000");
}

}  // namespace QXGraphicService_NS
