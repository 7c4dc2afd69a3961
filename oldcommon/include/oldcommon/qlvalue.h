// Typed property values: a payload word and a kind word (type, unit and a name), named values
// and the counted maps of named values that compound values hold.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include <unicode/unistr.h>

#include "oldcommon/qlcolor.h"
#include "oldcommon/qllength.h"
#include "oldcommon/namespacemap.h"
#include "oldcommon/qlname.h"
#include "oldcommon/qlobject.h"

namespace QelCommon {

enum QLValueType : uint32_t {
  VT_NULL = 0,
  VT_INTEGER = 1,
  VT_REAL = 2,
  VT_NAME = 3,
  VT_STRING = 4,
  VT_RCOBJECT = 5,
  VT_COMPOUND = 7,
};

class QLNamedValue;
class QLNamedValueMap;

class QLValue {
 public:
  QLValue() = default;
  QLValue(int value) : m_kind(bitfield(VT_INTEGER, UNIT_NUMBER)) { m_payload.i = value; }  // NOLINT
  QLValue(long value) : QLValue(int(value)) {}                                              // NOLINT
  QLValue(float value, QLValueUnitType unit) : m_kind(bitfield(VT_REAL, unit)) { m_payload.f = value; }
  QLValue(const QLLength& length) : QLValue(float(length), UNIT_PT) {}  // NOLINT
  QLValue(const QLName& name) : m_kind(bitfield(VT_NAME, UNIT_NAME)) { m_payload.i = QLNameEnum(name); }  // NOLINT
  QLValue(bool value);                                                                       // NOLINT
  QLValue(const UnicodeString& text, QLValueUnitType unit);
  // A plain colour is an integer of unit colour; a print colour a compound of that unit.
  QLValue(const QLColor& colour);  // NOLINT
  explicit QLValue(const QLRCObject* object);
  explicit QLValue(const QLNamedValueMap* map);
  QLValue(const QLValue& other) : m_payload(other.m_payload), m_kind(other.m_kind) { acquire(); }
  QLValue& operator=(const QLValue& other);
  ~QLValue() { release(); }

  QLValueType getValueType() const { return QLValueType(m_kind & 7u); }
  void setValueType(QLValueType type) { m_kind = (m_kind & ~7u) | (uint32_t(type) & 7u); }
  QLValueUnitType getUnitType() const { return QLValueUnitType((m_kind >> 3) & 31u); }
  void setUnitType(QLValueUnitType unit) { m_kind = (m_kind & ~0xF8u) | ((uint32_t(unit) & 31u) << 3); }
  uint32_t getKindWord() const { return m_kind; }

  QLName getNameValue() const { return isName() ? QLName(m_payload.i) : QLName(); }
  QLName toQLName() const;
  UnicodeString getStringValue() const;
  bool isTrue() const;
  bool isFalse() const;
  operator UnicodeString() const { return toString(); }
  UnicodeString toValueText() const { return toString(); }
  UnicodeString toString() const;

  bool isNull() const { return getValueType() == VT_NULL; }
  bool isEmpty() const;
  bool isInteger() const { return getValueType() == VT_INTEGER; }
  bool isReal() const { return getValueType() == VT_REAL; }
  bool isNumeric() const { return isInteger() || isReal(); }
  bool isName() const { return getValueType() == VT_NAME; }
  bool isString() const { return getValueType() == VT_STRING; }
  bool isNumber() const { return isNumeric() && getUnitType() == UNIT_NUMBER; }
  bool isPercentage() const { return isNumeric() && getUnitType() == UNIT_PERCENT; }
  bool isAbsoluteLength() const {
    const uint32_t u = getUnitType();
    return isNumeric() && ((u >= 6 && u <= 12) || u == UNIT_TWIP);
  }
  bool isRelativeLength() const { return isNumeric() && getUnitType() >= 3 && getUnitType() <= 5; }
  bool isAngle() const { return isNumeric() && getUnitType() >= 13 && getUnitType() <= 15; }
  bool isCharacter() const { return isInteger() && getUnitType() == UNIT_CHARACTER; }
  bool isNumericalValue() const { return isNumeric() && getUnitType() != UNIT_CHARACTER; }
  bool isUnknownString() const { return isString() && getUnitType() == UNIT_NONE; }
  bool isLiteralString() const { return isString() && getUnitType() == UNIT_LITERAL; }
  bool isUriString() const { return isString() && getUnitType() == UNIT_URI; }
  bool isColor() const { return getUnitType() == UNIT_COLOR && (isInteger() || isCompound()); }
  bool isRCObject() const { return getValueType() == VT_RCOBJECT || isCompound(); }
  bool isCompound() const { return getValueType() == VT_COMPOUND && m_payload.p != nullptr; }

