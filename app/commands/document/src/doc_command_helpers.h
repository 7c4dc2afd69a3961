// Small helpers that the document command sources share.
#pragma once
#include <algorithm>

#include "gdi/gdi_types.h"

namespace fpcmd {

// The rectangle with left <= right and top <= bottom.
inline RECT Normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

}  // namespace fpcmd
