// A kit for the adapter's tests: records every call with its arguments and
// answers what the test set. Built twice, once without Undo.
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "gdi/gdi_types.h"

// C linkage keeps the names unmangled, so they can be looked up by plain name, and default
// visibility exports them even from a build that hides its symbols.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
// StubSet changes four of these; the pen type and the mouse switch keep their values, since
// SetPenType and SetUseMouse only log.
int32_t g_tablet = 1, g_penType = 7, g_useMouse = 1, g_strokes = 3, g_imageBytes = 16, g_inkBytes = 8;
RECT g_bounds{96, 100, 192, 300};

void logCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends one call and a semicolon to the log. An entry is cut at 255 characters, the buffer less
// its terminating zero.
void logCall(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_log += line;
  g_log += ';';
}

// Answers as a call made twice, first for the size and then for the data. With bytes 16, a null
// buffer gives 16, a size of 15 gives 0 and writes nothing, and a size of 16 or more sets 16 bytes
// and gives 16.
int32_t fill(uint8_t* buffer, int32_t size, int32_t bytes, uint8_t value) {
  if (!buffer) return bytes;
  if (size < bytes) return 0;
  std::memset(buffer, value, size_t(bytes));
  return bytes;
}
}  // namespace

// The pointer is into the live log: read or copy it before the next logged call or StubClear.
STUB_EXPORT const char* StubLog() { return g_log.c_str(); }
// Empties the log only; the answers set before stay in force.
STUB_EXPORT void StubClear() { g_log.clear(); }
STUB_EXPORT void StubSet(int32_t tablet, int32_t strokes, int32_t imageBytes, int32_t inkBytes) {
  g_tablet = tablet, g_strokes = strokes, g_imageBytes = imageBytes, g_inkBytes = inkBytes;
}

STUB_EXPORT uint8_t TabletOpen(HWND window, RECT* r) {
  logCall("TabletOpen(%s,%d,%d,%d,%d)", window ? "w" : "0", r->left, r->top, r->right, r->bottom);
  return uint8_t(g_tablet);
}
STUB_EXPORT void TabletClose() { logCall("TabletClose"); }
STUB_EXPORT void TabletOverlap(int32_t on) { logCall("TabletOverlap(%d)", on); }
STUB_EXPORT void GetPacket(uintptr_t w, intptr_t l, int32_t r) { logCall("GetPacket(%lu,%ld,%d)", w, l, r); }
STUB_EXPORT void GetMouseData(uint32_t f, int32_t x, int32_t y, int32_t r) { logCall("GetMouseData(%u,%d,%d,%d)", f, x, y, r); }
STUB_EXPORT void DrawInk(HDC dc, RECT* r) { logCall("DrawInk(%s,%d,%d)", dc ? "dc" : "0", r->right, r->bottom); }
// Changes the state as well as the log: GetStrokeCount answers 0 from here until StubSet gives
// another count.
STUB_EXPORT void ClearAllStroke(int32_t redraw) {
  logCall("ClearAllStroke(%d)", redraw);
  g_strokes = 0;
}
STUB_EXPORT int32_t SaveInkData(uint8_t* buffer, int32_t size) {
  logCall("SaveInkData(%s,%d)", buffer ? "buf" : "0", size);
  return fill(buffer, size, g_inkBytes, 0x11);
}
STUB_EXPORT int32_t SaveToImage(int32_t dpi, uint8_t* buffer, int32_t size, RECT* bounds, int32_t r) {
  // The bounds are written on each call, the size query with a null buffer included, so they must
  // never be null.
  logCall("SaveToImage(%d,%s,%d,%d)", dpi, buffer ? "buf" : "0", size, r);
  *bounds = g_bounds;
  return fill(buffer, size, g_imageBytes, 0x89);
}
STUB_EXPORT int32_t GetStrokeCount() { return g_strokes; }
#ifndef STUB_LACKS_UNDO
STUB_EXPORT void Undo() { logCall("Undo"); }
#endif
STUB_EXPORT void Redo() { logCall("Redo"); }
STUB_EXPORT uint8_t GetUseMouse() { return uint8_t(g_useMouse); }
STUB_EXPORT void SetUseMouse(int32_t on) { logCall("SetUseMouse(%d)", on); }
STUB_EXPORT void SetScale(float s) { logCall("SetScale(%.2f)", s); }
STUB_EXPORT int32_t GetPenType() { return g_penType; }
STUB_EXPORT void SetPenType(int32_t t) { logCall("SetPenType(%d)", t); }
STUB_EXPORT void SetPenColor(uint32_t c) { logCall("SetPenColor(%06x)", c); }
STUB_EXPORT void SetPenColorAlpha(int32_t a) { logCall("SetPenColorAlpha(%d)", a); }
STUB_EXPORT void SetUsePressure(int32_t on) { logCall("SetUsePressure(%d)", on); }
STUB_EXPORT void SetPenWidth(int32_t w) { logCall("SetPenWidth(%d)", w); }
STUB_EXPORT void SetMemHDC(HDC dc) { logCall("SetMemHDC(%s)", dc ? "dc" : "0"); }
