/*
 * Buffers all file traffic over the dos_ calls in three forms: byte files read or written straight
 * through, record stores that stay in memory until their buffer overflows into a temporary file,
 * and windows over ranges of the one input file. Stores, input file and windows share g_status,
 * which keeps an error until store_set_status changes it. Byte files hold their own error and give
 * it out at bf_close. input_open has to come before a window is read, since windows use its
 * handle. The shared globals have no locking, so the code expects a single thread.
 */
#include "sheet2csv/stores.h"

#include <miscfuncs/dos.h>
#include <miscfuncs/pathutil.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace sheet2csv {
namespace {

int g_status = 0;
int g_lastOpenError = 0;
// -1 means that no input file is open.
int g_input = -1;
unsigned g_storeCounter = 0;

bool flushStore(RecordStore* s);

}  // namespace

int store_status() { return g_status; }
void store_set_status(int status) { g_status = status; }

// ---- buffered byte files ----

int bf_last_open_error() { return g_lastOpenError; }

// Any mode other than 'w' opens for reading. On failure the result is null and bf_last_open_error
// tells why: 2 memory, 21 open, 22 create. A successful open does not clear that value, so it
// means something only after a null result.
ByteFile* bf_open(const char* path, char mode) {
  ByteFile* f = new (std::nothrow) ByteFile;
  if (!f) {
    g_lastOpenError = 2;
    return nullptr;
  }
  f->path = path ? path : "";
  f->mode = mode == 'w' ? 'w' : 'r';
  if (f->mode == 'r') {
    f->handle = dos_open(f->path.c_str(), 0);
    if (f->handle == -1) {
      g_lastOpenError = 21;
      delete f;
      return nullptr;
    }
    // Seeking to the end yields the size. The seek back to 0 below is needed, since reading starts
    // wherever the handle stands.
    int end = dos_seek(f->handle, 0, 2);
    f->size = end > 0 ? static_cast<uint32_t>(end) : 0;
    dos_seek(f->handle, 0, 0);
  } else {
    f->handle = dos_create(f->path.c_str(), 0);
    if (f->handle == -1) {
      g_lastOpenError = 22;
      delete f;
      return nullptr;
    }
    // count has two meanings: unread bytes when reading, free room when writing. A new output
    // buffer is therefore all room.
    f->count = kByteFileBuffer;
  }
  return f;
}

// Reads from the file only when nothing unread is left, so no buffered byte is lost. The end of
// the file and a failed read both give false.
static bool bfFill(ByteFile* f) {
  if (f->count) return true;
  int n = dos_read(f->handle, f->buffer, static_cast<int>(kByteFileBuffer));
  if (n <= 0) return false;
  f->cursor = 0;
  f->count = static_cast<size_t>(n);
  f->total += static_cast<uint32_t>(n);
  return true;
}

int bf_get_byte(ByteFile* f) {
  if (!f || f->mode != 'r' || !bfFill(f)) return -1;
  --f->count;
  return f->buffer[f->cursor++];
}

// Like bf_get_byte, but cursor and count stay put, so the next read gives the same byte.
int bf_peek_byte(ByteFile* f) {
  if (!f || f->mode != 'r' || !bfFill(f)) return -1;
  return f->buffer[f->cursor];
}

// Low byte first: 0x34 then 0x12 gives 0x1234. The result is wider than 16 bits so that 0xFFFF
// differs from the -1 of the end. A single last byte is consumed and gives -1.
int32_t bf_get_word(ByteFile* f) {
  int lo = bf_get_byte(f);
  if (lo < 0) return -1;
  int hi = bf_get_byte(f);
  if (hi < 0) return -1;
  return lo | hi << 8;
}

