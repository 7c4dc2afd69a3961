// Printers: the spooler's printer handles, printer information and the
// device modes of the print set-up, over a list of print destinations (CUPS,
// or a list that tests give).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "win32/last_error.h"
#include "win32/win32_types.h"

inline constexpr int CCHDEVICENAME = 32;
inline constexpr int CCHFORMNAME = 32;

struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  int16_t dmOrientation;
  int16_t dmPaperSize;
  int16_t dmPaperLength;
  int16_t dmPaperWidth;
  int16_t dmScale;
  int16_t dmCopies;
  int16_t dmDefaultSource;
  int16_t dmPrintQuality;
  int16_t dmColor;
  int16_t dmDuplex;
  int16_t dmYResolution;
  int16_t dmTTOption;
  int16_t dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
static_assert(sizeof(DEVMODEW) == 220);

// Offsets in characters from the start of the block.
struct DEVNAMES {
  WORD wDriverOffset;
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_PRINTQUALITY = 0x00000400;
inline constexpr DWORD DM_DUPLEX = 0x00001000;
inline constexpr DWORD DM_COLLATE = 0x00008000;
inline constexpr int16_t DMBIN_AUTO = 7;
inline constexpr int16_t DMDUP_SIMPLEX = 1;
inline constexpr int16_t DMDUP_VERTICAL = 2;
inline constexpr int16_t DMDUP_HORIZONTAL = 3;
inline constexpr int16_t DMCOLLATE_TRUE = 1;
inline constexpr int16_t DMPAPER_USER = 256;
// DeviceCapabilitiesW queries.
inline constexpr WORD DC_FIELDS = 1;
inline constexpr WORD DC_PAPERS = 2;
inline constexpr WORD DC_PAPERSIZE = 3;
inline constexpr WORD DC_BINS = 6;
inline constexpr WORD DC_DUPLEX = 7;
inline constexpr WORD DC_BINNAMES = 12;
inline constexpr WORD DC_ORIENTATION = 17;
inline constexpr WORD DC_COPIES = 18;
inline constexpr int kBinNameChars = 24;
inline constexpr DWORD DM_OUT_BUFFER = 2;
inline constexpr DWORD DM_IN_BUFFER = 8;
inline constexpr int16_t DMORIENT_PORTRAIT = 1;
inline constexpr int16_t DMORIENT_LANDSCAPE = 2;
inline constexpr int16_t DMPAPER_LETTER = 1;
inline constexpr int16_t DMPAPER_LEGAL = 5;
inline constexpr int16_t DMPAPER_A3 = 8;
inline constexpr int16_t DMPAPER_A4 = 9;
inline constexpr int16_t DMPAPER_A5 = 11;
inline constexpr int16_t DMPAPER_B4 = 12;
inline constexpr int16_t DMPAPER_B5 = 13;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_PRINTER_NAME = 1801;
inline constexpr LONG ERROR_INVALID_LEVEL = 124;

extern "C" {

// A handle on the named printer; FALSE with the last error set when there is
// no such destination. The defaults argument is ignored.
BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, void* defaults);
BOOL ClosePrinter(HANDLE printer);
// Level 2 only: the PRINTER_INFO_2W with its strings and DEVMODE in the
// buffer; a buffer smaller than *needed answers FALSE (ERROR_INSUFFICIENT_BUFFER).
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD cbBuf, DWORD* needed);
// What the named printer can do (-1 when there is no such printer):
// DC_FIELDS the DEVMODE fields it takes; DC_PAPERS its paper codes (WORDs)
// and DC_PAPERSIZE their sizes (POINTs, tenths of a millimetre, 0 x 0 when
// not known); DC_BINS its bins (WORDs) and DC_BINNAMES their names (24
// characters each, cut to 23 and ended by a zero); DC_DUPLEX 1 or 0;
// DC_ORIENTATION the angle landscape pages turn; DC_COPIES the most copies.
// The lists answer their count, and are written to output when it is given.
int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD capability, LPWSTR output, const DEVMODEW* devmode);
// The default printer's name: FALSE with *size the characters needed (with
// the zero) when the buffer is short or missing, or ERROR_FILE_NOT_FOUND
// when there is no default printer.
BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size);
// Mode 0: the size of the printer's DEVMODE. DM_OUT_BUFFER: its default
// DEVMODE into out (merged with the fields in sets when DM_IN_BUFFER); 1 on
// success, a negative number on failure.
LONG DocumentPropertiesW(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                         DEVMODEW* in, DWORD mode);

}  // extern "C"

namespace fpwin32 {

// One print destination as the print system reports it.
struct PrinterDestination {
  std::u16string name;
  std::u16string driver;  // make and model
  std::u16string port;    // device address
  bool isDefault = false;
  int16_t paperSize = DMPAPER_A4;
  int16_t orientation = DMORIENT_PORTRAIT;
  int16_t copies = 1;
  // What the driver reports (DeviceCapabilitiesW).
  std::vector<int16_t> papers{DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_A3, DMPAPER_A4, DMPAPER_A5, DMPAPER_B4, DMPAPER_B5};
  std::vector<int16_t> bins{DMBIN_AUTO};
  std::vector<std::u16string> binNames{u"Automatically Select"};
  bool duplex = true;
  bool collate = true;
  int landscapeAngle = 90;
  int maxCopies = 999;
  // The queue takes PostScript: its contexts write PostScript and pass the
  // PostScript data escape through. Set by a source of its own; a print
  // server's queue is asked through TakesOnlyPostScript.
  bool postScript = false;
  // The driver stretches device-independent bitmaps itself (RC_STRETCHDIB in
  // RASTERCAPS); some old drivers only take them at their own size.
  bool stretchDIB = true;
};

class PrinterSource {
public:
  virtual ~PrinterSource() = default;
  virtual std::vector<PrinterDestination> destinations() const = 0;
};

// The destinations the printer functions see: source (not owned), or CUPS's
// list when null.
void SetPrinterSource(const PrinterSource* source);
std::vector<PrinterDestination> GetPrinterDestinations();

// Whether the destination's queue takes only PostScript: its postScript field,
// or for a queue of the print server, its driver description, asked for here.
bool TakesOnlyPostScript(const PrinterDestination& destination);

// Whether a queue with this driver description (PPD text) takes nothing but
// PostScript: no filter lines (a PostScript printer), or filters that all
// start from PostScript. The print system turns a PDF for such a queue into
// PostScript itself, and any page with translucency in it into one picture.
bool DriverTakesOnlyPostScript(std::string_view ppd);
// The driver description at path, read whole into text: false (text empty)
// when it cannot be read or runs past 16 MiB, where no driver's does.
bool ReadDriverDescription(const std::string& path, std::string& text);

}  // namespace fpwin32
