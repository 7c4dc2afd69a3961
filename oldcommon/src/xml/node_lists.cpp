// Live lists of nodes (a node's children, the nodes below a node) and the two iterators. Nothing
// is cached: every question reads the tree, so the lists follow its changes.
#include "oldcommon/qlnode.h"
#include "xml_names.h"

namespace QelCommon {

namespace {

class ChildNodeList : public QLNodeList {
 public:
  static constexpr uint32_t kTypeID = 0xA76795D5u;
  explicit ChildNodeList(const QLNode* node) : m_node(node) {}
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNodeList::isA(id); }
  const char* getTypeName() const override { return "ChildNodeList"; }

  QLNode* getFirst() const override { return m_node->getFirstChild(); }
  QLNode* getLast() const override { return m_node->getLastChild(); }
  QLNode* getNext(const QLNode* n) const override { return n ? n->getNextSibling() : nullptr; }
  QLNode* getPrevious(const QLNode* n) const override { return n ? n->getPreviousSibling() : nullptr; }
  int32_t getLength() const override { return countByWalk(); }
  QLNode* item(int32_t index) const override { return itemByWalk(index); }

 private:
  // A plain pointer that holds no reference, so the node must outlive the list.
  const QLNode* m_node;
};

// Lists the nodes below m_root in document order, without m_root itself. Mode 0 takes each node,
// mode 1 filters elements by local name, and mode 2 by namespace URI as well.
class TreeNodeList : public QLNodeList {
 public:
  static constexpr uint32_t kTypeID = 0x9814666Du;
  TreeNodeList(const QLNode* root, int32_t mode, const QLName& uri, const QLName& localName)
      : m_root(root), m_mode(mode), m_uri(uri), m_localName(localName) {}
  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLNodeList::isA(id); }
  const char* getTypeName() const override { return "TreeNodeList"; }

  QLNode* getFirst() const override { return getNext(m_root); }
  QLNode* getNext(const QLNode* from) const override {
    if (!from) return nullptr;
    const QLNode* n = from;
    for (;;) {
      const QLNode* candidate;
      // Goes down first, then across, then up to the nearest ancestor with a next sibling. With
      // root r holding a(b) and c, the steps from r are a, b, c; after c the climb reaches r and
      // ends the list.
      if (n->hasChildNodes()) {
        candidate = n->getFirstChild();
      } else {
        // A childless root must stop here, or the walk would leave through the root's own
        // siblings.
        if (n == m_root) return nullptr;
        candidate = n->getNextSibling();
        while (!candidate) {
          n = n->getParentNode();
          if (!n || n == m_root) return nullptr;
          candidate = n->getNextSibling();
        }
      }
      n = candidate;
      if (isMember(n)) return const_cast<QLNode*>(n);
    }
  }
  QLNode* getPrevious(const QLNode* from) const override {
    if (!from) return nullptr;
    const QLNode* n = from;
    for (;;) {
      if (n == m_root) return nullptr;
      // Undoes one step of getNext(): the node before is the deepest last descendant of the
      // previous sibling or, without one, the parent. With a(b) and c, going back from c gives b,
      // then a.
      if (const QLNode* p = n->getPreviousSibling()) {
        n = p;
        while (n->hasChildNodes()) n = n->getLastChild();
      } else {
        n = n->getParentNode();
        if (!n || n == m_root) return nullptr;
      }
      if (isMember(n)) return const_cast<QLNode*>(n);
    }
  }
  QLNode* getLast() const override {
    // The deepest last descendant ends document order. If the filter rejects it, getPrevious()
    // finds the nearest member before it. In pull mode this loads the whole subtree.
    const QLNode* n = m_root->getLastChild();
    if (!n) return nullptr;
    while (n->hasChildNodes()) n = n->getLastChild();
    return isMember(n) ? const_cast<QLNode*>(n) : getPrevious(n);
  }
  int32_t getLength() const override { return countByWalk(); }
  QLNode* item(int32_t index) const override { return itemByWalk(index); }

