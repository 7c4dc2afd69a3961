// Typed property values, lengths and the value parser.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxname.h"

namespace QXCommonNS {

using icu::UnicodeString;

// Unit of a value (5 bits). Absolute lengths convert through their factors.
enum QXUnitType : int32_t {
  QXUnitNone = 0,       // no unit: null, strings of unknown kind, maps
  QXUnitNumber = 1,     // plain number
  QXUnitPercent = 2,    // "%"
  QXUnitEm = 3,         // "em"
  QXUnitEx = 4,         // "ex"
  QXUnitPx = 5,         // "px"
  QXUnitCm = 6,         // "cm"
  QXUnitMm = 7,         // "mm"
  QXUnitIn = 8,         // "in"
  QXUnitPt = 9,         // "pt"
  QXUnitPc = 10,        // "pc"
  QXUnitDeg = 13,       // "deg"
  QXUnitRad = 14,       // "rad"
  QXUnitGrad = 15,      // "grad"
  QXUnitMs = 16,        // "ms"
  QXUnitS = 17,         // "s"
  QXUnitHz = 18,        // "Hz"
  QXUnitKHz = 19,       // "kHz"
  QXUnitCharacter = 20, // an integer holding a character code
  QXUnitLiteral = 21,   // a string that was written quoted
  QXUnitUri = 22,       // a string that is a URI
  QXUnitName = 23,      // name values
  QXUnitColor = 24,     // colour values
  QXUnitTwip = 29,      // "twip" (1/20 point)
};

enum QXValueType : int32_t {
  QXValueTypeNull = 0,
  QXValueTypeInteger = 1,
  QXValueTypeReal = 2,
  QXValueTypeName = 3,
  QXValueTypeString = 4,
  QXValueTypeCompound = 7,
};

class QXValue;
class QXNamedValueMap;

// A length: one float in points. NaN stands for "auto".
class QXLength {
public:
  QXLength() = default;
  QXLength(float points) : points_(points) {}
  // value in a unit; a unit without a conversion factor gives auto.
  QXLength(double value, int32_t unit);
  // The value's length (numbers in absolute units, a bare number as points).
  explicit QXLength(const QXValue& value);

  operator float() const { return points_; }
  float getPoints() const { return points_; }
  // The length in a unit; NaN for a unit without a factor.
  double getRealValue(int32_t unit) const;
  bool isAuto() const { return points_ != points_; }
  bool isZero() const { return points_ == 0; }
  // Strict tolerance tests in points.
  bool isAlmostZero(float eps = 0.001f) const;
  bool isAlmostEqual(const QXLength& other, float eps = 0.001f) const;

  // Points per unit; 0 for a unit without a factor.
  static double getUnitFactor(int32_t unit);
  static bool isAbsoluteUnit(int32_t unit) { return getUnitFactor(unit) != 0; }

  QXLength operator-() const { return QXLength(-points_); }
  QXLength operator+(const QXLength& o) const { return QXLength(points_ + o.points_); }
  QXLength operator-(const QXLength& o) const { return QXLength(points_ - o.points_); }
  QXLength operator+(float v) const { return QXLength(points_ + v); }
  QXLength operator-(float v) const { return QXLength(points_ - v); }
  QXLength operator*(float v) const { return QXLength(points_ * v); }
  QXLength operator/(float v) const { return QXLength(points_ / v); }
  QXLength operator+(double v) const { return QXLength(static_cast<float>(points_ + v)); }
  QXLength operator-(double v) const { return QXLength(static_cast<float>(points_ - v)); }
  QXLength operator*(double v) const { return QXLength(static_cast<float>(points_ * v)); }
  QXLength operator/(double v) const { return QXLength(static_cast<float>(points_ / v)); }
  QXLength operator*(int v) const { return QXLength(points_ * v); }
  QXLength operator/(int v) const { return QXLength(points_ / v); }
  QXLength& operator+=(const QXLength& o) { points_ += o.points_; return *this; }
  QXLength& operator-=(const QXLength& o) { points_ -= o.points_; return *this; }
  QXLength& operator*=(float v) { points_ *= v; return *this; }
  QXLength& operator/=(float v) { points_ /= v; return *this; }

private:
  float points_ = 0;
};

// A typed value: null, integer, real with a unit, name, string with a kind,
// or a map of named values. Copies share immutable payloads.
class QXValue {
public:
  static const QXValue NULL_VALUE;

