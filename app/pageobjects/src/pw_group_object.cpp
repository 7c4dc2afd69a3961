/*
 * Makes a set of page objects act as one object with a common frame. The group owns its members,
 * which are copies made through the active document or objects built while loading XML. Attribute
 * getters merge the members' answers into one value or a "mixed" value, and setters pass the new
 * value on to the members. SetRect scales the members from the old frame to the new one, so m_rect
 * has to fit the members beforehand; CalcBounds sets it after members are added. The functions at
 * the end tell which property ids a whole list of objects supports.
 */
#include "pageobjects/pw_group_object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "corelib/qxxml.h"
#include "pageobjects/object_context.h"
#include "pageobjects/pw_geometry.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/object_document.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_object_factory.h"
#include "pageobjects/pw_table_object.h"
#include "foundation/pw_xml_util.h"
#include "foundation/cux_archive.h"
#include "uicommon/qxm_resource.h"
#include "object_helpers.h"

using QXCommonNS::QXElement;
using QXCommonNS::QXName;

namespace {

// A new group needs just its id and frame, so the other factory arguments are dropped. It starts
// without members; loading or SetMembers fills it later.
CPWObject* createGroup(bool, const RECT& frame, int32_t, int32_t id, int32_t, const std::vector<POINT>&, int32_t) {
  return new CPWGroupObject(id, frame);
}

// The shared answer of the members a filter picks; mixed when none or they differ.
template <class T, class Pick, class Get>
T shared(const std::vector<CPWObject*>& members, Pick pick, Get get, T mixed) {
  // The flag is needed because a member, such as a nested group, may itself answer with the mixed
  // value. If value == mixed stood for "nothing seen yet", answers of -1 and then 2 would give 2;
  // with the flag they differ and give -1.
  bool first = true;
  T value = mixed;
  for (CPWObject* m : members) {
    if (!m || !pick(m)) continue;
    T v = get(m);
    if (first) {
      value = v;
      first = false;
    } else if (!(v == value)) {
      return mixed;
    }
  }
  return first ? mixed : value;
}

bool all(CPWObject*) { return true; }
bool isLine(CPWObject* m) { return m->GetType() == PWOBJ_LINE; }

// The rectangle of a line can run right to left or upwards, so its edges are sorted: left 50 and
// right 10 become 10 and 50. CalcBounds and SetRect rely on left and top being the smaller edges.
RECT memberRect(const CPWObject& m) {
  RECT r{0, 0, 0, 0};
  if (m.GetType() == PWOBJ_LINE) {
    m.GetRect(r, 0);
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
  } else {
    m.GetRect(r, 1);
  }
  return r;
}

}  // namespace

void CPWGroupObject::RegisterClass() { RegisterPWObjectClass(PWOBJ_GROUP, createGroup); }

CPWGroupObject::CPWGroupObject(int32_t id, const RECT& frame) : CPWRectObject(true, id, frame, PWOBJ_GROUP, 0) {}

CPWGroupObject::~CPWGroupObject() { DeleteMembers(); }

CPWObject* CPWGroupObject::CreateObject() { return new CPWGroupObject(); }

// Members are copied when the other object is a group as well. The test for self comes before
// DeleteMembers, which would otherwise empty the source before it is read. Without an active
// document the old members are still deleted and no new ones are made.
CPWObject& CPWGroupObject::Copy(const CPWObject& other) {
  CPWRectObject::Copy(other);
  if (auto* g = dynamic_cast<const CPWGroupObject*>(&other)) {
    if (g == this) return *this;
    DeleteMembers();
    CopyMembers(*this, g->m_members, m_members, true);
  }
  return *this;
}

// The members do not go through the archive here; SaveToXml and LoadFromXml are the pair that
// carries them.
void CPWGroupObject::Serialize(CUXArchive& ar) {
  CPWRectObject::Serialize(ar);
  SerializeEmptyRecord(ar);
}

