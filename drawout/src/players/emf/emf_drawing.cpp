// The EMF drawing records: selection, the path bracket, pens and brushes on
// the device, lines, polygons, curves, shapes, regions and arcs.
#include <cmath>

#include "emf_play_context.h"
#include "gdi/gdi_emf.h"

namespace QelRender_EMF {

using QelRender::QXLength;
using QelRender::QXRectT;

namespace {

bool finite3(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Lengths of dash and gap in turn. They reach the device as they stand, not scaled by pen width or
// mapping, and their number must agree with n in applyPen.
const float kDash[] = {4, 1, 4, 1};
const float kDot[] = {1, 1, 1, 1};
const float kDashDot[] = {4, 1, 1, 1};
const float kDashDotDot[] = {4, 1, 1, 1, 1, 1};

// Indexed by the hatch number, so the order must match the cases in applyBrushEntry.
const char16_t* const kHatchNames[] = {u"XHS_HORIZONTAL", u"XHS_VERTICAL", u"XHS_FDIAGONAL",
                                       u"XHS_BDIAGONAL",  u"XHS_CROSS",    u"XHS_DIAGCROSS"};

}  // namespace

// ---- device path calls ----

void EmfPlayContext::devMoveTo(float x, float y) {
  // The flag is set even when the point below is dropped. From here on applyPen and applyBrush
  // hold back unless forced, and the end of the bracket keeps the path.
  if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= kPathContent;
  float X, Y;
  toPoint(x, y, X, Y);
  if (drawable() && finite3(X, Y)) m_device->moveTo(X, Y);
}

void EmfPlayContext::devLineTo(float x, float y) {
  float X, Y;
  toPoint(x, y, X, Y);
  if (drawable() && finite3(X, Y)) m_device->lineTo(X, Y);
}

void EmfPlayContext::devBezierTo(const EmfPoint& c1, const EmfPoint& c2, const EmfPoint& e) {
  float x1, y1, x2, y2, x3, y3;
  toPoint(c1.x, c1.y, x1, y1);
  toPoint(c2.x, c2.y, x2, y2);
  toPoint(e.x, e.y, x3, y3);
  // A curve is added whole or not at all; one bad control point drops it.
  if (drawable() && finite3(x1, y1) && finite3(x2, y2) && finite3(x3, y3))
    m_device->bezierTo(x1, y1, x2, y2, x3, y3);
}

// Starts a line or curve at the current position. In an open path this happens once, so that
// successive records join into one subpath. Outside a path each record strokes its own and needs
// its own move.
void EmfPlayContext::moveToCurrent() {
  if (m_state.pathFlags & kPathAtCurrent) return;
  devMoveTo(m_state.currentPosition.x, m_state.currentPosition.y);
  if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= kPathContent | kPathAtCurrent;
}

// ---- pens and brushes ----

void EmfPlayContext::applyPen(const EmfObjectEntry& pen, bool force) {
  // Once an open path has content the pen stays as it is, unless the caller forces the change as
  // selectObject does.
  if (!force && (m_state.pathFlags & kPathOpen) && (m_state.pathFlags & kPathContent)) return;
  // The cap sits in bits 8 to 11, the join in bits 12 to 15 and the dash style in the low four. A
  // style of 0x12207 gives cap 2 (butt), join 2 (miter) and dash style 7.
  const uint32_t cap = (pen.style >> 8) & 0xF, join = (pen.style >> 12) & 0xF;
  m_device->setLineCap(cap == 1 ? RenderDevice::CAP_SQUARE : cap == 2 ? RenderDevice::CAP_BUTT : RenderDevice::CAP_ROUND);
  m_device->setLineJoin(join == 1   ? RenderDevice::JOIN_BEVEL
                        : join == 2 ? RenderDevice::JOIN_MITER
                                    : RenderDevice::JOIN_ROUND);
  const QXColor colour = pen.rgb();
  float width = toLengthX(pen.widthX);
  if (!std::isfinite(width)) width = 0;
  const uint32_t dash = pen.style & 0xF;
  const float* fixed = nullptr;
  int n = 0;
  switch (dash) {
    case 1: fixed = kDash, n = 4; break;
    case 2: fixed = kDot, n = 4; break;
    case 3: fixed = kDashDot, n = 4; break;
    case 4: fixed = kDashDotDot, n = 6; break;
    default: break;
  }
  if (fixed) {
    QXLength d[6];
    for (int i = 0; i < n; ++i) d[i] = fixed[i];
    m_device->setStrokeLine(colour, width, d, n, QXLength(0.0f));
  } else if (dash == 5) {
    // The null pen takes the brush colour, because STROKEANDFILLPATH strokes the bracket without
    // looking at the pen; the outline then matches a solid fill.
    m_device->setSolidLine(m_state.selectedBrush.rgb(), width);
  } else if (dash == 7 && pen.dashCount >= 1 && pen.dashCount <= 11) {
    QXLength d[11];
    // User dashes are lengths in logical units and are mapped like the width. Lists of more than
    // 11 entries do not get here and are drawn solid.
    for (uint32_t i = 0; i < pen.dashCount; ++i) {
      const float v = toLengthX(pen.dashes[i]);
      d[i] = std::isfinite(v) ? v : 0.0f;
    }
    m_device->setStrokeLine(colour, width, d, int(pen.dashCount), QXLength(0.0f));
  } else {
    m_device->setSolidLine(colour, width);
  }
}

void EmfPlayContext::applyBrush(const EmfObjectEntry& brush, bool force) {
  if (!force && (m_state.pathFlags & kPathOpen) && (m_state.pathFlags & kPathContent)) return;
  applyBrushEntry(m_device, brush.style, brush.rgb(), brush.hatch, m_state.brushOrigin.x, m_state.brushOrigin.y);
}

void applyBrushEntry(RenderDevice* device, uint32_t style, const QXColor& colour, uint32_t hatch, float l, float t) {
  switch (style) {
    case 1:
      device->setFillColor(QXColor::getTransparent());
      return;
    case 2: {
      // An unknown hatch keeps the previous fill, and the test guards the index into the name
      // table.
      if (hatch > 5) return;
      // The cell is 4 by 4 points with its corner at the brush origin, so neighbouring shapes
      // share one hatch grid.
      const QXRectT cell(l, t, l + 4, t + 4);
      const UnicodeString name(kHatchNames[hatch]);
      if (!device->beginPattern(name, cell, cell, QXTransMatrix())) {
        // Without a pattern from the device, the hatch becomes a solid fill in its own colour.
        device->setFillColor(colour);
        return;
      }
      device->setStrokeLine(colour, QXLength(1.0f), nullptr, 0, QXLength(0.0f));
      auto line = [&](float x1, float y1, float x2, float y2) {
        device->moveTo(x1, y1);
        device->lineTo(x2, y2);
        device->strokePath(false);
      };
      switch (hatch) {
        case 0: line(l, t + 2, l + 4, t + 2); break;
        case 1: line(l + 2, t, l + 2, t + 4); break;
        case 2: line(l, t, l + 4, t + 4); break;
        case 3: line(l, t + 4, l + 4, t); break;
        case 4: line(l + 2, t, l + 2, t + 4), line(l, t + 2, l + 4, t + 2); break;
        case 5: line(l, t + 4, l + 4, t), line(l, t, l + 4, t + 4); break;
      }
      device->endPattern();
      // The fill refers to the pattern by name, so it is set after the pattern is complete.
      device->setFillColor(name);
      return;
    }
    case 3:
    case 5:
    case 6:
    case 7:
      // A pattern brush with a bitmap fills as the null brush.
      device->setFillColor(hatch != 0 ? QXColor::getTransparent() : colour);
      return;
    default:
      device->setFillColor(colour);
  }
}

// Within an open path the stroke waits for the record that consumes the bracket. Outside, a null
// pen must still clear the path, or its points would join the next figure.
void EmfPlayContext::finishStroke() {
  if (m_state.pathFlags & kPathOpen) {
    m_state.pathFlags |= 0x1;
  } else if ((m_state.selectedPen.style & 0xF) == 5) {
    m_device->clearPath();
  } else {
    m_device->strokePath(false);
  }
}

void EmfPlayContext::finishFill() {
  if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= 0x2;
  else m_device->fillPath();
}

void EmfPlayContext::finishFillAndStroke() {
  if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= 0x4;
  else m_device->fillAndStrokePath();
}

void EmfPlayContext::closedFigureEnding() {
  // Without a visible pen only the inside is painted; mix mode 11 takes the same way.
  if (m_state.selectedPen.style == 5 || m_state.rop2 == 11) finishFill();
  else finishFillAndStroke();
}

// Mode 1 is the alternate rule and 2 the winding rule; another value leaves the device's rule
// unchanged.
void EmfPlayContext::setFillModeFromState() {
  if (m_state.polyFillMode == 1) m_device->setFillMode(RenderDevice::FILL_EVENODD);
  else if (m_state.polyFillMode == 2) m_device->setFillMode(RenderDevice::FILL_NONZERO);
}

// ---- selection and the bracket ----

bool EmfPlayContext::selectObject(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 4) return false;
  const int32_t index = rd.i32(0);
  EmfObjectEntry e;
  bool have = false;
  if (index < 0) {
    // Stock objects have the top bit set and so read as negative: 0x80000001 gives n = 1, the
    // light grey brush of 192. Stock numbers not listed here leave the selection as it is.
    const uint32_t n = uint32_t(index) & 0x7FFFFFFFu;
    static const uint8_t kGrey[] = {255, 192, 128, 64, 0};
    if (n <= 4) e = EmfObjectEntry::brush(0, kGrey[n], kGrey[n], kGrey[n]), have = true;
    else if (n == 5) e = EmfObjectEntry::brush(1, 0, 0, 0), have = true;
    else if (n == 6) e = EmfObjectEntry::pen(0, 4, 255, 255, 255), have = true;
    else if (n == 7) e = EmfObjectEntry::pen(0, 4, 0, 0, 0), have = true;
    else if (n == 8) e = EmfObjectEntry::pen(5, 0, 0, 0, 0), have = true;
    if (have) e.widthY = 0;
  } else {
    have = readEntry(index, e);
  }
  if (!have) return true;
  if (e.kind == 0) m_state.selectedPen = e;
  else if (e.kind == 1) m_state.selectedBrush = e;
  else if (e.kind == 2) m_state.selectedFont = e;
  // Outside a bracket the drawing records apply the selection themselves. The records that fill or
  // stroke a finished path do not, so the change must reach the device now, even against the hold
  // in applyPen and applyBrush.
  if (m_state.pathFlags & (kPathOpen | kPathEnded)) {
    if (e.kind == 0) applyPen(e, true);
    else if (e.kind == 1) applyBrush(e, true);
  }
  return true;
}

bool EmfPlayContext::beginPath(const MetaRecord&) {
  m_device->clearPath();
  // Pen and brush go to the device before the path opens, since the records inside hold theirs
  // back once there is content.
  applyBrush(m_state.selectedBrush, false);
  applyPen(m_state.selectedPen, false);
  m_state.pathFlags = kPathOpen;
  return true;
}

// ---- lines, polygons, curves ----

namespace {
// Reads count points of 16- or 32-bit coordinates from off; false when the data does not hold them.
bool readPoints(const EmfReader& rd, size_t off, uint64_t count, int coordSize, std::vector<EmfPoint>& out) {
  // The size is checked in 64 bits before anything is allocated, so a huge count in a short record
  // costs nothing. Ten 16-bit points need 40 bytes. On failure out keeps its old content.
  const uint64_t bytes = count * uint64_t(2 * coordSize);
  if (off > rd.n || bytes > rd.n - off) return false;
  out.resize(size_t(count));
  for (uint64_t i = 0; i < count; ++i) {
    const size_t at = off + size_t(i) * 2 * coordSize;
    out[i] = coordSize == 2 ? EmfPoint{float(rd.i16(at)), float(rd.i16(at + 2))}
                            : EmfPoint{float(rd.i32(at)), float(rd.i32(at + 4))};
  }
  return true;
}
}  // namespace

bool EmfPlayContext::drawPoly(const MetaRecord& r, int coordSize) {
  EmfReader rd(r);
  if (r.data.size() < 20) return false;
  const uint32_t count = rd.u32(16);
  std::vector<EmfPoint> p;
  // An empty or truncated list draws nothing. After this line p has at least one point, which p[0]
  // and p.back() below rely on.
  if (count == 0 || !readPoints(rd, 20, count, coordSize, p)) return true;
  switch (r.type) {
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
      applyPen(m_state.selectedPen, false);
      devMoveTo(p[0].x, p[0].y);
      // One start point is followed by groups of three. Points left over are dropped: of six, 1 to
      // 3 form a curve while 4 and 5 are ignored.
      for (size_t i = 1; i + 2 < p.size(); i += 3) devBezierTo(p[i], p[i + 1], p[i + 2]);
      finishStroke();
      break;
    case EMR_POLYGON:
    case EMR_POLYGON16:
      setFillModeFromState();
      // The brush comes before the pen, because a hatched brush sets a stroke line of its own
      // while drawing its cell.
      applyBrush(m_state.selectedBrush, false);
      applyPen(m_state.selectedPen, false);
      devMoveTo(p[0].x, p[0].y);
      for (size_t i = 1; i < p.size(); ++i) devLineTo(p[i].x, p[i].y);
      if (drawable()) m_device->closePath();
      closedFigureEnding();
      break;
    case EMR_POLYLINE:
    case EMR_POLYLINE16:
      applyPen(m_state.selectedPen, false);
      devMoveTo(p[0].x, p[0].y);
      for (size_t i = 1; i < p.size(); ++i) devLineTo(p[i].x, p[i].y);
      finishStroke();
      break;
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16:
      applyPen(m_state.selectedPen, false);
      moveToCurrent();
      // This must follow moveToCurrent, which starts from the old position. The points hold no
      // start of their own, so the loop begins at 0.
      m_state.currentPosition = p.back();
      for (size_t i = 0; i + 2 < p.size(); i += 3) devBezierTo(p[i], p[i + 1], p[i + 2]);
      finishStroke();
      break;
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
      applyPen(m_state.selectedPen, false);
      moveToCurrent();
      m_state.currentPosition = p.back();
      for (const EmfPoint& q : p) devLineTo(q.x, q.y);
      finishStroke();
      break;
    default:
      return false;
  }
  return true;
}

bool EmfPlayContext::drawPolyPoly(const MetaRecord& r, int coordSize) {
  EmfReader rd(r);
  if (r.data.size() < 24) return false;
  const uint32_t figures = rd.u32(16);
  if (uint64_t(figures) * 4 > r.data.size() - 24) return true;
  const bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
  if (polygon) {
    setFillModeFromState();
    applyBrush(m_state.selectedBrush, false);
  }
  applyPen(m_state.selectedPen, false);
  // The point counts, one for each figure, begin at 24 and the points of all figures follow them
  // without gaps.
  size_t at = 24 + size_t(figures) * 4;
  std::vector<EmfPoint> p;
  for (uint32_t f = 0; f < figures; ++f) {
    const uint32_t n = rd.u32(24 + size_t(f) * 4);
    // A figure whose points do not fit ends the loop; those before it are still painted.
    if (!readPoints(rd, at, n, coordSize, p)) break;
    at += size_t(n) * 2 * coordSize;
    // Without points p is empty and p[0] below would be out of range.
    if (n == 0) continue;
    devMoveTo(p[0].x, p[0].y);
    for (size_t i = 1; i < p.size(); ++i) devLineTo(p[i].x, p[i].y);
    if (polygon && drawable()) m_device->closePath();
  }
  // All figures are painted as one path, so the fill rule decides where one inside another becomes
  // a hole.
  if (polygon) closedFigureEnding();
  else finishStroke();
  return true;
}

bool EmfPlayContext::drawPolyDraw(const MetaRecord& r, int coordSize) {
  EmfReader rd(r);
  if (r.data.size() < 20) return false;
  const uint32_t count = rd.u32(16);
  // Each point takes its two coordinates and one type byte, 5 bytes with 16-bit and 9 with 32-bit
  // coordinates. After this test readPoints cannot run short, so its result is not looked at.
  if (uint64_t(count) * (2 * coordSize + 1) > r.data.size() - 20) return true;
  std::vector<EmfPoint> p;
  readPoints(rd, 20, count, coordSize, p);
  const size_t types = 20 + size_t(count) * 2 * coordSize;
  applyPen(m_state.selectedPen, false);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t t = rd.u8(types + i);
    size_t last = i;
    // Bit 0 closes the figure and is masked off: type 3 is a line that also closes. Of the rest, 2
    // is a line, 4 a curve and others count as a move.
    switch (t & ~1u) {
      case 2: devLineTo(p[i].x, p[i].y); break;
      case 4:
        if (i + 2 < count) devBezierTo(p[i], p[i + 1], p[i + 2]);
        // A curve uses three entries and its close bit is in the third. When the list is cut
        // short, last passes the end and the test below keeps the type from being read there.
        last = i + 2;
        i += 2;
        break;
      default: devMoveTo(p[i].x, p[i].y); break;
    }
    if (last < count && (rd.u8(types + last) & 1)) {
      if (drawable()) m_device->closePath();
      finishStroke();
    }
  }
  // A figure closed by the last point was finished in the loop already; an open one is finished
  // here.
  if (count > 0 && !(rd.u8(types + count - 1) & 1)) finishStroke();
  return true;
}

