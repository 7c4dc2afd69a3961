// TIFF image: one directory at a time through libtiff over the caller's stream;
// the stored strips passed through, or the pixels decoded.
#pragma once
#include <cstdint>
#include <istream>
#include <string>

#include <tiffio.h>

#include "output_convert.h"

namespace QXGraphicService_NS {

class GS_TIFFImage : public GS_ConvertingImage {
public:
  GS_TIFFImage(std::istream& stream, float dpi);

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
  bool SetDirectory(unsigned index) override;
  unsigned GetNumberOfDirectories() override { return m_dirCount; }

  uint16_t photometric() const { return m_photometric; }
  uint16_t samplesPerPixel() const { return m_samples; }
  uint16_t compressionTag() const { return m_compressionTag; }
  bool passThroughPossible() const { return m_passThroughPossible; }
  unsigned currentDirectory() const { return m_dirIndex; }
  // The last message libtiff gave for this image.
  const std::string& libtiffMessage() const { return m_tiffMessage; }

private:
  // Opens the stream at its start and selects the current directory; the
  // stream position is restored on close.
  class Handle;
  int readHeader(unsigned index);
  void header(TIFF* tif);
  void computePassThrough();
  void readPalette(TIFF* tif);
  int passThrough();
  int decode(bool convert);
  void decodeRgba(TIFF* tif);
  void decodeStrips(TIFF* tif);
  void splitAlpha();
  uint64_t decodedLimit() const;
  void restoreHeaderFacts();
  int prepareForWriter(bool greyTo8);

  uint32_t m_dirCount = 0;
  uint16_t m_dirIndex = 0;
  uint16_t m_photometric = 0;
  uint16_t m_samples = 1;
  uint16_t m_resUnit = RESUNIT_INCH;
  uint16_t m_bitsPerSample = 1;
  uint16_t m_planar = PLANARCONFIG_CONTIG;
  uint16_t m_extraSamples = 0;
  bool m_passThroughPossible = true;
  bool m_tiled = false;
  int32_t m_components = 0;
  bool m_minIsWhite = false;
  bool m_minIsBlack = false;
  uint16_t m_compressionTag = COMPRESSION_NONE;
  uint32_t m_stripCount = 0;
  std::string m_tiffMessage;

  // Header facts that loading and the writers change, as the header step left them.
  struct Facts {
    GS_ColorSpace colorSpace = GS_CS_UNKNOWN;
    int16_t bitsPerComponent = 0;
    uint16_t bitsPerPixel = 0;
    bool zeroIsWhite = false;
  } m_facts;
};

}  // namespace QXGraphicService_NS