size_t bf_read(ByteFile* f, void* out, size_t n) {
  auto* o = static_cast<uint8_t*>(out);
  size_t done = 0;
  // One call delivers at most 65535 bytes, so a short count is not proof of the end of the file; a
  // caller that wants more has to call again.
  if (n > 65535) n = 65535;
  while (done < n && f && f->mode == 'r' && bfFill(f)) {
    size_t k = std::min(n - done, f->count);
    std::memcpy(o + done, f->buffer + f->cursor, k);
    f->cursor += k;
    f->count -= k;
    done += k;
  }
  return done;
}

// The bytes waiting are the buffer size less the free room. After a failed write error stays at
// 23, and later calls with bytes waiting return false without writing again.
static bool bfFlush(ByteFile* f) {
  size_t used = kByteFileBuffer - f->count;
  if (!used) return true;
  if (f->error) return false;
  int n = dos_write(f->handle, f->buffer, static_cast<int>(used));
  if (n != static_cast<int>(used)) {
    f->error = 23;
    return false;
  }
  f->total += static_cast<uint32_t>(used);
  f->size = std::max(f->size, f->total);
  f->cursor = 0;
  f->count = kByteFileBuffer;
  return true;
}

int bf_put_byte(ByteFile* f, int byte) {
  if (!f || f->mode != 'w' || f->error) return -1;
  // A full buffer is written only when the next byte arrives, so the last bytes of a file stay in
  // the buffer until bf_close.
  if (!f->count && !bfFlush(f)) return -1;
  f->buffer[f->cursor++] = static_cast<uint8_t>(byte);
  --f->count;
  return byte & 0xFF;
}

int bf_put_word(ByteFile* f, uint16_t value) {
  if (bf_put_byte(f, value & 0xFF) < 0 || bf_put_byte(f, value >> 8) < 0) return -1;
  return 0;
}

// Data longer than the free room is copied in pieces with a flush between them. On -1 the earlier
// pieces may already be in the file.
int bf_write(ByteFile* f, const void* data, size_t n) {
  if (!f || f->mode != 'w' || f->error) return -1;
  const auto* p = static_cast<const uint8_t*>(data);
  while (n) {
    if (!f->count && !bfFlush(f)) return -1;
    size_t k = std::min(n, f->count);
    std::memcpy(f->buffer + f->cursor, p, k);
    f->cursor += k;
    f->count -= k;
    p += k;
    n -= k;
  }
  return 0;
}

int bf_close(ByteFile* f) {
  if (!f) return 0;
  int code;
  if (f->mode == 'r') {
    dos_close(f->handle);
    code = f->error;
  } else {
    // The flush must come before the test for an empty file: total counts only bytes already
    // written out, so a short file still has total 0 here. Error 26 marks a file that got nothing.
    // The first error found is the one returned.
    bfFlush(f);
    if (!f->error && f->total == 0) f->error = 26;
    if (dos_close(f->handle) != 0 && !f->error) f->error = 23;
    // A file that failed, or got nothing, is not left behind.
    if (f->error) dos_delete(f->path.c_str());
    code = f->error;
  }
  delete f;
  return code;
}

// ---- temporary record stores ----

RecordStore* store_create(const char* options, size_t bufferSize) {
  RecordStore* s = new (std::nothrow) RecordStore;
  if (!s) {
    g_status = 2;
    return nullptr;
  }
  try {
    // A size of 0 becomes 1, since the write loops need room for at least one byte to make
    // progress.
    s->buffer.resize(bufferSize ? bufferSize : 1);
  } catch (const std::bad_alloc&) {
    delete s;
    g_status = 2;
    return nullptr;
  }
  s->capacity = s->buffer.size();
  s->temporary = options && std::strcmp(options, "/T") == 0;
  s->fileBacked = true;
  // Each store takes its own extension from a process-wide counter (".001", ".002", ...).
  unsigned n = ++g_storeCounter;
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The counter is written as three base-36 digits: store 47 is 1 * 36 + 11 and gets ".01B".
  char ext[8] = {'.', kDigits[n / 1296 % 36], kDigits[n / 36 % 36], kDigits[n % 36], 0};
  s->fileName = ext;  // the folder and base name are taken when the buffer first spills
  return s;
}

