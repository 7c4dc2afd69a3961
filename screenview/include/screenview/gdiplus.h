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
#include "corelib/qxgeom.h"
#include "gdi/gdi_types.h"
#include "win32/module.h"

class IStream;

#define SCREENVIEW_API __attribute__((visibility("default")))

struct HENHMETAFILE__;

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
  static constexpr int kEntryCount = 122;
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

class QLGpMatrix;
class QLGpPath;
class QLGpPen;
class QLGpBrush;
class QLGpFont;
class QLGpStringFormat;
class QLGpImage;

// A device context seen without its GDI mapping while the library works on it: given the
// identity mapping, and its own mapping back when the guard goes (gdi::enterDeviceUnits).
class SCREENVIEW_API QLGpDCGuard {
public:
  explicit QLGpDCGuard(HDC hdc);
  ~QLGpDCGuard();
  QLGpDCGuard(const QLGpDCGuard&) = delete;
  QLGpDCGuard& operator=(const QLGpDCGuard&) = delete;

private:
  HDC m_hdc;
  int m_saved;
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
  HDC getDC() const { return m_hdc; }
  void setWorldTransform(const QLGpMatrix& matrix);
  // The same from the matrix's elements; nothing to do when the last one set was the same.
  void setWorldTransform(float a, float b, float c, float d, float e, float f);
  void save();
  void restore();
  void flush();
  // A zero-size layout rectangle at (x, y); a negative count draws the rest of the text.
  void drawString(const UnicodeString& text, int start, int count, const QLGpFont* font, float x, float y,
                  const QLGpStringFormat* format, const QLGpBrush* brush);
  // False when the library refused the stroke as asking more of the renderer than it can draw
  // (a path of millions of segments across the page, or far too much work for the surface):
  // none of it was drawn.
  bool drawPath(const QLGpPen* pen, const QLGpPath* path);
  void fillPath(const QLGpBrush* brush, const QLGpPath* path);
  void setClipRect(float x, float y, float width, float height, int rgnMode);
  void setClipPath(const QLGpPath* path, int rgnMode);
  void drawImage(const QLGpImage* image, float x, float y, float width, float height);
  // With an opacity below 1 through an alpha colour matrix.
  void drawImage(const QLGpImage* image, float x, float y, float width, float height, float opacity);
  bool isVisible(const QXCommonNS::QXRectT<float>& rect) const;
  // Page unit (2 pixel, 5 document, 6 millimetre...) and scale; modes as the library numbers them.
  void setPageUnit(int unit);
  void setPageScale(float scale);
  int getPageUnit() const;
  float getPageScale() const;
  void setSmoothingMode(int mode);
  void setPixelOffsetMode(int mode);
  void setInterpolationMode(int mode);
  void setTextRenderingHint(int hint);
  // The region mode of GDI as the library's combine mode.
  static int combineMode(int rgnMode);
  // Whether the graphics fills smoothed, inside no clip of its own, in device pixels (page unit
  // pixel, scale 1), the world transform last set known: then `world` is that transform.
  bool plainSmoothedPixels(float (&world)[6]) const;

private:
  void* m_native = nullptr;
  // The saved states, each with the world transform known when it was saved.
  struct Saved {
    uint32_t state;
    float world[6];
    bool worldKnown;
    bool clipped;
    int smoothing, pageUnit;
    float pageScale;
  };
  std::vector<Saved> m_states;
  HDC m_hdc;
  // The elements last given to setWorldTransform, while the graphics still has them.
  float m_world[6] = {};
  bool m_worldKnown = false;
  // The matrix setWorldTransform hands over, made once and set again for each call.
  void* m_worldMatrix = nullptr;
  // Smoothed, unclipped, in pixels at scale 1, as far as the calls made say.
  int m_smoothing = 0, m_pageUnit = 0;
  float m_pageScale = 0;
  bool m_clipped = false;
};

