// Graphics over a device context: state, transforms, clips and the drawing
// of paths, all on the context's own cairo surface.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_region.h"
#include "gp_objects.h"
#include "gp_record.h"

namespace gdiplus {
namespace {

const cairo_user_data_key_t kMaskKey{}, kMaskXKey{}, kMaskYKey{}, kLiveKey{};
std::atomic<long> g_liveMasks{0};
constexpr bool kHalfPixelCentres = false;

bool isFinite(double v) { return std::isfinite(v); }

double unitFactor(int unit, double dpi) {
  switch (unit) {
    case 3: return dpi / 72.0;
    case 4: return dpi;
    case 5: return dpi / 300.0;
    case 6: return dpi / 25.4;
    default: return 1.0;  // display and pixel
  }
}

// A path in the current user space of cr, as device-space points.
std::shared_ptr<cairo_path_t> devicePath(cairo_t* cr) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  std::shared_ptr<cairo_path_t> p(cairo_copy_path(cr), cairo_path_destroy);
  cairo_set_matrix(cr, &m);
  return p;
}

// A scratch context for building device paths.
cairo_t* scratch() {
  static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  return cairo_create(s);
}

bool simpleClip(const GpRegion& r) {
  for (size_t i = 0; i < r.ops.size(); ++i)
    if (r.ops[i].mode != 1 && !(i == 0 && r.ops[i].mode == 0)) return false;
  return true;
}

// The coverage of a region on a surface of that size. A run of unions is painted
// into one piece, so each path costs only its own area. Null when cairo fails.
cairo_surface_t* regionMask(const GpRegion& r, int width, int height, int ox = 0, int oy = 0) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* m = cairo_create(mask);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  cairo_paint(m);  // everything
  for (size_t i = 0; i < r.ops.size() && cairo_status(m) == CAIRO_STATUS_SUCCESS;) {
    const int mode = r.ops[i].mode;
    cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* p = cairo_create(piece);
    cairo_translate(p, -ox, -oy);  // the mask's corner is the device point (ox, oy)
    cairo_set_antialias(p, CAIRO_ANTIALIAS_NONE);
    do {
      cairo_new_path(p);
      cairo_append_path(p, r.ops[i].path.get());
      cairo_set_fill_rule(p, r.ops[i].evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(p);
      ++i;
    } while (mode == 2 && i < r.ops.size() && r.ops[i].mode == 2);
    const bool drawn = cairo_status(p) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(p);
    if (!drawn) {
      cairo_surface_destroy(piece);
      break;
    }
    switch (mode) {
      case 0: cairo_set_operator(m, CAIRO_OPERATOR_SOURCE); break;
      case 2: cairo_set_operator(m, CAIRO_OPERATOR_OVER); break;
      case 3: cairo_set_operator(m, CAIRO_OPERATOR_XOR); break;
      case 4: cairo_set_operator(m, CAIRO_OPERATOR_DEST_OUT); break;
      case 5: {
        // What the piece covers outside the region so far.
        cairo_t* c = cairo_create(piece);
        cairo_set_operator(c, CAIRO_OPERATOR_DEST_OUT);
        cairo_set_source_surface(c, mask, 0, 0);
        cairo_paint(c);
        cairo_destroy(c);
        cairo_set_operator(m, CAIRO_OPERATOR_SOURCE);
        break;
      }
      default: cairo_set_operator(m, CAIRO_OPERATOR_DEST_IN); break;
    }
    cairo_set_source_surface(m, piece, 0, 0);
    cairo_paint(m);
    cairo_surface_destroy(piece);
  }
  const bool made = cairo_status(m) == CAIRO_STATUS_SUCCESS && cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(m);
  if (!made ||
      cairo_surface_set_user_data(mask, &kLiveKey, &g_liveMasks,
                                  [](void* count) { --*static_cast<std::atomic<long>*>(count); }) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return nullptr;
  }
  ++g_liveMasks;
  return mask;
}

// The region's mask for the device rectangle at (ox, oy), made once while the region stays the same;
// null when cairo cannot make it.
cairo_surface_t* cachedMask(const GpRegion& r, int width, int height, int ox, int oy) {
  if (!r.mask || cairo_image_surface_get_width(r.mask.get()) != width ||
      cairo_image_surface_get_height(r.mask.get()) != height || r.maskX != ox || r.maskY != oy) {
    r.mask.reset();
    cairo_surface_t* made = regionMask(r, width, height, ox, oy);
    if (!made) return nullptr;
    r.mask.reset(made, cairo_surface_destroy);
    r.maskX = ox, r.maskY = oy;
  }
  return cairo_surface_reference(r.mask.get());
}

GpStatus addClip(GpGraphics* g, int mode, const std::function<void(cairo_t*)>& build, bool evenOdd) {
  if (!g || mode < 0 || mode > 5) return InvalidParameter;
  cairo_t* cr = scratch();
  const cairo_matrix_t m = g->toDevice();
  cairo_set_matrix(cr, &m);
  build(cr);
  GpRegion::Op op{mode, devicePath(cr), evenOdd};
  cairo_destroy(cr);
  if (mode == 0) g->clip.ops.clear();
  g->clip.mask.reset();
  g->clip.ops.push_back(std::move(op));
  g->clip.mask.reset();
  return Ok;
}

}  // namespace

long liveClipMasks() { return g_liveMasks; }

cairo_matrix_t GpGraphics::toDevice() const {
  cairo_matrix_t page;
  const double s = pageScale;
  cairo_matrix_init_scale(&page, s * unitFactor(pageUnit, dpiX()), s * unitFactor(pageUnit, dpiY()));
  // Pixel centres lie on whole coordinates unless the offset is half a pixel.
  if (kHalfPixelCentres && pixelOffset != 2 && pixelOffset != 4) {
    page.x0 = 0.5;
    page.y0 = 0.5;
  }
  cairo_matrix_t out;
  cairo_matrix_multiply(&out, &world, &page);
  return out;
}

double GpGraphics::dpiX() const { return hdc ? GetDeviceCaps(hdc, LOGPIXELSX) : 96; }
double GpGraphics::dpiY() const { return hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96; }

