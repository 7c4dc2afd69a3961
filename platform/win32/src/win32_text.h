// Text helpers the sources of this library share.
#pragma once

#include <string>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace fpwin32::text {

// The case-folded form names are compared in.
inline std::u16string Fold(std::u16string s) {
  for (char16_t& c : s) c = static_cast<char16_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
  return s;
}

inline std::u16string FromUtf8(const char* s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(s ? s : "");
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), u.length());
}

}  // namespace fpwin32::text
