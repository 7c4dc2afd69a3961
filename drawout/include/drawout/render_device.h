// The output device on which pages are painted and embedded graphics replayed.
// Every operation has a default a device may keep; shapes (rectangles, rounded
// rectangles, ellipses, arcs, waves, borders, shadows, registration marks) are
// built from the device's own path primitives. The virtual operations keep
// their order: devices built elsewhere override by it.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxlang.h"
#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "corelib/qxvalue.h"
#include "drawout/drawout_api.h"
#include "layengine/area.h"
#include "layengine/formatter.h"
#include "layengine/ql_font.h"
#include "layengine/ql_glyph_string.h"
#include "layengine/ql_graphic_image.h"
#include "streamx/qllang.h"

namespace QXFontService_NS {
struct FS_GlyphContour;
}  // namespace QXFontService_NS

namespace QXPDFNS {
class QXPDFFunction;
class QXPDFName;
}  // namespace QXPDFNS

namespace QelRender {

// The matrices from a page's user space to a text run's space, in the order the content gives
// them, each as far as it scales and moves down the page (its d and f, as the file writes them):
// for putting a baseline that falls on a row's edge on the row other readers' arithmetic gives.
struct TextBaselineSteps {
  std::vector<std::pair<double, double>> steps;
};

// A glyph's outline in font units as a device may keep its drawing: its contours and fill
// rule, named by two digests of both (the same for the same outline, whatever holds it).
struct KeptGlyphOutline {
  const std::vector<QXFontService_NS::FS_GlyphContour>* contours = nullptr;
  bool evenOdd = false;
  uint64_t id = 0, check = 0;
};
// The digests of an outline (id and check of KeptGlyphOutline).
DRAWOUT_API void digestGlyphOutline(const std::vector<QXFontService_NS::FS_GlyphContour>& contours, bool evenOdd,
                                    uint64_t& id, uint64_t& check);

using icu::UnicodeString;
using QXCommonNS::QXColor;
using QXCommonNS::QXLength;
using QXCommonNS::QXName;
using QXPDFNS::QXPDFFunction;
using QXPDFNS::QXPDFName;
using QXCommonNS::QXTransMatrix;
using QXCommonNS::QXValue;
using QXCommonNS::QXWritingMode;
using QelEngine::Area;
using QelEngine::Formatter;
using QelEngine::QLBorder;
using QelEngine::QLSettings;
using QelFont::QLFont;
using QelFont::QLStringWithGlyphInfo;
using QelGraphic::QLGraphicImage;
using QelGraphic::QLGraphicLoader;
using QXPointT = QXCommonNS::QXPointT<QXLength>;
using QXRectT = QXCommonNS::QXRectT<QXLength>;
using QXSizeT = QXCommonNS::QXSizeT<QXLength>;

// 0 visit without drawing, 1 paint, 2 and 3 the second and third pass over a table.
using RenderMode = int32_t;

class DRAWOUT_API RenderDevice {
public:
  class RendererCallbackHandler {
  public:
    virtual ~RendererCallbackHandler() = default;
    // False asks the painter to stop.
    virtual bool continueRendering() = 0;
  };

  enum FILLMODE : int32_t { FILL_NONZERO = 0, FILL_EVENODD = 1 };
  enum LINECAP : int32_t { CAP_NONE = -1, CAP_BUTT = 0, CAP_ROUND = 1, CAP_SQUARE = 2 };
  enum LINEJOIN : int32_t { JOIN_NONE = -1, JOIN_MITER = 0, JOIN_ROUND = 1, JOIN_BEVEL = 2 };

  // One side's band: p0, p1 on the outer edge (start and end in drawing
  // order), p2 opposite p1 and p3 opposite p0 on the inner edge.
  struct BorderPoints {
    QXPointT p[4];
    BorderPoints() = default;
    BorderPoints(const QXPointT& p0, const QXPointT& p1, const QXPointT& p2, const QXPointT& p3) : p{p0, p1, p2, p3} {}
  };

  struct DRAWOUT_API BorderInfo {
    QXName style;
    QXColor color;
    QXName side;
    QXLength dashOffset{0.0f};
    std::vector<QXPointT> clipPoints;
    QXRectT borderBox;
    QXRectT paddingBox;
    QXSizeT startRadius;
    QXSizeT endRadius;

