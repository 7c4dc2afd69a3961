/*
 * Draws on a GDI device context and, if a GDI+ graphics was handed over, fills and strokes paths
 * through that instead. Pens and brushes are created as GDI objects in both cases; the GDI+ ones
 * are derived from whatever the context has selected. A shape is built between BeginPath and
 * EndPath and painted by FillStrokePath, which asks the base class's state whether to fill, stroke
 * or both. SaveState and RestoreState move the context, the graphics and the base class together,
 * so the calls must be paired.
 */
#include "pageobjects/pw_gdi_canvas.h"

#include <algorithm>
#include <cmath>

#include "pageobjects/object_context.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "gpwrap/gp_graphics.h"
#include "pageobjects/pw_image_holder.h"
#include "textpane/eb_formatter.h"

using namespace QxGdiPlus;

// The destructor frees neither of the two: they stay the caller's and must outlive the canvas.
// graphics may be null, which selects plain GDI.
CPWGdiCanvas::CPWGdiCanvas(HDC dc, QLGpGraphics* graphics) : m_hDC(dc), m_graphics(graphics) {}

CPWGdiCanvas::~CPWGdiCanvas() {
  // The context lets go of the canvas's pen and brush, so they can be deleted.
  if (m_hDC && m_oldPen) SelectObject(m_hDC, m_oldPen);
  if (m_hDC && m_oldBrush) SelectObject(m_hDC, m_oldBrush);
  Release(reinterpret_cast<HGDIOBJ>(m_pen));
  Release(reinterpret_cast<HGDIOBJ>(m_brush));
  if (m_clipRegion) DeleteObject(reinterpret_cast<HGDIOBJ>(m_clipRegion));
  // Objects a saved state still held when they were replaced.
  for (HGDIOBJ obj : m_pending) DeleteObject(obj);
}

// DeleteObject fails for an object still selected into a context. Such objects wait in m_pending
// until the destructor, so no handle is lost.
void CPWGdiCanvas::Release(HGDIOBJ obj) {
  if (obj && !DeleteObject(obj)) m_pending.push_back(obj);
}

void CPWGdiCanvas::SetPen(int style, float width, int32_t color, uint32_t flags) {
  const DWORD gdiStyle = style == 1 ? PS_DOT : style == 2 ? PS_DASH : PS_SOLID;
  // The colour -1 stands for none and becomes a null brush, with 0 as a placeholder colour.
  const LOGBRUSH lb{color == -1 ? BS_NULL : BS_SOLID, static_cast<COLORREF>(color == -1 ? 0 : color), 0};
  // A geometric pen measures its width in logical units, so lines scale with the mapping, and it
  // allows dashes wider than one unit.
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | gdiStyle | flags, static_cast<DWORD>(DrawnPenWidth(width)), &lb, 0,
                          nullptr);
  if (pen) {
    HGDIOBJ prev = SelectObject(m_hDC, reinterpret_cast<HGDIOBJ>(pen));
    // Only the first pen replaced is the context's own; later ones are the canvas's. m_oldPen is
    // tested as well because m_pen is null after a failed creation, and the context's pen would
    // otherwise be overwritten.
    if (!m_pen && !m_oldPen) m_oldPen = prev;
  }
  // The new pen is selected before the former one is released, since a selected pen cannot be
  // deleted.
  Release(reinterpret_cast<HGDIOBJ>(m_pen));
  m_pen = pen;
  CPWCanvas::SetPen(style, width, color, flags);
}

// Works like SetPen. The colour -1 gives a hollow brush, which MakeGdiplusBrush and AlphaFillPath
// recognise by its style and do not fill with.
void CPWGdiCanvas::SetBrush(int32_t color) {
  const LOGBRUSH lb{color == -1 ? BS_NULL : BS_SOLID, static_cast<COLORREF>(color == -1 ? 0 : color), 0};
  HBRUSH brush = CreateBrushIndirect(&lb);
  if (brush) {
    HGDIOBJ prev = SelectObject(m_hDC, reinterpret_cast<HGDIOBJ>(brush));
    if (!m_brush && !m_oldBrush) m_oldBrush = prev;
  }
  Release(reinterpret_cast<HGDIOBJ>(m_brush));
  m_brush = brush;
  CPWCanvas::SetBrush(color);
}

