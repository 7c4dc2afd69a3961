// The callback table a host installs to take over framework services, the abort
// check and the character-code callback the spreadsheet converter calls.
#pragma once
#include <cstdint>

extern "C" {

typedef void (*LwCallback)(void);

// Slots: 0 Cb_CodeConv, 1 Cb_CodeconvWPtoWIN, 2 Cb_CodeconvWINtoWP, 3 Cb_GetReadOption,
// 4 Cb_GetWriteOption, 5 Cb_GetWFname, 6 Cb_DoChgDisk, 7 Cb_GetNextPath,
// 8 Ci_CheckAbortPanel, 9 Cb_GetFileNameZtoH, 10 Cb_GetRegData, 11 Cb_SelectAspi.
// Each holds a pointer to a function with that service's own arguments.
struct LwCallbackTable {
  LwCallback slot[12];
};

typedef int32_t (*LwAbortCallback)(int32_t position, int32_t total);
typedef const char* (*LwCodeConvCallback)(uint16_t code);

void LwSetCallbacks(const LwCallbackTable* table);
void LwGetCallbacks(LwCallbackTable* table);

// 1 to go on, 0 to stop: the installed slot 8 answers; without it (no panel runs
// here) the answer is always 1.
int32_t Ci_CheckAbortPanel(int32_t position, int32_t total);

// One character from the internal code to the word processor's: through the
// read-side conversion list (none: the geta mark 0x81AC), then to JIS.
uint16_t Cb_CodeconvQXtoWP(uint32_t key);
// The same through the framework's list 2001; 0x222E (the geta mark) when it lacks the key.
uint16_t Cb_CodeconvQXtoWIN(uint32_t key);
// The pivot (plane << 16 | key) of the first write-side record with this code; 0 without.
uint32_t Cb_CodeconvWPtoQX(uint16_t code);
// Slot 0's answer; null when no host installed one.
const char* Cb_CodeConv(uint16_t code);
// The engine's cached decoding and encoding tables (LwUIDecode, LwUIEncode).
const char* Cb_CodeconvWPtoWIN(int32_t engine, uint16_t code);
const char* Cb_CodeconvWINtoWP(int32_t engine, uint16_t code);

}  // extern "C"
