// The decoding dispatcher: one filter over a whole block, then the predictor.
#include "filter_internal.h"
#include "filters/filters.h"

using namespace filters;

int InflateStreamWithCS(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropWithCSTD& prop) {
  if (!input || !output) return FT_ERR_MEMORY;
  MemRewind(input, FT_REWIND_READ);
  MemRewind(output, FT_REWIND_WRITE);
  const uint8_t* in = input->data;
  const size_t n = BlockLength(input);
  FilterParaTD& para = prop.prop.para;
  int rc;
  switch (prop.prop.kind) {
    case FT_FLATE: rc = DecodeFlate(in, n, output); break;
    case FT_LZW: rc = DecodeLzw(in, n, para, output); break;
    case FT_ASCIIHEX: rc = DecodeAsciiHex(in, n, output); break;
    case FT_ASCII85: rc = DecodeAscii85(in, n, output); break;
    case FT_RUNLENGTH: rc = DecodeRunLength(in, n, output); break;
    case FT_CCITTFAX: rc = DecodeCcitt(in, n, para, output); break;
    case FT_JPX: rc = DecodeJpx(in, n, para, prop.colorSpace, output); break;
    case FT_DCT: rc = DecodeDct(in, n, para, prop.colorSpace, output); break;
    case FT_JBIG2: rc = DecodeJbig2(in, n, para, output); break;
    case FT_UNKNOWN: rc = FT_ERR_UNSUPPORTED; break;
    default: rc = FT_OK; break;  // no filter: nothing decoded
  }
  if (rc != FT_OK) return rc;
  return PdfPredictor(output, para);
}

int InflateStream(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropTD& prop) {
  FilterPropWithCSTD withCs{prop, FT_CS_NOT_SET};
  const int rc = InflateStreamWithCS(input, output, withCs);
  prop.para.BlackIs1 = withCs.prop.para.BlackIs1;  // the DCT quality estimate
  return rc;
}
