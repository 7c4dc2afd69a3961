// Typed values, lengths, named-value maps.
#include "corelib/qxvalue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include <unicode/locid.h>

#include "corelib/qxutil.h"

namespace QXCommonNS {

const QXValue QXValue::NULL_VALUE;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* unitSuffix(int32_t unit) {
  switch (unit) {
    case QXUnitPercent: return "%";
    case QXUnitEm: return "em";
    case QXUnitEx: return "ex";
    case QXUnitPx: return "px";
    case QXUnitCm: return "cm";
    case QXUnitMm: return "mm";
    case QXUnitIn: return "in";
    case QXUnitPt: return "pt";
    case QXUnitPc: return "pc";
    case QXUnitDeg: return "deg";
    case QXUnitRad: return "rad";
    case QXUnitGrad: return "grad";
    case QXUnitMs: return "ms";
    case QXUnitS: return "s";
    case QXUnitHz: return "Hz";
    case QXUnitKHz: return "kHz";
    case QXUnitTwip: return "twip";
    default: return "";
  }
}

// Unit class and factor to the class's base unit (points, degrees, ms, Hz).
struct UnitClass {
  int cls;  // 0 none, 1 length, 2 angle, 3 time, 4 frequency
  double factor;
};

UnitClass unitClass(int32_t unit) {
  switch (unit) {
    case QXUnitCm: return {1, 72.0 / 2.54};
    case QXUnitMm: return {1, 72.0 / 25.4};
    case QXUnitIn: return {1, 72.0};
    case QXUnitPt: return {1, 1.0};
    case QXUnitPc: return {1, 12.0};
    case QXUnitTwip: return {1, 1.0 / 20.0};
    case QXUnitDeg: return {2, 1.0};
    case QXUnitRad: return {2, 180.0 / 3.14159265358979323846};
    case QXUnitGrad: return {2, 0.9};
    case QXUnitMs: return {3, 1.0};
    case QXUnitS: return {3, 1000.0};
    case QXUnitHz: return {4, 1.0};
    case QXUnitKHz: return {4, 1000.0};
    default: return {0, 0.0};
  }
}

int32_t clampToInt(double v) {
  if (!(v == v)) return 0;
  double r = std::round(v);
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

const QXNamedValueMap& emptyMap() {
  static const QXNamedValueMap m;
  return m;
}

}  // namespace

// ---------------------------------------------------------------- QXLength

double QXLength::getUnitFactor(int32_t unit) {
  UnitClass c = unitClass(unit);
  return c.cls == 1 ? c.factor : 0.0;
}

QXLength::QXLength(double value, int32_t unit) {
  double f = getUnitFactor(unit);
  points_ = f == 0 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(value * f);
}

QXLength::QXLength(const QXValue& value) {
  if (value.isCompound()) {
    QXValue inner = value.getNamedItem(QXName(QXN_length));
    if (inner.isNull()) inner = value.getNamedItem(QXName());
    if (inner.isCompound()) inner = QXValue();
    *this = QXLength(inner);
    return;
  }
  double pts = value.getRealValue(QXUnitPt);
  points_ = static_cast<float>(pts);
}

double QXLength::getRealValue(int32_t unit) const {
  double f = getUnitFactor(unit);
  if (f == 0) return kNaN;
  return static_cast<double>(points_) / f;
}

bool QXLength::isAlmostZero(float eps) const {
  if (isAuto()) return true;
  return -eps < points_ && points_ < eps;
}

bool QXLength::isAlmostEqual(const QXLength& other, float eps) const {
  if (isAuto() || other.isAuto()) return true;
  double d = static_cast<double>(points_) - static_cast<double>(other.points_);
  return -eps < d && d < eps;
}

// ---------------------------------------------------------------- QXValue

QXValue::QXValue(int32_t v) : type_(QXValueTypeInteger), unit_(QXUnitNumber) { u_.i_ = v; }

QXValue::QXValue(bool v) : type_(QXValueTypeName), unit_(QXUnitName) { u_.n_ = v ? QXN_true : QXN_false; }

QXValue::QXValue(double v, int32_t unit) : type_(QXValueTypeReal), unit_(unit & 31) { u_.r_ = v; }

QXValue::QXValue(const QXLength& length) : type_(QXValueTypeReal), unit_(QXUnitPt) {
  u_.r_ = static_cast<double>(length.getPoints());
}

QXValue::QXValue(const QXColor& color) : type_(QXValueTypeInteger), unit_(QXUnitColor) {
  u_.i_ = static_cast<int32_t>(color.getRGB());
}

QXValue::QXValue(const QXName& name) : type_(QXValueTypeName), unit_(QXUnitName) { u_.n_ = name.getNameEnum(); }

QXValue::QXValue(const UnicodeString& text, int32_t unit)
    : type_(QXValueTypeString), unit_(unit & 31), s_(std::make_shared<const UnicodeString>(text)) {}

QXValue::QXValue(const char* text, int32_t unit)
    : QXValue(text ? UnicodeString::fromUTF8(text) : UnicodeString(), unit) {}

QXValue::QXValue(const QXNamedValueMap& map)
    : type_(QXValueTypeCompound), unit_(QXUnitNone), map_(std::make_shared<QXNamedValueMap>(map)) {}

QXValue QXValue::makeCharacter(int32_t c) {
  QXValue v(c);
  v.unit_ = QXUnitCharacter;
  return v;
}

bool QXValue::isEmpty() const {
  switch (type_) {
    case QXValueTypeNull: return true;
    case QXValueTypeName: return u_.n_ == 0;
    case QXValueTypeString: return !s_ || s_->isEmpty();
    default: return false;
  }
}

bool QXValue::isAbsoluteLength() const { return isNumeric() && unitClass(unit_).cls == 1; }

bool QXValue::isTrue() const { return isName() && (u_.n_ == QXN_true || u_.n_ == QXN_yes); }

bool QXValue::isFalse() const { return isName() && (u_.n_ == QXN_false || u_.n_ == QXN_no); }

int32_t QXValue::getIntegerValue() const {
  switch (type_) {
    case QXValueTypeInteger: return u_.i_;
    case QXValueTypeReal: return clampToInt(u_.r_);
    case QXValueTypeString: {
      QXValue p = QXParser::parse(*s_);
      return p.isNumeric() ? p.getIntegerValue() : 0;
    }
    case QXValueTypeCompound: {
      const QXValue& main = map_->getNamedItem(QXName());
      return main.isCompound() ? 0 : main.getIntegerValue();
    }
    default: return 0;
  }
}

double QXValue::getRealValue(int32_t unit) const {
  double v;
  if (type_ == QXValueTypeInteger) {
    if (unit_ == QXUnitColor || unit_ == QXUnitCharacter) return static_cast<double>(u_.i_);
    v = u_.i_;
  } else if (type_ == QXValueTypeReal) {
    v = u_.r_;
  } else if (type_ == QXValueTypeString) {
    QXValue p = QXParser::parse(*s_);
    return p.isNumeric() ? p.getRealValue(unit) : kNaN;
  } else if (type_ == QXValueTypeCompound) {
    const QXValue& main = map_->getNamedItem(QXName());
    return main.isCompound() ? kNaN : main.getRealValue(unit);
  } else {
    return kNaN;
  }
  if (unit == unit_ || unit_ == QXUnitNumber || unit_ == QXUnitNone) return v;
  if (unit_ == QXUnitPercent) return unit == QXUnitNumber ? v / 100.0 : kNaN;
  if (unit == QXUnitNumber) return v;
  UnitClass from = unitClass(unit_), to = unitClass(unit);
  if (from.cls == 0 || from.cls != to.cls) return kNaN;
  return v * from.factor / to.factor;
}

UnicodeString QXValue::getStringValue() const {
  switch (type_) {
    case QXValueTypeNull: return UnicodeString();
    case QXValueTypeString: return *s_;
    case QXValueTypeName: return QXNameTable::getSharedNameString(u_.n_);
    default: return toString();
  }
}

const UnicodeString* QXValue::peekText() const {
  if (type_ == QXValueTypeString) return s_.get();
  if (type_ == QXValueTypeName) return &QXNameTable::getSharedNameString(u_.n_);
  return nullptr;
}

QXColor QXValue::getColorValue() const {
  switch (type_) {
    case QXValueTypeInteger:
      if (unit_ == QXUnitColor) return QXColor(static_cast<unsigned int>(u_.i_));
      return QXColor();
    case QXValueTypeName: return QXColor(QXName(static_cast<QXNameEnum>(u_.n_)));
    case QXValueTypeString: {
      QXColor c;
      if (QXColor::fromString(*s_, c)) return c;
      return QXColor();
    }
    case QXValueTypeCompound: {
      const QXValue& main = map_->getNamedItem(QXName());
      return main.isCompound() ? QXColor() : main.getColorValue();
    }
    default: return QXColor();
  }
}

QXName QXValue::getNameValue() const {
  return type_ == QXValueTypeName ? QXName(static_cast<QXNameEnum>(u_.n_)) : QXName();
}

QXName QXValue::getLowerNameValue() const {
  if (type_ != QXValueTypeName && type_ != QXValueTypeString) return QXName();
  UnicodeString s = getStringValue();
  s.toLower(icu::Locale::getRoot());
  return QXName(s);
}

QXName QXValue::toQXName() const {
  if (type_ == QXValueTypeName) return QXName(static_cast<QXNameEnum>(u_.n_));
  return QXName(toString());
}

QXValue QXValue::getNamedItem(const QXName& name) const {
  if (type_ == QXValueTypeCompound) return map_->getNamedItem(name);
  if (name.isEmpty()) return *this;
  return QXValue();
}

bool QXValue::hasNamedItem(const QXName& name) const {
  if (type_ == QXValueTypeCompound) return map_->hasNamedItem(name);
  return name.isEmpty() && !isNull();
}

void QXValue::setNamedItem(const QXName& name, const QXValue& value) {
  if (type_ != QXValueTypeCompound) {
    auto m = std::make_shared<QXNamedValueMap>();
    if (!isNull()) m->setNamedItem(QXName(), *this);
    type_ = QXValueTypeCompound;
    unit_ = QXUnitNone;
    u_.i_ = 0;
    s_.reset();
    map_ = std::move(m);
  } else if (map_.use_count() > 1) {
    map_ = std::make_shared<QXNamedValueMap>(*map_);
  }
  map_->setNamedItem(name, value);
}

void QXValue::removeNamedItem(const QXName& name) {
  if (type_ != QXValueTypeCompound) return;
  if (map_.use_count() > 1) map_ = std::make_shared<QXNamedValueMap>(*map_);
  map_->removeNamedItem(name);
}

const QXNamedValueMap& QXValue::getNamedValueMap() const {
  return type_ == QXValueTypeCompound ? *map_ : emptyMap();
}

const QXValue& QXNamedValueMap::getNamedItem(const QXName& name) const {
  auto it = items_.find(name.getNameEnum());
  return it == items_.end() ? QXValue::NULL_VALUE : it->second;
}

UnicodeString QXValue::toString() const {
  switch (type_) {
    case QXValueTypeNull: return UnicodeString();
    case QXValueTypeInteger:
      if (unit_ == QXUnitColor) return QXColor(static_cast<unsigned int>(u_.i_)).toString(false);
      if (unit_ == QXUnitCharacter) {
        UnicodeString s;
        s.append(static_cast<UChar32>(u_.i_));
        return s;
      }
      return QXUtil::toString(u_.i_) + UnicodeString(unitSuffix(unit_), -1, US_INV);
    case QXValueTypeReal: {
      double v = u_.r_;
      if (v != v) return UnicodeString(u"auto");
      UnicodeString s = QXUtil::toString(v);
      if (unit_ == QXUnitNumber || unit_ == QXUnitNone) {
        // Keep a real a real when read back.
        if (s.indexOf(u'.') < 0 && s.indexOf(u'e') < 0 && s.indexOf(u'n') < 0) s += u".0";
        return s;
      }
      return s + UnicodeString(unitSuffix(unit_), -1, US_INV);
    }
    case QXValueTypeName: return QXNameTable::getSharedNameString(u_.n_);
    case QXValueTypeString:
      if (unit_ == QXUnitLiteral) {
        UChar q = s_->indexOf(u'\'') < 0 ? u'\'' : u'"';
        return UnicodeString(q) + *s_ + UnicodeString(q);
      }
      return *s_;
    case QXValueTypeCompound: {
      const QXValue& main = map_->getNamedItem(QXName());
      return main.isCompound() ? UnicodeString() : main.toString();
    }
  }
  return UnicodeString();
}

bool QXValue::operator==(const QXValue& o) const {
  if (type_ != o.type_ || unit_ != o.unit_) return false;
  switch (type_) {
    case QXValueTypeNull: return true;
    case QXValueTypeInteger: return u_.i_ == o.u_.i_;
    case QXValueTypeReal: return u_.r_ == o.u_.r_;
    case QXValueTypeName: return u_.n_ == o.u_.n_;
    case QXValueTypeString: return *s_ == *o.s_;
    case QXValueTypeCompound: return map_ == o.map_ || *map_ == *o.map_;
  }
  return false;
}

namespace {
bool isArithmetic(const QXValue& v) { return v.isNumeric() && !v.isColor() && !v.isCharacter(); }

// Operands as doubles in a common unit; the unit of the result.
bool commonUnit(const QXValue& a, const QXValue& b, double& x, double& y, int32_t& unit) {
  if (!isArithmetic(a) || !isArithmetic(b)) return false;
  int32_t ua = a.getUnitType(), ub = b.getUnitType();
  if (ua == ub || ub == QXUnitNumber) {
    unit = ua;
  } else if (ua == QXUnitNumber) {
    unit = ub;
  } else {
    unit = ua;
    y = b.getRealValue(ua);
    x = a.getRealValue(ua);
    return y == y;
  }
  x = a.getRealValue(a.getUnitType());
  y = b.getRealValue(b.getUnitType());
  return true;
}

QXValue arith(const QXValue& a, const QXValue& b, char op) {
  double x = 0, y = 0;
  int32_t unit = QXUnitNumber;
  if (!commonUnit(a, b, x, y, unit)) return QXValue();
  if (a.isInteger() && b.isInteger() && unit == QXUnitNumber && op != '/') {
    int64_t r;
    int64_t ia = a.getIntegerValue(), ib = b.getIntegerValue();
    r = op == '+' ? ia + ib : op == '-' ? ia - ib : ia * ib;
    if (r >= std::numeric_limits<int32_t>::min() && r <= std::numeric_limits<int32_t>::max())
      return QXValue(static_cast<int32_t>(r));
  }
  double r = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : x / y;
  if (op == '*' || op == '/') {
    // A length times a number stays a length; length / length is a number.
    if (a.getUnitType() != QXUnitNumber && b.getUnitType() != QXUnitNumber)
      unit = op == '/' ? QXUnitNumber : a.getUnitType();
  }
  return QXValue(r, unit);
}
}  // namespace

QXValue QXValue::operator-() const {
  if (!isArithmetic(*this)) return QXValue();
  if (isInteger()) {
    if (u_.i_ == std::numeric_limits<int32_t>::min()) return QXValue(-static_cast<double>(u_.i_), unit_);
    QXValue v(*this);
    v.u_.i_ = -u_.i_;
    return v;
  }
  return QXValue(-u_.r_, unit_);
}
QXValue QXValue::operator+(const QXValue& o) const { return arith(*this, o, '+'); }
QXValue QXValue::operator-(const QXValue& o) const { return arith(*this, o, '-'); }
QXValue QXValue::operator*(const QXValue& o) const { return arith(*this, o, '*'); }
QXValue QXValue::operator/(const QXValue& o) const { return arith(*this, o, '/'); }

UnicodeString QXInt::toString() const { return QXUtil::toString(value_); }

}  // namespace QXCommonNS
