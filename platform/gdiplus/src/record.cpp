// Graphics over a metafile context: what the library draws is recorded in
// the second record format (comments holding its records, with the
// graphics' transform, clip and modes) and, after it, as plain GDI records
// (paths, pens, brushes, text and bitmaps) for players that read only GDI.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
#include "emfplus.h"
#include "gp_objects.h"
#include "gp_record.h"

namespace gdiplus {
namespace {

// Coordinates are recorded in sixteenths, so that fractions of a unit survive.
constexpr double kSub = 16;

LONG sub(double v) { return LONG(std::lround(std::clamp(v * kSub, -2e9, 2e9))); }

XFORM xformOf(const cairo_matrix_t& m, double scale) {
  return XFORM{float(m.xx * scale), float(m.yx * scale), float(m.xy * scale), float(m.yy * scale), float(m.x0),
               float(m.y0)};
}

// Appends a device-space cairo path as a GDI path (identity world transform, sixteenths).
void gdiPathOfCairo(HDC dc, const cairo_path_t* p) {
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: MoveToEx(dc, sub(d[1].point.x), sub(d[1].point.y), nullptr); break;
      case CAIRO_PATH_LINE_TO: LineTo(dc, sub(d[1].point.x), sub(d[1].point.y)); break;
      case CAIRO_PATH_CURVE_TO: {
        const POINT q[3] = {{sub(d[1].point.x), sub(d[1].point.y)},
                            {sub(d[2].point.x), sub(d[2].point.y)},
                            {sub(d[3].point.x), sub(d[3].point.y)}};
        PolyBezierTo(dc, q, 3);
        break;
      }
      case CAIRO_PATH_CLOSE_PATH: CloseFigure(dc); break;
    }
  }
}

void gdiPath(HDC dc, const GpPath& path) {
  const size_t n = path.points.size();
  for (size_t i = 0; i < n; ++i) {
    const BYTE t = path.types[i] & kTypeMask;
    const GpPointF& p = path.points[i];
    if (t == kStart || i == 0) {
      MoveToEx(dc, sub(p.X), sub(p.Y), nullptr);
    } else if (t == kBezier && i + 2 < n) {
      const POINT q[3] = {{sub(p.X), sub(p.Y)},
                          {sub(path.points[i + 1].X), sub(path.points[i + 1].Y)},
                          {sub(path.points[i + 2].X), sub(path.points[i + 2].Y)}};
      PolyBezierTo(dc, q, 3);
      i += 2;
    } else {
      LineTo(dc, sub(p.X), sub(p.Y));
    }
    if (path.types[i] & kClose) CloseFigure(dc);
  }
}

COLORREF colourOf(ARGB c) { return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16; }

}  // namespace

bool isMetafileGraphics(const GpGraphics& g) { return g.hdc && GetObjectType(g.hdc) == OBJ_ENHMETADC; }

