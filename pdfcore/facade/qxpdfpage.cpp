#include "pdfcore/qxpdfpage.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

QXPDFPage::QXPDFPage(QXPDFImpl* document, const QXPDFImpl::PageRef& ref)
    : context_(document->createPageContext()), ref_(ref), parents_(QXPDFImpl::parentChain(ref.node.get())) {
  context_->setPageDictionary(ref_.dictionary);
  context_->getDictionaryAttribute(ref_.dictionary.get(), resources_, QXPDFName(QXPDFN_Resources), false, parents_);
  context_->setPageResources(resources_);
}

QXPDFPage::~QXPDFPage() = default;

int QXPDFPage::getPageNumber() const { return ref_.node ? ref_.node->getFirstPage() : ref_.number; }

bool QXPDFPage::box(QXPDFNameEnum key, QXPDFRect& out) const {
  QXMutex guard(context_->getLock());
  return QXPDFImpl::readBox(*context_, ref_.dictionary.get(), parents_, key, out);
}

bool QXPDFPage::getMediaBox(QXPDFRect& out) const { return box(QXPDFN_MediaBox, out); }
bool QXPDFPage::getCropBox(QXPDFRect& out) const { return box(QXPDFN_CropBox, out); }
bool QXPDFPage::getBleedBox(QXPDFRect& out) const { return box(QXPDFN_BleedBox, out); }
bool QXPDFPage::getTrimBox(QXPDFRect& out) const { return box(QXPDFN_TrimBox, out); }
bool QXPDFPage::getArtBox(QXPDFRect& out) const { return box(QXPDFN_ArtBox, out); }

int QXPDFPage::getRotate() const {
  QXMutex guard(context_->getLock());
  return QXPDFImpl::readRotate(*context_, ref_.dictionary.get(), parents_);
}

float QXPDFPage::getUserUnit() const {
  QXMutex guard(context_->getLock());
  return QXPDFImpl::readUserUnit(*context_, ref_.dictionary.get(), parents_);
}

}  // namespace QXPDFNS