bool EmfPlayContext::lineTo(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 8) return false;
  const EmfPoint p{float(rd.i32(0)), float(rd.i32(4))};
  applyPen(m_state.selectedPen, false);
  moveToCurrent();
  devLineTo(p.x, p.y);
  finishStroke();
  m_state.currentPosition = p;
  return true;
}

bool EmfPlayContext::box(const MetaRecord& r) {
  EmfReader rd(r);
  const size_t need = r.type == EMR_ROUNDRECT ? 24 : 16;
  if (r.data.size() < need) return false;
  float x1, y1, x2, y2;
  toPoint(float(rd.i32(0)), float(rd.i32(4)), x1, y1);
  toPoint(float(rd.i32(8)), float(rd.i32(12)), x2, y2);
  applyBrush(m_state.selectedBrush, false);
  applyPen(m_state.selectedPen, false);
  // The shape calls below do not go through devMoveTo, so the content flag is set here.
  if (m_state.pathFlags & kPathOpen) m_state.pathFlags |= kPathContent;
  if (drawable() && finite3(x1, y1) && finite3(x2, y2)) {
    if (r.type == EMR_RECTANGLE) {
      m_device->rectangle(x1, y1, x2, y2);
    } else if (r.type == EMR_ELLIPSE) {
      m_device->ellipse(x1, y1, x2, y2);
    } else {
      // The corner sizes are lengths and must not pick up an origin or a sign, so they are not
      // mapped as points.
      const float rx = toLengthX(rd.i32(16)), ry = toLengthY(rd.i32(20));
      if (finite3(rx, ry)) m_device->roundrect(x1, y1, x2, y2, rx, ry);
    }
  }
  closedFigureEnding();
  return true;
}

