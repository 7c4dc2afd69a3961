// Opening over outside bytes through QXPDF: first with linearized fast access, walking the
// pages through the hint table and then asking for page 3; then as an ordinary file: begin
// (then the password "user" when one is asked for), every page's boxes, rotation and number
// by object, the catalog queries and raw lookups, then every object of the table resolved
// and its stream decoded; a few names looked up in the name trees.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdffilters.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpage.h"

using namespace QXPDFNS;

namespace {

void fastWalk(const std::string& bytes) {
  std::istringstream in(bytes);
  QXPtr<QXPDF> pdf(new QXPDF);
  try {
    pdf->setFeature(QXPDF::FeatureLinearizedAccess, true);
    if (pdf->begin(in, true, static_cast<int>(bytes.size())) != 0) return;
    pdf->getPageCount();
    QXPtr<QXPDFPage> page;
    for (int n = 0; n < 500; ++n) {
      page = pdf->getNextPage(page);
      if (!page) break;
      QXPDFRect r;
      page->getMediaBox(r);
      page->getRotate();
    }
    pdf->getPage(3);
    pdf->getNextPage(nullptr);
  } catch (const QXPDFError&) {
  }
}

// A few levels of the catalog through the raw lookups.
void walk(const QXPDF* pdf, const QXPDFObject* object, int depth) {
  if (!object || depth > 3) return;
  object->getQXString();
  object->toPDFString();
  object->getDecodedStream(pdf);
  if (QXPtr<QXPDFObject> dict = object->getDictionary()) walk(pdf, dict, depth + 1);
  for (int i = 0; i < object->getDictionarySize() && i < 16; ++i) {
    std::string key;
    walk(pdf, pdf->lookupDictionaryAt(object, i, key, false), depth + 1);
  }
  for (int i = 0; i < object->getArraySize() && i < 16; ++i) walk(pdf, pdf->lookupArray(object, i), depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  QXPDFStreamFilters::setMaxDecodedBytes(size_t(16) << 20);
  fastWalk(std::string(reinterpret_cast<const char*>(data), size));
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
    pdf->getPageLayout();
    pdf->getPageMode();
    pdf->getLanguage();
    pdf->getDocumentInfo();
    pdf->isLinearizedPDF();
    walk(pdf, pdf->getOCProperties(), 0);
    walk(pdf, QXPDFObject::create(QXPDFObjectPtr(pdf->getImpl()->getCatalog().get())), 0);
    if (QXPtr<QXPDFPage> first = pdf->getPage(1)) walk(pdf, first->getResource(), 1);
    pdf->isPrintingAllowedHighRepresentation(true);
    for (const char16_t* name : {u"a", u"c", u"notes.txt"}) {
      pdf->getNamedDestination(UnicodeString(name));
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