cairo_t* GpGraphics::begin(GpStatus* status) const {
  GpStatus unused = Ok;
  GpStatus& st = status ? *status : unused;
  st = Ok;
  cairo_surface_t* s = gdi::contextSurface(hdc);
  if (!s) return nullptr;
  // A surface that a failed drawing left in error takes nothing more.
  if ((st = statusOf(cairo_surface_status(s))) != Ok) return nullptr;
  cairo_t* cr = cairo_create(s);
  auto failed = [&](GpStatus why) {
    cairo_destroy(cr);
    st = why;
    return nullptr;
  };
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return failed(statusOf(cairo_status(cr)));
  gdi::applyContextClip(hdc, cr, !smooth());
  if (simpleClip(clip)) {
    for (const GpRegion::Op& op : clip.ops) {
      cairo_new_path(cr);
      cairo_append_path(cr, op.path.get());
      cairo_set_fill_rule(cr, op.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      gdi::clipAsCairoTakesIt(cr, !smooth());
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  } else {
    // A bitmap is masked whole; a vector surface (a printer's page, a recording) over the
    // box its clip leaves, at most 8192 pixels a side.
    int ox = 0, oy = 0, w = 0, h = 0;
    if (cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
      w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    } else {
      double x1, y1, x2, y2;
      cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
      x1 = std::max(x1, -8192.0), y1 = std::max(y1, -8192.0);
      ox = int(std::floor(x1)), oy = int(std::floor(y1));
      w = int(std::ceil(std::min(x2, x1 + 8192))) - ox, h = int(std::ceil(std::min(y2, y1 + 8192))) - oy;
    }
    cairo_surface_t* mask = cachedMask(clip, std::max(w, 1), std::max(h, 1), ox, oy);
    if (!mask) return failed(OutOfMemory);
    // The context owns the mask from here; one it cannot hold goes at once.
    if (cairo_set_user_data(cr, &kMaskKey, mask, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); }) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      return failed(OutOfMemory);
    }
    if (cairo_set_user_data(cr, &kMaskXKey, reinterpret_cast<void*>(intptr_t(ox)), nullptr) != CAIRO_STATUS_SUCCESS ||
        cairo_set_user_data(cr, &kMaskYKey, reinterpret_cast<void*>(intptr_t(oy)), nullptr) != CAIRO_STATUS_SUCCESS)
      return failed(OutOfMemory);
    cairo_push_group(cr);
  }
  const cairo_matrix_t m = toDevice();
  cairo_set_matrix(cr, &m);
  cairo_set_antialias(cr, smooth() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_new_path(cr);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return failed(statusOf(cairo_status(cr)));
  return cr;
}

GpStatus GpGraphics::finish(cairo_t* cr) const {
  if (!cr) return Ok;
  if (auto* mask = static_cast<cairo_surface_t*>(cairo_get_user_data(cr, &kMaskKey))) {
    cairo_pop_group_to_source(cr);
    cairo_identity_matrix(cr);
    const auto ox = intptr_t(cairo_get_user_data(cr, &kMaskXKey)), oy = intptr_t(cairo_get_user_data(cr, &kMaskYKey));
    cairo_mask_surface(cr, mask, double(ox), double(oy));
  }
  GpStatus st = statusOf(cairo_status(cr));
  if (st == Ok) st = statusOf(cairo_surface_status(cairo_get_target(cr)));
  cairo_destroy(cr);
  return st;
}

namespace {

// The renderer steps each edge of a stroke through every device row it crosses: a pieced path
// whose segments cross more rows than this in all (ten million segments back and forth across
// a page) is not drawn.
constexpr double kMostPiecedRows = 2147483648.0;

// Strokes a path piece by piece into a coverage mask that the pieces add to, so that where
// they overlap nothing is painted twice. Pieces end between subpaths where a subpath fits in
// one; a longer one is cut where the two sides meet as one stroke would draw them:
// - in the middle of a segment at least a device pixel long, or else over a short segment that
//   both sides draw (its ends apart in the renderer's fixed point, so that both sides turn the
//   same way there), with flat ends at the cut and the pen's caps drawn by hand at the
//   subpath's own ends;
// - when dashed with caps, where the dashes are off, the dash phase carried past the cut; where
//   they stay on past twice a piece, through the dash as undashed, the two pieces stroked with
//   flat ends and their dashes capped by hand but at the cut.
// A repeated point adds nothing to a stroke (the renderer turns across it) and is left out, so
// that no cut falls among repeated points and loses the corner's join.
// A closed subpath to be cut starts and ends at its first place where a cut can be made, so
// that its first corner is joined whatever the length of its first segment.
class PieceStroker {
 public:
  PieceStroker(cairo_t* cr, const std::vector<double>& dashes, double offset, size_t most)
      : cr_(cr), dashes_(dashes), offset_(dashes.empty() ? 0 : offset), pieceOffset_(offset_), most_(most) {
    cairo_get_matrix(cr, &m_);
    inverse_ = m_;
    invertible_ = cairo_matrix_invert(&inverse_) == CAIRO_STATUS_SUCCESS;
    cap_ = cairo_get_line_cap(cr);
    halfWidth_ = cairo_get_line_width(cr) / 2;
    // An odd list of dashes repeats once.
    pattern_ = dashes_;
    if (pattern_.size() % 2) pattern_.insert(pattern_.end(), dashes_.begin(), dashes_.end());
    for (double d : pattern_) period_ += d;
  }
  // The segments of each subpath, and whether it is closed.
  void setSubpaths(std::vector<std::pair<size_t, bool>> subpaths) { subpaths_ = std::move(subpaths); }
  void moveTo(double x, double y) {
    endSubpath();
    const auto next = subpath_ < subpaths_.size() ? subpaths_[subpath_] : std::pair<size_t, bool>(0, false);
    ++subpath_;
    if (count_ > 0 && (count_ + next.first > most_ || pieceOffset_ != offset_)) flush(offset_);
    const bool toCut = count_ + next.first > most_;
    // Undashed, the cuts take flat ends; a closed subpath has no caps of its own.
    flat_ = toCut && dashes_.empty() && cap_ != CAIRO_LINE_CAP_BUTT;
    if (flat_) cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    openFlat_ = flat_ && !next.second;
    closedCut_ = toCut && next.second && dashes_.empty();
    started_ = !closedCut_;
    if (started_) cairo_move_to(cr_, x, y);
    sx_ = x, sy_ = y, x_ = x, y_ = y, run_ = 0, segments_ = 0;
    cut_ = false, haveFirst_ = false, haveLast_ = false;
    deferred_.clear();
  }
  void lineTo(double x, double y) {
    if (x == x_ && y == y_ && segments_ > 0) return;
    const double length = std::hypot(x - x_, y - y_);
    note(x_, y_, x_, y_, x, y);
    if (!started_) {
      startAt(Op{false, {x, y, 0, 0, 0, 0}}, cutKind(x_, y_, x, y), (x_ + x) / 2, (y_ + y) / 2, x, y);
    } else if (count_ >= most_) {
      Kind kind = cutKind(x_, y_, x, y);
      double t = 0.5;
      // Dashed with caps, where the dashes are off; else, past twice a piece, as undashed.
      if (!dashes_.empty() && cap_ != CAIRO_LINE_CAP_BUTT) {
        if (offPhase(length, t)) kind = kMiddle;
        else if (count_ < 2 * most_) kind = kNone;
      }
      if (kind == kNone && count_ >= 2 * most_) kind = length > 0 ? kMiddle : kOverlap;
      if (kind == kMiddle) {
        const double mx = x_ + (x - x_) * t, my = y_ + (y - y_) * t;
        cairo_line_to(cr_, mx, my);
        cutAt(mx, my, run_ + length * t);
      } else if (kind == kOverlap) {
        cairo_line_to(cr_, x, y);
        cutAt(x_, y_, run_);
      }
      cairo_line_to(cr_, x, y);
    } else {
      cairo_line_to(cr_, x, y);
    }
    step(x, y, length);
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    const double length = curveLength(x_, y_, x1, y1, x2, y2, x3, y3);
    note(x1, y1, x2, y2, x3, y3);
    // The halves of the curve, by de Casteljau at the middle.
    const double ax = (x_ + x1) / 2, ay = (y_ + y1) / 2, bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    const double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2, dx = (ax + bx) / 2, dy = (ay + by) / 2;
    const double ex = (bx + cx) / 2, ey = (by + cy) / 2, mx = (dx + ex) / 2, my = (dy + ey) / 2;
    if (!started_) {
      const Kind kind = cutKind(x_, y_, x3, y3);
      if (kind == kMiddle) {
        deferred_.push_back(Op{true, {ax, ay, dx, dy, mx, my}});
        started_ = true;
        cairo_move_to(cr_, mx, my);
        cairo_curve_to(cr_, ex, ey, cx, cy, x3, y3);
      } else {
        startAt(Op{true, {x1, y1, x2, y2, x3, y3}}, kind, 0, 0, 0, 0);
      }
    } else {
      Kind kind = count_ >= most_ ? cutKind(x_, y_, x3, y3) : kNone;
      if (count_ >= most_ && count_ < 2 * most_ && !dashes_.empty() && cap_ != CAIRO_LINE_CAP_BUTT) kind = kNone;
      if (count_ >= 2 * most_ && kind == kNone) kind = kMiddle;
      if (kind == kMiddle) {
        cairo_curve_to(cr_, ax, ay, dx, dy, mx, my);
        cutAt(mx, my, run_ + curveLength(x_, y_, ax, ay, dx, dy, mx, my));
        cairo_curve_to(cr_, ex, ey, cx, cy, x3, y3);
      } else {
        if (kind == kOverlap) {
          cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
          cutAt(x_, y_, run_);
        }
        cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
      }
    }
    step(x3, y3, length);
  }
  void closePath() {
    if (closedCut_ && !started_) {
      // No place to cut was found: the subpath is drawn whole from its start.
      cairo_move_to(cr_, sx_, sy_);
      replay();
      cairo_close_path(cr_);
    } else if (closedCut_ && !deferred_.empty()) {
      // Round the start to where the subpath began in its first piece.
      cairo_line_to(cr_, sx_, sy_);
      ++count_;
      replay();
    } else if (!cut_) {
      cairo_close_path(cr_);
    } else {
      // The subpath's start is in an earlier piece: close it by hand.
      cairo_line_to(cr_, sx_, sy_);
      ++count_;
    }
    x_ = sx_, y_ = sy_;
    closedCut_ = false, openFlat_ = false;
  }
  void finish() {
    endSubpath();
    if (count_ > 0) flush(offset_);
  }

 private:
  enum Kind { kNone, kMiddle, kOverlap };
  struct Op {
    bool curve;
    double p[6];
  };
  // A closed subpath's segments before its first place to cut are drawn at its end.
  static constexpr size_t kMostDeferred = 4096;

  static double curveLength(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                            double y3) {
    double length = 0, px = x0, py = y0;
    for (int i = 1; i <= 16; ++i) {
      const double t = i / 16.0, u = 1 - t;
      const double x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
      const double y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
      length += std::hypot(x - px, y - py);
      px = x, py = y;
    }
    return length;
  }
  // The renderer's fixed point (1/256 of a device pixel) of a user-space point.
  std::pair<double, double> fixed(double x, double y) const {
    cairo_matrix_transform_point(&m_, &x, &y);
    return {std::nearbyint(x * 256), std::nearbyint(y * 256)};
  }
  // How a segment from (x0, y0) to (x1, y1) can be cut.
  Kind cutKind(double x0, double y0, double x1, double y1) const {
    double dx = x1 - x0, dy = y1 - y0;
    cairo_matrix_transform_distance(&m_, &dx, &dy);
    if (std::hypot(dx, dy) >= 1) return kMiddle;
    return fixed(x0, y0) != fixed(x1, y1) ? kOverlap : kNone;
  }
  // Where within a line of `length` from the current point the dashes are off: the middle of
  // the first gap it reaches, as a fraction of the line.
  bool offPhase(double length, double& t) const {
    if (!(period_ > 0) || !(length > 0) || !std::isfinite(offset_ + run_)) return false;
    double phase = std::fmod(offset_ + run_, period_);
    if (phase < 0) phase += period_;
    size_t i = 0;
    for (size_t k = 0; k < pattern_.size() && phase >= pattern_[i]; ++k) phase -= pattern_[i], i = (i + 1) % pattern_.size();
    double at = 0, left = pattern_[i] - phase;
    for (size_t k = 0; k <= 2 * pattern_.size() && at < length; ++k) {
      const double end = std::min(length, at + left);
      if (i % 2 == 1 && end > at) {
        t = (at + end) / 2 / length;
        return true;
      }
      at += left;
      i = (i + 1) % pattern_.size();
      left = pattern_[i];
    }
    return false;
  }
  // Keeps the directions the renderer gives the subpath's ends: from its start to the first
  // point apart from it in fixed point, and into its end from the last point apart.
  void note(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (!openFlat_) return;
    const auto start = fixed(x_, y_), end = fixed(x3, y3);
    const std::pair<double, double> f[3] = {fixed(x1, y1), fixed(x2, y2), end};
    for (const auto& q : f)
      if (q != start && !haveFirst_) {
        haveFirst_ = true;
        // The start's cap points back along the subpath.
        cap(sx_, sy_, start.first - q.first, start.second - q.second);
      }
    for (int k = 1; k >= -1; --k) {
      const auto& q = k >= 0 ? f[k] : start;
      if (q != end) {
        haveLast_ = true;
        lastDx_ = end.first - q.first, lastDy_ = end.second - q.second;
        break;
      }
    }
  }
  // A cap to draw after the next stroke, at (x, y), pointing along the device direction.
  void cap(double x, double y, double dx, double dy) {
    if (!invertible_) return;
    cairo_matrix_transform_distance(&inverse_, &dx, &dy);
    const double n = std::hypot(dx, dy);
    if (n > 0 && std::isfinite(n)) caps_.push_back({x, y, dx / n, dy / n});
  }
  void drawCaps() {
    const double h = halfWidth_;
    for (const auto& c : caps_) {
      const double x = c[0], y = c[1], ux = c[2], uy = c[3];
      cairo_new_path(cr_);
      if (cap_ == CAIRO_LINE_CAP_ROUND) {
        const double a = std::atan2(uy, ux);
        cairo_arc(cr_, x, y, h, a - M_PI / 2, a + M_PI / 2);
      } else {
        cairo_move_to(cr_, x + uy * h, y - ux * h);
        cairo_line_to(cr_, x + uy * h + ux * h, y - ux * h + uy * h);
        cairo_line_to(cr_, x - uy * h + ux * h, y + ux * h + uy * h);
        cairo_line_to(cr_, x - uy * h, y + ux * h);
      }
      cairo_close_path(cr_);
      cairo_fill(cr_);
    }
    caps_.clear();
  }
  // The end of a subpath stroked with flat ends: its own end's cap, and the pen's caps again.
  void endSubpath() {
    if (!flat_) return;
    if (openFlat_ && haveLast_) cap(x_, y_, lastDx_, lastDy_);
    if (count_ > 0) flush(offset_);
    drawCaps();
    cairo_set_line_cap(cr_, cap_);
    flat_ = openFlat_ = false;
  }
  // The first segment of a closed subpath to be cut, before a place to cut is found.
  void startAt(const Op& op, Kind kind, double mx, double my, double x, double y) {
    if (kind == kMiddle && !op.curve) {
      deferred_.push_back(Op{false, {mx, my, 0, 0, 0, 0}});
      started_ = true;
      cairo_move_to(cr_, mx, my);
      cairo_line_to(cr_, x, y);
      return;
    }
    deferred_.push_back(op);
    if (kind == kOverlap) {
      started_ = true;
      cairo_move_to(cr_, x_, y_);
      addOp(op);
    } else if (deferred_.size() > kMostDeferred) {
      started_ = true;
      cairo_move_to(cr_, sx_, sy_);
      replay();
      deferred_.clear();
    }
  }
  void addOp(const Op& op) {
    if (op.curve) cairo_curve_to(cr_, op.p[0], op.p[1], op.p[2], op.p[3], op.p[4], op.p[5]);
    else cairo_line_to(cr_, op.p[0], op.p[1]);
  }
  void replay() {
    for (const Op& op : deferred_) addOp(op);
    count_ += deferred_.size();
  }
  void step(double x, double y, double length) {
    x_ = x, y_ = y;
    run_ += length;
    ++count_, ++segments_;
  }
  // Strokes the piece so far and starts the next one at (x, y), `run` along the subpath.
  void cutAt(double x, double y, double run) {
    flush(offset_ + run, !dashes_.empty() && cap_ != CAIRO_LINE_CAP_BUTT && dashOn(offset_ + run));
    cairo_move_to(cr_, x, y);
    cut_ = true;
  }
  // Whether the dash pattern is on that far into it.
  bool dashOn(double at) const {
    if (!(period_ > 0) || !std::isfinite(at)) return true;
    double phase = std::fmod(at, period_);
    if (phase < 0) phase += period_;
    for (size_t i = 0; i < pattern_.size(); ++i) {
      if (phase < pattern_[i]) return i % 2 == 0;
      phase -= pattern_[i];
    }
    return false;
  }
  // Strokes the piece with flat ends and queues a cap at each end of its dashes, but where a cut
  // through a dash begins it (startsOn_) or ends it (endsOn). A closed subpath whose dashes are on
  // where it closes joins there, as the renderer joins it.
  void strokeCappingDashes(bool endsOn) {
    cairo_path_t* flat = cairo_copy_path_flat(cr_);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr_);
    cairo_set_line_cap(cr_, cap_);
    if (flat->status == CAIRO_STATUS_SUCCESS && period_ > 0 && std::isfinite(period_)) {
      const size_t n = pattern_.size();
      size_t index = 0;
      double left = 0, cx = 0, cy = 0, sx = 0, sy = 0, ux = 0, uy = 0;
      bool first = true, open = false, startCap = false, haveStart = false;
      std::array<double, 4> start{};
      auto endOpen = [&](bool last) {
        if (open && index % 2 == 0 && !(last && endsOn) && (ux != 0 || uy != 0)) caps_.push_back({cx, cy, ux, uy});
        if (open && haveStart) caps_.push_back(start);
        open = false;
      };
      auto lineTo = [&](double x, double y) {
        const double length = std::hypot(x - cx, y - cy);
        if (!(length > 0)) return;
        ux = (x - cx) / length, uy = (y - cy) / length;
        if (startCap) start = {cx, cy, -ux, -uy}, haveStart = true, startCap = false;
        double at = 0;
        // The dashes were counted before the stroke was let through; the guard only stops a
        // length that rounding keeps from growing.
        for (size_t guard = 0; at + left <= length && guard < (size_t(1) << 24); ++guard) {
          at += left;
          const double px = cx + ux * at, py = cy + uy * at;
          if (index % 2 == 0) caps_.push_back({px, py, ux, uy});
          else caps_.push_back({px, py, -ux, -uy});
          index = (index + 1) % n;
          left = pattern_[index];
        }
        left -= length - at;
        cx = x, cy = y;
      };
      for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        const cairo_path_data_t* d = &flat->data[i];
        if (d->header.type == CAIRO_PATH_MOVE_TO) {
          endOpen(false);
          cx = sx = d[1].point.x, cy = sy = d[1].point.y, ux = uy = 0;
          double phase = std::fmod(pieceOffset_, period_);
          if (phase < 0) phase += period_;
          index = 0;
          // A dot where the pattern starts is drawn there.
          for (size_t k = 0; k < n && (phase > pattern_[index] || (phase == pattern_[index] && phase > 0)); ++k)
            phase -= pattern_[index], index = (index + 1) % n;
          left = pattern_[index] - phase;
          startCap = index % 2 == 0 && !(first && startsOn_);
          haveStart = false, open = true, first = false;
        } else if (d->header.type == CAIRO_PATH_LINE_TO) {
          lineTo(d[1].point.x, d[1].point.y);
        } else if (d->header.type == CAIRO_PATH_CLOSE_PATH) {
          lineTo(sx, sy);
          // On at both ends: joined, no caps.
          if (index % 2 == 0 && haveStart) haveStart = false;
          else if (index % 2 == 0 && (ux != 0 || uy != 0)) caps_.push_back({cx, cy, ux, uy});
          if (haveStart) caps_.push_back(start);
          open = false;
        }
      }
      endOpen(true);
    }
    cairo_path_destroy(flat);
  }
  void flush(double nextOffset, bool endsOn = false) {
    if (startsOn_ || endsOn) strokeCappingDashes(endsOn);
    else cairo_stroke(cr_);
    startsOn_ = endsOn;
    drawCaps();
    count_ = 0;
    if (!dashes_.empty() && nextOffset != pieceOffset_) {
      cairo_set_dash(cr_, dashes_.data(), int(dashes_.size()), nextOffset);
    }
    pieceOffset_ = nextOffset;
  }

  cairo_t* cr_;
  const std::vector<double>& dashes_;
  std::vector<double> pattern_;
  double period_ = 0;
  double offset_, pieceOffset_;
  size_t most_, count_ = 0, subpath_ = 0, segments_ = 0;
  std::vector<std::pair<size_t, bool>> subpaths_;
  cairo_matrix_t m_, inverse_;
  bool invertible_ = false;
  cairo_line_cap_t cap_;
  double halfWidth_;
  double sx_ = 0, sy_ = 0, x_ = 0, y_ = 0, run_ = 0, lastDx_ = 0, lastDy_ = 0;
  bool cut_ = false, started_ = true, closedCut_ = false, flat_ = false, openFlat_ = false, startsOn_ = false;
  bool haveFirst_ = false, haveLast_ = false;
  std::vector<Op> deferred_;
  std::vector<std::array<double, 4>> caps_;
};

