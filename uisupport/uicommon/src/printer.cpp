/*
 * Fetches a printer's settings by name, either as a DEVMODEW alone or as the pair of global memory
 * blocks that the print dialogs use. Both functions open the printer through a guard that closes
 * it on every return, ask the spooler for the needed size first and then fetch the data into
 * memory of that size. Results are handed over only on success and belong to the caller from then
 * on.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "uicommon/qxm_geometry.h"

namespace QXMFCCommon {

namespace {

// Closes the printer when it goes out of scope.
struct PrinterHandle {
  HANDLE handle = nullptr;
  explicit PrinterHandle(const char16_t* name) {
    // OpenPrinterW takes a pointer to writable characters, so it gets a copy of the name.
    std::u16string copy(name);
    if (!OpenPrinterW(copy.data(), &handle, nullptr)) handle = nullptr;
  }
  ~PrinterHandle() {
    if (handle) ClosePrinter(handle);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
};

}  // namespace

long qxm_GetDevmode(const char16_t* printerName, DEVMODEW** out) {
  if (!printerName || !out) return kDevmodeBadArgument;
  *out = nullptr;
  PrinterHandle printer(printerName);
  if (!printer.handle) return kDevmodeNoPrinter;
  std::u16string name(printerName);
  // With mode 0 the call only reports the size, which includes the driver's private data behind
  // the public structure.
  LONG size = DocumentPropertiesW(nullptr, printer.handle, name.data(), nullptr, nullptr, 0);
  if (size <= 0 || static_cast<size_t>(size) < sizeof(DEVMODEW)) return kDevmodeNoSize;
  auto* dm = static_cast<DEVMODEW*>(std::calloc(1, static_cast<size_t>(size)));
  if (!dm) return kDevmodeNotFilled;
  if (DocumentPropertiesW(nullptr, printer.handle, name.data(), dm, nullptr, DM_OUT_BUFFER) < 0) {
    std::free(dm);
    return kDevmodeNotFilled;
  }
  *out = dm;
  // The block comes from calloc and has to be released with free.
  return 0;
}

int qxm_GetPrinterDevice(const char16_t* printerName, HGLOBAL* devNames, HGLOBAL* devMode) {
  if (!devNames || !devMode || !printerName) return 0;
  PrinterHandle printer(printerName);
  if (!printer.handle) return 0;
  DWORD needed = 0;
  // This call is meant to fail for lack of a buffer; only the size it reports matters.
  GetPrinterW(printer.handle, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return 0;
  BYTE* buffer = static_cast<BYTE*>(std::calloc(1, needed));
  if (!buffer) return 0;
  // Releases the buffer on each return below. The strings and the DEVMODEW in info point into it,
  // so they must be copied before then.
  struct Free {
    BYTE* p;
    ~Free() { std::free(p); }
  } freeBuffer{buffer};
  if (!GetPrinterW(printer.handle, 2, buffer, needed, &needed)) return 0;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
  if (!info->pDevMode || !info->pDriverName || !info->pPrinterName || !info->pPortName) return 0;

  std::u16string driver(info->pDriverName), device(info->pPrinterName), port(info->pPortName);
  // The four 16-bit fields of DEVNAMES take the space of 4 characters, and each string needs a
  // terminator. Lengths 3, 4 and 3 give 17 characters with offsets 4, 8 and 13.
  size_t chars = 4 + driver.size() + device.size() + port.size() + 3;
  // Offsets are 16-bit character counts.
  if (chars > 0xFFFF) return 0;
  size_t modeSize = size_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
  const BYTE* modeAt = reinterpret_cast<const BYTE*>(info->pDevMode);
  // The settings with their driver data must lie wholly inside the buffer before they are copied.
  if (modeAt < buffer || modeAt + modeSize > buffer + needed) return 0;
  // GHND clears the memory, which supplies the terminators that the copies below leave out.
  HGLOBAL names = GlobalAlloc(GHND, chars * sizeof(char16_t));
  HGLOBAL mode = GlobalAlloc(GHND, modeSize);
  if (!names || !mode) {
    GlobalFree(names);
    GlobalFree(mode);
    return 0;
  }
  std::memcpy(GlobalLock(mode), info->pDevMode, modeSize);
  GlobalUnlock(mode);

  auto* dn = static_cast<DEVNAMES*>(GlobalLock(names));
  dn->wDriverOffset = 4;
  dn->wDeviceOffset = static_cast<WORD>(4 + driver.size() + 1);
  dn->wOutputOffset = static_cast<WORD>(dn->wDeviceOffset + device.size() + 1);
  dn->wDefault = 0;
  char16_t* text = reinterpret_cast<char16_t*>(dn);
  std::copy(driver.begin(), driver.end(), text + dn->wDriverOffset);
  std::copy(device.begin(), device.end(), text + dn->wDeviceOffset);
  std::copy(port.begin(), port.end(), text + dn->wOutputOffset);
  GlobalUnlock(names);
  *devNames = names;
  *devMode = mode;
  return 1;
}

}  // namespace QXMFCCommon
