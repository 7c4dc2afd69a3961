// An entry's deflated bytes in a held package, as its directory described them and as they
// were checked when read: a writer adds them again without inflating and deflating (a
// picture that did not change since it was read).
#pragma once
#include <cstdint>
#include <memory>

// A project package kept open after its reading (the document's package reader).
class CPWHeldPackage;

struct CPWPackedEntry {
  std::shared_ptr<const CPWHeldPackage> package;
  uint64_t offset = 0;      // of the deflated bytes in the package
  uint64_t compressed = 0;
  uint32_t crc = 0;
  uint64_t size = 0;  // inflated
};
