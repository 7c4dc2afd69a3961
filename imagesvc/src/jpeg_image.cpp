#include "jpeg_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codec_registry.h"
#include "jpegglue/jpeg_glue.h"
#include "image_fail.h"

namespace QXGraphicService_NS {

namespace {

constexpr int kEndOfStream = 256;
// A complete JPEG spends at least a fraction of a bit on every 8x8 block; a
// header that claims far more pixels than its data could carry is refused
// before anything is allocated.
constexpr int64_t kMaxPixelsPerByte = 32768;

[[noreturn]] void failNumber(int code, const char* format, int value) {
  char text[80];
  std::snprintf(text, sizeof text, format, value);
  throw GS_Error(code, text);
}

GS_ColorSpace fromJpegColorSpace(int cs) {
  switch (cs) {
    case 1: return GS_CS_GRAY;
    case 2: return GS_CS_RGB;
    case 3: return GS_CS_YCBCR;
    case 4: return GS_CS_CMYK;
    case 5: return GS_CS_YCCK;
    default: return GS_CS_UNKNOWN;
  }
}

// The decoded samples' vector, and whether three-sample pixels get room for a fourth.
struct DecodeTarget {
  std::vector<unsigned char>* data;
  bool widen;
};

unsigned char* vectorAllocator(size_t bytes, void* context) {
  const auto* target = static_cast<const DecodeTarget*>(context);
  try {
    if (target->widen && bytes % 3 == 0) target->data->reserve(bytes / 3 * 4);
    target->data->resize(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return target->data->data();
}

GS_ImageRegistrar registerJpeg(GS_JPEG_TYPE,
                               [](std::istream& s, float dpi) -> GS_RasterImage* {
                                 return new (std::nothrow) GS_JPEGImage(s, dpi);
                               });

}  // namespace

GS_JPEGImage::GS_JPEGImage(std::istream& stream, float dpi) : GS_CodecImage(stream, dpi) {
  m_gtype = GS_JPEG_TYPE;
  if (errCode() != 0) return;
  guarded([this] {
    readHeader();
    return 0;
  });
}

// The next marker code: FF 00 pairs are data, runs of FF are fill; kEndOfStream at the end.
int GS_JPEGImage::nextMarker() {
  for (;;) {
    int c;
    do {
      c = m_reader->getByte(true);
      if (c < 0) return kEndOfStream;
    } while (c != 0xFF);
    do {
      c = m_reader->getByte(true);
      if (c < 0) return kEndOfStream;
    } while (c == 0xFF);
    if (c != 0) return c;
  }
}

void GS_JPEGImage::readHeader() {
  // Start of image: the first FF D8, wherever it lies.
  for (;;) {
    int c;
    do {
      c = m_reader->getByte(true);
      if (c < 0) fail(GS_ERR_EOF);
    } while (c != 0xFF);
    do {
      c = m_reader->getByte(true);
    } while (c == 0xFF);
    if (c < 0) fail(GS_ERR_EOF);
    int64_t pos = m_reader->tell();
    if (c == 0xD8) {
      m_soiOffset = static_cast<int32_t>(pos - 2);
      m_reader->seek(m_soiOffset, 0);
      break;
    }
  }

  int precision = 0, rows = 0, columns = 0, components = 0;
  double resX = 0, resY = 0;
  bool frameSeen = false;
  while (!frameSeen) {
    const int marker = nextMarker();
    switch (marker) {
      case 0x01:
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7: case 0xD8:
        continue;
      case 0xD9:
        break;
      case 0xC0: case 0xC1: case 0xC2: case 0xCA:
        m_reader->readU16BE();
        precision = m_reader->getByte(false);
        rows = m_reader->readU16BE();
        columns = m_reader->readU16BE();
        components = m_reader->getByte(false);
        frameSeen = true;
        continue;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        fail(GS_ERR_JPEG_UNSUPPORTED, "unsupported SOF");
      case 0xE0:
      case 0xE8: {
        const int length = m_reader->readU16BE();
        const int payload = length > 2 ? length - 2 : 0;
        unsigned char p[255] = {};
        const int keep = payload < 255 ? payload : 255;
        m_reader->readExact(p, static_cast<size_t>(keep));
        if (payload > keep) m_reader->seek(payload - keep, 1);
        if (marker == 0xE0 && length >= 14 && std::memcmp(p, "JFIF", 4) == 0) {
          const int units = p[7];
          const int x = (p[8] << 8) | p[9];
          if (x != 0) {
            // The X density serves both directions.
            resX = resY = units == 1 ? x : units == 2 ? x * 2.54 : 0;
          }
        } else if (marker == 0xE8 && length >= 32 && std::memcmp(p, "SPIFF", 5) == 0) {
          auto be32 = [&](int at) {
            return (uint32_t(p[at]) << 24) | (uint32_t(p[at + 1]) << 16) | (uint32_t(p[at + 2]) << 8) | p[at + 3];
          };
          const int units = p[21];
          const uint32_t v = be32(22), h = be32(26);
          if (v != 0 && h != 0) {
            const double scale = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
            resX = h * scale;
            resY = v * scale;
          }
        }
        continue;
      }
      case kEndOfStream:
        fail(GS_ERR_EOF);
      default: {
        const int length = m_reader->readU16BE();
        if (length > 2) m_reader->seek(length - 2, 1);
        continue;
      }
    }
    break;  // end of image
  }

  // The frame's own facts are checked before libjpeg is asked, so that its
  // refusal of an unusual frame does not hide the reason.
  if (frameSeen) {
    if (rows <= 0 || columns <= 0) fail(GS_ERR_JPEG_UNSUPPORTED, "rows or columns is 0");
    if (precision != 8) failNumber(GS_ERR_JPEG_UNSUPPORTED, "unsupported bits per component %d", precision);
  }

  // libjpeg's view of the colour spaces.
  int fileCs = 0, outCs = 0;
  const int64_t saved = m_reader->tell();
  m_reader->seek(m_soiOffset, 0);
  Jpg_GetColorSpaces(m_stream, &fileCs, &outCs);
  m_reader->seek(saved, 0);
  if (fileCs == 0 || outCs == 0) {
    // Unknown to libjpeg: the failure shows when the pixels are loaded.
    m_colorSpace = GS_CS_UNKNOWN;
    m_bitsPerPixel = 0;
    m_rows = rows;
    m_columns = columns;
    m_contentWidth = m_contentHeight = 0;
    return;
  }
  if (rows <= 0 || columns <= 0) fail(GS_ERR_JPEG_UNSUPPORTED, "rows or columns is 0");
  m_rows = rows;
  m_columns = columns;
  m_bitsPerComponent = 8;
  m_components = components;
  switch (components) {
    case 1: m_colorSpace = GS_CS_GRAY; break;
    case 3:
      m_colorSpace = fileCs == 2 ? GS_CS_RGB : fileCs == 3 ? GS_CS_YCBCR : GS_CS_UNKNOWN;
      break;
    case 4:
      m_colorSpace = fileCs == 4 ? GS_CS_CMYK : fileCs == 5 ? GS_CS_YCCK : GS_CS_UNKNOWN;
      // Four-component JPEG data is taken to be stored inverted.
      m_zeroIsWhite = true;
      break;
    default: failNumber(GS_ERR_JPEG_UNSUPPORTED, "unsupported components %d", components);
  }
  if (resX > 0 && resY > 0) {
    m_hdpi = static_cast<float>(resX);
    m_wdpi = static_cast<float>(resY);
  }
  m_compression = GS_COMP_JPEG;
  m_bitsPerPixel = static_cast<uint16_t>(components * 8);
  updateContentSize();
  m_fileColorSpace = m_colorSpace;
  m_fileZeroIsWhite = m_zeroIsWhite;
}

void GS_JPEGImage::restoreHeaderFacts() {
  if (m_fileColorSpace == GS_CS_UNKNOWN) return;
  m_colorSpace = m_fileColorSpace;
  m_zeroIsWhite = m_fileZeroIsWhite;
}

int GS_JPEGImage::gl_LoadPassThroughData() {
  return guarded([this] {
    m_data.clear();
    restoreHeaderFacts();
    if (m_dsArmed || (m_noPassThrough & 8)) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    for (const auto& pair : m_csTable)
      if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    const int64_t length = m_reader->length();
    const int64_t size = length - m_soiOffset;
    if (size <= 0) return MakeErrCode(GS_ERR_EOF, nullptr);
    if (static_cast<uint64_t>(size) > kGS_MaxImageBytes) return MakeErrCode(GS_ERR_MEMORY, nullptr);
    m_data.imageData.assign(static_cast<size_t>(size), 0);
    m_reader->readAt(m_data.imageData.data(), static_cast<size_t>(size), m_soiOffset);
    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.colorSpace = m_colorSpace;
    m_data.compression = GS_COMP_JPEG;
    return 0;
  });
}

int GS_JPEGImage::decode(bool convert) {
  m_data.clear();
  restoreHeaderFacts();
  const int64_t present = sourceLength() - m_soiOffset;
  if (m_rows > 0 && m_columns > 0 && int64_t(m_rows) * m_columns > present * kMaxPixelsPerByte)
    return MakeErrCode(GS_ERR_JPEG_INVALID, "image larger than its data");
  const int64_t saved = m_reader->tell();
  m_reader->seek(m_soiOffset, 0);
  int outCs = 0, quality = 0;
  size_t size = 0;
  // Only three components decode to three-sample (RGB) pixels; grey and CMYK ones get no room.
  DecodeTarget target{&m_data.imageData, wideningRoomOpt() && m_components == 3};
  const int rc = Jpg_DecodeInto(m_stream, vectorAllocator, &target, &outCs, &size, &quality);
  m_reader->seek(saved, 0);
  if (rc != 0) {
    m_data.imageData.clear();
    return MakeErrCode(GS_ERR_JPEG_UNSUPPORTED, "cannot convert to RGB");
  }
  // libjpeg hands out RGB for YCbCr data and CMYK for YCCK data: from here on the image is
  // what its data are, so that no conversion takes them for the file's colour space again.
  const GS_ColorSpace dataCs = fromJpegColorSpace(outCs);
  if (dataCs != GS_CS_UNKNOWN) {
    m_colorSpace = dataCs;
    m_data.colorSpace = dataCs;
    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.compression = GS_COMP_NONE;
  }
  return finishLoad(convert);
}

int GS_JPEGImage::gl_LoadImageData(bool convert) {
  return guarded([&] { return decode(convert); });
}

int GS_JPEGImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  return guarded([&] {
    switch (type) {
      case JPEG2BMP: return gl_WriteBMP(out);
      case JPEG2JPEG: return gl_WriteJPEG(out, quality);
      case JPEG2TIFF: return gl_WriteTIFF(out, quality);
      default: return unsupportedOutput("not a conversion of a JPEG image");
    }
  });
}

int GS_JPEGImage::gl_GetColorProfileData(CPBlockTD& block) {
  block.data = nullptr;
  block.size = 0;
  return guarded([&] {
    const int64_t saved = m_reader->tell();
    m_reader->seek(m_soiOffset, 0);
    char* profile = nullptr;
    int size = 0;
    const int rc = Jpg_ReadColorProfile(m_stream, &profile, &size);
    m_reader->seek(saved, 0);
    bool outOfMemory = false;
    if (profile && size > 0 && IsValidProfile(reinterpret_cast<unsigned char*>(profile))) {
      block.data = new (std::nothrow) unsigned char[static_cast<size_t>(size)];
      if (block.data) {
        std::memcpy(block.data, profile, static_cast<size_t>(size));
        block.size = size;
      } else {
        outOfMemory = true;
      }
    }
    std::free(profile);
    return outOfMemory ? MakeErrCode(GS_ERR_MEMORY, nullptr) : rc;
  });
}

int GS_JPEGImage::gl_GetQuality() {
  try {
    const int64_t saved = m_reader->tell();
    m_reader->seek(m_soiOffset, 0);
    int quality = 0;
    const int rc = Jpg_GetQuality(m_stream, &quality);
    m_reader->seek(saved, 0);
    return rc == 0 ? quality : 0;
  } catch (...) {
    return 0;
  }
}

int GS_JPEGImage::gl_GetColorType() {
  if (m_bitsPerComponent == 1) return GS_CT_BILEVEL;
  return m_colorSpace == GS_CS_GRAY ? GS_CT_GRAY : GS_CT_COLOR;
}

int GS_JPEGImage::gl_WriteJPEG(std::iostream& out, int quality) {
  if (!m_dsArmed && !outputResolutionSet()) return copySourceTo(out);
  if (int rc = gl_LoadImageData(false)) return rc;
  const int components = prepare8Bit(false);
  const GS_ColorSpace cs = m_data.colorSpace;
  if ((cs == GS_CS_CMYK || cs == GS_CS_YCCK) && !m_zeroIsWhite) InvertImageData();
  int jcs;
  switch (cs) {
    case GS_CS_GRAY: jcs = 1; break;
    case GS_CS_YCBCR: jcs = 3; break;
    case GS_CS_CMYK: jcs = 4; break;
    case GS_CS_YCCK: jcs = 5; break;
    default: jcs = 2; break;
  }
  int x, y, unit;
  jpegDensity(x, y, unit);
  return encodeJpegData(out, quality, components, jcs, x, y, unit);
}

int GS_JPEGImage::gl_WriteBMP(std::iostream& out) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_YCCK) {
    if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
  }
  const int components = prepare8Bit(false);
  return writeBmpFile(out, components, false);
}

int GS_JPEGImage::gl_WriteTIFF(std::iostream& out, int option) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_YCCK) {
    if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
  }
  prepare8Bit(false);
  return gl_Bmp2Tiff(out, option);
}

int GS_JPEGImage::gl_WriteJPEG2K(std::iostream&, int) {
  return unsupportedOutput("a JPEG image is not written as JPEG 2000");
}

int GS_JPEGImage::gl_WritePNG(std::iostream&) { return unsupportedOutput("a JPEG image is not written as PNG"); }

}  // namespace QXGraphicService_NS
