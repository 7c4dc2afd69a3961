// The small drawing objects: matrices, fonts, brushes, pens and string
// formats. Each owns one object of the drawing layer; copies are not made
// (a matrix is a value and copies itself).
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"
#include "gpwrap/gp_types.h"

namespace QxGdiPlus {

namespace detail {
struct GpFont;
struct GpBrush;
struct GpPen;
struct GpStringFormat;
}  // namespace detail

class GPWRAP_API QLGpMatrix {
public:
  QLGpMatrix();
  explicit QLGpMatrix(const XFORM& xform);
  QLGpMatrix(float m11, float m12, float m21, float m22, float dx, float dy);
  QLGpMatrix(const QLGpMatrix& other) = default;
  QLGpMatrix& operator=(const QLGpMatrix& other) = default;
  virtual ~QLGpMatrix() = default;

  void getMarixElements(float elements[6]) const;

private:
  friend class QLGpGraphics;
  float m_elements[6];
};

class GPWRAP_API QLGpFont {
public:
  explicit QLGpFont(HDC hdc);
  QLGpFont(const QLGpFont&) = delete;
  QLGpFont& operator=(const QLGpFont&) = delete;
  virtual ~QLGpFont();

  void createFont(HDC hdc);
  bool isFontAvailable() const { return m_font != nullptr; }
  static bool isFontAvailable(HDC hdc);

  detail::GpFont* handle() const { return m_font; }

private:
  detail::GpFont* m_font = nullptr;
  HGDIOBJ m_hFont = nullptr;
};

class GPWRAP_API QLGpBrush {
public:
  QLGpBrush() = default;
  QLGpBrush(const QLGpBrush&) = delete;
  QLGpBrush& operator=(const QLGpBrush&) = delete;
  virtual ~QLGpBrush();

  detail::GpBrush* handle() const { return m_brush; }

protected:
  detail::GpBrush* m_brush = nullptr;
};

class GPWRAP_API QLGpSolidBrush : public QLGpBrush {
public:
  QLGpSolidBrush();  // opaque black
  QLGpSolidBrush(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue);
  explicit QLGpSolidBrush(COLORREF color);
  QLGpSolidBrush(float opacity, COLORREF color);
  void setColor(float opacity, COLORREF color);
};

class GPWRAP_API QLGpLineBrush : public QLGpBrush {
public:
  // A gradient from the first point to the second, mirrored beyond them.
  QLGpLineBrush(const POINT& first, const POINT& second, COLORREF firstColor, COLORREF secondColor,
                float firstOpacity, float secondOpacity);
};

class GPWRAP_API QLGpPen {
public:
  QLGpPen();  // opaque black, width 1
  QLGpPen(const QLGpBrush& brush, float width);
  QLGpPen(COLORREF color, float width);
  QLGpPen(float opacity, COLORREF color, float width);
  QLGpPen(const QLGpPen&) = delete;
  QLGpPen& operator=(const QLGpPen&) = delete;
  virtual ~QLGpPen();

  void setWidth(float width);
  void setMiterLimit(float limit);
  void setColor(float opacity, COLORREF color);
  // GDI end-cap flags: 0 round, 256 square, else flat.
  void setLineCap(int gdiEndCap);
  // GDI join flags: 0 round, 4096 bevel, else clipped miter.
  void setLineJoin(int gdiJoin);
  // A GDI user style, lengths absolute for a pen of the reference width.
  void setUserStyle(uint32_t offset, const uint32_t* lengths, int count, float referenceWidth);

  detail::GpPen* handle() const { return m_pen; }

private:
  detail::GpPen* m_pen = nullptr;
};

class GPWRAP_API QLGpStringFormat {
public:
  enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

  explicit QLGpStringFormat(int formatFlags = 0, uint16_t language = 0);
  QLGpStringFormat(const QLGpStringFormat&) = delete;
  QLGpStringFormat& operator=(const QLGpStringFormat&) = delete;
  virtual ~QLGpStringFormat();

  void setFormatFlags(int flags);
  void setAlign(StringAlignment align);
  void setLineAlign(StringAlignment align);

  detail::GpStringFormat* handle() const { return m_format; }

private:
  detail::GpStringFormat* m_format = nullptr;
};

// String format flags.
inline constexpr int StringFormatFlagsDirectionRightToLeft = 0x0001;
inline constexpr int StringFormatFlagsDirectionVertical = 0x0002;
inline constexpr int StringFormatFlagsNoWrap = 0x1000;
inline constexpr int StringFormatFlagsNoClip = 0x4000;

}  // namespace QxGdiPlus
