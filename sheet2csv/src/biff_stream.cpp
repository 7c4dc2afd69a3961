/*
 * Opens one workbook stream and hands out its records one at a time, holding everything in a
 * single process-wide state. Opening settles where the stream lies and how long a record may be; a
 * seek then gives a cursor a fresh window, and each read fills that cursor's slot, which the get
 * and set calls work on. Those calls act on whichever cursor is current, so a look-ahead must be
 * ended before the main slot is seen again. The sheet list has to be built before seeking to a
 * sheet by index.
 */
#include "sheet2csv/biff_stream.h"

#include "sheet2csv/stores.h"

#include <miscfuncs/dos.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace sheet2csv {
namespace {

constexpr size_t kWindow = 1000;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kWriteProt = 0x0086;

// The window is owned here through a raw pointer, and position is kept in step with it, so that a
// second reader can start at the same record boundary.
struct Cursor {
  uint32_t position = 0;
  WindowReader* window = nullptr;
  int32_t depth = 0;  // wide: a hostile stream may nest BOFs past the i16 range
  RecordSlot slot;
};

struct StreamState {
  StreamKind kind = StreamKind::Bare;
  uint32_t limit = 2080;
  uint32_t size = 0;
  uint32_t date = 0;
  std::string drive;
  Cursor cursors[2];
  int current = 0;
  bool opened = false;
  std::vector<uint32_t> sheets;
  int32_t progressPosition = 0;
  int32_t progressTotal = 0;
};

// Allocated once and not freed, so the state stays usable while other static objects are destroyed
// at exit.
StreamState& state() {
  static StreamState* s = new StreamState;
  return *s;
}

Cursor& cur() { return state().cursors[state().current]; }

void dropWindow(Cursor& c) {
  reader_free(c.window);
  c.window = nullptr;
}

void clearCursor(Cursor& c) {
  dropWindow(c);
  c.position = 0;
  c.depth = 0;
  c.slot.type = 0;
  c.slot.length = 0;
}

// Depth restarts at 0, so a BOF found at offset counts as level 1. The slot keeps its old record
// until the next read.
bool positionCursor(Cursor& c, uint32_t offset) {
  dropWindow(c);
  c.position = offset;
  c.depth = 0;
  c.window = reader_create(offset, state().size, kWindow);
  if (!c.window) {
    store_set_status(2);
    return false;
  }
  return true;
}

// Reads the next record of a cursor whatever its depth: 0, -1, -2 or -3.
int readRaw(Cursor& c) {
  StreamState& s = state();
  if (!c.window) return -1;
  int32_t type = reader_get_word(c.window);
  if (type < 0) return -1;
  c.slot.type = static_cast<uint16_t>(type);
  c.position += 2;
  int32_t length = reader_get_word(c.window);
  // The limit is at most 8224, the slot's size, so this check also keeps the read below inside the
  // slot. On -2 the slot already has the new type but still the previous length.
  if (length < 0 || static_cast<uint32_t>(length) > s.limit) return -2;
  c.slot.length = static_cast<uint16_t>(length);
  c.position += 2;
  if (length && reader_read(c.window, c.slot.data, static_cast<size_t>(length)) < 0) return -3;
  c.position += static_cast<uint32_t>(length);
  // Progress counts two thirds of the bytes read against the whole size: the end of a 9000-byte
  // stream reports 6000 of 9000.
  s.progressPosition = static_cast<int32_t>(c.position / 3 * 2);
  s.progressTotal = static_cast<int32_t>(s.size);
  return 0;
}

bool openStream(const std::string& path) {
  // Clears the status a failed attempt may have left, so that trying "Workbook" in vain does not
  // mark a "Book" that opens.
  store_set_status(0);
  return input_open(path.c_str()) == 0;
}

}  // namespace

int biff_open(const char* path) {
  // Has to come before the state is replaced, as the assignment would lose the windows and the
  // mounted drive.
  biff_close();
  StreamState& s = state();
  s = StreamState();
  store_set_status(0);
  if (!path) return 21;
  int h = dos_open(path, 0);
  if (h == -1) return 21;
  // The date is taken from the file at path itself, before a stream inside it becomes the input.
  s.date = dos_getfdate(h);
  dos_close(h);
  char drive[264] = "";
  bool found = false;
  if (iodisp_stg_start(path, drive) == 0) {
    s.drive = drive;
    std::string base = s.drive;
    if (base.empty() || base.back() != '\\') base += '\\';
    if (openStream(base + "Workbook")) {
      s.kind = StreamKind::Workbook;
      found = true;
    } else if (openStream(base + "Book")) {
      s.kind = StreamKind::Book;
      found = true;
    } else {
      // A storage with neither stream is unmounted, and the path is then tried as a bare stream.
      iodisp_end(s.drive.c_str());
      s.drive.clear();
    }
  }
  if (!found) {
    if (!openStream(path)) return 21;
    s.kind = StreamKind::Bare;
  }
  s.size = input_size();
  s.limit = s.kind == StreamKind::Workbook ? 8224 : 2080;
  s.current = 0;
  s.opened = true;
  return 0;
}

