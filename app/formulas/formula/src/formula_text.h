// Text helpers that the formula sources share.
#pragma once
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

#include "formula/formula_tokenizer.h"

namespace formulatext {

inline icu::UnicodeString Decimal(int64_t v) { return icu::UnicodeString::fromUTF8(std::to_string(v)); }

// The text in double quotes.
inline icu::UnicodeString Quoted(const icu::UnicodeString& text) {
  icu::UnicodeString q(u'"');
  q += text;
  q += u'"';
  return q;
}

inline icu::UnicodeString Upper(const icu::UnicodeString& text) { return FormulaUpper(text); }

}  // namespace formulatext
