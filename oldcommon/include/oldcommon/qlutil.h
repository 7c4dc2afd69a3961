// Static helpers of the older common library: rounding and NaN, number texts and labels, kanji
// numerals, Base64 and standard encoding names.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include <unicode/unistr.h>

#include "oldcommon/qllang.h"
#include "oldcommon/qlname.h"

namespace QelCommon {

class QLUtil {
 public:
  QLUtil() = delete;

  static int roundToInteger(double x);
  static int roundToInteger(float x);
  static double getNaN();
  static float getNaNf();
  static bool isNaN(double x);
  static bool isNaN(float x);

  static UnicodeString toString(int32_t value);
  static UnicodeString toString(double value);
  // A label of the number by an XSL number format token.
  static UnicodeString formatNumber(int32_t number, const UnicodeString& format,
                                    const UnicodeString& groupingSeparator, int32_t groupingSize,
                                    QLLang lang, QLNameEnum letterValue);

  static UnicodeString convertKansuji(const UnicodeString& text, const QLName& style, const QLName& letters,
                                      const UnicodeString& groupingLetters, const UnicodeString& unused);

  static UnicodeString encodeBase64(std::istream& in, int32_t sizeHint);
  static UnicodeString encodeBase64(std::istream& in, int32_t sizeHint, const UnicodeString& mediaType,
                                    const UnicodeString& parameter);
  static void decodeBase64(const char16_t* text, int32_t length, std::ostream& out);
  static UnicodeString getStandardEncoding(const UnicodeString& name);
  static void cleanup();

  enum QuoteMode { QUOTE_DOUBLE = 1, QUOTE_SINGLE = 2, QUOTE_DOUBLING = 4, QUOTE_ESCAPE = 8 };
  static UnicodeString quoteString(const UnicodeString& text, int mode);
  // The inner text, or the bogus string.
  static UnicodeString unquoteString(const UnicodeString& text, int mode);
  static UnicodeString parseString(const char16_t* text, const char16_t** end, int mode);
  // Digits with an optional sign and fraction, no exponent; 0.0 with *end at the start when none.
  static double parseNumber(const char16_t* text, const char16_t** end);
  // Hexadecimal digits (at most maxDigits when above 0), saturating at 0xFFFFFFFF.
  static uint32_t parseHexNum(const char16_t* text, const char16_t** end, int32_t maxDigits);
  static UnicodeString quoteUri(const UnicodeString& text);
  static UnicodeString unquoteUri(const UnicodeString& text);
};

}  // namespace QelCommon
