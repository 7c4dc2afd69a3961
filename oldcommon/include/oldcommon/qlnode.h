// The document model's node: a counted object in a tree of parents and children, with the small
// node classes, the live lists and maps of nodes, and the two iterators.
//
// Children form a ring through their next links, entered at the last child (the first child is the
// last child's next node); previous links form an open chain back to the first child. A parent owns
// one reference on each child; parent, sibling and owner links are not counted.
#pragma once

#include <cstdint>

#include <unicode/unistr.h>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

// Defines the node tree and the ways to walk it. QLNode holds the links, the flags and the owner
// document; its virtual methods carry the DOM interface, which subclasses refine, while the Fast
// methods read the links directly. Lists and maps share QLNodeIterable, whose first, last, next
// and previous steps drive QLNodeIterator. QLTreeIterator works without an iterable and keeps a
// root, a node and a visit side. Type tests go through isA, which compares a class's own id and
// then asks a base class.
class QLDocument;
class QLNodeList;
class QLNamedNodeMap;
class QLNodeIterator;
class QLNodeIterable;

class QLNode : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0x74DC3393u;
  // These are the nodeType numbers of the W3C DOM, so they must not be renumbered.
  enum QLNodeType {
    ELEMENT_NODE = 1,
    ATTRIBUTE_NODE = 2,
    TEXT_NODE = 3,
    CDATA_SECTION_NODE = 4,
    ENTITY_REFERENCE_NODE = 5,
    ENTITY_NODE = 6,
    PROCESSING_INSTRUCTION_NODE = 7,
    COMMENT_NODE = 8,
    DOCUMENT_NODE = 9,
    DOCUMENT_TYPE_NODE = 10,
    DOCUMENT_FRAGMENT_NODE = 11,
    NOTATION_NODE = 12,
  };
  // Bit masks for m_flags, so a further flag has to be an unused power of two, not the next
  // number.
  enum : int { FLAG_LOADING = 1, FLAG_LOADED = 2 };

  QLNode(const QLNode&) = delete;
  QLNode& operator=(const QLNode&) = delete;
  ~QLNode() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNode"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  virtual QLName getNodeName() const;
  virtual QLName getLocalName() const = 0;
  virtual QLName getNamespaceUri() const { return QLName(); }
  virtual QLName getPrefix() const { return QLName(); }
  // The base drops the prefix, matching getPrefix, which returns the empty name. A class whose
  // nodes carry prefixes must override both.
  virtual void setPrefix(const QLName& prefix) { (void)prefix; }
  virtual QLValue getNodeValue() const { return QLValue::NULL_VALUE; }
  virtual void setNodeValue(const QLValue& value);
  virtual QLNodeType getNodeType() const = 0;
  virtual QLNode* getParentNode() const { return m_parent; }
  virtual bool hasChildNodes() const;
  virtual QLPtr<QLNodeList> getChildNodes() const;
  virtual QLNode* getFirstChild() const;
  virtual QLNode* getLastChild() const;
  // Needs no end test, unlike the next link: the previous chain is open, so the first child holds
  // null here.
  virtual QLNode* getPreviousSibling() const { return m_previous; }
  virtual QLNode* getNextSibling() const;
  virtual QLDocument* getOwnerDocument() const { return m_owner; }
  // Returns a raw pointer, since the parent's own reference keeps an inserted child alive.
  virtual QLNode* insertBefore(QLNode* newChild, QLNode* refChild);
  virtual QLPtr<QLNode> replaceChild(QLNode* newChild, QLNode* oldChild);
  // Returns a counted pointer because the parent gives up its reference. A caller that ignores the
  // result may thereby destroy the child, and raw pointers to it then dangle.
  virtual QLPtr<QLNode> removeChild(QLNode* oldChild);
  virtual QLNode* appendChild(QLNode* newChild);
  // Null for node kinds without attributes, so callers must test the result before using the map.
  virtual QLNamedNodeMap* getAttributes() const { return nullptr; }
  virtual bool hasAttributes() const { return false; }
  virtual QLPtr<QLNode> cloneNode(bool deep) const;
  virtual QLName lookupPrefix(const QLName& uri) const;
  virtual bool isDefaultNamespace(const QLName& uri) const;
  virtual QLName lookupNamespaceUri(const QLName& prefix) const;
  virtual void finishAttributes() {}
  virtual bool isElementNode() const { return false; }
  virtual bool isText() const { return false; }
  virtual bool isAQEL() const { return false; }
  virtual bool isArea() const { return false; }
  virtual bool isBlock() const { return false; }
  virtual bool isFO() const { return false; }
  virtual bool isInline() const { return false; }
  virtual bool isInlineBlock() const { return false; }
  virtual bool isNeutral() const { return false; }
  virtual bool isOutOfLine() const { return false; }
  virtual UnicodeString getText() const { return UnicodeString(); }
  virtual void setText(const UnicodeString& text) { (void)text; }
  virtual QLPtr<QLNodeList> getElementsByTagName(const QLName& name) const;
  virtual QLPtr<QLNodeList> getElementsByTagNameNS(const QLName& uri, const QLName& localName) const;
  virtual QLPtr<QLNodeList> getDescendantNodes() const;
  // QLNodeIterator is still incomplete here. That is enough to declare the return type, but a body
  // has to come after the full class.
  virtual QLNodeIterator getIterator() const;
  virtual QLNode* appendChildEx(QLNode* newChild) { return appendChild(newChild); }
  virtual QLNode* appendChildText(const UnicodeString& text);
  virtual int32_t getSourceLineNumber() const;
  virtual void setSourceLineNumber(int32_t line) { (void)line; }
  virtual int32_t getSourceColumnNumber() const;
  virtual void setSourceColumnNumber(int32_t column) { (void)column; }

  // True when at least one bit of the mask is set: flags 2 with mask 3 gives true.
  bool getFlag(int mask) const { return (m_flags & mask) != 0; }
  // Leaves bits outside the mask alone: clearing mask 1 in flags 3 leaves 2.
  void setFlag(int mask, bool value) { m_flags = value ? (m_flags | mask) : (m_flags & ~mask); }
  bool isLoading() const { return (m_flags & FLAG_LOADING) != 0; }
  // Already true while loading is under way, as flags 1 shows; use isLoading to tell the two
  // stages apart.
  bool isLoaded() const { return (m_flags & (FLAG_LOADING | FLAG_LOADED)) != 0; }
  // The Fast methods are not virtual. For a class that overrides getFirstChild or getParentNode
  // they may answer differently, as they report the stored links.
  bool hasChildNodesFast() const { return m_lastChild != nullptr; }
  // The last child's next link closes the ring at the first child. A single child is its own next
  // node, so it comes out as both first and last.
  QLNode* getFirstChildFast() const { return m_lastChild ? m_lastChild->m_next : nullptr; }
  QLNode* getLastChildFast() const { return m_lastChild; }
  // The last child must be caught before m_next is read: its link leads back to the first child,
  // and a sibling walk would otherwise go round for ever. A node without a parent has no siblings
  // and gives null.
  QLNode* getNextSiblingFast() const {
    return (!m_parent || m_parent->m_lastChild == this) ? nullptr : m_next;
  }
  QLNode* getParentNodeFast() const { return m_parent; }
  void removeAllChildNodes();
  bool isDescendantOf(const QLNode* other) const;
  bool isDescendantOrSelfOf(const QLNode* other) const { return other == this || isDescendantOf(other); }
  bool isFollowingOf(const QLNode* other) const;
  bool isPrecedingOf(const QLNode* other) const;
  int32_t countPrecedingSiblings() const;
  int32_t countFollowingSiblings() const;
  QLNode* getChildNodeByName(const QLName& name) const;
  QLNode* getChildNodeByNameNS(const QLName& uri, const QLName& localName) const;
  QLNode* getAncestorByName(const QLName& name) const;
  QLNode* getAncestorOrSelfByName(const QLName& name) const;
  QLNode* getAncestorByNameNS(const QLName& uri, const QLName& localName) const;
  QLNode* getAncestorByTypeID(uint32_t typeId) const;
  QLNode* getCommonAncestorOrSelf(const QLNode* other) const;
  QLNode* getCommonAncestor(const QLNode* other) const;
  UnicodeString getInnerText() const;
  int32_t getNodeDepth() const;
  int32_t getChildNodeCount() const;

 protected:
  // The owner is stored without a reference, so the new node does not keep its document alive. It
  // starts with no parent, siblings or children.
  explicit QLNode(QLDocument* owner) : m_owner(owner) {}
  // The parent field itself, for classes that hide it from getParentNode.
  QLNode* parentLink() const { return m_parent; }
  int32_t getFlagsWord() const { return m_flags; }
  // Replaces the whole word, including the loading bits, whereas setFlag touches just the bits of
  // its mask.
  void setFlagsWord(int32_t flags) { m_flags = flags; }

 private:
  // The friends can reach the private links directly, so code there must keep the ring, the open
  // previous chain and the parent's reference in step as well.
  friend class QLDocument;
  friend class AttrNodeMap;
  // Detaches the child from its parent, if any, dropping the parent's reference.
  static void detachFromParent(QLNode* child);
  bool ownedBy(const QLNode* child) const;

  int32_t m_flags = 0;
  QLNode* m_parent = nullptr;
  QLNode* m_next = nullptr;
  QLNode* m_previous = nullptr;
  // One pointer serves both ends: the last child directly, the first through its next link. Null
  // means there are no children.
  QLNode* m_lastChild = nullptr;
  QLDocument* m_owner = nullptr;
};

