#include "hanging_rules.h"

namespace QelCommon::hanging_rules {

bool inCjkSet(int32_t c, CjkSet set) {
  switch (set) {
    case CjkSet::JapaneseOrSimplified:
      return c == 0x3001 || c == 0x3002 || c == 0xFF0C || c == 0xFF0E;
    case CjkSet::Traditional:
      return c == 0xFE50 || c == 0xFE51 || c == 0xFE52 || c == 0xFF64;
    case CjkSet::None:
      break;
  }
  return false;
}

bool inWesternEndSet(int32_t c) {
  switch (c) {
    case 0x0022: case 0x0027: case 0x002C: case 0x002D: case 0x002E: case 0x00AD: case 0x2010:
      return true;
    default:
      return false;
  }
}

}  // namespace QelCommon::hanging_rules
