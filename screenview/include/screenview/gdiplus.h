// The anti-aliasing graphics library, loaded at run time: a loader the host
// creates, one process-wide table of its flat functions bound by name, and
// small wrappers over its handles. Where the library cannot be loaded the
// table stays unbound, no wrapper gets a handle, and every operation on a
// null handle does nothing: the devices draw with GDI and encode through the
// graphic service.
#pragma once
#include <atomic>
#include <cstdint>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxobject.h"
#include "gdi/gdi_types.h"
#include "win32/module.h"

#define SCREENVIEW_API __attribute__((visibility("default")))

namespace QelGdiCtl {

using icu::UnicodeString;

// The 32-bit ARGB value of an opacity and a COLORREF: alpha = opacity x 255
// truncated and clamped to 0..255, then red, green and blue.
SCREENVIEW_API uint32_t gpColorValue(float opacity, COLORREF color);

class SCREENVIEW_API GdiPlusDllLoader : public QXCommonNS::QXRCObject {
public:
  static constexpr unsigned int kTypeID = 0x508EE949u;
  static constexpr unsigned int kObjectBaseID = 0xD18D040Au;
  static constexpr unsigned int kRCObjectID = 0xDF537371u;
  // Loads and starts the library for the process.
  GdiPlusDllLoader();
  GdiPlusDllLoader(const GdiPlusDllLoader&) = delete;
  GdiPlusDllLoader& operator=(const GdiPlusDllLoader&) = delete;
  ~GdiPlusDllLoader() override;
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override {
    return id == kTypeID || id == kObjectBaseID || id == kRCObjectID || QXRCObject::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"GdiPlusDllLoader"); }
  bool isStarted() const { return m_module != nullptr; }

private:
  HMODULE m_module = nullptr;
  uintptr_t m_token = 0;
  uintptr_t m_notifyToken = 0;
  FARPROC m_shutdown = nullptr;
  FARPROC m_unhook = nullptr;
};

// The flat functions, bound all or none. One instance for the process, never
// destroyed, so late users at process exit still find it.
class SCREENVIEW_API QLGpFunctionTable {
public:
  static constexpr int kEntryCount = 121;
  static const char* const kEntryNames[kEntryCount];
  static QLGpFunctionTable& instance();
  // Binds once after each unbind; the answer is whether the table is bound.
  bool bind();
  void unbind();
  bool isBound() const { return m_module.load(std::memory_order_acquire) != nullptr; }
  bool wasTried() const { return m_tried.load(std::memory_order_acquire); }
  // The encoder for a MIME type (index into the encoder list), -1 when none.
  int findEncoder(const UnicodeString& mimeType) const;

private:
  QLGpFunctionTable() = default;
  std::atomic<bool> m_tried{false};
  std::atomic<HMODULE> m_module{nullptr};
  FARPROC m_entries[kEntryCount] = {};
  std::vector<UnicodeString> m_encoderMimeTypes;
  mutable std::mutex m_mutex;
};

// Encoder parameters: a GUID name with one 32-bit value each.
enum class GpEncoderParameter { Quality, ColorDepth, Compression, SaveFlag };
struct GpEncoderValue {
  GpEncoderParameter parameter;
  uint32_t value;
};
class SCREENVIEW_API QLGpEncoderParameters {
public:
  void add(GpEncoderParameter p, uint32_t value) { m_values.push_back({p, value}); }
  // The compression by its exact name: "lzw" 2, "ccitt3" 3, "ccitt4" 4, "rle" 5,
  // "none" 6; other names add nothing.
  void addCompression(const UnicodeString& name);
  // Colour depth 24 when the image has more bits a pixel.
  void addColorDepth(int imageBits) {
    if (imageBits > 24) add(GpEncoderParameter::ColorDepth, 24);
  }
  // Keeps the parameters the encoder lists.
  void filter(const std::vector<GpEncoderParameter>& supported);
  const std::vector<GpEncoderValue>& values() const { return m_values; }

private:
  std::vector<GpEncoderValue> m_values;
};