// Keeps its text in one string, which the text, data and node value methods read and write
// directly. Overriding setData therefore does not affect setText or setNodeValue.
class QLTextNode : public QLNode {
 public:
  static constexpr uint32_t kTypeID = 0x92151179u;
  QLTextNode(QLDocument* owner, const UnicodeString& text) : QLNode(owner), m_data(text) {}
  ~QLTextNode() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNode::isA(id); }
  const char* getTypeName() const override { return "QLTextNode"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  QLName getLocalName() const override;
  QLValue getNodeValue() const override { return QLValue(m_data, UNIT_NONE); }
  // Keeps just the string form; a number with a unit reads back as text with UNIT_NONE.
  void setNodeValue(const QLValue& value) override { m_data = value.toString(); }
  QLNodeType getNodeType() const override { return TEXT_NODE; }
  QLPtr<QLNode> cloneNode(bool deep) const override;
  bool isText() const override { return true; }
  UnicodeString getText() const override { return m_data; }
  void setText(const UnicodeString& text) override { m_data = text; }
  // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
  virtual int32_t getLength() const { return m_data.length(); }
  virtual UnicodeString getData() const { return m_data; }
  virtual void setData(const UnicodeString& data) { m_data = data; }

 private:
  UnicodeString m_data;
};

// A processing instruction: its whole content (target and data) is the text.
class QLPINode : public QLTextNode {
 public:
  static constexpr uint32_t kTypeID = 0x1A6FA3CFu;
  QLPINode(QLDocument* owner, const UnicodeString& text) : QLTextNode(owner, text) {}
  ~QLPINode() override;
  uint32_t getTypeID() const override { return kTypeID; }
  // A query for QLTextNode's id fails the first comparison and succeeds in the base call, so a
  // processing instruction also passes as a text node.
  bool isA(uint32_t id) const override { return id == kTypeID || QLTextNode::isA(id); }
  const char* getTypeName() const override { return "QLPINode"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  // isText is inherited and stays true here, so this type is what separates an instruction from
  // real text.
  QLNodeType getNodeType() const override { return PROCESSING_INSTRUCTION_NODE; }
};

class QLDocumentFragment : public QLNode {
 public:
  static constexpr uint32_t kTypeID = 0x319C59B1u;
  explicit QLDocumentFragment(QLDocument* owner) : QLNode(owner) {}
  ~QLDocumentFragment() override;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNode::isA(id); }
  const char* getTypeName() const override { return "QLDocumentFragment"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  QLName getLocalName() const override;
  QLNodeType getNodeType() const override { return DOCUMENT_FRAGMENT_NODE; }
};

// Leaves storage to subclasses and builds the text methods on getValue and setValue, so an
// override of those two also changes what getText and setText do.
class QLAttr : public QLNode {
 public:
  static constexpr uint32_t kTypeID = 0xC5B6A2E2u;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNode::isA(id); }
  const char* getTypeName() const override { return "QLAttr"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  UnicodeString getText() const override { return getValue().toString(); }
  // Stores a plain string value, so a typed value set earlier loses its type and unit.
  void setText(const UnicodeString& text) override { setValue(QLValue(text, UNIT_NONE)); }
  virtual QLValue getValue() const = 0;
  virtual void setValue(const QLValue& value) = 0;
  virtual QLNode* getOwnerElement() const = 0;

 protected:
  explicit QLAttr(QLDocument* owner) : QLNode(owner) {}
};

// Anything whose nodes can be stepped through both ways.
class QLNodeIterable : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0x548EE986u;
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNodeIterable"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  virtual QLNodeIterator getIterator() const;
  virtual QLNode* getFirst() const = 0;
  virtual QLNode* getLast() const = 0;
  virtual QLNode* getNext(const QLNode* node) const = 0;
  virtual QLNode* getPrevious(const QLNode* node) const = 0;

