// The document's and the page's getters of the interactive features.
#include "corelib/qxlock.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfacroform.h"
#include "pdfcore/qxpdfaction.h"
#include "pdfcore/qxpdfannotation.h"
#include "pdfcore/qxpdfdestination.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfpage.h"

namespace QXPDFNS {

namespace {

// The document's getters: under its lock, once begun and with any password given; an
// error of the reading goes to the document's error handler and gives null.
template <class F>
auto documentQuery(QXPDFImpl* impl, F read) -> decltype(read()) {
  QXCommonNS::QXMutex guard(impl->getDocumentLock());
  impl->checkBegun();
  impl->checkPassword();
  try {
    return read();
  } catch (const QXPDFError& e) {
    impl->reportAsWarning(e);
    return nullptr;
  }
}

}  // namespace

QXPtr<QXPDFAction> QXPDF::getOpenAction() const {
  return documentQuery(impl_, [&] { return impl_->readOpenAction(); });
}

QXPtr<QXPDFDocumentOutline> QXPDF::getDocumentOutline() const {
  return documentQuery(impl_, [&] { return impl_->readDocumentOutline(); });
}

QXPtr<QXPDFAcroForm> QXPDF::getAcroForm() const {
  return documentQuery(impl_, [&] { return impl_->readAcroForm(); });
}

QXPtr<QXPDFDestination> QXPDF::resolveNamedDestination(const UnicodeString& name) const {
  return documentQuery(impl_, [&] { return impl_->resolveNamedDestination(name); });
}

QXPtr<QXPDFDestination> QXPDF::resolveNamedDestination(QXPDFDestination* destination) const {
  return documentQuery(impl_, [&] { return impl_->resolveNamedDestination(destination); });
}

int QXPDFPage::getAnnotationCount() const {
  QXPDFImpl* document = context_->getDocument();
  QXCommonNS::QXMutex guard(document ? &document->getDocumentLock() : &context_->getLock());
  return context_->countAnnotations();
}

QXPtr<QXPDFAnnotation> QXPDFPage::getAnnotation(int index) const {
  QXPDFImpl* document = context_->getDocument();
  QXCommonNS::QXMutex guard(document ? &document->getDocumentLock() : &context_->getLock());
  return context_->readAnnotationAt(index);
}

}  // namespace QXPDFNS
