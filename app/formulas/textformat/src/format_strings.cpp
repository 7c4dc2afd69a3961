#include "format_strings.h"

#include "textformat/format_tables.h"

// The resource chain of the UI support library where it is part of the build;
// the program's own table otherwise (builds of a few folders only).
#if __has_include("uicommon/qxm_resource.h")
#include "uicommon/qxm_resource.h"
#define TEXTFORMAT_LOAD_STRING(id) QXMFCCommon::qxm_LoadString(id)
#else
#include "foundation/resource_strings.h"
#define TEXTFORMAT_LOAD_STRING(id) FormpenLoadString(id)
#endif

namespace textformat {

icu::UnicodeString LoadFormatString(unsigned int id) { return TEXTFORMAT_LOAD_STRING(id); }

std::vector<icu::UnicodeString> LoadFormatList(unsigned int firstId) {
  std::vector<icu::UnicodeString> list;
  for (unsigned int id = firstId;; ++id) {
    icu::UnicodeString text = LoadFormatString(id);
    if (text.isEmpty() || text.charAt(0) == u' ') break;
    list.push_back(text);
  }
  return list;
}

}  // namespace textformat

namespace {

icu::UnicodeString ListEntry(unsigned int firstId, int index) {
  if (index < 0) return icu::UnicodeString();
  // The entries before index must all be real ones.
  for (int i = 0; i <= index; ++i) {
    const icu::UnicodeString text = textformat::LoadFormatString(firstId + static_cast<unsigned int>(i));
    if (text.isEmpty() || text.charAt(0) == u' ') return icu::UnicodeString();
    if (i == index) return text;
  }
  return icu::UnicodeString();
}

}  // namespace

// Eight categories; the resource after them is the grouping label.
icu::UnicodeString LoadFormatCategoryName(int index) {
  return index < 8 ? ListEntry(textformat::kIdKindNames, index) : icu::UnicodeString();
}
icu::UnicodeString LoadMinusTypeExample(int index) { return ListEntry(textformat::kIdMinusExamples, index); }
icu::UnicodeString LoadMinusTypePattern(int index) { return ListEntry(textformat::kIdMinusTemplates, index); }
icu::UnicodeString LoadPercentPattern() { return ListEntry(textformat::kIdPercentTemplates, 0); }
icu::UnicodeString LoadDateTimePattern(int index) { return ListEntry(textformat::kIdDatePatterns, index); }
icu::UnicodeString LoadTelNumPattern(int index) { return ListEntry(textformat::kIdTelPatterns, index); }
icu::UnicodeString LoadPostNumPattern(int index) { return ListEntry(textformat::kIdPostPatterns, index); }
icu::UnicodeString LoadCustomFormatSample(int index) { return ListEntry(textformat::kIdReadyPatterns, index); }
