// Filter entry points of the graphic service over the shared stream filters.
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "filters/filters.h"
#include "imagesvc/gs_pcompress.h"

namespace QXGraphicService_NS {

void GS_Pcompress::MemInit(FtCMemBlockTD* block) { ::MemInit(block); }

int GS_Pcompress::MemWriteData(FtCMemBlockTD* block, const void* bytes, int32_t count) {
  return ::MemWriteData(block, bytes, count);
}

void GS_Pcompress::MemRewind(FtCMemBlockTD* block, Ft_WriteMode mode) { ::MemRewind(block, mode); }

void GS_Pcompress::MemExchange(FtCMemBlockTD* a, FtCMemBlockTD* b) { ::MemExchange(a, b); }

void GS_Pcompress::MemClear(FtCMemBlockTD* block) { ::MemClear(block); }

int GS_Pcompress::InflateStreamWithCS(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop) {
  if (!source || !destination) return FT_ERR_MEMORY;
  return ::InflateStreamWithCS(source, destination, prop);
}

int GS_Pcompress::InflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropTD& prop) {
  FilterPropWithCSTD withCs;
  withCs.prop = prop;
  withCs.colorSpace = FT_CS_NOT_SET;
  const int rc = InflateStreamWithCS(source, destination, withCs);
  prop.para.BlackIs1 = withCs.prop.para.BlackIs1;
  return rc;
}

int GS_Pcompress::InflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FILTER_TYPE kind) {
  FilterPropTD prop;
  std::memset(&prop, 0, sizeof prop);
  prop.kind = kind;
  return InflateStream(source, destination, prop);
}

int GS_Pcompress::DeflateStreamWithCS(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop,
                                      Ft_BufType bufType) {
  if (!source || !destination) return FT_ERR_MEMORY;
  return ::DeflateStreamWithCS(source, destination, prop, bufType);
}

int GS_Pcompress::DeflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropTD& prop,
                                Ft_BufType bufType) {
  FilterPropWithCSTD withCs;
  withCs.prop = prop;
  switch (prop.para.Colors) {
    case 1: withCs.colorSpace = FT_CS_GRAY; break;
    case 4: withCs.colorSpace = FT_CS_CMYK; break;
    // RGB for 3 and for any other count.
    default: withCs.colorSpace = FT_CS_RGB; break;
  }
  return DeflateStreamWithCS(source, destination, withCs, bufType);
}

int GS_Pcompress::PdfPredictor(FtCMemBlockTD* block, FilterParaTD& para) { return ::PdfPredictor(block, para); }

}  // namespace QXGraphicService_NS
