// Lines, fills, arrows and closed outlines, and the property commands on the
// selection (aspect lock, image display, automatic font size, check marks,
// diagonals, the custom line width and its unit, unlocking everything).
#include <algorithm>
#include <cmath>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "document/doc_window.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_field_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"
#include "pageobjects/pw_rect_object.h"
#include "pageobjects/pw_table_object.h"
#include "pageobjects/pw_text_object.h"

using namespace fpcmd;

// The properties of the selection (seal_redesign.cpp).
void OnObjectProperties(CPenwickDoc& doc);

namespace {

// Every object of every page, in page and stacking order.
std::vector<CPWObject*> AllObjects(CPenwickDoc& doc) {
  // Null entries are dropped here, so callers can use each pointer unchecked. The list is a copy
  // of pointers and the objects stay with their pages.
  std::vector<CPWObject*> out;
  for (CPWObjectArray* page : doc.m_pages)
    for (CPWObject* o : *page)
      if (o) out.push_back(o);
  return out;
}

// Null for any other type, so callers test the result instead of the type.
CPWLineObject* AsLine(CPWObject* o) { return o->GetType() == PWOBJ_LINE ? dynamic_cast<CPWLineObject*>(o) : nullptr; }

// Free curves, poly-lines and connectors.
CPWCurveObject* AsMultiPoint(CPWObject* o) {
  // These types never overlap with AsLine, so for a given object at most one of the two helpers
  // returns a pointer.
  const int32_t t = o->GetType();
  return t == PWOBJ_CURVE || t == PWOBJ_POLYLINE || t == PWOBJ_CONNECTOR ? dynamic_cast<CPWCurveObject*>(o) : nullptr;
}

// The colour dialogs of fill (103) and line (202).
void OnColor(CPenwickDoc& doc, int property) {
  // The last object that supports the property supplies the starting colour; if there is none,
  // neither dialog nor step appears. The chosen colour then goes to every supporting object of the
  // selection.
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  CPWObject* last = LastSupporting(objects, property);
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = 22524;
  r.labelId = 22525;
  r.mode = CPWNumberRequest::kColor;
  // The request carries the colour as a float, which holds whole numbers exactly up to 16777216. A
  // 24-bit colour such as 0xFFFFFF, 16777215, passes through unchanged.
  r.initial = static_cast<float>(property == 103 ? last->GetFillColor() : last->GetLineColor());
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  const int32_t color = static_cast<int32_t>(value);
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    // A mixed selection is allowed: objects without the property are passed over and get no
    // snapshot.
    if (!o->IsPropertySupported(property, false)) continue;
    step.Snapshot(o);
    o->Invalidate();
    if (property == 103)
      o->SetFillColor(color);
    else
      o->SetLineColor(color);
    o->Invalidate();
  }
  Finish(doc);
}

void OnOpacity(CPenwickDoc& doc) {
  // Open text editing is finished first, before the selection is read and the step begins.
  CommitEditBox();
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  CPWObject* last = LastSupporting(objects, 104);
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = 22537;
  r.labelId = 22538;
  r.unit = u"%";
  r.lower = 0;
  r.upper = 100;
  r.initial = static_cast<float>(last->GetFillTransparency());
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    if (!o->IsPropertySupported(104, false)) continue;
    step.Snapshot(o);
    // The value is cut to a whole percentage.
    o->SetFillTransparency(static_cast<int32_t>(value));
    o->Invalidate();
  }
  Finish(doc);
}

// Every selected object gets a snapshot and then the change.
template <class F>
void ChangeEach(CPenwickDoc& doc, bool expand, F change) {
  // There is no property check here: the change itself must pass over objects it does not fit, as
  // the lambdas below do with AsLine, AsMultiPoint or a cast. The step opens after the empty test
  // and before the first snapshot, and each snapshot comes before its change.
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, expand, true);
  // Nothing selected (or no page shown): no step.
  if (objects.empty()) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    step.Snapshot(o);
    o->Invalidate();
    change(o);
    o->Invalidate();
  }
  Finish(doc);
}

