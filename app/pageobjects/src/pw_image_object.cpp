/*
 * Puts a picture from the active document's image list on a page and keeps its frame, crop, scale
 * percents and quarter turn in step. A crop of all zeros stands for the whole picture. The
 * percents are measured along the picture's own sides, so a turn of 90 or 270 swaps the frame
 * sides they govern. A resize enters through SetRect: normally the percents are worked out from
 * the new frame, while in trimming mode they hold and the crop follows the frame. Draw finds the
 * picture by id and applies the turn as a transform.
 */
#include "pageobjects/pw_image_object.h"

#include <algorithm>
#include <cmath>

#include "corelib/qxxml.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "object_helpers.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_image_holder.h"
#include "pageobjects/pw_object_factory.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_trace.h"

using namespace QXCommonNS;

namespace {

using pwobj::clampedTr;
using pwobj::readIntOrZero;

CPWObject* createImage(bool select, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&,
                       int32_t) {
  return new CPWImageObject(id, frame, select);
}

bool isZero(const RECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

RECT normalised(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// A rectangle of the page carried back by a turn's inverse (the turns keep lengths).
RECT backFromFrame(const XFORM& m, const RECT& r) {
  // The determinant is 1 for the three matrices GetTurnedPlacement builds. With a turn of 90, R =
  // 300 and T = 100, the page point (250, 140) gives u = -50 and v = 40 and comes back as (40,
  // 50).
  const double det = static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21;
  auto back = [&](LONG x, LONG y) {
    const double u = x - m.eDx, v = y - m.eDy;
    return POINT{static_cast<LONG>(std::lround((m.eM22 * u - m.eM21 * v) / det)),
                 static_cast<LONG>(std::lround((-m.eM12 * u + m.eM11 * v) / det))};
  };
  const POINT a = back(r.left, r.top), b = back(r.right, r.bottom);
  // A turn swaps which corner is top left, so the two mapped corners have to be sorted again.
  return normalised(RECT{a.x, a.y, b.x, b.y});
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A missing or non-finite number reads as 0, which the crop code takes as "no percent known". The
// clamp keeps the value inside float's range before the narrowing cast.
float readReal(QXElement* e, const char* name) {
  const QXValue v = pwxml::Attr(e, name);
  if (pwxml::IsAbsent(v)) return 0.0f;
  const double d = QXParser::parse(v.getStringValue()).getRealValue();
  if (!std::isfinite(d)) return 0.0f;
  return static_cast<float>(std::clamp(d, -3.0e38, 3.0e38));
}

}  // namespace

void CPWImageObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_IMAGE, createImage); }

CPWImageObject::CPWImageObject(int32_t id, const RECT& frame, bool select)
    : CPWImageObject(PWOBJ_IMAGE, id, frame, select) {}

CPWImageObject::CPWImageObject(int32_t type, int32_t id, const RECT& frame, bool select)
    : CPWRectObject(select, id, frame, type, 0) {
  // Set in the body, after the base constructor has run, so it replaces the colour the base chose.
  // Types built on this constructor get it too.
  m_lineColor = -1;
}

CPWObject* CPWImageObject::CreateObject() { return new CPWImageObject(); }

CPWObject& CPWImageObject::Copy(const CPWObject& other) {
  CPWRectObject::Copy(other);
  // A source of another type hands over its base part alone. The remembered size travels with the
  // id, so the two still belong together in the copy.
  if (auto* o = dynamic_cast<const CPWImageObject*>(&other)) {
    m_imageId = o->m_imageId;
    m_widthRatio = o->m_widthRatio;
    m_heightRatio = o->m_heightRatio;
    m_fixRatio = o->m_fixRatio;
    m_trimRect = o->m_trimRect;
    m_imageSize = o->m_imageSize;
    m_pictureTurn = o->m_pictureTurn;
  }
  return *this;
}

void CPWImageObject::CopyStyle(const CPWObject& other) {
  CPWRectObject::CopyStyle(other);
  // The style of a picture is just the keep-proportions flag here; id, crop, percents and turn
  // stay with the target.
  if (auto* o = dynamic_cast<const CPWImageObject*>(&other)) m_fixRatio = o->m_fixRatio;
}

void CPWImageObject::SetImageId(int32_t id) {
  m_imageId = id;
  // Forgets the old picture's size. Without this GetImageSize would go on answering with it, since
  // a nonzero remembered size skips the lookup.
  m_imageSize = SIZE{0, 0};
}

CPWImageHolder* CPWImageObject::FindHolder() const {
  CPWObjectDocument* doc = ActiveObjectDocument();
  return doc ? doc->ImageList().GetImageHolder(m_imageId) : nullptr;
}

// Answers from the remembered size when either side is nonzero, which also covers a size loaded
// from XML. With no document or no holder the result is 0 by 0 and nothing is remembered, so a
// later call looks again.
SIZE CPWImageObject::GetImageSize() {
  if (m_imageSize.cx != 0 || m_imageSize.cy != 0) return m_imageSize;
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return SIZE{0, 0};
  CPWImageHolder* holder = doc->ImageList().GetImageHolder(m_imageId);
  QXMFCCommon::qxm_DebugTrace(0, "CPWImageObject::GetImageSize() m_imageId = %d, pImage = %p\n", m_imageId,
                              static_cast<void*>(holder));
  SIZE size{0, 0};
  if (holder) m_imageSize = size = holder->GetImageSize();
  QXMFCCommon::qxm_DebugTrace(0, "CPWImageObject::GetImageSize() szImg.cx = %d, szImg.cy = %d\n",
                              static_cast<int>(size.cx), static_cast<int>(size.cy));
  return size;
}

// The size that 100 percent refers to: the crop if there is one, else the whole picture. A crop of
// {100, 50, 500, 350} gives 400 by 300.
SIZE CPWImageObject::GetBaseSize() {
  if (isZero(m_trimRect)) return GetImageSize();
  return SIZE{m_trimRect.right - m_trimRect.left, m_trimRect.bottom - m_trimRect.top};
}

void CPWImageObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw || !ActiveObjectDocument()) return;
  CPWImageHolder* holder = FindHolder();
  QXMFCCommon::qxm_DebugTrace(0, "CPWImageObject::Draw() m_imageId = %d, pImage = %p\n", m_imageId,
                              static_cast<void*>(holder));
  if (!holder) return;
  canvas.SaveState();
  // Taken afresh from the holder, so a size remembered from a file gives way to the real one
  // before the crop is compared with it.
  m_imageSize = holder->GetImageSize();
  const SIZE size = GetImageSize();
  // A crop that covers the whole picture goes back to the all-zero form, undoing what GetTrimRect
  // writes out.
  if (sameRect(m_trimRect, RECT{0, 0, size.cx, size.cy})) m_trimRect = RECT{0, 0, 0, 0};
  RECT dest = m_rect;
  XFORM turn{};
  if (GetTurnedPlacement(dest, turn)) canvas.MultiplyTransform(turn);
  canvas.DrawImage(*holder, dest, isZero(m_trimRect) ? nullptr : &m_trimRect);
  // The turn has to be dropped before the base class draws, because the base works with the frame
  // in plain page coordinates.
  canvas.RestoreState();
  CPWRectObject::Draw(canvas);
}

