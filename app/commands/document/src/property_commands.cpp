// Lines, fills, arrows and closed outlines, and the property commands on the
// selection (aspect lock, image display, automatic font size, check marks,
// diagonals, the custom line width and its unit, unlocking everything).
#include <cmath>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/doc_window.h"
#include "commands/format_commands.h"
#include "commands/merge_data.h"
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

CPWLineObject* AsLine(CPWObject* o) { return o->GetType() == PWOBJ_LINE ? dynamic_cast<CPWLineObject*>(o) : nullptr; }

// Free curves, poly-lines and connectors.
CPWCurveObject* AsMultiPoint(CPWObject* o) {
  const int32_t t = o->GetType();
  return t == PWOBJ_CURVE || t == PWOBJ_POLYLINE || t == PWOBJ_CONNECTOR ? dynamic_cast<CPWCurveObject*>(o) : nullptr;
}

// The colour dialogs of fill (103) and line (202).
void OnColor(CPenwickDoc& doc, int property) {
  const auto objects = SelectedObjects(doc, false);
  CPWObject* last = LastSupporting(objects, property);
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = 22524;
  r.labelId = 22525;
  r.mode = CPWNumberRequest::kColor;
  r.initial = static_cast<float>(property == 103 ? last->GetFillColor() : last->GetLineColor());
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  const int32_t color = static_cast<int32_t>(value);
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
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
  CommitEditBox();
  const auto objects = SelectedObjects(doc, true);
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
    o->SetFillTransparency(static_cast<int32_t>(value));
    o->Invalidate();
  }
  Finish(doc);
}

// Every selected object gets a snapshot and then the change.
template <class F>
void ChangeEach(CPenwickDoc& doc, bool expand, F change) {
  const auto objects = SelectedObjects(doc, expand);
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
  bool old = false;
  if (!ToggleOldState(id, old)) return;
  std::unique_ptr<ChangeStep> step;
  for (CPWObject* o : SelectedObjects(doc, expand)) {
    if (!pass(o)) continue;
    if (!step) step = std::make_unique<ChangeStep>(doc);
    step->Snapshot(o);
    o->Invalidate();
    set(o, !old);
    o->Invalidate();
  }
  if (step) Finish(doc);
}

void SetAutoFont(CPWObject* o, bool on) {
  if (auto* t = dynamic_cast<CPWTextObject*>(o)) t->SetAutoFontSize(on);
  if (o->IsGroup())
    if (const auto* members = o->GetMemberObjects())
      for (CPWObject* m : *members) SetAutoFont(m, on);
}

bool IsAutoFont(CPWObject* o) {
  if (auto* t = dynamic_cast<CPWTextObject*>(o)) return t->IsAutoFontSize();
  return false;
}

// Rounded half up to the decimals of the unit.
double RoundTo(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  return std::floor(v * f + 0.5) / f;
}

void OnCustomLineWidth(CPenwickDoc& doc) {
  const auto objects = SelectedObjects(doc, true);
  CPWObject* first = nullptr;
  for (CPWObject* o : objects)
    if (o->IsPropertySupported(200, false)) {
      first = o;
      break;
    }
  if (!first) return;
  const bool mm = doc.m_lineWidthUnit == 7;
  const int32_t unit = mm ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitPt;
  CPWNumberRequest r;
  r.captionId = 22559;
  r.labelId = 22558;
  r.unit = mm ? u"mm" : u"pt";
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = mm ? 1 : 2;
  const QXCommonNS::QXValue current = first->GetCustomLineWidth().GetValue();
  const double shown = current.getUnitType() == QXCommonNS::QXUnitNone ? 0.0 : current.getRealValue(unit);
  r.initial = static_cast<float>(RoundTo(shown, r.decimals));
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
    o->SetCustomLineWidth(CUXValue(static_cast<float>(value), unit));
    o->Invalidate();
  }
  Finish(doc);
}

void OnUnlockAll(CPenwickDoc& doc) {
  ChangeStep step(doc);
  const auto all = AllObjects(doc);
  for (CPWObject* o : all) step.Snapshot(o);
  for (CPWObject* o : all) {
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
  const auto objects = SelectedObjects(doc, expand);
  const bool on = AllSupportUnlocked(objects, property);
  SetItem(ui, on, on && value(objects.back()) == expected);
}

}  // namespace

