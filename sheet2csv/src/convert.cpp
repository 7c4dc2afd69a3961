// convert2csv: the two stages of a workbook conversion (workbook to intermediate
// file, intermediate file to CSV), their temporary files and result codes.
#include "sheet2csv/convert.h"

#include "sheet2csv/biff_stream.h"
#include "sheet2csv/biff_strings.h"
#include "sheet2csv/interfile.h"

#include "recode.h"

#include <charconv/commconv.h>

#include <miscfuncs/callbacks.h>
#include <miscfuncs/dos.h>
#include <miscfuncs/pathutil.h>

#include <fcntl.h>
#include <unistd.h>
#include <unicode/ucnv.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace sheet2csv {
namespace {

// Converts a spreadsheet or text file into a new CSV in the private temporary folder. For source
// kind 1, readingStage copies the workbook into an intermediate file and writingStage turns that
// into CSV; other kinds go straight through recode_text. Temporary files are deleted on failure,
// and the caller's path then falls back to the folder. The globals hold the outcome of the latest
// conversion for the query functions at the end, so conversions must not overlap.
int g_readerCode = 0;
uint32_t g_recodeSubstituted = 0;
// Tells convert2csv_substituted which counters belong to the last conversion.
bool g_lastWasText = false;

// The character-set converter is set up at the first text conversion and
// released when the library goes.
struct CharsetLibrary {
  bool tried = false;
  bool ready = false;
  bool usable() {
    // A failed start is remembered too, so later conversions do not try again.
    if (!tried) {
      tried = true;
      ready = charconv::Commconv_Initialize() != 0 && charconv::Commconv_Start() != 0;
    }
    return ready;
  }
  ~CharsetLibrary() {
    // Goes by tried and not ready, so a start that got only halfway is also ended.
    if (tried) charconv::Commconv_Terminate();
  }
};
CharsetLibrary g_charsets;

// A Shift_JIS path as the file system spells it (UTF-8).
std::string nativeName(const char* sjis) {
  UErrorCode e = U_ZERO_ERROR;
  // Three bytes per source byte are enough: a one-byte half-width katakana needs three in UTF-8.
  // An empty result means failure, which callers check.
  std::string out(std::strlen(sjis) * 3 + 1, '\0');
  int32_t n = ucnv_convert("UTF-8", "cp932", out.data(), static_cast<int32_t>(out.size()), sjis, -1, &e);
  if (U_FAILURE(e)) return std::string();
  out.resize(static_cast<size_t>(n));
  return out;
}

// Makes "Sheet2csvN.csv" with the first free N in the private folder, exclusively.
bool reserveCsv(const char* folder, char* out) {
  std::string nativeFolder = nativeName(folder);
  if (nativeFolder.empty()) return false;
  for (int n = 1; n < 100000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "Sheet2csv%d.csv", n);
    std::string sjis = std::string(folder) + name;
    if (sjis.size() >= static_cast<size_t>(kPathBuffer)) return false;
    // O_EXCL makes the existence check and the creation one step, so two processes cannot get the
    // same name. EEXIST moves on to the next number; other errors give up.
    int fd = ::open((nativeFolder + name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::close(fd);
    std::memcpy(out, sjis.c_str(), sjis.size() + 1);
    return true;
  }
  return false;
}

// Passed between the stages' partners: the reader fills these blocks for the intermediate file,
// and later the intermediate file fills them for the CSV writer.
struct Blocks {
  BookInfo book;
  SheetInfo sheet;
  CellItem item;
};

// Returns 0, 2 when a file cannot be opened, 3 for a stop and 4 for a failure. State 1 asks for a
// sheet; the state after each read tells if_put what it gets. A sheet with two cells gives 2, 4,
// 4, 1.
int readingStage(const char* source, const char* inter) {
  auto b = std::make_unique<Blocks>();
  char path[kPathBuffer];
  std::snprintf(path, sizeof path, "%s", source);
  BookModel* m = wb_open(path, &b->book);
  if (!m) {
    g_readerCode = wb_error();
    return 2;
  }
  if (if_open_write(inter) != 0) {
    wb_close(m);
    return 2;
  }
  int state = 1, put = 0, readerError = 0;
  for (;;) {
    int r;
    if (state == 1) {
      b->sheet = SheetInfo();
      r = wb_begin_sheet(m, &b->book, &b->sheet);
      // kEndOfCells still counts as a sheet begun, and kNoSheetLeft is the normal end, not an
      // error.
      state = r == 0 || r == kEndOfCells ? 2 : -1;
      if (r != 0 && r != kEndOfCells && r != kNoSheetLeft) readerError = r;
    } else {
      // The previous item is released only now, after if_put has used it.
      wb_release_item(&b->item);
      r = wb_next_item(m, &b->item);
      if (r == 0) {
        state = 4;
      } else if (r == kEndOfCells) {
        int e = wb_end_sheet(m, &b->book, &b->sheet);
        state = e == 0 ? 1 : -1;
        if (e) readerError = e;
      } else {
        readerError = r;
        state = -1;
      }
    }
    if (state == -1) break;
    if_set_progress(static_cast<int32_t>(biff_progress_position()), static_cast<int32_t>(biff_progress_total()));
    if ((put = if_put(state, &b->sheet, &b->item)) != 0) break;
  }
  // A nonzero result from if_put is reported as a stop, and both files are closed first.
  if (put) {
    wb_close(m);
    if_close_write(&b->book);
    return 3;
  }
  int closed = wb_close(m);
  // The user's stop, seen by the reader, is a stop too.
  if (closed == 3 || readerError == 3) {
    if_close_write(&b->book);
    return 3;
  }
  if (closed || readerError) {
    g_readerCode = closed ? closed : readerError;
    if_close_write(&b->book);
    return 4;
  }
  int closed2 = if_close_write(&b->book);
  return closed2 == 3 ? 3 : closed2 ? 4 : 0;
}

// Runs the same states in reverse, from intermediate file to CSV. Returns 1 when the CSV cannot be
// opened, 2 for the intermediate file, 3 when processing ended early and 4 when closing fails.
int writingStage(const char* inter, const char* csv) {
  auto b = std::make_unique<Blocks>();
  if (if_open_read(inter, &b->book, &b->sheet, &b->item) != 0) {
    if_close_read();
    return 2;
  }
  if (csv_open(csv) != 0) {
    if_close_read();
    return 1;
  }
  int state = 1, r = 0;
  for (;;) {
    int32_t position = 0, total = 0;
    if_progress(position, total);
    // Zero from the panel means that the user wants to stop; state 3 passes this on to
    // csv_process, whose nonzero result ends the loop.
    if (Ci_CheckAbortPanel(position, total) == 0) {
      state = 3;
    } else if (state == 1) {
      state = if_next_sheet(&b->sheet) == 0 ? 2 : -1;
    } else if (state == 2 || state == 4) {
      if (if_next_cell(&b->item) == 0) {
        state = 4;
      } else {
        // With no cell left the sheet is finished off, and state 1 tells csv_process so before the
        // next sheet is fetched.
        if_skip_sheet();
        state = 1;
      }
    }
    if (state == -1) break;
    if ((r = csv_process(state, &b->sheet, &b->item)) != 0) break;
  }
  if (r) {
    csv_close(&b->book, &b->sheet, &b->item);
    if_close_read();
    return 3;
  }
  if (csv_close(&b->book, &b->sheet, &b->item) != 0) {
    if_close_read();
    return 4;
  }
  return if_close_read() ? 4 : 0;
}

}  // namespace
}  // namespace sheet2csv

