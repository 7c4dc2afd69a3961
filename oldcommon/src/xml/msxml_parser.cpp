// The pull interface over the platform's DOM document: the document loads the whole input, and a
// walk with one node of lookahead turns its tree into events.
#include <cstdio>

#include "oldcommon/qlerror.h"
#include "oldcommon/qlfilestream.h"
#include "oldcommon/qlmsxmlparser.h"
#include "oldcommon/qluri.h"

namespace QelCommon {

using namespace msxml;

namespace msxml_walk {

// Loads XML into an MSXML document and replays its tree as pull-parser events. setInput finds a
// usable MSXML version, loads the source and stores the document; next then calls nextToken, which
// makes the node found by lookahead m_current and updates the namespace scopes. lookahead works
// out the following node from m_current and m_event, with climbFrom going up when a branch is
// finished. COM failures inside the walk travel as ComError, which next turns into a QLError. Text
// collects in m_text, and the attributes of a start tag in m_attributes.
const MSXMLGUID kVersions[] = {
    {&CLSID_FreeThreadedDOMDocument60, &CLSID_XSLTemplate60, MSXML_60},
    {&CLSID_FreeThreadedDOMDocument50, &CLSID_XSLTemplate50, MSXML_50},
    {&CLSID_FreeThreadedDOMDocument40, &CLSID_XSLTemplate40, MSXML_40},
    {&CLSID_FreeThreadedDOMDocument30, &CLSID_XSLTemplate30, MSXML_30},
};

// Indexed directly by event value in getPositionDescription, so the order has to follow EventType
// from START_DOCUMENT to DOCDECL.
const char16_t* const kWalkEventNames[] = {u"START_DOCUMENT", u"END_DOCUMENT", u"START_TAG", u"END_TAG",
                                       u"TEXT", u"CDSECT", u"ENTITY_REF", u"IGNORABLE_WHITESPACE",
                                       u"PROCESSING_INSTRUCTION", u"COMMENT", u"DOCDECL"};

// A failing call of the platform's document, with what it returned.
struct ComError {
  HRESULT hr;
};

void check(HRESULT hr) {
  if (FAILED(hr)) throw ComError{hr};
}

// Nulls the pointer as well, so a second call on the same pointer does nothing.
template <class T>
void releaseCom(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Takes over the string and frees it. A null BSTR, as MSXML gives for a missing prefix or
// namespace, has length 0 and yields an empty text.
UnicodeString take(BSTR s) {
  UnicodeString text(s, static_cast<int32_t>(SysStringLen(s)));
  SysFreeString(s);
  return text;
}

UnicodeString valueText(VARIANT& v) {
  UnicodeString text;
  if (v.vt == VT_BSTR && v.bstrVal) text = UnicodeString(v.bstrVal, static_cast<int32_t>(SysStringLen(v.bstrVal)));
  VariantClear(&v);
  return text;
}

DOMNodeType typeOf(IXMLDOMNode* n) {
  DOMNodeType t = NODE_INVALID;
  check(n->get_nodeType(&t));
  return t;
}

bool hasChildren(IXMLDOMNode* n) {
  VARIANT_BOOL has = VARIANT_FALSE;
  check(n->hasChildNodes(&has));
  return has == VARIANT_TRUE;
}

UnicodeString hrText(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof text, "HRESULT 0x%08X", static_cast<unsigned>(hr));
  return UnicodeString(text, -1, US_INV);
}

}  // namespace msxml_walk

using namespace msxml_walk;

// closeStream sets the idle state, in which next reports END_DOCUMENT until an input is set.
QLMSXmlParser::QLMSXmlParser() : m_namespaces(new NamespaceManager) { closeStream(); }

QLMSXmlParser::~QLMSXmlParser() {
  closeStream();
  m_attributes.clear();
  releaseCom(m_parseError);
  releaseCom(m_lookNode);
  releaseCom(m_current);
  releaseCom(m_document);
}

const MSXMLGUID* QLMSXmlParser::searchMSXml(IXMLDOMDocument2*& document, MSXMLTYPE highest) {
  releaseCom(document);
  for (const MSXMLGUID& row : kVersions) {
    if (row.type > highest) continue;
    IUnknown* unknown = nullptr;
    if (FAILED(CoCreateInstance(*row.documentClsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        !unknown) {
      continue;
    }
    bool ok = SUCCEEDED(OleRun(unknown)) &&
              SUCCEEDED(unknown->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document))) && document;
    unknown->Release();
    if (ok) return &row;
  }
  return nullptr;
}

void QLMSXmlParser::setFeature(Feature feature, bool value) {
  if (feature == IGNORE_EXTERNAL_DTD) m_feature0 = value;
  else if (feature == IGNORE_EXTERNAL_DTD_ERROR) m_feature3 = value;
}

bool QLMSXmlParser::getFeature(Feature feature) {
  if (feature == IGNORE_EXTERNAL_DTD) return m_feature0;
  if (feature == IGNORE_EXTERNAL_DTD_ERROR) return m_feature3;
  return false;
}

// Builds the message for a code and always throws. The text, such as HRESULT 0x80004005 for 6274,
// goes on a line of its own, and the last line tells where the parser stands, beginning with an
// event name such as START_TAG.
void QLMSXmlParser::report(uint16_t code, const UnicodeString& text) {
  UnicodeString m;
  switch (code) {
    case 6273: m = u"MSXML CreateInstance is failed."; break;
    case 6274:
      m = u"MSXML COM interfase exception.";
      if (!text.isEmpty()) m.append(u"\nDescription :").append(text);
      break;
    case 6275:
      m = u"MSXML parse error.";
      if (!text.isEmpty()) m.append(u"\nReason :").append(text);
      break;
    default: m = u"MSXML parser error."; break;
  }
  const UnicodeString where = getPositionDescription();
  if (!where.isEmpty()) m.append(u'\n').append(where);
  throw QLError(code, m, u"QelCommon::QLMSXmlParser", -1, -1, UnicodeString());
}

// The last two parameters are unnamed and have no effect on the load.
void QLMSXmlParser::setInput(const UnicodeString& uriText, const UnicodeString&, const UnicodeString&) {
  closeStream();
  IXMLDOMDocument2* doc = nullptr;
  if (!searchMSXml(doc, MSXML_40)) report(6273, UnicodeString());
  struct Holder {
    IXMLDOMDocument2*& doc;
    ~Holder() { releaseCom(doc); }
  } holder{doc};
  // Loading has to be synchronous, since the result in ok is read as soon as load returns.
  doc->put_async(VARIANT_FALSE);
  VARIANT yes;
  yes.vt = VT_BOOL;
  yes.boolVal = VARIANT_TRUE;
  BSTR property = SysAllocString(u"ServerHTTPRequest");
  doc->setProperty(property, yes);
  SysFreeString(property);
  doc->put_preserveWhiteSpace(VARIANT_TRUE);
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(m_feature0 ? VARIANT_FALSE : VARIANT_TRUE);
  const QLUri uri(uriText, QLUri::URISTR_AUTO);
  const UnicodeString& text = uri.toString();
  VARIANT source;
  source.vt = VT_BSTR;
  source.bstrVal = SysAllocStringLen(text.getBuffer(), static_cast<uint32_t>(text.length()));
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->load(source, &ok);
  // When external parts were wanted but errors in them are to be ignored, a failed load gets one
  // more attempt without resolving them. If that fails too, its error is the one reported.
  if (ok != VARIANT_TRUE && !m_feature0 && m_feature3) {
    doc->put_resolveExternals(VARIANT_FALSE);
    doc->load(source, &ok);
  }
  VariantClear(&source);
  if (ok == VARIANT_TRUE) {
    IXMLDOMDocument* plain = nullptr;
    if (SUCCEEDED(doc->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&plain))) && plain) {
      // This overload closes the stream, which empties m_inputUri, so the address is stored only
      // after it. It also takes its own reference, which is why plain is released here.
      setInput(plain);
      plain->Release();
      m_inputUri = uriText;
      return;
    }
  }
  releaseCom(m_parseError);
  // Kept in the member so that getLineNumber and getColumnNumber can still answer after the
  // exception.
  doc->get_parseError(&m_parseError);
  UnicodeString reason;
  if (m_parseError) {
    BSTR r = nullptr;
    m_parseError->get_reason(&r);
    reason = take(r);
  }
  report(6275, reason);
}

