// Opens bytes as a source and, when they open, groups their objects, in memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "grouping.h"

// Parses the bytes once with the password "user", then runs two fresh groupings over the same
// source, first without and then with object compression. A PDFLinearizeErr thrown on the way ends
// the run quietly with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace PDF_Linearizer;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    CSourFile src(in);
    src.passwordText = "user";
    const int32_t code = src.ReadDocument(true);
    if (code != kReadNotLinearized && code != kReadLinearized) return 0;
    for (bool compress : {false, true}) {
      CPDFGrouping g;
      g.compressObjects = compress;
      g.SelectFirstPage(&src.pageList, &src.pageMap, 0);
      g.SetOutlineList(&src.outlineObjects, src.catalog.useOutlines);
      g.Run(src, src.fileInfo, src.fileInfo.rootNum, src.fileInfo.rootGen, 0);
    }
  } catch (PDFLinearizeErr) {
  }
  return 0;
}
