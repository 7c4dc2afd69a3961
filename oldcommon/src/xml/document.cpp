// The document: the node factory and the loader, which takes one parser event per node made.
#include <istream>
#include <streambuf>

#include "oldcommon/qldocument.h"
#include "oldcommon/qlerror.h"
#include "oldcommon/qlxmlparser.h"
#include "oldcommon/qlxmlserializer.h"
#include "oldcommon/qlxmlutil.h"
#include "xml_names.h"

namespace QelCommon {

namespace {

// Builds node trees from XML. The create methods make unattached nodes for this document; the load
// methods hand the parser its input, and doLoad then empties the target and, outside pull mode,
// calls loadNextNode until it returns null. Each step reads parser events up to the next added
// node and keeps its place in m_lastLoadingNode and m_skipDepth, so a load can go on call by call.
constexpr int32_t kLoadNextNode = 0;

// A read-only view of a string's UTF-16 code units in memory order.
class StringBytesBuf : public std::streambuf {
 public:
  // Points into the string without copying, so the string must outlive the buffer unchanged. The
  // const_cast serves setg, which takes char*; nothing here writes.
  explicit StringBytesBuf(const UnicodeString& s) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(s.getBuffer()));
    if (!begin) begin = empty_;
    char* end = begin + static_cast<size_t>(s.length()) * 2u;
    setg(begin, begin, end);
  }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
    off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    off_type target = base + off;
    // A target outside the data returns -1 and leaves the read position where it was; the end
    // itself is allowed.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  char empty_[1] = {0};
};

}  // namespace

QLDocument::QLDocument() : QLNode(nullptr) {
  m_nameTable = QLNameTable::addRefSharedNameTable();
  // The owner link of a document is the document itself.
  static_cast<QLNode*>(this)->m_owner = this;
}

QLDocument::~QLDocument() {
  // The children go first: they may still use names of the table.
  removeAllChildNodes();
  m_parser = nullptr;
  m_serializer = nullptr;
  if (m_nameTable) QLNameTable::releaseSharedNameTable();
}

QLName QLDocument::getLocalName() const { return xmlnames::get().document; }

// Passes over children of other node types; null when there is no element.
QLElement* QLDocument::getDocumentElement() const {
  for (QLNode* n = getFirstChild(); n; n = n->getNextSibling()) {
    if (n->getNodeType() == ELEMENT_NODE) return static_cast<QLElement*>(n);
  }
  return nullptr;
}

QLPtr<QLElement> QLDocument::createElement(const QLName& qname) {
  return QLPtr<QLElement>(
      new Element(this, QLXmlUtil::getPrefixFromQName(qname), QLXmlUtil::getLocalPartFromQName(qname)));
}

QLPtr<QLElement> QLDocument::createElementNS(const QLName& uri, const QLName& prefix, const QLName& localName) {
  return QLPtr<QLElement>(new ElementNS(this, uri, prefix, localName));
}

QLPtr<QLElement> QLDocument::createElementNS(const QLName& uri, const QLName& qname) {
  return createElementNS(uri, QLXmlUtil::getPrefixFromQName(qname), QLXmlUtil::getLocalPartFromQName(qname));
}

QLPtr<QLTextNode> QLDocument::createTextNode(const UnicodeString& text) {
  return QLPtr<QLTextNode>(new QLTextNode(this, text));
}

QLPtr<QLPINode> QLDocument::createProcessingInstruction(const UnicodeString& text) {
  return QLPtr<QLPINode>(new QLPINode(this, text));
}

QLPtr<QLDocumentFragment> QLDocument::createDocumentFragment() {
  return QLPtr<QLDocumentFragment>(new QLDocumentFragment(this));
}

