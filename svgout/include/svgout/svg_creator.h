// The SVG creator: the one object through which a caller writes SVG, page by
// page, into files or a stream.
#pragma once
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include <unicode/unistr.h>

#include "corelib/qxcolor.h"
#include "corelib/qxerror.h"
#include "corelib/qxgeom.h"
#include "corelib/qxname.h"
#include "corelib/qxobject.h"
#include "corelib/qxvalue.h"
#include "svgout/svg_config.h"
#include "svgout/svg_font.h"
#include "svgout/svg_matrix.h"
#include "svgout/svg_page_uri.h"
#include "svgout/svg_types.h"

namespace QXCommonNS {
class QXDocument;
}
namespace QXFontService_NS {
class FS_ExtraFontPool;
using FS_ExtraFonts = FS_ExtraFontPool;
}

namespace QelGraphic {
class QLGraphicImage;
}

namespace QelFont {
struct QLStringWithGlyphInfo;
}

namespace SVGCreatorNS {

using QXCommonNS::QXColor;
using QXCommonNS::QXLength;
using QXLengthPoint = QXCommonNS::QXPointT<QXLength>;
using QXLengthRect = QXCommonNS::QXRectT<QXLength>;
class SVGCImpl;

// Receives the errors that reach finishRootSvg and finish. The default
// handler throws them again; a handler that returns ends the operation.
class SVGCErrHandler {
public:
  virtual ~SVGCErrHandler() = default;
  // Called inside the catch of an exception that is no QXError.
  virtual void onUnknownError() { throw; }
  virtual void onError(const QXError& error) { throw QXError(error); }
};

class SVGCDefaultErrHandler : public SVGCErrHandler {};

class SVGCreator {
public:
  SVGCreator(SVGConfig* config, SVGPageUri* pageUri);
  // A creator owns its profile: copies would delete it twice.
  SVGCreator(const SVGCreator&) = delete;
  SVGCreator& operator=(const SVGCreator&) = delete;
  virtual ~SVGCreator();

  void initRootSvg(const UnicodeString& path);
  void initRootSvg(std::ostream* stream);
  void setCanvasSize(QXLength width, QXLength height);
  void setCanvasSize(QXLength width, QXLength height, QXCommonNS::QXUnitType unit);
  void startPage(int page, const QXLengthRect& box);
  void endPage();
  void finishRootSvg();
  void finish();

  bool hasError() const;
  QXError popError();
  void setErrorHandler(SVGCErrHandler* handler);
  QXError getSingleFileMaxHeightError() const;
  QXError getSingleFileMaxPagesError() const;
  // The text of a message code; the inserted text goes in parentheses where the message has a place for it.
  static UnicodeString getErrorMessage(int code, const UnicodeString& inserted = UnicodeString());

  void pushState();
  void popState();
  void setScale(float scale);
  void setTransMatrix(const SVGMatrix& matrix);

  void setFillColor(const QXColor& color);
  void setFillColorId(const UnicodeString& id);
  void setFillColorName(const UnicodeString& name);
  void setStrokeColor(const QXColor& color);
  void setStrokeColorId(const UnicodeString& id);
  void setStrokeColorName(const UnicodeString& name);
  void setStrokeWidth(QXLength width);
  void setLineCap(LINECAP cap);
  void setLineJoin(LINEJOIN join);
  void setMiterLimit(float limit);
  void setDashLine(const QXLength* lengths, int count, QXLength offset);
  void setFillRule(FILLRULE rule);
  void setClipRuleAttrVal(CLIPRULE rule);
  void setOpacity(float value, OPACITYDEST target);
  void setMaskReference(const UnicodeString& id);

  // The font may be renamed for its embedded glyphs (its reference name changes).
  void setFont(SVGFont* font, QXFontService_NS::FS_ExtraFonts* extras = nullptr);
  // A glyph of the current embedded font by id, with the code units it stands for.
  void setGlyph(uint16_t glyph, const char16_t* chars, int count);
  // Embedded, copied or linked as the options say; the graphic type is the image's own.
  void drawImage(QelGraphic::QLGraphicImage* image, int graphicType, const QXLength& width, const QXLength& height,
                 const QXLength& x, const QXLength& y);
  void setTextAnchor(TEXTANCHOR anchor);
  void setTextDecoration(TEXTDECORATION decoration);
  void setLetterSpacing(QXLength spacing);
  void setWordSpacing(QXLength spacing);
  void setWritingMode(const QXName& mode);
  void drawText(const UnicodeString& text, const std::vector<QXLength>& xs, const std::vector<QXLength>& ys,
                const std::vector<float>& rotations, PAINTMODE paint, QelFont::QLStringWithGlyphInfo* glyphs,
                bool first, bool second);
  void drawText(const UnicodeString& text, QXLength x, QXLength y, PAINTMODE paint,
                QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second);