// The -1 for objects without heads matches no menu entry, because CheckRule compares it with an id
// offset that starts at 0.
int32_t StartHead(CPWObject* o) {
  if (CPWLineObject* l = AsLine(o)) return l->GetStartArrowType();
  if (CPWCurveObject* c = AsMultiPoint(o)) return c->GetStartArrowType();
  return -1;
}
int32_t EndHead(CPWObject* o) {
  if (CPWLineObject* l = AsLine(o)) return l->GetEndArrowType();
  if (CPWCurveObject* c = AsMultiPoint(o)) return c->GetEndArrowType();
  return -1;
}

// A toggle over the selection: objects that pass get the opposite of the
// button's state; the step is made only when the first one is met.
template <class Pass, class F>
void Toggle(CPenwickDoc& doc, uint32_t id, bool expand, Pass pass, F set) {
  // The state shown by the button decides, not that of each object, so a mixed selection ends up
  // uniform: if the button was off, all passing objects are switched on. Without a state to read,
  // nothing happens.
  bool old = false;
  if (!ToggleOldState(id, old)) return;
  std::unique_ptr<ChangeStep> step;
  CPWObjectArray scratch;
  for (CPWObject* o : doc.SelectedPWObjectsView(scratch, expand, true)) {
    if (!pass(o)) continue;
    if (!step) step = std::make_unique<ChangeStep>(doc);
    step->Snapshot(o);
    o->Invalidate();
    set(o, !old);
    o->Invalidate();
  }
  // No object passed means no step was made, so there is nothing to finish.
  if (step) Finish(doc);
}

// Goes down through groups, nested ones too, so that the text inside follows the switch; other
// objects are left alone.
void SetAutoFont(CPWObject* o, bool on) {
  if (auto* t = dynamic_cast<CPWTextObject*>(o)) t->SetAutoFontSize(on);
  if (o->IsGroup())
    if (const auto* members = o->GetMemberObjects())
      for (CPWObject* m : *members) SetAutoFont(m, on);
}

// Looks at the object alone and not at members, unlike SetAutoFont; whatever is not a text object
// reads as off.
bool IsAutoFont(CPWObject* o) {
  if (auto* t = dynamic_cast<CPWTextObject*>(o)) return t->IsAutoFontSize();
  return false;
}

// Rounded half up to the decimals of the unit.
double RoundTo(double v, int decimals) {
  // With one decimal, 0.2646 becomes floor(2.646 + 0.5) / 10 = 0.3. A negative half goes up as
  // well: -0.25 gives -0.2.
  const double f = std::pow(10.0, decimals);
  return std::floor(v * f + 0.5) / f;
}

// Asks for one width in the document's current unit and gives it to every selected object that
// supports property 200. The first such object supplies the starting value, where the colour and
// opacity dialogs use the last.
void OnCustomLineWidth(CPenwickDoc& doc) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  CPWObject* first = nullptr;
  for (CPWObject* o : objects)
    if (o->IsPropertySupported(200, false)) {
      first = o;
      break;
    }
  if (!first) return;
  // m_lineWidthUnit is 7 for millimetres; points are stored as 9, and any value other than 7 is
  // treated as points here.
  const bool mm = doc.m_lineWidthUnit == 7;
  const int32_t unit = mm ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitPt;
  CPWNumberRequest r;
  r.captionId = 22559;
  r.labelId = 22558;
  r.unit = mm ? u"mm" : u"pt";
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = mm ? 1 : 2;
  const QXCommonNS::QXValue current = first->GetCustomLineWidth().GetValue();
  // A width without a unit counts as not set and is shown as 0 instead of being converted.
  const double shown = current.getUnitType() == QXCommonNS::QXUnitNone ? 0.0 : current.getRealValue(unit);
  r.initial = static_cast<float>(RoundTo(shown, r.decimals));
  // The limits count steps of the last decimal shown. In points, 25 and 1000 with two decimals
  // mean 0.25 and 10.00. In millimetres the upper limit of 35.27 is cut to 35, meaning 3.5 mm, and
  // the lower one of 0.88 is cut to 0.
  if (mm) {
    // 0.25 pt and 10 pt in tenths of a millimetre, truncated.
    r.lower = static_cast<int32_t>(0.25 * 25.4 / 72.0 * 10.0);
    r.upper = static_cast<int32_t>(10.0 * 25.4 / 72.0 * 10.0);
  } else {
    r.lower = 25;
    r.upper = 1000;
  }
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    if (!o->IsPropertySupported(200, false)) continue;
    step.Snapshot(o);
    // The width is stored with the unit it was typed in, so no conversion rounds it.
    o->SetCustomLineWidth(CUXValue(static_cast<float>(value), unit));
    o->Invalidate();
  }
  Finish(doc);
}

