#include "jpeg_png_output.h"

#include <csetjmp>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "imagesvc/gs_bmp_builder.h"
#include "jpegglue/jpeg_glue.h"
#include "memstream/stream_io.h"
#include "png_io.h"

namespace QXGraphicService_NS {

int GS_CodecImage::copySourceTo(std::iostream& out) {
  int64_t saved = m_reader->tell();
  m_reader->seek(0, 0);
  char block[4096];
  for (;;) {
    size_t n = m_reader->read(block, 1, sizeof block);
    if (n == 0) break;
    if (Pdf_WriteBlock(block, 1, n, &out) != n) {
      m_reader->seek(saved, 0);
      throw GS_Error(GS_ERR_EXCEPTION, "cannot write the output");
    }
    if (n < sizeof block) break;
  }
  m_reader->seek(saved, 0);
  return 0;
}

int GS_CodecImage::prepare8Bit(bool greyWhenBitsDiffer) {
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_GRAY) {
    if (m_data.bitsPerComponent < 8 && (!greyWhenBitsDiffer || m_data.bitsPerComponent != m_bitsPerComponent))
      ConvGrayBits(8);
    if (m_data.bitsPerComponent == 8) return 1;
  } else if (cs == GS_CS_INDEXED) {
    MakeRGBFromIndex();
    m_data.colorSpace = GS_CS_RGB;
    m_data.bitsPerComponent = 8;
    return 3;
  }
  if (m_rows <= 0 || m_columns <= 0) return 0;
  return static_cast<int>(m_data.imageData.size() / size_t(m_columns) / size_t(m_rows));
}

void GS_CodecImage::jpegDensity(int& x, int& y, int& unit) const {
  if (!outputResolutionSet()) {
    unit = 1;
    x = static_cast<int>(m_hdpi);
    y = static_cast<int>(m_wdpi);
    return;
  }
  switch (m_outResUnit) {
    case GS_RES_INCH: unit = 1; x = m_outResX; y = m_outResY; break;
    case GS_RES_CENTIMETRE: unit = 2; x = m_outResX; y = m_outResY; break;
    case GS_RES_METRE:
      unit = 1;
      x = static_cast<int>(int64_t(m_outResX) * 254 / 10000);
      y = static_cast<int>(int64_t(m_outResY) * 254 / 10000);
      break;
    default: unit = 0; x = y = 0; return;
  }
  if (x <= 0) x = static_cast<int>(m_hdpi);
  if (y <= 0) y = static_cast<int>(m_wdpi);
}

namespace {
int toPelsPerMetre(int value, GS_ResolutionUnit unit, bool set, float own) {
  int v = 0;
  if (!set) {
    v = static_cast<int>(own * 10000 / 254);
  } else {
    switch (unit) {
      case GS_RES_INCH: v = static_cast<int>(int64_t(value) * 10000 / 254); break;
      case GS_RES_CENTIMETRE: v = value * 100; break;
      case GS_RES_METRE: v = value; break;
      default: v = 0; break;
    }
  }
  if (v < 1) v = static_cast<int>(own * 10000 / 254);
  return v;
}
}  // namespace

int GS_CodecImage::pelsPerMetreX() const {
  return toPelsPerMetre(m_outResX, m_outResUnit, outputResolutionSet(), m_hdpi);
}
int GS_CodecImage::pelsPerMetreY() const {
  return toPelsPerMetre(m_outResY, m_outResUnit, outputResolutionSet(), m_wdpi);
}

int GS_CodecImage::encodeJpegData(std::iostream& out, int quality, int components, int jpegColorSpace, int x,
                                  int y, int unit) {
  if (components < 1 || components > 4 || m_data.imageData.size() < size_t(m_columns) * size_t(m_rows) * size_t(components))
    return MakeErrCode(GS_ERR_EXCEPTION, "no image data to encode");
  if (Jpg_EncodeImage(m_data.imageData.data(), m_columns, m_rows, components, jpegColorSpace, quality, &out, x, y,
                      unit, m_jpegProgressive ? 1 : 0) != 0)
    return MakeErrCode(GS_ERR_EXCEPTION, "JPEG encoding failed");
  return 0;
}

