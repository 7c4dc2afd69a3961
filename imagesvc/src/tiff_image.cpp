#include "tiff_image.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "codec_registry.h"
#include "filters/filters.h"
#include "memstream/stream_io.h"
#include "tiff_stream.h"

namespace QXGraphicService_NS {

namespace {

GS_ImageRegistrar registerTiff(GS_TIFF_TYPE, [](std::istream& s, float dpi) -> GS_RasterImage* {
  return new (std::nothrow) GS_TIFFImage(s, dpi);
});

bool acceptedCompression(uint16_t c) {
  switch (c) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 32771: case 32773: case 32946: case 34676:
    case 34677:
      return true;
    default:
      return false;
  }
}

bool acceptedPhotometric(uint16_t p) {
  switch (p) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 8: case 32845: return true;
    default: return false;
  }
}

bool isCcitt(uint16_t c) { return c == 2 || c == 3 || c == 4 || c == 32771; }

unsigned char reverseBits(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// libtiff over the image's stream, with the current directory selected.
class GS_TIFFImage::Handle {
public:
  Handle(GS_TIFFImage& image, int dirCode = GS_ERR_TIFF_INVALID) : m_image(image) {
    m_saved = image.m_reader->tell();
    image.m_reader->seek(0, 0);
    m_tif = Tif_OpenInputStream(image.m_stream, "r", &image.m_tiffMessage);
    image.m_reader->seek(m_saved, 0);
    if (!m_tif) throw GS_Error(GS_ERR_NO_STREAM, nullptr);
    if (!IMAGESVC_TIFF(TIFFSetDirectory)(m_tif, image.m_dirIndex)) {
      IMAGESVC_TIFF(TIFFClose)(m_tif);
      m_tif = nullptr;
      image.m_reader->seek(m_saved, 0);
      throw GS_Error(dirCode, nullptr);
    }
  }
  ~Handle() {
    if (m_tif) IMAGESVC_TIFF(TIFFClose)(m_tif);
    m_image.m_reader->seek(m_saved, 0);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  TIFF* get() const { return m_tif; }

private:
  GS_TIFFImage& m_image;
  TIFF* m_tif = nullptr;
  int64_t m_saved = 0;
};

GS_TIFFImage::GS_TIFFImage(std::istream& stream, float dpi) : GS_ConvertingImage(stream, dpi) {
  m_gtype = GS_TIFF_TYPE;
  if (m_error.errCode() != 0) return;
  readHeader(0);
}

int GS_TIFFImage::readHeader(unsigned index) {
  try {
    m_dirIndex = static_cast<uint16_t>(index);
    Handle h(*this);
    header(h.get());
    return 0;
  } catch (const GS_Error& e) {
    return MakeErrCode(e.errCode(), e.addMessage());
  } catch (...) {
    return MakeErrCode(GS_ERR_LIBTIFF, m_tiffMessage.empty() ? nullptr : m_tiffMessage.c_str());
  }
}

void GS_TIFFImage::header(TIFF* tif) {
  m_dirCount = std::min<uint32_t>(IMAGESVC_TIFF(TIFFNumberOfDirectories)(tif), 0xFFFF);
  uint32_t width = 0, length = 0;
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_IMAGEWIDTH, &width);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_IMAGELENGTH, &length);
  if (width == 0 || length == 0 || width > INT32_MAX || length > INT32_MAX)
    throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  uint16_t planar = PLANARCONFIG_CONTIG, bits = 1, samples = 1, unit = RESUNIT_INCH, compression = COMPRESSION_NONE;
  float xres = 0, yres = 0;
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_PLANARCONFIG, &planar);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_XRESOLUTION, &xres);
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_YRESOLUTION, &yres);
  IMAGESVC_TIFF(TIFFGetFieldDefaulted)(tif, TIFFTAG_COMPRESSION, &compression);
  uint16_t extraCount = 0;
  uint16_t* extraInfo = nullptr;
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraInfo);
  if (!extraInfo) extraCount = 0;
  uint16_t photometric = 0;
  if (!IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    const int colour = samples - extraCount;
    if (colour == 1) photometric = isCcitt(compression) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    else if (colour == 3) photometric = PHOTOMETRIC_RGB;
    else throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  }
  m_tiled = IMAGESVC_TIFF(TIFFIsTiled)(tif) != 0;
  if (m_tiled || !acceptedCompression(compression) || !acceptedPhotometric(photometric) ||
      planar == PLANARCONFIG_SEPARATE)
    throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  if (bits == 0 || bits > 16 || samples == 0 || uint32_t(samples) * bits > 0xFFFF)
    throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  // The fax codes describe one bilevel sample a pixel, nothing else.
  if (isCcitt(compression) && (bits != 1 || samples != 1)) throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);

  m_columns = static_cast<int32_t>(width);
  m_rows = static_cast<int32_t>(length);
  m_photometric = photometric;
  m_samples = samples;
  m_resUnit = unit;
  m_bitsPerSample = bits;
  m_planar = planar;
  m_extraSamples = extraCount;
  m_compressionTag = compression;
  m_bitsPerComponent = static_cast<int16_t>(bits);
  m_bitsPerPixel = static_cast<uint16_t>(samples * bits);

  uint16_t predictor = 1;
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_PREDICTOR, &predictor);
  m_predictor = GS_PRED_NONE;
  m_ccittScheme = GS_CCITT_NONE;
  switch (compression) {
    case COMPRESSION_NONE: m_compression = GS_COMP_NONE; break;
    case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTRLEW: m_compression = GS_COMP_LZW1; break;
    case COMPRESSION_CCITTFAX3: {
      m_compression = GS_COMP_CCITT3;
      uint32_t t4 = 0;
      IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_GROUP3OPTIONS, &t4);
      m_ccittScheme = static_cast<GS_CCITTEncodingScheme>((t4 & 1) ? 3 : (t4 & 6) ? 2 : 0);
      break;
    }
    case COMPRESSION_CCITTFAX4: {
      m_compression = GS_COMP_CCITT4;
      uint32_t t6 = 0;
      IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_GROUP4OPTIONS, &t6);
      m_ccittScheme = static_cast<GS_CCITTEncodingScheme>(t6 & 2);
      break;
    }
    case COMPRESSION_LZW:
      m_compression = GS_COMP_LZW;
      if (predictor != 1 && predictor != 2) {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported predictor %d with LZW compression", predictor);
        throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, text);
      }
      m_predictor = static_cast<GS_Predictor>(predictor);
      break;
    case COMPRESSION_JPEG: m_compression = GS_COMP_JPEG; break;
    case COMPRESSION_ADOBE_DEFLATE: case COMPRESSION_DEFLATE:
      m_compression = GS_COMP_FLATE;
      if (predictor != 1 && predictor != 2) {
        char text[64];
        std::snprintf(text, sizeof text, "unsupported predictor %d with Flate compression", predictor);
        throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, text);
      }
      m_predictor = static_cast<GS_Predictor>(predictor);
      break;
    case COMPRESSION_PACKBITS: m_compression = GS_COMP_PACKBITS; break;
    case COMPRESSION_SGILOG: m_compression = GS_COMP_LOGLUV32; break;
    case COMPRESSION_SGILOG24: m_compression = GS_COMP_LOGLUV24; break;
    default: throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  }
  m_tiffCompression = m_compression;

  m_minIsWhite = m_minIsBlack = false;
  m_zeroIsWhite = false;
  m_hasWhitePoint = m_hasRange = false;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      m_colorSpace = GS_CS_GRAY;
      m_components = 1;
      m_zeroIsWhite = true;
      m_minIsWhite = true;
      break;
    case PHOTOMETRIC_MINISBLACK:
      m_colorSpace = GS_CS_GRAY;
      m_components = 1;
      m_minIsBlack = true;
      break;
    case PHOTOMETRIC_RGB: m_colorSpace = GS_CS_RGB; m_components = 3; break;
    case PHOTOMETRIC_PALETTE: m_colorSpace = GS_CS_INDEXED; m_components = 1; break;
    case PHOTOMETRIC_SEPARATED: m_colorSpace = GS_CS_CMYK; m_components = 4; break;
    case PHOTOMETRIC_YCBCR: m_colorSpace = GS_CS_YCBCR; m_components = samples; break;
    case PHOTOMETRIC_CIELAB: {
      m_colorSpace = GS_CS_LAB;
      m_components = samples;
      float* wp = nullptr;
      float x = 0.3457f, y = 0.3585f;
      if (IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_WHITEPOINT, &wp) && wp && wp[1] != 0) {
        x = wp[0];
        y = wp[1];
      }
      m_whitePoint[0] = x / y;
      m_whitePoint[1] = 1;
      m_whitePoint[2] = (1 - x - y) / y;
      m_hasWhitePoint = true;
      const float range[4] = {-127, 127, -127, 127};
      std::memcpy(m_range, range, sizeof range);
      m_hasRange = true;
      break;
    }
    case PHOTOMETRIC_LOGLUV: m_colorSpace = GS_CS_LOGLUV; m_components = samples; break;
    default: throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, "unknown PhotometricInterpretation");
  }

  // Each directory states its own transparency.
  m_hasTransparencySrc = false;
  m_transTypeSrc = GS_TRANS_NONE;
  bool alpha = false;
  if (extraCount > 0 && (extraInfo[0] != EXTRASAMPLE_UNSPECIFIED || (samples == 2 && bits == 8))) {
    const bool suitable = m_colorSpace == GS_CS_GRAY || m_colorSpace == GS_CS_RGB || m_colorSpace == GS_CS_CMYK ||
                          m_colorSpace == GS_CS_LAB || m_colorSpace == GS_CS_INDEXED;
    if (bits != 8 || !suitable) throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, "unsupported color space");
    alpha = true;
  }
  if (bits == 8 && (((m_colorSpace == GS_CS_GRAY || m_colorSpace == GS_CS_INDEXED) && samples == 2) ||
                    (m_colorSpace == GS_CS_RGB && samples == 4) || (m_colorSpace == GS_CS_CMYK && samples == 5)))
    alpha = true;
  if (alpha) {
    m_hasTransparencySrc = true;
    m_transTypeSrc = GS_TRANS_ALPHA;
  }

  m_stripCount = IMAGESVC_TIFF(TIFFNumberOfStrips)(tif);
  if (xres > 0 && yres > 0) {
    const float factor = unit == RESUNIT_CENTIMETER ? 2.54f : 1.0f;
    m_hdpi = xres * factor;
    m_wdpi = yres * factor;
  }
  updateContentSize();
  computePassThrough();

  m_facts.colorSpace = m_colorSpace;
  m_facts.bitsPerComponent = m_bitsPerComponent;
  m_facts.bitsPerPixel = m_bitsPerPixel;
  m_facts.zeroIsWhite = m_zeroIsWhite;
}

