// Elements, attributes and the attribute map: a ring of attributes through their next links,
// entered at the tail, which is the owning element itself while the map is empty.
#include "oldcommon/qldocument.h"
#include "oldcommon/qlelement.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlxmlutil.h"

namespace QelCommon {

namespace {
// Keeps an element's attributes in a circular list and builds the element's get, set and remove
// calls on it. Lookups walk the ring from the first attribute and compare names. Setting by name
// changes an existing attribute in place, or has the owner document create one and appends it;
// setting by node goes through checks and may hand back the attribute it replaced. The ring holds
// one reference on each attribute, taken when it is linked and given up when it leaves, and
// m_parent is cleared on leaving.
constexpr int32_t kSetNamedItem = 2, kSetNamedItemNS = 3, kRemoveAttributeNode = 4;
}

// m_tail tells whether the map is empty, which attribute is last and, through m_next, which is
// first. With attributes A, B, C the links run A to B to C to A, and m_tail is C. No reference is
// taken on the owning element, so the map relies on it staying alive.
class AttrNodeMap : public QLNamedNodeMap {
 public:
  static constexpr uint32_t kTypeID = 0xF49D3AEAu;
  explicit AttrNodeMap(QLElement* owner) : m_tail(owner) {}
  ~AttrNodeMap() override { clear(); }
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNamedNodeMap::isA(id); }
  const char* getTypeName() const override { return "AttrNodeMap"; }

  bool empty() const { return m_tail->getNodeType() != QLNode::ATTRIBUTE_NODE; }
  QLNode* owner() const { return empty() ? m_tail : m_tail->m_parent; }

  QLNode* getFirst() const override { return empty() ? nullptr : m_tail->m_next; }
  QLNode* getLast() const override { return empty() ? nullptr : m_tail; }
  // The tail's m_next leads back to the first attribute, so stopping at the tail is what ends a
  // walk.
  QLNode* getNext(const QLNode* a) const override { return (!a || a == m_tail) ? nullptr : a->m_next; }
  QLNode* getPrevious(const QLNode* a) const override {
    QLNode* previous = nullptr;
    for (QLNode* n = getFirst(); n; n = getNext(n)) {
      if (n == a) return previous;
      previous = n;
    }
    return nullptr;
  }
  int32_t getLength() const override { return countByWalk(); }
  QLNode* item(int32_t index) const override { return itemByWalk(index); }
  QLNode* getNamedItem(const QLName& name) const override {
    for (QLNode* n = getFirst(); n; n = getNext(n)) {
      if (n->getNodeName() == name) return n;
    }
    return nullptr;
  }
  QLNode* getNamedItemNS(const QLName& uri, const QLName& localName) const override {
    for (QLNode* n = getFirst(); n; n = getNext(n)) {
      if (n->getLocalName() == localName && n->getNamespaceUri() == uri) return n;
    }
    return nullptr;
  }
  QLPtr<QLNode> setNamedItem(QLNode* node) override { return set(node, false); }
  QLPtr<QLNode> setNamedItemNS(QLNode* node) override { return set(node, true); }
  QLPtr<QLNode> removeNamedItem(const QLName& name) override { return unlink(getNamedItem(name)); }
  QLPtr<QLNode> removeNamedItemNS(const QLName& uri, const QLName& localName) override {
    return unlink(getNamedItemNS(uri, localName));
  }

  // Appends without the checks of setNamedItem, for attributes the element's document just made.
  void append(QLNode* a) {
    a->addRef();
    // Read before m_tail moves: afterwards owner() would look at the new tail's parent, the very
    // field being set.
    a->m_parent = owner();
    if (empty()) {
      a->m_next = a;
    } else {
      a->m_next = m_tail->m_next;
      m_tail->m_next = a;
    }
    m_tail = a;
  }

  // Takes an attribute out of the ring and returns it, or returns null when it is not there. With
  // A, B, C, removing A points C at B; removing C points B at A and makes B the tail; removing a
  // lone A puts the element back in m_tail.
  QLPtr<QLNode> unlink(QLNode* a) {
    if (!a || empty()) return QLPtr<QLNode>();
    QLNode* previous = m_tail;  // the first attribute's predecessor in the ring
    for (QLNode* n = getFirst();; n = n->m_next) {
      if (n == a) break;
      if (n == m_tail) return QLPtr<QLNode>();  // not in this map
      previous = n;
    }
    QLNode* element = a->m_parent;
    if (a == m_tail) {
      m_tail = previous == a ? element : previous;
    }
    if (previous != a) previous->m_next = a->m_next;
    a->m_next = nullptr;
    a->m_parent = nullptr;
    // The result takes its reference before the ring's is dropped, so the attribute survives to be
    // returned.
    QLPtr<QLNode> result(a);
    a->removeRef();
    return result;
  }