void QLMSXmlParser::setInput(std::istream& in, const UnicodeString& encoding, const UnicodeString& baseUri) {
  closeStream();
  QLTempFile copy(nullptr, "xml", "xml");
  UnicodeString name = copy.getFileName();
  {
    QELFileStream out(name.getTerminatedBuffer(), std::ios_base::out | std::ios_base::binary);
    // A short final read sets the stream's fail state but still has bytes in gcount: 70000 bytes
    // come as 65536 and then 4464.
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) out.write(buffer, in.gcount());
    out.close();
  }
  setInput(name, encoding, baseUri);  // on failure the copy is removed as it goes
  // Has to follow the load, because closeStream inside it resets m_tempFile. From here the copy
  // belongs to the parser until the next closeStream.
  m_tempFile.setFileName(copy.releaseFileName());
}

// Walks a document the caller already has, sharing it through a reference. Null is accepted and
// gives a walk that ends at once.
void QLMSXmlParser::setInput(IXMLDOMDocument* document) {
  closeStream();
  if (document) document->AddRef();
  m_document = document;
  m_event = START_DOCUMENT;
}

void QLMSXmlParser::releaseWalk() {
  releaseCom(m_current);
  releaseCom(m_lookNode);
  m_lookValid = false;
  releaseCom(m_parseError);
  while (m_namespaces->popScope()) {
  }
}

