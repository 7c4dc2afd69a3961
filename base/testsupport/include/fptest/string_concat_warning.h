// GCC 12 warns falsely of a std::string made by operator+ from a string of a literal
// (-Warray-bounds, -Wstringop-overflow or -Wstringop-overread inside char_traits.h: the move
// of the result copying the string's own small buffer at a length that never stays there) in
// test sources compiled with the test programs' precompiled header; the same sources without
// it compile clean, and which of the three it names follows the literal's length. The pair
// goes around the function or statement the warning's "inlined from" names, and nowhere else.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define FPTEST_STRING_CONCAT_WARNING_OFF                                                \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Warray-bounds\"") \
      _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                        \
          _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")
#define FPTEST_STRING_CONCAT_WARNING_ON _Pragma("GCC diagnostic pop")
#else
#define FPTEST_STRING_CONCAT_WARNING_OFF
#define FPTEST_STRING_CONCAT_WARNING_ON
#endif
