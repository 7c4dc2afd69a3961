// One undo step of changed objects, pushed at once: the commands' and the
// property pane's edits record their objects through it.
#pragma once
#include <set>

class CPenwickDoc;
class CPWObject;
class CUndoObject;

namespace fpcmd {

// One undo step of changed objects, pushed at once (redo emptied).
class ChangeStep {
public:
  explicit ChangeStep(CPenwickDoc& doc);
  // A copy of the object as it is now; a cell is recorded through its table,
  // once per table, since cells are restored through their table.
  void Snapshot(CPWObject* object);
  CUndoObject* Record() { return m_record; }

private:
  CPenwickDoc& m_doc;
  CUndoObject* m_record;
  std::set<const CPWObject*> m_taken;
};

}  // namespace fpcmd
