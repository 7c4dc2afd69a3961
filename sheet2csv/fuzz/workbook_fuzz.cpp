// Reads a workbook from the fuzzer's bytes: a bare BIFF stream, or a compound file
// whose "Workbook" or "Book" stream is found through the storage drive. Every sheet
// and every item is walked, as the converter does.
#include "fuzz_support.h"
#include <sheet2csv/workbook.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzzsupport::scratchPath("input.xls");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  fuzzsupport::walkWorkbook(path);
  unlink(path.c_str());
  return 0;
}
