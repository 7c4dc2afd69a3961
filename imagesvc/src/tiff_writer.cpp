#include "tiff_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <vector>

#include "tiff_stream.h"

namespace QXGraphicService_NS {

namespace {

uint16_t normaliseBits(int bits) {
  if (bits <= 1) return 1;
  if (bits == 2) return 2;
  if (bits <= 4) return 4;
  if (bits <= 8) return 8;
  if (bits <= 16) return 16;
  if (bits == 48) return 48;
  return 24;
}

bool isGreyRamp(const unsigned char* map, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (map[3 * i] != i || map[3 * i + 1] != i || map[3 * i + 2] != i) return false;
  return true;
}

// The bytes of row y as stored by the caller, or null when the data ends before it.
const unsigned char* sourceRow(const Tif_PageInfo& p, int32_t y, size_t need) {
  const size_t start = static_cast<size_t>(p.rowBytes) * static_cast<size_t>(y);
  if (!p.data || static_cast<size_t>(p.dataSize) < start + need) return nullptr;
  return p.data + start;
}

// Alpha of pixel (x, y); opaque where the plane is missing or shorter than the image.
unsigned char alphaAt(const Tif_PageInfo& p, int32_t x, int32_t y) {
  const size_t i = static_cast<size_t>(y) * static_cast<size_t>(p.columns) + static_cast<size_t>(x);
  return p.alpha && i < static_cast<size_t>(p.alphaSize) ? p.alpha[i] : 255;
}

}  // namespace

int Tif_WritePage(TIFF* tif, Tif_PageInfo& p) {
  if (!tif || p.rows <= 0 || p.columns <= 0) return 0;
  const bool hasAlpha = p.alpha && p.alphaSize > 0;
  uint16_t bpp = normaliseBits(p.bitsPerPixel);
  // A pixel of the data takes this many bytes (8 bits and more).
  size_t inStride = bpp >= 8 ? bpp / 8u : 0;
  if (bpp == 24 && p.rowBytes >= p.columns * 4) inStride = 4;  // 32-bit pixels: the fourth byte is dropped

  uint32_t paletteCount = p.paletteCount;
  if (paletteCount == 0 && p.colorMap) paletteCount = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? 256 : 0;
  paletteCount = std::min<uint32_t>({paletteCount, 256u, static_cast<uint32_t>(std::max(p.colorMapSize, 0) / 3)});
  if (!p.colorMap || bpp > 8) paletteCount = 0;

  // Samples and bits of the file.
  uint16_t extra = 0;
  if (bpp == 24) {
    p.samplesPerPixel = 3;
    p.bitsPerSample = 8;
    if (hasAlpha) {
      bpp = 32;
      p.samplesPerPixel = 4;
      extra = 1;
    }
  } else if (bpp == 48) {
    p.samplesPerPixel = 3;
    p.bitsPerSample = 16;
    inStride = 6;
  } else {
    p.samplesPerPixel = 1;
    p.bitsPerSample = bpp;
    if (hasAlpha && bpp >= 8) {
      p.samplesPerPixel = 2;
      extra = 1;
    }
  }
  p.bitsPerPixel = bpp;
  if (p.rowBytes <= 0) {
    p.rowBytes = bpp < 8 ? static_cast<int32_t>((int64_t(p.columns) * bpp + 7) / 8)
                         : static_cast<int32_t>(int64_t(p.columns) * static_cast<int64_t>(inStride));
  }

  if (p.samplesPerPixel >= 3) {
    p.photometric = PHOTOMETRIC_RGB;
  } else {
    const bool ccitt = p.compression == COMPRESSION_CCITTFAX3 || p.compression == COMPRESSION_CCITTFAX4;
    p.photometric = (ccitt || (p.minIsWhite && bpp == 1)) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    if (paletteCount > 0 && !isGreyRamp(p.colorMap, paletteCount)) p.photometric = PHOTOMETRIC_PALETTE;
  }

  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.columns));
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.rows));
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_SAMPLESPERPIXEL, p.samplesPerPixel);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_BITSPERSAMPLE, p.bitsPerSample);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  if (extra) {
    const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_XRESOLUTION, p.xResolution);
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_YRESOLUTION, p.yResolution);
  if (p.multiPage) {
    char name[20];
    std::snprintf(name, sizeof name, "Page %d", p.pageNumber);
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    IMAGESVC_TIFF(TIFFSetField)
    (tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(p.pageNumber), static_cast<uint16_t>(p.pageCount));
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_PAGENAME, name);
  } else {
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_SUBFILETYPE, 0);
  }

  std::vector<uint16_t> colormap;
  if (p.photometric == PHOTOMETRIC_PALETTE) {
    colormap.assign(3 * 256, 0);
    for (uint32_t i = 0; i < paletteCount; ++i) {
      colormap[i] = static_cast<uint16_t>(p.colorMap[3 * i] * 65535 / 255);
      colormap[256 + i] = static_cast<uint16_t>(p.colorMap[3 * i + 1] * 65535 / 255);
      colormap[512 + i] = static_cast<uint16_t>(p.colorMap[3 * i + 2] * 65535 / 255);
    }
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_COLORMAP, colormap.data(), colormap.data() + 256, colormap.data() + 512);
  }

  uint16_t compression = p.compression;
  // JPEG takes 8-bit samples only; CCITT one bit.
  if (compression == COMPRESSION_JPEG && (p.bitsPerSample != 8 || p.photometric == PHOTOMETRIC_PALETTE))
    compression = COMPRESSION_LZW;
  if ((compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4) &&
      (bpp != 1 || p.samplesPerPixel != 1))
    compression = COMPRESSION_LZW;
  p.compression = compression;
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_COMPRESSION, compression);
  uint32_t rowsPerStrip = IMAGESVC_TIFF(TIFFDefaultStripSize)(tif, 0);
  if (compression == COMPRESSION_LZW && bpp >= 8)
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (compression == COMPRESSION_JPEG) {
    IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_JPEGQUALITY, std::clamp(p.jpegQuality, 1, 100));
    rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
  }
  IMAGESVC_TIFF(TIFFSetField)(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

  const tmsize_t scanline = IMAGESVC_TIFF(TIFFScanlineSize)(tif);
  if (scanline <= 0) return -1;
  std::vector<unsigned char> row(static_cast<size_t>(scanline));
  const size_t cols = static_cast<size_t>(p.columns);
  for (int32_t y = 0; y < p.rows; ++y) {
    std::fill(row.begin(), row.end(), 0);
    if (bpp < 8 || (p.samplesPerPixel == 1) || bpp == 48) {
      const size_t n = std::min(static_cast<size_t>(scanline), static_cast<size_t>(p.rowBytes));
      if (const unsigned char* src = sourceRow(p, y, n)) std::memcpy(row.data(), src, n);
    } else if (p.samplesPerPixel == 2 && p.bitsPerSample == 8) {
      const unsigned char* src = sourceRow(p, y, cols);
      for (size_t x = 0; x < cols; ++x) {
        row[2 * x] = src ? src[x] : 0;
        row[2 * x + 1] = alphaAt(p, static_cast<int32_t>(x), y);
      }
    } else if (p.samplesPerPixel == 2) {  // 16-bit grey with alpha, samples in host order
      const unsigned char* src = sourceRow(p, y, cols * 2);
      auto* out = reinterpret_cast<uint16_t*>(row.data());
      for (size_t x = 0; x < cols; ++x) {
        uint16_t g = 0;
        if (src) std::memcpy(&g, src + 2 * x, 2);
        out[2 * x] = g;
        out[2 * x + 1] = static_cast<uint16_t>(alphaAt(p, static_cast<int32_t>(x), y) * 257);
      }
    } else {
      const unsigned char* src = sourceRow(p, y, cols * inStride);
      const size_t outStride = p.samplesPerPixel;
      for (size_t x = 0; x < cols; ++x) {
        if (src) std::memcpy(&row[x * outStride], src + x * inStride, 3);
        if (outStride == 4) row[x * 4 + 3] = alphaAt(p, static_cast<int32_t>(x), y);
      }
    }
    if (IMAGESVC_TIFF(TIFFWriteScanline)(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) return -1;
  }
  return 0;
}

CSCTiffWriter::~CSCTiffWriter() { close(); }

bool CSCTiffWriter::open(std::iostream* out, int32_t width, int32_t height, uint16_t bitsPerSample, int32_t samples,
                         float xResolution, float yResolution, int32_t quality, int32_t compression) {
  close();
  if (!out || width <= 0 || height <= 0 || samples <= 0) return false;
  m_width = width;
  m_height = height;
  m_bitsPerSample = bitsPerSample;
  m_samples = samples;
  m_photometric = samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
  m_stream = out;
  m_callerStream = true;
  m_compression = compression;
  m_tif = Tif_OpenOutputStream(out, "w");
  if (!m_tif) return false;
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_PHOTOMETRIC, m_photometric);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(samples));
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(compression));
  if (compression == COMPRESSION_JPEG) {
    IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_JPEGQUALITY, std::clamp(quality, 1, 100));
    IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  } else {
    IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_ROWSPERSTRIP, 1u);
  }
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_XRESOLUTION, xResolution);
  IMAGESVC_TIFF(TIFFSetField)(m_tif, TIFFTAG_YRESOLUTION, yResolution);
  m_nextStrip = 0;
  const tmsize_t strip = IMAGESVC_TIFF(TIFFStripSize)(m_tif);
  if (strip <= 0 || strip > INT32_MAX) {
    close();
    return false;
  }
  m_stripSize = static_cast<int32_t>(strip);
  return true;
}

