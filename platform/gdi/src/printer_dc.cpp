// Printer contexts: a document's pages drawn onto a cairo PDF surface whose
// device units are the printer's dots, then put in place as a file or handed
// to the print queue.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo-tee.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "fpbase/atomic_file.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_print.h"
#include "gdi_object.h"
#include "win32/last_error.h"
#include "win32/print_job.h"
#include "win32/winspool.h"

namespace gdi {

struct PrinterJob {
  std::string destination;
  double widthPt = 0, heightPt = 0;  // the page, as turned by the orientation
  int dpi = 600;
  ABORTPROC abortProc = nullptr;
  enum class State { Idle, InDoc, InPage } state = State::Idle;
  int pages = 0;
  int nextJob = 1;
  int jobNumber = 0;
  std::string error;
  std::string title;
  // The PDF goes to the output file (through a temporary beside it) or to a
  // temporary file of our own that the queue gets.
  std::unique_ptr<fpbase::AtomicFile> output;
  std::string spoolPath;
  int spoolFd = -1;
  bool writeFailed = false;
  cairo_surface_t* surface = nullptr;
  // PostScript queues: the document is written here; the drawing between two
  // escapes goes in as an EPS fragment of its own, made as it is drawn.
  bool postScript = false;
  cairo_surface_t* segment = nullptr;
  cairo_surface_t* ink = nullptr;      // the same drawing recorded
  cairo_surface_t* drawing = nullptr;  // both, as drawn on
  double segmentWidth = 0, segmentHeight = 0;  // its size in dots
  std::string segmentBytes;
  // The names the document's TrueType fonts went in under, and how many went
  // under each.
  std::map<std::string, int> fontNames;
  bool stretchDIB = true;  // the queue's driver reports RC_STRETCHDIB

  ~PrinterJob() {
    closeSegment();
    discardOutput();
  }

  // The segment finished: its bytes are in segmentBytes.
  void closeSegment() {
    if (drawing) cairo_surface_destroy(drawing);
    drawing = nullptr;
    if (ink) cairo_surface_destroy(ink);
    ink = nullptr;
    if (segment) {
      cairo_surface_finish(segment);
      cairo_surface_destroy(segment);
    }
    segment = nullptr;
  }
  bool segmentDrawn() const {
    double x, y, w = 0, h = 0;
    if (ink) cairo_recording_surface_ink_extents(ink, &x, &y, &w, &h);
    return w > 0 && h > 0;
  }

