// The tests' font configuration, set before the font service starts.
#pragma once
#include <cstdlib>
#include <ostream>
#include <string>

#include <unicode/unistr.h>

namespace textpane_test {
inline const bool kFontsConfigured = [] {
  setenv("QXFS10_FONT_CONFIGFILE", TEXTPANE_TEST_DATA "/font-config.xml", 1);
  return true;
}();

// Measured widths of the faces at 2048 units per em (fontTools: hmtx).
inline constexpr int kIpaFull = 2048;  // every full-width character of the IPA faces
}  // namespace textpane_test

U_NAMESPACE_BEGIN
// Readable failure messages.
inline std::ostream& operator<<(std::ostream& os, const UnicodeString& s) {
  std::string out;
  return os << '"' << s.toUTF8String(out) << '"';
}
U_NAMESPACE_END

namespace textpane_test {
inline std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  return s.toUTF8String(out);
}
}  // namespace textpane_test
