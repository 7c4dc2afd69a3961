// Pages put into the paper PDF (blank pages or copies of its pages), the
// commands that ask for them, and saving the paper file elsewhere.
#pragma once
#include <cstdint>
#include <functional>

#include <unicode/unistr.h>

class CPenwickDoc;
namespace doccmd {
class CommandTable;
}

// Inserts before the page at position (1-based; count + 1 appends): with
// blankCount > 0 that many blank pages of width x height points, else copies
// of the pages the page list selects ("1,3,5-7"), in page order. The paper is
// written anew and re-opened; objects of moved pages move with them; undo
// steps are dropped. False (the document as it was, the failure shown) when
// the new paper could not be written.
bool InsertPages(CPenwickDoc& doc, const icu::UnicodeString& pageList, int32_t blankCount, int32_t position,
                 float width, float height);

// What the blank-page and copy dialogs answer.
struct CPWInsertPagesRequest {
  int32_t currentPage = 0;
  int32_t pageCount = 0;
  // The page the new pages go before or after, and which.
  int32_t page = 0;
  bool after = false;
  // Blank pages: the count and size in the unit of the settings.
  int32_t count = 0;
  double width = 0;
  double height = 0;
  // Copies: the page list.
  icu::UnicodeString pages;
};

// The windows these commands show; the program installs them.
struct CPWPageInsertHooks {
  std::function<bool(CPWInsertPagesRequest&)> blankPagesDialog;
  std::function<bool(CPWInsertPagesRequest&)> pageCopiesDialog;
  // A warning with Yes and No: true for Yes.
  std::function<bool(const icu::UnicodeString& text)> confirm;
  // The save-file dialog (read-only box hidden, overwrite asked).
  std::function<bool(const icu::UnicodeString& filter, const icu::UnicodeString& defaultExtension,
                     const icu::UnicodeString& proposed, icu::UnicodeString& path)>
      saveFile;
};
CPWPageInsertHooks& GetPageInsertHooks();

// Commands kInsertBlankPages, kInsertPageCopies and kSavePaperFile.
void RegisterPageInsertCommands(doccmd::CommandTable& table);
