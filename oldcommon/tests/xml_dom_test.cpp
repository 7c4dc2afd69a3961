// The document model: node links and tree operations, lists and iterators, elements and their
// attribute maps, the document's factory and loader, and the name utilities.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "error_code.h"
#include "unicode_print.h"
#include "oldcommon/qldocument.h"
#include "oldcommon/qlelement.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlxmlparser.h"
#include "oldcommon/qlxmlutil.h"

namespace xml_dom_test {

using namespace QelCommon;

// Names, prefixes and namespace URIs are all passed as QLName, so this wraps the literals that the
// tests hand in or compare with.
QLName N(const char16_t* s) { return QLName(UnicodeString(s)); }

using oldcommon_test::utf8;

// Local names of the nodes a walk gives, "#text" written as the text itself.
std::string names(const std::vector<QLNode*>& nodes) {
  std::string out;
  // Works on plain pointers, so the document that owns the nodes has to be alive during the call.
  for (QLNode* n : nodes) {
    if (!out.empty()) out += ' ';
    out += n->isText() ? utf8(n->getText()) : utf8(n->getLocalName());
  }
  return out;
}

using oldcommon_test::errorCode;

// A tree of the document: a(b, t) where b is empty and t the text "t".
struct Fixture {
  // Starts without any nodes. The elements el() makes have no namespace or prefix, belong to doc,
  // and have no parent until a test appends them.
  QLPtr<QLDocument> doc{new QLDocument};
  QLPtr<QLElement> el(const char16_t* name) { return doc->createElementNS(QLName(), QLName(), N(name)); }
};

TEST(QLNode, RingLinksAndTreeOperations) {
  Fixture f;
  QLPtr<QLElement> e = f.el(u"e");
  QLPtr<QLElement> a = f.el(u"a"), b = f.el(u"b"), c = f.el(u"c"), x = f.el(u"x");
  e->appendChild(a);
  e->appendChild(b);
  e->appendChild(c);
  EXPECT_EQ(e->getFirstChild(), a.get());
  EXPECT_EQ(e->getLastChild(), c.get());
  EXPECT_EQ(c->getNextSiblingFast(), nullptr);
  EXPECT_EQ(c->getNextSibling(), nullptr);
  EXPECT_EQ(a->getPreviousSibling(), nullptr);
  EXPECT_EQ(e->getChildNodeCount(), 3);
  EXPECT_EQ(a->getRefCount(), 2);  // ours and the parent's

  // The children read x a b c after this, a b c x once x has moved, a c x without b, then b c x
  // and b c a after the two replacements.
  e->insertBefore(x, a);
  EXPECT_EQ(e->getFirstChild(), x.get());
  EXPECT_EQ(x->getNextSibling(), a.get());
  EXPECT_EQ(a->getPreviousSibling(), x.get());
  EXPECT_EQ(e->insertBefore(x, x), x.get());  // before itself: nothing changes
  EXPECT_EQ(e->getFirstChild(), x.get());

  e->appendChild(c);  // the last child again: order unchanged
  EXPECT_EQ(e->getLastChild(), c.get());
  EXPECT_EQ(e->getChildNodeCount(), 4);
  e->appendChild(x);  // moves the first child to the end
  EXPECT_EQ(e->getFirstChild(), a.get());
  EXPECT_EQ(e->getLastChild(), x.get());

  // The returned pointer shares ownership, so a removed node lives on even if nobody else holds
  // it.
  QLPtr<QLNode> removed = e->removeChild(b);
  EXPECT_EQ(removed.get(), b.get());
  EXPECT_EQ(b->getParentNode(), nullptr);
  EXPECT_EQ(a->getNextSibling(), c.get());
  EXPECT_EQ(c->getPreviousSibling(), a.get());
  EXPECT_EQ(e->getChildNodeCount(), 3);

  // The new child comes first and the one it replaces second; the replaced child is returned.
  QLPtr<QLNode> old = e->replaceChild(b, a);  // the first child
  EXPECT_EQ(old.get(), a.get());
  EXPECT_EQ(e->getFirstChild(), b.get());
  // Replacing the first child must not leave the last one linked to a following sibling.
  EXPECT_EQ(e->getLastChildFast()->getNextSiblingFast(), nullptr);
  EXPECT_EQ(e->getLastChild(), x.get());
  old = e->replaceChild(a, x);  // the last child
  EXPECT_EQ(e->getLastChild(), a.get());
  EXPECT_EQ(c->getNextSibling(), a.get());
  EXPECT_EQ(e->getChildNodeCount(), 3);

  // Moving a node to another parent detaches it first.
  QLPtr<QLElement> other = f.el(u"other");
  other->appendChild(c);
  EXPECT_EQ(c->getParentNode(), other.get());
  // c stood between b and a, so moving it away has to join these two.
  EXPECT_EQ(b->getNextSibling(), a.get());

  // Removing the only child.
  QLPtr<QLNode> only = other->removeChild(c);
  EXPECT_FALSE(other->hasChildNodes());
  EXPECT_EQ(only->getRefCount(), 2);  // c and the returned pointer
}

TEST(QLNode, ErrorsLeaveTheTreeAsItWas) {
  Fixture f;
  QLPtr<QLElement> e = f.el(u"e"), a = f.el(u"a"), stray = f.el(u"s");
  e->appendChild(a);
  QLPtr<QLDocument> otherDoc(new QLDocument);
  // Belongs to the other document. Nodes are not taken over from one document into another, so
  // each insertion below has to fail.
  QLPtr<QLElement> foreign = otherDoc->createElement(N(u"f"));
  struct Case {
    int code;
    std::function<void()> fn;
  };
  // 2051 is a null argument, 2054 a node of another document and 2057 a reference node that is not
  // a child here. Inserting stray before itself fails with 2057, whereas for a node that already
  // is a child the same call changes nothing.
  const Case cases[] = {
      {2051, [&] { e->appendChild(nullptr); }},
      {2051, [&] { e->insertBefore(nullptr, a); }},
      {2051, [&] { e->removeChild(nullptr); }},
      {2051, [&] { e->replaceChild(nullptr, a); }},
      {2051, [&] { e->replaceChild(a, nullptr); }},
      {2054, [&] { e->appendChild(foreign); }},
      {2054, [&] { e->insertBefore(foreign, a); }},
      {2054, [&] { e->replaceChild(foreign, a); }},
      {2057, [&] { e->removeChild(stray); }},
      {2057, [&] { e->insertBefore(stray, stray); }},
      {2057, [&] { e->replaceChild(a, stray); }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(errorCode(c.fn), c.code);
    // Checked after each failed call, because an error found halfway could already have unlinked a
    // node.
    EXPECT_EQ(e->getChildNodeCount(), 1);
    EXPECT_EQ(e->getFirstChild(), a.get());
  }
  try {
    e->removeChild(stray);
  } catch (const QLError& err) {
    EXPECT_EQ(err.getSource(), UnicodeString(u"QelCommon::QLNode::removeChild"));
    EXPECT_EQ(err.getRawMessage(), UnicodeString(u"SYSTEM ERROR: oldChild is not a child of this node."));
  }
  QLPtr<QLDocumentFragment> frag = f.doc->createDocumentFragment();
  try {
    frag->setNodeValue(QLValue(1));
    // Ends the test if nothing was thrown; otherwise the missing error would go unnoticed.
    FAIL();
  } catch (const QLError& err) {
    EXPECT_EQ(err.getErrorCode(), 2059);
    EXPECT_EQ(err.getRawMessage(), UnicodeString(u"SYSTEM ERROR: Cannot set a value on node type: QLDocumentFragment"));
  }
  QLPtr<QLTextNode> t = f.doc->createTextNode(u"a");
  // The value need not be a string: the integer 12 is stored as the text "12".
  t->setNodeValue(QLValue(12));
  EXPECT_EQ(t->getData(), UnicodeString(u"12"));
}

TEST(QLNode, QueriesLookupsAndText) {
  Fixture f;
  // The prefix r is bound only by the element's own name, with no xmlns attribute for it. The
  // lookups of r below show that this is enough.
  QLPtr<QLElement> root = f.doc->createElementNS(N(u"urn:r"), N(u"r"), N(u"root"));
  f.doc->appendChild(root);
  root->setAttributeNS(N(u"http://www.w3.org/2000/xmlns/"), N(u"xmlns"), N(u"p"), QLValue(UnicodeString(u"urn:p"), UNIT_NONE));
  root->setAttribute(N(u"xmlns"), QLValue(UnicodeString(u"urn:x"), UNIT_NONE));
  QLPtr<QLElement> child = f.doc->createElement(N(u"p:c"));  // namespace looked up from its prefix
  root->appendChild(child);
  child->appendChildText(u"a");
  QLPtr<QLElement> inner = f.el(u"i");
  child->appendChild(inner);
  inner->appendChildText(u"b");
  // The node made here behaves as text: it adds its "c" to the inner text, its local name is #text
  // and its clone has the type TEXT_NODE.
  QLPtr<QLPINode> pi = f.doc->createProcessingInstruction(u"c");
  child->appendChild(pi);

  EXPECT_EQ(child->getInnerText(), UnicodeString(u"abc"));
  EXPECT_EQ(child->getNamespaceUri(), N(u"urn:p"));
  EXPECT_EQ(inner->lookupNamespaceUri(N(u"p")), N(u"urn:p"));
  EXPECT_EQ(inner->lookupNamespaceUri(QLName()), N(u"urn:x"));
  EXPECT_EQ(root->lookupNamespaceUri(N(u"r")), N(u"urn:r"));
  // The document has no declarations of its own, so the answer comes from its document element.
  EXPECT_EQ(f.doc->lookupNamespaceUri(N(u"p")), N(u"urn:p"));
  EXPECT_EQ(inner->lookupPrefix(N(u"urn:p")), N(u"p"));
  EXPECT_EQ(inner->lookupPrefix(N(u"urn:r")), N(u"r"));
  EXPECT_TRUE(inner->lookupPrefix(N(u"urn:none")).isEmpty());
  EXPECT_TRUE(inner->isDefaultNamespace(QLName()));  // its own prefix is empty, its namespace too
  // The default namespace is inherited from the root's xmlns attribute, although child itself is
  // in urn:p.
  EXPECT_TRUE(child->isDefaultNamespace(N(u"urn:x")));
  EXPECT_FALSE(child->isDefaultNamespace(N(u"urn:p")));
  QLNode* textB = inner->getFirstChild();
  // A text node has no declarations, so the lookup goes on to its ancestors.
  EXPECT_EQ(textB->lookupNamespaceUri(N(u"p")), N(u"urn:p"));

  // Depth counts from the document element and not from the document.
  EXPECT_EQ(root->getNodeDepth(), 0);
  EXPECT_EQ(child->getNodeDepth(), 1);
  EXPECT_TRUE(inner->isDescendantOf(root));
  EXPECT_FALSE(root->isDescendantOf(root));
  EXPECT_TRUE(pi->isFollowingOf(inner));
  EXPECT_FALSE(inner->isFollowingOf(child));  // inside it
  EXPECT_TRUE(inner->isPrecedingOf(pi));
  // The text "a" and the element i come before it.
  EXPECT_EQ(pi->countPrecedingSiblings(), 2);
  EXPECT_EQ(child->getChildNodeByName(N(u"i")), inner.get());
  EXPECT_EQ(textB->getAncestorByName(N(u"root")), root.get());
  EXPECT_EQ(textB->getAncestorByTypeID(QLDocument::getStaticTypeID()), f.doc.get());
  EXPECT_EQ(textB->getCommonAncestor(pi), child.get());
  // Only the OrSelf form may return the node itself; for the same node twice, the plain form gives
  // the parent.
  EXPECT_EQ(inner->getCommonAncestorOrSelf(inner), inner.get());
  EXPECT_EQ(inner->getCommonAncestor(inner), child.get());

  // Positions: a text node reports the element before it, else its parent's.
  child->setSourceLineNumber(4);
  inner->setSourceLineNumber(6);
  EXPECT_EQ(child->getFirstChild()->getSourceLineNumber(), 4);
  EXPECT_EQ(pi->getSourceLineNumber(), 6);
  // A node with neither parent nor sibling has no position to borrow.
  EXPECT_EQ(f.doc->createTextNode(u"x")->getSourceLineNumber(), -1);

  EXPECT_EQ(pi->cloneNode(true)->getNodeType(), QLNode::TEXT_NODE);
  // Fragments and documents give a null pointer instead of a copy, so the result has to be
  // checked.
  EXPECT_FALSE(f.doc->createDocumentFragment()->cloneNode(true));
  EXPECT_FALSE(f.doc->cloneNode(true));
  EXPECT_EQ(pi->getLocalName(), N(u"#text"));
  EXPECT_EQ(f.doc->getLocalName(), N(u"#document"));
  EXPECT_EQ(f.doc->getOwnerDocument(), nullptr);
  EXPECT_TRUE(pi->isA(QLTextNode::getStaticTypeID()));
  // createElement() made this one from a qualified name alone, so it looks its namespace up in the
  // tree and is not of the class that stores one.
  EXPECT_FALSE(child->isA(ElementNS::getStaticTypeID()));
  EXPECT_TRUE(child->isA(Element::getStaticTypeID()));
}

TEST(QLNode, DeepTreesNeedNoDeepStack) {
  QLPtr<QLDocument> doc(new QLDocument);
  QLNode* parent = doc.get();
  for (int i = 0; i < 200000; ++i) {
    QLPtr<QLElement> e = doc->createElementNS(QLName(), QLName(), N(u"e"));
    // The returned child becomes the next parent. The local pointer goes at the end of each round,
    // which leaves the tree as the only owner of the new level.
    parent = parent->appendChild(e);
  }
  EXPECT_EQ(parent->getNodeDepth(), 199999);
  EXPECT_TRUE(parent->lookupNamespaceUri(N(u"p")).isEmpty());
  // Releasing one level per call would need 200000 nested calls and could exhaust the stack. The
  // plain pointer parent is dead after this line.
  doc = nullptr;  // releases 200000 levels
}

TEST(QLNodeList, LiveListsAndNameMatching) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r xmlns:p='urn:p'><a/><p:b><b>x</b></p:b><e/></r>");
  QLElement* r = doc->getDocumentElement();
  // The list is a live view of the children: the element appended below shows up in it without
  // asking for a new list.
  QLPtr<QLNodeList> kids = r->getChildNodes();
  EXPECT_EQ(kids->getLength(), 3);
  EXPECT_EQ(kids->item(1)->getLocalName(), N(u"b"));
  // An index outside the range gives null at both ends and does not throw.
  EXPECT_EQ(kids->item(3), nullptr);
  EXPECT_EQ(kids->item(-1), nullptr);
  QLPtr<QLElement> d = doc->createElement(N(u"d"));
  r->appendChild(d);
  EXPECT_EQ(kids->getLength(), 4);

  auto walk = [](QLNodeList* list) {
    std::vector<QLNode*> v;
    for (QLNode* n = list->getFirst(); n; n = list->getNext(n)) v.push_back(n);
    return v;
  };
  EXPECT_EQ(names(walk(doc->getElementsByTagName(N(u"*")))), "r a b b e d");
  // Matches the local name whatever the prefix, so p:b and the b inside it are both found, while
  // the qualified name "p:b" finds nothing.
  EXPECT_EQ(names(walk(doc->getElementsByTagName(N(u"b")))), "b b");
  EXPECT_EQ(names(walk(doc->getElementsByTagName(N(u"p:b")))), "");
  EXPECT_EQ(names(walk(doc->getElementsByTagNameNS(N(u"*"), N(u"*")))), "r a b b e d");
  EXPECT_EQ(names(walk(doc->getElementsByTagNameNS(N(u"urn:p"), N(u"*")))), "b");
  // Starts below r and includes text nodes, unlike the lists by tag name, which hold elements only
  // and can hold the root.
  EXPECT_EQ(names(walk(r->getDescendantNodes())), "a b b x e d");
  QLPtr<QLNodeList> all = doc->getElementsByTagName(N(u"*"));
  EXPECT_EQ(all->getLength(), 6);
  EXPECT_EQ(all->getLast()->getLocalName(), N(u"d"));
  EXPECT_EQ(all->getPrevious(all->getLast())->getLocalName(), N(u"e"));
  EXPECT_EQ(all->getPrevious(all->getFirst()), nullptr);
  // In the order r a b b e d the item at index 3 is the inner b, whose parent is the outer one.
  EXPECT_EQ(all->item(3)->getParentNode()->getLocalName(), N(u"b"));
  EXPECT_TRUE(kids->isA(QLNodeList::getStaticTypeID()));
  EXPECT_FALSE(kids->isA(QLNodeIterable::getStaticTypeID()));
  EXPECT_STREQ(kids->getTypeName(), "ChildNodeList");
  EXPECT_STREQ(all->getTypeName(), "TreeNodeList");

  // An element holding the text x and an empty element e.
  doc->loadXml(u"<r>x<e/></r>");
  EXPECT_EQ(names(walk(doc->getDocumentElement()->getDescendantNodes())), "x e");
}

TEST(QLNodeIterator, ForwardBackwardAndStart) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r><a>x</a><b/></r>");
  QLElement* r = doc->getDocumentElement();
  QLNodeIterator it = r->getIterator();
  std::vector<QLNode*> forward;
  while (it.hasNextNode()) forward.push_back(it.nextNode());
  EXPECT_EQ(names(forward), "a x b");
  // Calling past the end returns null and does not move the iterator: the backward walk that
  // follows still starts with b.
  EXPECT_EQ(it.nextNode(), nullptr);
  std::vector<QLNode*> backward;
  while (it.hasPreviousNode()) backward.push_back(it.previousNode());
  EXPECT_EQ(names(backward), "b x a");
  EXPECT_FALSE(it.hasPreviousNode());
  it.setToEnd();
  EXPECT_EQ(it.previousNode()->getLocalName(), N(u"b"));
  // The start node counts as already passed, so the next node after a is the text inside it.
  QLNodeIterator fromA(r, r->getFirstChild());
  EXPECT_EQ(utf8(fromA.nextNode()->getText()), "x");
  // A copy has its own position. Moving it on to b leaves fromA where it was, and so that one
  // gives b as well.
  QLNodeIterator copy = fromA;
  EXPECT_EQ(copy.nextNode()->getLocalName(), N(u"b"));
  EXPECT_EQ(fromA.nextNode()->getLocalName(), N(u"b"));
}

