// Resource texts of the display formats and their pattern lists.
#pragma once
#include <vector>

#include <unicode/unistr.h>

namespace textformat {

// The program's resource text of an identifier (empty when it has none).
icu::UnicodeString LoadFormatString(unsigned int id);

// A list of resource texts from the first identifier on, ended by the first
// text that begins with a blank (or is missing).
std::vector<icu::UnicodeString> LoadFormatList(unsigned int firstId);

// Resource identifiers.
enum : unsigned int {
  kIdKindNames = 23520,
  kIdInputFormats = 23550,
  kIdReiwaInputFormat = 23565,
  kIdEntryFormats = 23580,
  kIdDatePatterns = 23590,
  kIdDateExamples = 23620,
  kIdSampleDateValue = 23639,
  kIdMinusTemplates = 23650,
  kIdMinusExamples = 23660,
  kIdPercentTemplates = 23670,
  kIdPercentExamples = 23675,
  kIdTelPatterns = 23680,
  kIdTelExamples = 23690,
  kIdTelSample = 23699,
  kIdPostPatterns = 23700,
  kIdPostExamples = 23710,
  kIdPostSample = 23715,
  kIdReadyPatterns = 23850,
};

}  // namespace textformat
