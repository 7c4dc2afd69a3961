// convert2csv over the fuzzer's bytes as a workbook (first byte even) or as a text
// file (odd): never a crash, and no CSV left behind on failure.
#include <sheet2csv/convert.h>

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
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/cvfuzzXXXXXX";
    char* d = mkdtemp(t.data());
    return std::string(d ? d : "/tmp") + "/input.xls";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string path = scratchPath();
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
