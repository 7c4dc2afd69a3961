// The PDF device's paths, transforms, clips, colours and graphic state: each
// goes to the current front.
#include "drawout/render_pdf.h"

namespace QelRender {

// Forwards the device's path, transform, clip, colour and line calls to whichever PDFCreator
// creator() returns at that moment, so graphic state lives in that front and not in this class.
// The draw helpers below combine those calls: they set colour or line style, build a path, then
// paint it. They do not save the state first, so a caller that needs its old colour or line style
// must bracket them with saveDevice and restoreDevice, whose bool argument is ignored. The graphic
// stack at the end serves linkExternal, which takes its base URI from the top area.
void RenderPDF::saveDevice(bool) { creator().saveDevice(); }
void RenderPDF::restoreDevice(bool) { creator().restoreDevice(); }
void RenderPDF::offsetWorldOrg(QXLength dx, QXLength dy) { creator().translate(dx, dy); }
void RenderPDF::translate(QXLength dx, QXLength dy) { creator().translate(dx, dy); }
void RenderPDF::rotate(const QXValue& angle) { creator().rotate(angle); }
void RenderPDF::scale(float s) { creator().scale(s, s); }
void RenderPDF::scaleX(float s) { creator().scale(s, 1); }
void RenderPDF::scaleY(float s) { creator().scale(1, s); }
void RenderPDF::transform(float a, float b, float c, float d, QXLength e, QXLength f) {
  creator().transform(a, b, c, d, e, f);
}
// The result is true whatever the front does, so it tells the caller nothing about the rotation
// itself.
bool RenderPDF::rotateWorld(int degrees, const QXRectT& rect) {
  creator().rotateWorld(degrees, rect);
  return true;
}
void RenderPDF::setClipRect(const QXRectT& rect, bool grow) { creator().setClipRect(rect, grow); }
void RenderPDF::clearPath() { creator().clearPath(); }
void RenderPDF::closePath() { creator().closePath(); }
void RenderPDF::moveTo(QXLength x, QXLength y) { creator().moveTo(x, y); }
void RenderPDF::lineTo(QXLength x, QXLength y) { creator().lineTo(x, y); }
void RenderPDF::bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y) { creator().bezierTo(cx, cy, x, y); }
void RenderPDF::bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) {
  creator().bezierTo(x1, y1, x2, y2, x3, y3);
}
void RenderPDF::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  creator().rectangle(x1, y1, x2, y2);
}
void RenderPDF::setFillMode(FILLMODE mode) { creator().setFillMode(mode); }
void RenderPDF::setLineCap(LINECAP cap) { creator().setLineCap(cap); }
void RenderPDF::setLineJoin(LINEJOIN join) { creator().setLineJoin(join); }
void RenderPDF::setMiterLimit(float limit) { creator().setMiterLimit(limit); }
void RenderPDF::strokePath(bool close) { creator().strokePath(close); }
void RenderPDF::fillPath() { creator().fillPath(); }
void RenderPDF::fillAndStrokePath() { creator().fillAndStrokePath(); }
void RenderPDF::clipPath() { creator().clipPath(); }
// The third value is fixed at 1, so only the fill and stroke opacities vary through this call.
void RenderPDF::setOpacity(float fill, float stroke) { creator().setOpacity(fill, stroke, 1); }
void RenderPDF::setFillColor(const UnicodeString& pattern) { creator().setFillColor(pattern); }
void RenderPDF::setFillColor(const QXColor& color) { creator().setFillColor(color); }
void RenderPDF::setStrokeLine(const UnicodeString& pattern, QXLength width, const QXLength* dashes, int count,
                              QXLength offset) {
  creator().setStrokeLine(pattern, width, dashes, count, offset);
}
void RenderPDF::setStrokeLine(QXColor color, QXLength width, const QXLength* dashes, int count, QXLength offset) {
  creator().setStrokeLine(color, width, dashes, count, offset);
}
bool RenderPDF::isPatternRegistered(const UnicodeString& name) const { return creator().isPatternRegistered(name); }

// The colour goes in before the path is built and stays the front's fill colour after the call.
void RenderPDF::drawFillRect(const QXRectT& rect, QXColor color) {
  creator().setFillColor(color);
  rectangle(rect.left, rect.top, rect.right, rect.bottom);
  fillPath();
}

void RenderPDF::drawPolygon(const QXPointT* points, int count, QXColor color) {
  creator().setFillColor(color);
  polyLine(points, count);
  fillPath();
}

// Cap and join are set explicitly because the front keeps the values of earlier lines;
// strokePath(false) then leaves the last point unjoined to the first.
void RenderPDF::drawPolyline(const QXPointT* points, int count, QXLength width, QXColor color) {
  creator().setLineCap(CAP_BUTT);
  creator().setLineJoin(JOIN_MITER);
  setSolidLine(color, width);
  polyLine(points, count);
  strokePath(false);
}

void RenderPDF::drawTestBorder(const QXRectT& rect, const QXColor* color) {
  // A transparent default border colour turns the border off even when the caller passes a colour
  // of its own.
  if (!getPDFSettings()->isDrawTestBorder() || getBorderColor().isTransparent()) return;
  const QXColor c = color ? *color : getBorderColor();
  // 0.001 mm.
  setStrokeLine(c, QXLength(0.001f * 72.0f / 25.4f), nullptr, 0, QXLength(0.0f));
  rectangle(rect.left, rect.top, rect.right, rect.bottom);
  strokePath(true);
}

// The stack holds plain pointers without owning them, so the area must outlive the matching
// endGraphic.
void RenderPDF::startGraphic(const Area* area) { m_graphicAreas.push_back(area); }
// An end without a start is ignored, so the stack never underflows.
void RenderPDF::endGraphic() {
  if (!m_graphicAreas.empty()) m_graphicAreas.pop_back();
}

}  // namespace QelRender