QLPtr<QLAttr> QLDocument::createAttribute(const QLName& qname) {
  const xmlnames::Names& n = xmlnames::get();
  // The name xmlns alone has no prefix, so it must be caught before the prefix test below, which
  // would make it a plain Attr.
  if (qname == n.xmlns) return QLPtr<QLAttr>(new AttrNS(this, n.xmlnsUri, QLName(), n.xmlns));
  QLName prefix = QLXmlUtil::getPrefixFromQName(qname);
  if (prefix.isEmpty()) return QLPtr<QLAttr>(new Attr(this, qname));
  // Names such as xmlns:a and xml:lang get their fixed namespaces; another prefix gets an empty
  // URI, as nothing is looked up here.
  QLName uri = prefix == n.xmlns ? n.xmlnsUri : prefix == n.xml ? n.xmlUri : QLName();
  return QLPtr<QLAttr>(new AttrNS(this, uri, prefix, QLXmlUtil::getLocalPartFromQName(qname)));
}

QLPtr<QLAttr> QLDocument::createAttributeNS(const QLName& uri, const QLName& prefix, const QLName& localName) {
  if (uri.isEmpty() && prefix.isEmpty()) return QLPtr<QLAttr>(new Attr(this, localName));
  return QLPtr<QLAttr>(new AttrNS(this, uri, prefix, localName));
}

QLPtr<QLAttr> QLDocument::createAttributeNS(const QLName& uri, const QLName& qname) {
  return createAttributeNS(uri, QLXmlUtil::getPrefixFromQName(qname), QLXmlUtil::getLocalPartFromQName(qname));
}

QLPtr<QLNode> QLDocument::createTextNodeElement(const UnicodeString& text, QLNode*) {
  // The temporary from createTextNode lives to the end of this expression, so the node is still
  // held while the returned pointer takes it over.
  return QLPtr<QLNode>(createTextNode(text).get());
}

QLXmlParser* QLDocument::getParser() {
  if (!m_parser) m_parser = QLXmlUtil::createXmlParser();
  return m_parser.get();
}

// Also drops the document URI. After a null parser, the next getParser creates one.
void QLDocument::setParser(QLXmlParser* parser) {
  m_parser = parser;
  m_documentUri.remove();
}

QLXmlSerializer* QLDocument::getSerializer() {
  if (!m_serializer) m_serializer = QLXmlUtil::createXmlSerializer();
  return m_serializer.get();
}

void QLDocument::setSerializer(QLXmlSerializer* serializer) { m_serializer = serializer; }

void QLDocument::load(const UnicodeString& uri, QLNode* node) {
  // The URI belongs to the whole document, so loading into another node leaves it alone.
  if (!node || node == this) m_documentUri = uri;
  getParser()->setInput(uri, UnicodeString(), m_baseUri);
  doLoad(node, m_pullMode);
}

void QLDocument::load(std::istream& in, QLNode* node) {
  if (!node || node == this) m_documentUri.remove();
  getParser()->setInput(in, UnicodeString(), m_baseUri);
  // In pull mode doLoad returns before any node is read, so the caller's stream must last until
  // the final loadNextNode.
  doLoad(node, m_pullMode);
}

void QLDocument::load() { doLoad(nullptr, m_pullMode); }

void QLDocument::loadXml(const UnicodeString& xml, QLNode* node) {
  if (!node || node == this) m_documentUri.remove();
  StringBytesBuf buf(xml);
  std::istream in(&buf);
  QLXmlParser* parser = getParser();
  parser->setInput(in, UnicodeString(u"UTF-16"), m_baseUri);
  try {
    // Pull mode is off whatever m_pullMode says, because buf and in end with this call.
    doLoad(node, false);
  } catch (...) {
    // The parser must not keep reading from the stream of this call.
    m_lastLoadingNode = nullptr;
    parser->closeStream();
    throw;
  }
  parser->closeStream();
}

void QLDocument::doLoad(QLNode* node, bool pull) {
  QLNode* target = node ? node : this;
  m_lastLoadingNode = target;
  // Clears what an earlier load that stopped inside a skipped element may have left.
  m_skipDepth = 0;
  target->setFlag(FLAG_LOADING, true);
  target->removeAllChildNodes();
  if (!pull) {
    while (loadNextNode()) {
    }
  }
}

