// Text areas: underline, overline and line-through as border bands, then the
// text, drawn by the device or glyph by glyph where glyphs must turn.
#include <cmath>

#include "area_painter.h"
#include "corelib/qxchar.h"
#include "geometry_constants.h"
#include "layengine/ql_text.h"

namespace QelRender {

namespace {

using QelCommon::QLSide;
using QelEngine::QLTextDecoration;

// The values must stay consecutive with kUnderline first and kThrough last, because
// paintTextDecorationsAndText loops from one to the other.
enum { kUnderline = 0, kOverline = 1, kThrough = 2 };

const QLTextDecoration::Line& lineOf(const QLTextDecoration& d, int kind) {
  return kind == kUnderline ? d.underline : kind == kOverline ? d.overline : d.through;
}

// The search starts at the parent, so the area itself never counts. Null means that no ancestor is
// a line, and callers then do without line metrics.
const Area* lineArea(const Area* a) {
  for (const Area* p = a->getParentArea(); p; p = p->getParentArea())
    if (p->isLineArea()) return p;
  return nullptr;
}

// The next text run after the area inside its line (inline wrappers passed over).
const Area* nextRun(const Area* area, const Area* line) {
  const Area* a = area;
  // One step in document order: the first child, or else the next sibling of the nearest
  // ancestor-or-self that has one. The climb stops at the line, so the walk cannot leave it. The
  // argument must not be null.
  auto next = [&](const Area* x) -> const Area* {
    if (x->getFirstChildArea()) return x->getFirstChildArea();
    for (; x && x != line; x = x->getParentArea())
      if (x->getNextSiblingArea()) return x->getNextSiblingArea();
    return nullptr;
  };
  // Past the area's own subtree first.
  for (; a && a != line; a = a->getParentArea())
    if (a->getNextSiblingArea()) {
      a = a->getNextSiblingArea();
      break;
    }
  if (!a || a == line) return nullptr;
  // Goes down through inline areas to the first area of another kind. That area may have no text,
  // so the caller checks for it. The counter bounds the walk.
  for (int guard = 0; a && guard < 100000; ++guard) {
    if (!a->isInlineArea()) return a;
    a = next(a);
  }
  return nullptr;
}

// A line that is off matches nothing, not even another one that is off.
bool sameLine(const QLTextDecoration::Line& a, const QLTextDecoration::Line& b) {
  return a.on && b.on && a.color == b.color && a.style == b.style && a.width == b.width;
}

}  // namespace

void AreaPainter::paintTextArea(const Area* area) {
  if (!m_device->isVisible(area->getContentRect())) return;
  const UnicodeString& text = area->getText();
  // Empty text and a lone newline get no decoration either, since the return comes before both.
  if (text.isEmpty() || text == UnicodeString(u"\n")) return;
  paintTextDecorationsAndText(area, area->getTextDecoration());
}

void AreaPainter::paintTextDecorationsAndText(const Area* area, const QelEngine::QLTextDecoration* decoration) {
  if (decoration) {
    // Decorations go first, so the glyphs are painted over them, line-through included.
    for (int kind = kUnderline; kind <= kThrough; ++kind)
      if (lineOf(*decoration, kind).on) paintDecorationLine(area, kind, *decoration);
  }
  paintText(area);
}

// Reduces the decoration to a band with thickness t whose centre lies H from the alignment point.
// Positive H is upwards in horizontal text and to the right in vertical text. S and E lengthen the
// band at its start and end, and paintBorderSide draws the result.
void AreaPainter::paintDecorationLine(const Area* area, int kind, const QLTextDecoration& d) {
  const QLTextDecoration::Line& line = lineOf(d, kind);
  const QXWritingMode M = area->getWritingMode();
  const bool vertical = M.isVertical();
  const QXPointT P = area->getAlignmentPoint();
  const float ipd = area->getIPDim();
  const float s = area->getFontSize();
  const Area* la = lineArea(area);
  // Without a line area the extents come from the font size: 10 points give 8.8 before the
  // baseline and 1.2 after it.
  const float BB = la ? la->getBaselineBefore().getPoints() : s * 0.88f;
  const float LD = la ? la->getLineDepth().getPoints() : s * 0.12f;
  QLSettings* settings = m_formatter ? m_formatter->getSettings() : nullptr;
  // Vertical text: the side the underline lies on.
  bool underlineRight = false;
  if (vertical) {
    UnicodeString side = area->getTrait(QXName("vertical-underline-side")).toQXName().toString();
    // If the area's language gives no usable script code, the default CJK language from the
    // settings decides instead.
    auto byLanguage = [&]() {
      int32_t script = area->getLang().toScript().getUScriptCode();
      if ((script == -2 || script == -3 || script == USCRIPT_INVALID_CODE) && settings)
        script = settings->getDefaultCJK().toScript().getUScriptCode();
      return script == 105 || script == 119;
    };
    if (side == u"left") underlineRight = false;
    else if (side == u"right") underlineRight = true;
    else if (side == u"depend-on-language") underlineRight = byLanguage();
    else {
      // Reached when the trait names none of the three known values. The setting is asked next,
      // and language decides if that is neither right nor left.
      const UnicodeString& s2 = settings ? settings->getVerticalUnderlineSide().toString() : UnicodeString();
      underlineRight = s2 == u"right" ? true : s2 == u"left" ? false : byLanguage();
    }
  }
  // Moves the reference from the run's alignment point to the baseline of the line, so runs with
  // different alignment points share one band position. With side offset 0, LD = 2 and P.x = 5, O
  // is -3; an after-edge underline then has its centre at x = -u, just outside the line's left
  // edge.
  const float O = vertical && la ? static_cast<float>(la->getSideOffset(QLSide(QelCommon::SIDE_LEFT)) + LD - P.x) : 0.0f;
  // Extensions.
  const int mode = settings ? settings->getTextDecorationMode() : 0;
  const float spaceBefore = area->getSpace(QLSide(QelCommon::SIDE_START));
  const float spaceAfter = area->getSpace(QLSide(QelCommon::SIDE_END));
  float S = 0, E = 0;
  const Area* next = la ? nextRun(area, la) : nullptr;
  // A following run that is only a line break, or has no text, counts as no neighbour, and the
  // band is not stretched towards it.
  const bool nextUsable = next && !next->getText().isEmpty() && next->getText().charAt(0) != u'\n';
  const float pNext = nextUsable ? next->getSpace(QLSide(QelCommon::SIDE_START)).getPoints() : 0.0f;
  // Mode 1 covers the run's own space at both ends. Mode 2 covers the space up to the next run. In
  // other modes that gap is bridged only if the next run carries the same line.
  if (mode == 1) {
    S = spaceBefore, E = spaceAfter;
  } else if (mode == 2) {
    E = spaceAfter + pNext;
  } else if (nextUsable && next->getTextDecoration()) {
    const QLTextDecoration& nd = *next->getTextDecoration();
    bool same = sameLine(lineOf(nd, kind), line);
    // Underlines must also agree in position, or the bands would not meet. If they do, an end
    // space of 2 and a start space of 1 in the next run give E = 3.
    if (kind == kUnderline) same = same && nd.underlinePosition == d.underlinePosition;
    if (same) E = spaceAfter + pNext;
  }
  // Thickness.
  float t;
  if (line.width.isAbsoluteLength()) {
    t = static_cast<float>(line.width.getRealValue(QXCommonNS::QXUnitPt));
  } else {
    const UnicodeString& st = line.style.toString();
    // A width that is not an absolute length is taken from the font size, with more room for
    // styles made of several strokes. At 12 points a plain line is 0.6 thick, double 1.2 and wave
    // 2.4.
    float factor = 1;
    if (st == u"double") factor = 2;
    else if (st == u"double-wave") factor = 5;
    else if (st == u"groove" || st == u"ridge") factor = 1.5f;
    else if (st == u"thick-thin" || st == u"thin-thick" || st == u"thin-thick-thin" || st == u"triple") factor = 3;
    else if (st == u"wave") factor = 4;
    t = s / 20 * factor;
  }
  const float u = t / 2;
  float H;
  if (kind == kThrough) {
    // A third of the run's own text altitude, so line-through follows the size of the run and not
    // that of the line.
    H = area->getTextAltitude() / 3;
  } else if (kind == kOverline) {
    // Adding half the thickness puts the band wholly outside the edge: BB = 8.8 and t = 0.6 give H
    // = 9.1, a band from 8.8 to 9.4.
    H = BB + u + O;
  } else {
    // Named edges push the band outwards by u, while a percentage, taken of BB + LD, or a length
    // sets its centre directly. The fallback leaves a gap of s / 10 below the baseline: at 12
    // points with t = 0.6, H is -1.5 and the band runs from 1.2 to 1.8 below it.
    const QXValue& pos = d.underlinePosition;
    const UnicodeString name = pos.isName() ? pos.getNameValue().toString() : UnicodeString();
    if (name == u"before-edge") H = BB + u + O;
    else if (name == u"after-edge") H = -(LD + u) + O;
    else if (name == u"alphabetic") H = -u + O;
    else if (pos.isPercentage()) H = static_cast<float>((BB + LD) * pos.getRealValue(QXCommonNS::QXUnitNumber)) + O;
    else if (pos.isAbsoluteLength()) H = static_cast<float>(pos.getRealValue(QXCommonNS::QXUnitPt)) + O;
    else H = underlineRight ? BB + u + O : -(s / 10 + u) + O;
  }
  if (line.color.isTransparent() || std::fabs(t) < kArcEpsilon) return;
  RenderDevice::BorderPoints pts;
  QXName side;
  const int m = M.getIndex();
  if (!vertical) {
    // Page y grows downwards, so H is subtracted here, while the vertical branch adds it to x.
    const float x0 = P.x - S, x1 = P.x + ipd + E, y0 = P.y - H - u, y1 = P.y - H + u;
    pts = RenderDevice::BorderPoints({x0, y0}, {x1, y0}, {x1, y1}, {x0, y1});
    side = m == QXWritingMode::RL_TB || m == QXWritingMode::RL_BT ? QXName("bottom") : QXName("top");
  } else {
    const float y0 = P.y - S, y1 = P.y + ipd + E, x0 = P.x + H - u, x1 = P.x + H + u;
    pts = RenderDevice::BorderPoints({x1, y0}, {x1, y1}, {x0, y1}, {x0, y0});
    side = m == QXWritingMode::TB_RL || m == QXWritingMode::TB_LR ? QXName("right") : QXName("left");
  }
  RenderDevice::BorderInfo info(line.style, line.color, side);
  // The start coordinate includes the extension S, so the dash offset agrees with the band's first
  // corner.
  info.dashOffset = QXLength(vertical ? P.y - S : P.x - S);
  paintBorderSide(pts, info);
}

// Leaves the text to the device where it can turn glyphs itself, where the script must stay whole
// or where no turn is needed. Otherwise each glyph gets its own matrix, and the stretch and the
// spreading of spare width, done here by hand, follow the moving pen.
void AreaPainter::paintText(const Area* area) {
  if (area->getVisibility().toString() == u"hidden" || area->getColor().isTransparent()) return;
  if (m_device->isEnableGlyphOrientation()) {
    m_device->drawTextArea(area);
    return;
  }
  QLFont* font = area->getFont(true);
  const int g = area->getGlyphOrientation();
  const QLStringWithGlyphInfo& glyphs = area->getGlyphString();
  const QXWritingMode M = area->getWritingMode();
  const bool vertical = M.isVertical();
  const UnicodeString& text = area->getText();
  // Runs of a script shaped as a whole (Arabic, Devanagari ...) are never taken apart here.
  if (!QelText::QLText::isGlyphOrientationPossible(area->getScript())) {
    m_device->drawTextArea(area);
    return;
  }
  // An @ before the face name is the Windows way to ask for the vertical version of a font. The
  // first character decides for the whole run, and runs with glyph IDs do not count as upright.
  const bool atFace = font && font->getFaceName().startsWith(u"@");
  // A vertical face stands its characters upright, except those that never take a vertical form.
  const bool A = !glyphs.hasGlyphIDInfo() && atFace && !text.isEmpty() &&
                 !QXCommonNS::QXChar::isNoVerticalChar(text.char32At(0));
  // R tells that glyphs need a quarter turn against the line's usual setting. Horizontal text at
  // 90 has it, and so has vertical text at 0 in an ordinary face. The same face at 90 in vertical
  // text does not, and goes to the device.
  const bool R = (g == 90 || g == 270) ? (!vertical || A) : (vertical && !A);
  if (!font || (g <= 90 && !R)) {
    m_device->drawTextArea(area);
    return;
  }
  const float s = area->getFontSize();
  m_device->setFillColor(area->getColor());
  QXRectT C = area->getContentRect();
  QXPointT pen = area->getAlignmentPoint();
  const float f = font->getStretch() > 0 ? font->getStretch() : 1.0f;
  if (f != 1) {
    m_device->saveDevice(false);
    // The scale acts only along the line and takes the corner of C as origin, so pen and C are
    // rewritten for that space. With f = 0.5 a horizontal width of 100 becomes 200, which the
    // scale brings back to 100.
    const QXTransMatrix scale = vertical ? QXTransMatrix(1, 0, 0, f, C.left, C.top) : QXTransMatrix(f, 0, 0, 1, C.left, C.top);
    m_device->transform(scale);
    pen = QXPointT(pen.x - C.left, pen.y - C.top);
    C = QXRectT(0.0f, 0.0f, C.right - C.left, C.bottom - C.top);
    if (vertical) {
      pen.y = pen.y / f, C.bottom = C.bottom / f;
    } else {
      pen.x = pen.x / f, C.right = C.right / f;
    }
  }
  if (R) {
    // Turned glyphs are centred across the line. Others are upside down here, so their baseline is
    // mirrored within C: between 0 and 10, a pen at 2 moves to 8.
    if (vertical) pen.x = (C.left + C.right) / 2; else pen.y = (C.top + C.bottom) / 2;
  } else {
    if (vertical) pen.x = C.left + C.right - pen.x; else pen.y = C.top + C.bottom - pen.y;
  }
  // Width left over when the area is wider than its text, in scaled units like the widths below.
  // Zero or less means no spreading.
  float X = (area->getIPDim() - area->getTextWidth()) / f;
  const float dp = font->getDepth(QXLength(s));
  auto place = [&](float W) {
    const float x = pen.x, y = pen.y;
    QXTransMatrix m;
    // Angles 0 and 90 get here only with R set, as the test above sent the rest to the device, so
    // just the other two cases look at R. An upside-down glyph runs backwards from its origin,
    // which is why W is added: pen 30 and W = 6 put the origin at 36.
    switch (g) {
      case 0: m = QXTransMatrix(0, -1, 1, 0, x - W / 2, y + s - dp); break;
      case 90:
        m = vertical ? QXTransMatrix(0, 1, -1, 0, C.right, y - (s - W) / 2 + dp)
                     : QXTransMatrix(0, 1, -1, 0, x + dp, C.top + (s - W) / 2);
        break;
      case 180:
        m = R ? QXTransMatrix(0, 1, -1, 0, x + W / 2, y + dp)
              : vertical ? QXTransMatrix(-1, 0, 0, -1, x, y + W) : QXTransMatrix(-1, 0, 0, -1, x + W, y);
        break;
      default:
        m = !R ? QXTransMatrix(-1, 0, 0, -1, x, y + W)
               : vertical ? QXTransMatrix(0, -1, 1, 0, C.left, y + (s + W) / 2 - dp)
                          : QXTransMatrix(0, -1, 1, 0, x + s - dp, y + W / 2);
        break;
    }
    m_device->transform(m);
  };
  const bool across = vertical ? (g == 0 || g == 180) : (g == 90 || g == 270);
  auto advance = [&](float W) {
    // A glyph lying across the line takes up the font size along it, not its width: at 12 points,
    // one 6 wide moves the pen by 12.
    const float step = across ? s : W;
    if (vertical) pen.y = pen.y + step; else pen.x = pen.x + step;
  };
  auto spread = [&](float amount) {
    if (vertical) pen.y = pen.y + amount; else pen.x = pen.x + amount;
  };
  if (glyphs.hasGlyphIDInfo()) {
    // Clusters: an entry starting text units opens one.
    std::vector<std::pair<int, int>> clusters;
    for (int i = 0; i < static_cast<int>(glyphs.glyphs.size()); ++i) {
      // Entries with zero text units join the cluster before them, so a base and its marks turn
      // together. Units 1, 0, 2 give the clusters (0, 2) and (2, 1). The test for i == 0 makes
      // sure that back() has an element.
      if (i == 0 || glyphs.glyphs[i].textUnits != 0) clusters.emplace_back(i, 0);
      ++clusters.back().second;
    }
    int textAt = 0;
    for (size_t k = 0; k < clusters.size(); ++k) {
      const auto [first, count] = clusters[k];
      const float W = font->getTextWidthWithGlyphInfo(QXLength(s), glyphs, first, count, 0, 0) / f;
      QLStringWithGlyphInfo cluster;
      const int units = glyphs.glyphs[first].textUnits;
      cluster.text = UnicodeString(glyphs.text, textAt, units);
      textAt += units;
      cluster.glyphs.assign(glyphs.glyphs.begin() + first, glyphs.glyphs.begin() + first + count);
      // Each matrix is undone before the next glyph, since turns would otherwise add up. The pen
      // itself moves in unturned coordinates.
      m_device->saveDevice(false);
      place(W);
      m_device->showText(font, QXLength(s), QXLength(0.0f), QXLength(0.0f), cluster, M, 1);
      m_device->restoreDevice(false);
      advance(W);
      // The count includes the current cluster, so left - 1 gaps remain. X = 10 over three
      // clusters gives 5 and 5, with nothing after the last.
      const size_t left = clusters.size() - k;
      if (X > 0 && left > 1) {
        const float share = X / (left - 1);
        X -= share;
        spread(share);
      }
    }
  } else {
    int spaces = 0;
    for (int32_t i = 0; i < text.length(); ++i) spaces += text.charAt(i) == u' ';
    // Spare width goes to the spaces unless spreading between characters is asked for or the text
    // has no space.
    const bool bySpaces = !area->isInterCharacterSpread() && spaces > 0;
    int chars = text.countChar32();
    for (int32_t i = 0; i < text.length();) {
      const UChar32 c = text.char32At(i);
      // A surrogate pair has length 2 and is measured, drawn and stepped over as one character.
      const int32_t n = U16_LENGTH(c);
      const float W = font->getTextWidth1(QXLength(s), text, i, n) / f;
      m_device->saveDevice(false);
      place(W);
      m_device->showText(font, QXLength(s), QXLength(0.0f), QXLength(0.0f), UnicodeString(text, i, n), M, 1);
      m_device->restoreDevice(false);
      advance(W);
      --chars;
      if (X > 0) {
        if (bySpaces && c == u' ') {
          const float share = X / spaces;
          // Dividing what is left by the spaces left keeps the shares even: X = 6 over three
          // spaces gives 2 each time.
          X -= share, --spaces;
          // The count was lowered above, so it now equals the gaps still to come, and the last
          // character gets no share.
          spread(share);
        } else if (!bySpaces && chars > 0) {
          const float share = X / chars;
          X -= share;
          spread(share);
        }
      }
      i += n;
    }
  }
  // Closes the state saved for the stretch, under the same condition; no return lies between the
  // two.
  if (f != 1) m_device->restoreDevice(false);
}

}  // namespace QelRender