void GS_TIFFImage::computePassThrough() {
  const int bits = m_bitsPerSample;
  bool ok = m_extraSamples == 0 && m_planar == PLANARCONFIG_CONTIG &&
            (bits == 1 || bits == 2 || bits == 4 || bits == 8 || (bits == 16 && m_bpc16Opt));
  if (ok) {
    const GS_CompressionType c = m_compression;
    switch (m_colorSpace) {
      case GS_CS_GRAY:
        // Each Flate strip is a stream of its own: strips laid end to end are not one stream.
        ok = c == GS_COMP_NONE || (c == GS_COMP_PACKBITS && bits != 16) ||
             (c == GS_COMP_FLATE && bits != 16 && m_stripCount == 1);
        break;
      case GS_CS_RGB:
        ok = (m_samples == 3 && c == GS_COMP_NONE) || (c == GS_COMP_PACKBITS && bits < 16);
        break;
      case GS_CS_CMYK: ok = c == GS_COMP_NONE || (c == GS_COMP_PACKBITS && bits < 16); break;
      case GS_CS_LAB: ok = m_compressionTag == COMPRESSION_NONE && bits == 8; break;
      case GS_CS_INDEXED: ok = c == GS_COMP_NONE || c == GS_COMP_PACKBITS; break;
      default: ok = false; break;
    }
  }
  for (const auto& pair : m_csTable)
    if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) ok = false;
  m_passThroughPossible = ok;
}

