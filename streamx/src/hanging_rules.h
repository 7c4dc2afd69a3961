// Hanging punctuation sets by script family.
#pragma once
#include <cstdint>

namespace QelCommon::hanging_rules {

enum class CjkSet { None, JapaneseOrSimplified, Traditional };

bool inCjkSet(int32_t c, CjkSet set);
// The Western end set without the closing-bracket class, which the caller adds.
bool inWesternEndSet(int32_t c);

}  // namespace QelCommon::hanging_rules
