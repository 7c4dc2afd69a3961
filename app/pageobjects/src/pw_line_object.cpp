/*
 * Draws, measures, hit-tests and stores a straight line that may be doubled and may carry a head
 * at either end. The two points keep their order, start then end, so direction survives storage,
 * and callers that need a sorted box must ask GetRect for it. DrawArrowHead serves two paths with
 * the same geometry: Draw gives it a canvas to paint on, while Invalidate gives it a device
 * rectangle to enlarge. Page coordinates are used for the line itself, device pixels for repaint
 * areas and hit tests.
 */
#include "pageobjects/pw_line_object.h"

#include <algorithm>
#include <cmath>

#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "fpbase/checked.h"
#include "uicommon/qxm_geometry.h"

namespace {

// Rounded as the heads are, and kept in the coordinates' range (a line may reach its ends).
LONG round05(double v) { return fpbase::saturatedTrunc<LONG>(v + 0.5); }

// Index 5 selects the object's own custom width, converted to twips; other indexes go to the
// preset table.
float widthTwips(const CPWObject& o, int index) {
  if (index == 5) return static_cast<float>(o.GetCustomLineWidth().GetValue().getRealValue(QXCommonNS::QXUnitTwip));
  return static_cast<float>(GetPresetLineWidth(index));
}

void unite(RECT& area, const RECT& r) {
  // An all-zero area counts as empty and is replaced. Joining it would stretch the result to the
  // origin.
  if (area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0) {
    area = r;
    return;
  }
  area.left = std::min(area.left, r.left);
  area.top = std::min(area.top, r.top);
  area.right = std::max(area.right, r.right);
  area.bottom = std::max(area.bottom, r.bottom);
}

// Device box of page points grown by h pixels.
RECT deviceBox(const POINT* pts, int n, int h) {
  RECT r{0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    POINT d = LogicalToDevicePoint(pts[i]);
    // The first point sets the box, so the origin is not drawn into it by the zero start value.
    if (i == 0) r = RECT{d.x, d.y, d.x, d.y};
    r.left = std::min(r.left, d.x), r.top = std::min(r.top, d.y);
    r.right = std::max(r.right, d.x), r.bottom = std::max(r.bottom, d.y);
  }
  r.left -= h, r.top -= h, r.right += h, r.bottom += h;
  return r;
}

CPWObject* createLine(bool select, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&,
                      int32_t rotation) {
  return new CPWLineObject(select, id, frame.left, frame.top, frame.right, frame.bottom, rotation);
}

}  // namespace

// Pen width for the two strokes of a doubled line. Indexes 0 and 1 share the thinnest value, and
// an index past 4 falls back to the ordinary line width.
float DoubleLineInnerWidth(const CPWObject& o, int32_t index) {
  switch (index) {
    case 0:
    case 1: return 5;
    case 2: return 15;
    case 3: return 30;
    case 4: return 45;
    default: return widthTwips(o, index);
  }
}

// Fills the head types from either of two forms. An attribute that is missing leaves the caller's
// value in place, so start and end must hold sensible values on entry.
void ReadArrowTypes(int32_t version, QXCommonNS::QXElement* e, int32_t arrowDir, int32_t& start, int32_t& end) {
  const char* startName = version == 6 ? "bs-artype-s" : "arrow-type";
  const char* endName = version == 6 ? "bs-artype-e" : "arrow-type-e";
  const QXCommonNS::QXValue sv = pwxml::Attr(e, startName), ev = pwxml::Attr(e, endName);
  if (!pwxml::IsAbsent(sv) && pwxml::IsAbsent(ev)) {
    // The older form: a head style and the ends that have it.
    const int32_t s = pwxml::ToInt(sv) == 0 ? 1 : 2;
    switch (arrowDir) {
      case 0: start = end = 0; break;
      case 1: end = s; break;
      case 2: start = s; break;
      case 3: start = end = s; break;
      default: break;
    }
    return;
  }
  if (!pwxml::IsAbsent(sv)) start = pwxml::ToInt(sv);
  if (!pwxml::IsAbsent(ev)) end = pwxml::ToInt(ev);
}

void CPWLineObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_LINE, createLine); }

CPWLineObject::CPWLineObject(bool select, int32_t id, int x1, int y1, int x2, int y2, int32_t rotation)
    : CPWObject(select, id, PWOBJ_LINE, rotation), m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2) {
}

CPWObject* CPWLineObject::CreateObject() { return new CPWLineObject(); }

CPWObject& CPWLineObject::Copy(const CPWObject& other) {
  CPWObject::Copy(other);
  if (auto* l = dynamic_cast<const CPWLineObject*>(&other)) {
    m_x1 = l->m_x1, m_y1 = l->m_y1, m_x2 = l->m_x2, m_y2 = l->m_y2;
    m_lineCount = l->m_lineCount;
    m_arrowDir = l->m_arrowDir;
    m_startArrowType = l->m_startArrowType;
    m_endArrowType = l->m_endArrowType;
    m_startArrowFactor = l->m_startArrowFactor;
    m_endArrowFactor = l->m_endArrowFactor;
  }
  return *this;
}

void CPWLineObject::CopyStyle(const CPWObject& other) {
  CPWObject::CopyStyle(other);
  if (auto* l = dynamic_cast<const CPWLineObject*>(&other)) {
    m_lineCount = l->m_lineCount;
    m_arrowDir = l->m_arrowDir;
    m_startArrowType = l->m_startArrowType;
    m_endArrowType = l->m_endArrowType;
    m_startArrowFactor = l->m_startArrowFactor;
    m_endArrowFactor = l->m_endArrowFactor;
  }
}

// With normalise 0 the left and top are the start point, even when it lies right of or below the
// end.
void CPWLineObject::GetRect(RECT& r, int normalise) const {
  r = RECT{m_x1, m_y1, m_x2, m_y2};
  if (normalise) r = RECT{std::min(m_x1, m_x2), std::min(m_y1, m_y2), std::max(m_x1, m_x2), std::max(m_y1, m_y2)};
}

void CPWLineObject::SetRect(const RECT& r, bool repaint) {
  // Marks the old position before it is lost; the call at the end marks the new one. A locked line
  // leaves in between, unchanged.
  if (repaint) Invalidate();
  if (m_bLock) return;
  m_x1 = r.left, m_y1 = r.top, m_x2 = r.right, m_y2 = r.bottom;
  if (repaint) Invalidate();
}

void CPWLineObject::Move(int dx, int dy, bool repaint) {
  // Going through SetRect keeps the lock test and both repaint marks.
  SetRect(RECT{m_x1 + dx, m_y1 + dy, m_x2 + dx, m_y2 + dy}, repaint);
}

// The angle is stored as given, not added to the old one, while both points are mapped from where
// they now lie.
void CPWLineObject::SetRotation(int32_t angle, SIZE page) {
  m_rotation = angle;
  POINT a = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(angle, page, POINT{m_x1, m_y1});
  POINT b = QXMFCCommon::qxm_TransCoordAPI2CTRL_Pnt(angle, page, POINT{m_x2, m_y2});
  m_x1 = a.x, m_y1 = a.y, m_x2 = b.x, m_y2 = b.y;
}

bool CPWLineObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return id == 0 || (id >= 200 && id <= 204);
  return id == 101 || id == 102 || id == 105 || id == 106 || id == 108 || (id >= 200 && id <= 204) || id == 704;
}

void CPWLineObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw) return;
  // The line goes first so that the heads lie over its ends. Each head also gets the opposite end,
  // from which it takes its direction.
  DrawFrame(canvas);
  const POINT s{m_x1, m_y1}, e{m_x2, m_y2};
  if (m_startArrowType)
    DrawArrowHead(s, &canvas, *this, e, m_lineColor, m_startArrowType, m_lineWidth, m_startArrowFactor, nullptr);
  if (m_endArrowType)
    DrawArrowHead(e, &canvas, *this, s, m_lineColor, m_endArrowType, m_lineWidth, m_endArrowFactor, nullptr);
}

