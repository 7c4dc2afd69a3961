#include <cmath>
#include <cstdio>
#include <limits>

#include "oldcommon/qlvalue.h"
#include "oldcommon/qlvocabulary.h"

namespace QelCommon {

namespace {

QLNameEnum builtin(const char16_t* text) { return QLNameTable::getBuiltinNameEnum(UnicodeString(text)); }

const float kNaN = std::numeric_limits<float>::quiet_NaN();

UnicodeString ascii(const char* text) { return UnicodeString(text, -1, US_INV); }

}  // namespace

const QLValue QLValue::NULL_VALUE;
const QLNamedValue QLNamedValue::NULL_VALUE;

QLValue::QLValue(bool value) : m_kind(bitfield(VT_NAME, UNIT_NAME)) {
  static const QLNameEnum kTrue = builtin(u"true");
  static const QLNameEnum kFalse = builtin(u"false");
  m_payload.i = value ? kTrue : kFalse;
}

QLValue::QLValue(const UnicodeString& text, QLValueUnitType unit) : m_kind(bitfield(VT_STRING, unit)) {
  m_payload.p = new UnicodeString(text);
}

QLValue::QLValue(const QLRCObject* object) {
  if (!object) return;
  object->addRef();
  m_payload.p = const_cast<QLRCObject*>(object);
  m_kind = bitfield(VT_RCOBJECT, UNIT_NONE);
}

QLValue::QLValue(const QLNamedValueMap* map) {
  if (!map) return;
  map->addRef();
  m_payload.p = const_cast<QLNamedValueMap*>(map);
  m_kind = bitfield(VT_COMPOUND, UNIT_NONE);
}

void QLValue::acquire() {
  switch (getValueType()) {
    case VT_STRING:
      if (m_payload.p) m_payload.p = new UnicodeString(*static_cast<const UnicodeString*>(m_payload.p));
      break;
    case VT_RCOBJECT:
    case VT_COMPOUND:
      if (m_payload.p) static_cast<QLRCObject*>(m_payload.p)->addRef();
      break;
    default:
      break;
  }
}

void QLValue::release() {
  switch (getValueType()) {
    case VT_STRING:
      delete static_cast<UnicodeString*>(m_payload.p);
      break;
    case VT_RCOBJECT:
    case VT_COMPOUND:
      if (m_payload.p) static_cast<QLRCObject*>(m_payload.p)->release();
      break;
    default:
      break;
  }
  m_payload.p = nullptr;
}

QLValue& QLValue::operator=(const QLValue& other) {
  if (this == &other) return *this;
  // Copy first: the source may live inside what this value releases (an entry of its own map).
  QLValue copy(other);
  release();
  m_payload = copy.m_payload;
  m_kind = copy.m_kind;
  copy.m_payload.p = nullptr;
  copy.m_kind = 0;
  return *this;
}

void QLValue::becomeNull() {
  release();
  m_kind = 0;
}

QLName QLValue::toQLName() const {
  if (isName()) return QLName(m_payload.i);
  return QLName(toString());
}

UnicodeString QLValue::getStringValue() const {
  if (isName()) return QLNameTable::getSharedNameString(m_payload.i);
  if (isString() && m_payload.p) return *static_cast<const UnicodeString*>(m_payload.p);
  return UnicodeString();
}

bool QLValue::isTrue() const {
  static const QLNameEnum kTrue = builtin(u"true");
  static const QLNameEnum kYes = builtin(u"yes");
  return isName() && (m_payload.i == kTrue || m_payload.i == kYes);
}

bool QLValue::isFalse() const {
  static const QLNameEnum kFalse = builtin(u"false");
  static const QLNameEnum kNo = builtin(u"no");
  return isName() && (m_payload.i == kFalse || m_payload.i == kNo);
}

bool QLValue::isEmpty() const {
  switch (getValueType()) {
    case VT_NULL:
      return true;
    case VT_NAME:
      return m_payload.i == 0;
    case VT_STRING:
      return !m_payload.p || static_cast<const UnicodeString*>(m_payload.p)->isEmpty();
    default:
      return false;
  }
}

int32_t QLValue::getIntegerValue() const {
  if (isInteger()) return m_payload.i;
  if (!isReal()) return 0;
  const double r = std::floor(double(m_payload.f) + 0.5);
  // NaN and amounts outside the int range have no integer; they give 0 and the limits.
  if (r != r) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

namespace {

bool isLengthUnit(uint32_t u) { return getLengthFactor(u) != 0; }

}  // namespace

float QLValue::getRealValue(QLValueUnitType unit) const {
  if (!isNumeric()) return kNaN;
  const double x = amount();
  const uint32_t own = getUnitType();
  if (unit == own || unit == UNIT_NONE) return float(x);
  if (unit > 29) return kNaN;
  constexpr double kPi = 3.14159265358979323846;
  switch (unit) {
    case UNIT_NUMBER:
      return own == UNIT_PERCENT ? float(x * 0.01) : kNaN;
    case UNIT_PERCENT:
      return own == UNIT_NUMBER ? float(x * 100.0) : kNaN;
    case UNIT_CM:
    case UNIT_MM:
    case UNIT_IN:
    case UNIT_PT:
    case UNIT_PC:
    case UNIT_TWIP:
      return isLengthUnit(own) ? float(x * double(getLengthFactor(own)) / double(getLengthFactor(unit))) : kNaN;
    case UNIT_DEG:
      return own == UNIT_RAD ? float(x * 180.0 / kPi) : own == UNIT_GRAD ? float(x * 0.9) : kNaN;
    case UNIT_RAD:
      return own == UNIT_DEG ? float(x * kPi / 180.0) : own == UNIT_GRAD ? float(x * kPi / 200.0) : kNaN;
    case UNIT_GRAD:
      return own == UNIT_DEG ? float(x * 200.0 / 180.0) : own == UNIT_RAD ? float(x * 200.0 / kPi) : kNaN;
    case UNIT_MS:
      return own == UNIT_S ? float(x * 1000.0) : kNaN;
    case UNIT_S:
      return own == UNIT_MS ? float(x * 0.001) : kNaN;
    case UNIT_HZ:
      return own == UNIT_KHZ ? float(x * 1000.0) : kNaN;
    case UNIT_KHZ:
      return own == UNIT_HZ ? float(x * 0.001) : kNaN;
    default:
      return kNaN;
  }
}

QLLength QLValue::getLengthValue() const {
  // A chain of nested compounds is followed by a loop, so deep nesting cannot exhaust the stack.
  static const QLNameEnum kLength = builtin(u"length");
  QLValue v(*this);
  for (int depth = 0; v.isCompound() && depth < 1000000; ++depth) {
    QLValue item = v.getNamedItem(QLName(kLength));
    if (item.isNull()) item = v.getNamedItem(QLName());
    v = item;
  }
  if (!v.isNumeric()) return QLLength(kNaN);
  const float f = getLengthFactor(v.getUnitType());
  if (f == 0) return QLLength(kNaN);
  return QLLength(float(v.amount() * double(f)));
}

QLRCObject* QLValue::getRCObject() const { return isRCObject() ? static_cast<QLRCObject*>(m_payload.p) : nullptr; }

QLNamedValueMap* QLValue::getNamedValueMap() const {
  return isCompound() ? static_cast<QLNamedValueMap*>(m_payload.p) : nullptr;
}

void QLValue::makeCompound() {
  if (isCompound()) return;
  auto* map = new QLNamedValueMap;
  map->addRef();
  if (!isNull()) {
    // The entry takes the payload over: no copy of a string, no extra reference.
    QLNamedValue& entry = map->m_entries[0];
    entry.m_payload = m_payload;
    entry.m_kind = m_kind & 0xFFu;
  }
  m_payload.p = map;
  m_kind = bitfield(VT_COMPOUND, UNIT_NONE, nameBits());
}

QLValue QLValue::getNamedItem(QLName name) const {
  if (isCompound()) return getNamedValueMap()->getNamedItem(name);
  return name.isEmpty() ? *this : NULL_VALUE;
}

void QLValue::setNamedItem(QLName name, const QLValue& item) { setNamedItem(QLNamedValue(item, name)); }

void QLValue::setNamedItem(const QLNamedValue& item) {
  // The item may be part of this value: copy it before the value changes shape.
  const QLNamedValue copy(item);
  makeCompound();
  getNamedValueMap()->setNamedItem(copy);
}

void QLValue::removeNamedItem(QLName name) {
  if (isCompound()) getNamedValueMap()->removeNamedItem(name);
}

void QLValue::normalizeUnit() {
  if (!isNumeric()) return;
  const uint32_t unit = getUnitType();
  double factor;
  uint32_t to;
  switch (unit) {
    case UNIT_CM:
    case UNIT_MM:
    case UNIT_IN:
    case UNIT_PC:
    case UNIT_TWIP:
      factor = getLengthFactor(unit);
      to = UNIT_PT;
      break;
    case UNIT_RAD:
      factor = 180.0 / 3.14159265358979323846;
      to = UNIT_DEG;
      break;
    case UNIT_GRAD:
      factor = 0.9;
      to = UNIT_DEG;
      break;
    case UNIT_S:
      factor = 1000.0;
      to = UNIT_MS;
      break;
    case UNIT_KHZ:
      factor = 1000.0;
      to = UNIT_HZ;
      break;
    default:
      return;
  }
  m_payload.f = float(amount() * factor);
  m_kind = bitfield(VT_REAL, to, nameBits());
}

UnicodeString QLValue::toString() const {
  if (!isString() && !isName() && isColor()) return getColorValue().toString(false);
  switch (getValueType()) {
    case VT_STRING:
      return getStringValue();
    case VT_NAME:
      return QLNameTable::getSharedNameString(m_payload.i);
    default:
      break;
  }
  if (isCompound()) {
    UnicodeString out(u"{");
    bool first = true;
    for (QLNamedValueMapIterator it(getNamedValueMap()); it.hasNext();) {
      const QLNamedValue& entry = it.next();
      if (entry.isNull()) continue;
      if (!first) out.append(u"; ");
      first = false;
      const QLName name = entry.getName();
      out.append(name.isEmpty() ? UnicodeString(u".") : name.toString()).append(u": ").append(entry.toString());
    }
    return out.append(u"}");
  }
  if (getValueType() == VT_RCOBJECT) {
    return m_payload.p ? UnicodeString(u"##").append(ascii(static_cast<const QLRCObject*>(m_payload.p)->getTypeName()))
                       : UnicodeString();
  }
  if (isCharacter()) {
    const int32_t c = m_payload.i;
    if (c < 0 || c > 0x10FFFF) return UnicodeString();
    return UnicodeString(UChar32(c));
  }
  char buffer[64];
  if (isInteger()) {
    std::snprintf(buffer, sizeof buffer, "%d%s", m_payload.i, getUnitSuffix(getUnitType()));
    return ascii(buffer);
  }
  if (isReal()) {
    std::snprintf(buffer, sizeof buffer, "%g%s", double(m_payload.f), getUnitSuffix(getUnitType()));
    return ascii(buffer);
  }
  return UnicodeString();
}

void QLNamedValue::setValue(const QLValue& value) {
  const uint32_t name = nameBits();
  QLValue::operator=(value);
  setNameBits(name);
}

QLNamedValueMap::~QLNamedValueMap() = default;

const QLNamedValueMap::Entries& QLNamedValueMapIterator::emptyEntries() {
  static const QLNamedValueMap::Entries empty;
  return empty;
}

QLNamedValue QLNamedValueMap::item(int32_t index) const {
  if (index < 0 || index >= getCount()) return QLNamedValue();
  auto it = m_entries.begin();
  std::advance(it, index);
  return it->second;
}

QLNamedValue QLNamedValueMap::getNamedItem(QLName name) const {
  auto it = m_entries.find(QLNameEnum(name));
  return it == m_entries.end() ? QLNamedValue() : it->second;
}

void QLNamedValueMap::setNamedItem(const QLNamedValue& item) {
  const QLNameEnum name = QLNameEnum(item.getName());
  auto it = m_entries.find(name);
  if (it == m_entries.end()) {
    m_entries.emplace(name, item);
  } else {
    it->second = item;
  }
}

void QLNamedValueMap::removeNamedItem(QLName name) {
  // The entry may hold the last reference to a map that holds this one; erase it after the fact.
  auto it = m_entries.find(QLNameEnum(name));
  if (it == m_entries.end()) return;
  QLNamedValue doomed(it->second);
  m_entries.erase(it);
}

void QLNamedValueMap::removeNamedItem(QLName name, const QLValue& value) {
  auto it = m_entries.find(QLNameEnum(name));
  if (it == m_entries.end() || !(static_cast<const QLValue&>(it->second) == value)) return;
  QLNamedValue doomed(it->second);
  m_entries.erase(it);
}

QLPtr<QLNamedValueMap> QLNamedValueMap::clone() const {
  QLPtr<QLNamedValueMap> copy(new QLNamedValueMap);
  copy->m_entries = m_entries;
  return copy;
}

QLName::QLName(const QLValue& value) : m_name(QLNameEnum(value.toQLName())) {}

MathMLName::MathMLName(const QLValue& value) : MathMLName(QLName(value)) {}

SVGName::SVGName(const QLValue& value) : SVGName(QLName(value)) {}

}  // namespace QelCommon
