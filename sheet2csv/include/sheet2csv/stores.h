// The converter's own file traffic: buffered byte files, temporary record stores that
// spill to a file, and the input file read through small sequential windows. Every
// file call goes through the framework's dos_* calls, so the same code reads files
// inside a mounted compound file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sheet2csv {

// Process-wide status of the stores and the input file: 0 ok, 1 no temporary name,
// 2 no memory, 12 a seek landed elsewhere, 21 cannot open, 22 cannot create,
// 23 cannot write or close, 24 a read of the input failed, 25 cannot delete.
int store_status();
void store_set_status(int status);

// Buffered byte file, read or written sequentially through a 16384-byte buffer.
constexpr size_t kByteFileBuffer = 16384;
struct ByteFile {
  std::string path;
  char mode = 'r';
  int error = 0;  // 0, 23 or 26
  int handle = -1;
  uint8_t buffer[kByteFileBuffer];
  size_t cursor = 0;
  size_t count = 0;  // reading: unread bytes; writing: free space
  uint32_t size = 0;
  uint32_t total = 0;
};
// Last failure of bf_open: 2 no memory, 21 cannot open for reading, 22 cannot create.
int bf_last_open_error();
ByteFile* bf_open(const char* path, char mode);
int bf_get_byte(ByteFile* f);
int bf_peek_byte(ByteFile* f);
int32_t bf_get_word(ByteFile* f);
size_t bf_read(ByteFile* f, void* out, size_t n);
int bf_put_byte(ByteFile* f, int byte);
int bf_put_word(ByteFile* f, uint16_t value);
int bf_write(ByteFile* f, const void* data, size_t n);
int bf_close(ByteFile* f);

// Temporary record store: a memory buffer that spills to a private temporary file.
struct RecordStore {
  int handle = -1;
  bool fileBacked = false;
  bool temporary = false;
  bool dirty = false;
  bool fileCreated = false;
  uint32_t filePosition = 0;  // file position of the buffer's first byte
  size_t cursor = 0;
  size_t capacity = 0;
  size_t valid = 0;
  uint32_t end = 0;  // bytes of data held, in the buffer and the file
  std::string fileName;
  std::vector<uint8_t> buffer;
};
// options is "/T" in every use; null with status 1 or 2 on failure.
RecordStore* store_create(const char* options, size_t bufferSize);
int store_put_byte(RecordStore* s, uint8_t b);
int store_put_word(RecordStore* s, uint16_t v);
int store_write(RecordStore* s, const void* data, size_t n);
int store_get_byte(RecordStore* s);
int32_t store_get_word(RecordStore* s);
int store_read(RecordStore* s, void* out, size_t n);  // 0, or -1 when the data ends first
int store_rewind(RecordStore* s);
// Moves reading or writing to a byte offset of the data (store_size for appending).
int store_seek(RecordStore* s, uint32_t offset);
uint32_t store_size(const RecordStore* s);
int store_reset(RecordStore* s);
int store_free(RecordStore* s);

// The input file (one per process) and its windowed readers.
int input_open(const char* path);
int input_close();
int input_handle();
uint32_t input_size();
uint32_t input_date();

struct WindowReader {
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t windowStart = 0;
  size_t cursor = 0;
  size_t windowSize = 0;
  size_t inWindow = 0;
  std::vector<uint8_t> buffer;
};
WindowReader* reader_create(uint32_t start, uint32_t end, size_t windowSize);
int reader_get_byte(WindowReader* r);
int32_t reader_get_word(WindowReader* r);
// The last byte read, or -1 when the end comes first.
int reader_read(WindowReader* r, void* out, size_t n);
void reader_free(WindowReader* r);
// Stream offset of the next byte the reader hands out.
uint32_t reader_position(const WindowReader* r);

}  // namespace sheet2csv