TEST(QLTreeIterator, OrdersBothWays) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<a><b/>t</a>");
  QLElement* a = doc->getDocumentElement();
  // An element can be reported on the way in and on the way out, a text node only once. The order
  // picks which element visits count: both give "a b b t a", the first ones "a b t" and the last
  // ones "b t a".
  struct Case {
    QLTreeIterator::TraversalOrder order;
    const char* forward;
  };
  const Case cases[] = {
      {QLTreeIterator::PRE_POST_ORDER, "a b b t a"},
      {QLTreeIterator::PRE_ORDER, "a b t"},
      {QLTreeIterator::POST_ORDER, "b t a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forward);
    // A null start node places the iterator before the root, so the root itself is reported.
    QLTreeIterator it(a, nullptr, false, c.order);
    std::vector<QLNode*> v;
    while (QLNode* n = it.nextNode()) v.push_back(n);
    EXPECT_EQ(names(v), c.forward);
    EXPECT_EQ(it.nextNode(), nullptr);
  }
  QLTreeIterator back(a, nullptr, false, QLTreeIterator::PRE_POST_ORDER);
  back.setToEnd();
  std::vector<QLNode*> v;
  while (QLNode* n = back.previousNode()) v.push_back(n);
  // setToEnd() stands on the root's closing visit. That visit is therefore not reported, and the
  // walk ends with the root's opening one.
  EXPECT_EQ(names(v), "t b b a");

  QLTreeIterator start(a, nullptr, false, QLTreeIterator::PRE_ORDER);
  start.setToStart();
  EXPECT_EQ(start.nextNode()->getLocalName(), N(u"b"));  // the root's pre-visit is behind
  EXPECT_TRUE(start.hasNextNode());
  EXPECT_TRUE(start.hasPreviousNode());
  // Both stand on the same node and differ only in the visit, which the third argument selects.
  // From the opening visit there is more ahead; from the closing one there is only what lies
  // behind.
  QLTreeIterator pre(a, a, false, QLTreeIterator::PRE_ORDER), post(a, a, true, QLTreeIterator::PRE_ORDER);
  EXPECT_NE(pre, post);
  EXPECT_TRUE(pre.hasNextNode());
  EXPECT_FALSE(post.hasNextNode());
  EXPECT_TRUE(post.hasPreviousNode());
  // An iterator without a root is valid and gives null in both directions.
  QLTreeIterator none;
  EXPECT_EQ(none.nextNode(), nullptr);
  EXPECT_EQ(none.previousNode(), nullptr);
  // A childless root: no next event for any order, though the post-visit would still be reported.
  QLPtr<QLElement> lone = doc->createElement(N(u"lone"));
  QLTreeIterator l(lone, lone, false, QLTreeIterator::POST_ORDER);
  // Here hasNextNode() says no although nextNode() still returns the element. Loops over a tree
  // iterator should therefore test the returned pointer, as the ones in these tests do.
  EXPECT_FALSE(l.hasNextNode());
  EXPECT_EQ(l.nextNode(), lone.get());
}

