#include <cmath>
#include <cstdlib>
#include <string>

#include "oldcommon/qltokenizer.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

bool tokSpace(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
bool tokDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool tokHex(char16_t c) { return tokDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

struct UnitText {
  const char16_t* text;
  QLValueUnitType unit;
};

const UnitText kUnits[] = {{u"em", UNIT_EM},   {u"ex", UNIT_EX},   {u"px", UNIT_PX},     {u"cm", UNIT_CM},
                           {u"mm", UNIT_MM},   {u"in", UNIT_IN},   {u"pt", UNIT_PT},     {u"pc", UNIT_PC},
                           {u"deg", UNIT_DEG}, {u"rad", UNIT_RAD}, {u"grad", UNIT_GRAD}, {u"ms", UNIT_MS},
                           {u"s", UNIT_S},     {u"hz", UNIT_HZ},   {u"khz", UNIT_KHZ},   {u"twip", UNIT_TWIP}};

QLValue plainNumber(double x) {
  if (x == std::floor(x) && x >= -2147483648.0 && x <= 2147483647.0) return QLValue(int(x));
  return QLValue(float(x), UNIT_NUMBER);
}

}  // namespace

bool QLTokenizer::isNameStartChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || c == u'_' || (c >= u'a' && c <= u'z') || (c >= 0xC0 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         c >= 0xF900;
}

bool QLTokenizer::isNameChar(char16_t c) {
  return isNameStartChar(c) || c == u'-' || c == u'.' || tokDigit(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x203F && c <= 0x2040);
}

QLTokenizer::QLTokenizer(const UnicodeString& text) {
  if (!text.isBogus()) m_source.assign(text.getBuffer(), size_t(text.length()));
}

void QLTokenizer::skipSpace() {
  while (tokSpace(cur())) ++m_pos;
}

void QLTokenizer::readNumber() {
  const char16_t* start = getPtr();
  const char16_t* end = start;
  m_number = QLUtil::parseNumber(start, &end);
  if (end != start) {
    m_pos += size_t(end - start);
    return;
  }
  // An integer part too long for the decimal reader: the whole run is still one number.
  std::string digits;
  while (tokDigit(cur())) digits.push_back(char(m_source[m_pos++]));
  if (cur() == u'.') {
    digits.push_back('.');
    ++m_pos;
    while (tokDigit(cur())) digits.push_back(char(m_source[m_pos++]));
  }
  m_number = std::strtod(digits.c_str(), nullptr);
}

int32_t QLTokenizer::nextToken() {
  if (m_pushedBack) {
    m_pushedBack = false;
    return m_kind;
  }
  skipSpace();
  m_tokenText.remove();
  m_number = 0;
  const char16_t c = cur();
  if (c == 0) return m_kind = QLTokenEnd;
  if (isNameStartChar(c)) {
    const size_t start = m_pos++;
    while (isNameChar(cur())) ++m_pos;
    m_tokenText.setTo(m_source.data() + start, int32_t(m_pos - start));
    return m_kind = QLTokenName;
  }
  if (c == 0x22 || c == 0x27) {
    const size_t close = m_source.find(c, m_pos + 1);
    const size_t nul = m_source.find(char16_t(0), m_pos + 1);
    if (close != std::u16string::npos && close < nul) {
      m_tokenText.setTo(m_source.data() + m_pos + 1, int32_t(close - m_pos - 1));
      m_pos = close + 1;
      return m_kind = QLTokenString;
    }
    ++m_pos;
    return m_kind = c;
  }
  if (tokDigit(c) || (c == u'.' && tokDigit(at(m_pos + 1)))) {
    readNumber();
    if (cur() == u'%') {
      ++m_pos;
      m_tokenText.setTo(u'%');
    } else if (isNameStartChar(cur())) {
      const size_t start = m_pos++;
      while (isNameChar(cur())) ++m_pos;
      m_tokenText.setTo(m_source.data() + start, int32_t(m_pos - start));
    }
    return m_kind = QLTokenNumber;
  }
  if (c == u'#' && tokHex(at(m_pos + 1))) {
    const char16_t* start = getPtr() + 1;
    const char16_t* end = start;
    uint32_t v = QLUtil::parseHexNum(start, &end, 0);
    const ptrdiff_t digits = end - start;
    m_pos += size_t(digits) + 1;
    if (digits < 4) v = ((v >> 8) & 0xF) * 0x110000u + ((v >> 4) & 0xF) * 0x1100u + (v & 0xF) * 0x11u;
    m_number = double(v);
    return m_kind = QLTokenColor;
  }
  ++m_pos;
  return m_kind = c;
}

QLValue QLTokenizer::nextTokenValue() {
  const int32_t kind = nextToken();
  switch (kind) {
    case QLTokenNumber: {
      if (m_tokenText.isEmpty()) return plainNumber(m_number);
      if (m_tokenText == u"%") return QLValue(float(m_number), UNIT_PERCENT);
      UnicodeString lower(m_tokenText);
      lower.toLower(icu::Locale::getRoot());
      const QLName suffix(lower);
      for (const UnitText& u : kUnits) {
        if (lower == u.text) return QLValue(float(m_number), u.unit);
      }
      (void)suffix;
      m_pos -= size_t(m_tokenText.length());
      m_tokenText.remove();
      return plainNumber(m_number);
    }
    case QLTokenName:
      return QLValue(QLName(m_tokenText));
    case QLTokenString:
      return QLValue(m_tokenText, UNIT_LITERAL);
    case QLTokenColor: {
      QLValue v = QLValue(int32_t(uint32_t(uint64_t(m_number))));
      v.setUnitType(UNIT_COLOR);
      return v;
    }
    case QLTokenEnd:
      return QLValue::NULL_VALUE;
    default: {
      QLValue v(kind);
      v.setUnitType(UNIT_CHARACTER);
      return v;
    }
  }
}

QLValue QLTokenizer::nextTokenValueSigned() {
  if (m_pushedBack) {
    QLValue v = nextTokenValue();
    if (!v.isCharacter()) return v;
    --m_pos;
  }
  skipSpace();
  const char16_t s = cur();
  if ((s == u'+' || s == u'-') &&
      (tokDigit(at(m_pos + 1)) || (at(m_pos + 1) == u'.' && tokDigit(at(m_pos + 2))))) {
    const size_t signPos = m_pos++;
    QLValue v = nextTokenValue();
    if (v.isNumeric()) {
      if (s == u'-') {
        m_number = -m_number;
        v = -v;
      }
      return v;
    }
    m_pos = signPos;
  }
  return nextTokenValue();
}

QLValue QLTokenizer::nextTokenValueExp() {
  QLValue v = nextTokenValueSigned();
  if (!v.isNumber() || (cur() != u'e' && cur() != u'E')) return v;
  const double mantissa = m_number;
  const size_t ePos = m_pos++;
  QLValue x = nextTokenValueSigned();
  if (!x.isNumeric()) {
    m_pos = ePos;
    return v;
  }
  return QLValue(float(mantissa * std::pow(10.0, m_number)), x.getUnitType());
}

QLValue QLTokenizer::nextTokenValueFunc() {
  QLValue v = nextTokenValueExp();
  UnicodeString name;
  size_t open;
  if (v.isCharacter() && v.getIntegerValue() == u'(') {
    open = m_pos - 1;
  } else if (v.isName() && cur() == u'(') {
    name = v.getStringValue();
    open = m_pos++;
  } else {
    return v;
  }
  // Nested groups are read by counting, so deep nesting needs no stack.
  size_t depth = 1;
  while (depth > 0) {
    QLValue item = nextTokenValueExp();
    if (item.isNull()) break;
    if (item.isCharacter()) {
      if (item.getIntegerValue() == u'(') ++depth;
      else if (item.getIntegerValue() == u')') --depth;
    } else if (item.isName() && cur() == u'(') {
      ++m_pos;
      ++depth;
    }
  }
  name.append(UnicodeString(m_source.data() + open, int32_t(m_pos - open)));
  return QLValue(name, UNIT_NONE);
}

UnicodeString QLTokenizer::nextSeparatedValue(char16_t separator) {
  if (m_pushedBack) {
    m_pushedBack = false;
    return m_tokenText;
  }
  skipSpace();
  m_tokenText.remove();
  m_number = 0;
  if (cur() == 0) {
    m_kind = QLTokenEnd;
    return UnicodeString();
  }
  for (;;) {
    const char16_t c = cur();
    if (c == 0x22 || c == 0x27) {
      const size_t close = m_source.find(c, m_pos + 1);
      const size_t nul = m_source.find(char16_t(0), m_pos + 1);
      const size_t stop = std::min(close, nul == std::u16string::npos ? m_source.size() : nul);
      m_tokenText.append(UnicodeString(m_source.data() + m_pos + 1, int32_t(std::min(stop, m_source.size()) - m_pos - 1)));
      m_pos = (close != std::u16string::npos && close < nul) ? close + 1 : std::min(stop, m_source.size());
    } else {
      const size_t start = m_pos;
      while (cur() != 0 && cur() != separator && !tokSpace(cur())) ++m_pos;
      m_tokenText.append(UnicodeString(m_source.data() + start, int32_t(m_pos - start)));
    }
    skipSpace();
    if (cur() == 0 || tokSpace(separator)) break;
    if (cur() == separator) {
      ++m_pos;
      skipSpace();
      break;
    }
    m_tokenText.append(u' ');
  }
  m_kind = QLTokenString;
  return m_tokenText;
}

bool QLTokenizer::skipSeparator(char16_t separator) {
  if (m_pushedBack) return false;
  skipSpace();
  if (cur() == 0 || cur() != separator) return false;
  ++m_pos;
  skipSpace();
  return true;
}

bool QLTokenizer::scanSeparator(char16_t separator) const {
  if (m_pushedBack) return false;
  size_t p = m_pos;
  while (tokSpace(at(p))) ++p;
  return at(p) != 0 && at(p) == separator;
}

namespace {

bool isValueToken(int32_t kind) {
  return kind == QLTokenNumber || kind == QLTokenName || kind == QLTokenString || kind == QLTokenColor;
}

}  // namespace

QLValue QLValue::parse(const UnicodeString& text) {
  QLTokenizer tokens(text);
  QLValue v = tokens.nextTokenValueSigned();
  if (!v.isNull() && isValueToken(tokens.getTokenKind()) && tokens.nextToken() == QLTokenEnd) return v;
  return QLValue(text, UNIT_NONE);
}

QLValue QLValue::parseNonNumeric(const UnicodeString& text) {
  QLTokenizer tokens(text);
  QLValue v = tokens.nextTokenValue();
  const int32_t kind = tokens.getTokenKind();
  if ((kind == QLTokenName || kind == QLTokenString) && tokens.nextToken() == QLTokenEnd) return v;
  return QLValue(text, UNIT_NONE);
}

}  // namespace QelCommon
