// CMap lookup with names, levels, ids and codes taken from the input.
// Layout: level (4 bytes LE), allow-higher (1 byte), name up to a NUL (at most 64 bytes),
// then 8-byte (id, code) pairs; the found CMap's id is tried with every code too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "resbank/pr_api.h"

namespace {
int32_t Le32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t level = Le32(data);
  const uint8_t allowHigher = data[4];
  size_t pos = 5;
  std::string name;
  while (pos < size && data[pos] != 0 && name.size() < 64) name += static_cast<char>(data[pos++]);
  if (pos < size && data[pos] == 0) ++pos;

  PrCmapDescriptorTD d;
  std::memset(&d, 0x5A, sizeof d);
  PrCmapDescriptorTD untouched = d;
  const int32_t found = pr_FindCmap(name.c_str(), level, &d, allowHigher);
  if (found == 0) {
    if (d.cmapId < 0 || d.cmapId >= 133 || d.writingMode < 0 || d.writingMode > 1) std::abort();
    if (memchr(d.registry, 0, sizeof d.registry) == nullptr || memchr(d.ordering, 0, sizeof d.ordering) == nullptr)
      std::abort();
  } else if (found != 1 || std::memcmp(&d, &untouched, sizeof d) != 0) {
    std::abort();
  }

  for (; pos + 8 <= size; pos += 8) {
    const int32_t id = Le32(data + pos);
    const int32_t code = Le32(data + pos + 4);
    if (pr_FindCid(id, code) < 0) std::abort();
    if (found == 0 && pr_FindCid(d.cmapId, code) < 0) std::abort();
  }
  return 0;
}