bool OnPropertyCommand(CPenwickDoc& doc, uint32_t id) {
  const int32_t n = static_cast<int32_t>(id);
  if (id == 33052) return OnObjectProperties(doc), true;
  if (id == 32956) return OnColor(doc, 103), true;
  if (id == 32957) return OnColor(doc, 202), true;
  if (id == 33121) return OnOpacity(doc), true;
  if (id >= 33100 && id <= 33105) return ChangeEach(doc, false, [n](CPWObject* o) { o->SetLineWidth(n - 33100); }), true;
  if (id >= 32962 && id <= 32964) return ChangeEach(doc, false, [n](CPWObject* o) { o->SetLineStyle(n - 32962); }), true;
  if (id == 32965 || id == 32966)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetLineCount(n - 32965);
           }),
           true;
  if (id >= 32967 && id <= 32970)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetArrowDir(n - 32967);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetArrowDir(n - 32967);
           }),
           true;
  if (id >= 33150 && id <= 33159)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetStartArrowType(n - 33150);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetStartArrowType(n - 33150);
           }),
           true;
  if (id >= 33160 && id <= 33169)
    return ChangeEach(doc, false, [n](CPWObject* o) {
             if (CPWLineObject* l = AsLine(o)) l->SetEndArrowType(n - 33160);
             if (CPWCurveObject* c = AsMultiPoint(o)) c->SetEndArrowType(n - 33160);
           }),
           true;
  if (id == 33098) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->IsPropertySupported(107, false); },
        [](CPWObject* o, bool on) {
          if (o->GetType() == PWOBJ_POLYLINE)
            if (auto* p = dynamic_cast<CPWCurveObject*>(o)) p->SetClosed(on ? 1 : 0);
        });
    return true;
  }
  if (id == 33077) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->IsPropertySupported(702, false); },
        [](CPWObject* o, bool on) {
          if (auto* i = dynamic_cast<CPWImageObject*>(o)) i->SetFixRatio(on);
        });
    return true;
  }
  if (id == 33086) {
    bool old = false;
    if (!ToggleOldState(id, old)) return true;
    Toggle(
        doc, id, true, [](CPWObject* o) { return o->IsPropertySupported(603, false); },
        [](CPWObject* o, bool on) {
          if (auto* f = dynamic_cast<CPWFieldBoxObject*>(o)) f->SetImageForm(on);
        });
    ApplyDataSourceRow(doc, true);
    return true;
  }
  if (id == 33091) {
    CommitEditBox();
    Toggle(
        doc, id, true, [](CPWObject* o) { return o->IsPropertySupported(308, false); }, SetAutoFont);
    return true;
  }
  if (id == 33692) {
    Toggle(
        doc, id, false, [](CPWObject* o) { return o->GetType() == PWOBJ_CHECK; },
        [](CPWObject* o, bool on) {
          if (auto* c = dynamic_cast<CPWCheckObject*>(o)) c->SetStretch(on);
        });
    return true;
  }
  if (id >= 33700 && id <= 33704) {
    const auto objects = SelectedObjects(doc, false);
    if (objects.empty()) return true;
    ChangeStep step(doc);
    for (CPWObject* o : objects)
      if (auto* c = o->GetType() == PWOBJ_CHECK ? dynamic_cast<CPWCheckObject*>(o) : nullptr) {
        step.Snapshot(o);
        o->Invalidate();
        c->SetCheckMarkType(n - 33700);
        o->Invalidate();
      }
    RefreshPropertyPane(doc);
    return true;
  }
  if (id >= 33708 && id <= 33711) {
    ChangeEach(doc, false, [n](CPWObject* o) {
      if (auto* r = dynamic_cast<CPWRectObject*>(o)) r->SetDiagonalLineType(n - 33708);
    });
    return true;
  }
  if (id == 33705 || id == 33706) {
    doc.m_lineWidthUnit = id == 33705 ? 9 : 7;
    RefreshPropertyPane(doc);
    return true;
  }
  if (id == 33707) return OnCustomLineWidth(doc), true;
  if (id == 33543) return OnUnlockAll(doc), true;
  return false;
}

