// convert2csv over the fuzzer's bytes as a workbook (first byte even) or as a text
// file (odd): never a crash, and no CSV left behind on failure.
#include "fuzz_support.h"
#include <sheet2csv/convert.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string path = fuzzsupport::scratchPath("convert.xls");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  char csv[sheet2csv::kPathBuffer];
  int code = convert2csv(csv, path.c_str(), (data[0] & 1) ? 0 : 1, 1, -1, 0, 0);
  if (code == 0) unlink(csv);
  unlink(path.c_str());
  return 0;
}
