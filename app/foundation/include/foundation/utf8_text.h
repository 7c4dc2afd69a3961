// The UTF-8 bytes of a text: file paths for the standard streams and the file system, XML
// names and values, messages.
#pragma once
#include <string>

#include <unicode/unistr.h>

namespace fpcore {

inline std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace fpcore
