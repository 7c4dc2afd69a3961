// The page view's own print loop, run when the document has a list of the
// pages to print: the pages of the dialog's range that are in the list go
// to a printer context, one page each, through the view's print steps.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

struct CPWPrintLoopSteps {
  // OnBeginPrinting; OnEndPrinting (also when the document does not start).
  std::function<void(HDC)> beginPrinting;
  std::function<void(HDC)> endPrinting;
  // OnPrepareDC for a sheet: false when printing may not go on.
  std::function<bool(HDC, int32_t sheet)> prepareDC;
  // OnPrint: draws the sheet into the page rectangle (logical units).
  std::function<void(HDC, int32_t sheet, const RECT& page)> print;
  // The main window disabled while printing (false) and enabled again (true).
  std::function<void(bool)> enableMainWindow;
};

struct CPWPrintRange {
  int32_t minPage = 1, maxPage = 1;  // the sheets there are
  int32_t fromPage = 1, toPage = 1;  // the dialog's choice; 0xFFFF: to the end
};

enum class CPWPrintResult {
  kPrinted,         // the document went to its queue or file
  kNotStarted,      // StartDoc failed: the caller shows the framework's message 61702
  kStopped,         // a step stopped the loop; what was printed went out
  kFailed,          // a page or the document could not be written: nothing printed
};

// The document title cut to 31 characters, the job's name.
icu::UnicodeString PrintJobName(const icu::UnicodeString& title);

// Prints the sheets from fromPage to toPage (either way round, clamped into
// minPage..maxPage) that pageList holds (empty: every one, the framework's
// own loop) on the printer context (CreateDCW), one page each: prepareDC, a
// sheet outside the list skipped, then StartPage, prepareDC, print, EndPage,
// with the job named after title; outputFile, when not empty, receives the
// PDF in place of the queue. A failed StartPage or EndPage drops the document.
CPWPrintResult RunPrintLoop(HDC printer, const icu::UnicodeString& title, const CPWPrintRange& range,
                            const std::vector<int32_t>& pageList, const CPWPrintLoopSteps& steps,
                            const icu::UnicodeString& outputFile = icu::UnicodeString());
