// Opens the input as a document, begins it and reads every object of its table.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "../tests/object_walk.h"
#include "pagescan/pdf_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PdfDocTD* doc = nullptr;
  int32_t encrypted = 0;
  PdfOpenOptTD options{};
  const int32_t rc = Pdf_FileOpen(&in, &doc, &options, &encrypted);
  if (doc && (rc == 0 || (rc >= 3100 && rc < 3200))) {
    Pdf_FileBegin(doc, nullptr);
    size_t objects = 0;
    for (const auto& [gen, map] : doc->xrefTable)
      for (const auto& [num, entry] : map) {
        if (!entry.inUse || ++objects > 2000) continue;
        pstest::walkObject(doc, num, gen, 10000);
      }
    Pdf_FileEnd(doc);
  }
  if (doc) Pdf_FileClose(doc);
  return 0;
}