 protected:
  QLNodeIterable() = default;
  // Length and position by walking from getFirst along getNext, as the live lists answer them.
  int32_t countByWalk() const;
  // Walks from the first node for each call, so a loop over indexes costs quadratic time: visiting
  // 10 nodes takes 0 + 1 + ... + 9 = 45 steps. Stepping with getNext avoids that.
  QLNode* itemByWalk(int32_t index) const;
};

class QLNodeList : public QLNodeIterable {
 public:
  static constexpr uint32_t kTypeID = 0x316E063Eu;
  uint32_t getTypeID() const override { return kTypeID; }
  // Not a QLNodeIterable by identity, as the type table has it.
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNodeList"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  virtual int32_t getLength() const = 0;
  virtual QLNode* item(int32_t index) const = 0;

 protected:
  QLNodeList() = default;
};

class QLNamedNodeMap : public QLNodeIterable {
 public:
  static constexpr uint32_t kTypeID = 0x953D7483u;
  uint32_t getTypeID() const override { return kTypeID; }
  // Skips QLNodeIterable just as QLNodeList does: asking for that id gives false, although the C++
  // conversion to the base works.
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNamedNodeMap"; }
  static uint32_t getStaticTypeID() { return kTypeID; }
  virtual int32_t getLength() const = 0;
  virtual QLNode* item(int32_t index) const = 0;
  virtual QLNode* getNamedItem(const QLName& name) const = 0;
  virtual QLNode* getNamedItemNS(const QLName& uri, const QLName& localName) const = 0;
  virtual QLPtr<QLNode> setNamedItem(QLNode* node) = 0;
  virtual QLPtr<QLNode> setNamedItemNS(QLNode* node) = 0;
  // The counted result lets a removed node live on after the map has let go of it, while the
  // lookups return raw pointers.
  virtual QLPtr<QLNode> removeNamedItem(const QLName& name) = 0;
  virtual QLPtr<QLNode> removeNamedItemNS(const QLName& uri, const QLName& localName) = 0;

