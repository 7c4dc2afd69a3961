// Small text helpers shared by the display-format sources.
#pragma once
#include <string>

#include <unicode/unistr.h>

namespace textformat {

// Patterns and values beyond these lengths are no display format or value.
constexpr int32_t kMaxPatternLength = 1024;
constexpr int32_t kMaxValueLength = 4096;
constexpr int kMaxDecimals = 100;

bool Contains(const icu::UnicodeString& s, const char16_t* part);
// Short enough and with its quotes closed.
bool UsablePattern(const icu::UnicodeString& pattern);
std::string Narrow(const icu::UnicodeString& s);

}  // namespace textformat
