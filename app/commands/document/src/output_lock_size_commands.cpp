// Output, output on other pages, lock, matching sizes, scaling pictures, and
// the rows and columns of field tables.
#include <algorithm>
#include <cstdio>

#include "command_support.h"
#include "commands/command_dialogs.h"
#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/merge_data.h"
#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "pageobjects/pw_curve_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_table_cell_object.h"
#include "pageobjects/pw_table_object.h"

using namespace fpcmd;

namespace {

int32_t PaperPageCount(CPenwickDoc& doc) { return doc.GetPageCount(); }

// The item's state before the click is the new output flag: checked means "no output", so old =
// true turns output back on and old = false turns it off. Each object is snapshotted before its
// flag changes, so the step holds the earlier state.
void OnNoOutput(CPenwickDoc& doc, uint32_t id) {
  bool old = false;
  if (!ToggleOldState(id, old)) return;
  ChangeStep step(doc);
  CPWObjectArray scratch;
  for (CPWObject* o : doc.SelectedPWObjectsView(scratch, false, true)) {
    step.Snapshot(o);
    // A checked item ("no output") outputs the objects again.
    o->SetOutput(old);
    o->Invalidate();
  }
  Finish(doc);
}

// The last selected object supplies the values the dialog opens with, and the answer then goes to
// the whole selection. Cancelling returns before the ChangeStep is made, so no step is opened for
// it.
void OnOutputPages(CPenwickDoc& doc) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  if (objects.empty()) return;
  CPWObject* last = objects.back();
  CPWOutPagesRequest r;
  r.type = last->GetOutputPageType();
  r.area = last->GetOutputPageArea();
  r.pageCount = PaperPageCount(doc);
  // An object with no page list is offered the whole document, so with 12 pages the dialog starts
  // at "1-12".
  if (r.area.isEmpty()) {
    char b[32];
    std::snprintf(b, sizeof b, "1-%d\n", r.pageCount);
    r.area = icu::UnicodeString(b, -1, US_INV);
  }
  if (!GetCommandDialogs().OutputPages(r)) return;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    step.Snapshot(o);
    // Objects without property 105 keep their page setting even when they are selected together
    // with some that have it.
    if (!o->IsPropertySupported(105, false)) continue;
    // Text takes the chosen type as it is, and its page list is replaced only for type 2, so
    // choosing another type keeps the old list. Other objects have just an all-pages flag here:
    // type 1 sets it and every other type, 2 included, clears it.
    if (o->GetType() == PWOBJ_TEXT) {
      o->SetOutputPageType(r.type);
      if (r.type == 2) o->SetOutputPageArea(r.area);
    } else {
      o->SetOutputAllPages(r.type == 1);
    }
    o->Invalidate();
  }
  Finish(doc);
}

// One locked object is enough to make the command unlock. With three objects of which one is
// locked, anyLocked is true and lock is false, so all three end up unlocked; locking happens only
// when none was locked. The state is worked out over the whole selection before the first change,
// because the loop below alters the flags it reads.
void OnLock(CPenwickDoc& doc) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  bool anyLocked = false;
  for (CPWObject* o : objects) anyLocked |= o->IsLocked();
  const bool lock = !anyLocked;
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    step.Snapshot(o);
    // A table's cells carry lock flags of their own, so they are set along with the table to keep
    // both in agreement.
    if (o->GetType() == PWOBJ_TABLE)
      if (const auto* cells = o->GetMemberObjects())
        for (CPWObject* c : *cells) {
          c->SetLock(lock);
          o->Invalidate();
        }
    o->SetLock(lock);
    o->Invalidate();
  }
  RefreshPropertyPane(doc);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, nullptr);
  doc.SetModifiedFlag(true);
}