    BorderInfo() = default;
    BorderInfo(const QXName& style, const QXColor& color, const QXName& side);
    // Clip points, boxes and radii from the template; dash offset 0.
    BorderInfo(const QXName& style, const QXColor& color, const QXName& side, const BorderInfo& tmpl);
    // Everything but the style from the template.
    BorderInfo(const QXName& style, const BorderInfo& tmpl);
    BorderInfo(const QXRectT& borderBox, const QXPointT& paddingTopLeft, const QXPointT& paddingBottomRight);

    QXColor getColor() const { return color; }
    // top -> right -> bottom -> left -> top.
    QXName getNextSide() const;
  };

  explicit RenderDevice(Formatter* formatter);
  RenderDevice(const RenderDevice& other);
  RenderDevice& operator=(const RenderDevice& other);

  // Virtual operations, in their order.
  virtual ~RenderDevice();
  virtual bool isCharacterDevice() const { return true; }
  virtual bool hasNestedCanvas() const { return false; }
  virtual bool isDisplayDevice() const { return false; }
  virtual bool isPrinterDevice() const { return false; }
  virtual bool isEnablePrinterMark() const { return true; }
  virtual bool isEnableTransparency() const { return true; }
  virtual void startPage(const QXSizeT&, const QXRectT&, const QXRectT&, const QXSizeT&) {}
  virtual void startPage(const Area* page) = 0;
  virtual void endPage() {}
  virtual void endPage(const Area* page) = 0;
  // Pure, with a body that devices call to draw the settings watermark.
  virtual void drawEvaluation(const Area* page, bool translucent) = 0;
  virtual void saveDevice(bool) {}
  virtual void restoreDevice(bool) {}
  virtual void offsetWorldOrg(QXLength, QXLength) {}
  virtual bool rotateWorld(int, const QXRectT&) { return false; }
  virtual void setClipRect(const QXRectT&, bool) {}
  virtual void adjustPosition(QXPointT&) const {}
  virtual bool isAdjustPosition() const { return false; }
  virtual QXLength getAdjustLength() { return QXLength(0.0f); }
  virtual bool isVisible(const QXRectT&) const { return true; }
  // Moves the origin of a horizontal text run (m maps text space into the current space) so its
  // baseline falls on a whole device pixel row, where the device draws smoothed raster text as
  // raster renderers place their lines; false, m unchanged, where positions stay exact.
  virtual bool snapTextBaseline(QXTransMatrix&) const { return false; }
  // Moves a glyph's pen position x along a horizontal run (run maps text space into the current
  // space, its baseline already snapped) so the glyph starts on the quarter pixel at or left of
  // it, as raster renderers place glyphs, or on the whole pixel where its font's box (boxHeight
  // high in text space; 0 for none) is too tall for their fractional placement; false, x
  // unchanged, where positions stay exact.
  virtual bool snapGlyphOrigin(const QXTransMatrix&, float&, float /*boxHeight*/) const { return false; }
  virtual void drawTextArea(const Area*) {}
  virtual bool isEnableGlyphOrientation() const { return false; }
  virtual void drawGraphic(QLGraphicImage*, const QXPointT&, QXLength, QXLength, const QXRectT*, bool, bool,
                           const UnicodeString&, QXLength, int, QXName, QelCommon::QLLang) {}
  virtual void drawRepeatedGraphic(QLGraphicImage* graphic, const QXRectT& rect);
  // The device pixels along the width and the height of rect (in the current space) that a
  // raster drawn there is shown with; false where the device takes every pixel of a raster
  // (output that keeps its images, a pattern being recorded).
  virtual bool rasterPixelsFor(const QXRectT&, int&, int&) { return false; }
  virtual void startGraphic(const Area*) {}
  virtual void endGraphic() {}
  virtual void startBackgroundGraphic() {}
  virtual void endBackgroundGraphic() {}
  virtual void setImageSmoothingMode(QXName) {}
  virtual bool drawStencilMask(QLGraphicImage*, const QXPointT&, QXLength, QXLength) { return false; }
  virtual bool preprocessGraphic(QLGraphicImage*) { return false; }
  virtual void drawFillRect(const QXRectT&, QXColor) {}
  virtual void drawPolyline(const QXPointT*, int, QXLength, QXColor) {}
  virtual void drawPolygon(const QXPointT*, int, QXColor) {}
  virtual void setAreaInfo(const Area*) {}
  virtual void setAreaEndInfo(const Area*) {}
  virtual bool setAreaInfoEx(const Area* area, RenderMode mode);
  virtual void setAreaEndInfoEx(const Area* area, RenderMode mode);
  virtual void linkInternal(const QXValue&, const QXRectT&, QXName) {}
  virtual void linkExternal(const UnicodeString&, QXName, const QXRectT&, QXName) {}
  virtual void setIdInfo(const Area*, bool) {}
  virtual void drawBorder(const BorderPoints& points, const BorderInfo& info);
  virtual void drawTestBorder(const QXRectT&, const QXColor*) {}
  virtual void clearPath() {}
  virtual void closePath() {}
  virtual void moveTo(QXLength, QXLength) {}
  virtual void lineTo(QXLength, QXLength) {}
  virtual void bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y);
  virtual void bezierTo(QXLength, QXLength, QXLength, QXLength, QXLength, QXLength) {}
  virtual void setOpacity(float, float) {}
  virtual void setFillMode(FILLMODE) {}
  virtual void setFillColor(const UnicodeString&) {}
  virtual void setFillColor(const QXColor&) {}
  virtual void setStrokeLine(const UnicodeString&, QXLength, const QXLength*, int, QXLength) {}
  virtual void setStrokeLine(QXColor, QXLength, const QXLength*, int, QXLength) {}
  virtual void setLineCap(LINECAP) {}
  virtual void setLineJoin(LINEJOIN) {}
  virtual void setMiterLimit(float) {}
  virtual void strokePath(bool) {}
  virtual void strokeTextPath() { strokePath(false); }
  virtual void fillPath() {}
  virtual void fillTextPath() { fillPath(); }
  // Between true and false the path is a glyph's outline painted by fillTextPath alone: a
  // device whose text fill reads a copy of its own may leave the rest of the path unbuilt.
  virtual void glyphFillOnly(bool) {}
  // The same for a path painted by fillPath alone.
  virtual void pathFillOnly(bool) {}
  virtual void fillAndStrokePath() {}
  virtual void fillAndStrokeTextPath() { fillAndStrokePath(); }
  virtual void clipPath() {}
  virtual void clipPathExt() { clipPath(); }
  virtual void translate(QXLength dx, QXLength dy) { offsetWorldOrg(dx, dy); }
  virtual void rotate(const QXValue&) {}
  virtual void scale(float) {}
  virtual void scaleX(float) {}
  virtual void scaleY(float) {}
  virtual void transform(float, float, float, float, QXLength, QXLength) {}
  virtual void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const QLStringWithGlyphInfo& text,
                        QXWritingMode mode, unsigned flags);
  virtual void showText(QLFont*, QXLength, QXLength, QXLength, const UnicodeString&, QXWritingMode, unsigned) {}
  virtual bool isTransparentText() const { return false; }
  virtual void transparentText(QLFont*, QXLength, QXLength, QXLength, const UnicodeString&, QXWritingMode) {}
  virtual bool isPatternRegistered(const UnicodeString&) const { return false; }
  virtual bool beginPattern(const UnicodeString&, const QXRectT&, const QXRectT&, QXLength, QXLength,
                            const QXTransMatrix&) {
    return false;
  }
  virtual void endPattern() {}
  virtual void fillLinearShading(const QXRectT&, const QXPointT&, const QXPointT&, QXColor, QXColor, bool, bool,
                                 float, float, QXColor) {}
  virtual bool setLinearShadingPattern(const UnicodeString&, const QXPointT&, const QXPointT&, QXColor, QXColor,
                                       const QXTransMatrix&, bool, bool, QXColor) {
    return false;
  }
  virtual void startLinearShading() {}
  virtual void endLinearShading() {}
  virtual void fillRadialShading(const QXRectT&, const QXPointT&, QXLength, const QXPointT&, QXLength, QXColor,
                                 QXColor, bool, bool, float, float, QXColor) {}
  virtual bool setRadialShadingPattern(const UnicodeString&, const QXPointT&, QXLength, const QXPointT&, QXLength,
                                       QXColor, QXColor, const QXTransMatrix&, bool, bool, QXColor) {
    return false;
  }
  virtual void startRadialShading() {}
  virtual void endRadialShading() {}
  virtual void rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2);
  virtual void roundrect(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength rx, QXLength ry);
  virtual void polyLine(const QXPointT* points, int count);
  virtual void polyLineTo(const QXPointT* points, int count);
  virtual void polyBezier(const QXPointT* points, int count);
  virtual void polyBezierTo(const QXPointT* points, int count);
  virtual void ellipse(QXLength x1, QXLength y1, QXLength x2, QXLength y2);
  virtual void circle(QXLength cx, QXLength cy, QXLength r) { ellipse(cx - r, cy - r, cx + r, cy + r); }
  virtual void waveTo(QXPointT from, QXPointT to, QXLength height, float ratio);
  virtual void drawRegistrationLine(const QXPointT& p1, const QXPointT& p2, QXLength width, const QXColor* color);
  virtual void drawRegistrationLine2(const QXPointT& p1, const QXPointT& p2, const QXPointT& p3, QXLength width,
                                     const QXColor* color);
  virtual void drawRegistrationCircle(const QXPointT& centre, QXLength radius, QXLength width,
                                      const QXColor* color);
  virtual void drawRegistrationCircle2(const QXPointT& centre, QXLength radius, QXLength barWidth,
                                       const QXColor* color);
  virtual void excludeClipBorder(const QXRectT& outer, const QXRectT& inner, const QXSizeT& offset1,
                                 const QXSizeT& offset2, const QLBorder* border);
  virtual void drawShadow(const QXRectT& box, const QXSizeT& offset, QXLength blur, QXLength spread,
                          const QXColor& color, const QLBorder* border);
  virtual void drawInsetShadow(const QXRectT& outer, const QXRectT& inner, const QXColor& color,
                               const QLBorder* border);
  virtual bool drawInsetBlur(const QXRectT& outer, const QXRectT& inner, QXLength blur, QXLength spread,
                             const QXColor& color, const QLBorder* border);
  virtual void clipBorderPath(const QXRectT& outer, const QXRectT& inner, const QLBorder* border, float t);
  virtual void endClipBorderPath() {}
  virtual RenderDevice* beginForm(const QXRectT&, const QXPDFName&, float) { return nullptr; }
  // beginForm for a form's own transparency group, with its /I and /K: an isolated group is
  // composited on its own before it meets what lies under it. Devices that do not tell the
  // kinds apart open it as any other group.
  virtual RenderDevice* beginTransparencyGroup(const QXRectT& box, const QXPDFName& blend, float alpha,
                                               bool /*isolated*/, bool /*knockout*/) {
    return beginForm(box, blend, alpha);
  }
  // True where a knockout group under Normal at full opacity is opened as a group (the device
  // keeps its /K); elsewhere its objects are drawn in place, each over the one before.
  virtual bool keepsKnockoutGroups() const { return false; }
  virtual RenderDevice* beginSoftMask(const QXPDFName&, const QXColor&, bool, bool) { return nullptr; }
  virtual bool endForm(const QXPDFName&, QXPDFFunction*) { return false; }
  virtual void renderingIdle() const {}
  virtual void invertRect(const QXRectT&) {}
  virtual bool isSupportXorRect() const { return false; }
  virtual void xorRect(const QXRectT&, QXColor) {}
  virtual void excludePath() {}
  virtual void clearGraphicObjects(QLGraphicImage* graphic);
  virtual void* getCreatorHandle() { return nullptr; }
  // The matrices to the run the next snapTextBaseline places, and its baseline in their space
  // (as the file writes it); null where they are not known or turn the page.
  virtual void setTextBaselineSteps(const TextBaselineSteps*, double /*y*/) {}
  // Fills a glyph's outline through m (font units to the device's space) in the fill colour,
  // as fillTextPath fills it, from the drawing the device keeps of it; false, nothing drawn,
  // where the device keeps none (the caller builds the path). Outside a path only.
  virtual bool fillKeptGlyph(const KeptGlyphOutline&, const QXTransMatrix&) { return false; }

  // Members and helpers (not virtual).
  QLSettings* getSettings() const;
  void setBaseUri(const UnicodeString& uri) { m_baseUri = uri; }
  const UnicodeString& getBaseUri() const { return m_baseUri; }
  void setBorderColor(const QXColor& color) { m_borderColor = color; }
  const QXColor& getBorderColor() const { return m_borderColor; }
  void setRendererCallbackHandler(RendererCallbackHandler* handler) { m_callback = handler; }
  bool isStopRendering() const { return m_callback && !m_callback->continueRendering(); }
  bool isRasterDevice() const { return !isCharacterDevice(); }

  void setSolidLine(const QXColor& color, QXLength width) { setStrokeLine(color, width, nullptr, 0, QXLength(0.0f)); }
  void setSolidLine(const UnicodeString& fill, QXLength width) { setStrokeLine(fill, width, nullptr, 0, QXLength(0.0f)); }
  void setMiterLimi90() { setMiterLimit(1.414f); }
  void setMiterLimi60() { setMiterLimit(2.0f); }
  void setMiterLimi11() { setMiterLimit(10.0f); }
  void transform(const QXTransMatrix& m) { transform(m.a, m.b, m.c, m.d, QXLength(m.e), QXLength(m.f)); }
  void moveTo(const QXPointT& p) { moveTo(p.x, p.y); }
  void lineTo(const QXPointT& p) { lineTo(p.x, p.y); }
  void bezierTo(const QXPointT& c1, const QXPointT& c2, const QXPointT& p) { bezierTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y); }
  void bezierTo(const QXPointT& c, const QXPointT& p) { bezierTo(c.x, c.y, p.x, p.y); }
  bool beginPattern(const UnicodeString& name, const QXRectT& bbox, const QXRectT& cell, const QXTransMatrix& m) {
    return beginPattern(name, bbox, cell, cell.right - cell.left, cell.bottom - cell.top, m);
  }
  void rectangle(const QXRectT& r) { rectangle(r.left, r.top, r.right, r.bottom); }
  void rectangle(const QXPointT& o, QXLength w, QXLength h) { rectangle(o.x, o.y, o.x + w, o.y + h); }
  void roundrect(const QXRectT& r, QXLength rx, QXLength ry) { roundrect(r.left, r.top, r.right, r.bottom, rx, ry); }
  void roundrect(const QXPointT& o, QXLength w, QXLength h, QXLength rx, QXLength ry) {
    roundrect(o.x, o.y, o.x + w, o.y + h, rx, ry);
  }
  void ellipse(const QXRectT& r) { ellipse(r.left, r.top, r.right, r.bottom); }
  void ellipse(const QXPointT& c, QXLength rx, QXLength ry) { ellipse(c.x - rx, c.y - ry, c.x + rx, c.y + ry); }
  void circle(const QXPointT& c, QXLength r) { circle(c.x, c.y, r); }
  void wave(const QXPointT& p1, const QXPointT& p2, QXLength height);
  // Appends an elliptical arc from the origin of the frame m maps to the page
  // to (dx, dy) in that frame; answers its bounding box in page space.
  QXRectT arcTo(const QXTransMatrix& m, QXLength rx, QXLength ry, QXLength dx, QXLength dy, bool largeArc,
                bool sweep);
  QXRectT arcTo(const QXSizeT& radii, const QXPointT& from, const QXPointT& to, bool largeArc, bool sweep);
  QXRectT arc(const QXSizeT& radii, const QXPointT& from, const QXPointT& to, bool largeArc, bool sweep);
  void drawGraphic(QLGraphicImage* graphic, const QXRectT& rect, const QXRectT* clip, bool f1, bool f2,
                   const UnicodeString& family, QXLength size, int weight, QXName style, QelCommon::QLLang lang);

  void borderPath(const QXRectT& outer, const QXRectT& inner, const QLBorder* border, float t, QXLength extra);
  QXCommonNS::QXPtr<QLGraphicImage> makeBlurImage(const QXRectT& rect, const QXRectT& inner, QXLength blur,
                                                  const QXColor& color, const QLBorder* border, QXLength spread,
                                                  bool inset);
  static void gaussianBlur(uint8_t* buffer, int width, int height, float sigma);
  static QXPointT getRoundPosition(const QXSizeT& radii, QXLength width, const QXName& side, float t);

  float getBoldWidth(QLFont* font) const;
  QXTransMatrix getItalicMatrix(QLFont* font) const;

protected:
  Formatter* getFormatter() const { return m_formatter; }
  QLGraphicLoader* getLoader() const;
  QelFont::QLFontManager* getFontManager() const;
  QXCommonNS::QXPtr<QLFont> getWaterMarkFont(const UnicodeString& text, bool flag);
  static QXSizeT getPaperSize(const Area* page);

private:
  Formatter* m_formatter;
  UnicodeString m_baseUri;
  QXColor m_borderColor;
  RendererCallbackHandler* m_callback = nullptr;
};

}  // namespace QelRender
