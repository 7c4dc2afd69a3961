// The data file parser over arbitrary bytes, read as a text held in memory
// and as converter output that names its own sheets; every row of the result
// is walked record by record.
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
      // Records of three values, as three field boxes read them.
      const int32_t rows = ds->GetSheet(s)->GetRowCount();
      CPWDataSourceIterator it(ds, s, 0, rows);
      icu::UnicodeString v;
      for (int32_t guard = 0; guard <= rows && !it.IsEnd(); ++guard) {
        it.BeginRecord();
        for (int k = 0; k < 3; ++k) it.GetNextValue(v, (size & 1) != 0);
      }
    }
  }
  return 0;
}