// 0 width, 1 height, 2 both.
void OnMatchSize(CPenwickDoc& doc, int which) {
  if (!doc.IsPaperOpen() || !doc.m_pFocusedObject) return;
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
  // The reference is the focus object when it takes part; a linked connector does not (a band
  // selection may have made one the focus), so then the last selected object that does.
  const CPWObject* reference = doc.m_pFocusedObject;
  const auto takesPart = [&](const CPWObject* o) { return !doc.FollowsLinkedObjects(o); };
  if (!takesPart(reference)) {
    // The search runs from the back to find the last one. If no selected object takes part, the
    // reference stays the focus object, and the loop below then skips every object, so nothing is
    // resized.
    const auto last = std::find_if(objects.rbegin(), objects.rend(), takesPart);
    if (last != objects.rend()) reference = *last;
  }
  RECT ref{};
  reference->GetRect(ref, 1);
  const LONG refW = ref.right - ref.left, refH = ref.bottom - ref.top;
  ChangeStep step(doc);
  // Linked connectors keep their shape; their ends follow the sized objects.
  std::vector<std::pair<CPWObject*, const CPWObject*>> sized;
  for (CPWObject* o : objects) {
    step.Snapshot(o);
    if (doc.FollowsLinkedObjects(o)) continue;
    // The snapshot copy is paired with the live object only if the record's newest entry has the
    // same id; otherwise that entry belongs to another object. CarryConnectors needs both the old
    // and the new geometry.
    if (!step.Record()->m_objects.empty() && step.Record()->m_objects.back()->GetId() == o->GetId())
      sized.push_back({o, step.Record()->m_objects.back()});
    RECT r{};
    o->GetRect(r, o->GetType() == PWOBJ_LINE ? 0 : 1);
    // The size before the change is kept for the seal's proportions. It is computed in double
    // because the edges are overwritten below.
    const double w = static_cast<double>(r.right) - r.left, h = static_cast<double>(r.bottom) - r.top;
    const bool seal = o->GetType() == PWOBJ_SEAL;
    if (which != 1) {
      // The edge with the smaller coordinate stays and the other one moves, so a line running
      // right to left keeps its direction. With left 80, right 30 and a reference width of 20, low
      // is right (30) and left becomes 50.
      LONG& low = r.left <= r.right ? r.left : r.right;
      LONG& high = r.left <= r.right ? r.right : r.left;
      high = low + refW;
    }
    // A seal skips its height when both sizes are matched, because the height is derived from the
    // new width further down.
    if (which == 1 || (which == 2 && !seal)) {
      LONG& low = r.top <= r.bottom ? r.top : r.bottom;
      LONG& high = r.top <= r.bottom ? r.bottom : r.top;
      high = low + refH;
    }
    // A seal keeps its proportions. One of 40 by 20 matched to width 100 becomes 100 by 50, and
    // matched to height 100 it becomes 200 by 100. The test on w and h avoids dividing by zero; a
    // seal with an empty or reversed side changes only in the matched direction.
    if (seal && w > 0 && h > 0) {
      if (which != 1)
        r.bottom = r.top + static_cast<LONG>((static_cast<double>(r.right) - r.left) * h / w);
      else
        r.right = r.left + static_cast<LONG>((static_cast<double>(r.bottom) - r.top) * w / h);
    }
    // A curve is defined by its points, so they are mapped into the new rectangle and set, where
    // other objects simply take the rectangle.
    if (auto* c = dynamic_cast<CPWCurveObject*>(o)) {
      std::vector<POINT> points;
      c->GetMappedPoints(r, points);
      c->SetPoints(points, true);
    } else {
      o->SetRect(r, true);
    }
  }
  // Connectors are carried after the loop, when all objects have their final size, since a
  // connector may join two of them.
  doc.CarryConnectors(sized, step.Record());
  doc.SetModifiedFlag(true);
}

// The last selected object supporting property 702 must be a picture; its ratio becomes the
// dialog's initial value. Without one the command ends before asking.
void OnScale(CPenwickDoc& doc, bool width) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  auto* last = dynamic_cast<CPWImageObject*>(LastSupporting(objects, 702));
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = 22530;
  r.labelId = width ? 22531 : 22532;
  r.unit = u"%";
  r.lower = 1;
  r.upper = 10000;
  r.initial = width ? last->GetWidthRatio() : last->GetHeightRatio();
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  const float v = static_cast<float>(value);
  ChangeStep step(doc);
  for (CPWObject* o : objects) {
    auto* image = o->IsPropertySupported(702, false) ? dynamic_cast<CPWImageObject*>(o) : nullptr;
    if (!image) continue;
    step.Snapshot(o);
    // A picture with a fixed ratio gets the same percentage in both directions, whichever command
    // was chosen. At 50 by 80 percent, a width of 120 sets both to 120; without the fixed ratio
    // the height would stay at 80.
    if (width || image->IsFixRatio()) image->SetWidthRatio(v, true);
    if (!width || image->IsFixRatio()) image->SetHeightRatio(v, true);
    o->Invalidate();
  }
  Finish(doc);
}

