// Virtual disk files: the 40-byte header (signature 0x1A02, the 24-byte bin-info record,
// two document texts), the table of four-character file-system codes.
#pragma once
#include <cstdint>

extern "C" {

// The value of a file-system code and its 25-byte disk parameter block (params may be
// null); 0 and a zeroed block for a code not in the table.
uint32_t GetFs2Fdpd(const char* code, uint8_t* params);
// The first code with the value, as four characters and a NUL in code (5 bytes); -1 and
// zeros when none has it.
int GetCf2Fs(uint32_t value, char* code);

// Codes: 0; 2 memory, 12 not a virtual disk file, 21 cannot open, 23 cannot write, 24 cannot read.
int SetBinInfo(const char* path, const uint8_t* record);
int GetBinInfo(const char* path, uint8_t* record);
// Texts are cut to 129 bytes; value goes to header offset 8.
int SetDocInfo(const char* path, const char* text1, const char* text2, uint32_t value);
// text1 and text2 receive 129 bytes each (a text of 129 bytes has no terminator).
int GetDocInfo(const char* path, char* text1, char* text2, uint8_t* record);

}  // extern "C"