void CPWGdiCanvas::MoveTo(int x, int y) { MoveToEx(m_hDC, x, y, nullptr); }
void CPWGdiCanvas::LineTo(int x, int y) { ::LineTo(m_hDC, x, y); }
void CPWGdiCanvas::Rectangle(const RECT& r) { ::Rectangle(m_hDC, r.left, r.top, r.right, r.bottom); }
void CPWGdiCanvas::Ellipse(const RECT& r) { ::Ellipse(m_hDC, r.left, r.top, r.right, r.bottom); }
void CPWGdiCanvas::Polyline(const POINT* p, int n) { ::Polyline(m_hDC, p, n); }
void CPWGdiCanvas::Polygon(const POINT* p, int n) { ::Polygon(m_hDC, p, n); }
void CPWGdiCanvas::PolyBezier(const POINT* p, int n) {
  // A negative count would become a huge one in the cast to DWORD.
  if (n > 0) ::PolyBezier(m_hDC, p, static_cast<DWORD>(n));
}

namespace {
QXCommonNS::QXRectT<float> floatRect(const RECT& rect) {
  return QXCommonNS::QXRectT<float>(static_cast<float>(rect.left), static_cast<float>(rect.top),
                                    static_cast<float>(rect.right), static_cast<float>(rect.bottom));
}
}  // namespace

void CPWGdiCanvas::DrawText(EbFormatter& formatter, const RECT& rect) {
  formatter.draw(m_hDC, floatRect(rect), m_graphics, false);
}

// Draws like DrawText and also hands record to the formatter; ReplayText takes such a plan.
void CPWGdiCanvas::DrawTextRecorded(EbFormatter& formatter, const RECT& rect, EbDrawPlan& record) {
  formatter.draw(m_hDC, floatRect(rect), m_graphics, false, &record);
}

// A plan is replayed on plain GDI only. With a graphics attached the answer is false without
// anything being drawn.
bool CPWGdiCanvas::ReplayText(const EbDrawPlan& plan, const RECT& rect) {
  return !m_graphics && EbFormatter::replay(plan, m_hDC, floatRect(rect));
}

// Computes where the whole picture must lie for its source part to cover dest. For source 50 to
// 100 of a picture 200 wide and dest 0 to 100, sx is 2, so the picture runs from -100 to 300 and
// its part from 50 to 100 falls on 0 to 100.
RECT CPWGdiCanvas::WholeImageRect(const RECT& dest, const RECT& source, SIZE imageSize) {
  const float sw = static_cast<float>(source.right - source.left);
  const float sh = static_cast<float>(source.bottom - source.top);
  // An empty source part would divide by zero below.
  if (sw == 0 || sh == 0) return dest;
  const float sx = static_cast<float>(dest.right - dest.left) / sw;
  const float sy = static_cast<float>(dest.bottom - dest.top) / sh;
  RECT r;
  r.left = dest.left - static_cast<LONG>(std::trunc(source.left * sx));
  r.top = dest.top - static_cast<LONG>(std::trunc(source.top * sy));
  r.right = r.left + static_cast<LONG>(std::trunc(sx * imageSize.cx));
  r.bottom = r.top + static_cast<LONG>(std::trunc(sy * imageSize.cy));
  return r;
}

void CPWGdiCanvas::DrawImage(CPWImageHolder& holder, const RECT& dest, const RECT* source) {
  // Opened here for the drawing, so the answer below decodes nothing again.
  holder.GetImage();
  if (!holder.IsReadable()) {
    // Nothing is drawn in its place; the window says why, once a picture.
    const ObjectContext& app = GetObjectContext();
    if (app.showMessageLater && holder.TakeRefusalReport()) app.showMessageLater(holder.GetRefusalText());
    return;
  }
  if (!source) {
    holder.GetImage().draw(m_hDC, dest, false);
    return;
  }
  // The whole picture placed so that the source part falls on dest, clipped to dest.
  const int saved = SaveDC(m_hDC);
  const RECT whole = WholeImageRect(dest, *source, holder.GetImageSize());
  // dest may run backwards on an axis, so its edges are put in order for the clip.
  IntersectClipRect(m_hDC, std::min(dest.left, dest.right), std::min(dest.top, dest.bottom),
                    std::max(dest.left, dest.right), std::max(dest.top, dest.bottom));
  holder.GetImage().draw(m_hDC, whole, false);
  RestoreDC(m_hDC, saved);
}

// Starts a new clip shape. It begins as an empty region, whose box of four zeros tells
// AddClipPolygon that no polygon has been added yet.
void CPWGdiCanvas::ResetClipRegion() {
  if (m_clipRegion) DeleteObject(reinterpret_cast<HGDIOBJ>(m_clipRegion));
  m_clipRegion = CreateRectRgn(0, 0, 0, 0);
}

