// The resampler of the down-sampling step: one plane described by
// GSMP_SRC_IMGDATA is resampled into GSMP_DST_IMGDATA.
#pragma once
#include <cstdint>
#include <vector>

#include "imagesvc/gs_types.h"

namespace QXGraphicService_NS {

struct GSMP_Pixel {
  float c[4] = {0, 0, 0, 0};
  int count = 0;  // components
  int bits = 0;   // per component
};

class GSMP_ColorImage {
public:
  GSMP_ColorImage(const GSMP_SRC_IMGDATA& src, GSMP_DST_IMGDATA& dst);
  virtual ~GSMP_ColorImage();

  // False when the request is refused (bad source, or no reduction).
  bool validate() const;
  // Fills dst.data, which must hold the output size.
  void resample(GSMP_SAMPLINGTYPE method);

  virtual GSMP_Pixel readPixel(int column, int row) const;
  virtual void writePixel(int column, int row, const GSMP_Pixel& value);
  // The components and depth of every pixel of the plane.
  virtual GSMP_Pixel pixelShape() const;
  // A whole row's components (`count` a pixel), as readPixel gives them one by one.
  virtual void readRow(int row, int count, float* out) const;

protected:
  GSMP_Pixel readRaw(int column, int row) const;
  void writeRaw(int column, int row, const uint32_t* values, int count);

  GSMP_SRC_IMGDATA m_src;
  GSMP_DST_IMGDATA& m_dst;
  int m_outWidth = 0;
  int m_outHeight = 0;
};

class GSMP_PaletteImage : public GSMP_ColorImage {
public:
  using GSMP_ColorImage::GSMP_ColorImage;
  GSMP_Pixel readPixel(int column, int row) const override;
  void writePixel(int column, int row, const GSMP_Pixel& value) override;
  GSMP_Pixel pixelShape() const override;
  void readRow(int row, int count, float* out) const override;

private:
  mutable std::vector<float> m_colours;  // by index, for readRow
  bool m_cached = false;
  uint32_t m_lastColour[4] = {};
  uint32_t m_lastIndex = 0;
};

}  // namespace QXGraphicService_NS
