/*
 * Binds the ink kit's shared library at run time and calls it through a table of function
 * pointers. Init fills the table once for the process and Term empties it, so all tools share one
 * binding, while the window, draw rectangle, image resolution and open flags belong to each tool.
 * The usual path is Init, Open, pen settings and input, SaveStrokes, Close. Most calls go through
 * Ready and give a default result when the kit is not loaded or the tool is not open.
 */
#include "ink/ink_draw_tool.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "fpbase/atomic_file.h"
#include "fpbase/lazy_library.h"
#include "fpbase/module_folder.h"
#include "foundation/cux_error.h"
#include "gdi/gdi_dc.h"
#include "uicommon/qxm_trace.h"

namespace {

// The kit's entry points in binding order; the ones the program calls are marked.
struct InkEntry {
  // Handed to dlsym as it stands, so it must match the exported symbol exactly.
  const char* name;
  // When true, Init refuses a kit without this symbol; when false, the slot may stay null.
  bool called;
};
// The position is what counts: entry i fills g_inkEntries[i], and InkSlot repeats these positions
// as numbers. SetScale, for example, is at index 25, as kSetScale says. Inserting or moving an
// entry without renumbering InkSlot would call the wrong function through the wrong type.
const InkEntry kInkEntries[59] = {
    {"TabletOpen", true},         {"TabletClose", true},         {"TabletOverlap", true},
    {"GetPacket", true},          {"GetMouseData", true},        {"DrawInk", true},
    {"DrawAnimation", false},     {"EndAnimation", false},       {"ClearAllStroke", true},
    {"ClearLastStroke", false},   {"LoadInkData", false},        {"SaveInkData", true},
    {"SaveToImage", true},        {"GetStrokeCount", true},      {"ClearSelected", false},
    {"Undo", true},               {"Redo", true},                {"SaveWithImage", false},
    {"GetEnableDraw", false},     {"SetEnableDraw", false},      {"GetUseMouse", true},
    {"SetUseMouse", true},        {"GetRotate", false},          {"SetRotate", false},
    {"GetScale", false},          {"SetScale", true},            {"GetPenType", true},
    {"SetPenType", true},         {"GetPenColor", false},        {"SetPenColor", true},
    {"GetPenColorAlpha", false},  {"SetPenColorAlpha", true},    {"GetUsePressure", false},
    {"SetUsePressure", true},     {"GetPressureRangeMin", false}, {"SetPressureRangeMin", false},
    {"GetPressureRangeMax", false}, {"SetPressureRangeMax", false}, {"GetInterpolation", false},
    {"SetInterpolation", false},  {"GetPenWidth", false},        {"SetPenWidth", true},
    {"GetPenWidthMin", false},    {"SetPenWidthMin", false},     {"GetPenWidthMax", false},
    {"SetPenWidthMax", false},    {"GetSelectedColor", false},   {"SetSelectedColor", false},
    {"GetOffsetX", false},        {"SetOffsetX", false},         {"GetOffsetY", false},
    {"SetOffsetY", false},        {"GetUndoMax", false},         {"SetUndoMax", false},
    {"GetImageModeFlag", false},  {"SetImageModeFlag", false},   {"GetMode", false},
    {"SetMode", false},           {"SetMemHDC", true},
};

// Each slot named here is marked as called in kInkEntries, which guarantees a non-null pointer
// after a successful Init. A new slot needs the same mark.
enum InkSlot {
  kTabletOpen = 0, kTabletClose = 1, kTabletOverlap = 2, kGetPacket = 3, kGetMouseData = 4, kDrawInk = 5,
  kClearAllStroke = 8, kSaveInkData = 11, kSaveToImage = 12, kGetStrokeCount = 13, kUndo = 15, kRedo = 16,
  kGetUseMouse = 20, kSetUseMouse = 21, kSetScale = 25, kGetPenType = 26, kSetPenType = 27, kSetPenColor = 29,
  kSetPenColorAlpha = 31, kSetUsePressure = 33, kSetPenWidth = 41, kSetMemHDC = 58,
};

// Doubles as the loaded flag: it is set after g_inkEntries has been filled.
void* g_inkModule = nullptr;
void* g_inkEntries[59] = {};
std::string g_inkFolder;  // empty: the program's own

// The cast is unchecked, so F has to be the signature of that very entry point. Without a loaded
// kit the slot is null, hence the test of g_inkModule or Ready before each use.
template <class F>
F inkFn(InkSlot slot) {
  return reinterpret_cast<F>(g_inkEntries[slot]);
}

// Writes bytes as a whole file; false when any step fails.
bool writeWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  fpbase::AtomicFile file(path);
  // The chain stops at the first failure, so commit is reached only after every byte was accepted.
  return file.open() && file.write(data, size) && file.commit();
}

}  // namespace

CInkDrawTool::CInkDrawTool(HWND window) : m_hWnd(window) {}

bool CInkDrawTool::SetKitFolder(const std::string& absoluteFolder) {
  // An empty name is accepted and selects the program's own folder again. A kit that is already
  // loaded stays in use until Term, because Init returns early while one is bound.
  if (!absoluteFolder.empty() && absoluteFolder[0] != '/') return false;
  g_inkFolder = absoluteFolder;
  return true;
}

