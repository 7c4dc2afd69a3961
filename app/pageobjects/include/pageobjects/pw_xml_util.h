// Value forms of the object elements: integers, switches, colours, lengths
// and texts, written through the serializer and read from element attributes
// looked up by their unqualified names.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "corelib/qxvalue.h"

namespace QXCommonNS {
class QXXmlSerializer;
class QXElement;
}  // namespace QXCommonNS

namespace pwxml {

// The attribute's value; the null value when the element has none.
QXCommonNS::QXValue Attr(QXCommonNS::QXElement* element, const char* name);
// Absent, or the empty text.
bool IsAbsent(const QXCommonNS::QXValue& v);
// The attribute's text (empty when absent).
icu::UnicodeString Text(QXCommonNS::QXElement* element, const char* name);
// The common library's parse of the text, as an integer.
int32_t ToInt(const QXCommonNS::QXValue& v);
// A present, non-empty text other than "false" is true.
bool ToSwitch(const QXCommonNS::QXValue& v);
// "none" (and absent) -> -1; else the colour's red, green and blue as a COLORREF.
int32_t ToColor(const QXCommonNS::QXValue& v);
// Reads only when present: these leave *out unchanged for an absent value.
void ReadInt(QXCommonNS::QXElement* element, const char* name, int32_t& out);

icu::UnicodeString IntText(int64_t v);
icu::UnicodeString SwitchText(bool b);
icu::UnicodeString ColorText(int32_t colorref);

void Write(QXCommonNS::QXXmlSerializer* s, const char* name, const icu::UnicodeString& value);
inline void WriteInt(QXCommonNS::QXXmlSerializer* s, const char* name, int64_t v) { Write(s, name, IntText(v)); }
inline void WriteSwitch(QXCommonNS::QXXmlSerializer* s, const char* name, bool b) { Write(s, name, SwitchText(b)); }
inline void WriteColor(QXCommonNS::QXXmlSerializer* s, const char* name, int32_t c) { Write(s, name, ColorText(c)); }

}  // namespace pwxml
