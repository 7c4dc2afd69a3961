// Compiled CMap tables; the definitions are generated at build time.
#ifndef RESBANK_CMAP_TABLES_H
#define RESBANK_CMAP_TABLES_H

#include <cstdint>

#include "resbank/pr_api.h"

namespace resbank {

inline constexpr int kCmapCount = 133;

struct IndexRecord {
  int32_t level;    // edition: 1, 2, 4, 8 or 16
  char name[32];
  int32_t cmapId;   // equal to the record's position
  int32_t parentId; // searched when a code is not found here; 0 for none
};

// One CMap's slice of kRangeRecords.
struct RangeSpan {
  uint32_t offset;
  uint32_t count;
};

// Codes first..last map to cid, cid + 1, ...; a CMap's records are sorted by first
// code and do not overlap.
struct RangeRecord {
  uint32_t first;
  uint32_t last;
  uint32_t cid;
};

extern const IndexRecord kIndexRecords[kCmapCount];
extern const PrCmapDescriptorTD kDescriptors[kCmapCount];
extern const RangeSpan kRangeDirectory[kCmapCount];
extern const uint32_t kRangeRecordCount;
extern const RangeRecord kRangeRecords[];

}  // namespace resbank

#endif
