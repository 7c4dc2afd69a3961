// The second pull parser: the platform's DOM document loads the whole input, and a walk over its
// tree gives the events of the library's own parser.
#pragma once

#include <vector>

#include "msxml/msxml.h"
#include "oldcommon/namespacemanager.h"
#include "oldcommon/qltempfile.h"
#include "oldcommon/qlxmlparser.h"

namespace QelCommon {

// Presents a loaded DOM document through the pull interface of QLXmlParser. Input is set first,
// then next or nextToken moves the walk on, and the accessors describe the node it stands on. One
// step of look-ahead is stored as a node, an event and a valid flag. Prefix, namespace and depth
// questions go to the namespace manager, which therefore has to follow the walk.
enum MSXMLTYPE { MSXML_30 = 1, MSXML_40 = 2, MSXML_50 = 3, MSXML_60 = 4 };

// Ties the class ids of one version to its type number. The struct does not own the ids it points
// to, so they must outlive the row.
struct MSXMLGUID {
  const msxml::GUID* documentClsid;
  const msxml::GUID* templateClsid;
  MSXMLTYPE type;
};

class QLMSXmlParser : public QLXmlParser {
 public:
  static constexpr uint32_t kTypeID = 0xE6D5767Du;
  QLMSXmlParser();
  // The interface pointers are raw, so a memberwise copy would duplicate them without taking
  // references.
  QLMSXmlParser(const QLMSXmlParser&) = delete;
  QLMSXmlParser& operator=(const QLMSXmlParser&) = delete;
  ~QLMSXmlParser() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLXmlParser::isA(id); }
  const char* getTypeName() const override { return "QLMSXmlParser"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  // Starts the newest installed document up to the type asked for (6.0, 5.0, 4.0, 3.0 in turn);
  // the row used, or null.
  static const MSXMLGUID* searchMSXml(msxml::IXMLDOMDocument2*& document, MSXMLTYPE highest);

  void setFeature(Feature feature, bool value) override;
  bool getFeature(Feature feature) override;
  void setInput(const UnicodeString& uri, const UnicodeString& encoding, const UnicodeString& baseUri) override;
  // The stream is copied to a temporary file, removed when the input is closed.
  void setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) override;
  void closeStream() override;
  UnicodeString getInputEncoding() override { return UnicodeString(); }
  // Ignores the definition, so replacement text given here has no effect on the parsed document.
  void defineEntityReplacementText(const QLName&, const UnicodeString&) override {}
  int32_t getNamespaceCount(int32_t depth) const override;
  QLName getNamespacePrefix(int32_t position) override { return m_namespaces->getDeclaredPrefix(position); }
  QLName getNamespaceUri(int32_t position) override { return m_namespaces->getDeclaredUri(position); }
  QLName getNamespace() override;
  QLName getNamespace(const QLName& prefix) override { return m_namespaces->getNamespace(prefix); }
  // The depth is the namespace manager's own, so it is right only while contexts are opened and
  // closed in step with the elements.
  int32_t getDepth() const override { return m_namespaces->getDepth(); }
  UnicodeString getPositionDescription() override;
  int32_t getLineNumber() const override;
  int32_t getColumnNumber() const override;
  bool isWhitespace() const override;
  UnicodeString getText() override;
  QLName getName() override;
  QLName getPrefix() override;
  bool isEmptyElementTag() const override;
  int32_t getAttributeCount() const override;
  QLName getAttributeNamespace(int32_t index) override;
  QLName getAttributeName(int32_t index) override;
  QLName getAttributePrefix(int32_t index) override;
  UnicodeString getAttributeValue(const QLName& uri, const QLName& localName) override;
  UnicodeString getAttributeValue(int32_t index) override;
  EventType getEventType() override { return m_event; }
  EventType next() override;
  EventType nextToken() override;
  void rewind() override;
  virtual void setInput(msxml::IXMLDOMDocument* document);

 private:
  struct Attribute {
    QLName prefix, localName, uri;
    UnicodeString value;
  };
  EventType lookahead();
  void setLookahead(msxml::IXMLDOMNode* node, EventType event);
  msxml::IXMLDOMNode* climbFrom(msxml::IXMLDOMNode* node, EventType& event);
  void readAttributes();
  void releaseWalk();
  // Must leave by throwing; returning from a noreturn function is undefined behaviour.
  [[noreturn]] void report(uint16_t code, const UnicodeString& text);
  // The reference points at stored attribute data, so it must not be kept across a step that
  // refills the list.
  const Attribute& attribute(int32_t index) const;

  msxml::IXMLDOMDocument* m_document = nullptr;
  UnicodeString m_inputUri;
  QLTempFile m_tempFile;
  msxml::IXMLDOMNode* m_current = nullptr;
  msxml::IXMLDOMNode* m_lookNode = nullptr;
  // Needed beside the event because END_DOCUMENT is both a real look-ahead result and the initial
  // value of m_lookEvent.
  bool m_lookValid = false;
  UnicodeString m_text;
  msxml::IXMLDOMParseError* m_parseError = nullptr;
  std::vector<Attribute> m_attributes;
  QLPtr<NamespaceManager> m_namespaces;
  bool m_feature0 = false, m_feature3 = false;
  EventType m_event = END_DOCUMENT;
  EventType m_lookEvent = END_DOCUMENT;
};

}  // namespace QelCommon
