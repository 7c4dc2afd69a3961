#include "win32/commdlg.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace print_dialog {

std::mutex& handlerLock() {
  static std::mutex m;
  return m;
}
fpwin32::PrintDialogHandler& handler() {
  static fpwin32::PrintDialogHandler h = nullptr;
  return h;
}
thread_local DWORD t_error = 0;

BOOL fail(DWORD code) {
  t_error = code;
  return 0;
}

}  // namespace print_dialog


namespace fpwin32 {

void SetPrintDialogHandler(PrintDialogHandler h) {
  std::lock_guard<std::mutex> hold(print_dialog::handlerLock());
  print_dialog::handler() = h;
}

HGLOBAL MakeDevNames(const std::u16string& device, const std::u16string& driver, const std::u16string& port) {
  // Header (4 characters), the device, the driver and the port, each ended by a zero.
  const size_t chars = 4 + device.size() + 1 + (driver.empty() ? 0 : driver.size() + 1) +
                       (port.empty() ? 0 : port.size() + 1);
  if (chars > 0xFFFF) return nullptr;
  HGLOBAL block = GlobalAlloc(GHND, chars * sizeof(char16_t));
  auto* p = static_cast<char16_t*>(GlobalLock(block));
  if (!p) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  DEVNAMES names{};
  names.wDeviceOffset = 4;
  WORD at = static_cast<WORD>(4 + device.size() + 1);
  std::memcpy(p + 4, device.data(), device.size() * sizeof(char16_t));
  auto put = [&](const std::u16string& s, WORD& offset) {
    if (s.empty()) {
      offset = static_cast<WORD>(4 + device.size());  // the device's zero
      return;
    }
    offset = at;
    std::memcpy(p + at, s.data(), s.size() * sizeof(char16_t));
    at = static_cast<WORD>(at + s.size() + 1);
  };
  put(driver, names.wDriverOffset);
  put(port, names.wOutputOffset);
  std::memcpy(p, &names, sizeof names);
  GlobalUnlock(block);
  return block;
}

std::u16string DevNamesDevice(HGLOBAL devNames) {
  const SIZE_T chars = devNames ? GlobalSize(devNames) / sizeof(char16_t) : 0;
  const auto* p = chars >= 4 ? static_cast<const char16_t*>(GlobalLock(devNames)) : nullptr;
  if (!p) return std::u16string();
  DEVNAMES names;
  std::memcpy(&names, p, sizeof names);
  std::u16string out;
  for (SIZE_T i = names.wDeviceOffset; i >= 4 && i < chars && p[i]; ++i) out += p[i];
  GlobalUnlock(devNames);
  return out;
}

}  // namespace fpwin32

extern "C" {

DWORD CommDlgExtendedError() { return print_dialog::t_error; }

BOOL PrintDlgW(PRINTDLGW* pd) {
  print_dialog::t_error = 0;
  if (!pd || pd->lStructSize != sizeof(PRINTDLGW)) return print_dialog::fail(CDERR_STRUCTSIZE);
  pd->hDC = nullptr;
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    fpwin32::PrintDialogHandler h;
    {
      std::lock_guard<std::mutex> hold(print_dialog::handlerLock());
      h = print_dialog::handler();
    }
    return h ? h(pd) : 0;
  }
  if (pd->hDevMode || pd->hDevNames) return print_dialog::fail(PDERR_RETDEFFAILURE);
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return print_dialog::fail(PDERR_NODEFAULTPRN);
  std::vector<char16_t> name(size + 1, 0);
  if (!GetDefaultPrinterW(name.data(), &size)) return print_dialog::fail(PDERR_NODEFAULTPRN);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return print_dialog::fail(PDERR_NODEFAULTPRN);
  DEVMODEW dm{};
  const LONG got = DocumentPropertiesW(nullptr, printer, nullptr, &dm, nullptr, DM_OUT_BUFFER);
  std::u16string driver, port;
  for (const fpwin32::PrinterDestination& d : fpwin32::GetPrinterDestinations())
    if (d.name == name.data()) driver = d.driver, port = d.port;
  ClosePrinter(printer);
  if (got < 1) return print_dialog::fail(PDERR_RETDEFFAILURE);
  HGLOBAL mode = GlobalAlloc(GHND, sizeof dm + dm.dmDriverExtra);
  HGLOBAL names = fpwin32::MakeDevNames(name.data(), driver, port);
  void* p = mode ? GlobalLock(mode) : nullptr;
  if (!p || !names) {
    if (mode) GlobalFree(mode);
    if (names) GlobalFree(names);
    return print_dialog::fail(PDERR_RETDEFFAILURE);
  }
  std::memcpy(p, &dm, sizeof dm);
  GlobalUnlock(mode);
  pd->hDevMode = mode;
  pd->hDevNames = names;
  pd->nCopies = static_cast<WORD>(dm.dmCopies > 0 ? dm.dmCopies : 1);
  if ((dm.dmFields & DM_COLLATE) && dm.dmCollate == DMCOLLATE_TRUE)
    pd->Flags |= PD_COLLATE;
  else
    pd->Flags &= ~PD_COLLATE;
  return 1;
}

}  // extern "C"
