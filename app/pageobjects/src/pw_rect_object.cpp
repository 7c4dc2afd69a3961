/*
 * Implements a rectangle object and the ellipse and tape derived from it: drawing, handles, hit
 * tests, resizing and storage. The shape is m_rect, in page units, turned into device pixels
 * whenever it is compared with the mouse or drawn as feedback. CreatePath gives the outline, and
 * Draw lets the base class work first and then adds the diagonal lines. Hit tests look at the
 * handles before the body, since the two overlap. In an archive each class writes a record closed
 * by an end marker, base class first, and loading must read them in that same order.
 */
#include "pageobjects/pw_rect_object.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_geometry.h"
#include "uicommon/qxm_trace.h"

namespace {

using pwobj::inList;
using pwobj::inflate;
using pwobj::ptIn;

// Sorts the edges so that left is not above right, nor top above bottom. A width or height of zero
// is kept.
void normalise(RECT& r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
}

// GDI's point-in-rectangle: right and bottom edges excluded.
bool isEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The elliptic region inscribed in r, sampled at the pixel's centre.
bool ptInEllipse(const RECT& r, POINT p) {
  // Past this test both half axes are above zero, so the divisions below are sound.
  if (isEmptyRect(r)) return false;
  double a = (double(r.right) - r.left) / 2.0, b = (double(r.bottom) - r.top) / 2.0;
  double cx = r.left + a, cy = r.top + b;
  // In the box (0, 0, 10, 10) pixel (0, 5) gives -0.9 and 0.1, a sum of 0.82, and is inside. Pixel
  // (0, 0) gives -0.9 twice, a sum of 1.62, and is outside.
  double dx = (p.x + 0.5 - cx) / a, dy = (p.y + 0.5 - cy) / b;
  return dx * dx + dy * dy <= 1.0;
}

// The difference is taken in doubles, as it may not fit a LONG. Rounding goes towards a: 0 and 5
// give 2, but 5 and 0 give 3.
LONG half(LONG a, LONG b) { return a + static_cast<LONG>((double(b) - a) * 0.5); }

}  // namespace

CPWRectObject::CPWRectObject(bool select, int32_t id, const RECT& rect, int32_t type, int32_t rotation)
    : CPWObject(select, id, type, rotation), m_rect(rect) {
  normalise(m_rect);
}

CPWObject* CPWRectObject::CreateObject() { return new CPWRectObject(true, 0, RECT{0, 0, 0, 0}); }
CPWObject* CPWTapeObject::CreateObject() { return new CPWTapeObject(true, 0, RECT{0, 0, 0, 0}); }
CPWObject* CPWEllipseObject::CreateObject() { return new CPWEllipseObject(true, 0, RECT{0, 0, 0, 0}); }

CPWObject& CPWRectObject::Copy(const CPWObject& other) {
  CPWObject::Copy(other);
  // A source that is not a rectangle passes on just what the base class copies; the rectangle here
  // then stays.
  if (auto* r = dynamic_cast<const CPWRectObject*>(&other)) {
    m_rect = r->m_rect;
    m_diagonalLineType = r->m_diagonalLineType;
  }
  return *this;
}

// Takes over the look, with the diagonal lines, but not m_rect, so the object keeps its place and
// size.
void CPWRectObject::CopyStyle(const CPWObject& other) {
  CPWObject::CopyStyle(other);
  if (auto* r = dynamic_cast<const CPWRectObject*>(&other)) m_diagonalLineType = r->m_diagonalLineType;
}

// The values 1 to 9 lie like the keys of a number pad: 1 is bottom left, 5 the centre and 9 top
// right. For any other value p comes back unchanged, so the caller should set it beforehand.
POINT& CPWRectObject::GetAnchorPoint(POINT& p) const {
  LONG l = std::min(m_rect.left, m_rect.right), r = std::max(m_rect.left, m_rect.right);
  LONG t = std::min(m_rect.top, m_rect.bottom), b = std::max(m_rect.top, m_rect.bottom);
  LONG cx = pwobj::halfway(l, r), cy = pwobj::halfway(t, b);
  switch (m_posRectArrange) {
    case 1: p = POINT{l, b}; break;
    case 2: p = POINT{cx, b}; break;
    case 3: p = POINT{r, b}; break;
    case 4: p = POINT{l, cy}; break;
    case 5: p = POINT{cx, cy}; break;
    case 6: p = POINT{r, cy}; break;
    case 7: p = POINT{l, t}; break;
    case 8: p = POINT{cx, t}; break;
    case 9: p = POINT{r, t}; break;
    default: break;
  }
  return p;
}

