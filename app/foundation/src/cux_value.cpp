#include "foundation/cux_value.h"

#include <charconv>

#include "foundation/cux_archive.h"

using QXCommonNS::QXValue;

namespace {

enum : uint16_t { kUnitField = 1, kNumberField = 2, kKindField = 3 };
enum : uint16_t { kWidthField = 1, kHeightField = 2 };

// The number a 32-bit value stands for: the shortest decimal that reads back
// to it, so that 0.3f is kept, and written, as 0.3 and not 0.30000001192092896.
double widen(float number) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, number);
  double wide = static_cast<double>(number);
  if (written.ec == std::errc()) std::from_chars(text, written.ptr, wide);
  return wide;
}

int32_t unitOf(const QXValue& v) { return v.getUnitType() & 0x3F; }
int32_t kindOf(const QXValue& v) { return v.getValueType() & 7; }

// The number as the record holds it: the value's own, in its own unit.
float numberOf(const QXValue& v) {
  if (v.isNull()) return 0.0f;
  return static_cast<float>(v.getRealValue(v.getUnitType()));
}

// The number in the unit, then given the kind that was stored. A number can
// carry no name, text or map, so those kinds come back as the number itself.
QXValue rebuild(int32_t unit, float number, int32_t kind) {
  unit &= 0x3F;
  switch (kind & 7) {
    case QXCommonNS::QXValueTypeNull:
      return QXValue();
    case QXCommonNS::QXValueTypeInteger: {
      const int32_t i = QXValue(widen(number)).getIntegerValue();
      if (unit == QXCommonNS::QXUnitNumber) return QXValue(i);
      if (unit == QXCommonNS::QXUnitColor) return QXValue(QXCommonNS::QXColor(i));
      if (unit == QXCommonNS::QXUnitCharacter) return QXValue::makeCharacter(i);
      break;
    }
    default:
      break;
  }
  return QXValue(widen(number), unit);
}

}  // namespace

CUXValue::CUXValue(float number, int32_t unit) : m_value(widen(number), unit) {}

CUXValue::CUXValue(const QXValue& value) : m_value(value) {}

void CUXValue::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(kUnitField).WriteInt(unitOf(m_value));
    ar.WriteShort(kNumberField).WriteFloat(numberOf(m_value));
    ar.WriteShort(kKindField).WriteInt(kindOf(m_value));
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  // A field that is missing keeps what this value would have stored for it.
  int32_t unit = unitOf(m_value);
  float number = numberOf(m_value);
  int32_t kind = QXCommonNS::QXValueTypeReal;
  for (;;) {
    uint16_t field;
    ar.ReadShort(field);
    switch (field) {
      case kUnitField: ar.ReadInt(unit); break;
      case kNumberField: ar.ReadFloat(number); break;
      case kKindField: ar.ReadInt(kind); break;
      case CUXArchive::kEndMarker: m_value = rebuild(unit, number, kind); return;
      default: ar.SkipValue(); break;
    }
  }
}

void CUXSize::Serialize(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(kWidthField);
    width.Serialize(ar);
    ar.WriteShort(kHeightField);
    height.Serialize(ar);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  // Both halves are committed together, so a failed load changes nothing.
  CUXValue w = width, h = height;
  for (;;) {
    uint16_t field;
    ar.ReadShort(field);
    switch (field) {
      case kWidthField: w.Serialize(ar); break;
      case kHeightField: h.Serialize(ar); break;
      case CUXArchive::kEndMarker: width = w; height = h; return;
      default: ar.SkipValue(); break;
    }
  }
}