// The segments of each subpath of the path, in order, and whether it is closed.
std::vector<std::pair<size_t, bool>> subpathSegments(const GpPath& path) {
  struct Counter {
    std::vector<std::pair<size_t, bool>> counts;
    void moveTo(double, double) { counts.push_back({0, false}); }
    void lineTo(double, double) { ++counts.back().first; }
    void curveTo(double, double, double, double, double, double) { ++counts.back().first; }
    void closePath() { ++counts.back().first, counts.back().second = true; }
  } counter;
  path.walk(counter);
  return std::move(counter.counts);
}

// The device rows within the clip that the path's segments cross, each at least one (curves by
// their control polygons).
double rowsCrossed(cairo_t* cr, const GpPath& path) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  double x1, top, x2, bottom;
  cairo_clip_extents(cr, &x1, &top, &x2, &bottom);
  cairo_set_matrix(cr, &m);
  struct Rows {
    const cairo_matrix_t& m;
    double top, bottom;
    double y = 0, start = 0, rows = 0;
    double at(double x, double y0) const {
      cairo_matrix_transform_point(&m, &x, &y0);
      return y0;
    }
    void to(double next) {
      const double low = std::max(std::min(y, next), top), high = std::min(std::max(y, next), bottom);
      if (high >= low) rows += high - low + 1;
      y = next;
    }
    void moveTo(double x, double y0) { y = start = at(x, y0); }
    void lineTo(double x, double y0) { to(at(x, y0)); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
      to(at(x1, y1));
      to(at(x2, y2));
      to(at(x3, y3));
    }
    void closePath() { to(start); }
  } rows{m, top, bottom};
  path.walk(rows);
  return rows.rows;
}

}  // namespace