bool EmfPlayContext::fillRgn(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 25) return false;
  EmfObjectEntry brush;
  if (!readEntry(rd.u32(20), brush)) return false;
  applyBrush(brush, false);
  // The region header begins at 24 with the count at its offset 8, and the rectangles start at 56.
  // The brush applied above goes to the device without becoming the selected one.
  const uint32_t count = rd.u32(24 + 8);
  size_t at = 56;
  for (uint32_t i = 0; i < count && rd.has(at, 16); ++i, at += 16) {
    float x1, y1, x2, y2;
    toPoint(float(rd.i32(at)), float(rd.i32(at + 4)), x1, y1);
    toPoint(float(rd.i32(at + 8)), float(rd.i32(at + 12)), x2, y2);
    if (!drawable() || !finite3(x1, y1) || !finite3(x2, y2)) continue;
    m_device->rectangle(x1, y1, x2, y2);
    m_device->fillPath();
  }
  return true;
}

// ---- arcs ----

namespace {
constexpr double kPi = 3.141592653589793;
struct EllipseBox {
  double cx, cy, rx, ry;
  // The absolute values let a box with swapped edges give the same ellipse.
  explicit EllipseBox(const float b[4])
      : cx((double(b[0]) + b[2]) / 2), cy((double(b[1]) + b[3]) / 2), rx(std::fabs(double(b[2]) - b[0]) / 2),
        ry(std::fabs(double(b[3]) - b[1]) / 2) {}
};
}  // namespace

