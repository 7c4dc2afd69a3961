/*
 * Serves the Win32 printer calls from a list of destinations, which comes from an installed source
 * or, without one, from CUPS. Calls that take a printer name fetch the list afresh and compare
 * names case-folded. OpenPrinterW copies the matching destination into a handle, and GetPrinterW
 * and DocumentPropertiesW answer from that copy until ClosePrinter frees it. Whether a queue's
 * driver reads only PostScript is worked out separately, from its driver description. One mutex
 * guards the pointer to the installed source.
 */
#include "win32/winspool.h"

#include "cups_calls.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "win32_text.h"

using fpwin32::text::FromUtf8;
using fpwin32::text::Fold;

namespace {

// Created on first use, so it is ready even for a caller that runs during static initialisation.
std::mutex& sourceLock() {
  static std::mutex m;
  return m;
}
// Returns a reference to the pointer itself so that SetPrinterSource can assign through it. Read
// or write it only while holding sourceLock().
const fpwin32::PrinterSource*& source() {
  static const fpwin32::PrinterSource* s = nullptr;
  return s;
}

// Matches on the start of the lower-cased media name, so "iso_a4_210x297mm" and "A4" both give
// DMPAPER_A4. No media, or a name that starts with none of the prefixes, also gives A4.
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

// Driver descriptions run to a few hundred kilobytes. One past this is not
// read to its end: its queue is taken as one that reads PDF, which the print
// server converts for its driver as it does any other program's PDF (the job
// still prints, without our PostScript of translucency).
constexpr size_t kLargestDriverDescription = size_t(16) << 20;

// The queue's driver description, read through the print server (a queue
// without one, a raw queue or a class, reads PDF).
bool queueTakesOnlyPostScript(const fpwin32::cups::Calls* c, const char* name) {
  // The entry point is tested before use because it can be null even when the library itself was
  // loaded.
  if (!c->getPPD2 || !name) return false;
  const char* file = c->getPPD2(CUPS_HTTP_DEFAULT, name);
  if (!file || !*file) return false;
  const std::string path(file);
  std::string text;
  // The result is held until the file has been removed: CUPS hands over a temporary copy that the
  // caller must delete, whether or not it could be read.
  const bool whole = fpwin32::ReadDriverDescription(path, text);
  ::unlink(path.c_str());
  // Empty text has to be ruled out here, since DriverTakesOnlyPostScript answers true when it
  // finds no filter lines.
  return whole && !text.empty() && fpwin32::DriverTakesOnlyPostScript(text);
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
    // An instance is joined to its queue with a slash, so queue "office" with instance "draft" is
    // listed as "office/draft". TakesOnlyPostScript relies on this form to get the queue back.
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
    // Text that is no number reads as 0 and becomes 1, and "20000" becomes 9999, so the value
    // always fits in 16 bits.
    if (copies) p.copies = static_cast<int16_t>(std::clamp(std::atoi(copies), 1, 9999));
    const char* orientation = c->getOption("orientation-requested", d.num_options, d.options);
    // In IPP, 4 is landscape. Other values leave the destination's initial orientation.
    if (orientation && std::atoi(orientation) == 4) p.orientation = DMORIENT_LANDSCAPE;
    // Whether it takes only PostScript is asked when a job needs it (TakesOnlyPostScript):
    // its driver description comes from the print server, a download a queue.
    out.push_back(std::move(p));
  }
  // Frees the strings that the options point to, so everything taken from them must have been
  // copied into the list by now.
  c->freeDests(n, dests);
  return out;
}

// What a printer HANDLE points to. The destination is a copy made at opening, so later changes to
// the queue do not show through an open handle.
struct Printer {
  uint32_t magic;
  fpwin32::PrinterDestination dest;
};
constexpr uint32_t kPrinterMagic = 0x50525452u;  // "PRTR"

// Turns a handle into its Printer, or null when the handle is null or does not carry the mark.
// Each call that takes a handle goes through here first.
Printer* printerOf(HANDLE h) {
  Printer* p = static_cast<Printer*>(h);
  return p && p->magic == kPrinterMagic ? p : nullptr;
}

