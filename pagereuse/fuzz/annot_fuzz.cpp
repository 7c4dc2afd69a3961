// Fuzz entry over the annotation side of the page tool: every page selected
// with every annotation and widget enabled on a rotated, scaled placement,
// every gathered annotation object and every dictionary written in /Annots
// copied, with the page's own array, named destinations looked up.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "annot.h"
#include "dest_file.h"
#include "pagereuse/pdftool_page.h"
#include "source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  PDF_TOOL::CPDFToolPage tool(in, "");
  if (tool.init() != 0) return 0;
  tool.setAnnotsEnable(PDF_TOOL_ANNOTS_ALL);
  tool.setAcroFormsEnable(PDF_TOOL_FORMS_ALL);
  PDF_TOOL::PgCmTD cm;
  cm.a = 0, cm.b = 0.5f, cm.c = -0.5f, cm.d = 0, cm.e = 300, cm.f = 10;
  tool.setPageCm(cm);
  PDF_TOOL::CSourFile& s = tool.getSourceFile();
  const int pages = tool.getPageCount();
  for (int p = 1; p <= pages && p <= 16; ++p) {
    if (tool.setPageNo(p) != 0) continue;
    PDF_TOOL::CDestFile dest;
    dest.addSource(0, &s);
    int32_t next = 1;
    for (const PDF_TOOL::ObjId& id : s.visitedRefs) dest.map(id, next++, 0);
    for (PDF_TOOL::DirectAnnot& d : s.directAnnots) d.newNum = d.kept ? next++ : 0;
    for (auto& [key, r] : s.destList) r.destObjNo = next++;
    const PDF_TOOL::DestMap map = PDF_TOOL::buildDestMap(s, 0);
    int direct = 0;
    for (const PDF_TOOL::DirectAnnot& d : s.directAnnots) {
      if (++direct > 500) break;
      if (d.kept) PDF_TOOL::copyDirectAnnot(dest, s, d, 1, 0, &map);
    }
    PDF_TOOL::copyDirectAnnotArray(dest, s, 1, 0, &map);
    int copied = 0;
    for (const PDF_TOOL::ObjId& id : s.visitedRefs) {
      if (!PDF_TOOL::copiedAsAnnotation(id.roles)) continue;
      if (++copied > 500) break;
      PDF_TOOL::copyAnnotObject(dest, s, id, 1, 0, &map);
    }
    int looked = 0;
    for (const auto& [key, r] : s.destList) {
      if (++looked > 50) break;
      PDF_TOOL::DestResultTD found;
      PDF_TOOL::findNamedDest(s, r.name.empty() ? std::string("x") : r.name, found);
    }
  }
  return 0;
}
