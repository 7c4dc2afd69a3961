// Shapes drawn again unchanged: the pixels a fill or an outline (no smoothing,
// an opaque colour) covers are the same each time the same points are drawn
// with the same mapping, clip and pen on a surface of the same size. From the
// second time on they are kept as runs of pixels and set directly, which
// gives the rasterizer's pixels without running it. The same store keeps
// the answers of callers drawing through this library (gdi_kept.h) and the
// coverage of glyphs, drawn again as a copy.
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "channel_pairs.h"
#include "gdi/gdi_kept.h"
#include "gdi_object.h"

namespace gdi {

// The store's access to an answer's last use.
struct KeptUse {
  static uint64_t& of(const KeptAnswer& a) { return a.lastUse_; }
};

namespace {

// Everything the covered pixels depend on.
struct ShapeKey {
  std::vector<POINT> pts;
  std::vector<BYTE> types;
  double matrix[6] = {};
  double device[4] = {1, 1, 0, 0};  // the target's device scale and offset (the clip's units to its pixels)
  std::vector<int> clip;  // the clip region's rectangles, x y w h
  std::vector<double> clipPaths;  // per path: even-odd, figures, their sizes, the points
  int surfaceWidth = 0, surfaceHeight = 0;
  bool stroke = false;
  int fillMode = 0;
  // The pen (its colour aside).
  bool extended = false;
  DWORD style = 0;
  double width = 0;
  DWORD brushStyle = 0;
  size_t hash = 0;

  bool operator==(const ShapeKey& o) const {
    return hash == o.hash && stroke == o.stroke && fillMode == o.fillMode && extended == o.extended &&
           style == o.style && width == o.width && brushStyle == o.brushStyle && surfaceWidth == o.surfaceWidth &&
           surfaceHeight == o.surfaceHeight && std::memcmp(matrix, o.matrix, sizeof matrix) == 0 &&
           std::memcmp(device, o.device, sizeof device) == 0 &&
           types == o.types && clip == o.clip && clipPaths == o.clipPaths && pts.size() == o.pts.size() &&
           std::equal(pts.begin(), pts.end(), o.pts.begin(),
                      [](const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; });
  }
};

struct ShapeKeyHash {
  size_t operator()(const ShapeKey& k) const { return k.hash; }
};

void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
size_t bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return static_cast<size_t>(u);
}

void finish(ShapeKey& k) {
  size_t h = k.stroke ? 1 : 2;
  for (const POINT& p : k.pts) mix(h, static_cast<size_t>(p.x) * 31 + static_cast<size_t>(p.y));
  for (BYTE t : k.types) mix(h, t);
  for (double d : k.matrix) mix(h, bits(d));
  for (double d : k.device) mix(h, bits(d));
  for (int c : k.clip) mix(h, static_cast<size_t>(c));
  for (double d : k.clipPaths) mix(h, bits(d));
  mix(h, static_cast<size_t>(k.surfaceWidth) << 20 | static_cast<size_t>(k.surfaceHeight));
  mix(h, static_cast<size_t>(k.fillMode) << 8 | k.extended);
  mix(h, k.style);
  mix(h, bits(k.width));
  mix(h, k.brushStyle);
  k.hash = h;
}

// A row's covered pixels [x0, x1).
struct Run {
  int y, x0, x1;
};

// A target's device scale and offset: the context's device units (its clip's) to the pixels.
struct DeviceTransform {
  double sx = 1, sy = 1, ox = 0, oy = 0;
  DeviceTransform() = default;
  explicit DeviceTransform(cairo_surface_t* s) {
    cairo_surface_get_device_scale(s, &sx, &sy);
    cairo_surface_get_device_offset(s, &ox, &oy);
  }
  bool usable() const { return sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy) && std::isfinite(ox) && std::isfinite(oy); }
  cairo_matrix_t matrix() const {
    cairo_matrix_t m;
    cairo_matrix_init(&m, sx, 0, 0, sy, ox, oy);
    return m;
  }
  void set(cairo_surface_t* s) const {
    cairo_surface_set_device_scale(s, sx, sy);
    cairo_surface_set_device_offset(s, ox, oy);
  }
};

constexpr size_t kMaxBytes = size_t(160) << 20;  // everything kept, shapes and answers
constexpr size_t kMaxShapeRuns = 1 << 16;       // one shape
constexpr size_t kMaxSeen = 1 << 15;
constexpr int64_t kMaxTargetPixels = int64_t{4096} * 4096;
// What an entry costs beyond what it holds: its list and index nodes.
constexpr size_t kEntryBytes = 160;
// Entries in use moved out of the way for one new entry, at most.
constexpr int kMostMoved = 8;

