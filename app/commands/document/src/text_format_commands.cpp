// Formatting of text boxes, field boxes and table cells: display format,
// formula, margins, character grid, vertical writing and reversed direction.
#include <cmath>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "commands/format_commands.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "document/pw_settings.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_text_object.h"

using namespace fpcmd;

// Runs and enables the commands that change a text object's display format, margins, character
// grid and writing direction. One dispatcher runs the commands and another updates their menu
// state, and both switch on the same ids. The format, margin and grid handlers commit the edit
// box, take one supporting object as the source or context of a dialog, and change no object's
// property until that dialog is accepted; the direction handler flips a toggle without a dialog.
// Changes are made under a ChangeStep, with each object snapshotted before it is altered, and end
// with Finish. One static hook set supplies the formula dialog and the locale lookup.
CPWFormatCommandHooks& GetFormatCommandHooks() {
  static CPWFormatCommandHooks hooks;
  return hooks;
}

void SetFormatCommandHooks(const CPWFormatCommandHooks& hooks) { GetFormatCommandHooks() = hooks; }

namespace {

// Gives null for an object that is not a text object and also for a null pointer, so the result of
// LastSupporting can be passed straight in and tested once afterwards.
CPWTextObject* AsText(CPWObject* o) { return dynamic_cast<CPWTextObject*>(o); }

void OnDisplayFormat(CPenwickDoc& doc) {
  CommitEditBox();
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  CPWObject* last = LastSupporting(objects, 300);
  if (!last) return;
  CPWFormatCommandHooks& hooks = GetFormatCommandHooks();
  CPWSettings* settings = GetAppContext().settings;
  // The locale is filled in only while the setting is empty, so a stored one is not overwritten.
  // If the hook fails the setting stays empty and the next run asks again.
  if (settings && settings->m_locale.isEmpty() && hooks.initLocaleInfo) {
    icu::UnicodeString locale;
    if (hooks.initLocaleInfo(locale)) settings->m_locale = locale;
  }
  icu::UnicodeString format;
  // Cancelling returns before the ChangeStep exists, so there is nothing to record or undo.
  if (!GetCommandDialogs().TextFormat(doc, *last, format)) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    step.Snapshot(o);
    if (CPWTextObject* t = AsText(o)) {
      t->SetDisplayFormat(format);
      t->Invalidate();
    }
  }
  Finish(doc);
}

// Margins in the settings' unit: millimetres with one decimal, inches with two.
void OnMargin(CPenwickDoc& doc, bool horizontal) {
  CommitEditBox();
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  CPWTextObject* last = AsText(LastSupporting(objects, 304));
  if (!last) return;
  // Unit setting 0 means millimetres and any other value inches. The scale is ten to the power of
  // the decimals shown, and the rounding below depends on that match.
  const bool mm = UnitSetting() == 0;
  const int32_t unit = mm ? QXCommonNS::QXUnitMm : QXCommonNS::QXUnitIn;
  const double scale = mm ? 10.0 : 100.0;
  const QXCommonNS::QXValue margin = horizontal ? last->GetHorizontalMargin() : last->GetVerticalMargin();
  // A margin that was never given a unit counts as 0 and is not converted.
  const double current = margin.getUnitType() == QXCommonNS::QXUnitNone ? 0.0 : margin.getRealValue(unit);
  CPWNumberRequest r;
  r.captionId = horizontal ? 22508 : 22509;
  r.labelId = 22516;
  r.unit = mm ? u"mm" : u"in";
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = mm ? 1 : 2;
  // Rounds to the precision the dialog shows: 12.34 mm becomes floor(123.9) / 10 = 12.3, and 0.256
  // in becomes floor(26.1) / 100 = 0.26.
  r.initial = static_cast<float>(std::floor(current * scale + 0.5) / scale);
  // The limits count steps of the last decimal, not whole units: 1000 stands for 100.0 mm, and 100
  // / 25.4 * 100 = 393.7 rounds to 394, which is 3.94 in.
  r.lower = 0;
  // 100 millimetres in the dialog's steps.
  r.upper = mm ? 1000 : static_cast<int32_t>(std::lround(100.0 / 25.4 * 100.0));
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  // The number is stored together with the unit it was typed in, so no conversion happens here.
  const QXCommonNS::QXValue entered(value, unit);
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    // In a mixed selection the objects without the property are passed over and get no snapshot.
    CPWTextObject* t = o->IsPropertySupported(304, false) ? AsText(o) : nullptr;
    if (!t) continue;
    step.Snapshot(o);
    if (horizontal)
      t->SetHorizontalMargin(entered);
    else
      t->SetVerticalMargin(entered);
    t->Invalidate();
  }
  Finish(doc);
}

