// The older archive record of the data source over arbitrary bytes; what was
// read is written again and read back.
#include <cstdint>
#include <sstream>

#include "mergedata/pw_data_source.h"
#include "foundation/cux_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPWDataSource ds;
  try {
    CUXArchive ar(data, size);
    ds.Serialize(ar);
  } catch (const CUXError&) {
  }
  std::ostringstream out;
  {
    CUXArchive ar(out);
    ds.Serialize(ar);
    ar.Close();
  }
  const std::string bytes = out.str();
  CPWDataSource back;
  CUXArchive in(bytes.data(), bytes.size());
  back.Serialize(in);
  if (back.GetSheetCount() != ds.GetSheetCount()) __builtin_trap();
  return 0;
}
