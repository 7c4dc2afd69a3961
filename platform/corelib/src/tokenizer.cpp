// The value tokenizer and parser.
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include <unicode/locid.h>

#include "corelib/qxvalue.h"
#include "char_values.h"

namespace QXCommonNS {

namespace {

using chars::isWhite;
bool isDigit(UChar c) { return c >= '0' && c <= '9'; }
bool isNameStart(UChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0x2FF) ||
         (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFFFD);
}
bool isNameChar(UChar c) {
  return isNameStart(c) || c == '-' || c == '.' || isDigit(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) ||
         c == 0x203F || c == 0x2040;
}
using chars::hexVal;

// Known unit suffixes (lower case), longest first where one is a prefix.
int32_t unitOfSuffix(const UnicodeString& suffix) {
  UnicodeString s(suffix);
  s.toLower(icu::Locale::getRoot());
  static const struct {
    const char16_t* text;
    int32_t unit;
  } kUnits[] = {{u"em", QXUnitEm},   {u"ex", QXUnitEx},     {u"px", QXUnitPx},     {u"cm", QXUnitCm},
                {u"mm", QXUnitMm},   {u"in", QXUnitIn},     {u"pt", QXUnitPt},     {u"pc", QXUnitPc},
                {u"deg", QXUnitDeg}, {u"rad", QXUnitRad},   {u"grad", QXUnitGrad}, {u"ms", QXUnitMs},
                {u"s", QXUnitS},     {u"hz", QXUnitHz},     {u"khz", QXUnitKHz},   {u"twip", QXUnitTwip},
                {u"tw", QXUnitTwip}};
  for (const auto& u : kUnits)
    if (s == u.text) return u.unit;
  return -1;
}

// Text of a number (digits, ".", exponent) as a double, locale-independent.
double toDouble(const UnicodeString& src, int32_t start, int32_t end) {
  std::string ascii;
  ascii.reserve(static_cast<size_t>(end - start));
  for (int32_t i = start; i < end; ++i) ascii.push_back(static_cast<char>(src.charAt(i)));
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double.
    bool tiny = ascii.find("e-") != std::string::npos || ascii.find("E-") != std::string::npos;
    return tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return v;
}

}  // namespace

QXTokenizer::QXTokenizer(const UnicodeString& text, int32_t type) : src_(text), type_(type) {
  if (src_.isBogus()) src_.remove();
}

void QXTokenizer::skipWhite() {
  while (pos_ < src_.length() && isWhite(src_.charAt(pos_))) ++pos_;
}

bool QXTokenizer::atEnd() const {
  int32_t p = pos_;
  while (p < src_.length() && isWhite(src_.charAt(p))) ++p;
  return p >= src_.length();
}

