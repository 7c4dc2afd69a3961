// A device that logs every virtual operation it receives, one line per call
// with its arguments (lengths to 0.001 pt), and then does what the base device
// does, so shapes show the primitives they are built of, indented below them.
// Its answers to the queries the painter asks are settable.
#pragma once
#include <string>
#include <vector>

#include "drawout/render_device.h"

namespace drawout_test {

using namespace QelRender;

class RecordingDevice : public RenderDevice {
public:
  explicit RecordingDevice(Formatter* formatter);
  RecordingDevice(const RecordingDevice& other) = default;
  ~RecordingDevice() override;

  // The log, one call per line.
  const std::vector<std::string>& lines() const { return m_lines; }
  std::string text() const;
  void clear() { m_lines.clear(); }
  // saveDevice calls less restoreDevice calls so far, counted by call rather than read from the
  // log, where drawn text may spell either name.
  int saveDepth() const { return m_saveDepth; }

  // Answers.
  bool answerPrinterMarks = true;
  bool answerRotateWorld = true;
  bool answerNestedCanvas = false;
  bool answerAdjustPosition = false;
  bool answerGlyphOrientation = false;
  bool answerVisible = true;
  // A raster device that shows every raster with this many pixels a side (0: a device that
  // takes every pixel of a raster).
  int answerRasterPixels = 0;
  // Areas whose setAreaInfoEx answers true (by id).
  std::vector<std::string> handledAreas;
  // Each drawEvaluation also runs the base body (the settings watermark).
  bool drawWatermark = true;

  using RenderDevice::bezierTo;
  using RenderDevice::circle;
  using RenderDevice::drawGraphic;
  using RenderDevice::ellipse;
  using RenderDevice::lineTo;
  using RenderDevice::moveTo;
  using RenderDevice::rectangle;
  using RenderDevice::roundrect;
  using RenderDevice::transform;
  using RenderDevice::getBoldWidth;
  using RenderDevice::getItalicMatrix;

