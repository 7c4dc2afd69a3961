#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {

bool QXPDFReadContext::applyFilter(QXPDFName filter, QXPDFBuffer&, QXPDFObjectImpl*,
                                   QXPDFImageInfo*, uint32_t position) {
  if (QXPDFReporter* r = getReporter()) r->reportError(1096, static_cast<int32_t>(position), filter);
  return false;
}

QXPDFObjectPtr QXPDFReadContext::getDictionaryValue(const QXPDFObjectDictionary* dict, QXPDFNameEnum key) {
  if (!dict) return QXPDFObjectPtr();
  QXPDFObjectPtr v = dict->get(key);
  return v ? resolve(v) : v;
}

QXPDFObjectPtr QXPDFReadContext::getArrayElement(const QXPDFObjectArray* array, int index) {
  if (!array) return QXPDFObjectPtr();
  QXPDFObjectPtr v = array->getAt(index);
  return v ? resolve(v) : v;
}

}  // namespace QXPDFNS