  void drawRect(QXLength x, QXLength y, QXLength width, QXLength height, QXLength rx, QXLength ry, PAINTMODE paint);
  void drawCircle(QXLength cx, QXLength cy, QXLength r, PAINTMODE paint);
  void drawEllipse(QXLength cx, QXLength cy, QXLength rx, QXLength ry, PAINTMODE paint);
  void drawLine(QXLength x1, QXLength y1, QXLength x2, QXLength y2, PAINTMODE paint);
  void drawPolyline(float* coordinates, int count, PAINTMODE paint);
  void drawPolygon(float* coordinates, int count, PAINTMODE paint);

  void startPathData();
  void setPathMoveTo(const QXLengthPoint& p);
  void setPathLineTo(const QXLengthPoint& p);
  void setPathCubicBezierCurveTo(const QXLengthPoint& c1, const QXLengthPoint& c2, const QXLengthPoint& p);
  void setPathQuadraticBezierCurveTo(const QXLengthPoint& c, const QXLengthPoint& p);
  void setPathClosepath();
  void endPathData(PAINTMODE paint);

  void startClipDef(UNITSTYPE units);
  void startClipRect(UNITSTYPE units);
  void endClipDef();
  void doClip();
  UnicodeString startMask(QXLength x, QXLength y, QXLength width, QXLength height, UNITSTYPE units,
                          UNITSTYPE contentUnits);
  void endMask();
  UnicodeString startLinearGradient(QXLength x1, QXLength y1, QXLength x2, QXLength y2, SVGMatrix matrix,
                                    UNITSTYPE units, GRADSPERADMOD spread);
  UnicodeString startLinearGradient(const QXLengthPoint& start, const QXLengthPoint& end, const SVGMatrix& matrix,
                                    UNITSTYPE units, GRADSPERADMOD spread);
  UnicodeString startRadialGradient(QXLength cx, QXLength cy, QXLength r, QXLength fx, QXLength fy,
                                    SVGMatrix matrix, UNITSTYPE units, GRADSPERADMOD spread);
  void setStopColor(const QXColor& color, float offset, float opacity);
  void endGradiant();
  UnicodeString startPattern(const QXLengthRect& tile, const QXLengthRect& view, SVGMatrix matrix,
                             UNITSTYPE units, UNITSTYPE contentUnits);
  void endPattern();
  void startLink(const UnicodeString& href, const QXName& show);
  void startLink(const QXValue& link);
  void endLink();
  void setInternalView(const UnicodeString& id, float x, float y, float width, float height);

private:
  static SVGCImpl* createImplInstance(int type, SVGConfig* config);
  SVGCImpl& profile();
  void saveDocument(QXCommonNS::QXDocument* document, std::ostream* stream);
  // Runs the steps; an error goes to the handler (the default one throws it again).
  void underHandler(void (SVGCreator::*steps)());
  void finishRootSvgSteps();
  void finishSteps();
  void writeDocument(QXCommonNS::QXDocument* document, const UnicodeString& target);

  SVGConfig* config_;
  SVGPageUri* pageUri_;
  UnicodeString outputPath_;
  std::ostream* outputStream_ = nullptr;
  std::unique_ptr<SVGCImpl> profile_;
  SVGCErrHandler* handler_;
  int currentPage_ = 0;
  int firstPage_ = 0;
  int pageCount_ = 0;
  std::set<UnicodeString> pageViews_;
  std::set<UnicodeString> allViews_;
  std::map<UnicodeString, int> viewPages_;
  std::map<int, UnicodeString> pageFiles_;
  std::map<int, QXCommonNS::QXPtr<QXCommonNS::QXDocument>> pageDocuments_;
  // The first page, resolved, held back because a file of its numbered name was there before:
  // a run of one page ends under the caller's name and leaves that file alone.
  QXCommonNS::QXPtr<QXCommonNS::QXDocument> heldFirstPage_;
};

}  // namespace SVGCreatorNS
