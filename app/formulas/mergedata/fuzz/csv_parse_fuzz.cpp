// The data file parser over arbitrary bytes, read as a text held in memory
// and as converter output that names its own sheets; every row of the result
// is walked.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "mergedata/pw_data_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CPWDataSource text;
  text.LoadText(bytes);
  CPWDataSource converted;
  try {
    converted.ParseText(bytes);
  } catch (const std::invalid_argument&) {
  }
  for (CPWDataSource* ds : {&text, &converted}) {
    for (int32_t s = 0; s < ds->GetSheetCount(); ++s) {
      CPWDataSourceIterator it(ds, s, 0, ds->GetSheet(s)->GetRowCount());
      icu::UnicodeString v;
      while (it.GetNextValue(v, (size & 1) != 0)) {
      }
    }
  }
  return 0;
}
