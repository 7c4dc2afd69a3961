#include "twain/source_manager.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "gdi/gdi_types.h"

namespace fptwain {
namespace {

// The scanner library's functions, bound by name.
struct SaneApi {
  void* library = nullptr;
  decltype(&sane_init) init = nullptr;
  decltype(&sane_exit) exit = nullptr;
  decltype(&sane_get_devices) getDevices = nullptr;
  decltype(&sane_open) open = nullptr;
  decltype(&sane_close) close = nullptr;
  decltype(&sane_get_option_descriptor) optionDescriptor = nullptr;
  decltype(&sane_control_option) controlOption = nullptr;
  decltype(&sane_get_parameters) getParameters = nullptr;
  decltype(&sane_start) start = nullptr;
  decltype(&sane_read) read = nullptr;
  decltype(&sane_cancel) cancel = nullptr;
  decltype(&sane_set_io_mode) setIoMode = nullptr;
  decltype(&sane_get_select_fd) getSelectFd = nullptr;
};

SaneApi g_sane;
TwainHost* g_host = nullptr;

HGLOBAL defaultDib(int width, int height, int bitCount) {
  const int colours = bitCount <= 8 ? 1 << bitCount : 0;
  const uint64_t rowBytes = ((uint64_t(width) * bitCount + 31) / 32) * 4;
  HGLOBAL block = GlobalAlloc(GHND, SIZE_T(40 + colours * 4 + rowBytes * uint64_t(height)));
  if (!block) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(block));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
  h->biSize = 40;
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = WORD(bitCount);
  auto* table = reinterpret_cast<RGBQUAD*>(p + 40);
  for (int i = 0; i < colours; ++i) {
    const BYTE v = BYTE(i * 255 / (colours - 1));
    table[i] = RGBQUAD{v, v, v, BYTE(bitCount == 1 ? v : 0)};
  }
  GlobalUnlock(block);
  return block;
}
DibFactory g_dibFactory = defaultDib;

void copyStr32(TW_STR32& out, const std::string& text) {
  std::memset(out, 0, sizeof(TW_STR32));
  std::memcpy(out, text.data(), std::min(text.size(), sizeof(TW_STR32) - 1));
}

struct Device {
  std::string name;  // the full SANE name
  TW_IDENTITY identity{};
};

// One page being read: its frames joined into rows of 1, 8 or 24 bits.
struct Page {
  SANE_Parameters params{};
  int width = 0;
  int bits = 0;           // 1, 8 or 24
  int lines = 0;          // rows complete so far
  std::vector<uint8_t> rows;  // top-down, width * bits / 8 rounded up per row
  // Three-pass: the plane of each of the three channels.
  std::vector<uint8_t> planes[3];
  std::vector<uint8_t> frame;  // bytes of the current frame
  // Frames of a known length (one grey or RGB frame of 1, 8 or 16 bits, or the
  // three of a three-pass scan) are written straight into the bitmap that the
  // transfer hands over, row by row as they come: one copy of the page, not three.
  HGLOBAL dib = nullptr;
  BYTE* dibBits = nullptr;
  size_t dibStride = 0;
  int dibLines = 0;           // rows the bitmap holds
  int frameLines = 0;         // rows of the current frame written
  std::vector<uint8_t> carry;  // the start of a row split between two reads
  // The most bytes of the page held besides the bitmap, so far.
  size_t heldPeak = 0;
  void noteHeld() {
    size_t held = frame.capacity() + rows.capacity() + carry.capacity();
    for (const auto& plane : planes) held += plane.capacity();
    heldPeak = std::max(heldPeak, held);
  }
  bool handedOver = false;     // the page went to the program (one transfer a page)
  bool done = false;
  SANE_Status failure = SANE_STATUS_GOOD;
  // The first page of a batch tells the program it is ready; the pages that
  // follow are pending transfers of the same batch.
  bool announce = true;
  Page() = default;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  ~Page() {
    if (dib) GlobalFree(dib);
  }
};

struct SourceManager {
  bool open = false;
  // The last lookup's devices, kept until the library is freed: a source is
  // opened from them without a lookup of its own.
  std::vector<Device> devices;
  bool listed = false;     // looked up since the library was loaded
  bool reusable = false;   // the enumeration and the selection take them as they are
  size_t next = 0;
  TW_UINT16 condition = TWCC_SUCCESS;