// Works on all pages, whatever is selected. All snapshots are taken in a pass of their own, so
// each shows the document before any lock was lifted.
void OnUnlockAll(CPenwickDoc& doc) {
  ChangeStep step(doc);
  const auto all = AllObjects(doc);
  for (CPWObject* o : all) step.Snapshot(o);
  for (CPWObject* o : all) {
    // The cells of a table carry locks of their own and are reached through the table. The table
    // is what gets redrawn for them.
    if (o->GetType() == PWOBJ_TABLE)
      if (const auto* cells = o->GetMemberObjects())
        for (CPWObject* c : *cells) {
          c->SetLock(false);
          o->Invalidate();
        }
    o->SetLock(false);
    o->Invalidate();
  }
  RefreshPropertyPane(doc);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
}

// The check-mark rule: enabled when every selected object supports and is
// unlocked; checked when the value of the last one matches.
template <class Value>
void CheckRule(CPenwickDoc& doc, CCmdUI& ui, int property, bool expand, int32_t expected, Value value) {
  // The value is asked only when the entry is enabled. That order matters: back() must not be
  // called on an empty selection, so SelectionSupportsUnlocked has to be false for one.
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, expand, true);
  const bool on = SelectionSupportsUnlocked(doc, expand, property);
  SetItem(ui, on, on && value(objects.back()) == expected);
}

