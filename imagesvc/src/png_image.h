// PNG image: header chunks read through libpng; the IDAT data passed through
// as one zlib stream, or the pixels decoded with palette, transparency and
// 16-bit samples.
#pragma once
#include <cstdint>
#include <istream>
#include <vector>

#include <png.h>

#include "jpeg_png_output.h"

namespace QXGraphicService_NS {

class GS_PNGImage : public GS_CodecImage {
public:
  GS_PNGImage(std::istream& stream, float dpi);

  int gl_LoadPassThroughData() override;
  int gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) override;
  using GS_RasterImage::gl_ImageConvert;
  int gl_GetColorProfileData(CPBlockTD& block) override;
  int gl_GetColorType() override;
  int gl_WriteJPEG(std::iostream& out, int quality) override;
  int gl_WriteJPEG2K(std::iostream& out, int quality) override;
  int gl_WriteTIFF(std::iostream& out, int option) override;
  int gl_WritePNG(std::iostream& out) override;
  int gl_WriteBMP(std::iostream& out) override;
  virtual int gl_WriteBMPWithAlpha(std::iostream& out);
  int gl_LoadImageData(bool convert) override;
  bool gl_CanPassThrough() override { return true; }

  int bitDepth() const { return m_bitDepth; }
  int colorType() const { return m_pngColorType; }
  int32_t firstIdatPosition() const { return m_idatPosition; }
  const std::vector<unsigned char>& alphaTable() const { return m_alphaTable; }

private:
  void readHeader();
  int decode();
  void buildAlphaFromTable();
  void buildAlphaFromColor();

  uint16_t m_bitDepth = 0;
  uint16_t m_pngColorType = 0;
  int32_t m_components = 0;
  int32_t m_paletteCount = 0;
  std::vector<unsigned char> m_palette;  // R, G, B
  int32_t m_idatPosition = 0;
  std::vector<unsigned char> m_alphaTable;  // 256 entries when tRNS is not a plain range
  std::vector<unsigned char> m_icc;
  // The tRNS chunk as stored: palette alphas, or the transparent colour.
  std::vector<unsigned char> m_trnsAlpha;
  png_color_16 m_trnsColor{};
};

}  // namespace QXGraphicService_NS
