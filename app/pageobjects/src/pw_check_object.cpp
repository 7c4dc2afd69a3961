/*
 * Draws, hit-tests and stores a check mark: a rectangle object whose frame holds one of five
 * shapes, picked by m_checkMarkType. DrawCheckMark does the geometry for all uses: CreatePath
 * gives it a canvas, DrawFocusFrame a device context and HitTest a region to fill. CreatePath
 * works on m_rect in page units, the other two on the frame already converted to device pixels. A
 * change to a shape therefore has to be made in its drawn points and in its region alike.
 */
#include "pageobjects/pw_check_object.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_path.h"
#include "gdi/gdi_region.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"

namespace {

using pwobj::tr;

// The points and the rotation are not used; a type without a case below keeps the default mark.
CPWObject* createCheck(bool select, const RECT& frame, int32_t type, int32_t id, int32_t, const std::vector<POINT>&,
                       int32_t) {
  auto* c = new CPWCheckObject(id, frame, select);
  // Older type names of some kinds.
  switch (type) {
    case 22: c->SetCheckMarkType(2); break;
    case 23: case 25: case 26: case 27: c->SetCheckMarkType(3); break;
    case 24: c->SetCheckMarkType(4); break;
    default: break;
  }
  return c;
}

// The region of the ellipse inscribed in r, as pixel rows of a polygon.
HRGN ellipseRegion(const RECT& r) {
  std::vector<POINT> pts;
  // Summed as doubles, since two large LONG coordinates could overflow.
  const double cx = (double(r.left) + r.right) / 2.0, cy = (double(r.top) + r.bottom) / 2.0;
  const double rx = (double(r.right) - r.left) / 2.0, ry = (double(r.bottom) - r.top) / 2.0;
  // With 64 corners the polygon strays from the true ellipse by about 0.12 pixel at radius 100,
  // and by about one pixel at radius 800.
  for (int i = 0; i < 64; ++i) {
    const double a = i * 2 * M_PI / 64;
    pts.push_back(POINT{static_cast<LONG>(std::lround(cx + rx * std::cos(a))),
                        static_cast<LONG>(std::lround(cy + ry * std::sin(a)))});
  }
  return CreatePolygonRgn(pts.data(), static_cast<int>(pts.size()), ALTERNATE);
}

}  // namespace

void CPWCheckObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_CHECK, createCheck); }

CPWCheckObject::CPWCheckObject(int32_t id, const RECT& frame, bool select)
    : CPWRectObject(select, id, frame, PWOBJ_CHECK, 0) {
  // Assigned after the base constructor has run, so these values replace whatever it set.
  m_fillColor = 0;
  m_fillTransparency = 0;
  m_lineWidth = 3;
}

CPWObject* CPWCheckObject::CreateObject() { return new CPWCheckObject(); }

CPWObject& CPWCheckObject::Copy(const CPWObject& other) {
  CPWRectObject::Copy(other);
  // An object of another class passes on only its base part; the mark type and stretch flag stay
  // as they were.
  if (auto* c = dynamic_cast<const CPWCheckObject*>(&other)) {
    m_checkMarkType = c->m_checkMarkType;
    m_isStretch = c->m_isStretch;
  }
  return *this;
}

void CPWCheckObject::CopyStyle(const CPWObject& other) {
  CPWRectObject::CopyStyle(other);
  if (auto* c = dynamic_cast<const CPWCheckObject*>(&other)) {
    // The shape counts as style, so copying a style can turn a tick into a cross.
    m_checkMarkType = c->m_checkMarkType;
    m_isStretch = c->m_isStretch;
  }
}

void CPWCheckObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  SerializeEmptyRecord(ar);
}

