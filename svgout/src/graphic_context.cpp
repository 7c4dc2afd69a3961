/*
 * Keeps the drawing state and writes it as SVG attributes. Requests change one set of styles; a
 * commit copies it to a second set, which stands for what the enclosing group has written. An
 * element then writes only what differs from its group, and a group only what differs from the
 * defaults. Transforms are kept on three levels, page, group and pending, and move outwards by
 * multiplication; each must be cleared once it has moved, or it would apply twice. The profile
 * level leaves out attributes, with level 2 the strictest.
 */
#include "graphic_context.h"

#include <cmath>

#include "dom_util.h"
#include "managers.h"
#include "svgout/svg_config.h"

namespace SVGCreatorNS {

using namespace QelCommon;

// One shared set, built on first use. It is both the starting state and what a group's styles are
// compared with.
const SVGStyleSet& SVGStyleSet::defaults() {
  static const SVGStyleSet set;
  return set;
}

// Clears both style sets and the page transform. The clip reference and the emulated gradient
// colours are left as they are.
void SVGGraphicContext::resetStyles() {
  requested_ = SVGStyleSet::defaults();
  written_ = SVGStyleSet::defaults();
  pageTransform_ = SVGMatrix();
}

// Makes the requested styles those of the group; only the transform is treated apart. With a group
// shift of 10 and a pending shift of 5, folding gives the group 15 and leaves nothing pending;
// without it the group keeps 10 and the 5 stays pending.
void SVGGraphicContext::commitStyles(bool fold) {
  // Saved first, because the assignment below overwrites it.
  const SVGMatrix group = written_.styleTransform;
  written_ = requested_;
  if (fold) {
    written_.styleTransform = group.multiply(requested_.styleTransform);
    requested_.styleTransform = SVGMatrix();
  } else {
    written_.styleTransform = group;
  }
}

// Goes one level further than a folding commit: the group's transform, with the pending one in it,
// moves into the page transform and the group is left with none.
void SVGGraphicContext::commitStylesToPage() {
  commitStyles(true);
  pageTransform_ = pageTransform_.multiply(written_.styleTransform);
  written_.styleTransform = SVGMatrix();
}

// An empty text means there is nothing to write, and writeTransform then sets no attribute. The
// matrix type picks the shortest form, such as translate or scale.
UnicodeString SVGGraphicContext::transformToString(SVGMatrix m) {
  const int type = m.getMatrixType();
  const float a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD(), e = m.getE(), f = m.getF();
  // Tested before the type, so an identity gives no text whatever type it reports.
  if (a == 1 && d == 1 && b == 0 && c == 0 && e == 0 && f == 0) return UnicodeString();
  constexpr float kDeg = static_cast<float>(180.0 / 3.141592653589793);
  UnicodeString t;
  switch (type) {
    case SVGMatrix::TYPE_TRANSLATE:
      if (e == 0 && f == 0) return t;
      return t.append(u"translate(").append(svgNumber(e)).append(u",").append(svgNumber(f)).append(u")");
    case SVGMatrix::TYPE_SCALE:
    case SVGMatrix::TYPE_SCALE_NON_UNIFORM:
      if (a == 0 && d == 0) return t;
      return t.append(u"scale(").append(svgNumber(a)).append(u",").append(svgNumber(d)).append(u")");
    case SVGMatrix::TYPE_ROTATE:
    case 6: {
      // The arc cosine gives only 0 to 180 degrees; the sign of b tells the direction. With a = 0
      // and b = -1 the angle is 90 and becomes -90.
      float angle = std::acos(a) * kDeg;
      if (b < 0) angle = -angle;
      if (angle == 0) return t;
      return t.append(u"rotate(").append(svgNumber(angle)).append(u")");
    }
    case SVGMatrix::TYPE_SKEW_X: {
      // The matrix holds the tangent, so c = 1 is a skew of 45 degrees.
      const float angle = std::atan(c) * kDeg;
      if (angle == 0) return t;
      return t.append(u"skewX(").append(svgNumber(angle)).append(u")");
    }
    case SVGMatrix::TYPE_SKEW_Y: {
      const float angle = std::atan(b) * kDeg;
      if (angle == 0) return t;
      return t.append(u"skewY(").append(svgNumber(angle)).append(u")");
    }
    case SVGMatrix::TYPE_UNSET:
    case SVGMatrix::TYPE_GENERAL:
    case 1:
      t.append(u"matrix(").append(svgNumber(a));
      for (float v : {b, c, d, e, f}) t.append(u",").append(svgNumber(v));
      return t.append(u")");
    default:
      return t;
  }
}

// Adds a transform to the pending one. Matrices that would do nothing, or that are zero in the
// parts their type uses, are ignored and leave the pending one as it was.
void SVGGraphicContext::setTransform(SVGMatrix m) {
  const int type = m.getMatrixType();
  const float v[6] = {m.getA(), m.getB(), m.getC(), m.getD(), m.getE(), m.getF()};
  // On these levels one value beyond 32768 in either direction drops the whole matrix; 32768
  // itself still passes.
  if (profileLevel_ == 1 || profileLevel_ == 2) {
    for (float x : v)
      if (x > 32768 || x < -32768) return;
  }
  switch (type) {
    case SVGMatrix::TYPE_TRANSLATE:
      if (v[4] == 0 && v[5] == 0) return;
      break;
    case SVGMatrix::TYPE_SCALE:
    case SVGMatrix::TYPE_SCALE_NON_UNIFORM:
      // Only a scale with both factors zero is dropped; a single zero is let through.
      if (v[0] == 0 && v[3] == 0) return;
      break;
    case SVGMatrix::TYPE_SKEW_X:
      if (v[2] == 0) return;
      break;
    case SVGMatrix::TYPE_SKEW_Y:
      if (v[1] == 0) return;
      break;
    case SVGMatrix::TYPE_ROTATE:
    case 6:
      // Only the turn by nothing is ignored; quarter turns are kept.
      if (m.isUnitMatirx()) return;
      break;
    case SVGMatrix::TYPE_UNSET:
    case SVGMatrix::TYPE_GENERAL:
    case 1:
      if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0) return;
      break;
    default:
      break;
  }
  // The new matrix goes on the right of the pending one. Matrix products depend on their order, so
  // the sequence of calls matters.
  requested_.styleTransform = requested_.styleTransform.multiply(m);
}