TEST(QLElement, AttributeMap) {
  QLPtr<QLDocument> doc(new QLDocument);
  QLPtr<QLElement> e = doc->createElement(N(u"e"));
  // Fetched once, while the element is still empty, and used throughout: later changes through the
  // element show in the same map.
  QLNamedNodeMap* map = e->getAttributes();
  EXPECT_FALSE(e->hasAttributes());
  EXPECT_EQ(map->getLength(), 0);
  EXPECT_EQ(map->getFirst(), nullptr);
  EXPECT_EQ(map->getLast(), nullptr);
  EXPECT_TRUE(e->getAttribute(N(u"a")).isNull());

  e->setAttribute(N(u"a"), QLValue(1));
  e->setAttribute(N(u"b"), QLValue(2));
  e->setAttribute(N(u"c"), QLValue(3));
  // Setting a name that exists changes the value in place, so the length stays 3 and a stays
  // first.
  e->setAttribute(N(u"a"), QLValue(10));
  EXPECT_EQ(map->getLength(), 3);
  EXPECT_EQ(map->item(0)->getLocalName(), N(u"a"));
  EXPECT_EQ(e->getAttribute(N(u"a")).getIntegerValue(), 10);
  EXPECT_EQ(map->getPrevious(map->item(2)), map->item(1));
  EXPECT_EQ(map->getPrevious(map->item(0)), nullptr);

  // Replacing the second of three keeps it second.
  QLPtr<QLAttr> b2 = doc->createAttribute(N(u"b"));
  b2->setValue(QLValue(20));
  // Returns the attribute of the same name that was pushed out. It no longer has an owner and
  // could be given to another element.
  QLPtr<QLAttr> oldB = e->setAttributeNode(b2);
  ASSERT_TRUE(oldB);
  EXPECT_EQ(oldB->getOwnerElement(), nullptr);
  EXPECT_EQ(map->item(1), b2.get());
  EXPECT_EQ(b2->getOwnerElement(), e.get());
  EXPECT_EQ(map->getLength(), 3);

  // Checks of setNamedItem, in order, before anything changes.
  QLPtr<QLDocument> other(new QLDocument);
  QLPtr<QLAttr> foreign = other->createAttribute(N(u"f"));
  QLPtr<QLTextNode> text = doc->createTextNode(u"t");
  QLPtr<QLElement> e2 = doc->createElement(N(u"e2"));
  // The codes are 2051 for null, 2054 for an attribute of another document, 2055 for a node that
  // is not an attribute and 2056 for an attribute that already has an owner.
  EXPECT_EQ(errorCode([&] { map->setNamedItem(nullptr); }), 2051);
  EXPECT_EQ(errorCode([&] { map->setNamedItem(foreign); }), 2054);
  EXPECT_EQ(errorCode([&] { map->setNamedItemNS(text); }), 2055);
  EXPECT_EQ(errorCode([&] { e2->setAttributeNode(b2); }), 2056);
  EXPECT_EQ(errorCode([&] { e->setAttributeNode(b2); }), 2056);  // already this element's
  EXPECT_EQ(errorCode([&] { e->removeAttributeNode(nullptr); }), 2051);
  EXPECT_EQ(map->getLength(), 3);
  // Asking to remove an attribute the element does not have gives null, not an error, and leaves
  // the real owner alone.
  EXPECT_FALSE(e2->removeAttributeNode(b2));  // another element's attribute

  QLPtr<QLNode> removed = e->removeAttributeNode(b2);
  EXPECT_EQ(removed.get(), b2.get());
  e->removeAttribute(N(u"a"));
  e->removeAttribute(N(u"c"));
  EXPECT_FALSE(e->hasAttributes());
  // Accepted without error 2056 because removing b2 cleared its owner.
  e->setAttributeNode(b2);  // an empty map takes attributes again
  e->setAttribute(N(u"z"), QLValue(5));
  EXPECT_EQ(map->getLength(), 2);
  EXPECT_EQ(map->getLast()->getLocalName(), N(u"z"));

  // Qualified names: found by node name, not by the local name alone.
  e->setAttributeNS(N(u"urn:q"), N(u"q:n"), QLValue(7));
  EXPECT_TRUE(e->hasAttribute(N(u"q:n")));
  EXPECT_FALSE(e->hasAttribute(N(u"n")));
  EXPECT_TRUE(e->hasAttributeNS(N(u"urn:q"), N(u"n")));
  EXPECT_STREQ(e->getAttributeNode(N(u"q:n"))->getTypeName(), "AttrNS");
}

