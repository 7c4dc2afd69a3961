// The loader, the function table and the wrappers. Calls go through the
// table's entries only once it is bound; a wrapper without a native handle
// does nothing.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_mapping.h"
#include "gdiplus/gdiplus_flat.h"
#include "screenview/gdiplus.h"
#include "win32/com_stream.h"

namespace QelGdiCtl {

namespace {

// The library's records and functions are the ones its flat interface declares: each function
// looked up by name is called through its own type.
using gdiplus::EncoderParameter;
using gdiplus::GUID;
using CodecInfo = gdiplus::ImageCodecInfo;

// The encoder parameters are told apart by these identifiers: guidOf() gives the one to send, and
// prepare() compares them byte by byte with those an encoder lists.
constexpr GUID kQuality{0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
constexpr GUID kColorDepth{0x66087055, 0xad66, 0x4c7c, {0x9a, 0x18, 0x38, 0xa2, 0x31, 0x0b, 0x83, 0x37}};
constexpr GUID kCompression{0xe09d739d, 0xccd4, 0x44ee, {0x8e, 0xba, 0x3f, 0xbf, 0x8b, 0xe4, 0xfc, 0x58}};
constexpr GUID kSaveFlag{0x292266fc, 0xac40, 0x47bf, {0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde}};

// Whatever is not one of the three named cases gets kSaveFlag, so a new kind of parameter needs
// its own case here or it is sent as a save flag. The references are to constants that live as
// long as the program, so their addresses may be kept.
const GUID& guidOf(GpEncoderParameter p) {
  switch (p) {
    case GpEncoderParameter::Quality: return kQuality;
    case GpEncoderParameter::ColorDepth: return kColorDepth;
    case GpEncoderParameter::Compression: return kCompression;
    default: return kSaveFlag;
  }
}

// Slot i belongs to kEntryNames[i]. bind() fills the slots and unbind() leaves the old addresses
// in them, so a slot means something only while the table is bound; that is why entry() asks
// isBound() before it reads one.
FARPROC g_entries[QLGpFunctionTable::kEntryCount] = {};
// These are copies of the records at the front of g_encoderBuffer, and their string pointers still
// point into that buffer. The two are filled and cleared together; dropping the buffer alone would
// leave the records with dangling strings.
std::vector<CodecInfo> g_encoders;
std::vector<uint8_t> g_encoderBuffer;

// A plain scan with an exact comparison, cheap enough because GP keeps the result in a static at
// each call site. An unknown name gives -1, which entry() turns into an empty Entry, so a misspelt
// table name shows as a call that never happens.
int entryIndex(const char* name) {
  for (int i = 0; i < QLGpFunctionTable::kEntryCount; ++i)
    if (std::strcmp(QLGpFunctionTable::kEntryNames[i], name) == 0) return i;
  return -1;
}

// An argument as the flat function takes it: the wrappers hold the library's objects as void*.
template <class P, class A>
P passedAs(A&& a) {
  // Pointers to pointers are reinterpreted, which also covers the address of a void* member passed
  // as an out parameter. Everything else goes through static_cast, so an int can become an
  // enumeration and nullptr a typed null. Neither cast removes const, so passing a const object
  // where the function wants a mutable one fails to compile.
  if constexpr (std::is_pointer_v<P> && std::is_pointer_v<std::decay_t<A>>)
    return reinterpret_cast<P>(a);
  else
    return static_cast<P>(a);
}

// A looked-up function under its declared type; false when unbound.
template <class F>
struct Entry;
template <class R, class... P>
struct Entry<R (*)(P...)> {
  // The specialisation takes the function pointer type apart into result and parameters, which
  // lets the call operator convert each argument to the parameter at its place.
  R (*function)(P...) = nullptr;
  explicit operator bool() const { return function != nullptr; }
  template <class... A>
  R operator()(A&&... a) const {
    static_assert(sizeof...(A) == sizeof...(P));
    return function(passedAs<P>(std::forward<A>(a))...);
  }
};

// Entry i of the bound table as a function of type F; null when unbound.
template <class F>
Entry<F> entry(int i) {
  // The bound state is asked for at every lookup and not kept with the index. Wrappers that
  // outlive unbind() therefore get an empty Entry and skip their calls, the deletes in their
  // destructors included.
  return {i >= 0 && QLGpFunctionTable::instance().isBound() ? reinterpret_cast<F>(g_entries[i]) : nullptr};
}

// The entry of that name under the flat interface's type, its index found once per call site.
#define GP(name) entry<decltype(&::name)>([] { static const int i = entryIndex(#name); return i; }())

// Start-up and shut-down of the library never interleave.
std::mutex& loaderSection() {
  // The mutex is made once and never destroyed, so a loader with static lifetime can still lock it
  // while the program is shutting down.
  static std::mutex* m = new std::mutex;
  return *m;
}

// A read-only stream over in, from its start: the image is read where it lies rather than
// copied whole into memory first (a large image's file is as large as its pixels).
class InputComStream final : public IStream {
public:
  // Only a reference is kept: the istream must live as long as anybody holds this object.
  explicit InputComStream(std::istream& in) : in_(in) {}
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG n = --count_;
    // The count starts at one for whoever created the object, and the private destructor leaves
    // this as the way it ends. After a Release() the caller must not touch the pointer unless it
    // holds another reference.
    if (n == 0) delete this;
    return n;
  }
  HRESULT Read(void* data, ULONG size, ULONG* done) override {
    if (done) *done = 0;
    if (!data && size) return E_POINTER;
    // An earlier read that ran into the end leaves eofbit and failbit set, and read() would then
    // deliver nothing even after a move back. The flags are cleared first for that reason.
    in_.clear();
    in_.read(static_cast<char*>(data), size);
    if (done) *done = static_cast<ULONG>(in_.gcount());
    // Reaching the end is not an error: with 10 bytes left and 16 asked for, *done becomes 10 and
    // the result is S_OK. Only a broken stream buffer gives E_FAIL, so the reader must look at the
    // count.
    return in_.bad() ? E_FAIL : S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG* done) override {
    if (done) *done = 0;
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override {
    // Any origin other than the first two is mapped to the end here, but the test below refuses
    // values beyond STREAM_SEEK_END before dir is used.
    const std::ios_base::seekdir dir = origin == STREAM_SEEK_SET   ? std::ios_base::beg
                                       : origin == STREAM_SEEK_CUR ? std::ios_base::cur
                                                                   : std::ios_base::end;
    if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    // As in Read(), a leftover end-of-file state would make the seek fail, so it is cleared first.
    // A failed move shows either in the stream's state or as -1 from tellg(), and both are checked
    // before the position is reported.
    in_.clear();
    const std::streamoff at = in_.seekg(move, dir).tellg();
    if (!in_ || at < 0) return STG_E_INVALIDFUNCTION;
    if (position) *position = static_cast<uint64_t>(at);
    return S_OK;
  }
  HRESULT SetSize(uint64_t) override { return STG_E_INVALIDFUNCTION; }

private:
  ~InputComStream() override = default;
  std::istream& in_;
  std::atomic<ULONG> count_{1};
};

// The stream over in, positioned at its start; null when in cannot go there.
IStream* comStreamOf(std::istream& in) {
  in.clear();
  // A source that cannot seek is refused here, since the image decoder has to move around in it.
  // The object returned carries one reference that the caller must release.
  if (!in.seekg(0)) return nullptr;
  return new InputComStream(in);
}

}  // namespace

// A COLORREF holds blue, green, red from the high byte down, while the library wants alpha, red,
// green, blue, so red and blue change places. Opacity 0.5 with 0x00112233 gives an alpha of 127.5,
// cut to 0x7F, and the result 0x7F332211.
uint32_t gpColorValue(float opacity, COLORREF color) {
  float a = opacity * 255.0f;
  // Written as a negated comparison so that a NaN opacity also ends up as 0; the conversion to an
  // integer below is defined only for values in range.
  if (!(a > 0)) a = 0;
  if (a > 255) a = 255;
  const uint32_t alpha = static_cast<uint32_t>(a);
  return alpha << 24 | (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

// ------------------------------------------------------------------ loader

GdiPlusDllLoader::GdiPlusDllLoader() {
  // The lock is held for the whole start, so a loader being destroyed on another thread cannot
  // shut the library down halfway through it.
  std::lock_guard<std::mutex> guard(loaderSection());
  m_module = LoadLibraryW(u"gdiplus.dll");
  if (!m_module) return;
  auto startup = reinterpret_cast<decltype(&::GdiplusStartup)>(GetProcAddress(m_module, "GdiplusStartup"));
  // The shut-down function is looked up before the start and is a condition for it: a library that
  // could not be shut down again is not started.
  m_shutdown = GetProcAddress(m_module, "GdiplusShutdown");
  gdiplus::GdiplusStartupOutput out{};
  // The third field suppresses the library's background thread. In that mode the start hands back
  // a pair of hook functions which the program must call itself, hence the demand for
  // NotificationHook below.
  const gdiplus::GdiplusStartupInput in{1, nullptr, 1, 0};
  if (startup && m_shutdown && startup(&m_token, &in, &out) == 0 && out.NotificationHook) {
    uintptr_t notify = 0;
    // The token written here is separate from m_token: it goes back to the unhook function, while
    // m_token goes to GdiplusShutdown.
    out.NotificationHook(&notify);
    m_notifyToken = notify;
    m_unhook = reinterpret_cast<FARPROC>(out.NotificationUnhook);
    // Bind afresh against the started library.
    QLGpFunctionTable::instance().unbind();
    return;
  }
  // Without a usable start the module is given back and m_module stays null, which tells the
  // destructor that there is nothing to undo.
  FreeLibrary(m_module);
  m_module = nullptr;
}

GdiPlusDllLoader::~GdiPlusDllLoader() {
  if (!m_module) return;
  std::lock_guard<std::mutex> guard(loaderSection());
  // The order matters. The table is unbound first, so wrappers destroyed later find no functions
  // to call; then the notification hook is removed, which must come before the shut-down; the
  // module goes last because both calls run code inside it.
  QLGpFunctionTable::instance().unbind();
  if (m_unhook) reinterpret_cast<decltype(gdiplus::GdiplusStartupOutput::NotificationUnhook)>(m_unhook)(m_notifyToken);
  reinterpret_cast<decltype(&::GdiplusShutdown)>(m_shutdown)(m_token);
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
    "GdipCreateMatrix", "GdipCreateMatrix2", "GdipSetMatrixElements", "GdipGetMatrixElements", "GdipDeleteMatrix",
    "GdipDeleteFontFamily",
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

// The table is never destroyed, so wrappers with static lifetime can still ask it whether it is
// bound when they are torn down at exit.
QLGpFunctionTable& QLGpFunctionTable::instance() {
  static QLGpFunctionTable* table = new QLGpFunctionTable;
  return *table;
}

// One attempt is made per start, and its outcome, failure included, stands until unbind() clears
// m_tried. The flag is read once without the mutex and again under it, so threads arriving
// together make a single attempt and the late ones return its result.
bool QLGpFunctionTable::bind() {
  if (m_tried.load(std::memory_order_acquire)) return isBound();
  std::lock_guard<std::mutex> guard(m_mutex);
  if (m_tried.load(std::memory_order_relaxed)) return isBound();
  // Whatever happens below, this start has been tried.
  struct Tried {
    std::atomic<bool>& flag;
    // This object is declared after the lock guard and so is destroyed before it: the flag is set
    // on every return path while the mutex is still held, and a thread waiting for the mutex then
    // sees it. The release order pairs with the acquire load at the top.
    ~Tried() { flag.store(true, std::memory_order_release); }
  } tried{m_tried};
  // GetModuleHandleW only finds a library that is already loaded, so bind() never brings it in by
  // itself. It adds no reference, however; LoadLibraryW then takes one of the table's own, which a
  // failure below or unbind() gives back.
  if (!GetModuleHandleW(u"gdiplus.dll")) return false;
  HMODULE module = LoadLibraryW(u"gdiplus.dll");
  if (!module) return false;
  for (int i = 0; i < kEntryCount; ++i) {
    // It is all or nothing: one missing function leaves the table unbound and with it every
    // wrapper idle. A name added to kEntryNames must therefore exist in each version of the
    // library the program should run with.
    g_entries[i] = GetProcAddress(module, kEntryNames[i]);
    if (!g_entries[i]) {
      FreeLibrary(module);
      return false;
    }
  }
  // Proof that the library was started: a path can be made.
  gdiplus::GpPath* path = nullptr;
  bool ok = false;
  // The functions are called straight from g_entries here because GP yields nothing until the
  // table counts as bound.
  if (reinterpret_cast<decltype(&::GdipCreatePath)>(g_entries[entryIndex("GdipCreatePath")])(0, &path) == 0 && path) {
    uint32_t count = 0, size = 0;
    if (reinterpret_cast<decltype(&::GdipGetImageEncodersSize)>(g_entries[entryIndex("GdipGetImageEncodersSize")])(
            &count, &size) == 0) {
      g_encoderBuffer.assign(size, 0);
      // The size must cover at least the fixed records, as count of them are copied below. The
      // buffer is larger in practice, since the strings the records point to lie behind them.
      ok = size >= count * sizeof(CodecInfo) &&
           reinterpret_cast<decltype(&::GdipGetImageEncoders)>(g_entries[entryIndex("GdipGetImageEncoders")])(
               count, size, reinterpret_cast<CodecInfo*>(g_encoderBuffer.data())) == 0;
      if (ok) {
        const auto* codecs = reinterpret_cast<const CodecInfo*>(g_encoderBuffer.data());
        g_encoders.assign(codecs, codecs + count);
        m_encoderMimeTypes.clear();
        // An encoder without a MIME type still gets an entry, an empty one, so that index i means
        // the same encoder here and in g_encoders. prepare() relies on this when it uses the
        // result of findEncoder() as an index.
        for (const CodecInfo& c : g_encoders) m_encoderMimeTypes.emplace_back(c.MimeType ? c.MimeType : u"");
      }
    }
  }
  // The trial path is deleted whether or not the encoder list could be read, and before the module
  // may be released, since the function lives in it.
  if (path) reinterpret_cast<decltype(&::GdipDeletePath)>(g_entries[entryIndex("GdipDeletePath")])(path);
  if (!ok) {
    FreeLibrary(module);
    g_encoderBuffer.clear();
    g_encoders.clear();
    return false;
  }
  // The module is stored last, when the entries and both encoder lists are complete, so that no
  // other thread takes the table for bound while it is still being filled.
  m_module.store(module, std::memory_order_release);
  return true;
}

// The exchange hands the module out once, so a second unbind() in a row or one after a failed
// bind() frees nothing. Clearing m_tried allows bind() to try again, which the loader needs after
// a new start.
void QLGpFunctionTable::unbind() {
  std::lock_guard<std::mutex> guard(m_mutex);
  if (HMODULE m = m_module.exchange(nullptr)) FreeLibrary(m);
  g_encoderBuffer.clear();
  g_encoders.clear();
  m_encoderMimeTypes.clear();
  m_tried.store(false, std::memory_order_release);
}

// The comparison is exact, letter case included. The index stays good only until the next
// unbind(), so it is looked up for each save rather than kept.
int QLGpFunctionTable::findEncoder(const UnicodeString& mimeType) const {
  if (!isBound()) return -1;
  for (size_t i = 0; i < m_encoderMimeTypes.size(); ++i)
    if (m_encoderMimeTypes[i] == mimeType) return static_cast<int>(i);
  return -1;
}

// ------------------------------------------------------------------ parameters

void QLGpEncoderParameters::addCompression(const UnicodeString& name) {
  // A name outside this list, or one in capitals, adds no parameter at all, which leaves the
  // compression to the encoder.
  static const struct {
    const char16_t* name;
    uint32_t value;
  } kNames[] = {{u"lzw", 2}, {u"ccitt3", 3}, {u"ccitt4", 4}, {u"rle", 5}, {u"none", 6}};
  for (const auto& n : kNames)
    if (name == UnicodeString(n.name)) add(GpEncoderParameter::Compression, n.value);
}

// The kept values stay in their order. An empty list of supported parameters removes everything,
// and that is also what happens when the encoder's list could not be read.
void QLGpEncoderParameters::filter(const std::vector<GpEncoderParameter>& supported) {
  m_values.erase(std::remove_if(m_values.begin(), m_values.end(),
                                [&](const GpEncoderValue& v) {
                                  return std::find(supported.begin(), supported.end(), v.parameter) ==
                                         supported.end();
                                }),
                 m_values.end());
}

// ------------------------------------------------------------------ graphics

QLGpDCGuard::QLGpDCGuard(HDC hdc) : m_hdc(hdc), m_saved(gdi::enterDeviceUnits(hdc)) {}

// The value enterDeviceUnits() returned is handed back here, so the mapping is restored at the end
// of the scope, early returns included. Guards on the same context have to end in the reverse
// order of their making.
QLGpDCGuard::~QLGpDCGuard() { gdi::leaveDeviceUnits(m_hdc, m_saved); }

namespace {
// Calls that never read the context's mapping (a state saved or restored, the world transform
// set, a fill) put it in device units only when it records, as a metafile's records show the
// change.
void guardRecorded(std::optional<QLGpDCGuard>& guard, HDC hdc) {
  // For other kinds of context the optional stays empty and its destructor does nothing. The
  // caller declares the optional so that the guard lasts through the library call that follows.
  if (GetObjectType(hdc) == OBJ_ENHMETADC) guard.emplace(hdc);
}
}  // namespace

QLGpGraphics::QLGpGraphics(HDC hdc) : m_hdc(hdc) {
  if (auto create = GP(GdipCreateFromHDC)) {
    // The library sees the context without its mapping.
    QLGpDCGuard guard(hdc);
    // On failure the handle is forced to null, the one sign by which the other methods and the
    // destructor know that there is no graphics object.
    if (create(hdc, &m_native) != 0) m_native = nullptr;
  }
}

QLGpGraphics::~QLGpGraphics() {
  // The matrix is made by the six-number setWorldTransform() and kept for reuse, so it belongs to
  // this object and is deleted even if no graphics object exists.
  if (m_worldMatrix)
    if (auto del = GP(GdipDeleteMatrix)) del(m_worldMatrix);
  if (!m_native) return;
  // Drawing the library still holds back is sent to the context before the object goes.
  if (auto flush = GP(GdipFlush)) flush(m_native, 0);
  if (auto del = GP(GdipDeleteGraphics)) del(m_native);
}

// Asking the question is also what binds the table. Wrappers created before a successful bind()
// get no native handle and do nothing for the rest of their lives, so this has to come first.
bool QLGpGraphics::isGdiplusAvailable() { return QLGpFunctionTable::instance().bind(); }
void QLGpGraphics::terminateGdiplus() { QLGpFunctionTable::instance().unbind(); }

void QLGpGraphics::save() {
  std::optional<QLGpDCGuard> guard;
  guardRecorded(guard, m_hdc);
  uint32_t state = 0;
  if (auto f = GP(GdipSaveGraphics); f && m_native && f(m_native, &state) == 0) {
    // The library's state number is kept together with this object's own picture of the state. It
    // is pushed only if the library did save, so m_states holds no entry that could not be
    // restored.
    Saved saved{state, {}, m_worldKnown, m_clipped, m_smoothing, m_pageUnit, m_pageScale};
    std::memcpy(saved.world, m_world, sizeof m_world);
    m_states.push_back(saved);
  }
}

void QLGpGraphics::restore() {
  if (m_states.empty()) return;
  // The world transform counts as unknown until the library confirms the restore. After a failure
  // the next setWorldTransform() then really sends its matrix instead of trusting a stale copy.
  m_worldKnown = false;
  std::optional<QLGpDCGuard> guard;
  guardRecorded(guard, m_hdc);
  const Saved saved = m_states.back();
  m_states.pop_back();
  // The state brings back the world transform it was saved with.
  if (auto f = GP(GdipRestoreGraphics); f && m_native && f(m_native, saved.state) == 0) {
    std::memcpy(m_world, saved.world, sizeof m_world);
    m_worldKnown = saved.worldKnown;
    m_clipped = saved.clipped;
    m_smoothing = saved.smoothing, m_pageUnit = saved.pageUnit, m_pageScale = saved.pageScale;
  } else {
    // With the state in doubt a clip is assumed, so plainSmoothedPixels() answers false rather
    // than claim an unclipped surface.
    m_clipped = true;
  }
}

// The answer comes from the tracked fields alone, without a call to the library. It is true only
// if the world transform is known, no clip has been noted, and the smoothing mode, page unit and
// page scale were accepted as 2, 2 and 1; world is left untouched on false. A new method that
// changes any of these must update its field.
bool QLGpGraphics::plainSmoothedPixels(float (&world)[6]) const {
  if (!m_native || !m_worldKnown || m_clipped || m_smoothing != 2 || m_pageUnit != 2 || m_pageScale != 1) return false;
  std::memcpy(world, m_world, sizeof world);
  return true;
}

void QLGpGraphics::flush() {
  if (auto f = GP(GdipFlush); f && m_native) f(m_native, 0);
}

// Only the region mode 5 changes its number. Everything outside 2 to 5, mode 1 included,
// intersects, so an unknown mode can narrow the clip but not widen it.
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
  if (auto f = GP(GdipCreatePen1))
    if (f(gpColorValue(opacity, color), width, 0, &m_native) != 0) m_native = nullptr;
}

QLGpPen::~QLGpPen() {
  if (auto f = GP(GdipDeletePen); f && m_native) f(m_native);
}

void QLGpPen::setColor(float opacity, COLORREF color) {
  if (auto f = GP(GdipSetPenColor); f && m_native) f(m_native, gpColorValue(opacity, color));
}

// The library counts dashes in pen widths, so each length is divided by w. An odd list is doubled
// to keep dashes and gaps alternating: {3, 1, 2} becomes {3, 1, 2, 3, 1, 2}. Without dashes the
// result is empty and the offset 0. pixel must be above zero if width is not, because w divides.
std::vector<float> QLGpPen::dashArray(uint32_t phase, const float* dashes, int count, float width, int startCap,
                                      float pixel, float* offset) {
  std::vector<float> s;
  if (offset) *offset = 0;
  if (!dashes || count <= 0) return s;
  float w = width > 0 ? width : pixel;
  // For a pen thinner than a pixel the factor turns dash / w into dash / pixel: with width 0.5,
  // pixel 1 and a dash of 4, 4 / 0.5 x 0.5 gives 4. Wider pens keep a factor of 1.
  const float f = pixel > w ? w / pixel : 1;
  const int m = count % 2 ? 2 * count : count;
  s.resize(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) s[i] = i < count ? dashes[i] / w * f : s[i - count];
  float c = 0;
  // A capped dash reaches half a width before its start: the pattern begins that much earlier.
  if (startCap == 1 || startCap == 2) {
    c = 0.5f;
    // Dashes sit at even places and grow by one width, and gaps shrink by as much but not below
    // zero. With width 2, pixel 1 and dashes {6, 4}, the lengths {3, 2} become {4, 1}; a phase of
    // 2 then gives the offset 0.5 + 1 = 1.5.
    for (int i = 0; i < m; ++i) s[i] = i % 2 == 0 ? s[i] + 1 : std::max(0.0f, s[i] - 1);
  }
  if (offset) *offset = c + static_cast<float>(phase) / w;
  return s;
}

void QLGpPen::setUserStyle(uint32_t phase, const float* dashes, int count, float pixel) {
  auto style = GP(GdipSetPenDashStyle);
  auto width = GP(GdipGetPenWidth);
  auto cap = GP(GdipGetPenStartCap);
  if (!m_native || !style || !width || !cap) return;
  float w = 0;
  int startCap = 0;
  // Without dashes, or if the pen does not tell its width and cap, it goes back to style 0 and no
  // pattern is set.
  if (!dashes || count <= 0 || width(m_native, &w) != 0 || cap(m_native, &startCap) != 0) {
    style(m_native, 0);
    return;
  }
  float offset = 0;
  // The pattern is worked out from the width and start cap the native pen has now. setWidth() and
  // setLineCap() must therefore come before this call; after a later change the dashes keep their
  // old proportions until the style is set again.
  const std::vector<float> s = dashArray(phase, dashes, count, w, startCap, pixel, &offset);
  style(m_native, 5);
  if (auto f = GP(GdipSetPenDashArray)) f(m_native, s.data(), int(s.size()));
  if (auto f = GP(GdipSetPenDashOffset)) f(m_native, offset);
}

QLGpBrush::~QLGpBrush() {
  if (auto f = GP(GdipDeleteBrush); f && m_native) f(m_native);
}

// The colour value is kept in m_argb even if no native brush could be made, and setColor() updates
// it in the same way.
QLGpSolidBrush::QLGpSolidBrush(float opacity, COLORREF color) : m_argb(gpColorValue(opacity, color)) {
  if (auto f = GP(GdipCreateSolidFill))
    if (f(m_argb, &m_native) != 0) m_native = nullptr;
}

void QLGpSolidBrush::setColor(float opacity, COLORREF color) {
  m_argb = gpColorValue(opacity, color);
  if (auto f = GP(GdipSetSolidFillColor); f && m_native) f(m_native, m_argb);
}

// ------------------------------------------------------------------ images

QLGpImage::~QLGpImage() { setImage(nullptr); }

bool QLGpImage::isDestinationType(const UnicodeString& mimeType) {
  // The table is bound first, because findEncoder() answers -1 for an unbound one.
  return QLGpGraphics::isGdiplusAvailable() && QLGpFunctionTable::instance().findEncoder(mimeType) >= 0;
}

// Takes over the handle and disposes of the one held before; null just lets go of it. Setting the
// handle already held must not dispose of it, hence the comparison.
void QLGpImage::setImage(void* native) {
  if (m_native && m_native != native)
    if (auto f = GP(GdipDisposeImage)) f(m_native);
  m_native = native;
}

bool QLGpImage::load(std::istream& in) {
  // The old image is gone from here on, so after a failed load the object is empty and does not
  // fall back to its former picture.
  setImage(nullptr);
  auto f = GP(GdipLoadImageFromStream);
  IStream* stream = f ? comStreamOf(in) : nullptr;
  if (!stream) return false;
  void* image = nullptr;
  if (f(stream, &image) == 0) m_native = image;
  // This gives back only the reference from comStreamOf(). The library may hold its own and go on
  // reading while the image exists, so the istream must outlive the image, not just this call.
  stream->Release();
  return m_native != nullptr;
}

void QLGpImage::getSize(uint32_t& width, uint32_t& height) const {
  width = height = 0;
  if (!m_native) return;
  if (auto f = GP(GdipGetImageWidth)) f(m_native, &width);
  if (auto f = GP(GdipGetImageHeight)) f(m_native, &height);
}

bool QLGpImage::getThumbnail(int width, int height) {
  void* thumb = nullptr;
  auto f = GP(GdipGetImageThumbnail);
  if (!m_native || !f || f(m_native, uint32_t(width), uint32_t(height), &thumb, nullptr, nullptr) != 0 || !thumb)
    return false;
  // The thumbnail takes the place of the image, which is disposed of here. On the failure path
  // above, the full image stays as it was.
  setImage(thumb);
  return true;
}

int QLGpImage::getPixelFormatBits() const {
  int format = 0;
  auto f = GP(GdipGetImagePixelFormat);
  if (!m_native || !f || f(m_native, &format) != 0) return 0;
  // A pixel format carries its bits per pixel in its second byte: 0x00021808 gives 0x18, that is
  // 24. The result is 0 when the format cannot be read.
  return (format >> 8) & 0xFF;
}

// Finds the encoder, reduces m_parameters to what it accepts and lays them out as the block the
// save functions expect. clsidOut points into g_encoders, so it must be used before the table is
// unbound.
bool QLGpImage::prepare(const char* mimeType, const void*& clsidOut, std::vector<uint8_t>& params) {
  // The depth is added for every format; filter() takes it out again where the encoder does not
  // list it.
  m_parameters.addColorDepth(getPixelFormatBits());
  const int encoder = QLGpFunctionTable::instance().findEncoder(UnicodeString(mimeType));
  if (!m_native || encoder < 0) return false;
  const GUID& clsid = g_encoders[encoder].Clsid;
  clsidOut = &clsid;
  // The encoder's own list of parameters.
  std::vector<GpEncoderParameter> supported;
  uint32_t size = 0;
  auto listSize = GP(GdipGetEncoderParameterListSize);
  auto list = GP(GdipGetEncoderParameterList);
  if (listSize && list && listSize(m_native, &clsid, &size) == 0 && size >= sizeof(uint64_t)) {
    // Words of eight bytes give the library's records the alignment they need, and the size is
    // rounded up: 100 bytes take 13 words.
    std::vector<uint64_t> buffer((size + 7) / 8);
    if (list(m_native, &clsid, size, buffer.data()) == 0) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.data());
      uint32_t count = 0;
      std::memcpy(&count, bytes, sizeof count);
      const size_t first = sizeof(void*);  // the count, padded
      // Both limits are checked, so a count larger than the reported size allows does not lead to
      // a read past the buffer.
      for (uint32_t i = 0; i < count && first + (i + 1) * sizeof(EncoderParameter) <= size; ++i) {
        EncoderParameter p;
        std::memcpy(&p, bytes + first + i * sizeof(EncoderParameter), sizeof p);
        for (auto k : {GpEncoderParameter::Quality, GpEncoderParameter::ColorDepth, GpEncoderParameter::Compression,
                       GpEncoderParameter::SaveFlag})
          if (std::memcmp(&p.Guid, &guidOf(k), sizeof(GUID)) == 0) supported.push_back(k);
      }
    }
  }
  // If the encoder's list could not be had, supported is empty, every parameter is dropped and the
  // save goes ahead with null parameters.
  m_parameters.filter(supported);
  // The count, padded, the parameters, then their values.
  const size_t n = m_parameters.values().size();
  // With 8-byte pointers a record takes 32 bytes. Two parameters then give head = 8 + 2 x 32 = 72,
  // their values lie at 72 and 76, and the block is 80 bytes long.
  const size_t head = sizeof(void*) + n * sizeof(EncoderParameter);
  params.assign(n ? head + n * sizeof(uint32_t) : 0, 0);
  if (n) {
    const uint32_t count = static_cast<uint32_t>(n);
    std::memcpy(params.data(), &count, sizeof count);
    for (size_t i = 0; i < n; ++i) {
      // The records hold the addresses of values inside this same vector. After this loop params
      // must not be resized, and a copy of it would still point into the original.
      auto* value = params.data() + head + i * sizeof(uint32_t);
      std::memcpy(value, &m_parameters.values()[i].value, sizeof(uint32_t));
      const EncoderParameter p{guidOf(m_parameters.values()[i].parameter), 1, 4, value};
      std::memcpy(params.data() + sizeof(void*) + i * sizeof p, &p, sizeof p);
    }
  }
  return true;
}

bool QLGpImage::save(const UnicodeString& file, const char* mimeType) {
  const void* clsid = nullptr;
  std::vector<uint8_t> params;
  if (!prepare(mimeType, clsid, params)) return false;
  auto f = GP(GdipSaveImageToFile);
  // getTerminatedBuffer() may have to change the string to append its terminator, so it works on a
  // copy of the const argument.
  UnicodeString name(file);
  return f && f(m_native, name.getTerminatedBuffer(), clsid, params.empty() ? nullptr : params.data()) == 0;
}

bool QLGpImage::save(IStream*& stream, const char* mimeType) {
  const void* clsid = nullptr;
  std::vector<uint8_t> params;
  if (!prepare(mimeType, clsid, params)) return false;
  auto f = GP(GdipSaveImageToStream);
  if (!f) return false;
  // A null stream is created here and handed to the caller, who must release it, also if the save
  // fails later on. The argument 1 ties the memory to the stream, so it is freed with the last
  // reference.
  if (!stream && (CreateStreamOnHGlobal(nullptr, 1, &stream) != S_OK || !stream)) return false;
  // Room for the image made once; what the encoder did not fill is cut off
  // again, so the stream holds the image alone.
  uint64_t start = 0;
  // The image goes in at the current position, not at the beginning, so data already written
  // before it is kept.
  if (stream->Seek(0, STREAM_SEEK_CUR, &start) != S_OK) return false;
  uint32_t w = 0, h = 0;
  if (auto gw = GP(GdipGetImageWidth)) gw(m_native, &w);
  if (auto gh = GP(GdipGetImageHeight)) gh(m_native, &h);
  const int bits = getPixelFormatBits();
  // One to three bytes a pixel: 100 x 50 pixels of 24 bits reserve 15000 bytes, 1-bit images count
  // as 8 bits, 32-bit ones as 24, and an unknown format as one byte. The product is formed in 64
  // bits so that large images do not overflow. It is only a reservation, so the result of
  // SetSize() is not checked.
  const uint64_t estimate = uint64_t(w) * h * (bits == 0 ? 1 : std::clamp(bits, 8, 24) / 8);
  stream->SetSize(start + estimate);
  if (f(m_native, stream, clsid, params.empty() ? nullptr : params.data()) != 0) {
    // Takes back the reservation and whatever the encoder wrote before it failed.
    stream->SetSize(start);
    return false;
  }
  uint64_t end = 0;
  if (stream->Seek(0, STREAM_SEEK_CUR, &end) != S_OK) return false;
  // The position after the save marks the end of the image. If the encoder wrote more than the
  // estimate, the stream has already grown by itself and there is nothing to cut.
  if (end < start + estimate) stream->SetSize(end);
  return true;
}

bool QLGpImage::saveJPEG(IStream*& stream, int quality) {
  // Each of the save methods starts from a new parameter list. prepare() adds to the list and
  // filters it in place, so settings from an earlier save would otherwise leak into this one.
  m_parameters = QLGpEncoderParameters();
  m_parameters.add(GpEncoderParameter::Quality, static_cast<uint32_t>(quality));
  return save(stream, "image/jpeg");
}

bool QLGpImage::savePNG(IStream*& stream) {
  m_parameters = QLGpEncoderParameters();
  return save(stream, "image/png");
}

bool QLGpImage::saveBMP(IStream*& stream) {
  m_parameters = QLGpEncoderParameters();
  return save(stream, "image/bmp");
}

bool QLGpImage::saveTIFF(IStream*& stream, const UnicodeString& compression) {
  m_parameters = QLGpEncoderParameters();
  m_parameters.addCompression(compression);
  return save(stream, "image/tiff");
}

bool QLGpImage::saveTIFFFirstPage(IStream*& stream, const UnicodeString& compression) {
  m_parameters = QLGpEncoderParameters();
  // The flag opens a file of several pages. The order is this call, then saveAddPage() on the same
  // image for every further page, then saveFlush() on it to finish; the image must stay loaded in
  // between.
  m_parameters.add(GpEncoderParameter::SaveFlag, 18);
  m_parameters.addCompression(compression);
  return save(stream, "image/tiff");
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
  // The colour depth is that of this image, which holds the open file, not that of the page being
  // added. The parameters do not pass through prepare() here, so they are not filtered against the
  // encoder's list.
  m_parameters.addColorDepth(getPixelFormatBits());
  auto f = GP(GdipSaveAddImage);
  if (!f || !m_native || !other || !other->m_native) return false;
  std::vector<uint32_t> values;
  for (const GpEncoderValue& v : m_parameters.values()) values.push_back(v.value);
  // The compiler pads the count up to the alignment of the records, which gives the same layout
  // that prepare() builds by hand.
  struct {
    uint32_t count;
    EncoderParameter p[4];
  } params{};
  // The limit keeps the loop within p. values is complete before its addresses are taken; adding
  // to it afterwards could move them.
  params.count = static_cast<uint32_t>(std::min<size_t>(values.size(), 4));
  for (uint32_t i = 0; i < params.count; ++i)
    params.p[i] = EncoderParameter{guidOf(m_parameters.values()[i].parameter), 1, 4, &values[i]};
  return f(m_native, other->m_native, &params) == 0;
}

bool QLGpImage::saveFlush() {
  auto f = GP(GdipSaveAdd);
  if (!f || !m_native) return false;
  // The record holds the address of this variable, which is enough because it lives until the call
  // has returned.
  uint32_t flush = 20;
  struct {
    uint32_t count;
    EncoderParameter p[1];
  } params{1, {{kSaveFlag, 1, 4, &flush}}};
  return f(m_native, &params) == 0;
}

QLGpBitmap::QLGpBitmap(HBITMAP bitmap, HPALETTE palette) {
  if (auto f = GP(GdipCreateBitmapFromHBITMAP))
    if (f(bitmap, palette, &m_native) != 0) m_native = nullptr;
}

QLGpBitmap::QLGpBitmap(std::istream& in, bool) {
  auto f = GP(GdipCreateBitmapFromStream);
  IStream* stream = f ? comStreamOf(in) : nullptr;
  if (!stream) return;
  if (f(stream, &m_native) != 0) m_native = nullptr;
  // As in QLGpImage::load(), the library may keep reading from the source, so in must outlive the
  // bitmap.
  stream->Release();
}

void QLGpBitmap::setResolution(int dpi) {
  if (auto f = GP(GdipBitmapSetResolution); f && m_native)
    f(m_native, float(dpi), float(dpi));
}

HBITMAP QLGpBitmap::getHBITMAP(uint32_t background) const {
  HBITMAP out = nullptr;
  auto f = GP(GdipCreateHBITMAPFromBitmap);
  // background is taken as 0xRRGGBB, not as a COLORREF, and made fully opaque: 0xFF0000 becomes
  // 0xFFFF0000, which is red. The bitmap returned belongs to the caller, who must delete it.
  if (!f || !m_native || f(m_native, &out, 0xFF000000u | (background & 0xFFFFFF)) != 0) return nullptr;
  return out;
}

// ------------------------------------------------------------------ drawing

void QLGpGraphics::setWorldTransform(const QLGpMatrix& matrix) {
  // The elements of a foreign matrix are not read back, so the transform counts as unknown and the
  // next call with six numbers is sent without a comparison.
  m_worldKnown = false;
  auto f = GP(GdipSetWorldTransform);
  if (!f || !m_native || !matrix.getNative()) return;
  QLGpDCGuard guard(m_hdc);
  f(m_native, matrix.getNative());
}

void QLGpGraphics::setWorldTransform(float a, float b, float c, float d, float e, float f) {
  const float m[6] = {a, b, c, d, e, f};
  // The same transform again costs nothing. The comparison is by bytes, so 0.0 and -0.0 count as
  // different, which merely causes one more call.
  if (m_worldKnown && std::memcmp(m, m_world, sizeof m) == 0) return;
  m_worldKnown = false;
  auto set = GP(GdipSetWorldTransform);
  if (!set || !m_native) return;
  void* matrix = m_worldMatrix;
  if (!matrix) {
    auto create = GP(GdipCreateMatrix2);
    if (!create || create(a, b, c, d, e, f, &matrix) != 0 || !matrix) return;
    // Stored at once, so that the destructor deletes the matrix even if setting it fails below.
    // Later calls only change its elements.
    m_worldMatrix = matrix;
  } else if (auto elements = GP(GdipSetMatrixElements); !elements || elements(matrix, a, b, c, d, e, f) != 0) {
    return;
  }
  std::optional<QLGpDCGuard> guard;
  guardRecorded(guard, m_hdc);
  // If the library refuses, m_worldKnown stays false and the same numbers will be tried again next
  // time.
  if (set(m_native, matrix) != 0) return;
  std::memcpy(m_world, m, sizeof m);
  m_worldKnown = true;
}

void QLGpGraphics::drawString(const UnicodeString& text, int start, int count, const QLGpFont* font, float x,
                              float y, const QLGpStringFormat* format, const QLGpBrush* brush) {
  auto f = GP(GdipDrawString);
  if (!f || !m_native || start < 0 || start > text.length()) return;
  // A negative count means up to the end, and one too large is cut: with 10 characters, start 4
  // and count 20, 6 are drawn. Comparing with length - start avoids the overflow that start +
  // count could have.
  if (count < 0 || count > text.length() - start) count = text.length() - start;
  // A rectangle without width and height gives only the origin, so the text is neither wrapped nor
  // cut to a box.
  const float rect[4] = {x, y, 0, 0};
  QLGpDCGuard guard(m_hdc);
  f(m_native, reinterpret_cast<const char16_t*>(text.getBuffer()) + start, count, font ? font->getNative() : nullptr,
    rect, format ? format->getNative() : nullptr, brush ? brush->getNative() : nullptr);
}

bool QLGpGraphics::drawPath(const QLGpPen* pen, const QLGpPath* path) {
  auto f = GP(GdipDrawPath);
  if (!f || !m_native || !pen || !path) return true;
  QLGpDCGuard guard(m_hdc);
  // False means solely that the library reported a value overflow. Other errors, and a missing
  // pen, path or handle, count as true, so a caller must not read true as proof that something was
  // drawn.
  return f(m_native, pen->getNative(), path->getNative()) != gdiplus::ValueOverflow;
}

void QLGpGraphics::fillPath(const QLGpBrush* brush, const QLGpPath* path) {
  auto f = GP(GdipFillPath);
  if (!f || !m_native || !brush || !path) return;
  // A fill reads the context's clip and surface, both in device units, and nothing mapped.
  std::optional<QLGpDCGuard> guard;
  guardRecorded(guard, m_hdc);
  f(m_native, brush->getNative(), path->getNative());
}

void QLGpGraphics::setClipRect(float x, float y, float width, float height, int rgnMode) {
  auto f = GP(GdipSetClipRect);
  if (!f || !m_native) return;
  QLGpDCGuard guard(m_hdc);
  f(m_native, x, y, width, height, combineMode(rgnMode));
  // Raised whatever the mode and the result were, so the flag errs on the side of a clip. It goes
  // down again only when restore() returns to a state saved without one.
  m_clipped = true;
}

void QLGpGraphics::setClipPath(const QLGpPath* path, int rgnMode) {
  auto f = GP(GdipSetClipPath);
  if (!f || !m_native || !path) return;
  QLGpDCGuard guard(m_hdc);
  f(m_native, path->getNative(), combineMode(rgnMode));
  m_clipped = true;
}

void QLGpGraphics::drawImage(const QLGpImage* image, float x, float y, float width, float height) {
  auto f = GP(GdipDrawImageRect);
  if (!f || !m_native || !image) return;
  QLGpDCGuard guard(m_hdc);
  f(m_native, image->getNative(), x, y, width, height);
}

void QLGpGraphics::drawImage(const QLGpImage* image, float x, float y, float width, float height, float opacity) {
  if (opacity == 1) {
    drawImage(image, x, y, width, height);
    return;
  }
  auto create = GP(GdipCreateImageAttributes);
  auto setMatrix = GP(GdipSetImageAttributesColorMatrix);
  auto dispose = GP(GdipDisposeImageAttributes);
  auto width_ = GP(GdipGetImageWidth);
  auto height_ = GP(GdipGetImageHeight);
  auto draw = GP(GdipDrawImageRectRect);
  if (!create || !setMatrix || !dispose || !width_ || !height_ || !draw || !m_native || !image || !image->getNative())
    return;
  void* attributes = nullptr;
  if (create(&attributes) != 0 || !attributes) return;
  // A 5 x 5 colour matrix, row by row. Steps of 6 set the diagonal 0, 6, 12, 18, 24 to one, which
  // changes nothing; element 18, the fourth on the diagonal, scales alpha, so the colours stay and
  // only the transparency follows opacity.
  float m[25] = {};
  for (int i = 0; i < 5; ++i) m[i * 6] = 1;
  m[18] = opacity;
  setMatrix(attributes, 0, 1, m, nullptr, 0);
  uint32_t w = 0, h = 0;
  width_(image->getNative(), &w);
  height_(image->getNative(), &h);
  {
    // The guard has a block of its own, so the context's mapping is back before the attributes are
    // disposed of.
    QLGpDCGuard guard(m_hdc);
    draw(m_native, image->getNative(), x, y, width, height, 0, 0, float(w), float(h), 2, attributes, nullptr, nullptr);
  }
  dispose(attributes);
}

bool QLGpGraphics::isVisible(const QXCommonNS::QXRectT<float>& r) const {
  auto f = GP(GdipIsVisibleRect);
  if (!f || !m_native) return false;
  BOOL v = 0;
  QLGpDCGuard guard(m_hdc);
  // The library takes width and height, the rectangle has edges, hence the differences. A failed
  // call counts as not visible.
  return f(m_native, r.left, r.top, r.right - r.left, r.bottom - r.top, &v) == 0 && v;
}

void QLGpGraphics::setPageUnit(int unit) {
  auto f = GP(GdipSetPageUnit);
  // Only a unit the library accepted is remembered. After a failure the field is 0, which
  // plainSmoothedPixels() does not accept; setPageScale() and setSmoothingMode() follow the same
  // rule.
  m_pageUnit = f && m_native && f(m_native, unit) == 0 ? unit : 0;
}

void QLGpGraphics::setPageScale(float scale) {
  auto f = GP(GdipSetPageScale);
  m_pageScale = f && m_native && f(m_native, scale) == 0 ? scale : 0;
}

int QLGpGraphics::getPageUnit() const {
  // The value is read from the library and not from m_pageUnit. Without a graphics object the
  // answer is 2, and getPageScale() likewise answers 1.
  int unit = 2;
  if (auto f = GP(GdipGetPageUnit); f && m_native) f(m_native, &unit);
  return unit;
}

float QLGpGraphics::getPageScale() const {
  float scale = 1;
  if (auto f = GP(GdipGetPageScale); f && m_native) f(m_native, &scale);
  return scale;
}

void QLGpGraphics::setSmoothingMode(int mode) {
  auto f = GP(GdipSetSmoothingMode);
  m_smoothing = f && m_native && f(m_native, mode) == 0 ? mode : 0;
}

void QLGpGraphics::setPixelOffsetMode(int mode) {
  if (auto f = GP(GdipSetPixelOffsetMode); f && m_native) f(m_native, mode);
}

void QLGpGraphics::setInterpolationMode(int mode) {
  if (auto f = GP(GdipSetInterpolationMode); f && m_native) f(m_native, mode);
}

void QLGpGraphics::setTextRenderingHint(int hint) {
  if (auto f = GP(GdipSetTextRenderingHint); f && m_native) f(m_native, hint);
}

QLGpMatrix::QLGpMatrix(float a, float b, float c, float d, float e, float f) {
  if (auto g = GP(GdipCreateMatrix2))
    if (g(a, b, c, d, e, f, &m_native) != 0) m_native = nullptr;
}

QLGpMatrix::~QLGpMatrix() {
  if (auto f = GP(GdipDeleteMatrix); f && m_native) f(m_native);
}

// ------------------------------------------------------------------ paths

QLGpPath::QLGpPath(float x1, float y1, float x2, float y2, int fillMode) {
  auto create = GP(GdipCreatePath);
  auto add = GP(GdipAddPathRectangle);
  // The fill mode arrives in GDI's numbering, where WINDING is 2, and goes on in the library's,
  // where winding is 1 and alternate 0. Any value but 2 counts as alternate.
  if (!create || !add || create(fillMode == 2 ? 1 : 0, &m_native) != 0) {
    m_native = nullptr;
    return;
  }
  // The corners may come in any order: x1 = 10 and x2 = 4 give a left edge of 4 and a width of 6,
  // where a plain difference would be negative.
  const float l = std::min(x1, x2), t = std::min(y1, y2);
  add(m_native, l, t, std::max(x1, x2) - l, std::max(y1, y2) - t);
  m_bounds = {l, t, std::max(x1, x2), std::max(y1, y2)};
}

QLGpPath::QLGpPath(const RECT& r, int fillMode)
    : QLGpPath(float(r.left), float(r.top), float(r.right), float(r.bottom), fillMode) {}

QLGpPath::QLGpPath(const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count, int fillMode) {
  create(points, kinds, count, fillMode);
}

// Kinds are the library's: 0 starts a figure, 1 is a line, 3 a curve, and 0x80 closes the figure.
// Starts at the end with no segment after them draw nothing and are dropped first, so they do not
// widen m_bounds either.
void QLGpPath::create(const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count,
                      int fillMode) {
  while (count > 0 && (kinds[count - 1] & 0x7F) == 0) --count;
  if (count <= 0 || !points || !kinds) return;
  auto f = GP(GdipCreatePath2);
  static_assert(sizeof(QXCommonNS::QXPointT<float>) == 2 * sizeof(float), "points are two floats");
  if (!f || f(reinterpret_cast<const float*>(points), kinds, count, fillMode == 2 ? 1 : 0, &m_native) != 0)
    m_native = nullptr;
  // The box covers all points, the control points of curves included, so it can be larger than the
  // curve itself but not smaller.
  float l = points[0].x, t = points[0].y, r = l, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, points[i].x), r = std::max(r, points[i].x);
    t = std::min(t, points[i].y), b = std::max(b, points[i].y);
  }
  m_bounds = {l, t, r, b};
}

