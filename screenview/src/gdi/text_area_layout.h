// Spreading a line's extra room over the gaps between its characters.
#pragma once

#include <cstddef>
#include <vector>

namespace QelGdiCtl {

// Advances, one per character, after each gap but the last character's gets g more.
// Positions run in double precision and are snapped by `snap`; each advance but the
// last becomes the difference of consecutive snapped positions. With skipFirstGap
// the first gap keeps its natural width.
template <class Snap>
std::vector<int> spreadAdvances(const std::vector<int>& advances, double g, bool skipFirstGap, Snap snap) {
  std::vector<int> out = advances;
  if (advances.size() < 2) return out;
  double position = 0;
  int previous = snap(0.0);
  for (size_t k = 0; k + 1 < advances.size(); ++k) {
    position += advances[k] + ((k == 0 && skipFirstGap) ? 0.0 : g);
    const int snapped = snap(position);
    out[k] = snapped - previous;
    previous = snapped;
  }
  return out;
}

}  // namespace QelGdiCtl
