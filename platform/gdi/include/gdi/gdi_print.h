// Printer device contexts: the pages of a document recorded as a PDF (cairo)
// at the printer's resolution and handed to a print queue when it ends. A
// PostScript queue's context writes PostScript instead: each run of drawing
// as an EPS fragment, with the PostScript data escapes between them.
#pragma once
#include <string>

#include "gdi/gdi_types.h"

struct DEVMODEW;

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;   // the job's title
  LPCWSTR lpszOutput;    // a file that receives the PDF in place of the queue; null: the queue
  LPCWSTR lpszDatatype;  // ignored
  DWORD fwType;          // ignored
};

// Asked while pages are spooled (code 0); FALSE cancels the job.
using ABORTPROC = BOOL (*)(HDC hdc, int code);

inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;  // the abort procedure cancelled the job

// Device capabilities of printers (GetDeviceCaps).
inline constexpr int TECHNOLOGY = 2;
inline constexpr int HORZSIZE = 4;   // millimetres
inline constexpr int VERTSIZE = 6;
inline constexpr int HORZRES = 8;    // device pixels
inline constexpr int VERTRES = 10;
inline constexpr int PHYSICALWIDTH = 110;
inline constexpr int PHYSICALHEIGHT = 111;
inline constexpr int PHYSICALOFFSETX = 112;
inline constexpr int PHYSICALOFFSETY = 113;
inline constexpr int DT_RASDISPLAY = 1;
inline constexpr int DT_RASPRINTER = 2;

// A context on the print queue `device` (a destination of the print system,
// matched without case; the driver and port are ignored). The device mode's
// paper size or paper width and length (DM_PAPERWIDTH, DM_PAPERLENGTH, tenths
// of a millimetre), orientation and print quality (dots per inch, 600 when not
// positive) set the page; without one, portrait A4 at 600 dpi. Null, with the
// last error ERROR_INVALID_PRINTER_NAME, when there is no such queue.
HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);

// The job's document: a positive job number, SP_ERROR when a document is
// already started or the output cannot be created.
int StartDoc(HDC hdc, const DOCINFOW* info);
// A page of the device mode's size; SP_ERROR outside a document or inside a page.
int StartPage(HDC hdc);
// Ends the page, then asks the abort procedure: SP_APPABORT (the job
// cancelled) when it answers FALSE, SP_ERROR when the page cannot be written.
int EndPage(HDC hdc);
// Ends an open page and completes the document: the output file is put in
// place, or the PDF handed to the queue. SP_ERROR when the queue refuses it
// or the file cannot be written (gdi::printError tells why); nothing is then
// left behind.
int EndDoc(HDC hdc);
// Drops the document: nothing printed, no output file.
int AbortDoc(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);
// Escapes: QUERYESCSUPPORT asks (an int in the input) whether an escape is
// taken; POSTSCRIPT_DATA, on contexts of PostScript queues, writes its bytes
// (a 16-bit little-endian count, then the bytes) where the drawing has got
// to. The count written, 0 for an escape not taken, negative on failure.
inline constexpr int QUERYESCSUPPORT = 8;
inline constexpr int POSTSCRIPT_DATA = 37;
int ExtEscape(HDC hdc, int escape, int inSize, const char* in, int outSize, char* out);

// The device mode's page (as CreateDCW reads it) for the pages started from
// now on; inside a document the resolution stays. Null inside a page or for
// a context that is no printer's.
HDC ResetDCW(HDC hdc, const DEVMODEW* devmode);

namespace gdi {
// Whether the context is a printer context.
bool isPrinterContext(HDC hdc);
// Why the last StartDoc, EndPage or EndDoc failed (empty when none did).
std::string printError(HDC hdc);
// The print system's number of the last job EndDoc handed to a queue (0: none).
int printJobNumber(HDC hdc);
}  // namespace gdi