// Cuts the name to capacity - 1 units and always ends it with a zero. The capacity must be at
// least 1, because the subtraction is unsigned.
void copyName(WCHAR* to, size_t capacity, const std::u16string& from) {
  size_t n = std::min(from.size(), capacity - 1);
  std::copy(from.begin(), from.begin() + static_cast<std::ptrdiff_t>(n), to);
  to[n] = 0;
}

// Fills the settings a destination starts with. dmFields also tells what the printer can do: the
// source, duplex and collate bits are set only when the destination has them, and
// DocumentPropertiesW and DC_FIELDS depend on that.
void defaultDevmode(const fpwin32::PrinterDestination& d, DEVMODEW& dm) {
  std::memset(&dm, 0, sizeof dm);
  copyName(dm.dmDeviceName, CCHDEVICENAME, d.name);
  dm.dmSpecVersion = 0x0401;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PAPERLENGTH | DM_PAPERWIDTH;
  if (!d.bins.empty()) dm.dmFields |= DM_DEFAULTSOURCE;
  if (d.duplex) dm.dmFields |= DM_DUPLEX;
  if (d.collate) dm.dmFields |= DM_COLLATE;
  dm.dmOrientation = d.orientation;
  dm.dmPaperSize = d.paperSize;
  dm.dmCopies = d.copies;
  dm.dmScale = 100;
  dm.dmDefaultSource = d.bins.empty() ? DMBIN_AUTO : d.bins.front();
  dm.dmDuplex = DMDUP_SIMPLEX;
}

// Sizes of the common paper codes in tenths of a millimetre (a POINT's layout).
struct Tenths {
  // DeviceCapabilitiesW copies this out byte for byte, so it must stay two 32-bit values, width
  // first.
  int32_t x, y;
};
// A code without a known size gives 0 by 0 instead of being left out, which keeps the sizes in
// step with the list of paper codes.
Tenths paperTenths(int16_t code) {
  switch (code) {
    case DMPAPER_LETTER: return Tenths{2159, 2794};
    case DMPAPER_LEGAL: return Tenths{2159, 3556};
    case DMPAPER_A3: return Tenths{2970, 4200};
    case DMPAPER_A4: return Tenths{2100, 2970};
    case DMPAPER_A5: return Tenths{1480, 2100};
    case DMPAPER_B4: return Tenths{2570, 3640};
    case DMPAPER_B5: return Tenths{1820, 2570};
    default: return Tenths{0, 0};
  }
}

// The result points into the given list and is valid only while that list lives unchanged. A null
// or empty name finds nothing.
const fpwin32::PrinterDestination* findDestination(const std::vector<fpwin32::PrinterDestination>& all,
                                                   LPCWSTR name) {
  if (!name || !*name) return nullptr;
  const std::u16string wanted = Fold(name);
  for (const fpwin32::PrinterDestination& d : all)
    if (Fold(d.name) == wanted) return &d;
  return nullptr;
}

}  // namespace

namespace fpwin32 {

bool ReadDriverDescription(const std::string& path, std::string& text) {
  text.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char chunk[64 * 1024];
  // The last chunk is usually short, which fails the read but still leaves a count, so the count
  // keeps the loop going until those bytes are appended.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    // Checked before appending: a description of exactly 16 MiB is accepted, and one byte more is
    // refused with the text emptied.
    if (text.size() + size_t(in.gcount()) > kLargestDriverDescription) {
      text.clear();
      return false;
    }
    text.append(chunk, size_t(in.gcount()));
  }
  // Tells the end of the file from a read error. An empty file therefore succeeds with empty text.
  return in.eof();
}