QLGpPath::QLGpPath(HDC hdc, bool closeExplicitly) {
  // The first call only asks for the number of points; it gives -1 if the context has no finished
  // path and 0 for an empty one. Both leave this object without a native path.
  const int n = GetPath(hdc, nullptr, nullptr, 0);
  if (n <= 0) return;
  std::vector<POINT> pts(static_cast<size_t>(n));
  std::vector<BYTE> types(static_cast<size_t>(n));
  if (GetPath(hdc, pts.data(), types.data(), n) != n) return;
  std::vector<QXCommonNS::QXPointT<float>> p;
  std::vector<unsigned char> k;
  // One place more than needed now, since createStroke() may append a closing point.
  p.reserve(pts.size() + 1);
  k.reserve(pts.size() + 1);
  for (size_t i = 0; i < pts.size(); ++i) {
    const BYTE t = types[i] & ~PT_CLOSEFIGURE;
    p.push_back({float(pts[i].x), float(pts[i].y)});
    // The close flag was taken off before the comparison and comes back as 0x80: a PT_LINETO with
    // PT_CLOSEFIGURE turns into 0x81.
    k.push_back(t == PT_LINETO ? 1 : t == PT_BEZIERTO ? 3 : 0);
    if (types[i] & PT_CLOSEFIGURE) k.back() |= 0x80;
  }
  createStroke(hdc, std::move(p), std::move(k), closeExplicitly);
}

