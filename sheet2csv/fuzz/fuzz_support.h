// Shared by the converter's fuzz entries: a scratch file in a private folder made
// once per process, and the walk over every sheet and item that the converter does.
#pragma once
#include <sheet2csv/workbook.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace fuzzsupport {

// The same path on every call: FILE inside a folder made by mkdtemp under $TMPDIR, removed at
// exit once the entry has removed its files.
inline std::string scratchPath(const char* file) {
  struct Folder {
    std::string path;
    bool made = false;
    Folder() {
      const char* tmp = getenv("TMPDIR");
      std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/s2cfuzzXXXXXX";
      made = mkdtemp(t.data()) != nullptr;
      path = made ? t : "/tmp";
    }
    ~Folder() {
      if (made) rmdir(path.c_str());
    }
  };
  static const Folder folder;
  return folder.path + "/" + file;
}

// Opens the workbook at PATH and reads it through to the end, as far as it reads.
inline void walkWorkbook(const std::string& path) {
  using namespace sheet2csv;
  BookInfo book;
  BookModel* m = wb_open(path.c_str(), &book);
  if (m) {
    for (int sheets = 0; sheets < 64; ++sheets) {
      SheetInfo sheet;
      int16_t r = wb_begin_sheet(m, &book, &sheet);
      if (r != 0 && r != kEndOfCells) break;
      CellItem item;
      for (int n = 0; n < 200000; ++n) {
        r = wb_next_item(m, &item);
        if (r != 0) break;
      }
      wb_release_item(&item);
      if (r != kEndOfCells || wb_end_sheet(m, &book, &sheet) != 0) break;
    }
  }
  wb_close(m);
}

}  // namespace fuzzsupport
