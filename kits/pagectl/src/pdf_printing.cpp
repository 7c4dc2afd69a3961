#include "pagectl/pdf_printing.h"

#include <cairo.h>

#include <cmath>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_print.h"
#include "pagectl/pdfctrl_document.h"
#include "win32/winspool.h"

namespace Viewkit {

namespace {

// A sheet the size of the page (twips) in tenths of a millimetre, upright.
DEVMODEW sheetOf(SIZE twips) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  dm.dmPaperWidth = static_cast<int16_t>(std::lround(twips.cx * 254.0 / 1440.0));
  dm.dmPaperLength = static_cast<int16_t>(std::lround(twips.cy * 254.0 / 1440.0));
  return dm;
}

}  // namespace

bool PrintPdfPages(const icu::UnicodeString& path, const std::u16string& queue, const std::string& title,
                   std::string* error, const icu::UnicodeString& outputFile) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  PDFCtrlDocument doc;
  if (!doc.openDocument(path, icu::UnicodeString(), 0, icu::UnicodeString(), icu::UnicodeString(),
                        icu::UnicodeString())) {
    std::string why;
    doc.getErrorMessage().toUTF8String(why);
    return fail(why.empty() ? "the document cannot be read" : why);
  }
  const int32_t pages = doc.getPageCount();
  if (pages < 1) return fail("the document has no pages");
  DEVMODEW dm = sheetOf(doc.getRotationPageSize(1));
  HDC dc = CreateDCW(nullptr, queue.c_str(), nullptr, &dm);
  if (!dc) return fail("no such queue");
  icu::UnicodeString name = icu::UnicodeString::fromUTF8(title);
  icu::UnicodeString output = outputFile;
  DOCINFOW info{sizeof(DOCINFOW), name.getTerminatedBuffer(), output.isEmpty() ? nullptr : output.getTerminatedBuffer(),
                nullptr, 0};
  bool ok = StartDoc(dc, &info) > 0;
  for (int32_t page = 1; ok && page <= pages; ++page) {
    dm = sheetOf(doc.getRotationPageSize(page));
    ok = ResetDCW(dc, &dm) == dc && StartPage(dc) > 0;
    if (!ok) break;
    cairo_t* cr = cairo_create(gdi::contextSurface(dc));
    // Device units are the printer's dots.
    ok = doc.drawPage(page, cr, POINT{0, 0}, 1.0, GetDeviceCaps(dc, LOGPIXELSX), false, -1, false);
    cairo_destroy(cr);
    ok = EndPage(dc) > 0 && ok;
  }
  if (ok) {
    ok = EndDoc(dc) > 0;
  } else {
    AbortDoc(dc);
  }
  const std::string why = gdi::printError(dc);
  DeleteDC(dc);
  return ok || fail(why.empty() ? "the page cannot be printed" : why);
}

}  // namespace Viewkit