QLGpPath::QLGpPath(HDC hdc, const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count,
                   bool closeExplicitly) {
  if (!points || !kinds || count <= 0) return;
  createStroke(hdc, std::vector<QXCommonNS::QXPointT<float>>(points, points + count),
               std::vector<unsigned char>(kinds, kinds + count), closeExplicitly);
}

void QLGpPath::createStroke(HDC hdc, std::vector<QXCommonNS::QXPointT<float>> p, std::vector<unsigned char> k,
                            bool closeExplicitly) {
  // A segment after a closed figure starts the next one at that figure's start, as the context does.
  size_t figure = 0;
  for (size_t i = 1; i < k.size(); ++i)
    if ((k[i] & 0x7F) != 0 && (k[i - 1] & 0x80)) {
      std::vector<QXCommonNS::QXPointT<float>> q;
      std::vector<unsigned char> t;
      q.reserve(p.size() + 16), t.reserve(k.size() + 16);
      // Once one such place is found, this single pass rebuilds the whole path. Points A, B, C, D
      // of kinds 0, 1, 0x81, 1 become A, B, C, A, D of kinds 0, 1, 0x81, 0, 1. figure is an index
      // into the new list q here.
      for (size_t j = 0; j < k.size(); ++j) {
        if ((k[j] & 0x7F) == 0) figure = q.size();
        else if (j > 0 && (k[j - 1] & 0x80)) {
          // Taken by value, because push_back() with a reference into q itself would be easy to
          // break when the vector grows.
          const QXCommonNS::QXPointT<float> start = q[figure];
          figure = q.size();
          q.push_back(start), t.push_back(0);
        }
        q.push_back(p[j]), t.push_back(k[j]);
      }
      p.swap(q), k.swap(t);
      break;
    }
  size_t count = k.size();
  while (count > 0 && (k[count - 1] & 0x7F) == 0) --count;
  if (count == 0) return;
  // create() trims in the same way, but the steps below look at the last point and need it to be
  // the end of a real segment.
  p.resize(count);
  k.resize(count);
  figure = 0;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char t = k[i] & 0x7F;
    if (t == 0) figure = i;
    // A lone zero-length segment becomes a logical unit long, so that it shows as a dot.
    if (t == 1 && i > 0 && k[i - 1] == 0 && p[i - 1] == p[i] && (i + 1 == count || (k[i + 1] & 0x7F) == 0)) {
      QXCommonNS::QXPointT<float>& q = p[i];
      // The end moves one unit towards the start of the next figure, x before y; without one,
      // sideways towards the end of the figure before, else up. A dot at (5, 5) ends at (6, 5) if
      // the next figure starts at (9, 5), and at (5, 4) if it stands alone.
      if (i + 1 < count && p[i + 1] != q) {
        const QXCommonNS::QXPointT<float> nx = p[i + 1];
        if (nx.x > q.x) ++q.x;
        else if (nx.x < q.x) --q.x;
        else if (nx.y > q.y) ++q.y;
        else --q.y;
      } else if (i >= 2 && p[i - 2].x < q.x) {
        --q.x;
      } else if (i >= 2 && p[i - 2].x > q.x) {
        ++q.x;
      } else {
        --q.y;
      }
    }
  }
  if (closeExplicitly && (k.back() & 0x80)) {
    // The close flag of the last figure is replaced by a line back to its start, so the pen ends
    // there with its caps instead of a join. Kinds 0, 1, 0x81 become 0, 1, 1, 1; if the last point
    // already is the start, no line is added. Earlier figures keep their flags.
    k.back() &= 0x7F;
    if (p.back() != p[figure]) {
      p.push_back(p[figure]);
      k.push_back(1);
    }
  }
  create(p.data(), k.data(), int(p.size()), GetPolyFillMode(hdc) == WINDING ? 2 : 1);
  if (WindowFromDC(hdc)) {
    // The right and bottom edges of a RECT do not belong to it. The added 1 keeps the outermost
    // points inside, and a purely horizontal or vertical line does not end up as an empty box.
    const RECT box{LONG(m_bounds.left), LONG(m_bounds.top), LONG(m_bounds.right) + 1, LONG(m_bounds.bottom) + 1};
    m_visible = RectVisible(hdc, &box) != 0;
  }
}

