/*
 * Carries a document from its stored print options to printed or previewed sheets. PrintDocument
 * fills a request, counts the sheets, shows the dialog, stores the options, opens a context on a
 * queue and gives RunPrintLoop steps that call CPWMergePrinting and DrawPrintSheet;
 * RenderPreviewSheet draws through the same two onto an image. They share state through the
 * document: the outputting flag, the output page number and the page count, which must be reset
 * when a job ends. The last part steps, formats and checks the text of the edge-correction fields.
 */
#include "pageview/view_printing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/header_footer.h"
#include "commands/header_footer_dialog.h"
#include "commands/header_footer_presets.h"
#include "document/merge_data.h"
#include "document/app_context.h"
#include "document/page_painter.h"
#include "document/penwick_doc.h"
#include "document/print_settings.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_print.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pagectl/pdfctrl_document.h"
#include "pdfoutput/document_pdf_output.h"

using QXCommonNS::QXValue;

namespace {

// Bits of m_printFlags. StorePrintRequest changes only these and keeps the other bits of the word.
constexpr uint32_t kPrintFit = 1, kPrintPaper = 2, kPrintLayers = 4, kPrintAnnotations = 8;

// Without application settings the unit counts as inches (1).
int32_t PrintUnitSetting() {
  const CPWSettings* s = GetAppContext().settings;
  return s ? s->m_unitType : 1;
}

// A correction in the unit setting's unit (a bare number stays as it is).
double CorrectionNumber(const CUXValue& value) {
  const QXValue v = value.GetValue();
  const int32_t setting = PrintUnitSetting();
  const int32_t unit = setting == 0 ? QXCommonNS::QXUnitMm : setting == 1 ? QXCommonNS::QXUnitIn
                                                                           : QXCommonNS::QXUnitNumber;
  const double n = v.getRealValue(unit);
  return std::isfinite(n) ? n : 0.0;
}

LONG CorrectionTwips(const CUXValue& value) {
  const QXValue v = value.GetValue();
  if (!v.isAbsoluteLength()) return 0;
  const double t = v.getRealValue(QXCommonNS::QXUnitTwip);
  return std::isfinite(t) ? static_cast<LONG>(std::clamp(t, -1e6, 1e6)) : 0;
}

// With post the document is also marked for recalculation and the application's hook is called;
// the formula hook runs in both cases. Either hook may be unset.
void PrintingRecalc(CPenwickDoc& doc, bool post) {
  if (post) {
    doc.m_bRecalculate = true;
    if (GetAppContext().postRecalculate) GetAppContext().postRecalculate();
  }
  if (GetMergeHooks().recalcFormulas) GetMergeHooks().recalcFormulas(doc);
}

// Pages count from 1 here and in the PDF, while GetDisplayPageSize takes an index from 0. The
// callers treat both results as twips.
SIZE SheetPageSize(CPenwickDoc& doc, int32_t page) {
  if (doc.m_pPdfDocument && doc.m_pPdfDocument->isOpen()) return doc.m_pPdfDocument->getRotationPageSize(page);
  return GetDisplayPageSize(doc, page - 1);
}

}  // namespace

bool IsPaperPrintable(const CPenwickDoc& doc) {
  const Viewkit::PDFCtrlDocument* paper = doc.m_pPdfDocument.get();
  // With no paper open there is nothing whose permissions could forbid printing.
  if (!paper || !paper->isOpen()) return true;
  // Value 4 is the print bit of a PDF's permission flags; a picture has no such limit.
  return paper->isImage() || (paper->getPermissionFlags() & 4) != 0;
}

CPWPrinterChoice& GetPrinterChoice() {
  static CPWPrinterChoice choice;
  return choice;
}