// The state every recorded drawing starts from: the clip of intersections and
// exclusions (GDI combines no other way with a path), the world transform in
// sixteenths. Ends with RestoreDC.
class Recording {
public:
  explicit Recording(const GpGraphics& g) : m_dc(g.hdc) {
    SaveDC(m_dc);
    SetGraphicsMode(m_dc, GM_ADVANCED);
    const XFORM identity{float(1 / kSub), 0, 0, float(1 / kSub), 0, 0};
    for (const GpRegion::Op& op : g.clip.ops) {
      if (op.mode > 1 && op.mode != 4) continue;  // unions, xors and complements only in the comments
      SetWorldTransform(m_dc, &identity);
      SetPolyFillMode(m_dc, op.evenOdd ? ALTERNATE : WINDING);
      BeginPath(m_dc);
      gdiPathOfCairo(m_dc, op.path.get());
      EndPath(m_dc);
      SelectClipPath(m_dc, op.mode == 4 ? RGN_DIFF : RGN_AND);
    }
    const XFORM x = xformOf(g.toDevice(), 1 / kSub);
    SetWorldTransform(m_dc, &x);
  }
  ~Recording() { RestoreDC(m_dc, -1); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

private:
  HDC m_dc;
};

namespace {

void gdiFill(const GpGraphics& g, const GpPath& path, const GpBrush& brush) {
  if (path.points.empty()) return;
  Recording r(g);
  HDC dc = g.hdc;
  SetPolyFillMode(dc, path.fillMode == 1 ? WINDING : ALTERNATE);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  if (brush.kind == GpBrush::Kind::Solid) {
    if ((brush.color >> 24) == 0) {
      SelectObject(dc, oldPen);
      return;
    }
    HBRUSH b = CreateSolidBrush(colourOf(brush.color));
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(b));
    BeginPath(dc);
    gdiPath(dc, path);
    EndPath(dc);
    FillPath(dc);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(b));
  } else {
    // A gradient as bands across its axis, inside the path.
    BeginPath(dc);
    gdiPath(dc, path);
    EndPath(dc);
    SelectClipPath(dc, RGN_AND);
    double l = 1e300, t = 1e300, rr = -1e300, b = -1e300;
    for (const GpPointF& p : path.points)
      l = std::min<double>(l, p.X), rr = std::max<double>(rr, p.X), t = std::min<double>(t, p.Y),
      b = std::max<double>(b, p.Y);
    const double ax = brush.p2.X - brush.p1.X, ay = brush.p2.Y - brush.p1.Y, len = std::hypot(ax, ay);
    if (len > 0) {
      const double ux = ax / len, uy = ay / len, reach = std::hypot(rr - l, b - t) + len;
      constexpr int kBands = 64;
      const double from = std::floor(((l - brush.p1.X) * ux + (t - brush.p1.Y) * uy - reach) / len);
      for (double k = from * kBands; k < (from + 2 * reach / len + 2) * kBands; ++k) {
        double f = k / kBands;  // position in axis lengths
        double tile = f - std::floor(f);
        if (brush.wrap != 0 && (long(std::floor(f)) & 1)) tile = 1 - tile;
        auto mix = [&](int shift) {
          return uint32_t(std::lround(((brush.color1 >> shift) & 0xFF) * (1 - tile) + ((brush.color2 >> shift) & 0xFF) * tile));
        };
        const COLORREF c = mix(16) | mix(8) << 8 | mix(0) << 16;
        const double s0 = f * len, s1 = (k + 1) / kBands * len + 0.01;
        const double cx = brush.p1.X, cy = brush.p1.Y;
        const POINT quad[4] = {{sub(cx + ux * s0 - uy * reach), sub(cy + uy * s0 + ux * reach)},
                               {sub(cx + ux * s1 - uy * reach), sub(cy + uy * s1 + ux * reach)},
                               {sub(cx + ux * s1 + uy * reach), sub(cy + uy * s1 - ux * reach)},
                               {sub(cx + ux * s0 + uy * reach), sub(cy + uy * s0 - ux * reach)}};
        HBRUSH hb = CreateSolidBrush(c);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(hb));
        Polygon(dc, quad, 4);
        SelectObject(dc, old);
        DeleteObject(reinterpret_cast<HGDIOBJ>(hb));
      }
    }
  }
  SelectObject(dc, oldPen);
}

