// Character tests the readers of this library share.
#pragma once

#include <unicode/umachine.h>

namespace QXCommonNS::chars {

// The value of a hexadecimal digit, -1 for any other character.
inline int hexVal(UChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// XML's white space.
inline bool isWhite(UChar c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

}  // namespace QXCommonNS::chars