using namespace sheet2csv;

// On success csvPath holds the new file. On failure it holds the folder, or an empty string if the
// folder was not usable.
extern "C" int convert2csv(char* csvPath, const char* sourcePath, int sourceKind, int, int, int, int) {
  g_readerCode = 0;
  g_recodeSubstituted = 0;
  g_lastWasText = sourceKind != 1;
  biff_reset_unmapped();
  const int refused = sourceKind == 1 ? 2 : 1;
  if (!csvPath) return refused;
  csvPath[0] = 0;
  char folder[kPathBuffer * 2] = "";
  GetTemporaryPath(folder);
  size_t folderLength = std::strlen(folder);
  // The folder with the longest name that can follow it must fit the caller's buffer.
  if (folderLength == 0 || folderLength + 32 >= static_cast<size_t>(kPathBuffer)) return refused;
  std::memcpy(csvPath, folder, folderLength + 1);
  if (!sourcePath || std::strlen(sourcePath) >= static_cast<size_t>(kPathBuffer)) return refused;
  char csv[kPathBuffer];
  if (!reserveCsv(folder, csv)) return 1;
  if (sourceKind != 1) {
    std::memcpy(csvPath, csv, std::strlen(csv) + 1);
    const std::string nativeCsv = nativeName(csv), nativeSource = nativeName(sourcePath);
    int code = 1;
    // recode_text runs only with a working converter and both names converted; otherwise the code
    // stays 1 and the reserved file is removed.
    if (g_charsets.usable() && !nativeCsv.empty() && !nativeSource.empty())
      code = recode_text(nativeName(folder), nativeSource, nativeCsv, &g_recodeSubstituted) == 0 ? 0 : 1;
    if (code) {
      dos_delete(csv);
      g_recodeSubstituted = 0;
      std::memcpy(csvPath, folder, folderLength + 1);
    }
    return code;
  }
  char inter[kPathBuffer] = "";
  // Null names the private temporary folder; the folder's own name split as a DOS
  // path would lose its native separators and land in the current folder.
  GetTemporaryPathName(nullptr, "Sheet2csv", nullptr, inter);
  if (!*inter) {
    dos_delete(csv);
    return 2;
  }
  int code = readingStage(sourcePath, inter);
  if (code) {
    dos_delete(inter);
    dos_delete(csv);
    return code;
  }
  std::memcpy(csvPath, csv, std::strlen(csv) + 1);
  code = writingStage(inter, csv);
  // The intermediate file goes whether or not the CSV succeeded.
  dos_delete(inter);
  if (code) {
    // A part-written CSV holds the user's data: it goes.
    dos_delete(csv);
    std::memcpy(csvPath, folder, folderLength + 1);
  }
  return code;
}

extern "C" int convert2csv_reader_code() { return g_readerCode; }

extern "C" const char* convert2csv_message() {
  // Only negative reader codes have a message; others give an empty string.
  return g_readerCode < 0 ? wb_message(g_readerCode) : "";
}

extern "C" uint32_t convert2csv_substituted() {
  // For a workbook this adds the characters lost in reading to those lost in writing the CSV.
  return g_lastWasText ? g_recodeSubstituted : biff_unmapped_count() + csv_substituted();
}
