// The values of the property pane's items from the reference object of the
// list, the mixed marks where the others disagree, and the read-only rules.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <typeinfo>

#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_inktool_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"
#include "proplist_internal.h"

namespace fpprop {
namespace detail {

// Reads properties from page objects and puts them into the pane's items. The cast helpers sort
// objects by kind, and the readers on top of them give one number for a single object or for a
// whole group, with -1 for no common value. propDifferingRows compares the listed objects row by
// row in one pass. FillValues then takes the first object as the reference, writes its values,
// marks the rows that differ as mixed and sets what is read-only. The lock rule comes last because
// it overrides the earlier read-only settings.
CPWLineObject* AsLine(CPWObject* o) { return o && o->GetType() == PWOBJ_LINE ? dynamic_cast<CPWLineObject*>(o) : nullptr; }
CPWCurveObject* AsPolyLike(CPWObject* o) {
  if (!o) return nullptr;
  const int32_t t = o->GetType();
  return t == PWOBJ_CURVE || t == PWOBJ_POLYLINE || t == PWOBJ_CONNECTOR ? dynamic_cast<CPWCurveObject*>(o) : nullptr;
}
// Tests the class and not the type number, so objects of derived classes count as text too. A null
// pointer gives null, as dynamic_cast does by itself.
CPWTextObject* AsText(CPWObject* o) { return dynamic_cast<CPWTextObject*>(o); }
CPWCheckObject* AsCheck(CPWObject* o) {
  return o && o->GetType() == PWOBJ_CHECK ? dynamic_cast<CPWCheckObject*>(o) : nullptr;
}
CPWImageObject* AsSized(CPWObject* o) { return dynamic_cast<CPWImageObject*>(o); }
CPWGroupObject* AsGroup(CPWObject* o) { return o && o->IsGroup() ? dynamic_cast<CPWGroupObject*>(o) : nullptr; }
CPWTableObject* AsTable(CPWObject* o) {
  return o && o->GetType() == PWOBJ_TABLE ? dynamic_cast<CPWTableObject*>(o) : nullptr;
}
CPWInkToolObject* AsInk(CPWObject* o) { return dynamic_cast<CPWInkToolObject*>(o); }

namespace {

// The members' common value of those that have one: -1 when they differ or
// none has it.
template <class Has, class Get>
int32_t propCommon(CPWObject* group, Has has, Get get) {
  const std::vector<CPWObject*>* members = group->GetMemberObjects();
  if (!members) return -1;
  // Needed because value starts at -1: without it the first member would be compared with that -1
  // and taken for a difference. Members with 1, 1, 0 give -1 at the third; a group without a
  // fitting member also ends at -1.
  bool any = false;
  int32_t value = -1;
  for (CPWObject* m : *members) {
    if (!m || !has(m)) continue;
    const int32_t v = get(m);
    if (any && v != value) return -1;
    value = v;
    any = true;
  }
  return any ? value : -1;
}

}  // namespace

int32_t ClosedArea(CPWObject* o) {
  // The stored state is reduced to 1 or 0, so a value other than 1 counts as open. A group without
  // poly-lines gives -1, which the pane shows as mixed, while an object of another kind gives 0.
  if (o && o->GetType() == PWOBJ_POLYLINE) return static_cast<CPWCurveObject*>(AsPolyLike(o))->GetClosed() == 1;
  if (CPWGroupObject* g = AsGroup(o))
    return propCommon(g, [](CPWObject* m) { return m->GetType() == PWOBJ_POLYLINE; },
                      [](CPWObject* m) { return static_cast<int32_t>(AsPolyLike(m)->GetClosed() == 1); });
  return 0;
}

int32_t LineCount(CPWObject* o) {
  if (CPWLineObject* l = AsLine(o)) return l->GetLineCount();
  // A group answers for its members through its own getter here, unlike the closed flag or the
  // check marks, which are gathered with propCommon. The -1 for other kinds makes FillValues mark
  // the item as mixed.
  if (CPWGroupObject* g = AsGroup(o)) return g->GetLineCount();
  return -1;
}

int32_t StartArrow(CPWObject* o) {
  if (CPWLineObject* l = AsLine(o)) return l->GetStartArrowType();
  if (CPWCurveObject* c = AsPolyLike(o)) return c->GetStartArrowType();
  if (CPWGroupObject* g = AsGroup(o)) return g->GetArrowType();
  return -1;
}

int32_t EndArrow(CPWObject* o) {
  if (CPWLineObject* l = AsLine(o)) return l->GetEndArrowType();
  if (CPWCurveObject* c = AsPolyLike(o)) return c->GetEndArrowType();
  if (CPWGroupObject* g = AsGroup(o)) return g->GetArrowTypeEnd();
  return -1;
}

int32_t CheckKind(CPWObject* o) {
  if (CPWCheckObject* c = AsCheck(o)) return c->GetCheckMarkType();
  if (CPWGroupObject* g = AsGroup(o))
    return propCommon(g, [](CPWObject* m) { return AsCheck(m) != nullptr; },
                      [](CPWObject* m) { return AsCheck(m)->GetCheckMarkType(); });
  return -1;
}

int32_t Stretch(CPWObject* o) {
  // The list order is the reverse of the flag, matching the edit, where SetStretch gets true for
  // 0. A change on one side alone would make the pane show the opposite of what was chosen.
  if (CPWCheckObject* c = AsCheck(o)) return c->IsStretch() ? 0 : 1;
  if (CPWGroupObject* g = AsGroup(o))
    return propCommon(g, [](CPWObject* m) { return AsCheck(m) != nullptr; },
                      [](CPWObject* m) { return AsCheck(m)->IsStretch() ? 0 : 1; });
  return -1;
}

namespace {
int32_t propTextFlag(CPWTextObject* t, TextFlag flag) {
  switch (flag) {
    case TextFlag::kVertical:
      return t->IsVerticalText();
    case TextFlag::kReverse:
      return t->IsReversalText();
    default:
      return t->IsAutoFontSize();
  }
}
}  // namespace

int32_t TextFlagOf(CPWObject* o, TextFlag flag) {
  // Text objects are tried first, then groups. A group without text members gives -1 and is shown
  // as mixed; an object that is neither gives 0, which reads as off.
  if (CPWTextObject* t = AsText(o)) return propTextFlag(t, flag);
  if (CPWGroupObject* g = AsGroup(o))
    return propCommon(g, [](CPWObject* m) { return AsText(m) != nullptr; },
                      [flag](CPWObject* m) { return propTextFlag(AsText(m), flag); });
  return 0;
}

void SetTextFlag(CPWObject* o, TextFlag flag, bool on) {
  // Shared by the single object and the group below. In a group the direct text members are set
  // one by one and other members are passed over; a group inside the group is not entered.
  auto set = [flag, on](CPWTextObject* t) {
    if (flag == TextFlag::kVertical) t->SetVerticalText(on);
    else if (flag == TextFlag::kReverse) t->SetReversalText(on);
    else t->SetAutoFontSize(on);
  };
  if (CPWTextObject* t = AsText(o)) return set(t);
  if (CPWGroupObject* g = AsGroup(o))
    if (const auto* members = g->GetMemberObjects())
      for (CPWObject* m : *members)
        if (CPWTextObject* t = AsText(m)) set(t);
}

double MarginInUnit(const QXCommonNS::QXValue& v, LengthUnit unit) {
  // The margin is brought to points whatever unit it was stored in, then to twips at 20 to the
  // point: 1 inch is 72 points, 1440 twips. A margin that has no finite length is shown as 0.
  const double points = QXCommonNS::QXLength(v).getPoints();
  if (!std::isfinite(points)) return 0;
  return TwipsToUnit(points * 20.0, unit);
}

QXCommonNS::QXValue MarginValue(double value, LengthUnit unit) {
  // The counterpart of MarginInUnit for edits: the number keeps its own unit instead of being
  // converted. A display unit other than millimetres or inches is taken as twips.
  switch (unit) {
    case LengthUnit::kMillimetre:
      return QXCommonNS::QXValue(value, QXCommonNS::QXUnitMm);
    case LengthUnit::kInch:
      return QXCommonNS::QXValue(value, QXCommonNS::QXUnitIn);
    default:
      return QXCommonNS::QXValue(value, QXCommonNS::QXUnitTwip);
  }
}

double RoundTo(double v, int decimals) {
  // 12.34 with one decimal becomes 123.4, plus 0.5 and floored 123, so 12.3. Halves go upwards for
  // negative numbers too: -2.5 with no decimals gives -2.
  const double k = std::pow(10.0, decimals);
  return std::floor(v * k + 0.5) / k;
}


}  // namespace detail

using namespace detail;

namespace {

// The value compared by ValuesDiffer, as a number or a text (the object's
// own where it has one to show).
struct PropCompared {
  // Stays false for an id that propComparedValue has no case for; such a row is not compared at
  // all, so it is not reported as differing.
  bool known = false;
  // A row of texts (the texts compared; a row of numbers compares its numbers alone).
  bool isText = false;
  // A double holds every 32-bit integer exactly, so counts, colours and flags can share this field
  // with lengths in points.
  double number = 0;
  icu::UnicodeString own;
  // Points at the object's own string to avoid a copy, so it is good only while that object lives
  // and its text is unchanged. When null, own is used, which is empty for an object without such a
  // text.
  const icu::UnicodeString* text = nullptr;
  const icu::UnicodeString& Text() const { return text ? *text : own; }
  bool operator!=(const PropCompared& o) const { return number != o.number || (isText && Text() != o.Text()); }
};

// An object with the casts its rows read, made once for all of its rows.
struct PropComparedObject {
  CPWObject* o;
  CPWTextObject* t;
  CPWInkToolObject* ink;
  CPWFieldBoxObject* field;
  CPWRectObject* rect;
};

// The casts of objects of a list: looked up once per class, as objects of
// one class take the same path from CPWObject to a text box or an ink tool.
class PropComparedCasts {
public:
  PropComparedObject Of(CPWObject* o) {
    // The object must not be null, since its dynamic class is read here. Two objects of one class
    // share an entry, so the dynamic casts run only for the first of them.
    const std::type_info* type = &typeid(*o);
    auto known = std::find_if(m_classes.begin(), m_classes.end(), [type](const Class& c) { return c.type == type; });
    if (known == m_classes.end()) {
      m_classes.push_back({type, AsText(o) != nullptr, AsInk(o) != nullptr,
                           dynamic_cast<CPWFieldBoxObject*>(o) != nullptr, dynamic_cast<CPWRectObject*>(o) != nullptr});
      // push_back may move the entries and make the old iterator invalid, so it is taken again.
      known = m_classes.end() - 1;
    }
    // The static casts rest on the dynamic casts remembered for exactly this class. A flag taken
    // over from a base or a related class would not be enough.
    return {o, known->text ? static_cast<CPWTextObject*>(o) : nullptr,
            known->ink ? static_cast<CPWInkToolObject*>(o) : nullptr,
            known->field ? static_cast<CPWFieldBoxObject*>(o) : nullptr,
            known->rect ? static_cast<CPWRectObject*>(o) : nullptr};
  }

private:
  struct Class {
    const std::type_info* type;
    bool text;
    bool ink;
    bool field;
    bool rect;
  };
  std::vector<Class> m_classes;
};

PropCompared propComparedValue(const PropComparedObject& of, int id) {
  PropCompared v;
  // Set ahead of the switch and withdrawn in the default case, so a new row needs just its own
  // case. Where an object lacks the property the number is mostly -1, which makes it differ from
  // objects that have it.
  v.known = true;
  auto num = [&](double n) { v.number = n; };
  CPWObject* o = of.o;
  CPWTextObject* t = of.t;
  CPWInkToolObject* ink = of.ink;
  switch (id) {
    case 40004: num(o->IsOutput()); break;
    case 40005: num(o->IsLocked()); break;
    case 40007: num(ClosedArea(o)); break;
    case 40010: num(o->GetOutputPageType()); break;
    case 40011: v.isText = true, v.own = o->GetOutputPageArea(); break;
    case 40016: num(o->GetLineWidth()); break;
    case 40017: num(o->GetLineStyle()); break;
    case 40018: num(o->GetLineColor()); break;
    case 40019: num(LineCount(o)); break;
    case 40111: num(StartArrow(o)); break;
    case 40112: num(EndArrow(o)); break;
    case 40025: v.isText = true, v.text = t ? &t->DisplayFormatText() : nullptr; break;
    case 40026: v.isText = true, v.text = t ? &t->FormulaText() : nullptr; break;
    // The text pointer already found is used directly; TextFlagOf is left for groups and other
    // objects, where members may have to be gone through.
    case 40028: num(t ? propTextFlag(t, TextFlag::kVertical) : TextFlagOf(o, TextFlag::kVertical)); break;
    case 40039: num(t ? propTextFlag(t, TextFlag::kReverse) : TextFlagOf(o, TextFlag::kReverse)); break;
    case 40040: num(t ? propTextFlag(t, TextFlag::kAutoFont) : TextFlagOf(o, TextFlag::kAutoFont)); break;
    case 40030: num(t ? t->GetHorizontalAlign() : -1); break;
    case 40031: num(t ? t->GetVerticalAlign() : -1); break;
    case 40032: num(t ? QXCommonNS::QXLength(t->GetHorizontalMargin()).getPoints() : 0); break;
    case 40033: num(t ? QXCommonNS::QXLength(t->GetVerticalMargin()).getPoints() : 0); break;
    case 40034: num(t ? t->GetHorizontalPitch() : -1); break;
    case 40035: num(t ? t->GetVerticalPitch() : -1); break;
    case 40043: num(AsTable(o) ? AsTable(o)->GetRowCount() : -1); break;
    case 40044: num(AsTable(o) ? AsTable(o)->GetColumnCount() : -1); break;
    case 40047: num(o->GetSequenceNumber()); break;
    case 40049: num(o->IsRepeatData()); break;
    case 40052: num(of.field ? of.field->IsImageForm() : 0); break;
    case 40070: num(o->GetFillColor()); break;
    case 40071: num(o->GetFillTransparency()); break;
    case 40098: num(ink ? ink->GetPenWidth() : -1); break;
    case 40099: num(ink ? ink->GetPenColor() : -1); break;
    case 40101: num(ink ? ink->IsUsePressure() : -1); break;
    case 40102: num(ink ? ink->GetPenType() : -1); break;
    case 40103: num(ink ? ink->GetImageDpi() : -1); break;
    case 40108: num(of.rect ? of.rect->GetDiagonalLineType() : -1); break;
    // Compared in points, so widths stored in millimetres and in points are judged by their
    // length. A width without a unit counts as 0.
    case 40109: {
      const QXCommonNS::QXValue w = o->GetCustomLineWidth().GetValue();
      num(w.getUnitType() == QXCommonNS::QXUnitNone ? 0.0 : QXCommonNS::QXLength(w).getPoints());
      break;
    }
    case 40121: num(CheckKind(o)); break;
    case 40122: num(Stretch(o)); break;
    default: v.known = false;
  }
  return v;
}

// The row whose value an item shows: the inch margins read the same value
// as the millimetre ones.
int propComparedRow(int id) { return id == 40036 ? 40032 : id == 40037 ? 40033 : id; }

// The rows among those given (compared rows, each once) whose values differ
// over the list, in one pass: each object is read once for the rows that
// still agree, and a row leaves at its first difference.
std::vector<int> propDifferingRows(const std::vector<CPWObject*>& list, const std::vector<int>& rows) {
  std::vector<int> differing;
  // A single object can't differ from itself, and list.front() below needs at least one.
  if (list.size() < 2) return differing;
  struct Row {
    int id;
    PropCompared first;
  };
  std::vector<Row> open;
  PropComparedCasts casts;
  const PropComparedObject ref = casts.Of(list.front());
  // The reference's values are read once and kept, so later objects are compared with it and not
  // with their neighbour. Unknown ids are dropped here.
  for (int id : rows)
    if (PropCompared first = propComparedValue(ref, id); first.known) open.push_back({id, std::move(first)});
  for (size_t i = 1; i < list.size() && !open.empty(); ++i) {
    const PropComparedObject other = casts.Of(list[i]);
    // r moves on only when the row stays. After an erase the next row has slid into the same
    // place, and stepping forward would skip it. The outer loop ends as soon as no row is left to
    // compare.
    for (size_t r = 0; r < open.size();) {
      if (propComparedValue(other, open[r].id) != open[r].first) {
        differing.push_back(open[r].id);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(r));
      } else {
        ++r;
      }
    }
  }
  return differing;
}

}  // namespace

