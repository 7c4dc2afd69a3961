// The reader's private state: the BookModel and the pump's variables.
#pragma once
#include "sheet2csv/formula.h"
#include "sheet2csv/stores.h"
#include "sheet2csv/workbook.h"

#include <cstdint>
#include <vector>

namespace sheet2csv {

struct RefEntry {  // BIFF8 EXTERNSHEET: supporting workbook, first and last sheet
  uint16_t book = 0;
  uint16_t first = 0;
  uint16_t last = 0;
};

struct RefDescriptor {
  uint16_t book = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  uint16_t position = 0;
  uint16_t used = 0;
};

struct SharedRange {
  uint16_t firstRow = 0, lastRow = 0;
  uint8_t firstColumn = 0, lastColumn = 0;
};

struct DeferredCell {
  uint16_t row = 0, column = 0;
  bool done() const { return row == 0xFFFF && column == 0x00FF; }
};

struct BookModel {
  uint16_t version = 0;
  bool biff8 = false;
  std::vector<SheetEntry> sheets;
  std::vector<FormatEntry> formats;
  std::vector<uint16_t> formatBits;  // analyse_format of each entry, and kShowsDate
  std::vector<FontEntry> fonts;
  std::vector<XfEntry> xfs;
  bool date1904 = false;
  uint16_t precision = 0;
  // BIFF8 external references.
  std::vector<RefEntry> refTable;
  std::vector<ExternalSheet> refList;
  std::vector<RefDescriptor> refDescriptors;
  uint16_t supbookCount = 0;
  int lastXct = -1;
  // The sheet's shared and deferred formulas.
  std::vector<SharedRange> sharedRanges;
  std::vector<DeferredCell> deferred;
  RecordStore* deferredStore = nullptr;
  RecordStore* sharedStore = nullptr;
  std::vector<uint32_t> sharedOffsets;  // where each stored record starts
  std::vector<uint32_t> deferredOffsets;
  bool formatsMapped = false;
};

struct ReaderState {
  int16_t error = 0;
  BookInfo* book = nullptr;
  SheetInfo* sheet = nullptr;
  CellItem* item = nullptr;
  uint16_t sheetPosition = 0;
  bool pending = false;
  size_t mulrkCursor = 0;
  uint16_t mulrkIndex = 0;
  CellValue values[11];  // one value block per kind
};

ReaderState& reader();

TableRefs tablesOf(const BookModel* m);
void refreshTables(BookModel* m);

// Tables (model.cpp).
// A formatBits flag beside analyse_format's bits: the format shows a calendar date.
constexpr uint16_t kShowsDate = 0x8000;

int model_create(BookModel* m);
void model_free(BookModel* m);
int load_builtin_formats(BookModel* m);
int handle_table_record(BookModel* m, uint16_t type);
void map_format_positions(BookModel* m);
uint16_t substitute_xf(BookModel* m, uint16_t xf);  // unconditional font substitution
// Whether the cell format shows a calendar date: such values of a 1904 workbook move
// into the 1900 system; times of day and durations do not.
bool is_date_format(const BookModel* m, uint16_t xf);

// Settings (settings.cpp): -1 when the record is not a settings record.
int handle_settings_record(BookModel* m, uint16_t type, int pass);
void default_margins(SheetInfo* s);

// External references and names (names.cpp): -1 when not such a record.
int handle_name_record(BookModel* m, uint16_t type, int pass);
int hand_over_book(BookModel* m, BookInfo* b);
int hand_over_sheet(BookModel* m, SheetInfo* s);

// Cells (cells.cpp): -1 when not a cell record.
int handle_cell_record(BookModel* m, uint16_t type, int pass);
int deliver_deferred(BookModel* m);
bool is_cell_record(uint16_t type);

// A Shift_JIS text from a BIFF8 string body (count, option byte at optAt, chars after).
std::string decode_biff8(size_t count, size_t optAt);
// Bytes of the current record from offset, at most n.
std::string record_bytes(size_t offset, size_t n);

}  // namespace sheet2csv

namespace sheet2csv {
// Entry k of the reader's message table, in Shift_JIS.
const char* reader_message(int k);
}  // namespace sheet2csv
