// The read-only view of one PDF object handed out to callers: kind tests and values, the
// dictionary of a stream, decoded data. Children are reached through the lookups of the
// page and document facades, which resolve references and hand out new views.
#pragma once
#include <cstdint>
#include <string>

#include "corelib/qxname.h"
#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDF;

class QXPDFObject : public QXRCObject {
  QX_DECLARE_TYPE_INFO(QXPDFObject, QXRCObject, 0x49738369u)
public:
  ~QXPDFObject() override;
  QXPDFObject(const QXPDFObject&) = delete;
  QXPDFObject& operator=(const QXPDFObject&) = delete;

  // A new view of the object (null for none), for the library's readers.
  static QXPtr<QXPDFObject> create(const QXPDFObjectPtr& object);

  QXPDFObjectType getObjectType() const { return impl_->getObjectType(); }
  // 0 0 unless the object is the body of an indirect object (or the dictionary of one).
  const QXPDFObjectIdPair& getObjectId() const { return impl_->getObjectId(); }
  bool isTrue() const { return impl_->isTrue(); }
  bool isNull() const { return impl_->isNull(); }
  bool isBoolean() const { return impl_->isBoolean(); }
  bool isArray() const { return impl_->isArray(); }
  bool isDictionary() const { return impl_->isDictionary(); }
  bool isString() const { return impl_->isString(); }
  bool isStream() const { return impl_->isStream(); }
  bool isKeyword() const { return impl_->isKeyword(); }
  bool isName() const { return impl_->isName(); }
  bool isInteger() const { return impl_->isInteger(); }
  bool isNumber() const { return impl_->isNumber(); }

  // A string's bytes, the stored text of a name or keyword; else empty.
  std::string getString() const { return impl_->getString(); }
  int32_t getInteger() const { return impl_->getInteger(); }
  float getNumber() const { return impl_->getNumber(); }
  QXPDFName getKeyword() const { return impl_->getKeyword(); }
  QXPDFName getPDFName() const { return impl_->getPDFName(); }
  QXName getQXName() const { return impl_->getQXName(); }
  // A string with a byte-order mark (and more than two bytes) as a text string, any other
  // string in the default code page; other kinds as their own text.
  UnicodeString getQXString() const;
  // -1 for any other kind (a stream is no dictionary).
  int32_t getArraySize() const;
  int32_t getDictionarySize() const;
  // The dictionary of a stream; null for other kinds.
  QXPtr<QXPDFObject> getDictionary() const;
  // A stream's data through all its filters, decoded once; null for image XObjects (their
  // samples come from getResultStream), for other kinds and without a document. The buffer
  // is the stream's: valid while the object lives, never freed by the caller.
  QXPDFBuffer* getDecodedStream(const QXPDF* document) const;
  // An image's result (with its masks when asked), any other stream's decoded data; the
  // buffer belongs to the library.
  QXPDFBuffer* getResultStream(const QXPDF* document, bool withMasks) const;
  std::string serialize() const { return impl_->serialize(); }
  // A name's stored text (no "/"; escaped where it needed escapes); empty for other kinds.
  std::string toPDFString() const;

  // The same object: the same implementation, or the bodies of the same indirect object
  // (read through two contexts). Direct objects of equal offsets are not taken as one.
  bool operator==(const QXPDFObject& other) const;
  bool operator!=(const QXPDFObject& other) const { return !(*this == other); }

  // The implementation, for the library's readers.
  QXPDFObjectImpl* getImpl() const { return impl_.get(); }

protected:
  explicit QXPDFObject(QXPDFObjectImpl* object);

private:
  QXPDFObjectPtr impl_;
};

}  // namespace QXPDFNS