bool GS_TIFFImage::SetDirectory(unsigned index) {
  if (index >= m_dirCount) return false;
  if (index == m_dirIndex) return true;
  return readHeader(index) == 0;
}

void GS_TIFFImage::restoreHeaderFacts() {
  m_colorSpace = m_facts.colorSpace;
  m_bitsPerComponent = m_facts.bitsPerComponent;
  m_bitsPerPixel = m_facts.bitsPerPixel;
  m_zeroIsWhite = m_facts.zeroIsWhite;
}

uint64_t GS_TIFFImage::decodedLimit() const {
  const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(m_reader->length(), 0));
  if (m_compressionTag == COMPRESSION_NONE) return length;
  // Generous bounds on how far each kind of data can expand.
  // A blank fax row codes in one bit whatever its width, so fax data may expand
  // far more than the others; a blank A0 page at 1200 dpi expands 40,000 times.
  if (isCcitt(m_compressionTag)) return length * 65536 + (uint64_t(1) << 20);
  return length * 4096 + (uint64_t(1) << 20);
}

void GS_TIFFImage::readPalette(TIFF* tif) {
  if (m_bitsPerSample > 8) throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  if (!IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b)
    throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  const uint32_t n = 1u << m_bitsPerSample;
  m_data.colorMap.resize(size_t(n) * 3);
  for (uint32_t i = 0; i < n; ++i) {
    m_data.colorMap[3 * i] = static_cast<unsigned char>(uint32_t(r[i]) * 255 / 65535);
    m_data.colorMap[3 * i + 1] = static_cast<unsigned char>(uint32_t(g[i]) * 255 / 65535);
    m_data.colorMap[3 * i + 2] = static_cast<unsigned char>(uint32_t(b[i]) * 255 / 65535);
  }
  m_data.paletteEntryCount = n;
}

