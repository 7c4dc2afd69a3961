// Closed code point ranges, shared by the character and script classes.
#pragma once

namespace QelCommon::detail {

inline bool inRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

}  // namespace QelCommon::detail
