// A raster image whose decoded data the test sets directly, to drive the
// loading frame and the protected operations of the base class.
#pragma once
#include <sstream>
#include <vector>

#include "imagesvc/gs_raster_image.h"

namespace imagesvc_test {

using namespace QXGraphicService_NS;

// Made before the image base, which attaches to the stream.
struct EmptyStream {
  std::istringstream m_empty;
};

class TestImage : private EmptyStream, public GS_RasterImage {
public:
  explicit TestImage(float dpi = 72) : EmptyStream(), GS_RasterImage(m_empty, dpi) {}

  // The image as a decoder would leave it.
  void set(int32_t columns, int32_t rows, GS_ColorSpace cs, int bits, std::vector<unsigned char> data) {
    m_columns = columns;
    m_rows = rows;
    m_colorSpace = cs;
    m_bitsPerComponent = static_cast<int16_t>(bits);
    m_decoded = std::move(data);
    m_decodedBits = bits;
    loadDecoded();
  }
  void setPalette(std::vector<unsigned char> map) {
    m_map = std::move(map);
    m_data.colorMap = m_map;
    m_data.paletteEntryCount = static_cast<uint32_t>(m_map.size() / 3);
  }
  void setAlpha(std::vector<unsigned char> alpha, GS_TransType kind) {
    m_alpha = std::move(alpha);
    m_data.alphaData = m_alpha;
    m_hasTransparencySrc = kind != GS_TRANS_NONE;
    m_transTypeSrc = kind;
  }
  void setZeroIsWhite(bool on) { m_zeroIsWhite = on; }
  bool expandGray(unsigned char* out) const { return expandGrayTo(out); }
  void setBitsPerPixel(int bpp) { m_bitsPerPixel = static_cast<uint16_t>(bpp); }

  int gl_LoadPassThroughData() override { return GS_ERR_MUST_DECODE; }
  int gl_WriteJPEG(std::iostream&, int) override { return GS_ERR_UNSUPPORTED_CONVERSION; }
  int gl_WriteJPEG2K(std::iostream&, int) override { return GS_ERR_UNSUPPORTED_CONVERSION; }
  int gl_WriteTIFF(std::iostream&, int) override { return GS_ERR_UNSUPPORTED_CONVERSION; }
  int gl_WritePNG(std::iostream&) override { return GS_ERR_UNSUPPORTED_CONVERSION; }
  int gl_WriteBMP(std::iostream&) override { return GS_ERR_UNSUPPORTED_CONVERSION; }
  bool gl_CanPassThrough() override { return true; }
  int gl_LoadImageData(bool convert) override {
    return guarded([&] {
      m_data.clear();
      loadDecoded();
      return finishLoad(convert);
    });
  }

  using GS_RasterImage::Alpha2Mask;
  using GS_RasterImage::ConvGrayBits;
  using GS_RasterImage::ConvPaletteBits;
  using GS_RasterImage::ConvertColorSpace;
  using GS_RasterImage::ConvertColorSpaceToGray;
  using GS_RasterImage::InvertImageData;
  using GS_RasterImage::IsGrayScale;
  using GS_RasterImage::MakeRGBFromIndex;
  using GS_RasterImage::checkedPlaneBytes;
  using GS_RasterImage::requireDataPresent;
  using GS_RasterImage::convertAnyBitTo1Bit;
  using GS_RasterImage::getConvertResolutionDPIX;
  using GS_RasterImage::getConvertResolutionDPIY;
  using GS_RasterImage::getConvertResolutionDPMX;
  using GS_RasterImage::getConvertResolutionDPMY;
  using GS_RasterImage::getPixelCompont;
  using GS_RasterImage::proofImageData;
  int tableTarget(int source) const {
    for (const auto& p : m_csTable)
      if (p[0] == source) return p[1];
    return -100;
  }
  int pngFilter() const { return m_pngFilter; }
  int pngLevel() const { return m_pngCompressLevel; }

private:
  void loadDecoded() {
    m_data.imageData = m_decoded;
    m_data.bitsPerComponent = static_cast<uint16_t>(m_decodedBits);
    m_data.colorSpace = m_colorSpace;
    m_data.colorMap = m_map;
    m_data.paletteEntryCount = static_cast<uint32_t>(m_map.size() / 3);
    m_data.alphaData = m_alpha;
  }

  std::vector<unsigned char> m_decoded, m_map, m_alpha;
  int m_decodedBits = 8;
};

}  // namespace imagesvc_test
