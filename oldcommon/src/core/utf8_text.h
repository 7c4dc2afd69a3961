// The UTF-8 form of a text: the narrow code page of paths, tags and names here.
#pragma once

#include <string>

#include <unicode/unistr.h>

namespace QelCommon::detail {

inline std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace QelCommon::detail
