// BIFF8 strings to Shift_JIS (code page 932) and back, one UTF-16 unit at a time, and
// the workbook's shared string table.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sheet2csv {

// Writes the text and a NUL into dest. src points just after the option byte;
// available is how many bytes there are from src (characters beyond are not read).
void biff_string_to_mb(char* dest, size_t capacity, uint8_t option, uint16_t count, const uint8_t* src,
                       size_t available);
// A BIFF8 character part of the text; returns its length; utf16 tells its width.
size_t mb_to_biff_string(uint8_t* dest, size_t capacity, size_t sourceBytes, const char* source, bool* utf16);
uint16_t wc_to_mb_code(uint16_t unit);  // 0 when code page 932 has no such character
uint16_t mb_code_to_wc(uint16_t code);  // 0 when the bytes are not a character

// Characters written as a substitute ("〓" or "=") since the last reset: they had no
// code in code page 932 and are reported, never replaced silently.
uint32_t biff_unmapped_count();
void biff_reset_unmapped();

void sst_reset();
// 0, 2 (no memory), 12 (read failure or a malformed table) or -9 (no look-ahead).
int sst_load();
size_t sst_text(uint32_t index, char* dest, size_t capacity);
uint16_t sst_run_count(uint32_t index);
const uint8_t* sst_runs(uint32_t index);
uint32_t sst_slot_count();
void sst_free();

// Bytes of a BIFF8 string after its option byte: characters, plus run count and
// phonetic size fields when present.
inline size_t biff8StringSize(uint16_t count, uint8_t option) {
  return (option & 1 ? 2u * count : count) + (option & 8 ? 2 : 0) + (option & 4 ? 4 : 0);
}

inline bool isSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isSjisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace sheet2csv