// Generates a getter and a setter for one attribute. The setter also runs the CPWObject setter on
// the group itself, but the getter asks the members alone, so a group without members reports
// Mixed whatever was set before.
#define PW_FORWARD(Type, Get, Set, Mixed)                                                            \
  Type CPWGroupObject::Get() const {                                                                 \
    return shared<Type>(m_members, all, [](CPWObject* m) { return m->Get(); }, Mixed);               \
  }                                                                                                  \
  void CPWGroupObject::Set(Type v) {                                                                 \
    CPWObject::Set(v);                                                                               \
    for (CPWObject* m : m_members)                                                                   \
      if (m) m->Set(v);                                                                              \
  }

// Colours report -2 when the members disagree and the other attributes report -1, so a caller has
// to test for the value that belongs to the attribute.
PW_FORWARD(int32_t, GetLineColor, SetLineColor, -2)
PW_FORWARD(int32_t, GetLineWidth, SetLineWidth, -1)
PW_FORWARD(int32_t, GetLineStyle, SetLineStyle, -1)
PW_FORWARD(int32_t, GetFillColor, SetFillColor, -2)
PW_FORWARD(int32_t, GetFillTransparency, SetFillTransparency, -1)
#undef PW_FORWARD

int32_t CPWGroupObject::GetOutputPageType() const {
  return shared<int32_t>(m_members, all, [](CPWObject* m) { return m->GetOutputPageType(); }, -1);
}

icu::UnicodeString CPWGroupObject::GetOutputPageArea() const {
  return shared<icu::UnicodeString>(m_members, all, [](CPWObject* m) { return m->GetOutputPageArea(); },
                                    icu::UnicodeString(u"none"));
}

// Written out instead of using shared(), because the widths are compared through GetValue() and
// the mixed answer is built at run time: -1 in the unit of the group's own m_customLineWidth.
CUXValue CPWGroupObject::GetCustomLineWidth() const {
  const int32_t unit = m_customLineWidth.GetValue().getUnitType();
  const CUXValue mixed(QXCommonNS::QXValue(-1.0, unit));
  bool first = true;
  CUXValue value = mixed;
  for (CPWObject* m : m_members) {
    if (!m) continue;
    const CUXValue v = m->GetCustomLineWidth();
    if (first) {
      value = v;
      first = false;
    } else if (!(v.GetValue() == value.GetValue())) {
      return mixed;
    }
  }
  return first ? mixed : value;
}

void CPWGroupObject::SetCustomLineWidth(const CUXValue& v) {
  CPWObject::SetCustomLineWidth(v);
  for (CPWObject* m : m_members)
    if (m) m->SetCustomLineWidth(v);
}

// The type test is what makes the static_cast valid, so the getter and the setter must list the
// same types, and these types must derive from CPWRectObject. A nested group is not picked, so
// rectangles inside it neither count here nor change in the setter.
int32_t CPWGroupObject::GetDiagonalLineType() const {
  auto pick = [](CPWObject* m) {
    return m->GetType() == PWOBJ_RECT || m->GetType() == PWOBJ_ELLIPSE || m->GetType() == PWOBJ_POLYLINE;
  };
  return shared<int32_t>(
      m_members, pick, [](CPWObject* m) { return static_cast<CPWRectObject*>(m)->GetDiagonalLineType(); }, -1);
}

void CPWGroupObject::SetDiagonalLineType(int32_t t) {
  for (CPWObject* m : m_members)
    if (m && (m->GetType() == PWOBJ_RECT || m->GetType() == PWOBJ_ELLIPSE || m->GetType() == PWOBJ_POLYLINE))
      static_cast<CPWRectObject*>(m)->SetDiagonalLineType(t);
}

