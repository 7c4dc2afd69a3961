// Shared by the fuzz entries of the filters: one decoding call on an exact-size copy.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/filters.h"

namespace fuzz {

// Small decoded sizes keep the runs fast; the limit itself is part of what is tested.
inline void limitOutput() {
  static bool done = (Ft_SetMaxDecodedLength(8 << 20), true);
  (void)done;
}

// Decodes the bytes with the record; aborts when the block breaks its invariants.
inline int decode(const uint8_t* data, size_t size, FilterPropTD prop, std::vector<uint8_t>* out = nullptr) {
  limitOutput();
  // A lent, exact-size buffer: a read past its end is caught by the address sanitizer.
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(copy, data, size);
  FtCMemBlockTD in{static_cast<int32_t>(size), 0, static_cast<int32_t>(size), copy}, dst;
  MemInit(&dst);
  int rc = InflateStream(&in, &dst, prop);
  if (dst.length < 0 || dst.length > dst.capacity || dst.length > Ft_MaxDecodedLength()) std::abort();
  if (out) out->assign(dst.data, dst.data + dst.length);
  MemClear(&dst);
  std::free(copy);
  return rc;
}

}  // namespace fuzz