 private:
  bool isMember(const QLNode* n) const {
    if (m_mode == 0) return true;
    if (n->getNodeType() != QLNode::ELEMENT_NODE) return false;
    const QLName& star = m_star;
    // The star name works as a wildcard for the URI and the local name independently.
    if (m_mode == 2 && m_uri != star && m_uri != n->getNamespaceUri()) return false;
    return m_localName == star || m_localName == n->getLocalName();
  }

  const QLNode* m_root;
  int32_t m_mode;
  QLName m_uri;
  QLName m_localName;
  QLName m_star = xmlnames::star();
};

}  // namespace

QLPtr<QLNodeList> QLNode::getChildNodes() const { return QLPtr<QLNodeList>(new ChildNodeList(this)); }

QLPtr<QLNodeList> QLNode::getElementsByTagName(const QLName& name) const {
  return QLPtr<QLNodeList>(new TreeNodeList(this, 1, QLName(), name));
}

QLPtr<QLNodeList> QLNode::getElementsByTagNameNS(const QLName& uri, const QLName& localName) const {
  return QLPtr<QLNodeList>(new TreeNodeList(this, 2, uri, localName));
}

QLPtr<QLNodeList> QLNode::getDescendantNodes() const {
  return QLPtr<QLNodeList>(new TreeNodeList(this, 0, QLName(), QLName()));
}

QLNodeIterator QLNode::getIterator() const { return QLNodeIterator(this, nullptr); }

QLNodeIterator QLNodeIterable::getIterator() const { return QLNodeIterator(this); }

int32_t QLNodeIterable::countByWalk() const {
  int32_t count = 0;
  // Walks the whole list on each call, and item() restarts from the first node, so a loop over
  // indexes costs quadratic time; stepping with getNext() does not.
  for (QLNode* n = getFirst(); n; n = getNext(n)) ++count;
  return count;
}

QLNode* QLNodeIterable::itemByWalk(int32_t index) const {
  if (index < 0) return nullptr;
  int32_t i = 0;
  for (QLNode* n = getFirst(); n; n = getNext(n), ++i) {
    if (i == index) return n;
  }
  return nullptr;
}

QLNodeIterator::QLNodeIterator(const QLNodeIterable* iterable)
    : m_iterable(const_cast<QLNodeIterable*>(iterable)), m_current(iterable ? iterable->getFirst() : nullptr) {}

QLNodeIterator::QLNodeIterator(const QLNode* node, QLNode* start) {
  QLPtr<QLNodeList> list = node->getDescendantNodes();
  m_iterable = list.get();
  // A given start node is not returned itself; the iteration begins with the member after it.
  m_current = start ? list->getNext(start) : list->getFirst();
}

QLNodeIterator::~QLNodeIterator() = default;

QLNode* QLNodeIterator::nextNode() {
  QLNode* n = m_current;
  // m_current is the node the next call will return, null once past the end. It moves on before n
  // is handed out, so later changes around n do not alter which node comes next.
  if (n && m_iterable) m_current = m_iterable->getNext(n);
  return n;
}

QLNode* QLNodeIterator::previousNode() {
  if (!m_iterable) return nullptr;
  // Moves back first and then returns, so after a, b the first call gives b again. A null position
  // means past the end and restarts from the last node.
  m_current = m_current ? m_iterable->getPrevious(m_current) : m_iterable->getLast();
  return m_current;
}

bool QLNodeIterator::hasPreviousNode() const {
  // An empty list gives false, as both sides are null; past the end of a filled one gives true.
  return m_iterable && m_current != m_iterable->getFirst();
}

void QLNodeIterator::setToStart() { m_current = m_iterable ? m_iterable->getFirst() : nullptr; }

