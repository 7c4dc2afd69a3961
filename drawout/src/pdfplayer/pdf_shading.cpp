// Shadings: axial and radial ones as chains of two-colour ramps along their stops (stops on
// a straight colour line dropped), triangle meshes as clipped triangles of one to three ramps,
// patch meshes as lattices of points on each patch's surface.
#include "pdf_shading.h"
#include "pdf_util.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pdfcore/qxpdfshading.h"

namespace QelRender_PDF {

using namespace QXPDFNS;

namespace {

QXColor shadingColour(const QXPDFShadingColor& c) {
  if (!c.color || c.color->isTransparent()) return QXColor(0, 0, 0);
  return QXColor(c.color->getRed(), c.color->getGreen(), c.color->getBlue());
}

int channel(const QXColor& c, int k) { return k == 0 ? c.getRed() : k == 1 ? c.getGreen() : c.getBlue(); }

bool sameRgb(const QXColor& a, const QXColor& b) {
  return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

using P = QelRender::QXPointT;

QXPointT<float> bezier(const QXPointT<float> (&q)[4], float t) {
  const float u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * q[0].x + b * q[1].x + c * q[2].x + d * q[3].x, a * q[0].y + b * q[1].y + c * q[2].y + d * q[3].y};
}

QXColor mix(const QXColor& a, const QXColor& b, float t) {
  auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QXColor(m(a.getRed(), b.getRed()), m(a.getGreen(), b.getGreen()), m(a.getBlue(), b.getBlue()));
}

}  // namespace

PdfShading::PdfShading(QXPDFShading* shading, QXPDFPageImpl* context) {
  if (!shading) return;
  m_type = int(shading->getShadingType());
  m_hasBBox = shading->hasBoundingBox();
  const QXPDFRect b = shading->getBoundingBox();
  m_bbox = PdfBox{b.left, b.bottom, b.right, b.top}.normalised();
  if (const QXPDFShadingColor* bg = shading->getBackGround()) m_background = shadingColour(*bg);
  // The stops come in the order of the function's input and include the points its own domain
  // gives beyond the shading's: the ramp runs from 0 to 1 of the shading's domain, whichever way
  // that domain turns.
  auto stops = [&](const std::vector<QXPDFShadingBoundaryColor>* list) {
    if (!list) return;
    for (const auto& s : *list)
      if (s.position >= 0 && s.position <= 1) m_stops.push_back({s.position, shadingColour(s.color)});
    std::stable_sort(m_stops.begin(), m_stops.end(), [](const Stop& a, const Stop& b) { return a.t < b.t; });
  };
  if (auto* a = dynamic_cast<QXPDFShadingAxial*>(shading)) {
    m_coords[0] = a->getStart().x, m_coords[1] = a->getStart().y;
    m_coords[2] = a->getEnd().x, m_coords[3] = a->getEnd().y;
    m_extendStart = a->isExtendStart(), m_extendEnd = a->isExtendEnd();
    stops(a->getBoundaryColors());
  } else if (auto* r = dynamic_cast<QXPDFShadingRadial*>(shading)) {
    m_coords[0] = r->getStart().x, m_coords[1] = r->getStart().y, m_coords[2] = r->getStart().radius;
    m_coords[3] = r->getEnd().x, m_coords[4] = r->getEnd().y, m_coords[5] = r->getEnd().radius;
    m_extendStart = r->isExtendStart(), m_extendEnd = r->isExtendEnd();
    stops(r->getBoundaryColors());
  } else if (auto* f = dynamic_cast<QXPDFShadingFreeForm*>(shading)) {
    for (const auto& m : f->getMeshes()) m_vertices.push_back({int(m.flag), m.x, m.y, shadingColour(m.color)});
  } else if (auto* l = dynamic_cast<QXPDFShadingLatticeForm*>(shading)) {
    for (const auto& m : l->getMeshes()) m_vertices.push_back({0, m.x, m.y, shadingColour(m.color)});
    m_perRow = l->getVerticesPerRow();
  } else if (auto* c = dynamic_cast<QXPDFShadingCoons*>(shading)) {
    // The twelve boundary points of each patch, in the file's order: p00 p01 p02 p03 p13 p23
    // p33 p32 p31 p30 p20 p10; colours at p00, p03, p33, p30. A patch with a flag takes its
    // first edge and two colours from the one before (a tensor patch's inner points are not
    // used: its surface is taken as the Coons surface of its boundary).
    QXPointT<float> last[12];
    QXColor lastColours[4];
    bool haveLast = false;
    // About 40000 cells for the whole mesh at most.
    const size_t count = c->impl()->patches.size();
    m_patchSteps = count == 0 ? 1 : std::clamp(int(std::sqrt(40000.0 / double(count))), 1, 12);
    for (const auto& patch : c->impl()->patches) {
      QXPointT<float> b[12];
      QXColor col[4];
      const auto& pts = patch.points;
      const size_t explicitPoints = patch.flag == 0 ? 12 : 8, explicitColours = patch.flag == 0 ? 4 : 2;
      if (pts.size() < explicitPoints || patch.colors.size() < explicitColours) continue;
      if (patch.flag != 0) {
        if (!haveLast || patch.flag > 3) continue;
        const int from = patch.flag == 1 ? 3 : patch.flag == 2 ? 6 : 9;
        for (int k = 0; k < 4; ++k) b[k] = last[(from + k) % 12];
        col[0] = lastColours[patch.flag], col[1] = lastColours[(patch.flag + 1) % 4];
        for (int k = 0; k < 8; ++k) b[4 + k] = pts[size_t(k)];
        col[2] = shadingColour(patch.colors[0]), col[3] = shadingColour(patch.colors[1]);
      } else {
        for (int k = 0; k < 12; ++k) b[k] = pts[size_t(k)];
        for (int k = 0; k < 4; ++k) col[k] = shadingColour(patch.colors[size_t(k)]);
      }
      std::copy(b, b + 12, last);
      std::copy(col, col + 4, lastColours);
      haveLast = true;
      // Boundary curves: bottom p00..p30 and top p03..p33 along u, left p00..p03 and right
      // p30..p33 along v.
      const QXPointT<float> bottom[4] = {b[0], b[11], b[10], b[9]}, top[4] = {b[3], b[4], b[5], b[6]};
      const QXPointT<float> leftSide[4] = {b[0], b[1], b[2], b[3]}, rightSide[4] = {b[9], b[8], b[7], b[6]};
      std::vector<Vertex> lattice;
      for (int i = 0; i <= m_patchSteps; ++i) {
        const float v = float(i) / m_patchSteps;
        for (int j = 0; j <= m_patchSteps; ++j) {
          const float u = float(j) / m_patchSteps;
          const QXPointT<float> c1 = bezier(bottom, u), c2 = bezier(top, u), d1 = bezier(leftSide, v),
                                d2 = bezier(rightSide, v);
          const float x = (1 - v) * c1.x + v * c2.x + (1 - u) * d1.x + u * d2.x -
                          ((1 - u) * (1 - v) * b[0].x + (1 - u) * v * b[3].x + u * v * b[6].x + u * (1 - v) * b[9].x);
          const float y = (1 - v) * c1.y + v * c2.y + (1 - u) * d1.y + u * d2.y -
                          ((1 - u) * (1 - v) * b[0].y + (1 - u) * v * b[3].y + u * v * b[6].y + u * (1 - v) * b[9].y);
          lattice.push_back({0, x, y, mix(mix(col[0], col[3], u), mix(col[1], col[2], u), v)});
        }
      }
      m_patches.push_back(std::move(lattice));
    }
  }
  (void)context;
  if ((m_type == 2 || m_type == 3) && m_stops.size() < 2) m_type = 0;
}

std::string PdfShading::describe() const {
  std::string s = "shading " + std::to_string(m_type);
  char buf[48];
  for (const Stop& st : m_stops) {
    std::snprintf(buf, sizeof buf, " %g:#%06x", double(st.t), unsigned(st.colour.getRGB() & 0xFFFFFFu));
    s += buf;
  }
  if (!m_vertices.empty()) s += " vertices " + std::to_string(m_vertices.size());
  return s;
}

bool PdfShading::registerStroke(RenderDevice* d, const UnicodeString& name, const QXTransMatrix& m) const {
  if (m_stops.size() < 2) return false;
  const QXColor& c0 = m_stops.front().colour;
  const QXColor& c1 = m_stops.back().colour;
  if (m_type == 2)
    return d->setLinearShadingPattern(name, P(m_coords[0], m_coords[1]), P(m_coords[2], m_coords[3]), c0, c1, m,
                                      m_extendStart, m_extendEnd, m_background);
  if (m_type == 3)
    return d->setRadialShadingPattern(name, P(m_coords[0], m_coords[1]), m_coords[2], P(m_coords[3], m_coords[4]),
                                      m_coords[5], c0, c1, m, m_extendStart, m_extendEnd, m_background);
  return false;
}

bool PdfShading::onLine(const Stop& m, const Stop& g, const Stop& k) {
  for (int c = 0; c < 3; ++c) {
    const int cg = channel(g.colour, c), ck = channel(k.colour, c), cm = channel(m.colour, c);
    const double span = double(k.t) - g.t;
    const int expected = span == 0 ? 0 : int(double(ck - cg) * (double(m.t) - g.t) / span);
    if (std::abs(cm - cg - expected) > 2) return false;
  }
  return true;
}

float PdfShading::pixelIn(RenderDevice* d, const QXTransMatrix& m) {
  float pixel = std::fabs(d->getAdjustLength().getPoints());
  if (!(pixel > 0) || !std::isfinite(pixel)) pixel = 1;
  // The largest stretch of the matrix: a pixel is shortest along it.
  const double a = m.a, b = m.b, c = m.c, dd = m.d;
  const double sum = a * a + b * b + c * c + dd * dd, det = a * dd - b * c;
  const double stretch = std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
  const double out = pixel / stretch;
  return std::isfinite(out) && out > 0 ? float(out) : 0;
}

void PdfShading::paint(RenderDevice* d, const PdfBox& areaIn, float opacity, float s, float pixel) const {
  if (!isDrawn()) return;
  if (!(pixel > 0) || !std::isfinite(pixel)) pixel = 1;
  PdfBox area = m_hasBBox ? m_bbox : areaIn;
  area = PdfBox{area.x1 * s, area.y1 * s, area.x2 * s, area.y2 * s}.normalised();
  if (m_type == 2 || m_type == 3) {
    // Two thirds of a device pixel more on every side, as a rectangle's clip is widened: the
    // box is the clip's, and the clip keeps the pixels its edges cut into, so the ramps must
    // reach them too. A shading's own box bounds it as it is.
    const float g = std::fabs(d->getAdjustLength().getPoints()) * s * 2 / 3;
    if (!m_hasBBox && std::isfinite(g) && g > 0) area = PdfBox{area.x1 - g, area.y1 - g, area.x2 + g, area.y2 + g};
    paintAxial(d, area, opacity, s);
    return;
  }
  auto scaled = [s](Vertex v) {
    v.x *= s, v.y *= s;
    return v;
  };
  if (m_type == 4) {
    const size_t n = m_vertices.size();
    // The triangles the vertices make: three for a free one, one more for each that follows on.
    size_t triangles = 0;
    for (size_t i = 0; i < n; ++triangles)
      if (m_vertices[i].flag == 0 || triangles == 0) {
        if (i + 2 >= n) break;
        i += 3;
      } else {
        ++i;
      }
    Vertex a, b, c;
    bool have = false;
    for (size_t i = 0; i < n;) {
      const Vertex& v = m_vertices[i];
      if (v.flag == 0 || !have) {
        if (i + 2 >= n) break;
        a = scaled(m_vertices[i]), b = scaled(m_vertices[i + 1]), c = scaled(m_vertices[i + 2]);
        i += 3;
        have = true;
      } else {
        const Vertex nv = scaled(v);
        if (v.flag == 1) {
          a = b, b = c, c = nv;
        } else {
          b = c, c = nv;
        }
        ++i;
      }
      const Vertex* next = i < n && m_vertices[i].flag != 0 ? &m_vertices[i] : nullptr;
      Vertex nextScaled;
      if (next) nextScaled = scaled(*next);
      if (!sameRgb(a.colour, b.colour) && !sameRgb(a.colour, c.colour) && !sameRgb(b.colour, c.colour)) {
        int differing = 0;
        for (int k = 0; k < 3; ++k)
          differing += !(channel(a.colour, k) == channel(b.colour, k) && channel(b.colour, k) == channel(c.colour, k));
        // At most 256 strips a triangle, and about 65536 for the whole mesh: fewer where its
        // colours change along them too, so that the mesh paints about 65536 cells of colour
        // (each strip's colours as the device paints them, a pixel or a level apart).
        const int most = int(std::min<size_t>(256, 65536 / std::max<size_t>(1, n)));
        const double cells = 65536.0 / double(std::max<size_t>(1, triangles));
        if (differing > 1 && most >= 2) {
          // Opaque, it reaches over the triangle after it as a single one does (paintTriangle).
          std::vector<const Vertex*> outline{&a, &b, &c};
          if (next && opacity >= 1) outline.insert(outline.begin() + (next->flag == 1 ? 2 : 3), &nextScaled);
          paintSubdivided(d, a, b, c, opacity, most, cells, pixel, outline);
          continue;
        }
      }
      paintTriangle(d, a, b, c, opacity, next ? &nextScaled : nullptr, next && next->flag == 1, s);
    }
  } else if (m_type == 5) {
    paintLattice(d, m_vertices, m_perRow, opacity, s);
  } else if (m_type == 6 || m_type == 7) {
    const int steps = m_patchSteps;
    for (const std::vector<Vertex>& patch : m_patches) {
      // A patch divided into cells no smaller than a device pixel: every few points of its
      // lattice, a whole patch smaller than a pixel as one cell.
      float x1 = patch[0].x, y1 = patch[0].y, x2 = x1, y2 = y1;
      for (const Vertex& v : patch) x1 = std::min(x1, v.x), y1 = std::min(y1, v.y), x2 = std::max(x2, v.x), y2 = std::max(y2, v.y);
      const double cells = double(std::max(x2 - x1, y2 - y1)) * s / pixel;
      int used = steps;
      while (used > 1 && !(cells >= used)) {
        --used;
        while (steps % used) --used;
      }
      if (used == steps) {
        paintLattice(d, patch, steps + 1, opacity, s, 0.15f);
        continue;
      }
      const int every = steps / used;
      std::vector<Vertex> coarse;
      coarse.reserve(size_t(used + 1) * size_t(used + 1));
      for (int i = 0; i <= steps; i += every)
        for (int j = 0; j <= steps; j += every) coarse.push_back(patch[size_t(i * (steps + 1) + j)]);
      paintLattice(d, coarse, used + 1, opacity, s, 0.15f);
    }
  }
}

void PdfShading::paintLattice(RenderDevice* d, const std::vector<Vertex>& lattice, int perRow, float opacity,
                              float s, float bleed) const {
  auto scaled = [s](Vertex v) {
    v.x *= s, v.y *= s;
    return v;
  };
  {
    const int v = perRow;
    if (v < 2) return;
    const int rows = int(lattice.size()) / v;
    for (int i = 0; i + 1 < rows; ++i)
      for (int j = 0; j + 1 < v; ++j) {
        auto at = [&](int r, int col) { return scaled(lattice[size_t(r * v + col)]); };
        const Vertex p00 = at(i, j), p01 = at(i, j + 1), p10 = at(i + 1, j), p11 = at(i + 1, j + 1);
        // Opaque triangles reach into their neighbours, so no hairline shows between them.
        const bool overlap = opacity >= 1;
        // The cell's corners moved back over the column before (left) and the row before (up).
        const float left = overlap && j > 0 ? bleed : 0, up = overlap && i > 0 ? bleed : 0;
        auto back = [](Vertex v, const Vertex& a, float ta, const Vertex& b, float tb) {
          v.x += (v.x - a.x) * ta + (v.x - b.x) * tb;
          v.y += (v.y - a.y) * ta + (v.y - b.y) * tb;
          return v;
        };
        const Vertex q00 = back(p00, p01, left, p10, up), q01 = back(p01, p01, 0, p11, up),
                     q10 = back(p10, p11, left, p10, 0);
        paintTriangle(d, p00, p01, p10, opacity,
                      overlap ? std::vector<const Vertex*>{&q00, &q01, &p11, &q10} : std::vector<const Vertex*>{&p00, &p01, &p10});
        Vertex p20;
        std::vector<const Vertex*> second{&p01, &p10, &p11};
        if (overlap && i + 2 < rows) {
          p20 = at(i + 2, j);
          second = {&p01, &p10, &p20, &p11};
        }
        paintTriangle(d, p01, p10, p11, opacity, second);
      }
  }
}

void PdfShading::paintSubdivided(RenderDevice* d, const Vertex& a, const Vertex& b, const Vertex& c,
                                 float opacity, int most, double cells, float pixel,
                                 const std::vector<const Vertex*>& outline) const {
  // Each channel is an affine function of the point: its value at a plus its gradient (gx, gy)
  // times the way from a.
  const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y, det = ux * vy - uy * vx;
  double gx[3], gy[3];
  bool affine = std::isfinite(det) && std::fabs(det) > 1e-12;
  for (int k = 0; affine && k < 3; ++k) {
    const double du = channel(b.colour, k) - channel(a.colour, k), dv = channel(c.colour, k) - channel(a.colour, k);
    gx[k] = (du * vy - dv * uy) / det, gy[k] = (dv * ux - du * vx) / det;
    affine = std::isfinite(gx[k]) && std::isfinite(gy[k]);
  }
  if (!affine) {
    paintTriangle(d, a, b, c, opacity, outline);
    return;
  }
  const Vertex* corners[3] = {&a, &b, &c};
  // The levels the colour changes by across the triangle along the unit direction (nx, ny).
  auto levelsAcross = [&](double nx, double ny, double& lo, double& hi) {
    lo = hi = a.x * nx + a.y * ny;
    for (const Vertex* v : corners) lo = std::min(lo, v->x * nx + v->y * ny), hi = std::max(hi, v->x * nx + v->y * ny);
    double steepest = 0;
    for (int k = 0; k < 3; ++k) steepest = std::max(steepest, std::fabs(gx[k] * nx + gy[k] * ny));
    return steepest * (hi - lo);
  };
  // Across the strips: the way the colour changes least (the least eigenvector of the
  // gradients' 2 x 2 product), or a side's normal where that does better.
  double sxx = 0, sxy = 0, syy = 0;
  for (int k = 0; k < 3; ++k) sxx += gx[k] * gx[k], sxy += gx[k] * gy[k], syy += gy[k] * gy[k];
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy) + M_PI / 2;
  double nx = std::cos(angle), ny = std::sin(angle), lo = 0, hi = 0;
  double levels = levelsAcross(nx, ny, lo, hi);
  for (int i = 0; i < 3; ++i) {
    const Vertex& p = *corners[i];
    const Vertex& q = *corners[(i + 1) % 3];
    const double len = std::hypot(q.x - p.x, q.y - p.y);
    if (!(len > 0)) continue;
    double l2, h2;
    const double mx = -(q.y - p.y) / len, my = (q.x - p.x) / len, side = levelsAcross(mx, my, l2, h2);
    if (side < levels) nx = mx, ny = my, levels = side, lo = l2, hi = h2;
  }
  levels = levelsAcross(nx, ny, lo, hi);
  // Along the strips: the corners' extent, a pixel more either way.
  const double tx = -ny, ty = nx;
  double t1 = a.x * tx + a.y * ty, t2 = t1;
  for (const Vertex* v : corners) t1 = std::min(t1, v->x * tx + v->y * ty), t2 = std::max(t2, v->x * tx + v->y * ty);
  double along = 0;
  for (int k = 0; k < 3; ++k) along = std::max(along, std::fabs(gx[k] * tx + gy[k] * ty) * (t2 - t1));
  const double bands = std::max(1.0, std::min(std::ceil(along), std::ceil((t2 - t1) / pixel)));
  t1 -= pixel, t2 += pixel;
  // A level or less across each strip, a pixel or more, and the cells the triangle may take.
  const double width = hi - lo;
  const double byPixels = std::ceil(width / pixel), byLevels = std::ceil(levels), byCells = std::floor(cells / bands);
  const int strips = int(std::clamp(std::min({byPixels, byLevels, byCells}), 1.0, double(most)));
  auto at = [&](double h, double t) {
    Vertex p;
    p.x = float(nx * h + tx * t), p.y = float(ny * h + ty * t);
    auto ch = [&](int k) {
      const double v = channel(a.colour, k) + gx[k] * (p.x - a.x) + gy[k] * (p.y - a.y);
      return int(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    p.colour = QXColor(ch(0), ch(1), ch(2));
    return p;
  };
  // Within the outline: the strips stop at the triangle's sides, or reach over the next one.
  PdfBox box = PdfBox{a.x, a.y, a.x, a.y};
  for (const Vertex* v : outline) box = box.unite({v->x, v->y, v->x, v->y});
  if (!d->isVisible(box.toRect())) return;
  d->saveDevice(false);
  for (size_t i = 0; i < outline.size(); ++i) i == 0 ? d->moveTo(outline[i]->x, outline[i]->y) : d->lineTo(outline[i]->x, outline[i]->y);
  d->clipPathExt();
  const QXColor none = QXColor::getTransparent();
  // The extent [t1, t2] along the strips of the outline's part between h1 and h2 across them;
  // false when it has none.
  auto alongOutline = [&](double h1, double h2, double& from, double& to) {
    from = 1e300, to = -1e300;
    const size_t m = outline.size();
    for (size_t k = 0; k < m; ++k) {
      const Vertex& p = *outline[k];
      const Vertex& q = *outline[(k + 1) % m];
      const double hp = p.x * nx + p.y * ny, hq = q.x * nx + q.y * ny;
      const double tp = p.x * tx + p.y * ty, tq = q.x * tx + q.y * ty;
      auto take = [&](double t) { from = std::min(from, t), to = std::max(to, t); };
      if (hp >= h1 && hp <= h2) take(tp);
      // Where the side crosses either line.
      for (double h : {h1, h2})
        if ((hp - h) * (hq - h) < 0) take(tp + (tq - tp) * (h - hp) / (hq - hp));
    }
    return from <= to;
  };
  const double step = width / strips;
  for (int i = 0; i < strips; ++i) {
    const double from = lo + step * i, to = i + 1 == strips ? hi + pixel : from + step;
    // An opaque strip reaches a pixel back over the one before, so its smoothed edge lies under it.
    const double back = i == 0 ? lo - pixel : opacity >= 1 ? from - pixel : from;
    // The band runs along the part of the outline between its sides, a pixel more either way.
    double s1 = 0, s2 = 0;
    if (!alongOutline(back, to, s1, s2)) continue;
    s1 = std::max(s1 - pixel, t1), s2 = std::min(s2 + pixel, t2);
    const Vertex q[4] = {at(back, s1), at(back, s2), at(to, s2), at(to, s1)};
    PdfBox band = PdfBox{q[0].x, q[0].y, q[0].x, q[0].y};
    for (const Vertex& v : q) band = band.unite({v.x, v.y, v.x, v.y});
    if (!d->isVisible(band.toRect())) continue;
    // The ramp runs where the strip's middle line crosses the triangle, whose colours lie
    // between the corners' (beyond it they would leave the channels' range).
    const double middle = from + step / 2;
    double ta = t2, tb = t1;
    for (int k = 0; k < 3; ++k) {
      const Vertex& p = *corners[k];
      const Vertex& q = *corners[(k + 1) % 3];
      const double hp = p.x * nx + p.y * ny - middle, hq = q.x * nx + q.y * ny - middle;
      if ((hp > 0 && hq > 0) || (hp < 0 && hq < 0)) continue;
      const double tp = p.x * tx + p.y * ty, tq = q.x * tx + q.y * ty;
      const double t = hp == hq ? tp : tp + (tq - tp) * hp / (hp - hq);
      ta = std::min({ta, t, hp == hq ? tq : t}), tb = std::max({tb, t, hp == hq ? tq : t});
    }
    if (!(tb - ta >= pixel)) {
      const double mid = ta <= tb ? (ta + tb) / 2 : (t1 + t2) / 2;
      ta = mid - pixel / 2, tb = mid + pixel / 2;
    }
    const Vertex p0 = at(middle, ta), p1 = at(middle, tb);
    // In the strip's own frame (x along it, y across) the strip is the ramp's rectangle, so it
    // takes no clip of its own: the outline's serves every strip.
    d->saveDevice(false);
    d->transform(float(tx), float(ty), float(nx), float(ny), QXLength(0.0f), QXLength(0.0f));
    d->startLinearShading();
    d->fillLinearShading(PdfBox{float(s1), float(back), float(s2), float(to)}.toRect(), P(float(ta), float(middle)),
                         P(float(tb), float(middle)), p0.colour, p1.colour, true, true, opacity, opacity, none);
    d->endLinearShading();
    d->restoreDevice(false);
  }
  d->restoreDevice(false);
}

void PdfShading::paintAxial(RenderDevice* d, const PdfBox& area, float opacity, float s) const {
  const bool radial = m_type == 3;
  const QelRender::QXRectT rect = area.toRect();
  radial ? d->startRadialShading() : d->startLinearShading();
  const size_t n = m_stops.size();
  // The current segment: its start (point or circle) and colour.
  auto at = [&](float t, float out[3]) {
    if (radial) {
      out[0] = m_coords[0] + t * (m_coords[3] - m_coords[0]);
      out[1] = m_coords[1] + t * (m_coords[4] - m_coords[1]);
      out[2] = m_coords[2] + t * (m_coords[5] - m_coords[2]);
    } else {
      out[0] = m_coords[0] + t * (m_coords[2] - m_coords[0]);
      out[1] = m_coords[1] + t * (m_coords[3] - m_coords[1]);
      out[2] = 0;
    }
  };
  float from[3];
  at(0, from);
  QXColor fromColour = m_stops[0].colour;
  bool extendStart = m_extendStart;
  QXColor background = m_background;
  auto ramp = [&](const float to[3], const QXColor& toColour, bool extendEnd) {
    if (radial) {
      d->fillRadialShading(rect, P(from[0] * s, from[1] * s), from[2] * s, P(to[0] * s, to[1] * s), to[2] * s,
                           fromColour, toColour, extendStart, extendEnd, opacity, opacity, background);
    } else {
      d->fillLinearShading(rect, P(from[0] * s, from[1] * s), P(to[0] * s, to[1] * s), fromColour, toColour,
                           extendStart, extendEnd, opacity, opacity, background);
    }
  };
  size_t g = 0;
  for (size_t k = 1; k + 1 < n; ++k) {
    const size_t m = (g + k + 1) / 2;
    if (!onLine(m_stops[m], m_stops[g], m_stops[k + 1])) {
      float to[3];
      at(m_stops[k].t, to);
      ramp(to, m_stops[k].colour, false);
      std::copy(to, to + 3, from);
      fromColour = m_stops[k].colour;
      g = k;
      extendStart = false;
      background = QXColor::getTransparent();
    }
  }
  float end[3];
  at(1, end);
  ramp(end, m_stops[n - 1].colour, m_extendEnd);
  radial ? d->endRadialShading() : d->endLinearShading();
}

void PdfShading::paintTriangle(RenderDevice* d, const Vertex& a0, const Vertex& b0, const Vertex& c0, float opacity,
                               const Vertex* next, bool nextFirst, float) const {
  std::vector<const Vertex*> outline{&a0, &b0};
  if (next && opacity >= 1) {
    if (nextFirst) {
      outline.push_back(next), outline.push_back(&c0);
    } else {
      outline.push_back(&c0), outline.push_back(next);
    }
  } else {
    outline.push_back(&c0);
  }
  paintTriangle(d, a0, b0, c0, opacity, outline);
}

void PdfShading::paintTriangle(RenderDevice* d, const Vertex& a0, const Vertex& b0, const Vertex& c0, float opacity,
                               const std::vector<const Vertex*>& outline) const {
  // The ramps cover the outline, which may reach beyond the triangle.
  PdfBox box = PdfBox{a0.x, a0.y, a0.x, a0.y}.unite({b0.x, b0.y, b0.x, b0.y}).unite({c0.x, c0.y, c0.x, c0.y});
  for (const Vertex* v : outline) box = box.unite({v->x, v->y, v->x, v->y});
  if (!d->isVisible(box.toRect())) return;
  d->saveDevice(false);
  for (size_t i = 0; i < outline.size(); ++i) i == 0 ? d->moveTo(outline[i]->x, outline[i]->y) : d->lineTo(outline[i]->x, outline[i]->y);
  d->clipPathExt();
  const QelRender::QXRectT rect = box.toRect();
  const QXColor none = QXColor::getTransparent();
  // One ramp from the edge (p1, p3) of one colour to the far vertex p2.
  auto edgeRamp = [&](const Vertex& p1, const Vertex& p3, const Vertex& p2) {
    float fx, fy;
    const float ex = p3.x - p1.x, ey = p3.y - p1.y;
    if (std::fabs(ex) < kEpsilon) {
      fx = p1.x, fy = p2.y;
    } else if (std::fabs(ey) < kEpsilon) {
      fx = p2.x, fy = p1.y;
    } else {
      const float t = ((p2.x - p1.x) * ex + (p2.y - p1.y) * ey) / (ex * ex + ey * ey);
      fx = p1.x + t * ex, fy = p1.y + t * ey;
    }
    d->startLinearShading();
    d->fillLinearShading(rect, P(fx, fy), P(p2.x, p2.y), p1.colour, p2.colour, true, true, opacity, opacity, none);
    d->endLinearShading();
  };
  Vertex a = a0, b = b0, c = c0;
  if (sameRgb(a.colour, b.colour)) {
    edgeRamp(a, b, c);
  } else if (sameRgb(a.colour, c.colour)) {
    edgeRamp(a, c, b);
  } else if (sameRgb(b.colour, c.colour)) {
    edgeRamp(b, c, a);
  } else {
    int differing = -1, count = 0;
    for (int k = 0; k < 3; ++k)
      if (!(channel(a.colour, k) == channel(b.colour, k) && channel(b.colour, k) == channel(c.colour, k))) {
        differing = k;
        ++count;
      }
    if (count == 1) {
      const int k = differing;
      if (channel(a.colour, k) > channel(b.colour, k)) std::swap(a, b);
      if (channel(b.colour, k) > channel(c.colour, k)) std::swap(b, c);
      if (channel(a.colour, k) > channel(b.colour, k)) std::swap(a, b);
      Vertex bp = b;
      const float denom = float(channel(c.colour, k) - channel(b.colour, k));
      const float f = denom == 0 ? NAN : float(channel(b.colour, k) - channel(a.colour, k)) / denom;
      const float nx = b.x + (b.x - c.x) * f, ny = b.y + (b.y - c.y) * f;
      if (std::isfinite(nx)) bp.x = nx;
      if (std::isfinite(ny)) bp.y = ny;
      bp.colour = a.colour;
      edgeRamp(a, bp, c);
    } else {
      auto linear = [&](const Vertex& p, const Vertex& q) {
        d->startLinearShading();
        d->fillLinearShading(rect, P(p.x, p.y), P(q.x, q.y), p.colour, q.colour, true, true, opacity, opacity, none);
        d->endLinearShading();
      };
      auto clip = [&](float x1, float y1, float x2, float y2, float x3, float y3) {
        d->moveTo(x1, y1);
        d->lineTo(x2, y2);
        d->lineTo(x3, y3);
        d->clipPathExt();
      };
      linear(a, b);
      d->saveDevice(false);
      clip(b.x, b.y, c.x, c.y, (a.x + c.x) / 2, (a.y + c.y) / 2);
      linear(b, c);
      d->restoreDevice(false);
      d->saveDevice(false);
      clip(c.x, c.y, a.x, a.y, (a.x + b.x) / 2, (a.y + b.y) / 2);
      clip(c.x, c.y, a.x, a.y, (b.x + c.x) / 2, (b.y + c.y) / 2);
      linear(c, a);
      d->restoreDevice(false);
    }
  }
  d->restoreDevice(false);
}

std::string PdfRenderShading::describe() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, " target %g %g %g %g", double(target.x1), double(target.y1), double(target.x2),
                double(target.y2));
  std::string s = (shading ? shading->describe() : "shading none") + buf;
  if (scale != 1) s += " scale " + std::to_string(scale).substr(0, 4);
  if (alpha != 1) s += " alpha " + std::to_string(alpha).substr(0, 4);
  if (blendMode != "Normal") s += " /" + blendMode;
  return s;
}

void PdfRenderShading::render(RenderDevice* d, const Context& c) {
  if (!shading) return;
  const float pixel = PdfShading::pixelIn(d, QXTransMatrix::multiply(c.content, c.base));
  if (hasBlending() && PdfSoftMask::drawGrouped(d, target, blendMode, alpha * c.alpha, transparencyCS, softMask.get(),
                                                 [&](RenderDevice* g) { shading->paint(g, target, 1.0f, 1.0f, pixel); }))
    return;
  const float s = scale;
  if (s > 1) {
    d->saveDevice(false);
    d->transform(1 / s, 0, 0, 1 / s, QXLength(0.0f), QXLength(0.0f));
  }
  shading->paint(d, target, alpha * c.alpha, s, pixel * s);
  if (s > 1) d->restoreDevice(false);
}

}  // namespace QelRender_PDF