// Turns the frame through the base class, then adds the same turn to the picture. For an angle of
// 90 the step is 270, and a picture already at 180 ends at 450 % 360 = 90. The second modulo
// brings negative angles into range: -90 gives a step of 90. An angle off the quarter turns leaves
// m_pictureTurn alone, so it keeps to 0, 90, 180 or 270.
void CPWImageObject::SetRotation(int32_t angle, SIZE pageSize) {
  CPWRectObject::SetRotation(angle, pageSize);
  // The frame's own turn maps the page clockwise by 360 - angle.
  const int32_t step = ((360 - angle % 360) % 360 + 360) % 360;
  if (step % 90 == 0) m_pictureTurn = (m_pictureTurn + step) % 360;
}

// The frame's sides as the unturned picture sees them: a 300 by 200 frame holding a picture turned
// by 90 gives 200 by 300.
SIZE CPWImageObject::GetUprightFrameSize() const {
  const LONG w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  return m_pictureTurn % 180 == 0 ? SIZE{w, h} : SIZE{h, w};
}

// Returns false with the frame itself when there is no turn, and toFrame is then left untouched.
// Otherwise upright starts at the origin and toFrame carries it onto the frame, so the two must be
// used together.
bool CPWImageObject::GetTurnedPlacement(RECT& upright, XFORM& toFrame) const {
  upright = m_rect;
  if (m_pictureTurn == 0) return false;
  const SIZE u = GetUprightFrameSize();
  upright = RECT{0, 0, u.cx, u.cy};
  // Clockwise on a page whose y runs down: (x, y) -> (-y, x) for a quarter turn.
  const auto L = static_cast<float>(m_rect.left), T = static_cast<float>(m_rect.top);
  const auto R = static_cast<float>(m_rect.right), B = static_cast<float>(m_rect.bottom);
  // With a turn of 90 and a frame {100, 50, 300, 150}, upright is {0, 0, 100, 200}; its corner (0,
  // 0) lands at (300, 50) and (100, 200) at (100, 150). The default case serves 270, the one value
  // left.
  switch (m_pictureTurn) {
    case 90: toFrame = XFORM{0, 1, -1, 0, R, T}; break;
    case 180: toFrame = XFORM{-1, 0, 0, -1, R, B}; break;
    default: toFrame = XFORM{0, -1, 1, 0, L, B}; break;
  }
  return true;
}