int biff_close() {
  StreamState& s = state();
  clearCursor(s.cursors[0]);
  clearCursor(s.cursors[1]);
  // The input may be a stream inside the mounted drive, so it is closed before the drive is ended.
  input_close();
  if (!s.drive.empty()) iodisp_end(s.drive.c_str());
  s.drive.clear();
  s.sheets.clear();
  s.sheets.shrink_to_fit();
  s.opened = false;
  s.current = 0;
  return store_status();
}

uint32_t biff_file_date() { return state().date; }
StreamKind biff_stream_kind() { return state().kind; }
uint32_t biff_stream_size() { return state().size; }
uint32_t biff_record_limit() { return state().limit; }

bool biff_rewind() { return biff_seek(0); }

bool biff_seek(uint32_t offset) {
  if (!state().opened) return false;
  return positionCursor(cur(), offset);
}

bool biff_seek_sheet(uint16_t index) {
  if (index >= state().sheets.size()) return false;
  return biff_seek(state().sheets[index]);
}

int biff_next_record() {
  Cursor& c = cur();
  for (;;) {
    int r = readRaw(c);
    if (r != 0) return r;
    int depth;
    if (isBofType(c.slot.type)) {
      // Depth is bounded by the stream: each BOF costs at least 4 bytes.
      depth = ++c.depth;
    } else if (c.slot.type == kEof) {
      // The depth is taken before it drops, so a nested EOF is skipped with its substream. For
      // BOF, BOF, EOF, EOF the depths are 1, 2, 2, 1: the first and last records are returned, the
      // middle two skipped.
      depth = c.depth;
      if (c.depth > 0) --c.depth;
    } else {
      depth = c.depth;
    }
    // Records of a substream nested in the current one (an embedded chart) are skipped.
    if (depth < 2) return 0;
  }
}

// Starts from the main cursor's position and leaves that cursor unmoved, so after biff_peek_end
// the next read returns the same record again.
bool biff_peek_begin() {
  StreamState& s = state();
  Cursor& main = s.cursors[0];
  Cursor& look = s.cursors[1];
  clearCursor(look);
  look.window = reader_create(main.position, s.size, kWindow);
  if (!look.window) {
    store_set_status(2);
    s.current = 0;
    return false;
  }
  look.position = main.position;
  // With the depth carried over, the look-ahead skips nested substreams just as the main cursor
  // would.
  look.depth = main.depth;
  look.slot.type = main.slot.type;
  look.slot.length = main.slot.length;
  std::memcpy(look.slot.data, main.slot.data, main.slot.length);
  s.current = 1;
  return true;
}

void biff_peek_end() {
  clearCursor(state().cursors[1]);
  state().current = 0;
}

void biff_select_cursor(int cursor) { state().current = cursor ? 1 : 0; }
int biff_current_cursor() { return state().current; }

uint16_t biff_record_type() { return cur().slot.type; }
uint16_t biff_record_length() { return cur().slot.length; }
void biff_set_record_type(uint16_t type) { cur().slot.type = type; }
void biff_set_record_length(uint16_t length) {
  cur().slot.length = length > kRecordMax ? static_cast<uint16_t>(kRecordMax) : length;
}