void FillPrintRequest(CPenwickDoc& doc, CPWPrintRequest& request) {
  const CPWPrinterChoice& choice = GetPrinterChoice();
  request.printer = choice.printer;
  request.paperSize = choice.paperSize;
  request.orientation = choice.orientation;
  const uint32_t flags = static_cast<uint32_t>(doc.m_printSettings.m_printFlags);
  request.pagePrintable = IsPaperPrintable(doc);
  // The dialog's option is the inverse of the stored bit: paper bit clear means objects only.
  request.objectsOnly = !(flags & kPrintPaper);
  request.annotations = (flags & kPrintAnnotations) != 0;
  request.fitToPaper = (flags & kPrintFit) != 0;
  request.honourLayers = (flags & kPrintLayers) != 0;
  request.header = doc.m_hfSettings.m_output[0] != 0;
  request.footer = doc.m_hfSettings.m_output[1] != 0;
  request.offsetLeft = CorrectionNumber(doc.m_printSettings.m_adjustSize.width);
  request.offsetTop = CorrectionNumber(doc.m_printSettings.m_adjustSize.height);
  // This comes after the flags are read, so it overrides them: paper that may not be printed takes
  // its annotations with it.
  if (!request.pagePrintable) {
    request.objectsOnly = true;
    request.annotations = false;
  }
}

void StorePrintRequest(CPenwickDoc& doc, const CPWPrintRequest& request) {
  uint32_t flags = static_cast<uint32_t>(doc.m_printSettings.m_printFlags);
  auto put = [&flags](uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); };
  put(kPrintPaper, !request.objectsOnly);
  put(kPrintAnnotations, request.annotations);
  put(kPrintFit, request.fitToPaper);
  // The layers bit, like the paper size and orientation below, is taken only from the setup form.
  // A request from the print form leaves the stored values as they are.
  if (request.setupOnly) put(kPrintLayers, request.honourLayers);
  doc.m_printSettings.m_printFlags = static_cast<int32_t>(flags);
  doc.m_hfSettings.m_output[0] = request.header ? 1 : 0;
  doc.m_hfSettings.m_output[1] = request.footer ? 1 : 0;
  doc.m_printSettings.m_adjustSize =
      CUXSize(MakeCurrentUnitValue(request.offsetLeft), MakeCurrentUnitValue(request.offsetTop));
  CPWPrinterChoice& choice = GetPrinterChoice();
  choice.printer = request.printer;
  if (request.setupOnly) {
    choice.paperSize = request.paperSize;
    choice.orientation = request.orientation;
  }
  // Copied from the document after it was updated, so the defaults equal what was just stored.
  // Without settings only the document and the session's printer choice change.
  if (CPWSettings* s = GetAppContext().settings; s && s->m_pPrintSettings) {
    s->m_pPrintSettings->m_printFlags = doc.m_printSettings.m_printFlags;
    s->m_pPrintSettings->m_adjustSize = doc.m_printSettings.m_adjustSize;
  }
}

bool OnPrintSetting(CPenwickDoc& doc) {
  CPWPrintRequest request;
  request.setupOnly = true;
  request.flags = 0x14000C;
  FillPrintRequest(doc, request);
  // Cancelling returns before anything is stored, so the document, the defaults and the printer
  // choice stay as they were.
  if (!GetCommandDialogs().Print(request)) return false;
  StorePrintRequest(doc, request);
  doc.SetModifiedFlag(true);
  return true;
}

void RegisterPrintCommands(doccmd::CommandTable& table) {
  table.Register(
      57606, "PrintSetup", [](CPenwickDoc& d) { OnPrintSetting(d); }, [](CPenwickDoc&, CCmdUI& ui) { ui.Enable(true); });
  table.Register(
      cmdid::kHeaderFooterSetting, "HeaderFooterSetting",
      [](CPenwickDoc& d) {
        // The dialog is fetched anew for each call and checked, although the command is enabled
        // only while there is one.
        if (CPWHeaderFooterDialog* dialog = GetHeaderFooterDialog()) OnHeaderFooterSetting(d, *dialog);
      },
      [](CPenwickDoc&, CCmdUI& ui) { ui.Enable(GetHeaderFooterDialog() != nullptr); });
}

// ---- merge records of a job

CPWMergePrinting::~CPWMergePrinting() {
  // A job dropped without End, such as a preview that is closed, must not leave the document
  // marked as outputting. The document therefore has to outlive the job.
  if (m_active) End(GetAppContext().IsBatchMode());
}

