// A document as the repair tests compare it with qpdf's reading: the pages walked, each
// page's MediaBox, and each object of the table with its kind and its decoded length
// (the form tools/fixtures/pdfcore/make_repair.py writes; tools/pdfcore/pdfcore_dump prints it).
#pragma once
#include <cstdio>
#include <sstream>
#include <string>

#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpageimpl.h"
#include "pdfcore/qxpdfvalues.h"
#include "pdfcore/qxpdfxref.h"

namespace pdfcore_dump {

inline const char* kindName(const QXPDFNS::QXPDFObjectImpl* o) {
  using namespace QXPDFNS;
  switch (o ? o->getObjectType() : QXPDFObjectTypeNull) {
    case QXPDFObjectTypeBool: return "bool";
    case QXPDFObjectTypeInteger: return "int";
    case QXPDFObjectTypeReal: return "real";
    case QXPDFObjectTypeString:
    case QXPDFObjectTypeHexString: return "string";
    case QXPDFObjectTypeName: return "name";
    case QXPDFObjectTypeArray: return "array";
    case QXPDFObjectTypeDictionary: return "dict";
    case QXPDFObjectTypeStream: return "stream";
    case QXPDFObjectTypeIndirect: return "ref";
    default: return "null";
  }
}

inline std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

// The lines after "file NAME" for an opened document; errors while an object is read
// make it "null", as a reader that skips it would show it.
inline std::string dump(QXPDFNS::QXPDF& pdf) {
  using namespace QXPDFNS;
  std::ostringstream out;
  const int pages = pdf.getPageCount();
  out << "pages " << pages << "\n";
  for (int i = 1; i <= pages; ++i) {
    QXPDFRect box;
    out << "page " << i << " ";
    if (pdf.getMediaBox(i, box)) {
      out << number(box.left) << " " << number(box.bottom) << " " << number(box.right) << " " << number(box.top);
    } else {
      out << "none";
    }
    out << "\n";
  }
  QXPDFImpl* doc = pdf.getImpl();
  QXPDFPageImpl* context = doc->getMainContext();
  for (const auto& [num, entry] : QXPDFXrefTable(doc->getXref()->getTable())) {
    if (entry.offset == 0 || num == 0) continue;
    const uint32_t gen = entry.offset > 0 ? static_cast<uint32_t>(entry.generation) : 0;
    out << "object " << num << " " << gen << " ";
    try {
      QXPDFObjectPtr o = context->resolveIndirect(new QXPDFObjectIndirect(QXPDFObjectIdPair(num, gen)));
      out << kindName(o.get());
      if (o && o->isStream()) {
        const QXPDFBuffer* data = static_cast<QXPDFObjectStream*>(o.get())->getDecodedStream(context);
        if (data) out << " " << data->size();
      }
    } catch (const QXPDFError&) {
      out << "null";
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace pdfcore_dump