// Draws to whichever of canvas and dc is not null, and builds the hit region if one is asked for.
// d widens the region only, not the drawing. The caller owns the region and has to delete it; a
// mark type outside 0 to 4 leaves it untouched.
void CPWCheckObject::DrawCheckMark(const RECT& f, const CPWCheckObject& o, CPWCanvas* canvas, HDC dc, HRGN* region,
                                   int d) {
  using pwobj::extentOf;
  using pwobj::offsetOf;
  const LONG w = extentOf(f.left, f.right), h = extentOf(f.top, f.bottom);
  const LONG cx = pwobj::midOf(f.left, f.right), cy = pwobj::midOf(f.top, f.bottom);
  const bool stretch = o.m_isStretch;
  const LONG s = std::min(w, h);
  // Without stretch the mark sits in a centred square with the shorter side. For s = 101 it runs
  // from cx - 50 to cx + 51: the odd unit goes to the right and bottom, so the side stays 101.
  const RECT q = stretch ? f
                         : RECT{offsetOf(cx, -int64_t(s / 2)), offsetOf(cy, -int64_t(s / 2)),
                                offsetOf(cx, int64_t(s) - s / 2), offsetOf(cy, int64_t(s) - s / 2)};
  const LONG qw = extentOf(q.left, q.right), qh = extentOf(q.top, q.bottom);
  const LONG ex = stretch ? tr(w / 2.0) : tr(s / 2.0);
  const LONG ey = stretch ? tr(h / 2.0) : tr(s / 2.0);
  // The frame itself is outlined only on a device context, which is the focus frame's case.
  if (dc) ::Rectangle(dc, f.left, f.top, f.right, f.bottom);
  auto polygon = [&](const POINT* pts, int n) {
    if (canvas) canvas->Polygon(pts, n);
    if (dc) ::Polygon(dc, pts, n);
  };
  auto ellipse = [&](const RECT& r) {
    if (canvas) canvas->Ellipse(r);
    if (dc) ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
  };
  switch (o.m_checkMarkType) {
    case 0: {
      // In a box from (0, 0) to (100, 100) the tick is (0, 50), (40, 72), (100, 0), (50, 100) and
      // back to the start.
      const POINT p[5] = {{q.left, q.top + tr(qh * 0.5)},
                          {q.left + tr(qw / 2.5), q.bottom - tr(qh / 3.5)},
                          {q.right, q.top},
                          {q.left + tr(qw * 0.5), q.bottom},
                          {q.left, q.top + tr(qh * 0.5)}};
      polygon(p, 5);
      if (region) {
        // Each corner is pushed outward by d; the left and right tips become two points each, so
        // the region widens there both sideways and upward.
        const POINT r[7] = {{q.left - d, q.top + tr(qh * 0.5)},
                            {q.left, q.top + tr(qh * 0.5) - d},
                            {q.left + tr(qw / 2.5), q.bottom - tr(qh / 3.5) - d},
                            {q.right, q.top - d},
                            {q.right + d, q.top},
                            {q.left + tr(qw * 0.5), q.bottom + d},
                            {q.left - d, q.top + tr(qh * 0.5)}};
        *region = CreatePolygonRgn(r, 7, ALTERNATE);
      }
      break;
    }
    case 1:
      ellipse(q);
      if (region) *region = ellipseRegion(RECT{q.left - d, q.top - d, q.right + d, q.bottom + d});
      break;
    case 2: {
      const POINT a[2] = {{cx - ex, cy - ey}, {cx + ex, cy + ey}};
      const POINT b[2] = {{cx + ex, cy - ey}, {cx - ex, cy + ey}};
      if (canvas) {
        canvas->Polyline(a, 2);
        canvas->Polyline(b, 2);
      }
      if (dc) {
        MoveToEx(dc, a[0].x, a[0].y, nullptr);
        ::LineTo(dc, a[1].x, a[1].y);
        MoveToEx(dc, b[0].x, b[0].y, nullptr);
        ::LineTo(dc, b[1].x, b[1].y);
      }
      // The region is the whole box, not the two strokes, so a click between the arms of the cross
      // hits as well.
      if (region) *region = CreateRectRgn(q.left - d, q.top - d, q.right + d, q.bottom + d);
      break;
    }
    case 3: {
      const POINT p[4] = {{cx, cy - ey}, {cx + ex, cy + ey}, {cx - ex, cy + ey}, {cx, cy - ey}};
      polygon(p, 4);
      if (region) {
        const POINT r[4] = {
            {cx, cy - ey - d}, {cx + ex + d, cy + ey + d}, {cx - ex - d, cy + ey + d}, {cx, cy - ey - d}};
        *region = CreatePolygonRgn(r, 4, ALTERNATE);
      }
      break;
    }
    case 4: {
      ellipse(q);
      // A quarter is taken off each side, so the inner ellipse is half as large: with s = 100 the
      // inset is 25 and the inner width 50.
      const LONG ix = stretch ? tr(w / 4.0) : tr(tr(s / 2.0) / 2.0);
      const LONG iy = stretch ? tr(h / 4.0) : ix;
      ellipse(RECT{q.left + ix, q.top + iy, q.right - ix, q.bottom - iy});
      // The outer ellipse alone is the region, so the ring and the middle both hit.
      if (region) *region = ellipseRegion(RECT{q.left - d, q.top - d, q.right + d, q.bottom + d});
      break;
    }
    default: break;
  }
}

void CPWCheckObject::CreatePath(CPWCanvas& canvas) { DrawCheckMark(m_rect, *this, &canvas, nullptr, nullptr, 0); }

int CPWCheckObject::HitTest(POINT p) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return PWHIT_NONE;
  const RECT dr = LogicalToDeviceRect(m_rect, true);
  // Handles are tried before the mark, since they lie over it.
  const int handle = HitTestHandle(p, dr);
  if (handle != -1) return GetHitCode(*this, handle);
  // Half the line width as shown on screen, plus 3 pixels of tolerance: a width of 2 at scale 2
  // gives 5.
  const int d = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * 0.5f * ActiveViewScale() + 3);
  HRGN rgn = nullptr;
  DrawCheckMark(dr, *this, nullptr, nullptr, &rgn, d);
  // Still null when the mark type has no shape; such an object can be hit only by its handles.
  if (!rgn) return PWHIT_NONE;
  const bool in = PtInRegion(rgn, p.x, p.y);
  DeleteObject(reinterpret_cast<HGDIOBJ>(rgn));
  return in ? GetHitCode(*this, PWHIT_BODY) : PWHIT_NONE;
}

void CPWCheckObject::DrawFocusFrame(HDC dc) {
  if (m_bLock || !dc) return;
  const RECT dr = LogicalToDeviceRect(m_rect, true);
  XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
  DrawCheckMark(dr, *this, nullptr, dc, nullptr, 0);
}

bool CPWCheckObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) {
    for (int k : {0, 103, 104, 200, 201, 202})
      if (id == k) return true;
    return false;
  }
  for (int k : {101, 102, 103, 104, 105, 106, 108, 200, 201, 202, 700, 701, 900, 901})
    if (id == k) return true;
  return false;
}

bool CPWCheckObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  pwxml::WriteInt(s, "check-mark-type", m_checkMarkType);
  pwxml::WriteSwitch(s, "is-stretch", m_isStretch);
  return true;
}

bool CPWCheckObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  pwxml::ReadInt(e, "check-mark-type", m_checkMarkType);
  const QXCommonNS::QXValue v = pwxml::Attr(e, "is-stretch");
  // A missing attribute means false, rather than keeping the value the object had before loading.
  m_isStretch = pwxml::IsAbsent(v) ? false : pwxml::ToSwitch(v);
  return true;
}