bool strokeSet(cairo_t* cr, const GpBrush& brush, const GpPath& path, const std::vector<double>& dashes,
               double dashOffset, size_t most, size_t piece) {
  if (path.points.size() <= most) {
    path.append(cr);
    brush.setSource(cr);
    cairo_stroke(cr);
    return true;
  }
  if (!(rowsCrossed(cr, path) <= kMostPiecedRows)) return false;
  // The pieces' mask covers the stroke, not the whole clip: the pen's reach past the points,
  // a mitre's or a square cap's included, in whole device pixels.
  cairo_save(cr);
  {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (const GpPointF& q : path.points)
      x0 = std::min(x0, double(q.X)), y0 = std::min(y0, double(q.Y)), x1 = std::max(x1, double(q.X)),
      y1 = std::max(y1, double(q.Y));
    const double pad = cairo_get_line_width(cr) / 2 * std::max(cairo_get_miter_limit(cr), M_SQRT2) + 1;
    double dx0 = HUGE_VAL, dy0 = HUGE_VAL, dx1 = -HUGE_VAL, dy1 = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
      double x = k & 1 ? x1 + pad : x0 - pad, y = k & 2 ? y1 + pad : y0 - pad;
      cairo_user_to_device(cr, &x, &y);
      dx0 = std::min(dx0, x), dy0 = std::min(dy0, y), dx1 = std::max(dx1, x), dy1 = std::max(dy1, y);
    }
    if (std::isfinite(dx0) && std::isfinite(dy0) && std::isfinite(dx1) && std::isfinite(dy1)) {
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_identity_matrix(cr);
      cairo_rectangle(cr, std::floor(dx0), std::floor(dy0), std::ceil(dx1) - std::floor(dx0),
                      std::ceil(dy1) - std::floor(dy0));
      cairo_clip(cr);
      cairo_set_matrix(cr, &m);
    }
  }
  cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  PieceStroker pieces(cr, dashes, dashOffset, piece);
  pieces.setSubpaths(subpathSegments(path));
  path.walk(pieces);
  pieces.finish();
  cairo_pattern_t* coverage = cairo_pop_group(cr);
  brush.setSource(cr);
  cairo_mask(cr, coverage);
  cairo_pattern_destroy(coverage);
  cairo_restore(cr);
  return true;
}