int CPWImageObject::HitTest(POINT p) {
  // The picture counts as filled whatever the fill colour.
  return HitTestFrame(m_rect, *this, p, m_lineWidth, 0);
}

void CPWImageObject::SetRect(const RECT& rect, bool repaint) {
  // The old area is marked before the frame changes, while m_rect still describes it.
  if (repaint) Invalidate();
  if (m_bLock) return;
  const bool resized = rect.right - rect.left != m_rect.right - m_rect.left ||
                       rect.bottom - rect.top != m_rect.bottom - m_rect.top;
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  // A plain move keeps both sides and so skips the trimming path, leaving the crop as it was even
  // in trimming mode.
  if (resized && IsTrimmingMode(doc->InsertMode())) {
    ResizeTrimmed(rect, repaint);
    return;
  }
  CPWRectObject::SetRect(rect, repaint);
  // Must follow the base call, since the percents are computed from the new m_rect.
  if (resized) UpdateRatios();
}

bool CPWImageObject::UpdateRatios() {
  const SIZE base = GetBaseSize();
  // Without a base size there is nothing to relate the frame to.
  if (base.cx == 0 || base.cy == 0) return m_fixRatio;
  const SIZE frame = GetUprightFrameSize();
  return SetRatiosFromFrame(frame.cx, frame.cy, base);
}

// The base must have no zero side; UpdateRatios checks that first. The absolute values keep the
// percents positive for a mirrored frame.
bool CPWImageObject::SetRatiosFromFrame(double fw, double fh, SIZE base) {
  m_widthRatio = static_cast<float>(std::fabs(fw / base.cx * 100.0));
  m_heightRatio = static_cast<float>(std::fabs(fh / base.cy * 100.0));
  // The frame is in whole page units: a drag that keeps the proportions
  // rounds each side to a unit, so the ratios agree when one ratio gives
  // both sides within a unit each.
  const double bw = std::fabs(double(base.cx)), bh = std::fabs(double(base.cy));
  // For a base of 400 by 300 and a frame of 200 by 151 the difference is |60000 - 60400| = 400,
  // within 700, so the proportions count as kept. A height of 152 gives 800 and clears the flag.
  m_fixRatio = std::fabs(std::fabs(fw) * bh - std::fabs(fh) * bw) <= bw + bh;
  return m_fixRatio;
}

// Without resize the percent is merely noted. With it, the matching frame side is recomputed from
// the left or top edge: 50 percent of a base width of 400 makes that side 200.
void CPWImageObject::ApplyRatio(bool width, float percent, bool resize) {
  if (!resize) {
    (width ? m_widthRatio : m_heightRatio) = percent;
    return;
  }
  const SIZE base = GetBaseSize();
  RECT r = m_rect;
  // A picture of no size yet keeps its frame. A picture turned a quarter has its width along
  // the frame's height.
  const bool across = (m_pictureTurn % 180 == 0) == width;
  const LONG length = clampedTr(percent / 100.0 * (width ? base.cx : base.cy));
  if ((width ? base.cx : base.cy) != 0) (across ? r.right : r.bottom) = (across ? r.left : r.top) + length;
  const bool selected = m_bSelect;
  // The selection is flipped while m_rect is still the old frame and put back once the new one is
  // in place, so each call sees a different frame. m_rect is written directly because SetRect
  // would derive both percents again.
  SetSelect(!selected, true);
  m_rect = r;
  (width ? m_widthRatio : m_heightRatio) = percent;
  SetSelect(selected, true);
}

