/*
 * Gives callers a read view of one PDF page: its boxes, rotation, user unit, resources and group
 * colour space, and lookups in its dictionaries and arrays. The constructor sets up a page
 * context, the chain of parent nodes and the resources; the getters then read through these.
 * Attribute reads get the page dictionary together with parents_, so that a value can come from a
 * node above the page. Methods that read through the context first take its lock, and what they
 * find goes out as a QXPDFObject or a plain value.
 */
#include "pdfcore/qxpdfpage.h"

#include "object_lookups.h"
#include "pdfcore/qxpdfform.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

// The order matters: the context has to know the page dictionary before the resources are looked
// up, and it is given resources_ only after that lookup has filled it. reportMissingResources is
// passed to this one lookup.
QXPDFPage::QXPDFPage(QXPDFImpl* document, const QXPDFImpl::PageRef& ref, bool reportMissingResources)
    : document_(document), context_(document->createPageContext()), ref_(ref), parents_(QXPDFImpl::parentChain(ref.node.get())) {
  context_->setPageDictionary(ref_.dictionary);
  context_->getDictionaryAttribute(ref_.dictionary.get(), resources_, QXPDFName(QXPDFN_Resources), reportMissingResources, parents_);
  context_->setPageResources(resources_);
}

QXPDFPage::~QXPDFPage() = default;

// The node's first page wins when there is a node; the number stored in the reference serves only
// without one.
int QXPDFPage::getPageNumber() const { return ref_.node ? ref_.node->getFirstPage() : ref_.number; }

// The five box getters differ only in the key they pass here. They take no lock themselves, as
// this method holds it for the whole read.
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

QXPDFName QXPDFPage::getTransparencyColorSpaceName() {
  QXMutex guard(context_->getLock());
  QXPtr<QXPDFObjectDictionary> dict;
  // A page without a group is ordinary, so the lookup is told not to report it and the caller gets
  // an empty name. A group that cannot be read ends the same way, in the last line.
  if (!context_->getDictionaryAttribute(ref_.dictionary.get(), dict, QXPDFName(QXPDFN_Group), false, parents_)) {
    return QXPDFName();
  }
  QXPtr<QXPDFTransparencyGroup> group(readGroup(context_.get(), dict.get()).get());
  return group ? group->impl()->colorSpaceFamily : QXPDFName();
}

QXPtr<QXPDFObject> QXPDFPage::view(QXPDFObjectImpl* object) const {
  try {
    // Wrapping can throw; the error becomes a warning on the document, so callers must be ready
    // for null.
    return QXPDFObject::create(QXPDFObjectPtr(object));
  } catch (const QXPDFError& e) {
    document_->reportAsWarning(e);
    return nullptr;
  }
}

QXPtr<QXPDFObject> QXPDFPage::getResource() {
  QXMutex guard(context_->getLock());
  return view(resources_.get());
}

QXPtr<QXPDFObject> QXPDFPage::getQXPDFObject() const { return view(ref_.dictionary.get()); }

QXPtr<QXPDFObject> QXPDFPage::lookupDictionary(const QXPDFObject* dictionary, QXPDFName key) const {
  QXMutex guard(context_->getLock());
  return lookups::byKey(*context_, dictionary, key.toQXName());
}

QXPtr<QXPDFObject> QXPDFPage::lookupDictionary(const QXPDFObject* dictionary, const QXName& key) const {
  QXMutex guard(context_->getLock());
  return lookups::byKey(*context_, dictionary, key);
}

QXPtr<QXPDFObject> QXPDFPage::lookupDictionaryAt(const QXPDFObject* dictionary, int index) const {
  QXMutex guard(context_->getLock());
  return lookups::at(*context_, dictionary, index, nullptr, nullptr, false);
}

QXPtr<QXPDFObject> QXPDFPage::lookupDictionaryAt(const QXPDFObject* dictionary, int index, QXName& key) const {
  // The overloads share one helper and differ in the key they want back: none, a QXName here, or a
  // std::string with the raw flag below.
  QXMutex guard(context_->getLock());
  return lookups::at(*context_, dictionary, index, &key, nullptr, false);
}

QXPtr<QXPDFObject> QXPDFPage::lookupDictionaryAt(const QXPDFObject* dictionary, int index, std::string& key,
                                                 bool raw) const {
  QXMutex guard(context_->getLock());
  return lookups::at(*context_, dictionary, index, nullptr, &key, raw);
}

QXPtr<QXPDFObject> QXPDFPage::lookupArray(const QXPDFObject* array, int index) const {
  QXMutex guard(context_->getLock());
  return lookups::element(*context_, array, index);
}

}  // namespace QXPDFNS