TEST(QLElement, PrefixedAttributesAndClones) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<r xmlns:p='urn:p'><e a='1'>t</e></r>");
  QLElement* e = static_cast<QLElement*>(doc->getDocumentElement()->getFirstChild());
  // A name given without a namespace URI is looked up through the owner element, so the answer
  // changes once the attribute is attached below the declaration of p.
  QLPtr<QLAttr> pa = doc->createAttribute(N(u"p:x"));
  EXPECT_TRUE(pa->getNamespaceUri().isEmpty());  // detached: nothing to look up from
  e->setAttributeNode(pa);
  EXPECT_EQ(pa->getNamespaceUri(), N(u"urn:p"));
  // Attributes read from XML hold strings, while those set by code keep their type, such as the
  // integer 3 given to k below.
  QLValue a = e->getAttribute(N(u"a"));
  EXPECT_TRUE(a.isString());
  EXPECT_EQ(a.toString(), UnicodeString(u"1"));

  QLPtr<QLElement> plain = doc->createElement(N(u"p:plain"));
  plain->setAttribute(N(u"k"), QLValue(3));
  plain->appendChildText(u"child");
  e->appendChild(plain);
  QLPtr<QLNode> shallow = plain->cloneNode(false);
  // The copy has no parent to look the prefix up from, so it is made as the class that stores its
  // namespace.
  EXPECT_STREQ(shallow->getTypeName(), "ElementNS");
  EXPECT_EQ(shallow->getNamespaceUri(), N(u"urn:p"));  // resolved when copied
  EXPECT_FALSE(shallow->hasChildNodes());
  // Attributes are copied even by a shallow clone; only the children are left out.
  EXPECT_EQ(static_cast<QLElement*>(shallow.get())->getAttribute(N(u"k")).getIntegerValue(), 3);
  EXPECT_EQ(shallow->getSourceLineNumber(), -1);
  QLPtr<QLNode> deep = e->cloneNode(true);
  // The text "t" and the appended element.
  EXPECT_EQ(deep->getChildNodeCount(), 2);
  EXPECT_EQ(deep->getInnerText(), UnicodeString(u"tchild"));
}

