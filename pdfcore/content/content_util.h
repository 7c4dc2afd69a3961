// Small helpers the content readers share.
#pragma once
#include "pdfcore/qxpdfreadcontext.h"

namespace QXPDFNS {
namespace content_util {

inline int32_t positionOf(const QXPDFObjectImpl* o) { return o ? static_cast<int32_t>(o->getPosition()) : 0; }

// The family of a colour-space value: the name itself, or the first name of an array.
inline QXPDFName familyOf(QXPDFReadContext* context, const QXPDFObjectPtr& v) {
  if (!v) return QXPDFName();
  if (v->isName()) return v->getPDFName();
  if (v->isArray()) {
    QXPDFObjectPtr first = context->getArrayElement(static_cast<const QXPDFObjectArray*>(v.get()), 0);
    if (first && first->isName()) return first->getPDFName();
  }
  return QXPDFName();
}

}  // namespace content_util
}  // namespace QXPDFNS