// Line attributes look at direct members of type PWOBJ_LINE and give -1 when there are none or
// they differ. The setters below use the same test and leave other members alone.
int32_t CPWGroupObject::GetLineCount() const {
  return shared<int32_t>(m_members, isLine, [](CPWObject* m) { return static_cast<CPWLineObject*>(m)->GetLineCount(); },
                         -1);
}
void CPWGroupObject::SetLineCount(int32_t n) {
  for (CPWObject* m : m_members)
    if (m && isLine(m)) static_cast<CPWLineObject*>(m)->SetLineCount(n);
}
// Start of the line; GetArrowTypeEnd and SetArrowTypeEnd handle the other end.
int32_t CPWGroupObject::GetArrowType() const {
  return shared<int32_t>(
      m_members, isLine, [](CPWObject* m) { return static_cast<CPWLineObject*>(m)->GetStartArrowType(); }, -1);
}
void CPWGroupObject::SetArrowType(int32_t t) {
  for (CPWObject* m : m_members)
    if (m && isLine(m)) static_cast<CPWLineObject*>(m)->SetStartArrowType(t);
}
int32_t CPWGroupObject::GetArrowTypeEnd() const {
  return shared<int32_t>(
      m_members, isLine, [](CPWObject* m) { return static_cast<CPWLineObject*>(m)->GetEndArrowType(); }, -1);
}
void CPWGroupObject::SetArrowTypeEnd(int32_t t) {
  for (CPWObject* m : m_members)
    if (m && isLine(m)) static_cast<CPWLineObject*>(m)->SetEndArrowType(t);
}
// The filter proves by dynamic_cast that the member is a curve, which lets the getter use a plain
// static_cast afterwards.
int32_t CPWGroupObject::GetBothEndState() const {
  return shared<int32_t>(
      m_members, [](CPWObject* m) { return m->HasPointList() && dynamic_cast<CPWCurveObject*>(m) != nullptr; },
      [](CPWObject* m) { return static_cast<CPWCurveObject*>(m)->GetClosed(); }, -1);
}

void CPWGroupObject::CopyMembers(const CPWGroupObject& group, const std::vector<CPWObject*>& source,
                                 std::vector<CPWObject*>& dest, bool asMembers) {
  // Copies are appended to dest, which is not cleared first, and the source objects stay
  // untouched. Whoever owns dest has to delete the copies.
  CPWObjectDocument* doc = ActiveObjectDocument();
  if (!doc) return;
  for (CPWObject* s : source) {
    // Objects that support property 500 or 600 outside tool mode are left out, so dest can gain
    // fewer objects than source holds.
    if (!s || s->IsPropertySupported(500, false) || s->IsPropertySupported(600, false)) continue;
    CPWObject* copy = doc->NewPWObject(*s, s->GetId());
    if (!copy) continue;
    // With asMembers the copy is tied to this group's id; without it the copy is marked as free,
    // with group id 0.
    copy->SetBelongToGroup(asMembers, asMembers ? group.GetId() : 0);
    dest.push_back(copy);
  }
}

void CPWGroupObject::CalcBounds() {
  // The first member sets the union instead of being merged into the zero rectangle, which would
  // drag the frame to the origin: a single member spanning 100 to 200 would give 0 to 200. With no
  // members the frame is empty at 0,0.
  bool first = true;
  RECT u{0, 0, 0, 0};
  for (CPWObject* m : m_members) {
    if (!m) continue;
    const RECT r = memberRect(*m);
    if (first) {
      u = r;
      first = false;
    } else {
      u.left = std::min(u.left, r.left), u.top = std::min(u.top, r.top);
      u.right = std::max(u.right, r.right), u.bottom = std::max(u.bottom, r.bottom);
    }
  }
  // Written directly, since SetRect would scale the members to the new frame although they already
  // have their right places.
  m_rect = u;
}

// Adds copies to the members already present; a caller that wants to replace them calls
// DeleteMembers first. The bounds are taken after the copying because they come from m_members.
void CPWGroupObject::SetMembers(const std::vector<CPWObject*>& source) {
  CopyMembers(*this, source, m_members, true);
  CalcBounds();
  StateChanged();
}

// The list is cleared before StateChanged, so nothing that call sets off can meet a pointer to a
// deleted member.
void CPWGroupObject::DeleteMembers() {
  for (CPWObject* m : m_members) delete m;
  m_members.clear();
  StateChanged();
}

// Looks at direct members and does not descend into nested groups. Gives null when the id is not
// found.
CPWObject* CPWGroupObject::FindMemberById(int32_t id) const {
  for (CPWObject* m : m_members)
    if (m && m->GetId() == id) return m;
  return nullptr;
}

