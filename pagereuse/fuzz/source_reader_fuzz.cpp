// Fuzz entry over the source reader: open, every page selected and measured,
// every object of the cross-reference data copied.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "dest_file.h"
#include "pagereuse/pdftool_page.h"
#include "source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PDF_TOOL::CPDFToolPage tool(in, "");
  if (tool.init() != 0) return 0;
  PDF_TOOL::PASSWORD_TYPE type;
  int32_t perms;
  tool.getSecurity(type, perms);
  tool.getFileKey();
  const int pages = tool.getPageCount();
  for (int p = 1; p <= pages && p <= 64; ++p) {
    if (tool.setPageNo(p) != 0) continue;
    float x1, y1, x2, y2, w, h;
    int32_t r;
    for (int b = 0; b <= 5; ++b)
      tool.getPageBox(static_cast<PDF_TOOL::CPDFToolPage::EBox>(b), x1, y1, x2, y2);
    tool.getPageSize(w, h);
    tool.getPageRotate(r);
  }
  PDF_TOOL::CSourFile& s = tool.getSourceFile();
  int copied = 0;
  for (const auto& [key, entry] : s.fileInfo.xrefMap) {
    if (++copied > 2000) break;
    PDF_TOOL::CDestFile dest;
    dest.flags |= PDF_TOOL::CDestFile::kKeepNumbers;
    PDF_TOOL::CObj obj(key.first, key.second, 0);
    obj.fetchAndCopy(dest, s);
  }
  return 0;
}