void gdiStroke(const GpGraphics& g, const GpPath& path, const GpPen& pen, double width) {
  if (path.points.empty() || (pen.brush.kind == GpBrush::Kind::Solid && (pen.brush.color >> 24) == 0)) return;
  Recording r(g);
  HDC dc = g.hdc;
  const ARGB c = pen.brush.kind == GpBrush::Kind::Solid ? pen.brush.color : pen.brush.color1;
  const LOGBRUSH lb{BS_SOLID, colourOf(c), 0};
  const DWORD cap = pen.startCap == 2 ? PS_ENDCAP_ROUND : pen.startCap == 1 ? PS_ENDCAP_SQUARE : PS_ENDCAP_FLAT;
  const DWORD join = pen.join == 2 ? PS_JOIN_ROUND : pen.join == 1 ? PS_JOIN_BEVEL : PS_JOIN_MITER;
  std::vector<DWORD> entries;
  static const std::vector<REAL> kStyles[5] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  const std::vector<REAL>& d = pen.dashStyle == 5 ? pen.dashes : kStyles[std::clamp(pen.dashStyle, 0, 4)];
  // A GDI pen's caps reach past its dashes; these hold theirs.
  std::vector<double> lengths;
  for (REAL v : d) lengths.push_back(v * width);
  double offset = 0;
  if (cap != PS_ENDCAP_FLAT) gdi::capsWithinDashes(lengths, offset, width);
  for (double v : lengths) entries.push_back(DWORD(std::max<LONG>(1, sub(v))));
  const DWORD w = DWORD(std::max<LONG>(1, sub(width)));
  HPEN p = entries.empty() ? ExtCreatePen(PS_GEOMETRIC | cap | join, w, &lb, 0, nullptr)
                           : ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | cap | join, w, &lb, DWORD(entries.size()),
                                          entries.data());
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(p));
  SetMiterLimit(dc, pen.miterLimit, nullptr);
  BeginPath(dc);
  gdiPath(dc, path);
  EndPath(dc);
  StrokePath(dc);
  SelectObject(dc, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(p));
}

void gdiText(const GpGraphics& g, HFONT font, const cairo_matrix_t& frame, double x, double baseline,
                const char16_t* text, int count, const GpBrush& brush) {
  if (count <= 0) return;
  Recording r(g);
  HDC dc = g.hdc;
  cairo_matrix_t m;
  const cairo_matrix_t device = g.toDevice();
  cairo_matrix_multiply(&m, &frame, &device);
  const XFORM xf = xformOf(m, 1);
  SetWorldTransform(dc, &xf);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
  SetTextColor(dc, colourOf(brush.kind == GpBrush::Kind::Solid ? brush.color : brush.color1));
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  ExtTextOutW(dc, int(std::lround(x)), int(std::lround(baseline)), 0, nullptr, reinterpret_cast<LPCWSTR>(text),
              UINT(count), nullptr);
  SelectObject(dc, old);
}

void gdiImage(const GpGraphics& g, const GpImage& image, double dx, double dy, double dw, double dh, double sx,
                 double sy, double sw, double sh) {
  if (image.kind == GpImage::Kind::Metafile) {
    if (!image.emf) return;
    // A metafile of GDI records alone goes in as its records, under the graphics' clip and
    // transform: a pattern's cell drawn per tile then costs its records, not its pixels.
    if (!hasPlusRecords(image.emf)) {
      Recording r(g);
      const RECT to{sub(dx), sub(dy), sub(dx + dw), sub(dy + dh)};
      if (to.right != to.left && to.bottom != to.top) PlayEnhMetaFile(g.hdc, image.emf, &to);
      return;
    }
    // Records of the second format have no GDI form to play into a recording: the picture
    // goes in as the pixels of its device box, over white.
    const cairo_matrix_t m = g.toDevice();
    const double w = std::hypot(m.xx * dw, m.yx * dw), h = std::hypot(m.xy * dh, m.yy * dh);
    if (!(w >= 0.5) || !(h >= 0.5) || !image.emf) return;
    // At most four million pixels, the shape kept.
    const double fit = std::min(1.0, std::sqrt(4e6 / (std::ceil(w) * std::ceil(h))));
    const int bw = std::max(1, int(std::ceil(w * fit))), bh = std::max(1, int(std::ceil(h * fit)));
    cairo_surface_t* s = makeSurface(bw, bh);
    if (!s) return;
    GpImage picture;
    picture.surface = s;
    picture.width = bw, picture.height = bh;
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bw;
    info.bmiHeader.biHeight = -bh;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HBITMAP bm = mem ? CreateDIBSection(mem, &info, DIB_RGB_COLORS, nullptr, nullptr, 0) : nullptr;
    if (bm) {
      HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bm));
      const RECT all{0, 0, bw, bh};
      HBRUSH white = CreateSolidBrush(0xFFFFFF);
      FillRect(mem, &all, white);
      DeleteObject(reinterpret_cast<HGDIOBJ>(white));
      if (!playPlusMetafile(g, mem, image.emf, all)) PlayEnhMetaFile(mem, image.emf, &all);
      GdiFlush();
      cairo_t* c = cairo_create(s);
      cairo_set_source_surface(c, gdi::bitmapSurface(bm), 0, 0);
      cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
      cairo_paint(c);
      cairo_destroy(c);
      SelectObject(mem, old);
      DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
      // The whole picture over the destination, as a metafile image draws.
      gdiImage(g, picture, dx, dy, dw, dh, 0, 0, bw, bh);
    }
    if (mem) DeleteDC(mem);
    return;
  }
  if (!image.surface) return;
  Recording r(g);
  HDC dc = g.hdc;
  cairo_surface_flush(image.surface);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  // Rows of the surface are whole pixels of four bytes: the stride is the width's.
  std::vector<uint32_t> bits(size_t(image.width) * image.height);
  const int stride = cairo_image_surface_get_stride(image.surface);
  const unsigned char* data = cairo_image_surface_get_data(image.surface);
  for (int y = 0; y < image.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      // Transparent parts over white, as a page shows them.
      const uint32_t p = row[x], a = p >> 24;
      auto over = [&](int shift) { return std::min<uint32_t>(255, ((p >> shift) & 0xFF) + (255 - a)); };
      bits[size_t(y) * image.width + x] = over(16) << 16 | over(8) << 8 | over(0);
    }
  }
  StretchDIBits(dc, sub(dx), sub(dy), sub(dw), sub(dh), int(sx), int(sy), int(sw), int(sh), bits.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
}


