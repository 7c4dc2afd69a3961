// Lookup by CMap name (under the library's lock) and by code (lock-free, constant tables).
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "cmap_tables.h"
#include "resbank/pr_api.h"

static_assert(sizeof(PrCmapDescriptorTD) == 76, "the descriptor is copied to callers as 76 bytes");
static_assert(sizeof(resbank::IndexRecord) == 44);
static_assert(sizeof(resbank::RangeRecord) == 12);

namespace resbank {
namespace {

struct NameKey {
  std::string_view name;
  int32_t level;
};

struct NameKeyLess {
  bool operator()(const NameKey& a, const NameKey& b) const {
    if (int c = a.name.compare(b.name); c != 0) return c < 0;
    return a.level < b.level;
  }
};

using NameMap = std::map<NameKey, int32_t, NameKeyLess>;

// One lock for every name lookup; it also guards the first-call build of the map.
std::mutex g_lock;
bool g_built = false;
NameMap g_names;  // keys point into kIndexRecords, which outlive the map

void buildNameMap() {
  for (const IndexRecord& r : kIndexRecords) {
    std::string_view name(r.name, strnlen(r.name, sizeof r.name));
    g_names.emplace(NameKey{name, r.level}, r.cmapId);  // an earlier record keeps its place
  }
  g_built = true;
}

int32_t findLocked(std::string_view name, int32_t level, bool allowHigher) {
  auto at = [&](int32_t n) -> int32_t {
    auto it = g_names.find(NameKey{name, n});
    return it == g_names.end() ? -1 : it->second;
  };
  if (level < 1) return -1;
  for (int32_t n = level; n > 0; n /= 2) {
    if (int32_t id = at(n); id >= 0) return id;
  }
  if (allowHigher) {
    // Editions go up to 16; doubling stops there, so it never overflows.
    for (int32_t n = level < 16 ? level * 2 : 32; n < 15 || n == 16; n *= 2) {
      if (int32_t id = at(n); id >= 0) return id;
    }
  }
  return -1;
}

// Index of the last range whose first code is <= code, or -1.
inline int32_t lastRangeAtOrBelow(const RangeRecord* r, uint32_t count, uint32_t code) {
  const RangeRecord* base = r;
  uint32_t n = count;
  while (n > 1) {
    uint32_t half = n / 2;
    base = (base[half].first <= code) ? base + half : base;
    n -= half;
  }
  if (base->first > code) return -1;
  return static_cast<int32_t>(base - r);
}

}  // namespace
}  // namespace resbank

extern "C" RESBANK_API int32_t pr_FindCmap(const char* name, int32_t level,
                                           PrCmapDescriptorTD* descriptor, uint8_t allowHigher) {
  using namespace resbank;
  if (name == nullptr || descriptor == nullptr) return 1;
  std::string_view wanted(name);
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_built) buildNameMap();
  int32_t id = findLocked(wanted, level, allowHigher != 0);
  if (id < 0) return 1;
  std::memcpy(descriptor, &kDescriptors[id], sizeof(PrCmapDescriptorTD));
  return 0;
}

extern "C" RESBANK_API int32_t pr_FindCid(int32_t cmapId, int32_t code) {
  using namespace resbank;
  const uint32_t c = static_cast<uint32_t>(code);
  // Parent chains are short and acyclic (checked when the tables are built); the bound
  // only keeps a damaged table from looping.
  for (int hops = 0; hops < kCmapCount; ++hops) {
    if (cmapId < 0 || cmapId >= kCmapCount) return 0;
    const RangeSpan span = kRangeDirectory[cmapId];
    const RangeRecord* ranges = kRangeRecords + span.offset;
    if (span.count > 0) {
      int32_t i = lastRangeAtOrBelow(ranges, span.count, c);
      if (i >= 0 && c <= ranges[i].last) return static_cast<int32_t>(ranges[i].cid + (c - ranges[i].first));
    }
    int32_t parent = kIndexRecords[cmapId].parentId;
    if (parent == 0) return 0;
    cmapId = parent;
  }
  return 0;
}
