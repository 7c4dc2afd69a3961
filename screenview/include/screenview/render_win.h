// The output device over a device context (a window, a memory bitmap, a
// printer or a metafile): lengths become 1/100 mm logical units times the
// logical scale, in an anisotropic mapping with y downwards from the bounding
// box's top-left corner. Everything is drawn through platform/gdi.
#pragma once
#include <initializer_list>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "drawout/render_device.h"
#include "gdi/gdi_types.h"
#include "win32/system_info.h"

#define SCREENVIEW_API __attribute__((visibility("default")))

namespace QXFontService_NS {
struct FS_GlyphDrawInfo;
}
namespace QelRender {
class GraphicRenderer;
}
struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;
class IPicture;

namespace QelGdiCtl {

using QelRender::Area;
using QelRender::Formatter;
using QelRender::QLGraphicImage;
using QelRender::QXLength;
using QelRender::QXPointT;
using QelRender::QXRectT;
using QelRender::QXColor;
using QelRender::QXValue;
using QelRender::QXPDFFunction;
using QelRender::QXPDFName;
using QelRender::QXTransMatrix;
using QelRender::QXName;
using QelRender::QLFont;
using QXCommonNS::QXWritingMode;
using QelRender::UnicodeString;
using QXPointF = QXCommonNS::QXPointT<float>;
using QXRectF = QXCommonNS::QXRectT<float>;

class QLGpPath;

// The current path in float logical units: kinds 0 start, 1 line, 3 Bezier
// point; 0x80 on a point closes its figure.
class PathRecorder {
public:
  void add(float x, float y, unsigned char kind);
  void close();
  void clear() { m_kinds.clear(); m_points.clear(); }
  // Replaces points from index on (as many as given, within the recorder).
  void setPoints(int from, std::initializer_list<QXPointF> points) {
    for (const QXPointF& p : points)
      if (from >= 0 && from < count()) m_points[size_t(from++)] = p;
  }
  int count() const { return static_cast<int>(m_kinds.size()); }
  const std::vector<QXPointF>& points() const { return m_points; }
  const std::vector<unsigned char>& kinds() const { return m_kinds; }

private:
  std::vector<QXPointF> m_points;
  std::vector<unsigned char> m_kinds;
};

class SCREENVIEW_API RenderWIN : public QelRender::RenderDevice {
public:
  RenderWIN(Formatter* formatter, HDC hdc, float scale, QXColor borderColor);
  // One owner for a device's context state and buffers: devices are not copied.
  RenderWIN(const RenderWIN&) = delete;
  RenderWIN& operator=(const RenderWIN&) = delete;
  ~RenderWIN() override;

  void setDisplayGlyph(bool on) { m_displayGlyph = on; }
  void setPrinterMark(bool on) { m_printerMark = on; }
  void setCharacterDevice(bool on) { m_characterDevice = on; }
  void setScaling(float x, float y) { m_scaleX = x; m_scaleY = y; }
  void setLowlevelAPI(bool on) { m_lowLevelApi = on; }
  void setBoundingBox(const RECT& box) { m_boundingBox = box; }
  void setupGdiPlus(bool text, bool graphics, bool image) {
    m_gdiPlusText = text; m_gdiPlusGraphics = graphics; m_gdiPlusImage = image;
  }
  bool setGraphicsMode();
  HDC getDC() const { return m_hdc; }

