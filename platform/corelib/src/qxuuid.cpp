#include "corelib/qxuuid.h"

#include "fpbase/environment.h"

namespace QXCommonNS {

QXUUID::QXUUID() : QXUUID(*fpbase::defaultEnvironment().uuids) {}

QXUUID::QXUUID(fpbase::UuidSource& source) : bytes_(source.next()) {}

uint32_t QXUUID::getWord(int index) const {
  if (index < 0 || index > 3) return 0;
  const uint8_t* p = bytes_.data() + 4 * index;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

UnicodeString QXUUID::toString() const {
  return UnicodeString::fromUTF8(fpbase::uuidToString(bytes_));
}

}  // namespace QXCommonNS
