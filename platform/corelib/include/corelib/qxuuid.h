// Universally unique identifiers (version 4, from a cryptographic source).
#pragma once
#include <array>
#include <cstdint>

#include <unicode/unistr.h>

namespace fpbase {
class UuidSource;
}

namespace QXCommonNS {

using icu::UnicodeString;

class QXUUID {
public:
  // A fresh identifier from the process's UUID source (secure random by default).
  QXUUID();
  // A fresh identifier from the given source (reproducible output in tests).
  explicit QXUUID(fpbase::UuidSource& source);

  const uint8_t* getBytes() const { return bytes_.data(); }
  // One of the four 32-bit words (0 to 3), bytes read most significant first.
  uint32_t getWord(int index) const;
  // Lower-case 8-4-4-4-12 form.
  UnicodeString toString() const;

  bool operator==(const QXUUID& o) const { return bytes_ == o.bytes_; }
  bool operator!=(const QXUUID& o) const { return bytes_ != o.bytes_; }

private:
  std::array<uint8_t, 16> bytes_;
};

}  // namespace QXCommonNS
