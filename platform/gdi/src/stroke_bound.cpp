// Bounds on what one stroke asks of the renderer.
#include <algorithm>
#include <cmath>

#include "gdi/gdi_cairo.h"

namespace gdi {

namespace {

// Far wider than any surface, and within the renderer's coordinate range.
constexpr double kWidestPen = 1 << 22;
// The renderer keeps device coordinates in 24.8 fixed point: past this they wrap.
constexpr double kFixedRange = 1 << 23;
// Edges a stroke may always send for each segment it was given, and for each pixel of the
// clip it can reach (never more than kMostWork for the pixels, never less than kLeastWork).
constexpr double kWorkPerSegment = 8, kWorkPerPixel = 16;
constexpr double kLeastWork = 1 << 14, kMostWork = 1 << 26;
// The most dash pieces walked along a path: the renderer steps through every one, seen or not.
constexpr double kMostDashPieces = 1e6;
// How far a flattened curve's points may stray from the curve on the device, in pixels: the
// renderer rounds each to its fixed point after halving the control polygon in fixed point.
constexpr double kCurvePointError = 1.0 / 32;

// Device pixels across a pen of that width in user space.
double penAcross(cairo_t* cr, double width) {
  double ax = width, ay = 0, bx = 0, by = width;
  cairo_user_to_device_distance(cr, &ax, &ay);
  cairo_user_to_device_distance(cr, &bx, &by);
  return std::max(std::hypot(ax, ay), std::hypot(bx, by));
}

// The longest semi-axis of the ellipse that the unit circle becomes under m.
double majorAxis(const cairo_matrix_t& m) {
  const double a = m.xx * m.xx + m.yx * m.yx, b = m.xy * m.xy + m.yy * m.yy, c = m.xx * m.xy + m.yx * m.yy;
  return std::sqrt((a + b) / 2 + std::hypot((a - b) / 2, c));
}

}  // namespace

double boundedPenWidth(cairo_t* cr, double width) {
  const double across = penAcross(cr, width);
  return across > kWidestPen ? width * (kWidestPen / across) : width;
}

void capsWithinDashes(std::vector<double>& dashes, double& offset, double width) {
  if (dashes.empty()) return;
  if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
  const size_t n = dashes.size();
  double period = 0;
  for (double d : dashes) period += d;
  // What each dash gives up at each end.
  std::vector<double> half(n / 2);
  for (size_t i = 0; i < n; i += 2) half[i / 2] = dashes[i] > 0 ? std::min(dashes[i], width) / 2 : 0;
  for (size_t i = 0; i < n; i += 2) {
    dashes[i] -= 2 * half[i / 2];
    dashes[i + 1] += half[i / 2] + half[(i / 2 + 1) % half.size()];
  }
  offset -= half[0];
  if (period > 0 && std::isfinite(period) && offset < 0) offset = period - std::fmod(-offset, period);
}

StrokeWork::StrokeWork(cairo_t* cr, double dashPeriod, int dashPieces) {
  cairo_get_matrix(cr, &m_);
  inverse_ = m_;
  singular_ = cairo_matrix_invert(&inverse_) != CAIRO_STATUS_SUCCESS;
  if (!singular_) curveSlack_ = kCurvePointError * majorAxis(inverse_);
  if (std::isnan(curveSlack_)) curveSlack_ = INFINITY;
  const double radius = cairo_get_line_width(cr) / 2 * majorAxis(m_), tolerance = cairo_get_tolerance(cr);
  // Corners of the renderer's pen polygon.
  if (!(radius > tolerance)) corners_ = 4;
  else corners_ = std::min(1e7, std::ceil(2 * M_PI / std::acos(1 - tolerance / radius)));
  capCost_ = cairo_get_line_cap(cr) == CAIRO_LINE_CAP_ROUND ? corners_ / 2 : 2;
  roundJoins_ = cairo_get_line_join(cr) == CAIRO_LINE_JOIN_ROUND;
  tolerance_ = tolerance;
  // How far from its path the stroke reaches on the device.
  double reach = std::isfinite(radius) ? radius : kWidestPen;
  if (cairo_get_line_cap(cr) == CAIRO_LINE_CAP_SQUARE) reach *= M_SQRT2;
  if (cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER) reach *= std::max(1.0, cairo_get_miter_limit(cr));
  reach = std::min(reach, 4 * kFixedRange);
  cairo_identity_matrix(cr);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  cairo_set_matrix(cr, &m_);
  const double pixels = std::max(0.0, x2 - x1) * std::max(0.0, y2 - y1);
  allowance_ = std::clamp(kWorkPerPixel * pixels, kLeastWork, kMostWork);
  left_ = x1 - reach, top_ = y1 - reach, right_ = x2 + reach, bottom_ = y2 + reach;
  if (dashPeriod > 0 && std::isfinite(dashPeriod)) {
    period_ = dashPeriod;
    pieces_ = std::max(1, dashPieces);
  }
}

void StrokeWork::device(double& x, double& y) {
  cairo_matrix_transform_point(&m_, &x, &y);
  if (!(std::fabs(x) < kFixedRange) || !(std::fabs(y) < kFixedRange)) outOfRange_ = true;
}

double StrokeWork::measured(double x0, double y0, double x1, double y1) const {
  // The renderer measures dashes along the device path in fixed point, each step taken back to
  // user space: near a singular matrix the rounding alone is many times the line's own length.
  auto fixed = [](double v) { return std::nearbyint(v * 256) / 256; };
  double dx = fixed(x1) - fixed(x0), dy = fixed(y1) - fixed(y0);
  if (dx == 0 && dy == 0) return 0;
  if (singular_) return INFINITY;
  cairo_matrix_transform_distance(&inverse_, &dx, &dy);
  // An inverse past the double range makes infinities, and NaN where they meet a 0: cairo
  // walks either without end.
  const double length = std::hypot(dx, dy);
  return std::isnan(length) ? INFINITY : length;
}

bool StrokeWork::meets(double x0, double y0, double x1, double y1) const {
  return std::max(x0, x1) >= left_ && std::min(x0, x1) <= right_ && std::max(y0, y1) >= top_ &&
         std::min(y0, y1) <= bottom_;
}

double StrokeWork::visibleShare(double x0, double y0, double x1, double y1) const {
  // The part of the segment inside the reach of the clip (Liang-Barsky).
  double t0 = 0, t1 = 1;
  const double dx = x1 - x0, dy = y1 - y0;
  auto clip = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    return t0 <= t1;
  };
  if (!clip(-dx, x0 - left_) || !clip(dx, right_ - x0) || !clip(-dy, y0 - top_) || !clip(dy, bottom_ - y0)) return -1;
  return t1 - t0;
}

