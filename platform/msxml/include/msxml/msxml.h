// The XML DOM documents of the platform, as the older common library reaches them: class and
// interface identifiers, the creation and run calls, the document, node, attribute map and parse
// error interfaces, and the string and variant types they pass. Backed by libxml2's tree, which
// reads nothing from the network and no external DTD or entity.
#pragma once

#include <cstdint>

namespace msxml {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
};
bool operator==(const GUID& a, const GUID& b);

// Class contexts: in-process server, in-process handler, local server.
constexpr uint32_t CLSCTX_INPROC_SERVER = 1, CLSCTX_INPROC_HANDLER = 2, CLSCTX_LOCAL_SERVER = 4;

// A length-prefixed UTF-16 string; null is the empty string.
using BSTR = char16_t*;
BSTR SysAllocString(const char16_t* text);
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR s);
uint32_t SysStringLen(BSTR s);

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1, VARIANT_FALSE = 0;

enum VARTYPE : uint16_t { VT_EMPTY = 0, VT_NULL = 1, VT_I4 = 3, VT_BSTR = 8, VT_BOOL = 11 };

struct VARIANT {
  uint16_t vt;
  union {
    int32_t lVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
  };
};
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12,
};

class IXMLDOMNamedNodeMap;

class IXMLDOMNode : public IUnknown {
 public:
  virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
  // A variant string for text, CDATA, comments, processing instructions (their data) and
  // attributes; VT_NULL for the others.
  virtual HRESULT get_nodeValue(VARIANT* value) = 0;
  virtual HRESULT get_parentNode(IXMLDOMNode** node) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** node) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** node) = 0;
  virtual HRESULT hasChildNodes(VARIANT_BOOL* has) = 0;
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** map) = 0;
  virtual HRESULT get_baseName(BSTR* name) = 0;
  virtual HRESULT get_prefix(BSTR* prefix) = 0;
  virtual HRESULT get_namespaceURI(BSTR* uri) = 0;
};

class IXMLDOMAttribute : public IXMLDOMNode {
 public:
  virtual HRESULT get_value(VARIANT* value) = 0;
};

// The attributes of an element, namespace declarations included.
class IXMLDOMNamedNodeMap : public IUnknown {
 public:
  virtual HRESULT get_length(int32_t* length) = 0;
  virtual HRESULT reset() = 0;
  // S_FALSE and null after the last attribute.
  virtual HRESULT nextNode(IXMLDOMNode** node) = 0;
};

class IXMLDOMParseError : public IUnknown {
 public:
  virtual HRESULT get_errorCode(int32_t* code) = 0;
  virtual HRESULT get_reason(BSTR* reason) = 0;
  virtual HRESULT get_line(int32_t* line) = 0;
  virtual HRESULT get_linepos(int32_t* position) = 0;
};

class IXMLDOMDocument : public IXMLDOMNode {
 public:
  virtual HRESULT put_async(VARIANT_BOOL async) = 0;
  virtual HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL validate) = 0;
  virtual HRESULT put_resolveExternals(VARIANT_BOOL resolve) = 0;
  // A file path or a file URI (no network); success in *ok, the reasons in parseError.
  virtual HRESULT load(VARIANT source, VARIANT_BOOL* ok) = 0;
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  virtual HRESULT get_documentElement(IXMLDOMNode** element) = 0;
};

class IXMLDOMDocument2 : public IXMLDOMDocument {
 public:
  virtual HRESULT setProperty(BSTR name, VARIANT value) = 0;
};

extern const GUID IID_IUnknown, IID_IXMLDOMNode, IID_IXMLDOMAttribute, IID_IXMLDOMDocument, IID_IXMLDOMDocument2;
extern const GUID CLSID_FreeThreadedDOMDocument60, CLSID_FreeThreadedDOMDocument50,
    CLSID_FreeThreadedDOMDocument40, CLSID_FreeThreadedDOMDocument30;
extern const GUID CLSID_XSLTemplate60, CLSID_XSLTemplate50, CLSID_XSLTemplate40, CLSID_XSLTemplate30;

// Makes a document of one of the installed versions. Installed are 6.0, 4.0 and 3.0, or the
// versions listed in the environment variable FORMPEN_MSXML_VERSIONS ("6.0,3.0"; empty: none), so
// that tests can take versions away.
HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t context, const GUID& iid, void** out);
HRESULT OleRun(IUnknown* object);

}  // namespace msxml