void CPWGroupObject::SetRect(const RECT& rect, bool repaint) {
  // The old place is marked for repainting before anything moves, while the members still have
  // their old rectangles. A locked group then stops without moving.
  if (repaint) Invalidate();
  if (m_bLock) return;
  RECT o = m_rect, n = rect;
  if (o.left > o.right) std::swap(o.left, o.right);
  if (o.top > o.bottom) std::swap(o.top, o.bottom);
  if (n.left > n.right) std::swap(n.left, n.right);
  if (n.top > n.bottom) std::swap(n.top, n.bottom);
  // Widths are taken in 64 bits, because the difference of two 32-bit coordinates can overflow:
  // from -2000000000 to 2000000000 is 4000000000.
  const int64_t ow = int64_t(o.right) - o.left, oh = int64_t(o.bottom) - o.top;
  const int64_t nw = int64_t(n.right) - n.left, nh = int64_t(n.bottom) - n.top;
  const bool sameSize = nw == ow && nh == oh;
  // A frame of no width or height has no scale to map by: the members keep
  // their geometry (and the frame too) unless it is a pure move.
  if (!sameSize && (o.right == o.left || o.bottom == o.top)) return;
  // A pure move uses exactly 1.0, which also avoids 0/0 for a frame without width or height.
  const double sx = sameSize ? 1.0 : static_cast<double>(nw) / static_cast<double>(ow);
  const double sy = sameSize ? 1.0 : static_cast<double>(nh) / static_cast<double>(oh);
  // An edge of the new frame moved by a member's scaled offset from the old one.
  auto map = [](LONG to, LONG edge, LONG from, double scale) {
    // With an old left of 100, a new left of 300 and a scale of 2, a member edge at 150 is 50
    // away, so the step is 100 and the edge lands at 400. The distance carries no sign, which
    // relies on members lying inside the old frame. Fractions are cut off.
    const LONG step = pwobj::clampedTr(std::trunc(std::fabs(double(edge) - from) * scale));
    return pwobj::offsetOf(to, step);
  };
  for (CPWObject* m : m_members) {
    if (!m) continue;
    const RECT r = memberRect(*m);
    const RECT mapped{map(n.left, r.left, o.left, sx), map(n.top, r.top, o.top, sy), map(n.left, r.right, o.left, sx),
                      map(n.top, r.bottom, o.top, sy)};
    // When the size changes, a curve's points are worked out for the new rectangle before SetRect
    // hands it that rectangle. A pure move needs no new points and goes through SetRect alone.
    if (!sameSize && m->HasPointList()) {
      if (auto* c = dynamic_cast<CPWCurveObject*>(m)) {
        std::vector<POINT> pts;
        c->GetMappedPoints(mapped, pts);
        c->SetPoints(pts, repaint);
      }
    }
    m->SetRect(mapped, repaint);
  }
  // The group's own frame changes last and takes the rectangle as the caller gave it, not the
  // sorted copy.
  CPWRectObject::SetRect(rect, repaint);
}

// The group paints nothing of its own. Members are drawn in list order, so later ones cover
// earlier ones.
void CPWGroupObject::Draw(CPWCanvas& canvas) {
  if (!m_bDraw) return;
  for (CPWObject* m : m_members)
    if (m) m->Draw(canvas);
}

