// Input: predictor, columns, colours, bits per component, rows, then the data.
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  FilterPropTD p{};
  p.kind = 0;  // no filter: only the predictor runs
  p.para.Predictor = data[0] % 16;
  p.para.Columns = data[1] * 3 - 10;
  p.para.Colors = data[2] % 6;
  p.para.BitsPerComponent = data[3] % 17;
  p.para.Rows = data[4] % 40;
  fuzz::limitOutput();
  size_t n = size - 5;
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (n) std::memcpy(copy, data + 5, n);
  FtCMemBlockTD b;
  MemInit(&b);
  MemWriteData(&b, copy, static_cast<int32_t>(n));
  std::free(copy);
  int rc = PdfPredictor(&b, p.para);
  if (rc != 0 && b.length != 0) std::abort();  // a failure leaves the block empty
  MemClear(&b);
  return 0;
}