void CPWRectObject::GetRect(RECT& rect, int) const { rect = m_rect; }

// Invalidates before and after the change, so that both the old and the new area are repainted. A
// locked object keeps its rectangle.
void CPWRectObject::SetRect(const RECT& rect, bool repaint) {
  if (repaint) Invalidate();
  if (m_bLock) return;
  m_rect = rect;
  normalise(m_rect);
  if (repaint) Invalidate();
}

// Goes through SetRect, so the lock and the double repaint hold for a move as well.
void CPWRectObject::Move(int dx, int dy, bool repaint) {
  using pwobj::offsetOf;
  RECT r{offsetOf(m_rect.left, dx), offsetOf(m_rect.top, dy), offsetOf(m_rect.right, dx), offsetOf(m_rect.bottom, dy)};
  SetRect(r, repaint);
}

void CPWRectObject::SetRotation(int32_t angle, SIZE page) {
  m_rotation = angle;
  // Two opposite corners are enough for an upright box. The turn can swap which of them is left or
  // top, hence the min and max below. This writes m_rect directly, so neither the lock nor a
  // repaint comes into it.
  POINT a = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(angle, page, POINT{m_rect.left, m_rect.top});
  POINT b = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(angle, page, POINT{m_rect.right, m_rect.bottom});
  m_rect = RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void CPWRectObject::CreatePath(CPWCanvas& canvas) { canvas.Rectangle(m_rect); }

void CPWRectObject::Draw(CPWCanvas& canvas) {
  ObjectContext& app = GetObjectContext();
  if (!m_bDraw || !app.ActiveDocument() || !app.activeView) return;
  CPWObject::Draw(canvas);
  // Other types that use this Draw stop here, so the diagonals stay with the plain rectangle. The
  // ellipse has a Draw of its own.
  if (m_type != PWOBJ_RECT || m_diagonalLineType == 0) return;
  canvas.SaveState();
  canvas.BeginPath();
  canvas.SetPen(m_lineStyle, GetLineWidthTwips(m_lineWidth), m_lineColor, GetPenFlags());
  const RECT& r = m_rect;
  // Type 1 runs from top left to bottom right, type 2 from top right to bottom left, and type 3
  // draws both.
  if (m_diagonalLineType == 1 || m_diagonalLineType == 3) {
    canvas.MoveTo(r.left, r.top);
    canvas.LineTo(r.right, r.bottom);
  }
  if (m_diagonalLineType == 2 || m_diagonalLineType == 3) {
    canvas.MoveTo(r.right, r.top);
    canvas.LineTo(r.left, r.bottom);
  }
  canvas.EndPath();
  canvas.FillStrokePath(1.0f, nullptr);
  canvas.RestoreState();
}

// This order serves drawing and invalidating. HitTestHandle numbers the handles differently: index
// 1 is top right here but bottom left there, so one must not be used for the other.
void CPWRectObject::HandlePoints(POINT out[8]) const {
  const RECT& r = m_rect;
  LONG cx = half(r.left, r.right), cy = half(r.top, r.bottom);
  out[0] = POINT{r.left, r.top};
  out[1] = POINT{r.right, r.top};
  out[2] = POINT{r.left, r.bottom};
  out[3] = POINT{r.right, r.bottom};
  out[4] = POINT{cx, r.top};
  out[5] = POINT{cx, r.bottom};
  out[6] = POINT{r.left, cy};
  out[7] = POINT{r.right, cy};
}

void CPWRectObject::DrawTracker(HDC dc) {
  if (!dc) return;
  const int saved = SaveDC(dc);
  // The stock grey and white brushes.
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xFFFFFF);
  HPEN pen = CreatePen(PS_SOLID, 1, m_bLock ? 0x999999 : 0xA00000);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  POINT pts[8];
  HandlePoints(pts);
  for (const POINT& p : pts) {
    RECT r;
    GetTrackerHandleRect(p, r);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  // Puts the former brush and pen back first, since GDI objects must not be deleted while a
  // context still holds them.
  RestoreDC(dc, saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

bool CPWRectObject::GetTrackerKey(TrackerKey& key) const {
  // Classes below with a tracker of their own have no key from here.
  const std::type_info& type = typeid(*this);
  // typeid asks for the exact class, where a dynamic_cast would also let derived classes through.
  if (type != typeid(CPWRectObject) && type != typeid(CPWEllipseObject) && type != typeid(CPWTapeObject)) return false;
  // The rectangle and the lock are what DrawTracker takes from the object: the one places the
  // handles, the other picks their colours.
  key = TrackerKey{1, m_rect, m_bLock};
  return true;
}

void CPWRectObject::DrawFocusFrame(HDC dc) {
  QXMFCCommon::qxm_DebugTrace(0, "CPWRectObject::DrawFocusFrame ---sss---");
  if (!m_bLock && dc) {
    const RECT r = LogicalToDeviceRect(m_rect, true);
    QXMFCCommon::qxm_DebugTrace(0, "CPWRectObject::DrawFocusFrame rect=%d %d %d %d", static_cast<int>(r.left),
                                static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom));
    // Sets the context up for the Rectangle call and must outlive it. In xor mode the same frame
    // drawn twice leaves the screen as it was.
    XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  QXMFCCommon::qxm_DebugTrace(0, "CPWRectObject::DrawFocusFrame ---eee---");
}

void CPWEllipseObject::DrawFocusFrame(HDC dc) {
  if (m_bLock || !dc) return;
  const RECT r = LogicalToDeviceRect(m_rect, true);
  XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
  ::Ellipse(dc, r.left, r.top, r.right, r.bottom);
}

void CPWRectObject::InvalidateHandles() {
  POINT pts[8];
  HandlePoints(pts);
  for (const POINT& p : pts) InvalidateHandle(p);
}

void CPWRectObject::Invalidate() {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  // The line's width on screen widens the repainted area, with 3 as the least: a width of 1 at
  // scale 1 gives 3, a width of 4 at scale 2 gives 8.
  const int p = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * ActiveViewScale());
  doc->InvalidatePageRect(m_rect, p > 2 ? p : 3);
  // The handles stick out past the rectangle and are invalidated one by one.
  InvalidateHandles();
}

// Expects p and d both in device pixels. The index goes on into the hit code: 0 to 3 are the
// corners from top left by way of bottom left, 4 to 7 the middles of the top, left, bottom and
// right sides. Only a selected object has handles, and -1 means none was hit.
int CPWRectObject::HitTestHandle(POINT p, const RECT& d) const {
  if (!m_bSelect || !ActiveObjectDocument()) return -1;
  LONG cx = half(d.left, d.right), cy = half(d.top, d.bottom);
  const POINT handles[8] = {{d.left, d.top},  {d.left, d.bottom}, {d.right, d.bottom}, {d.right, d.top},
                            {cx, d.top},      {d.left, cy},       {cx, d.bottom},      {d.right, cy}};
  // On a small object the squares overlap; the corners come first in the list and so win over the
  // middles.
  for (int i = 0; i < 8; ++i) {
    RECT sq{handles[i].x - 3, handles[i].y - 3, handles[i].x + 3, handles[i].y + 3};
    if (ptIn(sq, p)) return i;
  }
  return -1;
}

int CPWRectObject::HitTestFrame(const RECT& frame, const CPWObject& object, POINT p, int widthIndex,
                                int32_t fillColor) {
  ObjectContext& app = GetObjectContext();
  if (!app.ActiveDocument() || !app.activeView) return PWHIT_NONE;
  RECT d = LogicalToDeviceRect(frame, true);
  int h = object.HitTestHandle(p, d);
  if (h != -1) return GetHitCode(object, h);
  // Half the line's width on screen plus 3 pixels: a width of 2 at scale 1 gives 4.
  LONG m = static_cast<LONG>(GetLineWidthPixels(widthIndex, object) * 0.5 * ActiveViewScale() + 3);
  RECT outer = inflate(d, m), inner = inflate(d, -m);
  bool in = ptIn(outer, p);
  // Without a fill just the band around the outline counts. For a frame from 100 to 200 both ways
  // and a margin of 4, the point (150, 150) lies in the inner box, 104 to 196, and misses; with a
  // fill it hits. A frame too small to have an inner box can be hit all over.
  if (in && fillColor == -1 && !isEmptyRect(inner) && ptIn(inner, p)) in = false;
  return in ? GetHitCode(object, PWHIT_BODY) : PWHIT_NONE;
}

int CPWRectObject::HitTest(POINT p) { return HitTestFrame(m_rect, *this, p, m_lineWidth, m_fillColor); }

bool CPWRectObject::HitTestOutline(POINT p, POINT& nearest, int32_t& id, int32_t& edge) const {
  id = -1;
  // The corners go round from top left, so segments 1 to 4 are the top, right, bottom and left
  // sides, the numbers GetEdge expects.
  const std::vector<POINT> corners = {{m_rect.left, m_rect.top},
                            {m_rect.right, m_rect.top},
                            {m_rect.right, m_rect.bottom},
                            {m_rect.left, m_rect.bottom}};
  edge = FindNearestSegment(p, corners, 4, true, nearest);
  if (edge > 0) {
    id = m_id;
    return true;
  }
  return false;
}

// A number outside 1 to 4 leaves a and b as the caller set them.
void CPWRectObject::GetEdge(int n, POINT& a, POINT& b) const {
  const RECT& r = m_rect;
  switch (n) {
    case 1: a = POINT{r.left, r.top}, b = POINT{r.right, r.top}; break;
    case 2: a = POINT{r.right, r.top}, b = POINT{r.right, r.bottom}; break;
    case 3: a = POINT{r.right, r.bottom}, b = POINT{r.left, r.bottom}; break;
    case 4: a = POINT{r.left, r.bottom}, b = POINT{r.left, r.top}; break;
    default: break;
  }
}

// Moves a point along when the object's rectangle is resized to nf. It measures from the object's
// present edge on the side taken as fixed, so it suits a resize in which one side stays put, and
// must run while GetRect still gives the old rectangle.
POINT& CPWRectObject::ScalePointToRect(POINT& out, const RECT& nf, POINT p) {
  RECT own{0, 0, 0, 0};
  GetRect(own, 0);
  LONG l = std::min(own.left, own.right), r = std::max(own.left, own.right);
  LONG t = std::min(own.top, own.bottom), b = std::max(own.top, own.bottom);
  RECT n = nf;
  normalise(n);
  using pwobj::clampedLong;
  using pwobj::midOf;
  // In 64 bits, as the distance between two far coordinates may not fit a LONG.
  const int64_t oldW = int64_t(r) - l, oldH = int64_t(b) - t;
  const int64_t newW = int64_t(n.right) - n.left, newH = int64_t(n.bottom) - n.top;
  // A rectangle without width has nothing to scale by: the factor 0 puts the point on the fixed
  // edge.
  double a = (r == l) ? 0.0 : static_cast<double>(newW) / static_cast<double>(oldW);
  double s = (b == t) ? 0.0 : static_cast<double>(newH) / static_cast<double>(oldH);
  LONG oldCx = midOf(l, r), newCx = midOf(n.left, n.right);
  bool narrower = newW < oldW;
  // A box that shrinks while its centre moves right has kept its right side, and so has one that
  // grows while its centre moves left. From 0..100 to 50..100 the right side is fixed, and x 20
  // goes to 100 - 0.5 * 80 = 60.
  bool fixRight = (narrower && newCx > oldCx) || (!narrower && newCx < oldCx);
  auto from = [](LONG edge, double scale, LONG at, bool down) {
    const double d = scale * static_cast<double>(std::llabs(int64_t(at) - edge));
    // Converting a double too large for the integer type is undefined in C++, so the value is
    // limited first.
    const int64_t step = static_cast<int64_t>(std::clamp(d, -4294967296.0, 4294967296.0));
    return clampedLong(down ? edge - step : edge + step);
  };
  LONG x = fixRight ? from(r, a, p.x, true) : from(l, a, p.x, false);
  LONG oldCy = midOf(t, b), newCy = midOf(n.top, n.bottom);
  // The same choice for top and bottom: below zero the bottom is fixed. From 0..100 to -100..100
  // the centre goes from 50 to 0, w is -50, and y 50 becomes 100 - 2 * 50 = 0.
  int64_t w = newH < oldH ? int64_t(oldCy) - newCy : int64_t(newCy) - oldCy;
  LONG y = w >= 0 ? from(t, s, p.y, false) : from(b, s, p.y, true);
  out = POINT{x, y};
  return out;
}

bool CPWRectObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return inList(id, {0, 103, 104, 200, 201, 202, 205});
  return inList(id, {101, 102, 103, 104, 105, 106, 108, 200, 201, 202, 205, 700, 701});
}

// Leaves out 103, 104 and the ids from 200 to 205 that the rectangle takes, and in tool mode
// accepts nothing but 0.
bool CPWTapeObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return id == 0;
  return inList(id, {101, 102, 105, 106, 108, 700, 701});
}