int GS_TIFFImage::gl_LoadPassThroughData() {
  if (m_dsArmed || (m_noPassThrough & 4)) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
  try {
    return passThrough();
  } catch (const GS_Error& e) {
    return MakeErrCode(e.errCode(), e.addMessage());
  } catch (const std::bad_alloc&) {
    return MakeErrCode(GS_ERR_MEMORY, nullptr);
  } catch (...) {
    return MakeErrCode(GS_ERR_LIBTIFF, nullptr);
  }
}

int GS_TIFFImage::passThrough() {
  m_data.clear();
  restoreHeaderFacts();
  bool converts = false;
  for (const auto& pair : m_csTable)
    if (pair[0] == m_colorSpace && pair[1] != m_colorSpace) converts = true;
  if (!m_passThroughPossible || converts) return MakeErrCode(GS_ERR_MUST_DECODE, nullptr);
  Handle h(*this);
  TIFF* tif = h.get();
  switch (m_colorSpace) {
    case GS_CS_GRAY: case GS_CS_RGB: case GS_CS_CMYK: case GS_CS_YCBCR: case GS_CS_LAB: case GS_CS_INDEXED: break;
    default: return MakeErrCode(GS_ERR_TIFF_UNSUPPORTED, "unsupported color space");
  }
  if (m_colorSpace == GS_CS_INDEXED) readPalette(tif);
  uint64_t* counts = nullptr;
  if (!IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts)
    throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  const uint32_t strips = IMAGESVC_TIFF(TIFFNumberOfStrips)(tif);
  // The stored strips cannot be larger than the stream that holds them.
  const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(m_reader->length(), 0));
  uint64_t total = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    total += counts[s];
    if (total > length) throw GS_Error(GS_ERR_TIFF_INVALID, "strip data missing");
  }
  m_data.imageData.assign(static_cast<size_t>(total), 0);
  const tmsize_t stripSize = IMAGESVC_TIFF(TIFFStripSize)(tif);
  size_t at = 0;
  for (uint32_t s = 0; s < strips; ++s) {
    size_t n = static_cast<size_t>(counts[s]);
    if (m_compressionTag == COMPRESSION_NONE && stripSize > 0) n = std::min(n, static_cast<size_t>(stripSize));
    if (n > 0) IMAGESVC_TIFF(TIFFReadRawStrip)(tif, s, m_data.imageData.data() + at, static_cast<tmsize_t>(n));
    at += static_cast<size_t>(counts[s]);
  }
  uint16_t fill = FILLORDER_MSB2LSB;
  IMAGESVC_TIFF(TIFFGetField)(tif, TIFFTAG_FILLORDER, &fill);
  if (fill == FILLORDER_LSB2MSB)
    for (unsigned char& b : m_data.imageData) b = reverseBits(b);
  m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
  m_data.colorSpace = m_colorSpace;
  m_data.compression = m_compression;
  if (m_colorSpace == GS_CS_LAB)
    for (size_t i = 0; i + 2 < m_data.imageData.size(); i += 3) {
      m_data.imageData[i + 1] ^= 0x80;
      m_data.imageData[i + 2] ^= 0x80;
    }
  return 0;
}

