/*
 * Turns drawing calls into SVG elements and finishes the document. A call creates an element, sets
 * its attributes and paint, lets the group manager close a group that does not fit, and passes the
 * element to appendElement, which routes it to the tree or to the current group. Clips, gradients,
 * patterns, masks and links open a state that must be closed by its matching end call, so that the
 * context and element stacks stay in step. While a path is open, groups_ is a path manager and the
 * normal one waits in savedGroups_. finishDocument comes after all drawing.
 */
#include "profile.h"

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "dom_util.h"
#include "font_registry.h"
#include "graphic_manager.h"
#include "layengine/ql_graphic_image.h"
#include "messages.h"

namespace SVGCreatorNS {

using namespace QelCommon;
using QXCommonNS::QXUnitPt;
using QXCommonNS::QXUri;
using QXCommonNS::QXValue;

namespace {

// Path coordinates: the command is refused for a non-finite value, and
// magnitudes past any page are clamped, so differences stay finite.
bool acceptPoint(QXLengthPoint& p) {
  float v[2] = {p.x, p.y};
  for (float& x : v) {
    if (!std::isfinite(x)) return false;
    // A coordinate of 5e12 becomes 1e9, so two accepted values differ by 2e9 at the outside.
    if (x > 1e9f) x = 1e9f;
    if (x < -1e9f) x = -1e9f;
  }
  // Written after both coordinates have passed, so a refused point is left unchanged.
  p = QXLengthPoint(QXLength(v[0]), QXLength(v[1]));
  return true;
}

// Shortens the list where it can: 10, 20, 30 gives "10 20 30", 5, 5 gives "5", and all zeros give
// an empty text. drawText then omits the attribute, whose SVG default is 0.
UnicodeString coordinateList(const std::vector<QXLength>& values) {
  UnicodeString out;
  if (values.empty()) return out;
  const float first = values.front();
  bool same = true;
  for (const QXLength& v : values) same = same && static_cast<float>(v) == first;
  if (same) {
    if (first == 0) return out;
    return fromAscii(formatPathNumber(values.front().getRealValue(QXUnitPt)));
  }
  std::string s;
  for (const QXLength& v : values) {
    appendPathNumber(s, v.getRealValue(QXUnitPt));
    s.push_back(' ');
  }
  // Removes the space after the last number; the list is not empty here, so there is one.
  s.pop_back();
  return fromAscii(s);
}

}  // namespace

// fonts_ is built from tree_.get(). Members are initialised in the order of their declaration, so
// tree_ has to be declared before fonts_.
SVGCImpl::SVGCImpl(SVGConfig* options)
    : options_(options), images_(std::make_unique<SVGGraphicManager>()), tree_(std::make_unique<SVGTreeManager>()),
      groups_(std::make_unique<SVGGManager>(options)), ids_(std::make_unique<SVGRefIDManager>()),
      fonts_(std::make_unique<SVGFontRegistry>(tree_.get())) {
  groups_->setTreeManager(tree_.get());
}

// fonts_, savedGroups_ and groups_ were given the raw tree pointer, so they are released before
// the tree.
SVGCImpl::~SVGCImpl() {
  fonts_.reset();
  savedGroups_.reset();
  groups_.reset();
  tree_.reset();
  ids_.reset();
  images_.reset();
}

QXPtr<QXElement> SVGCImpl::newElement(SVGNameEnum name) { return tree_->createElement(name); }

// Call before drawing: new elements take their namespace from the root that is created here.
void SVGCImpl::initRootSvg() {
  tree_->createRootSvg(options_->getSVGVersion(), options_->getSVGType());
  images_->initImageOutput(tree_.get(), ids_.get(), options_);
}

namespace {

UnicodeString slashes(UnicodeString s) { return s.findAndReplace(u"\\", u"/"); }

UnicodeString directoryOf(const UnicodeString& path) {
  const int32_t at = path.lastIndexOf(u'/');
  // Keeps the trailing slash, so a/b/c.png gives a/b/. A bare file name gives an empty folder.
  return at < 0 ? UnicodeString() : UnicodeString(path, 0, at + 1);
}

// The image's file relative to the folder of the SVG file where they share more than the root.
UnicodeString linkedReference(const UnicodeString& source, const UnicodeString& svgFolder) {
  // For /d/img/a.png and the folder /d/out the common part is /d/. One folder, out/, has to be
  // left and img/ entered, which gives ../img/a.png.
  const UnicodeString file = slashes(source);
  const UnicodeString imageDir = directoryOf(file);
  UnicodeString svgDir = slashes(svgFolder);
  if (!svgDir.isEmpty() && !svgDir.endsWith(u"/")) svgDir.append(u"/");
  const UnicodeString name(file, imageDir.length());
  if (imageDir == svgDir) return name;
  int32_t i = 0;
  while (i < imageDir.length() && i < svgDir.length() && imageDir[i] == svgDir[i]) ++i;
  // Two separators in the common part mean that more than the root is shared. /a/x.png and /b/
  // have just the first slash in common, so the full path is returned.
  int seen = 0;
  for (int32_t k = i - 1; k >= 0 && seen < 2; --k)
    if (imageDir[k] == u'/') ++seen;
  if (seen < 2) return file;
  UnicodeString out;
  // The common part ends at its last separator.
  const int32_t common = imageDir.lastIndexOf(u'/', 0, i) + 1;
  for (int32_t k = common; k < svgDir.length(); ++k)
    if (svgDir[k] == u'/') out.append(u"../");
  // Reached when the image lies below the SVG folder, as in ./img/a.png.
  if (out.isEmpty()) out.append(u"./");
  out.append(UnicodeString(imageDir, common)).append(name);
  return out;
}

}  // namespace

// Chooses one of three ways: embed the image data, copy the file and refer to the copy, or refer
// to the original file. Embedding is asked first and so wins over copying. A null image draws
// nothing.
void SVGCImpl::drawImage(QelGraphic::QLGraphicImage* image, QXLength width, QXLength height, QXLength x,
                         QXLength y) {
  if (!image) return;
  if (options_->isEmbedImage(image)) {
    images_->drawEmbeddedImage(groups_.get(), image, width, height, x, y);
    return;
  }
  UnicodeString reference;
  if (options_->isCopyImage(image)) {
    const UnicodeString name = copyImage(image);
    // Nothing complete was written: no element names it.
    if (name.isEmpty()) return;
    const UnicodeString copyPath = slashes(options_->getImageCopyPath());
    // Without a slash the search gives -1, and adding 1 keeps the whole name.
    const UnicodeString file(name, name.lastIndexOf(u'/') + 1);
    // The reference follows the form of the copy path. A relative path img with the copy
    // /o/img/a.png gives img/a.png, an empty path gives a.png, and an absolute path keeps the full
    // name.
    if (copyPath.isEmpty())
      reference = file;
    else if (!QXUri(copyPath, QXUri::AUTO_STRING).isAbsolute())
      reference = copyPath.endsWith(u"/") ? UnicodeString(copyPath).append(file)
                                         : UnicodeString(copyPath).append(u"/").append(file);
    else
      reference = name;
  } else {
    reference = linkedReference(image->getOrgFileName(), outputFolder_);
  }
  images_->drawLinkedImage(groups_.get(), slashes(reference), width, height, x, y);
}

UnicodeString SVGCImpl::copyImage(QelGraphic::QLGraphicImage* image) {
  const UnicodeString& copyPath = options_->getImageCopyPath();
  QXUri folder(copyPath, QXUri::AUTO_STRING);
  // A relative copy path is meant from the output folder, not from the working directory of the
  // process.
  if (!folder.isAbsolute()) folder = QXUri(QXUri(outputFolder_, QXUri::AUTO_STRING), copyPath, QXUri::AUTO_STRING);
  std::error_code ec;
  std::string local;
  folder.getLocalPath().toUTF8String(local);
  // With the error code argument a failed lookup returns false instead of throwing, so it ends in
  // the same message as a missing folder. The folder is not created here.
  if (!std::filesystem::is_directory(local, ec)) throwCreatorError(MSG_COPY_URI_MISSING, copyPath);
  return images_->copyImageFile(groups_.get(), image, folder);
}

void SVGCImpl::setInternalView(const UnicodeString& id, float x, float y, float width, float height) {
  QXPtr<QXElement> view = newElement(SVG_view);
  UnicodeString box = svgNumber(x);
  box.append(u" ").append(svgNumber(y)).append(u" ").append(svgNumber(width)).append(u" ").append(svgNumber(height));
  setAttr(view, SVG_viewBox, box);
  setAttr(view, SVG_id, id);
  appendElement(view, false, false);
}

void SVGCImpl::saveDocument(QXDocument* document, const UnicodeString& creator, std::ostream* out,
                            const UnicodeString& encoding) {
  if (document && out) document->save(creator, UnicodeString(), *out, nullptr, encoding);
}

// The group manager goes first, since its pushContext closes the open group while the tree still
// stands at the old element. The tree then gets the context in its new state.
void SVGCImpl::pushState(int kind) {
  groups_->pushContext(kind);
  tree_->pushElement(kind, groups_->getGraphicContext());
}

void SVGCImpl::popState(int kind) {
  // Closes the last group of the state while the state's own element is still current, so this has
  // to come before the tree pops.
  groups_->popContext(kind);
  SVGFont font;
  tree_->popElement(kind, font);
  // Must follow popContext, which replaces the whole context and would overwrite the font that the
  // tree gives back.
  context()->requested().styleFont = font;
  // A link keeps no state of its own, so what its content set goes on after it; back under the
  // root, the transform its groups carried becomes part of the page transform as everywhere
  // else under the root (groups there write the page transform only).
  if (kind == GROUP_LINK && isNamed(tree_->getCurrentElement(), SVG_svg)) context()->foldGroupIntoPage();
}

// Width and height are written in the given unit, while the viewBox uses the lengths that the
// overload without a unit labels pt. The drawing coordinates therefore do not depend on the unit
// chosen here.
void SVGCImpl::setCanvasSize(QXLength width, QXLength height, int unit) {
  QXElement* root = tree_->getRoot();
  if (!root) return;
  auto text = [unit](QXLength l) {
    UnicodeString t = svgNumber(static_cast<float>(l.getRealValue(unit)));
    if (unit >= QXCommonNS::QXUnitCm && unit <= QXCommonNS::QXUnitPc) {
      // Indexed by distance from QXUnitCm, so the order must match the unit constants. A unit
      // outside the range gets a bare number.
      static const char16_t* const kSuffix[] = {u"cm", u"mm", u"in", u"pt", u"pc"};
      t.append(kSuffix[unit - QXCommonNS::QXUnitCm]);
    }
    return t;
  };
  setAttr(root, SVG_width, text(width));
  setAttr(root, SVG_height, text(height));
  setAttr(root, SVG_viewBox, UnicodeString(u"0 0 ").append(svgLength(width)).append(u" ").append(svgLength(height)));
}

void SVGCImpl::setCanvasSize(QXLength width, QXLength height) {
  QXElement* root = tree_->getRoot();
  if (!root) return;
  setAttr(root, SVG_width, svgLength(width).append(u"pt"));
  setAttr(root, SVG_height, svgLength(height).append(u"pt"));
  setAttr(root, SVG_viewBox, UnicodeString(u"0 0 ").append(svgLength(width)).append(u" ").append(svgLength(height)));
}

// Writes the arc directly as path text instead of recording a command object. It has an effect
// while a path is open, since the normal group manager ignores such text.
void SVGCImpl::setPathArc(QXLength rx, QXLength ry, float rotation, bool largeArc, bool sweep, QXLength x,
                          QXLength y, bool absolute) {
  const bool dmx = options_->getDmX();
  auto arcNumber = [dmx](QXLength l) {
    double v = l.getRealValue(QXUnitPt);
    // Values that are not finite or are nearly zero are written as 0, so they cannot put
    // unreadable text into the path data.
    if (!std::isfinite(v) || (v > -0.0028346 && v < 0.0028346)) return UnicodeString(u"0");
    // Keeps one decimal: 12.34 becomes 12.3.
    if (dmx) v = std::round(v * 10) / 10;
    return svgNumber(static_cast<float>(v));
  };
  UnicodeString t(absolute ? u"A" : u"a");
  t.append(arcNumber(rx)).append(u" ").append(arcNumber(ry)).append(u" ");
  t.append(std::isfinite(rotation) ? svgNumber(rotation) : UnicodeString(u"0")).append(u" ");
  t.append(largeArc ? u"1" : u"0").append(u" ").append(sweep ? u"1" : u"0").append(u" ");
  t.append(arcNumber(x)).append(u" ").append(arcNumber(y));
  std::string bytes;
  t.toUTF8String(bytes);
  groups_->appendPathText(bytes);
}

// Adds the letter as text, in the way of setPathArc; setPathClosepath records a command instead.
void SVGCImpl::setPathClose(bool absolute) { groups_->appendPathText(absolute ? "Z" : "z"); }

// The paint argument is a set of bits, and a colour is written just when its bit is set. The
// colours come from the requested style of the current context, so that context has to be the
// right one when this runs.
void SVGCImpl::writePaintMode(QXElement* e, int paint) {
  if (clipDefOpen_) {
    // A clip uses the outline of its shapes and not their paint, so no colours are written here. A
    // fill that is already present stays.
    if (!hasAttr(e, SVG_fill)) setAttr(e, SVG_fill, u"none");
    return;
  }
  const SVGStyleSet& s = context()->requested();
  if ((paint & PAINT_STROKE) && !s.strokePaint.isEmpty() && s.strokePaint != u"none")
    setAttr(e, SVG_stroke, s.strokePaint);
  if ((paint & PAINT_FILL) && s.fillPaint != u"none") {
    // Black is the initial fill in SVG and can be left out.
    if (s.fillPaint != u"black") setAttr(e, SVG_fill, s.fillPaint);
    if (s.fillRule != u"evenodd") setAttr(e, SVG_fill_rule, s.fillRule);
  }
  // Has to be written out, because a shape without any fill setting would be painted black.
  if (!(paint & PAINT_FILL) || s.fillPaint == u"none") setAttr(e, SVG_fill, u"none");
}

void SVGCImpl::placeShape(QXElement* e, int paint) {
  // Comes before the append, as it may close the open group; otherwise the shape would join a
  // group of another kind.
  groups_->beginDrawing(paint, DRAW_SHAPE);
  appendElement(e, false, false);
}

void SVGCImpl::writeShape(SVGNameEnum name, std::initializer_list<std::pair<SVGNameEnum, QXLength>> geometry,
                          int paint) {
  QXPtr<QXElement> e = newElement(name);
  for (const auto& [attribute, length] : geometry) setAttr(e, attribute, svgLength(length));
  writePaintMode(e, paint);
  placeShape(e, paint);
}

void SVGCImpl::drawRect(QXLength x, QXLength y, QXLength w, QXLength h, QXLength rx, QXLength ry, int paint) {
  // One radius other than zero is enough for both to be written, so the other then appears as 0.
  if (static_cast<float>(rx) != 0 || static_cast<float>(ry) != 0)
    writeShape(SVG_rect, {{SVG_x, x}, {SVG_y, y}, {SVG_rx, rx}, {SVG_ry, ry}, {SVG_width, w}, {SVG_height, h}}, paint);
  else
    writeShape(SVG_rect, {{SVG_x, x}, {SVG_y, y}, {SVG_width, w}, {SVG_height, h}}, paint);
}

void SVGCImpl::drawCircle(QXLength cx, QXLength cy, QXLength r, int paint) {
  writeShape(SVG_circle, {{SVG_cx, cx}, {SVG_cy, cy}, {SVG_r, r}}, paint);
}

void SVGCImpl::drawEllipse(QXLength cx, QXLength cy, QXLength rx, QXLength ry, int paint) {
  writeShape(SVG_ellipse, {{SVG_cx, cx}, {SVG_cy, cy}, {SVG_rx, rx}, {SVG_ry, ry}}, paint);
}

void SVGCImpl::drawLine(QXLength x1, QXLength y1, QXLength x2, QXLength y2, int paint) {
  writeShape(SVG_line, {{SVG_x1, x1}, {SVG_y1, y1}, {SVG_x2, x2}, {SVG_y2, y2}}, paint);
}

// The numbers alternate between x and y, and count is the number of floats, not of points: a count
// of 5 gives two points. Null coordinates give an empty point list.
void SVGCImpl::drawPolyline(const float* coords, int count, bool polyline, int paint) {
  QXPtr<QXElement> e = newElement(polyline ? SVG_polyline : SVG_polygon);
  writePaintMode(e, paint);
  UnicodeString points;
  // An odd last number has no partner and is left out.
  for (int i = 0; coords && i + 1 < count; i += 2)
    points.append(svgNumber(coords[i])).append(u",").append(svgNumber(coords[i + 1])).append(u" ");
  setAttr(e, SVG_points, points);
  placeShape(e, paint);
}

void SVGCImpl::drawText(const UnicodeString& text, const std::vector<QXLength>& xs,
                        const std::vector<QXLength>& ys, const std::vector<float>&, int paint,
                        QelFont::QLStringWithGlyphInfo*, bool, bool second) {
  if (text.isEmpty()) return;
  QXPtr<QXElement> e = newElement(SVG_text);
  const UnicodeString x = coordinateList(xs), y = coordinateList(ys);
  if (!x.isEmpty()) setAttr(e, SVG_x, x);
  if (!y.isEmpty()) setAttr(e, SVG_y, y);
  if (!second) setAttr(e, SVG_writing_mode, u"lr_tb");
  e->appendChildText(text);
  // Text whose requested font differs from the written one starts a new group here, so the group's
  // font fits its text.
  groups_->beginDrawing(paint, DRAW_TEXT);
  appendElement(e, false, false);
  writePaintMode(e, paint);
  SVGEmbFont* font = fonts_->currentFont();
  // Characters are recorded just for fonts marked for embedding; other text is finished at this
  // point.
  if (!font || !font->font().getFontAttribute().embedFont) return;
  // The two vertical writing modes are passed on as a flag, so the font registry learns the
  // direction along with the text.
  const QXName& mode = context()->requested().writingMode;
  fonts_->recordText(text, mode == QXCommonNS::QXN_tb_rl || mode == QXCommonNS::QXN_bt_lr);
}

void SVGCImpl::setGlyph(uint16_t glyph, const char16_t* chars, int count) {
  fonts_->setGlyph(options_, glyph, chars, count);
}

void SVGCImpl::setFont(const SVGFont& font, QXFontService_NS::FS_ExtraFonts* extras) {
  // The caller's font is constant, so selectFont works on a copy. That copy, with whatever was
  // changed in it, becomes the requested font.
  SVGFont taken = font;
  fonts_->selectFont(taken, extras);
  context()->requested().styleFont = taken;
}

void SVGCImpl::drawText(const UnicodeString& text, QXLength x, QXLength y, int paint,
                        QelFont::QLStringWithGlyphInfo* glyphs, bool first, bool second) {
  drawText(text, std::vector<QXLength>{x}, std::vector<QXLength>{y}, std::vector<float>(), paint, glyphs,
           first, second);
}

void SVGCImpl::startClipDef(int units) {
  // For SVG Tiny the error is queued and the call goes on, so the state is pushed and endClipDef
  // finds its partner. appendElement drops the content.
  if (options_->getSVGType() == SVGConfig::SVG_TINY) options_->pushError(makePushedError(16940, MSG_TINY_CLIP));
  startClipRect(units);
}

void SVGCImpl::startClipRect(int units) {
  QXPtr<QXElement> clip = newElement(SVG_clipPath);
  clipId_ = ids_->nextId(SVGRefIDManager::ID_CLIP);
  setAttr(clip, SVG_id, clipId_);
  if (units == UNITS_OBJECT_BBOX) setAttr(clip, SVG_clipPathUnits, u"objectBoundingBox");
  // Set before the push, so the saved context holds the reference too. After endClipDef the
  // restored context still names this clip and later drawing can use it.
  context()->setClipReference(clipId_);
  // The push comes before the append, so that appendElement already sees the clip state and sends
  // the element to the tree.
  pushState(GROUP_CLIPDEF);
  appendElement(clip, true, true);
  clipDefOpen_ = true;
}

void SVGCImpl::endClipDef() {
  popState(GROUP_CLIPDEF);
  clipDefOpen_ = false;
}

void SVGCImpl::doClip() {
  if (context()->getGroupKind() == GROUP_CLIPDEF) return;
  QXPtr<QXElement> g = newElement(SVG_g);
  // With a group open the new g becomes its child. Otherwise the tree places it and is asked to
  // enter it.
  if (QXElement* open = groups_->getGroupElement()) {
    open->appendChild(g);
    tree_->appendGroup(g, false);
  } else {
    tree_->appendGroup(g, true);
  }
}

// Writes just what departs from the SVG defaults: bounding-box units, padding beyond the ends and
// no transform. The new id goes back through the last argument, for the paint that will refer to
// it.
QXPtr<QXElement> SVGCImpl::gradientElement(SVGNameEnum name, const SVGMatrix& m, int units, int spread,
                                           UnicodeString& id) {
  QXPtr<QXElement> e = newElement(name);
  id = ids_->nextId(SVGRefIDManager::ID_GRADIENT);
  setAttr(e, SVG_id, id);
  if (units == UNITS_USER_SPACE) setAttr(e, SVG_gradientUnits, u"userSpaceOnUse");
  if (spread == SPREAD_REFLECT) setAttr(e, SVG_spreadMethod, u"reflect");
  if (spread == SPREAD_REPEAT) setAttr(e, SVG_spreadMethod, u"repeat");
  if (!m.isUnitMatirx()) setAttr(e, SVG_gradientTransform, SVGGraphicContext::transformToString(m));
  return e;
}

void SVGCImpl::enterGradient(QXElement* e) {
  pushState(GROUP_GRADIENT);
  appendElement(e, true, true);
  // Follows the append, which would otherwise be held back itself. From here on setStopColor opens
  // the tree for one stop at a time.
  tree_->suspendAppend();
}

UnicodeString SVGCImpl::startLinearGradient(QXLength x1, QXLength y1, QXLength x2, QXLength y2,
                                            const SVGMatrix& m, int units, int spread) {
  UnicodeString id;
  QXPtr<QXElement> e = gradientElement(SVG_linearGradient, m, units, spread, id);
  for (const auto& [attribute, length] : {std::pair{SVG_x1, x1}, {SVG_y1, y1}, {SVG_x2, x2}, {SVG_y2, y2}})
    setAttr(e, attribute, svgLength(length));
  enterGradient(e);
  return id;
}

UnicodeString SVGCImpl::startRadialGradient(QXLength cx, QXLength cy, QXLength r, QXLength fx, QXLength fy,
                                            const SVGMatrix& m, int units, int spread) {
  if (options_->getSVGType() == SVGConfig::SVG_TINY)
    options_->pushError(makePushedError(16941, MSG_TINY_GRADIENT));
  UnicodeString id;
  QXPtr<QXElement> e = gradientElement(SVG_radialGradient, m, units, spread, id);
  for (const auto& [attribute, length] :
       {std::pair{SVG_cx, cx}, {SVG_cy, cy}, {SVG_r, r}, {SVG_fx, fx}, {SVG_fy, fy}})
    setAttr(e, attribute, svgLength(length));
  enterGradient(e);
  return id;
}

// Appending is allowed for this one element and then stopped again. The stop is not entered, so
// the next one becomes its sibling.
void SVGCImpl::setStopColor(const QXCommonNS::QXColor& color, float offset, float opacity) {
  tree_->resumeAppend();
  QXPtr<QXElement> e = newElement(SVG_stop);
  setAttr(e, SVG_stop_color, color.toString(true));
  setAttr(e, SVG_offset, svgNumber(offset));
  setAttr(e, SVG_stop_opacity, svgNumber(opacity));
  groups_->beginDrawing(0, DRAW_SHAPE);
  appendElement(e, true, false);
  tree_->suspendAppend();
}

void SVGCImpl::endGradiant() { popState(GROUP_GRADIENT); }

UnicodeString SVGCImpl::startPattern(const QXCommonNS::QXRectT<QXLength>& tile,
                                     const QXCommonNS::QXRectT<QXLength>& view, const SVGMatrix& m, int units,
                                     int contentUnits) {
  if (options_->getSVGType() == SVGConfig::SVG_TINY)
    options_->pushError(makePushedError(16943, MSG_TINY_PATTERN));
  QXPtr<QXElement> e = newElement(SVG_pattern);
  const UnicodeString id = ids_->nextId(SVGRefIDManager::ID_PATTERN);
  setAttr(e, SVG_id, id);
  if (units == UNITS_USER_SPACE) setAttr(e, SVG_patternUnits, u"userSpaceOnUse");
  if (contentUnits == UNITS_OBJECT_BBOX) setAttr(e, SVG_patternContentUnits, u"objectBoundingBox");
  // The rectangle holds corners while viewBox wants a size: 5, 5, 25, 15 gives "5 5 20 10".
  const float vx1 = view.left, vy1 = view.top, vx2 = view.right, vy2 = view.bottom;
  UnicodeString box = svgNumber(vx1);
  box.append(u" ").append(svgNumber(vy1)).append(u" ").append(svgNumber(vx2 - vx1)).append(u" ").append(
      svgNumber(vy2 - vy1));
  setAttr(e, SVG_viewBox, box);
  if (!m.isUnitMatirx()) setAttr(e, SVG_patternTransform, SVGGraphicContext::transformToString(m));
  float x1 = tile.left, y1 = tile.top, x2 = tile.right, y2 = tile.bottom;
  // The corners may come in either order. A left of 50 and a right of 10 give x = 10 and width 40,
  // where an unsorted pair would give a negative width.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  setAttr(e, SVG_x, svgNumber(x1));
  setAttr(e, SVG_y, svgNumber(y1));
  setAttr(e, SVG_width, svgNumber(x2 - x1));
  setAttr(e, SVG_height, svgNumber(y2 - y1));
  // Pushed for SVG Tiny as well, where appendElement then drops the pattern, so endPattern still
  // has a state to close.
  pushState(GROUP_PATTERN);
  appendElement(e, true, true);
  return id;
}

void SVGCImpl::endPattern() { popState(GROUP_PATTERN); }

UnicodeString SVGCImpl::startMask(QXLength x, QXLength y, QXLength w, QXLength h, int units, int contentUnits) {
  if (options_->getSVGType() == SVGConfig::SVG_TINY) options_->pushError(makePushedError(16942, MSG_TINY_MASK));
  QXPtr<QXElement> e = newElement(SVG_mask);
  const UnicodeString id = ids_->nextId(SVGRefIDManager::ID_MASK);
  setAttr(e, SVG_id, id);
  // SVG takes the bounding box for the mask area and user space for its content by default, so
  // each attribute is written for the other choice.
  if (units == UNITS_USER_SPACE) setAttr(e, SVG_maskUnits, u"userSpaceOnUse");
  if (contentUnits == UNITS_OBJECT_BBOX) setAttr(e, SVG_maskContentUnits, u"objectBoundingBox");
  setAttr(e, SVG_x, svgLength(x));
  setAttr(e, SVG_y, svgLength(y));
  setAttr(e, SVG_width, svgLength(w));
  setAttr(e, SVG_height, svgLength(h));
  pushState(GROUP_MASK);
  appendElement(e, true, true);
  return id;
}

void SVGCImpl::endMask() { popState(GROUP_MASK); }

void SVGCImpl::startLink(const UnicodeString& href, const QXName& show) {
  QXPtr<QXElement> a = newElement(SVG_a);
  // Written as given. A page mark in it is in the form that SVGReferenceId::solveReferenceId can
  // rewrite.
  setAttr(a, hrefName(), href);
  if (show == QXCommonNS::QXN_new) {
    setAttr(a, QXName("xlink:show"), show.toString());
    setAttr(a, QXName("target"), u"_blank");
  }
  // Closes the open group, so earlier drawing stays outside the link. A link saves no context, so
  // style changes made inside it remain in force after endLink.
  pushState(GROUP_LINK);
  appendElement(a, true, true);
}

void SVGCImpl::endLink() { popState(GROUP_LINK); }

// Decides where an element goes. With tree set it is placed under the current element and entered
// if asked; otherwise it joins the current group, which also writes its style attributes.
void SVGCImpl::appendElement(QXElement* e, bool tree, bool enter) {
  const int k = context()->getGroupKind();
  // A range test, so it depends on the order of the group constants from GROUP_PATTERN to
  // GROUP_CLIPDEF. The drop is silent here, as the start calls have queued the error.
  if (options_->getSVGType() == SVGConfig::SVG_TINY && k >= GROUP_PATTERN && k <= GROUP_CLIPDEF) return;
  if (k == GROUP_CLIPDEF) {
    // A clipPath may not contain g elements, so its shapes skip the group manager, and each
    // carries its own clip rule.
    if (!isNamed(e, SVG_clipPath)) context()->writeClipRule(context()->requested().clipRule, e);
    tree_->appendElement(e, enter);
    return;
  }
  if (tree)
    tree_->appendElement(e, enter);
  else
    groups_->addElement(e);
}

void SVGCImpl::startPathData() {
  // Paths do not nest. One that is still open is written first, with the paint of the last path
  // that was written.
  if (savedGroups_) endPathData(lastPathPaint_);
  groups_->getGraphicContext()->requested().styleFont = SVGFont();
  // The normal manager is put aside with its context intact. A set savedGroups_ is also the sign
  // that a path is open.
  savedGroups_ = std::move(groups_);
  groups_ = std::make_unique<SVGPathManager>(options_);
  groups_->setTreeManager(tree_.get());
  // Elements drawn while the path is open are ignored by the path manager; just its commands and
  // text count.
  groups_->setSuppressed(true);
}

void SVGCImpl::endPathData(int paint) {
  // Without an open path there is nothing to end.
  if (!savedGroups_) return;
  const std::string d = groups_->getPathData();
  // A state pushed while the path was open knew the path manager's context.
  tree_->replaceContext(groups_->getGraphicContext(), savedGroups_->getGraphicContext());
  // A path without commands or text writes no element, but the normal manager still has to come
  // back.
  if (d.empty()) {
    groups_ = std::move(savedGroups_);
    return;
  }
  QXPtr<QXElement> path = newElement(SVG_path);
  setAttr(path, SVG_d, fromAscii(d));
  groups_->setSuppressed(false);
  groups_->clearPathData();
  // Destroys the path manager and leaves savedGroups_ empty. It must come before the paint is
  // written, because the colours are read from the context of the manager now in groups_.
  groups_ = std::move(savedGroups_);
  groups_->beginDrawing(paint, DRAW_SHAPE);
  writePaintMode(path, paint);
  appendElement(path, false, false);
  // Ends the group at once, so later shapes do not share it with this path.
  groups_->closeGroup();
  // Remembered for a path that the caller leaves open, which startPathData or finishDocument then
  // ends.
  lastPathPaint_ = paint;
}

void SVGCImpl::setPathMoveTo(const QXLengthPoint& p) {
  // The copy takes the clamped values, as the caller's point is constant.
  QXLengthPoint q = p;
  if (acceptPoint(q)) addCommand(new SVGDrawElementMoveTo(q));
}

void SVGCImpl::setPathLineTo(const QXLengthPoint& p) {
  QXLengthPoint q = p;
  if (acceptPoint(q)) addCommand(new SVGDrawElementLineTo(q));
}

void SVGCImpl::setPathCubicBezierCurveTo(const QXLengthPoint& c1, const QXLengthPoint& c2,
                                         const QXLengthPoint& p) {
  QXLengthPoint a = c1, b = c2, q = p;
  // One bad point refuses the whole curve, and nothing is recorded for it.
  if (acceptPoint(a) && acceptPoint(b) && acceptPoint(q))
    addCommand(new SVGDrawElementCubicBezierCurveTo(a, b, q));
}

void SVGCImpl::setPathQuadraticBezierCurveTo(const QXLengthPoint& c, const QXLengthPoint& p) {
  QXLengthPoint a = c, q = p;
  if (acceptPoint(a) && acceptPoint(q)) addCommand(new SVGDrawElementQuadraticBezierCurveTo(a, q));
}

void SVGCImpl::setPathClosepath() { addCommand(new SVGDrawElementClose()); }

void SVGCImpl::addCommand(SVGDrawElement* command) {
  // Held here too: a group manager that is no path manager keeps nothing.
  QXPtr<SVGDrawElement> held(command);
  groups_->addPathElement(held);
}

// The order matters: the open path needs the group manager, closeGroup puts the last group into
// the tree, and the cleanup has to see the complete tree. The conversion for SVG Tiny then works
// on what is left.
void SVGCImpl::finishDocument() {
  // A path still open is written as the caller left it.
  if (savedGroups_) endPathData(lastPathPaint_);
  fonts_->writeFonts();
  groups_->closeGroup();
  cleanupDocument(tree_->getDocument());
  if (options_->getSVGType() == SVGConfig::SVG_TINY && options_->getDmX())
    convertDmX(tree_->getDocument()->getDocumentElement());
}

SVGFullImpl::SVGFullImpl(SVGConfig* options) : SVGCImpl(options) { context()->setProfileLevel(0); }

void SVGFullImpl::appendElement(QXElement* e, bool tree, bool enter) {
  if (context()->getGroupKind() == GROUP_CLIPDEF) {
    // Inside a clip definition other elements, such as an image or a g, are dropped without an
    // error.
    static const SVGNameEnum kClipContent[] = {SVG_path, SVG_text, SVG_circle, SVG_rect, SVG_ellipse,
                                               SVG_line, SVG_polyline, SVG_polygon, SVG_clipPath};
    bool allowed = false;
    for (SVGNameEnum n : kClipContent) allowed = allowed || isNamed(e, n);
    if (!allowed) return;
  }
  SVGCImpl::appendElement(e, tree, enter);
}

// Removes g elements without children and, for the gosvg profile alone, a defs element that holds
// no elements. Attributes do not save an empty g, but a text node does.
void cleanupDocument(QXDocument* document) {
  QXElement* root = document ? document->getDocumentElement() : nullptr;
  if (!root) return;
  UnicodeString profile = attrText(root, SVG_baseProfile);
  if (profile.isEmpty()) profile = u"none";
  if (profile.toLower() == u"gosvg") {
    QXNode* defs = root->getFirstChild();
    while (defs && !isNamed(defs, SVG_defs)) defs = defs->getNextSibling();
    bool hasElementChild = false;
    for (QXNode* c = defs ? defs->getFirstChild() : nullptr; c; c = c->getNextSibling())
      hasElementChild = hasElementChild || c->isElementNode();
    // A defs with nothing but text or white space counts as empty. Just the first defs directly
    // under the root is looked at.
    if (defs && !hasElementChild) root->removeChild(defs);
  }
  // One pass in tree order: what is found empty is removed once the walk is past it.
  std::vector<QXNode*> empty;
  std::vector<QXNode*> stack{root};
  while (!stack.empty()) {
    QXNode* n = stack.back();
    stack.pop_back();
    // Judged before anything is removed, so a g whose only child is an empty g stays, while the
    // inner one goes.
    if (isNamed(n, SVG_g) && !n->hasChildNodes()) empty.push_back(n);
    std::vector<QXNode*> children;
    for (QXNode* c = n->getFirstChild(); c; c = c->getNextSibling()) children.push_back(c);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  for (QXNode* n : empty)
    if (QXNode* parent = n->getParentNode()) parent->removeChild(n);
}

}  // namespace SVGCreatorNS