int32_t QXTokenizer::nextToken() {
  if (pushedBack_) {
    pushedBack_ = false;
    return tokenType_;
  }
  tokenText_.remove();
  tokenNumber_ = 0;
  skipWhite();
  const int32_t n = src_.length();
  if (pos_ >= n) return tokenType_ = QXTokenEnd;
  UChar c = src_.charAt(pos_);
  if (isNameStart(c)) {
    int32_t s = pos_;
    while (pos_ < n && isNameChar(src_.charAt(pos_))) ++pos_;
    tokenText_ = src_.tempSubString(s, pos_ - s);
    return tokenType_ = QXTokenIdentifier;
  }
  if (c == '"' || c == '\'') {
    int32_t close = src_.indexOf(c, pos_ + 1);
    if (close >= 0) {
      tokenText_ = src_.tempSubString(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return tokenType_ = QXTokenString;
    }
    ++pos_;
    return tokenType_ = c;
  }
  if (isDigit(c) || (c == '.' && isDigit(at(pos_ + 1)))) {
    int32_t s = pos_;
    while (pos_ < n && isDigit(src_.charAt(pos_))) ++pos_;
    if (pos_ < n && src_.charAt(pos_) == '.' && isDigit(at(pos_ + 1))) {
      ++pos_;
      while (pos_ < n && isDigit(src_.charAt(pos_))) ++pos_;
    } else if (pos_ < n && src_.charAt(pos_) == '.' && !isNameStart(at(pos_ + 1))) {
      ++pos_;  // "5." reads as 5
    }
    int32_t e = pos_;
    if ((at(e) == 'e' || at(e) == 'E')) {
      int32_t q = e + 1;
      if (at(q) == '+' || at(q) == '-') ++q;
      if (isDigit(at(q))) {
        while (isDigit(at(q))) ++q;
        pos_ = q;
      }
    }
    tokenNumber_ = toDouble(src_, s, pos_);
    // Remember whether the text was a plain integer.
    isIntegerText_ = true;
    for (int32_t i = s; i < pos_; ++i)
      if (!isDigit(src_.charAt(i))) isIntegerText_ = false;
    if (pos_ < n && src_.charAt(pos_) == '%') {
      ++pos_;
      tokenText_ = u"%";
    } else if (pos_ < n && isNameStart(src_.charAt(pos_))) {
      int32_t us = pos_;
      while (pos_ < n && isNameChar(src_.charAt(pos_)) && src_.charAt(pos_) != '.') ++pos_;
      tokenText_ = src_.tempSubString(us, pos_ - us);
    }
    return tokenType_ = QXTokenNumber;
  }
  if (c == '#' && hexVal(at(pos_ + 1)) >= 0) {
    int32_t s = ++pos_;
    uint64_t v = 0;
    while (pos_ < n && hexVal(src_.charAt(pos_)) >= 0) {
      v = (v << 4 | static_cast<uint64_t>(hexVal(src_.charAt(pos_)))) & 0xFFFFFFFFull;
      ++pos_;
    }
    if (pos_ - s <= 3) {
      uint64_t r = (v >> 8) & 0xF, g = (v >> 4) & 0xF, b = v & 0xF;
      v = r * 0x110000 + g * 0x1100 + b * 0x11;
    }
    tokenNumber_ = static_cast<double>(v & 0xFFFFFF);
    colorDigits_ = pos_ - s;
    return tokenType_ = QXTokenColor;
  }
  ++pos_;
  return tokenType_ = c;
}

QXValue QXTokenizer::nextTokenValue() {
  int32_t kind = nextToken();
  switch (kind) {
    case QXTokenEnd: return QXValue();
    case QXTokenNumber: {
      if (tokenText_.isEmpty()) {
        if (isIntegerText_ && tokenNumber_ <= 2147483647.0) return QXValue(static_cast<int32_t>(tokenNumber_));
        return QXValue(tokenNumber_, QXUnitNumber);
      }
      if (tokenText_ == u"%") return QXValue(tokenNumber_, QXUnitPercent);
      int32_t unit = unitOfSuffix(tokenText_);
      if (unit >= 0) return QXValue(tokenNumber_, unit);
      // An unknown suffix is read again as the next token.
      pos_ -= tokenText_.length();
      tokenText_.remove();
      if (isIntegerText_ && tokenNumber_ <= 2147483647.0) return QXValue(static_cast<int32_t>(tokenNumber_));
      return QXValue(tokenNumber_, QXUnitNumber);
    }
    case QXTokenIdentifier: return QXValue(QXName(tokenText_));
    case QXTokenString: return QXValue(tokenText_, QXUnitLiteral);
    case QXTokenColor: return QXValue(QXColor(static_cast<unsigned int>(tokenNumber_)));
    default: return QXValue::makeCharacter(kind);
  }
}

QXValue QXTokenizer::nextTokenValueSigned() {
  if (pushedBack_) return nextTokenValue();
  skipWhite();
  UChar c = at(pos_);
  if ((c == '+' || c == '-') && (isDigit(at(pos_ + 1)) || (at(pos_ + 1) == '.' && isDigit(at(pos_ + 2))))) {
    ++pos_;
    bool wasInteger;
    QXValue v = nextTokenValue();
    wasInteger = v.isInteger();
    if (c == '-' && !wasInteger && isIntegerText_ && tokenText_.isEmpty() && tokenNumber_ == 2147483648.0) {
      tokenNumber_ = -tokenNumber_;
      return QXValue(std::numeric_limits<int32_t>::min());
    }
    if (c == '-') {
      tokenNumber_ = -tokenNumber_;
      if (wasInteger) {
        v = -v;
      } else {
        v = QXValue(-v.getRealValue(v.getUnitType()), v.getUnitType());
      }
    }
    return v;
  }
  // "-2147483648" is handled above through the integer negation; a bare sign is a character.
  return nextTokenValue();
}

QXValue QXTokenizer::nextTokenValueExp() { return nextTokenValueSigned(); }

UnicodeString QXTokenizer::nextSeparatedValue(UChar separator) {
  if (pushedBack_) {
    pushedBack_ = false;
    return tokenText_;
  }
  skipWhite();
  tokenText_.remove();
  tokenNumber_ = 0;
  const int32_t n = src_.length();
  if (pos_ >= n) {
    tokenType_ = QXTokenEnd;
    return UnicodeString();
  }
  const bool whiteSep = isWhite(separator);
  for (;;) {
    UChar c = src_.charAt(pos_);
    if (c == '"' || c == '\'') {
      int32_t close = src_.indexOf(c, pos_ + 1);
      if (close >= 0) {
        tokenText_.append(src_, pos_ + 1, close - pos_ - 1);
        pos_ = close + 1;
      } else {
        tokenText_.append(src_, pos_ + 1, n - pos_ - 1);
        pos_ = n;
      }
    } else {
      int32_t s = pos_;
      while (pos_ < n && src_.charAt(pos_) != separator && !isWhite(src_.charAt(pos_))) ++pos_;
      tokenText_.append(src_, s, pos_ - s);
    }
    skipWhite();
    if (pos_ >= n || whiteSep) break;
    if (src_.charAt(pos_) == separator) {
      ++pos_;
      skipWhite();
      break;
    }
    tokenText_.append(u' ');
  }
  tokenType_ = QXTokenString;
  return tokenText_;
}

bool QXTokenizer::skipSeparator(UChar separator) {
  if (pushedBack_) return false;
  skipWhite();
  if (at(pos_) == separator && pos_ < src_.length()) {
    ++pos_;
    skipWhite();
    return true;
  }
  return false;
}

bool QXTokenizer::scanSeparator(UChar separator) const {
  if (pushedBack_) return false;
  int32_t p = pos_;
  while (p < src_.length() && isWhite(src_.charAt(p))) ++p;
  return p < src_.length() && src_.charAt(p) == separator;
}

// Loaders read the same short texts again and again ("1mm", "0.25pt", colours): their values,
// which depend on nothing else, are kept per thread; bounded. Compound values are never kept,
// their maps being shared by copies.
QXValue QXParser::parse(const UnicodeString& text, int32_t tokenizerType) {
  constexpr int32_t kShortText = 16;
  constexpr size_t kMostKept = 1024;
  if (text.isBogus() || text.length() > kShortText) return parseText(text, tokenizerType);
  struct Key {
    UnicodeString text;
    int32_t type;
    bool operator==(const Key& o) const { return type == o.type && text == o.text; }
  };
  struct Hash {
    size_t operator()(const Key& k) const { return static_cast<size_t>(k.text.hashCode()) * 31u + static_cast<size_t>(k.type); }
  };
  static thread_local std::unordered_map<Key, QXValue, Hash> kept;
  Key key{text, tokenizerType};
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  QXValue v = parseText(text, tokenizerType);
  if (!v.isCompound()) {
    if (kept.size() >= kMostKept) kept.clear();
    kept.emplace(std::move(key), v);
  }
  return v;
}

QXValue QXParser::parseText(const UnicodeString& text, int32_t tokenizerType) {
  if (text.isBogus() || text.isEmpty()) return QXValue(UnicodeString());
  QXTokenizer t(text, tokenizerType);
  QXValue v = t.nextTokenValueSigned();
  int32_t kind = t.getTokenType();
  if (t.atEnd()) {
    if (kind == QXTokenizer::QXTokenNumber) return v;
    if (kind == QXTokenizer::QXTokenColor) {
      // Only the CSS forms "#rgb" and "#rrggbb" are colours.
      if (t.colorDigits_ == 3 || t.colorDigits_ == 6) return v;
      return QXValue(text);
    }
    if (kind == QXTokenizer::QXTokenIdentifier) {
      if (v.getNameValue() == QXN_transparent) return QXValue(QXColor::getTransparent());
      return v;
    }
    if (kind == QXTokenizer::QXTokenString) return v;
  }
  if (kind == QXTokenizer::QXTokenIdentifier) {
    QXColor c;
    UnicodeString trimmed(text);
    trimmed.trim();
    if (trimmed.startsWith(u"rgb") && QXColor::fromString(trimmed, c)) return QXValue(c);
  }
  return QXValue(text);
}

}  // namespace QXCommonNS