bool CPWProplistView::ValuesDiffer(CPenwickDoc&, const std::vector<CPWObject*>& list, int id) const {
  // An empty list is an error here, while FillValues takes it quietly and leaves the items as they
  // are. The id is mapped first, so an inch margin asks for the same row as its millimetre twin.
  if (list.empty()) throw std::invalid_argument("empty property list");
  return !propDifferingRows(list, {propComparedRow(id)}).empty();
}

namespace {

icu::UnicodeString propDateTime(int64_t t) {
  const time_t tt = static_cast<time_t>(t);
  std::tm tm{};
  // The time is given in the local zone. tm counts years from 1900 and months from 0, hence the
  // additions. A time that can't be converted gives an empty text; 0 is not treated as missing and
  // shows the start of the epoch.
  if (!localtime_r(&tt, &tm)) return {};
  char b[64];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min);
  return icu::UnicodeString(b);
}

icu::UnicodeString propLinkedName(CPenwickDoc& doc, int32_t id) {
  // Gives a name such as "Group1(Rect2)" for a member of a group and the plain name for a free
  // object. An id that leads to nothing ends in a text from the resources.
  CPWObject* o = id > 0 ? doc.FindObjectById(id) : nullptr;
  if (!o) {
    // Group members are found through their group.
    for (CPWObjectArray* page : doc.m_pages)
      for (CPWObject* p : *page)
        if (CPWGroupObject* g = AsGroup(p))
          if (CPWObject* m = g->FindMemberById(id)) {
            return g->GetDefaultName() + u"(" + m->GetDefaultName() + u")";
          }
    return FormpenLoadString(23010);
  }
  // A member can also be found directly by its id, and then its group is looked up so that the
  // name reads the same as in the search above. If the group isn't found, the object's own name is
  // used.
  if (o->IsBelongToGroup())
    if (CPWObject* g = doc.FindObjectById(o->GetGroupId())) return g->GetDefaultName() + u"(" + o->GetDefaultName() + u")";
  return o->GetDefaultName();
}

}  // namespace