// Runs the command and returns true if the id belongs to this group, even when nothing was
// changed; false leaves the id to others. The handlers return nothing, hence the comma expressions
// that add the true.
bool OnPropertyCommand(CPenwickDoc& doc, uint32_t id) {
  // The signed copy is for the offsets: in each id range the distance from the first id is the
  // value to set, so the third line width entry sets 2. Ids within a range must therefore stay
  // consecutive and in the order of the values.
  const int32_t n = static_cast<int32_t>(id);
  if (id == cmdid::kObjectProperties) return OnObjectProperties(doc), true;
  if (id == cmdid::kFillColor) return OnColor(doc, 103), true;
  if (id == cmdid::kLineColor) return OnColor(doc, 202), true;
  if (id == cmdid::kFillOpacity) return OnOpacity(doc), true;
  if (id >= cmdid::kLineWidthFirst && id <= cmdid::kLineWidthLast)
    return ChangeEach(doc, false, [n](CPWObject* o) { o->SetLineWidth(n - cmdid::kLineWidthFirst); }), true;
  if (id >= cmdid::kLineStyleFirst && id <= cmdid::kLineStyleLast)
    return ChangeEach(doc, false, [n](CPWObject* o) { o->SetLineStyle(n - cmdid::kLineStyleFirst); }), true;
  // Single sets 0 and double sets the distance between the two ids. Selected objects that are not
  // lines stay as they are.
  if (id == cmdid::kSingleLine || id == cmdid::kDoubleLine)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetLineCount(n - cmdid::kSingleLine);
           }),
           true;
  // Lines and multi-point objects have separate setters, and at most one of the two casts succeeds
  // for an object.
  if (id >= cmdid::kArrowDirectionFirst && id <= cmdid::kArrowDirectionLast)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetArrowDir(n - cmdid::kArrowDirectionFirst);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetArrowDir(n - cmdid::kArrowDirectionFirst);
           }),
           true;
  if (id >= cmdid::kStartArrowFirst && id <= cmdid::kStartArrowLast)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetStartArrowType(n - cmdid::kStartArrowFirst);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetStartArrowType(n - cmdid::kStartArrowFirst);
           }),
           true;
  if (id >= cmdid::kEndArrowFirst && id <= cmdid::kEndArrowLast)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetEndArrowType(n - cmdid::kEndArrowFirst);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetEndArrowType(n - cmdid::kEndArrowFirst);
           }),
           true;
  // Property 107 picks the objects, but only poly-lines have their outline opened or closed.
  if (id == cmdid::kCloseArea) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->IsPropertySupported(107, false); },
        [](CPWObject* o, bool on) {
          if (o->GetType() == PWOBJ_POLYLINE)
            if (auto* p = dynamic_cast<CPWCurveObject*>(o)) p->SetClosed(on ? 1 : 0);
        });
    return true;
  }
  if (id == cmdid::kFixAspectRatio) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->IsPropertySupported(702, false); },
        [](CPWObject* o, bool on) {
          if (auto* i = dynamic_cast<CPWImageObject*>(o)) i->SetFixRatio(on);
        });
    return true;
  }
  if (id == cmdid::kShowImageFile) {
    bool old = false;
    // Tested here as well as in Toggle, because without a button state the data row below must not
    // be applied either.
    if (!ToggleOldState(id, old)) return true;
    Toggle(
        doc, id, true, [](CPWObject* o) { return o->IsPropertySupported(603, false); },
        [](CPWObject* o, bool on) {
          if (auto* f = dynamic_cast<CPWFieldBoxObject*>(o)) f->SetImageForm(on);
        });
    // Comes after the toggle, so the row is applied with the new display setting of the fields.
    ApplyDataSourceRow(doc, true);
    return true;
  }
  if (id == cmdid::kAutoFontSize) {
    // Text still being edited is committed before the switch changes how its size is worked out.
    CommitEditBox();
    Toggle(
        doc, id, true, [](CPWObject* o) { return o->IsPropertySupported(308, false); }, SetAutoFont);
    return true;
  }
  if (id == cmdid::kCheckStretch) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->GetType() == PWOBJ_CHECK; },
        [](CPWObject* o, bool on) {
          if (auto* c = dynamic_cast<CPWCheckObject*>(o)) c->SetStretch(on);
        });
    return true;
  }
  if (id >= cmdid::kCheckMarkTypeFirst && id <= cmdid::kCheckMarkTypeLast) {
    CPWObjectArray scratch;
    const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
    if (objects.empty()) return true;
    ChangeStep step(doc);
    // Objects other than check marks in the selection are skipped and get no snapshot.
    for (CPWObject* o : objects)
      if (auto* c = o->GetType() == PWOBJ_CHECK ? dynamic_cast<CPWCheckObject*>(o) : nullptr) {
        step.Snapshot(o);
        o->Invalidate();
        c->SetCheckMarkType(n - cmdid::kCheckMarkTypeFirst);
        o->Invalidate();
      }
    RefreshPropertyPane(doc);
    return true;
  }
  if (id >= cmdid::kDiagonalFirst && id <= cmdid::kDiagonalLast) {
    ChangeEach(doc, false, [n](CPWObject* o) {
      // Only rectangles take a diagonal; the cast filters out the rest of the selection.
      if (auto* r = dynamic_cast<CPWRectObject*>(o)) r->SetDiagonalLineType(n - cmdid::kDiagonalFirst);
    });
    return true;
  }
  if (id == cmdid::kLineWidthUnitPoint || id == cmdid::kLineWidthUnitMm) {
    // A setting of the document and not of the objects: no step is made and no width changes. It
    // decides the unit in which OnCustomLineWidth shows and accepts widths.
    doc.m_lineWidthUnit = id == cmdid::kLineWidthUnitPoint ? 9 : 7;
    RefreshPropertyPane(doc);
    return true;
  }
  if (id == cmdid::kCustomLineWidth) return OnCustomLineWidth(doc), true;
  if (id == cmdid::kUnlockAll) return OnUnlockAll(doc), true;
  return false;
}

