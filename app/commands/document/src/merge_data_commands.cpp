// The merge data commands: loading, setting up and clearing the data, the
// sheet, the merge order of one field object, repeat on output and merging
// on all pages.
#include <algorithm>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/data_view_link.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "doc_command_helpers.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "document/undo_object.h"
#include "mfc/cmd_ui.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_object.h"

using namespace fpcmd;

namespace {

// Settles a load still pending in the viewer, asks for a file, reads it, and only then pushes the
// undo record and shows the viewer. Cancelling the file dialog or failing to read pushes no undo
// step, but a pending load has been settled by then.
void OnLoad(CPenwickDoc& doc) {
  if (CPWDataSourceViewer* v = GetMergeHooks().viewer) {
    // A load the viewer still waited on is kept: the fields take it.
    if (v->IsPending() && v->GetDataSource() == &doc.m_dataSource) {
      v->SetDataSource(&doc.m_dataSource, false);
      ApplyDataSourceRow(doc, true);
    }
    v->Show(false);
  }
  // The loaded data file, else the project's own folder.
  icu::UnicodeString folder = PWDialogFolder(doc);
  // kMemoryData is a marker kept in the path field, not a file, so it cannot serve as the dialog's
  // starting place.
  if (!doc.m_dataSourcePath.isEmpty() && doc.m_dataSourcePath != icu::UnicodeString(kMemoryData))
    folder = doc.m_dataSourcePath;
  icu::UnicodeString path;
  // Any other file is read as text in its own character set, as the batch job does.
  const icu::UnicodeString filter = FormpenLoadString(kFilterMergeData) + FormpenLoadString(kFilterAllFiles);
  if (!GetCommandDialogs().OpenFile(filter, FormpenLoadString(22504), folder, path)) return;
  // Taken before SetDataSourcePath so that it captures the old source. The unique_ptr frees it on
  // the failure return; after a good read, release hands it to the undo stack.
  std::unique_ptr<CUndoObject> record(NewDataSourceRecord(doc));
  // A failed read leaves path and sheets as they were (the viewer may show them).
  if (!SetDataSourcePath(doc, path)) {
    ShowCommandMessage(21901);
    return;
  }
  doc.PushUndo(record.release(), true);
  // The new data waits for the viewer's OK; its Cancel puts the old back.
  if (CPWDataSourceViewer* v = GetMergeHooks().viewer) {
    v->SetDataSource(&doc.m_dataSource, true);
    v->SetStepDocument(&doc);
  }
  ShowDataSourceViewer(doc, true);
  doc.SetModifiedFlag(true);
}

// Sheet numbers count from 1 here while the viewer's pages count from 0: entering 3 sets current
// sheet 3 and activates page 2.
void OnSheet(CPenwickDoc& doc) {
  CPWNumberRequest r;
  r.captionId = 22528;
  r.labelId = 22529;
  r.initial = static_cast<float>(doc.m_dataSource.GetCurrentSheet());
  r.lower = 1;
  r.upper = doc.m_dataSource.GetSheetCount();
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  // Pushed once the dialog is accepted but before SetCurrentSheet, so a cancel leaves no step and
  // undo has the former sheet.
  doc.PushUndo(NewDataSourceRecord(doc), true);
  // The cast drops any fraction, 2.9 becoming 2. The value is not clamped here, so the range 1 to
  // sheet count rests on the dialog.
  const int32_t number = static_cast<int32_t>(value);
  doc.m_dataSource.SetCurrentSheet(number);
  CPWDataSourceViewer* v = GetMergeHooks().viewer;
  if (v && number - 1 < v->GetPageCount() && v->HasPage(number - 1)) v->ActivatePageByProgram(number - 1);
  ApplyDataSourceRow(doc, true);
  RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

// Works on exactly one selected object that supports property 600. The number runs from 1 to the
// count of field boxes and tables.
void OnMergeOrder(CPenwickDoc& doc) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  if (objects.size() != 1 || !objects[0]->IsPropertySupported(600, false)) return;
  CPWObject* object = objects[0];
  const int32_t fields = doc.CountPWObjects(PWOBJ_FIELDBOX, PWOBJ_TABLE);
  CPWNumberRequest r;
  r.captionId = 22507;
  r.labelId = 22515;
  r.initial = static_cast<float>(object->GetSequenceNumber());
  r.lower = 1;
  r.upper = fields;
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  ChangeStep step(doc);
  // The snapshot has to precede ModifySequence, or the record would hold the new number. The
  // refill below gets the same record, which keeps renumbering and refilled fields in one undo
  // step.
  step.Snapshot(object);
  doc.ModifySequence(object, static_cast<int32_t>(value), step.Record());
  ApplyDataSourceRowInStep(doc, step.Record(), true);
  doc.SetModifiedFlag(true);
  RefreshPropertyPane(doc);
}

// Gives every supporting object in the selection the same new state instead of flipping each one:
// with old true, a mixed selection ends up all off.
void OnRepeat(CPenwickDoc& doc, uint32_t id) {
  bool old = false;
  if (!ToggleOldState(id, old)) return;
  ChangeStep step(doc);
  CPWObjectArray scratch;
  for (CPWObject* o : doc.SelectedPWObjectsView(scratch, false, true)) {
    if (!o->IsPropertySupported(600, false)) continue;
    step.Snapshot(o);
    o->SetRepeatData(!old);
  }
  ApplyDataSourceRowInStep(doc, step.Record(), true);
  RefreshPropertyPane(doc);
  doc.SetModifiedFlag(true);
}

// True means the id belongs to this group, even if its handler stopped early, for instance on a
// cancelled dialog; false leaves the id to others.
bool OnMergeDataCommand(CPenwickDoc& doc, uint32_t id) {
  switch (id) {
    case cmdid::kLoadMergeData: OnLoad(doc); return true;
    case cmdid::kMergeDataSettings:
      doc.PushUndo(NewDataSourceRecord(doc), true);
      if (CPWDataSourceViewer* v = GetMergeHooks().viewer) v->SetStepDocument(&doc);
      ShowDataSourceViewer(doc, false);
      return true;
    case cmdid::kClearMergeData:
      doc.PushUndo(NewDataSourceRecord(doc), true);
      SetDataSourcePath(doc, icu::UnicodeString());
      doc.SetModifiedFlag(true);
      RefreshPropertyPane(doc);
      return true;
    case cmdid::kSheetNumber: OnSheet(doc); return true;
    case cmdid::kMergeOrderByNumber: OnMergeOrder(doc); return true;
    case cmdid::kRepeatOnOutput: OnRepeat(doc, id); return true;
    case cmdid::kMergeOrderByClicks: StartMergeOrderByClicks(doc); return true;
    case cmdid::kMergeAllPages:
      doc.m_bAllPagesRepeat = !doc.m_bAllPagesRepeat;
      doc.SetModifiedFlag(true);
      return true;
    default: return false;
  }
}

bool OnUpdateMergeDataCommand(CPenwickDoc& doc, CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  switch (id) {
    case cmdid::kLoadMergeData:
    case cmdid::kClearMergeData:
    case cmdid::kSheetNumber:
    case cmdid::kMergeDataSettings: {
      bool on = !InCreateMode(doc) && doc.IsPaperOpen() && !HasLockedFieldObject(doc) && doc.GetPageCount() >= 1 &&
                HasFieldObject(doc);
      // Loading is exempt because it is what supplies the path; the other three commands need data
      // that is already set.
      if (id != cmdid::kLoadMergeData) on = on && !doc.m_dataSourcePath.isEmpty();
      ui.Enable(on);
      return true;
    }
    case cmdid::kMergeOrderByNumber: {
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
      // The size test stands before objects[0], so an empty selection is never indexed.
      ui.Enable(!InCreateMode(doc) && !HasLockedFieldObject(doc) && objects.size() == 1 &&
                objects[0]->IsPropertySupported(600, false));
      return true;
    }
    case cmdid::kRepeatOnOutput: {
      if (InCreateMode(doc)) return SetItem(ui, false, false), true;
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
      // The check mark follows the last selected object. back() is evaluated only when on is true,
      // so SelectionSupportsUnlocked must refuse an empty selection.
      const bool on = !HasLockedFieldObject(doc) && SelectionSupportsUnlocked(doc, false, 600);
      SetItem(ui, on, on && objects.back()->IsRepeatData());
      return true;
    }
    case cmdid::kMergeOrderByClicks: ui.Enable(IsMergeOrderByClicksEnabled(doc)); return true;
    case cmdid::kMergeAllPages: SetItem(ui, doc.IsPaperOpen(), doc.m_bAllPagesRepeat); return true;
    default: return false;
  }
}

}  // namespace