QLGpPath::~QLGpPath() {
  if (auto f = GP(GdipDeletePath); f && m_native) f(m_native);
}

// ------------------------------------------------------------------ pens, brushes, formats, fonts

void QLGpPen::setWidth(float width) {
  if (auto f = GP(GdipSetPenWidth); f && m_native) f(m_native, width);
}

void QLGpPen::setLineCap(int startCap, int endCap, int dashCap) {
  if (auto f = GP(GdipSetPenLineCap197819); f && m_native)
    f(m_native, startCap, endCap, dashCap);
}

void QLGpPen::setLineJoin(int join) {
  if (auto f = GP(GdipSetPenLineJoin); f && m_native) f(m_native, join);
}

void QLGpPen::setMiterLimit(float limit) {
  if (auto f = GP(GdipSetPenMiterLimit); f && m_native) f(m_native, limit);
}

QLGpLineBrush::QLGpLineBrush(float x1, float y1, float x2, float y2, COLORREF c1, COLORREF c2, float opacity1,
                             float opacity2) {
  const float p1[2] = {x1, y1}, p2[2] = {x2, y2};
  if (auto f = GP(GdipCreateLineBrush))
    if (f(p1, p2, gpColorValue(opacity1, c1), gpColorValue(opacity2, c2), 1, &m_native) != 0) m_native = nullptr;
}

