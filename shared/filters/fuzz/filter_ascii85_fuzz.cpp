#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FilterPropTD p{};
  p.kind = FT_ASCII85;
  fuzz::decode(data, size, p);
  return 0;
}