bool DriverTakesOnlyPostScript(std::string_view ppd) {
  // The input type of each filter line ("*cupsFilter2: "in out cost program"",
  // "*cupsFilter: "in cost program""); the second kind counts only without the
  // first, as the print server reads them.
  std::vector<std::string> inputs[2];
  size_t at = 0;
  while (at < ppd.size()) {
    // Either character ends a line, so a CR LF pair just yields an extra empty line, which is
    // skipped.
    size_t end = ppd.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = ppd.size();
    const std::string_view line = ppd.substr(at, end - at);
    at = end + 1;
    int kind = -1;
    if (line.rfind("*cupsFilter2:", 0) == 0) kind = 0;
    else if (line.rfind("*cupsFilter:", 0) == 0) kind = 1;
    if (kind < 0) continue;
    const size_t open = line.find('"');
    if (open == std::string_view::npos) continue;
    const size_t from = line.find_first_not_of(" \t", open + 1);
    if (from == std::string_view::npos) continue;
    const size_t to = line.find_first_of(" \t\"", from);
    // Takes the first word inside the quotes: from "application/vnd.cups-raster 50 rastertox" it
    // keeps application/vnd.cups-raster, which makes the final answer false.
    std::string type(line.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char ch) { return std::tolower(ch); });
    // Maintenance commands are no documents.
    if (type != "application/vnd.cups-command") inputs[kind].push_back(type);
  }
  const std::vector<std::string>& used = inputs[0].empty() ? inputs[1] : inputs[0];
  // True for an empty list as well, so a description that names no document filter counts as
  // PostScript only.
  return std::all_of(used.begin(), used.end(), [](const std::string& type) {
    return type == "application/vnd.cups-postscript" || type == "application/postscript";
  });
}

// Only the pointer is kept, so the source must outlive its use here. Null goes back to the CUPS
// destinations.
void SetPrinterSource(const PrinterSource* s) {
  std::lock_guard<std::mutex> g(sourceLock());
  source() = s;
}

std::vector<PrinterDestination> GetPrinterDestinations() {
  const PrinterSource* s;
  {
    // The lock covers only reading the pointer. The source is called after it is released, so a
    // slow source holds up no one, and one that calls back into these functions does not deadlock.
    std::lock_guard<std::mutex> g(sourceLock());
    s = source();
  }
  return s ? s->destinations() : cupsDestinations();
}

