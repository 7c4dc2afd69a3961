// Our ink kit: a stroke store with undo and redo, drawn with cairo on the
// GDI stand-in's contexts, saved as PNG and as ink data of our own.
//
// Pen type 0 draws opaque, 1 at the pen's alpha, and 2 is the eraser: its
// stroke draws nothing and takes away the parts of the strokes it passes
// over (the whole width of each stroke along its band, five times as wide
// as a line of its width setting), cutting them
// into pieces that are strokes of their own. One eraser stroke is one undo
// step.
//
// Ink data, little-endian: "FPINK" and a version byte (1), the stroke count
// (u32), then per stroke the colour (u32 COLORREF), alpha, pen type and
// pressure flag (one byte each, then one zero byte), the width (f32) and the
// point count (u32) followed by x, y and pressure (f32 each) per point.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "inkkit/ink_kit_api.h"

#define INK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct InkPoint {
  float x, y, pressure;
};

struct InkStroke {
  uint32_t color = 0;  // COLORREF 0x00BBGGRR
  uint8_t alpha = 255;
  uint8_t penType = 0;
  uint8_t usePressure = 1;
  float width = 1;
  std::vector<InkPoint> points;
};

constexpr char kInkMagic[5] = {'F', 'P', 'I', 'N', 'K'};
constexpr uint8_t kInkVersion = 1;
constexpr uint32_t kInkMaxPoints = 1u << 22;
constexpr int32_t kInkEraser = 2;
// The eraser rubs out a band this many times as wide as a line of the same
// width setting (a width of 1 takes 5 pixels at 100 %).
constexpr float kInkEraserWidthFactor = 5;
// Undo steps kept; an eraser's step holds a copy of the strokes.
constexpr size_t kInkMaxSteps = 200;

// One step of the history: a stroke added at the end, or the strokes
// changed by an eraser (the other state is kept, and swapped in and out).
struct InkStep {
  bool erased = false;
  InkStroke added;                // a taken-back stroke, while on the redo side
  std::vector<InkStroke> other;   // an eraser's step: the strokes as they were (or are again)
};

struct InkKit {
  std::vector<InkStroke> strokes;
  uint64_t strokesVersion = 0;  // counts changes of strokes other than adding at the end
  std::vector<InkStep> done;
  std::vector<InkStep> undone;
  InkStroke current;
  std::vector<InkStroke> beforeErasing;  // the strokes as the eraser found them
  bool erasedSome = false;
  bool drawing = false;
  bool tabletPresent = false;
  bool tabletOpen = false;
  RECT area{0, 0, 0, 0};
  HDC memDc = nullptr;
  // Pen settings.
  uint8_t useMouse = 1;
  int32_t penType = 0;
  uint32_t penColor = 0;
  int32_t penAlpha = 255;
  int32_t usePressure = 1;
  int32_t penWidth = 2, penWidthMin = 1, penWidthMax = 64;
  float scale = 1;
  int32_t rotate = 0, enableDraw = 1, interpolation = 1, pressureMin = 0, pressureMax = 1023;
  int32_t selectedColor = 0, offsetX = 0, offsetY = 0, undoMax = 100, imageMode = 0, mode = 0;
} g_ink;

InkStroke newStroke() {
  InkStroke s;
  s.color = g_ink.penColor;
  s.alpha = uint8_t(std::clamp(g_ink.penAlpha, 0, 255));
  s.penType = uint8_t(std::clamp(g_ink.penType, 0, 255));
  s.usePressure = g_ink.usePressure ? 1 : 0;
  // The pen's width is at 100 %: drawn at another zoom, the stroke keeps its
  // width on the page.
  s.width = float(std::clamp(g_ink.penWidth, 1, 1000)) * (g_ink.scale > 0 ? g_ink.scale : 1.0f);
  if (s.penType == kInkEraser) s.width *= kInkEraserWidthFactor;
  return s;
}

// The eraser's stroke is under way.
bool erasing() { return g_ink.drawing && g_ink.current.penType == kInkEraser; }

// The width of the line at a point: the pen's width, from a third to twice
// as wide with the pressure when the stroke follows it.
double widthAt(const InkStroke& s, const InkPoint& p) {
  if (!s.usePressure) return s.width;
  return s.width * (0.3 + 1.7 * std::clamp(double(p.pressure), 0.0, 1.0));
}