  void discardOutput() {
    if (spoolFd >= 0) ::close(spoolFd);
    spoolFd = -1;
    if (!spoolPath.empty()) ::unlink(spoolPath.c_str());
    spoolPath.clear();
    if (output) output->abandon();
    output.reset();
  }
};

namespace {

std::string printUtf8(LPCWSTR s) {
  if (!s) return std::string();
  std::string out;
  icu::UnicodeString(s).toUTF8String(out);
  return out;
}

cairo_status_t writePdfBytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* job = static_cast<PrinterJob*>(closure);
  if (job->writeFailed) return CAIRO_STATUS_WRITE_ERROR;
  bool ok = true;
  if (job->output) {
    ok = job->output->write(data, length);
  } else {
    while (ok && length > 0) {
      const ssize_t n = ::write(job->spoolFd, data, length);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) {
        data += n;
        length -= static_cast<unsigned int>(n);
      }
    }
  }
  job->writeFailed = !ok;
  return ok ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

bool writeOut(PrinterJob* job, const std::string& text) {
  return writePdfBytes(job, reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<unsigned int>(text.size())) == CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The EPS fragment for the page's drawing from here (the one begun stays
// while nothing is drawn on it). Its units are the printer's dots, so that
// what falls on whole device pixels falls on whole dots, and the sheet's
// height is its height in whole dots (PHYSICALHEIGHT), as for the PostScript
// that callers send between the fragments; it is scaled to points where it
// goes in. The drawing goes straight onto it, so that cairo turns into a
// picture only the part of a drawing that PostScript cannot hold: a
// recording painted onto it would go as one picture of all its ink as soon
// as one part could not. A fragment still there at this point has nothing
// drawn on it: flushSegment has just found so, and nothing drew since (the
// last page's own stays for the next page of its size).
void startSegment(DeviceContext* dc, PrinterJob* job) {
  const double width = job->widthPt * job->dpi / 72.0;
  const double height = std::floor(job->heightPt * job->dpi / 72.0 + 0.5);
  if (job->segment && job->segmentWidth == width && job->segmentHeight == height) {
    if (!dc->target) {
      dc->target = cairo_surface_reference(job->drawing);
      attachSurface(dc, job->drawing);
    }
    return;
  }
  job->closeSegment();
  job->segmentBytes.clear();
  job->segmentWidth = width;
  job->segmentHeight = height;
  job->segment = cairo_ps_surface_create_for_stream(appendBytes, &job->segmentBytes, width, height);
  cairo_ps_surface_set_eps(job->segment, 1);
  // What PostScript cannot hold (translucency over other ink) is a picture
  // of a pixel a dot.
  cairo_surface_set_fallback_resolution(job->segment, 72, 72);
  // Drawn on a recording too, which tells whether anything was.
  job->ink = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  job->drawing = cairo_tee_surface_create(job->ink);
  cairo_tee_surface_add(job->drawing, job->segment);
  if (dc->target) cairo_surface_destroy(dc->target);
  dc->target = cairo_surface_reference(job->drawing);
  attachSurface(dc, job->drawing);
}

// cairo clips a fragment to its bounding box in whole units (dots), which it
// rounds to the nearest one when the ink ends within a tenth of one: the
// ink's last tenth would be cut. The clip is widened by one each way (the
// page's own clip follows it).
void widenPageClip(std::string& eps) {
  const size_t setup = eps.find("%%EndPageSetup\n");
  if (setup == std::string::npos) return;
  const size_t at = setup + 15;
  const size_t end = eps.find('\n', at);
  int x, y, w, h, used = 0;
  if (end == std::string::npos ||
      std::sscanf(eps.c_str() + at, "q %d %d %d %d rectclip%n", &x, &y, &w, &h, &used) != 4 || at + used != end)
    return;
  char line[96];
  std::snprintf(line, sizeof line, "q %d %d %d %d rectclip", x - 1, y - 1, w + 2, h + 2);
  eps.replace(at, end - at, line);
}

// Whether cairo found ink on the fragment: its bounding box is not empty.
bool hasInk(const std::string& eps) {
  const size_t at = eps.find("%%BoundingBox:");
  int x0, y0, x1, y1;
  if (at == std::string::npos || std::sscanf(eps.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x0, &y0, &x1, &y1) != 4)
    return true;
  return x1 > x0 && y1 > y0;
}

// cairo names each TrueType font it writes (FontType 42) by the face's own
// name, so that the subsets of one face (its Latin one and each further one
// in a fragment, one in each fragment) go in under one name, each holding
// glyphs of its own under the same numbers. What turns the print file into a
// page (ghostscript's PDF writer where the queue makes PDF) takes them for
// one font and draws the glyphs it cannot place in it as pictures. Each such
// font after the first of its name in the document is given a name of its
// own; the fonts are found by their keys (f-N-M), not by these names.
void nameFontsApart(std::string& eps, std::map<std::string, int>& names) {
  static const std::string kType42 = "/FontType 42 def\n/FontName /";
  for (size_t at = eps.find(kType42); at != std::string::npos; at = eps.find(kType42, at)) {
    at += kType42.size();
    const size_t end = eps.find_first_of(" \n", at);
    if (end == std::string::npos) return;
    const int seen = names[eps.substr(at, end - at)]++;
    if (seen > 0) eps.insert(end, "_" + std::to_string(seen + 1));
  }
}

// cairo writes a picture it has an identity for (those poppler draws) as a
// form of a unit square, run by execform. Ghostscript's PDF writer judges the
// resolution of a picture in such a form against the form's square, not the
// page, and thins it as one far too fine (a 96 ppi photo came out 6 x 4
// pixels at 5 ppi): within a fragment that runs forms, execform runs the
// form's drawing in place, as the operator would.
const char kFormsInPlace[] =
    "/execform { gsave dup /Matrix get concat dup /BBox get aload pop exch 3 index sub exch 2 index sub rectclip "
    "dup /PaintProc get exec grestore } bind def\n";

// The drawing so far as an EPS fragment in the document; nothing when
// nothing was drawn (the fragment then stays for what follows).
void flushSegment(DeviceContext* dc, PrinterJob* job) {
  if (!job->segment || !job->segmentDrawn()) return;
  if (dc->cr) cairo_destroy(dc->cr);
  dc->cr = nullptr;
  if (dc->target) cairo_surface_destroy(dc->target);
  dc->target = nullptr;
  job->closeSegment();
  std::string eps;
  eps.swap(job->segmentBytes);
  if (!hasInk(eps)) return;
  widenPageClip(eps);
  nameFontsApart(eps, job->fontNames);
  char scale[64];
  std::snprintf(scale, sizeof scale, "%.8f dup scale\n", 72.0 / job->dpi);
  std::string head = "save /showpage {} def\n";
  if (eps.find(" execform\n") != std::string::npos) head += kFormsInPlace;
  writeOut(job, head + scale + "%%BeginDocument: drawing\n");
  writeOut(job, eps);
  writeOut(job, "\n%%EndDocument\nrestore\n");
}

// The page's drawing let go of at its end. Its fragment, which flushSegment
// left only when nothing was drawn on it, is kept for the next page: a
// fragment finished is a whole EPS file made.
void dropSegment(DeviceContext* dc) {
  if (dc->cr) cairo_destroy(dc->cr);
  dc->cr = nullptr;
  if (dc->target) cairo_surface_destroy(dc->target);
  dc->target = nullptr;
}

// Paper sizes of the device mode's paper codes, in points (portrait).
bool paperPoints(int16_t paper, double& w, double& h) {
  struct Paper {
    int16_t code;
    double w, h;
  };
  static const Paper kPapers[] = {
      {DMPAPER_LETTER, 612, 792},         {DMPAPER_LEGAL, 612, 1008},
      {DMPAPER_A3, 841.8898, 1190.5512},  {DMPAPER_A4, 595.2756, 841.8898},
      {DMPAPER_A5, 419.5276, 595.2756},   {DMPAPER_B4, 728.5039, 1031.8110},
      {DMPAPER_B5, 515.9055, 728.5039},
  };
  for (const Paper& p : kPapers)
    if (p.code == paper) {
      w = p.w;
      h = p.h;
      return true;
    }
  return false;
}

// The page of a device mode (A4 portrait at 600 dpi without one); the
// resolution only when asked for.
void applyDevmodePage(PrinterJob& job, const DEVMODEW* devmode, bool resolution = true) {
  double w = 0, h = 0;
  gdi::paperPoints(DMPAPER_A4, w, h);
  bool landscape = false;
  if (devmode) {
    if (devmode->dmFields & DM_PAPERSIZE) gdi::paperPoints(devmode->dmPaperSize, w, h);
    // A width and length of their own win over the paper code.
    if ((devmode->dmFields & DM_PAPERWIDTH) && devmode->dmPaperWidth > 0)
      w = devmode->dmPaperWidth * 72.0 / 254.0;
    if ((devmode->dmFields & DM_PAPERLENGTH) && devmode->dmPaperLength > 0)
      h = devmode->dmPaperLength * 72.0 / 254.0;
    landscape = (devmode->dmFields & DM_ORIENTATION) && devmode->dmOrientation == DMORIENT_LANDSCAPE;
    if (resolution && (devmode->dmFields & DM_PRINTQUALITY) && devmode->dmPrintQuality > 0)
      job.dpi = devmode->dmPrintQuality;
  }
  if (landscape) std::swap(w, h);
  job.widthPt = w;
  job.heightPt = h;
}

PrinterJob* printerJobOf(HDC hdc) { return hdc ? hdc->printer.get() : nullptr; }

void closePrintSurface(DeviceContext* dc, PrinterJob* job) {
  if (dc->cr) cairo_destroy(dc->cr);
  dc->cr = nullptr;
  if (dc->target) cairo_surface_destroy(dc->target);
  dc->target = nullptr;
  if (job->surface) {
    cairo_surface_finish(job->surface);
    cairo_surface_destroy(job->surface);
  }
  job->surface = nullptr;
  job->closeSegment();
  job->segmentBytes.clear();
}

int printFail(PrinterJob* job, std::string why) {
  job->error = std::move(why);
  return SP_ERROR;
}

}  // namespace

void dropPrinterJob(DeviceContext* dc) {
  PrinterJob* job = dc->printer.get();
  if (!job) return;
  closePrintSurface(dc, job);
  job->discardOutput();
  job->state = PrinterJob::State::Idle;
}

int printerDeviceCaps(const DeviceContext* dc, int index) {
  const PrinterJob* job = dc->printer.get();
  if (!job) return 0;
  const int w = static_cast<int>(job->widthPt * job->dpi / 72.0 + 0.5);
  const int h = static_cast<int>(job->heightPt * job->dpi / 72.0 + 0.5);
  switch (index) {
    case HORZRES:
    case PHYSICALWIDTH: return w;
    case VERTRES:
    case PHYSICALHEIGHT: return h;
    case HORZSIZE: return static_cast<int>(job->widthPt * 25.4 / 72.0 + 0.5);
    case VERTSIZE: return static_cast<int>(job->heightPt * 25.4 / 72.0 + 0.5);
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;  // a PDF page has no unprintable margin
    case RASTERCAPS: return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | (job->stretchDIB ? RC_STRETCHDIB : 0);
    default: return 0;
  }
}

bool isPrinterContext(HDC hdc) { return printerJobOf(hdc) != nullptr; }
std::string printError(HDC hdc) { return printerJobOf(hdc) ? printerJobOf(hdc)->error : std::string(); }
int printJobNumber(HDC hdc) { return printerJobOf(hdc) ? printerJobOf(hdc)->jobNumber : 0; }

}  // namespace gdi