bool OnUpdatePropertyCommand(CPenwickDoc& doc, CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  const int32_t n = static_cast<int32_t>(id);
  if (id == 33052) return ui.Enable(doc.GetSelectedPWObjects(nullptr, false, true) > 0), true;
  if (id == 32956 || id == 33121 || id == 32957) {
    ui.Enable(CanApplyProperty(doc, id == 32956 ? 103 : id == 33121 ? 104 : 202));
    return true;
  }
  if (id >= 33100 && id <= 33105)
    return CheckRule(doc, ui, 200, false, n - 33100, [](CPWObject* o) { return o->GetLineWidth(); }), true;
  if (id >= 32962 && id <= 32964)
    return CheckRule(doc, ui, 201, false, n - 32962, [](CPWObject* o) { return o->GetLineStyle(); }), true;
  if (id == 32965 || id == 32966)
    return CheckRule(doc, ui, 203, false, n - 32965,
                     [](CPWObject* o) {
                       CPWLineObject* l = AsLine(o);
                       return l ? l->GetLineCount() : -1;
                     }),
           true;
  if (id >= 33150 && id <= 33159) return CheckRule(doc, ui, 204, false, n - 33150, StartHead), true;
  if (id >= 33160 && id <= 33169) return CheckRule(doc, ui, 204, false, n - 33160, EndHead), true;
  if (id == 33098)
    return CheckRule(doc, ui, 107, false, 1,
                     [](CPWObject* o) {
                       auto* c = AsMultiPoint(o);
                       return c ? c->GetClosed() : 0;
                     }),
           true;
  if (id >= 32967 && id <= 32970) return ui.Enable(true), true;
  if (id == 33077) {
    const auto objects = SelectedObjects(doc, false);
    bool on = AllSupportUnlocked(objects, 702);
    bool notSealOnly = false;
    for (CPWObject* o : objects) notSealOnly |= o->GetType() != PWOBJ_SEAL;
    on = on && notSealOnly;
    SetItem(ui, on, on && objects.back()->IsFixRatio());
    return true;
  }
  if (id == 33086) {
    if (InCreateMode(doc)) return ui.Enable(false), true;
    if (HasLockedFieldObject(doc)) return SetItem(ui, false, false), true;
    const auto objects = SelectedObjects(doc, true);
    const bool on = AllSupportUnlocked(objects, 603);
    auto* f = on ? dynamic_cast<CPWFieldBoxObject*>(objects.back()) : nullptr;
    SetItem(ui, on, f && f->IsImageForm());
    return true;
  }
  if (id == 33091)
    return CheckRule(doc, ui, 308, true, 1, [](CPWObject* o) { return IsAutoFont(o) ? 1 : 0; }), true;
  if (id == 33692) {
    if (InCreateMode(doc)) return SetItem(ui, false, false), true;
    return CheckRule(doc, ui, 901, false, 1,
                     [](CPWObject* o) {
                       auto* c = dynamic_cast<CPWCheckObject*>(o);
                       return c && c->IsStretch() ? 1 : 0;
                     }),
           true;
  }
  if (id >= 33700 && id <= 33704)
    return CheckRule(doc, ui, 900, false, n - 33700,
                     [](CPWObject* o) {
                       auto* c = dynamic_cast<CPWCheckObject*>(o);
                       return c ? c->GetCheckMarkType() : -1;
                     }),
           true;
  if (id >= 33708 && id <= 33711)
    return CheckRule(doc, ui, 205, false, n - 33708,
                     [](CPWObject* o) {
                       auto* r = dynamic_cast<CPWRectObject*>(o);
                       return r ? r->GetDiagonalLineType() : -1;
                     }),
           true;
  if (id == 33705 || id == 33706) {
    const bool on = AllSupportUnlocked(SelectedObjects(doc, false), 200);
    SetItem(ui, on, on && doc.m_lineWidthUnit == (id == 33705 ? 9 : 7));
    return true;
  }
  if (id == 33707) return ui.Enable(CanApplyProperty(doc, 200)), true;
  if (id == 33543) {
    if (InCreateMode(doc)) return SetItem(ui, false, false), true;
    bool any = false;
    for (CPWObject* o : AllObjects(doc)) any |= o->IsPropertySupported(102, false) && o->IsLocked();
    ui.Enable(any);
    return true;
  }
  return false;
}