// Finds where the ray from the centre through a point meets the ellipse. With centre 0 and
// half-axes 100 and 50, the point (0, 200) gives k = 4 and so (0, 50). A point on the centre has
// no direction and returns false.
bool radialOnEllipse(double cx, double cy, double rx, double ry, double px, double py, double& x, double& y) {
  const double dx = px - cx, dy = py - cy;
  const double len = std::hypot(dx, dy);
  if (len < 1.1920929e-7) return false;
  if (rx > 0 && ry > 0) {
    // The radial meets the ellipse at (dx, dy) / |(dx / rx, dy / ry)|; hypot keeps the
    // quotients of a 1:1e9 ellipse from overflowing or losing the short axis.
    const double k = std::hypot(dx / rx, dy / ry);
    x = cx + dx / k, y = cy + dy / k;
  } else {
    // A flat ellipse is its axis: the radial's share of each half-axis.
    x = cx + rx * dx / len, y = cy + ry * dy / len;
  }
  return true;
}

bool EmfPlayContext::projectOnEllipse(const float b[4], float px, float py, EmfPoint& out) const {
  const EllipseBox e(b);
  double x, y;
  if (!radialOnEllipse(e.cx, e.cy, e.rx, e.ry, px, py, x, y)) return false;
  out.x = float(x), out.y = float(y);
  return true;
}

