// Printing the document from the page view: the print options between the
// document and the print dialog, the merge records behind each printed sheet,
// one sheet drawn on a printer (or preview) context, and the print and
// print-settings commands over the view's print loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include <cairo.h>

#include "gdi/gdi_types.h"
#include "mergedata/pw_data_source.h"
#include "pageview/print_loop.h"
#include "win32/winspool.h"

class CPenwickDoc;
struct CPWPrintRequest;

// The application's printer for the session: the queue last chosen (empty:
// the default queue) and the paper of the print settings.
struct CPWPrinterChoice {
  std::u16string printer;
  int16_t paperSize = 0;
  int16_t orientation = 0;
};
CPWPrinterChoice& GetPrinterChoice();

// The print options of the document (its flag word, band flags and edge
// corrections) into the dialog's request, and back. Storing also makes them
// the application's defaults for new documents.
void FillPrintRequest(CPenwickDoc& doc, CPWPrintRequest& request);
void StorePrintRequest(CPenwickDoc& doc, const CPWPrintRequest& request);
// The paper may be printed: a picture, or a PDF that permits printing.
bool IsPaperPrintable(const CPenwickDoc& doc);

// The print settings command: the dialog in its setup form; confirmed, the
// options are stored and the document marked modified. False when cancelled.
bool OnPrintSetting(CPenwickDoc& doc);
namespace doccmd {
class CommandTable;
}
// Registers 57606 (print settings).
void RegisterPrintCommands(doccmd::CommandTable& table);

// The merge records of one print job: which page and record each printed
// sheet shows. Sheets count from 1.
class CPWMergePrinting {
public:
  explicit CPWMergePrinting(CPenwickDoc& doc) : m_doc(doc) {}
  ~CPWMergePrinting();
  CPWMergePrinting(const CPWMergePrinting&) = delete;
  CPWMergePrinting& operator=(const CPWMergePrinting&) = delete;

  // The number of sheets; currentPage (a page of the document) becomes the
  // sheet that shows it when further records come before it.
  int32_t CountSheets(int32_t& currentPage);
  // Starts the job: time stamp, record starts, the printing flag, formulas.
  void Begin();
  // The page a sheet shows (0 for a sheet beyond the job).
  int32_t PageOfSheet(int32_t sheet) const;
  // Puts the sheet's record into the field objects and recalculates; the
  // sheet's page, 0 for a sheet beyond the job.
  int32_t PrepareSheet(int32_t sheet);
  // Ends the job: the first record shown again, the printing state cleared,
  // formulas recalculated unless batch.
  void End(bool batch);

  bool IsActive() const { return m_active; }
  int32_t MergePage() const { return m_mergePage; }
  const std::vector<CPWDataSourceIterator>& RecordStarts() const { return m_starts; }

private:
  CPenwickDoc& m_doc;
  bool m_active = false;
  int32_t m_mergePage = 0;
  std::vector<CPWDataSourceIterator> m_starts;
  int32_t m_prepared = 0;
};

// How a sheet is laid out on its paper.
struct CPWSheetLayout {
  bool paper = true;         // the paper page below the objects
  bool annotations = false;  // the paper's annotations with it
  bool fit = false;          // the page scaled into the printable area
  POINT adjust{0, 0};        // twips right and down (not with fit)
};
// The layout of the document's print options.
CPWSheetLayout SheetLayoutOf(const CPenwickDoc& doc);

// Draws page `page` of the document on the context as one sheet of
// sheetDots (device pixels at dpiX, dpiY): the paper, then the objects the
// output shows there with the header and the footer. False without the page.
bool DrawPrintSheet(HDC dc, CPenwickDoc& doc, int32_t page, const CPWSheetLayout& layout, SIZE sheetDots,
                    double dpiX, double dpiY);
// The same on a printer context, whose page and resolution give the sheet.
bool DrawPrintSheet(HDC printer, CPenwickDoc& doc, int32_t page, const CPWSheetLayout& layout);

// A preview page: the sheet (its record prepared in job) drawn on a white
// picture the size of its page at dpi; null without the sheet. The caller
// destroys the surface.
cairo_surface_t* RenderPreviewSheet(CPenwickDoc& doc, CPWMergePrinting& job, int32_t sheet, double dpi);

// What the print command needs of the window.
struct CPWPrintCommandHooks {
  std::function<void(bool)> enableMainWindow;
  // The job ended: the views show the first record again.
  std::function<void()> printed;
};

enum class CPWPrintCommandResult { kPrinted, kCancelled, kFailed };

// The print command (direct: without the dialog, as batch printing does): the
// options and range from the dialog, a context on the chosen queue, each
// sheet with its record; outputFile, when given, receives what the queue
// would (PDF, or PostScript for a queue that takes only that). Failures are shown (61702 and the reason); the options are
// stored only when the dialog was confirmed.
CPWPrintCommandResult PrintDocument(CPenwickDoc& doc, int32_t currentPage, bool direct,
                                    const CPWPrintCommandHooks& hooks = CPWPrintCommandHooks(),
                                    const icu::UnicodeString& outputFile = icu::UnicodeString());

// The print dialog's edge-correction fields.
namespace pwprintfield {
// The unit setting (0 millimetres, 1 inches, else none): the field's factor
// (10 or 100), decimals (1 or 2) and limits in steps (-500..500 mm, else
// converted to hundredths of an inch: -196..197).
struct Unit {
  int32_t factor = 10;
  int32_t decimals = 1;
  int32_t minimum = -500;
  int32_t maximum = 500;
};
Unit UnitOf(int32_t unitSetting);
// The text of a value in the field's decimals.
icu::UnicodeString Format(double value, const Unit& unit);
// A spinner step (+1 or -1) on the field's text.
icu::UnicodeString StepLengthText(const icu::UnicodeString& text, int32_t step, const Unit& unit);
// Checks the text as OK does; false with the message to show.
bool Validate(const icu::UnicodeString& text, const Unit& unit, icu::UnicodeString& message);
// The text as a number (its leading decimal number; 0 when empty).
double ReadNumber(const icu::UnicodeString& text);
}  // namespace pwprintfield
