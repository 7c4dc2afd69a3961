// DCT (JPEG) decoding and encoding steps over the JPEG glue.
#include <cstdlib>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "filter_internal.h"
#include "filters/memblock.h"
#include "fpbase/checked.h"

#ifdef FILTERS_WITH_DCT
#include "jpegglue/jpeg_glue.h"
#endif

namespace filters {

#ifdef FILTERS_WITH_DCT

namespace {

// Reads a block's bytes in place.
class ByteReadBuf : public std::streambuf {
public:
  ByteReadBuf(const uint8_t* data, size_t size) {
    char* p = reinterpret_cast<char*>(const_cast<uint8_t*>(data));
    setg(p, p, p + size);
  }
};

// libjpeg's colour spaces and the graphic service's colour kinds.
int32_t fromJpegColorSpace(int cs) {
  switch (cs) {
    case 1: return FT_CS_GRAY;
    case 2: return FT_CS_RGB;
    case 3: return FT_CS_YCBCR;
    case 4: return FT_CS_CMYK;
    case 5: return FT_CS_YCCK;
    default: return FT_CS_NOT_SET;
  }
}

int toJpegColorSpace(int32_t kind) {
  switch (kind) {
    case FT_CS_GRAY: return 1;
    case FT_CS_CMYK: return 4;
    case FT_CS_YCBCR: return 3;
    case FT_CS_YCCK: return 5;
    default: return 2;
  }
}

}  // namespace

int DecodeDct(const uint8_t* in, size_t n, FilterParaTD& para, int32_t& colorSpace, FtCMemBlockTD* out) {
  if (n == 0) return FT_ERR_DCT;
  ByteReadBuf buf(in, n);
  std::istream stream(&buf);
  char* samples = nullptr;
  int size = 0, cs = 0, quality = 0;
  // A reader failure is reported, never passed off as an empty image.
  if (Jpg_DecodeStream(&stream, &cs, &samples, &size, &quality) != 0) return FT_ERR_DCT;
  const int rc = MemWriteData(out, samples, size);
  std::free(samples);
  if (rc != 0) return FT_ERR_MEMORY;
  const int32_t kind = fromJpegColorSpace(cs);
  if (kind != FT_CS_NOT_SET) colorSpace = kind;
  para.BlackIs1 = quality > 0 ? quality : 50;  // the quality estimate travels in this field
  return FT_OK;
}

int EncodeDct(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t colorSpace, FtCMemBlockTD* out) {
  if (para.Columns <= 0 || para.Rows <= 0 || para.Colors <= 0 || para.Colors > 4) return FT_ERR_DCT;
  size_t need = 0;
  if (!fpbase::checkedMul3(static_cast<size_t>(para.Columns), static_cast<size_t>(para.Rows),
                           static_cast<size_t>(para.Colors), need) ||
      n < need)
    return FT_ERR_DCT;
  std::stringstream coded(std::ios::in | std::ios::out | std::ios::binary);
  if (Jpg_EncodeSimple(in, para.Columns, para.Rows, para.Colors, toJpegColorSpace(colorSpace), para.BlackIs1,
                       &coded, 0) != 0)
    return FT_ERR_DCT;
  const std::string bytes = coded.str();
  return MemWriteData(out, bytes.data(), static_cast<int32_t>(bytes.size())) == 0 ? FT_OK : FT_ERR_MEMORY;
}

#else

int DecodeDct(const uint8_t*, size_t, FilterParaTD&, int32_t&, FtCMemBlockTD*) { return FT_ERR_UNSUPPORTED; }
int EncodeDct(const uint8_t*, size_t, const FilterParaTD&, int32_t, FtCMemBlockTD*) { return FT_ERR_UNSUPPORTED; }

#endif

}  // namespace filters