  int32_t getIntegerValue() const;
  float getRealValue(QLValueUnitType unit) const;
  QLLength getLengthValue() const;
  QLRCObject* getRCObject() const;
  QLNamedValueMap* getNamedValueMap() const;
  // The colour a value denotes; the transparent colour when it denotes none.
  QLColor getColorValue() const;

  void makeCompound();
  QLValue getNamedItem(QLName name) const;
  void setNamedItem(QLName name, const QLValue& item);
  void setNamedItem(const QLNamedValue& item);
  void removeNamedItem(QLName name);
  void normalizeUnit();

  // One property value of the text, else the whole text as a string of unit none.
  static QLValue parse(const UnicodeString& text);
  static QLValue parseNonNumeric(const UnicodeString& text);
  // A colour value, a name, string or number value, or the text as a string when it is no colour.
  static QLValue parseColor(const UnicodeString& text, bool svg);

  // Link targets: a file with "#" and open parameters, destinations, fragments; compound values
  // whose items say which file, page or named destination, which view and zoom.
  static QLValue parsePDFOpenParameters(const UnicodeString& text);
  static QLValue parseDestinationType(const UnicodeString& text);
  static QLValue parseInternalDestination(const UnicodeString& text, int32_t defaultPage);
  static QLValue parseXlinkHref(const UnicodeString& text);
  static QLValue parseExcelOpenParameters(const UnicodeString& text);
  static QLValue parseUriFragmentParameters(const UnicodeString& text, bool lowerKeys);

  bool operator==(const QLValue& o) const;
  bool operator!=(const QLValue& o) const { return !(*this == o); }
  bool operator<(const QLValue& o) const;
  bool operator>(const QLValue& o) const { return o < *this; }
  bool operator<=(const QLValue& o) const { return !(o < *this); }
  bool operator>=(const QLValue& o) const { return !(*this < o); }
  QLValue operator-() const;
  QLValue& operator+=(const QLValue& o);
  QLValue& operator-=(const QLValue& o);
  QLValue& operator*=(const QLValue& o);
  QLValue& operator/=(const QLValue& o);
  QLValue& operator%=(const QLValue& o);
  QLValue operator+(const QLValue& o) const { return QLValue(*this) += o; }
  QLValue operator-(const QLValue& o) const { return QLValue(*this) -= o; }
  QLValue operator*(const QLValue& o) const { return QLValue(*this) *= o; }
  QLValue operator/(const QLValue& o) const { return QLValue(*this) /= o; }
  QLValue operator%(const QLValue& o) const { return QLValue(*this) %= o; }
  QLValue floor() const;
  QLValue ceiling() const;
  QLValue round() const;
  QLValue abs() const;

  static const QLValue NULL_VALUE;

 protected:
  static uint32_t bitfield(uint32_t type, uint32_t unit, uint32_t name = 0) {
    return (name << 8) | ((unit & 31u) << 3) | (type & 7u);
  }
  uint32_t nameBits() const { return m_kind >> 8; }
  void setNameBits(uint32_t name) { m_kind = (m_kind & 0xFFu) | (name << 8); }
  uint32_t lowByte() const { return m_kind & 0xFFu; }

 private:
  friend class QLNamedValue;
  void acquire();
  void release();
  template <class Op>
  QLValue& additive(const QLValue& o, Op op, bool remainder);
  QLValue& multiplicative(const QLValue& o, bool divide);
  QLValue rounded(double (*fn)(double)) const;
  static QLValue parseOpenParameterList(UnicodeString parameters, QLValue base, int32_t defaultPage);
  double amount() const { return isInteger() ? double(m_payload.i) : double(m_payload.f); }
  void becomeNull();

