#include "foundation/pw_xml_util.h"

#include <cstdio>

#include "corelib/qxcolor.h"
#include "corelib/qxxml.h"

using namespace QXCommonNS;

namespace pwxml {

QXValue Attr(QXElement* element, const char* name) {
  return element ? element->getAttribute(QXName(name)) : QXValue();
}

const QXValue& Attr(QXElement* element, const QXName& name) {
  const QXValue* v = element ? element->peekAttribute(name) : nullptr;
  return v ? *v : QXValue::NULL_VALUE;
}

bool IsAbsent(const QXValue& v) {
  if (v.isNull()) return true;
  const icu::UnicodeString* text = v.peekText();
  return text ? text->isEmpty() : v.getStringValue().isEmpty();
}

namespace {
// The attribute's stored value, not copied; null when absent.
const QXValue* Peek(QXElement* element, const QXName& name) {
  return element ? element->peekAttribute(name) : nullptr;
}
}  // namespace

icu::UnicodeString Text(QXElement* element, const char* name) { return Text(element, QXName(name)); }

icu::UnicodeString Text(QXElement* element, const QXName& name) {
  const QXValue* v = Peek(element, name);
  if (!v || v->isNull()) return icu::UnicodeString();
  const icu::UnicodeString* text = v->peekText();
  return text ? *text : v->getStringValue();
}

namespace {
// The text of a value, borrowed where it has one.
class TextOf {
public:
  explicit TextOf(const QXValue& v) : text_(v.peekText()) {
    if (!text_) {
      own_ = v.getStringValue();
      text_ = &own_;
    }
  }
  const icu::UnicodeString& operator*() const { return *text_; }

private:
  const icu::UnicodeString* text_;
  icu::UnicodeString own_;
};
}  // namespace

namespace {
// A plain decimal of at most nine digits without leading zeros, which the
// parser would read as that number; false for anything else.
bool plainInteger(const icu::UnicodeString& s, int32_t& out) {
  const int32_t n = s.length();
  int32_t i = n > 0 && s.charAt(0) == u'-' ? 1 : 0;
  if (n - i < 1 || n - i > 9 || (s.charAt(i) == u'0' && n - i > 1)) return false;
  int32_t v = 0;
  for (; i < n; ++i) {
    const char16_t c = s.charAt(i);
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  out = s.charAt(0) == u'-' ? -v : v;
  return true;
}
}  // namespace

int32_t ToInt(const QXValue& v) {
  if (v.isNull()) return 0;
  const TextOf borrowed(v);
  const icu::UnicodeString& text = *borrowed;
  int32_t plain = 0;
  if (plainInteger(text, plain)) return plain;
  return QXParser::parse(text).getIntegerValue();
}

bool Spells(const icu::UnicodeString& text, const char* ascii) {
  const int32_t n = text.length();
  int32_t i = 0;
  for (; i < n && ascii[i]; ++i)
    if (text.charAt(i) != static_cast<char16_t>(static_cast<unsigned char>(ascii[i]))) return false;
  return i == n && !ascii[i];
}

bool ToSwitch(const QXValue& v) {
  if (IsAbsent(v)) return false;
  return !Spells(*TextOf(v), "false");
}

int32_t ToColor(const QXValue& v) {
  if (IsAbsent(v)) return -1;
  const TextOf borrowed(v);
  const icu::UnicodeString& text = *borrowed;
  if (Spells(text, "none")) return -1;
  QXColor c(QXParser::parse(text));
  if (c.isTransparent()) return -1;
  return static_cast<int32_t>(c.getRed() | (c.getGreen() << 8) | (c.getBlue() << 16));
}

void ReadInt(QXElement* element, const char* name, int32_t& out) { ReadInt(element, QXName(name), out); }

void ReadInt(QXElement* element, const QXName& name, int32_t& out) {
  const QXValue* v = Peek(element, name);
  if (v && !IsAbsent(*v)) out = ToInt(*v);
}

icu::UnicodeString IntText(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return icu::UnicodeString(buf, -1, US_INV);
}

icu::UnicodeString SwitchText(bool b) { return icu::UnicodeString(b ? "true" : "false", -1, US_INV); }

icu::UnicodeString ColorText(int32_t colorref) {
  if (colorref == -1) return icu::UnicodeString("none", -1, US_INV);
  return QXColor::fromBGR(static_cast<uint32_t>(colorref) & 0xFFFFFFu).toString(false);
}

void Write(QXXmlSerializer* s, const char* name, const icu::UnicodeString& value) {
  s->attribute(QXName(), QXName(name), value);
}

}  // namespace pwxml