void CPWGroupObject::DrawTracker(HDC dc) {
  if (!ActiveObjectDocument() || !dc) return;
  // The saved state is restored before the brush and pen are deleted, because GDI objects must not
  // be deleted while they are selected into a device context.
  SaveDC(dc);
  // Colours are in GDI order, blue in the high byte: a locked group gets grey handles, an unlocked
  // one white handles with a dark blue border.
  HBRUSH brush = CreateSolidBrush(m_bLock ? 0x808080 : 0xFFFFFF);
  HPEN pen = CreatePen(PS_SOLID, 1, m_bLock ? 0x999999 : 0xA00000);
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  const RECT& f = m_rect;
  // The width is halved in floating point so that it cannot overflow. For edges 100 and 201 the
  // half is 50.5, cut to 50, and the middle is 150.
  const LONG cx = f.left + static_cast<LONG>((double(f.right) - f.left) * 0.5);
  const LONG cy = f.top + static_cast<LONG>((double(f.bottom) - f.top) * 0.5);
  // Eight handles: the four corners, then the middles of the top, bottom, left and right edges.
  for (POINT p : {POINT{f.left, f.top}, POINT{f.right, f.top}, POINT{f.left, f.bottom}, POINT{f.right, f.bottom},
                  POINT{cx, f.top}, POINT{cx, f.bottom}, POINT{f.left, cy}, POINT{f.right, cy}}) {
    RECT r;
    GetTrackerHandleRect(p, r);
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  RestoreDC(dc, -1);
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
}

int CPWGroupObject::HitTest(POINT p) {
  // The frame is asked first, so its handles win over a member beneath them. If it is missed, a
  // hit on a member counts as the body of the group, so the group can be picked by what it
  // contains.
  int code = HitTestFrame(m_rect, *this, p, m_lineWidth, m_fillColor);
  if (code == PWHIT_NONE) {
    for (CPWObject* m : m_members) {
      if (m && m->HitTest(p) != PWHIT_NONE) {
        code = PWHIT_BODY;
        break;
      }
    }
  }
  if (code == PWHIT_NONE) return PWHIT_NONE;
  return GetHitCode(*this, code);
}

// Unlike HitTest, the frame does not count here; the point has to hit a member that can be
// connected to.
int CPWGroupObject::HitTestConnectable(POINT p) {
  for (CPWObject* m : m_members)
    if (m && m->IsConnectable() && m->HitTest(p) != PWHIT_NONE) return GetHitCode(*this, PWHIT_BODY);
  return PWHIT_NONE;
}

void CPWGroupObject::Invalidate() {
  for (CPWObject* m : m_members)
    if (m) m->Invalidate();
  CPWRectObject::Invalidate();
}

bool CPWGroupObject::IsConnectable() const {
  for (CPWObject* m : m_members)
    if (m && m->IsConnectable()) return true;
  return false;
}

bool CPWGroupObject::IsPropertySupported(int id, bool toolMode) const {
  // Outside tool mode these ids have fixed answers whatever the members say: 300 is refused even
  // if they support it, and 101 is accepted even for an empty group. Other ids need the support of
  // every member.
  if (!toolMode) {
    for (int no : {100, 300, 301, 702, 703, 704})
      if (id == no) return false;
    for (int yes : {101, 102, 105, 106, 108, 700, 701})
      if (id == yes) return true;
  }
  return PWObjectsSupportProperty(toolMode, m_members, id);
}

bool CPWGroupObject::HitTestOutline(POINT point, POINT& nearest, int32_t& id, int32_t& edge) const {
  double best = std::numeric_limits<double>::max();
  bool found = false;
  for (CPWObject* m : m_members) {
    POINT n{0, 0};
    int32_t i = -1, e = 0;
    if (!m || !m->HitTestOutline(point, n, i, e)) continue;
    const double d = std::hypot(static_cast<double>(n.x - point.x), static_cast<double>(n.y - point.y));
    // The strict comparison keeps the earlier member when two outlines are equally near. The
    // output arguments are written just when a member is hit, so they keep the caller's values if
    // the result is false.
    if (d < best) {
      best = d;
      nearest = n, id = i, edge = e;
      found = true;
    }
  }
  return found;
}

// The id says which member the edge number belongs to. If no direct member has it, both points
// stay as they were.
void CPWGroupObject::GetEdge(int edge, POINT& first, POINT& second, int32_t id) const {
  if (CPWObject* m = FindMemberById(id)) m->GetEdge(edge, first, second);
}

bool CPWGroupObject::SaveToXml(QXCommonNS::QXXmlSerializer* s) {
  if (!CPWRectObject::SaveToXml(s)) return false;
  const QXName prefix(GetObjectContext().GetXmlPrefix());
  const QXName object("object");
  for (CPWObject* m : m_members) {
    if (!m) continue;
    // The element is opened before the member is saved, so that what the member writes lands
    // inside its own "object" element. The result of the group depends on the base part alone.
    s->startTag(QXName(), prefix, object);
    m->SaveToXml(s);
    s->endTag(QXName(), object);
  }
  return true;
}

bool CPWGroupObject::LoadFromXml(int32_t version, QXElement* e, CPWObjectDocument* doc) {
  if (!CPWRectObject::LoadFromXml(version, e, doc)) return false;
  // Loading replaces the members instead of adding to them.
  DeleteMembers();
  // The document makes the member objects. Without a given or an active one the group still loads
  // its frame and reports success, with no members.
  CPWObjectDocument* owner = doc ? doc : ActiveObjectDocument();
  if (!owner) return true;
  for (auto child = QXMFCCommon::qxm_GetNextElement(e->getFirstChild()); child;
       child = QXMFCCommon::qxm_GetNextElement(child->getNextSibling())) {
    if (child->getLocalName().toString() != icu::UnicodeString(u"object")) continue;
    // A child without a type, or with a type name that is not known, is skipped and the remaining
    // children still load.
    if (pwxml::IsAbsent(pwxml::Attr(child.get(), "type"))) continue;
    const int32_t type = CPWObject::GetTypeFromName(child.get());
    if (type == 0) continue;
    // Created with an empty rectangle as a blank that its own LoadFromXml fills in. A nested group
    // comes back through this method and loads its members in the same way.
    CPWObject* o = owner->NewPWObject2(0, type, RECT{0, 0, 0, 0}, {}, 1, -1);
    if (!o) continue;
    if (o->LoadFromXml(version, child.get(), doc))
      m_members.push_back(o);
    else
      delete o;
  }
  return true;
}

bool PWObjectsSupportProperty(bool toolMode, const std::vector<CPWObject*>& objects, int id) {
  // An empty list supports nothing, although the loop below would find no objection. A null entry
  // also makes the answer false.
  if (objects.empty()) return false;
  for (CPWObject* o : objects)
    if (!o || !o->IsPropertySupported(id, toolMode)) return false;
  return true;
}

// Tests the ids from the start of the hundred up to, but not including, limit: 108 covers 100 to
// 107. A multiple of 100 gives an empty range and therefore false.
bool PWObjectsSupportCategory(bool toolMode, const std::vector<CPWObject*>& objects, int limit) {
  for (int id = (limit / 100) * 100; id < limit; ++id)
    if (PWObjectsSupportProperty(toolMode, objects, id)) return true;
  return false;
}

// Picks the objects that need asking, so that a large selection is not asked in full for each id.
// One object stands for its class, except that groups and tables answer by their content and are
// all kept: five lines and two groups leave three objects. The pointers are borrowed, so the
// objects must outlive this one.
PWPropertySupport::PWPropertySupport(bool toolMode, const std::vector<CPWObject*>& objects)
    : m_toolMode(toolMode), m_none(objects.empty()) {
  struct Class {
    const std::type_info* type;
    bool byState;
  };
  std::vector<Class> classes;
  for (const CPWObject* o : objects) {
    if (!o) {
      // One null entry rules out support for the whole list, as in PWObjectsSupportProperty.
      m_none = true;
      m_asked.clear();
      return;
    }
    // Compared by address. Should one class show up under two addresses, an object is merely asked
    // once more and the answer stays the same.
    const std::type_info* type = &typeid(*o);
    auto known = std::find_if(classes.begin(), classes.end(), [type](const Class& c) { return c.type == type; });
    if (known == classes.end()) {
      const bool byState =
          dynamic_cast<const CPWGroupObject*>(o) != nullptr || dynamic_cast<const CPWTableObject*>(o) != nullptr;
      classes.push_back({type, byState});
      m_asked.push_back(o);
    } else if (known->byState) {
      m_asked.push_back(o);
    }
  }
}

bool PWPropertySupport::Supported(int id) const {
  if (m_none) return false;
  for (const CPWObject* o : m_asked)
    if (!o->IsPropertySupported(id, m_toolMode)) return false;
  return true;
}

// Covers the same range of ids as PWObjectsSupportCategory, but asks the reduced list.
bool PWPropertySupport::Category(int limit) const {
  for (int id = (limit / 100) * 100; id < limit; ++id)
    if (Supported(id)) return true;
  return false;
}