bool CPWRectObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWObject::SaveToXml(s)) return false;
  pwxml::WriteInt(s, "x1", m_rect.left);
  pwxml::WriteInt(s, "y1", m_rect.top);
  pwxml::WriteInt(s, "x2", m_rect.right);
  pwxml::WriteInt(s, "y2", m_rect.bottom);
  pwxml::WriteInt(s, "diagonal-line-type", m_diagonalLineType);
  return true;
}

bool CPWRectObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWObject::LoadFromXml(version, e, doc)) return false;
  auto coord = [e](const QXCommonNS::QXName& name) {
    const QXCommonNS::QXValue& v = pwxml::Attr(e, name);
    // A missing coordinate counts as 0. One that is present has a floor but no ceiling here:
    // -30000 is read as -20000.
    if (pwxml::IsAbsent(v)) return LONG{0};
    return std::max<LONG>(pwxml::ToInt(v), -20000);
  };
  using pwxml::name;
  m_rect = RECT{coord(name<"x1">()), coord(name<"y1">()), coord(name<"x2">()), coord(name<"y2">())};
  pwxml::ReadInt(e, pwxml::name<"diagonal-line-type">(), m_diagonalLineType);
  return true;
}

// A class with no data of its own still has a record, just the end marker. On loading, values
// found before the marker are skipped, so the archive then stands at whatever follows.
void CPWRectObject::SerializeEmptyRecord(CUXArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    ar.SkipValue();
  }
}

