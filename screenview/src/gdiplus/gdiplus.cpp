// The loader, the function table and the wrappers. Calls go through the
// table's entries only once it is bound; a wrapper without a native handle
// does nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "screenview/gdiplus.h"

namespace QelGdiCtl {

namespace {

// The library's records, as its flat interface lays them out.
struct Guid {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
};
struct CodecInfo {
  Guid clsid, formatId;
  const char16_t *codecName, *dllName, *formatDescription, *filenameExtension, *mimeType;
  uint32_t flags, version, sigCount, sigSize;
  const uint8_t *sigPattern, *sigMask;
};
struct EncoderParameter {
  Guid guid;
  uint32_t numberOfValues;
  uint32_t type;  // 4: long
  void* value;
};
struct StartupInput {
  uint32_t version;
  void* debugCallback;
  BOOL suppressBackgroundThread;
  BOOL suppressExternalCodecs;
};
struct StartupOutput {
  int (*hook)(uintptr_t* token);
  void (*unhook)(uintptr_t token);
};

constexpr Guid kQuality{0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr Guid kColorDepth{0x66087055, 0xad66, 0x4c7c, {0x9a, 0x18, 0x38, 0xa2, 0x31, 0x0b, 0x83, 0x37}};
constexpr Guid kCompression{0xe09d739d, 0xccd4, 0x44ee, {0x8e, 0xba, 0x3f, 0xbf, 0x8b, 0xe4, 0xfc, 0x58}};
constexpr Guid kSaveFlag{0x292266fc, 0xac40, 0x47bf, {0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde}};

const Guid& guidOf(GpEncoderParameter p) {
  switch (p) {
    case GpEncoderParameter::Quality: return kQuality;
    case GpEncoderParameter::ColorDepth: return kColorDepth;
    case GpEncoderParameter::Compression: return kCompression;
    default: return kSaveFlag;
  }
}

// Entry n of the bound table as a function of signature F; null when unbound.
enum Entry {
  eCreateFromHDC = 0, eDeleteGraphics = 2, eFlush = 5, eSaveGraphics = 34, eRestoreGraphics = 35,
  eDeleteBrush = 55, eCreateSolidFill = 56, eSetSolidFillColor = 57, eCreatePen1 = 60, eDeletePen = 62,
  eSetPenColor = 72, eSetPenDashStyle = 73, eSetPenDashOffset = 74, eSetPenDashArray = 75,
  eGetPenWidth = 64, eGetPenStartCap = 66, eCreatePath = 81, eDeletePath = 84, eSaveImageToFile = 93,
  eSaveAdd = 95, eSaveAddImage = 96, eDisposeImage = 97, eGetImagePixelFormat = 100, eGetImageThumbnail = 101,
  eGetEncoderParameterListSize = 105, eGetEncoderParameterList = 106, eCreateBitmapFromHBITMAP = 108,
  eBitmapSetResolution = 110, eCreateHBITMAPFromBitmap = 111, eGetImageEncodersSize = 114,
  eGetImageEncoders = 115,
};
FARPROC g_entries[QLGpFunctionTable::kEntryCount] = {};
std::vector<CodecInfo> g_encoders;
std::vector<uint8_t> g_encoderBuffer;

template <class F>
F fn(Entry e) {
  return QLGpFunctionTable::instance().isBound() ? reinterpret_cast<F>(g_entries[e]) : nullptr;
}

// Start-up and shut-down of the library never interleave.
std::mutex& loaderSection() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace

uint32_t gpColorValue(float opacity, COLORREF color) {
  float a = opacity * 255.0f;
  if (!(a > 0)) a = 0;
  if (a > 255) a = 255;
  const uint32_t alpha = static_cast<uint32_t>(a);
  return alpha << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// ------------------------------------------------------------------ loader

GdiPlusDllLoader::GdiPlusDllLoader() {
  std::lock_guard<std::mutex> guard(loaderSection());
  m_module = LoadLibraryW(u"gdiplus.dll");
  if (!m_module) return;
  auto startup = reinterpret_cast<int (*)(uintptr_t*, const StartupInput*, StartupOutput*)>(
      GetProcAddress(m_module, "GdiplusStartup"));
  m_shutdown = GetProcAddress(m_module, "GdiplusShutdown");
  StartupOutput out{};
  const StartupInput in{1, nullptr, 1, 0};
  if (startup && m_shutdown && startup(&m_token, &in, &out) == 0 && out.hook) {
    uintptr_t notify = 0;
    out.hook(&notify);
    m_notifyToken = notify;
    m_unhook = reinterpret_cast<FARPROC>(out.unhook);
    // Bind afresh against the started library.
    QLGpFunctionTable::instance().unbind();
    return;
  }
  FreeLibrary(m_module);
  m_module = nullptr;
}

GdiPlusDllLoader::~GdiPlusDllLoader() {
  if (!m_module) return;
  std::lock_guard<std::mutex> guard(loaderSection());
  QLGpFunctionTable::instance().unbind();
  if (m_unhook) reinterpret_cast<void (*)(uintptr_t)>(m_unhook)(m_notifyToken);
  reinterpret_cast<void (*)(uintptr_t)>(m_shutdown)(m_token);
  FreeLibrary(m_module);
}

// ------------------------------------------------------------------ table

const char* const QLGpFunctionTable::kEntryNames[kEntryCount] = {
    "GdipCreateFromHDC", "GdipCreateFromHWND", "GdipDeleteGraphics", "GdipGetDC", "GdipReleaseDC", "GdipFlush",
    "GdipSetRenderingOrigin", "GdipSetCompositingQuality", "GdipGetPageUnit", "GdipGetPageScale", "GdipSetPageUnit",
    "GdipSetPageScale", "GdipGetDpiX", "GdipGetDpiY", "GdipSetWorldTransform", "GdipResetWorldTransform",
    "GdipMultiplyWorldTransform", "GdipTranslateWorldTransform", "GdipScaleWorldTransform", "GdipGetWorldTransform",
    "GdipSetSmoothingMode", "GdipSetPixelOffsetMode", "GdipSetTextRenderingHint", "GdipDrawString", "GdipDrawLine",
    "GdipDrawPath", "GdipFillPath", "GdipSetClipGraphics", "GdipSetClipRect", "GdipSetClipPath",
    "GdipSetClipRegion", "GdipSetClipHrgn", "GdipResetClip", "GdipGetClip", "GdipSaveGraphics",
    "GdipRestoreGraphics", "GdipDrawImageRect", "GdipDrawImageRectI", "GdipDrawImageRectRect",
    "GdipDrawImageRectRectI", "GdipIsVisibleRect", "GdipIsVisibleRectI", "GdipSetInterpolationMode",
    "GdipCreateMatrix", "GdipCreateMatrix2", "GdipGetMatrixElements", "GdipDeleteMatrix", "GdipDeleteFontFamily",
    "GdipCreateFontFromLogfontA", "GdipCreateFont", "GdipDeleteFont", "GdipGetFamily", "GdipGetFontStyle",
    "GdipGetFontSize", "GdipGetFontUnit", "GdipDeleteBrush", "GdipCreateSolidFill", "GdipSetSolidFillColor",
    "GdipCreateLineBrush", "GdipCreateLineBrushI", "GdipCreatePen1", "GdipCreatePen2", "GdipDeletePen",
    "GdipSetPenWidth", "GdipGetPenWidth", "GdipSetPenLineCap197819", "GdipGetPenStartCap", "GdipGetPenEndCap",
    "GdipGetPenDashCap197819", "GdipSetPenLineJoin", "GdipSetPenMiterLimit", "GdipGetPenMiterLimit",
    "GdipSetPenColor", "GdipSetPenDashStyle", "GdipSetPenDashOffset", "GdipSetPenDashArray",
    "GdipCreateStringFormat", "GdipDeleteStringFormat", "GdipSetStringFormatFlags", "GdipSetStringFormatAlign",
    "GdipSetStringFormatLineAlign", "GdipCreatePath", "GdipCreatePath2", "GdipCreatePath2I", "GdipDeletePath",
    "GdipAddPathRectangle", "GdipAddPathRectangleI", "GdipAddPathString", "GdipAddPathEllipse",
    "GdipLoadImageFromStream", "GdipLoadImageFromFile", "GdipLoadImageFromStreamICM", "GdipLoadImageFromFileICM",
    "GdipSaveImageToFile", "GdipSaveImageToStream", "GdipSaveAdd", "GdipSaveAddImage", "GdipDisposeImage",
    "GdipGetImageWidth", "GdipGetImageHeight", "GdipGetImagePixelFormat", "GdipGetImageThumbnail",
    "GdipGetImagePalette", "GdipSetImagePalette", "GdipGetImagePaletteSize", "GdipGetEncoderParameterListSize",
    "GdipGetEncoderParameterList", "GdipCreateBitmapFromStream", "GdipCreateBitmapFromHBITMAP",
    "GdipCreateBitmapFromGdiDib", "GdipBitmapSetResolution", "GdipCreateHBITMAPFromBitmap", "GdipCloneBitmapAreaI",
    "GdipCreateMetafileFromEmf", "GdipGetImageEncodersSize", "GdipGetImageEncoders", "GdipCreateImageAttributes",
    "GdipDisposeImageAttributes", "GdipSetImageAttributesColorMatrix", "GdipCreateRegion", "GdipDeleteRegion",
};

QLGpFunctionTable& QLGpFunctionTable::instance() {
  static QLGpFunctionTable* table = new QLGpFunctionTable;
  return *table;
}

bool QLGpFunctionTable::bind() {
  if (m_tried.load(std::memory_order_acquire)) return isBound();
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_tried.load(std::memory_order_relaxed)) return isBound();
  // Whatever happens below, this start has been tried.
  struct Tried {
    std::atomic<bool>& flag;
    ~Tried() { flag.store(true, std::memory_order_release); }
  } tried{m_tried};
  if (!GetModuleHandleW(u"gdiplus.dll")) return false;
  HMODULE module = LoadLibraryW(u"gdiplus.dll");
  if (!module) return false;
  for (int i = 0; i < kEntryCount; ++i) {
    g_entries[i] = GetProcAddress(module, kEntryNames[i]);
    if (!g_entries[i]) {
      FreeLibrary(module);
      return false;
    }
  }
  // Proof that the library was started: a path can be made.
  void* path = nullptr;
  bool ok = false;
  if (reinterpret_cast<int (*)(int, void**)>(g_entries[eCreatePath])(0, &path) == 0 && path) {
    uint32_t count = 0, size = 0;
    if (reinterpret_cast<int (*)(uint32_t*, uint32_t*)>(g_entries[eGetImageEncodersSize])(&count, &size) == 0) {
      g_encoderBuffer.assign(size, 0);
      ok = size >= count * sizeof(CodecInfo) &&
           reinterpret_cast<int (*)(uint32_t, uint32_t, void*)>(g_entries[eGetImageEncoders])(
               count, size, g_encoderBuffer.data()) == 0;
      if (ok) {
        const auto* codecs = reinterpret_cast<const CodecInfo*>(g_encoderBuffer.data());
        g_encoders.assign(codecs, codecs + count);
        m_encoderMimeTypes.clear();
        for (const CodecInfo& c : g_encoders) m_encoderMimeTypes.emplace_back(c.mimeType ? c.mimeType : u"");
      }
    }
  }
  if (path) reinterpret_cast<int (*)(void*)>(g_entries[eDeletePath])(path);
  if (!ok) {
    FreeLibrary(module);
    g_encoderBuffer.clear();
    g_encoders.clear();
    return false;
  }
  m_module.store(module, std::memory_order_release);
  return true;
}

void QLGpFunctionTable::unbind() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (HMODULE m = m_module.exchange(nullptr)) FreeLibrary(m);
  g_encoderBuffer.clear();
  g_encoders.clear();
  m_encoderMimeTypes.clear();
  m_tried.store(false, std::memory_order_release);
}

int QLGpFunctionTable::findEncoder(const UnicodeString& mimeType) const {
  if (!isBound()) return -1;
  for (size_t i = 0; i < m_encoderMimeTypes.size(); ++i)
    if (m_encoderMimeTypes[i] == mimeType) return static_cast<int>(i);
  return -1;
}

// ------------------------------------------------------------------ parameters

void QLGpEncoderParameters::addCompression(const UnicodeString& name) {
  static const struct {
    const char16_t* name;
    uint32_t value;
  } kNames[] = {{u"lzw", 2}, {u"ccitt3", 3}, {u"ccitt4", 4}, {u"rle", 5}, {u"none", 6}};
  for (const auto& n : kNames)
    if (name == UnicodeString(n.name)) add(GpEncoderParameter::Compression, n.value);
}

void QLGpEncoderParameters::filter(const std::vector<GpEncoderParameter>& supported) {
  m_values.erase(std::remove_if(m_values.begin(), m_values.end(),
                                [&](const GpEncoderValue& v) {
                                  return std::find(supported.begin(), supported.end(), v.parameter) ==
                                         supported.end();
                                }),
                 m_values.end());
}

// ------------------------------------------------------------------ graphics

QLGpGraphics::QLGpGraphics(HDC hdc) : m_hdc(hdc) {
  if (auto create = fn<int (*)(HDC, void**)>(eCreateFromHDC)) {
    // The library sees the context without its mapping.
    const int saved = SaveDC(hdc);
    SetMapMode(hdc, MM_TEXT);
    SetWindowOrgEx(hdc, 0, 0, nullptr);
    SetViewportOrgEx(hdc, 0, 0, nullptr);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    SetWorldTransform(hdc, &identity);
    if (create(hdc, &m_native) != 0) m_native = nullptr;
    RestoreDC(hdc, saved);
  }
}

QLGpGraphics::~QLGpGraphics() {
  if (!m_native) return;
  if (auto flush = fn<int (*)(void*, int)>(eFlush)) flush(m_native, 0);
  if (auto del = fn<int (*)(void*)>(eDeleteGraphics)) del(m_native);
}

bool QLGpGraphics::isGdiplusAvailable() { return QLGpFunctionTable::instance().bind(); }
void QLGpGraphics::terminateGdiplus() { QLGpFunctionTable::instance().unbind(); }

void QLGpGraphics::save() {
  uint32_t state = 0;
  if (auto f = fn<int (*)(void*, uint32_t*)>(eSaveGraphics); f && m_native && f(m_native, &state) == 0)
    m_states.push_back(state);
}

void QLGpGraphics::restore() {
  if (m_states.empty()) return;
  if (auto f = fn<int (*)(void*, uint32_t)>(eRestoreGraphics); f && m_native) f(m_native, m_states.back());
  m_states.pop_back();
}

void QLGpGraphics::flush() {
  if (auto f = fn<int (*)(void*, int)>(eFlush); f && m_native) f(m_native, 0);
}

int QLGpGraphics::combineMode(int rgnMode) {
  switch (rgnMode) {
    case 2: return 2;  // union
    case 3: return 3;  // xor
    case 4: return 4;  // exclude
    case 5: return 0;  // replace
    default: return 1;  // intersect
  }
}

// ------------------------------------------------------------------ pens and brushes

QLGpPen::QLGpPen(float opacity, COLORREF color, float width) {
  if (auto f = fn<int (*)(uint32_t, float, int, void**)>(eCreatePen1))
    if (f(gpColorValue(opacity, color), width, 0, &m_native) != 0) m_native = nullptr;
}

QLGpPen::~QLGpPen() {
  if (auto f = fn<int (*)(void*)>(eDeletePen); f && m_native) f(m_native);
}

void QLGpPen::setColor(float opacity, COLORREF color) {
  if (auto f = fn<int (*)(void*, uint32_t)>(eSetPenColor); f && m_native) f(m_native, gpColorValue(opacity, color));
}

std::vector<float> QLGpPen::dashArray(uint32_t phase, const float* dashes, int count, float width, int startCap,
                                      float pixel, float* offset) {
  std::vector<float> s;
  if (offset) *offset = 0;
  if (!dashes || count <= 0) return s;
  float w = width > 0 ? width : pixel;
  const float f = pixel > w ? w / pixel : 1;
  const int m = count % 2 ? 2 * count : count;
  s.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) s[i] = i < count ? dashes[i] / w * f : s[i - count];
  float c = 0;
  if (startCap == 1 || startCap == 2) {
    c = startCap == 1 ? 0.5f : 0;
    for (int i = 0; i < m; ++i) s[i] = i % 2 == 0 ? s[i] + 1 : std::max(0.0f, s[i] - 1);
  }
  if (offset) *offset = c + static_cast<float>(phase) / w;
  return s;
}

void QLGpPen::setUserStyle(uint32_t phase, const float* dashes, int count, float pixel) {
  auto style = fn<int (*)(void*, int)>(eSetPenDashStyle);
  auto width = fn<int (*)(void*, float*)>(eGetPenWidth);
  auto cap = fn<int (*)(void*, int*)>(eGetPenStartCap);
  if (!m_native || !style || !width || !cap) return;
  float w = 0;
  int startCap = 0;
  if (!dashes || count <= 0 || width(m_native, &w) != 0 || cap(m_native, &startCap) != 0) {
    style(m_native, 0);
    return;
  }
  float offset = 0;
  const std::vector<float> s = dashArray(phase, dashes, count, w, startCap, pixel, &offset);
  style(m_native, 5);
  if (auto f = fn<int (*)(void*, const float*, int)>(eSetPenDashArray)) f(m_native, s.data(), int(s.size()));
  if (auto f = fn<int (*)(void*, float)>(eSetPenDashOffset)) f(m_native, offset);
}

QLGpBrush::~QLGpBrush() {
  if (auto f = fn<int (*)(void*)>(eDeleteBrush); f && m_native) f(m_native);
}

QLGpSolidBrush::QLGpSolidBrush(float opacity, COLORREF color) : m_argb(gpColorValue(opacity, color)) {
  if (auto f = fn<int (*)(uint32_t, void**)>(eCreateSolidFill))
    if (f(m_argb, &m_native) != 0) m_native = nullptr;
}

void QLGpSolidBrush::setColor(float opacity, COLORREF color) {
  m_argb = gpColorValue(opacity, color);
  if (auto f = fn<int (*)(void*, uint32_t)>(eSetSolidFillColor); f && m_native) f(m_native, m_argb);
}

// ------------------------------------------------------------------ images

QLGpImage::~QLGpImage() { setImage(nullptr); }

bool QLGpImage::isDestinationType(const UnicodeString& mimeType) {
  return QLGpGraphics::isGdiplusAvailable() && QLGpFunctionTable::instance().findEncoder(mimeType) >= 0;
}

void QLGpImage::setImage(void* native) {
  if (m_native && m_native != native)
    if (auto f = fn<int (*)(void*)>(eDisposeImage)) f(m_native);
  m_native = native;
}

bool QLGpImage::getThumbnail(int width, int height) {
  void* thumb = nullptr;
  auto f = fn<int (*)(void*, uint32_t, uint32_t, void**, void*, void*)>(eGetImageThumbnail);
  if (!m_native || !f || f(m_native, uint32_t(width), uint32_t(height), &thumb, nullptr, nullptr) != 0 || !thumb)
    return false;
  setImage(thumb);
  return true;
}

int QLGpImage::getPixelFormatBits() const {
  int format = 0;
  auto f = fn<int (*)(void*, int*)>(eGetImagePixelFormat);
  if (!m_native || !f || f(m_native, &format) != 0) return 0;
  return (format >> 8) & 0xFF;
}

bool QLGpImage::save(const UnicodeString& file, const char* mimeType) {
  m_parameters.addColorDepth(getPixelFormatBits());
  const int encoder = QLGpFunctionTable::instance().findEncoder(UnicodeString(mimeType));
  if (!m_native || encoder < 0) return false;
  const Guid& clsid = g_encoders[encoder].clsid;
  // The encoder's own list of parameters.
  std::vector<GpEncoderParameter> supported;
  uint32_t size = 0;
  auto listSize = fn<int (*)(void*, const Guid*, uint32_t*)>(eGetEncoderParameterListSize);
  auto list = fn<int (*)(void*, const Guid*, uint32_t, void*)>(eGetEncoderParameterList);
  if (listSize && list && listSize(m_native, &clsid, &size) == 0 && size >= sizeof(uint64_t)) {
    std::vector<uint8_t> buffer(size);
    if (list(m_native, &clsid, size, buffer.data()) == 0) {
      uint32_t count = 0;
      std::memcpy(&count, buffer.data(), sizeof count);
      const size_t first = sizeof(void*);  // the count, padded
      for (uint32_t i = 0; i < count && first + (i + 1) * sizeof(EncoderParameter) <= size; ++i) {
        EncoderParameter p;
        std::memcpy(&p, buffer.data() + first + i * sizeof(EncoderParameter), sizeof p);
        for (auto k : {GpEncoderParameter::Quality, GpEncoderParameter::ColorDepth, GpEncoderParameter::Compression,
                       GpEncoderParameter::SaveFlag})
          if (std::memcmp(&p.guid, &guidOf(k), sizeof(Guid)) == 0) supported.push_back(k);
      }
    }
  }
  m_parameters.filter(supported);
  std::vector<uint32_t> values;
  for (const GpEncoderValue& v : m_parameters.values()) values.push_back(v.value);
  struct {
    uint32_t count;
    EncoderParameter p[8];
  } params{};
  params.count = static_cast<uint32_t>(std::min<size_t>(values.size(), 8));
  for (uint32_t i = 0; i < params.count; ++i)
    params.p[i] = EncoderParameter{guidOf(m_parameters.values()[i].parameter), 1, 4, &values[i]};
  auto f = fn<int (*)(void*, const char16_t*, const Guid*, const void*)>(eSaveImageToFile);
  UnicodeString name(file);
  return f && f(m_native, name.getTerminatedBuffer(), &clsid, params.count ? &params : nullptr) == 0;
}

bool QLGpImage::saveJPEG(const UnicodeString& file, int quality) {
  m_parameters = QLGpEncoderParameters();
  m_parameters.add(GpEncoderParameter::Quality, static_cast<uint32_t>(quality));
  return save(file, "image/jpeg");
}

bool QLGpImage::savePNG(const UnicodeString& file) {
  m_parameters = QLGpEncoderParameters();
  return save(file, "image/png");
}

bool QLGpImage::saveBMP(const UnicodeString& file) {
  m_parameters = QLGpEncoderParameters();
  return save(file, "image/bmp");
}

bool QLGpImage::saveTIFF(const UnicodeString& file, const UnicodeString& compression) {
  m_parameters = QLGpEncoderParameters();
  m_parameters.addCompression(compression);
  return save(file, "image/tiff");
}

bool QLGpImage::saveTIFFFirstPage(const UnicodeString& file, const UnicodeString& compression) {
  m_parameters = QLGpEncoderParameters();
  m_parameters.add(GpEncoderParameter::SaveFlag, 18);
  m_parameters.addCompression(compression);
  return save(file, "image/tiff");
}

bool QLGpImage::saveAddPage(QLGpImage* other, const UnicodeString& compression) {
  m_parameters = QLGpEncoderParameters();
  m_parameters.add(GpEncoderParameter::SaveFlag, 23);
  m_parameters.addCompression(compression);
  m_parameters.addColorDepth(getPixelFormatBits());
  auto f = fn<int (*)(void*, void*, const void*)>(eSaveAddImage);
  if (!f || !m_native || !other || !other->m_native) return false;
  std::vector<uint32_t> values;
  for (const GpEncoderValue& v : m_parameters.values()) values.push_back(v.value);
  struct {
    uint32_t count;
    EncoderParameter p[4];
  } params{};
  params.count = static_cast<uint32_t>(std::min<size_t>(values.size(), 4));
  for (uint32_t i = 0; i < params.count; ++i)
    params.p[i] = EncoderParameter{guidOf(m_parameters.values()[i].parameter), 1, 4, &values[i]};
  return f(m_native, other->m_native, &params) == 0;
}

bool QLGpImage::saveFlush() {
  auto f = fn<int (*)(void*, const void*)>(eSaveAdd);
  if (!f || !m_native) return false;
  uint32_t flush = 20;
  struct {
    uint32_t count;
    EncoderParameter p[1];
  } params{1, {{kSaveFlag, 1, 4, &flush}}};
  return f(m_native, &params) == 0;
}

QLGpBitmap::QLGpBitmap(HBITMAP bitmap, HPALETTE palette) {
  if (auto f = fn<int (*)(HBITMAP, HPALETTE, void**)>(eCreateBitmapFromHBITMAP))
    if (f(bitmap, palette, &m_native) != 0) m_native = nullptr;
}

QLGpBitmap::QLGpBitmap(std::istream&, bool) {
  // Read from a stream only through a bound table; none is bound without the library.
}

void QLGpBitmap::setResolution(int dpi) {
  if (auto f = fn<int (*)(void*, float, float)>(eBitmapSetResolution); f && m_native)
    f(m_native, float(dpi), float(dpi));
}

HBITMAP QLGpBitmap::getHBITMAP(uint32_t background) const {
  HBITMAP out = nullptr;
  auto f = fn<int (*)(void*, HBITMAP*, uint32_t)>(eCreateHBITMAPFromBitmap);
  if (!f || !m_native || f(m_native, &out, 0xFF000000u | (background & 0xFFFFFF)) != 0) return nullptr;
  return out;
}

}  // namespace QelGdiCtl
