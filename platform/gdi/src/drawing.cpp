#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_region.h"
#include "channel_pairs.h"
#include "emf_internal.h"
#include "gdi_object.h"

namespace gdi {

struct Pen : GdiObject {
  explicit Pen(bool extended) : GdiObject(extended ? OBJ_EXTPEN : OBJ_PEN), extended(extended) {}
  bool extended;
  LOGPEN lp{};
  EXTLOGPEN elp{};
  std::vector<DWORD> userStyle;  // PS_USERSTYLE lengths
};

struct Brush : GdiObject {
  Brush() : GdiObject(OBJ_BRUSH) {}
  LOGBRUSH lb{};
  // A pattern brush's copy of its bitmap, row by row: 0x00RRGGBB, or for a
  // monochrome bitmap its bits (0 takes the text colour, 1 the background).
  std::vector<uint32_t> pattern;
  int patternWidth = 0;
  int patternHeight = 0;
  bool monochrome = false;
};

void strokeKeepingPath(cairo_t* cr) {
  cairo_stroke_preserve(cr);
  const int n = cairo_get_dash_count(cr);
  if (n == 0 || cairo_get_line_cap(cr) == CAIRO_LINE_CAP_BUTT) return;
  const double width = cairo_get_line_width(cr);
  std::vector<double> dashes(static_cast<size_t>(n));
  double offset = 0;
  cairo_get_dash(cr, dashes.data(), &offset);
  // An odd count repeats with on and off swapped: every length is a gap once.
  for (int i = n % 2 ? 0 : 1; i < n; i += n % 2 ? 1 : 2)
    if (dashes[static_cast<size_t>(i)] > width + 1e-9) return;
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  double dx = 1 / sx, dy = 0;
  cairo_device_to_user_distance(cr, &dx, &dy);
  cairo_save(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_set_line_width(cr, std::min(width, std::hypot(dx, dy)));
  cairo_stroke_preserve(cr);
  cairo_restore(cr);
}

namespace {

Pen* penOf(HGDIOBJ h) {
  if (auto* p = objectAs<Pen>(h, OBJ_PEN)) return p;
  return objectAs<Pen>(h, OBJ_EXTPEN);
}
Brush* brushOf(HGDIOBJ h) { return objectAs<Brush>(h, OBJ_BRUSH); }

// Device coordinates cairo keeps exactly (its fixed point holds 2^23): a path reaching past
// them is clipped, in doubles, to a square within them that lies far beyond any surface.
constexpr double kDeviceReach = 4194304.0;

struct DevicePoint {
  double x, y;
};

bool inReach(const DevicePoint& p) { return std::fabs(p.x) <= kDeviceReach && std::fabs(p.y) <= kDeviceReach; }

// A cubic Bézier in device space as lines: the parts that miss the square by their chords
// (which lie as far outside), the others split until flat.
void flattenCurve(const DevicePoint& p0, const DevicePoint& p1, const DevicePoint& p2, const DevicePoint& p3,
                  std::vector<DevicePoint>& out, int depth = 0) {
  const double minX = std::min({p0.x, p1.x, p2.x, p3.x}), maxX = std::max({p0.x, p1.x, p2.x, p3.x});
  const double minY = std::min({p0.y, p1.y, p2.y, p3.y}), maxY = std::max({p0.y, p1.y, p2.y, p3.y});
  const bool misses = maxX < -kDeviceReach || minX > kDeviceReach || maxY < -kDeviceReach || minY > kDeviceReach;
  const double dx = p3.x - p0.x, dy = p3.y - p0.y, length = std::hypot(dx, dy);
  auto off = [&](const DevicePoint& p) {
    return length > 0 ? std::fabs((p.x - p0.x) * dy - (p.y - p0.y) * dx) / length : std::hypot(p.x - p0.x, p.y - p0.y);
  };
  if (misses || depth >= 40 || (off(p1) <= 0.1 && off(p2) <= 0.1)) {
    out.push_back(p3);
    return;
  }
  auto mid = [](const DevicePoint& a, const DevicePoint& b) { return DevicePoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const DevicePoint a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3), ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
  flattenCurve(p0, a, ab, m, out, depth + 1);
  flattenCurve(m, bc, c, p3, out, depth + 1);
}

// A closed figure clipped to the square, edge by edge of it.
std::vector<DevicePoint> clipPolygon(std::vector<DevicePoint> points) {
  for (int edge = 0; edge < 4 && !points.empty(); ++edge) {
    auto inside = [edge](const DevicePoint& p) {
      switch (edge) {
        case 0: return p.x >= -kDeviceReach;
        case 1: return p.x <= kDeviceReach;
        case 2: return p.y >= -kDeviceReach;
        default: return p.y <= kDeviceReach;
      }
    };
    auto cross = [edge](const DevicePoint& a, const DevicePoint& b) {
      const double bound = edge % 2 ? kDeviceReach : -kDeviceReach;
      const double t = edge < 2 ? (bound - a.x) / (b.x - a.x) : (bound - a.y) / (b.y - a.y);
      return edge < 2 ? DevicePoint{bound, a.y + t * (b.y - a.y)} : DevicePoint{a.x + t * (b.x - a.x), bound};
    };
    std::vector<DevicePoint> kept;
    for (size_t i = 0; i < points.size(); ++i) {
      const DevicePoint& from = points[i == 0 ? points.size() - 1 : i - 1];
      const DevicePoint& to = points[i];
      if (inside(to)) {
        if (!inside(from)) kept.push_back(cross(from, to));
        kept.push_back(to);
      } else if (inside(from)) {
        kept.push_back(cross(from, to));
      }
    }
    points.swap(kept);
  }
  return points;
}

// The part of a segment within the square; false when none.
bool clipSegment(DevicePoint& a, DevicePoint& b) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x + kDeviceReach, kDeviceReach - a.x, a.y + kDeviceReach, kDeviceReach - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const DevicePoint from = a;
  a = DevicePoint{from.x + t0 * dx, from.y + t0 * dy};
  b = DevicePoint{from.x + t1 * dx, from.y + t1 * dy};
  return true;
}

// A path that reaches past the square, figure by figure in device space: a closed one
// clipped as a polygon (the edges it gains lie on the square), an open one segment by segment.
void appendClippedPath(cairo_t* cr, const std::vector<POINT>& pts, const std::vector<BYTE>& types) {
  auto device = [cr](const POINT& p) {
    double x = p.x, y = p.y;
    cairo_user_to_device(cr, &x, &y);
    return DevicePoint{x, y};
  };
  auto to = [cr](DevicePoint p, bool move) {
    cairo_device_to_user(cr, &p.x, &p.y);
    if (move) cairo_move_to(cr, p.x, p.y);
    else cairo_line_to(cr, p.x, p.y);
  };
  std::vector<DevicePoint> figure;
  auto flush = [&](bool closed) {
    if (closed) {
      const std::vector<DevicePoint> kept = clipPolygon(figure);
      for (size_t i = 0; i < kept.size(); ++i) to(kept[i], i == 0);
      if (!kept.empty()) cairo_close_path(cr);
    } else if (figure.size() == 1) {
      if (inReach(figure[0])) to(figure[0], true);
    } else {
      bool open = false;
      DevicePoint last{0, 0};
      for (size_t i = 1; i < figure.size(); ++i) {
        DevicePoint a = figure[i - 1], b = figure[i];
        if (!clipSegment(a, b)) {
          open = false;
          continue;
        }
        if (!open || a.x != last.x || a.y != last.y) to(a, true);
        to(b, false);
        last = b;
        open = true;
      }
    }
    // After a close the next figure starts where this one did, as cairo's does.
    const DevicePoint start = figure.empty() ? DevicePoint{0, 0} : figure.front();
    const bool had = !figure.empty();
    figure.clear();
    if (closed && had) figure.push_back(start);
  };
  for (size_t i = 0; i < pts.size(); ++i) {
    const BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      if (figure.size() > 1) flush(false);
      figure.assign(1, device(pts[i]));
    } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
      const DevicePoint from = figure.empty() ? device(pts[i]) : figure.back();
      if (figure.empty()) figure.push_back(from);
      flattenCurve(from, device(pts[i]), device(pts[i + 1]), device(pts[i + 2]), figure);
      i += 2;
    } else {
      figure.push_back(device(pts[i]));
    }
    if (types[i] & PT_CLOSEFIGURE) flush(true);
  }
  if (!figure.empty()) flush(false);
}

// Path points and types, as the context records them, into cairo (user space = logical).
void appendPath(cairo_t* cr, const std::vector<POINT>& pts, const std::vector<BYTE>& types) {
  for (const POINT& p : pts) {
    double x = p.x, y = p.y;
    cairo_user_to_device(cr, &x, &y);
    if (!inReach(DevicePoint{x, y})) return appendClippedPath(cr, pts, types);
  }
  for (size_t i = 0; i < pts.size(); ++i) {
    const BYTE t = types[i] & ~PT_CLOSEFIGURE;
    if (t == PT_MOVETO) {
      cairo_move_to(cr, pts[i].x, pts[i].y);
    } else if (t == PT_BEZIERTO && i + 2 < pts.size()) {
      cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
      i += 2;
      if (types[i] & PT_CLOSEFIGURE) cairo_close_path(cr);
      continue;
    } else {
      cairo_line_to(cr, pts[i].x, pts[i].y);
    }
    if (types[i] & PT_CLOSEFIGURE) cairo_close_path(cr);
  }
}

// A length of user space in the target's own pixels (its device scale included).
double devicePixels(cairo_t* cr, double length) {
  double dx = length, dy = 0;
  cairo_user_to_device_distance(cr, &dx, &dy);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
  return std::hypot(dx * sx, dy * sy);
}

