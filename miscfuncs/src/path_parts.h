// What the path functions share: the length limits of a path and of one of its parts, and
// scans that pass over double-byte characters.
#pragma once
#include <cstring>
#include <string>

#include "cp932.h"

namespace miscfuncs {

// Bytes of a whole path, and of a name or an extension.
constexpr size_t kPathMax = 260;
constexpr size_t kPartMax = 254;

// True when s holds a single-byte character of set.
inline bool holdsSingle(const std::string& s, const char* set) {
  for (size_t i = 0; i < s.size(); i += charLen(s.c_str() + i))
    if (charLen(s.c_str() + i) == 1 && std::strchr(set, s[i])) return true;
  return false;
}

// Position of the last single-byte character of set in s, or npos.
inline size_t lastSingle(const std::string& s, const char* set) {
  size_t hit = std::string::npos;
  for (size_t i = 0; i < s.size(); i += charLen(s.c_str() + i))
    if (charLen(s.c_str() + i) == 1 && std::strchr(set, s[i])) hit = i;
  return hit;
}

// s with its NUL into out, when there is an out.
inline void putText(char* out, const std::string& s) {
  if (out) std::memcpy(out, s.c_str(), s.size() + 1);
}

}  // namespace miscfuncs
