#include "oldcommon/qluuid.h"

#include "fpbase/environment.h"

namespace QelCommon {

QLUUID::QLUUID() {
  static fpbase::RandomUuidSource source;
  const fpbase::Uuid u = source.next();
  // The text order of the bytes is big-endian in the first three fields.
  m_uuid.data1 = uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
  m_uuid.data2 = uint16_t(u[4] << 8 | u[5]);
  m_uuid.data3 = uint16_t(u[6] << 8 | u[7]);
  for (int i = 0; i < 8; ++i) m_uuid.data4[i] = u[8 + i];
}

}  // namespace QelCommon