// The hashes of shapes asked for, each with whether it can be kept: open addressing, as most
// shapes a page draws are never asked for again and each costs a look-up and an insertion.
class SeenShapes {
 public:
  size_t size() const { return count_; }
  void clear() {
    std::fill(states_.begin(), states_.end(), kFree);
    count_ = 0;
  }
  // True the second time a hash is asked for, false the first time and for one refused.
  bool askAgain(size_t hash) {
    if (states_.empty()) hashes_.assign(kSlots, 0), states_.assign(kSlots, kFree);
    const size_t i = slot(hash);
    if (states_[i] == kFree) {
      hashes_[i] = hash, states_[i] = kSeen, ++count_;
      return false;
    }
    return states_[i] == kSeen;
  }
  void refuse(size_t hash) {
    if (states_.empty()) return;  // (never asked for)
    const size_t i = slot(hash);
    if (states_[i] == kFree) {
      if (count_ + 1 >= kSlots - 1) return;  // (the store clears long before)
      hashes_[i] = hash, ++count_;
    }
    states_[i] = kRefused;
  }

 private:
  // Twice the hashes kept at most (the store clears past kMaxSeen).
  static constexpr size_t kSlots = size_t(1) << 16;
  static constexpr uint8_t kFree = 0, kSeen = 1, kRefused = 2;
  size_t slot(size_t hash) const {
    size_t i = static_cast<size_t>((uint64_t(hash) * 0x9e3779b97f4a7c15ull) >> 48) & (kSlots - 1);
    while (states_[i] != kFree && hashes_[i] != hash) i = (i + 1) & (kSlots - 1);
    return i;
  }
  std::vector<size_t> hashes_;
  std::vector<uint8_t> states_;  // empty until the first hash
  size_t count_ = 0;
};

// The kept drawings, the newest first, and the shapes seen once.
//
// A full store takes a new entry only in place of entries gone stale: unused
// for longer than it takes to ask for everything asked for lately twice
// over. Pages with more shapes or boxes than the store holds are drawn again
// in the same order, and making room by dropping the least recently used
// entry would drop each one just before it is needed: everything would be
// made twice and never drawn from the store.
struct KeptStore {
  struct Shape {
    ShapeKey key;
    std::vector<Run> runs;
  };
  struct Entry {
    gdi::KeptKind kind{};
    uint64_t key = 0;
    std::shared_ptr<const gdi::KeptAnswer> answer;
    std::unique_ptr<Shape> shape;
    size_t bytes = 0;
    uint64_t lastUse = 0;
  };
  struct AnswerKey {
    gdi::KeptKind kind;
    uint64_t key;
    bool operator==(const AnswerKey&) const = default;
  };
  struct AnswerKeyHash {
    size_t operator()(const AnswerKey& k) const { return static_cast<size_t>(k.key ^ (uint64_t(k.kind) << 59)); }
  };
  using Order = std::list<Entry>;
  Order order;
  struct ShapeHash {
    size_t operator()(const ShapeKey* k) const { return k->hash; }
  };
  struct ShapeEqual {
    bool operator()(const ShapeKey* a, const ShapeKey* b) const { return *a == *b; }
  };
  std::unordered_map<const ShapeKey*, Order::iterator, ShapeHash, ShapeEqual> shapes;
  std::unordered_map<AnswerKey, Order::iterator, AnswerKeyHash> answers;
  SeenShapes seen;
  size_t bytes = 0;
  uint64_t clock = 0;  // entries asked for
  // An A8 surface as large as the targets, zero outside a shape being made.
  cairo_surface_t* scratch = nullptr;