void StrokeWork::turn(double dx, double dy, bool visible) {
  // A round join fans out the pen's corners over the angle it turns through.
  if (haveDirection_ && visible && roundJoins_ && (dx != 0 || dy != 0)) {
    const double angle = std::fabs(std::atan2(lastDx_ * dy - lastDy_ * dx, lastDx_ * dx + lastDy_ * dy));
    work_ += corners_ * angle / (2 * M_PI) + 2;
  } else if (haveDirection_ && visible) {
    work_ += 2;
  }
  if (dx != 0 || dy != 0) {
    lastDx_ = dx, lastDy_ = dy;
    haveDirection_ = true;
  }
}

void StrokeWork::piece(double dx, double dy, double length, double share) {
  // One straight piece from the current point to the device point (dx, dy), of that length in
  // user space as the renderer measures it, share of it within reach of the clip (negative: none).
  if (share >= 0) work_ += 2;
  if (period_ > 0) {
    const double periods = length / period_;
    dashPieces_ += periods * pieces_;
    if (share >= 0) dashWork_ += (periods * share + 1) * std::ceil(pieces_ / 2.0) * (4 + 2 * capCost_);
  }
  x_ = dx, y_ = dy;
}

void StrokeWork::moveTo(double x, double y) {
  endFigure();
  startUx_ = x, startUy_ = y;
  device(x, y);
  x_ = startX_ = x, y_ = startY_ = y;
  open_ = hasPoint_ = true;
  haveDirection_ = false;
}