void GS_CodecImage::blendAlphaOnWhite(int components, bool roundToNearest) {
  const auto& alpha = m_data.alphaData;
  if (alpha.empty() || components <= 0) return;
  std::vector<unsigned char> out(m_data.imageData);
  const size_t pixels = std::min(alpha.size(), out.size() / size_t(components));
  for (size_t i = 0; i < pixels; ++i) {
    const double a = alpha[i] / 255.0;
    for (int c = 0; c < components; ++c) {
      unsigned char& s = out[i * components + c];
      double v = (1 - a) * 255 + s * a;
      s = static_cast<unsigned char>(roundToNearest ? v + 0.5 : v);
    }
  }
  m_data.imageData.swap(out);
}

namespace {
// No object with a destructor may live here: libpng errors jump out of it.
int runPngWrite(png_structp png, png_infop info, const GS_CodecImage::PngSpec& s, png_bytepp rows,
                png_color* plte, int level, int filter) {
  if (setjmp(png_jmpbuf(png))) return 1;
  png_set_compression_level(png, level);
  if (filter != 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
  if (s.memLevel > 0) png_set_compression_mem_level(png, s.memLevel);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
               s.colorType, s.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (plte && s.paletteCount > 0) png_set_PLTE(png, info, plte, s.paletteCount);
  if (s.trns && s.trnsCount > 0) png_set_tRNS(png, info, s.trns, s.trnsCount, nullptr);
  if (s.physX > 0 && s.physY > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(s.physX), static_cast<png_uint_32>(s.physY), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (s.interlace) png_set_interlace_handling(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return 0;
}
}  // namespace

int GS_CodecImage::writePngFile(std::iostream& out, const PngSpec& layout) {
  if (layout.width <= 0 || layout.height <= 0 || !layout.data) return MakeErrCode(GS_ERR_EXCEPTION, "no image data");
  std::vector<png_bytep> rows(static_cast<size_t>(layout.height));
  std::vector<png_color> plte;
  if (layout.palette && layout.paletteCount > 0) {
    plte.resize(static_cast<size_t>(layout.paletteCount));
    for (int i = 0; i < layout.paletteCount; ++i)
      plte[i] = {layout.palette[3 * i], layout.palette[3 * i + 1], layout.palette[3 * i + 2]};
  }
  for (int y = 0; y < layout.height; ++y) rows[y] = const_cast<png_bytep>(layout.data + size_t(y) * layout.rowBytes);
  png_structp png = PngCreateWrite();
  if (!png) return MakeErrCode(GS_ERR_EXCEPTION, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return MakeErrCode(GS_ERR_EXCEPTION, nullptr);
  }
  PngSetWriteStream(png, &out);
  // A PNG filter byte of 248 asks for every filter.
  int rc = runPngWrite(png, info, layout, rows.data(), plte.empty() ? nullptr : plte.data(), m_pngCompressLevel, m_pngFilter);
  png_destroy_write_struct(&png, &info);
  if (rc != 0) return MakeErrCode(GS_ERR_EXCEPTION, "PNG encoding failed");
  return 0;
}

int GS_CodecImage::writeBmpFile(std::iostream& out, int components, bool keepAlpha) {
  unsigned char* file = nullptr;
  const unsigned char* alpha = m_data.alphaData.empty() ? nullptr : m_data.alphaData.data();
  int32_t size;
  if (keepAlpha && alpha)
    size = GS_BuildBmpWithAlpha(m_data.imageData.data(), alpha, m_columns, m_rows, pelsPerMetreX(), pelsPerMetreY(),
                                components, &file);
  else
    size = GS_BuildBmp(m_data.imageData.data(), static_cast<int32_t>(m_data.imageData.size()), alpha,
                       m_data.bitsPerComponent, m_columns, m_rows, pelsPerMetreX(), pelsPerMetreY(), components,
                       &file);
  if (size == -2) return MakeErrCode(GS_ERR_MEMORY, nullptr);
  if (size <= 0 || !file) {
    std::free(file);
    return MakeErrCode(GS_ERR_EXCEPTION, "no BMP could be built from the data");
  }
  size_t written = Pdf_WriteBlock(file, 1, static_cast<size_t>(size), &out);
  std::free(file);
  if (written != static_cast<size_t>(size)) return MakeErrCode(GS_ERR_EXCEPTION, "cannot write the output");
  return 0;
}

int64_t GS_CodecImage::sourceLength() {
  try {
    return m_reader->length();
  } catch (const GS_Error&) {
    return 0;
  }
}

}  // namespace QXGraphicService_NS