using gdi::PrinterJob;

HDC CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW* devmode) {
  const icu::UnicodeString wanted = device ? icu::UnicodeString(device) : icu::UnicodeString();
  std::string destination;
  bool postScript = false, stretchDIB = true;
  for (const fpwin32::PrinterDestination& d : fpwin32::GetPrinterDestinations()) {
    if (!wanted.isEmpty() && icu::UnicodeString(d.name.c_str()).caseCompare(wanted, U_FOLD_CASE_DEFAULT) == 0) {
      icu::UnicodeString(d.name.c_str()).toUTF8String(destination);
      postScript = fpwin32::TakesOnlyPostScript(d);
      stretchDIB = d.stretchDIB;
      break;
    }
  }
  if (destination.empty()) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto job = std::make_shared<PrinterJob>();
  job->destination = destination;
  job->postScript = postScript;
  job->stretchDIB = stretchDIB;
  gdi::applyDevmodePage(*job, devmode);
  auto* dc = new gdi::DeviceContext;
  dc->dpiX = dc->dpiY = job->dpi;
  dc->printer = std::move(job);
  return dc;
}

int StartDoc(HDC hdc, const DOCINFOW* info) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || !info) return SP_ERROR;
  if (job->state != PrinterJob::State::Idle) return gdi::printFail(job, "a document is already started");
  job->error.clear();
  job->title = gdi::printUtf8(info->lpszDocName);
  job->pages = 0;
  job->fontNames.clear();
  job->jobNumber = 0;
  job->writeFailed = false;
  const std::string outputPath = gdi::printUtf8(info->lpszOutput);
  if (!outputPath.empty()) {
    job->output = std::make_unique<fpbase::AtomicFile>(outputPath);
    if (!job->output->open()) {
      const int err = job->output->error();
      job->output.reset();
      return gdi::printFail(job, outputPath + ": " + std::strerror(err));
    }
  } else {
    // TMPDIR, which the program points at the run's own folder: with it unusable the job
    // fails rather than spool into a folder others may write.
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return gdi::printFail(job, "no spool file: " + ec.message());
    std::string pattern = (dir / (job->postScript ? "formpen-print-XXXXXX.ps" : "formpen-print-XXXXXX.pdf")).string();
    const int fd = ::mkstemps(pattern.data(), job->postScript ? 3 : 4);
    if (fd < 0) return gdi::printFail(job, std::string("no spool file: ") + std::strerror(errno));
    job->spoolFd = fd;
    job->spoolPath = pattern;
  }
  if (job->postScript) {
    // Pages and their drawing are written as they end.
    std::string head = "%!PS-Adobe-3.0\n%%Title: ";
    for (char c : job->title) head += (c == '\n' || c == '\r') ? ' ' : c;
    head += "\n%%Pages: (atend)\n%%EndComments\n";
    if (!gdi::writeOut(job, head)) {
      gdi::dropPrinterJob(hdc);
      return gdi::printFail(job, "the document cannot be written");
    }
    job->state = PrinterJob::State::InDoc;
    return job->nextJob++;
  }
  job->surface = cairo_pdf_surface_create_for_stream(gdi::writePdfBytes, job, job->widthPt, job->heightPt);
  if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) {
    gdi::dropPrinterJob(hdc);
    return gdi::printFail(job, "the PDF surface cannot be made");
  }
  cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
  // Device units are the printer's dots, as the mapping of the context expects.
  cairo_surface_set_device_scale(job->surface, 72.0 / job->dpi, 72.0 / job->dpi);
  hdc->target = cairo_surface_reference(job->surface);
  gdi::attachSurface(hdc, job->surface);
  job->state = PrinterJob::State::InDoc;
  return job->nextJob++;
}