// Sets the pen on cr (user space: world units) and strokes the path. A stroke that asks more
// of the renderer than the surface can show, or reaches past its coordinate range, is not
// drawn: ValueOverflow.
GpStatus strokeWithPen(const GpGraphics& g, cairo_t* cr, const GpPen& pen, const GpPath& path) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double det = std::fabs(m.xx * m.yy - m.xy * m.yx);
  const double scale = det > 0 ? std::sqrt(det) : 0;
  if (!(scale > 0) || !isFinite(scale)) return Ok;
  // World-unit pens follow the transform; pixel-unit ones keep their pixels.
  double width = pen.width;
  if (pen.unit == 2) width /= scale;
  else if (pen.unit >= 3) width *= unitFactor(pen.unit, g.dpiX()) / scale;
  // Aliased, no line is thinner than a device pixel; smoothed, a thinner line covers its share
  // of the pixels it crosses. A width of 0 is one pixel either way.
  if (width == 0 || (!g.smooth() && !(width * scale >= 1))) width = 1 / scale;
  width = gdi::boundedPenWidth(cr, width);
  cairo_set_line_width(cr, width);
  auto cap = [](int c) {
    switch (c) {
      case 1: return CAIRO_LINE_CAP_SQUARE;
      case 2: return CAIRO_LINE_CAP_ROUND;
      default: return CAIRO_LINE_CAP_BUTT;
    }
  };
  switch (pen.join) {
    case 1: cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL); break;
    case 2: cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND); break;
    default: cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER); break;
  }
  cairo_set_miter_limit(cr, std::max<double>(1, pen.miterLimit));
  std::vector<double> dashes;
  static const std::vector<double> kStyles[5] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  if (pen.dashStyle >= 1 && pen.dashStyle <= 4) dashes = kStyles[pen.dashStyle];
  else if (pen.dashStyle == 5) dashes.assign(pen.dashes.begin(), pen.dashes.end());
  double total = 0;
  for (double& d : dashes) {
    d *= width;
    total += d;
  }
  // Dashes are drawn while they stay within the bound; past it the line is drawn whole. A round
  // dash cap, or else the line's own cap, ends every dash, within the dash's length.
  bool dashed = false;
  const cairo_line_cap_t dashCap = cap(pen.dashCap == 2 ? 2 : pen.startCap);
  if (!dashes.empty() && total > 0 && isFinite(total)) {
    cairo_set_line_cap(cr, dashCap);
    // An odd list of dashes repeats once.
    const int repeat = dashes.size() % 2 ? 2 : 1;
    gdi::StrokeWork work(cr, repeat * total, repeat * int(dashes.size()));
    path.walk(work);
    dashed = work.dashesFit();
  }
  if (!dashed) {
    cairo_set_line_cap(cr, cap(pen.startCap));
    gdi::StrokeWork work(cr);
    path.walk(work);
    if (!work.fits()) return ValueOverflow;
  }
  double offset = pen.dashOffset * width;
  if (!dashed) dashes.clear();
  else if (dashCap != CAIRO_LINE_CAP_BUTT) gdi::capsWithinDashes(dashes, offset, width);
  if (dashed) cairo_set_dash(cr, dashes.data(), int(dashes.size()), offset);
  return strokeSet(cr, pen.brush, path, dashes, offset) ? Ok : ValueOverflow;
}

// A pen's width in world units as a metafile records it: at least one device pixel.
double penWidthInWorld(const GpGraphics& g, const GpPen& pen) {
  const cairo_matrix_t m = g.toDevice();
  const double det = std::fabs(m.xx * m.yy - m.xy * m.yx), scale = det > 0 ? std::sqrt(det) : 1;
  double width = pen.width;
  if (pen.unit == 2) width /= scale;
  else if (pen.unit >= 3) width *= unitFactor(pen.unit, g.dpiX()) / scale;
  return width * scale >= 1 ? width : 1 / scale;
}

// A pen's width in world units as the graphics strokes it (strokeWithPen).
double penWidthAsDrawn(const GpGraphics& g, const GpPen& pen) {
  const cairo_matrix_t m = g.toDevice();
  const double det = std::fabs(m.xx * m.yy - m.xy * m.yx), scale = det > 0 ? std::sqrt(det) : 1;
  double width = pen.width;
  if (pen.unit == 2) width /= scale;
  else if (pen.unit >= 3) width *= unitFactor(pen.unit, g.dpiX()) / scale;
  if (width == 0 || (!g.smooth() && !(width * scale >= 1))) width = 1 / scale;
  return width;
}

// True when a path's numbers can be drawn: finite and within cairo's fixed-point range.
bool drawable(const GpPath& p) {
  for (const GpPointF& q : p.points)
    if (!(std::fabs(q.X) < 1e7f) || !(std::fabs(q.Y) < 1e7f)) return false;
  return true;
}

// Device coordinates a filled outline may reach: cairo holds them in 24.8 fixed point (up to
// about 8.4 million), and every device is far smaller.
constexpr double kSafeDevice = double(1 << 21);

enum class Reach { Near, Far, Unfit };

// Whether the path lies within the safe range under the transform (Near), reaches past it with
// finite numbers (Far) or holds one that is not (Unfit).
Reach reachOf(const GpPath& p, const cairo_matrix_t& m) {
  Reach out = Reach::Near;
  for (const GpPointF& q : p.points) {
    double x = q.X, y = q.Y;
    if (!isFinite(x) || !isFinite(y)) return Reach::Unfit;
    cairo_matrix_transform_point(&m, &x, &y);
    if (!isFinite(x) || !isFinite(y)) return Reach::Unfit;
    if (!(std::fabs(x) < kSafeDevice) || !(std::fabs(y) < kSafeDevice)) out = Reach::Far;
  }
  return out;
}