// Works on local record starts and leaves the job's own members alone, so it can run before Begin,
// while the dialog still needs the count.
int32_t CPWMergePrinting::CountSheets(int32_t& currentPage) {
  std::vector<CPWDataSourceIterator> starts;
  int32_t mergePage = 0;
  const int32_t sheets = CountOutputPages(m_doc, starts, mergePage);
  currentPage =
      OutputCounterOfPage(currentPage, mergePage, static_cast<int32_t>(starts.size()), m_doc.m_bAllPagesRepeat);
  // The dialog holds the count as a 16-bit page number.
  return std::min<int32_t>(sheets, 0xFFFF);
}

// Fills m_starts and m_mergePage, from which PageOfSheet and PrepareSheet work. Before this call
// the job knows no further records and maps only the document's own pages.
void CPWMergePrinting::Begin() {
  // Taken once for the job, so the time does not move on from sheet to sheet.
  m_doc.m_hfTime = static_cast<int64_t>(std::time(nullptr));
  CountOutputPages(m_doc, m_starts, m_mergePage);
  // Set before the recalculation below, so formulas are already evaluated in the outputting state.
  m_doc.m_bOutputting = true;
  m_active = true;
  // Sheets count from 1, so 0 matches none and the first PrepareSheet loads its record.
  m_prepared = 0;
  // A picture that does not open is reported by this job too.
  for (const auto& entry : m_doc.m_imageList.GetHolders()) entry.second->ClearRefusalReport();
  PrintingRecalc(m_doc, false);
}

// Changes nothing in the document, so the print loop may ask as often as it likes. With 3 pages, a
// merge page and 4 further records the last sheet is 3 + 4 = 7, and sheet 8 gives 0. When all
// pages repeat, the last is 3 * (4 + 1) = 15.
int32_t CPWMergePrinting::PageOfSheet(int32_t sheet) const {
  const int32_t pages = m_doc.GetPageCount();
  const int32_t records = static_cast<int32_t>(m_starts.size());
  const int32_t last = std::min<int32_t>(0xFFFF, m_doc.m_bAllPagesRepeat ? pages * (records + 1)
                                                                       : pages + (m_mergePage ? records : 0));
  if (sheet < 1 || sheet > last) return 0;
  const PWOutputSlot slot = MapOutputCounter(sheet, pages, m_mergePage, records, m_doc.m_bAllPagesRepeat);
  return slot.page >= 1 && slot.page <= pages ? slot.page : 0;
}

int32_t CPWMergePrinting::PrepareSheet(int32_t sheet) {
  const int32_t page = PageOfSheet(sheet);
  if (!page) return 0;
  // Set on each call, even when the sheet is already prepared and the rest is skipped.
  m_doc.m_outputPageNo = sheet;
  // Drawing the same sheet again, as a preview does, needs no second loading of the record and no
  // recalculation.
  if (m_prepared != sheet) {
    const int32_t pages = m_doc.GetPageCount();
    const int32_t records = static_cast<int32_t>(m_starts.size());
    const PWOutputSlot slot = MapOutputCounter(sheet, pages, m_mergePage, records, m_doc.m_bAllPagesRepeat);
    const bool merged = m_doc.m_bAllPagesRepeat || (m_mergePage != 0 && records > 0);
    // Sheets before the merge page, and those after its last record, load no record. With merge
    // page 2 and 4 further records, sheets 2 to 6 load one; sheets 1 and 7 do not.
    const bool ownRecord = m_doc.m_bAllPagesRepeat || sheet >= m_mergePage;
    if (merged && ownRecord && (m_doc.m_bAllPagesRepeat || sheet <= m_mergePage + records)) {
      // m_starts holds only the records after the first, so record 1 comes from the data source
      // row and record n from m_starts[n - 2]: record 3 uses m_starts[1].
      if (slot.record <= 1) {
        ApplyDataSourceRow(m_doc, false);
      } else if (static_cast<size_t>(slot.record - 2) < m_starts.size()) {
        // The iterator and the merge page are passed as copies, so ApplyMergeRecord cannot alter
        // the job's own values, which later sheets need.
        CPWDataSourceIterator it = m_starts[static_cast<size_t>(slot.record - 2)];
        int32_t mergePage = m_mergePage;
        ApplyMergeRecord(m_doc, mergePage, it, true, false);
      }
    }
    m_prepared = sheet;
    // The sheet's formulas see its record and its page number.
    PrintingRecalc(m_doc, true);
  }
  return page;
}