void QLMSXmlParser::closeStream() {
  releaseCom(m_document);
  releaseWalk();
  m_inputUri.remove();
  m_tempFile.setFileName(UnicodeString());
  m_event = END_DOCUMENT;
  m_lookEvent = END_DOCUMENT;
}

void QLMSXmlParser::rewind() {
  releaseWalk();
  m_text.remove();
  m_attributes.clear();
  m_event = START_DOCUMENT;
}

void QLMSXmlParser::setLookahead(IXMLDOMNode* node, EventType event) {
  releaseCom(m_lookNode);
  m_lookNode = node;  // takes the reference
  m_lookEvent = event;
  m_lookValid = true;
}

// The node after `node` in the walk: its next sibling, or, climbing, an element's end tag or the
// end of the document (then null, with the event set).
IXMLDOMNode* QLMSXmlParser::climbFrom(IXMLDOMNode* node, EventType& event) {
  IXMLDOMNode* next = nullptr;
  check(node->get_nextSibling(&next));
  IXMLDOMNode* at = node;
  // The extra reference lets the loop release its position in the same way whether that is the
  // caller's node or a parent fetched here.
  at->AddRef();
  while (!next) {
    IXMLDOMNode* parent = nullptr;
    check(at->get_parentNode(&parent));
    at->Release();
    if (!parent) {
      event = END_DOCUMENT;
      return nullptr;
    }
    // A parent that is not an element, such as an entity reference, has no end tag, so the climb
    // goes on from its siblings.
    if (typeOf(parent) == NODE_ELEMENT) {
      event = END_TAG;
      return parent;
    }
    at = parent;
    check(at->get_nextSibling(&next));
  }
  at->Release();
  event = START_DOCUMENT;  // a candidate, classified by the caller
  return next;
}

// Works out the next event without moving m_current, and keeps the answer until nextToken consumes
// it. For a root element holding only a text, the answers are in turn START_TAG, TEXT, END_TAG by
// climbing from the text, and END_DOCUMENT by climbing from the root.
QLXmlParser::EventType QLMSXmlParser::lookahead() {
  if (m_lookValid) return m_lookEvent;
  IXMLDOMNode* candidate = nullptr;
  EventType climbed = START_DOCUMENT;
  switch (m_event) {
    case START_DOCUMENT:
      // The walk begins at the document element, so comments and instructions before it never
      // become events.
      if (!m_document || FAILED(m_document->get_documentElement(&candidate)) || !candidate) {
        setLookahead(nullptr, END_DOCUMENT);
        return END_DOCUMENT;
      }
      break;
    case END_DOCUMENT:
      m_lookValid = true;
      return m_lookEvent;
    case START_TAG:
      if (!hasChildren(m_current)) {
        // A childless element is its own next node, this time as an end tag; the lookahead needs a
        // reference of its own beside the one m_current holds.
        m_current->AddRef();
        setLookahead(m_current, END_TAG);
        return END_TAG;
      }
      check(m_current->get_firstChild(&candidate));
      break;
    case END_TAG:
      candidate = climbFrom(m_current, climbed);
      break;
    default:
      if (!m_current) {
        setLookahead(nullptr, END_DOCUMENT);
        return END_DOCUMENT;
      }
      if (hasChildren(m_current)) check(m_current->get_firstChild(&candidate));
      else candidate = climbFrom(m_current, climbed);
      break;
  }
  for (;;) {
    // These two come from climbFrom already decided. The test must precede typeOf, as candidate is
    // null at the end of the document.
    if (climbed == END_DOCUMENT || climbed == END_TAG) {
      setLookahead(candidate, climbed);
      return climbed;
    }
    EventType event;
    switch (typeOf(candidate)) {
      case NODE_ELEMENT: event = START_TAG; break;
      case NODE_TEXT: event = TEXT; break;
      case NODE_CDATA_SECTION: event = CDSECT; break;
      case NODE_PROCESSING_INSTRUCTION: event = PROCESSING_INSTRUCTION; break;
      case NODE_COMMENT: event = COMMENT; break;
      default: {
        // Not an event: an entity reference's content is walked in its place, the rest passed.
        IXMLDOMNode* next = nullptr;
        if (hasChildren(candidate)) check(candidate->get_firstChild(&next));
        else next = climbFrom(candidate, climbed);
        candidate->Release();
        candidate = next;
        continue;
      }
    }
    setLookahead(candidate, event);
    return event;
  }
}