namespace {

// The file is made exclusively in the framework's private temporary folder; no name
// is ever probed and then created.
bool makeStoreFile(RecordStore* s) {
  char name[512] = "";
  GetTemporaryPathName(nullptr, "zfil", s->fileName.c_str(), name);
  if (!*name) {
    g_status = 22;
    return false;
  }
  // Mode 2 opens for reading and writing, as flushStore and loadStore share this handle.
  s->handle = dos_open(name, 2);
  if (s->handle == -1) {
    dos_delete(name);
    g_status = 22;
    return false;
  }
  // fileName changes here from a bare extension to the full path; deleteStoreFile turns it back.
  s->fileName = name;
  s->fileCreated = true;
  return true;
}

// An open handle is used as it is, a store without a file gets one, and a file that exists but is
// closed is opened again.
bool openStoreFile(RecordStore* s) {
  if (s->handle != -1) return true;
  if (!s->fileCreated) return makeStoreFile(s);
  s->handle = dos_open(s->fileName.c_str(), 2);
  if (s->handle == -1) {
    g_status = 21;
    return false;
  }
  return true;
}

// filePosition is the file offset of the buffer's first byte. The valid bytes are written there,
// and filePosition then moves past them with an empty buffer: 4096 bytes at offset 0 leave it at
// 4096. Callers that need another place set filePosition afterwards.
bool flushStore(RecordStore* s) {
  if (!openStoreFile(s)) return false;
  if (dos_seek(s->handle, static_cast<int>(s->filePosition), 0) != static_cast<int>(s->filePosition)) {
    g_status = 12;
    return false;
  }
  if (s->valid &&
      dos_write(s->handle, s->buffer.data(), static_cast<int>(s->valid)) != static_cast<int>(s->valid)) {
    g_status = 23;
    return false;
  }
  s->filePosition += static_cast<uint32_t>(s->valid);
  s->valid = 0;
  s->dirty = false;
  s->cursor = 0;
  return true;
}

// Without a file the buffer holds all there is, so running out of valid bytes is the end.
// Otherwise the block after the current one is read. At the end of the file the result is false
// with g_status untouched, and the buffer stays as it was.
bool loadStore(RecordStore* s) {
  if (!s->fileCreated) return false;
  if (!openStoreFile(s)) return false;
  uint32_t at = s->filePosition + static_cast<uint32_t>(s->valid);
  if (dos_seek(s->handle, static_cast<int>(at), 0) != static_cast<int>(at)) {
    g_status = 12;
    return false;
  }
  int n = dos_read(s->handle, s->buffer.data(), static_cast<int>(s->capacity));
  if (n <= 0) return false;
  s->filePosition = at;
  s->valid = static_cast<size_t>(n);
  s->cursor = 0;
  return true;
}

void deleteStoreFile(RecordStore* s) {
  if (s->handle != -1) {
    // The file is closed before it is deleted, and neither failure replaces an error already
    // noted.
    if (dos_close(s->handle) != 0 && !g_status) g_status = 23;
    s->handle = -1;
  }
  if (s->fileCreated) {
    if (dos_delete(s->fileName.c_str()) != 0 && !g_status) g_status = 25;
    s->fileCreated = false;
    // Back to the bare extension: the next spill makes a fresh file.
    size_t dot = s->fileName.rfind('.');
    s->fileName = dot == std::string::npos ? std::string() : s->fileName.substr(dot);
  }
}

}  // namespace

int store_put_byte(RecordStore* s, uint8_t b) {
  if (!s) return -1;
  if (s->cursor >= s->capacity && !flushStore(s)) return -1;
  s->buffer[s->cursor++] = b;
  s->dirty = true;
  // valid and end only grow here, so overwriting bytes in the middle does not shorten the store:
  // with 10 valid bytes, a write at 4 leaves 10.
  s->valid = std::max(s->valid, s->cursor);
  s->end = std::max(s->end, s->filePosition + static_cast<uint32_t>(s->cursor));
  return 0;
}