  QXValue() = default;
  QXValue(int32_t v);
  QXValue(bool v);
  QXValue(double v, int32_t unit = QXUnitNumber);
  QXValue(float v, int32_t unit = QXUnitNumber) : QXValue(static_cast<double>(v), unit) {}
  // A real in points.
  QXValue(const QXLength& length);
  // A colour (integer with unit colour).
  QXValue(const QXColor& color);
  QXValue(const QXName& name);
  QXValue(QXNameEnum name) : QXValue(QXName(name)) {}
  // A string of the given kind (QXUnitNone: unknown, QXUnitLiteral, QXUnitUri).
  QXValue(const UnicodeString& text, int32_t unit = QXUnitNone);
  // UTF-8 text as a string value.
  QXValue(const char* text, int32_t unit = QXUnitNone);
  explicit QXValue(const QXNamedValueMap& map);

  QXValue(const QXValue&) = default;
  QXValue& operator=(const QXValue&) = default;
  QXValue(QXValue&&) noexcept = default;
  QXValue& operator=(QXValue&&) noexcept = default;

  QXValueType getValueType() const { return type_; }
  int32_t getUnitType() const { return unit_; }
  // Kind bits: unit * 8 + value type.
  int32_t getKind() const { return unit_ * 8 + type_; }

  bool isNull() const { return type_ == QXValueTypeNull; }
  // Null, the empty name or a string of length 0.
  bool isEmpty() const;
  bool isInteger() const { return type_ == QXValueTypeInteger; }
  bool isReal() const { return type_ == QXValueTypeReal; }
  bool isNumeric() const { return isInteger() || isReal(); }
  bool isNumber() const { return isNumeric() && unit_ == QXUnitNumber; }
  bool isPercentage() const { return isNumeric() && unit_ == QXUnitPercent; }
  bool isAbsoluteLength() const;
  bool isRelativeLength() const { return isNumeric() && unit_ >= QXUnitEm && unit_ <= QXUnitPx; }
  bool isCharacter() const { return isInteger() && unit_ == QXUnitCharacter; }
  bool isName() const { return type_ == QXValueTypeName; }
  bool isString() const { return type_ == QXValueTypeString; }
  bool isColor() const { return isInteger() && unit_ == QXUnitColor; }
  bool isCompound() const { return type_ == QXValueTypeCompound; }
  // The names "true"/"yes" and "false"/"no".
  bool isTrue() const;
  bool isFalse() const;

  // Integers as they are; reals rounded to the nearest integer (clamped);
  // strings parsed first; anything else 0.
  int32_t getIntegerValue() const;
  // The number in a unit: absolute lengths, angles, times and frequencies
  // convert; a bare number is taken as being in the asked unit; a percentage
  // asked as a number gives its fraction; strings are parsed first; NaN when
  // no conversion applies.
  double getRealValue(int32_t unit = QXUnitNumber) const;
  QXLength getLengthValue() const { return QXLength(*this); }
  // A string's or a name's text; the text form of other values; empty for null.
  UnicodeString getStringValue() const;
  // A string's or a name's text without a copy, valid while the value lives; null for other kinds.
  const UnicodeString* peekText() const;
  // The colour of a colour value, colour keyword or colour text; else unset.
  QXColor getColorValue() const;
  // The name of a name value; the empty name otherwise.
  QXName getNameValue() const;
  // The name of the lower-cased text of a name or string value.
  QXName getLowerNameValue() const;
  // The name of a name value; the interned text form otherwise.
  QXName toQXName() const;

  // Named items. A non-compound value answers the empty name with itself.
  QXValue getNamedItem(const QXName& name) const;
  bool hasNamedItem(const QXName& name) const;
  // Makes the value compound (a plain value moves to the empty name).
  void setNamedItem(const QXName& name, const QXValue& value);
  void removeNamedItem(const QXName& name);
  // The items (an empty map for a non-compound value).
  const QXNamedValueMap& getNamedValueMap() const;

  // A text that QXParser::parse reads back to an equal value.
  UnicodeString toString() const;

  bool operator==(const QXValue& other) const;
  bool operator!=(const QXValue& other) const { return !(*this == other); }

  // Arithmetic on numbers: integer with integer stays integer (real on
  // overflow); otherwise real; lengths convert to the left operand's unit.
  // A non-numeric operand gives the null value.
  QXValue operator-() const;
  QXValue operator+(const QXValue& o) const;
  QXValue operator-(const QXValue& o) const;
  QXValue operator*(const QXValue& o) const;
  QXValue operator/(const QXValue& o) const;