// Builds the stroke on copies of the two points, so shortening it for a head does not move the
// line itself.
void CPWLineObject::CreatePath(CPWCanvas& canvas) {
  const float l0 = GetLineEndSize(*this, 6, 1.0f, 1.5f, 3.0f);
  // The height of an equilateral triangle with side l0: a side of 100 gives about 86.6.
  const float cut = std::sqrt(l0 * l0 - (l0 / 2) * (l0 / 2));
  POINT s{m_x1, m_y1}, e{m_x2, m_y2};
  // A type 2 head shortens the line at its end, and a type 1 head does so when the line count is
  // 1. Otherwise the stroke would run on through the head.
  if (m_startArrowType == 2 || (m_startArrowType == 1 && m_lineCount == 1))
    QXMFCCommon::qxm_CutLine(e, s, cut, true);
  if (m_endArrowType == 2 || (m_endArrowType == 1 && m_lineCount == 1))
    QXMFCCommon::qxm_CutLine(s, e, cut, true);
  if (m_lineCount == 0) {
    canvas.MoveTo(s.x, s.y);
    canvas.LineTo(e.x, e.y);
    return;
  }
  const double dpi = GetObjectContext().screenDpiX;
  const float g = static_cast<float>((0.4 * GetLineWidthPixels(m_lineWidth, *this) + 1) * 1440.0 / dpi);
  canvas.SetPen(m_lineStyle, DoubleLineInnerWidth(*this, m_lineWidth), m_lineColor, GetPenFlags());
  for (float side : {g, -g}) {
    POINT a = s, b = e;
    // Works on fresh copies in each pass; shifting s and e themselves would make the second stroke
    // start from the first.
    QXMFCCommon::qxm_ParallelTranslationLine(a, b, side);
    canvas.MoveTo(a.x, a.y);
    canvas.LineTo(b.x, b.y);
  }
}

