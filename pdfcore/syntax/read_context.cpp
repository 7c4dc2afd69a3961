#include "pdfcore/qxpdfreadcontext.h"

#include "pdfcore/qxpdffilters.h"

namespace QXPDFNS {

bool QXPDFReadContext::applyFilter(QXPDFName filter, QXPDFBuffer& data, QXPDFObjectImpl* params,
                                   QXPDFImageInfo* info, uint32_t position) {
  return QXPDFStreamFilters::applyFilter(this, filter, data, params, info, position);
}

bool QXPDFReadContext::applyFilterChain(const std::vector<QXPDFName>& filters, QXPDFBuffer& data,
                                        QXPDFImageInfo* info, uint32_t position) {
  return QXPDFStreamFilters::decodeChain(this, filters, data, info, position) != QXPDFStreamFilters::INVALID;
}

void QXPDFReadContext::classifyFilter(QXPDFName filter, QXPDFObjectImpl* params, QXPDFImageInfo* info) {
  QXPDFStreamFilters::classifyFilter(filter, params, info);
}

bool QXPDFReadContext::decryptCryptFilter(QXPDFBuffer&, QXPDFObjectImpl* params, uint32_t) {
  if (!params || !params->isDictionary()) return true;
  const auto* d = static_cast<const QXPDFObjectDictionary*>(params);
  QXPDFObjectPtr type = d->get(QXPDFN_Type);
  if (type && type->getPDFName() != QXPDFN_CryptFilterDecodeParms) {
    if (QXPDFReporter* r = getReporter()) {
      r->reportError(1068, static_cast<int32_t>(params->getPosition()), QXPDFName(QXPDFN_Type),
                     QXPDFName(QXPDFN_CryptFilterDecodeParms));
    }
  }
  QXPDFObjectPtr name = d->get(QXPDFN_Name);
  return !name || name->getPDFName() == QXPDFN_Identity;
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