// Copies the percent of the picture side lying along the changed frame side to the other side,
// which is then resized. That percent must already be up to date. In a picture turned by 90 the
// frame's width carries the picture's height.
void CPWImageObject::KeepScaleAfterFrameSide(bool frameWidth) {
  if (frameWidth == (m_pictureTurn % 180 == 0))
    SetHeightRatio(GetWidthRatio(), true);
  else
    SetWidthRatio(GetHeightRatio(), true);
}

void CPWImageObject::SetWidthRatio(float percent, bool resize) { ApplyRatio(true, percent, resize); }
void CPWImageObject::SetHeightRatio(float percent, bool resize) { ApplyRatio(false, percent, resize); }

// Not a plain getter: an unset crop is filled in with the full picture and stays so until Draw
// folds it back. While the size is unknown the zeros are returned.
RECT CPWImageObject::GetTrimRect() {
  if (isZero(m_trimRect)) {
    const SIZE size = GetImageSize();
    if (size.cx > 0 && size.cy > 0) m_trimRect = RECT{0, 0, size.cx, size.cy};
  }
  return m_trimRect;
}

// Order is left, top, right, bottom, the last two counted inward from the far edges. An 800 by 600
// picture cropped to {100, 50, 500, 350} gives 100, 50, 300 and 250.
void CPWImageObject::GetTrimMargins(int32_t margins[4]) {
  const SIZE size = GetImageSize();
  margins[0] = m_trimRect.left;
  margins[1] = m_trimRect.top;
  margins[2] = size.cx - m_trimRect.right;
  margins[3] = size.cy - m_trimRect.bottom;
}

void CPWImageObject::SetTrimRect(const RECT& rect) {
  const RECT t = normalised(rect);
  // All zeros mean "no crop" elsewhere, so such a rectangle is not taken as a request.
  if (isZero(t)) return;
  m_trimRect = t;
  RECT r = m_rect;
  // A ratio of 0 (read from an element without one) keeps that side; a picture turned a
  // quarter has its width along the frame's height.
  const bool sideways = m_pictureTurn % 180 != 0;
  if (m_widthRatio != 0) {
    // The percent holds and the frame adapts: a crop 400 wide at 50 percent is 400 / 2 = 200 page
    // units.
    const LONG w = clampedTr((t.right - t.left) / (100.0 / m_widthRatio));
    (sideways ? r.bottom : r.right) = (sideways ? r.top : r.left) + w;
  }
  if (m_heightRatio != 0) {
    const LONG h = clampedTr((t.bottom - t.top) / (100.0 / m_heightRatio));
    (sideways ? r.right : r.bottom) = (sideways ? r.left : r.top) + h;
  }
  Invalidate();
  if (m_bLock) return;
  m_rect = normalised(r);
  Invalidate();
}

