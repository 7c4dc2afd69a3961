// GIF image (87a and 89a): the first image's LZW codes re-packed for the PDF
// LZW filter, or decoded to one palette index per pixel.
#pragma once
#include <cstdint>
#include <istream>
#include <vector>

#include "jpeg_png_output.h"

namespace QXGraphicService_NS {

class GS_GIFFImage : public GS_CodecImage {
public:
  GS_GIFFImage(std::istream& stream, float dpi);

  int gl_LoadPassThroughData() override;
  int gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) override;
  using GS_RasterImage::gl_ImageConvert;
  int gl_GetColorType() override;
  int gl_WriteJPEG(std::iostream& out, int quality) override;
  int gl_WriteJPEG2K(std::iostream& out, int quality) override;
  int gl_WriteTIFF(std::iostream& out, int option) override;
  int gl_WritePNG(std::iostream& out) override;
  int gl_WriteBMP(std::iostream& out) override;
  int gl_LoadImageData(bool convert) override;
  bool gl_CanPassThrough() override { return true; }

  int32_t imageCount() const { return m_imageCount; }
  int32_t imageDataPosition() const { return m_imageDataPosition; }

private:
  void readHeader();
  void readColorTable(std::vector<unsigned char>& table, int32_t& count, int packed);
  void loadPalette();
  int decode(bool convert);
  int repack();
  int writeBmpOutput(std::iostream& out, bool keepAlpha);

  int32_t m_imageCount = 0;
  int32_t m_globalCount = 0;
  std::vector<unsigned char> m_globalTable;
  int32_t m_localCount = 0;
  std::vector<unsigned char> m_localTable;
  bool m_useGlobal = true;
  int32_t m_imageDataPosition = 0;
  // Re-packing state.
  int32_t m_codeWidth = 9;
  int32_t m_nextCode = 257;
  uint32_t m_inBits = 0;
  int32_t m_inCount = 0;
  uint32_t m_outBits = 0;
  int32_t m_outCount = 0;
};

}  // namespace QXGraphicService_NS