int store_put_word(RecordStore* s, uint16_t v) {
  return store_put_byte(s, v & 0xFF) || store_put_byte(s, v >> 8) ? -1 : 0;
}

// Does the work of store_put_byte for a run of bytes, one buffer's room at a time. A null store is
// an error only if there is something to write.
int store_write(RecordStore* s, const void* data, size_t n) {
  if (!s) return n ? -1 : 0;
  const auto* p = static_cast<const uint8_t*>(data);
  while (n) {
    if (s->cursor >= s->capacity && !flushStore(s)) return -1;
    size_t k = std::min(n, s->capacity - s->cursor);
    std::memcpy(s->buffer.data() + s->cursor, p, k);
    s->cursor += k;
    s->dirty = true;
    s->valid = std::max(s->valid, s->cursor);
    s->end = std::max(s->end, s->filePosition + static_cast<uint32_t>(s->cursor));
    p += k;
    n -= k;
  }
  return 0;
}

int store_get_byte(RecordStore* s) {
  if (!s) return -1;
  if (s->cursor >= s->valid && !loadStore(s)) return -1;
  return s->buffer[s->cursor++];
}

int32_t store_get_word(RecordStore* s) {
  int lo = store_get_byte(s);
  if (lo < 0) return -1;
  int hi = store_get_byte(s);
  if (hi < 0) return -1;
  return lo | hi << 8;
}

// Unlike bf_read this gives 0 only when all n bytes were found. On -1 the start of out may already
// be filled.
int store_read(RecordStore* s, void* out, size_t n) {
  auto* o = static_cast<uint8_t*>(out);
  size_t done = 0;
  while (done < n) {
    if (!s || (s->cursor >= s->valid && !loadStore(s))) return -1;
    size_t k = std::min(n - done, s->valid - s->cursor);
    std::memcpy(o + done, s->buffer.data() + s->cursor, k);
    s->cursor += k;
    done += k;
  }
  return 0;
}

// Without a file only the cursor moves, since the buffer is the sole copy of the data. With one,
// changed bytes are written out and the buffer is emptied, so that the next read loads from offset
// 0. The status returned may stem from an earlier failure.
int store_rewind(RecordStore* s) {
  if (!s) return g_status;
  if (s->fileCreated) {
    if (s->dirty) {
      if (!flushStore(s)) return g_status;
    } else {
      s->valid = 0;
    }
    s->filePosition = 0;
  }
  s->cursor = 0;
  return g_status;
}

int store_seek(RecordStore* s, uint32_t offset) {
  // The end itself is a permitted target, for appending; anything beyond it is refused.
  if (!s || offset > s->end) return -1;
  if (!s->fileCreated) {
    s->cursor = offset;  // everything is in the buffer
    return 0;
  }
  // A place inside the buffer's bytes (or just after them) is reached there:
  // appending record after record must not write the buffer out each time.
  if (offset >= s->filePosition && offset - s->filePosition <= s->valid) {
    s->cursor = offset - s->filePosition;
    return 0;
  }
  // The flush has to come first, as it writes to the old filePosition.
  if (s->dirty && !flushStore(s)) return -1;
  s->filePosition = offset;
  s->valid = 0;
  s->cursor = 0;
  return 0;
}

uint32_t store_size(const RecordStore* s) { return s ? s->end : 0; }

// Empties the store for reuse: the file goes, while the buffer and the store's extension stay.
int store_reset(RecordStore* s) {
  if (!s) return g_status;
  store_rewind(s);
  deleteStoreFile(s);
  s->filePosition = 0;
  s->valid = 0;
  s->cursor = 0;
  s->end = 0;
  s->dirty = false;
  return g_status;
}

// Frees the store itself, so the pointer is dead afterwards. Unwritten bytes of a spilled store
// are flushed first, and a failure in that shows in the status returned.
int store_free(RecordStore* s) {
  if (!s) return g_status;
  if (s->fileCreated && s->dirty && !flushStore(s) && !g_status) g_status = 23;
  deleteStoreFile(s);
  delete s;
  return g_status;
}