QLNode* QLDocument::loadNextNode() {
  QLMutex guard(m_loadLock);
  return loadStep();
}

// Runs under m_loadLock, taken by loadNextNode. Returns the node added, or null when the load has
// ended.
QLNode* QLDocument::loadStep() {
  if (!m_lastLoadingNode) return nullptr;
  QLNode* parent = m_lastLoadingNode;
  // The last node is either still open and takes the next child, or a finished text node, whose
  // parent takes it.
  if (parent->isText() && !parent->isLoading()) parent = parent->getParentNodeFast();
  QLXmlParser* parser = getParser();
  for (;;) {
    QLXmlParser::EventType event = parser->next();
    // Passes over a dropped element with its content. For one at depth 3, deeper end tags go by
    // and the end tag at depth 3 ends the skip. The end of the document ends it too, so cut-off
    // input does not loop here.
    while (m_skipDepth != 0) {
      if (event == QLXmlParser::END_DOCUMENT) {
        m_skipDepth = 0;
        break;
      }
      if (event == QLXmlParser::END_TAG && parser->getDepth() == m_skipDepth) {
        m_skipDepth = 0;
        event = parser->next();
        break;
      }
      event = parser->next();
    }
    if (!parent) break;
    // One call may close several elements: when b ends directly before its parent a, both are
    // marked loaded before the next child is read.
    while (event == QLXmlParser::END_TAG) {
      parent->setFlag(FLAG_LOADING, false);
      parent->setFlag(FLAG_LOADED, true);
      parent = parent->getParentNodeFast();
      if (!parent) break;
      // Leaving the target ends the load: its end tag is the last one it owns.
      m_lastLoadingNode = parent;
      event = parser->next();
    }
    if (!parent) break;
    switch (event) {
      case QLXmlParser::END_DOCUMENT:
        parent->setFlag(FLAG_LOADING, false);
        parent->setFlag(FLAG_LOADED, true);
        m_lastLoadingNode = nullptr;
        return nullptr;
      case QLXmlParser::START_TAG: {
        QLPtr<QLElement> element = createElementNS(parser->getNamespace(), parser->getPrefix(), parser->getName());
        if (!element) {
          m_skipDepth = parser->getDepth();
          continue;
        }
        element->setFlag(FLAG_LOADING, true);
        element->setSourceLineNumber(parser->getLineNumber());
        element->setSourceColumnNumber(parser->getColumnNumber());
        const int32_t count = parser->getAttributeCount();
        // The attributes go on before the append, so appendChildEx receives the element with them
        // in place.
        for (int32_t i = 0; i < count; ++i) {
          element->setAttributeEx(parser->getAttributeNamespace(i), parser->getAttributePrefix(i),
                                  parser->getAttributeName(i), parser->getAttributeValue(i));
        }
        QLNode* added = parent->appendChildEx(element.get());
        // The load goes on in the node that appendChildEx returned. If that is null or no element,
        // the tag's whole content is skipped and the parent stays current.
        if (added && added->isA(QLElement::getStaticTypeID())) {
          m_lastLoadingNode = added;
          return added;
        }
        m_skipDepth = parser->getDepth();
        m_lastLoadingNode = parent;
        continue;
      }
      case QLXmlParser::TEXT: {
        // A document holds no text outside its element: what a parser passes on there before
        // it finds the error is dropped, so that a tree loaded in part saves as it reads.
        if (parent == this) continue;
        QLNode* added = parent->appendChildText(parser->getText());
        if (added) {
          m_lastLoadingNode = added;
          return added;
        }
        m_lastLoadingNode = parent;
        continue;
      }
      default:
        throwLibraryError(2059, kLoadNextNode, UnicodeString(), UnicodeString());
    }
  }
  // No ancestor is left to fill; with the cursor cleared, further calls return null at once.
  m_lastLoadingNode = nullptr;
  return nullptr;
}

}  // namespace QelCommon
