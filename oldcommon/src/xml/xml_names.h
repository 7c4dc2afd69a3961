// Names the document model and the serializer compare with, interned once.
#pragma once

#include "oldcommon/qlname.h"

namespace QelCommon::xmlnames {

struct Names {
  QLName xml{UnicodeString(u"xml")};
  QLName xmlns{UnicodeString(u"xmlns")};
  QLName xmlUri{UnicodeString(u"http://www.w3.org/XML/1998/namespace")};
  QLName xmlnsUri{UnicodeString(u"http://www.w3.org/2000/xmlns/")};
  QLName text{UnicodeString(u"#text")};
  QLName document{UnicodeString(u"#document")};
  QLName fragment{UnicodeString(u"#document-fragment")};
  QLName foUri{UnicodeString(u"http://www.w3.org/1999/XSL/Format")};
  QLName xsltUri{UnicodeString(u"http://www.w3.org/1999/XSL/Transform")};
  QLName root{UnicodeString(u"root")};
  QLName version{UnicodeString(u"version")};
  QLName shiftJis{UnicodeString(u"SHIFT_JIS")};
  QLName utf8{UnicodeString(u"UTF-8")};
};

// Built-in names keep their numbers whatever becomes of the shared table, so they are looked up
// once; a name added at run time is numbered anew when the table is made again, so it is
// interned at every use.
inline const Names& get() {
  static const Names names;
  return names;
}

inline QLName star() { return QLName(UnicodeString(u"*")); }
inline QLName svgUri() { return QLName(UnicodeString(u"http://www.w3.org/2000/svg")); }

}  // namespace QelCommon::xmlnames
