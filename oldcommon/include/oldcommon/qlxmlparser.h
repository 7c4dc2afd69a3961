// The XML pull interface: one input, then one event at a time.
#pragma once

#include <istream>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

class QLXmlParser : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0x07416767u;
  enum EventType {
    START_DOCUMENT = 0,
    END_DOCUMENT = 1,
    START_TAG = 2,
    END_TAG = 3,
    TEXT = 4,
    CDSECT = 5,
    ENTITY_REF = 6,
    IGNORABLE_WHITESPACE = 7,
    PROCESSING_INSTRUCTION = 8,
    COMMENT = 9,
    DOCDECL = 10,
  };
  enum Feature {
    IGNORE_EXTERNAL_DTD = 0,
    EXPAND_UNDEFINED_ENTITY_EMPTY = 1,
    ALLOW_UNDECLARED_ATTRIBUTE_PREFIX = 2,
    IGNORE_EXTERNAL_DTD_ERROR = 3,
    IGNORE_UNSUPPORTED_ENCODING = 4,
    BUILTIN_ENCODINGS_ONLY = 5,
  };
  using ErrorCallback = void (*)(const QLError& error, void* user);

  QLXmlParser() = default;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLXmlParser"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  virtual void setFeature(Feature feature, bool value) = 0;
  virtual bool getFeature(Feature feature) = 0;
  virtual void setCallbackError(ErrorCallback callback, void* user) {
    (void)callback;
    (void)user;
  }
  virtual void setInput(const UnicodeString& uri, const UnicodeString& encoding, const UnicodeString& baseUri) = 0;
  virtual void setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) = 0;
  virtual void closeStream() = 0;
  virtual UnicodeString getInputEncoding() = 0;
  virtual void defineEntityReplacementText(const QLName& name, const UnicodeString& text) = 0;
  virtual int32_t getNamespaceCount(int32_t depth) const = 0;
  virtual QLName getNamespacePrefix(int32_t position) = 0;
  virtual QLName getNamespaceUri(int32_t position) = 0;
  virtual QLName getNamespace() = 0;
  virtual QLName getNamespace(const QLName& prefix) = 0;
  virtual int32_t getDepth() const = 0;
  virtual UnicodeString getPositionDescription() = 0;
  virtual int32_t getLineNumber() const = 0;
  virtual int32_t getColumnNumber() const = 0;
  virtual bool isWhitespace() const = 0;
  virtual UnicodeString getText() = 0;
  virtual QLName getName() = 0;
  virtual QLName getPrefix() = 0;
  virtual bool isEmptyElementTag() const = 0;
  virtual int32_t getAttributeCount() const = 0;
  virtual QLName getAttributeNamespace(int32_t index) = 0;
  virtual QLName getAttributeName(int32_t index) = 0;
  virtual QLName getAttributePrefix(int32_t index) = 0;
  virtual UnicodeString getAttributeValue(const QLName& uri, const QLName& localName) = 0;
  virtual UnicodeString getAttributeValue(int32_t index) = 0;
  virtual EventType getEventType() = 0;
  virtual EventType next() = 0;
  virtual EventType nextToken() = 0;
  virtual UnicodeString getBaseUri() { return UnicodeString(); }
  virtual void addMathMLEntityMap() {}
  virtual void rewind() {}
};

// The library's own pull parser, a new object with a count of 0 (hold it in a QLPtr).
QLXmlParser* createXmlParserImpl();

class QLUri;

// Where the library's parsers may read external DTDs and external parsed entities from, for the
// whole process. Nothing is allowed until a caller adds a place, so a document can neither read
// local files nor make requests by naming them: a local folder (a path or a file URI; the files
// below it, links followed, are allowed), or an http or https address prefix (the network is
// used only for what such a prefix allows). A reference to anything else reads nothing.
class QLXmlExternalAccess {
 public:
  static void allow(const UnicodeString& place);
  static void clear();
  static bool isAllowed(const QLUri& uri);
  // Forgets the external DTDs read so far (they are otherwise read once per process).
  static void clearDtdCache();
};

}  // namespace QelCommon
