// Output steps shared by the JPEG, PNG, BMP and GIF image classes: copying the
// source, bringing decoded data to 8-bit samples, JPEG densities, PNG and BMP
// files of the decoded data.
#pragma once
#include <cstdint>
#include <iosfwd>

#include "imagesvc/gs_raster_image.h"

namespace QXGraphicService_NS {

class GS_CodecImage : public GS_RasterImage {
public:
  using GS_RasterImage::GS_RasterImage;

protected:
  bool outputResolutionSet() const { return m_outResUnit != GS_RES_NONE; }
  // Copies the whole source stream to `out` in 4096-byte blocks; keeps the read position.
  int copySourceTo(std::iostream& out);
  // Grey data to 8 bits (always, or only when its bits differ from the image's
  // bits per component), indexed data to RGB. Returns the component count.
  int prepare8Bit(bool greyWhenBitsDiffer);
  // Density of a JPEG written from decoded data: unit 0 writes none.
  void jpegDensity(int& x, int& y, int& unit) const;
  // Resolution in pixels per metre for PNG and BMP output.
  int pelsPerMetreX() const;
  int pelsPerMetreY() const;
  // Encodes the image data; a failed encode becomes GS_ERR_EXCEPTION.
  int encodeJpegData(std::iostream& out, int quality, int components, int jpegColorSpace, int x, int y,
                     int unit);
  // Replaces samples by their blend on white with the alpha plane.
  void blendAlphaOnWhite(int components, bool roundToNearest);

public:
  struct PngSpec {
    const unsigned char* data = nullptr;  // rows top to bottom, rowBytes apart
    size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colorType = 0;
    const unsigned char* palette = nullptr;  // R, G, B entries
    int paletteCount = 0;
    const unsigned char* trns = nullptr;
    int trnsCount = 0;
    bool interlace = false;
    int memLevel = 0;  // 0 keeps libpng's
    int physX = 0;     // pixels per metre; 0 writes no pHYs
    int physY = 0;
  };

protected:
  // 0, or GS_ERR_EXCEPTION with a message when libpng fails.
  int writePngFile(std::iostream& out, const PngSpec& layout);
  // Plain BMP (an alpha plane blended on white) or 32-bit BMP keeping the alpha plane.
  int writeBmpFile(std::iostream& out, int components, bool keepAlpha);
  // The class does not write this format.
  int unsupportedOutput(const char* what) { return MakeErrCode(GS_ERR_UNSUPPORTED_CONVERSION, what); }
  // The source stream's length, 0 when it cannot be measured.
  int64_t sourceLength();
};

}  // namespace QXGraphicService_NS