void CPWImageObject::ResizeTrimmed(const RECT& rect, bool repaint) {
  // A turned picture is trimmed in its own upright frame.
  RECT frame = m_rect, n = normalised(rect);
  XFORM toFrame{};
  if (GetTurnedPlacement(frame, toFrame)) n = backFromFrame(toFrame, n);
  const double fw = frame.right - frame.left, fh = frame.bottom - frame.top;
  const double tw = m_trimRect.right - m_trimRect.left, th = m_trimRect.bottom - m_trimRect.top;
  double ox = frame.left, oy = frame.top;
  if (!isZero(m_trimRect)) {
    // Finds where the uncropped picture's left edge would lie. A frame from 100 to 300 showing the
    // crop 100 to 500 has a scale of 0.5, so the edge lies at 100 - 50 = 50. With no crop the
    // frame's own corner serves.
    if (tw != 0) ox = frame.left - clampedTr(fw / tw * m_trimRect.left);
    if (th != 0) oy = frame.top - clampedTr(fh / th * m_trimRect.top);
  }
  // The divisions below need both percents; if one is 0 the crop stays and just the frame changes.
  if (m_widthRatio != 0 && m_heightRatio != 0) {
    const double sx = 100.0 / m_widthRatio, sy = 100.0 / m_heightRatio;
    RECT t;
    // Continuing with 50 percent, sx is 2: dragging the left side to 150 gives a crop left of (150
    // - 50) * 2 = 200 and a right of 200 + 150 * 2 = 500, so the picture stands still under the
    // moving edge.
    t.left = clampedTr((n.left - ox) * sx);
    t.top = clampedTr((n.top - oy) * sy);
    t.right = t.left + clampedTr((n.right - n.left) * sx);
    t.bottom = t.top + clampedTr((n.bottom - n.top) * sy);
    if (!sameRect(t, m_trimRect)) m_trimRect = t;
  }
  // The base gets the page rectangle, not the turned-back one. Calling this class's own SetRect
  // would come straight back here.
  CPWRectObject::SetRect(rect, repaint);
}

// Kinds are laid out like a numeric keypad, 7 at the top left and 3 at the bottom right. Corner
// handles have their right angle at the outer corner; side handles point into the frame. Other
// numbers draw nothing.
void CPWImageObject::DrawTriangleHandle(HDC dc, int kind, const RECT& q) {
  const LONG L = q.left, T = q.top, R = q.right, B = q.bottom;
  const LONG mx = L + (R - L) / 2, my = T + (B - T) / 2;
  POINT p[3];
  switch (kind) {
    case 7: p[0] = {L, B}, p[1] = {L, T}, p[2] = {R, T}; break;
    case 9: p[0] = {L, T}, p[1] = {R, T}, p[2] = {R, B}; break;
    case 1: p[0] = {L, T}, p[1] = {L, B}, p[2] = {R, B}; break;
    case 3: p[0] = {L, B}, p[1] = {R, B}, p[2] = {R, T}; break;
    case 8: p[0] = {L, T}, p[1] = {R, T}, p[2] = {mx, B}; break;
    case 2: p[0] = {L, B}, p[1] = {R, B}, p[2] = {mx, T}; break;
    case 4: p[0] = {L, T}, p[1] = {L, B}, p[2] = {R, my}; break;
    case 6: p[0] = {R, T}, p[1] = {R, B}, p[2] = {L, my}; break;
    default: return;
  }
  ::Polygon(dc, p, 3);
}

