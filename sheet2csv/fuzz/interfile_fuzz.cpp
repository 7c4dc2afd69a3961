// Reads an intermediate record file from the fuzzer's bytes, every sheet and cell
// walked as the CSV pass does.
#include "fuzz_support.h"
#include <sheet2csv/interfile.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzzsupport::scratchPath("input.bin");
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  using namespace sheet2csv;
  BookInfo book;
  SheetInfo sheet;
  CellItem item;
  if (if_open_read(path.c_str(), &book, &sheet, &item) == 0) {
    for (int sheets = 0; sheets < 64 && if_next_sheet(&sheet) == 0; ++sheets) {
      for (int n = 0; n < 200000 && if_next_cell(&item) == 0; ++n) {
      }
      if_skip_sheet();
    }
  }
  if_close_read();
  unlink(path.c_str());
  return 0;
}