int GS_TIFFImage::gl_LoadImageData(bool convert) {
  return guarded([&] { return decode(convert); });
}

void GS_TIFFImage::decodeRgba(TIFF* tif) {
  const size_t bytes = checkedPlaneBytes(m_columns, m_rows, 32, GS_ERR_TIFF_INVALID);
  if (bytes / 4 * uint64_t(m_bitsPerPixel) / 8 > decodedLimit())
    throw GS_Error(GS_ERR_TIFF_INVALID, "image larger than its data");
  const size_t pixels = bytes / 4;
  std::vector<uint32_t> raster(pixels);
  if (!IMAGESVC_TIFF(TIFFReadRGBAImageOriented)(tif, static_cast<uint32_t>(m_columns), static_cast<uint32_t>(m_rows),
                                                raster.data(), ORIENTATION_TOPLEFT, 1))
    throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, nullptr);
  const bool grey = m_colorSpace == GS_CS_GRAY;
  const int comps = grey ? 1 : 3;
  m_data.imageData.resize(pixels * comps);
  unsigned char* out = m_data.imageData.data();
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t p = raster[i];
    if (grey) {
      *out++ = static_cast<unsigned char>(TIFFGetR(p));
    } else {
      *out++ = static_cast<unsigned char>(TIFFGetR(p));
      *out++ = static_cast<unsigned char>(TIFFGetG(p));
      *out++ = static_cast<unsigned char>(TIFFGetB(p));
    }
  }
  if (m_hasTransparencySrc) {
    m_data.alphaData.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) m_data.alphaData[i] = static_cast<unsigned char>(TIFFGetA(raster[i]));
  }
  m_data.colorSpace = grey ? GS_CS_GRAY : GS_CS_RGB;
  m_data.bitsPerComponent = 8;
  m_data.compression = GS_COMP_NONE;
  // The decoded data are RGB whatever the stored colour model was.
  m_colorSpace = m_data.colorSpace;
  m_bitsPerComponent = 8;
  m_bitsPerPixel = static_cast<uint16_t>(8 * comps);
}

void GS_TIFFImage::decodeStrips(TIFF* tif) {
  const tmsize_t scanline = IMAGESVC_TIFF(TIFFScanlineSize)(tif);
  if (scanline <= 0) throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
  const size_t total = checkedPlaneBytes(scanline, m_rows, 8, GS_ERR_TIFF_INVALID);
  if (total > decodedLimit()) throw GS_Error(GS_ERR_TIFF_INVALID, "image larger than its data");
  if (isCcitt(m_compressionTag)) {
    // Every coded row takes at least one bit.
    const uint64_t length = static_cast<uint64_t>(std::max<int64_t>(m_reader->length(), 0));
    if (static_cast<uint64_t>(m_rows) > length * 8 + 8) throw GS_Error(GS_ERR_TIFF_INVALID, "image larger than its data");
  }
  m_data.imageData.assign(total, 0);
  const tmsize_t stripSize = IMAGESVC_TIFF(TIFFStripSize)(tif);
  const uint32_t strips = IMAGESVC_TIFF(TIFFNumberOfStrips)(tif);
  size_t at = 0;
  for (uint32_t s = 0; s < strips && at < total; ++s) {
    const tmsize_t want = static_cast<tmsize_t>(std::min<size_t>(static_cast<size_t>(stripSize), total - at));
    if (IMAGESVC_TIFF(TIFFReadEncodedStrip)(tif, s, m_data.imageData.data() + at, want) < 0 && s + 1 < strips) {
      m_data.imageData.clear();
      throw GS_Error(GS_ERR_TIFF_INVALID, m_tiffMessage.empty() ? nullptr : m_tiffMessage.c_str());
    }
    at += static_cast<size_t>(want);
  }
  m_data.bitsPerComponent = static_cast<uint16_t>(m_bitsPerComponent);
  m_data.colorSpace = m_colorSpace;
  m_data.compression = GS_COMP_NONE;
}

