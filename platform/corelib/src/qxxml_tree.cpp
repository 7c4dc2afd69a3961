// The node tree, elements, the document's factory and the tree iterator.
#include <unicode/utf16.h>

#include "corelib/qxerror.h"
#include "corelib/qxxml.h"

namespace QXCommonNS {

namespace {

[[noreturn]] void treeError(uint16_t code, const char* operation, const char* what) {
  UnicodeString msg(operation, -1, US_INV);
  msg += u": ";
  msg += UnicodeString(what, -1, US_INV);
  throw QXError(code, msg, UnicodeString(operation, -1, US_INV));
}

const QXName& xmlnsName() {
  static const QXName n(UnicodeString(u"xmlns"));
  return n;
}
const QXName& xmlName() {
  static const QXName n(UnicodeString(u"xml"));
  return n;
}

}  // namespace

// ---- QXXmlUtil names ----

QXName QXXmlUtil::makeQName(const QXName& prefix, const QXName& localName) {
  if (prefix.isEmpty()) return localName;
  UnicodeString s = prefix.toString();
  s += u':';
  s += localName.toString();
  return QXName(s);
}

QXName QXXmlUtil::getPrefixFromQName(const QXName& qualifiedName) {
  const UnicodeString& s = qualifiedName.toString();
  int32_t colon = s.indexOf(u':');
  return colon <= 0 ? QXName() : QXName(UnicodeString(s, 0, colon));
}

QXName QXXmlUtil::getLocalPartFromQName(const QXName& qualifiedName) {
  const UnicodeString& s = qualifiedName.toString();
  int32_t colon = s.indexOf(u':');
  return colon <= 0 ? qualifiedName : QXName(UnicodeString(s, colon + 1));
}

QXName QXXmlUtil::getXmlNamespace() {
  static const QXName n(UnicodeString(u"http://www.w3.org/XML/1998/namespace"));
  return n;
}

QXName QXXmlUtil::getXmlnsNamespace() {
  static const QXName n(UnicodeString(u"http://www.w3.org/2000/xmlns/"));
  return n;
}

namespace {

// XML 1.0 (fifth edition) name characters, without the colon.
bool isNameStart(UChar32 c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(UChar32 c) {
  return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

bool QXXmlUtil::isNCName(const UnicodeString& text) {
  const char16_t* p = text.getBuffer();
  const int32_t n = p ? text.length() : 0;
  if (n == 0) return false;
  for (int32_t i = 0; i < n;) {
    const bool first = i == 0;
    UChar32 c;
    U16_NEXT(p, i, n, c);
    if (U_IS_SURROGATE(c)) return false;
    if (first ? !isNameStart(c) : !isNameChar(c)) return false;
  }
  return true;
}

// ---- QXNode ----

QXNode::~QXNode() { removeAllChildNodes(); }

QXName QXNode::getNodeName() const { return QXXmlUtil::makeQName(getPrefix(), getLocalName()); }

UnicodeString QXNode::getText() const {
  UnicodeString out;
  QXTreeIterator it(this, nullptr, false, QXTreeIterator::PRE_ORDER);
  for (QXNode* n = it.nextNode(); n; n = it.nextNode()) {
    if (n != this && n->getNodeType() == TEXT_NODE) out += n->getText();
  }
  return out;
}

void QXNode::setText(const UnicodeString& text) {
  removeAllChildNodes();
  if (!text.isEmpty()) appendChildText(text);
}

QXDocument* QXNode::getOwnerDocument() const {
  const QXNode* n = this;
  while (n->parent_) n = n->parent_;
  if (n == this) return nullptr;
  return n->getNodeType() == DOCUMENT_NODE ? static_cast<QXDocument*>(const_cast<QXNode*>(n)) : nullptr;
}

int32_t QXNode::getChildNodeCount() const {
  int32_t n = 0;
  for (QXNode* c = first_; c; c = c->next_) ++n;
  return n;
}

int32_t QXNode::getNodeDepth() const {
  int32_t d = 0;
  for (QXNode* p = parent_; p && p->getNodeType() != DOCUMENT_NODE; p = p->parent_) ++d;
  return d;
}

QXNode* QXNode::getChildNodeByName(const QXName& localName) const {
  for (QXNode* c = first_; c; c = c->next_) {
    if (c->getLocalName() == localName) return c;
  }
  return nullptr;
}

bool QXNode::isDescendantOf(const QXNode* other) const {
  if (!other) return false;
  for (QXNode* p = parent_; p; p = p->parent_) {
    if (p == other) return true;
  }
  return false;
}

void QXNode::checkInsert(QXNode* child) const {
  if (child == this || isDescendantOf(child))
    treeError(QXXML_ERR_HIERARCHY, "QXNode::appendChild", "a node cannot contain itself");
  if (child->getNodeType() == DOCUMENT_NODE)
    treeError(QXXML_ERR_HIERARCHY, "QXNode::appendChild", "a document cannot be a child");
}

void QXNode::unlink(QXNode* child) {
  if (child->prev_) child->prev_->next_ = child->next_;
  else first_ = child->next_;
  if (child->next_) child->next_->prev_ = child->prev_;
  else last_ = child->prev_;
  child->parent_ = child->next_ = child->prev_ = nullptr;
}

QXNode* QXNode::appendChild(QXNode* child) { return insertBefore(child, nullptr); }

QXNode* QXNode::insertBefore(QXNode* child, QXNode* refChild) {
  if (!child) treeError(QXXML_ERR_NULL_ARGUMENT, "QXNode::insertBefore", "newChild");
  if (refChild && refChild->parent_ != this)
    treeError(QXXML_ERR_NOT_A_CHILD, "QXNode::insertBefore", "refChild");
  if (child == refChild) return child;
  checkInsert(child);
  child->addRef();
  if (child->parent_) {
    QXNode* old = child->parent_;
    old->unlink(child);
    child->release();  // the old parent's reference; ours keeps it alive
  }
  child->parent_ = this;
  if (refChild) {
    child->next_ = refChild;
    child->prev_ = refChild->prev_;
    if (refChild->prev_) refChild->prev_->next_ = child;
    else first_ = child;
    refChild->prev_ = child;
  } else {
    child->prev_ = last_;
    child->next_ = nullptr;
    if (last_) last_->next_ = child;
    else first_ = child;
    last_ = child;
  }
  return child;
}

QXPtr<QXNode> QXNode::removeChild(QXNode* child) {
  if (!child) treeError(QXXML_ERR_NULL_ARGUMENT, "QXNode::removeChild", "oldChild");
  if (child->parent_ != this) treeError(QXXML_ERR_NOT_A_CHILD, "QXNode::removeChild", "oldChild");
  unlink(child);
  QXPtr<QXNode> out;
  out.attach(child);  // takes over the parent's reference
  return out;
}

QXPtr<QXNode> QXNode::replaceChild(QXNode* newChild, QXNode* oldChild) {
  if (!newChild) treeError(QXXML_ERR_NULL_ARGUMENT, "QXNode::replaceChild", "newChild");
  if (!oldChild) treeError(QXXML_ERR_NULL_ARGUMENT, "QXNode::replaceChild", "oldChild");
  if (oldChild->parent_ != this) treeError(QXXML_ERR_NOT_A_CHILD, "QXNode::replaceChild", "oldChild");
  if (newChild == oldChild) return QXPtr<QXNode>(oldChild);
  checkInsert(newChild);
  insertBefore(newChild, oldChild);
  return removeChild(oldChild);
}

void QXNode::removeAllChildNodes() {
  while (first_) {
    QXNode* c = first_;
    unlink(c);
    c->release();
  }
}

QXNode* QXNode::appendChildText(const UnicodeString& text) {
  if (last_ && last_->getNodeType() == TEXT_NODE && last_->isA(QXTextNode::getStaticTypeID())) {
    static_cast<QXTextNode*>(last_)->appendData(text);
    return last_;
  }
  QXPtr<QXTextNode> t(new QXTextNode(text));
  return appendChild(t);
}

// ---- small nodes ----

QXName QXTextNode::getLocalName() const {
  static const QXName n(UnicodeString(u"#text"));
  return n;
}

QXPtr<QXNode> QXTextNode::cloneNode(bool) const { return QXPtr<QXNode>(new QXTextNode(data_)); }

QXPtr<QXNode> QXPINode::cloneNode(bool) const { return QXPtr<QXNode>(new QXPINode(target_, data_)); }

// ---- QXElement ----

QXName QXElement::Attribute::getNodeName() const { return QXXmlUtil::makeQName(prefix, localName); }

QXElement::Attribute* QXElement::find(const QXName& qname) {
  // A name is an unprefixed attribute's only when its bit is set.
  if (!prefixed_ && !(locals_ & bitOf(qname))) return nullptr;
  if (index_) {
    const uint32_t mask = (1u << indexBits_) - 1u;
    for (uint32_t i = slotOf(qname, indexBits_);; i = (i + 1) & mask) {
      const uint16_t at = index_[i];
      if (at == 0) return nullptr;
      if (attrs_[at - 1u].localName == qname) return &attrs_[at - 1u];
    }
  }
  // A prefixed attribute's name is matched by its parts, split from the name once.
  QXName prefix, local;
  if (prefixed_ && qname.toString().indexOf(u':') > 0) {
    prefix = QXXmlUtil::getPrefixFromQName(qname);
    local = QXXmlUtil::getLocalPartFromQName(qname);
  }
  for (Attribute& a : attrs_) {
    if (a.prefix.isEmpty() ? a.localName == qname : !prefix.isEmpty() && a.prefix == prefix && a.localName == local)
      return &a;
  }
  return nullptr;
}

void QXElement::indexAttributes() {
  index_.reset();
  // Only while every attribute is unprefixed and no two share a name: a local name then
  // finds the one attribute it can be.
  const size_t n = attrs_.size();
  if (shared_ || prefixed_ || n < 8 || n > 0x7FFF) return;
  uint32_t bits = 4;
  while ((size_t(1) << bits) < 2 * n) ++bits;
  auto table = std::make_unique<uint16_t[]>(size_t(1) << bits);
  const uint32_t mask = (1u << bits) - 1u;
  for (size_t k = 0; k < n; ++k) {
    uint32_t i = slotOf(attrs_[k].localName, bits);
    while (table[i] != 0) i = (i + 1) & mask;
    table[i] = static_cast<uint16_t>(k + 1);
  }
  index_ = std::move(table);
  indexBits_ = bits;
}

const QXElement::Attribute* QXElement::find(const QXName& qname) const {
  return const_cast<QXElement*>(this)->find(qname);
}

const QXElement::Attribute* QXElement::findNS(const QXName& ns, const QXName& local) const {
  for (const Attribute& a : attrs_) {
    if (a.localName == local && a.namespaceUri == ns) return &a;
  }
  return nullptr;
}

QXValue QXElement::getAttribute(const QXName& name) const {
  const Attribute* a = find(name);
  return a ? a->value : QXValue();
}

const QXValue* QXElement::peekAttribute(const QXName& name) const {
  const Attribute* a = find(name);
  return a ? &a->value : nullptr;
}

QXValue QXElement::getAttributeNS(const QXName& ns, const QXName& local) const {
  const Attribute* a = findNS(ns, local);
  return a ? a->value : QXValue();
}

bool QXElement::hasAttribute(const QXName& name) const { return find(name) != nullptr; }

bool QXElement::hasAttributeNS(const QXName& ns, const QXName& local) const {
  return findNS(ns, local) != nullptr;
}

void QXElement::setAttribute(const QXName& name, const QXValue& value) {
  if (Attribute* a = find(name)) {
    a->value = value;
    return;
  }
  shared_ = true;
  Attribute a;
  a.prefix = QXXmlUtil::getPrefixFromQName(name);
  a.localName = QXXmlUtil::getLocalPartFromQName(name);
  a.value = value;
  if (a.prefix == xmlnsName() || (a.prefix.isEmpty() && a.localName == xmlnsName())) {
    a.namespaceUri = QXXmlUtil::getXmlnsNamespace();
  } else if (a.prefix == xmlName()) {
    a.namespaceUri = QXXmlUtil::getXmlNamespace();
  } else if (!a.prefix.isEmpty()) {
    a.namespaceUri = lookupNamespaceUri(a.prefix);
  }
  attrs_.push_back(a);
  note(a);
}

void QXElement::setAttributeNS(const QXName& ns, const QXName& prefix, const QXName& local,
                               const QXValue& value) {
  for (Attribute& a : attrs_) {
    if (a.localName == local && a.namespaceUri == ns) {
      if (a.prefix != prefix) shared_ = true;
      a.prefix = prefix;
      a.value = value;
      note(a);
      return;
    }
  }
  shared_ = true;
  attrs_.push_back(Attribute{ns, prefix, local, value});
  note(attrs_.back());
}

void QXElement::removeAttribute(const QXName& name) {
  for (auto it = attrs_.begin(); it != attrs_.end(); ++it) {
    if (it->prefix.isEmpty() ? it->localName == name : it->getNodeName() == name) {
      attrs_.erase(it);
      index_.reset();
      return;
    }
  }
}

void QXElement::removeAttributeNS(const QXName& ns, const QXName& local) {
  for (auto it = attrs_.begin(); it != attrs_.end(); ++it) {
    if (it->localName == local && it->namespaceUri == ns) {
      attrs_.erase(it);
      index_.reset();
      return;
    }
  }
}

const QXElement::Attribute* QXElement::getAttributeAt(int32_t index) const {
  if (index < 0 || index >= getAttributeCount()) return nullptr;
  return &attrs_[static_cast<size_t>(index)];
}

QXName QXElement::lookupNamespaceUri(const QXName& prefix) const {
  if (prefix == xmlName()) return QXXmlUtil::getXmlNamespace();
  if (prefix == xmlnsName()) return QXXmlUtil::getXmlnsNamespace();
  const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
  for (const QXNode* n = this; n && n->isElementNode(); n = n->getParentNode()) {
    const QXElement* e = static_cast<const QXElement*>(n);
    if (!e->ns_.isEmpty() && e->prefix_ == prefix) return e->ns_;
    for (const Attribute& a : e->attrs_) {
      if (a.namespaceUri != xmlnsNs) continue;
      bool match = prefix.isEmpty() ? (a.prefix.isEmpty() && a.localName == xmlnsName())
                                    : (a.prefix == xmlnsName() && a.localName == prefix);
      if (match) return QXName(a.value.getStringValue());
    }
  }
  return QXName();
}

QXPtr<QXNode> QXElement::cloneNode(bool deep) const {
  QXPtr<QXElement> copy(new QXElement(ns_, prefix_, local_));
  copy->attrs_ = attrs_;
  copy->shared_ = shared_;
  copy->prefixed_ = prefixed_;
  copy->locals_ = locals_;
  if (index_) copy->indexAttributes();
  copy->line_ = line_;
  if (deep) {
    for (QXNode* c = getFirstChild(); c; c = c->getNextSibling()) {
      QXPtr<QXNode> cc = c->cloneNode(true);
      if (cc) copy->appendChild(cc);
    }
  }
  return QXPtr<QXNode>(copy.get());
}

// ---- QXDocument factory ----

QXName QXDocument::getLocalName() const {
  static const QXName n(UnicodeString(u"#document"));
  return n;
}

QXPtr<QXNode> QXDocument::cloneNode(bool deep) const {
  QXPtr<QXDocument> copy(new QXDocument);
  copy->uri_ = uri_;
  copy->base_ = base_;
  if (deep) {
    for (QXNode* c = getFirstChild(); c; c = c->getNextSibling()) {
      QXPtr<QXNode> cc = c->cloneNode(true);
      if (cc) copy->appendChild(cc);
    }
  }
  return QXPtr<QXNode>(copy.get());
}

QXElement* QXDocument::getDocumentElement() const {
  for (QXNode* c = getFirstChild(); c; c = c->getNextSibling()) {
    if (c->getNodeType() == ELEMENT_NODE && c->isA(QXElement::getStaticTypeID()))
      return static_cast<QXElement*>(c);
  }
  return nullptr;
}

QXPtr<QXElement> QXDocument::createElement(const QXName& qualifiedName) {
  return QXPtr<QXElement>(new QXElement(QXName(), QXXmlUtil::getPrefixFromQName(qualifiedName),
                                        QXXmlUtil::getLocalPartFromQName(qualifiedName)));
}

QXPtr<QXElement> QXDocument::createElementNS(const QXName& ns, const QXName& prefix,
                                             const QXName& localName) {
  return QXPtr<QXElement>(new QXElement(ns, prefix, localName));
}

QXPtr<QXElement> QXDocument::createElementNS(const QXName& ns, const QXName& qualifiedName) {
  return createElementNS(ns, QXXmlUtil::getPrefixFromQName(qualifiedName),
                         QXXmlUtil::getLocalPartFromQName(qualifiedName));
}

QXPtr<QXTextNode> QXDocument::createTextNode(const UnicodeString& text) {
  return QXPtr<QXTextNode>(new QXTextNode(text));
}

QXPtr<QXPINode> QXDocument::createProcessingInstruction(const UnicodeString& target,
                                                        const UnicodeString& data) {
  return QXPtr<QXPINode>(new QXPINode(target, data));
}

// ---- QXTreeIterator ----

bool QXTreeIterator::reported() const {
  if (order_ == PRE_ORDER) return !post_;
  if (order_ == POST_ORDER) return post_;
  return !post_ || current_->isElementNode() || current_->hasChildNodes();
}

QXNode* QXTreeIterator::nextNode() {
  if (!root_) return nullptr;
  if (!current_) {
    if (post_) return nullptr;  // after the end
    current_ = root_;
    post_ = false;
    if (reported()) return const_cast<QXNode*>(current_);
  }
  for (;;) {
    if (post_) {
      if (current_ == root_) {
        current_ = nullptr;
        return nullptr;
      }
      if (QXNode* s = current_->getNextSibling()) {
        current_ = s;
        post_ = false;
      } else {
        current_ = current_->getParentNode();
        if (!current_) return nullptr;  // left the tree: stop
      }
    } else if (QXNode* c = current_->getFirstChild()) {
      current_ = c;
    } else {
      post_ = true;
    }
    if (reported()) return const_cast<QXNode*>(current_);
  }
}

QXNode* QXTreeIterator::previousNode() {
  if (!root_) return nullptr;
  if (!current_) {
    if (!post_) return nullptr;  // before the start
    current_ = root_;
    post_ = true;
    if (reported()) return const_cast<QXNode*>(current_);
  }
  for (;;) {
    if (!post_) {
      if (current_ == root_) {
        current_ = nullptr;
        post_ = false;
        return nullptr;
      }
      if (QXNode* s = current_->getPreviousSibling()) {
        current_ = s;
        post_ = true;
      } else {
        current_ = current_->getParentNode();
        if (!current_) return nullptr;
      }
    } else if (QXNode* c = current_->getLastChild()) {
      current_ = c;
    } else {
      post_ = false;
    }
    if (reported()) return const_cast<QXNode*>(current_);
  }
}

}  // namespace QXCommonNS
