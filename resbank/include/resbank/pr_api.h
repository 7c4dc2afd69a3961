// Predefined CJK CMaps: lookup by name and by character code.
#ifndef RESBANK_PR_API_H
#define RESBANK_PR_API_H

#include <stdint.h>

#if defined(RESBANK_BUILDING)
#define RESBANK_API __attribute__((visibility("default")))
#else
#define RESBANK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// What a CMap name stands for; filled whole by pr_FindCmap (76 bytes).
typedef struct PrCmapDescriptorTD {
  int32_t cmapId;       // handle for pr_FindCid
  char registry[32];    // NUL-terminated, "Adobe"
  char ordering[32];    // NUL-terminated: "Japan1", "GB1", "CNS1", "Korea1" or "Identity"
  int32_t supplement;
  int32_t writingMode;  // 0 horizontal, 1 vertical
} PrCmapDescriptorTD;

// Finds the edition of CMap `name` for `level` (1 << PDF version index): first at
// level, level / 2, ... down to 1, then, when allowHigher is non-zero, at 2 * level,
// 4 * level, ... up to 16. Returns 0 and fills *descriptor on a hit; returns 1 and
// leaves *descriptor untouched when no edition matches (or an argument is null).
RESBANK_API int32_t pr_FindCmap(const char* name, int32_t level, PrCmapDescriptorTD* descriptor,
                                uint8_t allowHigher);

// CID of `code` in the CMap `cmapId` (its parents searched when it has no range for
// the code); 0 when the code is not mapped or the id is unknown. The code is the big-endian
// value of the code bytes, taken as an unsigned 32-bit value.
RESBANK_API int32_t pr_FindCid(int32_t cmapId, int32_t code);

#ifdef __cplusplus
}
#endif

#endif