void CPWRectObject::Serialize(CUXArchive& ar) {
  CPWObject::Serialize(ar);
  if (ar.IsStoring()) {
    // Tag 1 is followed by left, top, right and bottom; the loop below reads them back in that
    // order.
    ar.WriteShort(1).WriteInt(m_rect.left).WriteInt(m_rect.top).WriteInt(m_rect.right).WriteInt(m_rect.bottom);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    if (tag == 1) {
      ar.ReadInt(m_rect.left).ReadInt(m_rect.top).ReadInt(m_rect.right).ReadInt(m_rect.bottom);
    } else {
      // An unknown tag is stepped over with its value, so a record holding more than the rectangle
      // can still be read.
      ar.SkipValue();
    }
  }
}

void CPWTapeObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  // Must stay, on both sides: without it the marker would be left in the archive and taken for the
  // start of the next data.
  SerializeEmptyRecord(ar);
}

void CPWEllipseObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  SerializeEmptyRecord(ar);
}

void CPWEllipseObject::CreatePath(CPWCanvas& canvas) { canvas.Ellipse(m_rect); }

void CPWEllipseObject::Draw(CPWCanvas& canvas) {
  ObjectContext& app = GetObjectContext();
  if (!m_bDraw || !app.ActiveDocument() || !app.activeView) return;
  CPWObject::Draw(canvas);
  if (m_diagonalLineType == 0) return;
  canvas.SaveState();
  canvas.BeginPath();
  canvas.SetPen(m_lineStyle, GetLineWidthTwips(m_lineWidth), m_lineColor, GetPenFlags());
  const RECT& r = m_rect;
  // Each end is the point GetEllipsePoint finds for a corner of the frame, so the line stops at
  // the ellipse and does not run on to the corner.
  auto segment = [&](POINT towardsA, POINT towardsB) {
    POINT a{0, 0}, b{0, 0};
    GetEllipsePoint(r, towardsA, a);
    GetEllipsePoint(r, towardsB, b);
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
  };
  if (m_diagonalLineType == 1 || m_diagonalLineType == 3) segment(POINT{r.left, r.top}, POINT{r.right, r.bottom});
  if (m_diagonalLineType == 2 || m_diagonalLineType == 3) segment(POINT{r.right, r.top}, POINT{r.left, r.bottom});
  canvas.EndPath();
  canvas.FillStrokePath(1.0f, nullptr);
  canvas.RestoreState();
}