// The figures of a path as its fill covers them, in device space and cut to the safe square:
// each figure closed, curves that cross the square's edge split until each piece lies inside
// it or outside (a piece outside becomes its chord, which leaves the inside as it was), then
// clipped edge by edge.
class SafeOutline {
public:
  explicit SafeOutline(const cairo_matrix_t& m) : m_(m) {}
  void moveTo(double x, double y) {
    flush();
    last_ = device(x, y);
    open_ = true;
  }
  void lineTo(double x, double y) {
    figure_.push_back({last_, false, {}, {}});
    last_ = device(x, y);
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    const Point end = device(x3, y3);
    curve(last_, device(x1, y1), device(x2, y2), end, 0);
    last_ = end;
  }
  void closePath() { flush(); }
  // Appends the figures to cr's path in device space.
  void append(cairo_t* cr) {
    flush();
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_identity_matrix(cr);
    for (const auto& f : figures_) {
      cairo_move_to(cr, f[0].from.x, f[0].from.y);
      for (size_t i = 0; i < f.size(); ++i) {
        const Point& to = f[(i + 1) % f.size()].from;
        if (f[i].curve) cairo_curve_to(cr, f[i].c1.x, f[i].c1.y, f[i].c2.x, f[i].c2.y, to.x, to.y);
        else cairo_line_to(cr, to.x, to.y);
      }
      cairo_close_path(cr);
    }
    cairo_set_matrix(cr, &saved);
  }

private:
  struct Point {
    double x, y;
  };
  // A figure's edge from `from` to the next edge's start, straight or a curve through c1, c2.
  struct Edge {
    Point from;
    bool curve;
    Point c1, c2;
  };
  Point device(double x, double y) const {
    cairo_matrix_transform_point(&m_, &x, &y);
    return {x, y};
  }

  static bool inside(Point p) { return std::fabs(p.x) <= kSafeDevice && std::fabs(p.y) <= kSafeDevice; }

  void curve(Point a, Point b, Point c, Point d, int depth) {
    const double x1 = std::min({a.x, b.x, c.x, d.x}), x2 = std::max({a.x, b.x, c.x, d.x});
    const double y1 = std::min({a.y, b.y, c.y, d.y}), y2 = std::max({a.y, b.y, c.y, d.y});
    if (inside({x1, y1}) && inside({x2, y2})) {
      figure_.push_back({a, true, b, c});
      return;
    }
    const bool apart = x2 < -kSafeDevice || x1 > kSafeDevice || y2 < -kSafeDevice || y1 > kSafeDevice;
    if (apart || depth >= 30) {
      figure_.push_back({a, false, {}, {}});
      return;
    }
    auto mid = [](Point p, Point q) { return Point{(p.x + q.x) / 2, (p.y + q.y) / 2}; };
    const Point ab = mid(a, b), bc = mid(b, c), cd = mid(c, d), abc = mid(ab, bc), bcd = mid(bc, cd);
    const Point m = mid(abc, bcd);
    curve(a, ab, abc, m, depth + 1);
    curve(m, bcd, cd, d, depth + 1);
  }

  // The figure clipped to one side of the square: axis 0 for x, 1 for y; sign -1 keeps
  // coordinates above -kSafeDevice, +1 those below +kSafeDevice. Curves lie inside already.
  static std::vector<Edge> clipped(const std::vector<Edge>& in, int axis, double sign) {
    std::vector<Edge> out;
    auto v = [axis](Point p) { return axis == 0 ? p.x : p.y; };
    auto keeps = [&](Point p) { return sign * v(p) <= kSafeDevice; };
    for (size_t i = 0; i < in.size(); ++i) {
      const Point s = in[i].from, e = in[(i + 1) % in.size()].from;
      const bool inS = keeps(s), inE = keeps(e);
      if (in[i].curve || (inS && inE)) {
        out.push_back(in[i]);
        continue;
      }
      const double edge = sign * kSafeDevice, t = (edge - v(s)) / (v(e) - v(s));
      Point cut{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y)};
      (axis == 0 ? cut.x : cut.y) = edge;
      if (inS) out.push_back({s, false, {}, {}});
      if (inS != inE) out.push_back({cut, false, {}, {}});
    }
    return out;
  }

  void flush() {
    if (!open_) return;
    open_ = false;
    figure_.push_back({last_, false, {}, {}});  // closing edge back to the start
    std::vector<Edge> f = std::move(figure_);
    figure_.clear();
    for (int axis = 0; axis < 2 && !f.empty(); ++axis)
      for (double sign : {-1.0, 1.0})
        if (!f.empty()) f = clipped(f, axis, sign);
    if (f.size() >= 2) figures_.push_back(std::move(f));
  }

  cairo_matrix_t m_;
  Point last_{0, 0};
  bool open_ = false;
  std::vector<Edge> figure_;
  std::vector<std::vector<Edge>> figures_;
};

// Appends the path to cr's path in its user space, cut to the safe square of the device where
// it reaches past it.
void appendSafe(cairo_t* cr, const GpPath& p, Reach reach) {
  if (reach == Reach::Near) {
    p.append(cr);
    return;
  }
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  SafeOutline outline(m);
  p.walk(outline);
  outline.append(cr);
}

}  // namespace gdiplus

using namespace gdiplus;

extern "C" {

GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!hdc || GetObjectType(hdc) == 0) return InvalidParameter;
  auto* g = new GpGraphics;
  g->hdc = hdc;
  startRecording(*g);
  *graphics = g;
  return Ok;
}

GpStatus GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  HDC dc = hwnd ? GetDC(hwnd) : nullptr;
  if (!dc) return OutOfMemory;
  return GdipCreateFromHDC(dc, graphics);
}

GpStatus GdipDeleteGraphics(GpGraphics* g) {
  if (!g) return InvalidParameter;
  delete g;
  return Ok;
}

GpStatus GdipGetDC(GpGraphics* g, HDC* hdc) {
  if (!g || !hdc) return InvalidParameter;
  *hdc = g->hdc;
  return Ok;
}

GpStatus GdipReleaseDC(GpGraphics* g, HDC hdc) {
  if (!g || !hdc || hdc != g->hdc) return InvalidParameter;
  return Ok;
}

GpStatus GdipFlush(GpGraphics* g, int) {
  if (!g) return InvalidParameter;
  if (cairo_surface_t* s = gdi::contextSurface(g->hdc)) cairo_surface_flush(s);
  return Ok;
}

GpStatus GdipSetRenderingOrigin(GpGraphics* g, int x, int y) {
  if (!g) return InvalidParameter;
  g->originX = x;
  g->originY = y;
  return Ok;
}

GpStatus GdipSetCompositingQuality(GpGraphics* g, int quality) {
  if (!g || quality < 0 || quality > 4) return InvalidParameter;
  g->compositing = quality;
  return Ok;
}

GpStatus GdipGetPageUnit(GpGraphics* g, int* unit) {
  if (!g || !unit) return InvalidParameter;
  *unit = g->pageUnit;
  return Ok;
}

GpStatus GdipGetPageScale(GpGraphics* g, REAL* scale) {
  if (!g || !scale) return InvalidParameter;
  *scale = g->pageScale;
  return Ok;
}

