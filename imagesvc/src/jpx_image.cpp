#include "jpx_image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "codec_registry.h"
#include "jp2glue/jpx.h"
#include "jpx_image_glue.h"

namespace QXGraphicService_NS {

namespace {

GS_ImageRegistrar registerJpx(GS_JPEG2K_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
  return new (std::nothrow) GS_JPEG2KImage(s, dpi);
});

struct FreeBlock {
  unsigned char* p = nullptr;
  ~FreeBlock() { std::free(p); }
};

}  // namespace

GS_JPEG2KImage::GS_JPEG2KImage(std::istream& stream, float dpi) : GS_ConvertingImage(stream, dpi) {
  m_gtype = GS_JPEG2K_TYPE;
  m_compression = GS_COMP_JPEG2K;
  if (m_error.errCode() != 0) return;
  guarded([&] {
    readHeader();
    return 0;
  });
}

void GS_JPEG2KImage::readHeader() {
  const int64_t saved = m_reader->tell();
  m_reader->seek(0, 0);
  JpxHeaderTD h;
  const int32_t rc = Jpx_ReadHeader(m_stream, &h);
  m_reader->seek(saved, 0);
  if (rc != 0) throw GS_Error(GS_ERR_ICC, rc == kJpxTooLarge ? "image too large" : nullptr);
  m_iccState = h.iccState;
  m_colorSpace = static_cast<GS_ColorSpace>(h.colorSpace);
  m_bitsPerComponent = static_cast<int16_t>(h.bitsPerComponent);
  m_bitsPerPixel = h.bitsPerPixel;
  m_rows = h.height;
  m_columns = h.width;
  m_componentCount = h.components;
  // A fourth component of an RGB image is its alpha.
  if (m_colorSpace == GS_CS_RGB && h.components == 4) {
    m_hasTransparencySrc = true;
    m_transTypeSrc = GS_TRANS_ALPHA;
  }
  if (h.xPelsPerMetre > 0 && h.yPelsPerMetre > 0) {
    m_hdpi = h.xPelsPerMetre / 39.37f;
    m_wdpi = h.yPelsPerMetre / 39.37f;
  }
  updateContentSize();
  m_facts = {m_colorSpace, m_bitsPerComponent, m_bitsPerPixel};
}

int GS_JPEG2KImage::kind() {
  const int64_t saved = m_reader->tell();
  m_reader->seek(0, 0);
  const int k = Jpx_GetKind(m_stream);
  m_reader->seek(saved, 0);
  return k;
}

bool GS_JPEG2KImage::gl_CanPassThrough() {
  try {
    const int k = kind();
    return k == 1 || k == 2 || k == 4;
  } catch (...) {
    return false;
  }
}

int GS_JPEG2KImage::gl_LoadPassThroughData() {
  return guarded([&] {
    m_data.clear();
    bool converts = false;
    for (const auto& pair : m_csTable)
      if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) converts = true;
    if (m_dsArmed || (m_noPassThrough & 16) || m_iccState == 1 || converts)
      return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    const int k = kind();
    if (k != 1 && k != 2 && k != 4) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    const int64_t length = m_reader->length();
    if (length <= 0 || static_cast<uint64_t>(length) > kGS_MaxImageBytes)
      return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
    m_data.imageData.resize(static_cast<size_t>(length));
    const size_t got = m_reader->readAt(m_data.imageData.data(), m_data.imageData.size(), 0);
    if (got != m_data.imageData.size()) {
      m_data.clear();
      return MakeErrCode(GS_ERR_EOF, nullptr);
    }
    m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
    m_data.colorSpace = m_colorSpace;
    m_data.compression = GS_COMP_JPEG2K;
    return 0;
  });
}

int GS_JPEG2KImage::gl_LoadImageData(bool convert) {
  return guarded([&] { return decode(convert); });
}