void EmfPlayContext::drawArc(const float b[4], const EmfPoint& s, const EmfPoint& e, bool clockwise) {
  const EllipseBox box(b);
  auto angle = [&](const EmfPoint& p) {
    // A box of no width gives no angle: take 0.
    double c = box.rx > 0 ? (p.x - box.cx) / box.rx : 1.0;
    // A projected point rounded to float can lie just outside the ellipse, and acos of a value
    // above 1 would be NaN.
    c = std::max(-1.0, std::min(1.0, c));
    double a = std::acos(c);
    // The arc cosine covers half a circle; points above the centre, where y is smaller, take the
    // other half.
    if (p.y < box.cy) a = 2 * kPi - a;
    return a;
  };
  double a0 = angle(s);
  const double a1 = angle(e);
  if (clockwise) {
    // Shifts the start by a turn so that a1 - a0 has the sign of the direction. Clockwise from 3/2
    // pi to 1/2 pi, the start becomes -1/2 pi and the sweep pi; the other way from 0 to 1/2 pi, it
    // becomes 2 pi and the sweep 3/2 pi, a large arc.
    if (a0 > a1) a0 -= 2 * kPi;
  } else if (a0 < a1) {
    a0 += 2 * kPi;
  }
  const bool large = std::fabs(a1 - a0) > kPi;
  float X0, Y0, X1, Y1;
  toPoint(s.x, s.y, X0, Y0);
  toPoint(e.x, e.y, X1, Y1);
  const float RX = toLengthX(box.rx), RY = toLengthY(box.ry);
  devMoveTo(s.x, s.y);
  if (!drawable() || !finite3(X0, Y0) || !finite3(X1, Y1) || !finite3(RX, RY)) return;
  // An ellipse without width or height has no arc, and the shape code loses its precision on
  // radii past 10^7 points or a chord below a millionth of them: the chord is drawn.
  const double chord = std::hypot(double(X1) - X0, double(Y1) - Y0), radius = std::max(RX, RY);
  if (!(RX > 0 && RY > 0) || radius > 1e7 || (chord > 0 && chord < radius * 1e-6)) {
    m_device->lineTo(X1, Y1);
    return;
  }
  // The end point is given relative to the start, to which the matrix moves the origin.
  m_device->arcTo(QXTransMatrix(1, 0, 0, 1, X0, Y0), RX, RY, X1 - X0, Y1 - Y0, large, clockwise);
}

