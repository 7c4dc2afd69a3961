// Loading (libxml2 underneath), the pull parser and saving of documents.
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "corelib/qxerror.h"
#include "corelib/qxuri.h"
#include "corelib/qxxml.h"

namespace QXCommonNS {

namespace {

// Deeper nesting than libxml2 itself accepts cannot occur; this bounds our
// own recursion should that limit ever change.
constexpr int kMaxDepth = 4096;

UnicodeString fromXml(const xmlChar* s) {
  return s ? UnicodeString::fromUTF8(reinterpret_cast<const char*>(s)) : UnicodeString();
}

QXName nameOf(const xmlChar* s) { return s ? QXName(reinterpret_cast<const char*>(s)) : QXName(); }

[[noreturn]] void parseError(const UnicodeString& message, const UnicodeString& uri, int line, int column) {
  throw QXError(QXXML_ERR_PARSE, message, UnicodeString(u"QXXmlParser"), line, column, uri);
}

void silentStructuredError(void*, xmlErrorPtr) {}
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

std::string readAll(std::istream& in) {
  std::string bytes;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    bytes.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot read the input stream."), UnicodeString(u"QXDocument::load"));
  }
  return bytes;
}

// Builds our nodes from a libxml2 tree. Internal entities are expanded from
// their parsed content within a budget; external entities give nothing.
class TreeBuilder {
public:
  TreeBuilder(xmlDocPtr doc, size_t budget, const UnicodeString& uri) : doc_(doc), budget_(budget), uri_(uri) {}

  void children(xmlNodePtr first, QXNode& parent, int depth) {
    if (depth > kMaxDepth) parseError(UnicodeString(u"XML nesting is too deep."), uri_, -1, -1);
    for (xmlNodePtr n = first; n; n = n->next) node(n, parent, depth);
  }

  void spend(size_t amount) {
    if (amount > budget_) parseError(UnicodeString(u"Entity expansion is too large."), uri_, -1, -1);
    budget_ -= amount;
  }

