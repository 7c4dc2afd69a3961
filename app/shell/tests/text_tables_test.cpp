/*
 * Walks the shell's font size list and date pattern letters, checking their counts, the rising
 * order of the sizes and that each letter is one ICU knows.
 */
#include "shell/text_tables.h"

#include <gtest/gtest.h>

#include <string>

#include <unicode/dtfmtsym.h>

TEST(TextTables, FontSizesUpToTheEmptyText) {
  int count = 0;
  std::string fractions;
  double previous = 0;
  for (const char* const* p = g_szFontSizes; **p; ++p, ++count) {
    double size = std::stod(*p);
    EXPECT_GT(size, previous) << *p;
    previous = size;
    // Joined without a separator, so a second fractional size would also change the text compared
    // below.
    if (std::string(*p).find('.') != std::string::npos) fractions += *p;
  }
  EXPECT_EQ(count, 18);
  EXPECT_EQ(fractions, "10.5");
}

TEST(TextTables, DateLettersArePatternSymbolsOfIcu) {
  int32_t n = 0;
  const char16_t* icuLetters = icu::DateFormatSymbols::getPatternUChars();
  icu::UnicodeString symbols(icuLetters);
  icu::UnicodeString ours(g_szDatePatternChars);
  ASSERT_EQ(ours.length(), 19);
  for (int32_t i = 0; i < ours.length(); ++i, ++n) {
    EXPECT_GE(symbols.indexOf(ours.charAt(i)), 0) << char(ours.charAt(i));
    // indexOf finds the first occurrence, so a repeated letter gives an index below i.
    EXPECT_EQ(ours.indexOf(ours.charAt(i)), i) << "twice: " << char(ours.charAt(i));
  }
  EXPECT_EQ(n, 19);
}