  ~KeptStore() {
    if (scratch) cairo_surface_destroy(scratch);
  }
  // (The order moves at making room: a look-up only marks the entry's use.)
  void touch(Order::iterator it) {
    it->lastUse = clock;
    if (it->answer) KeptUse::of(*it->answer) = clock;
  }
  static uint64_t lastUse(const Entry& e) { return e.answer ? KeptUse::of(*e.answer) : e.lastUse; }
  const std::vector<Run>* find(const ShapeKey& k) {
    auto it = shapes.find(&k);
    if (it == shapes.end()) return nullptr;
    touch(it->second);
    return &it->second->shape->runs;
  }
  bool stale(const Entry& e) const { return clock - lastUse(e) > 2 * (seen.size() + answers.size()) + 1024; }
  void drop(Order::iterator it) {
    bytes -= it->bytes;
    if (it->shape)
      shapes.erase(&it->shape->key);
    else
      answers.erase(AnswerKey{it->kind, it->key});
    order.erase(it);
  }
  // Whether need more bytes may be kept, dropping stale entries to make room.
  // The last entries that were used lately go to the front, a few a time.
  bool makeRoom(size_t need) {
    for (int moved = 0; bytes + need > kMaxBytes && !order.empty();) {
      const auto last = std::prev(order.end());
      if (stale(*last)) {
        drop(last);
      } else if (moved++ < kMostMoved) {
        order.splice(order.begin(), order, last);
      } else {
        break;
      }
    }
    return bytes + need <= kMaxBytes;
  }
  // What a shape holds.
  static size_t weight(const Shape& s) {
    return sizeof(Shape) + kEntryBytes + s.runs.size() * sizeof(Run) + s.key.pts.size() * sizeof(POINT) +
           s.key.types.size() + s.key.clipPaths.size() * sizeof(double) + s.key.clip.size() * sizeof(int);
  }
  // (At most one shape beyond the bound: makeRoom came first.)
  void add(const ShapeKey& k, std::vector<Run> r) {
    auto shape = std::make_unique<Shape>(Shape{k, std::move(r)});
    const size_t w = weight(*shape);
    const ShapeKey* key = &shape->key;
    order.push_front(Entry{gdi::KeptKind{}, 0, nullptr, std::move(shape), w, clock});
    bytes += w;
    shapes.emplace(key, order.begin());
  }
  // True the second time a shape is asked for (the first is drawn as usual),
  // false for a shape that cannot be kept.
  bool seenBefore(size_t hash) {
    if (seen.size() > kMaxSeen) seen.clear();
    return seen.askAgain(hash);
  }
  void refuse(size_t hash) { seen.refuse(hash); }
  cairo_surface_t* scratchFor(int w, int h) {
    if (!scratch || cairo_image_surface_get_width(scratch) < w || cairo_image_surface_get_height(scratch) < h) {
      if (scratch) cairo_surface_destroy(scratch);
      scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(scratch);
        scratch = nullptr;
      }
    }
    return scratch;
  }
};

KeptStore& store() {
  thread_local KeptStore s;
  return s;
}

// A glyph's coverage at one step of its origin, with what names it beyond the key.
struct GlyphCoverage final : KeptAnswer {
  uint64_t outline = 0, check = 0;
  double linear[4] = {};
  int stepX = 0, stepY = 0;
  bool evenOdd = false;
  int left = 0, top = 0;  // the coverage's corner from the origin's pixel
  int width = 0, height = 0;
  std::vector<unsigned char> a8;  // width bytes a row
  size_t keptBytes() const override { return sizeof(*this) + a8.capacity(); }
  bool names(const KeptGlyph& g, const double (&l)[4], int sx, int sy) const {
    return outline == g.outline && check == g.check && evenOdd == g.evenOdd && sx == stepX && sy == stepY &&
           std::memcmp(linear, l, sizeof linear) == 0;
  }
};

// Coverage of a glyph larger than this (pixels a side) is not kept.
constexpr int kMaxGlyphSide = 258;
// Origins beyond this (pixels) are not drawn from the store.
constexpr double kMaxGlyphOrigin = 1 << 20;

}  // namespace