  // The element with its attributes, without children; attributes the parser handed over
  // in place of the tree's (localname, prefix, URI, value, end for each) follow the tree's.
  QXPtr<QXElement> element(xmlNodePtr n, const xmlChar** given = nullptr, int givenCount = 0) {
    QXPtr<QXElement> e(new QXElement(n->ns ? nameOf(n->ns->href) : QXName(),
                                     n->ns ? nameOf(n->ns->prefix) : QXName(), nameOf(n->name)));
    e->setSourceLineNumber(static_cast<int32_t>(xmlGetLineNo(n)));
    uint64_t seen = 0;
    const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
    static const QXName xmlns(UnicodeString(u"xmlns"));
    for (xmlNsPtr d = n->nsDef; d; d = d->next) {
      if (d->prefix) put(*e, seen, xmlnsNs, xmlns, nameOf(d->prefix), QXValue(fromXml(d->href)));
      else put(*e, seen, xmlnsNs, QXName(), xmlns, QXValue(fromXml(d->href)));
    }
    int32_t count = 0;
    for (xmlAttrPtr a = n->properties; a; a = a->next) ++count;
    e->reserveAttributes(e->getAttributeCount() + count + givenCount);
    for (xmlAttrPtr a = n->properties; a; a = a->next) {
      const xmlNode* only = a->children;
      const bool plain = only && !only->next && only->type == XML_TEXT_NODE;
      xmlChar* v = plain ? nullptr : xmlNodeListGetString(doc_, a->children, 1);
      const QXValue value = valueOf(plain ? only->content : v);
      if (v) xmlFree(v);
      spend(textLength(value) + 1);
      put(*e, seen, a->ns ? nameOf(a->ns->href) : QXName(), a->ns ? nameOf(a->ns->prefix) : QXName(),
          nameOf(a->name), value);
    }
    for (int i = 0; i < givenCount; ++i) {
      const xmlChar** a = given + 5 * i;
      const QXValue value = valueOf(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
      spend(textLength(value) + 1);
      put(*e, seen, a[2] ? nameOf(a[2]) : QXName(), a[1] ? nameOf(a[1]) : QXName(), nameOf(a[0]), value);
    }
    return e;
  }

  // setAttributeNS; seen holds a bit for each local name set so far, so that a name not seen
  // before is appended without a search.
  static void put(QXElement& e, uint64_t& seen, const QXName& ns, const QXName& prefix, const QXName& local,
                  const QXValue& value) {
    const uint64_t bit = uint64_t(1) << (static_cast<uint32_t>(local.getNameEnum()) & 63u);
    if (seen & bit) e.setAttributeNS(ns, prefix, local, value);
    else e.appendAttributeNS(ns, prefix, local, value);
    seen |= bit;
  }

  static size_t textLength(const QXValue& value) {
    const UnicodeString* text = value.peekText();
    return static_cast<size_t>(text ? text->length() : value.getStringValue().length());
  }

  // An attribute's string value; short ones, which repeat, are made once and shared.
  QXValue valueOf(const xmlChar* text) {
    const char* s = text ? reinterpret_cast<const char*>(text) : "";
    return valueOf(s, std::strlen(s));
  }
  QXValue valueOf(const char* s, size_t length) {
    if (length > kShortValue) return QXValue(UnicodeString::fromUTF8(icu::StringPiece(s, static_cast<int32_t>(length))));
    auto it = values_.find(std::string_view(s, length));
    if (it != values_.end()) return it->second;
    QXValue v(UnicodeString::fromUTF8(icu::StringPiece(s, static_cast<int32_t>(length))));
    if (values_.size() < kMostSharedValues) values_.emplace(std::string(s, length), v);
    return v;
  }

  void setDocument(xmlDocPtr doc) { doc_ = doc; }

  void node(xmlNodePtr n, QXNode& parent, int depth) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        QXPtr<QXElement> e = element(n);
        parent.appendChild(e);
        children(n->children, *e, depth + 1);
        break;
      }
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE: {
        UnicodeString t = fromXml(n->content);
        spend(static_cast<size_t>(t.length()));
        parent.appendChildText(t);
        break;
      }
      case XML_ENTITY_REF_NODE: {
        xmlEntityPtr ent = xmlGetDocEntity(doc_, n->name);
        if (!ent || ent->etype != XML_INTERNAL_GENERAL_ENTITY) break;  // external: nothing
        if (ent->children) {
          children(ent->children, parent, depth + 1);
        } else if (ent->content) {
          UnicodeString t = fromXml(ent->content);
          spend(static_cast<size_t>(t.length()));
          parent.appendChildText(t);
        }
        break;
      }
      case XML_PI_NODE: {
        QXPtr<QXPINode> pi(new QXPINode(fromXml(n->name), fromXml(n->content)));
        parent.appendChild(pi);
        break;
      }
      default:
        break;  // comments, the DTD, declarations
    }
  }

private:
  xmlDocPtr doc_;
  size_t budget_;
  UnicodeString uri_;
  static constexpr size_t kShortValue = 24;
  static constexpr size_t kMostSharedValues = 4096;
  struct Utf8Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, QXValue, Utf8Hash, std::equal_to<>> values_;
};

// Builds our nodes while libxml2 parses, and frees each part of libxml2's tree
// as soon as it has been copied: an element's attributes when it starts, its
// closed children when a later sibling starts or it ends. The node that the
// parser may still append text to (the last child of the open element) is
// never freed, so text coalescing stays libxml2's own. Entity contents, which
// libxml2 parses in contexts of their own, are left to the tree.
class StreamBuilder {
public:
  StreamBuilder(xmlParserCtxtPtr ctxt, QXNode& target, size_t budget, const UnicodeString& uri,
                const QXDocument::ElementHandler* handler)
      : ctxt_(ctxt), tree_(nullptr, budget, uri), uri_(uri), handler_(handler), outer_(current_) {
    open_.push_back(&target);
    ctxt->sax->startElementNs = onStart;
    ctxt->sax->endElementNs = onEnd;
    current_ = this;
  }
  ~StreamBuilder() { current_ = outer_; }
  StreamBuilder(const StreamBuilder&) = delete;
  StreamBuilder& operator=(const StreamBuilder&) = delete;