  bool isCharacterDevice() const override { return m_characterDevice; }
  bool hasNestedCanvas() const override { return false; }
  bool isDisplayDevice() const override;
  bool isPrinterDevice() const override;
  bool isEnablePrinterMark() const override { return m_printerMark; }
  bool isEnableTransparency() const override { return true; }
  using RenderDevice::startPage;
  using RenderDevice::endPage;
  void startPage(const Area* page) override;
  void endPage(const Area* page) override;
  void drawEvaluation(const Area* page, bool translucent) override { RenderDevice::drawEvaluation(page, translucent); }
  void saveDevice(bool) override;
  void restoreDevice(bool) override;
  void offsetWorldOrg(QXLength dx, QXLength dy) override;
  void offsetWorldOrg(float dx, float dy);
  bool rotateWorld(int degrees, const QXRectT& rect) override;
  bool rotateWorld(int degrees, const QXRectF& rect);
  void setClipRect(const QXRectT& rect, bool grow) override;
  void adjustPosition(QXPointT& point) const override;
  bool isAdjustPosition() const override { return true; }
  bool snapTextBaseline(QXTransMatrix& m) const override;
  void setTextBaselineSteps(const QelRender::TextBaselineSteps* steps, double y) override {
    m_baselineSteps = steps;
    m_baselineY = y;
  }
  bool snapGlyphOrigin(const QXTransMatrix& run, float& x, float boxHeight) const override;
  QXLength getAdjustLength() override;
  bool isVisible(const QXRectT& rect) const override;

  void drawFillRect(const QXRectT& rect, QXColor color) override;
  void drawPolyline(const QXPointT* points, int count, QXLength width, QXColor color) override;
  void drawPolygon(const QXPointT* points, int count, QXColor color) override;