std::string CInkDrawTool::GetKitPath() {
  const std::string folder = g_inkFolder.empty() ? fpbase::ProgramModuleFolder() : g_inkFolder;
  // An empty result means that no absolute folder is known.
  if (folder.empty() || folder[0] != '/') return {};
  return (std::filesystem::path(folder) / kInkKitFileName).string();
}

bool CInkDrawTool::IsLoaded() { return g_inkModule != nullptr; }

bool CInkDrawTool::Init() {
  if (g_inkModule) return true;
  // Never by a bare name: the search path could hand us someone else's library. The program's
  // own kit only from a folder no one else may write, checked before it is mapped.
  std::string path, reason;
  void* module = g_inkFolder.empty() ? fpbase::openProgramModule(kInkKitFileName, path, reason)
                                     : fpbase::openLibrary(GetKitPath(), reason);
  if (!module) return false;
  // Collected locally first, so a kit that turns out to be incomplete leaves the shared table as
  // it was.
  void* entries[59] = {};
  for (int i = 0; i < 59; ++i) {
    entries[i] = ::dlsym(module, kInkEntries[i].name);
    if (!entries[i] && kInkEntries[i].called) {
      ::dlclose(module);
      return false;
    }
  }
  std::memcpy(g_inkEntries, entries, sizeof entries);
  g_inkModule = module;
  return true;
}

void CInkDrawTool::Term() {
  if (!g_inkModule) return;
  QXMFCCommon::qxm_DebugTrace(0, "CInkDrawTool::Term ---sss---");
  ::dlclose(g_inkModule);
  g_inkModule = nullptr;
  // The old pointers refer to a library that has been given up, so they must not outlive it. A
  // tool still flagged as open stops being ready too, since Ready tests the module as well as the
  // flag.
  std::memset(g_inkEntries, 0, sizeof g_inkEntries);
  QXMFCCommon::qxm_DebugTrace(0, "CInkDrawTool::Term ---eee---");
}

bool CInkDrawTool::Ready() const { return g_inkModule && m_bOpen; }

bool CInkDrawTool::Open(int32_t left, int32_t top, int32_t right, int32_t bottom, float scale) {
  if (!g_inkModule || !m_hWnd) return false;
  // Opening again first closes the previous context, so one tool does not open the tablet twice in
  // a row.
  if (m_bOpen) inkFn<InkTabletCloseFn>(kTabletClose)();
  m_rcDraw = RECT{left, top, right, bottom};
  // Passes the address of the member and not of a local, so the rectangle lives as long as the
  // tool.
  const uint8_t tablet = inkFn<InkTabletOpenFn>(kTabletOpen)(m_hWnd, &m_rcDraw);
  // The kit's answer tells whether there is a tablet, not whether opening worked: without one the
  // tool is open all the same and can draw with the mouse.
  m_bOpen = true;
  m_bTablet = tablet != 0;
  inkFn<InkSetScaleFn>(kSetScale)(scale);
  return true;
}

void CInkDrawTool::Close() {
  if (g_inkModule && m_bOpen) inkFn<InkTabletCloseFn>(kTabletClose)();
  // The flags are cleared even if the kit has gone, and a second Close does not reach the kit.
  m_bOpen = false;
  m_bTablet = false;
}

void CInkDrawTool::TabletClose() {
  // m_bOpen stays set, so Ready still holds and SaveStrokes can follow.
  if (Ready()) inkFn<InkTabletCloseFn>(kTabletClose)();
}

bool CInkDrawTool::GetMouseData(uint32_t flags, int32_t x, int32_t y) {
  // Tests the module alone, as GetPacket does, so input is passed on whether or not this tool is
  // open. True means that the call was forwarded.
  if (!g_inkModule) return false;
  inkFn<InkGetMouseDataFn>(kGetMouseData)(flags, x, y, 0);
  return true;
}

bool CInkDrawTool::GetUseMouse() const { return Ready() && inkFn<InkGetFlagFn>(kGetUseMouse)() != 0; }
void CInkDrawTool::SetUseMouse(bool on) {
  if (Ready()) inkFn<InkSetFlagFn>(kSetUseMouse)(on ? 1 : 0);
}
// -1 stands for no loaded kit or a tool that is not open.
int32_t CInkDrawTool::GetPenType() const { return Ready() ? inkFn<InkGetIntFn>(kGetPenType)() : -1; }
void CInkDrawTool::SetPenType(int32_t type) {
  if (Ready()) inkFn<InkSetIntFn>(kSetPenType)(type);
}
void CInkDrawTool::SetPenWidth(int32_t width) {
  if (Ready()) inkFn<InkSetIntFn>(kSetPenWidth)(width);
}
void CInkDrawTool::SetPenColor(COLORREF color) {
  if (Ready()) inkFn<InkSetColorFn>(kSetPenColor)(color);
}
void CInkDrawTool::SetPenAlphaPercent(int32_t percent) {
  if (!Ready()) return;
  // Also switches the pen type, replacing one set earlier through SetPenType: 0 percent selects
  // type 0, anything above it type 1.
  inkFn<InkSetIntFn>(kSetPenType)(percent > 0 ? 1 : 0);
  // The cast drops the fraction: 50 percent is 127.5 and becomes 127, 100 percent becomes 255.
  inkFn<InkSetIntFn>(kSetPenColorAlpha)(int32_t(percent / 100.0 * 255));
}
void CInkDrawTool::SetUsePressure(bool on) {
  if (Ready()) inkFn<InkSetFlagFn>(kSetUsePressure)(on ? 1 : 0);
}