class SCREENVIEW_API QLGpGraphics {
public:
  explicit QLGpGraphics(HDC hdc);
  virtual ~QLGpGraphics();
  QLGpGraphics(const QLGpGraphics&) = delete;
  QLGpGraphics& operator=(const QLGpGraphics&) = delete;
  static bool isGdiplusAvailable();
  static void terminateGdiplus();
  void* getNative() const { return m_native; }
  void save();
  void restore();
  void flush();
  // The region mode of GDI as the library's combine mode.
  static int combineMode(int rgnMode);

private:
  void* m_native = nullptr;
  std::vector<uint32_t> m_states;
  HDC m_hdc;
};

class SCREENVIEW_API QLGpPen {
public:
  QLGpPen(float opacity, COLORREF color, float width);
  virtual ~QLGpPen();
  QLGpPen(const QLGpPen&) = delete;
  QLGpPen& operator=(const QLGpPen&) = delete;
  void* getNative() const { return m_native; }
  void setColor(float opacity, COLORREF color);
  void setUserStyle(uint32_t phase, const float* dashes, int count, float pixel);
  // The custom dash array and offset of setUserStyle for a pen of this width
  // and start cap (0 flat, 1 square, 2 round); empty: a solid pen.
  static std::vector<float> dashArray(uint32_t phase, const float* dashes, int count, float width, int startCap,
                                      float pixel, float* offset);

private:
  void* m_native = nullptr;
};

class SCREENVIEW_API QLGpBrush {
public:
  QLGpBrush() = default;
  virtual ~QLGpBrush();
  QLGpBrush(const QLGpBrush&) = delete;
  QLGpBrush& operator=(const QLGpBrush&) = delete;
  void* getNative() const { return m_native; }

protected:
  void* m_native = nullptr;
};

class SCREENVIEW_API QLGpSolidBrush : public QLGpBrush {
public:
  explicit QLGpSolidBrush(COLORREF color) : QLGpSolidBrush(1.0f, color) {}
  QLGpSolidBrush(float opacity, COLORREF color);
  void setColor(float opacity, COLORREF color);
  uint32_t getColorValue() const { return m_argb; }

private:
  uint32_t m_argb = 0;
};

class SCREENVIEW_API QLGpImage {
public:
  QLGpImage() = default;
  virtual ~QLGpImage();
  QLGpImage(const QLGpImage&) = delete;
  QLGpImage& operator=(const QLGpImage&) = delete;
  // True when the table is bound and has an encoder for the MIME type.
  static bool isDestinationType(const UnicodeString& mimeType);
  void* getNative() const { return m_native; }
  void setImage(void* native);
  bool getThumbnail(int width, int height);
  int getPixelFormatBits() const;
  bool saveJPEG(const UnicodeString& file, int quality);
  bool savePNG(const UnicodeString& file);
  bool saveBMP(const UnicodeString& file);
  bool saveTIFF(const UnicodeString& file, const UnicodeString& compression);
  bool saveTIFFFirstPage(const UnicodeString& file, const UnicodeString& compression);
  bool saveAddPage(QLGpImage* other, const UnicodeString& compression);
  bool saveFlush();
  // The parameters of the last save, before filtering.
  const QLGpEncoderParameters& lastParameters() const { return m_parameters; }

protected:
  bool save(const UnicodeString& file, const char* mimeType);
  void* m_native = nullptr;
  QLGpEncoderParameters m_parameters;
};

class SCREENVIEW_API QLGpBitmap : public QLGpImage {
public:
  QLGpBitmap() = default;
  QLGpBitmap(HBITMAP bitmap, HPALETTE palette);
  QLGpBitmap(std::istream& in, bool asDib);
  bool isValid() const { return m_native != nullptr; }
  void* detach() {
    void* n = m_native;
    m_native = nullptr;
    return n;
  }
  void dispose() { setImage(nullptr); }
  void setResolution(int dpi);
  HBITMAP getHBITMAP(uint32_t background) const;
};

}  // namespace QelGdiCtl