  bool isCharacterDevice() const override;
  bool hasNestedCanvas() const override;
  bool isDisplayDevice() const override;
  bool isPrinterDevice() const override;
  bool isEnablePrinterMark() const override;
  bool isEnableTransparency() const override;
  void startPage(const QXSizeT&, const QXRectT&, const QXRectT&, const QXSizeT&) override;
  void startPage(const Area* page) override;
  void endPage() override;
  void endPage(const Area* page) override;
  void drawEvaluation(const Area* page, bool translucent) override;
  void saveDevice(bool b) override;
  void restoreDevice(bool b) override;
  void offsetWorldOrg(QXLength dx, QXLength dy) override;
  bool rotateWorld(int angle, const QXRectT& r) override;
  void setClipRect(const QXRectT& r, bool b) override;
  void adjustPosition(QXPointT& p) const override;
  bool isAdjustPosition() const override;
  QXLength getAdjustLength() override;
  bool isVisible(const QXRectT& r) const override;
  void drawTextArea(const Area* area) override;
  bool isEnableGlyphOrientation() const override;
  void drawGraphic(QLGraphicImage* g, const QXPointT& o, QXLength w, QXLength h, const QXRectT* clip, bool f1, bool f2,
                   const UnicodeString& family, QXLength size, int weight, QXName style,
                   QelCommon::QLLang lang) override;
  void drawRepeatedGraphic(QLGraphicImage* g, const QXRectT& r) override;
  bool rasterPixelsFor(const QXRectT& r, int& width, int& height) override;
  void startGraphic(const Area* area) override;
  void endGraphic() override;
  void startBackgroundGraphic() override;
  void endBackgroundGraphic() override;
  void setImageSmoothingMode(QXName mode) override;
  bool drawStencilMask(QLGraphicImage* g, const QXPointT& p, QXLength w, QXLength h) override;
  bool preprocessGraphic(QLGraphicImage* g) override;
  void drawFillRect(const QXRectT& r, QXColor c) override;
  void drawPolyline(const QXPointT* p, int n, QXLength w, QXColor c) override;
  void drawPolygon(const QXPointT* p, int n, QXColor c) override;
  void setAreaInfo(const Area* area) override;
  void setAreaEndInfo(const Area* area) override;
  bool setAreaInfoEx(const Area* area, RenderMode mode) override;
  void setAreaEndInfoEx(const Area* area, RenderMode mode) override;
  void linkInternal(const QXValue& dest, const QXRectT& r, QXName n) override;
  void linkExternal(const UnicodeString& uri, QXName a, const QXRectT& r, QXName b) override;
  void setIdInfo(const Area* area, bool b) override;
  void drawBorder(const BorderPoints& points, const BorderInfo& info) override;
  void drawTestBorder(const QXRectT& r, const QXColor* c) override;
  void clearPath() override;
  void closePath() override;
  void moveTo(QXLength x, QXLength y) override;
  void lineTo(QXLength x, QXLength y) override;
  void bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y) override;
  void bezierTo(QXLength c1x, QXLength c1y, QXLength c2x, QXLength c2y, QXLength x, QXLength y) override;
  void setOpacity(float a, float b) override;
  void setFillMode(FILLMODE m) override;
  void setFillColor(const UnicodeString& name) override;
  void setFillColor(const QXColor& c) override;
  void setStrokeLine(const UnicodeString& name, QXLength w, const QXLength* d, int n, QXLength off) override;
  void setStrokeLine(QXColor c, QXLength w, const QXLength* d, int n, QXLength off) override;
  void setLineCap(LINECAP c) override;
  void setLineJoin(LINEJOIN j) override;
  void setMiterLimit(float m) override;
  void strokePath(bool b) override;
  void strokeTextPath() override;
  void fillPath() override;
  void fillTextPath() override;
  void fillAndStrokePath() override;
  void fillAndStrokeTextPath() override;
  void clipPath() override;
  void clipPathExt() override;
  void translate(QXLength dx, QXLength dy) override;
  void rotate(const QXValue& angle) override;
  void scale(float s) override;
  void scaleX(float s) override;
  void scaleY(float s) override;
  void transform(float a, float b, float c, float d, QXLength e, QXLength f) override;
  void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const QLStringWithGlyphInfo& text,
                QXWritingMode mode, unsigned flags) override;
  void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text, QXWritingMode mode,
                unsigned flags) override;
  bool isTransparentText() const override;
  void transparentText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text,
                       QXWritingMode mode) override;
  bool isPatternRegistered(const UnicodeString& name) const override;
  bool beginPattern(const UnicodeString& name, const QXRectT& bbox, const QXRectT& cell, QXLength xs, QXLength ys,
                    const QXTransMatrix& m) override;
  void endPattern() override;
  void fillLinearShading(const QXRectT& r, const QXPointT& a, const QXPointT& b, QXColor c1, QXColor c2, bool e1,
                         bool e2, float f1, float f2, QXColor bg) override;
  bool setLinearShadingPattern(const UnicodeString& name, const QXPointT& a, const QXPointT& b, QXColor c1,
                               QXColor c2, const QXTransMatrix& m, bool e1, bool e2, QXColor bg) override;
  void startLinearShading() override;
  void endLinearShading() override;
  void fillRadialShading(const QXRectT& r, const QXPointT& c1, QXLength r1, const QXPointT& c2, QXLength r2,
                         QXColor a, QXColor b, bool e1, bool e2, float f1, float f2, QXColor bg) override;
  bool setRadialShadingPattern(const UnicodeString& name, const QXPointT& c1, QXLength r1, const QXPointT& c2,
                               QXLength r2, QXColor a, QXColor b, const QXTransMatrix& m, bool e1, bool e2,
                               QXColor bg) override;
  void startRadialShading() override;
  void endRadialShading() override;
  void rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) override;
  void roundrect(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength rx, QXLength ry) override;
  void polyLine(const QXPointT* p, int n) override;
  void polyLineTo(const QXPointT* p, int n) override;
  void polyBezier(const QXPointT* p, int n) override;
  void polyBezierTo(const QXPointT* p, int n) override;
  void ellipse(QXLength x1, QXLength y1, QXLength x2, QXLength y2) override;
  void circle(QXLength cx, QXLength cy, QXLength r) override;
  void waveTo(QXPointT from, QXPointT to, QXLength h, float ratio) override;
  void drawRegistrationLine(const QXPointT& a, const QXPointT& b, QXLength w, const QXColor* c) override;
  void drawRegistrationLine2(const QXPointT& a, const QXPointT& b, const QXPointT& c, QXLength w,
                             const QXColor* col) override;
  void drawRegistrationCircle(const QXPointT& c, QXLength r, QXLength w, const QXColor* col) override;
  void drawRegistrationCircle2(const QXPointT& c, QXLength r, QXLength w, const QXColor* col) override;
  void excludeClipBorder(const QXRectT& o, const QXRectT& i, const QXSizeT& s1, const QXSizeT& s2,
                         const QLBorder* b) override;
  void drawShadow(const QXRectT& box, const QXSizeT& off, QXLength blur, QXLength spread, const QXColor& c,
                  const QLBorder* b) override;
  void drawInsetShadow(const QXRectT& o, const QXRectT& i, const QXColor& c, const QLBorder* b) override;
  bool drawInsetBlur(const QXRectT& o, const QXRectT& i, QXLength blur, QXLength spread, const QXColor& c,
                     const QLBorder* b) override;
  void clipBorderPath(const QXRectT& o, const QXRectT& i, const QLBorder* b, float t) override;
  void endClipBorderPath() override;
  RenderDevice* beginForm(const QXRectT& bbox, const QXPDFName& name, float f) override;
  RenderDevice* beginSoftMask(const QXPDFName& name, const QXColor& c, bool a, bool b) override;
  bool endForm(const QXPDFName& name, QXPDFFunction* fn) override;
  void renderingIdle() const override;
  void invertRect(const QXRectT& r) override;
  bool isSupportXorRect() const override;
  void xorRect(const QXRectT& r, QXColor c) override;
  void excludePath() override;
  void clearGraphicObjects(QLGraphicImage* g) override;
  void* getCreatorHandle() override;

  // Formatting of the log's values.
  static std::string len(float v);
  static std::string color(const QXColor& c);
  static std::string area(const Area* a);
  static std::string rect(const QXRectT& r);
  static std::string point(const QXPointT& p);
  // How many NaN or infinite numbers the formatting above has met on this thread: a count
  // of the numbers alone, since drawn text may read "inf" or "nan" itself.
  static unsigned long nonFiniteNumbers();

private:
  struct Scope;
  void log(const std::string& line) const;
  mutable std::vector<std::string> m_lines;
  mutable int m_depth = 0;
  int m_saveDepth = 0;
};

}  // namespace drawout_test
