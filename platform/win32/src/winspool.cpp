#include "win32/winspool.h"

#include "cups_calls.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "win32_text.h"

using fpwin32::text::FromUtf8;
using fpwin32::text::Fold;

namespace {

std::mutex& sourceLock() {
  static std::mutex m;
  return m;
}
const fpwin32::PrinterSource*& source() {
  static const fpwin32::PrinterSource* s = nullptr;
  return s;
}

int16_t paperOfMedia(const char* media) {
  if (!media) return DMPAPER_A4;
  struct Paper {
    const char* prefix;
    int16_t size;
  };
  static const Paper kPapers[] = {{"iso_a4", DMPAPER_A4},   {"a4", DMPAPER_A4},     {"iso_a3", DMPAPER_A3},
                                  {"a3", DMPAPER_A3},       {"iso_a5", DMPAPER_A5}, {"a5", DMPAPER_A5},
                                  {"jis_b4", DMPAPER_B4},   {"b4", DMPAPER_B4},     {"jis_b5", DMPAPER_B5},
                                  {"b5", DMPAPER_B5},       {"na_letter", DMPAPER_LETTER},
                                  {"letter", DMPAPER_LETTER}, {"na_legal", DMPAPER_LEGAL}, {"legal", DMPAPER_LEGAL}};
  std::string m(media);
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Paper& p : kPapers)
    if (m.rfind(p.prefix, 0) == 0) return p.size;
  return DMPAPER_A4;
}

// The destinations of the CUPS server and the user's lpoptions; none when its client library
// cannot be loaded.
std::vector<fpwin32::PrinterDestination> cupsDestinations() {
  std::vector<fpwin32::PrinterDestination> out;
  const fpwin32::cups::Calls* c = fpwin32::cups::Load();
  if (!c) return out;
  cups_dest_t* dests = nullptr;
  int n = c->getDests2(CUPS_HTTP_DEFAULT, &dests);
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    fpwin32::PrinterDestination p;
    std::string name = d.name ? d.name : "";
    if (d.instance) name += std::string("/") + d.instance;
    p.name = FromUtf8(name.c_str());
    p.isDefault = d.is_default != 0;
    const char* model = c->getOption("printer-make-and-model", d.num_options, d.options);
    p.driver = FromUtf8(model ? model : "CUPS");
    const char* uri = c->getOption("device-uri", d.num_options, d.options);
    p.port = FromUtf8(uri ? uri : name.c_str());
    p.paperSize = paperOfMedia(c->getOption("media", d.num_options, d.options));
    const char* copies = c->getOption("copies", d.num_options, d.options);
    if (copies) p.copies = static_cast<int16_t>(std::clamp(std::atoi(copies), 1, 9999));
    const char* orientation = c->getOption("orientation-requested", d.num_options, d.options);
    if (orientation && std::atoi(orientation) == 4) p.orientation = DMORIENT_LANDSCAPE;
    out.push_back(std::move(p));
  }
  c->freeDests(n, dests);
  return out;
}

struct Printer {
  uint32_t magic;
  fpwin32::PrinterDestination dest;
};
constexpr uint32_t kPrinterMagic = 0x50525452u;  // "PRTR"

Printer* printerOf(HANDLE h) {
  Printer* p = static_cast<Printer*>(h);
  return p && p->magic == kPrinterMagic ? p : nullptr;
}

void copyName(WCHAR* to, size_t capacity, const std::u16string& from) {
  size_t n = std::min(from.size(), capacity - 1);
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n), to);
  to[n] = 0;
}

void defaultDevmode(const fpwin32::PrinterDestination& d, DEVMODEW& dm) {
  std::memset(&dm, 0, sizeof dm);
  copyName(dm.dmDeviceName, CCHDEVICENAME, d.name);
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
  dm.dmOrientation = d.orientation;
  dm.dmPaperSize = d.paperSize;
  dm.dmCopies = d.copies;
  dm.dmScale = 100;
}

}  // namespace

namespace fpwin32 {

void SetPrinterSource(const PrinterSource* s) {
  std::lock_guard<std::mutex> g(sourceLock());
  source() = s;
}

std::vector<PrinterDestination> GetPrinterDestinations() {
  const PrinterSource* s;
  {
    std::lock_guard<std::mutex> g(sourceLock());
    s = source();
  }
  return s ? s->destinations() : cupsDestinations();
}

}  // namespace fpwin32

extern "C" {

BOOL OpenPrinterW(LPWSTR printerName, HANDLE* printer, void*) {
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *printer = nullptr;
  if (!printerName || !*printerName) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  std::u16string wanted = Fold(printerName);
  for (const fpwin32::PrinterDestination& d : fpwin32::GetPrinterDestinations()) {
    if (Fold(d.name) == wanted) {
      *printer = new Printer{kPrinterMagic, d};
      return 1;
    }
  }
  SetLastError(ERROR_INVALID_PRINTER_NAME);
  return 0;
}

BOOL ClosePrinter(HANDLE printer) {
  Printer* p = printerOf(printer);
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  p->magic = 0;
  delete p;
  return 1;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD cbBuf, DWORD* needed) {
  Printer* p = printerOf(printer);
  if (!p || !needed) {
    SetLastError(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return 0;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return 0;
  }
  const fpwin32::PrinterDestination& d = p->dest;
  static const std::u16string kProcessor = u"cups", kDatatype = u"RAW", kEmpty;
  const std::u16string* strings[] = {&d.name, &d.port, &d.driver, &kProcessor, &kDatatype, &kEmpty};
  size_t total = sizeof(PRINTER_INFO_2W) + sizeof(DEVMODEW);
  for (const std::u16string* s : strings) total += (s->size() + 1) * sizeof(char16_t);
  if (total > 0xFFFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *needed = static_cast<DWORD>(total);
  if (!buffer || cbBuf < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memset(buffer, 0, total);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
  auto* dm = reinterpret_cast<DEVMODEW*>(buffer + sizeof(PRINTER_INFO_2W));
  defaultDevmode(d, *dm);
  auto* text = reinterpret_cast<char16_t*>(buffer + sizeof(PRINTER_INFO_2W) + sizeof(DEVMODEW));
  LPWSTR placed[6];
  for (int i = 0; i < 6; ++i) {
    placed[i] = text;
    std::copy(strings[i]->begin(), strings[i]->end(), text);
    text += strings[i]->size();
    *text++ = 0;
  }
  info->pPrinterName = placed[0];
  info->pPortName = placed[1];
  info->pDriverName = placed[2];
  info->pPrintProcessor = placed[3];
  info->pDatatype = placed[4];
  info->pShareName = info->pComment = info->pLocation = info->pSepFile = info->pParameters = placed[5];
  info->pDevMode = dm;
  info->Priority = info->DefaultPriority = 1;
  return 1;
}

LONG DocumentPropertiesW(HWND, HANDLE printer, LPWSTR, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  Printer* p = printerOf(printer);
  if (!p) return -1;
  if (mode == 0) return sizeof(DEVMODEW);
  if (!(mode & DM_OUT_BUFFER) || !out) return -1;
  DEVMODEW dm;
  defaultDevmode(p->dest, dm);
  if ((mode & DM_IN_BUFFER) && in && in->dmSize >= sizeof(DEVMODEW)) {
    if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
    if (in->dmFields & DM_COPIES) dm.dmCopies = in->dmCopies;
  }
  std::memcpy(out, &dm, sizeof dm);
  return 1;
}

}  // extern "C"