// What the second format's writer keeps for one recording: what its records
// have set so far, so that each drawing writes only what changed.
struct PlusState {
  bool started = false;
  bool worldKnown = false;
  cairo_matrix_t world{1, 0, 0, 1, 0, 0};
  std::vector<GpRegion::Op> clip;  // as last recorded (none: infinite)
  int smoothing = -1, textHint = -1, pixelOffset = -1, interpolation = -1;
  uint64_t image = 0;  // the bytes' hash of the image object last recorded (0: none)
};

// Object ids: each drawing defines what it uses again; 0 is never defined
// (no image attributes).
constexpr int kPathId = 1, kBrushId = 2, kPenId = 3, kClipId = 4, kImageId = 5, kFontId = 6, kFormatId = 7;

PlusState* plusState(HDC dc) {
  std::shared_ptr<void>* slot = gdi::metafileCommentData(dc);
  if (!slot) return nullptr;
  if (!*slot) *slot = std::make_shared<PlusState>();
  return static_cast<PlusState*>(slot->get());
}

void emit(HDC dc, const plus::Bytes& records) {
  if (records.b.empty()) return;
  plus::Bytes c;
  c.u32(plus::kCommentId).bytes(records.b.data(), records.b.size());
  GdiComment(dc, UINT(c.b.size()), c.b.data());
}

// The records a player needs before the first drawing: the header (dual: GDI
// records follow as the fallback), pixels as page units.
void start(const GpGraphics& g, PlusState& st) {
  if (st.started) return;
  st.started = true;
  plus::Bytes r, head, page;
  head.u32(plus::kVersion).u32(1).u32(uint32_t(g.dpiX())).u32(uint32_t(g.dpiY()));
  r.record(plus::kHeader, 1, head);
  page.f32(1);
  r.record(plus::kSetPageTransform, 2, page);
  emit(g.hdc, r);
}

void pathData(plus::Bytes& d, const std::vector<GpPointF>& points, const std::vector<BYTE>& types) {
  d.u32(plus::kVersion).u32(uint32_t(points.size())).u32(0);
  for (const GpPointF& p : points) d.f32(p.X).f32(p.Y);
  for (BYTE t : types) d.u8(t);
  d.pad();
}