int CPWEllipseObject::HitTest(POINT p) {
  ObjectContext& app = GetObjectContext();
  if (!app.ActiveDocument()) return PWHIT_NONE;
  RECT d = LogicalToDeviceRect(m_rect, true);
  int h = HitTestHandle(p, d);
  if (h != -1) return GetHitCode(*this, h);
  LONG m = static_cast<LONG>(GetLineWidthPixels(m_lineWidth, *this) * 0.5 * ActiveViewScale() + 3);
  // The same band as for the rectangle, between an ellipse grown by m and one shrunk by m. If
  // shrinking leaves nothing, ptInEllipse says false for it and the whole small ellipse can be
  // hit.
  bool in = ptInEllipse(inflate(d, m), p);
  if (in && m_fillColor == -1 && ptInEllipse(inflate(d, -m), p)) in = false;
  return in ? GetHitCode(*this, PWHIT_BODY) : PWHIT_NONE;
}

bool CPWEllipseObject::HitTestOutline(POINT p, POINT& nearest, int32_t& id, int32_t& edge) const {
  id = -1;
  // Any value above zero means that a point on the ellipse was found; otherwise id stays -1.
  edge = GetEllipsePoint(m_rect, p, nearest);
  if (edge > 0) {
    id = m_id;
    return true;
  }
  return false;
}