int StartPage(HDC hdc) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || job->state != PrinterJob::State::InDoc) return SP_ERROR;
  if (job->postScript) {
    char head[160];
    std::snprintf(head, sizeof head, "%%%%Page: %d %d\n<< /PageSize [%.4f %.4f] >> setpagedevice\n", job->pages + 1,
                  job->pages + 1, job->widthPt, job->heightPt);
    gdi::writeOut(job, head);
    gdi::startSegment(hdc, job);
  } else {
    cairo_pdf_surface_set_size(job->surface, job->widthPt, job->heightPt);
  }
  job->state = PrinterJob::State::InPage;
  return 1;
}

int EndPage(HDC hdc) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || job->state != PrinterJob::State::InPage) return SP_ERROR;
  if (job->postScript) {
    gdi::flushSegment(hdc, job);
    gdi::dropSegment(hdc);
    gdi::writeOut(job, "showpage\n");
    job->state = PrinterJob::State::InDoc;
    ++job->pages;
    if (job->writeFailed) return gdi::printFail(job, "the page cannot be written");
    if (job->abortProc && !job->abortProc(hdc, 0)) {
      AbortDoc(hdc);
      job->error = "cancelled";
      return SP_APPABORT;
    }
    return 1;
  }
  cairo_show_page(hdc->cr);
  job->state = PrinterJob::State::InDoc;
  ++job->pages;
  if (cairo_status(hdc->cr) != CAIRO_STATUS_SUCCESS || job->writeFailed)
    return gdi::printFail(job, std::string("the page cannot be written: ") + cairo_status_to_string(cairo_status(hdc->cr)));
  if (job->abortProc && !job->abortProc(hdc, 0)) {
    AbortDoc(hdc);
    job->error = "cancelled";
    return SP_APPABORT;
  }
  return 1;
}

