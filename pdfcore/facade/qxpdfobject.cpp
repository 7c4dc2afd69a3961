#include "pdfcore/qxpdfobject.h"

#include "corelib/qxstring.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfimpl.h"

namespace QXPDFNS {

QXPDFObject::QXPDFObject(QXPDFObjectImpl* object) : impl_(object) {}

QXPDFObject::~QXPDFObject() = default;

QXPtr<QXPDFObject> QXPDFObject::create(const QXPDFObjectPtr& object) {
  if (!object) return nullptr;
  return QXPtr<QXPDFObject>(new QXPDFObject(object.get()));
}

UnicodeString QXPDFObject::getQXString() const {
  if (!impl_->isString()) return impl_->getQXString();
  const std::string bytes = impl_->getString();
  const auto b0 = static_cast<unsigned char>(bytes.size() > 2 ? bytes[0] : 0);
  const auto b1 = static_cast<unsigned char>(bytes.size() > 2 ? bytes[1] : 0);
  if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE)) return impl_->getQXString();
  return QXCommonNS::QXCStr::fromBytes(bytes.data(), bytes.size(), getDefaultCodePage());
}

int32_t QXPDFObject::getArraySize() const {
  return impl_->isArray() ? static_cast<const QXPDFObjectArray*>(impl_.get())->size() : -1;
}

int32_t QXPDFObject::getDictionarySize() const {
  return impl_->isDictionary() ? static_cast<const QXPDFObjectDictionary*>(impl_.get())->size() : -1;
}

QXPtr<QXPDFObject> QXPDFObject::getDictionary() const {
  if (!impl_->isStream()) return nullptr;
  return create(QXPDFObjectPtr(static_cast<const QXPDFObjectStream*>(impl_.get())->getDictionary().get()));
}

namespace {

// The stream with a dictionary, and the document's main context; null when either is missing.
QXPDFObjectStream* streamWithDictionary(QXPDFObjectImpl* object, const QXPDF* document, QXPDFPageImpl*& context) {
  if (!document || !object->isStream()) return nullptr;
  auto* stream = static_cast<QXPDFObjectStream*>(object);
  context = document->getImpl()->getMainContext();
  if (!stream->getDictionary() || !context) return nullptr;
  return stream;
}

}  // namespace

QXPDFBuffer* QXPDFObject::getDecodedStream(const QXPDF* document) const {
  QXPDFPageImpl* context = nullptr;
  QXPDFObjectStream* stream = streamWithDictionary(impl_.get(), document, context);
  if (!stream) return nullptr;
  const QXPDFObjectDictionary* dict = stream->getDictionary().get();
  QXPDFObjectPtr type = context->getDictionaryValue(dict, QXPDFN_Type);
  if (type && type->getPDFName() == QXPDFN_XObject) {
    QXPDFObjectPtr subtype = context->getDictionaryValue(dict, QXPDFN_Subtype);
    if (subtype && subtype->getPDFName() == QXPDFN_Image) return nullptr;
  }
  return stream->getDecodedStream(context);
}

QXPDFBuffer* QXPDFObject::getResultStream(const QXPDF* document, bool withMasks) const {
  QXPDFPageImpl* context = nullptr;
  QXPDFObjectStream* stream = streamWithDictionary(impl_.get(), document, context);
  if (!stream) return nullptr;
  return document->getImpl()->getResultStream(stream, withMasks);
}

std::string QXPDFObject::toPDFString() const { return impl_->isName() ? impl_->getString() : std::string(); }

bool QXPDFObject::operator==(const QXPDFObject& other) const {
  if (impl_.get() == other.impl_.get()) return true;
  if (!impl_ || !other.impl_) return false;
  const QXPDFObjectIdPair& a = impl_->getObjectId();
  return !a.isEmpty() && a == other.impl_->getObjectId() && impl_->getObjectType() == other.impl_->getObjectType();
}

}  // namespace QXPDFNS
