// The display formats' fixed lists: category names, negative-number styles,
// the percent pattern, date-time, telephone and postal patterns and the
// custom samples. Each list ends at its first entry that begins with a blank;
// an index past the end gives the empty text.
#pragma once
#include <unicode/unistr.h>

icu::UnicodeString LoadFormatCategoryName(int index);
icu::UnicodeString LoadMinusTypeExample(int index);
icu::UnicodeString LoadMinusTypePattern(int index);
icu::UnicodeString LoadPercentPattern();
icu::UnicodeString LoadDateTimePattern(int index);
icu::UnicodeString LoadTelNumPattern(int index);
icu::UnicodeString LoadPostNumPattern(int index);
icu::UnicodeString LoadCustomFormatSample(int index);