QLGpStringFormat::QLGpStringFormat(int flags, int language) {
  if (auto f = GP(GdipCreateStringFormat))
    if (f(flags, uint16_t(language), &m_native) != 0) m_native = nullptr;
}

QLGpStringFormat::~QLGpStringFormat() {
  if (auto f = GP(GdipDeleteStringFormat); f && m_native) f(m_native);
}

void QLGpStringFormat::setFormatFlags(int flags) {
  if (auto f = GP(GdipSetStringFormatFlags); f && m_native) f(m_native, flags);
}

void QLGpStringFormat::setAlign(int align) {
  if (auto f = GP(GdipSetStringFormatAlign); f && m_native) f(m_native, align);
}

void QLGpStringFormat::setLineAlign(int align) {
  if (auto f = GP(GdipSetStringFormatLineAlign); f && m_native) f(m_native, align);
}

QLGpFont::QLGpFont(HDC hdc, float emSize) { createFont(hdc, emSize); }

QLGpFont::~QLGpFont() { release(); }

void QLGpFont::release() {
  // The family is held only if createFont() had to fetch it, so each handle is checked by itself.
  // Both are set to null afterwards, which allows a new font to be made or the destructor to run
  // next.
  if (auto f = GP(GdipDeleteFont); f && m_native) f(m_native);
  if (auto f = GP(GdipDeleteFontFamily); f && m_family) f(m_family);
  m_native = m_family = nullptr;
}

