// Value forms of the object elements: integers, switches, colours, lengths
// and texts, written through the serializer and read from element attributes
// looked up by their unqualified names.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <unicode/unistr.h>

#include "corelib/qxname.h"
#include "corelib/qxvalue.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

namespace pwxml {

// The spelling of an attribute name, given as a literal: name<"x1">().
template <size_t N>
struct Spelling {
  char text[N];
  consteval Spelling(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// The name of a spelling, made once: readers that look up the same names for
// every object spare turning the text into a name each time.
template <Spelling S>
const QXCommonNS::QXName& name() {
  static const QXCommonNS::QXName made(S.text);
  return made;
}

// The attribute's value; the null value when the element has none.
QXCommonNS::QXValue Attr(QXCommonNS::QXElement* element, const char* name);
// The stored value, not copied (valid while the element's attributes stay as
// they are); the null value when the element has none.
const QXCommonNS::QXValue& Attr(QXCommonNS::QXElement* element, const QXCommonNS::QXName& name);
// Absent, or the empty text.
bool IsAbsent(const QXCommonNS::QXValue& v);
// The attribute's text (empty when absent).
icu::UnicodeString Text(QXCommonNS::QXElement* element, const char* name);
icu::UnicodeString Text(QXCommonNS::QXElement* element, const QXCommonNS::QXName& name);
// The common library's parse of the text, as an integer.
int32_t ToInt(const QXCommonNS::QXValue& v);
// Whether the text is exactly that ASCII spelling.
bool Spells(const icu::UnicodeString& text, const char* ascii);
// A present, non-empty text other than "false" is true.
bool ToSwitch(const QXCommonNS::QXValue& v);
// "none" (and absent) -> -1; else the colour's red, green and blue as a COLORREF.
int32_t ToColor(const QXCommonNS::QXValue& v);
// Reads only when present: these leave *out unchanged for an absent value.
void ReadInt(QXCommonNS::QXElement* element, const char* name, int32_t& out);
void ReadInt(QXCommonNS::QXElement* element, const QXCommonNS::QXName& name, int32_t& out);

icu::UnicodeString IntText(int64_t v);
icu::UnicodeString SwitchText(bool b);
icu::UnicodeString ColorText(int32_t colorref);

void Write(QXCommonNS::QXXmlSerializer* s, const char* name, const icu::UnicodeString& value);
inline void WriteInt(QXCommonNS::QXXmlSerializer* s, const char* name, int64_t v) { Write(s, name, IntText(v)); }
inline void WriteSwitch(QXCommonNS::QXXmlSerializer* s, const char* name, bool b) { Write(s, name, SwitchText(b)); }
inline void WriteColor(QXCommonNS::QXXmlSerializer* s, const char* name, int32_t c) { Write(s, name, ColorText(c)); }

}  // namespace pwxml