// Sets the same count of rows or columns on all selected field tables, starting the dialog from
// the last one's count. The limits 1 and 64 are passed to the dialog; the loop does not check the
// value again.
void OnRowsColumns(CPenwickDoc& doc, bool rows) {
  CPWObjectArray scratch;
  const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, true, true);
  auto* last = dynamic_cast<CPWTableObject*>(LastSupporting(objects, 500));
  if (!last) return;
  CPWNumberRequest r;
  r.captionId = rows ? 22512 : 22513;
  r.labelId = rows ? 22519 : 22520;
  r.lower = 1;
  r.upper = 64;
  r.initial = static_cast<float>(rows ? last->GetRowCount() : last->GetColumnCount());
  double value = 0;
  if (!GetCommandDialogs().EditNumber(r, value)) return;
  ChangeStep step(doc);
  bool changed = false;
  for (CPWObject* o : objects) {
    auto* t = o->IsPropertySupported(500, false) ? dynamic_cast<CPWTableObject*>(o) : nullptr;
    if (!t) continue;
    step.Snapshot(o);
    // The cast drops any fraction, so 3.7 gives 3. The index -1 names no particular row or column,
    // unlike OnSplit, which passes the selected one.
    if (rows)
      t->SetRowCount(static_cast<int>(value), -1, false, true);
    else
      t->SetColumnCount(static_cast<int>(value), -1, false, true);
    t->Invalidate();
    changed = true;
  }
  // The new cells take the current record, and the fields it reaches are in the step.
  if (changed) ApplyDataSourceRowInStep(doc, step.Record(), true);
  Finish(doc);
}

// The table and index of the one row (column) holding all selected cells of
// the first selected cell's table that has one.
CPWTableObject* SplitTarget(CPenwickDoc& doc, bool rows, int& index, bool unlockedOnly) {
  CPWObjectArray scratch;
  for (CPWObject* o : doc.SelectedPWObjectsView(scratch, true, true)) {
    if (o->GetType() != PWOBJ_CELL) continue;
    if (unlockedOnly && IsLockedObject(*o)) continue;
    CPWTableObject* t = static_cast<CPWTableCellObject*>(o)->GetParentTable();
    if (!t) continue;
    index = rows ? t->GetSelectedRow() : t->GetSelectedColumn();
    // For enabling the menu item, the first unlocked cell with a table settles the answer. When
    // the command runs, a table without a single selected row or column is passed over and the
    // search goes on to later cells. The index is written in both cases, even if null is returned.
    if (unlockedOnly) return index >= 0 ? t : nullptr;
    if (index >= 0) return t;
  }
  return nullptr;
}

// Adds one row or column at the selected one: with 3 rows and row index 1 selected, it calls
// SetRowCount(4, 1, ...).
void OnSplit(CPenwickDoc& doc, bool rows) {
  int index = -1;
  CPWTableObject* t = SplitTarget(doc, rows, index, false);
  if (!t) return;
  ChangeStep step(doc);
  step.Snapshot(t);
  std::vector<CPWObject*> cells;
  // The selected cells are noted and deselected before the table grows, then selected again, so
  // the selection stays on the same cells. Their pointers are used after the change, so growing
  // the table must not delete existing cells.
  t->GetSelectedCells(&cells);
  t->DeselectAllCells(true);
  if (rows)
    t->SetRowCount(t->GetRowCount() + 1, index, false, true);
  else
    t->SetColumnCount(t->GetColumnCount() + 1, index, false, true);
  t->SelectCells(cells);
  ApplyDataSourceRowInStep(doc, step.Record(), true);
  t->Invalidate();
  Finish(doc);
}

// True means that the id belongs to this group, even if the handler found nothing to do or the
// user cancelled.
bool OnOutputLockSizeCommand(CPenwickDoc& doc, uint32_t id) {
  switch (id) {
    case cmdid::kNoOutput: OnNoOutput(doc, id); return true;
    case cmdid::kOutputPages: OnOutputPages(doc); return true;
    case cmdid::kLock: OnLock(doc); return true;
    case cmdid::kMatchWidth: OnMatchSize(doc, 0); return true;
    case cmdid::kMatchHeight: OnMatchSize(doc, 1); return true;
    case cmdid::kMatchSize: OnMatchSize(doc, 2); return true;
    case cmdid::kScaleWidth: OnScale(doc, true); return true;
    case cmdid::kScaleHeight: OnScale(doc, false); return true;
    case cmdid::kTableRows: OnRowsColumns(doc, true); return true;
    case cmdid::kTableColumns: OnRowsColumns(doc, false); return true;
    case cmdid::kSplitRow: OnSplit(doc, true); return true;
    case cmdid::kSplitColumn: OnSplit(doc, false); return true;
    default: return false;
  }
}