  // After a successful parse: what follows the document element.
  void finish(xmlDocPtr doc) {
    tree_.setDocument(doc);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!root) {
      tree_.children(doc->children, *open_.front(), 0);
      return;
    }
    tree_.children(root->next, *open_.front(), 0);
  }

  // A failure inside a callback, raised again once libxml2 has returned.
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  // The builder of the context; none for an entity's content, which libxml2
  // parses in a context of its own and keeps as its tree.
  static StreamBuilder* of(void* ctx) {
    StreamBuilder* self = current_;
    return self && static_cast<void*>(self->ctxt_) == ctx ? self : nullptr;
  }

  static void onStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                      const xmlChar** attributes) {
    StreamBuilder* self = of(ctx);
    // Plain attributes go straight to our element: libxml2's own copies would only be copied
    // and freed. Values with references (which libxml2 resolves in its tree) and attributes
    // defaulted by a DTD take the tree's road.
    const bool direct = self && !self->failure_ && nbDefaulted == 0 && plainValues(attributes, nbAttributes);
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, direct ? 0 : nbAttributes,
                          direct ? 0 : nbDefaulted, direct ? nullptr : attributes);
    if (!self || self->failure_) return;
    try {
      self->started(static_cast<xmlParserCtxtPtr>(ctx)->node, direct ? attributes : nullptr,
                    direct ? nbAttributes : 0);
    } catch (...) {
      self->fail();
    }
  }

  static void onEnd(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    xmlNodePtr closing = static_cast<xmlParserCtxtPtr>(ctx)->node;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
    StreamBuilder* self = of(ctx);
    if (!self || self->failure_) return;
    try {
      self->ended(closing);
    } catch (...) {
      self->fail();
    }
  }

  static bool plainValues(const xmlChar** attributes, int count) {
    for (int i = 0; i < count; ++i) {
      const xmlChar* v = attributes[5 * i + 3];
      const xmlChar* end = attributes[5 * i + 4];
      if (!v || !end || end < v || std::memchr(v, '&', static_cast<size_t>(end - v))) return false;
    }
    return true;
  }

  void fail() {
    failure_ = std::current_exception();
    xmlStopParser(ctxt_);
  }

  void started(xmlNodePtr n, const xmlChar** attributes, int attributeCount) {
    if (!n || n->type != XML_ELEMENT_NODE || n->_private) return;
    if (static_cast<int>(open_.size()) > kMaxDepth) parseError(UnicodeString(u"XML nesting is too deep."), uri_, -1, -1);
    tree_.setDocument(n->doc);
    xmlNodePtr parent = n->parent;
    QXNode& into = *open_.back();
    if (parent && parent->type == XML_ELEMENT_NODE) {
      flush(parent, n, into);
    } else {
      // The document level: what comes before the document element stays for libxml2.
      for (xmlNodePtr c = parent ? parent->children : nullptr; c && c != n; c = c->next)
        tree_.node(c, into, 0);
    }
    QXPtr<QXElement> e = tree_.element(n, attributes, attributeCount);
    into.appendChild(e);
    n->_private = e.get();
    open_.push_back(e.get());
  }

  void ended(xmlNodePtr n) {
    if (!n || n->type != XML_ELEMENT_NODE || n->_private != open_.back() || open_.size() < 2) return;
    QXElement* e = static_cast<QXElement*>(open_.back());
    flush(n, nullptr, *e);
    if (n->properties) {
      xmlFreePropList(n->properties);
      n->properties = nullptr;
    }
    open_.pop_back();
    if (handler_ && *handler_ && (*handler_)(*e, static_cast<int32_t>(open_.size()) - 1)) {
      QXPtr<QXNode> keep(e);
      open_.back()->removeChild(e);
    }
  }

  // Copies the children of an element before stop (all of them without one)
  // that are not copied yet and frees them: elements were copied when they
  // started, the rest is copied here in document order.
  void flush(xmlNodePtr parent, xmlNodePtr stop, QXNode& into) {
    const int depth = static_cast<int>(open_.size());
    for (xmlNodePtr c = parent->children; c && c != stop;) {
      xmlNodePtr next = c->next;
      if (c->type != XML_ELEMENT_NODE || !c->_private) tree_.node(c, into, depth);
      xmlUnlinkNode(c);
      xmlFreeNode(c);
      c = next;
    }
  }

  xmlParserCtxtPtr ctxt_;
  TreeBuilder tree_;
  UnicodeString uri_;
  const QXDocument::ElementHandler* handler_;
  StreamBuilder* outer_;
  static thread_local StreamBuilder* current_;
  // The open elements (the target first).
  std::vector<QXNode*> open_;
  std::exception_ptr failure_;
};

thread_local StreamBuilder* StreamBuilder::current_ = nullptr;

