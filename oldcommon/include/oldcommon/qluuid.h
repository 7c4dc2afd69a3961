// A universally unique identifier held as a value; copies carry the same identifier.
#pragma once

#include <cstdint>

namespace QelCommon {

// The platform's UUID layout: the first three fields in host order.
struct QLUUIDData {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

class QLUUID {
 public:
  // A fresh random (version 4) identifier from the process's strong random source.
  QLUUID();
  QLUUID(const QLUUID& other) = default;
  QLUUID& operator=(const QLUUID& other) = default;

  const QLUUIDData& getUuid() const { return m_uuid; }

 private:
  QLUUIDData m_uuid;
};

}  // namespace QelCommon