// A device-space cairo path as points and types.
void pointsOfCairo(const cairo_path_t* p, std::vector<GpPointF>& points, std::vector<BYTE>& types) {
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    auto at = [&](int k) { return GpPointF{REAL(d[k].point.x), REAL(d[k].point.y)}; };
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: points.push_back(at(1)), types.push_back(kStart); break;
      case CAIRO_PATH_LINE_TO: points.push_back(at(1)), types.push_back(kLine); break;
      case CAIRO_PATH_CURVE_TO:
        for (int k = 1; k <= 3; ++k) points.push_back(at(k)), types.push_back(kBezier);
        break;
      case CAIRO_PATH_CLOSE_PATH:
        if (!types.empty()) types.back() |= kClose;
        break;
    }
  }
}

// An object record; one too large for a record is continued over several.
void object(plus::Bytes& out, uint16_t type, int id, const plus::Bytes& data) {
  const uint16_t flags = uint16_t(type << 8 | id);
  if (data.b.size() <= plus::kObjectChunk) {
    out.record(plus::kObject, flags, data);
    return;
  }
  for (size_t at = 0; at < data.b.size(); at += plus::kObjectChunk) {
    const size_t n = std::min(plus::kObjectChunk, data.b.size() - at);
    const bool last = at + n == data.b.size();
    plus::Bytes chunk;
    if (!last) chunk.u32(uint32_t(data.b.size()));
    chunk.bytes(data.b.data() + at, n);
    out.record(plus::kObject, uint16_t(flags | (last ? 0 : plus::kContinued)), chunk);
  }
}

void brushData(plus::Bytes& d, const GpBrush& brush) {
  d.u32(plus::kVersion);
  if (brush.kind == GpBrush::Kind::Solid) {
    d.u32(0).u32(brush.color);
    return;
  }
  // A gradient along x over the rectangle's width, turned onto the brush's axis.
  const double ax = brush.p2.X - brush.p1.X, ay = brush.p2.Y - brush.p1.Y, len = std::hypot(ax, ay);
  const double ux = len > 0 ? ax / len : 1, uy = len > 0 ? ay / len : 0;
  const cairo_matrix_t m{ux, uy, -uy, ux, brush.p1.X, brush.p1.Y};
  d.u32(4).u32(plus::kBrushTransform).u32(uint32_t(brush.wrap));
  d.rect(0, 0, len > 0 ? len : 1, len > 0 ? len : 1).u32(brush.color1).u32(brush.color2);
  d.u32(brush.color1).u32(brush.color2).matrix(m);
}

// The format's paths fill by the alternate rule. True when a path filled by the winding rule
// covers the same pixels that way (no part of it wound twice), judged on its device box at
// most 256 pixels a side.
bool fillsAlike(const cairo_matrix_t& m, const GpPath& path) {
  if (path.fillMode != 1) return true;
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const GpPointF& p : path.points) {
    double x = p.X, y = p.Y;
    cairo_matrix_transform_point(&m, &x, &y);
    l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
  }
  if (!(r - l < 1e7) || !(b - t < 1e7)) return true;
  const double k = std::min(1.0, 256 / std::max({r - l, b - t, 1.0}));
  const int w = int(std::ceil((r - l) * k)) + 2, h = int(std::ceil((b - t) * k)) + 2;
  std::vector<uint8_t> cover[2];
  for (int rule = 0; rule < 2; ++rule) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, 1, 1);
    cairo_scale(cr, k, k);
    cairo_translate(cr, -l, -t);
    cairo_transform(cr, &m);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    path.append(cr);
    cairo_set_fill_rule(cr, rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    if (data) cover[rule].assign(data, data + size_t(cairo_image_surface_get_stride(s)) * h);
    cairo_surface_destroy(s);
  }
  return cover[0] == cover[1];
}


