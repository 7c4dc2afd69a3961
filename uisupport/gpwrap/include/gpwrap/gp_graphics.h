// The drawing surface: a graphics object made for a device context or a
// window. Calls on a device context leave its own mapping untouched: the
// context's mapping is reset around each call and restored afterwards.
#pragma once
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "gpwrap/gp_image.h"
#include "gpwrap/gp_objects.h"
#include "gpwrap/gp_path.h"
#include "gpwrap/gp_types.h"

namespace QxGdiPlus {

namespace detail {
// Only declared here: code that includes this header can pass the pointer around but cannot look
// inside or create one.
struct GpGraphics;
}

class GPWRAP_API QLGpGraphics {
public:
  enum SmoothingMode {
    SmoothingModeInvalid = -1,
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
    // Shares the value 4 with SmoothingModeAntiAlias, so a switch cannot list both as cases.
    SmoothingModeAntiAlias8x4 = 4,
    SmoothingModeAntiAlias8x8 = 5
  };
  enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5
  };

  // HDC and HWND must stay distinct types; if both became void*, the two constructors would be the
  // same signature and would not compile.
  explicit QLGpGraphics(HDC hdc);
  explicit QLGpGraphics(HWND hwnd);
  // Deleting the copy operations also leaves the class without moves, so a surface is handed on by
  // reference or pointer and its raw handle is never duplicated.
  QLGpGraphics(const QLGpGraphics&) = delete;
  QLGpGraphics& operator=(const QLGpGraphics&) = delete;
  virtual ~QLGpGraphics();

  // Static, so it can be asked before any surface is constructed.
  static bool isGdiplusAvailable();

  void flush();
  void hideCursor();
  void setRenderingOrigin(int x, int y);
  // At 0.05 point per unit, 20 units make a point and 1440 an inch; at 96 dpi one pixel is 15
  // units.
  void setPageUnit(float unused);  // always twips: unit point, scale 0.05
  void setMapMode(int mapMode);
  void setPageScale(float scale);
  void getDpiX(float* dpi) const;
  void getDpiY(float* dpi) const;
  void setWorldTransform(const QLGpMatrix& matrix);
  void resetWorldTransform();
  void multiplyWorldTransform(const QLGpMatrix& matrix);
  void translateWorldTransform(float dx, float dy);
  void scaleWorldTransform(float sx, float sy);
  // Overwrites the caller's matrix; QLGpMatrix names this class a friend, which opens its private
  // elements to it.
  void getWorldTransform(QLGpMatrix& matrix) const;
  void rotate(float angle, int cx, int cy);
  void setSmoothingMode(SmoothingMode mode);
  void setTextRenderingHint(TextRenderingHint hint);

  void drawString(const char16_t* text, int length, const QLGpFont* font, float x, float y,
                  const QLGpStringFormat* format, const QLGpBrush* brush);
  // Both start and length count UTF-16 code units, so a character outside the basic plane takes
  // two.
  void drawString(const icu::UnicodeString& text, int start, int length, const QLGpFont* font, float x, float y,
                  const QLGpStringFormat* format, const QLGpBrush* brush);
  void drawString(const char16_t* text, int length, const QLGpFont* font, const RECT& rect,
                  const QLGpStringFormat* format, const QLGpBrush* brush);
  void drawString(const icu::UnicodeString& text, int start, int length, const QLGpFont* font, const RECT& rect,
                  const QLGpStringFormat* format, const QLGpBrush* brush);

  void drawLine(const QLGpPen& pen, float x1, float y1, float x2, float y2);
  void drawLineI(const QLGpPen& pen, int x1, int y1, int x2, int y2);
  void drawPath(const QLGpPen& pen, const QLGpPath& path);
  // There is no fill-mode argument because the path carries its own, chosen at construction: 2
  // winding, anything else alternate.
  void fillPath(const QLGpBrush& brush, const QLGpPath& path);

  // Combine modes as GDI gives them: 5 copy, 2 or, 3 xor, 4 diff, else and.
  void copyClip(const QLGpGraphics& other, int combineMode);
  // Uses the codes listed above copyClip; 1, like any unlisted value, intersects.
  void setClipPath(const QLGpPath& path, int combineMode);
  void setClipRgn(HRGN region, int combineMode);

  // A default-constructed image holds no picture; isImageAvailable() tells the two cases apart.
  void drawImage(const QLGpImage& image, float x, float y, float width, float height);
  void drawImageI(const QLGpImage& image, int x, int y, int width, int height);
  // transparency in percent (0 opaque, 100 and above invisible); the colour, when
  // given, is drawn transparent.
  void drawImage2I(const QLGpImage& image, int x, int y, int width, int height, int transparency,
                   const COLORREF* transparentColor = nullptr);

  bool isVisible(const RECT& rect) const;
  // Neither save nor restore takes or returns a token, so callers can pair them only by order.
  void save();
  void restore();

  // A const surface still yields a non-const pointer, so constness does not protect what lies
  // behind it.
  detail::GpGraphics* handle() const { return m_graphics; }

private:
  // The layout is an origin with a size, whereas RECT stores edges: left 10, right 50 corresponds
  // to X 10, Width 40.
  void drawText(const char16_t* text, int length, const QLGpFont* font, const QLGpRectF& layout,
                const QLGpStringFormat* format, const QLGpBrush* brush);

  // The null default keeps the pointer determinate even if a constructor does not set it.
  detail::GpGraphics* m_graphics = nullptr;
  std::vector<uint32_t> m_states;
  bool m_cursorHidden = false;
  HDC m_hdc = nullptr;
};

}  // namespace QxGdiPlus