uint8_t biff_get_byte(size_t offset) {
  const RecordSlot& s = cur().slot;
  return offset < s.length ? s.data[offset] : 0;
}
// Low byte first. A word half past the end keeps its present byte: with length 5, offset 4 gives
// byte 4 and a high byte of 0.
uint16_t biff_get_word(size_t offset) {
  return static_cast<uint16_t>(biff_get_byte(offset) | biff_get_byte(offset + 1) << 8);
}
uint32_t biff_get_long(size_t offset) {
  return static_cast<uint32_t>(biff_get_word(offset)) | static_cast<uint32_t>(biff_get_word(offset + 2)) << 16;
}
double biff_get_double(size_t offset) {
  uint64_t bits = static_cast<uint64_t>(biff_get_long(offset)) | static_cast<uint64_t>(biff_get_long(offset + 4)) << 32;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
// The clamp is to the slot, not to the record's length: bytes beyond the length may be left from
// an earlier record, so callers must check the length themselves.
const uint8_t* biff_field(size_t offset) { return cur().slot.data + (offset < kRecordMax ? offset : kRecordMax); }
void biff_set_byte(size_t offset, uint8_t value) {
  if (offset < kRecordMax) cur().slot.data[offset] = value;
}
void biff_set_word(size_t offset, uint16_t value) {
  biff_set_byte(offset, value & 0xFF);
  biff_set_byte(offset + 1, value >> 8);
}
// Leaves the record length alone: bytes written beyond it read as 0 through the getters until the
// length is raised. The source may overlap the slot.
void biff_set_bytes(size_t offset, const void* source, size_t count) {
  if (offset >= kRecordMax) return;
  if (count > kRecordMax - offset) count = kRecordMax - offset;
  // An empty source may come as a null pointer (an empty vector's data()).
  if (count == 0) return;
  std::memmove(cur().slot.data + offset, source, count);
}
RecordSlot& biff_slot() { return cur().slot; }

// Gives bits 9 to 11 of the BOF type, with 0x0100 for a 0x0800 BOF of 16 bytes, plus 0x4000 when
// FILEPASS follows directly or after one WRITEPROT. A type 0x0809 BOF of 16 bytes with FILEPASS
// gives 0x4100. The cursor is left past the records read.
uint16_t biff_probe_version() {
  if (!biff_rewind()) return 0;
  if (biff_next_record() != 0 || !isBofType(biff_record_type())) return 0;
  uint16_t kind = biff_record_type() & 0x0E00;
  if (kind == 0x0800 && biff_record_length() == 16) kind = 0x0100;
  if (biff_next_record() != 0) return kind;
  if (biff_record_type() == kFilePass) return kind | 0x4000;
  if (biff_record_type() == kWriteProt) {
    if (biff_next_record() == 0 && biff_record_type() == kFilePass) return kind | 0x4000;
  }
  return kind;
}

namespace {
bool listedSheetType(uint8_t type) { return type == 0 || type == 2 || type == 6; }
}  // namespace

// Works in two passes: the first counts the listed sheets up to the globals' EOF, the second
// stores their offsets.
uint16_t biff_build_sheet_list() {
  StreamState& s = state();
  s.sheets.clear();
  if (!biff_rewind() || biff_next_record() != 0 || !isBofType(biff_record_type())) return 0;
  uint32_t count = 0;
  uint32_t firstAt = cur().position;
  while (biff_next_record() == 0 && biff_record_type() != kEof) {
    if (biff_record_type() == kBoundSheet && biff_record_length() >= 6 && listedSheetType(biff_get_byte(5))) {
      if (count < 0xFFFF) ++count;
    }
    // Until a sheet is counted this moves to the end of each record, so it ends up at the start of
    // the first listed BOUNDSHEET.
    if (!count) firstAt = cur().position;
  }
  if (!count) return 0;
  // Each counted BOUNDSHEET holds at least 10 bytes of stream: the count needs no check
  // beyond that the pass found them.
  try {
    s.sheets.reserve(count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!biff_seek(firstAt)) return 0;
  // The globals' depth is 1 at this point of the stream.
  cur().depth = 1;
  // Uses the same test as the counting pass; the two must stay alike, or the count returned would
  // differ from the offsets stored.
  while (s.sheets.size() < count && biff_next_record() == 0 && biff_record_type() != kEof) {
    if (biff_record_type() == kBoundSheet && biff_record_length() >= 6 && listedSheetType(biff_get_byte(5)))
      s.sheets.push_back(biff_get_long(0));
  }
  return static_cast<uint16_t>(count);
}

uint16_t biff_sheet_count() { return static_cast<uint16_t>(state().sheets.size()); }
uint32_t biff_sheet_offset(uint16_t index) {
  return index < state().sheets.size() ? state().sheets[index] : 0xFFFFFFFFu;
}

// Set by the last successful read of either cursor, so a look-ahead moves it too.
int32_t biff_progress_position() { return state().progressPosition; }
int32_t biff_progress_total() { return state().progressTotal; }

}  // namespace sheet2csv
