// The workbook stream: found in a compound file ("Workbook", else "Book") or taken as
// a bare BIFF file, read one record at a time through two cursors (main and
// look-ahead), with the BIFF version and the sheet directory. One workbook per process.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sheet2csv {

constexpr size_t kRecordMax = 8224;

enum class StreamKind { Bare, Book, Workbook };

// One record as it stands in the stream: type, data length and up to 8224 data bytes.
struct RecordSlot {
  uint16_t type = 0;
  uint16_t length = 0;
  uint8_t data[kRecordMax];
};

int biff_open(const char* path);  // 0, or 21
int biff_close();                 // the store status
uint32_t biff_file_date();
StreamKind biff_stream_kind();
uint32_t biff_stream_size();
uint32_t biff_record_limit();

bool biff_rewind();
bool biff_seek(uint32_t offset);
bool biff_seek_sheet(uint16_t index);
// 0 read, -1 end of stream, -2 bad length, -3 truncated data.
int biff_next_record();
bool biff_peek_begin();
void biff_peek_end();
void biff_select_cursor(int cursor);
int biff_current_cursor();

uint16_t biff_record_type();
uint16_t biff_record_length();
void biff_set_record_type(uint16_t type);
void biff_set_record_length(uint16_t length);
// Reads past the record's data give 0: a short record reads as zeros, never as a
// neighbour's bytes.
uint8_t biff_get_byte(size_t offset);
uint16_t biff_get_word(size_t offset);
uint32_t biff_get_long(size_t offset);
double biff_get_double(size_t offset);
const uint8_t* biff_field(size_t offset);  // address in the current slot (clamped to the slot)
void biff_set_byte(size_t offset, uint8_t value);
void biff_set_word(size_t offset, uint16_t value);
void biff_set_bytes(size_t offset, const void* source, size_t count);
RecordSlot& biff_slot();

uint16_t biff_probe_version();
uint16_t biff_build_sheet_list();
uint16_t biff_sheet_count();
uint32_t biff_sheet_offset(uint16_t index);  // 0xFFFFFFFF out of range

int32_t biff_progress_position();
int32_t biff_progress_total();

// A BOF record is any type whose bits other than 9 to 11 give 0x0009.
inline bool isBofType(uint16_t type) { return (type & 0xF1FF) == 0x0009; }

}  // namespace sheet2csv