// 92 is the sum of the fields, 5 x 4 + 8 + 64, so the record has no padding and the memcmp in
// createFont() compares nothing but real values.
static_assert(sizeof(LOGFONTW) == 92, "the font record kept by QLGpFont");

void QLGpFont::createFont(HDC hdc, float emSize) {
  HFONT h = reinterpret_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
  LOGFONTW lf{};
  const bool read = h && GetObjectW(reinterpret_cast<HGDIOBJ>(h), sizeof lf, &lf) == sizeof lf;
  // A handle freed and made again for another font is not the same font: its record differs.
  if (h && h == m_madeFrom && read && std::memcmp(&lf, &m_madeFromRecord, sizeof lf) == 0) return;
  release();
  m_madeFrom = h;
  std::memcpy(&m_madeFromRecord, &lf, sizeof lf);
  auto fromLogfont = GP(GdipCreateFontFromLogfontA);
  if (!fromLogfont || !read) return;
  // The face name as the library's narrow record holds it: UTF-8.
  gdiplus::LOGFONTA a{};
  a.lfHeight = lf.lfHeight, a.lfWidth = lf.lfWidth, a.lfEscapement = lf.lfEscapement;
  a.lfOrientation = lf.lfOrientation, a.lfWeight = lf.lfWeight, a.lfItalic = lf.lfItalic;
  a.lfUnderline = lf.lfUnderline, a.lfStrikeOut = lf.lfStrikeOut, a.lfCharSet = lf.lfCharSet;
  a.lfOutPrecision = lf.lfOutPrecision, a.lfClipPrecision = lf.lfClipPrecision, a.lfQuality = lf.lfQuality;
  a.lfPitchAndFamily = lf.lfPitchAndFamily;
  std::string face;
  UnicodeString(reinterpret_cast<const UChar*>(lf.lfFaceName)).toUTF8String(face);
  // The record starts out zeroed and one byte is left alone, so the name stays terminated even
  // when it is cut.
  std::strncpy(a.lfFaceName, face.c_str(), sizeof a.lfFaceName - 1);
  if (fromLogfont(hdc, &a, &m_native) != 0) m_native = nullptr;
  // With a size given, the font is made again at that size from the family and style of the first
  // one. If any step fails, the font from the context's record stays in use.
  if (m_native && emSize > 0) {
    auto style = GP(GdipGetFontStyle);
    auto family = GP(GdipGetFamily);
    auto create = GP(GdipCreateFont);
    int st = 0;
    if (style && family && create && style(m_native, &st) == 0 && family(m_native, &m_family) == 0) {
      // The lowest style bit is the bold one and is cleared for weights up to 500: a style of 3
      // becomes 2 at weight 400 and stays 3 at 700.
      if (lf.lfWeight <= 500) st &= ~1;
      void* font = nullptr;
      if (create(m_family, emSize, st, 0, &font) == 0 && font) {
        // The first font is deleted only once its replacement exists.
        if (auto del = GP(GdipDeleteFont)) del(m_native);
        m_native = font;
      }
    }
  }
  m_emSize = emSize;
}

// ------------------------------------------------------------------ metafiles

bool QLGpMetafile::create(HENHMETAFILE__* emf) {
  void* native = nullptr;
  auto f = GP(GdipCreateMetafileFromEmf);
  // The 0 tells the library not to delete the metafile handle with its own object, so emf stays
  // with the caller. An image already held is replaced only after success.
  if (!f || !emf || f(emf, 0, &native) != 0 || !native) return false;
  setImage(native);
  return true;
}

}  // namespace QelGdiCtl