int EndDoc(HDC hdc) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || job->state == PrinterJob::State::Idle) return SP_ERROR;
  if (job->state == PrinterJob::State::InPage && EndPage(hdc) < 0) {
    if (job->state != PrinterJob::State::Idle) gdi::dropPrinterJob(hdc);
    return SP_ERROR;
  }
  const int pages = job->pages;
  if (job->postScript) gdi::writeOut(job, "%%Trailer\n%%Pages: " + std::to_string(pages) + "\n%%EOF\n");
  gdi::closePrintSurface(hdc, job);
  job->state = PrinterJob::State::Idle;
  if (job->writeFailed) {
    job->discardOutput();
    return gdi::printFail(job, "the document cannot be written");
  }
  if (job->output) {
    const bool ok = job->output->commit();
    const int err = job->output->error();
    job->output.reset();
    return ok ? 1 : gdi::printFail(job, std::string("the output file cannot be written: ") + std::strerror(err));
  }
  if (::close(job->spoolFd) != 0) {
    job->spoolFd = -1;
    job->discardOutput();
    return gdi::printFail(job, "the spool file cannot be written");
  }
  job->spoolFd = -1;
  // A document without pages prints nothing.
  int result = 1;
  if (pages > 0) {
    std::string reason;
    job->jobNumber = fpwin32::SubmitPrintFile(job->destination, job->spoolPath, job->title, &reason);
    if (job->jobNumber == 0) result = gdi::printFail(job, job->destination + ": " + reason);
  }
  job->discardOutput();  // the print system keeps its own copy
  return result;
}