  // The open source.
  SANE_Handle handle = nullptr;
  TW_UINT32 sourceId = 0;
  std::string deviceName;
  ScanSettings settings;
  bool enabled = false;
  TW_UINT32 session = 0;
  bool feeder = false;
  std::unique_ptr<Page> page;  // being read, or read and waiting for its transfer
  bool reading = false;
  int dpi = 0;
} g_dsm;

TW_UINT16 fail(TW_UINT16 condition) {
  g_dsm.condition = condition;
  return TWRC_FAILURE;
}

void post(TW_UINT16 twMessage) {
  if (!g_host) return;
  g_host->PostMessage(TW_WINMSG{kTwainSourceMessage, twMessage, intptr_t(g_dsm.session)});
}

// Options of the open device by name.
int findOption(const char* name) {
  if (!g_dsm.handle) return -1;
  for (int i = 1;; ++i) {
    const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
    if (!d) return -1;
    if (d->name && std::strcmp(d->name, name) == 0) return i;
  }
}

bool setOption(const std::string& name, const std::string& value) {
  const int i = findOption(name.c_str());
  if (i < 0) return false;
  const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
  if (!SANE_OPTION_IS_SETTABLE(d->cap) || !SANE_OPTION_IS_ACTIVE(d->cap)) return false;
  SANE_Int info = 0;
  switch (d->type) {
    case SANE_TYPE_BOOL: {
      SANE_Bool b = (value == "yes" || value == "1" || value == "true") ? SANE_TRUE : SANE_FALSE;
      return g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_SET_VALUE, &b, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_INT: {
      SANE_Int v = SANE_Int(std::strtol(value.c_str(), nullptr, 10));
      return g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_FIXED: {
      SANE_Fixed v = SANE_FIX(std::strtod(value.c_str(), nullptr));
      return g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
    }
    case SANE_TYPE_STRING: {
      std::vector<char> buf(size_t(std::max<SANE_Int>(d->size, SANE_Int(value.size() + 1))), '\0');
      std::memcpy(buf.data(), value.data(), value.size());
      return g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_SET_VALUE, buf.data(), &info) == SANE_STATUS_GOOD;
    }
    default:
      return false;
  }
}

std::vector<std::string> stringList(const char* name) {
  std::vector<std::string> out;
  const int i = findOption(name);
  if (i < 0) return out;
  const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
  if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
    for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s) out.emplace_back(*s);
  return out;
}

std::string stringValue(const char* name) {
  const int i = findOption(name);
  if (i < 0) return {};
  const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
  if (d->type != SANE_TYPE_STRING || d->size <= 0) return {};
  std::vector<char> buf(size_t(d->size) + 1, '\0');
  if (g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return {};
  return buf.data();
}

int resolutionValue() {
  const int i = findOption(SANE_NAME_SCAN_RESOLUTION);
  if (i < 0) return 0;
  const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
  SANE_Word w = 0;
  if (d->size < SANE_Int(sizeof w) ||
      g_sane.controlOption(g_dsm.handle, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
    return 0;
  return d->type == SANE_TYPE_FIXED ? int(std::lround(SANE_UNFIX(w))) : int(w);
}

// The dialog's choices onto the device.
void applySettings(const ScanSettings& s) {
  const std::vector<std::string> modes = stringList(SANE_NAME_SCAN_MODE);
  auto has = [&](const char* m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
  if (s.mode == "Lineart") {
    if (has(SANE_VALUE_SCAN_MODE_LINEART)) {
      setOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_LINEART);
    } else {
      setOption(SANE_NAME_SCAN_MODE, SANE_VALUE_SCAN_MODE_GRAY);
      setOption(SANE_NAME_BIT_DEPTH, "1");
    }
  } else {
    setOption(SANE_NAME_SCAN_MODE, s.mode == "Gray" ? SANE_VALUE_SCAN_MODE_GRAY : SANE_VALUE_SCAN_MODE_COLOR);
    setOption(SANE_NAME_BIT_DEPTH, "8");
  }
  if (s.resolution > 0) setOption(SANE_NAME_SCAN_RESOLUTION, std::to_string(s.resolution));
  if (!s.source.empty()) setOption(SANE_NAME_SCAN_SOURCE, s.source);
  for (const auto& [name, value] : s.options) setOption(name, value);
  const std::string source = stringValue(SANE_NAME_SCAN_SOURCE);
  g_dsm.feeder = source.find("Feeder") != std::string::npos || source.find("ADF") != std::string::npos;
  g_dsm.dpi = resolutionValue();
}

void readSettings(ScanSettings& s) {
  s.sources = stringList(SANE_NAME_SCAN_SOURCE);
  if (s.source.empty()) s.source = stringValue(SANE_NAME_SCAN_SOURCE);
  const int i = findOption(SANE_NAME_SCAN_RESOLUTION);
  if (i >= 0) {
    const SANE_Option_Descriptor* d = g_sane.optionDescriptor(g_dsm.handle, i);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
      const bool fixed = d->type == SANE_TYPE_FIXED;
      s.minResolution = fixed ? int(SANE_UNFIX(d->constraint.range->min)) : d->constraint.range->min;
      s.maxResolution = fixed ? int(SANE_UNFIX(d->constraint.range->max)) : d->constraint.range->max;
    }
  }
}

// Bytes of one row of the page as it is kept.
size_t pageRowBytes(const Page& p) { return (size_t(p.width) * p.bits + 7) / 8; }

// A whole frame read: its rows become the page's rows.
bool takeFrame(Page& p) {
  const SANE_Parameters& f = p.params;
  if (f.bytes_per_line <= 0 || f.pixels_per_line <= 0) return false;
  const size_t bpl = size_t(f.bytes_per_line);
  const int lines = int(p.frame.size() / bpl);
  const size_t width = size_t(f.pixels_per_line);
  auto sample = [&](const uint8_t* row, size_t i) -> uint8_t {
    // 16-bit samples in host order: the high byte.
    return f.depth == 16 ? row[2 * i + 1] : row[i];
  };
  if (f.format == SANE_FRAME_GRAY || f.format == SANE_FRAME_RGB) {
    p.width = int(width);
    p.lines = lines;
    if (f.format == SANE_FRAME_GRAY && f.depth == 1) {
      p.bits = 1;
      p.rows.assign(pageRowBytes(p) * size_t(lines), 0);
      // SANE's 1 is black; the DIB's 1 is white.
      for (int y = 0; y < lines; ++y)
        for (size_t b = 0; b < pageRowBytes(p); ++b) p.rows[y * pageRowBytes(p) + b] = uint8_t(~p.frame[y * bpl + b]);
    } else if (f.depth == 8 && bpl == width * (f.format == SANE_FRAME_RGB ? 3 : 1)) {
      // Rows as the device sent them: the frame becomes the page.
      p.bits = f.format == SANE_FRAME_RGB ? 24 : 8;
      p.frame.resize(bpl * size_t(lines));
      p.rows.swap(p.frame);
      p.frame.clear();
    } else if (f.format == SANE_FRAME_GRAY) {
      p.bits = 8;
      p.rows.resize(width * size_t(lines));
      for (int y = 0; y < lines; ++y)
        for (size_t x = 0; x < width; ++x) p.rows[y * width + x] = sample(&p.frame[y * bpl], x);
    } else {
      p.bits = 24;
      p.rows.resize(width * 3 * size_t(lines));
      for (int y = 0; y < lines; ++y)
        for (size_t x = 0; x < width * 3; ++x) p.rows[y * width * 3 + x] = sample(&p.frame[y * bpl], x);
    }
    return true;
  }
  // One channel of a three-pass scan.
  const int channel = f.format == SANE_FRAME_RED ? 0 : f.format == SANE_FRAME_GREEN ? 1 : 2;
  std::vector<uint8_t>& plane = p.planes[channel];
  plane.resize(width * size_t(lines));
  for (int y = 0; y < lines; ++y)
    for (size_t x = 0; x < width; ++x) plane[y * width + x] = sample(&p.frame[y * bpl], x);
  p.width = int(width);
  p.lines = std::max(p.lines, lines);
  if (f.last_frame) {
    p.bits = 24;
    p.rows.assign(width * 3 * size_t(p.lines), 0);
    for (int c = 0; c < 3; ++c)
      for (size_t i = 0; i < p.planes[c].size() && i < width * size_t(p.lines); ++i) p.rows[i * 3 + c] = p.planes[c][i];
  }
  return true;
}

// Ends the device's scan. Backends whose reader runs beside us stop it
// wherever it is, which can leave it holding a lock of the process (SANE's
// test backend does, at random, after a read error). So the rest of the page
// is first drained from the descriptor, for at most a few seconds, letting
// the reader end on its own.
void cancelDevice() {
  if (!g_dsm.handle) return;
  SANE_Int fd = -1;
  if (g_sane.getSelectFd(g_dsm.handle, &fd) == SANE_STATUS_GOOD && fd >= 0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint8_t sink[64 * 1024];
    while (std::chrono::steady_clock::now() < until) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      const ssize_t n = ::read(fd, sink, sizeof sink);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // The reader closed its end; give it the moment to finish its exit.
        ::usleep(30000);
        break;
      }
    }
  }
  g_sane.cancel(g_dsm.handle);
}

void stopReading() {
  if (g_dsm.reading && g_host) g_host->Unwatch();
  g_dsm.reading = false;
}

size_t g_lastPageHeld = 0;

void finishPage(SANE_Status failure) {
  stopReading();
  g_dsm.page->noteHeld();
  g_lastPageHeld = g_dsm.page->heldPeak;
  g_dsm.page->done = true;
  g_dsm.page->failure = failure;
  if (g_dsm.page->announce) post(MSG_XFERREADY);
}

// Red, green and blue of `pixels` pixels as blue, green and red, four pixels (three
// words) at a time.
void swapRedBlueWords(BYTE* __restrict d, const uint8_t* __restrict s, size_t pixels) {
  size_t x = 0;
  for (; x + 4 <= pixels; x += 4, s += 12, d += 12) {
    uint32_t w0, w1, w2;
    std::memcpy(&w0, s, 4);
    std::memcpy(&w1, s + 4, 4);
    std::memcpy(&w2, s + 8, 4);
    if constexpr (std::endian::native == std::endian::little) {
      const uint32_t o0 = (w0 >> 16 & 0xFF) | (w0 & 0xFF00) | (w0 & 0xFF) << 16 | (w1 & 0xFF00) << 16;
      const uint32_t o1 = (w1 & 0xFF) | (w0 >> 24) << 8 | (w2 & 0xFF) << 16 | (w1 & 0xFF000000u);
      const uint32_t o2 = (w1 >> 16 & 0xFF) | (w2 >> 24) << 8 | (w2 & 0xFF0000) | (w2 & 0xFF00) << 16;
      std::memcpy(d, &o0, 4);
      std::memcpy(d + 4, &o1, 4);
      std::memcpy(d + 8, &o2, 4);
    } else {
      for (int k = 0; k < 12; k += 3) {
        d[k] = s[k + 2];
        d[k + 1] = s[k + 1];
        d[k + 2] = s[k];
      }
    }
  }
  for (; x < pixels; ++x, s += 3, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same with a byte shuffle of 16 bytes holding four whole pixels: each step writes 16
// bytes of which the next step overwrites the last four, so the vector steps stop where
// fewer than 16 bytes of the row are left.
__attribute__((target("ssse3"))) void swapRedBlueShuffle(BYTE* __restrict d, const uint8_t* __restrict s,
                                                         size_t pixels) {
  typedef uint8_t V16 __attribute__((vector_size(16)));
  size_t x = 0;
  for (; x + 6 <= pixels; x += 4, s += 12, d += 12) {
    V16 v;
    std::memcpy(&v, s, 16);
    // The form both compilers take.
    v = __builtin_shufflevector(v, v, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    std::memcpy(d, &v, 16);
  }
  swapRedBlueWords(d, s, pixels - x);
}
#endif

// The swap is most of the reading time: by shuffle where the processor has one.
void swapRedBlue(BYTE* __restrict d, const uint8_t* __restrict s, size_t pixels) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool shuffle = __builtin_cpu_supports("ssse3");
  if (shuffle) return swapRedBlueShuffle(d, s, pixels);
#endif
  swapRedBlueWords(d, s, pixels);
}

// One row of a direct frame into the bitmap, bottom-up, as takeFrame and the
// transfer make it from a held frame (SANE's 1 is black, the DIB's white; 16-bit
// samples in host order give their high byte; a three-pass frame its channel).
void putDirectRow(Page& p, const uint8_t* row) {
  BYTE* __restrict d = p.dibBits + size_t(p.dibLines - 1 - p.frameLines) * p.dibStride;
  const SANE_Parameters& f = p.params;
  const size_t width = size_t(p.width);
  if (f.format == SANE_FRAME_RED || f.format == SANE_FRAME_GREEN || f.format == SANE_FRAME_BLUE) {
    const size_t at = f.format == SANE_FRAME_RED ? 2 : f.format == SANE_FRAME_GREEN ? 1 : 0;
    const size_t step = f.depth == 16 ? 2 : 1, high = f.depth == 16 ? 1 : 0;
    for (size_t x = 0; x < width; ++x) d[x * 3 + at] = row[x * step + high];
  } else if (p.bits == 1) {
    const size_t rb = (width + 7) / 8;
    for (size_t b = 0; b < rb; ++b) d[b] = BYTE(~row[b]);
    if (width % 8) d[rb - 1] &= BYTE(0xff << (8 - width % 8));
  } else if (f.depth == 16) {
    const size_t samples = width * size_t(p.bits / 8);
    if (p.bits == 24) {
      for (size_t x = 0; x < width; ++x) {
        d[3 * x] = row[6 * x + 5];
        d[3 * x + 1] = row[6 * x + 3];
        d[3 * x + 2] = row[6 * x + 1];
      }
    } else {
      for (size_t x = 0; x < samples; ++x) d[x] = row[2 * x + 1];
    }
  } else if (p.bits == 24) {
    swapRedBlue(d, row, width);
  } else {
    std::memcpy(d, row, width);
  }
  ++p.frameLines;
  p.lines = std::max(p.lines, p.frameLines);
}

// Bytes of a direct frame as they come: whole rows go into the bitmap, a row
// split between reads waits in the carry; rows past the announced length are
// dropped.
void takeDirect(Page& p, const uint8_t* data, size_t len) {
  const size_t bpl = size_t(p.params.bytes_per_line);
  if (!p.carry.empty()) {
    const size_t need = std::min(bpl - p.carry.size(), len);
    p.carry.insert(p.carry.end(), data, data + need);
    data += need;
    len -= need;
    if (p.carry.size() < bpl) return;
    if (p.frameLines < p.dibLines) putDirectRow(p, p.carry.data());
    p.carry.clear();
  }
  for (; len >= bpl; data += bpl, len -= bpl)
    if (p.frameLines < p.dibLines) putDirectRow(p, data);
  p.carry.assign(data, data + len);
  p.noteHeld();
}

// A direct page that ended early: its rows move into a bitmap of their own
// height (the rows read lie together at the end of the taller one).
bool finishDirect(Page& p) {
  if (p.lines == p.dibLines) return true;
  if (p.lines <= 0) return false;
  HGLOBAL shorter = g_dibFactory(p.width, p.lines, p.bits);
  if (!shorter) return false;
  auto* base = static_cast<BYTE*>(GlobalLock(shorter));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
  const int colours = p.bits <= 8 ? (h->biClrUsed ? int(h->biClrUsed) : 1 << p.bits) : 0;
  BYTE* bits = base + h->biSize + colours * 4;
  std::memcpy(bits, p.dibBits + size_t(p.dibLines - p.lines) * p.dibStride, size_t(p.lines) * p.dibStride);
  GlobalUnlock(shorter);
  GlobalFree(p.dib);
  p.dib = shorter;
  p.dibBits = bits;
  p.dibLines = p.lines;
  return true;
}

bool isChannelFrame(const SANE_Parameters& f) {
  return f.format == SANE_FRAME_RED || f.format == SANE_FRAME_GREEN || f.format == SANE_FRAME_BLUE;
}

// The bits a pixel of the page takes when the frame can be written as it
// comes, else 0: its length is known, its rows hold their pixels, and it is
// a single grey frame of 1, 8 or 16 bits, a single RGB frame of 8 or 16, or a
// channel of a three-pass scan of 8 or 16.
int directBits(const SANE_Parameters& f) {
  if (f.lines <= 0 || f.pixels_per_line <= 0 || f.bytes_per_line <= 0) return 0;
  const size_t width = size_t(f.pixels_per_line), bpl = size_t(f.bytes_per_line);
  const size_t sampleBytes = f.depth == 16 ? 2 : 1;
  if (f.format == SANE_FRAME_GRAY && f.depth == 1) return f.last_frame && bpl >= (width + 7) / 8 ? 1 : 0;
  if (f.depth != 8 && f.depth != 16) return 0;
  if (f.format == SANE_FRAME_GRAY) return f.last_frame && bpl >= width * sampleBytes ? 8 : 0;
  if (f.format == SANE_FRAME_RGB) return f.last_frame && bpl >= width * 3 * sampleBytes ? 24 : 0;
  if (isChannelFrame(f)) return bpl >= width * sampleBytes ? 24 : 0;
  return 0;
}

// A three-pass page written so far whose next frame does not fit its bitmap:
// the channels written go back into planes, and the rest is held as takeFrame
// holds it.
void directToPlanes(Page& p) {
  const size_t width = size_t(p.width), lines = size_t(p.lines);
  for (int c = 0; c < 3; ++c) {
    std::vector<uint8_t>& plane = p.planes[c];
    plane.assign(width * lines, 0);
    for (size_t y = 0; y < lines; ++y) {
      const BYTE* row = p.dibBits + (size_t(p.dibLines) - 1 - y) * p.dibStride;
      for (size_t x = 0; x < width; ++x) plane[y * width + x] = row[x * 3 + size_t(2 - c)];
    }
  }
  GlobalFree(p.dib);
  p.dib = nullptr;
  p.dibBits = nullptr;
  p.noteHeld();
}

bool startFrame() {
  Page& p = *g_dsm.page;
  if (g_sane.getParameters(g_dsm.handle, &p.params) != SANE_STATUS_GOOD) return false;
  p.frame.clear();
  p.carry.clear();
  p.frameLines = 0;
  const SANE_Parameters& f = p.params;
  const int bits = directBits(f);
  if (p.dib && !(bits == 24 && isChannelFrame(f) && f.pixels_per_line == p.width && f.lines == p.dibLines))
    directToPlanes(p);
  // The first frame of a page, or the first channel of one: a bitmap of the page.
  const bool fresh = !p.dib && p.lines == 0 && p.planes[0].empty() && p.planes[1].empty() && p.planes[2].empty();
  if (bits && fresh) {
    if (HGLOBAL dib = g_dibFactory(f.pixels_per_line, f.lines, bits)) {
      auto* base = static_cast<BYTE*>(GlobalLock(dib));
      auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
      const int colours = bits <= 8 ? (h->biClrUsed ? int(h->biClrUsed) : 1 << bits) : 0;
      p.dib = dib;
      p.dibBits = base + h->biSize + colours * 4;
      p.width = f.pixels_per_line;
      p.bits = bits;
      p.lines = 0;
      p.dibLines = f.lines;
      p.dibStride = ((size_t(p.width) * p.bits + 31) / 32) * 4;
    }
  }
  if (p.dib) return true;
  if (f.lines > 0 && f.bytes_per_line > 0) p.frame.reserve(size_t(f.lines) * size_t(f.bytes_per_line));
  return true;
}

// Reads what the device has now. True when the page ended (done or failed).
bool readAvailable() {
  Page& p = *g_dsm.page;
  uint8_t buf[64 * 1024];
  for (;;) {
    SANE_Int len = 0;
    const SANE_Status st = g_sane.read(g_dsm.handle, buf, sizeof buf, &len);
    if (st == SANE_STATUS_GOOD) {
      if (len <= 0) return false;  // nothing more for now
      if (p.dib) {
        takeDirect(p, buf, size_t(len));
      } else {
        p.frame.insert(p.frame.end(), buf, buf + len);
        p.noteHeld();
      }
      continue;
    }
    // A failed page is cancelled when the program resets or disables the
    // source, not here: cancelling a backend's reader at once can catch it
    // in the middle of its work.
    if (st != SANE_STATUS_EOF) {
      finishPage(st);
      return true;
    }
    if (p.dib ? p.params.last_frame && !finishDirect(p) : !takeFrame(p)) {
      finishPage(SANE_STATUS_IO_ERROR);
      return true;
    }
    p.noteHeld();
    if (p.params.last_frame) {
      finishPage(SANE_STATUS_GOOD);
      return true;
    }
    const SANE_Status next = g_sane.start(g_dsm.handle);
    if (next != SANE_STATUS_GOOD || !startFrame()) {
      cancelDevice();
      finishPage(next != SANE_STATUS_GOOD ? next : SANE_STATUS_IO_ERROR);
      return true;
    }
    g_sane.setIoMode(g_dsm.handle, SANE_TRUE);
  }
}

// One step of reading a page without a descriptor to wait on; it posts
// itself again until the page is read (a value, so nothing refers to itself).
struct ReadStep {
  TW_UINT32 session;
  void operator()() const {
    if (!g_dsm.reading || g_dsm.session != session) return;
    if (!readAvailable() && g_host) g_host->Post(ReadStep{session});
  }
};

// Starts reading the next page; the status of sane_start.
SANE_Status startPage(bool announce) {
  g_dsm.page = std::make_unique<Page>();
  g_dsm.page->announce = announce;
  const SANE_Status st = g_sane.start(g_dsm.handle);
  if (st != SANE_STATUS_GOOD) return st;
  if (!startFrame()) {
    cancelDevice();
    return SANE_STATUS_IO_ERROR;
  }
  g_dsm.reading = true;
  SANE_Int fd = -1;
  const bool nonBlocking = g_sane.setIoMode(g_dsm.handle, SANE_TRUE) == SANE_STATUS_GOOD;
  if (nonBlocking && g_sane.getSelectFd(g_dsm.handle, &fd) == SANE_STATUS_GOOD && fd >= 0 && g_host) {
    g_host->Watch(fd, [] {
      if (g_dsm.reading) readAvailable();
    });
  } else {
    // No descriptor to wait on: read in steps from the loop.
    if (!nonBlocking) g_sane.setIoMode(g_dsm.handle, SANE_FALSE);
    if (g_host) g_host->Post(ReadStep{g_dsm.session});
  }
  return SANE_STATUS_GOOD;
}

void beginScan() {
  if (!g_dsm.enabled) return;
  const SANE_Status st = startPage(true);
  if (st != SANE_STATUS_GOOD) {
    g_dsm.page->done = true;
    g_dsm.page->failure = st;
    post(MSG_XFERREADY);
  }
}

void showSourceDialog(TW_UINT32 session) {
  if (!g_dsm.enabled || g_dsm.session != session || !g_host) return;
  readSettings(g_dsm.settings);
  if (!g_host->ShowSourceDialog(g_dsm.deviceName, g_dsm.settings)) {
    post(MSG_CLOSEDSREQ);
    return;
  }
  if (!g_dsm.enabled || g_dsm.session != session) return;
  applySettings(g_dsm.settings);
  beginScan();
}

// Waits for the page being read, handling events meanwhile.
void waitForPage() {
  while (g_dsm.page && !g_dsm.page->done && g_dsm.reading) {
    SANE_Int fd = -1;
    if (g_sane.getSelectFd(g_dsm.handle, &fd) == SANE_STATUS_GOOD && fd >= 0) {
      pollfd pfd{fd, POLLIN, 0};
      ::poll(&pfd, 1, 20);
    }
    if (readAvailable()) break;
    if (g_host) g_host->Pump();
  }
}

TW_UINT16 condtionOfSane(SANE_Status st) {
  switch (st) {
    case SANE_STATUS_JAMMED: return TWCC_PAPERJAM;
    case SANE_STATUS_NO_MEM: return TWCC_LOWMEMORY;
    default: return TWCC_OPERATIONERROR;
  }
}

TW_UINT16 imageInfo(TW_IMAGEINFO* info) {
  if (!g_dsm.enabled || !g_dsm.page) return fail(TWCC_SEQERROR);
  waitForPage();
  const Page& p = *g_dsm.page;
  std::memset(info, 0, sizeof *info);
  if (p.failure != SANE_STATUS_GOOD || !p.done) return fail(condtionOfSane(p.failure));
  info->XResolution = TW_FIX32{TW_INT16(g_dsm.dpi), 0};
  info->YResolution = info->XResolution;
  info->ImageWidth = p.width;
  info->ImageLength = p.lines;
  info->SamplesPerPixel = p.bits == 24 ? 3 : 1;
  for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = TW_INT16(p.bits == 1 ? 1 : 8);
  info->BitsPerPixel = TW_INT16(p.bits);
  info->PixelType = p.bits == 1 ? TWPT_BW : p.bits == 8 ? TWPT_GRAY : TWPT_RGB;
  info->Compression = TWCP_NONE;
  return TWRC_SUCCESS;
}

TW_UINT16 nativeTransfer(TW_HANDLE* out) {
  if (!g_dsm.enabled || !g_dsm.page) return fail(TWCC_SEQERROR);
  waitForPage();
  const Page& p = *g_dsm.page;
  if (!p.done) return TWRC_CANCEL;
  if (p.failure == SANE_STATUS_CANCELLED) return TWRC_CANCEL;
  if (p.failure != SANE_STATUS_GOOD || p.lines <= 0) return fail(condtionOfSane(p.failure));
  if (p.handedOver) return fail(TWCC_SEQERROR);
  if (p.dib) {
    // Written while it was read: only the header is left.
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(p.dib));
    h->biSizeImage = DWORD(p.dibStride * size_t(p.lines));
    h->biXPelsPerMeter = h->biYPelsPerMeter = LONG(std::lround(g_dsm.dpi / 0.0254));
    GlobalUnlock(p.dib);
    *out = p.dib;
    g_dsm.page->dib = nullptr;
    g_dsm.page->handedOver = true;
    return TWRC_XFERDONE;
  }
  HGLOBAL dib = g_dibFactory(p.width, p.lines, p.bits);
  if (!dib) return fail(TWCC_LOWMEMORY);
  auto* base = static_cast<BYTE*>(GlobalLock(dib));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(base);
  const int colours = p.bits <= 8 ? (h->biClrUsed ? int(h->biClrUsed) : 1 << p.bits) : 0;
  BYTE* bits = base + h->biSize + colours * 4;
  const size_t stride = ((size_t(p.width) * p.bits + 31) / 32) * 4;
  const size_t rb = pageRowBytes(p);
  h->biSizeImage = DWORD(stride * size_t(p.lines));
  h->biXPelsPerMeter = h->biYPelsPerMeter = LONG(std::lround(g_dsm.dpi / 0.0254));
  for (int y = 0; y < p.lines; ++y) {
    BYTE* __restrict d = bits + size_t(p.lines - 1 - y) * stride;
    const uint8_t* __restrict s = &p.rows[size_t(y) * rb];
    if (p.bits == 24) {
      swapRedBlue(d, s, size_t(p.width));
    } else {
      std::memcpy(d, s, rb);
      if (p.bits == 1 && p.width % 8) d[rb - 1] &= BYTE(0xff << (8 - p.width % 8));
    }
  }
  GlobalUnlock(dib);
  *out = dib;
  g_dsm.page->handedOver = true;
  return TWRC_XFERDONE;
}

TW_UINT16 endTransfer(TW_PENDINGXFERS* pending) {
  if (!g_dsm.enabled) return fail(TWCC_SEQERROR);
  pending->Count = 0;
  const bool failed = g_dsm.page && g_dsm.page->failure != SANE_STATUS_GOOD;
  g_dsm.page.reset();
  if (g_dsm.feeder && !failed) {
    const SANE_Status st = startPage(false);
    if (st == SANE_STATUS_GOOD) {
      pending->Count = 0xffff;  // more pages, how many is not known
      return TWRC_SUCCESS;
    }
    if (st != SANE_STATUS_NO_DOCS) {
      // The next page could not be fed: its transfer reports the failure.
      g_dsm.page->done = true;
      g_dsm.page->failure = st;
      pending->Count = 0xffff;
      return TWRC_SUCCESS;
    }
  }
  g_dsm.page.reset();
  cancelDevice();
  return TWRC_SUCCESS;
}

void cancelScan() {
  stopReading();
  g_dsm.page.reset();
  cancelDevice();
}

// Open DeviceListScopes, and whether a lookup runs (the source manager
// takes no call until it ends).
int g_scopes = 0;
bool g_lookingUp = false;

// Asks the library for its devices, local and network ones. That can take
// seconds, so the lookup runs on a thread of its own, which touches nothing
// but the library and its own list, while the host's event loop runs.
bool lookUpDevices() {
  struct Found {
    std::atomic<bool> done{false};
    SANE_Status status = SANE_STATUS_GOOD;
    std::vector<Device> devices;
  } found;
  auto collect = [&found, getDevices = g_sane.getDevices, host = g_host] {
    const SANE_Device** list = nullptr;
    found.status = getDevices(&list, SANE_FALSE);
    if (found.status == SANE_STATUS_GOOD && !list) found.status = SANE_STATUS_INVAL;
    for (int i = 0; found.status == SANE_STATUS_GOOD && list[i]; ++i) {
      Device d;
      d.name = list[i]->name ? list[i]->name : "";
      d.identity.Id = TW_UINT32(i + 1);
      d.identity.Version.MajorNum = 1;
      d.identity.ProtocolMajor = 1;
      d.identity.ProtocolMinor = 9;
      d.identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
      copyStr32(d.identity.Manufacturer, list[i]->vendor ? list[i]->vendor : "");
      copyStr32(d.identity.ProductFamily, list[i]->model ? list[i]->model : "");
      copyStr32(d.identity.ProductName, d.name);
      found.devices.push_back(std::move(d));
    }
    found.done.store(true, std::memory_order_release);
    if (host) host->Wake();
  };
  if (g_host) {
    struct Busy {
      Busy() { g_lookingUp = true; }
      ~Busy() { g_lookingUp = false; }
    } busy;
    std::jthread worker(collect);
    g_host->WaitUntil([&found] { return found.done.load(std::memory_order_acquire); });
  } else {
    collect();
  }
  g_dsm.devices = std::move(found.devices);
  g_dsm.next = 0;
  g_dsm.listed = true;
  g_dsm.reusable = true;
  return found.status == SANE_STATUS_GOOD;
}

TW_UINT16 identityCall(TW_UINT16 msg, TW_IDENTITY* id) {
  switch (msg) {
    case MSG_GETFIRST:
      if (!g_dsm.open) return fail(TWCC_SEQERROR);
      if (!g_dsm.reusable && !lookUpDevices()) return fail(TWCC_BUMMER);
      g_dsm.next = 0;
      [[fallthrough]];
    case MSG_GETNEXT:
      if (!g_dsm.open) return fail(TWCC_SEQERROR);
      if (g_dsm.next >= g_dsm.devices.size()) return TWRC_ENDOFLIST;
      *id = g_dsm.devices[g_dsm.next++].identity;
      return TWRC_SUCCESS;
    case MSG_USERSELECT: {
      if (!g_dsm.open) return fail(TWCC_SEQERROR);
      if (!g_dsm.reusable && !lookUpDevices()) return fail(TWCC_BUMMER);
      if (!g_host) return TWRC_CANCEL;
      std::vector<std::string> names;
      for (const Device& d : g_dsm.devices) names.push_back(d.name);
      const int chosen = g_host->SelectSource(names, 0);
      if (chosen < 0 || size_t(chosen) >= g_dsm.devices.size()) return TWRC_CANCEL;
      *id = g_dsm.devices[size_t(chosen)].identity;
      return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
      if (!g_dsm.open) return fail(TWCC_SEQERROR);
      if (g_dsm.handle) return fail(TWCC_SEQERROR);
      if (!g_dsm.listed) lookUpDevices();
      const Device* found = nullptr;
      for (const Device& d : g_dsm.devices)
        if ((id->Id && d.identity.Id == id->Id &&
             std::strncmp(d.identity.ProductName, id->ProductName, sizeof(TW_STR32)) == 0) ||
            (!id->Id && id->ProductName[0] &&
             std::strncmp(d.identity.ProductName, id->ProductName, sizeof(TW_STR32)) == 0)) {
          found = &d;
          break;
        }
      if (!found && !id->Id && !id->ProductName[0] && !g_dsm.devices.empty()) found = &g_dsm.devices.front();
      if (!found) return fail(TWCC_NODS);
      SANE_Handle h = nullptr;
      if (g_sane.open(found->name.c_str(), &h) != SANE_STATUS_GOOD || !h) return fail(TWCC_OPERATIONERROR);
      g_dsm.handle = h;
      g_dsm.deviceName = found->name;
      g_dsm.sourceId = found->identity.Id;
      g_dsm.settings = ScanSettings{};
      *id = found->identity;
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
      if (!g_dsm.handle) return fail(TWCC_SEQERROR);
      g_dsm.enabled = false;
      cancelScan();
      g_sane.close(g_dsm.handle);
      g_dsm.handle = nullptr;
      g_dsm.sourceId = 0;
      return TWRC_SUCCESS;
    default:
      return fail(TWCC_BADPROTOCOL);
  }
}

TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY* cap) {
  if (!g_dsm.handle) return fail(TWCC_SEQERROR);
  if (msg != MSG_GET && msg != MSG_GETCURRENT) return fail(TWCC_BADPROTOCOL);
  TW_UINT32 value = 0;
  TW_UINT16 type = TWTY_UINT16;
  if (cap->Cap == CAP_XFERCOUNT) {
    value = TW_UINT32(-1);  // any number of pages
    type = TWTY_INT16;
  } else if (cap->Cap == ICAP_XFERMECH) {
    value = TWSX_NATIVE;
  } else {
    return fail(TWCC_BADCAP);
  }
  HGLOBAL h = GlobalAlloc(GHND, sizeof(TW_ONEVALUE));
  if (!h) return fail(TWCC_LOWMEMORY);
  auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(h));
  one->ItemType = type;
  one->Item = value;
  GlobalUnlock(h);
  cap->ConType = TWON_ONEVALUE;
  cap->hContainer = h;
  return TWRC_SUCCESS;
}

}  // namespace

