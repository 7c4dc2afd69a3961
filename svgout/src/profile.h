// The profile objects: the base profile writes full SVG; the full profile
// adds the filter of clip-path content.
#pragma once
#include <initializer_list>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "corelib/qxgeom.h"
#include "managers.h"
#include "streamx/svgname.h"
#include "svgout/svg_config.h"
#include "svgout/svg_page_uri.h"

namespace QelFont {
struct QLStringWithGlyphInfo;
}
namespace QelGraphic {
class QLGraphicImage;
}

namespace QXFontService_NS {
class FS_ExtraFontPool;
using FS_ExtraFonts = FS_ExtraFontPool;
}

namespace SVGCreatorNS {

class SVGCErrHandler;
class SVGFontRegistry;
class SVGGraphicManager;

class SVGCImpl {
public:
  explicit SVGCImpl(SVGConfig* options);
  SVGCImpl(const SVGCImpl&) = delete;
  SVGCImpl& operator=(const SVGCImpl&) = delete;
  virtual ~SVGCImpl();

  virtual void setInternalView(const UnicodeString& id, float x, float y, float width, float height);
  virtual void setErrorHandler(SVGCErrHandler*) {}
  virtual void saveDocument(QXDocument* document, const UnicodeString& creator, std::ostream* out,
                            const UnicodeString& encoding);
  virtual void pushState(int kind);
  virtual void popState(int kind);
  virtual void setScale(float v) { groups_->setScaleValue(v); }
  virtual void setCanvasSize(QXLength width, QXLength height, int unit);
  virtual void setCanvasSize(QXLength width, QXLength height);
  virtual void setPathArc(QXLength rx, QXLength ry, float rotation, bool largeArc, bool sweep, QXLength x,
                          QXLength y, bool absolute);
  virtual void setPathClose(bool absolute);
  virtual void startClipDef(int units);
  virtual void startClipRect(int units);
  virtual void endClipDef();
  virtual void doClip();
  virtual void drawRect(QXLength x, QXLength y, QXLength w, QXLength h, QXLength rx, QXLength ry, int paint);
  virtual void drawCircle(QXLength cx, QXLength cy, QXLength r, int paint);
  virtual void drawEllipse(QXLength cx, QXLength cy, QXLength rx, QXLength ry, int paint);
  virtual void drawLine(QXLength x1, QXLength y1, QXLength x2, QXLength y2, int paint);
  virtual void drawPolyline(const float* coords, int count, bool polyline, int paint);
  virtual void drawText(const UnicodeString& text, const std::vector<QXLength>& xs,
                        const std::vector<QXLength>& ys, const std::vector<float>& rotations, int paint,
                        QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second);
  virtual void drawText(const UnicodeString& text, QXLength x, QXLength y, int paint,
                        QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second);
  virtual void startLink(const UnicodeString& href, const QXName& show);
  virtual void endLink();
  virtual UnicodeString startMask(QXLength x, QXLength y, QXLength w, QXLength h, int units, int contentUnits);
  virtual void endMask();
  virtual UnicodeString startLinearGradient(QXLength x1, QXLength y1, QXLength x2, QXLength y2,
                                            const SVGMatrix& m, int units, int spread);
  virtual UnicodeString startRadialGradient(QXLength cx, QXLength cy, QXLength r, QXLength fx, QXLength fy,
                                            const SVGMatrix& m, int units, int spread);
  virtual void endGradiant();
  virtual void setStopColor(const QXCommonNS::QXColor& color, float offset, float opacity);
  virtual UnicodeString startPattern(const QXCommonNS::QXRectT<QXLength>& tile,
                                     const QXCommonNS::QXRectT<QXLength>& view, const SVGMatrix& m,
                                     int units, int contentUnits);
  virtual void endPattern();
  virtual void appendElement(QXElement* element, bool tree, bool enter);
  virtual void setGlyph(uint16_t glyph, const char16_t* chars, int count);
  virtual void drawImage(QelGraphic::QLGraphicImage* image, QXLength width, QXLength height, QXLength x,
                         QXLength y);
  // Copies the image into the copy folder for linking; the file's path, empty when none was written.
  virtual UnicodeString copyImage(QelGraphic::QLGraphicImage* image);

  void initRootSvg();
  QXPtr<QXDocument> getDocument() const { return tree_->getDocument(); }
  void finishDocument();
  void startPathData();
  void endPathData(int paint);
  void setPathMoveTo(const QXLengthPoint& p);
  void setPathLineTo(const QXLengthPoint& p);
  void setPathCubicBezierCurveTo(const QXLengthPoint& c1, const QXLengthPoint& c2, const QXLengthPoint& p);
  void setPathQuadraticBezierCurveTo(const QXLengthPoint& c, const QXLengthPoint& p);
  void setPathClosepath();
  void writePaintMode(QXElement* element, int paint);
  // The registry takes the font first (it may rename it), then the context.
  void setFont(const SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras);
  SVGFontRegistry* fontRegistry() { return fonts_.get(); }
  // The folder of the SVG output file (empty for stream output).
  void setOutputFolder(const UnicodeString& folder) { outputFolder_ = folder; }

