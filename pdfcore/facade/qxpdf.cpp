#include "pdfcore/qxpdf.h"

#include "object_lookups.h"
#include "pdfcore/qxpdfimpl.h"
#include "pdfcore/qxpdfobject.h"
#include "pdfcore/qxpdfpage.h"

namespace QXPDFNS {

using QXCommonNS::QXMutex;

QXPDF::QXPDF(QXPDFErrorListener listener, void* userData) : impl_(new QXPDFImpl(listener, userData)) {}

QXPDF::~QXPDF() { delete impl_; }

void QXPDF::setErrorListener(QXPDFErrorListener listener, void* userData) {
  impl_->QXPDFReporter::setErrorListener(listener, userData);
}

QXPDFErrorCode QXPDF::begin(const QXCommonNS::QXUri& uri, const UnicodeString& password) {
  QXMutex guard(impl_->getDocumentLock());
  impl_->checkNotBegun();
  return static_cast<QXPDFErrorCode>(impl_->beginUri(uri, password));
}

QXPDFErrorCode QXPDF::begin(std::istream& stream, bool useDirectly, int length, const UnicodeString& password) {
  QXMutex guard(impl_->getDocumentLock());
  impl_->checkNotBegun();
  return static_cast<QXPDFErrorCode>(impl_->beginStream(stream, useDirectly, length, password));
}

QXPDFErrorCode QXPDF::begin(QXCommonNS::QXMemStream& stream, int length, const UnicodeString& password) {
  return begin(static_cast<std::istream&>(stream), true, length, password);
}

QXPDFErrorCode QXPDF::setPassword(const UnicodeString& password) {
  QXMutex guard(impl_->getDocumentLock());
  impl_->checkBegun();
  return static_cast<QXPDFErrorCode>(impl_->setPassword(password));
}

QXPDFErrorCode QXPDF::setOwnerPassword(const UnicodeString& password) {
  QXMutex guard(impl_->getDocumentLock());
  impl_->checkBegun();
  return static_cast<QXPDFErrorCode>(impl_->setOwnerPassword(password));
}

void QXPDF::setFeature(QXPDFFeature feature, bool on) {
  QXMutex guard(impl_->getDocumentLock());
  if (feature == FeatureStrictChecking) {
    impl_->setStateFlag(QXPDFReporter::STRICT_CHECKING, on);
  } else if (feature == FeatureLinearizedAccess) {
    impl_->checkNotBegun();
    impl_->setStateFlag(QXPDFImpl::LINEARIZED_ACCESS, on);
  }
}

bool QXPDF::getFeature(QXPDFFeature feature) const {
  QXMutex guard(impl_->getDocumentLock());
  if (feature == FeatureStrictChecking) return impl_->isStrictChecking();
  if (feature == FeatureLinearizedAccess) return impl_->hasState(QXPDFImpl::LINEARIZED_ACCESS);
  return false;
}

namespace {

void setProfile(QXPDFImpl* impl, int which, std::istream* profile) {
  QXMutex guard(impl->getDocumentLock());
  impl->checkNotBegun();
  impl->setDeviceProfile(which, profile);
}

}  // namespace

void QXPDF::setOutputDeviceRGBColorProfile(std::istream* profile) { setProfile(impl_, 0, profile); }
void QXPDF::setInputDeviceRGBColorProfile(std::istream* profile) { setProfile(impl_, 1, profile); }
void QXPDF::setInputDeviceCMYKColorProfile(std::istream* profile) { setProfile(impl_, 2, profile); }
void QXPDF::setInputDeviceGrayColorProfile(std::istream* profile) { setProfile(impl_, 3, profile); }

// The queries: begun (7) and not waiting for a password (3).
#define QXPDF_QUERY                                \
  QXMutex guard(impl_->getDocumentLock());         \
  impl_->checkBegun();                             \
  impl_->checkPassword()

bool QXPDF::hasUserPassword() const {
  QXPDF_QUERY;
  return impl_->hasUserPassword();
}

bool QXPDF::hasOwnerPassword() const {
  QXPDF_QUERY;
  return impl_->hasOwnerPassword();
}

bool QXPDF::isEncrypted() const {
  QXPDF_QUERY;
  return impl_->isEncrypted();
}

bool QXPDF::isOwner() const {
  QXPDF_QUERY;
  return impl_->isOwner();
}

unsigned int QXPDF::getUserAccessPermission() const {
  QXPDF_QUERY;
  return static_cast<unsigned int>(impl_->getEncryptInfo().permissions);
}

QXPDF::EncryptInfo* QXPDF::getEncryptInfo(EncryptInfo& out) const {
  QXPDF_QUERY;
  out = impl_->getEncryptInfo();
  return &out;
}

std::string QXPDF::getPDFHeader() const {
  QXPDF_QUERY;
  return impl_->getHeader();
}

QXPDF::PDFVersion QXPDF::getPDFVersion() const {
  QXPDF_QUERY;
  return static_cast<PDFVersion>(impl_->getVersion());
}

int QXPDF::getObjectCount() const {
  QXMutex guard(impl_->getDocumentLock());
  return impl_->getObjectCount();
}


int QXPDF::getPageCount() const {
  QXPDF_QUERY;
  // Fast access cut short (the table rebuilt by a scan): the tree is read now.
  if (!impl_->isFastAccess()) impl_->completeDocument();
  return impl_->getPageCount();
}

QXPtr<QXPDFPage> QXPDF::getPage(int number) const {
  QXPDF_QUERY;
  return impl_->getPage(number);
}

QXPtr<QXPDFPage> QXPDF::getNextPage(const QXPDFPage* page) const {
  QXPDF_QUERY;
  return impl_->getNextPage(page);
}

bool QXPDF::isLinearizedPDF() const {
  QXPDF_QUERY;
  return impl_->isLinearized();
}

int QXPDF::getPageNumber(unsigned int objectNumber) const {
  QXPDF_QUERY;
  return impl_->getPageNumber(objectNumber);
}

bool QXPDF::getMediaBox(int page, QXPDFRect& out) const {
  QXPDF_QUERY;
  return impl_->getPageBox(page, QXPDFN_MediaBox, out);
}

bool QXPDF::getCropBox(int page, QXPDFRect& out) const {
  QXPDF_QUERY;
  return impl_->getPageBox(page, QXPDFN_CropBox, out);
}

bool QXPDF::getBleedBox(int page, QXPDFRect& out) const {
  QXPDF_QUERY;
  return impl_->getPageBox(page, QXPDFN_BleedBox, out);
}

bool QXPDF::getTrimBox(int page, QXPDFRect& out) const {
  QXPDF_QUERY;
  return impl_->getPageBox(page, QXPDFN_TrimBox, out);
}

bool QXPDF::getArtBox(int page, QXPDFRect& out) const {
  QXPDF_QUERY;
  return impl_->getPageBox(page, QXPDFN_ArtBox, out);
}

int QXPDF::getRotate(int page) const {
  QXPDF_QUERY;
  return impl_->getPageRotate(page);
}

bool QXPDF::allowed(bool ownerOverride, unsigned int modern, bool allOfModern, unsigned int old) const {
  if (ownerOverride && isOwner()) return true;
  const unsigned int p = getUserAccessPermission();
  if (impl_->getEncryptInfo().revision > 2) return allOfModern ? (p & modern) == modern : (p & modern) != 0;
  return (p & old) != 0;
}

// Permission bits: 3 print, 4 modify, 5 copy, 6 annotate, 9 forms, 10 accessibility,
// 11 assemble, 12 high-quality print.
namespace {
constexpr unsigned int kPrint = 0x4, kModify = 0x8, kCopy = 0x10, kAnnotate = 0x20, kForms = 0x100,
                       kAccessibility = 0x200, kAssemble = 0x400, kHighPrint = 0x800;
}

bool QXPDF::isPrintingAllowed(bool o) const { return allowed(o, kPrint, false, kPrint); }
bool QXPDF::isPrintingAllowedHighRepresentation(bool o) const { return allowed(o, kPrint | kHighPrint, true, kPrint); }
bool QXPDF::isChangingDocumentAllowed(bool o) const { return allowed(o, kModify, false, kModify); }
bool QXPDF::isDocumentAssemblyAllowed(bool o) const { return allowed(o, kAssemble, false, kModify); }
bool QXPDF::isContentCopyingAllowed(bool o) const { return allowed(o, kCopy, false, kCopy); }
bool QXPDF::isCorrectCopyingAccessibilityAllowed(bool o) const {
  return allowed(o, kCopy | kAccessibility, false, kCopy);
}
bool QXPDF::isPageExtractionAllowed(bool o) const { return allowed(o, kAssemble, false, 0); }
bool QXPDF::isCommentingAllowed(bool o) const { return allowed(o, kAnnotate, false, kAnnotate); }
bool QXPDF::isCreationTemplatePagesAllowed(bool o) const { return allowed(o, kForms, false, kModify | kAnnotate); }
bool QXPDF::isFillingFormFieldAllowed(bool o) const { return allowed(o, kForms, false, kModify | kAnnotate); }
bool QXPDF::isSignatureAllowed(bool o) const { return allowed(o, kForms, false, kModify | kAnnotate); }

QXPDFEmbededFileStream QXPDF::getEmbeddedFile(const UnicodeString& name) const {
  QXPDF_QUERY;
  try {
    return impl_->getEmbeddedFile(name);
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return QXPDFEmbededFileStream();
  }
}

QXPtr<QXPDFViewerPreferences> QXPDF::getViewerPreferences() const {
  QXPDF_QUERY;
  try {
    return impl_->readViewerPreferences();
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return nullptr;
  }
}

QXCommonNS::QXLang QXPDF::getLanguage() const {
  QXPDF_QUERY;
  return impl_->getLanguage();
}

QXPDFName QXPDF::getPageLayout() const {
  QXPDF_QUERY;
  try {
    return impl_->getPageLayout();
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return QXPDFName();
  }
}

QXPDFName QXPDF::getPageMode() const {
  QXPDF_QUERY;
  try {
    return impl_->getPageMode();
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return QXPDFName();
  }
}

QXPtr<QXPDFDocumentInfo> QXPDF::getDocumentInfo() const {
  QXPDF_QUERY;
  return impl_->getDocumentInfo();
}

QXPtr<QXPDFObject> QXPDF::getNamedDestination(const UnicodeString& name) const {
  QXPDF_QUERY;
  try {
    return QXPDFObject::create(impl_->getNamedDestinationValue(name));
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return nullptr;
  }
}

QXPtr<QXPDFObject> QXPDF::getOCProperties() const {
  QXPDF_QUERY;
  QXPDFObjectPtr value = impl_->getCatalogValue(QXPDFN_OCProperties);
  if (!value || !value->isDictionary()) return nullptr;
  try {
    return QXPDFObject::create(value);
  } catch (const QXPDFError& e) {
    impl_->reportAsWarning(e);
    return nullptr;
  }
}

#undef QXPDF_QUERY

// The lookups: the document lock, no state checks, structural faults warned.
namespace {

template <class Lookup>
QXPtr<QXPDFObject> lookup(QXPDFImpl* impl, Lookup&& read) {
  QXMutex guard(impl->getDocumentLock());
  QXPDFPageImpl* context = impl->getMainContext();
  if (!context) return nullptr;
  try {
    return read(*context);
  } catch (const QXPDFError& e) {
    impl->reportAsWarning(e);
    return nullptr;
  }
}

}  // namespace

QXPtr<QXPDFObject> QXPDF::lookupDictionary(const QXPDFObject* dictionary, QXPDFName key) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::byKey(c, dictionary, key.toQXName()); });
}

QXPtr<QXPDFObject> QXPDF::lookupDictionary(const QXPDFObject* dictionary, const QXCommonNS::QXName& key) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::byKey(c, dictionary, key); });
}

QXPtr<QXPDFObject> QXPDF::lookupDictionaryAt(const QXPDFObject* dictionary, int index) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::at(c, dictionary, index, nullptr, nullptr, false); });
}

QXPtr<QXPDFObject> QXPDF::lookupDictionaryAt(const QXPDFObject* dictionary, int index, QXCommonNS::QXName& key) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::at(c, dictionary, index, &key, nullptr, false); });
}

QXPtr<QXPDFObject> QXPDF::lookupDictionaryAt(const QXPDFObject* dictionary, int index, std::string& key, bool raw) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::at(c, dictionary, index, nullptr, &key, raw); });
}

QXPtr<QXPDFObject> QXPDF::lookupArray(const QXPDFObject* array, int index) const {
  return lookup(impl_, [&](QXPDFPageImpl& c) { return lookups::element(c, array, index); });
}

}  // namespace QXPDFNS
