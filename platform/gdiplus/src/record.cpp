// Graphics over a metafile context: what the library draws is recorded as
// plain GDI records (paths, pens, brushes, text and bitmaps) under the
// graphics' transform and clip, so any metafile player draws it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_text.h"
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

// The state every recorded drawing starts from: the clip of intersections, the
// world transform in sixteenths. Ends with RestoreDC.
class Recording {
public:
  explicit Recording(const GpGraphics& g) : m_dc(g.hdc) {
    SaveDC(m_dc);
    SetGraphicsMode(m_dc, GM_ADVANCED);
    const XFORM identity{float(1 / kSub), 0, 0, float(1 / kSub), 0, 0};
    for (const GpRegion::Op& op : g.clip.ops) {
      if (op.mode != 0 && op.mode != 1) continue;  // other combinations are not recorded
      SetWorldTransform(m_dc, &identity);
      SetPolyFillMode(m_dc, op.evenOdd ? ALTERNATE : WINDING);
      BeginPath(m_dc);
      gdiPathOfCairo(m_dc, op.path.get());
      EndPath(m_dc);
      SelectClipPath(m_dc, RGN_AND);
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

void recordFill(const GpGraphics& g, const GpPath& path, const GpBrush& brush) {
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

void recordStroke(const GpGraphics& g, const GpPath& path, const GpPen& pen, double width) {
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
  for (REAL v : d) entries.push_back(DWORD(std::max<LONG>(1, sub(v * width))));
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

void recordText(const GpGraphics& g, HFONT font, const cairo_matrix_t& frame, double x, double baseline,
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

void recordImage(const GpGraphics& g, const GpImage& image, double dx, double dy, double dw, double dh, double sx,
                 double sy, double sw, double sh) {
  Recording r(g);
  HDC dc = g.hdc;
  if (image.kind == GpImage::Kind::Metafile) {
    const RECT rect{sub(dx), sub(dy), sub(dx + dw), sub(dy + dh)};
    PlayEnhMetaFile(dc, image.emf, &rect);
    return;
  }
  if (!image.surface) return;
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

}  // namespace gdiplus
