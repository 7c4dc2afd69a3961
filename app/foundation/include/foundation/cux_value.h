// A number with a length unit, a size of two of them and a rectangle of four,
// with their archive records.
#pragma once
#include <cstdint>

#include "corelib/qxvalue.h"

class CUXArchive;

class CUXValue {
public:
  // The empty value (no kind, no unit); also what a value is loaded into.
  CUXValue() = default;
  // The real number in a unit of the common library (7 mm, 8 in, 9 pt, 29 twip).
  CUXValue(float number, int32_t unit);
  CUXValue(const QXCommonNS::QXValue& value);
  CUXValue(const CUXValue&) = default;
  CUXValue& operator=(const CUXValue&) = default;

  QXCommonNS::QXValue GetValue() const { return m_value; }

  // Stores or loads, by the archive's direction, the record
  //   1 unit code (int), 2 the number (float), 3 the kind (int), 0xFFFF.
  // A load leaves the value unchanged when the archive fails.
  void Serialize(CUXArchive& ar);

private:
  QXCommonNS::QXValue m_value;
};

class CUXSize {
public:
  CUXSize() = default;
  CUXSize(const CUXValue& w, const CUXValue& h) : width(w), height(h) {}
  CUXSize(const CUXSize&) = default;
  CUXSize& operator=(const CUXSize&) = default;
  ~CUXSize() = default;

  // The record 1 width's value record, 2 height's value record, 0xFFFF.
  void Serialize(CUXArchive& ar);

  CUXValue width;
  CUXValue height;
};

// One value per edge; it has no archive record.
class CUXRect {
public:
  CUXValue left;
  CUXValue top;
  CUXValue right;
  CUXValue bottom;
};