  void clearPath() override;
  void closePath() override;
  void moveTo(QXLength x, QXLength y) override;
  void lineTo(QXLength x, QXLength y) override;
  using RenderDevice::bezierTo;
  void bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) override;
  void rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) override;
  void setOpacity(float fill, float stroke) override;
  void setFillMode(FILLMODE mode) override;
  void setFillColor(const UnicodeString& name) override;
  void setFillColor(const QXColor& color) override;
  void setStrokeLine(const UnicodeString& name, QXLength width, const QXLength* dashes, int count,
                     QXLength phase) override;
  void setStrokeLine(QXColor color, QXLength width, const QXLength* dashes, int count, QXLength phase) override;
  void setLineCap(LINECAP cap) override;
  void setLineJoin(LINEJOIN join) override;
  void setMiterLimit(float limit) override;
  void strokePath(bool) override;
  void fillPath() override;
  void fillAndStrokePath() override;
  void clipPath() override;
  void clipPathExt() override;
  void excludePath() override;
  void fillTextPath() override;
  void glyphFillOnly(bool on) override;
  bool fillKeptGlyph(const QelRender::KeptGlyphOutline& glyph, const QXTransMatrix& m) override;
  void pathFillOnly(bool on) override;
  // Whether fillTextPath fills through the anti-aliasing library (from the recorded path).
  bool textFillThroughGdiPlus() const;
  // Whether fillPath fills through the anti-aliasing library.
  bool pathFillThroughGdiPlus() const;
  void drawTestBorder(const QXRectT& rect, const QXColor* color) override;
  void invertRect(const QXRectT& rect) override;
  bool isSupportXorRect() const override { return true; }
  void xorRect(const QXRectT& rect, QXColor color) override;
  // A one-bit PNG stencil (palette and transparency) printed in its colour by two raster passes.
  bool drawStencilMask(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height) override;

  // Transparency groups: a canvas with its coverage, composited back by the blend mode, the
  // group alpha and the soft mask's luminosity at endForm. The devices returned belong to this one.
  RenderDevice* beginForm(const QXRectT& box, const QXPDFName& blendMode, float alpha) override;
  RenderWIN* beginForm(const RECT& box, const QXPDFName& blendMode, float alpha, float resolution);
  RenderDevice* beginTransparencyGroup(const QXRectT& box, const QXPDFName& blendMode, float alpha, bool isolated,
                                       bool knockout) override;
  RenderDevice* beginSoftMask(const QXPDFName& kind, const QXColor& backdrop, bool isolated, bool knockout) override;
  bool endForm(const QXPDFName& colourSpace, QXPDFFunction* transfer) override;
  RenderWIN* getFormDevice() const { return m_formDevice.get(); }

  // Gradients built from solid bands, and named patterns: tiling cells recorded as
  // metafiles, and shading patterns valid under the transform they were defined in.
  struct PatternRecord;
  bool isPatternRegistered(const UnicodeString& name) const override;
  bool beginPattern(const UnicodeString& name, const QXRectT& cell, const QXRectT& bbox, QXLength xStep,
                    QXLength yStep, const QXTransMatrix& matrix) override;
  void endPattern() override;
  void fillLinearShading(const QXRectT& rect, const QXPointT& p1, const QXPointT& p2, QXColor c1, QXColor c2,
                         bool extend1, bool extend2, float opacity1, float opacity2, QXColor background) override;
  bool setLinearShadingPattern(const UnicodeString& name, const QXPointT& p1, const QXPointT& p2, QXColor c1,
                               QXColor c2, const QXTransMatrix& matrix, bool extend1, bool extend2,
                               QXColor background) override;
  void fillRadialShading(const QXRectT& rect, const QXPointT& centre1, QXLength r1, const QXPointT& centre2,
                         QXLength r2, QXColor c1, QXColor c2, bool extend1, bool extend2, float opacity1,
                         float opacity2, QXColor background) override;
  bool setRadialShadingPattern(const UnicodeString& name, const QXPointT& centre1, QXLength r1,
                               const QXPointT& centre2, QXLength r2, QXColor c1, QXColor c2,
                               const QXTransMatrix& matrix, bool extend1, bool extend2, QXColor background) override;
  // The two radial cases, in logical units: one circle inside the other (or equal radii or
  // centres), and the cone whose apex lies apexDistance from the larger circle's centre.
  virtual void fillRadialShadingInner(const RECT& rect, QXPointF centre1, float r1, QXPointF centre2, float r2,
                              COLORREF c1, COLORREF c2, bool extend1, bool extend2);
  virtual void fillRadialShadingOuter(const RECT& rect, QXPointF centre1, float r1, QXPointF centre2, float r2,
                              COLORREF c1, COLORREF c2, bool extend1, bool extend2, double apexDistance);
  const PatternRecord* getPattern(const UnicodeString& name) const;
  // channel1 + MulDiv(channel2 - channel1, i, n) for red, green and blue.
  static COLORREF interpolateColour(COLORREF c1, COLORREF c2, long i, long n);
  HDC getMirrorDC() const { return m_mirrorDC; }

  // Embedded graphics: metafiles replayed by their players on this device, tiled over the clip
  // when repeated; a failure inside is reported to the formatter as a warning.
  void drawGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                   const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family, QXLength size,
                   int weight, QXName style, QelCommon::QLLang lang) override;
  void drawRepeatedGraphic(QLGraphicImage* graphic, const QXRectT& rect) override;
  void startGraphic(const Area* area) override { m_graphicAreas.push_back(area); }
  void endGraphic() override {
    if (!m_graphicAreas.empty()) m_graphicAreas.pop_back();
  }
  void setImageSmoothingMode(QXName mode) override { m_imageSmoothingMode = mode; }
  // Raster graphics: decoded at the resolution the output needs and converted to bitmap
  // pictures (cached on the graphic for windows).
  bool preprocessGraphic(QLGraphicImage* graphic) override;
  void clearGraphicObjects(QLGraphicImage* graphic) override;
  bool rasterPixelsFor(const QXRectT& rect, int& width, int& height) override;
  // On a raster device, the pixels a raster shown with devW x devH device pixels is decoded at:
  // those on a memory DC, else at 200 dpi (a printer's: at least half its resolution).
  void rasterDecodePixels(int devW, int devH, int& width, int& height) const;
  // The size a raster drawn wMm x hMm (devW x devH device pixels) is decoded at; 0 x 0 when not raster.
  void graphicDecodeSize(const QLGraphicImage* graphic, double wMm, double hMm, int devW, int devH, int& decodeW,
                         int& decodeH) const;
  // Whether a raster drawn wMm x hMm is smoothed by the smoothing mode and its resolution as drawn.
  bool graphicImageSmoothing(const QLGraphicImage* graphic, double wMm, double hMm) const;
  // A tile of a raster reduced along both axes, drawn smoothed onto a window's or a bitmap's own
  // pixels: it covers whole pixels there, and meets its neighbours without a seam smoothed too.
  bool tileCoversWholePixels(const QLGraphicImage* graphic, const QXRectT& rect) const;
  // The library's image of a raster graphic, reduced to width x height when both are smaller.
  class QLGpImage* gdiPlusImageOf(QLGraphicImage* graphic, int width, int height);
  void* getCreatorHandle() override { return nullptr; }
  // Tile positions along one direction: from the origin, phase-locked, walking left while the
  // area starts before it, then right until the area's end; only the origin without repetition.
  static std::vector<long> tilePositions(long origin, long tile, long areaStart, long areaEnd, bool repeat);
  int getPatternRasterCount() const { return m_patternRasterCount; }
  // Plays the source part (units of the metafile's frame, 0.01 mm) of an enhanced metafile
  // into the logical rectangle, clipped to it, record by record: hairline transfers keep a
  // device pixel, masked transfers print opaque on contexts of no window, pictures are
  // stretched in halftone.
  static bool playEnhMetaFileInRect(HDC hdc, HENHMETAFILE emf, int left, int top, int width, int height, int sx,
                                    int sy, int sw, int sh);

  // A run of text at its baseline point: flags 1 fill, 2 stroke, 4 clip. Device text when
  // filled opaquely, else the glyph outlines of the font service as a path.
  using RenderDevice::showText;
  void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& text,
                QXWritingMode mode, unsigned flags) override;
  bool isTransparentText() const override { return false; }
  // One formatted text area: justified to its width, aligned by its writing mode.
  void drawTextArea(const Area* area) override;
  // A shaped line at its start: glyph ids with the formatter's advances and offsets.
  // The area's selection (glyph entries) is inverted across the box `across`.
  void drawGlyphString(QLFont* font, const QelFont::QLStringWithGlyphInfo& glyphs, QXLength size, float x, float y,
                       bool vertical, COLORREF color, const Area* area = nullptr, const RECT& across = RECT{0, 0, 0, 0});
  // A text area's line shaped item by item by the context's layout, justified to the width
  // (each item taking what it can of the room left), the area's selection inverted.
  void drawShapedLine(QLFont* font, const UnicodeString& out, int width, float x, float y, const Area* area,
                      const RECT& across);
  // A text area's line word by word at its advances, with the decorations its trait names.
  void drawDecoratedLine(QLFont* font, const Area* area, const UnicodeString& out, const std::vector<int>& dx,
                         const std::vector<float>& dxF, float x, float y, int s, QXLength size, bool down, bool up,
                         bool atFace, const QXColor& color, COLORREF colorref);
  // A text area's line through the anti-aliasing library, character by character at the
  // advances; false (nothing drawn) where the library does not draw it.
  // naturalF holds the advances before justification; areaSizeF is the area's size without the
  // font's size factor; vertical lines (down or up) need an "@" face.
  bool gdiPlusLine(QLFont* font, const Area* area, const UnicodeString& out, const std::vector<float>& dxF,
                   const std::vector<float>& naturalF, float x, float y, float sizeF, float areaSizeF, bool excluded,
                   bool down, bool up, COLORREF colorref);
  // Device pixels of a point (x, y) of the current space: x * kx + y * lx + ox across, x * ky +
  // y * ly + oy down; false where smoothed text keeps exact positions (no library, printing,
  // printers, recordings).
  struct PixelMapping {
    double kx = 0, lx = 0, ox = 0, ky = 0, ly = 0, oy = 0;
  };
  bool smoothedTextMapping(PixelMapping& to) const;
  // The pixel row a baseline at device row position y belongs on where the page's mapping is
  // off its exact scale: the one it falls in on that scale (the mapping's whole-number extents
  // put a whole-point baseline at 72 dpi a hair above its row's edge). False elsewhere.
  bool exactBaselineRow(double y, double& row) const;
  // A device point moved to where the page's exact scale puts it; false where that is the
  // mapping's own (or another mapping is in force).
  bool onExactScale(double& x, double& y) const;
  // A run of showText through the anti-aliasing library, from its baseline point (logical units)
  // at the float advances; false (nothing drawn) where the library cannot take the font.
  bool drawGdiPlusRun(QLFont* font, QXLength size, float x, float y, const UnicodeString& out,
                      const std::vector<int>& dx, const std::vector<float>& dxF, bool down, bool up);
  // Appends one glyph outline (font units, y up) through the matrix to the current path.
  void drawGlyph(const QXFontService_NS::FS_GlyphDrawInfo& info, const QXTransMatrix& m);
  // The device font of a font at a logical size; vertical asks for its "@" face, whose
  // upright characters stand in a line written down the page. Deleted by the caller.
  HFONT createDeviceFont(QLFont* font, int size, int escapement, bool vertical) const;

  void translate(QXLength dx, QXLength dy) override { offsetWorldOrg(dx, dy); }
  void rotate(const QXValue& angle) override;
  void scale(float s) override;
  void scaleX(float s) override;
  void scaleY(float s) override;
  void transform(float a, float b, float c, float d, QXLength e, QXLength f) override;

  // Packed 0x00RRGGBB to COLORREF; separation colours by their alternate; unset gives 0xFFFFFFFF.
  static COLORREF colorrefOf(const QXColor& color);
  // The colour as this device draws it.
  virtual COLORREF getColorref(const QXColor& color) const { return colorrefOf(color); }
  static bool isTransparent(COLORREF color) { return color == 0xFFFFFFFFu; }

  // What tests and derived devices read.
  float getLogScale() const { return m_logScale; }
  float getPixelSize() const { return m_pixelSize; }
  const PathRecorder& getPathRecorder() const { return m_pathRecorder; }
  // Bit 0 constant alpha, bit 1 per-pixel alpha blending.
  virtual int getBlendCaps() const;
  int adjustLengthByPixel(double length) const;
  double getPixelSizeX() const;
  double getPixelSizeY() const;
  int getLogLength(QXLength length) const;
  float getLogLengthF(QXLength length) const;
  POINT getLP(QXLength x, QXLength y) const;
  RECT getLP(const QXRectT& rect) const;
  QXRectF getLPF(const QXRectT& rect) const;
  POINT getWorldOrg() const;
  void modifyWorldTransform(const XFORM& m);
  COLORREF getFillColor() const { return m_fillColor; }
  COLORREF getStrokeColor() const { return m_strokeColor; }
  int getStrokeWidth() const { return m_strokeWidth; }
  const std::vector<int>& getDashes() const { return m_dashes; }
  // The stroke colour of plain GDI: the CMYK components scaled by the opacity below 1.
  static COLORREF tintColor(COLORREF color, float opacity);
  // A dashed GDI pen in device pixels: the width (at least 1) and the entries (a dash never 0,
  // a gap 0 only when given so).
  static void devicePen(int width, const std::vector<int>& dashes, float pixelSize, int& penWidth,
                        std::vector<DWORD>& entries);
  // A GDI dash pattern (which always starts with a dash) entered at the phase:
  // the entries rotated, the cut entry split; capped lines entered in a gap
  // start at the next dash.
  static std::vector<DWORD> phasedEntries(const std::vector<DWORD>& entries, double phase, bool capped);
  // Writes the bitmap as a BMP file (depth limited to maxBits unless 0; grey palette on request).
  bool saveBitmapFile(HBITMAP bitmap, std::ostream& out, int maxBits, int dpi, bool grey) const;
  // The rectangle of a four- or five-point GDI path that is axis-parallel within a pixel.
  bool isRectPath(RECT* out) const;
  // Whether the GDI path is not empty and runs only horizontally and vertically in device units.
  bool isStraightLinePath() const;
  void setStencilMode(bool on) { m_stencilMode = on; }
  int getHungAppTimeout() const { return m_hungAppTimeout; }
  // On a window: tells the system now and then, during a long page, that the thread is alive.
  void renderingIdle() const override;
  // The world transform the anti-aliasing library is given so that it maps logical
  // units as GDI does: the DC's world transform, then its page mapping in the page
  // unit (5 documents of 1/300 inch, 6 millimetres, else pixels), then 1 / page scale.
  XFORM gdiPlusTransform(int pageUnit, float pageScale) const;
  // The anti-aliasing library's graphics for the page (none when it is absent).
  void* getGdiPlusGraphics() const { return m_gpGraphics; }

