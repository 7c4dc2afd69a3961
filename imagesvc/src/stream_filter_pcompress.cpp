// Filter entry points of the graphic service: the shared stream filters, with
// DCT data coded through the JPEG glue of this library.
#include <cstdlib>
#include <cstring>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "filters/filters.h"
#include "imagesvc/gs_pcompress.h"
#include "jpeg_glue.h"

namespace QXGraphicService_NS {

namespace {

// Reads a block's bytes in place.
class BlockReadBuf : public std::streambuf {
public:
  BlockReadBuf(const unsigned char* data, size_t size) {
    char* p = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
    setg(p, p, p + size);
  }
};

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

int decodeDct(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop) {
  ::MemRewind(source, FT_REWIND_READ);
  ::MemRewind(destination, FT_REWIND_WRITE);
  if (!source->data || source->length <= 0) return FT_ERR_DCT;
  BlockReadBuf buf(source->data, static_cast<size_t>(source->length));
  std::istream in(&buf);
  char* samples = nullptr;
  int size = 0, cs = 0, quality = 0;
  if (Jpg_DecodeStream(&in, &cs, &samples, &size, &quality) != 0) return FT_ERR_DCT;
  const int rc = ::MemWriteData(destination, samples, size);
  std::free(samples);
  if (rc != 0) return rc;
  prop.colorSpace = fromJpegColorSpace(cs);
  prop.prop.para.BlackIs1 = quality > 0 ? quality : 50;  // the quality slot
  return ::PdfPredictor(destination, prop.prop.para);
}

int encodeDct(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop) {
  const FilterParaTD& para = prop.prop.para;
  int jcs;
  switch (prop.colorSpace) {
    case FT_CS_GRAY: jcs = 1; break;
    case FT_CS_CMYK: jcs = 4; break;
    case FT_CS_YCBCR: jcs = 3; break;
    case FT_CS_YCCK: jcs = 5; break;
    default: jcs = 2; break;
  }
  const int64_t need = int64_t(para.Columns) * para.Rows * para.Colors;
  if (!source->data || para.Columns <= 0 || para.Rows <= 0 || para.Colors <= 0 || source->length < need)
    return FT_ERR_DCT;
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (Jpg_EncodeSimple(source->data, para.Columns, para.Rows, para.Colors, jcs, para.BlackIs1, &out, 0) != 0)
    return FT_ERR_DCT;
  const std::string bytes = out.str();
  return ::MemWriteData(destination, bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

void GS_Pcompress::MemInit(FtCMemBlockTD* block) { ::MemInit(block); }

int GS_Pcompress::MemWriteData(FtCMemBlockTD* block, const void* bytes, int32_t count) {
  return ::MemWriteData(block, bytes, count);
}

void GS_Pcompress::MemRewind(FtCMemBlockTD* block, Ft_WriteMode mode) { ::MemRewind(block, mode); }

void GS_Pcompress::MemExchange(FtCMemBlockTD* a, FtCMemBlockTD* b) { ::MemExchange(a, b); }

void GS_Pcompress::MemClear(FtCMemBlockTD* block) { ::MemClear(block); }

int GS_Pcompress::InflateStreamWithCS(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop) {
  if (!source || !destination) return FT_ERR_MEMORY;
  if (prop.prop.kind == FT_DCT) return decodeDct(source, destination, prop);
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
  if (prop.prop.kind == FT_DCT) return encodeDct(source, destination, prop);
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