  union Payload {
    int32_t i;
    float f;
    void* p;
  } m_payload{};
  uint32_t m_kind = 0;
};

class QLNamedValue : public QLValue {
 public:
  QLNamedValue() = default;
  QLNamedValue(const QLNamedValue& other) = default;
  // A value as it is, name bits included.
  explicit QLNamedValue(const QLValue& value) : QLValue(value) {}
  QLNamedValue(const QLValue& value, QLName name) : QLValue(value) { setName(name); }
  QLNamedValue& operator=(const QLNamedValue& other) = default;

  QLName getName() const { return QLName(QLNameEnum(nameBits())); }
  // Names are 24-bit numbers.
  void setName(QLName name) { setNameBits(uint32_t(QLNameEnum(name)) & 0xFFFFFFu); }
  QLValue getValue() const { return QLValue(*this); }
  void setValue(const QLValue& value);

  static const QLNamedValue NULL_VALUE;
};

class QLNamedValueMapIterator;

class QLNamedValueMap : public QLRCObject {
 public:
  static constexpr uint32_t kTypeID = 0xE7D947B0u;
  QLNamedValueMap() = default;
  QLNamedValueMap(const QLNamedValueMap&) = delete;
  QLNamedValueMap& operator=(const QLNamedValueMap&) = delete;
  ~QLNamedValueMap() override;

  uint32_t getTypeID() const override { return kTypeID; }
  bool isA(uint32_t id) const override { return id == kTypeID || QLRCObject::isA(id); }
  const char* getTypeName() const override { return "QLNamedValueMap"; }
  static uint32_t getStaticTypeID() { return kTypeID; }

  int32_t getCount() const { return int32_t(m_entries.size()); }
  QLNamedValue item(int32_t index) const;
  QLNamedValue getNamedItem(QLName name) const;
  void setNamedItem(QLName name, const QLValue& value) { setNamedItem(QLNamedValue(value, name)); }
  void setNamedItem(const QLNamedValue& item);
  void removeNamedItem(QLName name);
  void removeNamedItem(QLName name, const QLValue& value);
  QLPtr<QLNamedValueMap> clone() const;

 private:
  friend class QLValue;
  friend class QLNamedValueMapIterator;
  using Entries = std::map<QLNameEnum, QLNamedValue>;
  Entries m_entries;
};

// Walks a map in name order, or the bindings of a namespace map; holds no reference, so the map
// must outlive it.
class QLNamedValueMapIterator {
 public:
  explicit QLNamedValueMapIterator(const QLNamedValueMap* map)
      : m_entries(&map->m_entries), m_pos(m_entries->begin()) {}
  explicit QLNamedValueMapIterator(const NamespaceMap* map)
      : m_entries(&emptyEntries()), m_pos(m_entries->end()), m_bindings(&map->m_map), m_binding(m_bindings->begin()) {}
  bool hasNext() const { return m_bindings ? m_binding != m_bindings->end() : m_pos != m_entries->end(); }
  // Of a value map only.
  const QLNamedValue& next() { return (m_pos++)->second; }
  bool hasPrevious() const { return m_pos != m_entries->begin(); }
  const QLNamedValue& previous() { return (--m_pos)->second; }
  void setToStart() { m_pos = m_entries->begin(); }
  void setToEnd() { m_pos = m_entries->end(); }
  // Of a namespace map only: the binding at the position as (prefix, URI), then the next.
  std::pair<QLName, QLName> nextBinding() {
    const auto& b = *m_binding++;
    return {QLName(b.first), QLName(b.second)};
  }

 private:
  static const QLNamedValueMap::Entries& emptyEntries();
  const QLNamedValueMap::Entries* m_entries;
  QLNamedValueMap::Entries::const_iterator m_pos;
  const NamespaceMap::Bindings* m_bindings = nullptr;
  NamespaceMap::Bindings::const_iterator m_binding;
};

}  // namespace QelCommon
