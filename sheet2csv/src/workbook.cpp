/*
 * Drives the reading of a workbook: wb_open reads the globals, then each sheet takes one
 * wb_begin_sheet, repeated wb_next_item calls and a wb_end_sheet, and wb_close ends the run. All
 * these steps use pump, which fetches records and lets dispatch offer them to the handlers under a
 * pass number: 0 for globals, 1 for a sheet's start, 3 for its cells, 2 for its remainder. The
 * state between calls sits in one process-wide ReaderState and in g_model, so one workbook can be
 * open at a time.
 */
#include "model.h"
#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"

#include <miscfuncs/callbacks.h>
#include <miscfuncs/dos.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace sheet2csv {

// Created at first use and not deleted, so it stays usable while static objects are destroyed at
// exit.
ReaderState& reader() {
  static ReaderState* r = new ReaderState;
  return *r;
}

// Takes the present addresses and sizes of the model's tables. They hold only until one of these
// vectors grows, after which refreshTables has to hand out new ones. An empty table gives null and
// count 0.
TableRefs tablesOf(const BookModel* m) {
  TableRefs t;
  if (!m) return t;
  t.xf = m->xfs.empty() ? nullptr : m->xfs.data();
  t.fonts = m->fonts.empty() ? nullptr : m->fonts.data();
  t.formats = m->formats.empty() ? nullptr : m->formats.data();
  t.xfCount = static_cast<uint16_t>(std::min<size_t>(m->xfs.size(), 0xFFFF));
  t.fontCount = static_cast<uint16_t>(std::min<size_t>(m->fonts.size(), 0xFFFF));
  t.formatCount = static_cast<uint16_t>(std::min<size_t>(m->formats.size(), 0xFFFF));
  return t;
}

// The tables may have moved: every holder of their addresses follows.
void refreshTables(BookModel* m) {
  ReaderState& r = reader();
  TableRefs t = tablesOf(m);
  if (r.item && r.item->kind != kStringResult && r.item->kind != kArrayFormula && r.item->kind) r.item->tables = t;
  if (r.sheet) {
    for (RowEntry& row : r.sheet->rows) row.tables = t;
    for (ColumnEntry& col : r.sheet->columns) col.tables = t;
  }
}