bool EmfPlayContext::arcRecord(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 32) return false;
  float b[4];
  for (int i = 0; i < 4; ++i) b[i] = float(rd.i32(size_t(i) * 4));
  const EmfPoint rs{float(rd.i32(16)), float(rd.i32(20))}, re{float(rd.i32(24)), float(rd.i32(28))};
  EmfPoint s, e;
  // The record's two points merely give directions and need not lie on the ellipse. If one falls
  // on the centre, the record is accepted and draws nothing.
  if (!projectOnEllipse(b, rs.x, rs.y, s) || !projectOnEllipse(b, re.x, re.y, e)) return true;
  const bool cw = m_state.arcClockwise;
  switch (r.type) {
    case EMR_ARC:
      applyPen(m_state.selectedPen, false);
      drawArc(b, s, e, cw);
      finishStroke();
      break;
    case EMR_ARCTO:
      applyPen(m_state.selectedPen, false);
      moveToCurrent();
      devLineTo(s.x, s.y);
      // The joining line is finished first, because drawArc begins with a move of its own.
      finishStroke();
      drawArc(b, s, e, cw);
      finishStroke();
      m_state.currentPosition = re;
      break;
    case EMR_CHORD:
    case EMR_PIE: {
      applyBrush(m_state.selectedBrush, false);
      applyPen(m_state.selectedPen, false);
      drawArc(b, s, e, cw);
      // A pie goes from the arc's end through the centre back to its start; a chord goes back
      // directly.
      if (r.type == EMR_PIE) devLineTo(float((double(b[0]) + b[2]) / 2), float((double(b[1]) + b[3]) / 2));
      devLineTo(s.x, s.y);
      closedFigureEnding();
      break;
    }
    default:
      return false;
  }
  return true;
}