// Head at p for a line that comes from q. With a canvas it paints and ignores area; without one it
// enlarges area by the head's device box and paints nothing. Types outside 1 to 9 do nothing.
void CPWLineObject::DrawArrowHead(POINT p, CPWCanvas* canvas, const CPWObject& owner, POINT q, int32_t color, int type,
                                  int k, float f, RECT* area) {
  if (type < 1 || type > 9) return;
  if (!canvas && !area) return;
  const float A = GetLineEndSize(owner, k, f, 1.5f, 3.0f);
  const float B = GetLineEndSize(owner, k, f, 1.5f, 1.5f);
  const double d = 0.5 * k;
  POINT pts[4];
  int n = 0;
  RECT square{0, 0, 0, 0};
  if (type <= 5 || type == 9) {
    double local[3][2];
    if (type <= 4) {
      // Local x runs along the line with the end at 0. The tip is drawn back by sqrt(5) * k / 2,
      // so k = 2 puts it about 2.24 units short of the end.
      const double m = -std::sqrt(5.0) * d;
      local[0][0] = -A + m, local[0][1] = -A / 2.0;
      local[1][0] = m, local[1][1] = 0;
      local[2][0] = -A + m, local[2][1] = A / 2.0;
      n = 3;
    } else if (type == 5) {
      // A stroke straight across the line, 2 * B long; type 9 below is a slanted one.
      local[0][0] = 0, local[0][1] = -B;
      local[1][0] = 0, local[1][1] = B;
      n = 2;
    } else {
      local[0][0] = A / 2.0, local[0][1] = -A;
      local[1][0] = -A / 2.0, local[1][1] = A;
      n = 2;
    }
    const bool back = type == 3 || type == 4;
    const double dy = static_cast<double>(q.y) - p.y, dx = static_cast<double>(q.x) - p.x;
    // The usual angle points from q to p, outward. For types 3 and 4 it is reversed, so the tip
    // points back along the line and the body lies beyond the end. atan2 also accepts two equal
    // points.
    const double t = back ? std::atan2(dy, dx) : std::atan2(-dy, -dx);
    const double c = std::cos(t), s = std::sin(t);
    for (int i = 0; i < n; ++i) {
      const double X = local[i][0], Y = local[i][1];
      // The offset is rounded by itself before p is added, so a head has the same shape wherever
      // the line lies.
      pts[i] = POINT{fpbase::saturatedTrunc<LONG>(p.x + std::trunc(X * c - Y * s + 0.5)),
                     fpbase::saturatedTrunc<LONG>(p.y + std::trunc(X * s + Y * c + 0.5))};
    }
  } else if (type == 6) {
    pts[0] = POINT{round05(p.x - B), round05(p.y)};
    pts[1] = POINT{round05(p.x), round05(p.y - B)};
    pts[2] = POINT{round05(p.x + B), round05(p.y)};
    pts[3] = POINT{round05(p.x), round05(p.y + B)};
    n = 4;
  } else {
    // The diamond above and this square do not turn with the line. With B = 100 the half side is
    // 70, so the corners lie about 99 from the end, nearly as far as the diamond's points.
    const double r = 0.7 * B;
    square = RECT{round05(p.x - r), round05(p.y - r), round05(p.x + r), round05(p.y + r)};
    // Two opposite corners are enough for deviceBox to find the extent.
    pts[0] = POINT{square.left, square.top};
    pts[1] = POINT{square.right, square.bottom};
    n = 2;
  }

  if (!canvas) {
    // The head's screen area.
    const float zoom = ActiveViewScale();
    // The margin is the line's width on screen, at least 3 pixels; the round and square heads get
    // 4 more.
    const int h = std::max(static_cast<int>(GetLineWidthPixels(k, owner) * zoom), 3);
    unite(*area, deviceBox(pts, n, h + (type == 7 || type == 8 ? 4 : 0)));
    return;
  }

  const float lw = widthTwips(owner, k);
  // Keeps the brush and pen chosen for the head from reaching whatever is drawn next.
  canvas->SaveState();
  switch (type) {
    case 1:
    case 3:
      canvas->SetBrush(-1);
      canvas->SetPen(0, lw, color, 0);
      canvas->BeginPath();
      canvas->Polyline(pts, 3);
      break;
    case 2:
    case 4: {
      canvas->SetBrush(color);
      canvas->SetPen(0, lw, color, 0x2000);
      const POINT tri[3] = {pts[1], pts[0], pts[2]};
      canvas->BeginPath();
      canvas->Polygon(tri, 3);
      break;
    }
    case 5:
    case 9:
      canvas->SetBrush(-1);
      canvas->SetPen(0, lw, color, 0);
      canvas->BeginPath();
      canvas->MoveTo(pts[0].x, pts[0].y);
      canvas->LineTo(pts[1].x, pts[1].y);
      break;
    case 6:
      canvas->SetBrush(color);
      // The closed shapes 6 to 8 have a fixed outline width, as their size already follows the
      // line's width through B.
      canvas->SetPen(0, 15, color, 0);
      canvas->BeginPath();
      canvas->Polygon(pts, 4);
      break;
    case 7:
      canvas->SetBrush(color);
      canvas->SetPen(0, 15, color, 0);
      canvas->BeginPath();
      canvas->Ellipse(square);
      break;
    // Type 8 alone arrives here, given the range test at the top.
    default:
      canvas->SetBrush(color);
      canvas->SetPen(0, 15, color, 0);
      canvas->BeginPath();
      canvas->Rectangle(square);
      break;
  }
  // The cases merely build a path; it is painted here once, before the saved state comes back.
  canvas->EndPath();
  canvas->FillStrokePath(1.0f, nullptr);
  canvas->RestoreState();
}