// The store's side of a glyph's path: started under the glyph's matrix, read back as
// FreeType's outline.
struct GlyphPathAccess {
  static void start(GlyphPath& p, const cairo_matrix_t& m) {
    p.m_ = m;
    p.points_.clear(), p.tags_.clear(), p.ends_.clear();
    p.figureStart_ = 0;
    p.x0_ = p.y0_ = std::numeric_limits<FT_Pos>::max();
    p.x1_ = p.y1_ = std::numeric_limits<FT_Pos>::min();
    p.far_ = false;
  }
  static void finish(GlyphPath& p) { p.endFigure(); }
  static bool far(const GlyphPath& p) { return p.far_; }
  static bool empty(const GlyphPath& p) { return p.points_.empty(); }
  // The pixels the points reach, and one more all round (device pixels from the origin's pixel).
  static void box(const GlyphPath& p, int& left, int& top, int& width, int& height) {
    auto floorDiv = [](FT_Pos v) { return int(v >= 0 ? v / 64 : -((-v + 63) / 64)); };
    auto ceilDiv = [](FT_Pos v) { return int(v >= 0 ? (v + 63) / 64 : -(-v / 64)); };
    left = floorDiv(p.x0_) - 1, top = floorDiv(-p.y1_) - 1;
    width = ceilDiv(p.x1_) + 1 - left, height = ceilDiv(-p.y0_) + 1 - top;
  }
  // Smoothed by FreeType's rasterizer (the area each pixel's share of the outline covers) into
  // a8, a coverage of width x height whose corner is (left, top).
  static bool render(GlyphPath& p, bool evenOdd, int left, int top, int width, int height, unsigned char* a8) {
    // FreeType counts points and figures in shorts.
    if (p.points_.size() > 32000 || p.ends_.size() > 32000) return false;
    thread_local struct Library {
      FT_Library library = nullptr;
      Library() {
        if (FT_Init_FreeType(&library) != 0) library = nullptr;
      }
      ~Library() {
        if (library) FT_Done_FreeType(library);
      }
    } ft;
    if (!ft.library) return false;
    FT_Outline o{};
    o.n_contours = short(p.ends_.size());
    o.n_points = short(p.points_.size());
    o.points = p.points_.data();
    o.tags = p.tags_.data();
    o.contours = p.ends_.data();
    o.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    // Its bottom row's lower edge at y = 0.
    FT_Outline_Translate(&o, -FT_Pos(left) * 64, FT_Pos(top + height) * 64);
    FT_Bitmap target{};
    target.rows = unsigned(height);
    target.width = unsigned(width);
    target.pitch = width;
    target.buffer = a8;
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Raster_Params params{};
    params.target = &target;
    params.source = &o;
    params.flags = FT_RASTER_FLAG_AA;
    return FT_Outline_Render(ft.library, &o, &params) == 0;
  }
};

namespace {

// The covered pixels of a shape: drawn on the scratch surface exactly as on
// the target (prepare sets the clip, mapping, path and pen), read back and
// the scratch cleared again. False when a pixel is partly covered.
bool rasterize(KeptStore& s, const DeviceContext* dc, int w, int h, const DeviceTransform& device,
               const std::function<void(cairo_t*)>& prepare, bool stroke, std::vector<Run>& out) {
  cairo_surface_t* scratch = s.scratchFor(w, h);
  if (!scratch) return false;
  // The target's device scale and offset, while this shape is drawn.
  device.set(scratch);
  cairo_t* cr = cairo_create(scratch);
  // Nothing beyond the target's size (the scratch may be larger).
  cairo_rectangle(cr, -device.ox / device.sx, -device.oy / device.sy, w / device.sx, h / device.sy);
  cairo_clip(cr);
  applyClip(dc, cr);
  prepare(cr);
  // The path's own extents, for a stroke widened by the most a join or cap reaches: the
  // renderer's stroke extents build the whole outline first, minutes for a huge curve.
  double x0, y0, x1, y1;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  if (stroke) {
    const double reach = cairo_get_line_width(cr) / 2 * std::max(M_SQRT2, cairo_get_miter_limit(cr));
    x0 -= reach, y0 -= reach, x1 += reach, y1 += reach;
  }
  // The extents in device pixels, a pixel wider all round.
  double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  double dx0 = 1e18, dy0 = 1e18, dx1 = -1e18, dy1 = -1e18;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    xs[i] = xs[i] * device.sx + device.ox, ys[i] = ys[i] * device.sy + device.oy;
    dx0 = std::min(dx0, xs[i]), dx1 = std::max(dx1, xs[i]);
    dy0 = std::min(dy0, ys[i]), dy1 = std::max(dy1, ys[i]);
  }
  cairo_set_source_rgb(cr, 1, 1, 1);
  if (stroke)
    strokeKeepingPath(cr);
  else
    cairo_fill(cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  DeviceTransform().set(scratch);
  cairo_surface_flush(scratch);
  // Extents that are no numbers mean the whole surface is read.
  auto within = [](double v, int lo, int hi) { return v > lo ? (v < hi ? static_cast<int>(v) : hi) : lo; };
  const bool finite = std::isfinite(dx0) && std::isfinite(dx1) && std::isfinite(dy0) && std::isfinite(dy1);
  const int left = finite ? within(dx0 - 2, 0, w) : 0, right = finite ? within(dx1 + 3, 0, w) : w;
  const int top = finite ? within(dy0 - 2, 0, h) : 0, bottom = finite ? within(dy1 + 3, 0, h) : h;
  unsigned char* data = cairo_image_surface_get_data(scratch);
  const int stride = cairo_image_surface_get_stride(scratch);
  bool whole = drawn;
  for (int y = top; y < bottom; ++y) {
    unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    for (int x = left; x < right;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int start = x;
      for (; x < right && row[x]; ++x)
        if (row[x] != 0xFF) whole = false;
      out.push_back(Run{y, start, x});
    }
    std::memset(row + left, 0, static_cast<size_t>(std::max(0, right - left)));
  }
  // (The renderer's own extents hold all it drew: the scratch is clear again.)
  cairo_surface_mark_dirty(scratch);
  return whole && out.size() <= kMaxShapeRuns;
}

void setRuns(cairo_surface_t* target, const std::vector<Run>& runs, COLORREF c, int dx = 0, int dy = 0) {
  if (runs.empty()) return;
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  const uint32_t pixel = 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  int top = runs.front().y, bottom = runs.back().y, left = runs.front().x0, right = runs.front().x1;
  // Each run is on another row: the rows a few runs ahead are fetched early.
  constexpr size_t kAhead = 24;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i + kAhead < runs.size()) {
      const Run& next = runs[i + kAhead];
      __builtin_prefetch(
          data + static_cast<ptrdiff_t>(next.y + dy) * stride + static_cast<ptrdiff_t>(next.x0 + dx) * 4, 1);
    }
    const Run r{runs[i].y + dy, runs[i].x0 + dx, runs[i].x1 + dx};
    auto* px = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(r.y) * stride);
    for (int x = r.x0; x < r.x1; ++x) px[x] = pixel;
    left = std::min(left, r.x0), right = std::max(right, r.x1);
  }
  top += dy, bottom += dy;
  cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top + 1);
}