// Adds to the clip shape without touching the context; SelectClipRegion puts it into effect.
void CPWGdiCanvas::AddClipPolygon(const POINT* points, int count) {
  if (!points || count <= 0) return;
  std::vector<POINT> device(points, points + count);
  // Clip regions are in device units. The conversion uses the mapping in force now, so later
  // transforms do not move the polygon, and it works in place, hence the copy of the caller's
  // points.
  LPtoDP(m_hDC, device.data(), count);
  HRGN polygon = CreatePolygonRgn(device.data(), count, ALTERNATE);
  if (!polygon) return;
  if (!m_clipRegion) m_clipRegion = CreateRectRgn(0, 0, 0, 0);
  RECT box{};
  GetRgnBox(m_clipRegion, &box);
  // The first polygon replaces the empty region and later ones are united with it.
  if (box.left == 0 && box.top == 0 && box.right == 0 && box.bottom == 0)
    CombineRgn(m_clipRegion, polygon, nullptr, RGN_COPY);
  else
    CombineRgn(m_clipRegion, m_clipRegion, polygon, RGN_OR);
  // CombineRgn has copied the shape, so the polygon can go.
  DeleteObject(reinterpret_cast<HGDIOBJ>(polygon));
}

void CPWGdiCanvas::SelectClipRegion() {
  // RGN_COPY replaces the current clip instead of narrowing it. The context takes a copy, so
  // m_clipRegion remains the canvas's to delete.
  if (m_clipRegion) ExtSelectClipRgn(m_hDC, m_clipRegion, RGN_COPY);
}

// Translates the pen selected in the context, not m_pen, into a GDI+ one. False means that there
// is nothing to stroke with. The dash pattern is also left in m_lastDash, which is cleared first
// so that a solid pen does not keep an older pattern.
bool CPWGdiCanvas::MakeGdiplusPen(QLGpPen& pen, float opacity) const {
  m_lastDash = DashPattern{};
  HGDIOBJ selected = GetCurrentObject(m_hDC, OBJ_PEN);
  // Called without a buffer this gives the size, which tells a LOGPEN from the longer record of an
  // ExtCreatePen pen.
  const int size = GetPenInfo(selected, 0, nullptr);
  if (size <= 0) return false;
  // The logical size of one device pixel.
  POINT px[2] = {{0, 0}, {1, 0}};
  DPtoLP(m_hDC, px, 2);
  // hypot measures the pixel along its own direction, so a rotated transform still gives its true
  // length.
  const float L = std::hypot(static_cast<float>(px[1].x - px[0].x), static_cast<float>(px[1].y - px[0].y));
  auto apply = [&](uint32_t offset, uint32_t a, uint32_t b) {
    m_lastDash.offset = offset;
    m_lastDash.lengths[0] = a;
    m_lastDash.lengths[1] = b;
    m_lastDash.count = 2;
    pen.setUserStyle(offset, m_lastDash.lengths, 2, L);
  };
  if (size == static_cast<int>(sizeof(LOGPEN))) {
    LOGPEN lp{};
    GetPenInfo(selected, sizeof lp, &lp);
    int c = lp.lopnWidth.x;
    // The dash unit is at least one device pixel, otherwise the dashes of a very thin pen would
    // vanish.
    if (L > c) c = static_cast<int>(std::trunc(L));
    pen.setColor(opacity, lp.lopnColor);
    pen.setWidth(static_cast<float>(lp.lopnWidth.x));
    switch (lp.lopnStyle & PS_STYLE_MASK) {
      case PS_SOLID: return true;
      case PS_DASH: apply(0, 3 * c, c); return true;
      case PS_DOT: {
        pen.setLineCap(0);
        m_lastDash.endCap = 0;
        const int d = (3 * c) / 2;
        // The drawn part has length 0, so the dots come from the round caps alone. With c = 10, d
        // is 15 and the pattern starts at offset 7.
        apply(d / 2, 0, d);
        m_lastDash.endCap = 0;
        return true;
      }
      default: return false;
    }
  }
  EXTLOGPEN elp{};
  GetPenInfo(selected, sizeof elp, &elp);
  int c = static_cast<int>(elp.elpWidth);
  if (L > c) c = static_cast<int>(std::trunc(L));
  pen.setColor(opacity, elp.elpColor);
  pen.setWidth(static_cast<float>(elp.elpWidth));
  const DWORD cap = elp.elpPenStyle & PS_ENDCAP_MASK;
  pen.setLineCap(static_cast<int>(cap));
  pen.setLineJoin(static_cast<int>(elp.elpPenStyle & PS_JOIN_MASK));
  m_lastDash.endCap = static_cast<int>(cap);
  const bool roundOrSquare = cap == PS_ENDCAP_ROUND || cap == PS_ENDCAP_SQUARE;
  switch (elp.elpPenStyle & PS_STYLE_MASK) {
    case PS_SOLID: return true;
    case PS_DASH:
      // Round and square caps lengthen a dash by half the pen width at either end. With c = 10, 30
      // plus the caps comes to the 40 that a flat cap gets directly.
      if (roundOrSquare) apply(0, 3 * c, c);
      else if (cap == PS_ENDCAP_FLAT) apply(0, 4 * c, c);
      m_lastDash.endCap = static_cast<int>(cap);
      return true;
    case PS_DOT:
      // With round or square caps the drawn part is only about one pixel long and the caps form
      // the dot; a flat cap needs the full c.
      if (roundOrSquare) apply(0, static_cast<uint32_t>(std::trunc(L)), c);
      else if (cap == PS_ENDCAP_FLAT) apply(0, c, c);
      m_lastDash.endCap = static_cast<int>(cap);
      return true;
    default: return false;
  }
}

