// JPEG 2000 image: a JP2 file or a bare code stream, passed through as stored
// or decoded through the JPEG 2000 glue.
#pragma once
#include <cstdint>
#include <istream>

#include "output_convert.h"

namespace QXGraphicService_NS {

class GS_JPEG2KImage : public GS_ConvertingImage {
public:
  GS_JPEG2KImage(std::istream& stream, float dpi);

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
  int gl_LoadImageData(bool convert) override;
  bool gl_CanPassThrough() override;

  int32_t components() const { return m_componentCount; }
  // 0 no ICC profile, 1 a profile that cannot be used, 2 a usable profile.
  int32_t iccState() const { return m_iccState; }

private:
  void readHeader();
  int decode(bool convert);
  int toRgb();
  int kind();

  int32_t m_componentCount = 0;
  int32_t m_iccState = 0;
  struct Facts {
    GS_ColorSpace colorSpace = GS_CS_UNKNOWN;
    int16_t bitsPerComponent = 0;
    uint16_t bitsPerPixel = 0;
  } m_facts;
};

}  // namespace QXGraphicService_NS