// The counterpart of OnPropertyCommand: sets the enabled and checked state of an entry without
// changing the document. The property numbers and id offsets have to match those used when the
// command runs, or the menu would mark a value other than the one it sets.
bool OnUpdatePropertyCommand(CPenwickDoc& doc, CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  const int32_t n = static_cast<int32_t>(id);
  if (id == cmdid::kObjectProperties) return ui.Enable(doc.GetSelectedPWObjects(nullptr, false, true) > 0), true;
  if (id == cmdid::kFillColor || id == cmdid::kFillOpacity || id == cmdid::kLineColor) {
    ui.Enable(CanApplyProperty(doc, id == cmdid::kFillColor ? 103 : id == cmdid::kFillOpacity ? 104 : 202));
    return true;
  }
  if (id >= cmdid::kLineWidthFirst && id <= cmdid::kLineWidthLast)
    return CheckRule(doc, ui, 200, false, n - cmdid::kLineWidthFirst, [](CPWObject* o) { return o->GetLineWidth(); }),
           true;
  if (id >= cmdid::kLineStyleFirst && id <= cmdid::kLineStyleLast)
    return CheckRule(doc, ui, 201, false, n - cmdid::kLineStyleFirst, [](CPWObject* o) { return o->GetLineStyle(); }),
           true;
  // An object that is not a line gives -1, which equals neither offset, so neither entry is
  // checked.
  if (id == cmdid::kSingleLine || id == cmdid::kDoubleLine)
    return CheckRule(doc, ui, 203, false, n - cmdid::kSingleLine,
                     [](CPWObject* o) {
                       CPWLineObject* l = AsLine(o);
                       return l ? l->GetLineCount() : -1;
                     }),
           true;
  // Property 204 covers both ends of a line; only the function that reads the head differs.
  if (id >= cmdid::kStartArrowFirst && id <= cmdid::kStartArrowLast)
    return CheckRule(doc, ui, 204, false, n - cmdid::kStartArrowFirst, StartHead), true;
  if (id >= cmdid::kEndArrowFirst && id <= cmdid::kEndArrowLast)
    return CheckRule(doc, ui, 204, false, n - cmdid::kEndArrowFirst, EndHead), true;
  // Checked when the last object reports 1 as its closed state, the same value the toggle writes.
  if (id == cmdid::kCloseArea)
    return CheckRule(doc, ui, 107, false, 1,
                     [](CPWObject* o) {
                       auto* c = AsMultiPoint(o);
                       return c ? c->GetClosed() : 0;
                     }),
           true;
  if (id >= cmdid::kArrowDirectionFirst && id <= cmdid::kArrowDirectionLast) return ui.Enable(true), true;
  if (id == cmdid::kFixAspectRatio) {
    CPWObjectArray scratch;
    const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
    bool on = SelectionSupportsUnlocked(doc, false, 702);
    // Seals alone do not enable the entry, but one other object among them does. An empty
    // selection makes any_of false, which also keeps back() below from running on an empty list.
    const bool notSealOnly =
        std::any_of(objects.begin(), objects.end(), [](CPWObject* o) { return o->GetType() != PWOBJ_SEAL; });
    on = on && notSealOnly;
    SetItem(ui, on, on && objects.back()->IsFixRatio());
    return true;
  }
  if (id == cmdid::kShowImageFile) {
    // The two early returns come before the selection is looked at: in create mode the entry is
    // only disabled, while a locked field object also clears its check mark.
    if (InCreateMode(doc)) return ui.Enable(false), true;
    if (HasLockedFieldObject(doc)) return SetItem(ui, false, false), true;
    CPWObjectArray scratch;
    const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
    const bool on = SelectionSupportsUnlocked(doc, true, 603);
    // The cast runs only when the entry is enabled, so f stays null otherwise and the check mark
    // is off.
    auto* f = on ? dynamic_cast<CPWFieldBoxObject*>(objects.back()) : nullptr;
    SetItem(ui, on, f && f->IsImageForm());
    return true;
  }
  if (id == cmdid::kAutoFontSize)
    return CheckRule(doc, ui, 308, true, 1, [](CPWObject* o) { return IsAutoFont(o) ? 1 : 0; }), true;
  if (id == cmdid::kCheckStretch) {
    if (InCreateMode(doc)) return SetItem(ui, false, false), true;
    return CheckRule(doc, ui, 901, false, 1,
                     [](CPWObject* o) {
                       auto* c = dynamic_cast<CPWCheckObject*>(o);
                       return c && c->IsStretch() ? 1 : 0;
                     }),
           true;
  }
  // The check mark types act as a radio group: the entry whose offset equals the type of the last
  // selected object is the one checked.
  if (id >= cmdid::kCheckMarkTypeFirst && id <= cmdid::kCheckMarkTypeLast)
    return CheckRule(doc, ui, 900, false, n - cmdid::kCheckMarkTypeFirst,
                     [](CPWObject* o) {
                       auto* c = dynamic_cast<CPWCheckObject*>(o);
                       return c ? c->GetCheckMarkType() : -1;
                     }),
           true;
  if (id >= cmdid::kDiagonalFirst && id <= cmdid::kDiagonalLast)
    return CheckRule(doc, ui, 205, false, n - cmdid::kDiagonalFirst,
                     [](CPWObject* o) {
                       auto* r = dynamic_cast<CPWRectObject*>(o);
                       return r ? r->GetDiagonalLineType() : -1;
                     }),
           true;
  if (id == cmdid::kLineWidthUnitPoint || id == cmdid::kLineWidthUnitMm) {
    const bool on = SelectionSupportsUnlocked(doc, false, 200);
    // The check mark follows the document's unit, 9 for points and 7 for millimetres, but shows
    // only while the selection supports line widths.
    SetItem(ui, on, on && doc.m_lineWidthUnit == (id == cmdid::kLineWidthUnitPoint ? 9 : 7));
    return true;
  }
  if (id == cmdid::kCustomLineWidth) return ui.Enable(CanApplyProperty(doc, 200)), true;
  if (id == cmdid::kUnlockAll) {
    if (InCreateMode(doc)) return SetItem(ui, false, false), true;
    bool any = false;
    // One locked object that supports property 102, on any page, is enough to enable the command;
    // the selection plays no part.
    for (CPWObject* o : AllObjects(doc)) any |= o->IsPropertySupported(102, false) && o->IsLocked();
    ui.Enable(any);
    return true;
  }
  return false;
}

}  // namespace