bool EmfPlayContext::angleArc(const MetaRecord& r) {
  EmfReader rd(r);
  if (r.data.size() < 20) return false;
  const double x = rd.i32(0), y = rd.i32(4), rad = rd.u32(8);
  const double start = readFloat(rd, 12), sweep = readFloat(rd, 16);
  if (!std::isfinite(start) || !std::isfinite(sweep)) return true;
  const double a = std::fmod(start, 360.0);
  // The record counts degrees against the clock while y grows downwards, so the angle is taken
  // from 360; 628 / 100 stands for 2 pi. For 90 degrees, 270 * 628 / 360 / 100 = 4.71, whose sine
  // is about -1: the point above the centre.
  const double t0 = (360 - a) * 628 / 360 / 100;
  const double bb = std::fmod(start + sweep, 360.0);
  const double t1 = (360 - bb) * 628 / 360 / 100;
  const EmfPoint s{float(x + rad * std::cos(t0)), float(y + rad * std::sin(t0))};
  const EmfPoint e{float(x + rad * std::cos(t1)), float(y + rad * std::sin(t1))};
  applyPen(m_state.selectedPen, false);
  moveToCurrent();
  devLineTo(s.x, s.y);
  finishStroke();
  const float box[4] = {float(x - rad), float(y - rad), float(x + rad), float(y + rad)};
  drawArc(box, s, e, false);
  finishStroke();
  m_state.currentPosition = e;
  return true;
}

}  // namespace QelRender_EMF
