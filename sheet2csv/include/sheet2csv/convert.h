// The converter's entry: a workbook (kind 1) or a text file to the CSV file the
// merge-data loader reads, written in a private temporary folder.
#pragma once
#include "sheet2csv/workbook.h"

#include <cstdint>

extern "C" {

// csvPath: the caller's 260-byte buffer; on 0 it holds the CSV file's path (the
// caller reads and deletes the file). 1 the CSV file cannot be made (or a text
// source failed), 2 the workbook cannot be opened, 3 a stage failed or the user
// stopped it, 4 closing a stage reported an error.
int convert2csv(char* csvPath, const char* sourcePath, int sourceKind, int separatorKind, int sourceEncoding,
                int targetEncoding, int sheetLineStyle);

// The workbook reader's code of the last call (0, or negative with a message).
int convert2csv_reader_code();
// Its message in Shift_JIS; empty when there is none.
const char* convert2csv_message();
// Characters of the last call that code page 932 could not hold (written as 〓 or =).
uint32_t convert2csv_substituted();

}  // extern "C"

namespace sheet2csv {

constexpr int kPathBuffer = 260;

// The CSV writer of the second stage (kinds: 1 end sheet, 2 begin sheet, 3 aborted, 4 cell).
int csv_open(const char* path);
int csv_process(int kind, SheetInfo* sheet, CellItem* item);
int csv_close(BookInfo* book, SheetInfo* sheet, CellItem* item);
uint32_t csv_substituted();

}  // namespace sheet2csv