TEST(QLDocument, FactoryRules) {
  QLPtr<QLDocument> doc(new QLDocument);
  // The names xmlns and xml have fixed namespaces, so these attributes know theirs without being
  // attached to any element.
  QLPtr<QLAttr> x = doc->createAttribute(N(u"xmlns"));
  EXPECT_EQ(x->getNamespaceUri(), N(u"http://www.w3.org/2000/xmlns/"));
  EXPECT_EQ(doc->createAttribute(N(u"xml:lang"))->getNamespaceUri(), N(u"http://www.w3.org/XML/1998/namespace"));
  EXPECT_EQ(doc->createAttribute(N(u"xmlns:p"))->getNamespaceUri(), N(u"http://www.w3.org/2000/xmlns/"));
  EXPECT_STREQ(doc->createAttribute(N(u"plain"))->getTypeName(), "QLAttr");
  EXPECT_STREQ(doc->createAttributeNS(QLName(), QLName(), N(u"a"))->getTypeName(), "QLAttr");
  // createElementNS() gives this class even when all three names are empty, whereas
  // createAttributeNS() without a namespace falls back to the plain attribute class.
  EXPECT_STREQ(doc->createElementNS(QLName(), QLName(), QLName())->getTypeName(), "ElementNS");
  // The two-argument form takes a qualified name and splits off the prefix.
  QLPtr<QLAttr> q = doc->createAttributeNS(N(u"urn:q"), N(u"q:n"));
  EXPECT_EQ(q->getNodeName(), N(u"q:n"));
  EXPECT_EQ(q->getPrefix(), N(u"q"));
}

