// Full-width to half-width conversion, page lists and list numbering.
#pragma once
#include <unicode/unistr.h>

namespace QXMFCCommon {

using icu::UnicodeString;

// The half-width form of a full-width character of U+FF01..U+FF5E; at five
// places the full-width forms of the Japanese code page stand instead:
// U+201D -> '"', U+2019 -> '\'', U+FFE5 -> '\\', U+2018 -> '`', U+FFE3 -> '~'
// (so U+FF02, U+FF07, U+FF3C, U+FF40 and U+FF5E stay). Others unchanged.
char16_t qxm_Zen2Han(char16_t c);
// The same for every character of the text, in place.
void qxm_Zen2Han(UnicodeString& text);

// 1 when n is in the list ("1,3,5-7", "10-", "-3", blanks allowed), else 0.
// An empty item is 0; an empty lower bound is 1, an empty upper 2147483647.
int qxm_IsExistInNumberArea(const UnicodeString& list, int n);

// Roman numerals for 1..4999 (4000 is "mmmm"), upper case with style 'I';
// any other number in decimal digits.
UnicodeString qxm_FormatNumericRoman(int n, char16_t style);
// Letters in bijective base 26 (1 a, 26 z, 27 aa), upper case with style 'A';
// 0 gives "0", a negative number a leading "-".
UnicodeString qxm_FormatNumericAlphabet(int n, char16_t style);

}  // namespace QXMFCCommon
