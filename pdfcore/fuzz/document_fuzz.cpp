// Opening over outside bytes through QXPDF: begin (then the password "user" when one is
// asked for), every page's boxes, rotation and number by object, then every object of the
// table resolved and its stream decoded; a few names looked up in the name trees.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"

using namespace QXPDFNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    int32_t r = pdf->begin(in, true, static_cast<int>(size));
    if (r != 0) r = pdf->setPassword(UnicodeString(u"user"));
    if (r != 0) return 0;
    pdf->isOwner();
    pdf->setOwnerPassword(UnicodeString(u"owner"));
  } catch (const QXPDFError&) {
    return 0;
  }
  try {
    const int pages = pdf->getPageCount();
    for (int p = 1; p <= pages && p <= 500; ++p) {
      QXPDFRect r;
      pdf->getMediaBox(p, r);
      pdf->getRotate(p);
      QXPtr<QXPDFPage> page = pdf->getPage(p);
      if (!page) continue;
      page->getCropBox(r);
      page->getBleedBox(r);
      page->getTrimBox(r);
      page->getArtBox(r);
      page->getUserUnit();
      pdf->getPageNumber(page->getDictionary()->getObjectId().getObjectNum());
    }
    pdf->getPageNumber(1);
    pdf->getViewerPreferences();
    pdf->isPrintingAllowedHighRepresentation(true);
    for (const char16_t* name : {u"a", u"c", u"notes.txt"}) {
      pdf->getImpl()->getNamedDestinationValue(UnicodeString(name));
      pdf->getEmbeddedFile(UnicodeString(name));
    }
  } catch (const QXPDFError&) {
  }
  QXPDFImpl* doc = pdf->getImpl();
  std::vector<uint32_t> numbers;
  for (const auto& [num, e] : doc->getXref()->getTable()) numbers.push_back(num);
  int n = 0;
  for (uint32_t num : numbers) {
    if (++n > 2000) break;
    try {
      QXPDFObjectPtr o = doc->getMainContext()->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, 0)));
      if (o && o->isStream()) static_cast<QXPDFObjectStream*>(o.get())->getDecodedStream(doc->getMainContext());
    } catch (const QXPDFError&) {
    }
  }
  return 0;
}
