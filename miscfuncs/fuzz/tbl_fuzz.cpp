// Reads a ".TBL" conversion text held in memory; every record must come from a data
// line, sorted by plane and key, with a code that is not 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "../src/code_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto records = miscfuncs::readTblRecords(data, size);
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].code == 0) abort();
    if (i && (records[i - 1].plane > records[i].plane ||
              (records[i - 1].plane == records[i].plane && records[i - 1].key > records[i].key)))
      abort();
  }
  return 0;
}