// Width, caps, joins and dashes of a pen, for the current path; user space is logical units.
bool setPen(cairo_t* cr, const Pen* pen, double miterLimit = 10) {
  DWORD style = 0;
  double width = 0;
  bool geometric = false;
  COLORREF colour = 0;
  if (pen->extended) {
    if (pen->elp.elpBrushStyle != BS_SOLID) return false;
    style = pen->elp.elpPenStyle;
    geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    width = geometric ? pen->elp.elpWidth : 0;
    colour = pen->elp.elpColor;
  } else {
    style = pen->lp.lopnStyle & PS_STYLE_MASK;
    width = pen->lp.lopnWidth.x;
    geometric = width > 1;
    colour = pen->lp.lopnColor;
  }
  if ((style & PS_STYLE_MASK) == PS_NULL) return false;
  // At least one device pixel wide.
  double dx = 1, dy = 0;
  cairo_device_to_user_distance(cr, &dx, &dy);
  const double pixel = std::hypot(dx, dy);
  const double w = boundedPenWidth(cr, std::max(width, pixel));
  cairo_set_line_width(cr, w);
  const DWORD cap = geometric ? style & PS_ENDCAP_MASK : PS_ENDCAP_FLAT;
  const DWORD join = geometric ? style & PS_JOIN_MASK : PS_JOIN_MITER;
  cairo_set_line_cap(cr, cap == PS_ENDCAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                         : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                   : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, join == PS_JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                          : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                  : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, miterLimit);
  const DWORD kind = style & PS_STYLE_MASK;
  if (kind == PS_USERSTYLE && !pen->userStyle.empty()) {
    std::vector<double> dashes;
    double period = 0;
    for (DWORD d : pen->userStyle) {
      dashes.push_back(geometric ? double(d) : d * pixel);
      period += dashes.back();
    }
    if (dashes.size() % 2) {
      dashes.insert(dashes.end(), dashes.begin(), dashes.end());
      period *= 2;
    }
    if (dashesWithinBound(cr, w, period)) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  } else if (kind == PS_DASH || kind == PS_DOT) {
    std::vector<double> dashes;
    double offset = 0;
    if (geometric) {
      // As the page objects' PDF output draws its dotted and dashed lines: dots a width long and
      // a width apart (round or square ones centred on the line's start), dashes four widths long
      // and one apart from the middle of one; round or square caps lie within them.
      dashes = {kind == PS_DASH ? 4 * w : w, w};
      offset = kind == PS_DASH ? 2 * w : cap != PS_ENDCAP_FLAT ? w / 2 : 0;
      if (cap != PS_ENDCAP_FLAT) capsWithinDashes(dashes, offset, w);
    } else {
      dashes = {(kind == PS_DASH ? 18 : 1) * pixel, (kind == PS_DASH ? 6 : 1) * pixel};
    }
    // Up to two device pixels wide a capped pen's dots are finer than the pixels: the line is
    // whole, wherever it falls on the pixel grid and at any scale.
    const bool fine = geometric && cap != PS_ENDCAP_FLAT && devicePixels(cr, w) <= 2.0 + 1e-9;
    if (!fine && dashesWithinBound(cr, w, dashes[0] + dashes[1])) cairo_set_dash(cr, dashes.data(), 2, offset);
  }
  setColour(cr, colour);
  return true;
}

// A scratch context for flattening paths and hit tests.
cairo_t* scratch() {
  static cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  return cairo_create(s);
}

// XOR of the pen colour on every pixel the mask covers.
void xorPixels(cairo_surface_t* target, cairo_surface_t* mask, COLORREF colour) {
  cairo_surface_flush(target);
  cairo_surface_flush(mask);
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  unsigned char* t = cairo_image_surface_get_data(target);
  const unsigned char* m = mask ? cairo_image_surface_get_data(mask) : nullptr;
  const int ts = cairo_image_surface_get_stride(target), ms = mask ? cairo_image_surface_get_stride(mask) : 0;
  const uint32_t x = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  for (int row = 0; row < h; ++row) {
    auto* px = reinterpret_cast<uint32_t*>(t + row * ts);
    for (int col = 0; col < w; ++col)
      if (m[row * ms + col] >= 128) px[col] ^= x;
  }
  cairo_surface_mark_dirty(target);
}

// Fills and outlines a path (points in logical units) with the selections.
// A fill, then an outline, from pixels kept for shapes drawn before; what
// is left (false: all) is drawn as usual.
void paintKept(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
               const cairo_matrix_t& l2d, bool& fill, bool& stroke) {
  if (dc->rop2 == R2_XORPEN) return;
  const Brush* brush = brushOf(dc->brush);
  if (fill && brush && brush->lb.lbStyle == BS_SOLID) {
    auto prepare = [&](cairo_t* cr) {
      cairo_set_matrix(cr, &l2d);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      appendPath(cr, pts, types);
      cairo_set_fill_rule(cr, dc->polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    };
    if (paintKeptShape(dc, pts, types, l2d, false, brush->lb.lbColor, false, 0, 0, 0, prepare)) fill = false;
  }
  const Pen* pen = penOf(dc->pen);
  if (fill || !stroke || !pen) return;
  const bool extended = pen->extended;
  const DWORD style = extended ? pen->elp.elpPenStyle : pen->lp.lopnStyle;
  const DWORD brushStyle = extended ? pen->elp.elpBrushStyle : BS_SOLID;
  if ((style & PS_STYLE_MASK) == PS_NULL || brushStyle != BS_SOLID) return;
  // The kept pixels know neither user dashes nor another miter limit.
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE || dc->miterLimit != 10) return;
  auto prepare = [&](cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_transform(cr, &l2d);
    appendPath(cr, pts, types);
    setPen(cr, pen, dc->miterLimit);
  };
  const double width = extended ? pen->elp.elpWidth : pen->lp.lopnWidth.x;
  const COLORREF colour = extended ? pen->elp.elpColor : pen->lp.lopnColor;
  if (paintKeptShape(dc, pts, types, l2d, true, colour, extended, style, width, brushStyle, prepare)) stroke = false;
}

