// The read-side conversion list of Cb_CodeconvQXtoWP: records of three 16-bit units
// (key high word, key low word, Shift_JIS code with its bytes swapped), ended by an
// all-zero record. Null: no list. The list stays the caller's.
#pragma once
#include <cstdint>

namespace miscfuncs {
void setReadSideList(const uint16_t* entries);
}