TEST(QLDocument, LoadsAndUris) {
  QLPtr<QLDocument> doc(new QLDocument);
  doc->loadXml(u"<?xml version='1.0'?><!--c--><a k='v'><?pi x?>text</a>");
  QLElement* a = doc->getDocumentElement();
  ASSERT_TRUE(a);
  EXPECT_EQ(doc->getChildNodeCount(), 1);  // the comment is not in the tree
  EXPECT_EQ(a->getChildNodeCount(), 1);    // nor the processing instruction
  EXPECT_EQ(a->getFirstChild()->getText(), UnicodeString(u"text"));
  EXPECT_EQ(a->getAttribute(N(u"k")).toString(), UnicodeString(u"v"));
  EXPECT_TRUE(doc->getDocumentUri().isEmpty());
  EXPECT_TRUE(a->isLoaded());
  EXPECT_FALSE(a->isLoading());
  EXPECT_EQ(a->getSourceLineNumber(), 1);

  // A load into an element replaces its children only.
  doc->setBaseUri(u"file:///base/");
  EXPECT_EQ(doc->getBaseUri(), UnicodeString(u"file:///base/"));
  std::istringstream in("<inner><x/></inner>");
  doc->load(in, a);
  EXPECT_EQ(doc->getDocumentElement(), a);
  ASSERT_EQ(a->getChildNodeCount(), 1);
  EXPECT_EQ(a->getFirstChild()->getLocalName(), N(u"inner"));
  EXPECT_EQ(a->getAttribute(N(u"k")).toString(), UnicodeString(u"v"));

  // Errors pass out of the load and the tree keeps what was built.
  QLPtr<QLDocument> bad(new QLDocument);
  // The end tag of r arrives while b is still open. By then a and b are both in the tree, which is
  // why two children remain.
  EXPECT_EQ(errorCode([&] { bad->loadXml(u"<r><a>x</a><b></r>"); }), 6150);
  EXPECT_EQ(bad->getDocumentElement()->getChildNodeCount(), 2);

  QLPtr<QLXmlParser> p = bad->getParser();
  // Sets the parser that is already in place. The local pointer p holds a reference of its own
  // throughout.
  bad->setParser(p);
  EXPECT_EQ(bad->getParser(), p.get());
  EXPECT_TRUE(bad->getDocumentUri().isEmpty());
  // Null does not leave the document without a parser: the next getParser() still returns one.
  bad->setParser(nullptr);
  EXPECT_NE(bad->getParser(), nullptr);
}