bool StrokeWork::begin(double x, double y) {
  // With no current point a line only moves to its end and a curve starts at its first
  // control point; after a closed figure the next starts where that one did.
  if (open_) return true;
  if (!hasPoint_) {
    moveTo(x, y);
    return false;
  }
  moveTo(startUx_, startUy_);
  return true;
}

void StrokeWork::lineTo(double x, double y) {
  if (!begin(x, y)) return;
  ++segments_;
  device(x, y);
  turn(x - x_, y - y_, meets(x_, y_, x_, y_));
  piece(x, y, measured(x_, y_, x, y), visibleShare(x_, y_, x, y));
}

void StrokeWork::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  begin(x1, y1);
  ++segments_;
  device(x1, y1), device(x2, y2), device(x3, y3);
  const double x0 = x_, y0 = y_;
  // Its control polygon's length: at least the curve's own.
  const double length = measured(x0, y0, x1, y1) + measured(x1, y1, x2, y2) + measured(x2, y2, x3, y3);
  const bool near = meets(std::min({x0, x1, x2, x3}), std::min({y0, y1, y2, y3}), std::max({x0, x1, x2, x3}),
                          std::max({y0, y1, y2, y3}));
  if (!near) {
    // The renderer strokes a curve out of reach as the line to its end.
    turn(x3 - x0, y3 - y0, false);
    piece(x3, y3, length, -1);
    return;
  }
  // The renderer halves the curve until each half is within the tolerance of its chord: about
  // the square root of its bend over the tolerance (Wang's bound), twice that at most. Each
  // piece is a segment joined to the one before, over the turns of the control polygon.
  const double bend =
      std::max(std::hypot(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), std::hypot(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  const double pieces = std::max(1.0, std::ceil(2 * std::sqrt(0.75 * bend / tolerance_)));
  work_ += 4 * (pieces - 1);
  turn(x1 - x0, y1 - y0, true);
  turn(x2 - x1, y2 - y1, true);
  turn(x3 - x2, y3 - y2, true);
  // Each piece's ends are rounded on the device: the renderer measures that too.
  piece(x3, y3, length + pieces * curveSlack_, 1);
}

void StrokeWork::closePath() {
  if (!open_) return;
  lineTo(startUx_, startUy_);
  open_ = false;
  x_ = startX_, y_ = startY_;
}

void StrokeWork::endFigure() {
  // An open figure has a cap at either end, drawn where the clip's reach holds it.
  if (!open_) return;
  if (meets(startX_, startY_, startX_, startY_)) work_ += capCost_;
  if (meets(x_, y_, x_, y_)) work_ += capCost_;
  open_ = false;
}

void StrokeWork::addPath(const cairo_path_t* path) {
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t* d = &path->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: moveTo(d[1].point.x, d[1].point.y); break;
      case CAIRO_PATH_LINE_TO: lineTo(d[1].point.x, d[1].point.y); break;
      case CAIRO_PATH_CURVE_TO:
        curveTo(d[1].point.x, d[1].point.y, d[2].point.x, d[2].point.y, d[3].point.x, d[3].point.y);
        break;
      case CAIRO_PATH_CLOSE_PATH: closePath(); break;
    }
  }
}

double StrokeWork::work(bool dashed) {
  endFigure();
  return work_ + (dashed ? dashWork_ : 0);
}

double StrokeWork::allowance() const { return allowance_ + kWorkPerSegment * segments_; }

bool StrokeWork::fits() { return !outOfRange_ && !(work(false) > allowance()); }

bool StrokeWork::dashesFit() {
  return period_ > 0 && fits() && !(dashPieces_ > kMostDashPieces) && !(work(true) > allowance());
}

bool dashesWithinBound(cairo_t* cr, double width, double period) {
  const double saved = cairo_get_line_width(cr);
  cairo_set_line_width(cr, width);
  StrokeWork work(cr, period, 2);
  cairo_set_line_width(cr, saved);
  cairo_path_t* path = cairo_copy_path(cr);
  work.addPath(path);
  cairo_path_destroy(path);
  return work.dashesFit();
}

}  // namespace gdi