// A winding device path as the rows of pixels it covers: rectangles that overlap nowhere, so
// they fill alike by either rule. False when its box is over 4096 pixels a side.
bool rowsOf(const GpPath& path, std::vector<GpPointF>& points, std::vector<BYTE>& types) {
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const GpPointF& p : path.points)
    l = std::min<double>(l, p.X), r = std::max<double>(r, p.X), t = std::min<double>(t, p.Y), b = std::max<double>(b, p.Y);
  if (!(r - l <= 4096) || !(b - t <= 4096)) return false;
  const int ox = int(std::floor(l)), oy = int(std::floor(t));
  const int w = int(std::ceil(r)) - ox + 1, h = int(std::ceil(b)) - oy + 1;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_translate(cr, -ox, -oy);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  path.append(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  points.clear(), types.clear();
  for (int y = 0; d && y < h; ++y)
    for (int x = 0; x < w;) {
      if (!d[size_t(y) * stride + x]) {
        ++x;
        continue;
      }
      int e = x;
      while (e < w && d[size_t(y) * stride + e]) ++e;
      const REAL x0 = REAL(ox + x), x1 = REAL(ox + e), y0 = REAL(oy + y), y1 = REAL(oy + y + 1);
      points.insert(points.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
      types.insert(types.end(), {kStart, kLine, kLine, BYTE(kLine | kClose)});
      x = e;
    }
  cairo_surface_destroy(s);
  return true;
}

bool sameClip(const std::vector<GpRegion::Op>& a, const std::vector<GpRegion::Op>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].mode != b[i].mode || a[i].path != b[i].path || a[i].evenOdd != b[i].evenOdd) return false;
  return true;
}

// Records what changed of the graphics' modes and clip, and the world transform.
void sync(plus::Bytes& r, const GpGraphics& g, PlusState& st, const cairo_matrix_t& world) {
  if (g.smoothing != st.smoothing) {
    st.smoothing = g.smoothing;
    r.record(plus::kSetAntiAliasMode, uint16_t(g.smoothing << 1 | (g.smooth() ? 1 : 0)), {});
  }
  if (g.textHint != st.textHint) {
    st.textHint = g.textHint;
    r.record(plus::kSetTextRenderingHint, uint16_t(g.textHint), {});
  }
  if (g.pixelOffset != st.pixelOffset) {
    st.pixelOffset = g.pixelOffset;
    r.record(plus::kSetPixelOffsetMode, uint16_t(g.pixelOffset), {});
  }
  if (g.interpolation != st.interpolation) {
    st.interpolation = g.interpolation;
    r.record(plus::kSetInterpolationMode, uint16_t(g.interpolation), {});
  }
  if (!sameClip(st.clip, g.clip.ops)) {
    // The clip's paths are in device pixels: set under no world transform, in every combine mode.
    r.record(plus::kResetWorldTransform, 0, {});
    st.world = cairo_matrix_t{1, 0, 0, 1, 0, 0};
    st.worldKnown = true;
    r.record(plus::kResetClip, 0, {});
    for (const GpRegion::Op& op : g.clip.ops) {
      std::vector<GpPointF> points;
      std::vector<BYTE> types;
      pointsOfCairo(op.path.get(), points, types);
      if (!op.evenOdd) {
        // A winding path wound twice somewhere clips by the pixels it covers.
        GpPath wound;
        wound.fillMode = 1;
        wound.points = points, wound.types = types;
        const cairo_matrix_t identity{1, 0, 0, 1, 0, 0};
        if (!fillsAlike(identity, wound)) rowsOf(wound, points, types);
      }
      plus::Bytes d;
      pathData(d, points, types);
      object(r, plus::kPath, kClipId, d);
      r.record(plus::kSetClipPath, uint16_t(op.mode << 8 | kClipId), {});
    }
    st.clip = g.clip.ops;
  }
  if (!st.worldKnown || std::memcmp(&st.world, &world, sizeof world) != 0) {
    plus::Bytes d;
    d.matrix(world);
    r.record(plus::kSetWorldTransform, 0, d);
    st.world = world;
    st.worldKnown = true;
  }
}

// The brush of a drawing record: its colour in the record, or a brush object.
uint16_t brushFor(plus::Bytes& r, const GpBrush& brush, uint32_t& value) {
  if (brush.kind == GpBrush::Kind::Solid) {
    value = brush.color;
    return plus::kSolidColour;
  }
  plus::Bytes d;
  brushData(d, brush);
  object(r, plus::kBrush, kBrushId, d);
  value = kBrushId;
  return 0;
}