bool OnUpdateOutputLockSizeCommand(CPenwickDoc& doc, CCmdUI& ui) {
  const uint32_t id = ui.m_nID;
  switch (id) {
    case cmdid::kNoOutput: {
      if (InCreateMode(doc)) return SetItem(ui, false, false), true;
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
      const bool on = SelectionSupportsUnlocked(doc, false, 101);
      // The check mark shows the last selected object's state. Testing "on" first keeps back()
      // from being reached for a selection that was turned down, so SelectionSupportsUnlocked has
      // to answer false for an empty one.
      SetItem(ui, on, on && !objects.back()->IsOutput());
      return true;
    }
    case cmdid::kOutputPages: {
      if (InCreateMode(doc)) return ui.Enable(false), true;
      // Choosing pages makes sense only with two or more. The all_of test is true for an empty
      // list, so the support test before it has to exclude an empty selection.
      const bool on = PaperPageCount(doc) >= 2 && SelectionSupportsUnlocked(doc, false, 101) &&
                      doc.SelectionAnswer(cmdid::kOutputPages, [](const CPWObjectArray& objects) {
                        return std::all_of(objects.begin(), objects.end(), [](CPWObject* o) {
                          return o->IsOutput() && o->IsPropertySupported(105, false);
                        });
                      });
      ui.Enable(on);
      return true;
    }
    case cmdid::kLock: {
      if (InCreateMode(doc)) return SetItem(ui, false, false), true;
      CPWObjectArray scratch;
      const CPWObjectArray& objects = doc.SelectedPWObjectsView(scratch, false, true);
      // The first object picks the branch. If it is unlocked, the item is unchecked and needs the
      // whole selection unlocked; if it is locked, the others must be locked too. An empty
      // selection also goes to the second branch, where the lambda answers false.
      if (!objects.empty() && !objects.front()->IsLocked()) {
        // All unlocked (top-level objects are locked by their own flag) and supporting.
        SetItem(ui, SelectionSupportsUnlocked(doc, false, 102), false);
        return true;
      }
      // All locked alike and supporting.
      const bool on = doc.SelectionAnswer(cmdid::kLock, [](const CPWObjectArray& selected) {
        return !selected.empty() && std::all_of(selected.begin(), selected.end(), [&](CPWObject* o) {
          return o->IsPropertySupported(102, false) && o->IsLocked() == selected.front()->IsLocked();
        });
      });
      SetItem(ui, on, on && objects.front()->IsLocked());
      return true;
    }
    case cmdid::kMatchWidth:
    case cmdid::kMatchHeight:
    case cmdid::kMatchSize: ui.Enable(doc.GetSelectedPWObjects(nullptr, false, true) > 1); return true;
    case cmdid::kScaleWidth:
    case cmdid::kScaleHeight: ui.Enable(CanApplyProperty(doc, 702)); return true;
    case cmdid::kTableRows:
    case cmdid::kTableColumns: ui.Enable(!HasLockedFieldObject(doc) && CanApplyProperty(doc, 500)); return true;
    case cmdid::kSplitRow:
    case cmdid::kSplitColumn: {
      // Only whether a target exists matters here; the index is discarded and OnSplit looks it up
      // again.
      int index = -1;
      ui.Enable(!HasLockedFieldObject(doc) && SplitTarget(doc, id == cmdid::kSplitRow, index, true) != nullptr);
      return true;
    }
    default: return false;
  }
}

}  // namespace

namespace doccmd {

// All twelve ids share one run handler and one update handler. A new command in this group needs
// an entry here and a case in both switches.
void RegisterOutputLockSizeCommands(CommandTable& table) {
  fpcmd::RegisterFormatCommands(table, {
      {cmdid::kNoOutput, "NoOutput"},
      {cmdid::kOutputPages, "OutputPages"},
      {cmdid::kLock, "Lock"},
      {cmdid::kMatchWidth, "MatchWidth"},
      {cmdid::kMatchHeight, "MatchHeight"},
      {cmdid::kMatchSize, "MatchSize"},
      {cmdid::kScaleWidth, "ScaleWidth"},
      {cmdid::kScaleHeight, "ScaleHeight"},
      {cmdid::kTableRows, "TableRows"},
      {cmdid::kTableColumns, "TableColumns"},
      {cmdid::kSplitRow, "SplitRow"},
      {cmdid::kSplitColumn, "SplitColumn"},
  }, OnOutputLockSizeCommand, OnUpdateOutputLockSizeCommand);
}

}  // namespace doccmd
