// The intermediate record file between the two passes of a conversion: the writer
// takes the reader's blocks sheet by sheet and cell by cell, the reader hands them
// back in the same shape, with only the formats, fonts and number formats used.
#pragma once
#include "sheet2csv/workbook.h"

#include <cstdint>

namespace sheet2csv {

constexpr uint16_t kBetweenSheets = 3843;
constexpr uint16_t kInsideSheet = 3844;
constexpr uint16_t kSheetState = 3845;

// The layer's last-error value: 0 or the first failure since the last open.
int if_last_error();
void if_set_last_error(int code);

// Writing. put kinds: 2 begin sheet, 4 the cell in item, 1 end the sheet in sheet.
int if_open_write(const char* path);
int if_put(int kind, const SheetInfo* sheet, CellItem* item);
int if_close_write(const BookInfo* book);

// Reading.
int if_open_read(const char* path, BookInfo* book, SheetInfo* sheet, CellItem* item);
int if_next_sheet(SheetInfo* sheet);
int if_next_cell(CellItem* item);
int if_skip_sheet();
int if_close_read();

// Releases what the blocks own and clears them (part 16 book, 32 sheet, 48 item).
void if_release(int part, BookInfo* book, SheetInfo* sheet, CellItem* item);

// A private double-byte code through the file's private-code table; 0x81AC without.
uint16_t if_map_private(uint16_t code);

// Progress of the running pass, for the abort check.
void if_progress(int32_t& position, int32_t& total);

}  // namespace sheet2csv