namespace doccmd {

// One pair of handlers serves all eight ids and switches on the id, so a new entry here also needs
// a case in both switches.
void RegisterMergeDataCommands(CommandTable& table) {
  fpcmd::RegisterFormatCommands(table, {
      {cmdid::kLoadMergeData, "LoadMergeData"},
      {cmdid::kClearMergeData, "ClearMergeData"},
      {cmdid::kSheetNumber, "SheetNumber"},
      {cmdid::kMergeOrderByNumber, "MergeOrderByNumber"},
      {cmdid::kRepeatOnOutput, "RepeatOnOutput"},
      {cmdid::kMergeDataSettings, "MergeDataSettings"},
      {cmdid::kMergeOrderByClicks, "MergeOrderByClicks"},
      {cmdid::kMergeAllPages, "MergeAllPages"},
  }, OnMergeDataCommand, OnUpdateMergeDataCommand);
  // Nothing is re-read for a document without a shown page.
  table.Register(
      cmdid::kRecalculate, "Recalculate",
      [](CPenwickDoc& doc) {
        // Tested again on execution, since a command can be run without its update handler having
        // been asked first.
        if (IsRecalculateEnabled(doc)) OnRecalculate(doc);
      },
      [](CPenwickDoc& doc, CCmdUI& ui) { ui.Enable(IsRecalculateEnabled(doc)); });
}

}  // namespace doccmd
