// RunLength decoding and encoding.
#include <algorithm>

#include "filter_internal.h"
#include "filters/memblock.h"

namespace filters {

// A literal group or run cut off by the end of the input yields the bytes present.
int DecodeRunLength(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  Output decoded;
  size_t i = 0;
  while (i < n) {
    uint8_t len = in[i++];
    if (len == 128) break;
    if (len < 128) {
      size_t take = std::min<size_t>(len + 1u, n - i);
      if (!decoded.append(in + i, take)) return FT_ERR_MEMORY;
      i += take;
    } else {
      if (i >= n) break;
      if (!decoded.fill(in[i++], 257u - len)) return FT_ERR_MEMORY;
    }
  }
  return decoded.writeTo(out);
}

int EncodeRunLength(const uint8_t* in, size_t n, FtCMemBlockTD* out) {
  MemRewind(out, FT_REWIND_WRITE);
  std::vector<uint8_t> enc;
  try {
    enc.reserve(n + n / 128 + 2);
    size_t i = 0;
    while (i < n) {
      size_t run = 1;
      while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
      if (run >= 2) {
        enc.push_back(static_cast<uint8_t>(257 - run));
        enc.push_back(in[i]);
        i += run;
        continue;
      }
      // A literal group ends before a byte that starts a run.
      size_t start = i++;
      while (i < n && i - start < 128 && !(i + 1 < n && in[i + 1] == in[i])) ++i;
      enc.push_back(static_cast<uint8_t>(i - start - 1));
      enc.insert(enc.end(), in + start, in + i);
    }
    enc.push_back(128);
  } catch (const std::bad_alloc&) {
    return FT_ERR_MEMORY;
  }
  if (enc.size() > static_cast<size_t>(INT32_MAX)) return FT_ERR_MEMORY;
  return MemWriteData(out, enc.data(), static_cast<int32_t>(enc.size())) ? FT_ERR_MEMORY : FT_OK;
}

}  // namespace filters