// The tree walk is a sequence of pre-visits and post-visits; each step moves one event and the
// order decides which events are reported.
QLNode* QLTreeIterator::nextNode() {
  // With no current node, m_atPostVisit tells the two ends apart: false is before the start, true
  // is past the end.
  if (!m_current) {
    if (!m_root || m_atPostVisit) return nullptr;
    m_current = const_cast<QLNode*>(m_root);
    m_atPostVisit = false;
    if (m_order != POST_ORDER) return m_current;
  }
  for (;;) {
    bool reported;
    if (m_atPostVisit) {
      if (m_current == m_root) {
        // The root's post-visit is the last event. m_atPostVisit stays true, which marks the end
        // and lets previousNode() start again from there.
        m_current = nullptr;
        return nullptr;
      }
      if (QLNode* s = m_current->getNextSibling()) {
        m_current = s;
        m_atPostVisit = false;
        reported = m_order != POST_ORDER;
      } else {
        m_current = m_current->getParentNode();
        if (!m_current) return nullptr;  // a current node outside the root's subtree
        reported = m_order != PRE_ORDER;
      }
    } else if (QLNode* c = m_current->getFirstChild()) {
      m_current = c;
      reported = m_order != POST_ORDER;
    } else {
      m_atPostVisit = true;
      // In PRE_POST_ORDER a childless element is reported twice but another childless node once. A
      // root r holding an empty element a and a text t gives r, a, a, t, r; POST_ORDER gives a, t,
      // r and PRE_ORDER gives r, a, t.
      reported = m_order == POST_ORDER || (m_order == PRE_POST_ORDER && m_current->isElementNode());
    }
    if (reported) return m_current;
  }
}

QLNode* QLTreeIterator::previousNode() {
  // Runs the same events backwards, so it starts at the root's post-visit and ends before its
  // pre-visit.
  if (!m_current) {
    if (!m_root || !m_atPostVisit) return nullptr;
    m_current = const_cast<QLNode*>(m_root);
    m_atPostVisit = true;
    if (m_order != PRE_ORDER) return m_current;
  }
  for (;;) {
    bool reported;
    if (m_atPostVisit) {
      if (QLNode* c = m_current->getLastChild()) {
        m_current = c;
        reported = m_order != PRE_ORDER;
      } else {
        m_atPostVisit = false;
        // A childless node that is not an element was already reported at its post-visit in
        // PRE_POST_ORDER, so its pre-visit is passed over.
        reported = m_order == PRE_ORDER || (m_order == PRE_POST_ORDER && m_current->isElementNode());
      }
    } else {
      if (m_current == m_root) {
        m_current = nullptr;
        return nullptr;
      }
      if (QLNode* p = m_current->getPreviousSibling()) {
        m_current = p;
        m_atPostVisit = true;
        reported = m_order != PRE_ORDER;
      } else {
        m_current = m_current->getParentNode();
        if (!m_current) return nullptr;
        reported = m_order != POST_ORDER;
      }
    }
    if (reported) return m_current;
  }
}

bool QLTreeIterator::hasNextNode() const {
  if (!m_root) return false;
  if (!m_current) return !m_atPostVisit;
  if (m_current == m_root) return !m_atPostVisit && m_root->hasChildNodes();
  // In the other two orders the root's post-visit is still to come, so below the root there is
  // always a next node.
  if (m_order != PRE_ORDER) return true;
  if (!m_atPostVisit && m_current->hasChildNodes()) return true;
  // In PRE_ORDER only a pre-visit counts, so some node from here up to just below the root must
  // have a next sibling.
  for (const QLNode* n = m_current; n && n != m_root; n = n->getParentNode()) {
    if (n->getNextSibling()) return true;
  }
  return false;
}

bool QLTreeIterator::hasPreviousNode() const {
  if (!m_root) return false;
  if (!m_current) return m_atPostVisit;
  if (m_current == m_root) return m_atPostVisit && m_root->hasChildNodes();
  // Unless the order is POST_ORDER, the root's pre-visit still lies behind any node below it.
  if (m_order != POST_ORDER) return true;
  if (m_atPostVisit && m_current->hasChildNodes()) return true;
  for (const QLNode* n = m_current; n && n != m_root; n = n->getParentNode()) {
    if (n->getPreviousSibling()) return true;
  }
  return false;
}

}  // namespace QelCommon