// The mode picks the level to write: 1 page, 2 group, 3 and 6 pending. These leave the state alone
// and can be repeated. Modes 4 and 5 also move the pending transform outwards, so a second call
// would write something else.
void SVGGraphicContext::writeTransform(QXElement* e, int mode) {
  UnicodeString text;
  switch (mode) {
    case 1: text = transformToString(pageTransform_); break;
    case 2: text = transformToString(written_.styleTransform); break;
    case 3:
    case 6: text = transformToString(requested_.styleTransform); break;
    case 4:
      // The text is taken before the pending transform is folded into the group and cleared.
      text = transformToString(requested_.styleTransform);
      written_.styleTransform = written_.styleTransform.multiply(requested_.styleTransform);
      requested_.styleTransform = SVGMatrix();
      break;
    case 5:
      if (isNamed(e->getParentNode(), SVG_svg)) {
        // A pending transform goes into the page transform rather than being lost.
        pageTransform_ = pageTransform_.multiply(requested_.styleTransform);
        text = transformToString(pageTransform_);
      } else {
        written_.styleTransform = written_.styleTransform.multiply(requested_.styleTransform);
        // The text has to be made before the group's transform moves to the page and is reset.
        text = transformToString(written_.styleTransform);
        pageTransform_ = pageTransform_.multiply(written_.styleTransform);
        written_.styleTransform = SVGMatrix();
      }
      requested_.styleTransform = SVGMatrix();
      break;
    default: return;
  }
  // An attribute the element already has stays when there is nothing to write.
  if (text.isEmpty()) return;
  setAttr(e, mode == 6 ? SVG_gradientTransform : SVG_transform, text);
}

// Writes nothing without a clip reference, and nothing at level 2.
void SVGGraphicContext::writeClipPath(QXElement* e) const {
  if (!clipReference_.isEmpty() && profileLevel_ != 2) setAttr(e, SVG_clip_path, clipReference_);
}

