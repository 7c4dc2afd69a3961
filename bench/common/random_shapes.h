// Random mixed shapes for the canvas benches (rectangles, ellipses, polygons,
// poly-lines and Bezier curves; fills, translucent fills, solid, dotted and
// dashed outlines), and their drawing through a page-object canvas.
#pragma once
#include <algorithm>
#include <vector>

#include "pageobjects/pw_canvas.h"

namespace benchshapes {

struct Shape {
  int kind;                // 0 rectangle, 1 ellipse, 2 polygon, 3 poly-line, 4 Bezier
  std::vector<POINT> pts;  // rectangle and ellipse: two corners
  int32_t fill;            // COLORREF or -1
  int32_t line;
  float width;  // twips
  int style;    // 0 solid, 1 dotted, 2 dashed
  float opacity;
};

// Where the shapes fall, in twips.
struct Spread {
  int width, height;  // range of the first point
  int size;           // range of the other points from the first
  int least;          // smallest extent of rectangles and ellipses
  float translucent;  // opacity of the translucent quarter
};

inline std::vector<Shape> MakeShapes(unsigned seed, int count, const Spread& sp) {
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < count; ++i) {
    Shape s;
    s.kind = next(5);
    const int x = next(sp.width), y = next(sp.height);
    const int n = s.kind == 4 ? 7 : s.kind >= 2 ? 3 + next(5) : 2;
    s.pts.push_back({x, y});
    for (int k = 1; k < n; ++k) s.pts.push_back({x + next(sp.size), y + next(sp.size)});
    if (s.kind < 2) s.pts[1] = {x + sp.least + next(sp.size), y + sp.least + next(sp.size)};
    s.fill = s.kind == 3 || s.kind == 4 || next(4) == 0 ? -1 : next(0xFFFFFF);
    s.line = s.fill != -1 && next(3) == 0 ? -1 : next(0xFFFFFF);
    s.width = static_cast<float>(5 + next(60));
    s.style = next(3);
    s.opacity = next(4) == 0 ? sp.translucent : 1.0f;
    shapes.push_back(std::move(s));
  }
  return shapes;
}

inline void DrawOurs(CPWCanvas& c, const Shape& s) {
  c.SaveState();
  c.SetBrush(s.fill);
  c.SetPen(s.style, s.width, s.line, s.kind >= 3 ? 0x200 : 0x2000);
  c.BeginPath();
  const RECT r{s.pts[0].x, s.pts[0].y, s.pts[1].x, s.pts[1].y};
  switch (s.kind) {
    case 0: c.Rectangle(r); break;
    case 1: c.Ellipse(r); break;
    case 2: c.Polygon(s.pts.data(), static_cast<int>(s.pts.size())); break;
    case 3: c.Polyline(s.pts.data(), static_cast<int>(s.pts.size())); break;
    default: c.PolyBezier(s.pts.data(), static_cast<int>(s.pts.size())); break;
  }
  c.EndPath();
  RECT bounds = r;
  if (s.kind >= 2) {
    bounds = RECT{s.pts[0].x, s.pts[0].y, s.pts[0].x, s.pts[0].y};
    for (const POINT& p : s.pts) {
      bounds.left = std::min(bounds.left, p.x), bounds.right = std::max(bounds.right, p.x);
      bounds.top = std::min(bounds.top, p.y), bounds.bottom = std::max(bounds.bottom, p.y);
    }
  }
  c.FillStrokePath(s.opacity, &bounds);
  c.RestoreState();
}

}  // namespace benchshapes