 private:
  QLPtr<QLNode> set(QLNode* node, bool ns) {
    const int32_t op = ns ? kSetNamedItemNS : kSetNamedItem;
    if (!node) throwLibraryError(2051, op, UnicodeString(), UnicodeString());
    QLNode* element = owner();
    if (node->getOwnerDocument() != element->getOwnerDocument()) {
      throwLibraryError(2054, op, UnicodeString(), UnicodeString());
    }
    if (node->getNodeType() != QLNode::ATTRIBUTE_NODE) throwLibraryError(2055, op, UnicodeString(), UnicodeString());
    // An attribute in use, even in this same map, has a parent and is refused with 2056, so one
    // node cannot be linked into two rings.
    if (node->m_parent) throwLibraryError(2056, op, UnicodeString(), UnicodeString());
    if (empty()) {
      append(node);
      return QLPtr<QLNode>();
    }
    QLNode* previous = m_tail;
    for (QLNode* n = getFirst();; n = n->m_next) {
      const bool same = ns ? (n->getLocalName() == node->getLocalName() && n->getNamespaceUri() == node->getNamespaceUri())
                           : n->getNodeName() == node->getNodeName();
      if (same) {
        node->addRef();
        node->m_parent = element;
        // The newcomer takes the old attribute's position, so the order is kept. A lone attribute
        // links to itself, and its replacement must do the same instead of pointing at the one
        // leaving.
        node->m_next = n->m_next == n ? node : n->m_next;
        previous->m_next = node;
        if (n == m_tail) m_tail = node;
        // Cleared only after the relinking above, which read this link; in a ring of one, previous
        // is n itself and its link was just overwritten.
        n->m_next = nullptr;
        n->m_parent = nullptr;
        QLPtr<QLNode> replaced(n);
        n->removeRef();
        return replaced;
      }
      if (n == m_tail) break;
      previous = n;
    }
    append(node);
    return QLPtr<QLNode>();
  }

  void clear() {
    if (empty()) return;
    QLNode* tail = m_tail;
    QLNode* n = tail->m_next;
    // The map is made empty before anything is released, so code run by a release finds no
    // half-dismantled ring.
    m_tail = tail->m_parent;
    for (;;) {
      QLNode* next = n->m_next;
      const bool done = n == tail;
      n->m_next = nullptr;
      n->m_parent = nullptr;
      n->release();
      if (done) break;
      n = next;
    }
  }

  QLNode* m_tail;
};

QLElement::QLElement(QLDocument* owner) : QLNode(owner), m_attributes(new AttrNodeMap(this)) {}

QLElement::~QLElement() = default;

QLNamedNodeMap* QLElement::getAttributes() const { return m_attributes.get(); }

bool QLElement::hasAttributes() const { return !m_attributes->empty(); }

QLValue QLElement::getAttribute(const QLName& name) const {
  QLNode* a = m_attributes->getNamedItem(name);
  if (!a || !a->isA(QLAttr::getStaticTypeID())) return QLValue::NULL_VALUE;
  return static_cast<QLAttr*>(a)->getValue();
}

QLValue QLElement::getAttributeNS(const QLName& uri, const QLName& localName) const {
  QLNode* a = m_attributes->getNamedItemNS(uri, localName);
  if (!a || !a->isA(QLAttr::getStaticTypeID())) return QLValue::NULL_VALUE;
  return static_cast<QLAttr*>(a)->getValue();
}

void QLElement::setAttribute(const QLName& name, const QLValue& value) {
  QLNode* a = m_attributes->getNamedItem(name);
  if (a && a->isA(QLAttr::getStaticTypeID())) {
    static_cast<QLAttr*>(a)->setValue(value);
    return;
  }
  QLPtr<QLAttr> attr = getOwnerDocument()->createAttribute(name);
  if (!attr) return;
  // Linked first, so that setValue runs on an attribute that already knows its element.
  m_attributes->append(attr.get());
  attr->setValue(value);
}

