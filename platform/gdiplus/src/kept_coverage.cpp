// Small smoothed fills drawn again: cairo rasterizes a path from its fixed-point device
// coordinates (1/256 pixel), and a path moved by whole pixels covers the same share of each
// pixel it moves to. The coverage of a path seen before is kept as an A8 mask, keyed by its
// fixed-point figures relative to the pixel its bounds start in, and laid over the target
// with the brush's colour: the bytes the fill itself gives (glyphs repeat on every page at
// the few fractions of a pixel their origins are put on).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_kept.h"
#include "gp_objects.h"

namespace gdiplus {
namespace {

// Paths larger than this (device pixels a side, points) are filled as usual.
constexpr int32_t kMaxSide = 256;
constexpr size_t kMaxPoints = 4096;
// All masks together, in bytes, and the paths seen once, before the store starts again.
constexpr size_t kMaxBytes = size_t(32) << 20;
constexpr size_t kMaxSeen = size_t(1) << 16;
// Masks of at most this many pixels are made the first time their path is filled.
constexpr int64_t kMaxFirstArea = 64 * 64;
// Coordinates beyond this (pixels) are left to cairo, whose fixed point wraps further out.
constexpr double kMaxCoordinate = 1 << 20;

enum Op : uint8_t { kMove, kLineTo, kCurveTo, kClosePath };

struct Key {
  std::vector<int32_t> xy;  // relative to the first pixel of the bounds, 1/256 pixel
  std::vector<uint8_t> ops;
  bool evenOdd = false;
  size_t hash = 0;
  bool operator==(const Key& o) const {
    return hash == o.hash && evenOdd == o.evenOdd && ops == o.ops && xy == o.xy;
  }
};

struct KeyHash {
  size_t operator()(const Key& k) const { return k.hash; }
};

// A mask's A8 pixels alone: a kept cairo surface would cost more than its pixels.
struct Mask {
  std::unique_ptr<unsigned char[]> pixels;
  int32_t width = 0, height = 0, stride = 0;
};

struct Store {
  std::unordered_map<Key, Mask, KeyHash> masks;
  std::unordered_set<size_t> seen;
  size_t bytes = 0;
  Key key;  // filled again for each path
  void clear() {
    masks.clear();
    seen.clear();
    bytes = 0;
  }
};

Store& store() {
  thread_local Store s;
  return s;
}

// Rounded to the nearest 1/256, ties to even: added to 1.5 * 2^44, the double's last bit is
// worth 1/256 and its low 32 bits hold the fixed-point value.
int32_t toFixed(double v) {
  const double t = v + 26388279066624.0;
  uint64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return int32_t(uint32_t(bits));
}

// The path's points in cairo's fixed-point device coordinates: the same matrix arithmetic as
// cairo's own (cairo_matrix_transform_point: (xx x + xy y) + x0, in that order), rounded to the
// nearest 1/256 with ties to even as cairo rounds them.
struct FixedSink {
  const cairo_matrix_t& m;
  std::vector<int32_t>& xy;
  std::vector<uint8_t>& ops;
  bool ok = true;
  void point(double x, double y) {
    const double dx = (m.xx * x + m.xy * y) + m.x0, dy = (m.yx * x + m.yy * y) + m.y0;
    if (!(std::fabs(dx) < kMaxCoordinate) || !(std::fabs(dy) < kMaxCoordinate)) {
      ok = false;
      return;
    }
    xy.push_back(toFixed(dx));
    xy.push_back(toFixed(dy));
  }
  void moveTo(double x, double y) { ops.push_back(kMove), point(x, y); }
  void lineTo(double x, double y) { ops.push_back(kLineTo), point(x, y); }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    ops.push_back(kCurveTo), point(x1, y1), point(x2, y2), point(x3, y3);
  }
  void closePath() { ops.push_back(kClosePath); }
};

int32_t floorPixel(int32_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

// The relative figures on cr, the mask's corner at (1, 1) pixel inside it.
void appendRelative(cairo_t* cr, const Key& k) {
  size_t p = 0;
  auto at = [&](size_t i) { return double(k.xy[i]) / 256 + 1; };
  for (uint8_t op : k.ops) {
    switch (op) {
      case kMove: cairo_move_to(cr, at(p), at(p + 1)), p += 2; break;
      case kLineTo: cairo_line_to(cr, at(p), at(p + 1)), p += 2; break;
      case kCurveTo:
        cairo_curve_to(cr, at(p), at(p + 1), at(p + 2), at(p + 3), at(p + 4), at(p + 5));
        p += 6;
        break;
      default: cairo_close_path(cr); break;
    }
  }
}

}  // namespace

bool fillKeptCoverage(const GpGraphics& g, const GpPath& path, const GpBrush& brush, const cairo_matrix_t& m) {
  // What GpGraphics::begin would set up: a fresh context (operator over, tolerance 0.1), the
  // matrix to device pixels, smoothing; a clip of its own would need a group.
  if (!g.clip.ops.empty() || !g.smooth() || path.points.size() > kMaxPoints) return false;
  if (brush.kind != GpBrush::Kind::Solid || (brush.color >> 24) != 0xFF) return false;
  cairo_surface_t* target = gdi::contextSurface(g.hdc);
  if (!target || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;

  Store& s = store();
  Key& k = s.key;
  k.xy.clear();
  k.ops.clear();
  FixedSink sink{m, k.xy, k.ops};
  path.walk(sink);
  if (!sink.ok || k.xy.empty()) return false;
  int32_t x0 = k.xy[0], y0 = k.xy[1], x1 = x0, y1 = y0;
  for (size_t i = 0; i < k.xy.size(); i += 2) {
    x0 = std::min(x0, k.xy[i]), x1 = std::max(x1, k.xy[i]);
    y0 = std::min(y0, k.xy[i + 1]), y1 = std::max(y1, k.xy[i + 1]);
  }
  // The pixels the path may touch, one more all round: the mask's extent.
  const int32_t px = floorPixel(x0), py = floorPixel(y0);
  const int32_t w = floorPixel(x1) - px + 3, h = floorPixel(y1) - py + 3;
  if (w > kMaxSide || h > kMaxSide) return false;
  for (size_t i = 0; i < k.xy.size(); i += 2) k.xy[i] -= px * 256, k.xy[i + 1] -= py * 256;
  k.evenOdd = path.fillMode != 1;
  size_t hash = k.evenOdd ? 0x51 : 0x73;
  auto mix = [&hash](size_t v) { hash ^= v + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); };
  for (int32_t v : k.xy) mix(size_t(uint32_t(v)));
  for (uint8_t op : k.ops) mix(op);
  k.hash = hash;

  // Unclipped, the mask holds all the fill would draw.
  if (px - 1 < 0 || py - 1 < 0 || px - 1 + w > cairo_image_surface_get_width(target) ||
      py - 1 + h > cairo_image_surface_get_height(target) || !gdi::clipHoldsRectangle(g.hdc, px - 1, py - 1, w, h))
    return false;
  auto found = s.masks.find(k);
  if (found == s.masks.end()) {
    // A larger path is filled as usual the first time and kept from the second; a small one
    // (a glyph, a mark) is kept at once, as its mask costs what its fill would.
    if (int64_t(w) * h > kMaxFirstArea) {
      if (s.seen.size() >= kMaxSeen) s.seen.clear();
      if (s.seen.insert(k.hash).second) return false;
    }
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    const size_t bytes = size_t(stride) * size_t(h) + 64;
    if (s.bytes + bytes > kMaxBytes) s.clear();
    Mask kept;
    kept.pixels.reset(new unsigned char[size_t(stride) * size_t(h)]());
    kept.width = w, kept.height = h, kept.stride = stride;
    cairo_surface_t* mask = cairo_image_surface_create_for_data(kept.pixels.get(), CAIRO_FORMAT_A8, w, h, stride);
    cairo_t* mc = cairo_create(mask);
    cairo_set_antialias(mc, CAIRO_ANTIALIAS_GRAY);
    cairo_set_fill_rule(mc, k.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    appendRelative(mc, k);
    cairo_set_source_rgb(mc, 1, 1, 1);
    cairo_fill(mc);
    const bool drawn = cairo_status(mc) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(mc);
    cairo_surface_flush(mask);
    const bool ok = drawn && cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(mask);
    if (!ok) return false;
    s.bytes += bytes;
    found = s.masks.emplace(k, std::move(kept)).first;
  }
  cairo_surface_flush(target);
  const Mask& mask = found->second;
  gdi::blendCoverage(mask.pixels.get(), mask.stride, mask.width, mask.height, cairo_image_surface_get_data(target),
                     cairo_image_surface_get_stride(target), px - 1, py - 1, brush.color, gdi::kFillBias);
  cairo_surface_mark_dirty_rectangle(target, px - 1, py - 1, w, h);
  return true;
}

}  // namespace gdiplus