// Drops every element named "drop" with what it holds.
class DroppingDocument : public QLDocument {};
class DroppingElement : public ElementNS {
 public:
  using ElementNS::ElementNS;
  // The loader attaches children through this call, so it can be used as a filter. Returning null
  // leaves the child out together with all that it holds, while the siblings after it still load.
  QLNode* appendChildEx(QLNode* child) override {
    if (child->getLocalName() == N(u"drop")) return nullptr;
    return appendChild(child);
  }
};
// The loader makes its elements through the document, so overriding the factory call is enough to
// give every loaded element the filter. The using declaration keeps the base class's other
// overloads visible, which the override would hide.
class DroppingFactory : public QLDocument {
 public:
  QLPtr<QLElement> createElementNS(const QLName& uri, const QLName& prefix, const QLName& localName) override {
    return QLPtr<QLElement>(new DroppingElement(this, uri, prefix, localName));
  }
  using QLDocument::createElementNS;
};

TEST(QLDocument, AppendHookDropsSubtrees) {
  QLPtr<QLDocument> doc(new DroppingFactory);
  doc->loadXml(u"<r><a/><drop>x<b>y</b></drop><c>z</c></r>");
  // Neither x nor y appears: the content of the dropped element goes with it instead of moving up
  // to r. The lambda runs at once to build the list of nodes.
  EXPECT_EQ(names([&] {
              std::vector<QLNode*> v;
              QLNodeIterator it = doc->getIterator();
              while (it.hasNextNode()) v.push_back(it.nextNode());
              return v;
            }()),
            "r a c z");
}

// Writes a subtree as one string, so that two trees can be compared by structure, namespaces,
// attributes and text. <a k='v'>x</a> gives "S{}a k=v;Tx;E;". The document node writes nothing.
std::string dump(QLNode* n) {
  std::string out;
  QLTreeIterator it(n, nullptr, false, QLTreeIterator::PRE_POST_ORDER);
  while (QLNode* x = it.nextNode()) {
    if (x->isText()) {
      out += "T" + utf8(x->getText()) + ";";
    } else if (x->isElementNode() && it.atPostVisit()) {
      out += "E;";
    } else if (x->isElementNode()) {
      out += "S{" + utf8(x->getNamespaceUri()) + "}" + utf8(x->getLocalName());
      QLNamedNodeMap* m = x->getAttributes();
      for (QLNode* a = m->getFirst(); a; a = m->getNext(a)) out += " " + utf8(a->getNodeName()) + "=" + utf8(a->getText());
      out += ";";
    }
  }
  return out;
}

TEST(QLDocument, PullModeGrowsAsWalked) {
  const std::string xml =
      "<r xmlns='urn:d' xmlns:p='urn:p'><a p:k='1'>x<b/>y</a><p:c><d>deep</d></p:c>tail</r>";
  QLPtr<QLDocument> eager(new QLDocument);
  std::istringstream in1(xml);
  eager->load(in1);

  QLPtr<QLDocument> pull(new QLDocument);
  pull->setPullMode(true);
  // In pull mode the input is read while the tree is walked, so this stream has to stay alive
  // until the walk is done.
  std::istringstream in2(xml);
  pull->load(in2);
  // The Fast calls report only what is already built. getDocumentElement() below does make the
  // loader read on.
  EXPECT_FALSE(pull->hasChildNodesFast());
  QLElement* root = pull->getDocumentElement();
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->hasChildNodesFast());  // nothing below it yet
  EXPECT_TRUE(root->isLoading());
  // The two namespace declarations count as attributes. They are there as soon as the element is,
  // before any of its content.
  EXPECT_EQ(root->getAttributes()->getLength(), 2);
  // Walking the tree for the dump pulls in the rest of it.
  EXPECT_EQ(dump(pull), dump(eager));
  EXPECT_TRUE(root->isLoaded());
  EXPECT_FALSE(root->isLoading());
  EXPECT_EQ(pull->getLastLoadingNode(), nullptr);

  // Aborted: what was built stays, and the walk treats it as final.
  QLPtr<QLDocument> part(new QLDocument);
  part->setPullMode(true);
  std::istringstream in3(xml);
  part->load(in3);
  // Reads just far enough to create a; its own content has not been reached.
  QLNode* a = part->getDocumentElement()->getFirstChild();
  ASSERT_TRUE(a);
  part->abort();
  // Before abort() this call would have read on and returned the text x. Now the missing content
  // counts as absent.
  EXPECT_EQ(a->getFirstChild(), nullptr);
  EXPECT_EQ(part->getDocumentElement()->getChildNodeCount(), 1);
  EXPECT_EQ(part->loadNextNode(), nullptr);
}

// A load that stops at an error keeps no text outside the document element (which the
// parser passes on before it finds the error), walked in pull mode or loaded at once: the
// part that loaded saves, loads again and saves the same.
TEST(QLDocument, ALoadStoppedPartWayKeepsNoTextOutsideTheElement) {
  // The first input contains NUL bytes, so its length is given; otherwise the string would end at
  // the first one. The inputs have text before the document element, after it, or on both sides.
  const std::string inputs[] = {std::string("&#93;<b xNmlns=\"\"/></\n><csP\0E\0-$", 32), "]<r>a</r>", "<r>a</r>b",
                                "x<r><s>t</s></r><"};
  for (const std::string& xml : inputs) {
    for (bool pull : {false, true}) {
      SCOPED_TRACE(xml + (pull ? " pulled" : ""));
      QLPtr<QLDocument> doc(new QLDocument);
      doc->setPullMode(pull);
      std::istringstream in(xml);
      bool failed = false;
      try {
        doc->load(in);
        // In pull mode load() can return before the error is reached. The walk, which asks every
        // node for its text, reads the rest, so the error is thrown inside this try block in both
        // modes.
        QLTreeIterator it(doc.get(), nullptr, false, QLTreeIterator::PRE_ORDER);
        while (QLNode* n = it.nextNode()) n->getInnerText();
      } catch (const QLError&) {
        failed = true;
      }
      EXPECT_TRUE(failed);
      // Stops the loading for good, so that the checks and the save below see the finished tree
      // and do not run into the same error again.
      doc->abort();
      for (QLNode* n = doc->getFirstChild(); n; n = n->getNextSibling()) EXPECT_FALSE(n->isText());
      // An input that broke off before its first element leaves nothing to save.
      if (!doc->getDocumentElement()) continue;
      std::ostringstream out;
      doc->save(out, nullptr, UnicodeString(u"UTF-8"));
      QLPtr<QLDocument> again(new QLDocument);
      std::istringstream saved(out.str());
      EXPECT_NO_THROW(again->load(saved)) << out.str();
      std::ostringstream twice;
      again->save(twice, nullptr, UnicodeString(u"UTF-8"));
      // Saving the reloaded tree must give the same bytes, which shows that the first save lost
      // nothing it could read back.
      EXPECT_EQ(twice.str(), out.str());
    }
  }
}

