// JPEG 2000 decoding and encoding steps over the JPEG 2000 glue.
#include <cstdlib>
#include <sstream>
#include <string>

#include "filter_internal.h"
#include "filters/memblock.h"
#include "fpbase/checked.h"

#ifdef FILTERS_WITH_JPX
#include "jp2glue/jpx.h"
#endif

namespace filters {

#ifdef FILTERS_WITH_JPX

namespace {
struct BlockFree {
  uint8_t* p = nullptr;
  ~BlockFree() {
    if (p) Pdf_FreeBlock(&p);
  }
};
}  // namespace

int DecodeJpx(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t& colorSpace, FtCMemBlockTD* out) {
  std::istringstream stream(std::string(reinterpret_cast<const char*>(in), n));
  BlockFree samples;
  int32_t length = 0;
  int32_t kind = FT_CS_RGB;
  if (Pdf_JpxDecode(&stream, &samples.p, &length, &kind) != 0 || length < 0) return FT_ERR_JPX;
  switch (kind) {
    case FT_CS_GRAY: case FT_CS_RGB: case FT_CS_CMYK: case FT_CS_YCBCR: case FT_CS_LAB: case FT_CS_YCCK:
      colorSpace = kind;
      break;
    default:
      break;
  }
  return ConvertJpxSamples(samples.p, static_cast<size_t>(length), para.Colors, colorSpace, out);
}

int EncodeJpx(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t colorSpace, FtCMemBlockTD* out) {
  int32_t kind = colorSpace;
  switch (kind) {
    case FT_CS_GRAY: case FT_CS_CMYK: case FT_CS_YCBCR: case FT_CS_LAB: case FT_CS_YCCK: break;
    default: kind = FT_CS_RGB; break;
  }
  if (para.Columns <= 0 || para.Rows <= 0 || para.Colors <= 0 || para.Colors > 4) return FT_ERR_JPX;
  // The glue reads whole rows: refuse input that does not hold them.
  size_t need = 0;
  if (!fpbase::checkedMul3(static_cast<size_t>(para.Columns), static_cast<size_t>(para.Rows),
                           static_cast<size_t>(para.Colors), need) ||
      n < need)
    return FT_ERR_JPX;
  BlockFree coded;
  int32_t length = 0;
  int32_t quality = para.BlackIs1;
  if (Pdf_JpxEncode(para.Columns, para.Rows, para.Colors * 8, 8, kind, in, 0, 0, &coded.p, &length,
                    0, quality, static_cast<uint16_t>(para.JpxWriterOption1),
                    static_cast<uint16_t>(para.JpxWriterOption2)) != 0 ||
      length < 0)
    return FT_ERR_JPX;
  return MemWriteData(out, coded.p, length) == 0 ? FT_OK : FT_ERR_MEMORY;
}

#else

int DecodeJpx(const uint8_t*, size_t, const FilterParaTD&, int32_t&, FtCMemBlockTD*) { return FT_ERR_UNSUPPORTED; }
int EncodeJpx(const uint8_t*, size_t, const FilterParaTD&, int32_t, FtCMemBlockTD*) { return FT_ERR_UNSUPPORTED; }

#endif

}  // namespace filters