void OnGrid(CPenwickDoc& doc, bool columns) {
  CommitEditBox();
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  CPWTextObject* last = AsText(LastSupporting(objects, 305));
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = columns ? 22510 : 22511;
  r.labelId = columns ? 22517 : 22518;
  r.lower = 1;
  r.upper = 100;
  r.initial = static_cast<float>(columns ? last->GetHorizontalPitch() : last->GetVerticalPitch());
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    CPWTextObject* t = o->IsPropertySupported(305, false) ? AsText(o) : nullptr;
    if (!t) continue;
    step.Snapshot(o);
    // The dialog returns a double and the pitch is an int, so the cast drops any fraction.
    if (columns)
      t->SetHorizontalPitch(static_cast<int>(value));
    else
      t->SetVerticalPitch(static_cast<int>(value));
    t->Invalidate();
  }
  Finish(doc);
}

// Every supporting object gets the opposite of the one old state, not of its own. With old false,
// a vertical and a horizontal box both end up vertical, so a mixed selection becomes uniform.
void OnDirection(CPenwickDoc& doc, uint32_t id, bool vertical) {
  bool old = false;
  if (!ToggleOldState(id, old)) return;
  ChangeStep step(doc);
  CommitEditBox();
  const int property = vertical ? 303 : 306;
  CPWObjectArray scratch;
  for (CPWObject* o : doc.SelectedPWObjectsView(scratch, true, true)) {
    CPWTextObject* t = o->IsPropertySupported(property, false) ? AsText(o) : nullptr;
    if (!t) continue;
    step.Snapshot(o);
    if (vertical)
      t->SetVerticalText(!old);
    else
      t->SetReversalText(!old);
    t->Invalidate();
  }
  Finish(doc);
}

// True means the id belongs to this group, even when the user cancelled the dialog; false means it
// does not.
bool OnTextFormatCommand(CPenwickDoc& doc, uint32_t id) {
  switch (id) {
    case cmdid::kDisplayFormat: OnDisplayFormat(doc); return true;
    case cmdid::kFormula:
      // The formula hook may be unset, in which case the command only refreshes the property pane.
      if (auto& f = GetFormatCommandHooks().showFormulaDialog) f(doc);
      RefreshPropertyPane(doc);
      return true;
    case cmdid::kSideMargins: OnMargin(doc, true); return true;
    case cmdid::kTopBottomMargins: OnMargin(doc, false); return true;
    case cmdid::kColumnGrid: OnGrid(doc, true); return true;
    case cmdid::kRowGrid: OnGrid(doc, false); return true;
    case cmdid::kVerticalText: OnDirection(doc, id, true); return true;
    case cmdid::kReversedText: OnDirection(doc, id, false); return true;
    default: return false;
  }
}

// The property numbers must match those the handlers test, or an item would be enabled for a
// selection its handler then ignores.
bool OnUpdateTextFormatCommand(CPenwickDoc& doc, CCmdUI& ui) {
  switch (ui.m_nID) {
    case cmdid::kDisplayFormat: ui.Enable(CanApplyProperty(doc, 300)); return true;
    case cmdid::kFormula: ui.Enable(CanApplyProperty(doc, 301)); return true;
    case cmdid::kSideMargins:
    case cmdid::kTopBottomMargins: ui.Enable(CanApplyProperty(doc, 304)); return true;
    case cmdid::kColumnGrid:
    case cmdid::kRowGrid: ui.Enable(CanApplyProperty(doc, 305)); return true;
    case cmdid::kVerticalText:
    case cmdid::kReversedText: {
      const bool vertical = ui.m_nID == cmdid::kVerticalText;
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
      const bool on = SelectionSupportsUnlocked(doc, true, vertical ? 303 : 306);
      // back() needs a non-empty array, so it is reached only when the selection supports the
      // property. The last object alone decides the state shown for the whole selection.
      CPWTextObject* t = on ? AsText(objects.back()) : nullptr;
      SetItem(ui, on, t && (vertical ? t->IsVerticalText() : t->IsReversalText()));
      return true;
    }
    default: return false;
  }
}

}  // namespace

namespace doccmd {

void RegisterTextFormatCommands(CommandTable& table) {
  // A new command needs an entry here and a case in both switches, since their default branch
  // turns down unknown ids.
  fpcmd::RegisterFormatCommands(table, {
      {cmdid::kDisplayFormat, "DisplayFormat"},
      {cmdid::kFormula, "Formula"},
      {cmdid::kVerticalText, "VerticalText"},
      {cmdid::kReversedText, "ReversedText"},
      {cmdid::kSideMargins, "SideMargins"},
      {cmdid::kTopBottomMargins, "TopBottomMargins"},
      {cmdid::kColumnGrid, "ColumnGrid"},
      {cmdid::kRowGrid, "RowGrid"},
  }, OnTextFormatCommand, OnUpdateTextFormatCommand);
}

}  // namespace doccmd