void QLMSXmlParser::readAttributes() {
  m_attributes.clear();
  IXMLDOMNamedNodeMap* map = nullptr;
  check(m_current->get_attributes(&map));
  if (!map) return;
  struct Holder {
    IXMLDOMNamedNodeMap*& map;
    ~Holder() { releaseCom(map); }
  } holder{map};
  const QLName xmlns(UnicodeString(u"xmlns"));
  const QLName xmlnsUri(UnicodeString(u"http://www.w3.org/2000/xmlns/"));
  check(map->reset());
  IXMLDOMNode* node = nullptr;
  while (map->nextNode(&node) == S_OK && node) {
    IXMLDOMAttribute* a = nullptr;
    HRESULT hr = node->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&a));
    node->Release();
    check(hr);
    BSTR s = nullptr;
    Attribute r;
    check(a->get_baseName(&s));
    r.localName = QLName(take(s));
    check(a->get_prefix(&s));
    r.prefix = QLName(take(s));
    check(a->get_namespaceURI(&s));
    r.uri = QLName(take(s));
    VARIANT v;
    VariantInit(&v);
    check(a->get_value(&v));
    r.value = valueText(v);
    a->Release();
    // A declaration xmlns:svg binds svg, and a plain xmlns binds the empty prefix. Both stay in
    // the attribute list, under the xmlns namespace.
    if (r.prefix == xmlns) {
      m_namespaces->declarePrefix(r.localName, QLName(r.value));
      r.uri = xmlnsUri;
    } else if (r.prefix.isEmpty() && r.localName == xmlns) {
      m_namespaces->declarePrefix(QLName(), QLName(r.value));
      r.uri = xmlnsUri;
    }
    m_attributes.push_back(r);
  }
}

QLXmlParser::EventType QLMSXmlParser::nextToken() {
  // An element's scope is kept through its end tag and dropped on the step after, so getName,
  // getPrefix and getNamespace can still answer at END_TAG.
  if (m_event == END_TAG) m_namespaces->popScope();
  const EventType event = lookahead();
  releaseCom(m_current);
  m_current = m_lookNode;
  m_lookNode = nullptr;
  m_lookValid = false;
  m_event = event;
  if (event == START_TAG) {
    // Comes before readAttributes, which declares the element's prefixes in the scope just opened.
    m_namespaces->pushScope();
    readAttributes();
    BSTR s = nullptr;
    check(m_current->get_baseName(&s));
    const QLName local(take(s));
    check(m_current->get_prefix(&s));
    const QLName prefix(take(s));
    check(m_current->get_namespaceURI(&s));
    const QLName uri(take(s));
    m_namespaces->setCurrentElement(uri, prefix, local);
  } else if (event == TEXT || event == CDSECT) {
    VARIANT v;
    VariantInit(&v);
    check(m_current->get_nodeValue(&v));
    UnicodeString value = valueText(v);
    if (event == TEXT && value.indexOf(u'\r') >= 0) {
      // Pairs go first: a CR LF must become one line break, and replacing single CRs first would
      // make two of it.
      value.findAndReplace(UnicodeString(u"\r\n"), UnicodeString(u"\n"));
      value.findAndReplace(UnicodeString(u"\r"), UnicodeString(u"\n"));
    }
    m_text.append(value);
  }
  return m_event;
}

// Joins adjacent text, CDATA sections and the pieces around comments and instructions into one
// TEXT. For the text a, a comment, the text b and then a start tag, the comment does not end the
// run, and the caller gets ab once. Comments and instructions met before any text is collected are
// skipped.
QLXmlParser::EventType QLMSXmlParser::next() {
  m_text.remove();
  try {
    for (;;) {
      const EventType event = nextToken();
      switch (event) {
        case START_DOCUMENT:
        case END_DOCUMENT:
        case START_TAG:
        case END_TAG:
        case ENTITY_REF: return event;
        case IGNORABLE_WHITESPACE:
        case PROCESSING_INSTRUCTION:
        case COMMENT:
        case DOCDECL:
          if (m_text.isEmpty()) continue;
          [[fallthrough]];
        case TEXT:
        case CDSECT: {
          m_event = TEXT;
          const EventType after = lookahead();
          if (after == TEXT || after == CDSECT || after == IGNORABLE_WHITESPACE || after == PROCESSING_INSTRUCTION ||
              after == COMMENT || after == DOCDECL) {
            continue;
          }
          return TEXT;
        }
      }
    }
  } catch (const ComError& e) {
    report(6274, hrText(e.hr));
  }
}