BOOL paint(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types, bool fill, bool stroke,
           bool smooth = false) {
  if (!dc->cr) return 1;  // the screen context's pixels go nowhere
  cairo_t* cr = dc->cr;
  const cairo_matrix_t l2d = logicalToDevice(dc);
  if (!smooth) paintKept(dc, pts, types, l2d, fill, stroke);
  if (!fill && !stroke) return 1;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  applyClip(dc, cr);
  cairo_set_matrix(cr, &l2d);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const Brush* brush = brushOf(dc->brush);
  if (fill && brush && brush->lb.lbStyle == BS_SOLID) {
    appendPath(cr, pts, types);
    cairo_set_fill_rule(cr, dc->polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    setColour(cr, brush->lb.lbColor);
    if (smooth) cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_fill_preserve(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  const Pen* pen = penOf(dc->pen);
  if (stroke && pen) {
    // Pixel (x, y) covers [x, x + 1): outlines run through pixel centres.
    cairo_new_path(cr);
    cairo_identity_matrix(cr);
    cairo_translate(cr, 0.5, 0.5);
    cairo_transform(cr, &l2d);
    appendPath(cr, pts, types);
  }
  if (stroke && pen && setPen(cr, pen, dc->miterLimit)) {
    if (dc->rop2 == R2_XORPEN) {
      cairo_surface_t* target = cairo_get_target(cr);
      if (cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32 ||
          cairo_image_surface_get_format(target) == CAIRO_FORMAT_RGB24) {
        cairo_surface_t* mask = createMaskLike(target);
        cairo_t* mc = cairo_create(mask);
        cairo_identity_matrix(mc);
        applyClip(dc, mc);
        cairo_translate(mc, 0.5, 0.5);
        cairo_transform(mc, &l2d);
        cairo_set_antialias(mc, CAIRO_ANTIALIAS_NONE);
        appendPath(mc, pts, types);
        setPen(mc, pen, dc->miterLimit);
        cairo_set_source_rgb(mc, 1, 1, 1);
        strokeKeepingPath(mc);
        cairo_destroy(mc);
        xorPixels(target, mask, pen->extended ? pen->elp.elpColor : pen->lp.lopnColor);
        cairo_surface_destroy(mask);
      }
    } else {
      strokeKeepingPath(cr);
    }
  }
  cairo_new_path(cr);
  cairo_restore(cr);
  return 1;
}

bool recording(const DeviceContext* dc) { return dc->pathState == DeviceContext::PathState::Open; }

// A shape: recorded inside a path bracket, else painted at once.
BOOL shape(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types, bool fill) {
  if (recording(dc)) {
    emfPathFigure(dc, pts, types);
    dc->pathPoints.insert(dc->pathPoints.end(), pts.begin(), pts.end());
    dc->pathTypes.insert(dc->pathTypes.end(), types.begin(), types.end());
    return 1;
  }
  return paint(dc, pts, types, fill, true);
}

void rectanglePath(int l, int t, int r, int b, std::vector<POINT>& pts, std::vector<BYTE>& types) {
  pts = {{l, t}, {r, t}, {r, b}, {l, b}};
  types = {PT_MOVETO, PT_LINETO, PT_LINETO, static_cast<BYTE>(PT_LINETO | PT_CLOSEFIGURE)};
}

// Logical path -> device polygons (flattened) for clipping.
std::shared_ptr<ClipPath> devicePath(DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types) {
  auto out = std::make_shared<ClipPath>();
  out->evenOdd = dc->polyFillMode != WINDING;
  cairo_t* cr = scratch();
  const cairo_matrix_t l2d = logicalToDevice(dc);
  cairo_set_matrix(cr, &l2d);
  appendPath(cr, pts, types);
  cairo_identity_matrix(cr);
  cairo_path_t* path = cairo_copy_path_flat(cr);
  int count = 0;
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& d = path->data[i];
    if (d.header.type == CAIRO_PATH_MOVE_TO) {
      if (count) out->figureSizes.push_back(count);
      count = 0;
    }
    if (d.header.type == CAIRO_PATH_MOVE_TO || d.header.type == CAIRO_PATH_LINE_TO) {
      out->xy.push_back(path->data[i + 1].point.x);
      out->xy.push_back(path->data[i + 1].point.y);
      ++count;
    }
  }
  if (count) out->figureSizes.push_back(count);
  cairo_path_destroy(path);
  cairo_destroy(cr);
  return out;
}

// devicePath's answer for a rectangle, worked out directly where the mapping keeps the axes: the
// corners rounded to the path's fixed point (1/256 pixel, ties to even) and, as the copied path has
// it, the first corner again after the close. Null where devicePath must answer.
std::shared_ptr<ClipPath> axisRectanglePath(DeviceContext* dc, int l, int t, int r, int b) {
  const cairo_matrix_t m = logicalToDevice(dc);
  const double det = m.xx * m.yy;
  if (m.xy != 0 || m.yx != 0 || !std::isfinite(det) || !std::isnormal(det) || !std::isfinite(m.x0) ||
      !std::isfinite(m.y0))
    return nullptr;
  constexpr double kReach = 1 << 22;  // well inside the fixed point's range
  bool fits = true;
  auto fixed = [&](double v) {
    fits = fits && std::fabs(v) < kReach;
    return std::nearbyint(v * 256) / 256;
  };
  const double x0 = fixed(m.xx * l + m.x0), x1 = fixed(m.xx * r + m.x0);
  const double y0 = fixed(m.yy * t + m.y0), y1 = fixed(m.yy * b + m.y0);
  // A side of no length is merged away by the path: devicePath knows how.
  if (!fits || x0 == x1 || y0 == y1) return nullptr;
  auto out = std::make_shared<ClipPath>();
  out->evenOdd = dc->polyFillMode != WINDING;
  out->xy = {x0, y0, x1, y0, x1, y1, x0, y1, x0, y0};
  out->figureSizes = {4, 1};
  return out;
}

void appendClipPath(cairo_t* cr, const ClipPath& p) {
  size_t k = 0;
  for (int n : p.figureSizes) {
    for (int i = 0; i < n; ++i, k += 2) {
      if (i == 0) cairo_move_to(cr, p.xy[k], p.xy[k + 1]);
      else cairo_line_to(cr, p.xy[k], p.xy[k + 1]);
    }
    cairo_close_path(cr);
  }
}

std::shared_ptr<cairo_region_t> shareRegion(cairo_region_t* r) {
  return std::shared_ptr<cairo_region_t>(r, cairo_region_destroy);
}

void endPath(DeviceContext* dc) {
  dc->pathPoints.clear();
  dc->pathTypes.clear();
  dc->pathState = DeviceContext::PathState::None;
}

}  // namespace

void addEdgesRegion(cairo_region_t* out, const std::vector<FigureEdge>& edges, int fillMode) {
  double minY = 1e300, maxY = -1e300;
  for (const FigureEdge& e : edges) minY = std::min({minY, e.y0, e.y1}), maxY = std::max({maxY, e.y0, e.y1});
  if (edges.empty()) return;
  // Rows beyond any surface are not filled; a pixel is in when its centre is.
  const long top = std::max<long>(static_cast<long>(std::floor(std::max(minY, -65536.0))), -32768);
  const long bottom = std::min<long>(static_cast<long>(std::ceil(std::min(maxY, 65536.0))), 32768);
  if (top >= bottom) return;
  // An edge crosses the centres of rows [first, end): lo <= y + 0.5 < hi. Each row meets only
  // the edges that cross it.
  struct Reach {
    long first, end;
    const FigureEdge* e;
  };
  std::vector<Reach> reaches;
  for (const FigureEdge& e : edges) {
    const double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
    if (!(lo < hi)) continue;  // level, or not a number: it crosses no row
    auto row = [&](double v) {
      return static_cast<long>(std::ceil(std::clamp(v, double(top) - 2, double(bottom) + 2) - 0.5));
    };
    long first = std::clamp(row(lo), top, bottom), end = std::clamp(row(hi), first, bottom);
    while (first < end && !(lo <= first + 0.5)) ++first;
    while (first > top && lo <= (first - 1) + 0.5) --first;
    end = std::max(end, first);
    while (end < bottom && end + 0.5 < hi) ++end;
    while (end > first && !((end - 1) + 0.5 < hi)) --end;
    if (first < end) reaches.push_back({first, end, &e});
  }
  std::sort(reaches.begin(), reaches.end(), [](const Reach& a, const Reach& b) { return a.first < b.first; });
  // Spans of rows that equal the row above lengthen its rectangles.
  std::vector<cairo_rectangle_int_t> rects;
  std::vector<std::pair<int, int>> band, row;
  long bandTop = 0, bandEnd = 0;
  auto flush = [&] {
    for (const auto& [x0, x1] : band)
      rects.push_back({x0, static_cast<int>(bandTop), x1 - x0, static_cast<int>(bandEnd - bandTop)});
    band.clear();
  };
  std::vector<const Reach*> active;
  std::vector<std::pair<double, int>> xs;
  size_t next = 0;
  for (long y = top; y < bottom; ++y) {
    if (active.empty()) {
      if (next == reaches.size()) break;
      y = std::max(y, reaches[next].first);
    }
    while (next < reaches.size() && reaches[next].first <= y) active.push_back(&reaches[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const Reach* r) { return r->end <= y; }),
                 active.end());
    const double yc = y + 0.5;
    xs.clear();
    for (const Reach* r : active) {
      const FigureEdge& e = *r->e;
      xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.y1 > e.y0 ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end());
    row.clear();
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += fillMode == WINDING ? xs[i].second : 1;
      if (!(fillMode == WINDING ? wind != 0 : (wind & 1) != 0)) continue;
      const double x0 = std::clamp(std::ceil(xs[i].first - 0.5), -1e9, 1e9);
      const double x1 = std::clamp(std::ceil(xs[i + 1].first - 0.5), -1e9, 1e9);
      if (x1 > x0) row.push_back({static_cast<int>(x0), static_cast<int>(x1)});
    }
    if (y == bandEnd && row == band) {
      ++bandEnd;
      continue;
    }
    flush();
    band.swap(row);
    bandTop = y, bandEnd = y + 1;
  }
  flush();
  if (!rects.empty()) {
    cairo_region_t* all = cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size()));
    cairo_region_union(out, all);
    cairo_region_destroy(all);
  }
}

cairo_region_t* pathRegion(const DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
                           int fillMode) {
  auto poly = devicePath(const_cast<DeviceContext*>(dc), pts, types);
  std::vector<FigureEdge> edges;
  size_t k = 0;
  for (int n : poly->figureSizes) {
    for (int i = 0; i < n; ++i) {
      const size_t a = k + 2 * i, b = k + 2 * ((i + 1) % n);
      edges.push_back({poly->xy[a], poly->xy[a + 1], poly->xy[b], poly->xy[b + 1]});
    }
    k += 2 * static_cast<size_t>(n);
  }
  cairo_region_t* out = cairo_region_create();
  addEdgesRegion(out, edges, fillMode);
  return out;
}

void strokeLine(DeviceContext* dc, POINT a, POINT b) {
  if (!penOf(dc->pen)) return;
  const std::vector<POINT> pts{a, b};
  const std::vector<BYTE> types{PT_MOVETO, PT_LINETO};
  paint(dc, pts, types, false, true);
}

HGDIOBJ stockDrawingObject(int index) {
  struct Stock {
    Brush brushes[6];
    Pen pens[3]{Pen(false), Pen(false), Pen(false)};
    Stock() {
      const COLORREF colours[5] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
      for (int i = 0; i < 6; ++i) {
        brushes[i].stock = true;
        brushes[i].lb = i < 5 ? LOGBRUSH{BS_SOLID, colours[i], 0} : LOGBRUSH{BS_NULL, 0, 0};
      }
      const UINT styles[3] = {PS_SOLID, PS_SOLID, PS_NULL};
      const COLORREF penColours[3] = {0xFFFFFF, 0, 0};
      for (int i = 0; i < 3; ++i) {
        pens[i].stock = true;
        pens[i].lp = LOGPEN{styles[i], {1, 0}, penColours[i]};
      }
    }
  };
  static Stock stock;
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return &stock.brushes[index];
  if (index >= WHITE_PEN && index <= NULL_PEN) return &stock.pens[index - WHITE_PEN];
  return nullptr;
}

void clipAsCairoTakesIt(cairo_t* cr, bool wholePixels) {
  if (!wholePixels || cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE) {
    cairo_clip(cr);
    return;
  }
  cairo_path_t* path = cairo_copy_path(cr);
  // cairo's fixed point: 1/256 of a unit.
  auto fixed = [](double v) { return std::llround(v * 256); };
  bool straight = path->status == CAIRO_STATUS_SUCCESS, offGrid = false, counted = false;
  int figures = 0, corners = 0;
  long long x = 0, y = 0, startX = 0, startY = 0;
  auto edgeTo = [&](long long tx, long long ty) {
    if (tx == x && ty == y) return;
    if (tx != x && ty != y) straight = false;
    if (!counted) ++figures, counted = true;
    ++corners;
    x = tx, y = ty;
  };
  for (int i = 0; straight && i < path->num_data; i += path->data[i].header.length) {
    const cairo_path_data_t& d = path->data[i];
    if (d.header.type == CAIRO_PATH_CURVE_TO) {
      straight = false;
    } else if (d.header.type == CAIRO_PATH_CLOSE_PATH) {
      edgeTo(startX, startY);
    } else {
      const long long px = fixed(path->data[i + 1].point.x), py = fixed(path->data[i + 1].point.y);
      offGrid = offGrid || px % 256 != 0 || py % 256 != 0;
      if (d.header.type == CAIRO_PATH_MOVE_TO) x = startX = px, y = startY = py, counted = false;
      else edgeTo(px, py);
    }
  }
  cairo_path_destroy(path);
  // One figure of four corners along the axes is one rectangle: cairo keeps it as one box.
  if (straight && offGrid && !(figures == 1 && corners <= 4)) {
    const cairo_antialias_t saved = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_clip(cr);
    cairo_set_antialias(cr, saved);
  } else {
    cairo_clip(cr);
  }
}

