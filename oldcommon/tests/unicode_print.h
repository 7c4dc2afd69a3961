// Lets test messages and GoogleTest's failure reports show ICU strings as UTF-8, and tests
// compare them as UTF-8.
#pragma once

#include <ostream>
#include <string>

#include <unicode/unistr.h>

U_NAMESPACE_BEGIN

inline std::ostream& operator<<(std::ostream& os, const UnicodeString& s) {
  std::string utf8;
  return os << '"' << s.toUTF8String(utf8) << '"';
}

U_NAMESPACE_END

namespace oldcommon_test {

inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  return s.toUTF8String(out);
}

}  // namespace oldcommon_test
