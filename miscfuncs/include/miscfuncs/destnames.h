// Destination names of the running conversion and the dialog that asks before an
// existing document is overwritten, or before each document is converted.
#pragma once
#include <cstdint>

extern "C" {

// 1 when the conversion of the current document may go on (the destination holder
// data copied to holderOut when given), 0 when it must not.
int32_t Ci_ConvExist(void* holderOut, int32_t mode, int32_t flags);
// 1 when the current document is to be converted (or copied), 0 otherwise.
int32_t Ci_ConvMode(int32_t copyFlag);

}  // extern "C"