GpStatus GdipSetPageUnit(GpGraphics* g, int unit) {
  if (!g || unit < 1 || unit > 6) return InvalidParameter;
  g->pageUnit = unit;
  return Ok;
}

GpStatus GdipSetPageScale(GpGraphics* g, REAL scale) {
  if (!g || !(scale > 0) || !(scale < 1e9f)) return InvalidParameter;
  g->pageScale = scale;
  return Ok;
}

GpStatus GdipGetDpiX(GpGraphics* g, REAL* dpi) {
  if (!g || !dpi) return InvalidParameter;
  *dpi = REAL(g->dpiX());
  return Ok;
}

GpStatus GdipGetDpiY(GpGraphics* g, REAL* dpi) {
  if (!g || !dpi) return InvalidParameter;
  *dpi = REAL(g->dpiY());
  return Ok;
}

GpStatus GdipSetWorldTransform(GpGraphics* g, GpMatrix* matrix) {
  if (!g || !matrix) return InvalidParameter;
  cairo_matrix_t test = matrix->m;
  if (cairo_matrix_invert(&test) != CAIRO_STATUS_SUCCESS) return InvalidParameter;
  g->world = matrix->m;
  return Ok;
}

GpStatus GdipResetWorldTransform(GpGraphics* g) {
  if (!g) return InvalidParameter;
  cairo_matrix_init_identity(&g->world);
  return Ok;
}

namespace {
// Order 0 (prepend): the new matrix applies first; 1 (append): after the current one.
GpStatus combine(GpGraphics* g, const cairo_matrix_t& m, int order) {
  if (!g || order < 0 || order > 1) return InvalidParameter;
  cairo_matrix_t out;
  if (order == 0) cairo_matrix_multiply(&out, &m, &g->world);
  else cairo_matrix_multiply(&out, &g->world, &m);
  cairo_matrix_t test = out;
  if (cairo_matrix_invert(&test) != CAIRO_STATUS_SUCCESS) return InvalidParameter;
  g->world = out;
  return Ok;
}
}  // namespace

GpStatus GdipMultiplyWorldTransform(GpGraphics* g, const GpMatrix* matrix, int order) {
  if (!matrix) return InvalidParameter;
  return combine(g, matrix->m, order);
}

GpStatus GdipTranslateWorldTransform(GpGraphics* g, REAL dx, REAL dy, int order) {
  if (!isFinite(dx) || !isFinite(dy)) return InvalidParameter;
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, dx, dy);
  return combine(g, m, order);
}

GpStatus GdipScaleWorldTransform(GpGraphics* g, REAL sx, REAL sy, int order) {
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, sx, sy);
  return combine(g, m, order);
}

GpStatus GdipGetWorldTransform(GpGraphics* g, GpMatrix* matrix) {
  if (!g || !matrix) return InvalidParameter;
  matrix->m = g->world;
  return Ok;
}

GpStatus GdipSetSmoothingMode(GpGraphics* g, int mode) {
  if (!g || mode < 0 || mode > 5) return InvalidParameter;
  g->smoothing = mode == 0 ? 1 : mode;
  return Ok;
}

GpStatus GdipSetPixelOffsetMode(GpGraphics* g, int mode) {
  if (!g || mode < 0 || mode > 4) return InvalidParameter;
  g->pixelOffset = mode;
  return Ok;
}

GpStatus GdipSetTextRenderingHint(GpGraphics* g, int hint) {
  if (!g || hint < 0 || hint > 5) return InvalidParameter;
  g->textHint = hint;
  return Ok;
}

GpStatus GdipSetInterpolationMode(GpGraphics* g, int mode) {
  if (!g || mode < 0 || mode > 7) return InvalidParameter;
  g->interpolation = mode == 0 ? 3 : mode == 1 ? 3 : mode == 2 ? 7 : mode;
  return Ok;
}

GpStatus GdipDrawLine(GpGraphics* g, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!g || !pen) return InvalidParameter;
  GpPath p;
  p.start({x1, y1});
  p.add({x2, y2}, kLine);
  if (!drawable(p)) return Ok;
  if (isMetafileGraphics(*g)) {
    recordStroke(*g, p, *pen, penWidthInWorld(*g, *pen), penWidthAsDrawn(*g, *pen));
    return Ok;
  }
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (!cr) return status;
  const GpStatus stroked = strokeWithPen(*g, cr, *pen, p);
  const GpStatus finished = g->finish(cr);
  return stroked != Ok ? stroked : finished;
}

GpStatus GdipDrawPath(GpGraphics* g, GpPen* pen, GpPath* path) {
  if (!g || !pen || !path) return InvalidParameter;
  if (path->points.empty() || !drawable(*path)) return Ok;
  if (isMetafileGraphics(*g)) {
    recordStroke(*g, *path, *pen, penWidthInWorld(*g, *pen), penWidthAsDrawn(*g, *pen));
    return Ok;
  }
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (!cr) return status;
  const GpStatus stroked = strokeWithPen(*g, cr, *pen, *path);
  const GpStatus finished = g->finish(cr);
  return stroked != Ok ? stroked : finished;
}

GpStatus GdipFillPath(GpGraphics* g, GpBrush* brush, GpPath* path) {
  if (!g || !brush || !path) return InvalidParameter;
  if (path->points.empty()) return Ok;
  if (isMetafileGraphics(*g)) {
    if (drawable(*path)) recordFill(*g, *path, *brush);
    return Ok;
  }
  // A fill reaching far past the device (a background of a million points a side) is cut to
  // a square around it that cairo's fixed point holds.
  const cairo_matrix_t toDevice = g->toDevice();
  const Reach reach = reachOf(*path, toDevice);
  if (reach == Reach::Unfit) return Ok;
  if (reach == Reach::Near && fillKeptCoverage(*g, *path, *brush, toDevice)) return Ok;
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (!cr) return status;
  appendSafe(cr, *path, reach);
  cairo_set_fill_rule(cr, path->fillMode == 1 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  brush->setSource(cr);
  cairo_fill(cr);
  return g->finish(cr);
}

GpStatus GdipSetClipGraphics(GpGraphics* g, GpGraphics* source, int mode) {
  if (!g || !source || mode < 0 || mode > 5) return InvalidParameter;
  g->clip.mask.reset();
  if (source->clip.ops.empty()) {
    if (mode == 0 || mode == 2) g->clip.ops.clear();  // infinite
    else if (mode == 3 || mode == 4 || mode == 5) {
      // Everything, combined: xor or exclude leave nothing, complement leaves what is outside.
      cairo_t* cr = scratch();
      cairo_rectangle(cr, -4e6, -4e6, 8e6, 8e6);
      GpRegion::Op op{mode, devicePath(cr), false};
      cairo_destroy(cr);
      g->clip.ops.push_back(std::move(op));
      g->clip.mask.reset();
    }
    return Ok;
  }
  if (mode == 0) g->clip.ops.clear();
  g->clip.mask.reset();
  if (mode == 0 || mode == 1) {
    for (const GpRegion::Op& op : source->clip.ops) g->clip.ops.push_back(op);
    g->clip.mask.reset();
    return Ok;
  }
  // Other modes combine with the source's region as a whole: rendered to a mask outline.
  cairo_surface_t* s = gdi::contextSurface(g->hdc);
  if (!s) return Ok;
  const bool image = cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE;
  cairo_surface_t* mask =
      regionMask(source->clip, std::max(1, image ? cairo_image_surface_get_width(s) : GetDeviceCaps(g->hdc, HORZRES)),
                 std::max(1, image ? cairo_image_surface_get_height(s) : GetDeviceCaps(g->hdc, VERTRES)));
  if (!mask) return OutOfMemory;
  cairo_t* cr = scratch();
  cairo_new_path(cr);
  const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
  cairo_surface_flush(mask);
  const unsigned char* d = cairo_image_surface_get_data(mask);
  const int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w;) {
      if (!d[size_t(y) * stride + x]) {
        ++x;
        continue;
      }
      int e = x;
      while (e < w && d[size_t(y) * stride + e]) ++e;
      cairo_rectangle(cr, x, y, e - x, 1);
      x = e;
    }
  }
  cairo_surface_destroy(mask);
  GpRegion::Op op{mode, devicePath(cr), false};
  cairo_destroy(cr);
  g->clip.ops.push_back(std::move(op));
  g->clip.mask.reset();
  return Ok;
}