namespace {
bool clipPathsBox(const DeviceContext* dc, double& l, double& t, double& r, double& b,
                  const ClipPath* besides = nullptr);
}  // namespace

void applyClip(const DeviceContext* dc, cairo_t* cr, bool wholePixels) {
  // A clip of rectangles alone (one of the region's, each path one) is their common box, which
  // cairo keeps as it keeps their intersection: one clip set in place of one for each.
  const int regionRects = dc->clip.region ? cairo_region_num_rectangles(dc->clip.region.get()) : 0;
  if (!wholePixels && !dc->clip.paths.empty() && (!dc->clip.region || regionRects == 1)) {
    double l = -1e300, t = -1e300, r = 1e300, b = 1e300;
    if (dc->clip.region) {
      cairo_rectangle_int_t box;
      cairo_region_get_rectangle(dc->clip.region.get(), 0, &box);
      l = box.x, t = box.y, r = double(box.x) + box.width, b = double(box.y) + box.height;
    }
    if (clipPathsBox(dc, l, t, r, b)) {
      if (r > l && b > t) {
        cairo_move_to(cr, l, t);
        cairo_line_to(cr, r, t);
        cairo_line_to(cr, r, b);
        cairo_line_to(cr, l, b);
        cairo_close_path(cr);
      } else {
        cairo_rectangle(cr, 0, 0, 0, 0);
      }
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_clip(cr);
      return;
    }
  }
  if (dc->clip.region) {
    const int n = cairo_region_num_rectangles(dc->clip.region.get());
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(dc->clip.region.get(), i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    if (n == 0) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
  for (const auto& p : dc->clip.paths) {
    appendClipPath(cr, *p);
    if (p->figureSizes.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_set_fill_rule(cr, p->evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    clipAsCairoTakesIt(cr, wholePixels);
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

namespace {

// A margin for the renderer's rounding of corners to its fixed point.
constexpr double kClipSlack = 1.0 / 64;

// The device rectangle of a clip path that is one: one figure of four corners (the fifth, if any,
// back at the first), each edge level or upright; figures of one or two points enclose nothing.
bool pathRectangle(const ClipPath& p, double& l, double& t, double& r, double& b) {
  const double* v = nullptr;
  size_t n = 0, at = 0;
  for (int size : p.figureSizes) {
    if (size < 0 || at + 2 * size_t(size) > p.xy.size()) return false;
    if (size > 2) {
      if (v) return false;
      v = p.xy.data() + at, n = size_t(size);
    }
    at += 2 * size_t(size);
  }
  if (!v || (n != 4 && n != 5)) return false;
  if (n == 5 && (v[8] != v[0] || v[9] != v[1])) return false;
  l = v[0], r = v[0], t = v[1], b = v[1];
  for (size_t i = 0; i < 4; ++i) {
    const double* p0 = v + 2 * i;
    const double* p1 = v + 2 * ((i + 1) % 4);
    if ((p0[0] != p1[0]) == (p0[1] != p1[1])) return false;
    l = std::min(l, p0[0]), r = std::max(r, p0[0]), t = std::min(t, p0[1]), b = std::max(b, p0[1]);
  }
  return true;
}

// The box [l, r] x [t, b] cut to every clip path of dc but besides; false where a path is no
// rectangle.
bool clipPathsBox(const DeviceContext* dc, double& l, double& t, double& r, double& b, const ClipPath* besides) {
  if (!besides) {
    double pl, pt, pr, pb;
    if (!dc->clip.paths.commonBox(pl, pt, pr, pb)) return false;
    l = std::max(l, pl), t = std::max(t, pt), r = std::min(r, pr), b = std::min(b, pb);
    return true;
  }
  for (const auto& p : dc->clip.paths) {
    if (p.get() == besides) continue;
    double pl, pt, pr, pb;
    if (!pathRectangle(*p, pl, pt, pr, pb)) return false;
    l = std::max(l, pl), t = std::max(t, pt), r = std::min(r, pr), b = std::min(b, pb);
  }
  return true;
}

// Whether the clip of dc, the path besides left out, holds the device box [x0, x1] x [y0, y1]
// whole (clipHoldsRectangle).
bool clipHoldsBox(const DeviceContext* dc, double x0, double y0, double x1, double y1,
                  const ClipPath* besides = nullptr) {
  if (dc->clip.region) {
    bool held = false;
    const int n = cairo_region_num_rectangles(dc->clip.region.get());
    for (int i = 0; i < n && !held; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(dc->clip.region.get(), i, &r);
      held = r.x <= x0 && r.y <= y0 && double(r.x) + r.width >= x1 && double(r.y) + r.height >= y1;
    }
    if (!held) return false;
  }
  // Every path holds the box where their common box does.
  double l = -1e300, t = -1e300, r = 1e300, b = 1e300;
  if (!clipPathsBox(dc, l, t, r, b, besides)) return false;
  return l + kClipSlack <= x0 && t + kClipSlack <= y0 && r - kClipSlack >= x1 && b - kClipSlack >= y1;
}

// Whether the device box [x0, x1] x [y0, y1], within [0, w] x [0, h], meets the clip of dc, as far
// as that can be told without the renderer: 1 it does, 0 it does not, -1 too near to tell or a
// clip path that is not a rectangle.
int clipMeetsBox(const DeviceContext* dc, double x0, double y0, double x1, double y1, double w, double h) {
  x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0), x1 = std::min(x1, w), y1 = std::min(y1, h);
  if (!clipPathsBox(dc, x0, y0, x1, y1)) return -1;
  auto answer = [](double dx, double dy) { return dx >= kClipSlack && dy >= kClipSlack ? 1 : dx <= -kClipSlack || dy <= -kClipSlack ? 0 : -1; };
  if (!dc->clip.region) return answer(x1 - x0, y1 - y0);
  int met = 0;
  const int n = cairo_region_num_rectangles(dc->clip.region.get());
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(dc->clip.region.get(), i, &r);
    const int a = answer(std::min(x1, double(r.x) + r.width) - std::max(x0, double(r.x)),
                         std::min(y1, double(r.y) + r.height) - std::max(y0, double(r.y)));
    if (a == 1) return 1;
    if (a < 0) met = -1;
  }
  return met;
}

}  // namespace

bool clipHoldsRectangle(HDC hdc, int x, int y, int w, int h) {
  return hdc && clipHoldsBox(hdc, x, y, double(x) + w, double(y) + h);
}

bool clipHoldsExtent(HDC hdc, double x0, double y0, double x1, double y1) {
  return hdc && clipHoldsBox(hdc, x0, y0, x1, y1);
}

bool clipHoldsDeviceBox(const DeviceContext* dc, double x0, double y0, double x1, double y1,
                        const ClipPath* besides) {
  return clipHoldsBox(dc, x0, y0, x1, y1, besides);
}

bool clipMissesDeviceBox(const DeviceContext* dc, double x0, double y0, double x1, double y1, double w, double h) {
  return clipMeetsBox(dc, x0, y0, x1, y1, w, h) == 0;
}

}  // namespace gdi

using gdi::DeviceContext;

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < 0 || (style > 6)) return nullptr;
  auto* p = new gdi::Pen(false);
  p->lp.lopnStyle = static_cast<UINT>(style);
  p->lp.lopnWidth = {std::max(width, 0), 0};
  p->lp.lopnColor = color;
  return reinterpret_cast<HPEN>(static_cast<gdi::GdiObject*>(p));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  if (!brush) return nullptr;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
    if (!styles || styleCount == 0 || styleCount > 16) return nullptr;
    bool any = false;
    for (DWORD i = 0; i < styleCount; ++i) any |= styles[i] != 0;
    if (!any) return nullptr;
  } else if (styleCount || styles) {
    return nullptr;
  }
  if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL) return nullptr;
  const DWORD type = style & PS_TYPE_MASK;
  if (type != PS_GEOMETRIC && type != PS_COSMETIC) return nullptr;
  if (type == PS_COSMETIC && width != 1) return nullptr;
  auto* p = new gdi::Pen(true);
  p->elp.elpPenStyle = style;
  p->elp.elpWidth = width;
  p->elp.elpBrushStyle = brush->lbStyle;
  p->elp.elpColor = brush->lbColor;
  p->elp.elpHatch = brush->lbHatch;
  if ((style & PS_STYLE_MASK) == PS_USERSTYLE) {
    p->userStyle.assign(styles, styles + styleCount);
    p->elp.elpNumEntries = styleCount;
    p->elp.elpStyleEntry[0] = styles[0];
  }
  return reinterpret_cast<HPEN>(static_cast<gdi::GdiObject*>(p));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) return nullptr;
  auto* b = new gdi::Brush;
  b->lb = *brush;
  return reinterpret_cast<HBRUSH>(static_cast<gdi::GdiObject*>(b));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  const LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto* bm = gdi::objectAs<gdi::Bitmap>(reinterpret_cast<HGDIOBJ>(bitmap), OBJ_BITMAP);
  if (!bm || !bm->surface) return nullptr;
  cairo_surface_flush(bm->surface);
  auto* b = new gdi::Brush;
  b->lb = LOGBRUSH{BS_PATTERN, 0, 0};
  b->patternWidth = bm->width;
  b->patternHeight = bm->height;
  b->monochrome = bm->monochrome;
  const unsigned char* data = cairo_image_surface_get_data(bm->surface);
  const int stride = cairo_image_surface_get_stride(bm->surface);
  b->pattern.reserve(static_cast<size_t>(bm->width) * bm->height);
  for (int y = 0; y < bm->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < bm->width; ++x)
      b->pattern.push_back(bm->monochrome ? ((row[x] & 0xFFFFFF) == 0xFFFFFF ? 1u : 0u) : (row[x] & 0xFFFFFF));
  }
  return reinterpret_cast<HBRUSH>(static_cast<gdi::GdiObject*>(b));
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  if (!hdc) return 0;
  if (rop != PATCOPY && rop != PATINVERT && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS &&
      rop != PATAND && rop != PATOR && rop != DSTCOPY)
    return 0;
  const gdi::Brush* brush = gdi::brushOf(hdc->brush);
  const bool needsPattern = rop == PATCOPY || rop == PATINVERT || rop == PATAND || rop == PATOR;
  if (needsPattern && (!brush || brush->lb.lbStyle == BS_NULL)) return 0;
  gdi::emfPatBlt(hdc, x, y, width, height, rop);
  if (!hdc->cr || rop == DSTCOPY) return 1;
  cairo_surface_t* target = cairo_get_target(hdc->cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  // The covered device pixels (the rectangle within the clip) as a mask.
  POINT corners[2] = {{x, y}, {x + width, y + height}};
  LPtoDP(hdc, corners, 2);
  const int ul = std::min(corners[0].x, corners[1].x), ur = std::max(corners[0].x, corners[1].x);
  const int ut = std::min(corners[0].y, corners[1].y), ub = std::max(corners[0].y, corners[1].y);
  if (ul >= ur || ut >= ub) return 1;
  // Device units to the surface's pixels.
  const double scale = gdi::surfacePixelScale(target);
  auto pixel0 = [scale](int v) { return scale == 1 ? v : static_cast<int>(std::lround(v * scale)); };
  const int l = pixel0(ul), r = pixel0(ur), t = pixel0(ut), b = pixel0(ub);
  // The target's pixels the rectangle covers.
  const int ml = std::max(l, 0), mr = std::min(r, w), mt = std::max(t, 0), mb = std::min(b, h);
  if (ml >= mr || mt >= mb) return 1;
  // Without a clip (or in a clip that holds it whole) the rectangle, on whole pixels, covers all
  // of its pixels: no mask. With one, a
  // mask of those pixels alone (a mask of the whole target for each of many small calls, the
  // bands of a selection's trackers, would cost its size each time).
  const bool clipped = (hdc->clip.region || !hdc->clip.paths.empty()) &&
                       !gdi::clipHoldsRectangle(hdc, ul, ut, ur - ul, ub - ut);
  cairo_surface_t* mask = nullptr;
  if (clipped) {
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mr - ml, mb - mt);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_set_device_scale(mask, sx, sy);
    double ox = 0, oy = 0;
    cairo_surface_get_device_offset(target, &ox, &oy);
    cairo_surface_set_device_offset(mask, ox - ml, oy - mt);
  }
  if (mask) {
    cairo_t* mc = cairo_create(mask);
    gdi::applyClip(hdc, mc);
    cairo_rectangle(mc, ul, ut, ur - ul, ub - ut);
    cairo_set_source_rgb(mc, 1, 1, 1);
    cairo_fill(mc);
    cairo_destroy(mc);
    cairo_surface_flush(mask);
  }
  cairo_surface_flush(target);
  // COLORREF 0x00BBGGRR -> pixel 0x00RRGGBB.
  auto pixel = [](COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  const uint32_t fore = pixel(hdc->textColor), back = pixel(hdc->bkColor);
  auto patternAt = [&](int px, int py) -> uint32_t {
    if (brush->lb.lbStyle == BS_SOLID) return pixel(brush->lb.lbColor);
    if (scale != 1) px = static_cast<int>(std::floor(px / scale)), py = static_cast<int>(std::floor(py / scale));
    const int pw = brush->patternWidth, ph = brush->patternHeight;
    const uint32_t v = brush->pattern[static_cast<size_t>(((py % ph) + ph) % ph) * pw + ((px % pw) + pw) % pw];
    return brush->monochrome ? (v ? back : fore) : v;
  };
  unsigned char* data = cairo_image_surface_get_data(target);
  const unsigned char* m = mask ? cairo_image_surface_get_data(mask) : nullptr;
  const int ts = cairo_image_surface_get_stride(target), ms = mask ? cairo_image_surface_get_stride(mask) : 0;
  for (int row = mt; row < mb; ++row) {
    auto* px = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * ts);
    if (!m && (rop == WHITENESS || rop == BLACKNESS)) {
      const int from = ml, to = mr;
      // Opaque white is every byte set.
      if (rop == WHITENESS && to > from) std::memset(px + from, 0xFF, static_cast<size_t>(to - from) * 4);
      else std::fill(px + from, px + to, 0xFF000000u);
      continue;
    }
    for (int col = ml; col < mr; ++col) {
      if (m && m[static_cast<ptrdiff_t>(row - mt) * ms + (col - ml)] < 128) continue;
      const uint32_t d = px[col] & 0xFFFFFF;
      uint32_t out = d;
      switch (rop) {
        case PATCOPY: out = patternAt(col, row); break;
        case PATINVERT: out = patternAt(col, row) ^ d; break;
        case PATAND: out = patternAt(col, row) & d; break;
        case PATOR: out = patternAt(col, row) | d; break;
        case DSTINVERT: out = ~d & 0xFFFFFF; break;
        case BLACKNESS: out = 0; break;
        case WHITENESS: out = 0xFFFFFF; break;
        default: break;
      }
      px[col] = 0xFF000000u | out;
    }
  }
  cairo_surface_mark_dirty(target);
  if (mask) cairo_surface_destroy(mask);
  return 1;
}

