// Conversion tables between two sides' character codes, joined from two lists on their
// pivot keys (plane and key); lists come from the framework's built-in data, from an
// engine, or from a user's ".TBL" file.
#pragma once
#include <cstdint>

extern "C" {

struct LwConvTable {
  int32_t count;       // pairs
  int32_t noTable;     // 1 when neither list nor a file name was given
  char fileName[260];  // base name of the ".TBL" file read (Shift_JIS), or empty
  const uint16_t* sourceCodes;  // count codes
  const char (*targets)[3];     // count + 1 entries: one or two bytes and NUL
};

// The framework's own module: its built-in lists (source 2000, target 2001).
const void* LwFrameworkModule(void);

// Source: the module's list 2000, else the source engine's list (engine >= 0). Target:
// the ".TBL" file when a name is given, else the module's list 2001, else the target
// engine's. Null when a file cannot be read and the user does not go on, or without
// memory.
LwConvTable* LwMakeConvTable(const char* tableName, const void* sourceModule, const void* targetModule,
                             int32_t sourceEngine, int32_t targetEngine);
void LwDelConvTable(LwConvTable* table);

// The target of the first pair with this source code; otherwise "#" (codes below
// 0x1000) or the geta mark, written into the spare entry after the last pair.
const char* LwCodeConv(LwConvTable* table, uint16_t code);

// "<program folder>\CNVTBL\<name>" with ".TBL" added when the name has no extension;
// empty when the name has no file name or the result does not fit 260 bytes.
char* LwMakeConvFileName(char* out, const char* name);

// Per-engine cached tables: decoding (engine list -> list 2001) and encoding
// (list 2000 -> engine list); the lookups give null without a table or a pair.
LwConvTable* LwMakeUIDecodeTable(int32_t engine);
LwConvTable* LwMakeUIEncodeTable(int32_t engine);
const char* LwUIDecode(int32_t engine, uint16_t code);
const char* LwUIEncode(int32_t engine, uint16_t code);

}  // extern "C"
