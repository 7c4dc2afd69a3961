// Conversion lists: records of three 16-bit units (plane, key, code), a two-byte
// Shift_JIS code with its lead byte in the low half (as it lies in memory), ended by an
// all-zero record. Null: no list. Lists set here stay the caller's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace miscfuncs {

// The current MIDF stream's read-side and write-side lists.
void setReadSideList(const uint16_t* entries);
void setWriteSideList(const uint16_t* entries);

struct ConvRecord {
  uint16_t plane, key, code;
};

// The built-in lists: 2000 (source of encoding tables, plain codes, several codes per
// key) and 2001 (target of decoding tables, lead byte low); each ends with a zero record.
const std::vector<uint16_t>& builtinConvList(int number);

// The records of a ".TBL" text, sorted by plane and key (file order kept among equals).
std::vector<ConvRecord> readTblRecords(const uint8_t* data, size_t size);

// Frees an engine's cached tables (the engine is gone).
void dropEngineConvTables(int engine);

}  // namespace miscfuncs