int GetPenInfo(HGDIOBJ pen, int size, void* out) {
  const gdi::Pen* p = gdi::penOf(pen);
  if (!p) return 0;
  const int need = p->extended ? static_cast<int>(sizeof(EXTLOGPEN)) : static_cast<int>(sizeof(LOGPEN));
  if (!out) return need;
  if (size < need) return 0;
  if (p->extended) std::memcpy(out, &p->elp, sizeof(EXTLOGPEN));
  else std::memcpy(out, &p->lp, sizeof(LOGPEN));
  return need;
}

int GetBrushInfo(HGDIOBJ brush, LOGBRUSH* out) {
  const gdi::Brush* b = gdi::brushOf(brush);
  if (!b || !out) return 0;
  *out = b->lb;
  return static_cast<int>(sizeof(LOGBRUSH));
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return 0;
  // Filled again for each rectangle (no allocations); nothing below draws another.
  thread_local std::vector<POINT> pts;
  thread_local std::vector<BYTE> types;
  gdi::rectanglePath(left, top, right, bottom, pts, types);
  if (hdc->pathState != DeviceContext::PathState::Open) gdi::emfValues(hdc, EMR_RECTANGLE, {left, top, right, bottom});
  gdi::emfBounds(hdc, pts.data(), pts.size());
  return gdi::shape(hdc, pts, types, true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return 0;
  if (hdc->pathState != DeviceContext::PathState::Open) gdi::emfValues(hdc, EMR_ELLIPSE, {left, top, right, bottom});
  {
    const POINT box[2] = {{left, top}, {right, bottom}};
    gdi::emfBounds(hdc, box, 2);
  }
  // Four Bézier arcs from the right, counter-clockwise as on screen.
  // In doubles: the box may span the whole coordinate range.
  const double cx = (double(left) + right) / 2.0, cy = (double(top) + bottom) / 2.0;
  const double rx = (double(right) - left) / 2.0, ry = (double(bottom) - top) / 2.0;
  const double k = 0.5522847498;
  auto coord = [](double v) { return static_cast<LONG>(std::lround(std::clamp(v, -2147483648.0, 2147483647.0))); };
  auto P = [&](double x, double y) { return POINT{coord(x), coord(y)}; };
  std::vector<POINT> pts = {
      P(cx + rx, cy),          P(cx + rx, cy - k * ry), P(cx + k * rx, cy - ry), P(cx, cy - ry),
      P(cx - k * rx, cy - ry), P(cx - rx, cy - k * ry), P(cx - rx, cy),          P(cx - rx, cy + k * ry),
      P(cx - k * rx, cy + ry), P(cx, cy + ry),          P(cx + k * rx, cy + ry), P(cx + rx, cy + k * ry),
      P(cx + rx, cy)};
  std::vector<BYTE> types(13, PT_BEZIERTO);
  types[0] = PT_MOVETO;
  types[12] |= PT_CLOSEFIGURE;
  return gdi::shape(hdc, pts, types, true);
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!hdc || count < 2 || !points) return 0;
  std::vector<POINT> pts(points, points + count);
  std::vector<BYTE> types(count, PT_LINETO);
  types[0] = PT_MOVETO;
  if (hdc->pathState != DeviceContext::PathState::Open) gdi::emfPoly(hdc, EMR_POLYLINE, points, size_t(count));
  return gdi::shape(hdc, pts, types, false);
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!hdc || count < 2 || !points) return 0;
  std::vector<POINT> pts(points, points + count);
  std::vector<BYTE> types(count, PT_LINETO);
  types[0] = PT_MOVETO;
  types.back() |= PT_CLOSEFIGURE;
  if (hdc->pathState != DeviceContext::PathState::Open) gdi::emfPoly(hdc, EMR_POLYGON, points, size_t(count));
  return gdi::shape(hdc, pts, types, true);
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  if (!hdc || !points || count < 4 || (count - 1) % 3 != 0) return 0;
  std::vector<POINT> pts(points, points + count);
  std::vector<BYTE> types(count, PT_BEZIERTO);
  types[0] = PT_MOVETO;
  if (hdc->pathState != DeviceContext::PathState::Open) gdi::emfPoly(hdc, EMR_POLYBEZIER, points, count);
  return gdi::shape(hdc, pts, types, false);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!hdc || !rect) return 0;
  HGDIOBJ b = reinterpret_cast<HGDIOBJ>(brush);
  if (!gdi::brushOf(b)) return 0;
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  gdi::rectanglePath(rect->left, rect->top, rect->right, rect->bottom, pts, types);
  HGDIOBJ old = hdc->brush;
  hdc->brush = b;
  // Recorded as the brush copied over the rectangle.
  gdi::emfSelect(hdc, b);
  gdi::emfPatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
  gdi::emfSelect(hdc, old);
  gdi::paint(hdc, pts, types, true, false);
  hdc->brush = old;
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return 0;
  if (!hdc->cr) return 1;
  cairo_t* cr = hdc->cr;
  const cairo_matrix_t l2d = gdi::logicalToDevice(hdc);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  gdi::applyClip(hdc, cr);
  cairo_set_matrix(cr, &l2d);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(cr, rect->left, rect->top, double(rect->right) - rect->left, double(rect->bottom) - rect->top);
  // White under DIFFERENCE turns each colour into its inverse.
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  cairo_restore(cr);
  return 1;
}