struct StreamReader {
  std::istream* in;
  bool failed = false;
};

int readInput(void* context, char* buffer, int length) {
  auto* r = static_cast<StreamReader*>(context);
  if (length <= 0) return 0;
  r->in->read(buffer, length);
  if (r->in->bad()) {
    r->failed = true;
    return -1;
  }
  return static_cast<int>(r->in->gcount());
}

int closeInput(void*) { return 0; }

}  // namespace

// ---- QXXmlParser ----

QXXmlParser::QXXmlParser() = default;
QXXmlParser::~QXXmlParser() = default;

void QXXmlParser::setFeature(int feature, bool on) {
  if (feature < 0 || feature > 31) return;
  if (on) features_ |= 1u << feature;
  else features_ &= ~(1u << feature);
}

bool QXXmlParser::getFeature(int feature) const {
  return feature >= 0 && feature <= 31 && (features_ & (1u << feature)) != 0;
}

void QXXmlParser::parseInto(const std::string& bytes, const UnicodeString& uri, QXNode& target) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) parseError(UnicodeString(u"XML input is too large."), uri, -1, -1);
  parse(&bytes, nullptr, bytes.size(), uri, target, nullptr);
}

void QXXmlParser::parseStream(std::istream& in, uint64_t size, const UnicodeString& uri, QXNode& target,
                              const QXDocument::ElementHandler& handler) {
  parse(nullptr, &in, size, uri, target, &handler);
}

void QXXmlParser::parse(const std::string* bytes, std::istream* in, uint64_t size, const UnicodeString& uri,
                        QXNode& target, const QXDocument::ElementHandler* handler) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw std::bad_alloc();
  // Errors are read back from the context, never printed; nothing outside
  // the input is ever loaded.
  ctxt->sax->serror = silentStructuredError;
  ctxt->sax->resolveEntity = refuseEntity;
  ctxt->sax->externalSubset = ignoreExternalSubset;
  std::string url;
  uri.toUTF8String(url);
  std::string enc;
  encoding_.toUTF8String(enc);
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  const size_t budget = static_cast<size_t>(std::min<uint64_t>(size, SIZE_MAX / 8)) * 4 + (size_t(1) << 20);
  StreamBuilder builder(ctxt, target, budget, uri, handler);
  StreamReader reader{in};
  xmlDocPtr doc = bytes ? xmlCtxtReadMemory(ctxt, bytes->data(), static_cast<int>(bytes->size()),
                                            url.empty() ? nullptr : url.c_str(), enc.empty() ? nullptr : enc.c_str(),
                                            options)
                        : xmlCtxtReadIO(ctxt, readInput, closeInput, &reader, url.empty() ? nullptr : url.c_str(),
                                        enc.empty() ? nullptr : enc.c_str(), options);
  try {
    builder.rethrow();
  } catch (...) {
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw;
  }
  if (reader.failed) {
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot read the input stream."), UnicodeString(u"QXDocument::load"));
  }
  bool ok = doc && ctxt->wellFormed && ctxt->nsWellFormed;
  if (!ok) {
    xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
    UnicodeString msg(u"XML parse error");
    int line = -1, col = -1;
    if (e && e->message) {
      UnicodeString m = fromXml(reinterpret_cast<const xmlChar*>(e->message));
      m.trim();
      msg += u": ";
      msg += m;
      line = e->line;
      col = e->int2;
    }
    if (doc) xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    parseError(msg, uri, line, col);
  }
  try {
    builder.finish(doc);
  } catch (...) {
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    throw;
  }
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
}

void QXXmlParser::setInput(const UnicodeString& uri, const UnicodeString& encoding, const UnicodeString& baseUri) {
  closeStream();
  QXUri u = baseUri.isEmpty() ? QXUri(uri, QXUri::AUTO_STRING) : QXUri(QXUri(baseUri, QXUri::AUTO_STRING), uri, QXUri::AUTO_STRING);
  UnicodeString why;
  std::unique_ptr<std::istream> in(u.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + u.toString() + u"\n" + why,
                  UnicodeString(u"QXXmlParser::setInput"), -1, -1, u.toString());
  }
  encoding_ = encoding;
  QXPtr<QXDocument> doc(new QXDocument);
  parseInto(readAll(*in), u.toString(), *doc);
  doc_ = doc;
  walk_ = QXTreeIterator(doc_, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  event_ = START_DOCUMENT;
}

