// The front's units, paths, painting operators, graphic state and matrices.
#include <cfloat>
#include <cmath>

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"

namespace QelRender {

namespace {

// The largest shift that concatMatrix writes in a single matrix.
constexpr float kMaxTranslate = 32767.0f;

bool visible(const QXColor& color, float opacity) { return !color.isTransparent() && opacity > 0; }

}  // namespace

// Converts a length to the current coordinate unit: 10 points with a unit of 2 points give 5. A
// unit of zero counts as 1 to avoid the division. Clamping keeps the cast to float in range, while
// NaN passes both comparisons and is left for usable() to catch.
float RenderPDF::PDFCreator::getLogLength(QXLength length) const {
  const double unit = m_state.getCoordsUnit().getPoints();
  const double v = static_cast<double>(length.getPoints()) / (unit != 0 ? unit : 1.0);
  if (v > FLT_MAX) return FLT_MAX;
  if (v < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(v);
}

// A length that is not a number (NaN or a huge value from a broken layout) is
// left out of the content, which would be unreadable with it.
bool RenderPDF::PDFCreator::usable(std::initializer_list<float> values) {
  // NaN fails the comparison below and so is rejected together with infinite and oversized values.
  for (float v : values) {
    // Beyond a billion points a number is no drawing any more, and readers
    // take numbers without a fraction as integers of limited size.
    if (std::fabs(v) <= 1e9f) continue;
    // The flag limits the warning to the first bad number, since a broken layout could otherwise
    // raise one for each operator.
    if (!m_unusableReported) {
      m_unusableReported = true;
      pushError(m_formatter, RENDER_PDF_WARNING, u"A length that is not a number was left out of the page");
    }
    return false;
  }
  return true;
}

// Converts to the coordinate unit first and then applies the current matrix, which works in that
// unit.
QXCommonNS::QXRectT<float> RenderPDF::PDFCreator::getDeviceRect(const QXRectT& rect) const {
  return m_state.translate(QXCommonNS::QXRectT<float>(getLogLength(rect.left), getLogLength(rect.top),
                                                      getLogLength(rect.right), getLogLength(rect.bottom)));
}

void RenderPDF::PDFCreator::setCoordsUnit(QXLength unit) {
  if (unit.getPoints() != m_state.getCoordsUnit().getPoints()) m_state.setCoordsUnit(unit);
}

void RenderPDF::PDFCreator::setYCoordinate(bool y) {
  if (y == m_state.isYCoordinate()) return;
  m_state.setYCoordinate(y);
  m_state.setTextDirection(-1);
}

// --- Paths ---

void RenderPDF::PDFCreator::moveTo(QXLength x, QXLength y) {
  const float fx = getLogLength(x), fy = getLogLength(y);
  if (m_pdf && usable({fx, fy})) onCreatorError(pl_GraphicTo(m_pdf, fx, fy));
  // The flag tells clearPath that a path is under construction and still has to be ended.
  m_pathOpen = true;
}

void RenderPDF::PDFCreator::lineTo(QXLength x, QXLength y) {
  const float fx = getLogLength(x), fy = getLogLength(y);
  if (m_pdf && usable({fx, fy})) onCreatorError(pl_LineTo(m_pdf, fx, fy));
}

void RenderPDF::PDFCreator::bezierTo(QXLength x1, QXLength y1, QXLength x2, QXLength y2, QXLength x3, QXLength y3) {
  const float a = getLogLength(x1), b = getLogLength(y1), c = getLogLength(x2), d = getLogLength(y2),
              e = getLogLength(x3), f = getLogLength(y3);
  if (m_pdf && usable({a, b, c, d, e, f})) onCreatorError(pl_CurveTo(m_pdf, a, b, c, d, e, f));
}

// The short form of the curve: the current point serves as the first control point, so only the
// second one and the end point are passed.
void RenderPDF::PDFCreator::bezierTo(QXLength x2, QXLength y2, QXLength x3, QXLength y3) {
  const float c = getLogLength(x2), d = getLogLength(y2), e = getLogLength(x3), f = getLogLength(y3);
  if (m_pdf && usable({c, d, e, f})) onCreatorError(pl_CurveTo_v(m_pdf, c, d, e, f));
}

// Takes two opposite corners but writes a corner with width and height. If y2 lies below y1 the
// height is negative, which PDF allows.
void RenderPDF::PDFCreator::rectangle(QXLength x1, QXLength y1, QXLength x2, QXLength y2) {
  if (m_pdf) {
    const float fx = getLogLength(x1), fy = getLogLength(y1);
    const float w = getLogLength(x2 - x1), h = getLogLength(y2 - y1);
    if (usable({fx, fy, w, h})) onCreatorError(pl_Rect(m_pdf, fx, fy, w, h));
  }
  m_pathOpen = true;
}

void RenderPDF::PDFCreator::closePath() {
  if (m_pdf && m_pathOpen) onCreatorError(pl_ClosePath(m_pdf));
}

// Ends a pending path without painting it. PDF does not allow state, matrix or object operators
// between building a path and painting it, so methods that write such operators call this first.
void RenderPDF::PDFCreator::clearPath() {
  if (!m_pathOpen) return;
  m_pathOpen = false;
  if (m_pdf) onCreatorError(pl_Paint(m_pdf, PL_OP_n, 0));
}

// The path is ended even if nothing is visible: the no-paint operator then consumes it. A fill
// name counts as visible on its own, whatever the colour says.
void RenderPDF::PDFCreator::fillPath() {
  m_pathOpen = false;
  if (!m_pdf) return;
  PL_OperatorE op = PL_OP_n;
  if (visible(m_state.getFillColor(), m_state.getFillOpacity()) || !m_state.getFillName().isEmpty())
    op = m_state.getFillMode() == RenderDevice::FILL_EVENODD ? PL_OP_fStar : PL_OP_f;
  onCreatorError(pl_Paint(m_pdf, op, 0));
}

// The lower-case operator closes the path before stroking it; the upper-case one strokes it as it
// stands.
void RenderPDF::PDFCreator::strokePath(bool close) {
  m_pathOpen = false;
  if (!m_pdf) return;
  PL_OperatorE op = PL_OP_n;
  if (visible(m_state.getStrokeColor(), m_state.getStrokeOpacity()) || !m_state.getStrokeName().isEmpty())
    op = close ? PL_OP_s : PL_OP_S;
  onCreatorError(pl_Paint(m_pdf, op, 0));
}

// Picks one operator for both steps, because the first painting operator uses up the path. The
// variants with a stroke also close the path, and the fill mode selects the even-odd forms.
void RenderPDF::PDFCreator::fillAndStrokePath() {
  m_pathOpen = false;
  if (!m_pdf) return;
  const bool evenOdd = m_state.getFillMode() == RenderDevice::FILL_EVENODD;
  const bool fill = visible(m_state.getFillColor(), m_state.getFillOpacity()) || !m_state.getFillName().isEmpty();
  const bool stroke =
      visible(m_state.getStrokeColor(), m_state.getStrokeOpacity()) || !m_state.getStrokeName().isEmpty();
  PL_OperatorE op = PL_OP_n;
  if (fill && stroke) {
    op = evenOdd ? PL_OP_bStar : PL_OP_b;
  } else if (fill) {
    op = evenOdd ? PL_OP_fStar : PL_OP_f;
  } else if (stroke) {
    op = PL_OP_s;
  }
  onCreatorError(pl_Paint(m_pdf, op, 0));
}

// The clip uses the same even-odd or nonzero rule as filling. It also ends the path, so the flag
// is dropped.
void RenderPDF::PDFCreator::clipPath() {
  if (!m_pathOpen) return;
  m_pathOpen = false;
  if (m_pdf)
    onCreatorError(pl_PathClip(m_pdf, nullptr, 0,
                               m_state.getFillMode() == RenderDevice::FILL_EVENODD ? PL_OP_WStar : PL_OP_W));
}

void RenderPDF::PDFCreator::setClipRect(const QXRectT& rect, bool grow) {
  QXRectT r = rect;
  // Growing moves each edge outwards by 0.01, so content lying exactly on the border is not cut by
  // rounding.
  if (grow) {
    const QXLength g(0.01f);
    r = QXRectT(r.left - g, r.top - g, r.right + g, r.bottom + g);
  }
  // A leftover path would otherwise become part of the clip area.
  clearPath();
  rectangle(r);
  // rectangle() has set the flag again, but the clip call below consumes that path.
  m_pathOpen = false;
  if (m_pdf)
    onCreatorError(pl_PathClip(m_pdf, nullptr, 0,
                               m_state.getFillMode() == RenderDevice::FILL_EVENODD ? PL_OP_WStar : PL_OP_W));
}

// --- Graphic state ---

void RenderPDF::PDFCreator::setLineCap(RenderDevice::LINECAP cap) {
  clearPath();
  // An unchanged value writes no operator; m_state remembers what was set last.
  if (cap == m_state.getLineCap()) return;
  const PL_LineCapE pl = cap == 1 ? PL_CAP_ROUND : cap == 2 ? PL_CAP_SQUARE : PL_CAP_BUTT;
  if (m_pdf) onCreatorError(pl_SetLineCap(m_pdf, pl));
  m_state.setLineCap(cap);
}

void RenderPDF::PDFCreator::setLineJoin(RenderDevice::LINEJOIN join) {
  clearPath();
  if (join == m_state.getLineJoin()) return;
  const PL_LineJoinE pl = join == 1 ? PL_JOIN_ROUND : join == 2 ? PL_JOIN_BEVEL : PL_JOIN_MITER;
  if (m_pdf) onCreatorError(pl_SetLineJoin(m_pdf, pl));
  m_state.setLineJoin(join);
}

// Limits below 1 are ignored, as PDF requires a miter limit of at least 1.
void RenderPDF::PDFCreator::setMiterLimit(float limit) {
  // NaN fails both tests and is ignored too.
  if (!(limit >= 1) || limit == m_state.getMiterLimit()) return;
  clearPath();
  if (m_pdf) onCreatorError(pl_SetMiterLimit(m_pdf, limit));
  m_state.setMiterLimit(limit);
}

// Writes the fill and stroke opacity in one graphics state. The mask names the fields that count,
// 4 for fill and 2 for stroke, so a value that is unchanged or outside 0 to 1 is skipped. The
// image opacity is only remembered in m_state.
void RenderPDF::PDFCreator::setOpacity(float fill, float stroke, float image) {
  clearPath();
  PL_GraStateTD gs{};
  gs.renderingIntent = 2;
  if (fill >= 0 && fill <= 1 && fill != m_state.getFillOpacity()) {
    gs.mask |= 4;
    gs.fillAlpha = fill;
    m_state.setFillOpacity(fill);
  }
  if (stroke >= 0 && stroke <= 1 && stroke != m_state.getStrokeOpacity()) {
    gs.mask |= 2;
    gs.strokeAlpha = stroke;
    m_state.setStrokeOpacity(stroke);
  }
  m_state.setImageOpacity(image);
  if (m_pdf && gs.mask) onCreatorError(pl_SetGraphState(m_pdf, gs));
}

void RenderPDF::PDFCreator::setFillOpacity(float fill) {
  // The negated range test also turns away NaN. A pending path is cleared only if there is
  // something to write.
  if (!(fill >= 0 && fill <= 1) || fill == m_state.getFillOpacity()) return;
  clearPath();
  PL_GraStateTD gs{};
  gs.renderingIntent = 2;
  gs.mask = 4;
  gs.fillAlpha = fill;
  m_state.setFillOpacity(fill);
  if (m_pdf) onCreatorError(pl_SetGraphState(m_pdf, gs));
}

void RenderPDF::PDFCreator::setStrokeOpacity(float stroke) {
  if (!(stroke >= 0 && stroke <= 1) || stroke == m_state.getStrokeOpacity()) return;
  clearPath();
  PL_GraStateTD gs{};
  gs.renderingIntent = 2;
  gs.mask = 2;
  gs.strokeAlpha = stroke;
  m_state.setStrokeOpacity(stroke);
  if (m_pdf) onCreatorError(pl_SetGraphState(m_pdf, gs));
}

void RenderPDF::PDFCreator::setGraphicState(const PL_GraStateTD& state) {
  clearPath();
  if (m_pdf && state.mask != 0) onCreatorError(pl_SetGraphState(m_pdf, state));
}

// The writer's state stack and m_state are pushed together and must be popped together, so each
// call needs a matching restoreDevice.
void RenderPDF::PDFCreator::saveDevice() {
  clearPath();
  if (m_pdf) onCreatorError(pl_PushState(m_pdf));
  m_state.save();
}

void RenderPDF::PDFCreator::restoreDevice() {
  clearPath();
  if (m_pdf) onCreatorError(pl_PopState(m_pdf));
  m_state.restore();
  RenderFont font = m_state.getFont();
  // The restored font keeps its other properties but gets a size that no real font has, so the
  // remembered size matches none in use.
  font.setFontSize(QXLength(-1.0f));
  m_state.setFont(font);
}

// --- Matrix ---

void RenderPDF::PDFCreator::concatMatrix(const QXTransMatrix& m) {
  clearPath();
  // The shifts only have to be finite here, because large ones are split further down instead of
  // being refused.
  if (!usable({m.a, m.b, m.c, m.d}) || !std::isfinite(m.e) || !std::isfinite(m.f)) {
    // Called only for its one-time warning, which an infinite shift has not raised yet.
    usable({NAN});
    return;
  }
  // The tracked matrix is updated even without a writer, so getDeviceRect stays correct.
  m_state.concat(m);
  if (!m_pdf || m.isIdentity()) return;
  if (std::fabs(m.e) > kMaxTranslate || std::fabs(m.f) > kMaxTranslate) {
    // Readers keep numbers within 32767: a far translation is written as a
    // scale, then the inverse scale with the reduced translation.
    auto split = [](float t, float& s, float& reduced) {
      // A shift of 65534 gives s = 2 and a reduced shift of 32767: scaling by 2 and then by 0.5
      // with that shift moves by 65534 at the original size.
      s = std::fabs(t) / kMaxTranslate;
      if (s > 1) {
        reduced = t / s;
      } else {
        s = 1;
        reduced = t;
      }
      if (s > 1000) s = 1000;
    };
    float sx, ex, sy, fy;
    split(m.e, sx, ex);
    split(m.f, sy, fy);
    onCreatorError(pl_SetCm(m_pdf, sx, 0, 0, sy, 0, 0));
    onCreatorError(pl_SetCm(m_pdf, 1 / sx, 0, 0, 1 / sy, ex, fy));
    // The shift is already written, so the remaining factors follow with a zero shift, or not at
    // all if they change nothing.
    if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) return;
    onCreatorError(pl_SetCm(m_pdf, m.a, m.b, m.c, m.d, 0, 0));
    return;
  }
  onCreatorError(pl_SetCm(m_pdf, m.a, m.b, m.c, m.d, m.e, m.f));
}

void RenderPDF::PDFCreator::translate(QXLength dx, QXLength dy) {
  if (dx.getPoints() == 0 && dy.getPoints() == 0) return;
  concatMatrix(QXTransMatrix(1, 0, 0, 1, getLogLength(dx), getLogLength(dy)));
}

// Accepts only values whose unit lies in the range from degrees to grads; other values are
// ignored. A quarter turn gives the matrix (0, 1, -1, 0), which is counterclockwise with y
// upwards.
void RenderPDF::PDFCreator::rotate(const QXValue& angle) {
  const int32_t unit = angle.getUnitType();
  if (!angle.isNumeric() || unit < QXCommonNS::QXUnitDeg || unit > QXCommonNS::QXUnitGrad) return;
  const double r = angle.getRealValue(QXCommonNS::QXUnitRad);
  if (r == 0 || !std::isfinite(r)) return;
  const float c = static_cast<float>(std::cos(r)), s = static_cast<float>(std::sin(r));
  concatMatrix(QXTransMatrix(c, s, -s, c, 0, 0));
}

void RenderPDF::PDFCreator::scale(float sx, float sy) {
  // A zero factor would flatten all later content and leave a matrix that cannot be inverted.
  if (sx == 0 || sy == 0) return;
  concatMatrix(QXTransMatrix(sx, 0, 0, sy, 0, 0));
}

// Only e and f are lengths and need conversion; the other four are plain factors.
void RenderPDF::PDFCreator::transform(float a, float b, float c, float d, QXLength e, QXLength f) {
  concatMatrix(QXTransMatrix(a, b, c, d, getLogLength(e), getLogLength(f)));
}

void RenderPDF::PDFCreator::rotateWorld(int degrees, const QXRectT& rect) {
  // Reduces the angle to quarter turns from 0 to 3: 450 gives 5 and then 1, and -90 gives -1 and
  // then 3. Angles between quarter turns are cut towards zero, so 45 counts as 0.
  const int q = (degrees / 90) & 3;
  const float x1 = getLogLength(rect.left), y1 = getLogLength(rect.top);
  const float x2 = getLogLength(rect.right), y2 = getLogLength(rect.bottom);
  switch (q) {
    case 0: translate(rect.left, rect.top); break;
    // Each turn also moves the origin to the corner from which the turned content runs into the
    // rectangle. Here a point (x, y) lands at (x1 + y, y2 - x).
    case 1: concatMatrix(QXTransMatrix(0, -1, 1, 0, x1, y2)); break;
    case 2: concatMatrix(QXTransMatrix(-1, 0, 0, -1, x2, y2)); break;
    default: concatMatrix(QXTransMatrix(0, 1, -1, 0, x2, y1)); break;
  }
}

}  // namespace QelRender
