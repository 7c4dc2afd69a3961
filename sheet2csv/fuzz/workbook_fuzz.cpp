// Reads a workbook from the fuzzer's bytes: a bare BIFF stream, or a compound file
// whose "Workbook" or "Book" stream is found through the storage drive. Every sheet
// and every item is walked, as the converter does.
#include <sheet2csv/workbook.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string scratchPath() {
  static std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/wbfuzzXXXXXX";
    char* d = mkdtemp(t.data());
    return std::string(d ? d : "/tmp") + "/input.xls";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = scratchPath();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  using namespace sheet2csv;
  BookInfo book;
  BookModel* m = wb_open(path.c_str(), &book);
  if (m) {
    for (int sheets = 0; sheets < 64; ++sheets) {
      SheetInfo sheet;
      int16_t r = wb_begin_sheet(m, &book, &sheet);
      if (r != 0 && r != kEndOfCells) break;
      CellItem item;
      for (int n = 0; n < 200000; ++n) {
        r = wb_next_item(m, &item);
        if (r != 0) break;
      }
      wb_release_item(&item);
      if (r != kEndOfCells || wb_end_sheet(m, &book, &sheet) != 0) break;
    }
  }
  wb_close(m);
  unlink(path.c_str());
  return 0;
}
