// The DOM documents over libxml2: a load reads a file or file URI into a libxml2 tree (no
// network, no external DTD or entity); nodes are wrappers that remember the node they were
// reached from, so a walk into an entity reference's content climbs back out of it.
#include "msxml/msxml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace msxml {

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const GUID IID_IXMLDOMAttribute = {0x2933BF85, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const GUID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const GUID IID_IXMLDOMDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const GUID CLSID_FreeThreadedDOMDocument60 = {0x88D96A06, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_FreeThreadedDOMDocument50 = {0x88D969E6, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_FreeThreadedDOMDocument40 = {0x88D969C1, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_FreeThreadedDOMDocument30 = {0xF5078F33, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};
const GUID CLSID_XSLTemplate60 = {0x88D96A08, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_XSLTemplate50 = {0x88D969E8, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_XSLTemplate40 = {0x88D969C3, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};
const GUID CLSID_XSLTemplate30 = {0xF5078F36, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

// Strings keep their length in the 32 bits before the text.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
  auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
  if (!block) return nullptr;
  *block = length * 2;
  auto* s = reinterpret_cast<char16_t*>(block + 1);
  if (text) std::memcpy(s, text, size_t(length) * sizeof(char16_t));
  else std::memset(s, 0, size_t(length) * sizeof(char16_t));
  s[length] = 0;
  return s;
}

BSTR SysAllocString(const char16_t* text) {
  if (!text) return nullptr;
  uint32_t n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<uint32_t*>(s) - 1);
}

uint32_t SysStringLen(BSTR s) { return s ? reinterpret_cast<uint32_t*>(s)[-1] / 2 : 0; }

void VariantInit(VARIANT* v) {
  v->vt = VT_EMPTY;
  v->bstrVal = nullptr;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_POINTER;
  if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
  VariantInit(v);
  return S_OK;
}

namespace {

std::u16string fromUtf8(const xmlChar* text) {
  std::u16string out;
  if (!text) return out;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    uint32_t c = *s++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= (0x3F >> extra);
    for (; extra > 0 && (*s & 0xC0) == 0x80; --extra) c = (c << 6) | (*s++ & 0x3F);
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string toUtf8(const char16_t* s, uint32_t n) {
  std::string out;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

HRESULT bstrOut(BSTR* out, const std::u16string& s) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
  return S_OK;
}

HRESULT stringVariant(VARIANT* v, const std::u16string& s) {
  if (!v) return E_POINTER;
  v->vt = VT_BSTR;
  v->bstrVal = SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()));
  return S_OK;
}

struct Tree {
  xmlDocPtr doc = nullptr;
  ~Tree() {
    if (doc) xmlFreeDoc(doc);
  }
};

template <class Base>
class Counted : public Base {
 public:
  uint32_t AddRef() override { return ++m_refs; }
  uint32_t Release() override {
    const uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<uint32_t> m_refs{1};
};

constexpr char16_t kXmlnsUri[] = u"http://www.w3.org/2000/xmlns/";

// A node of the tree, an attribute or a namespace declaration, with the node it was reached
// from as its parent.
class Node final : public Counted<IXMLDOMAttribute> {
 public:
  enum Kind { kTree, kAttribute, kDeclaration };
  Node(std::shared_ptr<Tree> tree, Kind kind, void* item, IXMLDOMNode* parent)
      : m_tree(std::move(tree)), m_kind(kind), m_item(item), m_parent(parent) {
    if (m_parent) m_parent->AddRef();
  }
  ~Node() override {
    if (m_parent) m_parent->Release();
  }

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IXMLDOMNode || (iid == IID_IXMLDOMAttribute && m_kind != kTree)) {
      AddRef();
      *out = static_cast<IXMLDOMAttribute*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT get_nodeType(DOMNodeType* type) override {
    if (!type) return E_POINTER;
    if (m_kind != kTree) {
      *type = NODE_ATTRIBUTE;
      return S_OK;
    }
    switch (node()->type) {
      case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
      case XML_TEXT_NODE: *type = NODE_TEXT; break;
      case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
      case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
      case XML_ENTITY_DECL:
      case XML_ENTITY_NODE: *type = NODE_ENTITY; break;
      case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
      case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
      case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
      case XML_DTD_NODE:
      case XML_DOCUMENT_TYPE_NODE: *type = NODE_DOCUMENT_TYPE; break;
      case XML_DOCUMENT_FRAG_NODE: *type = NODE_DOCUMENT_FRAGMENT; break;
      case XML_NOTATION_NODE: *type = NODE_NOTATION; break;
      default: *type = NODE_INVALID; break;
    }
    return S_OK;
  }

  HRESULT get_nodeValue(VARIANT* value) override {
    if (!value) return E_POINTER;
    if (m_kind != kTree) return get_value(value);
    switch (node()->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE: return stringVariant(value, fromUtf8(node()->content));
      default:
        value->vt = VT_NULL;
        value->bstrVal = nullptr;
        return S_OK;
    }
  }

  HRESULT get_value(VARIANT* value) override {
    if (!value) return E_POINTER;
    if (m_kind == kDeclaration) return stringVariant(value, fromUtf8(declaration()->href));
    if (m_kind == kAttribute) {
      xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(m_item));
      std::u16string s = fromUtf8(text);
      xmlFree(text);
      return stringVariant(value, s);
    }
    return get_nodeValue(value);
  }

  HRESULT get_parentNode(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = m_kind == kTree ? m_parent : nullptr;
    if (*out) (*out)->AddRef();
    return *out ? S_OK : S_FALSE;
  }

  HRESULT get_firstChild(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (m_kind != kTree) return S_FALSE;
    xmlNodePtr first = node()->children;
    // An entity reference leads to its entity, whose children are the replacement.
    if (node()->type == XML_ENTITY_REF_NODE) {
      first = first && first->type == XML_ENTITY_DECL ? first->children : nullptr;
    }
    if (!first) return S_FALSE;
    *out = new Node(m_tree, kTree, first, this);
    return S_OK;
  }

  HRESULT get_nextSibling(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (m_kind != kTree || !node()->next || node()->type == XML_DOCUMENT_NODE) return S_FALSE;
    xmlNodePtr next = node()->next;
    while (next && next->type == XML_DTD_NODE) next = next->next;
    if (!next) return S_FALSE;
    *out = new Node(m_tree, kTree, next, m_parent);
    return S_OK;
  }

  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    if (!has) return E_POINTER;
    IXMLDOMNode* first = nullptr;
    get_firstChild(&first);
    *has = first ? VARIANT_TRUE : VARIANT_FALSE;
    if (first) first->Release();
    return S_OK;
  }

  HRESULT get_attributes(IXMLDOMNamedNodeMap** out) override;

  HRESULT get_baseName(BSTR* out) override {
    if (m_kind == kDeclaration) return bstrOut(out, declaration()->prefix ? fromUtf8(declaration()->prefix) : u"xmlns");
    if (m_kind == kAttribute) return bstrOut(out, fromUtf8(reinterpret_cast<xmlAttrPtr>(m_item)->name));
    const auto t = node()->type;
    return bstrOut(out, t == XML_ELEMENT_NODE || t == XML_PI_NODE ? fromUtf8(node()->name) : std::u16string());
  }

  HRESULT get_prefix(BSTR* out) override {
    if (m_kind == kDeclaration) return bstrOut(out, declaration()->prefix ? u"xmlns" : u"");
    xmlNsPtr ns = m_kind == kAttribute ? reinterpret_cast<xmlAttrPtr>(m_item)->ns
                                       : (node()->type == XML_ELEMENT_NODE ? node()->ns : nullptr);
    return bstrOut(out, ns && ns->prefix ? fromUtf8(ns->prefix) : std::u16string());
  }

  HRESULT get_namespaceURI(BSTR* out) override {
    if (m_kind == kDeclaration) return bstrOut(out, kXmlnsUri);
    xmlNsPtr ns = m_kind == kAttribute ? reinterpret_cast<xmlAttrPtr>(m_item)->ns
                                       : (node()->type == XML_ELEMENT_NODE ? node()->ns : nullptr);
    return bstrOut(out, ns ? fromUtf8(ns->href) : std::u16string());
  }

  xmlNodePtr node() const { return static_cast<xmlNodePtr>(m_item); }
  xmlNsPtr declaration() const { return static_cast<xmlNsPtr>(m_item); }
  const std::shared_ptr<Tree>& tree() const { return m_tree; }

 private:
  std::shared_ptr<Tree> m_tree;
  Kind m_kind;
  void* m_item;
  IXMLDOMNode* m_parent;
};

// Namespace declarations first, then the attributes, each in document order.
class AttributeMap final : public Counted<IXMLDOMNamedNodeMap> {
 public:
  AttributeMap(std::shared_ptr<Tree> tree, xmlNodePtr element) : m_tree(std::move(tree)), m_element(element) {
    reset();
  }
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  HRESULT get_length(int32_t* length) override {
    if (!length) return E_POINTER;
    int32_t n = 0;
    for (xmlNsPtr ns = m_element->nsDef; ns; ns = ns->next) ++n;
    for (xmlAttrPtr a = m_element->properties; a; a = a->next) ++n;
    *length = n;
    return S_OK;
  }
  HRESULT reset() override {
    m_ns = m_element->nsDef;
    m_attr = m_element->properties;
    return S_OK;
  }
  HRESULT nextNode(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (m_ns) {
      *out = new Node(m_tree, Node::kDeclaration, m_ns, nullptr);
      m_ns = m_ns->next;
      return S_OK;
    }
    if (m_attr) {
      *out = new Node(m_tree, Node::kAttribute, m_attr, nullptr);
      m_attr = m_attr->next;
      return S_OK;
    }
    return S_FALSE;
  }

 private:
  std::shared_ptr<Tree> m_tree;
  xmlNodePtr m_element;
  xmlNsPtr m_ns = nullptr;
  xmlAttrPtr m_attr = nullptr;
};

HRESULT Node::get_attributes(IXMLDOMNamedNodeMap** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (m_kind != kTree || node()->type != XML_ELEMENT_NODE) return S_FALSE;
  *out = new AttributeMap(m_tree, node());
  return S_OK;
}

class ParseError final : public Counted<IXMLDOMParseError> {
 public:
  ParseError(int32_t code, std::u16string reason, int32_t line, int32_t position)
      : m_code(code), m_reason(std::move(reason)), m_line(line), m_position(position) {}
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  HRESULT get_errorCode(int32_t* code) override { return code ? (*code = m_code, S_OK) : E_POINTER; }
  HRESULT get_reason(BSTR* reason) override { return bstrOut(reason, m_reason); }
  HRESULT get_line(int32_t* line) override { return line ? (*line = m_line, S_OK) : E_POINTER; }
  HRESULT get_linepos(int32_t* position) override { return position ? (*position = m_position, S_OK) : E_POINTER; }

 private:
  int32_t m_code;
  std::u16string m_reason;
  int32_t m_line, m_position;
};

void silentError(void*, xmlErrorPtr) {}
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }
void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

class Document final : public Counted<IXMLDOMDocument2> {
 public:
  Document() : m_error(new ParseError(0, std::u16string(), 0, 0)) {}
  ~Document() override { m_error->Release(); }

  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IXMLDOMNode || iid == IID_IXMLDOMDocument || iid == IID_IXMLDOMDocument2) {
      AddRef();
      *out = static_cast<IXMLDOMDocument2*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  HRESULT get_nodeType(DOMNodeType* type) override { return type ? (*type = NODE_DOCUMENT, S_OK) : E_POINTER; }
  HRESULT get_nodeValue(VARIANT* value) override {
    if (!value) return E_POINTER;
    value->vt = VT_NULL;
    value->bstrVal = nullptr;
    return S_OK;
  }
  HRESULT get_parentNode(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT get_firstChild(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    xmlNodePtr first = m_tree && m_tree->doc ? m_tree->doc->children : nullptr;
    while (first && first->type == XML_DTD_NODE) first = first->next;
    if (!first) return S_FALSE;
    *out = new Node(m_tree, Node::kTree, first, this);
    return S_OK;
  }
  HRESULT get_nextSibling(IXMLDOMNode** out) override { return get_parentNode(out); }
  HRESULT hasChildNodes(VARIANT_BOOL* has) override {
    if (!has) return E_POINTER;
    *has = m_tree && m_tree->doc && m_tree->doc->children ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }
  HRESULT get_baseName(BSTR* out) override { return bstrOut(out, std::u16string()); }
  HRESULT get_prefix(BSTR* out) override { return bstrOut(out, std::u16string()); }
  HRESULT get_namespaceURI(BSTR* out) override { return bstrOut(out, std::u16string()); }

  HRESULT put_async(VARIANT_BOOL) override { return S_OK; }
  HRESULT put_preserveWhiteSpace(VARIANT_BOOL) override { return S_OK; }
  HRESULT put_validateOnParse(VARIANT_BOOL) override { return S_OK; }
  // External DTDs and entities are never read here, whatever is asked.
  HRESULT put_resolveExternals(VARIANT_BOOL) override { return S_OK; }
  HRESULT setProperty(BSTR, VARIANT) override { return S_OK; }

  HRESULT load(VARIANT source, VARIANT_BOOL* ok) override {
    if (!ok) return E_POINTER;
    *ok = VARIANT_FALSE;
    if (source.vt != VT_BSTR) return E_INVALIDARG;
    const std::string path = toUtf8(source.bstrVal, SysStringLen(source.bstrVal));
    m_tree.reset();
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return E_FAIL;
    ctxt->sax->serror = silentError;
    ctxt->sax->resolveEntity = refuseEntity;
    ctxt->sax->externalSubset = ignoreExternalSubset;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr doc = xmlCtxtReadFile(ctxt, path.c_str(), nullptr, options);
    const bool good = doc && ctxt->wellFormed && ctxt->nsWellFormed;
    m_error->Release();
    if (good) {
      m_error = new ParseError(0, std::u16string(), 0, 0);
      m_tree = std::make_shared<Tree>();
      m_tree->doc = doc;
      *ok = VARIANT_TRUE;
    } else {
      xmlErrorPtr e = xmlCtxtGetLastError(ctxt);
      std::u16string reason = e && e->message ? fromUtf8(reinterpret_cast<const xmlChar*>(e->message))
                                              : std::u16string(u"The document cannot be read.");
      while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r')) reason.pop_back();
      m_error = new ParseError(E_FAIL, reason, e ? e->line : 0, e ? e->int2 : 0);
      if (doc) xmlFreeDoc(doc);
    }
    xmlFreeParserCtxt(ctxt);
    return good ? S_OK : S_FALSE;
  }

  HRESULT get_parseError(IXMLDOMParseError** out) override {
    if (!out) return E_POINTER;
    m_error->AddRef();
    *out = m_error;
    return S_OK;
  }

  HRESULT get_documentElement(IXMLDOMNode** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    xmlNodePtr root = m_tree && m_tree->doc ? xmlDocGetRootElement(m_tree->doc) : nullptr;
    if (!root) return S_FALSE;
    *out = new Node(m_tree, Node::kTree, root, this);
    return S_OK;
  }

 private:
  std::shared_ptr<Tree> m_tree;
  ParseError* m_error;
};

bool installed(const GUID& clsid) {
  struct Version {
    const GUID* clsid;
    const char* name;
  };
  static const Version versions[] = {{&CLSID_FreeThreadedDOMDocument60, "6.0"},
                                     {&CLSID_FreeThreadedDOMDocument40, "4.0"},
                                     {&CLSID_FreeThreadedDOMDocument30, "3.0"}};
  const char* list = std::getenv("FORMPEN_MSXML_VERSIONS");
  for (const Version& v : versions) {
    if (!(*v.clsid == clsid)) continue;
    if (!list) return true;
    const std::string l = std::string(",") + list + ",";
    return l.find(std::string(",") + v.name + ",") != std::string::npos;
  }
  return false;
}

}  // namespace

HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t, const GUID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return static_cast<HRESULT>(0x80040110u);  // no aggregation
  if (!installed(clsid)) return REGDB_E_CLASSNOTREG;
  Document* doc = new Document;
  const HRESULT hr = doc->QueryInterface(iid, out);
  doc->Release();
  return hr;
}

HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

}  // namespace msxml
