// The SVG name texts and their reverse map.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

namespace QelCommon::svg_table {

constexpr int32_t kCount = 138;

// The text of a name number; the empty text outside 0 to kCount.
const icu::UnicodeString& text(int32_t name);
// The number of a text, 0 when it is not in the map.
int32_t lookup(const icu::UnicodeString& s);
void clearLookup();

}  // namespace QelCommon::svg_table
