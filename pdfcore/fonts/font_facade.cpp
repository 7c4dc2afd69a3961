// The document facade's font getter.
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdffont.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfobject.h"

namespace QXPDFNS {

// Reads a font under the document lock. The begun and password checks stand outside the try, so
// what they throw reaches the caller, while a QXPDFError from reading becomes a warning and null.
QXPtr<QXPDFFont> QXPDF::getFont(const QXPDFObject* fontDictionary) {
  QXCommonNS::QXMutex guard(impl_->getDocumentLock());
  impl_->checkBegun();
  impl_->checkPassword();
  if (!fontDictionary || !fontDictionary->getImpl() || !fontDictionary->getImpl()->isDictionary()) return nullptr;
  try {
    return impl_->getMainContext()->readFont(fontDictionary->getImpl());
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return nullptr;
  }
}

}  // namespace QXPDFNS