namespace {
// A scratch context over an unbounded surface, so only the clip and the surface's bounds
// limit the extents; kept for the next call while the clip and the bounds stay the same (a
// page's text asks once a glyph, a shading once a band). The clip's parts are never changed in
// place, only replaced, and the copies kept here hold them, so the same pointers mean the same
// clip.
cairo_t* clipScratch(HDC hdc) {
  struct Scratch {
    std::shared_ptr<cairo_region_t> region;
    gdi::ClipPaths paths;
    int width = -1, height = -1;  // the image surface's; -1 for other surfaces
    cairo_surface_t* rec = nullptr;
    cairo_t* cr = nullptr;
    ~Scratch() { release(); }
    void release() {
      if (cr) cairo_destroy(cr);
      if (rec) cairo_surface_destroy(rec);
      cr = nullptr, rec = nullptr;
    }
  };
  thread_local Scratch scratch;
  int width = -1, height = -1;
  if (cairo_surface_t* s = gdi::contextSurface(hdc); s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE)
    gdi::surfaceUnits(s, &width, &height);
  if (!scratch.cr || scratch.region != hdc->clip.region || scratch.paths != hdc->clip.paths ||
      scratch.width != width || scratch.height != height) {
    scratch.release();
    scratch.rec = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    scratch.cr = cairo_create(scratch.rec);
    gdi::applyClip(hdc, scratch.cr);
    if (width >= 0) {
      cairo_rectangle(scratch.cr, 0, 0, width, height);
      cairo_clip(scratch.cr);
    }
    scratch.region = hdc->clip.region, scratch.paths = hdc->clip.paths;
    scratch.width = width, scratch.height = height;
  }
  return scratch.cr;
}
}  // namespace

BOOL RectVisible(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return 0;
  // Device bounds of the rectangle, whatever the transform.
  double xs[4] = {double(rect->left), double(rect->right), double(rect->right), double(rect->left)};
  double ys[4] = {double(rect->top), double(rect->top), double(rect->bottom), double(rect->bottom)};
  const cairo_matrix_t l2d = gdi::logicalToDevice(hdc);
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&l2d, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
  }
  return gdi::deviceBoxVisible(hdc, x0, y0, x1, y1);
}

BOOL gdi::deviceBoxVisible(HDC hdc, double x0, double y0, double x1, double y1) {
  if (!hdc) return 0;
  if (!(x1 > x0) || !(y1 > y0)) return 0;
  // Inside the bitmap and wholly inside a plain clip: visible without asking the renderer.
  if (cairo_surface_t* s = gdi::contextSurface(hdc); s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE) {
    int units = 0, unitsHigh = 0;
    gdi::surfaceUnits(s, &units, &unitsHigh);
    if (x0 >= 0 && y0 >= 0 && x1 <= units && y1 <= unitsHigh && gdi::clipHoldsBox(hdc, x0, y0, x1, y1)) return 1;
    // A clip of rectangles: met or missed by plain arithmetic (a line of text running past its
    // box's clip, say), the renderer asked only when it is too near to tell.
    if (const int met = gdi::clipMeetsBox(hdc, x0, y0, x1, y1, units, unitsHigh); met >= 0) return met;
  }
  cairo_t* cr = clipScratch(hdc);
  cairo_save(cr);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_clip(cr);
  double cx0, cy0, cx1, cy1;
  cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
  cairo_restore(cr);
  return cx1 > cx0 && cy1 > cy0 ? 1 : 0;
}

namespace {
BOOL usePath(HDC hdc, bool fill, bool stroke, bool smooth = false) {
  if (!hdc || hdc->pathState != DeviceContext::PathState::Closed) return 0;
  if (gdi::emfActive(hdc)) {
    gdi::EmfRecord r(fill && stroke ? EMR_STROKEANDFILLPATH : fill ? EMR_FILLPATH : EMR_STROKEPATH);
    r.rect(RECT{0, 0, -1, -1});
    gdi::emfAppend(hdc, r);
    gdi::emfBounds(hdc, hdc->pathPoints.data(), hdc->pathPoints.size());
  }
  gdi::paint(hdc, hdc->pathPoints, hdc->pathTypes, fill, stroke, smooth);
  gdi::endPath(hdc);
  return 1;
}
}  // namespace

BOOL FillPath(HDC hdc) { return usePath(hdc, true, false); }
BOOL StrokePath(HDC hdc) { return usePath(hdc, false, true); }
BOOL StrokeAndFillPath(HDC hdc) { return usePath(hdc, true, true); }
BOOL gdi::fillPathSmoothed(HDC hdc) { return usePath(hdc, true, false, true); }

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 0) return nullptr;
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (count < 3) return rgn;
  cairo_region_t* rects = const_cast<cairo_region_t*>(gdi::regionRectangles(rgn));
  // In double: the coordinates may span more than an int holds.
  std::vector<gdi::FigureEdge> edges;
  edges.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const POINT& a = points[i];
    const POINT& b = points[(i + 1) % count];
    edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y)});
  }
  gdi::addEdgesRegion(rects, edges, fillMode);
  return rgn;
}

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  if (!hdc) return RGN_ERROR;
  const cairo_region_t* src = gdi::regionRectangles(rgn);
  if (mode == RGN_COPY) {
    hdc->clip = gdi::Clip{};
    if (!rgn) return SIMPLEREGION;
    if (!src) return RGN_ERROR;
    hdc->clip.region = gdi::shareRegion(cairo_region_copy(src));
  } else {
    if (!src) return RGN_ERROR;
    cairo_region_t* cur = nullptr;
    if (hdc->clip.region) {
      cur = cairo_region_copy(hdc->clip.region.get());
    } else {
      cairo_rectangle_int_t all{0, 0, 0, 0};
      gdi::surfaceUnits(gdi::contextSurface(hdc), &all.width, &all.height);
      cur = cairo_region_create_rectangle(&all);
    }
    switch (mode) {
      case RGN_AND: cairo_region_intersect(cur, src); break;
      case RGN_OR: cairo_region_union(cur, src); break;
      case RGN_XOR: cairo_region_xor(cur, src); break;
      case RGN_DIFF: cairo_region_subtract(cur, src); break;
      default: cairo_region_destroy(cur); return RGN_ERROR;
    }
    hdc->clip.region = gdi::shareRegion(cur);
  }
  const int n = cairo_region_num_rectangles(hdc->clip.region.get());
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

BOOL SelectClipPath(HDC hdc, int mode) {
  if (!hdc || hdc->pathState != DeviceContext::PathState::Closed) return 0;
  if (mode != RGN_AND && mode != RGN_COPY && mode != RGN_DIFF) return 0;
  gdi::emfValues(hdc, EMR_SELECTCLIPPATH, {mode});
  if (mode == RGN_DIFF) {
    // (clip region minus path) within the clip paths is the clip minus the path.
    cairo_region_t* cut = gdi::pathRegion(hdc, hdc->pathPoints, hdc->pathTypes, hdc->polyFillMode);
    cairo_region_t* cur = nullptr;
    if (hdc->clip.region) {
      cur = cairo_region_copy(hdc->clip.region.get());
    } else {
      cairo_surface_t* s = gdi::contextSurface(hdc);
      const bool image = s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE;
      // Without an image surface: a rectangle wider than any page.
      cairo_rectangle_int_t all{-(1 << 24), -(1 << 24), 1 << 25, 1 << 25};
      if (image) all.x = all.y = 0, gdi::surfaceUnits(s, &all.width, &all.height);
      cur = cairo_region_create_rectangle(&all);
    }
    cairo_region_subtract(cur, cut);
    cairo_region_destroy(cut);
    hdc->clip.region = gdi::shareRegion(cur);
    gdi::endPath(hdc);
    return 1;
  }
  auto path = gdi::devicePath(hdc, hdc->pathPoints, hdc->pathTypes);
  if (mode == RGN_COPY) hdc->clip = gdi::Clip{};
  hdc->clip.paths.push_back(std::move(path));
  gdi::endPath(hdc);
  return 1;
}

namespace gdi {
void ClipPaths::push_back(Item path) {
  auto items = std::make_shared<Items>();
  if (m_items) *items = *m_items;
  double pl, pt, pr, pb;
  if (!pathRectangle(*path, pl, pt, pr, pb)) items->rectangles = false;
  else
    items->l = std::max(items->l, pl), items->t = std::max(items->t, pt), items->r = std::min(items->r, pr),
    items->b = std::min(items->b, pb);
  items->list.push_back(std::move(path));
  m_items = std::move(items);
}
}  // namespace gdi

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  if (!hdc) return RGN_ERROR;
  std::shared_ptr<gdi::ClipPath> path = gdi::axisRectanglePath(hdc, left, top, right, bottom);
  if (!path) {
    // Filled again for each rectangle (no allocations).
    thread_local std::vector<POINT> pts;
    thread_local std::vector<BYTE> types;
    gdi::rectanglePath(left, top, right, bottom, pts, types);
    path = gdi::devicePath(hdc, pts, types);
  }
  path->evenOdd = false;
  hdc->clip.paths.push_back(std::move(path));
  gdi::emfValues(hdc, EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
  return COMPLEXREGION;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  if (!hdc) return 0;
  POINT p{x, y};
  LPtoDP(hdc, &p, 1);
  cairo_t* cr = gdi::scratch();
  gdi::applyClip(hdc, cr);
  BOOL in = cairo_in_clip(cr, p.x + 0.5, p.y + 0.5) ? 1 : 0;
  cairo_destroy(cr);
  return in;
}