std::string decode_biff8(size_t count, size_t optAt) {
  uint8_t opt = biff_get_byte(optAt);
  size_t len = biff_record_length();
  // Two bytes for each character and one for the closing zero: 5 characters need 11.
  size_t cap = 2 * count + 1;
  std::string buf(cap, '\0');
  size_t from = optAt + 1;
  // The converter is also told how many bytes the record has left after the option byte, as count
  // comes from the file and may claim more.
  biff_string_to_mb(buf.data(), cap, opt, static_cast<uint16_t>(count), biff_field(from), len > from ? len - from : 0);
  // The text ends at the first zero byte, so a zero among the characters cuts it there.
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// Clips the request to the record: offset 1 and 20 bytes of a 10-byte record give 9. An offset at
// or past the end gives an empty string.
std::string record_bytes(size_t offset, size_t n) {
  size_t len = biff_record_length();
  if (offset >= len) return std::string();
  if (n > len - offset) n = len - offset;
  return std::string(reinterpret_cast<const char*>(biff_field(offset)), n);
}

namespace {

BookModel* g_model = nullptr;  // the open workbook's model, for the accessors' checks

void setError(int code) { reader().error = static_cast<int16_t>(code); }

// Also sets sheetPosition back to the first sheet, which is why wb_begin_sheet clears the
// per-sheet lists itself and does not call this. With a null model only the reader's state is
// reset.
void resetSheetState(BookModel* m) {
  ReaderState& r = reader();
  if (m) {
    m->sharedRanges.clear();
    m->deferred.clear();
    m->sharedOffsets.clear();
    m->deferredOffsets.clear();
  }
  r.sheet = nullptr;
  r.item = nullptr;
  r.pending = false;
  r.sheetPosition = 0;
  r.mulrkCursor = 0;
  r.mulrkIndex = 0;
}

// Hands the record in the slot to the record handlers.
int dispatch(BookModel* m, int pass) {
  uint16_t type = biff_record_type();
  ReaderState& r = reader();
  if (type == 0x000A) {  // EOF
    if (pass == 0 || pass == 2) return kDone;
    if (pass == 1) {
      // The sheet ended before any cell. pending keeps the EOF record in the slot, so the next
      // pump handles it again and does not read on into what follows.
      r.pending = true;
      return kEndOfCells;
    }
    // In the cell pass, deferred formulas are delivered once EOF is reached. When they have run
    // out, EOF stays pending, so another wb_next_item meets it again.
    int code = deliver_deferred(m);
    if (code == kEndOfCells) r.pending = true;
    return code;
  }
  // One string table per workbook, tables only from the globals: a sheet that repeats
  // them (a hostile stream) cannot move what items and rows point at.
  if (type == 0x00FC) return pass == 0 ? sst_load() : 0;
  // -1 means "not my record" and passes it on; any other code, 0 included, settles it. A record
  // that no handler takes is skipped.
  int code = handle_cell_record(m, type, pass);
  if (code != -1) return code;
  code = handle_settings_record(m, type, pass);
  if (code != -1) return code;
  code = pass == 0 ? handle_table_record(m, type) : -1;
  if (code != -1) return code;
  code = handle_name_record(m, type, pass);
  if (code != -1) return code;
  return 0;
}

// Runs until a handler asks to stop. 0 means the pass reached its goal; kNoSheetLeft and
// kEndOfCells are ordinary ends and are not noted as errors; other codes are stored for wb_error
// and wb_close.
int pump(BookModel* m, int pass) {
  ReaderState& r = reader();
  int result = 0;
  if (pass == 1) {
    if (r.sheetPosition >= biff_sheet_count()) return kNoSheetLeft;
    if (!biff_seek_sheet(r.sheetPosition)) {
      setError(store_status() ? store_status() : 12);
      // The failure is held in result until sheetPosition has moved on, so the next wb_begin_sheet
      // tries the following sheet and not this one again.
      result = 12;
    }
    if (r.sheetPosition == 0) map_format_positions(m);
    // Comes before the record loop, so the sheet's own margin records override the defaults.
    default_margins(r.sheet);
    if (r.sheetPosition < m->sheets.size()) r.sheet->entry = m->sheets[r.sheetPosition];
    ++r.sheetPosition;
    r.pending = false;
    if (result) return result;
  }
  if (pass == 2) {
    r.sheet->precision = m->precision;
    // EOF is already in the slot when the cells were read to their end, so nothing is left to
    // skip. Otherwise the loop below runs through the rest of the sheet.
    if (biff_record_type() == 0x000A) {
      if (r.sheet->entry.options == 0x0200 || r.sheet->entry.options == 0x0600) {
        r.sheet->entry.options = 0;
        // The same value as a 0x0055 record with a width of 8 characters gives.
        r.sheet->defaultColumnWidth = 0x0800;
      }
      return 0;
    }
  }
  for (;;) {
    bool fetched = true;
    // A pending record is still in the slot and is handled without a fetch; the flag serves once.
    if (!r.pending) fetched = biff_next_record() == 0;
    r.pending = false;
    if (!fetched) {
      // Ending a sheet at the end of the stream is no failure; an earlier one (a
      // deferred formula that could not be converted) stays for wb_close to report.
      if (pass == 2) return 0;
      setError(12);
      return 12;
    }
    // A result of 0 from the panel stops the run with code 3. The cell pass, entered once per
    // item, does not ask.
    if (pass != 3 && Ci_CheckAbortPanel(biff_progress_position(), biff_progress_total()) == 0) {
      setError(3);
      return 3;
    }
    int code = dispatch(m, pass);
    if (code == 0) continue;
    if (code == kDone) return 0;
    if (code != kEndOfCells) setError(code);
    return code;
  }
}

// The remainders hold each part to its digits, so the text is always 8 characters long, and 6 in
// putTime.
void putDate(char* out, size_t n, unsigned y, unsigned mo, unsigned d) {
  std::snprintf(out, n, "%04u%02u%02u", y % 10000, mo % 100, d % 100);
}
void putTime(char* out, size_t n, unsigned h, unsigned mi, unsigned s) {
  std::snprintf(out, n, "%02u%02u%02u", h % 100, mi % 100, s % 100);
}

void fillHeader(BookModel* m, BookInfo* b) {
  BookInfo fresh;
  // The settings fields that pass 0 fills come later; the header starts clean.
  b->codePage = 0;
  std::memcpy(b->fileDate, fresh.fileDate, sizeof b->fileDate);
  uint32_t date = biff_file_date();
  // The low word is the DOS date and the high word the DOS time, whose seconds count in steps of
  // two: 0x6B2F is hour 13, minute 25 and 15 * 2 seconds, written "132530".
  uint16_t dd = static_cast<uint16_t>(date & 0xFFFF), dt = static_cast<uint16_t>(date >> 16);
  putDate(b->fileDate, sizeof b->fileDate, (dd >> 9) + 1980u, (dd >> 5) & 0xF, dd & 0x1F);
  putTime(b->fileTime, sizeof b->fileTime, dt >> 11, (dt >> 5) & 0x3F, (dt & 0x1F) * 2u);
  DOS_DATE today{};
  DOS_TIME now{};
  dos_getdate(&today);
  dos_gettime(&now);
  putDate(b->convertDate, sizeof b->convertDate, today.year, today.month, today.day);
  putTime(b->convertTime, sizeof b->convertTime, now.hour, now.minute, now.second);
  std::snprintf(b->converterName, sizeof b->converterName, "%s", "EXCEL CONV Ver2.0");
  std::snprintf(b->applicationName, sizeof b->applicationName, "%s", m->biff8 ? "EXCEL 97" : "EXCEL Ver5");
  std::snprintf(b->formatName, sizeof b->formatName, "%s", m->biff8 ? "EXCEL8" : "EXCEL5");
  b->zero131 = 0;
}

BookModel* failOpen(BookModel* m, int code) {
  setError(code);
  // The code is put aside while wb_close cleans up, so that wb_error still gives the reason the
  // open failed.
  int16_t keep = reader().error;
  wb_close(m);
  reader().error = keep;
  return nullptr;
}

}  // namespace

// A workbook still open is closed first. The reader keeps the book pointer and fills it while
// records are read, so the caller's BookInfo must live until wb_close. On failure the result is
// null and wb_error holds the code.
BookModel* wb_open(const char* path, BookInfo* book) {
  ReaderState& r = reader();
  if (g_model) wb_close(g_model);
  r.error = 0;
  r.book = book;
  if (book) *book = BookInfo();
  sst_reset();
  biff_reset_unmapped();
  resetSheetState(nullptr);
  BookModel* m = new (std::nothrow) BookModel;
  if (!m) return failOpen(nullptr, 2);
  // Set before the first step that can fail with a model, so that wb_close, called by failOpen,
  // finds and clears it.
  g_model = m;
  if (int code = model_create(m)) return failOpen(m, code);
  if (int code = biff_open(path)) return failOpen(m, code);
  m->version = biff_probe_version();
  // Two version families are accepted, 0x0800 and 0x0100, and only the second counts as BIFF8.
  uint16_t kind = m->version & 0x0F00;
  if (kind != 0x0800 && kind != 0x0100) return failOpen(m, -3);
  m->biff8 = kind == 0x0100;
  if (m->version & 0x4000) return failOpen(m, -4);
  if (biff_build_sheet_list() == 0) return failOpen(m, -5);
  if (!biff_rewind()) return failOpen(m, store_status() ? store_status() : 2);
  resetSheetState(m);
  if (!book) return failOpen(m, -9);
  fillHeader(m, book);
  if (int code = load_builtin_formats(m)) return failOpen(m, code);
  if (int code = pump(m, 0)) return failOpen(m, code);
  if (m->biff8) hand_over_book(m, book);
  return m;
}

// Takes the sheets in file order, one per call, and returns kNoSheetLeft after the last. The
// caller's SheetInfo is wiped and its address kept for later records, so it must outlive the
// sheet's items and wb_end_sheet.
int16_t wb_begin_sheet(BookModel* m, BookInfo*, SheetInfo* sheet) {
  ReaderState& r = reader();
  if (!m || m != g_model) return -9;
  if (!sheet) {
    setError(-9);
    return -9;
  }
  r.sheet = sheet;
  *sheet = SheetInfo();
  // Shared and deferred formulas belong to one sheet, so those of the sheet before are dropped
  // first.
  store_reset(m->deferredStore);
  store_reset(m->sharedStore);
  m->sharedRanges.clear();
  m->deferred.clear();
  m->sharedOffsets.clear();
  m->deferredOffsets.clear();
  r.mulrkCursor = 0;
  r.mulrkIndex = 0;
  if (m->biff8 && hand_over_sheet(m, sheet) != 0) {
    setError(2);
    return 2;
  }
  int code = pump(m, 1);
  return static_cast<int16_t>(code);
}

int16_t wb_next_item(BookModel* m, CellItem* item) {
  ReaderState& r = reader();
  if (!m || m != g_model) return -9;
  if (!item) {
    setError(-9);
    return -9;
  }
  // The old value has to be released before the item is overwritten, or its address would be lost.
  // An item passed in for the first time must therefore already have a null value pointer.
  wb_release_item(item);
  r.item = item;
  *item = CellItem();
  if (!r.sheet) {
    setError(-9);
    return -9;
  }
  int code = pump(m, 3);
  // An item whose call did not return 0 holds no value.
  if (code != 0) wb_release_item(item);
  return static_cast<int16_t>(code);
}

// May be called before all items were fetched: the remaining records are then read up to EOF.
int16_t wb_end_sheet(BookModel* m, BookInfo*, SheetInfo*) {
  ReaderState& r = reader();
  if (!m || m != g_model || !r.sheet) return -9;
  int code = pump(m, 2);
  return static_cast<int16_t>(code);
}

int16_t wb_close(BookModel* m) {
  ReaderState& r = reader();
  int code = biff_close();
  // An error noted while reading outranks the result of closing the file. It is not cleared here,
  // so wb_error still gives it until the next wb_open.
  if (r.error) code = r.error;
  if (m) {
    model_free(m);
    delete m;
    if (g_model == m) g_model = nullptr;
  }
  sst_free();
  r.book = nullptr;
  resetSheetState(nullptr);
  // Items still holding a value pointer see it emptied here, so their contents must be used before
  // closing.
  for (CellValue& v : r.values) v = CellValue();
  return static_cast<int16_t>(code);
}

int16_t wb_error() { return reader().error; }

// The value itself is not deleted, only emptied and detached from the item. Calling this twice
// does nothing more, as the pointer is null by then.
void wb_release_item(CellItem* item) {
  if (!item || !item->value) return;
  CellValue* v = item->value;
  v->text.clear();
  v->runs.clear();
  v->tokens.clear();
  v->xfList.clear();
  item->value = nullptr;
}

// This and the accessors below need a model that is not null, and the references end with
// wb_close.
const std::vector<SheetEntry>& wb_sheets(const BookModel* m) { return m->sheets; }
const std::vector<FormatEntry>& wb_formats(const BookModel* m) { return m->formats; }
const std::vector<FontEntry>& wb_fonts(const BookModel* m) { return m->fonts; }
const std::vector<XfEntry>& wb_xfs(const BookModel* m) { return m->xfs; }
bool wb_date1904(const BookModel* m) { return m->date1904; }
uint16_t wb_version(const BookModel* m) { return m->version; }

// Success gives a single blank, -1 to -10 give the reader's messages 1 to 10, and all other codes,
// such as the positive file errors, give an empty text.
const char* wb_message(int code) {
  if (code == 0) return " ";
  if (code < 0 && code >= -10) return reader_message(-code);
  return "";
}

}  // namespace sheet2csv