void CPWLineObject::Invalidate() {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  const float zoom = ActiveViewScale();
  const float w = GetLineWidthPixels(m_lineWidth, *this);
  const int h = std::max(static_cast<int>(zoom * (w + 2)), 3);
  POINT a = LogicalToDevicePoint(POINT{m_x1, m_y1}), b = LogicalToDevicePoint(POINT{m_x2, m_y2});
  OffsetLineEnds(h, a, b);
  int spread = h;
  // Room for the second stroke. With w = 5 and zoom 1, h is 7 and this adds 3, so the box grows by
  // 10 pixels.
  if (m_lineCount != 0) spread += static_cast<int>(std::ceil((0.4 * w + 1) * zoom));
  RECT area{std::min(a.x, b.x) - spread, std::min(a.y, b.y) - spread, std::max(a.x, b.x) + spread,
            std::max(a.y, b.y) + spread};
  const POINT s{m_x1, m_y1}, e{m_x2, m_y2};
  if (m_startArrowType)
    DrawArrowHead(s, nullptr, *this, e, m_lineColor, m_startArrowType, m_lineWidth, m_startArrowFactor, &area);
  if (m_endArrowType)
    DrawArrowHead(e, nullptr, *this, s, m_lineColor, m_endArrowType, m_lineWidth, m_endArrowFactor, &area);
  doc->InvalidateActiveViewRect(area, 0);
  // The selection handles are marked on their own, at the line's true ends.
  InvalidateHandle(s);
  InvalidateHandle(e);
}

// Walks from the start to the end in device pixels and tests p against a padded box around each
// short piece. The end squares are tested before the body, so near an end the handle's code wins.
int CPWLineObject::HitTest(POINT p) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return PWHIT_NONE;
  // Half the line's width on screen plus 3 pixels: a 4 pixel line at zoom 1 gives 5.
  const int t = static_cast<int>(GetLineWidthPixels(m_lineWidth, *this) * 0.5f * ActiveViewScale() + 3);
  const RECT d = LogicalToDeviceRect(RECT{m_x1, m_y1, m_x2, m_y2}, false);
  auto inSquare = [&](LONG x, LONG y) { return std::abs(p.x - x) <= t && std::abs(p.y - y) <= t; };
  // Direction is taken from the page points but applied to device positions, which holds while the
  // mapping flips neither axis.
  const int sx = m_x1 <= m_x2 ? 1 : -1, sy = m_y1 <= m_y2 ? 1 : -1;
  LONG dx = d.right - d.left, dy = d.bottom - d.top;
  // A vertical line would divide by 0 in the slope.
  if (dx == 0) dx = 1;
  if (dy == 0) dy = 1;
  const float slope = std::fabs(static_cast<float>(dy)) / std::fabs(static_cast<float>(dx));
  // Corner codes of the two ends in the line's bounding box.
  int startCode = 0;
  if (m_x1 <= m_x2) startCode = m_y1 <= m_y2 ? 0 : 1;
  else startCode = m_y1 <= m_y2 ? 3 : 2;
  // The other end is at the diagonally opposite corner: a start at the top right, 3, puts the end
  // at the bottom left, 1.
  const int endCode = (startCode + 2) % 4;
  POINT prev{d.left, d.top};
  // Half the tolerance, but at least 1, or the walk would stand still.
  const int step = std::max(t / 2, 1);
  for (long i = 0;; i += step) {
    const POINT cur{static_cast<LONG>(d.left + i * sx), static_cast<LONG>(d.top + std::trunc(i * sy * slope))};
    if (inSquare(d.left, d.top)) return GetHitCode(*this, startCode);
    if (inSquare(d.right, d.bottom)) return GetHitCode(*this, endCode);
    const RECT box{std::min(prev.x, cur.x) - t, std::min(prev.y, cur.y) - t, std::max(prev.x, cur.x) + t,
                   std::max(prev.y, cur.y) + t};
    if (p.x >= box.left && p.x < box.right && p.y >= box.top && p.y < box.bottom) return GetHitCode(*this, PWHIT_BODY);
    // Tested after the box, so the piece that steps past the end is still checked. With a width of
    // 10 and a step of 4 the last sample is at 12.
    if (std::labs(static_cast<long>(d.right - d.left)) < i) return PWHIT_NONE;
    prev = cur;
  }
}