// Each block looks up its item first and passes over one the grid does not hold. What a block
// leaves unset keeps its state from the last fill, so readOnly is written both ways where it
// depends on the values.
void CPWProplistView::FillValues(CPenwickDoc& doc, const std::vector<CPWObject*>& list) {
  if (list.empty()) return;
  CPWObject* ref = list.front();
  const LengthUnit unit = DisplayUnit();
  const bool metricLine = doc.m_lineWidthUnit == 7;
  CPWSettings* settings = GetAppContext().settings;
  // Collects the items that the lock rule at the end makes read-only. An item written without fill
  // stays out of it and remains as its own block left it.
  std::vector<PropertyItem*> filled;
  auto item = [&](int id) { return m_grid.Find(id); };
  // The rows the items show, compared over the whole list at once.
  static const int kComparedRows[] = {40004, 40005, 40007, 40010, 40011, 40016, 40017, 40018, 40019, 40025,
                                      40026, 40028, 40030, 40031, 40032, 40033, 40034, 40035, 40039, 40040,
                                      40043, 40044, 40049, 40052, 40070, 40071, 40108, 40109, 40111, 40112,
                                      40121, 40122};
  // Rows without an item are not compared, which saves reading them from every object. The two
  // margin rows are wanted when either their millimetre or their inch item is there. Merge order
  // and pen items are not compared here and show the reference's value.
  std::vector<int> shownRows;
  for (int id : kComparedRows)
    if (item(id) || (id == 40032 && item(40036)) || (id == 40033 && item(40037))) shownRows.push_back(id);
  const std::vector<int> differing = propDifferingRows(list, shownRows);
  auto differs = [&](int id) {
    return std::find(differing.begin(), differing.end(), propComparedRow(id)) != differing.end();
  };
  auto fill = [&](PropertyItem* i) {
    i->SetMixed(false);
    filled.push_back(i);
  };
  // A list-like value: mixed (value then mixedValue) when negative or differing.
  auto listValue = [&](int id, int32_t value, int32_t mixedValue) {
    PropertyItem* i = item(id);
    if (!i) return;
    fill(i);
    // A negative value is mixed even for a single object: it is what a group reports when its
    // members disagree, and what the readers give for a missing property.
    if (value < 0 || differs(id)) {
      i->SetMixed(true);
      i->data = mixedValue;
    } else {
      i->data = value;
    }
  };
  auto checkValue = [&](int id, bool value) {
    PropertyItem* i = item(id);
    if (!i) return;
    fill(i);
    i->check = value;
    // A mixed check is shown unchecked, so that the reference's own state isn't taken for the
    // state of the whole list.
    if (differs(id)) {
      i->SetMixed(true);
      i->check = false;
    }
  };
  CPWTextObject* text = AsText(ref);
  CPWInkToolObject* ink = AsInk(ref);
  const bool inkTool = GetDocWindow().IsInkDrawing();
  const bool tabletFailed = inkTool && !GetDocWindow().IsInkKitLoaded();

  if (PropertyItem* i = item(40003)) {
    // Written without fill, as it belongs to the document and not to the objects, so a locked
    // object doesn't close it. Insert modes 48 to 53 do.
    i->check = doc.m_bKeepInsertMode;
    i->readOnly = doc.m_insertMode >= 48 && doc.m_insertMode <= 53;
  }
  if (PropertyItem* i = item(40104)) {
    fill(i);
    // Filling the pane changes the setting here: when the tablet did not open, the option is
    // forced on, the item shows 1 and can't be switched back.
    if (tabletFailed && settings) settings->m_optionFlags |= 0x1000;
    i->data = settings && (settings->m_optionFlags & 0x1000) ? 1 : 0;
    i->readOnly = tabletFailed;
  }
  if (PropertyItem* i = item(40001)) {
    if (ref->GetType() == PWOBJ_CELL) {
      auto* cell = static_cast<CPWTableCellObject*>(ref);
      CPWTableObject* table = cell->GetParentTable();
      // Counts the listed cells of the reference's table, itself included. One cell reads like
      // "Table1.Cell", two or more of that table like "Table1.*"; cells of other tables don't
      // count.
      int sameTable = 0;
      for (CPWObject* o : list)
        if (o->GetType() == PWOBJ_CELL && static_cast<CPWTableCellObject*>(o)->GetParentTable() == table) ++sameTable;
      i->text = (table ? table->GetDefaultName() : icu::UnicodeString()) + u"." +
                (sameTable >= 2 ? icu::UnicodeString(u"*") : ref->GetDefaultName());
    } else {
      i->text = ref->GetDefaultName();
    }
  }
  if (PropertyItem* i = item(40070)) {
    fill(i);
    i->color = ref->GetFillColor();
    // -1 is a real value, no colour. Only a number below it means that there is no single colour,
    // and then the item holds -1 together with the mixed mark.
    if (i->color < -1 || differs(40070)) {
      i->SetMixed(true);
      i->color = -1;
    }
  }
  if (PropertyItem* i = item(40071)) {
    fill(i);
    i->number = ref->GetFillTransparency();
    if (i->number < 0 || differs(40071)) {
      i->SetMixed(true);
      i->number = 0;
    }
    // Without a fill there is nothing to make transparent. Judged by the reference's colour and
    // not by the item's, which is also -1 when the colours are mixed.
    i->readOnly = ref->GetFillColor() == -1;
  }
  if (PropertyItem* i = item(40004)) {
    fill(i);
    // The item says "not output", so the object's flag is negated. When mixed it is left checked,
    // unlike the other checks.
    i->check = !ref->IsOutput();
    if (differs(40004)) {
      i->SetMixed(true);
      i->check = true;
    }
  }
  if (PropertyItem* i = item(40010)) {
    fill(i);
    // With one page, or for an object that isn't output, the page type has no effect, so the item
    // shows 0 and is closed. A negative type is then no reason for the mixed mark, but a
    // difference within the list still is.
    const bool readOnly = doc.GetPageCount() < 2 || !ref->IsOutput();
    i->readOnly = readOnly;
    i->data = readOnly ? 0 : ref->GetOutputPageType();
    if ((!readOnly && i->data < 0) || differs(40010)) {
      i->SetMixed(true);
      i->data = 0;
    }
  }
  if (PropertyItem* i = item(40011)) {
    fill(i);
    i->text = ref->GetOutputPageArea();
    if (differs(40011)) {
      i->SetMixed(true);
      i->text.remove();
    }
    i->readOnly = !(ref->IsOutput() && ref->GetOutputPageType() == 2);
  }
  if (PropertyItem* i = item(40007)) {
    fill(i);
    const int32_t v = ClosedArea(ref);
    i->check = v > 0;
    if (v < 0 || differs(40007)) {
      i->SetMixed(true);
      i->check = false;
    }
  }
  if (PropertyItem* i = item(40005)) {
    // Cleared by hand and not through fill, so that the item stays out of the filled list.
    // Otherwise the lock rule at the end would close the very item that removes the lock.
    i->SetMixed(false);
    i->check = ref->IsLocked();
    if (differs(40005)) {
      i->SetMixed(true);
      i->check = false;
    }
  }
  if (PropertyItem* i = item(40116)) {
    fill(i);
    i->data = metricLine ? 1 : 0;
  }
  const icu::UnicodeString lineUnit = metricLine ? u"mm" : u"pt";
  if (PropertyItem* i = item(40016)) {
    static const char16_t* const kNames[] = {u"極細", u"細", u"中", u"太", u"極太", u"カスタム"};
    // The five named widths in twips; the sixth entry, the custom one, has no size to show. 15
    // twips read "(0.75)" in points and, as 15 * 25.4 / 1440 = 0.26, "(0.3)" in millimetres. The
    // entries are built anew at each fill because the unit may have changed.
    static const int kTwips[] = {5, 15, 30, 45, 75};
    i->entries.clear();
    for (int k = 0; k < 6; ++k) {
      icu::UnicodeString t(kNames[k]);
      if (k < 5) {
        const double w = metricLine ? kTwips[k] * 25.4 / 1440.0 : kTwips[k] / 20.0;
        t += icu::UnicodeString::fromUTF8(FormatReal(metricLine ? "(%.01f)" : "(%.02f)", w));
      }
      i->entries.push_back({t, k, k});
    }
    listValue(40016, ref->GetLineWidth(), -1);
    i->valueImage = i->data;
    i->caption = icu::UnicodeString(u"太さ(") + lineUnit + u")";
  }
  if (PropertyItem* i = item(40109)) {
    fill(i);
    const QXCommonNS::QXValue w = ref->GetCustomLineWidth().GetValue();
    double v = 0;
    // A width without a unit stays 0. Others are converted to the document's line unit, which is
    // separate from the pane's length unit, and rounded below to one decimal in millimetres or two
    // in points.
    if (w.getUnitType() != QXCommonNS::QXUnitNone)
      v = QXCommonNS::QXLength(w).getRealValue(metricLine ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitPt);
    if (!std::isfinite(v)) v = 0;
    i->real = RoundTo(v, metricLine ? 1 : 2);
    if (i->real < 0 || differs(40109)) {
      i->SetMixed(true);
      i->real = 0;
    }
    i->caption = icu::UnicodeString(u"カスタム(") + lineUnit + u")";
  }
  if (PropertyItem* i = item(40017)) {
    listValue(40017, ref->GetLineStyle(), -1);
    // A mixed value is -1 and keeps -1 as its picture; adding the offset would give 5, a picture
    // outside the styles.
    i->valueImage = i->data < 0 ? -1 : i->data + 6;
  }
  if (PropertyItem* i = item(40018)) {
    fill(i);
    i->color = ref->GetLineColor();
    if (i->color < -1 || differs(40018)) {
      i->SetMixed(true);
      i->color = -1;
    }
    const bool none = ref->GetLineColor() == -1;
    // Width, style, line count and arrows mean nothing without a line. They are set in both
    // directions, so they open again once the line has a colour.
    for (int id : {40016, 40017, 40019, 40111, 40112})
      if (PropertyItem* d = item(id)) d->readOnly = none;
  }
  if (item(40108)) {
    auto* r = dynamic_cast<CPWRectObject*>(ref);
    listValue(40108, r ? r->GetDiagonalLineType() : -1, -1);
  }
  if (PropertyItem* i = item(40019)) {
    listValue(40019, LineCount(ref), -1);
    i->valueImage = i->data < 0 ? -1 : i->data + 9;
  }
  if (PropertyItem* i = item(40111)) {
    listValue(40111, StartArrow(ref), -1);
    i->valueImage = i->data < 0 ? -1 : i->data + 11;
  }
  if (PropertyItem* i = item(40112)) {
    listValue(40112, EndArrow(ref), -1);
    i->valueImage = i->data < 0 ? -1 : i->data + 11;
  }
  if (item(40121)) listValue(40121, CheckKind(ref), -1);
  if (item(40122)) listValue(40122, Stretch(ref), -1);
  if (PropertyItem* i = item(40025)) {
    fill(i);
    i->text = text ? text->GetDisplayFormat() : icu::UnicodeString();
    if (differs(40025)) i->SetMixed(true), i->text.remove();
  }
  if (PropertyItem* i = item(40026)) {
    fill(i);
    i->text = text ? text->GetFormula() : icu::UnicodeString();
    if (differs(40026)) i->SetMixed(true), i->text.remove();
    // The formula can't be typed here while its dialog is open. The callback may be unset, so it
    // is tested before the call.
    i->readOnly = formulaDialogVisible && formulaDialogVisible();
  }
  static const int kHorizontalImages[] = {32976, 32977, 32978, 32980, 32979};
  static const int kVerticalImages[] = {32981, 32982, 32983, 32985, 32984};
  if (PropertyItem* i = item(40030)) {
    listValue(40030, text ? text->GetHorizontalAlign() : -1, 0);
    // The alignment is the index into the pictures, whose last two are not in numeric order: 3
    // shows 32980 and 4 shows 32979. A mixed alignment is stored as 0 and so takes the first
    // picture beside its mixed mark.
    if (i->data >= 0 && i->data <= 4) i->valueImage = kHorizontalImages[i->data];
  }
  if (PropertyItem* i = item(40031)) {
    listValue(40031, text ? text->GetVerticalAlign() : -1, 0);
    if (i->data >= 0 && i->data <= 4) i->valueImage = kVerticalImages[i->data];
  }
  auto numberValue = [&](int id, int32_t value, int32_t mixedValue) {
    PropertyItem* i = item(id);
    if (!i) return;
    fill(i);
    i->number = value;
    if (value < 0 || differs(id)) {
      i->SetMixed(true);
      i->number = mixedValue;
    }
  };
  if (text) {
    numberValue(40034, text->GetHorizontalPitch(), 1);
    numberValue(40035, text->GetVerticalPitch(), 1);
  }
  const int decimals = unit == LengthUnit::kMillimetre ? 1 : 2;
  // Both the millimetre and the inch ids are tried, and those the grid lacks are passed over. The
  // difference is asked for the millimetre row, the one that was compared.
  for (int id : {40032, 40036, 40033, 40037}) {
    PropertyItem* i = item(id);
    if (!i || !text) continue;
    fill(i);
    const bool horizontal = id == 40032 || id == 40036;
    i->real = RoundTo(MarginInUnit(horizontal ? text->GetHorizontalMargin() : text->GetVerticalMargin(), unit),
                      decimals);
    if (i->real < 0 || differs(horizontal ? 40032 : 40033)) {
      i->SetMixed(true);
      i->real = 0;
    }
  }
  auto flagValue = [&](int id, TextFlag flag) {
    PropertyItem* i = item(id);
    if (!i) return;
    fill(i);
    // Three outcomes: 1 checks the item, 0 clears it, and -1, from a group whose text members
    // disagree, makes it mixed even with a single object selected.
    const int32_t v = TextFlagOf(ref, flag);
    i->check = v > 0;
    if (v < 0 || differs(id)) {
      i->SetMixed(true);
      i->check = false;
    }
  };
  flagValue(40028, TextFlag::kVertical);
  flagValue(40039, TextFlag::kReverse);
  flagValue(40040, TextFlag::kAutoFont);

  if (ink) {
    if (PropertyItem* i = item(40102)) fill(i), i->data = ink->GetPenType();
    if (PropertyItem* i = item(40099)) fill(i), i->color = ink->GetPenColor();
    // The option counts only in ink drawing; elsewhere the object's own pressure flag applies.
    // While pressure is fixed the check shows off whatever the object holds, and the pen width,
    // otherwise closed when pressure is used, can be edited.
    const bool pressureFixed = inkTool && (tabletFailed || (settings && (settings->m_optionFlags & 0x1000)));
    if (PropertyItem* i = item(40101)) {
      fill(i);
      i->check = pressureFixed ? false : ink->IsUsePressure();
      i->readOnly = pressureFixed;
    }
    if (PropertyItem* i = item(40098)) {
      fill(i);
      i->data = ink->GetPenWidth();
      i->readOnly = pressureFixed ? false : ink->IsUsePressure();
    }
    if (PropertyItem* i = item(40103)) {
      fill(i);
      i->number = ink->GetImageDpi();
      i->readOnly = i->number == -1;
    }
  }
  if (CPWTableObject* table = AsTable(ref)) {
    if (PropertyItem* i = item(40043)) {
      fill(i);
      i->number = table->GetRowCount();
      // The number stays the reference's when the tables differ; only the mark tells that the
      // others have another count.
      if (differs(40043)) i->SetMixed(true);
    }
    if (PropertyItem* i = item(40044)) {
      fill(i);
      i->number = table->GetColumnCount();
      if (differs(40044)) i->SetMixed(true);
    }
  }
  if (PropertyItem* i = item(40045)) {
    fill(i);
    i->text = doc.GetDataSourcePath();
    const bool noPath = i->text.isEmpty();
    for (int id : {40048, 40050, 40051})
      if (PropertyItem* d = item(id)) {
        // Without a data source these items are closed and keep their last numbers. They are not
        // filled, so a mixed mark would also stay.
        if (noPath) {
          d->readOnly = true;
          continue;
        }
        fill(d);
        // At least 1, since sheets are counted from 1. If the row range can't be read because the
        // sheet is missing, the row items fall back to 1 as well.
        if (id == 40048) d->number = std::max<int32_t>(1, doc.m_dataSource.GetCurrentSheet());
        try {
          if (id == 40050) d->number = doc.m_dataSource.GetRowStart(-1);
          if (id == 40051) d->number = doc.m_dataSource.GetRowEnd(-1);
        } catch (const std::invalid_argument&) {
          d->number = 1;
        }
      }
  }
  if (PropertyItem* i = item(40047)) {
    fill(i);
    i->number = ref->GetSequenceNumber();
    const CPenwickDoc::SelectionAnswers kept(&doc);
    // A merge order is the place of one object, so it can't be typed for two or more selected
    // ones.
    i->readOnly = doc.GetSelectedPWObjects(nullptr, false, true) >= 2;
  }
  if (PropertyItem* i = item(40049)) checkValue(40049, ref->IsRepeatData()), (void)i;
  if (PropertyItem* i = item(40052)) {
    auto* f = dynamic_cast<CPWFieldBoxObject*>(ref);
    checkValue(40052, f && f->IsImageForm());
    (void)i;
  }
  static const int kAnchorImages[] = {0, 33128, 33131, 33132, 33133, 33134, 33135, 33136, 33137, 33138};
  if (PropertyItem* i = item(40072)) {
    fill(i);
    i->data = ref->GetPosRectArrange();
    // Anchors count from 1, so the first entry of the table is only a filler; a value outside 1 to
    // 9 gets picture 0.
    i->valueImage = i->data >= 1 && i->data <= 9 ? kAnchorImages[i->data] : 0;
  }
  auto realValue = [&](int metric, int inch, double twips) {
    // The unit picks one of two ids. Positions and sizes are not compared over the list: they show
    // the reference object alone and get no mixed mark.
    PropertyItem* i = item(unit == LengthUnit::kMillimetre ? metric : inch);
    if (!i) return;
    fill(i);
    i->real = TwipsToUnit(twips, unit);
  };
  RECT r{0, 0, 0, 0};
  ref->GetRect(r, 0);
  POINT anchor{0, 0};
  // X and Y are those of the anchor point, not of the left top corner, so they change with the
  // anchor even when the object stays where it is.
  ref->GetAnchorPoint(anchor);
  realValue(40057, 40061, anchor.x);
  realValue(40058, 40062, anchor.y);
  realValue(40059, 40063, std::abs(r.right - r.left));
  realValue(40060, 40064, std::abs(r.bottom - r.top));
  if (AsLine(ref)) {
    // The end points are shown as stored, without sorting, so the first may lie to the right of or
    // below the second. The edit writes them back the same way.
    realValue(40075, 40077, r.left);
    realValue(40076, 40078, r.top);
    realValue(40079, 40081, r.right);
    realValue(40080, 40082, r.bottom);
  }
  if (CPWImageObject* sized = AsSized(ref)) {
    // The ratio is cut to a whole number, not rounded: 99.9 shows as 99.
    if (PropertyItem* i = item(40066)) fill(i), i->number = static_cast<int32_t>(sized->GetWidthRatio());
    if (PropertyItem* i = item(40067)) fill(i), i->number = static_cast<int32_t>(sized->GetHeightRatio());
    if (PropertyItem* i = item(40068)) {
      fill(i);
      i->check = sized->IsFixRatio();
      // Seals and ink tools show whether their ratio is fixed, but it can't be changed here.
      i->readOnly = ref->GetType() == PWOBJ_SEAL || ref->GetType() == PWOBJ_INKTOOL;
    }
    if (item(40084) || item(40088)) {
      RECT crop = sized->GetTrimRect();
      const SIZE full = sized->GetImageSize();
      // The same reading of an all-zero trim as in the edit: the whole picture. The right and
      // bottom coordinates are turned into distances from the edge, so with a width of 1000 a
      // right edge at 900 shows as 100.
      if (crop.left == 0 && crop.top == 0 && crop.right == 0 && crop.bottom == 0) crop = RECT{0, 0, full.cx, full.cy};
      realValue(40084, 40088, crop.left);
      realValue(40085, 40089, crop.right == 0 ? 0 : full.cx - crop.right);
      realValue(40086, 40090, crop.top);
      realValue(40087, 40091, crop.bottom == 0 ? 0 : full.cy - crop.bottom);
      realValue(40093, 40095, full.cx);
      realValue(40094, 40096, full.cy);
    }
  }
  if (PropertyItem* i = item(40107)) i->text = propDateTime(ref->GetCreateTime());
  // Both names are plain text made from the linked ids and are not put into the filled list.
  if (auto* connector = dynamic_cast<CPWConnectorObject*>(ref)) {
    if (PropertyItem* i = item(40118)) i->text = propLinkedName(doc, connector->GetStartLink());
    if (PropertyItem* i = item(40119)) i->text = propLinkedName(doc, connector->GetEndLink());
  }

  // A locked object, or a locked merge object anywhere, leaves nothing but
  // the lock (and what is not in the filled list) to edit.
  bool lockedMergeObject = false;
  {
    const CPenwickDoc::SelectionAnswers kept(&doc);
    lockedMergeObject = doc.HasFieldObjects(true);
  }
  // Runs after the blocks above because several of them set readOnly to false; placed earlier, it
  // would be undone. When nothing is locked their settings stand.
  if (IsLockedObject(*ref) || lockedMergeObject)
    for (PropertyItem* i : filled) i->readOnly = true;
  if (onValuesChanged) onValuesChanged();
}

}  // namespace fpprop