void CPWMergePrinting::End(bool batch) {
  // Makes a second call harmless: the destructor does nothing after an explicit End.
  if (!m_active) return;
  m_active = false;
  m_doc.m_bOutputting = false;
  // The first record is shown again after every record printed.
  if ((m_mergePage != 0 || m_doc.m_bAllPagesRepeat) && !m_starts.empty()) ApplyDataSourceRow(m_doc, true);
  // Cleared only now, because the condition for showing the first record again reads both the
  // starts and the merge page.
  m_starts.clear();
  m_mergePage = 0;
  m_doc.m_outputPageNo = 0;
  m_doc.m_outputPageCount = 0;
  if (!batch) PrintingRecalc(m_doc, true);
}

// ---- one sheet

CPWSheetLayout SheetLayoutOf(const CPenwickDoc& doc) {
  const uint32_t flags = static_cast<uint32_t>(doc.m_printSettings.m_printFlags);
  CPWSheetLayout layout;
  // The permission is checked here as well as in the request, so a paper bit left set in the
  // options does not bring unprintable paper onto a sheet.
  layout.paper = (flags & kPrintPaper) != 0 && IsPaperPrintable(doc);
  layout.annotations = (flags & kPrintAnnotations) != 0;
  layout.fit = (flags & kPrintFit) != 0;
  layout.adjust = POINT{CorrectionTwips(doc.m_printSettings.m_adjustSize.width),
                        CorrectionTwips(doc.m_printSettings.m_adjustSize.height)};
  return layout;
}

// The paper is drawn first in device dots, then the objects over it in twips through a mapping
// with the same scale and origin, so that both line up.
bool DrawPrintSheet(HDC dc, CPenwickDoc& doc, int32_t page, const CPWSheetLayout& layout, SIZE sheetDots,
                    double dpiX, double dpiY) {
  // Written as !(dpi > 0) so that NaN is refused too.
  if (!dc || page < 1 || page > doc.GetPageCount() || !(dpiX > 0) || !(dpiY > 0)) return false;
  const SIZE size = SheetPageSize(doc, page);
  if (size.cx <= 0 || size.cy <= 0) return false;
  // The page in dots at 100 percent; fitted, scaled into the sheet whole.
  const double wide = size.cx * dpiX / 1440.0, high = size.cy * dpiY / 1440.0;
  double scale = 1.0;
  POINT origin{0, 0};
  if (layout.fit && sheetDots.cx > 0 && sheetDots.cy > 0) {
    // The smaller ratio wins, so the whole page fits and keeps its proportions; a sheet larger
    // than the page enlarges it. The origin stays at the top left corner.
    scale = std::min(sheetDots.cx / wide, sheetDots.cy / high);
  } else {
    // Twips to dots, rounded to the nearest: 567 twips at 600 dpi are 236.25, so the page moves by
    // 236 dots.
    origin = POINT{static_cast<LONG>(std::lround(layout.adjust.x * dpiX / 1440.0)),
                   static_cast<LONG>(std::lround(layout.adjust.y * dpiY / 1440.0))};
  }

  if (layout.paper && doc.m_pPdfDocument && doc.m_pPdfDocument->isOpen()) {
    cairo_surface_t* surface = gdi::contextSurface(dc);
    if (!surface) return false;
    cairo_t* cr = cairo_create(surface);
    // The paper at its own scale: the page's width in dots over its width in
    // points at 72 per inch.
    const bool drawn = doc.m_pPdfDocument->drawPage(page, cr, origin, scale * dpiX / 72.0, 72.0, false, -1,
                                                    layout.annotations);
    cairo_destroy(cr);
    // A paper that fails to draw fails the sheet before any object is drawn.
    if (!drawn) return false;
  }

  ViewMapping mapping;
  mapping.zoom = scale;
  mapping.dpiX = dpiX;
  mapping.dpiY = dpiY;
  mapping.origin = origin;
  mapping.pageWidth = size.cx;
  mapping.pageHeight = size.cy;
  // Saved before the mapping and clip are set and restored even when the mapping fails, so the
  // next sheet starts from the same context state.
  const int saved = SaveDC(dc);
  bool ok = mapping.ApplyToDC(dc);
  if (ok) {
    // The mapping is in force now, so these are twips: objects reaching beyond the page are cut at
    // its edge.
    IntersectClipRect(dc, 0, 0, size.cx, size.cy);
    // The header and footer objects exist in the document only for this drawing. They must be
    // built before DrawPageObjects and deleted after it, or they would stay among the document's
    // objects.
    BuildHeaderFooterObjects(doc);
    CPWGdiCanvas canvas(dc, nullptr);
    canvas.m_bPrinting = true;
    canvas.SetDrawnAt(PWDrawnAt{mapping.Scale(), &mapping, &doc});
    PWPagePaint paint;
    paint.flags = PWPagePaint::kOutput;
    DrawPageObjects(doc, page, canvas, paint);
    DeleteHeaderFooterObjects(doc);
  }
  RestoreDC(dc, saved);
  return ok;
}