void GS_TIFFImage::splitAlpha() {
  if (m_data.bitsPerComponent != 8) throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, nullptr);
  size_t spp;
  switch (m_colorSpace) {
    case GS_CS_GRAY: case GS_CS_INDEXED: spp = 2; break;
    case GS_CS_RGB: case GS_CS_LAB: spp = 4; break;
    case GS_CS_CMYK: spp = 5; break;
    default: throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, nullptr);
  }
  const size_t pixels = size_t(m_rows) * size_t(m_columns);
  if (spp != m_samples || m_data.imageData.size() != pixels * spp) throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, nullptr);
  std::vector<unsigned char> colour(pixels * (spp - 1));
  std::vector<unsigned char> alpha(pixels);
  const unsigned char* in = m_data.imageData.data();
  for (size_t i = 0; i < pixels; ++i, in += spp) {
    std::memcpy(&colour[i * (spp - 1)], in, spp - 1);
    alpha[i] = in[spp - 1];
  }
  m_data.imageData.swap(colour);
  m_data.alphaData.swap(alpha);
}

int GS_TIFFImage::decode(bool convert) {
  m_data.clear();
  restoreHeaderFacts();
  {
    Handle h(*this);
    TIFF* tif = h.get();
    if (m_colorSpace == GS_CS_INDEXED) readPalette(tif);
    const bool stripsForAlpha = m_photometric == PHOTOMETRIC_RGB && m_hasTransparencySrc && m_bitsPerSample == 8;
    if ((m_photometric == PHOTOMETRIC_RGB || m_photometric == PHOTOMETRIC_YCBCR) && !stripsForAlpha) {
      decodeRgba(tif);
    } else {
      if (m_colorSpace == GS_CS_LAB && m_hasTransparencySrc && m_photometric != PHOTOMETRIC_CIELAB)
        throw GS_Error(GS_ERR_TIFF_UNSUPPORTED, nullptr);
      decodeStrips(tif);
    }
  }
  if (m_data.bitsPerComponent == 16 && !m_bpc16Opt && m_colorSpace != GS_CS_LOGLUV) {
    // Keep each sample's most significant byte (samples are in host order);
    // extra samples are dropped.
    const size_t comps = m_colorSpace == GS_CS_GRAY ? 1 : m_colorSpace == GS_CS_CMYK ? 4 : 3;
    const size_t stride = std::max<size_t>(m_samples, comps);
    const size_t pixels = size_t(m_rows) * size_t(m_columns);
    if (m_data.imageData.size() < pixels * stride * 2) throw GS_Error(GS_ERR_TIFF_INVALID, nullptr);
    std::vector<unsigned char> out(pixels * comps);
    const uint16_t* in = reinterpret_cast<const uint16_t*>(m_data.imageData.data());
    for (size_t i = 0; i < pixels; ++i)
      for (size_t c = 0; c < comps; ++c) out[i * comps + c] = static_cast<unsigned char>(in[i * stride + c] >> 8);
    m_data.imageData.swap(out);
    m_data.bitsPerComponent = 8;
    m_bitsPerComponent = 8;
    m_bitsPerPixel = static_cast<uint16_t>(8 * comps);
  }
  if (m_hasTransparencySrc && m_data.alphaData.empty()) splitAlpha();
  if (m_data.colorSpace == GS_CS_LAB) {
    const size_t comps = 3;
    if (m_data.bitsPerComponent == 8) {
      for (size_t i = 0; i + comps <= m_data.imageData.size(); i += comps) {
        m_data.imageData[i + 1] ^= 0x80;
        m_data.imageData[i + 2] ^= 0x80;
      }
    } else if (m_data.bitsPerComponent == 16) {
      for (size_t i = 0; i + 2 * comps <= m_data.imageData.size(); i += 2 * comps) {
        m_data.imageData[i + 3] ^= 0x80;  // high bytes of a* and b*, little-endian samples
        m_data.imageData[i + 5] ^= 0x80;
      }
    }
  }
  int rc = finishLoad(convert);
  if (convert && m_data.bitsPerComponent == 16)
    for (size_t i = 0; i + 1 < m_data.imageData.size(); i += 2) std::swap(m_data.imageData[i], m_data.imageData[i + 1]);
  m_dsArmed = false;
  return rc == 0 ? 0 : MakeErrCode(rc, nullptr);
}

