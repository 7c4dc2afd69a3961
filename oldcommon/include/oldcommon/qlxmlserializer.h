// The XML writing interface: a sequence of calls (declaration, tags, attributes, text), written in
// UTF-8 or Shift_JIS with the namespace declarations the names need.
#pragma once

#include <ostream>

#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

class QLXmlSerializer : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0xB2E73DE2u;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLXmlSerializer"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  // A file is written beside its path and replaces it only when the document ends well.
  virtual void setOutput(const UnicodeString& path, const UnicodeString& encoding) = 0;
  virtual void setOutput(std::ostream& out, const UnicodeString& encoding) = 0;
  virtual void startDocument(const UnicodeString& encoding, const UnicodeString& standalone) = 0;
  virtual void endDocument() = 0;
  virtual void setPrefix(const QLName& prefix, const QLName& uri) = 0;
  virtual QLName getPrefix(const QLName& uri, bool generate) = 0;
  virtual int32_t getDepth() = 0;
  virtual QLName getNamespace() = 0;
  virtual QLName getName() = 0;
  virtual QLXmlSerializer& startTag(const QLName& uri, const QLName& prefix, const QLName& localName) = 0;
  virtual QLXmlSerializer& startTag(const QLName& uri, const QLName& localName) = 0;
  virtual QLXmlSerializer& attribute(const QLName& uri, const QLName& prefix, const QLName& name,
                                     const UnicodeString& value) = 0;
  virtual QLXmlSerializer& attribute(const QLName& uri, const QLName& name, const UnicodeString& value) = 0;
  virtual QLXmlSerializer& endTag(const QLName& uri, const QLName& localName) = 0;
  virtual QLXmlSerializer& text(const char16_t* buffer, int32_t start, int32_t length) = 0;
  virtual QLXmlSerializer& text(const UnicodeString& text) = 0;
  virtual void cdsect(const UnicodeString& text) = 0;
  virtual void entityRef(const UnicodeString& name) = 0;
  virtual void processingInstruction(const UnicodeString& text) = 0;
  virtual void comment(const UnicodeString& text) = 0;
  virtual void docdecl(const UnicodeString& text) = 0;
  virtual void ignorableWhitespace(const UnicodeString& text) = 0;
  virtual void flush() = 0;
  virtual void setGenerator(const UnicodeString& text) { (void)text; }

 protected:
  QLXmlSerializer() = default;
};

// The library's own serializer, a new object with a count of 0 (hold it in a QLPtr).
QLXmlSerializer* createXmlSerializerImpl();

}  // namespace QelCommon
