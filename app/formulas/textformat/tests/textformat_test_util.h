// Shared fixture of the display-format tests: a Japanese default locale, a
// fresh locale table and a fixed clock (2024-06-15 12:00 UTC, machine at +9).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "fpbase/environment.h"
#include "foundation/resource_strings.h"
#if __has_include("uicommon/qxm_resource.h")
#include "uicommon/qxm_resource.h"
#define TEXTFORMAT_RESOURCE_CHAIN 1
#endif
#include "textformat/text_formatter.h"

namespace tftest {

inline icu::UnicodeString U(const char* s) { return icu::UnicodeString::fromUTF8(s); }
inline std::string S(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// The display text of a value under a pattern.
inline std::string ShowWith(const fpbase::Clock& clock, const char* pattern, const char* value) {
  CTextFormatter f(&clock);
  icu::UnicodeString p = U(pattern), out;
  f.GetAutoFormat(p, U(value), out);
  return S(out);
}

constexpr std::time_t kNow = 1718452800;  // 2024-06-15 12:00:00 UTC

class JapaneseFormats : public ::testing::Test {
protected:
  void SetUp() override {
#ifdef TEXTFORMAT_RESOURCE_CHAIN
    savedModule_ = QXMFCCommon::qxm_SetResourceModule(&ProgramStrings());
#endif
    saved_ = icu::Locale::getDefault();
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ja", "JP"), st);
    CTextFormatter::TermLocaleInfo();
    GetTextFormatSettings().SetLocaleName(icu::UnicodeString());
  }
  void TearDown() override {
    CTextFormatter::TermLocaleInfo();
    GetTextFormatSettings().SetLocaleName(icu::UnicodeString());
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_, st);
#ifdef TEXTFORMAT_RESOURCE_CHAIN
    QXMFCCommon::qxm_SetResourceModule(savedModule_);
#endif
  }

#ifdef TEXTFORMAT_RESOURCE_CHAIN
  // The program's string table as the current resource module, as at start-up.
  static const QXMFCCommon::ResourceModule& ProgramStrings() {
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    return program;
  }
  const QXMFCCommon::ResourceModule* savedModule_ = nullptr;
#endif

  std::string Show(const char* pattern, const char* value) { return ShowWith(clock_, pattern, value); }

  fpbase::FixedClock clock_{kNow, 540};
  icu::Locale saved_;
};

}  // namespace tftest
