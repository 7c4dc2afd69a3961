// The encoding dispatcher: one filter over a whole block.
#include "filter_internal.h"
#include "filters/filters.h"

using namespace filters;

int DeflateStreamWithCS(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropWithCSTD& prop,
                        Ft_BufType bufType) {
  if (!input || !output) return FT_ERR_MEMORY;
  const uint8_t* in = input->data;
  const size_t n = BlockLength(input);
  switch (prop.prop.kind) {
    case FT_FLATE: return EncodeFlate(in, n, output);
    case FT_LZW: return EncodeLzw(in, n, output);
    case FT_ASCIIHEX: return EncodeAsciiHex(in, n, output);
    case FT_ASCII85: return EncodeAscii85(in, n, bufType, output);
    case FT_RUNLENGTH: return EncodeRunLength(in, n, output);
    case FT_CCITTFAX: return EncodeCcitt(input, prop.prop.para, output);
    case FT_JPX: return EncodeJpx(in, n, prop.prop.para, prop.colorSpace, output);
    case FT_DCT: return EncodeDct(in, n, prop.prop.para, prop.colorSpace, output);
    case FT_UNKNOWN: return FT_ERR_UNSUPPORTED;
    default: return FT_OK;  // JBIG2 and unknown kinds: nothing written
  }
}

int DeflateStream(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropTD& prop, Ft_BufType bufType) {
  int32_t cs = FT_CS_NOT_SET;
  switch (prop.para.Colors) {
    case 1: cs = FT_CS_GRAY; break;
    case 3: cs = FT_CS_RGB; break;
    case 4: cs = FT_CS_CMYK; break;
  }
  FilterPropWithCSTD withCs{prop, cs};
  return DeflateStreamWithCS(input, output, withCs, bufType);
}
