// The MathML and SVG vocabularies: dense numbers of their own, converted to and from names.
#pragma once

#include <cstdint>

#include "oldcommon/qlname.h"

namespace QelCommon {

using MathMLNameEnum = int32_t;
using SVGNameEnum = int32_t;

// Holds a single number, with 0 as the empty name. Names and values come in through the explicit
// constructors, and numbers go back out through the static toQLName, which the implicit QLName
// conversion calls. SVGName below has the same shape with its own numbering. Both number types are
// aliases of int32_t, so the compiler accepts a raw number from one vocabulary in the other.
class MathMLName {
 public:
  static constexpr int32_t kCount = 434;
  MathMLName() = default;
  // Stores the number as given, without comparing it with kCount.
  MathMLName(MathMLNameEnum number) : m_number(number) {}  // NOLINT
  explicit MathMLName(const QLName& name);
  explicit MathMLName(const QLValue& value);

  operator QLName() const { return toQLName(m_number); }
  static QLName toQLName(MathMLNameEnum number);
  operator MathMLNameEnum() const { return m_number; }
  bool isEmpty() const { return m_number == 0; }
  bool operator==(const MathMLName& o) const { return m_number == o.m_number; }
  bool operator!=(const MathMLName& o) const { return m_number != o.m_number; }
  // An exact match for a plain number. Without it, name == 5 could convert either side, and the
  // compiler would reject the call as ambiguous.
  bool operator==(MathMLNameEnum n) const { return m_number == n; }
  bool operator!=(MathMLNameEnum n) const { return m_number != n; }
  // Empties the lookup map: lookups then give 0, numbers still convert.
  static void cleanup();

 private:
  MathMLNameEnum m_number = 0;
};

class SVGName {
 public:
  static constexpr int32_t kCount = 134;
  SVGName() = default;
  SVGName(SVGNameEnum number) : m_number(number) {}  // NOLINT
  explicit SVGName(const QLName& name);
  explicit SVGName(const QLValue& value);

  operator QLName() const { return toQLName(m_number); }
  static QLName toQLName(SVGNameEnum number);
  operator SVGNameEnum() const { return m_number; }
  bool isEmpty() const { return m_number == 0; }
  bool operator==(const SVGName& o) const { return m_number == o.m_number; }
  bool operator!=(const SVGName& o) const { return m_number != o.m_number; }
  bool operator==(SVGNameEnum n) const { return m_number == n; }
  bool operator!=(SVGNameEnum n) const { return m_number != n; }
  static void cleanup();

 private:
  SVGNameEnum m_number = 0;
};

}  // namespace QelCommon