GpStatus GdipSetClipRect(GpGraphics* g, REAL x, REAL y, REAL w, REAL h, int mode) {
  if (!isFinite(x) || !isFinite(y) || !isFinite(w) || !isFinite(h)) return InvalidParameter;
  return addClip(
      g, mode,
      [&](cairo_t* cr) {
        const double cx = std::clamp<double>(x, -4e6, 4e6), cy = std::clamp<double>(y, -4e6, 4e6);
        cairo_rectangle(cr, cx, cy, std::clamp<double>(w, -8e6, 8e6), std::clamp<double>(h, -8e6, 8e6));
      },
      false);
}

GpStatus GdipSetClipPath(GpGraphics* g, GpPath* path, int mode) {
  if (!path || !g) return InvalidParameter;
  const Reach reach = reachOf(*path, g->toDevice());
  return addClip(
      g, mode,
      [&](cairo_t* cr) {
        if (reach != Reach::Unfit) appendSafe(cr, *path, reach);
      },
      path->fillMode != 1);
}

GpStatus GdipSetClipRegion(GpGraphics* g, GpRegion* region, int mode) {
  if (!g || !region || mode < 0 || mode > 5) return InvalidParameter;
  if (region->ops.empty()) {
    // An infinite region.
    if (mode == 0 || mode == 2) g->clip.ops.clear();
    g->clip.mask.reset();
    return Ok;
  }
  if (mode == 0) g->clip.ops.clear();
  g->clip.mask.reset();
  if (mode == 0 || mode == 1) {
    // The region's coordinates are world units of when it was read: bring them to the device now.
    for (const GpRegion::Op& op : region->ops) g->clip.ops.push_back(op);
    g->clip.mask.reset();
    return Ok;
  }
  for (const GpRegion::Op& op : region->ops) {
    GpRegion::Op o = op;
    o.mode = mode;
    g->clip.ops.push_back(o);
    g->clip.mask.reset();
  }
  return Ok;
}

GpStatus GdipSetClipHrgn(GpGraphics* g, HRGN rgn, int mode) {
  const cairo_region_t* r = gdi::regionRectangles(rgn);
  if (!g || !r || mode < 0 || mode > 5) return InvalidParameter;
  // A region is in device units.
  cairo_t* cr = scratch();
  for (int i = 0, n = cairo_region_num_rectangles(r); i < n; ++i) {
    cairo_rectangle_int_t b;
    cairo_region_get_rectangle(r, i, &b);
    cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  }
  GpRegion::Op op{mode, devicePath(cr), false};
  cairo_destroy(cr);
  if (mode == 0) g->clip.ops.clear();
  g->clip.mask.reset();
  g->clip.ops.push_back(std::move(op));
  g->clip.mask.reset();
  return Ok;
}

GpStatus GdipResetClip(GpGraphics* g) {
  if (!g) return InvalidParameter;
  g->clip.ops.clear();
  g->clip.mask.reset();
  return Ok;
}

GpStatus GdipGetClip(GpGraphics* g, GpRegion* region) {
  if (!g || !region) return InvalidParameter;
  region->ops = g->clip.ops;
  region->mask.reset();
  return Ok;
}

GpStatus GdipSaveGraphics(GpGraphics* g, GraphicsState* state) {
  if (!g || !state) return InvalidParameter;
  const GraphicsState id = g->nextState++;
  g->saved.push_back({id, g->world, g->pageUnit, g->pageScale, g->smoothing, g->pixelOffset, g->textHint,
                      g->interpolation, g->compositing, g->clip});
  *state = id;
  return Ok;
}

GpStatus GdipRestoreGraphics(GpGraphics* g, GraphicsState state) {
  if (!g) return InvalidParameter;
  // The state and every state saved after it are gone; an unknown state changes nothing.
  auto it = std::find_if(g->saved.begin(), g->saved.end(), [&](const GpGraphics::Saved& s) { return s.id == state; });
  if (it == g->saved.end()) return Ok;
  g->world = it->world;
  g->pageUnit = it->pageUnit;
  g->pageScale = it->pageScale;
  g->smoothing = it->smoothing;
  g->pixelOffset = it->pixelOffset;
  g->textHint = it->textHint;
  g->interpolation = it->interpolation;
  g->compositing = it->compositing;
  g->clip = it->clip;  // with its mask, made for the same operations
  g->saved.erase(it, g->saved.end());
  return Ok;
}

GpStatus GdipIsVisibleRect(GpGraphics* g, REAL x, REAL y, REAL w, REAL h, BOOL* result) {
  if (!g || !result) return InvalidParameter;
  *result = 0;
  if (!isFinite(x) || !isFinite(y) || !isFinite(w) || !isFinite(h)) return Ok;
  // The rectangle's device box.
  const cairo_matrix_t m = g->toDevice();
  double px[4] = {x, x + w, x + w, x}, py[4] = {y, y, y + h, y + h};
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&m, &px[i], &py[i]);
    l = std::min(l, px[i]), r = std::max(r, px[i]), t = std::min(t, py[i]), b = std::max(b, py[i]);
  }
  // A box of some area inside a bitmap whose context's clip holds it whole is visible: told
  // without setting up a context, as most paths of a page are.
  if (w != 0 && h != 0 && r > l && b > t && l >= 0 && t >= 0 && g->clip.ops.empty() && g->smooth()) {
    cairo_surface_t* s = gdi::contextSurface(g->hdc);
    if (s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
      double ox = 0, oy = 0, sx = 1, sy = 1;
      cairo_surface_get_device_offset(s, &ox, &oy);
      cairo_surface_get_device_scale(s, &sx, &sy);
      if (ox == 0 && oy == 0 && sx == 1 && sy == 1 && r <= cairo_image_surface_get_width(s) &&
          b <= cairo_image_surface_get_height(s) && gdi::clipHoldsExtent(g->hdc, l, t, r, b)) {
        *result = 1;
        return Ok;
      }
    }
  }
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (!cr) return status;
  // The device box against the clip's box.
  double cx1, cy1, cx2, cy2;
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
  *result = (l < cx2 && r > cx1 && t < cy2 && b > cy1) || (w == 0 && h == 0 && l >= cx1 && l < cx2 && t >= cy1 && t < cy2);
  // An empty rectangle touches nothing but a point.
  if ((w == 0) != (h == 0)) *result = l <= cx2 && r >= cx1 && t <= cy2 && b >= cy1;
  return g->finish(cr);
}

GpStatus GdipIsVisibleRectI(GpGraphics* g, int x, int y, int w, int h, BOOL* result) {
  return GdipIsVisibleRect(g, REAL(x), REAL(y), REAL(w), REAL(h), result);
}

}  // extern "C"
