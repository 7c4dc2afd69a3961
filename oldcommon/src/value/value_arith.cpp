#include <cmath>
#include <cstdint>
#include <limits>

#include "oldcommon/qlvalue.h"

namespace QelCommon {

namespace {

const UnicodeString& textOf(const QLValue& v, UnicodeString& store) {
  store = v.getStringValue();
  return store;
}

bool stringAndName(const QLValue& a, const QLValue& b) {
  return (a.isString() && b.isName()) || (a.isName() && b.isString());
}

}  // namespace

bool QLValue::operator==(const QLValue& o) const {
  if (lowByte() == o.lowByte()) {
    switch (getValueType()) {
      case VT_NULL:
        return true;
      case VT_INTEGER:
      case VT_NAME:
        return m_payload.i == o.m_payload.i;
      case VT_REAL:
        return m_payload.f == o.m_payload.f;
      case VT_STRING: {
        UnicodeString a, b;
        return textOf(*this, a) == textOf(o, b);
      }
      case VT_COMPOUND:
        if (getUnitType() == UNIT_COLOR && isCompound() && o.isCompound()) return getColorValue() == o.getColorValue();
        return m_payload.p == o.m_payload.p;
      case VT_RCOBJECT:
        return m_payload.p == o.m_payload.p;
      default:
        return true;
    }
  }
  if (isNumeric() && o.isNumeric()) {
    QLValue a(*this), b(o);
    a.normalizeUnit();
    b.normalizeUnit();
    return a.getUnitType() == b.getUnitType() && a.amount() == b.amount();
  }
  if (stringAndName(*this, o)) {
    UnicodeString a, b;
    return textOf(*this, a) == textOf(o, b);
  }
  return false;
}

bool QLValue::operator<(const QLValue& o) const {
  if (lowByte() == o.lowByte()) {
    switch (getValueType()) {
      case VT_INTEGER:
      case VT_NAME:
        return m_payload.i < o.m_payload.i;
      case VT_REAL:
        return m_payload.f < o.m_payload.f;
      case VT_STRING: {
        UnicodeString a, b;
        return textOf(*this, a).compare(textOf(o, b)) < 0;
      }
      case VT_RCOBJECT:
      case VT_COMPOUND:
        return std::less<const void*>()(m_payload.p, o.m_payload.p);
      default:
        return false;
    }
  }
  if (isNumeric() && o.isNumeric()) {
    QLValue a(*this), b(o);
    a.normalizeUnit();
    b.normalizeUnit();
    if (a.getUnitType() != b.getUnitType()) return a.getUnitType() < b.getUnitType();
    return a.amount() < b.amount();
  }
  if (stringAndName(*this, o)) {
    UnicodeString a, b;
    return textOf(*this, a).compare(textOf(o, b)) < 0;
  }
  if (getValueType() != o.getValueType()) return getValueType() < o.getValueType();
  return getUnitType() < o.getUnitType();
}

QLValue QLValue::operator-() const {
  if (!isNumeric()) return NULL_VALUE;
  QLValue r(*this);
  if (isInteger()) {
    r.m_payload.i = int32_t(0u - uint32_t(m_payload.i));
  } else {
    r.m_payload.f = -m_payload.f;
  }
  return r;
}

template <class Op>
QLValue& QLValue::additive(const QLValue& o, Op op, bool remainder) {
  if (!isNumeric() || !o.isNumeric()) {
    becomeNull();
    return *this;
  }
  QLValue b(o);
  if (lowByte() != o.lowByte()) {
    normalizeUnit();
    b.normalizeUnit();
    if (getUnitType() != b.getUnitType()) {
      becomeNull();
      return *this;
    }
  }
  if (isInteger() && b.isInteger()) {
    const int32_t x = m_payload.i, y = b.m_payload.i;
    if (remainder) {
      // No remainder by 0, and none for the one quotient that overflows.
      if (y == 0 || (x == std::numeric_limits<int32_t>::min() && y == -1)) {
        becomeNull();
        return *this;
      }
      m_payload.i = x % y;
    } else {
      m_payload.i = int32_t(op(uint32_t(x), uint32_t(y)));
    }
    return *this;
  }
  const double x = amount(), y = b.amount();
  const double r = remainder ? std::fmod(x, y) : op(x, y);
  m_payload.f = float(r);
  m_kind = (m_kind & ~7u) | VT_REAL;
  return *this;
}

QLValue& QLValue::operator+=(const QLValue& o) {
  return additive(o, [](auto x, auto y) { return x + y; }, false);
}

QLValue& QLValue::operator-=(const QLValue& o) {
  return additive(o, [](auto x, auto y) { return x - y; }, false);
}

QLValue& QLValue::operator%=(const QLValue& o) {
  return additive(o, [](auto x, auto) { return x; }, true);
}

QLValue& QLValue::multiplicative(const QLValue& o, bool divide) {
  if (!isNumeric() || !o.isNumeric()) {
    becomeNull();
    return *this;
  }
  QLValue b(o);
  normalizeUnit();
  b.normalizeUnit();
  double x = amount(), y = b.amount();
  uint32_t ua = getUnitType(), ub = b.getUnitType();
  if (ua == UNIT_PERCENT) {
    x *= 0.01;
    ua = UNIT_NUMBER;
  }
  if (ub == UNIT_PERCENT) {
    y *= 0.01;
    ub = UNIT_NUMBER;
  }
  uint32_t unit;
  bool ok = true;
  if (!divide) {
    if (ua == UNIT_NUMBER) unit = ub;
    else if (ub == UNIT_NUMBER) unit = ua;
    else if (ua == UNIT_PT && ub == UNIT_PT) unit = UNIT_AREA;
    else if ((ua == UNIT_PT && ub == UNIT_AREA) || (ua == UNIT_AREA && ub == UNIT_PT)) unit = UNIT_VOLUME;
    else ok = false;
  } else {
    if (ub == UNIT_NUMBER) unit = ua;
    else if (ua == UNIT_NUMBER) ok = false;
    else if (ua == ub) unit = UNIT_NUMBER;
    else if (ua == UNIT_VOLUME && ub == UNIT_PT) unit = UNIT_AREA;
    else if (ua == UNIT_VOLUME && ub == UNIT_AREA) unit = UNIT_PT;
    else if (ua == UNIT_AREA && ub == UNIT_PT) unit = UNIT_PT;
    else ok = false;
  }
  if (!ok) {
    becomeNull();
    return *this;
  }
  m_payload.f = float(divide ? x / y : x * y);
  m_kind = bitfield(VT_REAL, unit, nameBits());
  return *this;
}

QLValue& QLValue::operator*=(const QLValue& o) { return multiplicative(o, false); }

QLValue& QLValue::operator/=(const QLValue& o) { return multiplicative(o, true); }

QLValue QLValue::rounded(double (*fn)(double)) const {
  if (!isNumber()) return NULL_VALUE;
  if (isInteger()) return *this;
  QLValue r(*this);
  r.m_payload.f = float(fn(double(m_payload.f)));
  return r;
}

QLValue QLValue::floor() const { return rounded([](double x) { return std::floor(x); }); }

QLValue QLValue::ceiling() const { return rounded([](double x) { return std::ceil(x); }); }

QLValue QLValue::round() const { return rounded([](double x) { return std::floor(x + 0.5); }); }

QLValue QLValue::abs() const {
  if (!isNumeric()) return NULL_VALUE;
  QLValue r(*this);
  if (isInteger()) {
    if (m_payload.i < 0) r.m_payload.i = int32_t(0u - uint32_t(m_payload.i));
  } else {
    r.m_payload.f = std::fabs(m_payload.f);
  }
  return r;
}

}  // namespace QelCommon