int32_t QLMSXmlParser::getNamespaceCount(int32_t depth) const {
  NamespaceMap* map = m_namespaces->getScopeDeclarations(depth);
  return map ? map->getPrefixCount() : 0;
}

QLName QLMSXmlParser::getNamespace() {
  return m_event == START_TAG || m_event == END_TAG ? m_namespaces->getCurrentNamespace() : QLName();
}

QLName QLMSXmlParser::getName() {
  return m_event == START_TAG || m_event == END_TAG ? m_namespaces->getCurrentLocalName() : QLName();
}

QLName QLMSXmlParser::getPrefix() {
  return m_event == START_TAG || m_event == END_TAG ? m_namespaces->getCurrentPrefix() : QLName();
}

UnicodeString QLMSXmlParser::getPositionDescription() {
  UnicodeString d;
  if (m_event >= START_DOCUMENT && m_event <= DOCDECL) d = kWalkEventNames[m_event];
  if (!m_inputUri.isEmpty() && !m_tempFile.isTempFile()) d.append(u", '").append(m_inputUri).append(u"'");
  d.append(u'.');
  return d;
}

// Known only after a failed load. During a walk m_parseError is null and the result is -1.
int32_t QLMSXmlParser::getLineNumber() const {
  int32_t line = -1;
  if (m_parseError) m_parseError->get_line(&line);
  return line;
}

int32_t QLMSXmlParser::getColumnNumber() const {
  int32_t column = -1;
  if (m_parseError) m_parseError->get_linepos(&column);
  return column;
}

bool QLMSXmlParser::isWhitespace() const {
  if (m_event != TEXT) throwLibraryError(2059, -1, UnicodeString(), UnicodeString());
  for (int32_t i = 0; i < m_text.length(); ++i) {
    const char16_t c = m_text.charAt(i);
    if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return false;
  }
  return true;
}

// At TEXT this is the collected text; elsewhere it is the current node's own value, and a failure
// gives empty text instead of an exception.
UnicodeString QLMSXmlParser::getText() {
  if (m_event == TEXT) return m_text;
  if (!m_current) return UnicodeString();
  try {
    VARIANT v;
    VariantInit(&v);
    if (FAILED(m_current->get_nodeValue(&v))) return UnicodeString();
    return valueText(v);
  } catch (...) {
    return UnicodeString();
  }
}

// The tree keeps no trace of how the tag was written, so a start tag directly followed by its end
// tag counts as empty too.
bool QLMSXmlParser::isEmptyElementTag() const {
  if (m_event != START_TAG) throwLibraryError(2059, -1, UnicodeString(), UnicodeString());
  return !hasChildren(m_current);
}

int32_t QLMSXmlParser::getAttributeCount() const {
  return m_event == START_TAG ? static_cast<int32_t>(m_attributes.size()) : -1;
}

// getAttributeCount is -1 away from a start tag, so there every index is refused with 2052.
const QLMSXmlParser::Attribute& QLMSXmlParser::attribute(int32_t index) const {
  if (index < 0 || index >= getAttributeCount()) throwLibraryError(2052, -1, UnicodeString(), UnicodeString());
  return m_attributes[static_cast<size_t>(index)];
}

QLName QLMSXmlParser::getAttributeNamespace(int32_t index) { return attribute(index).uri; }
QLName QLMSXmlParser::getAttributeName(int32_t index) { return attribute(index).localName; }
QLName QLMSXmlParser::getAttributePrefix(int32_t index) { return attribute(index).prefix; }
UnicodeString QLMSXmlParser::getAttributeValue(int32_t index) { return attribute(index).value; }

// A missing attribute gives BOGUS_VALUE instead of an exception, while a call away from a start
// tag throws 2052.
UnicodeString QLMSXmlParser::getAttributeValue(const QLName& uri, const QLName& localName) {
  if (m_event != START_TAG) throwLibraryError(2052, -1, UnicodeString(), UnicodeString());
  for (const Attribute& a : m_attributes) {
    if (a.localName == localName && m_namespaces->getNamespace(a.prefix) == uri) return a.value;
  }
  return QLBogusString::BOGUS_VALUE;
}

}  // namespace QelCommon
