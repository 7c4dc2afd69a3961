// Qualified names, the library's parser and serializer, and a look at an input's root element.
#pragma once

#include <istream>

#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

class QLXmlParser;
class QLXmlSerializer;

class QLXmlUtil {
 public:
  QLXmlUtil& operator=(const QLXmlUtil&) { return *this; }

  static QLName getPrefixFromQName(const QLName& qname);
  static UnicodeString getPrefixFromQNameStr(const UnicodeString& qname);
  static QLName getLocalPartFromQName(const QLName& qname);
  static UnicodeString getLocalPartFromQNameStr(const UnicodeString& qname);
  static QLName makeQName(const QLName& prefix, const QLName& localName);
  static UnicodeString makeQNameStr(const UnicodeString& prefix, const UnicodeString& localName);
  // "{uri}:local" for a namespace other than the XML and xmlns ones.
  static UnicodeString makeNSQNameStr(const UnicodeString& uri, const UnicodeString& localName);

  static QLPtr<QLXmlParser> createXmlParser();
  static QLPtr<QLXmlSerializer> createXmlSerializer();

  // A parser standing on the root element's start tag; empty when the input has no element.
  static QLPtr<QLXmlParser> getRootParser(std::istream& in);
  static QLPtr<QLXmlParser> getRootParser(const UnicodeString& uri);
  // The root element's namespace; its local name goes into localName.
  static QLName getRootName(QLName& localName, std::istream& in);
  static QLName getRootName(QLName& localName, const UnicodeString& uri);
  static QLName getXSLStylesheetNamespace(QLName& localName, std::istream& in);
  static QLName getXSLStylesheetNamespace(QLName& localName, const UnicodeString& uri);
};

// Frees the process-wide tables; nothing of the library may be used afterwards.
void cleanup();
int getLibVersion();

}  // namespace QelCommon
