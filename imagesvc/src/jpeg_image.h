// JPEG image: header facts from the marker segments, the stored file passed
// through unchanged, or the pixels decoded through the codec glue.
#pragma once
#include <cstdint>
#include <istream>

#include "jpeg_png_output.h"

namespace QXGraphicService_NS {

class GS_JPEGImage : public GS_CodecImage {
public:
  GS_JPEGImage(std::istream& stream, float dpi);

  int gl_LoadPassThroughData() override;
  int gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) override;
  using GS_RasterImage::gl_ImageConvert;
  int gl_GetColorProfileData(CPBlockTD& block) override;
  int gl_GetQuality() override;
  int gl_GetColorType() override;
  int gl_WriteJPEG(std::iostream& out, int quality) override;
  int gl_WriteJPEG2K(std::iostream& out, int quality) override;
  int gl_WriteTIFF(std::iostream& out, int option) override;
  int gl_WritePNG(std::iostream& out) override;
  int gl_WriteBMP(std::iostream& out) override;
  int gl_LoadImageData(bool convert) override;
  bool gl_CanPassThrough() override { return true; }

  int32_t startOfImage() const { return m_soiOffset; }
  int32_t components() const { return m_components; }

private:
  void readHeader();
  int nextMarker();
  int decode(bool convert);
  // Back to the file's colour space and sample sense, which a load changes to its data's.
  void restoreHeaderFacts();

  int32_t m_soiOffset = 0;
  int32_t m_components = 0;
  GS_ColorSpace m_fileColorSpace = GS_CS_UNKNOWN;
  bool m_fileZeroIsWhite = false;
};

}  // namespace QXGraphicService_NS
