#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FilterPropTD p{};
  p.kind = FT_LZW;
  for (int early : {0, 1}) {
    p.para.EarlyChange = early;
    fuzz::decode(data, size, p);
  }
  // The same bytes as GIF image data.
  p.para.GifMode = 1;
  p.para.Columns = 61;
  p.para.Rows = 17;
  p.para.GifInterlaced = size % 2;
  fuzz::decode(data, size, p);
  return 0;
}