  // For the tokenizer: an integer holding a character code.
  static QXValue makeCharacter(int32_t c);

private:
  QXValueType type_ = QXValueTypeNull;
  int32_t unit_ = QXUnitNone;
  union {
    int32_t i_;
    double r_;
    int32_t n_;
  } u_{0};
  std::shared_ptr<const UnicodeString> s_;
  std::shared_ptr<QXNamedValueMap> map_;
};

// An ordered map of named values (ordered by name number).
class QXNamedValueMap {
public:
  using Map = std::map<int32_t, QXValue>;
  bool hasNamedItem(const QXName& name) const { return items_.count(name.getNameEnum()) != 0; }
  bool contains(const QXName& name) const { return hasNamedItem(name); }
  // NULL_VALUE when absent.
  const QXValue& getNamedItem(const QXName& name) const;
  void setNamedItem(const QXName& name, const QXValue& value) { items_[name.getNameEnum()] = value; }
  void removeNamedItem(const QXName& name) { items_.erase(name.getNameEnum()); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Map::const_iterator begin() const { return items_.begin(); }
  Map::const_iterator end() const { return items_.end(); }
  bool operator==(const QXNamedValueMap& o) const { return items_ == o.items_; }

private:
  Map items_;
};

// An integer value holder.
class QXInt {
public:
  QXInt(int32_t v = 0) : value_(v) {}
  operator int32_t() const { return value_; }
  int32_t getValue() const { return value_; }
  UnicodeString toString() const;

private:
  int32_t value_;
};

// Splits a text into tokens and turns tokens into values.
class QXTokenizer {
public:
  enum TokenType : int32_t {
    QXTokenEnd = -1,
    QXTokenNone = -2,
    QXTokenNumber = -3,
    QXTokenIdentifier = -4,
    QXTokenString = -5,
    QXTokenColor = -6,
  };

  // Type 0 and 1 read the same syntax.
  explicit QXTokenizer(const UnicodeString& text, int32_t type = 0);

  // The kind of the next token: QXTokenEnd, QXTokenNumber (text: its unit
  // suffix or "%"), QXTokenIdentifier (text: the name), QXTokenString (text:
  // without quotes), QXTokenColor (number: 0xRRGGBB), or a character code.
  int32_t nextToken();
  int32_t getTokenType() const { return tokenType_; }
  const UnicodeString& getTokenText() const { return tokenText_; }
  double getTokenNumber() const { return tokenNumber_; }
  // Delivers the last token again on the next read.
  void pushBack() { pushedBack_ = true; }

  // The next token as a value (null at the end).
  QXValue nextTokenValue();
  // With a leading sign taken into a number.
  QXValue nextTokenValueSigned();
  // With a sign and an exponent taken into a number.
  QXValue nextTokenValueExp();

  // The next item of a list: up to the separator, white space runs made one
  // space, quotes removed; empty when the text is exhausted.
  UnicodeString nextSeparatedValue(UChar separator);
  bool skipSeparator(UChar separator);
  bool scanSeparator(UChar separator) const;
  bool atEnd() const;
  int32_t getPosition() const { return pos_; }

private:
  void skipWhite();
  UChar at(int32_t i) const { return i < src_.length() ? src_.charAt(i) : 0; }

  UnicodeString src_;
  int32_t pos_ = 0;
  int32_t type_ = 0;
  int32_t tokenType_ = QXTokenNone;
  double tokenNumber_ = 0;
  UnicodeString tokenText_;
  bool pushedBack_ = false;
  bool isIntegerText_ = false;
  int32_t colorDigits_ = 0;
  friend class QXParser;
};

class QXParser {
public:
  // Attribute text to a value: a signed number (integer, real, percentage or
  // length with its unit suffix), a colour ("#rrggbb", "rgb(...)"), a name
  // (one identifier), or otherwise the text as a string. Leading and trailing
  // white space is ignored for numbers, colours and names. The empty text
  // gives a string of length 0.
  static QXValue parse(const UnicodeString& text, int32_t tokenizerType = 0);

  // Link targets as compound values. Items (by name): "uri" (string), "page"
  // and "last-page" (integers from 1), "nameddest" (name), "view" (name: fit,
  // fitb, fitbh, fitbv, fith, fitv, viewrect or xyz), "left", "top", "width",
  // "height" (lengths in points), "zoom" (real; integer 0 when not given).
  // "file.pdf#page=3&zoom=150,10,20": the PDF open parameters of a URI; the
  // null value for a text that starts with "#". The flag is not used.
  static QXValue parsePDFOpenParameters(const UnicodeString& text, bool flag = false);
  // "FitH", "XYZ 200", "150%": a view name, with a "zoom" item where given;
  // anything else "xyz-top".
  static QXValue parseDestinationType(const UnicodeString& text);
  // "chapter1" (a named destination), "7" (a page), "#page=4", "7#zoom=200";
  // defaultPage is the page when the text gives none; null for an empty text.
  static QXValue parseInternalDestination(const UnicodeString& text, int32_t defaultPage);

private:
  static QXValue parseText(const UnicodeString& text, int32_t tokenizerType);
};

}  // namespace QXCommonNS
