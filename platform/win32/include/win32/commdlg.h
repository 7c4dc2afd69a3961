// The common print dialog: in its return-default mode the default printer's
// settings and names; otherwise the dialog the window side shows, through
// the handler it installs.
#pragma once
#include <string>

#include "win32/global_memory.h"
#include "win32/win32_types.h"
#include "win32/winspool.h"

namespace gdi {
struct DeviceContext;
}
using HDC = gdi::DeviceContext*;

struct PRINTDLGW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // a DEVMODEW block (in: the seed, may be null; out: the choice)
  HGLOBAL hDevNames;  // a DEVNAMES block, likewise
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
};

inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;
// CommDlgExtendedError codes.
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD PDERR_RETDEFFAILURE = 0x1003;
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;

extern "C" {

// PD_RETURNDEFAULT (hDevMode and hDevNames null on entry): new blocks with
// the default printer's DEVMODE and names, nCopies and PD_COLLATE from the
// DEVMODE; no dialog. Otherwise the installed handler's dialog; without one
// the dialog counts as cancelled. FALSE on cancel or failure
// (CommDlgExtendedError tells which: 0 is a cancel). A device context is
// never made here (PD_RETURNDC leaves hDC null): contexts come from
// CreateDCW.
BOOL PrintDlgW(PRINTDLGW* record);
DWORD CommDlgExtendedError();

}  // extern "C"

namespace fpwin32 {

// The window side's print dialog: shown over the record's seeds, it answers
// TRUE on OK with the record's blocks (replaced or changed), flags, page
// range and copies set as the user chose, FALSE when cancelled.
using PrintDialogHandler = BOOL (*)(PRINTDLGW* record);
void SetPrintDialogHandler(PrintDialogHandler handler);

// A DEVNAMES block: the device name at character 4, then the driver and the
// port (empty ones point at the device name's zero). Null when it cannot be had.
HGLOBAL MakeDevNames(const std::u16string& device, const std::u16string& driver = std::u16string(),
                     const std::u16string& port = std::u16string());
// The device name a DEVNAMES block holds (empty for a block that holds none).
std::u16string DevNamesDevice(HGLOBAL devNames);

}  // namespace fpwin32
