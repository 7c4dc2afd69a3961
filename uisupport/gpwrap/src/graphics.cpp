/*
 * Draws lines, paths and images on a device context's cairo surface and keeps the transform, clip
 * and modes that apply to them. A drawing method takes from begin() a context already in world
 * units, draws in it and returns it to finish(), which lays the result through the clip mask and
 * destroys the context; without a target begin() gives null and the method stops there. What
 * save() and restore() cover sits in one GpState. Clips are A8 masks in the target's pixels, made
 * with the transform of the moment, so later transform changes do not move them.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"

namespace QxGdiPlus {
namespace detail {

// The source's clip gets a new reference before setClip drops the old one, so a mask held by both
// states survives. States can share masks because a mask is not drawn on once it is a clip:
// combineClip builds a new one.
GpState& GpState::operator=(const GpState& o) {
  if (this == &o) return *this;
  world = o.world;
  pageUnit = o.pageUnit;
  pageScale = o.pageScale;
  setClip(o.clip ? cairo_surface_reference(o.clip) : nullptr);
  smoothing = o.smoothing;
  textHint = o.textHint;
  originX = o.originX;
  originY = o.originY;
  return *this;
}

GpState::~GpState() {
  if (clip) cairo_surface_destroy(clip);
}

// Takes over the caller's reference and drops the former clip's; null removes the clip. Handing in
// the present clip needs a reference of its own, or the surface could be freed before it is
// stored.
void GpState::setClip(cairo_surface_t* mask) {
  if (clip) cairo_surface_destroy(clip);
  clip = mask;
}

GpGraphics::~GpGraphics() {
  if (target) cairo_surface_destroy(target);
}

namespace {
// Device pixels per page unit.
double unitFactor(int unit, double dpi) {
  switch (unit) {
    case 3: return dpi / 72.0;    // point
    case 4: return dpi;           // inch
    case 5: return dpi / 300.0;   // document
    case 6: return dpi / 25.4;    // millimetre
    default: return 1.0;          // world, display, pixel
  }
}

bool antialiased(int smoothing) { return smoothing == 2 || smoothing == 4 || smoothing == 5; }

// Masks are combined as coverage: every mode is one cairo operator.
cairo_surface_t* solidMask(const GpGraphics& g) {
  // A missing clip stands for "everything", so combineClip starts from full coverage: with no clip
  // set, taking a path out by RGN_DIFF leaves the rest of the target visible.
  cairo_surface_t* m = g.makeMask();
  cairo_t* cr = cairo_create(m);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return m;
}
}  // namespace

cairo_surface_t* GpGraphics::makeMask() const {
  // A new image surface starts at zero, so a fresh mask lets nothing through. The device scale
  // lets callers draw in device units: at scale 2, a mask 200 pixels wide is drawn on from 0 to
  // 100.
  cairo_surface_t* m = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_surface_set_device_scale(m, scale, scale);
  return m;
}

cairo_matrix_t GpGraphics::deviceMatrix() const {
  const double s = state.pageScale;
  cairo_matrix_t page;
  cairo_matrix_init_scale(&page, unitFactor(state.pageUnit, dpiX) * s, unitFactor(state.pageUnit, dpiY) * s);
  cairo_matrix_t m;
  // World applies first, then page. With twips at 96 dpi the page factor is 1/15, so a world shift
  // of 1440 moves the drawing by 96 device units; the other way round it would be 1440.
  cairo_matrix_multiply(&m, &state.world, &page);
  return m;
}

cairo_t* GpGraphics::begin() const {
  if (!target) return nullptr;
  cairo_t* cr = cairo_create(target);
  // The group collects the drawing so that finish can lay it through the mask in one go. It is
  // pushed before the antialias mode and matrix are set, since popping it brings back the earlier
  // cairo state.
  if (state.clip) cairo_push_group(cr);
  cairo_set_antialias(cr, antialiased(state.smoothing) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  const cairo_matrix_t m = deviceMatrix();
  cairo_set_matrix(cr, &m);
  return cr;
}

void GpGraphics::finish(cairo_t* cr) const {
  if (!cr) return;
  if (state.clip) {
    cairo_pop_group_to_source(cr);
    // The mask is in device units from the target's origin, so it is laid under the identity
    // matrix; a world matrix would shift or scale the clip.
    cairo_identity_matrix(cr);
    cairo_mask_surface(cr, state.clip, 0, 0);
  }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(target);
}

cairo_surface_t* GpGraphics::maskOf(const GpPath& path) const {
  cairo_surface_t* m = makeMask();
  cairo_t* cr = cairo_create(m);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // clip regions are whole pixels
  const cairo_matrix_t dm = deviceMatrix();
  cairo_set_matrix(cr, &dm);
  path.append(cr);
  cairo_set_fill_rule(cr, path.fillMode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_destroy(cr);
  return m;
}

// Owns mask from here on: RGN_COPY hands it to the state, the other modes destroy it after use.
void GpGraphics::combineClip(cairo_surface_t* mask, int gdiMode) {
  if (gdiMode == RGN_COPY) {
    state.setClip(mask);
    return;
  }
  cairo_surface_t* result = solidMask(*this);
  cairo_t* cr = cairo_create(result);
  if (state.clip) {
    // SOURCE replaces the full coverage of solidMask; the default OVER would leave the result
    // solid and lose the present clip.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, state.clip, 0, 0);
    cairo_paint(cr);
  }
  // The old clip is the destination and the new mask the source. Where both cover fully, OR and
  // AND give 1, XOR and DIFF give 0; where only the old clip covers, OR, XOR and DIFF give 1 and
  // AND gives 0. The default branch is the intersection.
  switch (gdiMode) {
    case RGN_OR: cairo_set_operator(cr, CAIRO_OPERATOR_OVER); break;
    case RGN_XOR: cairo_set_operator(cr, CAIRO_OPERATOR_XOR); break;
    case RGN_DIFF: cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT); break;
    default: cairo_set_operator(cr, CAIRO_OPERATOR_IN); break;
  }
  cairo_set_source_surface(cr, mask, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(mask);
  state.setClip(result);
}

}  // namespace detail

using detail::GpGraphics;

DcGuard::DcGuard(HDC dc) : dc_(dc) {
  if (!dc_) return;
  // The saved state goes on the context's own stack and the destructor pops the topmost one, so a
  // SaveDC made under a guard must be undone before the guard ends.
  SaveDC(dc_);
  SetMapMode(dc_, MM_TEXT);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  if (GetGraphicsMode(dc_) == GM_ADVANCED) ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY);
}

DcGuard::~DcGuard() {
  if (dc_) RestoreDC(dc_, -1);
}

namespace {

cairo_matrix_t toCairo(const float e[6]) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, e[0], e[1], e[2], e[3], e[4], e[5]);
  return m;
}

void strokePath(cairo_t* cr, const detail::GpPen& pen) {
  using detail::LineCap;
  using detail::LineJoin;
  // Pens thinner than a device pixel draw one pixel wide.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // The root of the determinant is the mean scale from user to device units. With a page factor of
  // 1/15, a pen of width 1 would be 0.07 units wide on the device, so it is widened to 15.
  const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
  double width = pen.width;
  if (scale > 0 && width * scale < 1.0) width = 1.0 / scale;
  cairo_set_line_width(cr, width);
  const LineCap cap = pen.dashed ? pen.dashCap : pen.startCap;
  cairo_set_line_cap(cr, cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                         : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, pen.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                          : pen.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, pen.miterLimit);
  if (pen.dashed && !pen.dashes.empty()) {
    // Dash lengths are multiples of the pen width: width 2 with dashes 3 and 1 gives 6 and 2. A
    // pen of width 0 uses the widened width, since dashes that are all zero put cairo into an
    // error state.
    const double unit = pen.width > 0 ? pen.width : width;
    std::vector<double> d(pen.dashes.begin(), pen.dashes.end());
    for (double& v : d) v *= unit;
    double offset = pen.dashOffset * unit;
    // A dash holds its own caps.
    if (cap != LineCap::Flat) gdi::capsWithinDashes(d, offset, width);
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), offset);
  }
  pen.brush.setSource(cr);
  const bool endCaps = pen.dashed && pen.dashCap != pen.startCap && pen.startCap != LineCap::Flat;
  if (!endCaps) {
    cairo_stroke(cr);
    return;
  }
  // Dashes keep their own cap; the ends of the line get the line's caps where a dash is there.
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  // Stroking clears the current path, so the flattened copy has to be taken before it.
  cairo_stroke(cr);
  double pattern = 0;
  for (double v : pen.dashes) pattern += v * (pen.width > 0 ? pen.width : width);
  // Tells whether a distance from the figure's start falls on a dash; even entries are dashes, odd
  // ones gaps. With lengths 6 and 2, distance 20 has phase 20 mod 8 = 4 and is on a dash, while 7
  // is in the gap. A pattern without length counts as a solid line.
  auto inDash = [&](double at) {
    if (pattern <= 0) return true;
    double phase = std::fmod(at + pen.dashOffset * (pen.width > 0 ? pen.width : width), pattern);
    if (phase < 0) phase += pattern;
    const double unit = pen.width > 0 ? pen.width : width;
    for (size_t i = 0; i < pen.dashes.size(); ++i) {
      const double len = pen.dashes[i] * unit;
      if (phase < len) return i % 2 == 0;
      phase -= len;
    }
    return false;
  };
  auto addCap = [&](double x, double y, double dx, double dy) {  // (dx, dy): outwards, unit length
    const double h = width / 2;
    if (pen.startCap == LineCap::Round) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, h, 0, 2 * M_PI);
    } else {
      // The square cap adds half the width beyond the end: at (10, 0) pointing right with width 4,
      // the corners are (10, 2), (12, 2), (12, -2) and (10, -2).
      cairo_move_to(cr, x - dy * h, y + dx * h);
      cairo_line_to(cr, x - dy * h + dx * h, y + dx * h + dy * h);
      cairo_line_to(cr, x + dy * h + dx * h, y - dx * h + dy * h);
      cairo_line_to(cr, x + dy * h, y - dx * h);
      cairo_close_path(cr);
    }
  };
  // Walk each open figure of the flattened path: its length and its end directions.
  std::vector<std::pair<double, double>> pts;
  auto finishFigure = [&](bool closed) {
    // A closed figure has no ends and a lone point has no direction, so neither gets a cap.
    if (!closed && pts.size() >= 2) {
      double length = 0;
      for (size_t i = 1; i < pts.size(); ++i)
        length += std::hypot(pts[i].first - pts[i - 1].first, pts[i].second - pts[i - 1].second);
      const auto& a = pts[0];
      const auto& b = pts[1];
      const auto& y = pts[pts.size() - 2];
      const auto& z = pts.back();
      const double la = std::hypot(b.first - a.first, b.second - a.second);
      const double lz = std::hypot(z.first - y.first, z.second - y.second);
      if (la > 0 && inDash(0)) addCap(a.first, a.second, (a.first - b.first) / la, (a.second - b.second) / la);
      // An end exactly where a dash stops would count as part of the gap that follows; stepping
      // back by 1e-6 keeps its cap.
      if (lz > 0 && inDash(std::max(0.0, length - 1e-6)))
        addCap(z.first, z.second, (z.first - y.first) / lz, (z.second - y.second) / lz);
    }
    pts.clear();
  };
  for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
    const cairo_path_data_t* d = &flat->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        finishFigure(false);
        pts.emplace_back(d[1].point.x, d[1].point.y);
        break;
      case CAIRO_PATH_LINE_TO: pts.emplace_back(d[1].point.x, d[1].point.y); break;
      case CAIRO_PATH_CLOSE_PATH: finishFigure(true); break;
      default: break;
    }
  }
  finishFigure(false);
  cairo_path_destroy(flat);
  // The shapes gathered by addCap are now the current path and are filled with the pen's brush,
  // which is still the source.
  cairo_fill(cr);
}

}  // namespace

QLGpGraphics::QLGpGraphics(HDC hdc) : m_hdc(hdc) {
  DcGuard guard(m_hdc);
  m_graphics = new GpGraphics;
  // A null context leaves the target null and the resolution at 96; begin() then returns null and
  // the drawing calls do nothing.
  if (!hdc) return;
  m_graphics->dpiX = static_cast<float>(GetDeviceCaps(hdc, LOGPIXELSX));
  m_graphics->dpiY = static_cast<float>(GetDeviceCaps(hdc, LOGPIXELSY));
  if (cairo_surface_t* s = gdi::contextSurface(hdc)) {
    m_graphics->target = cairo_surface_reference(s);
    m_graphics->width = cairo_image_surface_get_width(s);
    m_graphics->height = cairo_image_surface_get_height(s);
    m_graphics->scale = gdi::surfacePixelScale(s);
  }
}

// Windows come with the window layer; until then a window's graphics draws nothing.
QLGpGraphics::QLGpGraphics(HWND) : m_graphics(new GpGraphics) {
  m_graphics->dpiX = m_graphics->dpiY = static_cast<float>(gdi::screenDpi());
}

QLGpGraphics::~QLGpGraphics() {
  flush();
  delete m_graphics;
  m_cursorHidden = false;  // the cursor comes back with the window layer's cursor
}

void QLGpGraphics::flush() {
  if (m_graphics && m_graphics->target) cairo_surface_flush(m_graphics->target);
}

void QLGpGraphics::hideCursor() { m_cursorHidden = true; }

void QLGpGraphics::setRenderingOrigin(int x, int y) {
  DcGuard guard(m_hdc);
  m_graphics->state.originX = x;
  m_graphics->state.originY = y;
}

void QLGpGraphics::setPageUnit(float) {
  m_graphics->state.pageUnit = 3;
  m_graphics->state.pageScale = 0.05f;
}

void QLGpGraphics::setMapMode(int mapMode) {
  // MM_TWIPS takes a twentieth of a point, so 1440 units make an inch, the same pair as in
  // setPageUnit; MM_LOMETRIC takes a tenth of a millimetre, so 254 units do. The scales are
  // positive, so y still grows downwards, unlike in GDI's own metric modes. Other modes change
  // nothing.
  auto& s = m_graphics->state;
  switch (mapMode) {
    case MM_TEXT: s.pageUnit = 2, s.pageScale = 1.0f; break;
    case MM_LOMETRIC: s.pageUnit = 6, s.pageScale = 0.1f; break;
    case MM_HIMETRIC: s.pageUnit = 6, s.pageScale = 0.01f; break;
    case MM_TWIPS: s.pageUnit = 3, s.pageScale = 0.05f; break;
    default: break;
  }
}

void QLGpGraphics::setPageScale(float scale) {
  if (scale > 0) m_graphics->state.pageScale = scale;
}

void QLGpGraphics::getDpiX(float* dpi) const {
  if (dpi) *dpi = m_graphics->dpiX;
}
void QLGpGraphics::getDpiY(float* dpi) const {
  if (dpi) *dpi = m_graphics->dpiY;
}

void QLGpGraphics::setWorldTransform(const QLGpMatrix& matrix) {
  DcGuard guard(m_hdc);
  cairo_matrix_t m = toCairo(matrix.m_elements);
  // The inversion is only a test and overwrites m, so the matrix is converted again below.
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;  // a singular transform is refused
  m_graphics->state.world = toCairo(matrix.m_elements);
}

void QLGpGraphics::resetWorldTransform() {
  DcGuard guard(m_hdc);
  cairo_matrix_init_identity(&m_graphics->state.world);
}

void QLGpGraphics::multiplyWorldTransform(const QLGpMatrix& matrix) {
  DcGuard guard(m_hdc);
  cairo_matrix_t m = toCairo(matrix.m_elements), inverse = m;
  if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  cairo_matrix_t result;
  cairo_matrix_multiply(&result, &m, &m_graphics->state.world);  // the matrix applies first
  m_graphics->state.world = result;
}

void QLGpGraphics::translateWorldTransform(float dx, float dy) {
  DcGuard guard(m_hdc);
  // As in multiplyWorldTransform, the change applies before the present transform: after a scale
  // by 2, a shift of 10 moves the drawing by 20.
  cairo_matrix_translate(&m_graphics->state.world, dx, dy);
}

void QLGpGraphics::scaleWorldTransform(float sx, float sy) {
  DcGuard guard(m_hdc);
  if (sx == 0 || sy == 0) return;
  cairo_matrix_scale(&m_graphics->state.world, sx, sy);
}

void QLGpGraphics::getWorldTransform(QLGpMatrix& matrix) const {
  const cairo_matrix_t& w = m_graphics->state.world;
  matrix = QLGpMatrix(static_cast<float>(w.xx), static_cast<float>(w.yx), static_cast<float>(w.xy),
                      static_cast<float>(w.yy), static_cast<float>(w.x0), static_cast<float>(w.y0));
}

void QLGpGraphics::rotate(float angle, int cx, int cy) {
  // Positive angles turn clockwise on the screen. The second call puts its shift in front of the
  // first matrix: for 90 degrees around (10, 10), the point (15, 10) is shifted to (5, 0), turned
  // to (0, 5) and lands at (10, 15).
  const float theta = -angle * static_cast<float>(M_PI) / 180.0f;
  const float c = std::cos(theta), s = std::sin(theta);
  multiplyWorldTransform(QLGpMatrix(c, -s, s, c, static_cast<float>(cx), static_cast<float>(cy)));
  multiplyWorldTransform(QLGpMatrix(1, 0, 0, 1, static_cast<float>(-cx), static_cast<float>(-cy)));
}

void QLGpGraphics::setSmoothingMode(SmoothingMode mode) {
  if (mode != SmoothingModeInvalid) m_graphics->state.smoothing = mode;
}

void QLGpGraphics::setTextRenderingHint(TextRenderingHint hint) { m_graphics->state.textHint = hint; }

void QLGpGraphics::drawLine(const QLGpPen& pen, float x1, float y1, float x2, float y2) {
  DcGuard guard(m_hdc);
  if (!pen.handle()) return;
  cairo_t* cr = m_graphics->begin();
  if (!cr) return;
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  strokePath(cr, *pen.handle());
  m_graphics->finish(cr);
}

void QLGpGraphics::drawLineI(const QLGpPen& pen, int x1, int y1, int x2, int y2) {
  drawLine(pen, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
}

void QLGpGraphics::drawPath(const QLGpPen& pen, const QLGpPath& path) {
  DcGuard guard(m_hdc);
  if (!pen.handle() || !path.handle()) return;
  cairo_t* cr = m_graphics->begin();
  if (!cr) return;
  path.handle()->append(cr);
  strokePath(cr, *pen.handle());
  m_graphics->finish(cr);
}

void QLGpGraphics::fillPath(const QLGpBrush& brush, const QLGpPath& path) {
  DcGuard guard(m_hdc);
  if (!brush.handle() || !path.handle()) return;
  cairo_t* cr = m_graphics->begin();
  if (!cr) return;
  path.handle()->append(cr);
  cairo_set_fill_rule(cr, path.handle()->fillMode == detail::FillMode::Winding ? CAIRO_FILL_RULE_WINDING
                                                                               : CAIRO_FILL_RULE_EVEN_ODD);
  brush.handle()->setSource(cr);
  cairo_fill(cr);
  m_graphics->finish(cr);
}

void QLGpGraphics::copyClip(const QLGpGraphics& other, int combineMode) {
  if (!m_graphics->target) return;
  const GpGraphics* o = other.m_graphics;
  // The other clip is painted into a mask of this target's size, so pixels beyond the other mask's
  // edge stay 0 and the other graphics keeps its own mask.
  cairo_surface_t* mask = m_graphics->makeMask();
  cairo_t* cr = cairo_create(mask);
  if (o && o->state.clip)
    cairo_set_source_surface(cr, o->state.clip, 0, 0);
  else
    cairo_set_source_rgba(cr, 0, 0, 0, 1);  // no clip: everything
  cairo_paint(cr);
  cairo_destroy(cr);
  m_graphics->combineClip(mask, combineMode);
}

void QLGpGraphics::setClipPath(const QLGpPath& path, int combineMode) {
  DcGuard guard(m_hdc);
  if (!m_graphics->target || !path.handle()) return;
  m_graphics->combineClip(m_graphics->maskOf(*path.handle()), combineMode);
}

void QLGpGraphics::setClipRgn(HRGN region, int combineMode) {
  DcGuard guard(m_hdc);
  const cairo_region_t* rects = gdi::regionRectangles(region);
  // Without rectangles to read the clip stays as it is. An empty region is different: it gives an
  // empty mask, so RGN_COPY then hides all drawing.
  if (!m_graphics->target || !rects) return;
  // the region's rectangles, in world units like a path
  detail::GpPath path;
  for (int i = 0, n = cairo_region_num_rectangles(rects); i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(rects, i, &r);
    const float l = r.x, t = r.y, rt = r.x + r.width, b = r.y + r.height;
    const QLGpPointF pts[4] = {{l, t}, {rt, t}, {rt, b}, {l, b}};
    // The rectangles of a cairo region do not overlap, so the path's default alternate fill does
    // not cancel any of them.
    path.addClosed(pts, 4, detail::kPathLine);
  }
  m_graphics->combineClip(m_graphics->maskOf(path), combineMode);
}

namespace {
void paintImage(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h, double alpha) {
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  if (w == 0 || h == 0 || iw == 0 || ih == 0) return;
  cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
  cairo_matrix_t m;
  // A pattern matrix leads from user space to the image: for an image 100 pixels wide drawn at x
  // 10 with width 50, 10 maps to 0 and 60 maps to 100.
  cairo_matrix_init(&m, iw / w, 0, 0, ih / h, -x * iw / w, -y * ih / h);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_paint_with_alpha(cr, alpha);
  cairo_pattern_destroy(p);
}
}  // namespace

void QLGpGraphics::drawImage(const QLGpImage& image, float x, float y, float width, float height) {
  DcGuard guard(m_hdc);
  if (!image.handle()) return;
  cairo_t* cr = m_graphics->begin();
  if (!cr) return;
  paintImage(cr, image.handle()->surface, x, y, width, height, 1.0);
  m_graphics->finish(cr);
}

void QLGpGraphics::drawImageI(const QLGpImage& image, int x, int y, int width, int height) {
  drawImage(image, static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
            static_cast<float>(height));
}

void QLGpGraphics::drawImage2I(const QLGpImage& image, int x, int y, int width, int height, int transparency,
                               const COLORREF* transparentColor) {
  DcGuard guard(m_hdc);
  if (!image.handle()) return;
  // A transparency of 0 draws the image in full and 100 not at all; 30 is painted with alpha 0.7.
  // Values outside that range are clamped.
  const double opacity = std::clamp(transparency / 100.0, 0.0, 1.0);
  cairo_surface_t* src = image.handle()->surface;
  cairo_surface_t* keyed = nullptr;
  if (transparentColor) {
    // the opaque colour becomes fully transparent
    const int w = image.handle()->width(), h = image.handle()->height();
    // The keying works on a copy, so the image keeps its pixels for later drawings.
    keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(src);
    const uint32_t key = toArgb(*transparentColor);
    const int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(keyed);
    const unsigned char* sp = cairo_image_surface_get_data(src);
    unsigned char* dp = cairo_image_surface_get_data(keyed);
    for (int row = 0; row < h; ++row) {
      const auto* s = reinterpret_cast<const uint32_t*>(sp + static_cast<size_t>(row) * ss);
      auto* d = reinterpret_cast<uint32_t*>(dp + static_cast<size_t>(row) * ds);
      for (int col = 0; col < w; ++col) d[col] = s[col] == key ? 0u : s[col];
    }
    cairo_surface_mark_dirty(keyed);
    src = keyed;
  }
  if (cairo_t* cr = m_graphics->begin()) {
    paintImage(cr, src, x, y, width, height, 1.0 - opacity);
    m_graphics->finish(cr);
  }
  if (keyed) cairo_surface_destroy(keyed);
}

bool QLGpGraphics::isVisible(const RECT& rect) const {
  const GpGraphics* g = m_graphics;
  if (!g || !g->target) return true;  // no answer
  double x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
  const cairo_matrix_t m = g->deviceMatrix();
  double xs[4] = {x1, x2, x2, x1}, ys[4] = {y1, y1, y2, y2};
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  // The world transform may turn the rectangle, so its four corners give a bounding box. For a
  // turned rectangle the answer can be true when just the box touches the clip.
  for (int i = 0; i < 4; ++i) {
    cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
    minX = std::min(minX, xs[i]), maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]), maxY = std::max(maxY, ys[i]);
  }
  // From device units to the mask's pixels: at scale 2, 10 to 20 becomes 20 to 40. Rounding
  // outwards below keeps pixels that are partly touched.
  minX *= g->scale, maxX *= g->scale, minY *= g->scale, maxY *= g->scale;
  const int l = std::max(0, static_cast<int>(std::floor(minX)));
  const int t = std::max(0, static_cast<int>(std::floor(minY)));
  const int r = std::min(g->width, static_cast<int>(std::ceil(maxX)));
  const int b = std::min(g->height, static_cast<int>(std::ceil(maxY)));
  if (l >= r || t >= b) return false;
  if (!g->state.clip) return true;
  cairo_surface_flush(g->state.clip);
  const unsigned char* data = cairo_image_surface_get_data(g->state.clip);
  const int stride = cairo_image_surface_get_stride(g->state.clip);
  for (int row = t; row < b; ++row)
    for (int col = l; col < r; ++col)
      if (data[static_cast<size_t>(row) * stride + col]) return true;
  return false;
}

void QLGpGraphics::save() {
  const uint32_t token = m_graphics->nextToken++;
  m_graphics->saved[token] = m_graphics->state;
  m_states.push_back(token);
}

void QLGpGraphics::restore() {
  if (m_states.empty()) return;
  const uint32_t token = m_states.back();
  m_states.pop_back();
  auto it = m_graphics->saved.find(token);
  if (it == m_graphics->saved.end()) return;
  m_graphics->state = it->second;
  // Tokens grow with each save and the map is ordered by them, so the entries from this one on are
  // this state and those saved after it.
  m_graphics->saved.erase(it, m_graphics->saved.end());  // later states go with it
}

}  // namespace QxGdiPlus