bool DrawPrintSheet(HDC printer, CPenwickDoc& doc, int32_t page, const CPWSheetLayout& layout) {
  if (!printer) return false;
  const SIZE dots{GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES)};
  return DrawPrintSheet(printer, doc, page, layout, dots, GetDeviceCaps(printer, LOGPIXELSX),
                        GetDeviceCaps(printer, LOGPIXELSY));
}

// Needs job.Begin to have run for the sheets of further records to exist. The document keeps
// showing the prepared record until the job ends.
cairo_surface_t* RenderPreviewSheet(CPenwickDoc& doc, CPWMergePrinting& job, int32_t sheet, double dpi) {
  if (!(dpi > 0) || dpi > 1200) return nullptr;
  const int32_t page = job.PrepareSheet(sheet);
  if (!page) return nullptr;
  const SIZE size = SheetPageSize(doc, page);
  // Rounded up so that no part of a pixel is lost: 11906 twips at 96 dpi are 793.7, giving 794.
  // The small subtraction keeps a whole result such as 816 from becoming 817 through
  // floating-point error.
  const int w = static_cast<int>(std::ceil(size.cx * dpi / 1440.0 - 1e-6));
  const int h = static_cast<int>(std::ceil(size.cy * dpi / 1440.0 - 1e-6));
  // Keeps each side below the size that cairo's image surfaces can take, and bounds the memory
  // used.
  if (w <= 0 || h <= 0 || w > 30000 || h > 30000) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // A new ARGB surface is transparent, so the white of the sheet has to be painted.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(surface, static_cast<int>(std::lround(dpi)));
  const bool drawn = dc && DrawPrintSheet(dc, doc, page, SheetLayoutOf(doc), SIZE{w, h}, dpi, dpi);
  if (dc) DeleteDC(dc);
  cairo_surface_flush(surface);
  // A partly drawn sheet is not returned; the surface is freed here because the caller gets
  // nothing to destroy.
  if (!drawn) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// ---- the print command

CPWPrintCommandResult PrintDocument(CPenwickDoc& doc, int32_t currentPage, bool direct,
                                    const CPWPrintCommandHooks& hooks, const icu::UnicodeString& outputFile) {
  AppContext& app = GetAppContext();
  const bool batch = app.IsBatchMode();
  CPWPrintRequest request;
  request.flags = 0x40004;
  FillPrintRequest(doc, request);
  request.minPage = 1;
  request.currentPage = std::max(1, currentPage);

  CPWMergePrinting job(doc);
  // Passes the current page by reference: it goes in as a page of the document and comes back as
  // the sheet number the dialog and the range use.
  const int32_t sheets = job.CountSheets(request.currentPage);
  request.maxPage = std::max(1, sheets);
  request.fromPage = 1;
  request.toPage = request.maxPage;
  // Set before the dialog opens and put back to 0 on each way out: here on cancel, in fail, and by
  // job.End after printing.
  doc.m_outputPageCount = sheets;
  if (!request.pagePrintable) {
    request.objectsOnly = true;
    request.annotations = false;
  }
  if (!direct && !batch && !GetCommandDialogs().Print(request)) {
    doc.m_outputPageCount = 0;
    return CPWPrintCommandResult::kCancelled;
  }
  StorePrintRequest(doc, request);

  // The chosen queue (else the default one) with the chosen paper.
  std::u16string queue = request.printer;
  fpwin32::PrinterDestination chosen;
  bool found = false;
  const std::vector<fpwin32::PrinterDestination> queues = fpwin32::GetPrinterDestinations();
  for (const fpwin32::PrinterDestination& d : queues) {
    // A named queue must match exactly. If it is gone the command fails with its name rather than
    // printing somewhere else; only an empty name falls back to the default queue or the first
    // one.
    if ((queue.empty() && d.isDefault) || (!queue.empty() && d.name == queue)) {
      chosen = d;
      found = true;
      break;
    }
  }
  // Without a default queue the first one prints.
  if (!found && queue.empty() && !queues.empty()) {
    chosen = queues.front();
    found = true;
  }
  auto fail = [&](const icu::UnicodeString& why) {
    doc.m_outputPageCount = 0;
    ShowCommandMessage(61702, why.isEmpty() ? icu::UnicodeString() : u"\n" + why);
    return CPWPrintCommandResult::kFailed;
  };
  if (!found) return fail(queue.empty() ? icu::UnicodeString() : icu::UnicodeString(queue.data(), queue.size()));
  DEVMODEW mode{};
  mode.dmSize = sizeof(DEVMODEW);
  mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
  // A request without a paper size or orientation takes those of the queue.
  mode.dmPaperSize = request.paperSize > 0 ? request.paperSize : chosen.paperSize;
  mode.dmOrientation = request.orientation > 0 ? request.orientation : chosen.orientation;
  mode.dmCopies = static_cast<int16_t>(std::clamp(request.copies, 1, 999));
  HDC dc = CreateDCW(nullptr, chosen.name.c_str(), nullptr, &mode);
  if (!dc) return fail(icu::UnicodeString(chosen.name.data(), chosen.name.size()));

  CPWPrintRange range;
  range.minPage = 1;
  range.maxPage = request.maxPage;
  // Kind 1 prints the current sheet, kind 2 the entered range, anything else all sheets. 0xFFFF
  // tells the print loop to go to the last sheet.
  switch (request.rangeKind) {
    case 1: range.fromPage = range.toPage = request.currentPage; break;
    case 2:
      range.fromPage = request.fromPage;
      range.toPage = request.toPage;
      break;
    default:
      range.fromPage = 1;
      range.toPage = 0xFFFF;
      break;
  }
  // Read after the request was stored, so it holds the dialog's choices, and fixed for the whole
  // job.
  const CPWSheetLayout layout = SheetLayoutOf(doc);
  CPWPrintLoopSteps steps;
  steps.beginPrinting = [&](HDC) { job.Begin(); };
  steps.endPrinting = [&](HDC) {
    job.End(batch);
    if (hooks.printed) hooks.printed();
  };
  steps.enableMainWindow = hooks.enableMainWindow;
  // False for a sheet beyond the job, which stops the loop. It only looks up the page because the
  // loop calls it twice for a printed sheet and also for sheets the page list skips; the record is
  // loaded in the print step.
  steps.prepareDC = [&](HDC, int32_t sheet) { return job.PageOfSheet(sheet) != 0; };
  steps.print = [&](HDC printer, int32_t sheet, const RECT&) {
    if (const int32_t page = job.PrepareSheet(sheet)) DrawPrintSheet(printer, doc, page, layout);
  };
  doc.m_outputPageCount = sheets;
  // The job is named for the document, without the window's modified mark.
  icu::UnicodeString title = doc.GetTitle();
  // Cut only for a modified document, so a saved one whose own title ends this way keeps its name.
  if (doc.IsModified() && title.endsWith(u" *")) title.truncate(title.length() - 2);
  const CPWPrintResult result = RunPrintLoop(dc, title, range, doc.m_outputPageList, steps, outputFile);
  // The error text belongs to the context and must be read before DeleteDC.
  const std::string why = gdi::printError(dc);
  DeleteDC(dc);
  // A stopped loop counts as printed: the sheets before the stop were output and the document was
  // ended normally.
  if (result == CPWPrintResult::kPrinted || result == CPWPrintResult::kStopped) return CPWPrintCommandResult::kPrinted;
  return fail(icu::UnicodeString::fromUTF8(why));
}

// ---- the edge-correction fields

namespace pwprintfield {

Unit UnitOf(int32_t unitSetting) {
  Unit u;
  if (unitSetting == 0) return u;
  u.factor = 100;
  u.decimals = 2;
  // Tenths of a millimetre as hundredths of an inch, truncated toward zero
  // after adding a half.
  auto convert = [](int32_t tenths) { return static_cast<int32_t>(tenths / 10.0 / 25.4 * 100.0 + 0.5); };
  // The limits are not symmetric: -196.85 + 0.5 truncates to -196, while 196.85 + 0.5 truncates to
  // 197.
  u.minimum = convert(-500);
  u.maximum = convert(500);
  return u;
}

icu::UnicodeString Format(double value, const Unit& unit) {
  char text[64];
  std::snprintf(text, sizeof text, unit.decimals == 1 ? "%.1f" : "%.2f", value);
  return icu::UnicodeString::fromUTF8(text);
}

double ReadNumber(const icu::UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  const char* p = s.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  // strtod also reads words such as inf and nan; these count as 0, like text without a number.
  return end == p || !std::isfinite(v) ? 0.0 : v;
}

icu::UnicodeString StepLengthText(const icu::UnicodeString& text, int32_t step, const Unit& unit) {
  // The text is first rounded to a whole step. In millimetres 12.34 becomes 123 steps, one up is
  // 124, and the field shows 12.4; at 50.0 a further step up stays at 50.0.
  const double steps = std::floor(ReadNumber(text) * unit.factor + 0.5);
  const double next = std::clamp(steps + step, static_cast<double>(unit.minimum), static_cast<double>(unit.maximum));
  return Format(next / unit.factor, unit);
}

bool Validate(const icu::UnicodeString& textIn, const Unit& unit, icu::UnicodeString& message) {
  std::string s;
  textIn.toUTF8String(s);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i == s.size()) return true;  // empty: 0
  const char* p = s.c_str() + i;
  // The first character must be an ASCII digit or a minus, so +5, .5 and full-width digits are
  // refused with this message. A lone minus passes here and fails below, where no number is read.
  if (*p != '-' && !(*p >= '0' && *p <= '9')) {
    message = icu::UnicodeString::fromUTF8("指定された入力値は不正です。半角数字で入力してください。");
    return false;
  }
  char buf[160];
  if (unit.factor == 10) {
    // Millimetres: the leading integer part.
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // Tenths become whole millimetres, -50 to 50. A number too large for long is returned by
    // strtol as its extreme value and so falls outside too.
    const long lo = unit.minimum / 10, hi = unit.maximum / 10;
    if (end == p || v < lo || v > hi) {
      std::snprintf(buf, sizeof buf, "入力された値は範囲外です。\r\n%ld ～ %ld の範囲で指定してください。", lo, hi);
      message = icu::UnicodeString::fromUTF8(buf);
      return false;
    }
    return true;
  }
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  const double lo = unit.minimum / 100.0, hi = unit.maximum / 100.0;
  // The small tolerance lets the limits themselves pass despite floating-point error.
  if (end == p || !std::isfinite(v) || v < lo - 1e-9 || v > hi + 1e-9) {
    std::snprintf(buf, sizeof buf, "入力された値は範囲外です。\r\n%.2f ～ %.2f の範囲で指定してください。", lo, hi);
    message = icu::UnicodeString::fromUTF8(buf);
    return false;
  }
  return true;
}

}  // namespace pwprintfield