namespace doccmd {

// Rows with two ids register a whole range under one name. All of them share the two handlers
// above, so a new id needs a row here and a branch in both handlers.
void RegisterPropertyCommands(CommandTable& table) {
  fpcmd::RegisterFormatCommands(table, {
      {cmdid::kObjectProperties, "ObjectProperties"},
      {cmdid::kFillColor, "FillColor"},
      {cmdid::kLineColor, "LineColor"},
      {cmdid::kFillOpacity, "FillOpacity"},
      {cmdid::kLineWidthFirst, cmdid::kLineWidthLast, "LineWidth"},
      {cmdid::kLineStyleFirst, cmdid::kLineStyleLast, "LineStyle"},
      {cmdid::kSingleLine, "SingleLine"},
      {cmdid::kDoubleLine, "DoubleLine"},
      // The arrow directions have no enabling rule of their own.
      {cmdid::kArrowDirectionFirst, cmdid::kArrowDirectionLast, "ArrowDirection", true},
      {cmdid::kStartArrowFirst, cmdid::kStartArrowLast, "StartArrow"},
      {cmdid::kEndArrowFirst, cmdid::kEndArrowLast, "EndArrow"},
      {cmdid::kCloseArea, "CloseArea"},
      {cmdid::kFixAspectRatio, "FixAspectRatio"},
      {cmdid::kShowImageFile, "ShowImageFile"},
      {cmdid::kAutoFontSize, "AutoFontSize"},
      {cmdid::kCheckStretch, "CheckStretch"},
      {cmdid::kCheckMarkTypeFirst, cmdid::kCheckMarkTypeLast, "CheckMarkType"},
      {cmdid::kLineWidthUnitPoint, "LineWidthUnitPoint"},
      {cmdid::kLineWidthUnitMm, "LineWidthUnitMm"},
      {cmdid::kCustomLineWidth, "CustomLineWidth"},
      {cmdid::kDiagonalFirst, cmdid::kDiagonalLast, "Diagonal"},
      {cmdid::kUnlockAll, "UnlockAll"},
  }, OnPropertyCommand, OnUpdatePropertyCommand);
}

}  // namespace doccmd