bool CSCTiffWriter::writeImage(const unsigned char* data, size_t size) {
  if (!m_tif || !data) return false;
  const int32_t strips = m_compression == COMPRESSION_JPEG ? 1 : m_height;
  if (size < static_cast<size_t>(strips) * static_cast<size_t>(m_stripSize)) return false;
  for (; m_nextStrip < strips; ++m_nextStrip) {
    const unsigned char* p = data + static_cast<size_t>(m_nextStrip) * static_cast<size_t>(m_stripSize);
    if (IMAGESVC_TIFF(TIFFWriteEncodedStrip)(m_tif, static_cast<uint32_t>(m_nextStrip), const_cast<unsigned char*>(p),
                                             m_stripSize) < 0)
      return false;
  }
  // The directory is written here; a failure to write it is a failed image.
  const bool flushed = IMAGESVC_TIFF(TIFFFlush)(m_tif) == 1;
  close();
  return flushed;
}

void CSCTiffWriter::close() {
  m_width = m_height = 0;
  m_bitsPerSample = 0;
  m_samples = 0;
  if (m_tif) {
    IMAGESVC_TIFF(TIFFClose)(m_tif);
    m_tif = nullptr;
  }
  if (m_stream && !m_callerStream) delete m_stream;
  m_stream = nullptr;
}

CSTiffCompress::~CSTiffCompress() { delete m_writer; }

bool CSTiffCompress::open(std::iostream* out, int32_t width, int32_t height, uint16_t bitsPerSample, int32_t samples,
                          float xResolution, float yResolution, int32_t quality, int32_t compression) {
  if (!m_writer) m_writer = new (std::nothrow) CSCTiffWriter;
  if (!m_writer) return false;
  return m_writer->open(out, width, height, bitsPerSample, samples, xResolution, yResolution, quality, compression);
}

}  // namespace QXGraphicService_NS