// Records written while it lives are the GDI fallback of the comment before them.
class Fallback {
public:
  explicit Fallback(HDC dc) : m_dc(dc) { gdi::beginCommentFallback(dc); }
  ~Fallback() { gdi::endCommentFallback(m_dc); }
  Fallback(const Fallback&) = delete;
  Fallback& operator=(const Fallback&) = delete;

private:
  HDC m_dc;
};

cairo_status_t pngWriteStatus(void* closure, const unsigned char* data, unsigned int n) {
  static_cast<plus::Bytes*>(closure)->bytes(data, n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void startRecording(const GpGraphics& g) {
  if (PlusState* st = isMetafileGraphics(g) ? plusState(g.hdc) : nullptr) start(g, *st);
}

void recordFill(const GpGraphics& g, const GpPath& path, const GpBrush& brush) {
  if (path.points.empty()) return;
  if (brush.kind == GpBrush::Kind::Solid && (brush.color >> 24) == 0) return;
  if (!fillsAlike(g.toDevice(), path)) {
    // Parts wound twice would come out empty in the format's records: GDI draws this one for
    // every player (those records' readers are told to play it).
    gdiFill(g, path, brush);
    return;
  }
  if (PlusState* st = plusState(g.hdc)) {
    start(g, *st);
    plus::Bytes r, d;
    sync(r, g, *st, g.toDevice());
    pathData(d, path.points, path.types);
    object(r, plus::kPath, kPathId, d);
    uint32_t value = 0;
    const uint16_t solid = brushFor(r, brush, value);
    r.record(plus::kFillPath, uint16_t(solid | kPathId), plus::Bytes().u32(value));
    emit(g.hdc, r);
  }
  Fallback f(g.hdc);
  gdiFill(g, path, brush);
}

void recordStroke(const GpGraphics& g, const GpPath& path, const GpPen& pen, double width, double plusWidth) {
  if (path.points.empty() || (pen.brush.kind == GpBrush::Kind::Solid && (pen.brush.color >> 24) == 0)) return;
  if (PlusState* st = plusState(g.hdc)) {
    start(g, *st);
    plus::Bytes r, d, p;
    sync(r, g, *st, g.toDevice());
    pathData(d, path.points, path.types);
    object(r, plus::kPath, kPathId, d);
    uint32_t flags = plus::kPenStartCap | plus::kPenEndCap | plus::kPenJoin | plus::kPenMiterLimit;
    const bool dashed = pen.dashStyle >= 1 && pen.dashStyle <= 5;
    if (dashed) flags |= plus::kPenLineStyle | plus::kPenDashedLineCap | plus::kPenDashedLineOffset;
    if (pen.dashStyle == 5) flags |= plus::kPenDashedLine;
    p.u32(plus::kVersion).u32(0).u32(flags).u32(0).f32(float(plusWidth));
    p.u32(uint32_t(pen.startCap)).u32(uint32_t(pen.endCap)).u32(uint32_t(pen.join)).f32(pen.miterLimit);
    if (dashed) p.u32(uint32_t(pen.dashStyle)).u32(uint32_t(pen.dashCap)).f32(pen.dashOffset);
    if (pen.dashStyle == 5) {
      p.u32(uint32_t(pen.dashes.size()));
      for (REAL v : pen.dashes) p.f32(v);
    }
    brushData(p, pen.brush);
    object(r, plus::kPen, kPenId, p);
    r.record(plus::kDrawPath, kPathId, plus::Bytes().u32(kPenId));
    emit(g.hdc, r);
  }
  Fallback f(g.hdc);
  gdiStroke(g, path, pen, width);
}

void recordString(const GpGraphics& g, const GpFont& font, const std::u16string& text, const GpRectF& rect,
                  const GpStringFormat* format, const GpBrush& brush) {
  PlusState* st = plusState(g.hdc);
  if (!st || text.empty()) return;
  start(g, *st);
  plus::Bytes r, f, d;
  sync(r, g, *st, g.toDevice());
  f.u32(plus::kVersion).f32(font.size).u32(uint32_t(font.unit)).u32(uint32_t(font.style)).u32(0);
  const size_t nameLength = std::min<size_t>(font.family.name.size(), 256);
  f.u32(uint32_t(nameLength));
  for (size_t i = 0; i < nameLength; ++i) f.u16(uint16_t(font.family.name[i]));
  f.pad();
  object(r, plus::kFont, kFontId, f);
  // Always a format (readers differ on what none means): flags, language, the two alignments;
  // no digit substitution, tabs, margins or ranges, as the library lays strings out.
  const GpStringFormat none{};
  const GpStringFormat& sf = format ? *format : none;
  plus::Bytes fd;
  fd.u32(plus::kVersion).u32(uint32_t(sf.flags)).u32(sf.language).u32(uint32_t(sf.align));
  fd.u32(uint32_t(sf.lineAlign)).u32(0).u32(0).f32(0).u32(0).f32(0).f32(0).f32(1).u32(0).u32(0).u32(0);
  object(r, plus::kFormat, kFormatId, fd);
  const uint32_t formatId = kFormatId;
  uint32_t value = 0;
  const uint16_t solid = brushFor(r, brush, value);
  d.u32(value).u32(formatId).u32(uint32_t(text.size())).rect(rect.X, rect.Y, rect.Width, rect.Height);
  for (char16_t c : text) d.u16(uint16_t(c));
  r.record(plus::kDrawString, uint16_t(solid | kFontId), d);
  emit(g.hdc, r);
}

void recordText(const GpGraphics& g, HFONT font, const cairo_matrix_t& frame, double x, double baseline,
                const char16_t* text, int count, const GpBrush& brush) {
  if (count <= 0) return;
  Fallback f(g.hdc);
  gdiText(g, font, frame, x, baseline, text, count, brush);
}

void recordImage(const GpGraphics& g, const GpImage& image, double dx, double dy, double dw, double dh, double sx,
                 double sy, double sw, double sh) {
  if (PlusState* st = plusState(g.hdc)) {
    start(g, *st);
    plus::Bytes r, d;
    bool ok = false;
    d.u32(plus::kVersion);
    if (image.kind == GpImage::Kind::Metafile && image.emf) {
      size_t size = 0;
      const BYTE* bytes = gdi::metafileBytes(image.emf, &size);
      d.u32(2).u32(hasPlusRecords(image.emf) ? 5 : 3).u32(uint32_t(size)).bytes(bytes, size).pad();
      ok = true;
    } else if (image.kind == GpImage::Kind::Bitmap && image.surface) {
      // Bitmaps as PNG bytes (compressed), alpha kept.
      plus::Bytes png;
      cairo_surface_flush(image.surface);
      if (cairo_surface_write_to_png_stream(image.surface, pngWriteStatus, &png) == CAIRO_STATUS_SUCCESS) {
        d.u32(1).u32(uint32_t(image.width)).u32(uint32_t(image.height)).u32(uint32_t(image.width) * 4);
        d.u32(PixelFormat32bppARGB).u32(1).bytes(png.b.data(), png.b.size()).pad();
        ok = true;
      }
    }
    if (ok) {
      sync(r, g, *st, g.toDevice());
      // An image drawn again (a pattern's cell, say) is not recorded again.
      uint64_t hash = 1469598103934665603ull;
      for (uint8_t b : d.b) hash = (hash ^ b) * 1099511628211ull;
      hash ^= d.b.size();
      if (hash != st->image || hash == 0) object(r, plus::kImage, kImageId, d);
      st->image = hash;
      plus::Bytes draw;
      draw.u32(0).u32(2).rect(sx, sy, sw, sh).rect(dx, dy, dw, dh);
      r.record(plus::kDrawImage, kImageId, draw);
      emit(g.hdc, r);
    }
  }
  Fallback f(g.hdc);
  gdiImage(g, image, dx, dy, dw, dh, sx, sy, sw, sh);
}

}  // namespace gdiplus