// The key of a shape of straight edges that lies whole inside the clip and the surface, from its
// points as the rasterizer takes them (the target's pixels in its fixed point, 1/256 pixel) less the
// whole pixel at its first point: its pixels, kept as runs from that pixel, serve wherever it is
// moved by whole pixels. (at, at) is that pixel. False for other shapes.
bool movedShapeKey(const DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
                   const cairo_matrix_t& l2d, const DeviceTransform& device, bool stroke, double width, int w, int h,
                   ShapeKey& k, int& atX, int& atY) {
  for (BYTE t : types)
    if ((t & ~PT_CLOSEFIGURE) != PT_MOVETO && (t & ~PT_CLOSEFIGURE) != PT_LINETO) return false;
  // The stroke runs through pixel centres.
  cairo_matrix_t m = l2d;
  if (stroke) {
    cairo_matrix_t half;
    cairo_matrix_init_translate(&half, 0.5, 0.5);
    cairo_matrix_multiply(&m, &l2d, &half);
  }
  constexpr double kReach = 1 << 22;  // well inside the fixed point's range
  k.pts.resize(pts.size());
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  int64_t originX = 0, originY = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    double x = pts[i].x, y = pts[i].y;
    // The mapping, then the target's device transform, as the renderer takes them.
    cairo_matrix_transform_point(&m, &x, &y);
    x = x * device.sx + device.ox, y = y * device.sy + device.oy;
    if (!(std::fabs(x) < kReach && std::fabs(y) < kReach)) return false;
    const auto fx = static_cast<int64_t>(std::nearbyint(x * 256)), fy = static_cast<int64_t>(std::nearbyint(y * 256));
    if (i == 0) originX = fx >> 8, originY = fy >> 8;
    k.pts[i] = POINT{static_cast<LONG>(fx - originX * 256), static_cast<LONG>(fy - originY * 256)};
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  if (pts.empty()) return false;
  // What a join or cap may reach beyond the points, in pixels, and two more (a pen is at least a
  // device unit wide).
  double reach = 2;
  const double unit = std::max(device.sx, device.sy);
  if (stroke) {
    const double scale = std::sqrt(m.xx * m.xx + m.yx * m.yx + m.xy * m.xy + m.yy * m.yy) * unit;
    reach += (std::max(width * scale, unit) / 2) * std::max(M_SQRT2, double(dc->miterLimit));
  }
  x0 -= reach, y0 -= reach, x1 += reach, y1 += reach;
  // (The clip is in device units.)
  if (!std::isfinite(reach) || x0 < 0 || y0 < 0 || x1 > w || y1 > h ||
      !clipHoldsDeviceBox(dc, (x0 - device.ox) / device.sx, (y0 - device.oy) / device.sy, (x1 - device.ox) / device.sx,
                          (y1 - device.oy) / device.sy))
    return false;
  k.types.assign(types.begin(), types.end());
  const double linear[6] = {m.xx, m.yx, m.xy, m.yy, 0, 0};
  std::memcpy(k.matrix, linear, sizeof linear);
  const double transform[4] = {device.sx, device.sy, 0, 0};
  std::memcpy(k.device, transform, sizeof transform);
  // Apart from the keys of shapes where they are: no clip region is a list of one -2.
  k.clip.assign(1, -2);
  k.clipPaths.clear();
  k.surfaceWidth = w, k.surfaceHeight = h;
  atX = static_cast<int>(originX), atY = static_cast<int>(originY);
  return true;
}

