// Elements and attributes of the document model. An element keeps its attributes in a map of its
// own, a ring through the attributes' next links; attributes hold typed values.
#pragma once

#include "oldcommon/qlnode.h"

namespace QelCommon {

class AttrNodeMap;
class QLAttr;

class QLElement : public QLNode {
 public:
  static constexpr uint32_t kTypeID = 0xD31942AAu;
  ~QLElement() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNode::isA(id); }
  const char* getTypeName() const override { return "QLElement"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  QLNodeType getNodeType() const override { return ELEMENT_NODE; }
  QLNamedNodeMap* getAttributes() const override;
  bool hasAttributes() const override;
  QLPtr<QLNode> cloneNode(bool deep) const override;
  bool isElementNode() const override { return true; }
  int32_t getSourceLineNumber() const override { return m_line; }
  void setSourceLineNumber(int32_t line) override { m_line = line; }
  int32_t getSourceColumnNumber() const override { return m_column; }
  void setSourceColumnNumber(int32_t column) override { m_column = column; }

  virtual QLValue getAttribute(const QLName& name) const;
  virtual QLValue getAttributeNS(const QLName& uri, const QLName& localName) const;
  virtual void setAttribute(const QLName& name, const QLValue& value);
  virtual void setAttributeNS(const QLName& uri, const QLName& prefix, const QLName& localName, const QLValue& value);
  virtual void setAttributeNS(const QLName& uri, const QLName& qname, const QLValue& value);
  virtual void removeAttribute(const QLName& name);
  virtual void removeAttributeNS(const QLName& uri, const QLName& localName);
  virtual QLNode* getAttributeNode(const QLName& name) const;
  virtual QLNode* getAttributeNodeNS(const QLName& uri, const QLName& localName) const;
  virtual QLPtr<QLAttr> setAttributeNode(QLAttr* attr);
  virtual QLPtr<QLAttr> setAttributeNodeNS(QLAttr* attr);
  virtual QLPtr<QLNode> removeAttributeNode(QLAttr* attr);
  virtual bool hasAttribute(const QLName& name) const;
  virtual bool hasAttributeNS(const QLName& uri, const QLName& localName) const;
  virtual void setAttributeEx(const QLName& uri, const QLName& prefix, const QLName& localName,
                              const UnicodeString& text);

 protected:
  explicit QLElement(QLDocument* owner);

 private:
  QLPtr<AttrNodeMap> m_attributes;
  int32_t m_line = -1;
  int32_t m_column = -1;
};

// An element made by name: its namespace is looked up from its prefix whenever it is asked.
class Element : public QLElement {
 public:
  static constexpr uint32_t kTypeID = 0xD27D366Cu;
  Element(QLDocument* owner, const QLName& prefix, const QLName& localName)
      : QLElement(owner), m_prefix(prefix), m_localName(localName) {}
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLElement::isA(id); }
  const char* getTypeName() const override { return "Element"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  QLName getLocalName() const override { return m_localName; }
  QLName getNamespaceUri() const override { return lookupNamespaceUri(m_prefix); }
  QLName getPrefix() const override { return m_prefix; }
  void setPrefix(const QLName& prefix) override { m_prefix = prefix; }

 private:
  QLName m_prefix;
  QLName m_localName;
};

class ElementNS : public Element {
 public:
  static constexpr uint32_t kTypeID = 0xC08077FCu;
  ElementNS(QLDocument* owner, const QLName& uri, const QLName& prefix, const QLName& localName)
      : Element(owner, prefix, localName), m_uri(uri) {}
  uint32_t getTypeID() const override { return kTypeID; }
  // Not an Element by identity: its namespace is its own.
  bool isA(uint32_t id) const override { return id == kTypeID || QLElement::isA(id); }
  const char* getTypeName() const override { return "ElementNS"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  QLName getNamespaceUri() const override { return m_uri; }

 private:
  QLName m_uri;
};

// An attribute without namespace or prefix; its value carries its name.
class Attr : public QLAttr {
 public:
  Attr(QLDocument* owner, const QLName& name) : QLAttr(owner) { m_value.setName(name); }
  QLName getNodeName() const override { return m_value.getName(); }
  QLName getLocalName() const override { return m_value.getName(); }
  QLValue getNodeValue() const override { return getValue(); }
  void setNodeValue(const QLValue& value) override { setValue(value); }
  QLNodeType getNodeType() const override { return ATTRIBUTE_NODE; }
  QLNode* getParentNode() const override { return nullptr; }
  QLNode* getPreviousSibling() const override { return nullptr; }
  QLNode* getNextSibling() const override { return nullptr; }
  QLNamedNodeMap* getAttributes() const override { return nullptr; }
  // The value without the name it carries.
  QLValue getValue() const override;
  void setValue(const QLValue& value) override { m_value = QLNamedValue(value, m_value.getName()); }
  QLNode* getOwnerElement() const override { return parentLink(); }

 private:
  QLNamedValue m_value;
};

class AttrNS : public Attr {
 public:
  static constexpr uint32_t kTypeID = 0x8EEE55FDu;
  AttrNS(QLDocument* owner, const QLName& uri, const QLName& prefix, const QLName& localName)
      : Attr(owner, localName), m_uri(uri), m_prefix(prefix) {}
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLAttr::isA(id); }
  const char* getTypeName() const override { return "AttrNS"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  QLName getNodeName() const override;
  QLName getNamespaceUri() const override;
  QLName getPrefix() const override { return m_prefix; }
  void setPrefix(const QLName& prefix) override { m_prefix = prefix; }

 private:
  QLName m_uri;
  QLName m_prefix;
};

}  // namespace QelCommon