int GS_TIFFImage::gl_GetColorProfileData(CPBlockTD& block) {
  block.data = nullptr;
  block.size = 0;
  return guarded([&] {
    Handle h(*this, GS_ERR_TIFF_UNSUPPORTED);
    uint32_t size = 0;
    void* profile = nullptr;
    if (IMAGESVC_TIFF(TIFFGetField)(h.get(), TIFFTAG_ICCPROFILE, &size, &profile) && profile && size > 0 &&
        size <= INT32_MAX && IsValidProfile(static_cast<const unsigned char*>(profile))) {
      block.data = new unsigned char[size];
      std::memcpy(block.data, profile, size);
      block.size = static_cast<int32_t>(size);
    }
    return 0;
  });
}

int GS_TIFFImage::gl_GetColorType() {
  if (m_colorSpace != GS_CS_INDEXED || m_bitsPerComponent == 1) {
    if (m_colorSpace == GS_CS_GRAY || m_colorSpace == GS_CS_GRAYA) return m_bitsPerComponent == 1 ? GS_CT_BILEVEL : GS_CT_GRAY;
    return m_bitsPerComponent == 1 ? GS_CT_BILEVEL : GS_CT_COLOR;
  }
  try {
    GS_GrafData saved = m_data;
    const bool wasPossible = m_passThroughPossible;
    m_passThroughPossible = true;  // only the palette is wanted here
    int result = GS_CT_UNKNOWN;
    if (passThrough() == 0) {
      const uint32_t n = m_data.paletteEntryCount;
      const uint32_t entry = n ? static_cast<uint32_t>(m_data.colorMap.size() / n) : 0;
      result = (entry == 1 || (entry == 3 && IsGrayScale(m_data.colorMap.data(), static_cast<int>(n), 3)))
                   ? GS_CT_GRAY
                   : GS_CT_INDEXED;
    }
    m_passThroughPossible = wasPossible;
    m_data = saved;
    return result;
  } catch (...) {
    return GS_CT_UNKNOWN;
  }
}

// Loads the pixels and brings them to the RGB, grey or palette data that the
// PNG, BMP and JPEG writers take.
int GS_TIFFImage::prepareForWriter(bool greyTo8) {
  if (int rc = gl_LoadImageData(false)) return rc;
  const GS_ColorSpace cs = m_data.colorSpace;
  if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_LAB || cs == GS_CS_LOGLUV) {
    if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
  }
  samplesTo8Bit();
  if (greyTo8 && m_data.colorSpace == GS_CS_GRAY && m_data.bitsPerComponent < 8) ConvGrayBits(8);
  return 0;
}

int GS_TIFFImage::gl_ImageConvert(std::iostream& out, IMAGE_CONVERT_TYPE type, int quality) {
  return guarded([&] {
    switch (type) {
      case TIFF2JPEG: return gl_WriteJPEG(out, quality);
      case TIFF2PNG: return gl_WritePNG(out);
      case TIFF2JPEG2K: return gl_WriteJPEG2K(out, quality);
      case TIFF2BMP: return gl_WriteBMP(out);
      case TIFF2BMP_ALPHA: return gl_WriteBMPWithAlpha(out);
      case TIFF2TIFF: return gl_WriteTIFF(out, quality);
      default: return unsupportedOutput("not a conversion of a TIFF image");
    }
  });
}

int GS_TIFFImage::gl_WriteJPEG(std::iostream& out, int quality) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    GS_ColorSpace cs = m_data.colorSpace;
    if (cs == GS_CS_LAB || cs == GS_CS_LOGLUV) {
      if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
    }
    samplesTo8Bit();
    const int components = prepare8Bit(false);
    cs = m_data.colorSpace;
    if (cs == GS_CS_CMYK && !m_zeroIsWhite) InvertImageData();
    const int jcs = cs == GS_CS_GRAY ? 1 : cs == GS_CS_CMYK ? 4 : cs == GS_CS_YCBCR ? 3 : 2;
    int x, y, unit;
    jpegDensity(x, y, unit);
    if (encodeJpegData(out, quality, components, jcs, x, y, unit) != 0) return MakeErrCode(GS_ERR_NO_STREAM, "JPEG encoding failed");
    return 0;
  });
}