void QXXmlParser::setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) {
  closeStream();
  encoding_ = encoding;
  QXPtr<QXDocument> doc(new QXDocument);
  parseInto(readAll(in), baseUri, *doc);
  doc_ = doc;
  walk_ = QXTreeIterator(doc_, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  event_ = START_DOCUMENT;
}

void QXXmlParser::closeStream() {
  doc_ = nullptr;
  walk_ = QXTreeIterator();
  event_ = END_DOCUMENT;
  depth_ = 0;
  attrIndex_.clear();
}

QXXmlParser::EventType QXXmlParser::next() {
  if (!doc_) return event_ = END_DOCUMENT;
  if (event_ == END_TAG) --depth_;
  attrIndex_.clear();
  for (;;) {
    QXNode* n = walk_.nextNode();
    if (!n || n == doc_.get()) {
      if (n && !walk_.atPostVisit()) continue;  // entering the document
      doc_ = nullptr;
      depth_ = 0;
      return event_ = END_DOCUMENT;
    }
    switch (n->getNodeType()) {
      case QXNode::ELEMENT_NODE:
        if (walk_.atPostVisit()) return event_ = END_TAG;
        ++depth_;
        {
          const QXElement* e = static_cast<const QXElement*>(n);
          const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
          for (int32_t i = 0; i < e->getAttributeCount(); ++i)
            if (e->getAttributeAt(i)->namespaceUri != xmlnsNs) attrIndex_.push_back(i);
        }
        return event_ = START_TAG;
      case QXNode::TEXT_NODE:
        if (!walk_.atPostVisit()) return event_ = TEXT;
        break;
      case QXNode::PROCESSING_INSTRUCTION_NODE:
        if (!walk_.atPostVisit()) return event_ = PROCESSING_INSTRUCTION;
        break;
      default:
        break;
    }
  }
}

const QXElement* QXXmlParser::currentElement() const {
  if (!doc_ || (event_ != START_TAG && event_ != END_TAG)) return nullptr;
  return static_cast<const QXElement*>(walk_.getCurrentNode());
}

QXName QXXmlParser::getName() const {
  if (const QXElement* e = currentElement()) return e->getLocalName();
  if (doc_ && event_ == PROCESSING_INSTRUCTION) return walk_.getCurrentNode()->getLocalName();
  return QXName();
}

QXName QXXmlParser::getPrefix() const {
  const QXElement* e = currentElement();
  return e ? e->getPrefix() : QXName();
}

QXName QXXmlParser::getNamespace() const {
  const QXElement* e = currentElement();
  return e ? e->getNamespaceUri() : QXName();
}

bool QXXmlParser::isEmptyElementTag() const {
  const QXElement* e = currentElement();
  return e && event_ == START_TAG && !e->hasChildNodes();
}

int32_t QXXmlParser::getAttributeCount() const {
  return event_ == START_TAG && doc_ ? static_cast<int32_t>(attrIndex_.size()) : -1;
}

QXName QXXmlParser::getAttributeName(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->localName;
}

QXName QXXmlParser::getAttributePrefix(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->prefix;
}

QXName QXXmlParser::getAttributeNamespace(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return QXName();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->namespaceUri;
}

UnicodeString QXXmlParser::getAttributeValue(int32_t index) const {
  const QXElement* e = currentElement();
  if (!e || index < 0 || index >= static_cast<int32_t>(attrIndex_.size())) return UnicodeString();
  return e->getAttributeAt(attrIndex_[static_cast<size_t>(index)])->value.getStringValue();
}

UnicodeString QXXmlParser::getAttributeValue(const QXName& namespaceUri, const QXName& localName) const {
  const QXElement* e = currentElement();
  if (!e || event_ != START_TAG) return UnicodeString();
  return e->getAttributeNS(namespaceUri, localName).getStringValue();
}

UnicodeString QXXmlParser::getText() const {
  if (!doc_ || (event_ != TEXT && event_ != PROCESSING_INSTRUCTION)) return UnicodeString();
  return walk_.getCurrentNode()->getText();
}

bool QXXmlParser::isWhitespace() const {
  if (event_ != TEXT) return false;
  UnicodeString t = getText();
  for (int32_t i = 0; i < t.length(); ++i) {
    UChar c = t.charAt(i);
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

int32_t QXXmlParser::getLineNumber() const {
  const QXElement* e = currentElement();
  return e ? e->getSourceLineNumber() : -1;
}

UnicodeString QXXmlParser::getPositionDescription() const {
  static const char16_t* kNames[] = {u"START_DOCUMENT", u"END_DOCUMENT", u"START_TAG", u"END_TAG",
                                     u"TEXT", u"CDSECT", u"ENTITY_REF", u"IGNORABLE_WHITESPACE",
                                     u"PROCESSING_INSTRUCTION", u"COMMENT", u"DOCDECL"};
  UnicodeString s(kNames[event_]);
  if (const QXElement* e = currentElement()) {
    s += u" ";
    s += e->getNodeName().toString();
    if (e->getSourceLineNumber() > 0) {
      s += u" @";
      s += UnicodeString::fromUTF8(std::to_string(e->getSourceLineNumber()));
    }
  }
  return s;
}

QXPtr<QXXmlParser> QXXmlUtil::createXmlParser() { return QXPtr<QXXmlParser>(new QXXmlParser); }

// ---- QXDocument loading ----

QXDocument::QXDocument() { QXNameTable::addRefSharedNameTable(); }

QXDocument::~QXDocument() {
  removeAllChildNodes();
  QXNameTable::releaseSharedNameTable();
}

QXXmlParser* QXDocument::getParser() {
  if (!parser_) parser_ = QXXmlUtil::createXmlParser();
  return parser_;
}

void QXDocument::loadBytes(const std::string& bytes, const UnicodeString& uri, QXNode* parent) {
  QXPtr<QXDocument> parsed(new QXDocument);
  getParser()->parseInto(bytes, uri, *parsed);
  QXNode* target = parent ? parent : this;
  if (!parent) {
    removeAllChildNodes();
    uri_ = uri;
  }
  while (QXNode* c = parsed->getFirstChild()) target->appendChild(c);
}

void QXDocument::load(const UnicodeString& path, QXNode* parent) { load(QXUri(path, QXUri::AUTO_STRING), parent); }

void QXDocument::load(const QXUri& uri, QXNode* parent) {
  UnicodeString why;
  std::unique_ptr<std::istream> in(uri.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + uri.toString() + u"\n" + why,
                  UnicodeString(u"QXDocument::load"), -1, -1, uri.toString());
  }
  loadBytes(readAll(*in), uri.toString(), parent);
}

void QXDocument::load(std::istream& in, QXNode* parent) { loadBytes(readAll(in), UnicodeString(), parent); }

void QXDocument::loadEach(const UnicodeString& path, const ElementHandler& handler) {
  const QXUri uri(path, QXUri::AUTO_STRING);
  UnicodeString why;
  std::unique_ptr<std::istream> in(uri.getIStream(nullptr, &why));
  if (!in) {
    throw QXError(QXXML_ERR_OPEN, UnicodeString(u"Cannot open file: ") + uri.toString() + u"\n" + why,
                  UnicodeString(u"QXDocument::load"), -1, -1, uri.toString());
  }
  // The size bounds what entities may expand to, as for a file read whole.
  in->seekg(0, std::ios::end);
  const std::streamoff end = in->tellg();
  in->clear();
  in->seekg(0, std::ios::beg);
  if (end < 0 || !*in) {
    in->clear();
    const std::string bytes = readAll(*in);
    if (bytes.size() > static_cast<size_t>(INT_MAX))
      parseError(UnicodeString(u"XML input is too large."), uri.toString(), -1, -1);
    QXPtr<QXDocument> parsed(new QXDocument);
    getParser()->parse(&bytes, nullptr, bytes.size(), uri.toString(), *parsed, &handler);
    removeAllChildNodes();
    uri_ = uri.toString();
    while (QXNode* c = parsed->getFirstChild()) appendChild(c);
    return;
  }
  QXPtr<QXDocument> parsed(new QXDocument);
  getParser()->parseStream(*in, static_cast<uint64_t>(end), uri.toString(), *parsed, handler);
  removeAllChildNodes();
  uri_ = uri.toString();
  while (QXNode* c = parsed->getFirstChild()) appendChild(c);
}

void QXDocument::loadXml(const UnicodeString& text, QXNode* parent) {
  std::string bytes;
  text.toUTF8String(bytes);
  QXXmlParser* p = getParser();
  // The text is handed over as UTF-8, whatever its declaration says.
  QXPtr<QXXmlParser> keep(p);
  UnicodeString saved = p->encoding_;
  p->encoding_ = UnicodeString(u"UTF-8");
  try {
    loadBytes(bytes, UnicodeString(), parent);
  } catch (...) {
    p->encoding_ = saved;
    throw;
  }
  p->encoding_ = saved;
}

// ---- QXDocument saving ----

QXXmlSerializer* QXDocument::getSerializer() {
  if (!serializer_) serializer_ = QXXmlUtil::createXmlSerializer();
  return serializer_;
}

void QXDocument::setSerializer(QXXmlSerializer* serializer) { serializer_ = serializer; }

void QXDocument::writeTo(QXXmlSerializer& s, QXNode* node, const UnicodeString& comment,
                         const UnicodeString& doctype, const UnicodeString& encoding, bool declaration) {
  if (declaration) s.startDocument(encoding);
  if (!comment.isEmpty()) s.comment(comment);
  if (!doctype.isEmpty()) s.docdecl(doctype);
  const QXName xmlnsNs = QXXmlUtil::getXmlnsNamespace();
  QXTreeIterator it(node, nullptr, false, QXTreeIterator::PRE_POST_ORDER);
  for (QXNode* n = it.nextNode(); n; n = it.nextNode()) {
    switch (n->getNodeType()) {
      case ELEMENT_NODE: {
        if (!n->isA(QXElement::getStaticTypeID())) {
          throw QXError(QXXML_ERR_NODE_TYPE, UnicodeString(u"Unsupported node type."),
                        UnicodeString(u"QXDocument::save"));
        }
        QXElement* e = static_cast<QXElement*>(n);
        if (it.atPostVisit()) {
          s.endTag(e->getNamespaceUri(), e->getLocalName());
          break;
        }
        s.startTag(e->getNamespaceUri(), e->getPrefix(), e->getLocalName());
        for (int32_t i = 0; i < e->getAttributeCount(); ++i) {
          const QXElement::Attribute* a = e->getAttributeAt(i);
          const QXValue& v = a->value;
          if (v.isNull()) continue;
          UnicodeString text = (v.isString() || v.isName()) ? v.getStringValue() : v.toString();
          if (a->namespaceUri == xmlnsNs) s.attribute(xmlnsNs, a->prefix, a->localName, text);
          else s.attribute(a->namespaceUri, a->prefix, a->localName, text);
        }
        break;
      }
      case TEXT_NODE:
        s.text(n->getText());
        break;
      case PROCESSING_INSTRUCTION_NODE:
        if (n->isA(QXPINode::getStaticTypeID()))
          s.processingInstruction(static_cast<QXPINode*>(n)->getTarget(), n->getText());
        break;
      case DOCUMENT_NODE:
      case DOCUMENT_FRAGMENT_NODE:
        break;
      default:
        throw QXError(QXXML_ERR_NODE_TYPE, UnicodeString(u"Unsupported node type."), UnicodeString(u"QXDocument::save"));
    }
  }
  s.endDocument();
}

void QXDocument::save(const UnicodeString& path, QXNode* node, const UnicodeString& encoding) {
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(path, encoding);
  try {
    writeTo(*s, node ? node : this, UnicodeString(), UnicodeString(), encoding, true);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
}

void QXDocument::save(std::ostream& out, QXNode* node, const UnicodeString& encoding) {
  save(UnicodeString(), UnicodeString(), out, node, encoding);
}

void QXDocument::save(const UnicodeString& comment, const UnicodeString& doctype, std::ostream& out,
                      QXNode* node, const UnicodeString& encoding) {
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(out, encoding);
  try {
    writeTo(*s, node ? node : this, comment, doctype, encoding, true);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
}

UnicodeString QXDocument::saveXml(QXNode* node) {
  std::ostringstream out(std::ios::binary);
  QXPtr<QXXmlSerializer> s(getSerializer());
  s->setOutput(out, UnicodeString(u"UTF-8"));
  bool whole = !node || node == this;
  try {
    writeTo(*s, whole ? this : node, UnicodeString(), UnicodeString(), UnicodeString(), whole);
  } catch (...) {
    setSerializer(nullptr);
    throw;
  }
  return UnicodeString::fromUTF8(out.str());
}

}  // namespace QXCommonNS
