// The DOM documents over libxml2: creation by version, a load and its walk into entity
// references, attributes with namespace declarations, parse errors, nothing read from outside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "msxml/msxml.h"

namespace msxml_test {

using namespace msxml;

// Owns one BSTR filled through &x.s. The length comes from SysStringLen rather than a terminator,
// and a null string reads as empty.
struct Str {
  BSTR s = nullptr;
  ~Str() { SysFreeString(s); }
  std::u16string text() const { return s ? std::u16string(s, SysStringLen(s)) : std::u16string(); }
};

// Holds one COM reference and releases it at scope end. out() hands over the bare slot without
// releasing what is there, so a Ptr is filled once. Copying one would release the same reference
// twice.
template <class T>
struct Ptr {
  T* p = nullptr;
  ~Ptr() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

std::string temp(const std::string& name, const std::string& text) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("msxml_" + std::to_string(getpid()) + "_" + name)).string();
  // The unnamed stream is closed at the end of this statement, so the file is complete before its
  // path is returned. The process id in the name keeps parallel runs apart; the caller removes the
  // file.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool load(IXMLDOMDocument2* doc, const std::string& path) {
  // Each byte becomes one UTF-16 unit, so the path has to be ASCII.
  std::u16string p(path.begin(), path.end());
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(p.c_str());
  // The result is read from this flag and not from the HRESULT; preset to false, it also covers a
  // load that never sets it.
  VARIANT_BOOL ok = VARIANT_FALSE;
  doc->load(v, &ok);
  VariantClear(&v);
  return ok == VARIANT_TRUE;
}

TEST(Msxml, VersionsFromTheEnvironment) {
  Ptr<IXMLDOMDocument2> doc;
  ASSERT_EQ(CoCreateInstance(CLSID_FreeThreadedDOMDocument40, nullptr, 7, IID_IXMLDOMDocument2,
                             reinterpret_cast<void**>(doc.out())),
            S_OK);
  EXPECT_EQ(OleRun(doc.p), S_OK);
  Ptr<IXMLDOMDocument> plain;
  EXPECT_EQ(doc->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(plain.out())), S_OK);
  void* none = nullptr;
  // With the variable unset, 4.0 can be created and 5.0 cannot.
  EXPECT_EQ(CoCreateInstance(CLSID_FreeThreadedDOMDocument50, nullptr, 7, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
  // From here to unsetenv the checks are EXPECT, not ASSERT: an early return would leave the
  // variable set, and the next test, which creates a 3.0 document, would be refused.
  setenv("FORMPEN_MSXML_VERSIONS", "6.0", 1);
  EXPECT_EQ(CoCreateInstance(CLSID_FreeThreadedDOMDocument30, nullptr, 7, IID_IUnknown, &none), REGDB_E_CLASSNOTREG);
  Ptr<IUnknown> six;
  EXPECT_EQ(CoCreateInstance(CLSID_FreeThreadedDOMDocument60, nullptr, 7, IID_IUnknown, reinterpret_cast<void**>(six.out())), S_OK);
  unsetenv("FORMPEN_MSXML_VERSIONS");
}

TEST(Msxml, WalkAttributesAndErrors) {
  Ptr<IXMLDOMDocument2> doc;
  ASSERT_EQ(CoCreateInstance(CLSID_FreeThreadedDOMDocument30, nullptr, 7, IID_IXMLDOMDocument2,
                             reinterpret_cast<void**>(doc.out())),
            S_OK);
  // The external entity s points at this file. Were it read, the last reference in the walk below
  // would show content.
  const std::string secret = temp("secret.txt", "SECRET");
  const std::string path = temp("walk.xml", "<!DOCTYPE a [<!ENTITY e 'in<b/>e'><!ENTITY s SYSTEM 'file://" + secret +
                                                "'>]><a xmlns='urn:d' xmlns:p='urn:p' p:k='v'>x&e;y&s;</a>");
  ASSERT_TRUE(load(doc.p, path));
  Ptr<IXMLDOMNode> a;
  ASSERT_EQ(doc->get_documentElement(a.out()), S_OK);
  Str name, uri;
  a->get_baseName(&name.s);
  a->get_namespaceURI(&uri.s);
  EXPECT_EQ(name.text(), u"a");
  EXPECT_EQ(uri.text(), u"urn:d");
  Ptr<IXMLDOMNamedNodeMap> attrs;
  ASSERT_EQ(a->get_attributes(attrs.out()), S_OK);
  int32_t n = 0;
  attrs->get_length(&n);
  // Two namespace declarations and p:k: declarations count as attributes here.
  EXPECT_EQ(n, 3);
  std::u16string seen;
  IXMLDOMNode* at = nullptr;
  while (attrs->nextNode(&at) == S_OK) {
    Str b, p, u;
    at->get_baseName(&b.s);
    at->get_prefix(&p.s);
    at->get_namespaceURI(&u.s);
    VARIANT v;
    at->get_nodeValue(&v);
    seen += p.text() + u":" + b.text() + u"{" + u.text() + u"}=" + std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) + u";";
    VariantClear(&v);
    at->Release();
  }
  EXPECT_EQ(seen, u":xmlns{http://www.w3.org/2000/xmlns/}=urn:d;xmlns:p{http://www.w3.org/2000/xmlns/}=urn:p;p:k{urn:p}=v;");
  // x, the entity reference (its content: the text in, the element b, the text e), y, and the
  // external entity's reference, which holds nothing: the file is not read.
  std::u16string walk;
  IXMLDOMNode* c = nullptr;
  a->get_firstChild(&c);
  while (c) {
    DOMNodeType t;
    c->get_nodeType(&t);
    // One digit per node type: 1 element, 3 text, 5 entity reference. Types found inside a
    // reference are put in brackets.
    walk += char16_t(u'0' + t);
    if (t == NODE_ENTITY_REFERENCE) {
      IXMLDOMNode* inner = nullptr;
      c->get_firstChild(&inner);
      while (inner) {
        DOMNodeType it;
        inner->get_nodeType(&it);
        walk += u"[" + std::u16string(1, char16_t(u'0' + it)) + u"]";
        IXMLDOMNode* parent = nullptr;
        inner->get_parentNode(&parent);
        EXPECT_EQ(parent, c);  // the reference, not the entity
        if (parent) parent->Release();
        // The sibling has to be fetched before the current node is released.
        IXMLDOMNode* next = nullptr;
        inner->get_nextSibling(&next);
        inner->Release();
        inner = next;
      }
    }
    IXMLDOMNode* next = nullptr;
    c->get_nextSibling(&next);
    c->Release();
    c = next;
  }
  EXPECT_EQ(walk, u"35[3][1][3]35");

  const std::string bad = temp("bad.xml", "<a>\n<b></a>");
  EXPECT_FALSE(load(doc.p, bad));
  Ptr<IXMLDOMParseError> err;
  doc->get_parseError(err.out());
  Str reason;
  err->get_reason(&reason.s);
  int32_t line = 0;
  err->get_line(&line);
  EXPECT_FALSE(reason.text().empty());
  EXPECT_EQ(line, 2);
  std::filesystem::remove(secret);
  std::filesystem::remove(path);
  std::filesystem::remove(bad);
}

}  // namespace msxml_test