// The key of a shape where it is: its points, the mapping, the clip and the surface's size.
void exactShapeKey(const DeviceContext* dc, cairo_surface_t* target, const std::vector<POINT>& pts,
                   const std::vector<BYTE>& types, const cairo_matrix_t& l2d, ShapeKey& k) {
  k.pts.assign(pts.begin(), pts.end());
  k.types.assign(types.begin(), types.end());
  k.clip.clear();
  k.clipPaths.clear();
  const double m[6] = {l2d.xx, l2d.yx, l2d.xy, l2d.yy, l2d.x0, l2d.y0};
  std::memcpy(k.matrix, m, sizeof m);
  const DeviceTransform device(target);
  const double transform[4] = {device.sx, device.sy, device.ox, device.oy};
  std::memcpy(k.device, transform, sizeof transform);
  if (dc->clip.region) {
    const int n = cairo_region_num_rectangles(dc->clip.region.get());
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(dc->clip.region.get(), i, &r);
      k.clip.insert(k.clip.end(), {r.x, r.y, r.width, r.height});
    }
    if (n == 0) k.clip.insert(k.clip.end(), {0, 0, 0, 0});
  } else {
    k.clip.push_back(-1);
  }
  for (const auto& p : dc->clip.paths) {
    k.clipPaths.push_back(p->evenOdd ? 1 : 0);
    k.clipPaths.push_back(static_cast<double>(p->figureSizes.size()));
    k.clipPaths.insert(k.clipPaths.end(), p->figureSizes.begin(), p->figureSizes.end());
    k.clipPaths.insert(k.clipPaths.end(), p->xy.begin(), p->xy.end());
  }
  k.surfaceWidth = cairo_image_surface_get_width(target);
  k.surfaceHeight = cairo_image_surface_get_height(target);
}

}  // namespace

bool paintKeptShape(const DeviceContext* dc, const std::vector<POINT>& pts, const std::vector<BYTE>& types,
                    const cairo_matrix_t& l2d, bool stroke, COLORREF colour, bool extended, DWORD style, double width,
                    DWORD brushStyle, const std::function<void(cairo_t*)>& prepare) {
  cairo_t* cr = dc->cr;
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32 || pts.empty())
    return false;
  // Window-sized surfaces only: the scratch surface is as large as the target.
  if (static_cast<int64_t>(cairo_image_surface_get_width(target)) * cairo_image_surface_get_height(target) >
      kMaxTargetPixels)
    return false;
  // A scaled target (a window at two device pixels a unit) is drawn from its own pixels.
  const DeviceTransform device(target);
  if (!device.usable()) return false;
  // One key a thread, filled again for each shape (no allocations).
  thread_local ShapeKey k;
  // Whole pixels the kept runs are moved by.
  int atX = 0, atY = 0;
  if (!movedShapeKey(dc, pts, types, l2d, device, stroke, width, cairo_image_surface_get_width(target),
                     cairo_image_surface_get_height(target), k, atX, atY))
    exactShapeKey(dc, target, pts, types, l2d, k);
  k.stroke = stroke;
  k.fillMode = stroke ? 0 : dc->polyFillMode;
  k.extended = extended, k.style = style, k.width = width, k.brushStyle = brushStyle;
  finish(k);
  KeptStore& s = store();
  ++s.clock;
  if (const std::vector<Run>* runs = s.find(k)) {
    setRuns(target, *runs, colour, atX, atY);
    return true;
  }
  if (!s.seenBefore(k.hash) || !s.makeRoom(0)) return false;
  std::vector<Run> runs;
  if (!rasterize(s, dc, k.surfaceWidth, k.surfaceHeight, device, prepare, stroke, runs)) {
    s.refuse(k.hash);
    return false;
  }
  setRuns(target, runs, colour);
  for (Run& r : runs) r.y -= atY, r.x0 -= atX, r.x1 -= atX;
  s.add(k, std::move(runs));
  return true;
}

