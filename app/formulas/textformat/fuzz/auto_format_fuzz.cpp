// A display pattern and a value text, separated by the first NUL byte (UTF-8;
// without a NUL the whole input is the value under the pattern "#,##0").
// Formatting must never fail for a non-empty value, and a typed date must
// read the same twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "fpbase/environment.h"
#include "foundation/resource_strings.h"
#if __has_include("uicommon/qxm_resource.h")
#include "uicommon/qxm_resource.h"
#define TEXTFORMAT_RESOURCE_CHAIN 1
#endif
#include "textformat/text_formatter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("ja", "JP"), st);
#ifdef TEXTFORMAT_RESOURCE_CHAIN
    static const QXMFCCommon::ResourceFunctions program(FormpenHasString, FormpenLoadString);
    QXMFCCommon::qxm_SetResourceModule(&program);
#endif
    std::atexit([] { CTextFormatter::TermLocaleInfo(); });
    return true;
  }();
  (void)once;
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = size ? std::memchr(data, 0, size) : nullptr;  // an empty input may come as null
  icu::UnicodeString pattern, value;
  if (nul) {
    size_t n = static_cast<const uint8_t*>(nul) - data;
    pattern = icu::UnicodeString::fromUTF8(icu::StringPiece(text, static_cast<int32_t>(n)));
    value = icu::UnicodeString::fromUTF8(icu::StringPiece(text + n + 1, static_cast<int32_t>(size - n - 1)));
  } else {
    pattern = icu::UnicodeString(u"#,##0");
    value = icu::UnicodeString::fromUTF8(icu::StringPiece(text, static_cast<int32_t>(size)));
  }
  static fpbase::FixedClock clock(1718452800, 540);
  CTextFormatter f(&clock);
  icu::UnicodeString p = pattern, out;
  bool ok = f.GetAutoFormat(p, value, out);
  if (!value.isEmpty() && !ok) std::abort();
  icu::UnicodeString s1, p1, s2, p2;
  int r1 = f.GetSerialDate(value, s1, p1);
  int r2 = f.GetSerialDate(value, s2, p2);
  if (r1 != r2 || s1 != s2 || p1 != p2) std::abort();
  int32_t index, decimals, loc, grouping;
  f.FindPattern(pattern, index, decimals, loc, grouping);
  f.IsDateTime(pattern);
  return 0;
}