int GS_JPEG2KImage::decode(bool convert) {
  m_data.clear();
  m_colorSpace = m_facts.colorSpace;
  m_bitsPerComponent = m_facts.bitsPerComponent;
  m_bitsPerPixel = m_facts.bitsPerPixel;
  FreeBlock block;
  int32_t length = 0, colour = 0;
  const int64_t saved = m_reader->tell();
  m_reader->seek(0, 0);
  const int32_t rc = Jpx_Decode(m_stream, &block.p, &length, &colour);
  m_reader->seek(saved, 0);
  if (rc != 0 || length < 0) return MakeErrCode(GS_ERR_JPEG2K_INFO, rc == kJpxTooLarge ? "image too large" : nullptr);
  const size_t comps = m_colorSpace == GS_CS_GRAY ? 1 : m_colorSpace == GS_CS_CMYK ? 4 : 3;
  const size_t pixels = size_t(m_rows) * size_t(m_columns);
  const size_t samples = pixels * comps;
  const size_t size = static_cast<size_t>(length);
  if (m_transTypeSrc == GS_TRANS_ALPHA && comps == 3 && size == pixels * 4) {
    m_data.imageData.resize(samples);
    m_data.alphaData.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
      std::memcpy(&m_data.imageData[i * 3], block.p + i * 4, 3);
      m_data.alphaData[i] = block.p[i * 4 + 3];
    }
    m_data.bitsPerComponent = 8;
  } else if (size == samples * 2 && m_bitsPerComponent == 16) {
    // 16-bit samples come most significant byte first.
    if (m_bpc16Opt) {
      m_data.imageData.resize(size);
      for (size_t i = 0; i < samples; ++i) {  // host order until the caller asks for conversion
        m_data.imageData[2 * i] = block.p[2 * i + 1];
        m_data.imageData[2 * i + 1] = block.p[2 * i];
      }
      m_data.bitsPerComponent = 16;
    } else {
      m_data.imageData.resize(samples);
      for (size_t i = 0; i < samples; ++i) m_data.imageData[i] = block.p[2 * i];
      m_data.bitsPerComponent = 8;
    }
  } else if (size == samples) {
    m_data.imageData.assign(block.p, block.p + size);
    m_data.bitsPerComponent = 8;  // deeper samples arrive scaled to bytes
  } else {
    return MakeErrCode(GS_ERR_JPEG2K_INFO, "unsupported sample layout");
  }
  if (!m_bpc16Opt && m_bitsPerComponent == 16) m_bitsPerComponent = 8;
  if (m_data.bitsPerComponent == 8 && m_bitsPerComponent > 8) m_bitsPerComponent = 8;
  m_bitsPerPixel = static_cast<uint16_t>(comps * m_data.bitsPerComponent);
  m_data.colorSpace = m_colorSpace;
  m_data.compression = GS_COMP_NONE;
  const int result = finishLoad(convert);
  if (convert && m_data.bitsPerComponent == 16)
    for (size_t i = 0; i + 1 < m_data.imageData.size(); i += 2) std::swap(m_data.imageData[i], m_data.imageData[i + 1]);
  m_dsArmed = false;
  return result == 0 ? 0 : MakeErrCode(result, nullptr);
}

int GS_JPEG2KImage::gl_GetColorProfileData(CPBlockTD& block) {
  block.data = nullptr;
  block.size = 0;
  if (m_iccState == 0 || m_iccState == 1) return 0;
  return guarded([&] {
    const int64_t saved = m_reader->tell();
    m_reader->seek(0, 0);
    FreeBlock profile;
    int32_t length = 0;
    const int32_t rc = Jpx_GetIccProfile(m_stream, &profile.p, &length);
    m_reader->seek(saved, 0);
    if (rc != 0) return MakeErrCode(GS_ERR_ICC, nullptr);
    if (profile.p && length > 0 && IsValidProfile(profile.p)) {
      block.data = new unsigned char[static_cast<size_t>(length)];
      std::memcpy(block.data, profile.p, static_cast<size_t>(length));
      block.size = length;
    }
    return 0;
  });
}

int GS_JPEG2KImage::gl_GetColorType() {
  if (m_bitsPerComponent == 1) return GS_CT_BILEVEL;
  return m_colorSpace == GS_CS_GRAY ? GS_CT_GRAY : GS_CT_COLOR;
}

int GS_JPEG2KImage::toRgb() {
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_LAB || cs == GS_CS_YCCK) {
    if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
  }
  return 0;
}

int GS_JPEG2KImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  return guarded([&] {
    switch (type) {
      case JPEG2K2BMP: return gl_WriteBMP(out);
      case JPEG2K2JPEG: return gl_WriteJPEG(out, quality);
      case JPEG2K2PNG: return gl_WritePNG(out);
      case JPEG2K2TIFF: return gl_WriteTIFF(out, quality);
      default: return unsupportedOutput("not a conversion of a JPEG 2000 image");
    }
  });
}

int GS_JPEG2KImage::gl_WritePNG(std::iostream& out) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    if (int rc = toRgb()) return rc;
    return writeDecodedPng(out);
  });
}

int GS_JPEG2KImage::gl_WriteJPEG(std::iostream& out, int quality) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    if (m_data.colorSpace == GS_CS_LAB) {
      if (int rc = ConvertColorSpace(GS_CS_LAB, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
    }
    samplesTo8Bit();
    const GS_ColorSpace cs = m_data.colorSpace;
    if ((cs == GS_CS_CMYK || cs == GS_CS_YCCK) && !m_zeroIsWhite) InvertImageData();
    const int components = prepare8Bit(false);
    const int jcs = cs == GS_CS_GRAY ? 1 : cs == GS_CS_CMYK ? 4 : cs == GS_CS_YCBCR ? 3 : cs == GS_CS_YCCK ? 5 : 2;
    int x, y, unit;
    jpegDensity(x, y, unit);
    return encodeJpegData(out, quality, components, jcs, x, y, unit);
  });
}

int GS_JPEG2KImage::gl_WriteTIFF(std::iostream& out, int option) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    if (int rc = toRgb()) return rc;
    return gl_Bmp2Tiff(out, option);
  });
}

int GS_JPEG2KImage::gl_WriteBMP(std::iostream& out) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    if (int rc = toRgb()) return rc;
    samplesTo8Bit();
    return writeBmpFile(out, m_data.colorSpace == GS_CS_RGB ? 3 : 1, false);
  });
}

int GS_JPEG2KImage::gl_WriteJPEG2K(std::iostream&, int) {
  return unsupportedOutput("a JPEG 2000 image is not written as JPEG 2000");
}

}  // namespace QXGraphicService_NS
