// The library's exports by name, its start-up and shut-down, and its
// registration with the module loader.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "gdiplus/gdiplus_flat.h"

namespace gdiplus {
namespace {

// Resolves the flat GDI+ functions by name and gives callers the start-up and shut-down calls they
// expect around them. A static initializer registers the DLL name with exportByName as its
// resolver; a lookup then goes through an index, sorted on first use, to an entry of kExports and
// returns its address. Start-up checks the caller's input, can hand out a pair of notification
// callbacks and draws its token from the shared counter g_starts. Shut-down leaves that counter
// alone, so tokens keep counting up across start and stop cycles.
std::atomic<int> g_starts{0};

// The token is a constant because unhook ignores its argument: nothing is kept per hook, and
// hooking twice gives the same token.
GpStatus hook(uintptr_t* token) {
  if (!token) return InvalidParameter;
  *token = 1;
  return Ok;
}
void unhook(uintptr_t) {}

struct Export {
  const char* name;
  // A generic function pointer: the caller has to cast it back to the function's real signature
  // before calling through it.
  FARPROC address;
};

// One identifier gives both the string and the address, so the two cannot drift apart, and a
// function that is not declared fails to compile.
#define FP_EXPORT(name) {#name, reinterpret_cast<FARPROC>(&name)}
// The order here is free, since lookups go through the sorted index. A new export needs its line
// here and nothing else in the lookup code.
const Export kExports[] = {
    FP_EXPORT(GdiplusStartup),
    FP_EXPORT(GdiplusShutdown),
    FP_EXPORT(GdipCreateFromHDC),
    FP_EXPORT(GdipCreateFromHWND),
    FP_EXPORT(GdipDeleteGraphics),
    FP_EXPORT(GdipGetDC),
    FP_EXPORT(GdipReleaseDC),
    FP_EXPORT(GdipFlush),
    FP_EXPORT(GdipSetRenderingOrigin),
    FP_EXPORT(GdipSetCompositingQuality),
    FP_EXPORT(GdipGetPageUnit),
    FP_EXPORT(GdipGetPageScale),
    FP_EXPORT(GdipSetPageUnit),
    FP_EXPORT(GdipSetPageScale),
    FP_EXPORT(GdipGetDpiX),
    FP_EXPORT(GdipGetDpiY),
    FP_EXPORT(GdipSetWorldTransform),
    FP_EXPORT(GdipResetWorldTransform),
    FP_EXPORT(GdipMultiplyWorldTransform),
    FP_EXPORT(GdipTranslateWorldTransform),
    FP_EXPORT(GdipScaleWorldTransform),
    FP_EXPORT(GdipGetWorldTransform),
    FP_EXPORT(GdipSetSmoothingMode),
    FP_EXPORT(GdipSetPixelOffsetMode),
    FP_EXPORT(GdipSetTextRenderingHint),
    FP_EXPORT(GdipDrawString),
    FP_EXPORT(GdipDrawLine),
    FP_EXPORT(GdipDrawPath),
    FP_EXPORT(GdipFillPath),
    FP_EXPORT(GdipSetClipGraphics),
    FP_EXPORT(GdipSetClipRect),
    FP_EXPORT(GdipSetClipPath),
    FP_EXPORT(GdipSetClipRegion),
    FP_EXPORT(GdipSetClipHrgn),
    FP_EXPORT(GdipResetClip),
    FP_EXPORT(GdipGetClip),
    FP_EXPORT(GdipSaveGraphics),
    FP_EXPORT(GdipRestoreGraphics),
    FP_EXPORT(GdipDrawImageRect),
    FP_EXPORT(GdipDrawImageRectI),
    FP_EXPORT(GdipDrawImageRectRect),
    FP_EXPORT(GdipDrawImageRectRectI),
    FP_EXPORT(GdipIsVisibleRect),
    FP_EXPORT(GdipIsVisibleRectI),
    FP_EXPORT(GdipSetInterpolationMode),
    FP_EXPORT(GdipCreateMatrix),
    FP_EXPORT(GdipCreateMatrix2),
    FP_EXPORT(GdipSetMatrixElements),
    FP_EXPORT(GdipGetMatrixElements),
    FP_EXPORT(GdipDeleteMatrix),
    FP_EXPORT(GdipDeleteFontFamily),
    FP_EXPORT(GdipCreateFontFromLogfontA),
    FP_EXPORT(GdipCreateFont),
    FP_EXPORT(GdipDeleteFont),
    FP_EXPORT(GdipGetFamily),
    FP_EXPORT(GdipGetFontStyle),
    FP_EXPORT(GdipGetFontSize),
    FP_EXPORT(GdipGetFontUnit),
    FP_EXPORT(GdipDeleteBrush),
    FP_EXPORT(GdipCreateSolidFill),
    FP_EXPORT(GdipSetSolidFillColor),
    FP_EXPORT(GdipCreateLineBrush),
    FP_EXPORT(GdipCreateLineBrushI),
    FP_EXPORT(GdipCreatePen1),
    FP_EXPORT(GdipCreatePen2),
    FP_EXPORT(GdipDeletePen),
    FP_EXPORT(GdipSetPenWidth),
    FP_EXPORT(GdipGetPenWidth),
    FP_EXPORT(GdipSetPenLineCap197819),
    FP_EXPORT(GdipGetPenStartCap),
    FP_EXPORT(GdipGetPenEndCap),
    FP_EXPORT(GdipGetPenDashCap197819),
    FP_EXPORT(GdipSetPenLineJoin),
    FP_EXPORT(GdipSetPenMiterLimit),
    FP_EXPORT(GdipGetPenMiterLimit),
    FP_EXPORT(GdipSetPenColor),
    FP_EXPORT(GdipSetPenDashStyle),
    FP_EXPORT(GdipSetPenDashOffset),
    FP_EXPORT(GdipSetPenDashArray),
    FP_EXPORT(GdipCreateStringFormat),
    FP_EXPORT(GdipDeleteStringFormat),
    FP_EXPORT(GdipSetStringFormatFlags),
    FP_EXPORT(GdipSetStringFormatAlign),
    FP_EXPORT(GdipSetStringFormatLineAlign),
    FP_EXPORT(GdipCreatePath),
    FP_EXPORT(GdipCreatePath2),
    FP_EXPORT(GdipCreatePath2I),
    FP_EXPORT(GdipDeletePath),
    FP_EXPORT(GdipAddPathRectangle),
    FP_EXPORT(GdipAddPathRectangleI),
    FP_EXPORT(GdipAddPathString),
    FP_EXPORT(GdipAddPathEllipse),
    FP_EXPORT(GdipLoadImageFromStream),
    FP_EXPORT(GdipLoadImageFromFile),
    FP_EXPORT(GdipLoadImageFromStreamICM),
    FP_EXPORT(GdipLoadImageFromFileICM),
    FP_EXPORT(GdipSaveImageToFile),
    FP_EXPORT(GdipSaveImageToStream),
    FP_EXPORT(GdipSaveAdd),
    FP_EXPORT(GdipSaveAddImage),
    FP_EXPORT(GdipDisposeImage),
    FP_EXPORT(GdipGetImageWidth),
    FP_EXPORT(GdipGetImageHeight),
    FP_EXPORT(GdipGetImagePixelFormat),
    FP_EXPORT(GdipGetImageThumbnail),
    FP_EXPORT(GdipGetImagePalette),
    FP_EXPORT(GdipSetImagePalette),
    FP_EXPORT(GdipGetImagePaletteSize),
    FP_EXPORT(GdipGetEncoderParameterListSize),
    FP_EXPORT(GdipGetEncoderParameterList),
    FP_EXPORT(GdipCreateBitmapFromStream),
    FP_EXPORT(GdipCreateBitmapFromHBITMAP),
    FP_EXPORT(GdipCreateBitmapFromGdiDib),
    FP_EXPORT(GdipBitmapSetResolution),
    FP_EXPORT(GdipCreateHBITMAPFromBitmap),
    FP_EXPORT(GdipCloneBitmapAreaI),
    FP_EXPORT(GdipCreateMetafileFromEmf),
    FP_EXPORT(GdipGetImageEncodersSize),
    FP_EXPORT(GdipGetImageEncoders),
    FP_EXPORT(GdipCreateImageAttributes),
    FP_EXPORT(GdipDisposeImageAttributes),
    FP_EXPORT(GdipSetImageAttributesColorMatrix),
    FP_EXPORT(GdipCreateRegion),
    FP_EXPORT(GdipDeleteRegion),
};
#undef FP_EXPORT

// Sizes the index from the table itself, so it follows when entries are added.
constexpr size_t kExportCount = std::size(kExports);

// The exports' positions in the order of their names: a caller binding every
// function by name makes a few comparisons for each, not a pass over the list.
const std::array<uint16_t, kExportCount>& exportsByName() {
  // A function-local static is built once, by the first caller, and other threads wait for it;
  // later calls only read it.
  static const std::array<uint16_t, kExportCount> order = [] {
    std::array<uint16_t, kExportCount> o{};
    for (size_t i = 0; i < kExportCount; ++i) o[i] = static_cast<uint16_t>(i);
    // Byte order, so capitals sort before small letters and the GdiplusS... pair lands after the
    // Gdip... names. The search in exportByName must compare in the same way or it would miss
    // entries.
    std::sort(o.begin(), o.end(),
              [](uint16_t a, uint16_t b) { return std::strcmp(kExports[a].name, kExports[b].name) < 0; });
    return o;
  }();
  return order;
}

// Registered when a program that links the library starts.
const bool g_registered = (registerModule(), true);

}  // namespace

// Names match exactly, case included; an unknown or null name gives null. The search takes about
// seven comparisons for the hundred-odd exports.
FARPROC exportByName(const char* name) {
  if (!name) return nullptr;
  const auto& order = exportsByName();
  const auto at = std::lower_bound(order.begin(), order.end(), name,
                                   [](uint16_t e, const char* n) { return std::strcmp(kExports[e].name, n) < 0; });
  // lower_bound gives the first name not below the one asked for, which need not be equal:
  // "GdipCreatePen" stops at "GdipCreatePen1", and the second strcmp turns that into null. The end
  // test comes first because end cannot be dereferenced.
  return at != order.end() && std::strcmp(kExports[*at].name, name) == 0 ? kExports[*at].address : nullptr;
}

void registerModule() {
  (void)g_registered;
  win32::registerBuiltinModule(u"gdiplus.dll", &exportByName);
}

}  // namespace gdiplus

extern "C" {

// The token is the counter after its atomic increment, so the first start gets 1, the second 2,
// and starts on two threads get different values. A rejected call leaves both the token and the
// counter as they were.
GpStatus GdiplusStartup(uintptr_t* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1 && input->GdiplusVersion != 2) return 17;  // unsupported version
  // Without a background thread of its own the caller must be given the hooks.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  // The output is optional unless the background thread is suppressed; both callbacks are filled
  // in whenever it is given.
  if (output) {
    output->NotificationHook = &hook;
    output->NotificationUnhook = &unhook;
  }
  *token = uintptr_t(++g_starts);
  return Ok;
}

// Frees nothing and ignores the token: objects still held by the caller stay valid and are
// released by their own delete functions.
void GdiplusShutdown(uintptr_t) {}

}  // extern "C"