void CPWLineObject::DrawTracker(HDC dc) {
  if (!ActiveObjectDocument() || !dc) return;
  SaveDC(dc);
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xFFFFFF);
  HPEN pen = CreatePen(PS_SOLID, 1, m_bLock ? 0x999999 : 0xA00000);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  for (POINT pt : {POINT{m_x1, m_y1}, POINT{m_x2, m_y2}}) {
    RECT r;
    GetTrackerHandleRect(pt, r);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  // Undoes the latest SaveDC, which takes the brush and pen out of the DC so that they can be
  // deleted.
  RestoreDC(dc, -1);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

void CPWLineObject::DrawFocusFrame(HDC dc) {
  if (m_bLock || !dc) return;
  // The ends become device points before xorDc is set up, and xorDc has to stay alive until the
  // line has been drawn.
  const POINT pts[2] = {LogicalToDevicePoint(POINT{m_x1, m_y1}), LogicalToDevicePoint(POINT{m_x2, m_y2})};
  XorFeedbackDC xorDc(dc, PS_DOT, kFocusXorColor);
  ::Polyline(dc, pts, 2);
}

bool CPWLineObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWObject::SaveToXml(s)) return false;
  pwxml::WriteInt(s, "x1", m_x1);
  pwxml::WriteInt(s, "y1", m_y1);
  pwxml::WriteInt(s, "x2", m_x2);
  pwxml::WriteInt(s, "y2", m_y2);
  pwxml::WriteInt(s, "line-count", m_lineCount);
  pwxml::WriteInt(s, "arrow-dir", m_arrowDir);
  pwxml::WriteInt(s, "arrow-type", m_startArrowType);
  // Written even when 0: a lone "arrow-type" would be read as the older form and its value taken
  // as a style.
  pwxml::WriteInt(s, "arrow-type-e", m_endArrowType);
  return true;
}

bool CPWLineObject::LoadFromXml(int32_t version, QXCommonNS::QXElement* e, CPWObjectDocument* doc) {
  if (!CPWObject::LoadFromXml(version, e, doc)) return false;
  auto coord = [e](const char* name) {
    QXCommonNS::QXValue v = pwxml::Attr(e, name);
    return pwxml::IsAbsent(v) ? 0 : pwxml::ToInt(v);
  };
  m_x1 = coord("x1"), m_y1 = coord("y1"), m_x2 = coord("x2"), m_y2 = coord("y2");
  pwxml::ReadInt(e, "line-count", m_lineCount);
  // Must come before ReadArrowTypes, which needs the direction to interpret the older form.
  pwxml::ReadInt(e, "arrow-dir", m_arrowDir);
  ReadArrowTypes(version, e, m_arrowDir, m_startArrowType, m_endArrowType);
  return true;
}

void CPWLineObject::Serialize(CUXArchive& ar) {
  CPWObject::Serialize(ar);
  if (ar.IsStoring()) {
    // Tags 1 and 2 are followed by two integers, the others by one. The reader must take the same
    // number, or it would read a value as the next tag.
    ar.WriteShort(1).WriteInt(m_x1).WriteInt(m_y1);
    ar.WriteShort(2).WriteInt(m_x2).WriteInt(m_y2);
    ar.WriteShort(3).WriteInt(m_lineCount);
    ar.WriteShort(4).WriteInt(m_arrowDir);
    ar.WriteShort(5).WriteInt(m_startArrowType);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    switch (tag) {
      case 1: ar.ReadInt(m_x1).ReadInt(m_y1); break;
      case 2: ar.ReadInt(m_x2).ReadInt(m_y2); break;
      case 3: ar.ReadInt(m_lineCount); break;
      case 4: ar.ReadInt(m_arrowDir); break;
      case 5: ar.ReadInt(m_startArrowType); break;
      // Steps over a value with an unknown tag, so the loop can go on to the end marker.
      default: ar.SkipValue(); break;
    }
  }
}
