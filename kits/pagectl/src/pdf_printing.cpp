/*
 * Prints a PDF on a queue in one of two ways. When no output file is asked for and the driver
 * reports no PostScript support, the file itself is handed to the queue; otherwise the document is
 * opened and drawn page by page through cairo. Each drawn page gets a sheet picked from the
 * queue's papers, or one of its own size. The order of a drawn job is fixed: ResetDCW and
 * StartDoc, then ResetDCW, StartPage, drawing and EndPage for each page, and EndDoc or AbortDoc at
 * the end.
 */
#include "pagectl/pdf_printing.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_print.h"
#include "pagectl/pdfctrl_document.h"
#include "win32/print_job.h"
#include "win32/winspool.h"

namespace Viewkit {

namespace {

// The papers of a queue (codes and sizes in tenths of a millimetre).
struct Papers {
  std::vector<int16_t> codes;
  std::vector<POINT> sizes;
};

// Asks for the count first and then fills both lists, which run in parallel by index. If either
// answer differs from that count, the lists cannot be matched and an empty result is returned, so
// that sheetOf uses the page's own size.
Papers papersOf(const std::u16string& queue) {
  Papers p;
  const int count = DeviceCapabilitiesW(queue.c_str(), nullptr, DC_PAPERS, nullptr, nullptr);
  if (count <= 0) return p;
  p.codes.resize(static_cast<size_t>(count));
  p.sizes.resize(static_cast<size_t>(count));
  if (DeviceCapabilitiesW(queue.c_str(), nullptr, DC_PAPERS, reinterpret_cast<LPWSTR>(p.codes.data()), nullptr) !=
          count ||
      DeviceCapabilitiesW(queue.c_str(), nullptr, DC_PAPERSIZE, reinterpret_cast<LPWSTR>(p.sizes.data()), nullptr) !=
          count)
    return Papers();
  return p;
}

// The sheet for a page (twips): the queue's paper of its size, upright or
// turned, within half a millimetre; else a sheet of its own size.
DEVMODEW sheetOf(const Papers& papers, SIZE twips) {
  // A twip is 1/1440 inch and an inch 254 tenths of a millimetre: 11906 by 16838 twips become 2100
  // by 2970.
  const long w = std::lround(twips.cx * 254.0 / 1440.0), h = std::lround(twips.cy * 254.0 / 1440.0);
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  auto near = [](long a, long b) { return std::labs(a - b) <= 5; };
  for (size_t i = 0; i < papers.codes.size(); ++i) {
    const POINT p = papers.sizes[i];
    // A square page fits both ways and is taken as upright.
    const bool upright = near(p.x, w) && near(p.y, h), turned = near(p.x, h) && near(p.y, w);
    if (!upright && !turned) continue;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = papers.codes[i];
    dm.dmOrientation = upright ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
    return dm;
  }
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION;
  dm.dmPaperWidth = static_cast<int16_t>(w);
  dm.dmPaperLength = static_cast<int16_t>(h);
  return dm;
}

}  // namespace

bool PrintPdfFile(const icu::UnicodeString& path, const std::u16string& queue, const std::string& title,
                  std::string* error, const icu::UnicodeString& outputFile) {
  // The caller may pass no error string; the result is false either way, so that failures can be
  // returned in one statement.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The context asks the queue's driver what it takes; each page sets its sheet.
  HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, nullptr);
  if (!dc) return fail("no such queue");
  const int asked = POSTSCRIPT_DATA;
  if (outputFile.isEmpty() &&
      ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0, nullptr) <= 0) {
    DeleteDC(dc);
    std::string file, name, why;
    path.toUTF8String(file);
    icu::UnicodeString(queue.c_str()).toUTF8String(name);
    return fpwin32::SubmitPrintFile(name, file, title, &why) != 0 || fail(why.empty() ? "the queue refused the job" : why);
  }
  PDFCtrlDocument doc;
  if (!doc.openDocument(path, icu::UnicodeString(), 0, icu::UnicodeString(), icu::UnicodeString(),
                        icu::UnicodeString())) {
    DeleteDC(dc);
    std::string why;
    doc.getErrorMessage().toUTF8String(why);
    return fail(why.empty() ? "the document cannot be read" : why);
  }
  const int32_t pages = doc.getPageCount();
  if (pages < 1) {
    DeleteDC(dc);
    return fail("the document has no pages");
  }
  const Papers papers = papersOf(queue);
  icu::UnicodeString name = icu::UnicodeString::fromUTF8(title);
  icu::UnicodeString output = outputFile;
  // The structure only points into name and output, so both must stay alive and unchanged until
  // StartDoc has run.
  DOCINFOW info{sizeof(DOCINFOW), name.getTerminatedBuffer(), output.isEmpty() ? nullptr : output.getTerminatedBuffer(),
                nullptr, 0};
  // The first page's sheet before the document starts, as for those after it.
  DEVMODEW dm = sheetOf(papers, doc.getRotationPageSize(1));
  bool ok = ResetDCW(dc, &dm) == dc && StartDoc(dc, &info) > 0;
  for (int32_t page = 1; ok && page <= pages; ++page) {
    // The size includes the page's rotation, so a turned page asks for a turned sheet.
    dm = sheetOf(papers, doc.getRotationPageSize(page));
    ok = ResetDCW(dc, &dm) == dc && StartPage(dc) > 0;
    if (!ok) break;
    cairo_t* cr = cairo_create(gdi::contextSurface(dc));
    // Device units are the printer's dots.
    ok = doc.drawPage(page, cr, POINT{0, 0}, 1.0, GetDeviceCaps(dc, LOGPIXELSX), false, -1, false);
    cairo_destroy(cr);
    // EndPage runs even when the drawing failed, so that a started page is always ended before the
    // job is dropped.
    ok = EndPage(dc) > 0 && ok;
  }
  if (ok) {
    ok = EndDoc(dc) > 0;
  } else {
    AbortDoc(dc);
  }
  // The reason is read from the context and so must be fetched before DeleteDC.
  const std::string why = gdi::printError(dc);
  DeleteDC(dc);
  return ok || fail(why.empty() ? "the page cannot be printed" : why);
}

}  // namespace Viewkit