// ---- the input file and its windows ----

int input_open(const char* path) {
  g_input = dos_open(path, 0);
  if (g_input == -1) {
    g_status = 21;
    return 21;
  }
  // An error noted before this call is returned here although the file did open.
  return g_status;
}

int input_close() {
  if (g_input != -1) dos_close(g_input);
  g_input = -1;
  return g_status;
}

int input_handle() { return g_input; }

// Leaves the file at offset 0. Open windows are not disturbed, since refill seeks before each
// read.
uint32_t input_size() {
  if (g_input == -1) return 0;
  int end = dos_seek(g_input, 0, 2);
  dos_seek(g_input, 0, 0);
  return end > 0 ? static_cast<uint32_t>(end) : 0;
}

uint32_t input_date() { return g_input == -1 ? 0 : dos_getfdate(g_input); }

// Covers the bytes from start up to, but not including, end. Nothing is read until the first
// request.
WindowReader* reader_create(uint32_t start, uint32_t end, size_t windowSize) {
  WindowReader* r = new (std::nothrow) WindowReader;
  if (!r) {
    g_status = 2;
    return nullptr;
  }
  try {
    r->buffer.resize(windowSize ? windowSize : 1);
  } catch (const std::bad_alloc&) {
    delete r;
    g_status = 2;
    return nullptr;
  }
  r->start = start;
  r->end = end;
  r->windowStart = start;
  r->windowSize = r->buffer.size();
  return r;
}

// The next window begins where the last one ended. For a range of 512 to 1600 and a window of
// 1024, the first read takes 1024 bytes, the second the 64 that remain, and the third call returns
// false. The sum is 64 bits wide so that it cannot wrap.
static bool refill(WindowReader* r) {
  uint64_t at = static_cast<uint64_t>(r->windowStart) + r->inWindow;
  if (at >= r->end || at < r->start) return false;
  size_t n = static_cast<size_t>(std::min<uint64_t>(r->windowSize, r->end - at));
  int h = input_handle();
  // Fewer bytes than the range promises is error 24, while reaching the end of the range sets no
  // error.
  if (h == -1 || dos_seek(h, static_cast<int>(at), 0) != static_cast<int>(at) ||
      dos_read(h, r->buffer.data(), static_cast<int>(n)) != static_cast<int>(n)) {
    g_status = 24;
    return false;
  }
  r->windowStart = static_cast<uint32_t>(at);
  r->inWindow = n;
  r->cursor = 0;
  return true;
}

int reader_get_byte(WindowReader* r) {
  if (!r) return -1;
  if (r->cursor >= r->inWindow && !refill(r)) return -1;
  return r->buffer[r->cursor++];
}

int32_t reader_get_word(WindowReader* r) {
  int lo = reader_get_byte(r);
  if (lo < 0) return -1;
  int hi = reader_get_byte(r);
  if (hi < 0) return -1;
  return lo | hi << 8;
}

// Returns the last byte read, not a count. -1 means that the range ended early or, with n of 0,
// that nothing was asked for.
int reader_read(WindowReader* r, void* out, size_t n) {
  auto* o = static_cast<uint8_t*>(out);
  size_t done = 0;
  int last = -1;
  while (done < n) {
    if (!r || (r->cursor >= r->inWindow && !refill(r))) return -1;
    size_t k = std::min(n - done, r->inWindow - r->cursor);
    std::memcpy(o + done, r->buffer.data() + r->cursor, k);
    r->cursor += k;
    done += k;
    last = o[done - 1];
  }
  return last;
}

void reader_free(WindowReader* r) { delete r; }

// The position is an offset in the input file, not one counted from the reader's start.
uint32_t reader_position(const WindowReader* r) {
  return r ? r->windowStart + static_cast<uint32_t>(r->cursor) : 0;
}

}  // namespace sheet2csv