void blendCoverage(const unsigned char* mask, int maskStride, int width, int height, unsigned char* data,
                   int stride, int x, int y, uint32_t pixel, unsigned bias) {
  // Each channel c*a/255 + d*(255-a)/255, each product rounded by (t + (t >> 8)) >> 8 with
  // t = x*y + bias, the sum held at 255.
  auto mixed = [&](uint32_t v, uint32_t a) {
    const uint32_t na = 0xff - a;
    return addChannelPair(mulChannelPair(pixel, a, bias), mulChannelPair(v, na, bias)) |
           addChannelPair(mulChannelPair(pixel >> 8, a, bias), mulChannelPair(v >> 8, na, bias)) << 8;
  };
  // Over an opaque white pixel (most of a page), each coverage's answer once a colour and bias; 0
  // for one not yet worked out (none is 0: white shows through a coverage below 0xff).
  thread_local uint32_t overWhite[256], colour = 0;
  thread_local unsigned mixedWith = 0;
  if (colour != pixel || mixedWith != bias) {
    std::memset(overWhite, 0, sizeof overWhite);
    colour = pixel;
    mixedWith = bias;
  }
  for (int j = 0; j < height; ++j) {
    const unsigned char* mr = mask + ptrdiff_t(j) * maskStride;
    auto* d = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y + j) * stride) + x;
    for (int i = 0; i < width; ++i) {
      const uint32_t a = mr[i];
      if (a == 0) continue;
      if (a == 0xff) {
        d[i] = pixel;
      } else if (d[i] == 0xFFFFFFFFu) {
        uint32_t& w = overWhite[a];
        if (!w) w = mixed(0xFFFFFFFFu, a);
        d[i] = w;
      } else {
        d[i] = mixed(d[i], a);
      }
    }
  }
}

bool fillKeptGlyph(HDC hdc, const KeptGlyph& g, COLORREF colour, const std::function<void(GlyphPath&)>& outline) {
  return fillKeptGlyphs(hdc, &g, 1, colour, kFillBias, [&](size_t, GlyphPath& path) { outline(path); });
}