TEST(QLXmlUtil, QualifiedNames) {
  struct Case {
    const char16_t* qname;
    const char16_t* prefix;
    const char16_t* local;
  };
  // The name is split at the first colon only: "p:q:r" gives p and "q:r". A colon at either end
  // leaves that part empty, and a name without one is all local part.
  const Case cases[] = {{u":a", u"", u"a"}, {u"a", u"", u"a"}, {u"p:q:r", u"p", u"q:r"}, {u"p:", u"p", u""}};
  for (const Case& c : cases) {
    EXPECT_EQ(QLXmlUtil::getPrefixFromQNameStr(c.qname), UnicodeString(c.prefix));
    EXPECT_EQ(QLXmlUtil::getLocalPartFromQNameStr(c.qname), UnicodeString(c.local));
    EXPECT_EQ(QLXmlUtil::getPrefixFromQName(N(c.qname)), N(c.prefix));
  }
  EXPECT_EQ(QLXmlUtil::getLocalPartFromQName(N(u":a")), N(u"a"));
  // Without a prefix the colon is left out as well.
  EXPECT_EQ(QLXmlUtil::makeQName(QLName(), N(u"b")), N(u"b"));
  EXPECT_EQ(QLXmlUtil::makeQName(N(u"p"), N(u"b")), N(u"p:b"));
  EXPECT_EQ(QLXmlUtil::makeQNameStr(u"", u"b"), UnicodeString(u"b"));
  // The two reserved namespaces are written with their fixed prefixes, except that xmlns itself
  // stays bare and does not become xmlns:xmlns. Other namespaces are spelled out in braces, and an
  // empty one adds nothing.
  EXPECT_EQ(QLXmlUtil::makeNSQNameStr(u"http://www.w3.org/2000/xmlns/", u"xmlns"), UnicodeString(u"xmlns"));
  EXPECT_EQ(QLXmlUtil::makeNSQNameStr(u"http://www.w3.org/2000/xmlns/", u"p"), UnicodeString(u"xmlns:p"));
  EXPECT_EQ(QLXmlUtil::makeNSQNameStr(u"http://www.w3.org/XML/1998/namespace", u"lang"), UnicodeString(u"xml:lang"));
  EXPECT_EQ(QLXmlUtil::makeNSQNameStr(u"urn:x", u"b"), UnicodeString(u"{urn:x}:b"));
  EXPECT_EQ(QLXmlUtil::makeNSQNameStr(u"", u"b"), UnicodeString(u"b"));
  EXPECT_EQ(getLibVersion(), 402);
}

TEST(QLXmlUtil, RootPeeking) {
  std::istringstream comment("<!-- only -->");
  // A document with no element has no root to stop at, so the result is null.
  EXPECT_FALSE(QLXmlUtil::getRootParser(comment));
  std::istringstream doc("<?xml version='1.0'?><!--c--><a/>");
  QLPtr<QLXmlParser> p = QLXmlUtil::getRootParser(doc);
  ASSERT_TRUE(p);
  // The parser comes back positioned on the root, past the declaration and the comment, so its
  // name can be read at once.
  EXPECT_EQ(p->getName(), N(u"a"));
  EXPECT_FALSE(QLXmlUtil::getRootParser(UnicodeString()));

  const std::string fo = "http://www.w3.org/1999/XSL/Format", xslt = "http://www.w3.org/1999/XSL/Transform";
  struct Case {
    std::string xml;
    std::string ns;
    const char16_t* local;
  };
  // An xsl:version attribute on the root decides before the root's own namespace: the same fo:root
  // gives the XSLT namespace with the attribute and the formatting objects namespace without it.
  // The local name is root in both.
  const Case cases[] = {
      {"<fo:root xmlns:fo='" + fo + "' xmlns:xsl='" + xslt + "' xsl:version='1.0'/>", xslt, u"root"},
      {"<fo:root xmlns:fo='" + fo + "'/>", fo, u"root"},
      {"<svg xmlns='http://www.w3.org/2000/svg'/>", "http://www.w3.org/2000/svg", u"svg"},
      {"<!--none-->", "", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::istringstream in(c.xml);
    // The old value shows that local is overwritten in every case, even to an empty name when no
    // root is found.
    QLName local(N(u"stale"));
    EXPECT_EQ(utf8(QLXmlUtil::getXSLStylesheetNamespace(local, in).toString()), c.ns);
    EXPECT_EQ(local, N(c.local));
  }
}

}  // namespace xml_dom_test