int AbortDoc(HDC hdc) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || job->state == PrinterJob::State::Idle) return SP_ERROR;
  gdi::dropPrinterJob(hdc);
  return 1;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job) return SP_ERROR;
  job->abortProc = proc;
  return 1;
}

HDC ResetDCW(HDC hdc, const DEVMODEW* devmode) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (!job || !devmode || job->state == PrinterJob::State::InPage) return nullptr;
  // The resolution of a started document stays; the next page takes the size.
  gdi::applyDevmodePage(*job, devmode, job->state == PrinterJob::State::Idle);
  hdc->dpiX = hdc->dpiY = job->dpi;
  return hdc;
}

int ExtEscape(HDC hdc, int escape, int inSize, const char* in, int, char*) {
  PrinterJob* job = gdi::printerJobOf(hdc);
  if (escape == QUERYESCSUPPORT) {
    int asked = 0;
    if (!in || inSize < static_cast<int>(sizeof asked)) return 0;
    std::memcpy(&asked, in, sizeof asked);
    return job && job->postScript && (asked == POSTSCRIPT_DATA || asked == QUERYESCSUPPORT) ? 1 : 0;
  }
  if (escape != POSTSCRIPT_DATA || !job || !job->postScript || !in || inSize < 2) return job ? -1 : 0;
  // A 16-bit little-endian count, then the bytes, written where the drawing has got to.
  const int count = static_cast<unsigned char>(in[0]) | static_cast<unsigned char>(in[1]) << 8;
  if (count > inSize - 2 || job->state == PrinterJob::State::Idle) return -1;
  if (job->state == PrinterJob::State::InPage) gdi::flushSegment(hdc, job);
  const bool ok = gdi::writeOut(job, std::string(in + 2, static_cast<size_t>(count)));
  if (job->state == PrinterJob::State::InPage) gdi::startSegment(hdc, job);
  return ok ? count : -1;
}