void QLElement::setAttributeNS(const QLName& uri, const QLName& prefix, const QLName& localName, const QLValue& value) {
  QLNode* a = m_attributes->getNamedItemNS(uri, localName);
  if (a && a->isA(QLAttr::getStaticTypeID())) {
    // The match ignores the prefix, so the new one replaces the old: setting xlink:href over
    // x:href in the same namespace leaves one attribute.
    a->setPrefix(prefix);
    static_cast<QLAttr*>(a)->setValue(value);
    return;
  }
  QLPtr<QLAttr> attr = getOwnerDocument()->createAttributeNS(uri, prefix, localName);
  if (!attr) return;
  m_attributes->append(attr.get());
  attr->setValue(value);
}

void QLElement::setAttributeNS(const QLName& uri, const QLName& qname, const QLValue& value) {
  setAttributeNS(uri, QLXmlUtil::getPrefixFromQName(qname), QLXmlUtil::getLocalPartFromQName(qname), value);
}

void QLElement::setAttributeEx(const QLName& uri, const QLName& prefix, const QLName& localName,
                               const UnicodeString& text) {
  setAttributeNS(uri, prefix, localName, QLValue(text, UNIT_NONE));
}

void QLElement::removeAttribute(const QLName& name) { m_attributes->removeNamedItem(name); }

void QLElement::removeAttributeNS(const QLName& uri, const QLName& localName) {
  m_attributes->removeNamedItemNS(uri, localName);
}

QLNode* QLElement::getAttributeNode(const QLName& name) const { return m_attributes->getNamedItem(name); }

QLNode* QLElement::getAttributeNodeNS(const QLName& uri, const QLName& localName) const {
  return m_attributes->getNamedItemNS(uri, localName);
}

namespace {
// A replaced node that is not a QLAttr comes back as null, just like no replacement.
QLPtr<QLAttr> asAttr(const QLPtr<QLNode>& n) {
  if (!n || !n->isA(QLAttr::getStaticTypeID())) return QLPtr<QLAttr>();
  return QLPtr<QLAttr>(static_cast<QLAttr*>(n.get()));
}
}  // namespace

QLPtr<QLAttr> QLElement::setAttributeNode(QLAttr* attr) { return asAttr(m_attributes->setNamedItem(attr)); }

QLPtr<QLAttr> QLElement::setAttributeNodeNS(QLAttr* attr) { return asAttr(m_attributes->setNamedItemNS(attr)); }

QLPtr<QLNode> QLElement::removeAttributeNode(QLAttr* attr) {
  if (!attr) throwLibraryError(2051, kRemoveAttributeNode, UnicodeString(u"oldAttr"), UnicodeString());
  return m_attributes->unlink(attr);
}

bool QLElement::hasAttribute(const QLName& name) const { return m_attributes->getNamedItem(name) != nullptr; }

bool QLElement::hasAttributeNS(const QLName& uri, const QLName& localName) const {
  return m_attributes->getNamedItemNS(uri, localName) != nullptr;
}

// The copy is made through the owner document, so without one the result is null. Attribute values
// are carried over one by one, and children only when deep is set; a child that cannot be cloned
// is left out.
QLPtr<QLNode> QLElement::cloneNode(bool deep) const {
  QLDocument* doc = getOwnerDocument();
  if (!doc) return QLPtr<QLNode>();
  QLPtr<QLElement> copy = doc->createElementNS(getNamespaceUri(), getPrefix(), getLocalName());
  if (!copy) return QLPtr<QLNode>();
  for (QLNode* a = m_attributes->getFirst(); a; a = m_attributes->getNext(a)) {
    copy->setAttributeNS(a->getNamespaceUri(), a->getPrefix(), a->getLocalName(), a->getNodeValue());
  }
  // Set after the attributes, so the copied word replaces whatever those calls did to the new
  // element's flags.
  static_cast<QLElement*>(copy.get())->setFlagsWord(getFlagsWord());
  if (deep) {
    for (QLNode* c = getFirstChild(); c; c = c->getNextSibling()) {
      QLPtr<QLNode> child = c->cloneNode(true);
      if (child) copy->appendChild(child.get());
    }
  }
  return QLPtr<QLNode>(copy.get());
}

QLValue Attr::getValue() const { return m_value.getValue(); }

QLName AttrNS::getNodeName() const { return QLXmlUtil::makeQName(m_prefix, getLocalName()); }

// An attribute with a prefix but no stored namespace has it looked up at each call, so
// getNamedItemNS compares with what the prefix means at that moment.
QLName AttrNS::getNamespaceUri() const {
  if (m_uri.isEmpty() && !m_prefix.isEmpty()) return lookupNamespaceUri(m_prefix);
  return m_uri;
}

}  // namespace QelCommon
