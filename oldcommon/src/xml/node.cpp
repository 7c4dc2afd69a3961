// The node: links, tree operations, pull-mode accessors, namespace lookups and tree queries; the
// small node classes.
#include <vector>

#include "oldcommon/qldocument.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlnode.h"
#include "oldcommon/qlxmlutil.h"
#include "xml_names.h"

namespace QelCommon {

namespace {

constexpr int32_t kSetNodeValue = 5, kInsertBefore = 6, kReplaceChild = 7, kRemoveChild = 8, kAppendChild = 9;

// Children that lose their last reference while another tree is being released on this thread
// wait here, so that releasing a deep tree takes constant stack.
thread_local std::vector<QLNode*>* t_pendingRelease = nullptr;

// The outermost call owns the list and drains it. For a chain root, A, B, releasing A runs its
// destructor, whose nested call only queues B and returns; the loop then releases B at the same
// stack depth.
void releaseChild(QLNode* child) {
  if (t_pendingRelease) {
    t_pendingRelease->push_back(child);
    return;
  }
  std::vector<QLNode*> pending{child};
  t_pendingRelease = &pending;
  while (!pending.empty()) {
    QLNode* n = pending.back();
    pending.pop_back();
    n->release();
  }
  // The list is a local of this call, so the pointer must be reset before returning or the next
  // release would push into a dead vector.
  t_pendingRelease = nullptr;
}

}  // namespace

QLNode::~QLNode() { removeAllChildNodes(); }

QLName QLNode::getNodeName() const { return QLXmlUtil::makeQName(getPrefix(), getLocalName()); }

void QLNode::setNodeValue(const QLValue&) {
  throwLibraryError(2059, kSetNodeValue, UnicodeString(getTypeName()), UnicodeString());
}

// In pull mode a childless node may just not be read yet, so one load step is made and m_lastChild
// is looked at again; the step may have produced something other than a child.
bool QLNode::hasChildNodes() const {
  if (m_lastChild) return true;
  if (isLoading() && m_owner) return m_owner->loadNextNode() && m_lastChild;
  return false;
}

QLNode* QLNode::getFirstChild() const {
  if (!m_lastChild && isLoading() && m_owner) m_owner->loadNextNode();
  // Children form a ring through m_next: the last child points to the first, so m_lastChild alone
  // gives both ends. m_previous is not circular and is null on the first child.
  return m_lastChild ? m_lastChild->m_next : nullptr;
}

QLNode* QLNode::getLastChild() const {
  // The last child is known only once this node has finished loading, so this call reads the rest
  // of its content.
  while (isLoading() && m_owner && m_owner->loadNextNode()) {
  }
  return m_lastChild;
}

QLNode* QLNode::getNextSibling() const {
  if (!m_parent) return nullptr;
  // The last child's m_next leads back to the first child, so it must not be returned as a
  // sibling.
  if (m_parent->m_lastChild != this) return m_next;
  // A load step may add a node below this one instead of a sibling, so loading repeats until this
  // node is no longer last or the parent is complete. m_parent is tested again because it is read
  // after each step.
  while (m_parent && m_parent->isLoading() && m_owner) {
    if (!m_owner->loadNextNode()) return nullptr;
    if (m_parent && m_parent->m_lastChild != this) return m_next;
  }
  return nullptr;
}

bool QLNode::ownedBy(const QLNode* child) const {
  QLDocument* owner = child->m_owner;
  // The second test covers the case where this node is itself the document that owns the child.
  return owner == m_owner || owner == this;
}

void QLNode::detachFromParent(QLNode* child) {
  if (QLNode* parent = child->m_parent) parent->removeChild(child);  // the returned reference drops
}

QLNode* QLNode::appendChild(QLNode* newChild) {
  if (!newChild) throwLibraryError(2051, kAppendChild, UnicodeString(u"newChild"), UnicodeString());
  if (!ownedBy(newChild)) throwLibraryError(2054, kAppendChild, UnicodeString(u"newChild"), UnicodeString());
  // This becomes the parent's reference. It is taken before detaching, since the old parent may
  // hold the only other one and the child would otherwise die in between.
  newChild->addRef();
  detachFromParent(newChild);
  newChild->m_parent = this;
  // m_lastChild is read after the detach, because the child may already have been the last one
  // here. Appending B to a lone A gives A.m_next = B, B.m_next = A and m_lastChild = B.
  newChild->m_previous = m_lastChild;
  if (!m_lastChild) {
    newChild->m_next = newChild;
  } else {
    newChild->m_next = m_lastChild->m_next;
    m_lastChild->m_next = newChild;
  }
  m_lastChild = newChild;
  return newChild;
}

QLNode* QLNode::insertBefore(QLNode* newChild, QLNode* refChild) {
  if (!newChild) throwLibraryError(2051, kInsertBefore, UnicodeString(u"newChild"), UnicodeString());
  if (!refChild) return appendChild(newChild);
  if (refChild->m_parent != this) throwLibraryError(2057, kInsertBefore, UnicodeString(u"refChild"), UnicodeString());
  if (newChild == refChild) return newChild;
  if (!ownedBy(newChild)) throwLibraryError(2054, kInsertBefore, UnicodeString(u"newChild"), UnicodeString());
  newChild->addRef();
  detachFromParent(newChild);
  // Read after the detach, which may have changed it: with children A, B, C, moving B before C
  // first sets C's m_previous to A.
  QLNode* previous = refChild->m_previous;
  newChild->m_parent = this;
  newChild->m_next = refChild;
  newChild->m_previous = previous;
  refChild->m_previous = newChild;
  // With no previous sibling the new node is the first child, so the ring's closing link from the
  // last child must point to it. m_lastChild itself does not change, as refChild still follows.
  if (previous) previous->m_next = newChild;
  else m_lastChild->m_next = newChild;
  return newChild;
}

QLPtr<QLNode> QLNode::removeChild(QLNode* oldChild) {
  if (!oldChild) throwLibraryError(2051, kRemoveChild, UnicodeString(u"oldChild"), UnicodeString());
  if (oldChild->m_parent != this) throwLibraryError(2057, kRemoveChild, UnicodeString(u"oldChild"), UnicodeString());
  QLNode* next = oldChild->m_next;
  QLNode* previous = oldChild->m_previous;
  const bool wasFirst = previous == nullptr;
  oldChild->m_parent = oldChild->m_next = oldChild->m_previous = nullptr;
  if (oldChild == m_lastChild) {
    // For the last child, next is the first child, whose m_previous must stay null, so only
    // m_lastChild moves back. Removing B from A, B leaves A as last with A.m_next = A; removing an
    // only child leaves m_lastChild null.
    m_lastChild = previous;
  } else {
    next->m_previous = previous;
  }
  if (previous) {
    previous->m_next = next;
  } else if (m_lastChild) {
    m_lastChild->m_next = next;
  }
  (void)wasFirst;
  QLPtr<QLNode> result(oldChild);  // takes over the parent's reference
  // The result takes its own reference before the parent's is given up, so the node stays alive
  // even if the caller ignores what is returned.
  oldChild->removeRef();
  return result;
}

QLPtr<QLNode> QLNode::replaceChild(QLNode* newChild, QLNode* oldChild) {
  if (!newChild) throwLibraryError(2051, kReplaceChild, UnicodeString(u"newChild"), UnicodeString());
  if (!oldChild) throwLibraryError(2051, kReplaceChild, UnicodeString(u"oldChild"), UnicodeString());
  if (oldChild->m_parent != this) throwLibraryError(2057, kReplaceChild, UnicodeString(u"oldChild"), UnicodeString());
  if (newChild == oldChild) return QLPtr<QLNode>(oldChild);
  if (!ownedBy(newChild)) throwLibraryError(2054, kReplaceChild, UnicodeString(u"newChild"), UnicodeString());
  newChild->addRef();
  detachFromParent(newChild);
  // The neighbours and wasLast are read after the detach, since newChild may sit next to oldChild.
  // Replacing A by B in A, B first leaves A alone, with A as last and its m_next on itself.
  QLNode* next = oldChild->m_next;
  QLNode* previous = oldChild->m_previous;
  const bool wasLast = oldChild == m_lastChild;
  oldChild->m_parent = oldChild->m_next = oldChild->m_previous = nullptr;
  newChild->m_parent = this;
  newChild->m_previous = previous;
  if (wasLast) {
    // The only child's ring closes on the new child itself.
    newChild->m_next = next == oldChild ? newChild : next;
    m_lastChild = newChild;
  } else {
    newChild->m_next = next;
    next->m_previous = newChild;
  }
  if (previous) previous->m_next = newChild;
  else m_lastChild->m_next = newChild;
  QLPtr<QLNode> result(oldChild);
  oldChild->removeRef();
  return result;
}

void QLNode::removeAllChildNodes() {
  QLNode* last = m_lastChild;
  if (!last) return;
  // Emptied first, so that the node already counts as childless while its children are being
  // released.
  m_lastChild = nullptr;
  QLNode* n = last->m_next;
  for (;;) {
    // The next pointer and the end test are taken before the release, which may destroy n. The
    // links are cleared too, because a queued or still referenced child can outlive this parent.
    QLNode* next = n->m_next;
    const bool done = n == last;
    n->m_parent = n->m_next = n->m_previous = nullptr;
    releaseChild(n);
    if (done) break;
    n = next;
  }
}

QLPtr<QLNode> QLNode::cloneNode(bool) const { return QLPtr<QLNode>(); }

QLNode* QLNode::appendChildText(const UnicodeString& text) {
  if (!m_owner) return nullptr;
  QLPtr<QLNode> node = m_owner->createTextNodeElement(text, this);
  if (!node) return nullptr;
  // The parent holds its own reference after this, so the node survives when the local pointer
  // goes; the returned pointer is not an owning one.
  return appendChild(node.get());
}

int32_t QLNode::getSourceLineNumber() const {
  // A position is borrowed from the siblings before this node, and then from the parent; -1 means
  // that none of them knows one.
  if (m_previous) {
    int32_t line = m_previous->getSourceLineNumber();
    if (line != -1) return line;
  }
  return m_parent ? m_parent->getSourceLineNumber() : -1;
}

int32_t QLNode::getSourceColumnNumber() const {
  if (m_previous) {
    int32_t column = m_previous->getSourceColumnNumber();
    if (column != -1) return column;
  }
  return m_parent ? m_parent->getSourceColumnNumber() : -1;
}

// Namespace lookups. Elements walk up their element ancestors in a loop, so deep trees need no
// deep stack; every other node type answers through the element it belongs to.
namespace {

// Compares the exact type, not isA(), so a class derived from Element with its own type ID still
// counts. For a plain Element the lookups rely on declaration attributes alone.
bool keepsOwnNamespace(const QLNode* e) { return e->getTypeID() != Element::getStaticTypeID(); }

// Picks the element a lookup starts from. Null, as for fragments or nodes without a parent
// element, makes the lookups skip their loops and give an empty name or false.
const QLNode* elementForLookup(const QLNode* n) {
  switch (n->getNodeType()) {
    case QLNode::ELEMENT_NODE: return n;
    case QLNode::DOCUMENT_NODE: return static_cast<const QLDocument*>(n)->getDocumentElement();
    case QLNode::ATTRIBUTE_NODE: return static_cast<const QLAttr*>(n)->getOwnerElement();
    case QLNode::ENTITY_NODE:
    case QLNode::DOCUMENT_TYPE_NODE:
    case QLNode::DOCUMENT_FRAGMENT_NODE:
    case QLNode::NOTATION_NODE: return nullptr;
    default: {
      const QLNode* p = n->getParentNode();
      return p && p->getNodeType() == QLNode::ELEMENT_NODE ? p : nullptr;
    }
  }
}

const QLNode* parentElement(const QLNode* e) {
  const QLNode* p = e->getParentNode();
  return p && p->getNodeType() == QLNode::ELEMENT_NODE ? p : nullptr;
}

}  // namespace

QLName QLNode::lookupNamespaceUri(const QLName& prefix) const {
  const QLNode* e = elementForLookup(this);
  if (e && e != this) return e->lookupNamespaceUri(prefix);
  const xmlnames::Names& n = xmlnames::get();
  for (; e; e = parentElement(e)) {
    if (keepsOwnNamespace(e)) {
      QLName uri = e->getNamespaceUri();
      if (!uri.isEmpty() && e->getPrefix() == prefix) return uri;
    }
    if (e->hasAttributes()) {
      QLPtr<QLNamedNodeMap> map(e->getAttributes());
      for (QLNode* a = map->getFirst(); a; a = map->getNext(a)) {
        const QLName local = a->getLocalName();
        // Matches a prefixed declaration for the prefix or, for the empty prefix, a default one.
        // The nearest match ends the search even when its value is empty, so an inner declaration
        // hides outer ones.
        if ((a->getPrefix() == n.xmlns && local == prefix) || (local == n.xmlns && prefix.isEmpty())) {
          return QLName(a->getNodeValue());
        }
      }
    }
  }
  return QLName();
}

bool QLNode::isDefaultNamespace(const QLName& uri) const {
  const QLNode* e = elementForLookup(this);
  if (e && e != this) return e->isDefaultNamespace(uri);
  const xmlnames::Names& n = xmlnames::get();
  for (; e; e = parentElement(e)) {
    // An unprefixed element settles the question by its own namespace, without a look at its
    // attributes. Only prefixed elements are searched for a default declaration before moving up.
    if (e->getPrefix().isEmpty()) return e->getNamespaceUri() == uri;
    if (e->hasAttributes()) {
      QLPtr<QLNamedNodeMap> map(e->getAttributes());
      for (QLNode* a = map->getFirst(); a; a = map->getNext(a)) {
        if (a->getLocalName() == n.xmlns) return a->getNodeValue() == QLValue(uri);
      }
    }
  }
  return false;
}

QLName QLNode::lookupPrefix(const QLName& uri) const {
  const QLNode* start = elementForLookup(this);
  if (start && start != this) return start->lookupPrefix(uri);
  const xmlnames::Names& n = xmlnames::get();
  for (const QLNode* e = start; e; e = parentElement(e)) {
    if (keepsOwnNamespace(e) && e->getNamespaceUri() == uri) {
      QLName prefix = e->getPrefix();
      // The candidate is resolved again from the starting element, because a nearer declaration
      // may have rebound it. If an outer element binds p to u1 and the start binds p to u2,
      // looking up u1 must not give p.
      if (!prefix.isEmpty() && start->lookupNamespaceUri(prefix) == uri) return prefix;
    }
    if (e->hasAttributes()) {
      QLPtr<QLNamedNodeMap> map(e->getAttributes());
      for (QLNode* a = map->getFirst(); a; a = map->getNext(a)) {
        if (a->getPrefix() == n.xmlns && a->getNodeValue() == QLValue(uri)) {
          QLName local = a->getLocalName();
          if (start->lookupNamespaceUri(local) == uri) return local;
        }
      }
    }
  }
  return QLName();
}

bool QLNode::isDescendantOf(const QLNode* other) const {
  for (const QLNode* p = m_parent; p; p = p->m_parent) {
    if (p == other) return true;
  }
  return false;
}

// Goes back through previous siblings, then up, asking whether other lies inside a sibling passed
// on the way. With r holding a(x) and b(y), y climbs to b, whose previous sibling a contains x, so
// y follows x. Ancestors and descendants of other give false.
bool QLNode::isFollowingOf(const QLNode* other) const {
  if (other == this) return false;
  const QLNode* n = this;
  for (;;) {
    if (const QLNode* p = n->getPreviousSibling()) {
      if (other->isDescendantOrSelfOf(p)) return true;
      n = p;
    } else {
      n = n->getParentNode();
      if (!n || n == other) return false;
    }
  }
}

// The mirror of isFollowingOf(), going forward; in pull mode getNextSibling() may load more of the
// document. An ancestor does not count as preceding, although it starts earlier.
bool QLNode::isPrecedingOf(const QLNode* other) const {
  if (other == this) return false;
  const QLNode* n = this;
  for (;;) {
    if (const QLNode* s = n->getNextSibling()) {
      if (other->isDescendantOrSelfOf(s)) return true;
      n = s;
    } else {
      n = n->getParentNode();
      if (!n || n == other) return false;
    }
  }
}

int32_t QLNode::countPrecedingSiblings() const {
  int32_t count = 0;
  for (const QLNode* n = getPreviousSibling(); n; n = n->getPreviousSibling()) ++count;
  return count;
}

int32_t QLNode::countFollowingSiblings() const {
  int32_t count = 0;
  for (const QLNode* n = getNextSibling(); n; n = n->getNextSibling()) ++count;
  return count;
}

QLNode* QLNode::getChildNodeByName(const QLName& name) const {
  // Children of any type are compared by local name, so a text child can match under the fixed
  // name QLTextNode returns.
  for (QLNode* c = getFirstChild(); c; c = c->getNextSibling()) {
    if (c->getLocalName() == name) return c;
  }
  return nullptr;
}

QLNode* QLNode::getChildNodeByNameNS(const QLName& uri, const QLName& localName) const {
  for (QLNode* c = getFirstChild(); c; c = c->getNextSibling()) {
    if (c->getLocalName() == localName && c->getNamespaceUri() == uri) return c;
  }
  return nullptr;
}

QLNode* QLNode::getAncestorByName(const QLName& name) const {
  for (QLNode* p = getParentNode(); p; p = p->getParentNode()) {
    if (p->getLocalName() == name) return p;
  }
  return nullptr;
}

QLNode* QLNode::getAncestorOrSelfByName(const QLName& name) const {
  if (getLocalName() == name) return const_cast<QLNode*>(this);
  return getAncestorByName(name);
}

QLNode* QLNode::getAncestorByNameNS(const QLName& uri, const QLName& localName) const {
  for (QLNode* p = getParentNode(); p; p = p->getParentNode()) {
    if (p->getLocalName() == localName && p->getNamespaceUri() == uri) return p;
  }
  return nullptr;
}

QLNode* QLNode::getAncestorByTypeID(uint32_t typeId) const {
  for (QLNode* p = getParentNode(); p; p = p->getParentNode()) {
    // isA() also accepts types derived from the one asked for.
    if (p->isA(typeId)) return p;
  }
  return nullptr;
}

QLNode* QLNode::getCommonAncestorOrSelf(const QLNode* other) const {
  if (!other) return nullptr;
  // Going up from other, the first node that contains this one is the nearest shared one. Nodes in
  // separate trees share none and give null.
  for (const QLNode* a = other; a; a = a->getParentNode()) {
    if (isDescendantOrSelfOf(a)) return const_cast<QLNode*>(a);
  }
  return nullptr;
}

QLNode* QLNode::getCommonAncestor(const QLNode* other) const {
  if (!other) return nullptr;
  // The result lies strictly above both nodes: if other is itself an ancestor of this node, the
  // answer is an ancestor of other, and for two equal nodes it is their parent.
  for (const QLNode* a = other->getParentNode(); a; a = a->getParentNode()) {
    if (isDescendantOf(a)) return const_cast<QLNode*>(a);
  }
  return nullptr;
}

UnicodeString QLNode::getInnerText() const {
  // Only elements gather text from below, in document order: x, then a child holding y, then z
  // gives xyz.
  if (isText() || !isElementNode()) return getText();
  UnicodeString text;
  QLNodeIterator it = getIterator();
  while (it.hasNextNode()) {
    QLNode* n = it.nextNode();
    if (n->isText()) text.append(n->getText());
  }
  return text;
}

int32_t QLNode::getNodeDepth() const {
  int32_t depth = 0;
  // The document is not counted, so a root element has depth 0 and its children 1. A fragment does
  // count, so its direct children have depth 1.
  for (const QLNode* p = m_parent; p && p->getNodeType() != DOCUMENT_NODE; p = p->m_parent) ++depth;
  return depth;
}

int32_t QLNode::getChildNodeCount() const {
  int32_t count = 0;
  for (const QLNode* c = getFirstChild(); c; c = c->getNextSibling()) ++count;
  return count;
}

QLTextNode::~QLTextNode() = default;

QLName QLTextNode::getLocalName() const { return xmlnames::get().text; }

QLPtr<QLNode> QLTextNode::cloneNode(bool) const {
  QLDocument* doc = getOwnerDocument();
  if (!doc) return QLPtr<QLNode>();
  // The flag is ignored, as there is nothing below to copy. The copy has no parent, and without an
  // owner document the result is null.
  return QLPtr<QLNode>(doc->createTextNode(m_data).get());
}

QLPINode::~QLPINode() = default;

QLDocumentFragment::~QLDocumentFragment() = default;

QLName QLDocumentFragment::getLocalName() const { return xmlnames::get().fragment; }

}  // namespace QelCommon
