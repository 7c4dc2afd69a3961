// Qualified names, the library's factories and a look at an input's root element.
#include <unicode/uclean.h>

#include "oldcommon/qllang.h"
#include "oldcommon/qlmemstream.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlutil.h"
#include "oldcommon/qlvocabulary.h"
#include "oldcommon/qlxmlparser.h"
#include "oldcommon/qlxmlserializer.h"
#include "oldcommon/qlxmlutil.h"
#include "xml_names.h"

namespace QelCommon {

// The name is cut at its first colon, so "a:b:c" gives "a". A name without a colon and one that
// starts with a colon both give an empty name, as the test is for a colon at 0 or below.
QLName QLXmlUtil::getPrefixFromQName(const QLName& qname) {
  const UnicodeString& text = qname.toString();
  const int32_t colon = text.indexOf(u':');
  if (colon <= 0) return QLName();
  return QLName(UnicodeString(text, 0, colon));
}

UnicodeString QLXmlUtil::getPrefixFromQNameStr(const UnicodeString& qname) {
  const int32_t colon = qname.indexOf(u':');
  return colon >= 1 ? UnicodeString(qname, 0, colon) : UnicodeString();
}

// Everything after the first colon is the local part: "a:b:c" gives "b:c" and "a:" gives an empty
// name. Unlike the prefix, a leading colon counts here, so ":b" gives "b".
QLName QLXmlUtil::getLocalPartFromQName(const QLName& qname) {
  const UnicodeString& text = qname.toString();
  const int32_t colon = text.indexOf(u':');
  if (colon < 0) return qname;
  return QLName(UnicodeString(text, colon + 1));
}

UnicodeString QLXmlUtil::getLocalPartFromQNameStr(const UnicodeString& qname) {
  const int32_t colon = qname.indexOf(u':');
  return colon < 0 ? qname : UnicodeString(qname, colon + 1);
}

QLName QLXmlUtil::makeQName(const QLName& prefix, const QLName& localName) {
  if (prefix.isEmpty()) return localName;
  UnicodeString text(prefix.toString());
  text.append(u':').append(localName.toString());
  return QLName(text);
}

UnicodeString QLXmlUtil::makeQNameStr(const UnicodeString& prefix, const UnicodeString& localName) {
  if (prefix.isEmpty()) return localName;
  UnicodeString text(prefix);
  return text.append(u':').append(localName);
}

// Gives a readable form that needs no prefix mapping: the URI "urn:x" and the name "b" make
// "{urn:x}:b". The two namespaces with fixed prefixes are written with those prefixes instead.
UnicodeString QLXmlUtil::makeNSQNameStr(const UnicodeString& uri, const UnicodeString& localName) {
  const xmlnames::Names& n = xmlnames::get();
  if (uri.isEmpty()) return localName;
  if (uri == n.xmlUri.toString()) return UnicodeString(u"xml:").append(localName);
  if (uri == n.xmlnsUri.toString()) {
    // The default namespace declaration is the attribute "xmlns" itself, so it gets no prefix;
    // without this test it would come out as "xmlns:xmlns".
    if (localName == n.xmlns.toString()) return localName;
    return UnicodeString(u"xmlns:").append(localName);
  }
  UnicodeString text(u"{");
  return text.append(uri).append(u"}:").append(localName);
}

QLPtr<QLXmlParser> QLXmlUtil::createXmlParser() { return QLPtr<QLXmlParser>(createXmlParserImpl()); }

QLPtr<QLXmlSerializer> QLXmlUtil::createXmlSerializer() {
  return QLPtr<QLXmlSerializer>(createXmlSerializerImpl());
}

namespace {

// Takes a second QLPtr on a parser that the caller still holds through its own, so the reference
// count has to live in the parser object.
QLPtr<QLXmlParser> rootParserOf(QLXmlParser* p) {
  QLPtr<QLXmlParser> parser(p);
  // Returning at the first START_TAG leaves the parser standing on the root element, which is why
  // callers can ask it for name and attributes at once. Input that ends without an element gives a
  // null pointer.
  while (parser->next() != QLXmlParser::END_DOCUMENT) {
    if (parser->getEventType() == QLXmlParser::START_TAG) return parser;
  }
  return QLPtr<QLXmlParser>();
}

// The features have to be set before the input, so callers take the parser from here and then call
// setInput.
QLPtr<QLXmlParser> peekingParser() {
  QLPtr<QLXmlParser> p = QLXmlUtil::createXmlParser();
  p->setFeature(QLXmlParser::IGNORE_EXTERNAL_DTD, true);
  p->setFeature(QLXmlParser::EXPAND_UNDEFINED_ENTITY_EMPTY, true);
  p->setFeature(QLXmlParser::ALLOW_UNDECLARED_ATTRIBUTE_PREFIX, true);
  p->setFeature(QLXmlParser::IGNORE_UNSUPPORTED_ENCODING, true);
  return p;
}

// The URI's data in a memory stream that can be read twice.
template <class Fn>
QLName withUriStream(const UnicodeString& uri, Fn fn) {
  QLUri u(uri, QLUri::URISTR_AUTO);
  // The memory stream lives until this function returns. The callback must therefore finish
  // reading inside the call and return a value that doesn't refer to the stream.
  QLMemStream mem(u.getStream(), 8192, true);
  return fn(static_cast<std::istream&>(mem));
}

}  // namespace

QLPtr<QLXmlParser> QLXmlUtil::getRootParser(std::istream& in) {
  QLPtr<QLXmlParser> p = peekingParser();
  p->setInput(in, UnicodeString(), UnicodeString());
  return rootParserOf(p.get());
}

QLPtr<QLXmlParser> QLXmlUtil::getRootParser(const UnicodeString& uri) {
  if (uri.isEmpty()) return QLPtr<QLXmlParser>();
  QLPtr<QLXmlParser> p = peekingParser();
  p->setInput(uri, UnicodeString(), UnicodeString());
  return rootParserOf(p.get());
}

// Returns the root's namespace and hands its local name back through localName. Without a root
// both are empty, so a caller's earlier localName doesn't survive.
QLName QLXmlUtil::getRootName(QLName& localName, std::istream& in) {
  QLPtr<QLXmlParser> p = getRootParser(in);
  if (!p) {
    localName = QLName();
    return QLName();
  }
  localName = p->getName();
  return p->getNamespace();
}

QLName QLXmlUtil::getRootName(QLName& localName, const UnicodeString& uri) {
  QLPtr<QLXmlParser> p = getRootParser(uri);
  if (!p) {
    localName = QLName();
    return QLName();
  }
  localName = p->getName();
  return p->getNamespace();
}

// Usually this is just the root's namespace. A root element in the FO namespace that carries a
// version attribute in the XSLT namespace is reported as XSLT, while localName stays "root".
QLName QLXmlUtil::getXSLStylesheetNamespace(QLName& localName, std::istream& in) {
  QLName result = getRootName(localName, in);
  const xmlnames::Names& n = xmlnames::get();
  if (result == n.foUri && localName == n.root) {
    // The first look has consumed the stream and may have left it in a failed state, in which
    // seekg does nothing, so the state is cleared first. The second look starts at offset 0, so
    // the stream must be seekable and its document must begin there.
    in.clear();
    in.seekg(0);
    QLPtr<QLXmlParser> p = getRootParser(in);
    if (p) {
      for (int32_t i = p->getAttributeCount() - 1; i >= 0; --i) {
        // Both parts must match: a plain version attribute without a namespace leaves the result
        // as FO.
        if (p->getAttributeName(i) == n.version && p->getAttributeNamespace(i) == n.xsltUri) {
          result = n.xsltUri;
          break;
        }
      }
    }
  }
  return result;
}

QLName QLXmlUtil::getXSLStylesheetNamespace(QLName& localName, const UnicodeString& uri) {
  return withUriStream(uri, [&](std::istream& in) { return getXSLStylesheetNamespace(localName, in); });
}

void cleanup() {
  QLNameTable::cleanup();
  QLUtil::cleanup();
  QLLang::cleanup();
  MathMLName::cleanup();
  SVGName::cleanup();
  // ICU wants its objects released before u_cleanup, so it comes after the library's own tables
  // are dropped.
  u_cleanup();
}

int getLibVersion() { return 402; }

}  // namespace QelCommon