bool fillKeptGlyphs(HDC hdc, const KeptGlyph* glyphs, size_t count, COLORREF colour, unsigned bias,
                    const std::function<void(size_t, GlyphPath&)>& outline,
                    const std::function<bool(int, int, int, int)>& held) {
  cairo_surface_t* target = hdc ? contextSurface(hdc) : nullptr;
  if (!target || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return false;
  const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
  if (int64_t(tw) * th > kMaxTargetPixels) return false;
  double ox = 0, oy = 0, sx = 1, sy = 1;
  cairo_surface_get_device_offset(target, &ox, &oy);
  cairo_surface_get_device_scale(target, &sx, &sy);
  if (ox != 0 || oy != 0 || sx != 1 || sy != 1) return false;
  auto inside = [&](int x, int y, int w, int h) {
    return x >= 0 && y >= 0 && x + w <= tw && y + h <= th && clipHoldsRectangle(hdc, x, y, w, h) &&
           (!held || held(x, y, w, h));
  };
  KeptStore& s = store();
  // Each glyph's coverage and its corner's pixel, all found before any is drawn.
  struct Placed {
    std::shared_ptr<const GlyphCoverage> c;
    int x, y;
  };
  thread_local std::vector<Placed> placed;
  placed.clear();
  for (size_t n = 0; n < count; ++n) {
    const KeptGlyph& g = glyphs[n];
    const cairo_matrix_t& m = g.toDevice;
    if (!(std::fabs(m.x0) < kMaxGlyphOrigin && std::fabs(m.y0) < kMaxGlyphOrigin)) return false;
    const double linear[4] = {m.xx, m.yx, m.xy, m.yy};
    for (double v : linear)
      if (!std::isfinite(v)) return false;
    // The origin's pixel and its step within it.
    double px = std::floor(m.x0), py = std::floor(m.y0);
    int stepX = int(std::nearbyint((m.x0 - px) * kGlyphSteps)), stepY = int(std::nearbyint((m.y0 - py) * kGlyphSteps));
    if (stepX == kGlyphSteps) stepX = 0, px += 1;
    if (stepY == kGlyphSteps) stepY = 0, py += 1;
    size_t h = g.evenOdd ? 0x3b : 0x5d;
    mix(h, size_t(g.outline));
    for (double v : linear) mix(h, bits(v));
    mix(h, size_t(stepX) << 8 | size_t(stepY));
    const uint64_t key = uint64_t(h);
    ++s.clock;
    std::shared_ptr<const GlyphCoverage> c;
    if (auto it = s.answers.find(KeptStore::AnswerKey{KeptKind::GlyphCoverage, key}); it != s.answers.end()) {
      auto kept = std::static_pointer_cast<const GlyphCoverage>(it->second->answer);
      if (kept->names(g, linear, stepX, stepY)) {
        s.touch(it->second);
        c = std::move(kept);
      }
    }
    if (!c) {
      // The figures at the origin's step into its pixel; a glyph that would not be drawn is not
      // rasterized or kept.
      thread_local GlyphPath path;
      cairo_matrix_t at = m;
      at.x0 = double(stepX) / kGlyphSteps, at.y0 = double(stepY) / kGlyphSteps;
      GlyphPathAccess::start(path, at);
      outline(n, path);
      GlyphPathAccess::finish(path);
      if (GlyphPathAccess::far(path)) return false;
      auto made = std::make_shared<GlyphCoverage>();
      made->outline = g.outline, made->check = g.check, made->evenOdd = g.evenOdd;
      std::memcpy(made->linear, linear, sizeof made->linear);
      made->stepX = stepX, made->stepY = stepY;
      if (!GlyphPathAccess::empty(path)) {
        GlyphPathAccess::box(path, made->left, made->top, made->width, made->height);
        if (made->width > kMaxGlyphSide || made->height > kMaxGlyphSide ||
            !inside(int(px) + made->left, int(py) + made->top, made->width, made->height))
          return false;
        made->a8.assign(size_t(made->width) * size_t(made->height), 0);
        if (!GlyphPathAccess::render(path, g.evenOdd, made->left, made->top, made->width, made->height,
                                     made->a8.data()))
          return false;
      }
      // Drawn from it even when the store is full.
      keepAnswer(KeptKind::GlyphCoverage, key, made);
      c = std::move(made);
    }
    if (c->a8.empty()) continue;
    const int x = int(px) + c->left, y = int(py) + c->top;
    if (!inside(x, y, c->width, c->height)) return false;
    placed.push_back(Placed{std::move(c), x, y});
  }
  // Glyphs one over another mix differently one by one than as the renderer mixes them.
  for (size_t a = 0; a < placed.size(); ++a)
    for (size_t b = a + 1; b < placed.size(); ++b) {
      const Placed &p = placed[a], &q = placed[b];
      if (p.x < q.x + q.c->width && q.x < p.x + p.c->width && p.y < q.y + q.c->height && q.y < p.y + p.c->height)
        return false;
    }
  if (placed.empty()) return true;
  const uint32_t pixel = 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  cairo_surface_flush(target);
  for (const Placed& p : placed) {
    blendCoverage(p.c->a8.data(), p.c->width, p.c->width, p.c->height, cairo_image_surface_get_data(target),
                  cairo_image_surface_get_stride(target), p.x, p.y, pixel, bias);
    cairo_surface_mark_dirty_rectangle(target, p.x, p.y, p.c->width, p.c->height);
  }
  return true;
}

std::shared_ptr<const KeptAnswer> findKeptAnswer(KeptKind kind, uint64_t key) {
  KeptStore& s = store();
  ++s.clock;
  auto it = s.answers.find(KeptStore::AnswerKey{kind, key});
  if (it == s.answers.end()) return nullptr;
  s.touch(it->second);
  return it->second->answer;
}

bool keepAnswer(KeptKind kind, uint64_t key, std::shared_ptr<const KeptAnswer> answer) {
  if (!answer) return false;
  KeptStore& s = store();
  if (auto it = s.answers.find(KeptStore::AnswerKey{kind, key}); it != s.answers.end()) s.drop(it->second);
  const size_t w = answer->keptBytes() + kEntryBytes;
  if (!s.makeRoom(w)) return false;
  KeptUse::of(*answer) = s.clock;
  s.order.push_front(KeptStore::Entry{kind, key, std::move(answer), nullptr, w, s.clock});
  s.bytes += w;
  s.answers.emplace(KeptStore::AnswerKey{kind, key}, s.order.begin());
  return true;
}

bool askedBefore(KeptKind kind, uint64_t key) {
  KeptStore& s = store();
  // Beside the shapes' hashes, told apart by the kind.
  return s.seenBefore(static_cast<size_t>(key ^ (uint64_t(kind) * 0x9e3779b97f4a7c15ull)));
}

void markKeptUse(const KeptAnswer& answer) {
  KeptStore& s = store();
  KeptUse::of(answer) = ++s.clock;
}

const void* keptStoreOfThisThread() { return &store(); }

void dropKeptDrawings() {
  KeptStore& s = store();
  s.answers.clear();
  s.shapes.clear();
  s.order.clear();
  s.seen.clear();
  s.bytes = 0;
}

KeptTotals keptTotals() {
  const KeptStore& s = store();
  size_t glyphs = 0;
  for (const auto& [k, it] : s.answers) glyphs += k.kind == KeptKind::GlyphCoverage;
  return KeptTotals{s.bytes, s.shapes.size(), s.answers.size(), glyphs};
}

}  // namespace gdi