double strokeAlpha(const InkStroke& s) { return s.penType == 1 ? s.alpha / 255.0 : 1.0; }

void setStrokeSource(cairo_t* cr, const InkStroke& s) {
  cairo_set_source_rgba(cr, (s.color & 0xff) / 255.0, ((s.color >> 8) & 0xff) / 255.0,
                        ((s.color >> 16) & 0xff) / 255.0, 1.0);
}

// One stroke, as segments of their own widths, painted at the stroke's
// alpha as a whole so that overlapping segments do not darken.
void paintStroke(cairo_t* cr, const InkStroke& s) {
  if (s.points.empty()) return;
  const double alpha = strokeAlpha(s);
  // An opaque stroke needs no group; a translucent one gets a group of its
  // own bounds only.
  const bool group = alpha < 1.0;
  cairo_save(cr);
  if (group) {
    double x1 = s.points[0].x, y1 = s.points[0].y, x2 = x1, y2 = y1, widest = 0;
    for (const InkPoint& p : s.points) {
      x1 = std::min<double>(x1, p.x), y1 = std::min<double>(y1, p.y);
      x2 = std::max<double>(x2, p.x), y2 = std::max<double>(y2, p.y);
      widest = std::max(widest, widthAt(s, p));
    }
    const double m = widest / 2 + 2;
    cairo_rectangle(cr, std::floor(x1 - m), std::floor(y1 - m), std::ceil(x2 - x1 + 2 * m) + 1,
                    std::ceil(y2 - y1 + 2 * m) + 1);
    cairo_clip(cr);
    cairo_push_group(cr);
  }
  setStrokeSource(cr, s);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  if (s.points.size() == 1) {
    const InkPoint& p = s.points[0];
    cairo_arc(cr, p.x, p.y, widthAt(s, p) / 2, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // A run of segments of one width is one line with round joins: the same
  // shape as its round-capped segments together, stroked at once.
  size_t i = 1;
  while (i < s.points.size()) {
    const double width = (widthAt(s, s.points[i - 1]) + widthAt(s, s.points[i])) / 2;
    cairo_move_to(cr, s.points[i - 1].x, s.points[i - 1].y);
    cairo_line_to(cr, s.points[i].x, s.points[i].y);
    for (++i; i < s.points.size(); ++i) {
      if ((widthAt(s, s.points[i - 1]) + widthAt(s, s.points[i])) / 2 != width) break;
      cairo_line_to(cr, s.points[i].x, s.points[i].y);
    }
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

// The finished strokes drawn once onto a transparent layer of the target's
// pixel size: a repaint composites the layer instead of stroking every line
// again. Compositing the layer over the target gives what drawing the
// strokes there does.
struct InkLayer {
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0;
  uint64_t version = 0;
  size_t drawn = 0;  // strokes on the layer; later ones are added to it
  ~InkLayer() {
    if (surface) cairo_surface_destroy(surface);
  }
} g_inkLayer;

constexpr int64_t kInkLayerMaxPixels = int64_t(1) << 26;

// The layer for a target picture, or null when the target is no plain
// picture (a printer's or a recording surface keeps its strokes as lines).
cairo_surface_t* finishedStrokesLayer(cairo_surface_t* target) {
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  double sx = 1, sy = 1, ox = 0, oy = 0;
  cairo_surface_get_device_scale(target, &sx, &sy);
  cairo_surface_get_device_offset(target, &ox, &oy);
  if (sx != 1 || sy != 1 || ox != 0 || oy != 0) return nullptr;
  const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
  if (w <= 0 || h <= 0 || int64_t(w) * h > kInkLayerMaxPixels) return nullptr;
  InkLayer& layer = g_inkLayer;
  const bool fresh = layer.surface && layer.width == w && layer.height == h && layer.version == g_ink.strokesVersion &&
                     layer.drawn <= g_ink.strokes.size();
  if (fresh && layer.drawn == g_ink.strokes.size()) return layer.surface;
  if (layer.surface && (layer.width != w || layer.height != h)) {
    cairo_surface_destroy(layer.surface);
    layer.surface = nullptr;
  }
  if (!layer.surface) {
    layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(layer.surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(layer.surface);
      layer.surface = nullptr;
      return nullptr;
    }
    layer.width = w, layer.height = h;
  }
  cairo_t* cr = cairo_create(layer.surface);
  size_t from = layer.drawn;
  if (!fresh) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    from = 0;
  }
  for (size_t i = from; i < g_ink.strokes.size(); ++i) paintStroke(cr, g_ink.strokes[i]);
  cairo_destroy(cr);
  cairo_surface_flush(layer.surface);
  layer.version = g_ink.strokesVersion;
  layer.drawn = g_ink.strokes.size();
  return layer.surface;
}

// Paints on a context's surface in device pixels, within area when given.
void paintOnContext(HDC dc, const RECT* area, bool currentToo) {
  cairo_surface_t* surface = gdi::contextSurface(dc);
  if (!surface) return;
  cairo_surface_flush(surface);
  cairo_t* cr = cairo_create(surface);
  if (area && area->right > area->left && area->bottom > area->top) {
    cairo_rectangle(cr, area->left, area->top, area->right - area->left, area->bottom - area->top);
    cairo_clip(cr);
  }
  if (cairo_surface_t* layer = g_ink.strokes.empty() ? nullptr : finishedStrokesLayer(surface)) {
    cairo_set_source_surface(cr, layer, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
  } else {
    for (const InkStroke& s : g_ink.strokes) paintStroke(cr, s);
  }
  if (currentToo && g_ink.drawing && !erasing()) paintStroke(cr, g_ink.current);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

// ---- erasing

// Where along p + t (q - p), t in [0, 1], the centre line comes nearer to
// the segment a b than reach: one interval, as the band is convex; false
// when it does not.
bool coveredSpan(const InkPoint& p, const InkPoint& q, const InkPoint& a, const InkPoint& b, double reach,
                 double& from, double& to) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  double lo = 2, hi = -1;
  auto take = [&](double t0, double t1) {
    if (t0 >= t1) return;
    lo = std::min(lo, t0), hi = std::max(hi, t1);
  };
  // The round ends of the band.
  auto disc = [&](const InkPoint& c) {
    const double fx = p.x - c.x, fy = p.y - c.y;
    const double qa = dx * dx + dy * dy, qb = 2 * (dx * fx + dy * fy), qc = fx * fx + fy * fy - reach * reach;
    if (qa == 0) {
      if (qc < 0) take(0, 1);
      return;
    }
    const double d = qb * qb - 4 * qa * qc;
    if (d <= 0) return;
    const double r = std::sqrt(d);
    take((-qb - r) / (2 * qa), (-qb + r) / (2 * qa));
  };
  disc(a);
  disc(b);
  // Its straight part: along the segment 0 to its length, across within reach.
  const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
  if (len > 0) {
    const double ux = ex / len, uy = ey / len;
    double t0 = -1e300, t1 = 1e300;
    auto slab = [&](double start, double rate, double min, double max) {
      if (rate == 0) {
        if (start <= min || start >= max) t0 = 1, t1 = 0;
        return;
      }
      double u = (min - start) / rate, v = (max - start) / rate;
      if (u > v) std::swap(u, v);
      t0 = std::max(t0, u), t1 = std::min(t1, v);
    };
    const double sx = p.x - a.x, sy = p.y - a.y;
    slab(sx * ux + sy * uy, dx * ux + dy * uy, 0, len);
    slab(-sx * uy + sy * ux, -dx * uy + dy * ux, -reach, reach);
    take(t0, t1);
  }
  from = std::max(lo, 0.0), to = std::min(hi, 1.0);
  return from < to;
}

InkPoint between(const InkPoint& p, const InkPoint& q, double t) {
  return InkPoint{float(p.x + (q.x - p.x) * t), float(p.y + (q.y - p.y) * t),
                  float(p.pressure + (q.pressure - p.pressure) * t)};
}

// The stroke with what the eraser's band a b of half width r covers taken
// away, as the pieces left (none when it was all covered); false when the
// band misses it.
bool cutStroke(const InkStroke& s, const InkPoint& a, const InkPoint& b, double r, std::vector<InkStroke>& pieces) {
  const std::vector<InkPoint>& pts = s.points;
  if (pts.empty()) return false;
  double widest = 0, x1 = pts[0].x, y1 = pts[0].y, x2 = x1, y2 = y1;
  for (const InkPoint& p : pts) {
    widest = std::max(widest, widthAt(s, p));
    x1 = std::min<double>(x1, p.x), y1 = std::min<double>(y1, p.y);
    x2 = std::max<double>(x2, p.x), y2 = std::max<double>(y2, p.y);
  }
  const double reach = r + widest / 2;
  // Far from the band: untouched.
  if (x2 + reach <= std::min(a.x, b.x) || x1 - reach >= std::max(a.x, b.x) || y2 + reach <= std::min(a.y, b.y) ||
      y1 - reach >= std::max(a.y, b.y))
    return false;
  double from = 0, to = 0;
  if (pts.size() == 1) {
    if (!coveredSpan(pts[0], pts[0], a, b, reach, from, to)) return false;
    return true;  // a dot under the band goes
  }
  bool cut = false;
  InkStroke piece = s;
  piece.points.clear();
  piece.points.push_back(pts[0]);
  auto finish = [&] {
    // A piece of a single point is only what is left at a cut's edge.
    if (piece.points.size() > 1) pieces.push_back(piece);
    piece.points.clear();
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const InkPoint& p = pts[i];
    const InkPoint& q = pts[i + 1];
    if (!coveredSpan(p, q, a, b, reach, from, to)) {
      if (piece.points.empty()) piece.points.push_back(p);
      piece.points.push_back(q);
      continue;
    }
    cut = true;
    if (from > 0) {
      if (piece.points.empty()) piece.points.push_back(p);
      piece.points.push_back(between(p, q, from));
    }
    finish();
    if (to < 1) {
      piece.points.push_back(between(p, q, to));
      piece.points.push_back(q);
    }
  }
  if (!cut) return false;
  finish();
  return true;
}

// The eraser's band from a to b takes away what it covers of every stroke.
void eraseAlong(const InkPoint& a, const InkPoint& b, double r) {
  std::vector<InkStroke> kept;
  bool changed = false;
  for (InkStroke& s : g_ink.strokes) {
    std::vector<InkStroke> pieces;
    if (cutStroke(s, a, b, r, pieces)) {
      changed = true;
      for (InkStroke& piece : pieces) kept.push_back(std::move(piece));
    } else {
      kept.push_back(std::move(s));
    }
  }
  g_ink.strokes = std::move(kept);
  if (changed) {
    ++g_ink.strokesVersion;
    g_ink.erasedSome = true;
  }
}

void eraseStep(const InkPoint& from, const InkPoint& to) {
  const InkStroke& e = g_ink.current;
  eraseAlong(from, to, std::max(widthAt(e, from), widthAt(e, to)) / 2);
}

void pushStep(InkStep step) {
  g_ink.done.push_back(std::move(step));
  if (g_ink.done.size() > kInkMaxSteps) g_ink.done.erase(g_ink.done.begin());
  g_ink.undone.clear();
}

// ---- strokes

void beginStroke(float x, float y, float pressure) {
  g_ink.current = newStroke();
  g_ink.current.points.push_back({x, y, pressure});
  g_ink.drawing = true;
  if (g_ink.current.penType == kInkEraser) {
    g_ink.beforeErasing = g_ink.strokes;
    g_ink.erasedSome = false;
    eraseStep(g_ink.current.points[0], g_ink.current.points[0]);
  }
}

void extendStroke(float x, float y, float pressure) {
  if (!g_ink.drawing) return;
  std::vector<InkPoint>& pts = g_ink.current.points;
  if (erasing()) {
    // Only where it has been matters: the last point.
    const InkPoint last = pts.back();
    pts.back() = {x, y, pressure};
    eraseStep(last, pts.back());
    return;
  }
  if (pts.size() >= kInkMaxPoints) return;
  const InkPoint last = pts.back();
  pts.push_back({x, y, pressure});
  // The live stroke goes straight onto the page view's memory context.
  if (g_ink.memDc) {
    if (cairo_surface_t* surface = gdi::contextSurface(g_ink.memDc)) {
      cairo_t* cr = cairo_create(surface);
      InkStroke piece = g_ink.current;
      piece.points = {last, pts.back()};
      paintStroke(cr, piece);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
    }
  }
}

void endStroke() {
  if (!g_ink.drawing) return;
  if (erasing()) {
    g_ink.drawing = false;
    g_ink.current = InkStroke{};
    // An eraser that took nothing away leaves no step.
    if (g_ink.erasedSome) {
      InkStep step;
      step.erased = true;
      step.other = std::move(g_ink.beforeErasing);
      pushStep(std::move(step));
    }
    g_ink.beforeErasing.clear();
    g_ink.erasedSome = false;
    return;
  }
  g_ink.drawing = false;
  g_ink.strokes.push_back(std::move(g_ink.current));
  g_ink.current = InkStroke{};
  pushStep(InkStep{});
  if (g_ink.undoMax > 0 && g_ink.strokes.size() > size_t(1) << 20) {
    g_ink.strokes.erase(g_ink.strokes.begin());
    ++g_ink.strokesVersion;
  }
}

void forgetHistory() {
  g_ink.done.clear();
  g_ink.undone.clear();
}

// The strokes' bounds in client pixels, their widths included; false when there are none.
bool strokeBounds(double& x1, double& y1, double& x2, double& y2) {
  bool any = false;
  for (const InkStroke& s : g_ink.strokes)
    for (const InkPoint& p : s.points) {
      const double r = widthAt(s, p) / 2 + 1;
      if (!any) x1 = p.x - r, y1 = p.y - r, x2 = p.x + r, y2 = p.y + r;
      x1 = std::min(x1, p.x - r), y1 = std::min(y1, p.y - r);
      x2 = std::max(x2, p.x + r), y2 = std::max(y2, p.y + r);
      any = true;
    }
  return any;
}

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The strokes as a PNG at dpi; bounds in client pixels.
std::string renderPng(int32_t dpi, RECT& bounds) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (!strokeBounds(x1, y1, x2, y2)) return {};
  bounds = RECT{LONG(std::floor(x1)), LONG(std::floor(y1)), LONG(std::ceil(x2)), LONG(std::ceil(y2))};
  // Client pixels are screen pixels at the view's scale.
  const double factor = std::max(dpi, 1) / (96.0 * (g_ink.scale > 0 ? g_ink.scale : 1.0));
  const int w = std::max(1, int(std::lround((bounds.right - bounds.left) * factor)));
  const int h = std::max(1, int(std::lround((bounds.bottom - bounds.top) * factor)));
  if (int64_t(w) * h > (int64_t(1) << 28)) return {};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, factor, factor);
  cairo_translate(cr, -bounds.left, -bounds.top);
  for (const InkStroke& s : g_ink.strokes) paintStroke(cr, s);
  cairo_destroy(cr);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, appendPng, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(surface);
  return png;
}

template <class T>
void putLe(std::string& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

std::string serializeInk() {
  std::string out(kInkMagic, sizeof kInkMagic);
  out.push_back(char(kInkVersion));
  putLe<uint32_t>(out, uint32_t(g_ink.strokes.size()));
  for (const InkStroke& s : g_ink.strokes) {
    putLe<uint32_t>(out, s.color);
    out.push_back(char(s.alpha));
    out.push_back(char(s.penType));
    out.push_back(char(s.usePressure));
    out.push_back('\0');
    putLe<float>(out, s.width);
    putLe<uint32_t>(out, uint32_t(s.points.size()));
    for (const InkPoint& p : s.points) {
      putLe<float>(out, p.x);
      putLe<float>(out, p.y);
      putLe<float>(out, p.pressure);
    }
  }
  return out;
}

// The size protocol: null buffer gives the size, else the bytes copied (0 when short).
int32_t handOut(const std::string& bytes, uint8_t* buffer, int32_t size) {
  if (bytes.size() > size_t(INT32_MAX)) return 0;
  if (!buffer) return int32_t(bytes.size());
  if (size < 0 || size_t(size) < bytes.size()) return 0;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return int32_t(bytes.size());
}

bool finite(float v) { return std::isfinite(v) && std::fabs(v) < 1e7f; }

}  // namespace

// Ink data read back; a broken or foreign block changes nothing and gives 0.
INK_EXPORT int32_t LoadInkData(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < 10 || std::memcmp(buffer, kInkMagic, 5) != 0 || buffer[5] != kInkVersion) return 0;
  size_t pos = 6;
  const size_t end = size_t(size);
  auto take = [&](void* out, size_t n) {
    if (end - pos < n) return false;
    std::memcpy(out, buffer + pos, n);
    pos += n;
    return true;
  };
  uint32_t count = 0;
  if (!take(&count, 4)) return 0;
  std::vector<InkStroke> strokes;
  for (uint32_t i = 0; i < count; ++i) {
    InkStroke s;
    uint8_t flags[4];
    uint32_t points = 0;
    if (!take(&s.color, 4) || !take(flags, 4) || !take(&s.width, 4) || !take(&points, 4)) return 0;
    s.alpha = flags[0], s.penType = flags[1], s.usePressure = flags[2] ? 1 : 0;
    s.color &= 0x00ffffff;
    if (!finite(s.width) || s.width < 0 || points > kInkMaxPoints || (end - pos) / 12 < points) return 0;
    s.points.resize(points);
    for (InkPoint& p : s.points) {
      take(&p.x, 4), take(&p.y, 4), take(&p.pressure, 4);
      if (!finite(p.x) || !finite(p.y) || !finite(p.pressure)) return 0;
    }
    strokes.push_back(std::move(s));
  }
  g_ink.strokes = std::move(strokes);
  ++g_ink.strokesVersion;
  forgetHistory();
  g_ink.drawing = false;
  return 1;
}

INK_EXPORT uint8_t TabletOpen(HWND, RECT* area) {
  if (area) g_ink.area = *area;
  g_ink.tabletOpen = g_ink.tabletPresent;
  return g_ink.tabletOpen ? 1 : 0;
}
INK_EXPORT void TabletClose() {
  g_ink.tabletOpen = false;
  endStroke();
}
INK_EXPORT void TabletOverlap(int32_t) {}

INK_EXPORT void GetPacket(uintptr_t kind, intptr_t packet, int32_t) {
  const auto* p = reinterpret_cast<const InkTabletPacket*>(packet);
  if (kind == kInkPacketDevice) {
    g_ink.tabletPresent = true;
    return;
  }
  if (!p || g_ink.useMouse || !g_ink.enableDraw) return;
  if (kind == kInkPacketPress) beginStroke(p->x, p->y, p->pressure);
  else if (kind == kInkPacketMove) extendStroke(p->x, p->y, p->pressure);
  else if (kind == kInkPacketRelease) {
    extendStroke(p->x, p->y, p->pressure);
    endStroke();
  }
}

INK_EXPORT void GetMouseData(uint32_t flags, int32_t x, int32_t y, int32_t) {
  if (!g_ink.useMouse || !g_ink.enableDraw) return;
  // The mouse has no pressure: the pen's own width.
  const float half = 1.0f / 1.7f * 0.7f;
  if (flags & kInkMouseLeftButton) {
    if (!g_ink.drawing) beginStroke(float(x), float(y), half);
    else extendStroke(float(x), float(y), half);
  } else if (g_ink.drawing) {
    extendStroke(float(x), float(y), half);
    endStroke();
  }
}

INK_EXPORT void DrawInk(HDC dc, RECT* area) { paintOnContext(dc, area, true); }
INK_EXPORT void DrawAnimation() {}
INK_EXPORT void EndAnimation() {}
INK_EXPORT void ClearAllStroke(int32_t) {
  g_ink.strokes.clear();
  ++g_ink.strokesVersion;
  forgetHistory();
  g_ink.drawing = false;
  g_ink.beforeErasing.clear();
}
INK_EXPORT void ClearLastStroke() {
  if (!g_ink.strokes.empty()) g_ink.strokes.pop_back();
  ++g_ink.strokesVersion;
  forgetHistory();
}
INK_EXPORT int32_t SaveInkData(uint8_t* buffer, int32_t size) { return handOut(serializeInk(), buffer, size); }
INK_EXPORT int32_t SaveToImage(int32_t dpi, uint8_t* buffer, int32_t size, RECT* bounds, int32_t) {
  RECT r{0, 0, 0, 0};
  const std::string png = renderPng(dpi, r);
  if (bounds) *bounds = r;
  return png.empty() ? 0 : handOut(png, buffer, size);
}
INK_EXPORT int32_t GetStrokeCount() { return int32_t(g_ink.strokes.size()); }
INK_EXPORT void ClearSelected() {}
INK_EXPORT void Undo() {
  if (g_ink.drawing) return;
  InkStep step;
  if (!g_ink.done.empty()) {
    step = std::move(g_ink.done.back());
    g_ink.done.pop_back();
  } else if (g_ink.strokes.empty()) {
    return;
  }
  // Past the kept steps (or strokes read back) the last stroke goes.
  if (step.erased) {
    std::swap(step.other, g_ink.strokes);
  } else {
    if (g_ink.strokes.empty()) return;
    step.added = std::move(g_ink.strokes.back());
    g_ink.strokes.pop_back();
  }
  ++g_ink.strokesVersion;
  g_ink.undone.push_back(std::move(step));
}
INK_EXPORT void Redo() {
  if (g_ink.drawing || g_ink.undone.empty()) return;
  InkStep step = std::move(g_ink.undone.back());
  g_ink.undone.pop_back();
  if (step.erased) {
    std::swap(step.other, g_ink.strokes);
    ++g_ink.strokesVersion;
  } else {
    g_ink.strokes.push_back(std::move(step.added));
    step.added = InkStroke{};
  }
  g_ink.done.push_back(std::move(step));
}
INK_EXPORT int32_t SaveWithImage() { return 0; }
INK_EXPORT int32_t GetEnableDraw() { return g_ink.enableDraw; }
INK_EXPORT void SetEnableDraw(int32_t on) { g_ink.enableDraw = on ? 1 : 0; }
INK_EXPORT uint8_t GetUseMouse() { return g_ink.useMouse; }
INK_EXPORT void SetUseMouse(int32_t on) { g_ink.useMouse = on ? 1 : 0; }
INK_EXPORT int32_t GetRotate() { return g_ink.rotate; }
INK_EXPORT void SetRotate(int32_t v) { g_ink.rotate = v; }
INK_EXPORT float GetScale() { return g_ink.scale; }
INK_EXPORT void SetScale(float scale) { g_ink.scale = scale > 0 && std::isfinite(scale) ? scale : 1.0f; }
INK_EXPORT int32_t GetPenType() { return g_ink.penType; }
INK_EXPORT void SetPenType(int32_t type) { g_ink.penType = type; }
INK_EXPORT uint32_t GetPenColor() { return g_ink.penColor; }
INK_EXPORT void SetPenColor(uint32_t color) { g_ink.penColor = color & 0x00ffffff; }
INK_EXPORT int32_t GetPenColorAlpha() { return g_ink.penAlpha; }
INK_EXPORT void SetPenColorAlpha(int32_t alpha) { g_ink.penAlpha = std::clamp(alpha, 0, 255); }
INK_EXPORT int32_t GetUsePressure() { return g_ink.usePressure; }
INK_EXPORT void SetUsePressure(int32_t on) { g_ink.usePressure = on ? 1 : 0; }
INK_EXPORT int32_t GetPressureRangeMin() { return g_ink.pressureMin; }
INK_EXPORT void SetPressureRangeMin(int32_t v) { g_ink.pressureMin = v; }
INK_EXPORT int32_t GetPressureRangeMax() { return g_ink.pressureMax; }
INK_EXPORT void SetPressureRangeMax(int32_t v) { g_ink.pressureMax = v; }
INK_EXPORT int32_t GetInterpolation() { return g_ink.interpolation; }
INK_EXPORT void SetInterpolation(int32_t v) { g_ink.interpolation = v; }
INK_EXPORT int32_t GetPenWidth() { return g_ink.penWidth; }
INK_EXPORT void SetPenWidth(int32_t width) { g_ink.penWidth = std::clamp(width, 1, 1000); }
INK_EXPORT int32_t GetPenWidthMin() { return g_ink.penWidthMin; }
INK_EXPORT void SetPenWidthMin(int32_t v) { g_ink.penWidthMin = v; }
INK_EXPORT int32_t GetPenWidthMax() { return g_ink.penWidthMax; }
INK_EXPORT void SetPenWidthMax(int32_t v) { g_ink.penWidthMax = v; }
INK_EXPORT int32_t GetSelectedColor() { return g_ink.selectedColor; }
INK_EXPORT void SetSelectedColor(int32_t v) { g_ink.selectedColor = v; }
INK_EXPORT int32_t GetOffsetX() { return g_ink.offsetX; }
INK_EXPORT void SetOffsetX(int32_t v) { g_ink.offsetX = v; }
INK_EXPORT int32_t GetOffsetY() { return g_ink.offsetY; }
INK_EXPORT void SetOffsetY(int32_t v) { g_ink.offsetY = v; }
INK_EXPORT int32_t GetUndoMax() { return g_ink.undoMax; }
INK_EXPORT void SetUndoMax(int32_t v) { g_ink.undoMax = v; }
INK_EXPORT int32_t GetImageModeFlag() { return g_ink.imageMode; }
INK_EXPORT void SetImageModeFlag(int32_t v) { g_ink.imageMode = v; }
INK_EXPORT int32_t GetMode() { return g_ink.mode; }
INK_EXPORT void SetMode(int32_t v) { g_ink.mode = v; }
INK_EXPORT void SetMemHDC(HDC dc) { g_ink.memDc = dc; }