void CPWImageObject::DrawTracker(HDC dc) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc || !dc) return;
  if (!IsTrimmingMode(doc->InsertMode())) {
    CPWRectObject::DrawTracker(dc);
    return;
  }
  const int saved = SaveDC(dc);
  // The stock light grey and grey brushes, a black one-pixel pen.
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xC0C0C0);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  // Seven pixels turned into page units, which keeps the handles the same size on screen at
  // different zooms.
  const LONG s = DeviceToLogicalSize(SIZE{7, 7}).cx;
  const LONG px = DeviceToLogicalSize(SIZE{1, 1}).cx;
  auto square = [&](POINT c) {
    const LONG l = clampedTr(c.x - s / 2.0), t = clampedTr(c.y - s / 2.0);
    return RECT{l, t, l + s - px, t + s - px};
  };
  const RECT& f = m_rect;
  const LONG mx = f.left + clampedTr((f.right - f.left) * 0.5), my = f.top + clampedTr((f.bottom - f.top) * 0.5);
  const struct {
    POINT at;
    int kind;
  } handles[8] = {{{f.left, f.top}, 7},  {{f.right, f.top}, 9},   {{f.left, f.bottom}, 1}, {{f.right, f.bottom}, 3},
                  {{mx, f.top}, 8},      {{mx, f.bottom}, 2},     {{f.left, my}, 4},       {{f.right, my}, 6}};
  for (const auto& h : handles) DrawTriangleHandle(dc, h.kind, square(h.at));
  // Restoring first takes the brush and pen out of the DC; GDI objects must not be deleted while
  // selected.
  RestoreDC(dc, saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

void CPWImageObject::DrawCornerTracker(HDC dc) const {
  if (!dc) return;
  const int saved = SaveDC(dc);
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xFFFFFF);
  HPEN pen = CreatePen(PS_SOLID, 1, m_bLock ? RGB(153, 153, 153) : RGB(0, 0, 160));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  const RECT& f = m_rect;
  for (POINT p : {POINT{f.left, f.top}, POINT{f.right, f.top}, POINT{f.left, f.bottom}, POINT{f.right, f.bottom}}) {
    RECT r;
    GetTrackerHandleRect(p, r);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  RestoreDC(dc, saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

// Codes run from the top left down and round: 0, 1 at the bottom left, 2, then 3 at the top right.
// The squares are half open, so a corner at x = 100 takes 97 to 102. Where squares overlap on a
// tiny frame, the earlier entry wins.
int CPWImageObject::HitTestCorners(POINT p, const RECT& d) {
  const struct {
    POINT at;
    int code;
  } corners[4] = {{{d.left, d.top}, 0}, {{d.right, d.top}, 3}, {{d.left, d.bottom}, 1}, {{d.right, d.bottom}, 2}};
  for (const auto& c : corners)
    if (p.x >= c.at.x - 3 && p.x < c.at.x + 3 && p.y >= c.at.y - 3 && p.y < c.at.y + 3) return c.code;
  return -1;
}

bool CPWImageObject::IsPropertySupported(int id, bool toolMode) const {
  if (toolMode) return id == 200 || id == 201 || id == 202;
  for (int k : {101, 102, 105, 106, 108, 200, 201, 202, 700, 701, 702, 703})
    if (id == k) return true;
  return false;
}

// After the base part come a tag and its value, closed by an end marker. Of this class's own
// fields the id alone is stored, so a reader keeps its crop, percents and turn. Unknown tags are
// skipped to stay in step with the stream.
void CPWImageObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  if (ar.IsStoring()) {
    ar.WriteShort(1).WriteInt(m_imageId);
    ar.WriteShort(static_cast<int16_t>(CUXArchive::kEndMarker));
    return;
  }
  for (;;) {
    uint16_t tag = 0;
    ar.ReadShort(tag);
    if (tag == CUXArchive::kEndMarker) break;
    if (tag == 1)
      ar.ReadInt(m_imageId);
    else
      ar.SkipValue();
  }
}

bool CPWImageObject::SaveToXml(QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  using namespace pwxml;
  WriteInt(s, "image-id", m_imageId);
  Write(s, "width-ratio", QXValue(m_widthRatio).toString());
  Write(s, "height-ratio", QXValue(m_heightRatio).toString());
  WriteSwitch(s, "fix-ratio", m_fixRatio);
  WriteInt(s, "triming-x1", m_trimRect.left);
  WriteInt(s, "triming-y1", m_trimRect.top);
  WriteInt(s, "triming-x2", m_trimRect.right);
  WriteInt(s, "triming-y2", m_trimRect.bottom);
  WriteInt(s, "image-cx", m_imageSize.cx);
  WriteInt(s, "image-cy", m_imageSize.cy);
  // Left out when 0, which the loader reads back from the missing attribute.
  if (m_pictureTurn != 0) WriteInt(s, "image-turn", m_pictureTurn);
  return true;
}

bool CPWImageObject::LoadFromXml(int32_t version, QXElement* e, CPWObjectDocument* doc) {
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  pwxml::ReadInt(e, "image-id", m_imageId);
  m_widthRatio = readReal(e, "width-ratio");
  m_heightRatio = readReal(e, "height-ratio");
  m_fixRatio = pwxml::ToSwitch(pwxml::Attr(e, "fix-ratio"));
  m_trimRect = RECT{readIntOrZero(e, "triming-x1"), readIntOrZero(e, "triming-y1"), readIntOrZero(e, "triming-x2"),
                    readIntOrZero(e, "triming-y2")};
  m_imageSize = SIZE{readIntOrZero(e, "image-cx"), readIntOrZero(e, "image-cy")};
  const int32_t turn = readIntOrZero(e, "image-turn");
  // Other values become 0, because GetTurnedPlacement treats whatever is not 0, 90 or 180 as 270.
  m_pictureTurn = turn == 90 || turn == 180 || turn == 270 ? turn : 0;
  return true;
}