int SetROP2(HDC hdc, int mode) {
  if (!hdc || mode < 1 || mode > 16) return 0;
  const int old = hdc->rop2;
  hdc->rop2 = mode;
  gdi::emfValues(hdc, EMR_SETROP2, {mode});
  return old;
}

int GetROP2(HDC hdc) { return hdc ? hdc->rop2 : 0; }

BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                BLENDFUNCTION blend) {
  if (!dest || !src || blend.BlendOp != AC_SRC_OVER || width <= 0 || height <= 0 || swidth <= 0 || sheight <= 0)
    return 0;
  cairo_surface_t* s = gdi::contextSurface(src);
  if (!s) return 0;
  if (dest->emf) {
    // Recorded as the source's pixels with the blend (the alpha byte counts only when the
    // blend takes it).
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return 0;
    cairo_surface_flush(s);
    POINT sp[2] = {{sx, sy}, {sx + swidth, sy + sheight}};
    LPtoDP(src, sp, 2);
    const int iw = cairo_image_surface_get_width(s), ih = cairo_image_surface_get_height(s);
    const int x0 = std::clamp<int>(std::min(sp[0].x, sp[1].x), 0, iw), x1 = std::clamp<int>(std::max(sp[0].x, sp[1].x), 0, iw);
    const int y0 = std::clamp<int>(std::min(sp[0].y, sp[1].y), 0, ih), y1 = std::clamp<int>(std::max(sp[0].y, sp[1].y), 0, ih);
    if (x1 <= x0 || y1 <= y0) return 0;
    const int w = x1 - x0, h = y1 - y0, stride = cairo_image_surface_get_stride(s);
    std::vector<uint8_t> bits(size_t(w) * size_t(h) * 4);
    const unsigned char* in = cairo_image_surface_get_data(s);
    for (int row = 0; row < h; ++row)
      std::memcpy(&bits[size_t(row) * size_t(w) * 4], in + size_t(y0 + row) * size_t(stride) + size_t(x0) * 4,
                  size_t(w) * 4);
    const uint32_t packed = uint32_t(blend.BlendOp) | uint32_t(blend.BlendFlags) << 8 |
                            uint32_t(blend.SourceConstantAlpha) << 16 | uint32_t(blend.AlphaFormat) << 24;
    gdi::emfAlphaBlend(dest, RECT{x, y, x + width, y + height}, packed, w, h, bits);
    return 1;
  }
  if (!dest->cr) return 1;
  cairo_surface_flush(s);
  // Without per-pixel alpha the source is opaque.
  cairo_surface_t* view =
      blend.AlphaFormat & AC_SRC_ALPHA
          ? cairo_surface_reference(s)
          : cairo_image_surface_create_for_data(cairo_image_surface_get_data(s), CAIRO_FORMAT_RGB24,
                                                cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
                                                cairo_image_surface_get_stride(s));
  POINT sp[2] = {{sx, sy}, {sx + swidth, sy + sheight}};
  LPtoDP(src, sp, 2);
  const double sw = sp[1].x - sp[0].x, sh = sp[1].y - sp[0].y;
  if (sw == 0 || sh == 0) {
    cairo_surface_destroy(view);
    return 0;
  }
  cairo_t* cr = dest->cr;
  const cairo_matrix_t l2d = gdi::logicalToDevice(dest);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  gdi::applyClip(dest, cr);
  cairo_set_matrix(cr, &l2d);
  // Whole device pixels, as every block transfer: pieces of one bitmap meet without a seam.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, width / sw, height / sh);
  cairo_translate(cr, -sp[0].x, -sp[0].y);
  cairo_set_source_surface(cr, view, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
  cairo_restore(cr);
  cairo_surface_destroy(view);
  return 1;
}

namespace {

// The image of premultiplied ARGB a translucent fill may set the pixels of itself: the context's
// own surface, no group, offset or scale, drawn on by the plain operator. Null for others.
cairo_surface_t* plainImageTarget(DeviceContext* dc) {
  cairo_t* cr = dc->cr;
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
    return nullptr;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return nullptr;
  return target;
}

// Whether the renderer's own clip (set outside the context's) holds the device pixels
// [l, r) x [t, b) whole.
bool rendererClipHolds(cairo_t* cr, long long l, long long t, long long r, long long b) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &m);
  const bool open = clips->status == CAIRO_STATUS_SUCCESS && clips->num_rectangles == 1 &&
                    clips->rectangles[0].x <= l && clips->rectangles[0].y <= t &&
                    clips->rectangles[0].x + clips->rectangles[0].width >= r &&
                    clips->rectangles[0].y + clips->rectangles[0].height >= b;
  cairo_rectangle_list_destroy(clips);
  return open;
}

// The colour times alpha over a premultiplied pixel times the rest, each product rounded as the
// compositor rounds it (a bias of 0x80), summed channel by channel.
struct AlphaOver {
  AlphaOver(uint32_t rgb, unsigned alpha)
      : even(gdi::mulChannelPair(rgb, alpha, 0x80)),
        odd(gdi::mulChannelPair(rgb >> 8 & 0xFF, alpha, 0x80) | alpha << 16),
        rest(255 - alpha) {}
  uint32_t operator()(uint32_t d) const {
    return gdi::addChannelPair(even, gdi::mulChannelPair(d, rest, 0x80)) |
           gdi::addChannelPair(odd, gdi::mulChannelPair(d >> 8, rest, 0x80)) << 8;
  }
  uint32_t even, odd, rest;
};

// The first pixel whose centre is at or past v, a coordinate on the renderer's 1/256 grid: a
// pixel is covered where its centre is at or past an edge on the near side and before one on
// the far side.
long long pixelFrom(double v) { return static_cast<long long>(std::floor((std::llround(v * 256) + 127) / 256.0)); }

// The pixels [l, r) x [t, b) whose centres lie in the axis-aligned device box of a clip path.
void boxPixels(const gdi::ClipPath& box, long long& l, long long& t, long long& r, long long& b) {
  const double x0 = std::min(box.xy[0], box.xy[2]), x1 = std::max(box.xy[0], box.xy[2]);
  const double y0 = std::min(box.xy[1], box.xy[5]), y1 = std::max(box.xy[1], box.xy[5]);
  l = pixelFrom(x0), r = pixelFrom(x1), t = pixelFrom(y0), b = pixelFrom(y1);
}

// The translucent fill of an axis-aligned device box on an image of premultiplied ARGB, without
// the renderer, where nothing but the box decides which pixels it covers: the pixels whose centres
// lie in the box (as the renderer takes a box without smoothing), the clip holding all of them
// whole. Each pixel as the compositor makes it: the colour at the alpha over what is there, every
// product rounded as it rounds them. False where that cannot be told; the caller draws then.
bool blendWithinClip(DeviceContext* dc, const gdi::ClipPath& box, uint32_t rgb, unsigned alpha) {
  cairo_surface_t* target = plainImageTarget(dc);
  if (!target || box.xy.size() < 6) return false;
  long long l, t, r, b;
  boxPixels(box, l, t, r, b);
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  l = std::max<long long>(l, 0), r = std::min<long long>(r, w);
  t = std::max<long long>(t, 0), b = std::min<long long>(b, h);
  if (l >= r || t >= b) return true;
  if (!gdi::clipHoldsDeviceBox(dc, double(l), double(t), double(r), double(b))) return false;
  if (!rendererClipHolds(dc->cr, l, t, r, b)) return false;
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  if (!data) return false;
  const int stride = cairo_image_surface_get_stride(target);
  const AlphaOver over(rgb, alpha);
  for (long long y = t; y < b; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (long long x = l; x < r; ++x) row[x] = over(row[x]);
  }
  cairo_surface_mark_dirty_rectangle(target, int(l), int(t), int(r - l), int(b - t));
  return true;
}

// A colour as one opaque pixel repeated: the source of translucent fills.
struct OnePixel {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_pattern_t* pattern = nullptr;
  OnePixel() {
    pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  }
  ~OnePixel() {
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
  }
  OnePixel(const OnePixel&) = delete;
  OnePixel& operator=(const OnePixel&) = delete;
  void set(uint32_t rgb) {
    cairo_surface_flush(surface);
    if (unsigned char* data = cairo_image_surface_get_data(surface)) std::memcpy(data, &rgb, 4);
    cairo_surface_mark_dirty(surface);
  }
};

// The pixel kept for fills on images.
OnePixel& keptPixel() {
  thread_local OnePixel kept;
  return kept;
}

// Pixels of the largest mask blendPathWithinClip draws; larger shapes go the renderer's way.
constexpr long long kMostMaskPixels = 1 << 22;