void SVGGraphicContext::writeClipRule(int rule, QXElement* e) const {
  if (profileLevel_ == 2) return;
  if (rule == CLIPRULE_NONZERO)
    setAttr(e, SVG_clip_rule, u"nonzero");
  else if (rule == CLIPRULE_EVENODD)
    setAttr(e, SVG_clip_rule, u"evenodd");
}

// The table of emulated gradients is asked first, at every level. Otherwise level 2 gives none,
// and the other levels a reference: id g3 becomes url(#g3).
UnicodeString SVGGraphicContext::paintOfId(const UnicodeString& id) const {
  // An emulated gradient (tiny and mobile output) is its colour: no element has the id.
  auto it = gradientColours_.find(id);
  if (it != gradientColours_.end()) return it->second;
  if (profileLevel_ == 2) return u"none";
  return UnicodeString(u"url(#").append(id).append(u")");
}

void SVGGraphicContext::setFillPaintId(const UnicodeString& id) { requested_.fillPaint = paintOfId(id); }

// Values are held to 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0. An unknown destination changes
// nothing.
void SVGGraphicContext::setOpacity(float value, int dest) {
  if (!(value >= 0)) value = 0;  // NaN included
  if (value > 1) value = 1;
  switch (dest) {
    case OPACITY_GROUP: requested_.groupOpacity = value; break;
    case OPACITY_STROKE: requested_.strokeOpacity = value; break;
    case OPACITY_FILL: requested_.fillOpacity = value; break;
    default: break;
  }
}

namespace {

// An unset cap is written as butt, which is also the SVG default. Null for an unknown value makes
// the caller leave the attribute out.
const char16_t* capText(int cap) {
  switch (cap) {
    case LINECAP_UNSET:
    case LINECAP_BUTT: return u"butt";
    case LINECAP_ROUND: return u"round";
    case LINECAP_SQUARE: return u"square";
    default: return nullptr;
  }
}

const char16_t* joinText(int join) {
  switch (join) {
    case LINEJOIN_UNSET:
    case LINEJOIN_MITER: return u"miter";
    case LINEJOIN_ROUND: return u"round";
    case LINEJOIN_BEVEL: return u"bevel";
    default: return nullptr;
  }
}

}  // namespace

// Writes one stroke property, chosen by its bit, without comparing it with the group. That
// comparison is up to the caller, here writeAttributes.
void SVGGraphicContext::writeStrokeAttribute(QXElement* e, int bit, bool fromWritten) const {
  const SVGStyleSet& s = fromWritten ? written_ : requested_;
  switch (bit) {
    case 1:
      if (s.strokePaint != u"none") {
        const float w = static_cast<float>(s.strokeWidth.getRealValue(QXCommonNS::QXUnitPt));
        // SVG draws no stroke at width 0, so a zero width is written as a hairline of 0.00001.
        setAttr(e, SVG_stroke_width, svgNumber(w == 0 ? 0.00001f : w));
      }
      break;
    case 2:
      if (const char16_t* t = capText(s.lineCap)) setAttr(e, SVG_stroke_linecap, t);
      break;
    case 4:
      if (const char16_t* t = joinText(s.lineJoin)) setAttr(e, SVG_stroke_linejoin, t);
      break;
    case 8: setAttr(e, SVG_stroke_miterlimit, svgNumber(s.miterLimit)); break;
    case 16: {
      if (s.dashArray.empty()) {
        // An element has to say none to undo the dashes it would inherit from its group; a group
        // writes nothing.
        if (!fromWritten) setAttr(e, SVG_stroke_dasharray, u"none");
        break;
      }
      UnicodeString t;
      // An odd list is written twice to make it even, which is how SVG reads it anyway: 3,1,2
      // becomes 3,1,2,3,1,2.
      const int rounds = s.dashArray.size() % 2 ? 2 : 1;
      for (int r = 0; r < rounds; ++r)
        for (const QXLength& l : s.dashArray) t.append(svgLength(l)).append(u",");
      // Removes the last comma. The list is not empty here, so there is one.
      t.truncate(t.length() - 1);
      setAttr(e, SVG_stroke_dasharray, t);
      break;
    }
    case 32: setAttr(e, SVG_stroke_dashoffset, svgLength(s.dashOffset)); break;
    default: break;
  }
}