 protected:
  QLNamedNodeMap() = default;
};

// A cursor over an iterable; it sits before its current node (null: at the end).
class QLNodeIterator {
 public:
  // Without an iterable the current node is null, so hasNextNode is false from the start.
  QLNodeIterator() = default;
  explicit QLNodeIterator(const QLNodeIterable* iterable);
  // The descendants of the node, starting after the start node when one is given.
  QLNodeIterator(const QLNode* node, QLNode* start);
  QLNodeIterator(const QLNodeIterator& other) = default;
  QLNodeIterator& operator=(const QLNodeIterator& other) = default;
  ~QLNodeIterator();

  QLNode* nextNode();
  QLNode* previousNode();
  bool hasNextNode() const { return m_current != nullptr; }
  bool hasPreviousNode() const;
  void setToStart();
  // Null is the end mark, so hasNextNode turns false without a look at the iterable.
  void setToEnd() { m_current = nullptr; }

 private:
  // A counted reference, so a list that was created just for this walk lives as long as the
  // iterator or a copy of it.
  QLPtr<QLNodeIterable> m_iterable;
  // Not counted. A caller that removes this node during the walk must keep it alive or move the
  // cursor first.
  QLNode* m_current = nullptr;
};

// A cursor over a subtree that reports entering (pre-visit) and leaving (post-visit) nodes.
class QLTreeIterator {
 public:
  // The values combine as bits: PRE_ORDER 1 and POST_ORDER 2 together make PRE_POST_ORDER 3.
  enum TraversalOrder { PRE_ORDER = 1, POST_ORDER = 2, PRE_POST_ORDER = 3 };