DeviceListScope::DeviceListScope() { ++g_scopes; }

DeviceListScope::~DeviceListScope() {
  if (--g_scopes == 0) g_dsm.reusable = false;
}

void SetTwainHost(TwainHost* host) { g_host = host; }
TwainHost* GetTwainHost() { return g_host; }
void SetDibFactory(DibFactory factory) { g_dibFactory = factory ? factory : defaultDib; }
size_t HeldBytesOfLastPage() { return g_lastPageHeld; }

DSMENTRYPROC LoadSourceManager(void** library) {
  if (library) *library = nullptr;
  if (!g_sane.library) {
    const char* override = std::getenv("FORMPEN_SANE_LIBRARY");
    void* lib = ::dlopen(override && *override ? override : FORMPEN_SANE_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    SaneApi api;
    api.library = lib;
    bool ok = true;
    auto bind = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      ok = ok && fn;
    };
    bind(api.init, "sane_init");
    bind(api.exit, "sane_exit");
    bind(api.getDevices, "sane_get_devices");
    bind(api.open, "sane_open");
    bind(api.close, "sane_close");
    bind(api.optionDescriptor, "sane_get_option_descriptor");
    bind(api.controlOption, "sane_control_option");
    bind(api.getParameters, "sane_get_parameters");
    bind(api.start, "sane_start");
    bind(api.read, "sane_read");
    bind(api.cancel, "sane_cancel");
    bind(api.setIoMode, "sane_set_io_mode");
    bind(api.getSelectFd, "sane_get_select_fd");
    if (!ok) {
      ::dlclose(lib);
      return nullptr;
    }
    g_sane = api;
  }
  if (library) *library = g_sane.library;
  return &DSM_Entry;
}