// The translucent fill of the box within the context's last clip path (the shape a caller made
// the clip to fill it), where the renderer would cut that path to the box alone: the rest of the
// clip and the image hold the box's pixels whole. The path's coverage is the renderer's own,
// drawn on a mask of its own under the same box, the same smoothing and fill rule; each pixel
// is blended as the renderer blends a coverage under a constant alpha. False where that cannot be
// told; the caller draws then.
bool blendPathWithinClip(DeviceContext* dc, const gdi::ClipPath& box, uint32_t rgb, unsigned alpha) {
  cairo_surface_t* target = plainImageTarget(dc);
  if (!target || box.xy.size() < 6 || dc->clip.paths.empty()) return false;
  const gdi::ClipPath& path = *dc->clip.paths.back();
  if (path.xy.empty() || path.figureSizes.empty()) return false;
  long long bl, bt, br, bb;
  boxPixels(box, bl, bt, br, bb);
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  if (bl < 0 || bt < 0 || br > w || bb > h || bl >= br || bt >= bb) return false;
  if (!gdi::clipHoldsDeviceBox(dc, double(bl), double(bt), double(br), double(bb), &path)) return false;
  if (!rendererClipHolds(dc->cr, bl, bt, br, bb)) return false;
  // The mask: the box's pixels that the path's points reach, and two more all round.
  double x0 = path.xy[0], x1 = x0, y0 = path.xy[1], y1 = y0;
  for (size_t i = 0; i + 1 < path.xy.size(); i += 2) {
    x0 = std::min(x0, path.xy[i]), x1 = std::max(x1, path.xy[i]);
    y0 = std::min(y0, path.xy[i + 1]), y1 = std::max(y1, path.xy[i + 1]);
  }
  if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1))) return false;
  const long long l = std::max(bl, static_cast<long long>(std::clamp(std::floor(x0), -1e9, 1e9)) - 2);
  const long long t = std::max(bt, static_cast<long long>(std::clamp(std::floor(y0), -1e9, 1e9)) - 2);
  const long long r = std::min(br, static_cast<long long>(std::clamp(std::ceil(x1), -1e9, 1e9)) + 2);
  const long long b = std::min(bb, static_cast<long long>(std::clamp(std::ceil(y1), -1e9, 1e9)) + 2);
  if (l >= r || t >= b) return true;  // the path misses the box
  if ((r - l) * (b - t) > kMostMaskPixels) return false;
  // A mask kept for the next fill, zero outside a fill being made.
  struct Mask {
    cairo_surface_t* surface = nullptr;
    ~Mask() {
      if (surface) cairo_surface_destroy(surface);
    }
    cairo_surface_t* atLeast(int mw, int mh) {
      if (surface && cairo_image_surface_get_width(surface) >= mw && cairo_image_surface_get_height(surface) >= mh)
        return surface;
      if (surface) {
        // Grown to hold the last one too, within the bound.
        const int w = std::max(mw, cairo_image_surface_get_width(surface));
        const int h = std::max(mh, cairo_image_surface_get_height(surface));
        if (static_cast<long long>(w) * h <= kMostMaskPixels) mw = w, mh = h;
        cairo_surface_destroy(surface);
      }
      surface = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
      if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
      }
      return surface;
    }
  };
  thread_local Mask kept;
  const int mw = int(r - l), mh = int(b - t);
  cairo_surface_t* mask = kept.atLeast(mw, mh);
  if (!mask) return false;
  cairo_t* mc = cairo_create(mask);
  // Moved by whole pixels, the path and the box stay on the renderer's grid.
  cairo_translate(mc, -double(l), -double(t));
  cairo_rectangle(mc, double(bl), double(bt), double(br - bl), double(bb - bt));
  cairo_clip(mc);
  cairo_set_antialias(mc, cairo_get_antialias(dc->cr));
  cairo_set_fill_rule(mc, path.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  gdi::appendClipPath(mc, path);
  // Each pixel's coverage times the alpha, as the renderer's span compositing takes them (over
  // the mask's zero the lerp of the alpha by the coverage), then the colour through them.
  cairo_set_operator(mc, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(mc, 0, 0, 0, alpha / 255.0);
  cairo_fill(mc);
  bool drawn = cairo_status(mc) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(mc);
  unsigned char* cover = cairo_image_surface_get_data(mask);
  const int coverStride = cairo_image_surface_get_stride(mask);
  if (drawn) {
    cairo_t* cr = dc->cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, double(l), double(t), double(mw), double(mh));
    cairo_clip(cr);
    OnePixel& kept = keptPixel();
    kept.set(0xFF000000u | rgb);
    cairo_set_source(cr, kept.pattern);
    cairo_mask_surface(cr, mask, double(l), double(t));
    cairo_restore(cr);
    drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_surface_flush(mask);
  }
  for (int y = 0; y < mh; ++y) std::memset(cover + ptrdiff_t(y) * coverStride, 0, size_t(mw));
  cairo_surface_mark_dirty(mask);
  return drawn;
}

}  // namespace

BOOL gdi::alphaFillRect(HDC hdc, const RECT& rect, COLORREF colour, BYTE alpha) {
  if (!hdc || rect.right <= rect.left || rect.bottom <= rect.top) return 0;
  const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  if (hdc->emf) {
    // The one opaque pixel's blend; a span no 32-bit record holds is cut to one that does
    // (the clip recorded before bounds the fill).
    static constexpr LONG kReach = LONG(1) << 30;
    auto cut = [](LONG v) { return std::clamp(v, -kReach, kReach); };
    const RECT dest{cut(rect.left), cut(rect.top), cut(rect.right), cut(rect.bottom)};
    const uint32_t packed = uint32_t(AC_SRC_OVER) | uint32_t(alpha) << 16;
    gdi::emfAlphaBlend(hdc, dest, packed, 1, 1,
                       {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red), 0xFF});
    return 1;
  }
  if (!hdc->cr || alpha == 0) return 1;
  // Beyond the surface the rectangle only meets the clip: cut to a square far outside any
  // surface (in logical units, where the mapping can be undone), so that its device path
  // stays within the renderer's fixed point.
  double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  cairo_matrix_t d2l = gdi::logicalToDevice(hdc);
  if (cairo_matrix_invert(&d2l) == CAIRO_STATUS_SUCCESS) {
    constexpr double kFar = 1 << 20;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const double cx : {-kFar, kFar})
      for (const double cy : {-kFar, kFar}) {
        double x = cx, y = cy;
        cairo_matrix_transform_point(&d2l, &x, &y);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    l = std::max(l, x0), r = std::min(r, x1), t = std::max(t, y0), b = std::min(b, y1);
    if (!(r > l) || !(b > t)) return 1;
  }
  auto whole = [](double v) { return static_cast<int>(std::clamp(v, double(INT32_MIN), double(INT32_MAX))); };
  const int il = whole(std::floor(l)), it = whole(std::floor(t)), ir = whole(std::ceil(r)), ib = whole(std::ceil(b));
  // The rectangle in device units as a clip path has it.
  std::shared_ptr<gdi::ClipPath> box = gdi::axisRectanglePath(hdc, il, it, ir, ib);
  if (box && (blendWithinClip(hdc, *box, red << 16 | green << 8 | blue, alpha) ||
              blendPathWithinClip(hdc, *box, red << 16 | green << 8 | blue, alpha)))
    return 1;
  if (!box) {
    std::vector<POINT> pts;
    std::vector<BYTE> types;
    gdi::rectanglePath(il, it, ir, ib, pts, types);
    box = gdi::devicePath(hdc, pts, types);
  }
  cairo_t* cr = hdc->cr;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  gdi::applyClip(hdc, cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  gdi::appendClipPath(cr, *box);
  if (box->figureSizes.empty()) cairo_rectangle(cr, 0, 0, 0, 0);
  cairo_clip(cr);
  // The colour as one opaque pixel repeated, under the constant alpha: the clip's coverage
  // and the alpha meet as they did for a stretched bitmap, so the edges come out alike. One
  // pixel is kept for drawing on images; other surfaces may hold on to theirs.
  const uint32_t rgb = 0xFF000000u | red << 16 | green << 8 | blue;
  if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
    OnePixel& kept = keptPixel();
    kept.set(rgb);
    cairo_set_source(cr, kept.pattern);
    cairo_paint_with_alpha(cr, alpha / 255.0);
    cairo_set_source_rgb(cr, 0, 0, 0);  // the kept pixel is not left as the source
  } else {
    OnePixel own;
    own.set(rgb);
    cairo_set_source(cr, own.pattern);
    cairo_paint_with_alpha(cr, alpha / 255.0);
  }
  cairo_restore(cr);
  return 1;
}

BOOL SetMiterLimit(HDC hdc, float limit, float* old) {
  if (!hdc || !(limit >= 1)) return 0;
  if (old) *old = hdc->miterLimit;
  hdc->miterLimit = limit;
  return 1;
}

BOOL GetMiterLimit(HDC hdc, float* limit) {
  if (!hdc || !limit) return 0;
  *limit = hdc->miterLimit;
  return 1;
}

HRGN PathToRegion(HDC hdc) {
  if (!hdc || hdc->pathState != DeviceContext::PathState::Closed) return nullptr;
  cairo_region_t* r = gdi::pathRegion(hdc, hdc->pathPoints, hdc->pathTypes, hdc->polyFillMode);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  if (rgn) cairo_region_union(const_cast<cairo_region_t*>(gdi::regionRectangles(rgn)), r);
  cairo_region_destroy(r);
  gdi::endPath(hdc);
  return rgn;
}

int GetClipBox(HDC hdc, RECT* rect) {
  if (!hdc || !rect) return RGN_ERROR;
  double x0, y0, x1, y1;
  cairo_clip_extents(clipScratch(hdc), &x0, &y0, &x1, &y1);
  if (!(x1 > x0 && y1 > y0)) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  x0 = std::clamp(x0, -1e9, 1e9), x1 = std::clamp(x1, -1e9, 1e9);
  y0 = std::clamp(y0, -1e9, 1e9), y1 = std::clamp(y1, -1e9, 1e9);
  // All four corners: under a turned world transform two of them do not bound the box.
  const LONG l = static_cast<LONG>(std::floor(x0)), t = static_cast<LONG>(std::floor(y0));
  const LONG r = static_cast<LONG>(std::ceil(x1)), b = static_cast<LONG>(std::ceil(y1));
  POINT p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
  DPtoLP(hdc, p, 4);
  *rect = RECT{p[0].x, p[0].y, p[0].x, p[0].y};
  for (const POINT& q : p) {
    rect->left = std::min(rect->left, q.x), rect->top = std::min(rect->top, q.y);
    rect->right = std::max(rect->right, q.x), rect->bottom = std::max(rect->bottom, q.y);
  }
  return hdc->clip.region || !hdc->clip.paths.empty() ? COMPLEXREGION : SIMPLEREGION;
}
