// Code-set names beyond the converter's own spellings, for the older converter face.
#pragma once
#include <cstdint>

#include "charconv/commconv.h"

namespace charconv {

// Commconv_SetSource for any name ICU knows, compared as ICU compares names (case, "-" and "_"
// aside, through its aliases): a name of one of the table's converters gives that entry; one of
// ICU's converters that keeps no state between chunks gives that converter; others are refused.
int32_t SetSourceByAnyName(CommconvRecord* record, CommconvSide* side, const char* codeSet);

}  // namespace charconv