protected:
  // Every bitmap transfer onto the device; a printer gets the source bitmap as device-independent bits.
  bool StretchBlt(int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop, int);
  // drawGraphic for the graphic as given, never a part of it.
  void drawWholeGraphic(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                        const QXRectT* clip, bool repeatX, bool repeatY, const UnicodeString& family, QXLength size,
                        int weight, QXName style, QelCommon::QLLang lang);
  // The picture road of drawGraphic (every graphic that no player draws), with the snapped size
  // and what the snapping added to it.
  void drawPictureGraphic(QLGraphicImage* graphic, const QXPointT& position, double wMm, double hMm,
                          double grownWMm, double grownHMm, const QXRectT* clip, bool repeatX, bool repeatY);
  // The current path filled with the registered pattern m_fillPatternName (nothing for an unknown name).
  void fillPatternPath();
  // The current path stroked with the pen in the registered pattern m_strokePatternName.
  void strokePatternPath(HPEN pen);
  // The part of a one-bit stencil that the clip shows, with where it lies, when the stencil is
  // drawn far larger than that part (null otherwise): drawn alone, it is decoded and scaled at
  // the device's size for those pixels only.
  QXCommonNS::QXPtr<QLGraphicImage> shownStencilPart(QLGraphicImage* graphic, const QXPointT& position, QXLength width,
                                                     QXLength height, QXPointT& partAt, QXLength& partWidth,
                                                     QXLength& partHeight);
  // What the graphic covers, painted white into the mirror context.
  void paintGraphicCoverage(QLGraphicImage* graphic, const QXPointT& position, QXLength width, QXLength height,
                            const QXRectT* clip, bool repeat);
  // The innermost graphic being drawn, or null.
  const Area* currentGraphicArea() const { return m_graphicAreas.empty() ? nullptr : m_graphicAreas.back(); }
  bool isWin9X() const { return m_osVersion.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS; }
  bool isWin95() const { return isWin9X() && m_osVersion.dwMajorVersion == 4 && m_osVersion.dwMinorVersion == 0; }
  bool isNT() const { return m_osVersion.dwPlatformId == VER_PLATFORM_WIN32_NT; }
  bool isVistaOrLater() const { return m_osVersion.dwMajorVersion > 5; }
  bool isNT2003() const { return false; }
  bool isDC() const { return m_dcType == 3; }
  bool isMemDC() const { return m_dcType == 10; }
  bool isWmfDC() const { return m_dcType == 4; }
  bool isEmfDC() const { return m_dcType == 12; }
  bool isDisplay() const;
  virtual bool isPrinting() const { return false; }
  // A web link over a device rectangle; only printers that take PostScript write one.
  virtual void putPostScriptWebLink(const UnicodeString&, const RECT&) {}
  virtual bool canUseGdiPlus() const { return !isEmfDC() && !isWmfDC(); }
  void createGdiPlus();
  void deleteGdiPlus();
  // The anti-aliasing library's modes on the page's graphics.
  void setGdiPlusSmoothingMode(bool on);
  void setGdiPlusPixelOffsetMode(bool on);
  void setGdiPlusInterpolationMode(bool on);
  // The cached brush, pen and font, recoloured and resized in place.
  void setupGpSolidBrush(float opacity, COLORREF color);
  void setupGpSolidBrush(COLORREF color) { setupGpSolidBrush(1.0f, color); }
  void setupGpSolidBrush() { setupGpSolidBrush(m_fillOpacity, m_fillColor); }
  void setupGpPen();
  bool setupGpFont(float emSize);
  // Gives the graphics the DC's current mapping (the calls see the DC unmapped).
  void setGdiPlusCoordinates();
  // Text never goes through the library on a printer that takes PostScript.
  virtual bool isPostScriptPrinterDevice() const { return false; }
  // Paths of the library: from the DC's GDI path, or from the recorder.
  bool gdiPlusStroke(bool dashed);
  std::unique_ptr<QLGpPath> gdiPlusStrokePath(bool closeExplicitly) const;
  bool gdiPlusFill(bool textVariant);
  // Strokes the library's path with the pen set up; a stroke it refuses as more than it can
  // draw is told in the page's messages, once a page (for groups and masks, the page's device).
  void gdiPlusDrawPath(const class QLGpPath& path);
  // The library's clip intersected with the DC's GDI path or the recorder's.
  void gdiPlusClip(bool fromRecorder);
  void fillOpacity();
  // The coverage mirror follows the context's world transform and window origin.
  void syncMirror();
  struct FormCanvas;
  void freeForm();
  // endForm for a canvas that started transparent; false where its pixels cannot be reached.
  bool compositeTransparent(int mode, bool cmyk, bool hasMask, QXPDFFunction* transfer);
  HPEN createStrokePen(bool devicePixels, bool& converted) const;
  bool beginPath();
  void endPath();
  void closeFigure();
  // The outline of a character in the font (its vertical form in a vertical font unless
  // noVertical), an end-user-defined character's from the EUDC font; false without one.
  bool getGlyphDrawInfo(QLFont* font, int c, bool noVertical, QXFontService_NS::FS_GlyphDrawInfo& info,
                        float& unitsPerEm, float& verticalOriginY);
  // A text's extent with the selected font; on Windows 95 the no-break space, the euro sign
  // and the middle dot measure as a space, "E" and "o".
  bool getTextExtentPoint(HDC hdc, LPCWSTR text, int count, SIZE* size) const;
  // One glyph id of the font service per code point (0xFFFF when missing), vertical forms
  // when the context's font is an "@" face; the number of ids written.
  int getGlyphIndices(QLFont* font, LPCWSTR text, int count, unsigned short* out) const;

  HDC m_hdc = nullptr;
  OSVERSIONINFOW m_osVersion{};
  int m_hungAppTimeout = 5000;
  mutable DWORD m_lastMessageTime = 0;
  float m_scaleX = 1, m_scaleY = 1;
  int m_dcType = 0;
  RECT m_boundingBox{0, 0, 0, 0};
  bool m_advancedMode = false;
  float m_pixelSize = 50.0f;
  // The page's exact scale over its mapped one across and down the device, from the viewport's
  // origin, while the page's window and viewport extents are in force.
  double m_exactScale[2] = {1, 1};
  SIZE m_pageExtents[2] = {{0, 0}, {0, 0}};
  // The page's height in points and the device's pixels per inch down it, for baselines on a
  // row's edge.
  double m_pagePoints = 0;
  int m_pageDpi = 0;
  // The matrices to the run being placed and its baseline in their space, while it is placed.
  const QelRender::TextBaselineSteps* m_baselineSteps = nullptr;
  double m_baselineY = 0;
  int m_screenBitsPerPixel = 32;
  bool m_inPath = false;
  // A path whose fill reads only the recorder: the context's path is not built.
  bool m_recorderOnly = false;
  // The context's path built from the recorder, as the calls so far would have built it, and
  // the mode left; and the current position the fill would have left.
  void leaveRecorderOnly();
  // A logical length in whole units, as getLogLength rounds it.
  static int logUnits(float v);
  void placeAfterRecorded();
  COLORREF m_fillColor = 0;
  float m_fillOpacity = 1.0f;
  COLORREF m_strokeColor = 0;
  int m_strokeWidth = 0;
  float m_strokeWidthF = 0;
  int m_dashPhase = 0;
  std::vector<int> m_dashes;
  std::vector<float> m_dashesF;
  int m_penEndCap = 0, m_penJoin = 0;
  float m_strokeOpacity = 1.0f;
  bool m_displayGlyph = false;
  float m_logScale = 1.0f;
  bool m_printerMark = true;
  std::vector<float> m_stateStack;
  bool m_characterDevice = false;
  RenderWIN* m_parentDevice = nullptr;
  // A stroke was refused on this page and told (gdiPlusDrawPath).
  bool m_strokeRefusalTold = false;
  bool m_gdiPlusText = true, m_gdiPlusGraphics = true, m_gdiPlusImage = true;
  bool m_lowLevelApi = false;
  UnicodeString m_fillPatternName, m_strokePatternName;
  PathRecorder m_pathRecorder;
  HDC m_mirrorDC = nullptr;
  // The open group (at most one; nested groups open on the child) and its soft mask.
  std::unique_ptr<RenderWIN> m_formDevice;
  std::unique_ptr<RenderWIN> m_softMaskDevice;
  std::unique_ptr<FormCanvas> m_formCanvas;
  // What a device other than a window made of its raster graphics on the page, for their next
  // draws (made on first use; emptied at the start and end of a page).
  struct PagePictures;
  std::unique_ptr<PagePictures> m_pagePictures;
  PagePictures& pagePictures();
  RECT m_formRect{0, 0, 0, 0};
  float m_formAlpha = 1;
  int m_formBlendMode = 0;
  int m_softMaskKind = 0;
  bool m_softMaskIsolated = false, m_softMaskKnockout = false;
  XFORM m_patternSpaceTransform{1, 0, 0, 1, 0, 0};
  // Phase of tiling-pattern cells in pattern space, logical units.
  float m_patternOffsetX = 0, m_patternOffsetY = 0;
  std::vector<const Area*> m_graphicAreas;
  QXName m_imageSmoothingMode;
  std::map<UnicodeString, std::unique_ptr<PatternRecord>> m_patterns;
  std::map<UnicodeString, XFORM> m_shadingPatternTransforms;
  UnicodeString m_recordingPattern;
  HDC m_patternMetafileDC = nullptr;
  HDC m_patternSavedDC = nullptr;
  float m_patternSavedScale = 1;
  int m_patternRasterCount = 0;
  bool m_patternSavedGdiPlus[3] = {true, true, true};
  void fillCone(double a, double b, double r, COLORREF colour, double s, double c);
  void clipCone(double p, double q, double P, double Q, double s, double c);
  void clearPatterns();
  bool m_stencilMode = false;
  // One tile of a player whose drawing covers (0, 0, right, bottom) in logical units.
  void renderPlayer(QelRender::GraphicRenderer* player, float right, float bottom, const QelRender::QXSizeT& size,
                    QelCommon::QLLang lang);
  // The coverage mask of a blending player on a window (becomes m_mirrorDC while it plays).
  bool openCoverageMask(float right, float bottom);
  void closeCoverageMask();
  HBITMAP m_coverageBitmap = nullptr;
  HGDIOBJ m_coverageOld = nullptr;
  // A metafile picture (picType 2 or 4) at the origin, dstW x dstH logical units a tile, tiled
  // over the area when repeated; picW x picH is its size in 0.01 mm.
  void drawMetafilePicture(IPicture* picture, short picType, POINT origin, const RECT& area, int dstW, int dstH,
                           long picW, long picH, bool repeatX, bool repeatY);
  class QLGpGraphics* m_gpOwnGraphics = nullptr;
  void* m_gpGraphics = nullptr;
  class QLGpSolidBrush* m_gpBrush = nullptr;
  class QLGpPen* m_gpPen = nullptr;
  class QLGpFont* m_gpFont = nullptr;
};

}  // namespace QelGdiCtl