  QLTreeIterator() = default;
  // Accepts const nodes for callers that merely read, but getCurrentNode hands the node back as
  // non-const.
  QLTreeIterator(const QLNode* root, const QLNode* current, bool atPostVisit, TraversalOrder order)
      : m_root(root), m_current(const_cast<QLNode*>(current)), m_atPostVisit(atPostVisit), m_order(order) {}
  QLTreeIterator(const QLTreeIterator&) = default;
  QLTreeIterator& operator=(const QLTreeIterator&) = default;
  // The visit side and the order count too: entering a node and leaving the same node are
  // different positions.
  bool operator==(const QLTreeIterator& o) const {
    return m_root == o.m_root && m_current == o.m_current && m_order == o.m_order && m_atPostVisit == o.m_atPostVisit;
  }
  bool operator!=(const QLTreeIterator& o) const { return !(*this == o); }

  const QLNode* getRootNode() const { return m_root; }
  QLNode* getCurrentNode() const { return m_current; }
  // Does not check the node against the root; callers must pass the root or one of its descendants
  // for the walk to stay in the subtree.
  void setCurrentNode(const QLNode* node, bool atPostVisit) {
    m_current = const_cast<QLNode*>(node);
    m_atPostVisit = atPostVisit;
  }
  bool atPreVisit() const { return !m_atPostVisit; }
  bool atPostVisit() const { return m_atPostVisit; }
  void setAtPreVisit(bool value) { m_atPostVisit = !value; }
  void setAtPostVisit(bool value) { m_atPostVisit = value; }
  TraversalOrder getTraversalOrder() const { return m_order; }
  void setTraversalOrder(TraversalOrder order) { m_order = order; }
  // A full walk runs from entering the root to leaving it. For a root with one child: enter root,
  // enter child, leave child, leave root.
  void setToStart() { setCurrentNode(m_root, false); }
  void setToEnd() { setCurrentNode(m_root, true); }
  QLNode* nextNode();
  QLNode* previousNode();
  bool hasNextNode() const;
  bool hasPreviousNode() const;

 private:
  const QLNode* m_root = nullptr;
  QLNode* m_current = nullptr;
  // With null nodes this is the state setToEnd would give, so a default iterator stands at the
  // end, not at the start.
  bool m_atPostVisit = true;
  TraversalOrder m_order = PRE_POST_ORDER;
};

}  // namespace QelCommon