class SCREENVIEW_API QLGpMatrix {
public:
  QLGpMatrix(float a, float b, float c, float d, float e, float f);
  virtual ~QLGpMatrix();
  QLGpMatrix(const QLGpMatrix&) = delete;
  QLGpMatrix& operator=(const QLGpMatrix&) = delete;
  void* getNative() const { return m_native; }

private:
  void* m_native = nullptr;
};

// Kinds of the path recorder's points, as the library takes them: 0 start, 1 line,
// 3 Bezier point, 0x80 closing the figure.
class SCREENVIEW_API QLGpPath {
public:
  // A rectangle (normalised) with the fill mode (2 winding, else alternate).
  QLGpPath(float x1, float y1, float x2, float y2, int fillMode);
  QLGpPath(const RECT& rect, int fillMode);
  // Points and kinds as they are: trailing starts dropped; no path when none remain.
  QLGpPath(const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count, int fillMode);
  // The DC's closed GDI path (integer logical points): lone zero-length segments made a
  // logical unit long, closing lines drawn out when closeExplicitly. Visible: RectVisible
  // of its box on a window context.
  QLGpPath(HDC hdc, bool closeExplicitly);
  // The same from points and kinds as the first form takes them (float logical units: a stroke
  // keeps the precision of its fill), with hdc's fill mode and visibility.
  QLGpPath(HDC hdc, const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count,
           bool closeExplicitly);
  virtual ~QLGpPath();
  QLGpPath(const QLGpPath&) = delete;
  QLGpPath& operator=(const QLGpPath&) = delete;
  void* getNative() const { return m_native; }
  bool isVisible() const { return m_visible; }
  void setVisible(bool v) { m_visible = v; }
  // The box of the points the path was made from.
  const QXCommonNS::QXRectT<float>& getBounds() const { return m_bounds; }

private:
  void create(const QXCommonNS::QXPointT<float>* points, const unsigned char* kinds, int count, int fillMode);
  void createStroke(HDC hdc, std::vector<QXCommonNS::QXPointT<float>> points, std::vector<unsigned char> kinds,
                    bool closeExplicitly);
  void* m_native = nullptr;
  bool m_visible = true;
  QXCommonNS::QXRectT<float> m_bounds;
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
  void setWidth(float width);
  // Caps and join as the library numbers them; the miter limit.
  void setLineCap(int startCap, int endCap, int dashCap);
  void setLineJoin(int join);
  void setMiterLimit(float limit);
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

class SCREENVIEW_API QLGpLineBrush : public QLGpBrush {
public:
  // From p1 to p2, flipped tiles beyond: colours with their opacities.
  QLGpLineBrush(float x1, float y1, float x2, float y2, COLORREF c1, COLORREF c2, float opacity1, float opacity2);
};

class SCREENVIEW_API QLGpStringFormat {
public:
  QLGpStringFormat(int flags, int language);
  virtual ~QLGpStringFormat();
  QLGpStringFormat(const QLGpStringFormat&) = delete;
  QLGpStringFormat& operator=(const QLGpStringFormat&) = delete;
  void* getNative() const { return m_native; }
  void setFormatFlags(int flags);
  void setAlign(int align);
  void setLineAlign(int align);

private:
  void* m_native = nullptr;
};

// The library's font of the DC's current GDI font at an em size (world units).
class SCREENVIEW_API QLGpFont {
public:
  QLGpFont(HDC hdc, float emSize);
  virtual ~QLGpFont();
  QLGpFont(const QLGpFont&) = delete;
  QLGpFont& operator=(const QLGpFont&) = delete;
  // Nothing changes while the DC's font is the one the font was made from.
  void createFont(HDC hdc, float emSize);
  void* getNative() const { return m_native; }
  float getEmSize() const { return m_emSize; }

private:
  void release();
  void* m_family = nullptr;
  void* m_native = nullptr;
  float m_emSize = 0;
  HFONT m_madeFrom = nullptr;
  unsigned char m_madeFromRecord[92] = {};  // its LOGFONTW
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
  // Decodes an image file from the stream (read from its start); false leaves no image.
  bool load(std::istream& in);
  // Pixel size; 0 x 0 without an image.
  void getSize(uint32_t& width, uint32_t& height) const;
  void* detach() {
    void* n = m_native;
    m_native = nullptr;
    return n;
  }
  bool getThumbnail(int width, int height);
  int getPixelFormatBits() const;
  bool saveJPEG(const UnicodeString& file, int quality);
  bool savePNG(const UnicodeString& file);
  bool saveBMP(const UnicodeString& file);
  bool saveTIFF(const UnicodeString& file, const UnicodeString& compression);
  bool saveTIFFFirstPage(const UnicodeString& file, const UnicodeString& compression);
  // Into a stream at its position; an empty pointer receives a new memory stream (the caller's reference).
  bool saveJPEG(IStream*& stream, int quality);
  bool savePNG(IStream*& stream);
  bool saveBMP(IStream*& stream);
  bool saveTIFF(IStream*& stream, const UnicodeString& compression);
  bool saveTIFFFirstPage(IStream*& stream, const UnicodeString& compression);
  bool saveAddPage(QLGpImage* other, const UnicodeString& compression);
  bool saveFlush();
  // The parameters of the last save, before filtering.
  const QLGpEncoderParameters& lastParameters() const { return m_parameters; }

protected:
  bool save(const UnicodeString& file, const char* mimeType);
  bool save(IStream*& stream, const char* mimeType);
  // The encoder's class id and the parameters it takes, as the flat call wants them; false without one.
  bool prepare(const char* mimeType, const void*& clsid, std::vector<uint8_t>& params);
  void* m_native = nullptr;
  QLGpEncoderParameters m_parameters;
};

class SCREENVIEW_API QLGpBitmap : public QLGpImage {
public:
  QLGpBitmap() = default;
  QLGpBitmap(HBITMAP bitmap, HPALETTE palette);
  QLGpBitmap(std::istream& in, bool asDib);
  bool isValid() const { return m_native != nullptr; }
  void dispose() { setImage(nullptr); }
  void setResolution(int dpi);
  HBITMAP getHBITMAP(uint32_t background) const;
};

class SCREENVIEW_API QLGpMetafile : public QLGpImage {
public:
  QLGpMetafile() = default;
  // The library's metafile of an enhanced metafile, which stays the caller's.
  bool create(HENHMETAFILE__* emf);
};

// A decoded image cached on a graphic for the anti-aliasing road, with the size it was made for.
class SCREENVIEW_API GDIPImage : public QXCommonNS::QXRCObject {
public:
  static constexpr unsigned int kTypeID = 0xA357FB73u;
  GDIPImage(QLGpImage* image, int width, int height) : m_image(image), m_width(width), m_height(height) {}
  GDIPImage(const GDIPImage&) = delete;
  GDIPImage& operator=(const GDIPImage&) = delete;
  ~GDIPImage() override { delete m_image; }
  static unsigned int getStaticTypeID() { return kTypeID; }
  unsigned int getTypeID() const override { return kTypeID; }
  bool isA(unsigned int id) const override {
    return id == kTypeID || id == GdiPlusDllLoader::kObjectBaseID || id == GdiPlusDllLoader::kRCObjectID ||
           QXRCObject::isA(id);
  }
  UnicodeString getTypeName() const override { return UnicodeString(u"GDIPImage"); }
  QLGpImage* getImage() const { return m_image; }
  int getWidth() const { return m_width; }
  int getHeight() const { return m_height; }
  bool isAvailable() const { return m_image && m_image->getNative(); }

private:
  QLGpImage* m_image;
  int m_width, m_height;
};

}  // namespace QelGdiCtl
