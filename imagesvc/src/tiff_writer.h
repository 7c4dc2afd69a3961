// The two TIFF writers of the output conversions: one page of the raster model
// as one directory (Tif_WritePage), and a whole 8-bit RGB or CMYK image as a
// single-directory TIFF (CSTiffCompress over CSCTiffWriter).
#pragma once
#include <cstdint>
#include <iosfwd>

#include <tiffio.h>

namespace QXGraphicService_NS {

// One page for Tif_WritePage. The writer completes the computed members.
struct Tif_PageInfo {
  int32_t rows = 0;
  int32_t columns = 0;
  uint16_t bitsPerPixel = 0;      // 1, 4, 8, 16, 24, 32, or 48 for 16-bit RGB
  uint16_t bitsPerSample = 0;     // computed
  uint16_t samplesPerPixel = 0;   // computed
  uint16_t photometric = 0;       // computed
  uint16_t compression = 1;       // TIFF Compression tag value
  int32_t alphaSize = 0;          // bytes of the alpha plane; 0 for none
  int32_t pageNumber = 0;
  int32_t pageCount = 0;
  int32_t multiPage = 0;          // nonzero for a page of a multi-page file
  uint32_t paletteCount = 0;
  float xResolution = 0;          // dots per inch
  float yResolution = 0;
  int32_t rowBytes = 0;           // 0: computed
  int32_t jpegQuality = 75;
  int32_t colorMapSize = 0;       // bytes
  unsigned char* data = nullptr;      // rows top to bottom
  unsigned char* colorMap = nullptr;  // R, G, B entries (reordered in place)
  unsigned char* alpha = nullptr;     // one byte per pixel
  int32_t dataSize = 0;           // bytes of data; rows beyond it are written as zeros
  bool minIsWhite = false;        // 1-bit data whose set bits are dark
};

// Writes one directory; 0 in every case (nothing for a page without rows or columns).
int Tif_WritePage(TIFF* tif, Tif_PageInfo& page);

class CSCTiffWriter {
public:
  CSCTiffWriter() = default;
  virtual ~CSCTiffWriter();
  CSCTiffWriter(const CSCTiffWriter&) = delete;
  CSCTiffWriter& operator=(const CSCTiffWriter&) = delete;

  bool open(std::iostream* out, int32_t width, int32_t height, uint16_t bitsPerSample, int32_t samples,
            float xResolution, float yResolution, int32_t quality, int32_t compression);
  // Writes `size` bytes of rows (width x samples bytes each); false when a strip
  // cannot be written or the data is short.
  bool writeImage(const unsigned char* data, size_t size);
  void close();

private:
  int32_t m_compression = 1;
  TIFF* m_tif = nullptr;
  std::iostream* m_stream = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint16_t m_bitsPerSample = 0;
  uint16_t m_photometric = 0;
  int32_t m_samples = 0;
  bool m_callerStream = true;
  int32_t m_nextStrip = 0;
  int32_t m_stripSize = 0;
};

class CSTiffCompress {
public:
  CSTiffCompress() = default;
  virtual ~CSTiffCompress();
  CSTiffCompress(const CSTiffCompress&) = delete;
  CSTiffCompress& operator=(const CSTiffCompress&) = delete;

  bool open(std::iostream* out, int32_t width, int32_t height, uint16_t bitsPerSample, int32_t samples,
            float xResolution, float yResolution, int32_t quality, int32_t compression);
  bool writeImage(const unsigned char* data, size_t size) { return m_writer && m_writer->writeImage(data, size); }

private:
  CSCTiffWriter* m_writer = nullptr;
};

}  // namespace QXGraphicService_NS