  SVGGraphicContext* context() { return groups_->getGraphicContext(); }
  SVGGroupManager* groupManager() { return groups_.get(); }

protected:
  SVGConfig* options_;
  std::unique_ptr<SVGGraphicManager> images_;
  std::unique_ptr<SVGTreeManager> tree_;
  std::unique_ptr<SVGGroupManager> groups_;
  std::unique_ptr<SVGGroupManager> savedGroups_;
  std::unique_ptr<SVGRefIDManager> ids_;
  std::unique_ptr<SVGFontRegistry> fonts_;
  UnicodeString outputFolder_;
  UnicodeString clipId_;
  bool clipDefOpen_ = false;
  int lastPathPaint_ = 0;

private:
  QXPtr<QXElement> newElement(QelCommon::SVGNameEnum name);
  void placeShape(QXElement* element, int paint);
  void writeShape(QelCommon::SVGNameEnum name,
                  std::initializer_list<std::pair<QelCommon::SVGNameEnum, QXLength>> geometry, int paint);
  QXPtr<QXElement> gradientElement(QelCommon::SVGNameEnum name, const SVGMatrix& m, int units, int spread,
                                   UnicodeString& id);
  void enterGradient(QXElement* element);
  void addCommand(SVGDrawElement* command);
};

class SVGFullImpl : public SVGCImpl {
public:
  explicit SVGFullImpl(SVGConfig* options);
  ~SVGFullImpl() override = default;
  void appendElement(QXElement* element, bool tree, bool enter) override;
};

// SVG Basic: coordinates within ±32768, clip content of rectangles only.
class SVGBasicImpl : public SVGCImpl {
public:
  explicit SVGBasicImpl(SVGConfig* options);
  ~SVGBasicImpl() override = default;
  void drawPolyline(const float* coords, int count, bool polyline, int paint) override;
  void appendElement(QXElement* element, bool tree, bool enter) override;
};

// SVG Tiny: no views, clips, masks or patterns; text one run per position;
// gradients become the mean colour of their end stops.
class SVGTinyImpl : public SVGBasicImpl {
public:
  explicit SVGTinyImpl(SVGConfig* options);
  ~SVGTinyImpl() override = default;
  void setInternalView(const UnicodeString& id, float x, float y, float width, float height) override;
  void doClip() override;
  void drawText(const UnicodeString& text, const std::vector<QXLength>& xs, const std::vector<QXLength>& ys,
                const std::vector<float>& rotations, int paint, QelFont::QLStringWithGlyphInfo* glyphs, bool first,
                bool second) override;
  void drawText(const UnicodeString& text, QXLength x, QXLength y, int paint, QelFont::QLStringWithGlyphInfo* glyphs,
                bool first, bool second) override;
  void drawImage(QelGraphic::QLGraphicImage* image, QXLength width, QXLength height, QXLength x,
                 QXLength y) override;
  UnicodeString startMask(QXLength x, QXLength y, QXLength w, QXLength h, int units, int contentUnits) override;
  void endMask() override;
  UnicodeString startLinearGradient(QXLength x1, QXLength y1, QXLength x2, QXLength y2, const SVGMatrix& m,
                                    int units, int spread) override;
  UnicodeString startRadialGradient(QXLength cx, QXLength cy, QXLength r, QXLength fx, QXLength fy,
                                    const SVGMatrix& m, int units, int spread) override;
  void endGradiant() override;
  void setStopColor(const QXCommonNS::QXColor& color, float offset, float opacity) override;
  UnicodeString startPattern(const QXCommonNS::QXRectT<QXLength>& tile, const QXCommonNS::QXRectT<QXLength>& view,
                             const SVGMatrix& m, int units, int contentUnits) override;
  void endPattern() override;

private:
  bool insideDefinition();
  UnicodeString startGradient();

  UnicodeString gradientId_;
  QXCommonNS::QXColor firstColour_;
  QXCommonNS::QXColor lastColour_;
  float smallestOffset_ = 0;
  float largestOffset_ = 0;
  bool firstStop_ = true;
  bool emulating_ = false;
};

// The mobile format: tiny's reductions with full SVG's attribute rules, and a
// root without namespace.
class SVGPlazmicImpl : public SVGTinyImpl {
public:
  explicit SVGPlazmicImpl(SVGConfig* options);
  ~SVGPlazmicImpl() override = default;
};

// Rewrites a finished tiny document into its DmX form.
void convertDmX(QXElement* root);

// Removes an empty first defs of a "gosvg" document and every childless g.
void cleanupDocument(QXDocument* document);

}  // namespace SVGCreatorNS