int GS_TIFFImage::gl_WriteJPEG2K(std::iostream& out, int quality) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    if (m_data.colorSpace == GS_CS_LOGLUV) {
      if (int rc = ConvertColorSpace(GS_CS_LOGLUV, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
    }
    samplesTo8Bit();
    const int components = prepare8Bit(false);
    if (components < 1 || components > 4) return MakeErrCode(GS_ERR_EXCEPTION, "no samples to encode");
    FtCMemBlockTD input;
    FtCMemBlockTD coded;
    MemInit(&coded);
    if (Ft_InitMemBlock(&input, static_cast<int32_t>(m_data.imageData.size())) != 0) return MakeErrCode(GS_ERR_MEMORY, nullptr);
    if (MemWriteData(&input, m_data.imageData.data(), static_cast<int32_t>(m_data.imageData.size())) != 0) {
      MemClear(&input);
      return MakeErrCode(GS_ERR_MEMORY, nullptr);
    }
    MemRewind(&input, FT_REWIND_READ);
    FilterPropWithCSTD prop{};
    prop.prop.kind = FT_JPX;
    prop.prop.para.Columns = m_columns;
    prop.prop.para.Rows = m_rows;
    prop.prop.para.Colors = components;
    prop.prop.para.BitsPerComponent = 8;
    prop.prop.para.BlackIs1 = quality;
    prop.prop.para.JpxWriterOption1 = std::min(pelsPerMetreY(), 65535);
    prop.prop.para.JpxWriterOption2 = std::min(pelsPerMetreX(), 65535);
    const GS_ColorSpace cs = m_data.colorSpace;
    prop.colorSpace = (cs == GS_CS_GRAY || cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_LAB) ? cs : GS_CS_RGB;
    const int rc = DeflateStreamWithCS(&input, &coded, prop, FT_BUF_LAST);
    MemClear(&input);
    const bool written = rc == FT_OK && coded.length > 0 &&
                         Pdf_WriteBlock(coded.data, 1, static_cast<size_t>(coded.length), &out) == size_t(coded.length);
    MemClear(&coded);
    if (!written) return MakeErrCode(GS_ERR_EXCEPTION, "JPEG 2000 encoding failed");
    return 0;
  });
}

int GS_TIFFImage::gl_WriteTIFF(std::iostream& out, int option) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    const GS_ColorSpace cs = m_data.colorSpace;
    if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_LAB || cs == GS_CS_LOGLUV) {
      if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
    }
    if (m_data.colorSpace == GS_CS_GRAY && m_noTiffCompressionChosen && m_data.bitsPerComponent < 8) ConvGrayBits(8);
    if (m_data.colorSpace == GS_CS_INDEXED) {
      MakeRGBFromIndex();
      m_data.colorSpace = GS_CS_RGB;
      m_colorSpace = GS_CS_RGB;
    }
    return gl_Bmp2Tiff(out, option);
  });
}

int GS_TIFFImage::gl_WritePNG(std::iostream& out) {
  return guarded([&] {
    if (int rc = gl_LoadImageData(false)) return rc;
    const GS_ColorSpace cs = m_data.colorSpace;
    if (cs == GS_CS_CMYK || cs == GS_CS_YCBCR || cs == GS_CS_LAB || cs == GS_CS_LOGLUV) {
      if (int rc = ConvertColorSpace(cs, GS_CS_RGB)) return MakeErrCode(rc, nullptr);
    }
    return writeDecodedPng(out);
  });
}

int GS_TIFFImage::gl_WriteBMP(std::iostream& out) {
  return guarded([&] {
    if (int rc = prepareForWriter(true)) return rc;
    const int components = prepare8Bit(true);
    return writeBmpFile(out, components, false);
  });
}

int GS_TIFFImage::gl_WriteBMPWithAlpha(std::iostream& out) {
  return guarded([&] {
    if (int rc = prepareForWriter(true)) return rc;
    const int components = prepare8Bit(true);
    return writeBmpFile(out, components, true);
  });
}

}  // namespace QXGraphicService_NS
