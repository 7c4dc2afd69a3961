// The document: root node of the model, factory of every node, loader (at once or in pull mode,
// where nodes are made as the tree is walked) and saver.
#pragma once

#include <istream>
#include <ostream>

#include "oldcommon/qlelement.h"
#include "oldcommon/qlnode.h"

namespace QelCommon {

class QLXmlParser;
class QLXmlSerializer;
class QLNameTable;

class QLDocument : public QLNode {
 public:
  static constexpr uint32_t kTypeID = 0xF6B431AFu;
  QLDocument();
  ~QLDocument() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNode::isA(id); }
  const char* getTypeName() const override { return "QLDocument"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  QLName getLocalName() const override;
  QLNodeType getNodeType() const override { return DOCUMENT_NODE; }
  QLDocument* getOwnerDocument() const override { return nullptr; }

  virtual QLElement* getDocumentElement() const;
  virtual QLPtr<QLElement> createElement(const QLName& qname);
  virtual QLPtr<QLElement> createElementNS(const QLName& uri, const QLName& prefix, const QLName& localName);
  virtual QLPtr<QLElement> createElementNS(const QLName& uri, const QLName& qname);
  virtual QLPtr<QLTextNode> createTextNode(const UnicodeString& text);
  virtual QLPtr<QLPINode> createProcessingInstruction(const UnicodeString& text);
  virtual QLPtr<QLDocumentFragment> createDocumentFragment();
  virtual QLPtr<QLAttr> createAttribute(const QLName& qname);
  virtual QLPtr<QLAttr> createAttributeNS(const QLName& uri, const QLName& prefix, const QLName& localName);
  virtual QLPtr<QLAttr> createAttributeNS(const QLName& uri, const QLName& qname);
  // The node that appendChildText puts under the context node; a text node here.
  virtual QLPtr<QLNode> createTextNodeElement(const UnicodeString& text, QLNode* context);

  UnicodeString getBaseUri() const { return m_baseUri.isEmpty() ? m_documentUri : m_baseUri; }
  void setBaseUri(const UnicodeString& uri) { m_baseUri = uri; }
  bool isBaseUriSpecified() const { return !m_baseUri.isEmpty(); }
  UnicodeString getDocumentUri() const { return m_documentUri.isEmpty() ? m_baseUri : m_documentUri; }
  bool getPullMode() const { return m_pullMode; }
  void setPullMode(bool pull) { m_pullMode = pull; }
  QLNode* getLastLoadingNode() const { return m_lastLoadingNode; }

  QLXmlParser* getParser();
  void setParser(QLXmlParser* parser);
  QLXmlSerializer* getSerializer();
  void setSerializer(QLXmlSerializer* serializer);

  // Each load replaces the children of the node (the document when null).
  void load(const UnicodeString& uri, QLNode* node = nullptr);
  void load(std::istream& in, QLNode* node = nullptr);
  void load();
  void loadXml(const UnicodeString& xml, QLNode* node = nullptr);
  QLNode* loadNextNode();
  void abort() { m_lastLoadingNode = nullptr; }

  void save(const UnicodeString& path, QLNode* node = nullptr);
  void save(const UnicodeString& path, QLNode* node, const UnicodeString& encoding);
  void save(const UnicodeString& path, QLNode* node, const UnicodeString& encoding, const UnicodeString& pi);
  void save(std::ostream& out, QLNode* node, const UnicodeString& encoding);
  void save(std::ostream& out, QLNode* node, const UnicodeString& encoding, const UnicodeString& pi);
  void save(const UnicodeString& comment, const UnicodeString& doctype, std::ostream& out, QLNode* node,
            const UnicodeString& encoding);
  UnicodeString saveXml(QLNode* node = nullptr);
  void saveDocumentElement(const UnicodeString& path);
  void saveDocumentElement(std::ostream& out);
  void saveChildElement(QLNode* node);
  void closeDocumentElement();

 private:
  void doLoad(QLNode* node, bool pull);
  void doSave(QLNode* node, bool onlyStartTag = false);
  void writeAttribute(QLXmlSerializer* s, const QLNode* attr, bool svg);
  // The writing steps of a save: the serializer is dropped when they fail.
  template <class Steps>
  void writeGuarded(Steps steps);
  QLNode* loadStep();

  QLNameTable* m_nameTable = nullptr;
  QLPtr<QLXmlParser> m_parser;
  QLPtr<QLXmlSerializer> m_serializer;
  UnicodeString m_baseUri;
  UnicodeString m_documentUri;
  QLNode* m_lastLoadingNode = nullptr;
  int32_t m_skipDepth = 0;
  bool m_pullMode = false;
  QLLock m_loadLock;
};

}  // namespace QelCommon