// Gives false for a hollow or patterned brush, and the fill is then left out.
bool CPWGdiCanvas::MakeGdiplusBrush(QLGpSolidBrush& brush, float opacity) const {
  LOGBRUSH lb{};
  if (!GetBrushInfo(GetCurrentObject(m_hDC, OBJ_BRUSH), &lb) || lb.lbStyle != BS_SOLID) return false;
  brush.setColor(opacity, lb.lbColor);
  return true;
}

// Fills by clipping to the path and blending a rectangle over bounds. SelectClipPath uses up the
// path and narrows the clip, so the caller has to bracket this with SaveDC and RestoreDC.
void CPWGdiCanvas::AlphaFillPath(float opacity, const RECT& bounds) {
  SelectClipPath(m_hDC, RGN_AND);
  LOGBRUSH lb{};
  if (!m_brush || !GetBrushInfo(reinterpret_cast<HGDIOBJ>(m_brush), &lb) || lb.lbStyle != BS_SOLID) return;
  // Opacity becomes a byte by truncation: 0.5 gives 127. Values outside 0 to 1 are clamped.
  gdi::alphaFillRect(m_hDC, bounds, lb.lbColor, static_cast<BYTE>(std::clamp(std::trunc(opacity * 255.0), 0.0, 255.0)));
}

void CPWGdiCanvas::FillStrokePath(float opacity, const RECT* bounds) {
  if (!HasState()) return;
  const uint32_t state = TopState();
  if (m_graphics) {
    QLGpSolidBrush brush(COLORREF(0));
    QLGpPath path(m_hDC);
    if ((state & kFill) && MakeGdiplusBrush(brush, opacity)) m_graphics->fillPath(brush, path);
    QLGpPen pen(COLORREF(0), 1.0f);
    // Opacity applies to the fill; the outline is drawn opaque.
    if ((state & kStroke) && MakeGdiplusPen(pen, 1.0f)) m_graphics->drawPath(pen, path);
    return;
  }
  if (state & kFill) {
    // The saved state holds the path, so the outline still has it.
    SaveDC(m_hDC);
    // Blending needs the bounds. Without them the path is filled opaquely, whatever the opacity.
    if (opacity < 1.0f && bounds)
      AlphaFillPath(opacity, *bounds);
    else
      FillPath(m_hDC);
    // Brings back the path that the fill used up, and the clip that AlphaFillPath narrowed.
    RestoreDC(m_hDC, -1);
  }
  if (state & kStroke) StrokePath(m_hDC);
}

void CPWGdiCanvas::SaveState() {
  if (m_graphics) m_graphics->save();
  SaveDC(m_hDC);
  CPWCanvas::SaveState();
}

// RestoreDC also reselects the pen and brush that were current at SaveState. That is why Release
// must keep objects which a saved state still holds.
void CPWGdiCanvas::RestoreState() {
  if (m_graphics) m_graphics->restore();
  RestoreDC(m_hDC, -1);
  CPWCanvas::RestoreState();
}

void CPWGdiCanvas::BeginPath() { ::BeginPath(m_hDC); }
void CPWGdiCanvas::EndPath() { ::EndPath(m_hDC); }
void CPWGdiCanvas::CloseFigure() { ::CloseFigure(m_hDC); }

// The matrix goes to both targets, so that GDI text and GDI+ paths stay in line. Left
// multiplication applies it to coordinates before the transform already set.
void CPWGdiCanvas::MultiplyTransform(const XFORM& matrix) {
  if (m_graphics) m_graphics->multiplyWorldTransform(QLGpMatrix(matrix));
  // World transforms need the advanced mode; a SaveState bracket restores the mode.
  SetGraphicsMode(m_hDC, GM_ADVANCED);
  ModifyWorldTransform(m_hDC, &matrix, MWT_LEFTMULTIPLY);
}

// Goes back to identity, not to the transform before the last MultiplyTransform; use the SaveState
// bracket for that.
void CPWGdiCanvas::ResetTransform() {
  if (m_graphics) m_graphics->resetWorldTransform();
  ModifyWorldTransform(m_hDC, nullptr, MWT_IDENTITY);
}