bool CInkDrawTool::GetPacket(uintptr_t kind, intptr_t packet) {
  if (!g_inkModule) return false;
  inkFn<InkGetPacketFn>(kGetPacket)(kind, packet, 0);
  return true;
}

bool CInkDrawTool::DrawInk(HDC dc) {
  if (!Ready()) return false;
  inkFn<InkDrawInkFn>(kDrawInk)(dc, &m_rcDraw);
  return true;
}

bool CInkDrawTool::SetMemHDC(HDC dc) {
  if (!Ready()) return false;
  inkFn<InkSetMemHdcFn>(kSetMemHDC)(dc);
  return true;
}

bool CInkDrawTool::TabletOverlap() {
  if (!Ready()) return false;
  inkFn<InkTabletOverlapFn>(kTabletOverlap)(1);
  return true;
}

bool CInkDrawTool::Undo() {
  if (!Ready()) return false;
  inkFn<InkVoidFn>(kUndo)();
  return true;
}

bool CInkDrawTool::Redo() {
  if (!Ready()) return false;
  inkFn<InkVoidFn>(kRedo)();
  return true;
}

int32_t CInkDrawTool::GetStrokeCount() const { return Ready() ? inkFn<InkGetStrokeCountFn>(kGetStrokeCount)() : 0; }

bool CInkDrawTool::SaveStrokes(const std::string& imagePath, const std::string* inkDataPath, RECT& boundsTwips,
                               RECT* boundsPixels) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (!Ready()) return false;
  RECT bounds{0, 0, 0, 0};
  // Called twice: with a null buffer it returns the number of bytes needed, then it fills a buffer
  // of that size.
  const int32_t size = inkFn<InkSaveToImageFn>(kSaveToImage)(m_nImageDpi, nullptr, 0, &bounds, 0);
  std::vector<uint8_t> image(size_t(size > 0 ? size : 0));
  const int32_t written =
      size > 0 ? inkFn<InkSaveToImageFn>(kSaveToImage)(m_nImageDpi, image.data(), size, &bounds, 0) : 0;
  // The product is formed in 64 bits because 1440 times a pixel count passes the 32-bit range from
  // about 1.49 million pixels. At 96 dpi a pixel is 15 twips, at 120 dpi 12; a resolution of zero
  // or less counts as 96.
  auto twips = [dpi](LONG px) { return LONG(int64_t(px) * 1440 / (dpi > 0 ? dpi : 96)); };
  // Set before the files are written, so the caller has the bounds even when a write fails and the
  // result is false.
  boundsTwips = RECT{twips(bounds.left), twips(bounds.top), twips(bounds.right), twips(bounds.bottom)};
  if (boundsPixels) *boundsPixels = bounds;
  // A count above size would make the write read past the buffer. A smaller positive count is
  // accepted, and just those bytes are written.
  if (written <= 0 || written > size || !writeWholeFile(imagePath, image.data(), size_t(written))) {
    CUXError(0, icu::UnicodeString::fromUTF8(imagePath)).ShowMessageBox(u"インク描画データ画像の書き込みに失敗");
    return false;
  }
  if (inkDataPath) {
    image.clear();
    // The same two steps as for the image: ask for the size, then fill the buffer.
    const int32_t inkSize = inkFn<InkSaveInkDataFn>(kSaveInkData)(nullptr, 0);
    std::vector<uint8_t> ink(size_t(inkSize > 0 ? inkSize : 0));
    const int32_t inkWritten = inkSize > 0 ? inkFn<InkSaveInkDataFn>(kSaveInkData)(ink.data(), inkSize) : 0;
    if (inkWritten <= 0 || inkWritten > inkSize || !writeWholeFile(*inkDataPath, ink.data(), size_t(inkWritten))) {
      CUXError(0, icu::UnicodeString::fromUTF8(*inkDataPath)).ShowMessageBox(u"内部インクデータの書き込みに失敗");
      // The image file is already in place at this point and stays there; the strokes are kept as
      // well, so saving can be repeated.
      return false;
    }
  }
  // Comes last because the strokes in the kit are the source for both files; clearing them earlier
  // would lose them if a write failed.
  if (m_bOpen) inkFn<InkClearAllStrokeFn>(kClearAllStroke)(1);
  return true;
}

int32_t PixelsToTwips(HDC dc, int32_t pixels) {
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  return int32_t(int64_t(pixels) * 1440 / (dpi > 0 ? dpi : 96));
}