// Writes an opacity only where it differs from the reference: the defaults for a group, the group
// for an element. With asOpacity the fill opacity goes out under the plain opacity attribute.
void SVGGraphicContext::writeOpacity(QXElement* e, int kind, bool fromWritten, bool asOpacity) const {
  if (profileLevel_ == 2) return;
  const SVGStyleSet& cur = fromWritten ? written_ : requested_;
  const SVGStyleSet& ref = fromWritten ? SVGStyleSet::defaults() : written_;
  switch (kind) {
    case 0:
      if (cur.groupOpacity != ref.groupOpacity) setAttr(e, SVG_opacity, svgNumber(cur.groupOpacity));
      break;
    case 1:
      if (cur.strokeOpacity != ref.strokeOpacity)
        setAttr(e, SVG_stroke_opacity, svgNumber(cur.strokeOpacity));
      break;
    case 2:
      if (cur.fillOpacity != ref.fillOpacity)
        setAttr(e, asOpacity ? SVG_opacity : SVG_fill_opacity, svgNumber(cur.fillOpacity));
      break;
    default: break;
  }
}

namespace {

// The document's user unit is the point, but a viewer resolves a size keyword in CSS pixels
// before the view box scales it, which draws the text a third larger than the page has it. The
// keywords of absolute sizes are written as the points they stand for: medium (the size of a
// text that was given none) is 12 points, and each keyword step is a factor of 1.2. The relative
// keywords stay as they are.
UnicodeString fontSizeText(const SVGFont& font, const UnicodeString& text) {
  const float size = font.getFontAttribute().fontSize;
  if (size < -9 || size > -3 || static_cast<float>(static_cast<int>(size)) != size) return text;
  // Code -6 is medium and gives the power 0, so 12 points; -5 gives 14.4, -9 gives 6.944 and -3
  // gives 20.736.
  const double points = 12.0 * std::pow(1.2, static_cast<int>(size) + 6);
  return svgLength(QXLength(static_cast<float>(std::round(points * 1000) / 1000)));
}

}  // namespace

void SVGGraphicContext::writeTextAttributes(QXElement* e, const SVGStyleSet& cur, const SVGStyleSet& ref,
                                            bool fromWritten) {
  const bool tiny = profileLevel_ == 2;
  // The font goes on the group around a text, so the text must already be its first child when
  // this runs.
  if (isNamed(e, SVG_g) && isNamed(firstChildElement(e), SVG_text)) {
    UnicodeString texts[8];
    cur.styleFont.fontAttributeStrings(texts);
    QXCommonNS::QXDocument* document = e->getOwnerDocument();
    // A font without a family names none.
    QXElement* root = document && !texts[7].isEmpty() ? document->getDocumentElement() : nullptr;
    if (root) {
      // The first family written goes to the root, where the whole document inherits it. Later
      // groups name a family only if theirs is different.
      if (!hasAttr(root, SVG_font_family)) setAttr(root, SVG_font_family, texts[7]);
      if (attrText(root, SVG_font_family) != texts[7]) setAttr(e, SVG_font_family, texts[7]);
    }
    // Size is written even when it equals the reference, while style, weight and stretch are left
    // out when normal.
    setAttr(e, SVG_font_size, fontSizeText(cur.styleFont, texts[1]));
    if (texts[4] != u"normal") setAttr(e, SVG_font_style, texts[4]);
    if (texts[3] != u"normal") setAttr(e, SVG_font_weight, texts[3]);
    if (texts[6] != u"normal" && !tiny) setAttr(e, SVG_font_stretch, texts[6]);
  }
  if (isNamed(e, SVG_text) && static_cast<float>(cur.wordSpacing) != 0 && !tiny)
    setAttr(e, SVG_word_spacing, svgLength(cur.wordSpacing));
  if (cur.writingMode != ref.writingMode && !tiny) writeTextAttribute(e, 64, fromWritten);
  if (cur.textAnchor != ref.textAnchor) writeTextAttribute(e, 128, fromWritten);
  // Decoration is not compared with the group; the call itself writes nothing for a value outside
  // its table.
  if (!tiny && !fromWritten) writeTextAttribute(e, 256, false);
}

