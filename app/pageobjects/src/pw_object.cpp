/*
 * Implements the base page object and the free functions for line widths, hit testing and XOR
 * feedback that other objects can share. Draw leads to DrawFrame, which prepares the canvas,
 * leaves the outline to CreatePath and takes the bounds from GetRect. Many methods are neutral
 * defaults that do nothing or report no hit, so the base has no geometry of its own. Selection,
 * handle repainting and hit codes depend on the active document; without one they do nothing or
 * report no hit. Line widths are reckoned in twips, 1440 to the inch, and turned into pixels with
 * the context's screen DPI.
 */
#include "pageobjects/pw_object.h"

#include <charconv>

#include "corelib/qxvalue.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "pageobjects/object_settings.h"
#include "formula/formula_variables.h"
#include "fpbase/environment.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_canvas.h"
#include "pageobjects/pw_object_factory.h"
#include "uicommon/qxm_geometry.h"
#include "uicommon/qxm_resource.h"
#include "uicommon/qxm_trace.h"

namespace {
// The shape classes join the factory with the base: an object file of the
// static library that nothing refers to would be left out of the program.
const bool g_shapeClasses = (RegisterShapeClasses(), true);


// Whole seconds, the fraction cut off; 0 when the environment has no clock.
int64_t nowSeconds() {
  fpbase::Clock* clock = fpbase::defaultEnvironment().clock;
  return clock ? static_cast<int64_t>(clock->now()) : 0;
}

struct TypeDisplay {
  int32_t type;
  unsigned int stringId;
};
// The string ids follow the type up to 15 only; type 16 jumps to 23069, so the id has to be looked
// up and cannot be computed from the type.
const TypeDisplay kDisplayNames[] = {
    {1, 23051},  {2, 23052},  {3, 23053},  {4, 23054},  {5, 23055},  {6, 23056},
    {7, 23057},  {8, 23058},  {9, 23059},  {10, 23060}, {11, 23061}, {12, 23062},
    {13, 23063}, {14, 23064}, {15, 23065}, {16, 23069},
};

// Alternate (even-odd) filling, as a polygon region has.
bool pointInPolygon(const POINT* pts, int n, POINT p) {
  // Counts the edges crossed to the right of p, flipping the answer at each. For the square 0..10,
  // p (5,5) crosses only x=10 and is inside; (-3,5) crosses both sides and is outside.
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    // Comparing with > on both ends counts a vertex level with p once, and passes over horizontal
    // edges, so the division below never has a zero divisor.
    if ((pts[i].y > p.y) != (pts[j].y > p.y)) {
      double x = pts[j].x + static_cast<double>(p.y - pts[j].y) * (pts[i].x - pts[j].x) /
                                static_cast<double>(pts[i].y - pts[j].y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

icu::UnicodeString GetSettingsUserName() {
  const CPWObjectSettings* s = GetObjectContext().ObjectSettings();
  return s ? s->m_userName : icu::UnicodeString();
}

int64_t GetOpeningFileTime() {
  CPWObjectDocument* doc = ActiveObjectDocument();
  return doc ? doc->OpenFileTime() : 0;
}

CPWObject::CPWObject(bool select, int32_t id, int32_t type, int32_t rotation)
    : m_type(type),
      m_bSelect(select),
      m_id(id),
      m_rotation(rotation),
      m_createTime(nowSeconds()),
      m_customLineWidth(DefaultCustomLineWidth()),
      m_creator(GetSettingsUserName()) {}

std::atomic<uint64_t> CPWObject::s_stateStamp{0};
std::atomic<uint64_t> CPWObject::s_selectionStamp{0};

// A deleted object's place in a page list may be taken by a new one at its address.
CPWObject::~CPWObject() { StateChanged(); }

CPWObject* CPWObject::CreateObject() { return new CPWObject(true, 0, 0, 0); }

// The cast result is kept, null included, which is why a separate flag marks it as known. A call
// from this class's constructor would find no derived part yet and keep null for good.
CFormulaObject* CPWObject::AsFormulaObject() {
  if (!m_formulaViewKnown) {
    m_formulaView = dynamic_cast<CFormulaObject*>(this);
    m_formulaViewKnown = true;
  }
  return m_formulaView;
}

// Everything but the id is the source's afterwards, creator and creation time included; m_id is
// left alone, so the target keeps its own identity.
CPWObject& CPWObject::Copy(const CPWObject& o) {
  if (&o == this) return *this;
  StateChanged();
  m_type = o.m_type;
  m_spcKind = o.m_spcKind;
  m_bSelect = o.m_bSelect;
  m_lineColor = o.m_lineColor;
  m_lineWidth = o.m_lineWidth;
  m_lineStyle = o.m_lineStyle;
  m_fillColor = o.m_fillColor;
  m_fillTransparency = o.m_fillTransparency;
  m_bOutputAllPages = o.m_bOutputAllPages;
  m_outputPageType = o.m_outputPageType;
  m_outputPageArea = o.m_outputPageArea;
  m_bOutput = o.m_bOutput;
  m_bLock = o.m_bLock;
  m_bBelongToGroup = o.m_bBelongToGroup;
  m_groupId = o.m_groupId;
  m_posRectArrange = o.m_posRectArrange;
  m_rotation = o.m_rotation;
  m_bDraw = o.m_bDraw;
  m_createTime = o.m_createTime;
  m_customLineWidth = o.m_customLineWidth;
  m_creator = o.m_creator;
  m_layerNo = o.m_layerNo;
  return *this;
}

void CPWObject::CopyStyle(const CPWObject& o) {
  m_lineColor = o.m_lineColor;
  m_lineWidth = o.m_lineWidth;
  m_lineStyle = o.m_lineStyle;
  m_fillColor = o.m_fillColor;
  m_fillTransparency = o.m_fillTransparency;
  m_bOutputAllPages = o.m_bOutputAllPages;
  m_posRectArrange = o.m_posRectArrange;
  m_rotation = o.m_rotation;
}

void CPWObject::SetDraw(bool b) {
  m_bDraw = b;
  Invalidate();
}

// Index 5 means the object's own width, 0 to 4 the presets, anything else 0. Index 2 gives 30
// twips, which is 1.5 points.
float CPWObject::LineWidthTwips(int32_t index) const {
  return static_cast<float>(index == 5 ? UsableLineWidthTwips(m_customLineWidth) : GetPresetLineWidth(index));
}

void CPWObject::Draw(CPWCanvas& canvas) {
  QXMFCCommon::qxm_DebugTrace(0, "CPWObject::Draw ---sss---");
  if (m_bDraw) DrawFrame(canvas);
  QXMFCCommon::qxm_DebugTrace(0, "CPWObject::Draw ---eee---");
}

void CPWObject::DrawFrame(CPWCanvas& canvas) {
  // Neither fill nor line: the frame leaves no mark, and its saved and restored state and empty
  // path are not written either (a PDF page would carry "q re n Q" for each such box).
  if (m_fillColor == -1 && m_lineColor == -1) return;
  canvas.SaveState();
  canvas.SetBrush(m_fillColor);
  canvas.SetPen(m_lineStyle, LineWidthTwips(m_lineWidth), m_lineColor, GetPenFlags());
  canvas.BeginPath();
  CreatePath(canvas);
  canvas.EndPath();
  // Starts as zeros because the base GetRect leaves its argument untouched.
  RECT r{0, 0, 0, 0};
  GetRect(r, 1);
  // The field holds percent of transparency while the canvas takes opacity: 30 becomes 0.7.
  canvas.FillStrokePath(1.0f - static_cast<float>(m_fillTransparency) / 100.0f, &r);
  canvas.RestoreState();
}

void CPWObject::Move(int, int, bool) {}
void CPWObject::GetRect(RECT&, int) const {}
void CPWObject::SetRect(const RECT&, bool) {}

void CPWObject::SetSelect(bool select, bool repaint) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  // Without an active document even the flag stays as it was.
  if (!doc) return;
  m_bSelect = select;
  SelectionChanged();
  // Deselecting the focused object also ends its editing.
  if (!select && doc->FocusedObject() == this) doc->SetEditingObject(nullptr);
  if (repaint) Invalidate();
}

int CPWObject::HitTest(POINT) { return PWHIT_NONE; }

void CPWObject::SetRotation(int32_t angle, SIZE) { m_rotation = angle; }

bool CPWObject::IsPropertySupported(int, bool) const { return false; }

// Tests the ids from the start of bound's hundred up to, but not including, bound: 305 asks for
// 300 to 304, while 300 asks for none and yields false.
bool CPWObject::IsPropertyGroupSupported(int bound, bool toolMode) const {
  for (int id = (bound / 100) * 100; id < bound; ++id)
    if (IsPropertySupported(id, toolMode)) return true;
  return false;
}

bool CPWObject::HitTestOutline(POINT, POINT&, int32_t&, int32_t&) const { return false; }
void CPWObject::GetEdge(int, POINT&, POINT&) const {}
int CPWObject::HitTestHandle(POINT, const RECT&) const { return -1; }

void CPWObject::InvalidateHandle(POINT pagePoint) {
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  RECT r;
  GetTrackerHandleRect(pagePoint, r);
  doc->InvalidatePageRect(r, 2);
}

icu::UnicodeString CPWObject::GetDefaultName() const {
  icu::UnicodeString name = GetNamePrefix();
  // Asked for several times a box while a project loads and recalculates.
  char digits[16];
  // A 32-bit number needs at most 11 characters with its sign, so the buffer cannot run out. No
  // terminator is written; end marks the length.
  const char* end = std::to_chars(digits, digits + sizeof digits, m_id).ptr;
  char16_t units[16];
  int32_t n = 0;
  for (const char* c = digits; c != end; ++c) units[n++] = char16_t(*c);
  return name.append(units, 0, n);
}

icu::UnicodeString CPWObject::GetTypeDisplayName() const {
  for (const TypeDisplay& d : kDisplayNames)
    if (d.type == m_type) return QXMFCCommon::qxm_LoadString(d.stringId);
  return icu::UnicodeString();
}

void CPWObject::StampCreator() {
  m_creator = GetSettingsUserName();
  m_createTime = nowSeconds();
}

// Presets in twips: 0.25, 0.75, 1.5, 2.25 and 3.75 points. Index 5 gives 0 here, so callers must
// handle the custom width first.
double GetPresetLineWidth(int index) {
  static const double kWidths[] = {5, 15, 30, 45, 75};
  return index >= 0 && index < 5 ? kWidths[index] : 0.0;
}

CUXValue DefaultCustomLineWidth() { return CUXValue(0.25f, QXCommonNS::QXUnitPt); }

// The upper limit is 14400 points, or 288000 twips. NaN fails both comparisons and so counts as
// unusable.
bool IsUsableLineWidth(double twips) { return twips >= 0.0 && twips <= 14400.0 * 20.0; }

double UsableLineWidthTwips(const CUXValue& width) {
  const double twips = width.GetValue().getRealValue(QXCommonNS::QXUnitTwip);
  return IsUsableLineWidth(twips) ? twips : DefaultCustomLineWidth().GetValue().getRealValue(QXCommonNS::QXUnitTwip);
}

float GetLineWidthPixels(int index, const CPWObject& object) {
  double w = index == 5 ? UsableLineWidthTwips(object.GetCustomLineWidth()) : GetPresetLineWidth(index);
  // At 96 DPI, 30 twips make 30 * 96 / 1440 = 2 pixels.
  return static_cast<float>(w * GetObjectContext().screenDpiX / 1440.0);
}

// Works in pixels and returns twips. With index 2 at 96 DPI, factor 3, addend 4 and scale 1, the
// line is 2 pixels wide and the result is (2 * 3 + 4) * 15 = 150. The thinnest preset takes only a
// third of the factor.
float GetLineEndSize(const CPWObject& object, int index, float scale, float factor, float addend) {
  float p = GetLineWidthPixels(index, object);
  if (index == 0) factor /= 3.0f;
  double dpi = GetObjectContext().screenDpiX;
  return static_cast<float>((p * factor + addend) * 1440.0 / dpi * scale);
}

// The handle keeps its size on screen at any zoom, since its seven pixels are converted to page
// units. With 15 units to a pixel, half is 52 and the sides are 105 - 15 = 90 units.
void GetTrackerHandleRect(POINT point, RECT& rect) {
  LONG seven = DeviceToLogicalSize(SIZE{7, 7}).cx;
  LONG one = DeviceToLogicalSize(SIZE{1, 1}).cx;
  LONG half = static_cast<LONG>(0.5 * seven);
  rect.left = point.x - half;
  rect.top = point.y - half;
  rect.right = rect.left + seven - one;
  rect.bottom = rect.top + seven - one;
}

// A locked object reports the lock in place of whatever part was hit.
int GetHitCode(const CPWObject& object, int code) {
  if (!ActiveObjectDocument()) return PWHIT_NONE;
  if (object.IsLocked()) return PWHIT_LOCKED;
  return code;
}

// Takes the points in page units but p and width in device pixels; nearest is written in page
// units, and only on a hit. An open line has count segments and so needs count + 1 points, a
// closed one just count.
int HitTestSegments(const CPWObject& object, POINT p, const POINT* points, int count, int width, bool closed,
                    POINT& nearest) {
  for (int i = 0; i < count; ++i) {
    POINT a = points[i];
    POINT b = (closed && i == count - 1) ? points[0] : points[i + 1];
    if (a.x == b.x && a.y == b.y) return PWHIT_NONE;
    a = LogicalToDevicePoint(a);
    b = LogicalToDevicePoint(b);
    OffsetLineEnds(1.0, a, b);
    int h = width / 2 + 1;
    // The second copy runs backwards, so the same shift moves it to the other side, and the four
    // corners follow one another round the band. A width of 4 gives 3 pixels on each side.
    POINT s1 = a, e1 = b, s2 = b, e2 = a;
    QXMFCCommon::qxm_ParallelTranslationLine(s1, e1, static_cast<float>(h));
    QXMFCCommon::qxm_ParallelTranslationLine(s2, e2, static_cast<float>(h));
    const POINT band[4] = {s1, e1, s2, e2};
    if (pointInPolygon(band, 4, p)) {
      CPWVector2D n = NearestPointOnSegment(CPWVector2D(a.x, a.y), CPWVector2D(b.x, b.y), CPWVector2D(p.x, p.y));
      nearest = DeviceToLogicalPoint(POINT{static_cast<LONG>(n.x), static_cast<LONG>(n.y)});
      return GetHitCode(object, PWHIT_BODY);
    }
  }
  return PWHIT_NONE;
}

// Saves the context, then resets its mapping so that coordinates are device pixels. Under XOR,
// drawing the same figure a second time removes it.
XorFeedbackDC::XorFeedbackDC(HDC dc, int penStyle, COLORREF colour)
    : m_dc(dc), m_saved(SaveDC(dc)), m_pen(CreatePen(penStyle, 1, colour)) {
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
  SetROP2(dc, R2_XORPEN);
  const LOGBRUSH none{BS_NULL, 0, 0};
  m_brush = CreateBrushIndirect(&none);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_pen));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(m_brush));
}

XorFeedbackDC::~XorFeedbackDC() {
  // Restoring comes first because it takes the pen and brush out of the context; GDI objects must
  // not be deleted while selected.
  RestoreDC(m_dc, m_saved);
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_pen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(m_brush));
}

void DrawGuideLines(POINT p, HDC dc) {
  const ObjectContext& app = GetObjectContext();
  if (!app.activeView || !dc) return;
  const RECT& client = app.activeView->clientRect;
  XorFeedbackDC xor_(dc, PS_SOLID, 0x0000FF);
  // Four separate lines from p to the edges of the client area, with p in device pixels.
  const POINT ends[4] = {{p.x, 0}, {0, p.y}, {p.x, client.bottom}, {client.right, p.y}};
  for (const POINT& e : ends) {
    const POINT line[2] = {p, e};
    ::Polyline(dc, line, 2);
  }
}
