/*
 * Turns calls on a drawing device into lines of text that text() returns in call order, without
 * painting anything itself. A method first builds its line with the formatting helpers and passes
 * it to REC, which stores it in m_lines and deepens the indentation until the method returns.
 * After that the method stops, returns a fixed or preset answer, or forwards to RenderDevice. When
 * the base implementation calls overridden methods on the same object, those calls land in the log
 * as indented children of the call that caused them.
 */
#include "drawout_test/recording_device.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace drawout_test {

namespace {

// Shared by num() and len(), which are reachable without a device, so the count belongs to the
// thread and not to one recording. Nothing here resets it: compare the value before and after a
// run instead of expecting it to start at zero.
thread_local unsigned long g_nonFinite = 0;

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// An empty name becomes a dash so that its position in the space-separated line stays filled.
std::string name(const QXName& n) { return n.isEmpty() ? std::string("-") : utf8(n.toString()); }

std::string flag(bool b) { return b ? "true" : "false"; }

// Used for plain factors such as scales, opacities and tints. %g keeps six significant digits, so
// 0.0001 stays "0.0001", where len() would round it to "0". Infinities and NaN are counted and
// still printed.
std::string num(float v) {
  if (!std::isfinite(v)) ++g_nonFinite;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string quoted(const UnicodeString& s) { return "\"" + utf8(s) + "\""; }

// A null array gives "null", while a valid pointer with a count of zero gives "[]", so the two
// cases stay distinct in the log. Only the first 64 points are written, and nothing marks the cut.
std::string points(const QXPointT* p, int n) {
  if (!p) return "null";
  std::string out = "[";
  for (int i = 0; i < n && i < 64; ++i) {
    if (i) out += ' ';
    out += RecordingDevice::point(p[i]);
  }
  return out + "]";
}

// Unlike points(), a null pointer and a count of zero or less both read "[]", because either way
// there is no dash pattern. At most 16 entries are written.
std::string dashes(const QXLength* d, int n) {
  if (!d || n <= 0) return "[]";
  std::string out = "[";
  for (int i = 0; i < n && i < 16; ++i) {
    if (i) out += ' ';
    out += RecordingDevice::len(d[i]);
  }
  return out + "]";
}

// The first four terms are factors and go through num() to keep small values; the last two are
// lengths and get the three-decimal form of len(). A tiny shift of 0.0001 therefore prints as 0,
// but a factor of 0.0001 survives.
std::string matrix(const QXTransMatrix& m) {
  return "[" + num(m.a) + " " + num(m.b) + " " + num(m.c) + " " + num(m.d) + " " + RecordingDevice::len(m.e) + " " +
         RecordingDevice::len(m.f) + "]";
}

// Only the part after the last slash is kept, so the log does not depend on the directory the
// image was loaded from. With type 3 and "/tmp/a/logo.png" the result is "graphic(3 logo.png)";
// without a file name it is "graphic(3)".
std::string graphic(const QLGraphicImage* g) {
  if (!g) return "null";
  std::string file = utf8(g->getOrgFileName());
  const size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  return "graphic(" + std::to_string(g->getType()) + (file.empty() ? "" : " " + file) + ")";
}

}  // namespace

// Ties indentation to the lifetime of a local object, so the depth is restored on every way out of
// a method, including an exception. It works through a const pointer because const queries are
// recorded as well, which requires the depth and the line list to be mutable.
struct RecordingDevice::Scope {
  explicit Scope(const RecordingDevice* d, const std::string& line) : dev(d) {
    // The line must be stored before the depth rises, otherwise a call would be indented like its
    // own children. If storing throws, the depth has not changed yet and the destructor does not
    // run, so the balance holds.
    dev->log(line);
    ++dev->m_depth;
  }
  ~Scope() { --dev->m_depth; }
  const RecordingDevice* dev;
};

// The object needs a name: an unnamed temporary would die at the semicolon, and calls made later
// in the method would lose their indentation. Use it once per block, since a second use would
// redeclare scope_, and place it ahead of any base call so that parents precede children.
#define REC(...) Scope scope_(this, __VA_ARGS__)

RecordingDevice::RecordingDevice(Formatter* formatter) : RenderDevice(formatter) {}
RecordingDevice::~RecordingDevice() = default;

// Each line, including the last, ends with a newline; a device that has received no calls gives an
// empty string.
std::string RecordingDevice::text() const {
  std::string out;
  for (const std::string& l : m_lines) out += l + "\n";
  return out;
}

// Two spaces per level: a call made directly has none, a call made by the base while handling it
// has two, the next level four.
void RecordingDevice::log(const std::string& line) const { m_lines.push_back(std::string(2 * m_depth, ' ') + line); }

// Reports the calling thread's total over all devices used on it, not the total of one recording.
unsigned long RecordingDevice::nonFiniteNumbers() { return g_nonFinite; }

// Gives lengths one stable spelling, so that rounding noise below a thousandth does not alter the
// log. For example 12.5 becomes "12.500" and then "12.5", and 100 becomes "100.000" and then
// "100".
std::string RecordingDevice::len(float v) {
  if (!std::isfinite(v)) ++g_nonFinite;
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // The largest finite float has 39 digits before the point; with sign, point, three decimals and
  // terminator that makes 45 characters, so nothing is cut off.
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  // Zeros are stripped first and the point second. The point stops the first loop, which is why
  // the zeros of a whole number such as 100 remain.
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Small negative values reach this line as minus zero: -0.0001 prints as "-0.000", shrinks to
  // "-0" and is stored as "0", the same as a true zero.
  if (s == "-0") s = "0";
  return s;
}

// Transparency is tested first, so a transparent colour reads "none" whatever else it holds. Spot
// colours show colorant and tint instead of the general string form.
std::string RecordingDevice::color(const QXColor& c) {
  if (c.isTransparent()) return "none";
  if (c.isSpot()) return "spot(" + utf8(c.getColorant()) + " " + num(c.getTint()) + ")";
  return utf8(c.toString());
}

// Appends the id trait after a hash sign when there is one, so that areas of the same type can be
// told apart; without an id only the type name appears.
std::string RecordingDevice::area(const Area* a) {
  if (!a) return "null";
  const QXValue id = a->getTrait(QXName("id"));
  return name(a->getAreaType()) + (id.isNull() ? std::string() : "#" + utf8(id.getStringValue()));
}

// The four numbers are edges in the order left, top, right, bottom, not a position followed by a
// width and height.
std::string RecordingDevice::rect(const QXRectT& r) {
  return "(" + len(r.left) + " " + len(r.top) + " " + len(r.right) + " " + len(r.bottom) + ")";
}

std::string RecordingDevice::point(const QXPointT& p) { return "(" + len(p.x) + " " + len(p.y) + ")"; }

static std::string sz(const QXSizeT& s) {
  return "(" + RecordingDevice::len(s.width) + " " + RecordingDevice::len(s.height) + ")";
}

// Questions are logged like drawing calls, so asking once more or once less changes the text. Some
// answers are constants; others come from answer members, which let a run steer the caller down a
// different branch.
bool RecordingDevice::isCharacterDevice() const { REC("isCharacterDevice"); return true; }
bool RecordingDevice::hasNestedCanvas() const { REC("hasNestedCanvas"); return answerNestedCanvas; }
bool RecordingDevice::isDisplayDevice() const { REC("isDisplayDevice"); return false; }
bool RecordingDevice::isPrinterDevice() const { REC("isPrinterDevice"); return false; }
bool RecordingDevice::isEnablePrinterMark() const { REC("isEnablePrinterMark"); return answerPrinterMarks; }
bool RecordingDevice::isEnableTransparency() const { REC("isEnableTransparency"); return true; }
// Both startPage overloads log the same word and are told apart by what follows: sizes and
// rectangles here, an area description in the other.
void RecordingDevice::startPage(const QXSizeT& a, const QXRectT& b, const QXRectT& c, const QXSizeT& d) {
  REC("startPage " + sz(a) + " " + rect(b) + " " + rect(c) + " " + sz(d));
}
void RecordingDevice::startPage(const Area* page) { REC("startPage " + area(page)); }
void RecordingDevice::endPage() { REC("endPage"); }
void RecordingDevice::endPage(const Area* page) { REC("endPage " + area(page)); }
void RecordingDevice::drawEvaluation(const Area* page, bool translucent) {
  REC("drawEvaluation " + area(page) + " " + flag(translucent));
  // The call is logged either way. The base runs only when drawWatermark is set, so by default or
  // by choice its nested lines can be kept out of the text.
  if (drawWatermark) RenderDevice::drawEvaluation(page, translucent);
}
void RecordingDevice::saveDevice(bool b) {
  REC("saveDevice " + flag(b));
  // Counts saves that still await a restore and is separate from m_depth: lines between a save and
  // its restore are not indented. A matching restoreDevice brings it back to its earlier value,
  // and no lower limit is enforced.
  ++m_saveDepth;
}
void RecordingDevice::restoreDevice(bool b) {
  REC("restoreDevice " + flag(b));
  --m_saveDepth;
}
void RecordingDevice::offsetWorldOrg(QXLength dx, QXLength dy) { REC("offsetWorldOrg " + len(dx) + " " + len(dy)); }
// The answer is part of the line because the log would otherwise not show which result the caller
// had to act on. No rotation is applied, and later coordinates are recorded as they are passed in.
bool RecordingDevice::rotateWorld(int angle, const QXRectT& r) {
  REC("rotateWorld " + std::to_string(angle) + " " + rect(r) + " -> " + flag(answerRotateWorld));
  return answerRotateWorld;
}
void RecordingDevice::setClipRect(const QXRectT& r, bool b) { REC("setClipRect " + rect(r) + " " + flag(b)); }
// The point arrives by mutable reference but is left alone, so the caller carries on with its own
// coordinates.
void RecordingDevice::adjustPosition(QXPointT& p) const { REC("adjustPosition " + point(p)); }
bool RecordingDevice::isAdjustPosition() const { REC("isAdjustPosition"); return answerAdjustPosition; }
QXLength RecordingDevice::getAdjustLength() { REC("getAdjustLength"); return QXLength(0.0f); }
// The preset answer applies to any rectangle; no geometry is compared.
bool RecordingDevice::isVisible(const QXRectT& r) const { REC("isVisible " + rect(r)); return answerVisible; }
// A null area is accepted and logs as: drawTextArea null "". The check in the argument keeps
// getText() from being called on it.
void RecordingDevice::drawTextArea(const Area* a) { REC("drawTextArea " + area(a) + " " + quoted(a ? a->getText() : UnicodeString())); }
bool RecordingDevice::isEnableGlyphOrientation() const { REC("isEnableGlyphOrientation"); return answerGlyphOrientation; }
// Ends here without reaching the base. The language argument is not part of the line, so two calls
// that differ only in it look the same in the log.
void RecordingDevice::drawGraphic(QLGraphicImage* g, const QXPointT& o, QXLength w, QXLength h, const QXRectT* clip,
                                  bool f1, bool f2, const UnicodeString& family, QXLength size, int weight,
                                  QXName style, QelCommon::QLLang) {
  REC("drawGraphic " + graphic(g) + " " + point(o) + " " + len(w) + " " + len(h) + " clip=" +
      (clip ? rect(*clip) : std::string("null")) + " " + flag(f1) + " " + flag(f2) + " " + quoted(family) + " " +
      len(size) + " " + std::to_string(weight) + " " + name(style));
}
// Logged as one request and then left to the base, so any overridden call the base makes to carry
// it out is nested below.
void RecordingDevice::drawRepeatedGraphic(QLGraphicImage* g, const QXRectT& r) {
  REC("drawRepeatedGraphic " + graphic(g) + " " + rect(r));
  RenderDevice::drawRepeatedGraphic(g, r);
}
bool RecordingDevice::rasterPixelsFor(const QXRectT& r, int& width, int& height) {
  REC("rasterPixelsFor " + rect(r));
  // Both outputs are written even when the answer is false. A preset of 64 gives 64 by 64 and
  // true; 0 gives 0 by 0 and false.
  width = height = answerRasterPixels;
  return answerRasterPixels > 0;
}
void RecordingDevice::startGraphic(const Area* a) { REC("startGraphic " + area(a)); }
void RecordingDevice::endGraphic() { REC("endGraphic"); }
void RecordingDevice::startBackgroundGraphic() { REC("startBackgroundGraphic"); }
void RecordingDevice::endBackgroundGraphic() { REC("endBackgroundGraphic"); }
void RecordingDevice::setImageSmoothingMode(QXName m) { REC("setImageSmoothingMode " + name(m)); }
bool RecordingDevice::drawStencilMask(QLGraphicImage* g, const QXPointT& p, QXLength w, QXLength h) {
  REC("drawStencilMask " + graphic(g) + " " + point(p) + " " + len(w) + " " + len(h));
  return false;
}
bool RecordingDevice::preprocessGraphic(QLGraphicImage* g) { REC("preprocessGraphic " + graphic(g)); return false; }
void RecordingDevice::drawFillRect(const QXRectT& r, QXColor c) { REC("drawFillRect " + rect(r) + " " + color(c)); }
void RecordingDevice::drawPolyline(const QXPointT* p, int n, QXLength w, QXColor c) {
  REC("drawPolyline " + points(p, n) + " " + len(w) + " " + color(c));
}
void RecordingDevice::drawPolygon(const QXPointT* p, int n, QXColor c) { REC("drawPolygon " + points(p, n) + " " + color(c)); }
void RecordingDevice::setAreaInfo(const Area* a) { REC("setAreaInfo " + area(a)); }
void RecordingDevice::setAreaEndInfo(const Area* a) { REC("setAreaEndInfo " + area(a)); }
bool RecordingDevice::setAreaInfoEx(const Area* a, RenderMode mode) {
  // The decision comes before REC because its outcome is part of the line. A null area or one
  // without an id never matches, and only a match adds " -> true".
  bool handled = false;
  if (a) {
    const QXValue id = a->getTrait(QXName("id"));
    for (const std::string& h : handledAreas)
      if (!id.isNull() && utf8(id.getStringValue()) == h) handled = true;
  }
  REC("setAreaInfoEx " + area(a) + " " + std::to_string(mode) + (handled ? " -> true" : ""));
  // The base runs whether or not the area matched, and its own result is dropped: handledAreas
  // alone decides what the caller gets.
  RenderDevice::setAreaInfoEx(a, mode);
  return handled;
}
void RecordingDevice::setAreaEndInfoEx(const Area* a, RenderMode mode) {
  REC("setAreaEndInfoEx " + area(a) + " " + std::to_string(mode));
  RenderDevice::setAreaEndInfoEx(a, mode);
}
void RecordingDevice::linkInternal(const QXValue& d, const QXRectT& r, QXName n) {
  REC("linkInternal " + utf8(d.toString()) + " " + rect(r) + " " + name(n));
}
void RecordingDevice::linkExternal(const UnicodeString& uri, QXName a, const QXRectT& r, QXName b) {
  REC("linkExternal " + quoted(uri) + " " + name(a) + " " + rect(r) + " " + name(b));
}
void RecordingDevice::setIdInfo(const Area* a, bool b) { REC("setIdInfo " + area(a) + " " + flag(b)); }
// The four points and the main border attributes are logged before the base breaks the border
// down, so the parent line shows the input and the nested lines what was made of it. The two radii
// follow each other without a space, as in radii=(2 2)(0 0).
void RecordingDevice::drawBorder(const BorderPoints& p, const BorderInfo& info) {
  REC("drawBorder " + points(p.p, 4) + " " + name(info.style) + " " + color(info.color) + " " + name(info.side) +
      " offset=" + len(info.dashOffset) + " box=" + rect(info.borderBox) + " radii=" + sz(info.startRadius) + sz(info.endRadius));
  RenderDevice::drawBorder(p, info);
}
void RecordingDevice::drawTestBorder(const QXRectT& r, const QXColor* c) {
  REC("drawTestBorder " + rect(r) + " " + (c ? color(*c) : std::string("null")));
}
void RecordingDevice::clearPath() { REC("clearPath"); }
void RecordingDevice::closePath() { REC("closePath"); }
void RecordingDevice::moveTo(QXLength x, QXLength y) { REC("moveTo " + len(x) + " " + len(y)); }
void RecordingDevice::lineTo(QXLength x, QXLength y) { REC("lineTo " + len(x) + " " + len(y)); }
// This four-number form goes on to the base, while the six-number form below only records. The
// count of numbers tells them apart in the log.
void RecordingDevice::bezierTo(QXLength cx, QXLength cy, QXLength x, QXLength y) {
  REC("bezierTo " + len(cx) + " " + len(cy) + " " + len(x) + " " + len(y));
  RenderDevice::bezierTo(cx, cy, x, y);
}
void RecordingDevice::bezierTo(QXLength a, QXLength b, QXLength c, QXLength d, QXLength e, QXLength f) {
  REC("bezierTo " + len(a) + " " + len(b) + " " + len(c) + " " + len(d) + " " + len(e) + " " + len(f));
}
void RecordingDevice::setOpacity(float a, float b) { REC("setOpacity " + num(a) + " " + num(b)); }
void RecordingDevice::setFillMode(FILLMODE m) { REC("setFillMode " + std::to_string(m)); }
void RecordingDevice::setFillColor(const UnicodeString& n) { REC("setFillColor " + quoted(n)); }
void RecordingDevice::setFillColor(const QXColor& c) { REC("setFillColor " + color(c)); }
void RecordingDevice::setStrokeLine(const UnicodeString& n, QXLength w, const QXLength* d, int k, QXLength off) {
  REC("setStrokeLine " + quoted(n) + " " + len(w) + " " + dashes(d, k) + " " + len(off));
}
void RecordingDevice::setStrokeLine(QXColor c, QXLength w, const QXLength* d, int k, QXLength off) {
  REC("setStrokeLine " + color(c) + " " + len(w) + " " + dashes(d, k) + " " + len(off));
}
void RecordingDevice::setLineCap(LINECAP c) { REC("setLineCap " + std::to_string(c)); }
void RecordingDevice::setLineJoin(LINEJOIN j) { REC("setLineJoin " + std::to_string(j)); }
void RecordingDevice::setMiterLimit(float m) { REC("setMiterLimit " + num(m)); }
void RecordingDevice::strokePath(bool b) { REC("strokePath " + flag(b)); }
// The text variants of stroke, fill and fill-and-stroke forward to the base, whereas the plain
// path variants are end points that only leave a line.
void RecordingDevice::strokeTextPath() { REC("strokeTextPath"); RenderDevice::strokeTextPath(); }
void RecordingDevice::fillPath() { REC("fillPath"); }
void RecordingDevice::fillTextPath() { REC("fillTextPath"); RenderDevice::fillTextPath(); }
void RecordingDevice::fillAndStrokePath() { REC("fillAndStrokePath"); }
void RecordingDevice::fillAndStrokeTextPath() { REC("fillAndStrokeTextPath"); RenderDevice::fillAndStrokeTextPath(); }
void RecordingDevice::clipPath() { REC("clipPath"); }
void RecordingDevice::clipPathExt() { REC("clipPathExt"); RenderDevice::clipPathExt(); }
// Goes on to the base, unlike rotate and the scale methods, which stop after logging.
void RecordingDevice::translate(QXLength dx, QXLength dy) { REC("translate " + len(dx) + " " + len(dy)); RenderDevice::translate(dx, dy); }
void RecordingDevice::rotate(const QXValue& a) { REC("rotate " + utf8(a.toString())); }
void RecordingDevice::scale(float s) { REC("scale " + num(s)); }
void RecordingDevice::scaleX(float s) { REC("scaleX " + num(s)); }
void RecordingDevice::scaleY(float s) { REC("scaleY " + num(s)); }
void RecordingDevice::transform(float a, float b, float c, float d, QXLength e, QXLength f) {
  // The matrix object is built just to share the formatting of matrix(); no current transformation
  // is kept.
  REC("transform " + matrix(QXTransMatrix(a, b, c, d, e, f)));
}
void RecordingDevice::showText(QLFont* font, QXLength size, QXLength x, QXLength y, const QLStringWithGlyphInfo& t,
                               QXWritingMode mode, unsigned flags) {
  // The word "glyphs" marks this overload, since the plain string version below logs the same
  // name. Of the font only its presence is noted, so a change of font alone does not show. The
  // base is called afterwards, while the plain version ends at its line.
  REC("showText glyphs " + std::string(font ? "font" : "null") + " " + len(size) + " " + len(x) + " " + len(y) + " " +
      quoted(t.getString()) + " " + std::to_string(mode.getIndex()) + " " + std::to_string(flags));
  RenderDevice::showText(font, size, x, y, t, mode, flags);
}
void RecordingDevice::showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& t,
                               QXWritingMode mode, unsigned flags) {
  REC("showText " + std::string(font ? "font" : "null") + " " + len(size) + " " + len(x) + " " + len(y) + " " +
      quoted(t) + " " + std::to_string(mode.getIndex()) + " " + std::to_string(flags));
}
bool RecordingDevice::isTransparentText() const { REC("isTransparentText"); return false; }
void RecordingDevice::transparentText(QLFont*, QXLength size, QXLength x, QXLength y, const UnicodeString& t,
                                      QXWritingMode mode) {
  REC("transparentText " + len(size) + " " + len(x) + " " + len(y) + " " + quoted(t) + " " + std::to_string(mode.getIndex()));
}
// No registry is kept, so the answer is false even after beginPattern was called with the same
// name.
bool RecordingDevice::isPatternRegistered(const UnicodeString& n) const { REC("isPatternRegistered " + quoted(n)); return false; }
// The false result is fixed, as in the two shading pattern setters below: the request is recorded,
// and the caller has to follow its path for a refused pattern.
bool RecordingDevice::beginPattern(const UnicodeString& n, const QXRectT& bbox, const QXRectT& cell, QXLength xs,
                                   QXLength ys, const QXTransMatrix& m) {
  REC("beginPattern " + quoted(n) + " " + rect(bbox) + " " + rect(cell) + " " + len(xs) + " " + len(ys) + " " + matrix(m));
  return false;
}
void RecordingDevice::endPattern() { REC("endPattern"); }
void RecordingDevice::fillLinearShading(const QXRectT& r, const QXPointT& a, const QXPointT& b, QXColor c1, QXColor c2,
                                        bool e1, bool e2, float f1, float f2, QXColor bg) {
  REC("fillLinearShading " + rect(r) + " " + point(a) + " " + point(b) + " " + color(c1) + " " + color(c2) + " " +
      flag(e1) + " " + flag(e2) + " " + num(f1) + " " + num(f2) + " " + color(bg));
}
bool RecordingDevice::setLinearShadingPattern(const UnicodeString& n, const QXPointT& a, const QXPointT& b, QXColor c1,
                                              QXColor c2, const QXTransMatrix& m, bool e1, bool e2, QXColor bg) {
  REC("setLinearShadingPattern " + quoted(n) + " " + point(a) + " " + point(b) + " " + color(c1) + " " + color(c2) +
      " " + matrix(m) + " " + flag(e1) + " " + flag(e2) + " " + color(bg));
  return false;
}
void RecordingDevice::startLinearShading() { REC("startLinearShading"); }
void RecordingDevice::endLinearShading() { REC("endLinearShading"); }
void RecordingDevice::fillRadialShading(const QXRectT& r, const QXPointT& c1, QXLength r1, const QXPointT& c2,
                                        QXLength r2, QXColor a, QXColor b, bool e1, bool e2, float f1, float f2,
                                        QXColor bg) {
  REC("fillRadialShading " + rect(r) + " " + point(c1) + " " + len(r1) + " " + point(c2) + " " + len(r2) + " " +
      color(a) + " " + color(b) + " " + flag(e1) + " " + flag(e2) + " " + num(f1) + " " + num(f2) + " " + color(bg));
}
bool RecordingDevice::setRadialShadingPattern(const UnicodeString& n, const QXPointT& c1, QXLength r1,
                                              const QXPointT& c2, QXLength r2, QXColor a, QXColor b,
                                              const QXTransMatrix& m, bool e1, bool e2, QXColor bg) {
  REC("setRadialShadingPattern " + quoted(n) + " " + point(c1) + " " + len(r1) + " " + point(c2) + " " + len(r2) +
      " " + color(a) + " " + color(b) + " " + matrix(m) + " " + flag(e1) + " " + flag(e2) + " " + color(bg));
  return false;
}
void RecordingDevice::startRadialShading() { REC("startRadialShading"); }
void RecordingDevice::endRadialShading() { REC("endRadialShading"); }
// From here to waveTo, shapes are logged whole and then passed to the base, so the text can hold
// both the shape and the path calls the base derives from it.
void RecordingDevice::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  REC("rectangle " + len(x1) + " " + len(y1) + " " + len(x2) + " " + len(y2));
  RenderDevice::rectangle(x1, y1, x2, y2);
}
void RecordingDevice::roundrect(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength rx, QXLength ry) {
  REC("roundrect " + len(x1) + " " + len(y1) + " " + len(x2) + " " + len(y2) + " " + len(rx) + " " + len(ry));
  RenderDevice::roundrect(x1, y1, x2, y2, rx, ry);
}
void RecordingDevice::polyLine(const QXPointT* p, int n) { REC("polyLine " + points(p, n)); RenderDevice::polyLine(p, n); }
void RecordingDevice::polyLineTo(const QXPointT* p, int n) { REC("polyLineTo " + points(p, n)); RenderDevice::polyLineTo(p, n); }
void RecordingDevice::polyBezier(const QXPointT* p, int n) { REC("polyBezier " + points(p, n)); RenderDevice::polyBezier(p, n); }
void RecordingDevice::polyBezierTo(const QXPointT* p, int n) { REC("polyBezierTo " + points(p, n)); RenderDevice::polyBezierTo(p, n); }
void RecordingDevice::ellipse(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  REC("ellipse " + len(x1) + " " + len(y1) + " " + len(x2) + " " + len(y2));
  RenderDevice::ellipse(x1, y1, x2, y2);
}
void RecordingDevice::circle(QXLength cx, QXLength cy, QXLength r) {
  REC("circle " + len(cx) + " " + len(cy) + " " + len(r));
  RenderDevice::circle(cx, cy, r);
}
void RecordingDevice::waveTo(QXPointT a, QXPointT b, QXLength h, float ratio) {
  REC("waveTo " + point(a) + " " + point(b) + " " + len(h) + " " + num(ratio));
  RenderDevice::waveTo(a, b, h, ratio);
}
void RecordingDevice::drawRegistrationLine(const QXPointT& a, const QXPointT& b, QXLength w, const QXColor* c) {
  REC("drawRegistrationLine " + point(a) + " " + point(b) + " " + len(w) + " " + (c ? color(*c) : std::string("null")));
  RenderDevice::drawRegistrationLine(a, b, w, c);
}
// The colour is handed to the base but left out of this line, as in the two registration circle
// methods; drawRegistrationLine does write it.
void RecordingDevice::drawRegistrationLine2(const QXPointT& a, const QXPointT& b, const QXPointT& c, QXLength w,
                                            const QXColor* col) {
  REC("drawRegistrationLine2 " + point(a) + " " + point(b) + " " + point(c) + " " + len(w));
  RenderDevice::drawRegistrationLine2(a, b, c, w, col);
}
void RecordingDevice::drawRegistrationCircle(const QXPointT& c, QXLength r, QXLength w, const QXColor* col) {
  REC("drawRegistrationCircle " + point(c) + " " + len(r) + " " + len(w));
  RenderDevice::drawRegistrationCircle(c, r, w, col);
}
void RecordingDevice::drawRegistrationCircle2(const QXPointT& c, QXLength r, QXLength w, const QXColor* col) {
  REC("drawRegistrationCircle2 " + point(c) + " " + len(r) + " " + len(w));
  RenderDevice::drawRegistrationCircle2(c, r, w, col);
}
// The border pointer is passed through unlogged here and in the shadow and border clipping methods
// that follow, so a different border shows only through the nested calls it leads to.
void RecordingDevice::excludeClipBorder(const QXRectT& o, const QXRectT& i, const QXSizeT& s1, const QXSizeT& s2,
                                        const QLBorder* b) {
  REC("excludeClipBorder " + rect(o) + " " + rect(i) + " " + sz(s1) + " " + sz(s2));
  RenderDevice::excludeClipBorder(o, i, s1, s2, b);
}
void RecordingDevice::drawShadow(const QXRectT& box, const QXSizeT& off, QXLength blur, QXLength spread,
                                 const QXColor& c, const QLBorder* b) {
  REC("drawShadow " + rect(box) + " " + sz(off) + " " + len(blur) + " " + len(spread) + " " + color(c));
  RenderDevice::drawShadow(box, off, blur, spread, c, b);
}
void RecordingDevice::drawInsetShadow(const QXRectT& o, const QXRectT& i, const QXColor& c, const QLBorder* b) {
  REC("drawInsetShadow " + rect(o) + " " + rect(i) + " " + color(c));
  RenderDevice::drawInsetShadow(o, i, c, b);
}
bool RecordingDevice::drawInsetBlur(const QXRectT& o, const QXRectT& i, QXLength blur, QXLength spread,
                                    const QXColor& c, const QLBorder* b) {
  REC("drawInsetBlur " + rect(o) + " " + rect(i) + " " + len(blur) + " " + len(spread) + " " + color(c));
  // This result comes from the base, not from a preset. The scope object outlives the evaluation
  // of the return expression, so calls made inside it are still indented.
  return RenderDevice::drawInsetBlur(o, i, blur, spread, c, b);
}
void RecordingDevice::clipBorderPath(const QXRectT& o, const QXRectT& i, const QLBorder* b, float t) {
  REC("clipBorderPath " + rect(o) + " " + rect(i) + " " + num(t));
  RenderDevice::clipBorderPath(o, i, b, t);
}
void RecordingDevice::endClipBorderPath() { REC("endClipBorderPath"); }
// No second device is created, so the caller gets null each time, as it does from beginSoftMask.
// The form name is not logged.
RenderDevice* RecordingDevice::beginForm(const QXRectT& bbox, const QXPDFName&, float f) {
  REC("beginForm " + rect(bbox) + " " + num(f));
  return nullptr;
}
RenderDevice* RecordingDevice::beginSoftMask(const QXPDFName&, const QXColor& c, bool a, bool b) {
  REC("beginSoftMask " + color(c) + " " + flag(a) + " " + flag(b));
  return nullptr;
}
bool RecordingDevice::endForm(const QXPDFName&, QXPDFFunction*) { REC("endForm"); return false; }
void RecordingDevice::renderingIdle() const { REC("renderingIdle"); }
void RecordingDevice::invertRect(const QXRectT& r) { REC("invertRect " + rect(r)); }
bool RecordingDevice::isSupportXorRect() const { REC("isSupportXorRect"); return false; }
void RecordingDevice::xorRect(const QXRectT& r, QXColor c) { REC("xorRect " + rect(r) + " " + color(c)); }
void RecordingDevice::excludePath() { REC("excludePath"); }
void RecordingDevice::clearGraphicObjects(QLGraphicImage* g) {
  // The image is described before the base gets it, so the line reflects its state ahead of any
  // clearing.
  REC("clearGraphicObjects " + graphic(g));
  RenderDevice::clearGraphicObjects(g);
}
void* RecordingDevice::getCreatorHandle() { REC("getCreatorHandle"); return nullptr; }

}  // namespace drawout_test