void SVGGraphicContext::writeTextAttribute(QXElement* e, int bit, bool fromWritten) const {
  const SVGStyleSet& s = fromWritten ? written_ : requested_;
  switch (bit) {
    case 64: setAttr(e, SVG_writing_mode, s.writingMode.toString()); break;
    case 128: {
      static const char16_t* const kAnchor[] = {u"start", u"middle", u"end"};
      // The test keeps the index within the three names; another anchor value writes nothing.
      if (s.textAnchor >= 0 && s.textAnchor <= 2) setAttr(e, SVG_text_anchor, kAnchor[s.textAnchor]);
      break;
    }
    case 256: {
      static const char16_t* const kDecoration[] = {u"underline", u"overline", u"line-through", u"blink"};
      // Decorations count from 1, so 1 is underline and 4 is blink, and 0 writes nothing.
      if (s.textDecoration >= 1 && s.textDecoration <= 4)
        setAttr(e, SVG_text_decoration, kDecoration[s.textDecoration - 1]);
      break;
    }
    default: break;
  }
}

// Writes what differs between the chosen styles and their reference. The place of the element in
// the tree decides on its transform, so it must have its parent, and a group its children, before
// the call.
void SVGGraphicContext::writeAttributes(QXElement* e, bool fromWritten, int drawingKind) {
  const SVGStyleSet& cur = fromWritten ? written_ : requested_;
  const SVGStyleSet& ref = fromWritten ? SVGStyleSet::defaults() : written_;
  // A child of the svg element takes the page transform, another element with children the
  // group's, and a text or an element without children the pending one.
  if (isNamed(e->getParentNode(), SVG_svg))
    writeTransform(e, 1);
  else if (e->hasChildNodes() && !isNamed(e, SVG_text))
    writeTransform(e, 2);
  else
    writeTransform(e, 3);

  if (drawingKind == DRAW_SHAPE || drawingKind == DRAW_TEXT) {
    if (cur.lineCap != ref.lineCap) writeStrokeAttribute(e, 2, fromWritten);
    if (cur.lineJoin != ref.lineJoin) writeStrokeAttribute(e, 4, fromWritten);
    if (static_cast<float>(cur.strokeWidth) != static_cast<float>(ref.strokeWidth))
      writeStrokeAttribute(e, 1, fromWritten);
    if (cur.miterLimit != ref.miterLimit) writeStrokeAttribute(e, 8, fromWritten);
    writeOpacity(e, 1, fromWritten, false);
    if (static_cast<float>(cur.dashOffset) != static_cast<float>(ref.dashOffset))
      writeStrokeAttribute(e, 32, fromWritten);
    // Lists of equal length are compared entry by entry up to the first difference; the length
    // test keeps the index valid in both.
    bool dashDiffers = cur.dashArray.size() != ref.dashArray.size();
    for (size_t i = 0; !dashDiffers && i < cur.dashArray.size(); ++i)
      dashDiffers = static_cast<float>(cur.dashArray[i]) != static_cast<float>(ref.dashArray[i]);
    if (dashDiffers) writeStrokeAttribute(e, 16, fromWritten);
    writeOpacity(e, 2, fromWritten, false);
  }

  if (drawingKind == DRAW_TEXT) writeTextAttributes(e, cur, ref, fromWritten);

  // Mask and group opacity go by the element as well as by the drawing kind, so a text or a group
  // gets them whatever kind was passed.
  if (drawingKind == DRAW_SHAPE || drawingKind == DRAW_IMAGE || isNamed(e, SVG_text) || isNamed(e, SVG_g)) {
    if (cur.maskReference != ref.maskReference && profileLevel_ != 2)
      setAttr(e, SVG_mask, cur.maskReference);
    writeOpacity(e, 0, fromWritten, false);
  }
}

}  // namespace SVGCreatorNS