bool TakesOnlyPostScript(const PrinterDestination& d) {
  if (d.postScript) return true;
  {
    std::lock_guard<std::mutex> g(sourceLock());
    if (source()) return false;  // a source of destinations of its own says so in the field
  }
  const cups::Calls* c = cups::Load();
  if (!c) return false;
  std::string queue;
  icu::UnicodeString(d.name.c_str()).toUTF8String(queue);
  // An instance ("queue/instance") prints on its queue's driver.
  return queueTakesOnlyPostScript(c, queue.substr(0, queue.find('/')).c_str());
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
  // The name is compared case-folded, and the handle gets its own copy because the list lasts only
  // as long as this loop. The caller gives the handle back through ClosePrinter.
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

// Fills one block in the caller's buffer: the PRINTER_INFO_2W, then the DEVMODEW, then six
// zero-terminated strings. The pointers in the structure lead into that same buffer, so they last
// only as long as it does. Callers usually ask first with no buffer to learn the size.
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
  // Each string takes its length plus a terminator: "Office", "usb", "CUPS", "cups", "RAW" and the
  // empty one need 7+4+5+5+4+1 = 26 units, or 52 bytes.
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
  // Members not assigned below stay null or zero.
  std::memset(buffer, 0, total);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
  auto* dm = reinterpret_cast<DEVMODEW*>(buffer + sizeof(PRINTER_INFO_2W));
  defaultDevmode(d, *dm);
  auto* text = reinterpret_cast<char16_t*>(buffer + sizeof(PRINTER_INFO_2W) + sizeof(DEVMODEW));
  LPWSTR placed[6];
  // The order of strings[] fixes what each placed[] index means below. Adding a string means
  // changing the array, this bound and the assignments together.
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

// Mode 0 asks only for the size of the settings. Otherwise an output buffer is required, and it
// receives the printer's defaults overlaid with the caller's chosen fields.
LONG DocumentPropertiesW(HWND, HANDLE printer, LPWSTR, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  Printer* p = printerOf(printer);
  if (!p) return -1;
  if (mode == 0) return sizeof(DEVMODEW);
  if (!(mode & DM_OUT_BUFFER) || !out) return -1;
  // Merged in a local copy, so in and out may be the same buffer.
  DEVMODEW dm;
  defaultDevmode(p->dest, dm);
  // A structure smaller than ours is ignored entirely, as its later members might not be there to
  // read.
  if ((mode & DM_IN_BUFFER) && in && in->dmSize >= sizeof(DEVMODEW)) {
    if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
    if (in->dmFields & DM_COPIES) dm.dmCopies = in->dmCopies;
    if (in->dmFields & DM_PAPERLENGTH) dm.dmPaperLength = in->dmPaperLength;
    if (in->dmFields & DM_PAPERWIDTH) dm.dmPaperWidth = in->dmPaperWidth;
    // Source, duplex and collate are taken only if the printer offers them too; otherwise the
    // default stands.
    if ((in->dmFields & DM_DEFAULTSOURCE) && (dm.dmFields & DM_DEFAULTSOURCE)) dm.dmDefaultSource = in->dmDefaultSource;
    if ((in->dmFields & DM_DUPLEX) && (dm.dmFields & DM_DUPLEX)) dm.dmDuplex = in->dmDuplex;
    if ((in->dmFields & DM_COLLATE) && (dm.dmFields & DM_COLLATE)) dm.dmCollate = in->dmCollate;
  }
  std::memcpy(out, &dm, sizeof dm);
  return 1;
}

// For the list capabilities, a null output just returns the number of entries, so the caller can
// size its buffer. The buffer's length is not passed in, so it must hold that many.
int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR, WORD capability, LPWSTR output, const DEVMODEW*) {
  const std::vector<fpwin32::PrinterDestination> all = fpwin32::GetPrinterDestinations();
  const fpwin32::PrinterDestination* d = findDestination(all, device);
  if (!d) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return -1;
  }
  switch (capability) {
    case DC_FIELDS: {
      DEVMODEW dm;
      defaultDevmode(*d, dm);
      return static_cast<int>(dm.dmFields);
    }
    case DC_PAPERS:
    case DC_BINS: {
      const std::vector<int16_t>& list = capability == DC_PAPERS ? d->papers : d->bins;
      // Despite the output's type, these are 16-bit codes packed one after another.
      if (output) std::memcpy(output, list.data(), list.size() * sizeof(int16_t));
      return static_cast<int>(list.size());
    }
    case DC_PAPERSIZE:
      if (output)
        for (size_t i = 0; i < d->papers.size(); ++i) {
          const Tenths p = paperTenths(d->papers[i]);
          // Copied as bytes, 8 per paper, because output is declared as text and may not be
          // aligned for 32-bit values.
          std::memcpy(reinterpret_cast<BYTE*>(output) + i * sizeof p, &p, sizeof p);
        }
      return static_cast<int>(d->papers.size());
    case DC_BINNAMES:
      if (output)
        for (size_t i = 0; i < d->binNames.size(); ++i)
          copyName(output + i * kBinNameChars, kBinNameChars, d->binNames[i]);
      return static_cast<int>(d->binNames.size());
    case DC_DUPLEX: return d->duplex ? 1 : 0;
    case DC_ORIENTATION: return d->landscapeAngle;
    case DC_COPIES: return d->maxCopies;
    default: return -1;
  }
}

// Reports the first destination marked as default. Sizes here count characters with the
// terminator, not bytes: "Office" needs 7.
BOOL GetDefaultPrinterW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const fpwin32::PrinterDestination& d : fpwin32::GetPrinterDestinations()) {
    if (!d.isDefault) continue;
    const DWORD needed = static_cast<DWORD>(d.name.size() + 1);
    if (!buffer || *size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::copy(d.name.begin(), d.name.end(), buffer);
    buffer[d.name.size()] = 0;
    *size = needed;
    return 1;
  }
  // Reached when no destination is marked as default, including when there are none at all.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

}  // extern "C"
