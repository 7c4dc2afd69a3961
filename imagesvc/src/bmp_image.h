// Windows and OS/2 bitmap: header read at construction, pixels decoded on
// demand (1 to 32 bits per pixel, bit fields, RLE8 and RLE4).
#pragma once
#include <cstdint>
#include <istream>

#include "jpeg_png_output.h"

namespace QXGraphicService_NS {

class GS_BMPImage : public GS_CodecImage {
public:
  GS_BMPImage(std::istream& stream, float dpi);

  int gl_LoadPassThroughData() override;
  int gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) override;
  using GS_RasterImage::gl_ImageConvert;
  int gl_GetColorType() override;
  bool gl_IndicesAreGreys() override;
  int gl_WriteJPEG(std::iostream& out, int quality) override;
  int gl_WriteJPEG2K(std::iostream& out, int quality) override;
  int gl_WriteTIFF(std::iostream& out, int option) override;
  int gl_WritePNG(std::iostream& out) override;
  int gl_WriteBMP(std::iostream& out) override;
  int gl_LoadImageData(bool convert) override;
  bool gl_CanPassThrough() override { return true; }

  bool topDown() const { return m_topDown; }
  uint32_t bmpCompression() const { return m_bmpCompression; }

private:
  bool isOs2() const { return m_infoSize == 12 || m_infoSize == 240; }
  void readHeader();
  bool findAlpha();
  void loadPalette();
  int decode(bool convert);
  void decodeRle(int mode);
  int writeRotated(std::iostream& out, int angle);

  uint32_t m_paletteCount = 0;
  uint32_t m_infoSize = 0;
  uint32_t m_bmpCompression = 0;
  uint32_t m_offBits = 0;
  bool m_topDown = false;
};

}  // namespace QXGraphicService_NS