void FreeSourceManager(void* library) {
  // The lookup's thread is still in the library.
  if (!library || library != g_sane.library || g_lookingUp) return;
  if (g_dsm.handle) {
    cancelScan();
    g_sane.close(g_dsm.handle);
    g_dsm.handle = nullptr;
  }
  if (g_dsm.open) g_sane.exit();
  g_dsm = SourceManager{};
  // SANE's backends keep threads and handlers of their own: the library stays mapped.
  g_sane = SaneApi{};
}

std::string DeviceNameOf(const TW_IDENTITY& identity) {
  for (const Device& d : g_dsm.devices)
    if (d.identity.Id == identity.Id && std::strncmp(d.identity.ProductName, identity.ProductName, 34) == 0)
      return d.name;
  return {};
}

}  // namespace fptwain

using namespace fptwain;

extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                               TW_MEMREF data) {
  if (!g_sane.library || !origin) return fail(TWCC_BUMMER);
  if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET) {
    if (!data) return fail(TWCC_BADVALUE);
    static_cast<TW_STATUS*>(data)->ConditionCode = g_dsm.condition;
    g_dsm.condition = TWCC_SUCCESS;
    return TWRC_SUCCESS;
  }
  // A call from the event loop that runs during a lookup.
  if (g_lookingUp) return fail(TWCC_SEQERROR);
  if (dat != DAT_EVENT) g_dsm.condition = TWCC_SUCCESS;
  if (dg == DG_CONTROL && dat == DAT_PARENT) {
    if (msg == MSG_OPENDSM) {
      if (g_dsm.open) return fail(TWCC_SEQERROR);
      SANE_Int version = 0;
      if (g_sane.init(&version, nullptr) != SANE_STATUS_GOOD) return fail(TWCC_BUMMER);
      g_dsm.open = true;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
      if (!g_dsm.open) return fail(TWCC_SEQERROR);
      if (g_dsm.handle) return fail(TWCC_SEQERROR);
      g_sane.exit();
      g_dsm.open = false;
      if (g_scopes == 0) g_dsm.reusable = false;
      return TWRC_SUCCESS;
    }
    return fail(TWCC_BADPROTOCOL);
  }
  if (!data) return fail(TWCC_BADVALUE);
  if (dg == DG_CONTROL && dat == DAT_IDENTITY) return identityCall(msg, static_cast<TW_IDENTITY*>(data));

  // The rest is addressed to the open source.
  if (!dest || !g_dsm.handle || dest->Id != g_dsm.sourceId) return fail(TWCC_BADDEST);
  if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
    auto* ev = static_cast<TW_EVENT*>(data);
    const auto* m = static_cast<const TW_WINMSG*>(ev->pEvent);
    ev->TWMessage = MSG_NULL;
    if (!m || m->message != kTwainSourceMessage) return TWRC_NOTDSEVENT;
    // A message of an earlier session is consumed and means nothing.
    if (TW_UINT32(m->lParam) == g_dsm.session) ev->TWMessage = TW_UINT16(m->wParam);
    return TWRC_DSEVENT;
  }
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    auto* ui = static_cast<TW_USERINTERFACE*>(data);
    if (msg == MSG_ENABLEDS) {
      if (g_dsm.enabled) return fail(TWCC_SEQERROR);
      if (!g_host) return fail(TWCC_OPERATIONERROR);
      g_dsm.enabled = true;
      const TW_UINT32 session = ++g_dsm.session;
      if (ui->ShowUI) {
        g_host->Post([session] { showSourceDialog(session); });
      } else {
        applySettings(g_dsm.settings);
        g_host->Post([session] {
          if (g_dsm.session == session) beginScan();
        });
      }
      return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
      if (!g_dsm.enabled) return fail(TWCC_SEQERROR);
      g_dsm.enabled = false;
      ++g_dsm.session;
      cancelScan();
      return TWRC_SUCCESS;
    }
    return fail(TWCC_BADPROTOCOL);
  }
  if (dg == DG_CONTROL && dat == DAT_CAPABILITY) return capability(msg, static_cast<TW_CAPABILITY*>(data));
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
    auto* p = static_cast<TW_PENDINGXFERS*>(data);
    if (msg == MSG_ENDXFER) return endTransfer(p);
    if (msg == MSG_RESET) {
      cancelScan();
      p->Count = 0;
      return TWRC_SUCCESS;
    }
    return fail(TWCC_BADPROTOCOL);
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET) return imageInfo(static_cast<TW_IMAGEINFO*>(data));
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET)
    return nativeTransfer(static_cast<TW_HANDLE*>(data));
  return fail(TWCC_BADPROTOCOL);
}
