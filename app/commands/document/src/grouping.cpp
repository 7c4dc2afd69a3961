// Grouping, ungrouping and even distribution of the selected objects.
#include <algorithm>

#include "commands/command_ids.h"
#include "commands/doc_commands.h"
#include "document/doc_window.h"
#include "document/penwick_doc.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_object.h"

namespace {

// Tables (500) and objects with merge settings (600) stay outside groups.
bool groupable(const CPWObject* o) { return !o->IsPropertySupported(500, false) && !o->IsPropertySupported(600, false); }

// The record is pushed while it is empty, and callers fill it through the returned pointer. They
// must not push or delete it themselves.
CUndoObject* newReplaceRecord(CPenwickDoc& doc) {
  auto* record = new CUndoObject(CUndoObject::kReplaced);
  record->m_page = doc.m_currentPage;
  doc.PushUndo(record, true);
  return record;
}

void showAppMessage(const icu::UnicodeString& text) {
  AppContext& app = GetAppContext();
  if (app.showMessage) app.showMessage(text);
}

}  // namespace

// The group is made of copies, and the originals are then taken off the page. With an undo record
// they live on there, so undo can bring back the very same objects.
CPWObject* CPenwickDoc::GroupObjects(const CPWObjectArray& objects, bool selectGroup, bool recordUndo) {
  if (!HasCurrentPage()) return nullptr;
  auto* group = dynamic_cast<CPWGroupObject*>(NewPWObject2(-1, PWOBJ_GROUP, RECT{0, 0, 0, 0}, {}, 0, -1));
  if (!group) return nullptr;
  std::vector<CPWObject*> members;
  CPWGroupObject::CopyMembers(*group, objects, members, true);
  for (CPWObject* m : members) group->AddMember(m);
  group->CalcBounds();
  // The group joins the page before the originals leave it and is moved to its final place
  // afterwards.
  AddPWObject(m_currentPage, group, false, false, false, false);
  group->SetSelectedFlag(false);
  CUndoObject* record = recordUndo ? newReplaceRecord(*this) : nullptr;
  if (record) {
    // The two lists hold different things: m_positions the ids of the objects that were added,
    // m_positions2 the page indexes of those taken away.
    record->m_positions.push_back(group->GetId());
    record->m_bTakePlace = true;
  }
  CPWObjectArray& page = GetPage(m_currentPage);
  // Positions are those of the page as it was, so that undo puts each back.
  int32_t lastIndex = -1;
  int32_t removed = 0;
  int32_t original = 0;
  // Two counters are needed because the page shrinks during the loop: i is the index in the page
  // as it is now and stands still after a removal, while original counts on in the page as it was.
  for (size_t i = 0; i < page.size(); ++original) {
    CPWObject* o = page[i];
    // An original is taken away just when it is in the list, selected and groupable, so callers
    // pass objects that are selected at the time of the call.
    if (o == group || !o->IsSelected() || !groupable(o) ||
        std::find(objects.begin(), objects.end(), o) == objects.end()) {
      ++i;
      continue;
    }
    if (record) {
      record->m_objects2.push_back(o);
      record->m_positions2.push_back(original);
    }
    lastIndex = original;
    ++removed;
    // The last argument is false when there is a record, because m_objects2 then goes on referring
    // to the removed object.
    DeletePageObject(m_currentPage, static_cast<int32_t>(i), false, record == nullptr);
  }
  if (lastIndex >= 0) {
    // The place of the top-most member among the objects that stay.
    auto it = std::find(page.begin(), page.end(), group);
    page.erase(it);
    // The members below the top-most one no longer count. In a page A B C D E with B and D
    // grouped, lastIndex is 3 and removed is 2, so place is 2 and the page becomes A, C, group, E.
    const int32_t place = lastIndex - (removed - 1);
    page.insert(page.begin() + std::min<int32_t>(place, static_cast<int32_t>(page.size())), group);
    group->Invalidate();
  }
  if (selectGroup) {
    group->SetSelect(true, true);
    group->SetSelectedFlag(true);
  }
  UpdatePageConnectors();
  return group;
}

// Each group is replaced by copies of its members, and the whole group goes into the undo record.
// The members parameter receives those copies, not the objects inside the groups.
void CPenwickDoc::UngroupObjects(const CPWObjectArray& groups, CPWObjectArray& members) {
  if (!HasCurrentPage()) return;
  CUndoObject* record = newReplaceRecord(*this);
  CPWObjectArray copies;
  // The copies of all groups are made before the page changes, so one undo record covers them
  // together. Entries that are no groups or have no members add nothing.
  for (CPWObject* g : groups)
    if (auto* group = dynamic_cast<CPWGroupObject*>(g); group && group->GetMemberObjects())
      CPWGroupObject::CopyMembers(*group, *group->GetMemberObjects(), copies, false);
  for (CPWObject* c : copies) {
    AddPWObject(m_currentPage, c, false, false, false, false);
    // The copies stay unselected until the groups are gone; they become the new selection at the
    // end.
    c->SetSelectedFlag(false);
    record->m_positions.push_back(c->GetId());
  }
  CPWObjectArray& page = GetPage(m_currentPage);
  // The indexes are counted as in GroupObjects: original refers to the page before the removals, i
  // to the page as it shrinks.
  int32_t original = 0;
  for (size_t i = 0; i < page.size(); ++original) {
    CPWObject* o = page[i];
    if (!o->IsSelected() || std::find(groups.begin(), groups.end(), o) == groups.end()) {
      ++i;
      continue;
    }
    record->m_objects2.push_back(o);
    record->m_positions2.push_back(original);
    // Repainted where it lay, its handles with it.
    DeletePageObject(m_currentPage, static_cast<int32_t>(i), true, false);
  }
  for (CPWObject* c : copies) {
    c->SetSelect(true, false);
    c->SetSelectedFlag(true);
  }
  members = copies;
  UpdatePageConnectors();
}

// One command works both ways: a single selected group is taken apart, and two or more objects are
// joined. Anything else returns before the document is marked as modified.
void CPenwickDoc::OnGroup() {
  CPWObjectArray selected;
  GetSelectedPWObjects(&selected, false, true);
  const bool anyGroup = std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return o->IsGroup(); });
  if (anyGroup && selected.size() == 1) {
    CPWObjectArray members;
    UngroupObjects(selected, members);
  } else if (selected.size() >= 2) {
    // One locked object is enough to refuse the whole grouping, and the user gets a message
    // instead of a partial group.
    if (std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return o->IsLocked(); })) {
      showAppMessage(FormpenLoadString(22361));
      return;
    }
    GroupObjects(selected, true, true);
  } else {
    return;
  }
  GetDocWindow().UpdateProperties(2);
  UpdateAllViews(UpdateHint::kSelectionChanged, this);
  SetModifiedFlag(true);
}

// Spaces the centres of the selected objects evenly between the first and the last centre. Sizes
// are kept, and connectors are adjusted once the other objects have moved.
void CPenwickDoc::DistributeObjects(bool vertical) {
  if (!HasCurrentPage()) return;
  auto* record = new CUndoObject(CUndoObject::kChanged);
  record->m_page = m_currentPage;
  PushUndo(record, true);
  CPWObjectArray& page = GetPage(m_currentPage);
  struct Item {
    CPWObject* object;
    const CPWObject* before;
    RECT rect;
    LONG centre;
  };
  // Linked connectors are not spread: their ends follow the objects afterwards.
  std::vector<Item> items;
  for (CPWObject* o : page) {
    if (!o->IsSelected()) continue;
    // Each selected object is copied before anything moves, connectors included, since those may
    // change later as well.
    record->m_objects.push_back(NewPWObject(*o, o->GetId()));
    if (FollowsLinkedObjects(o)) continue;
    RECT r{0, 0, 0, 0};
    o->GetRect(r, o->GetType() == PWOBJ_LINE ? 0 : 1);
    items.push_back({o, record->m_objects.back(), r, vertical ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2});
  }
  const int32_t count = static_cast<int32_t>(items.size());
  // With fewer than three objects there is nothing between the two ends to move.
  if (count >= 3) {
    std::vector<LONG> centres;
    for (const Item& it : items) centres.push_back(it.centre);
    std::sort(centres.begin(), centres.end());
    const LONG first = centres.front();
    // Centres at 100, 130 and 400 give a step of 150, so the middle object goes to 250. The
    // division drops the remainder: four objects from 0 to 100 get a step of 33 and lie at 0, 33,
    // 66 and 100.
    const LONG step = (centres.back() - centres.front()) / (count - 1);
    std::vector<bool> moved(items.size(), false);
    std::vector<std::pair<CPWObject*, const CPWObject*>> carried;
    for (int32_t k = 0; k < count; ++k) {
      const LONG d = k * step;
      for (size_t i = 0; i < items.size(); ++i) {
        Item& it = items[i];
        if (moved[i] || it.centre != centres[k]) continue;
        // The first and last ranks mark the ends of the spread, so no object is moved for them.
        if (k == 0 || k == count - 1) break;
        moved[i] = true;
        RECT r = it.rect;
        if (vertical) {
          // The rectangle may have its edges reversed, so the height comes from the larger and
          // smaller edge. Both edges then shift by the same amount, which keeps their order: 80 to
          // 120 with a target centre of 250 gives a top of 230, a shift of 150 and the edges 230
          // and 270.
          const LONG h = std::max(r.top, r.bottom) - std::min(r.top, r.bottom);
          const LONG top = first + d - h / 2;
          const LONG dy = top - std::min(r.top, r.bottom);
          r.top += dy;
          r.bottom += dy;
        } else {
          const LONG w = std::max(r.left, r.right) - std::min(r.left, r.right);
          const LONG left = first + d - w / 2;
          const LONG dx = left - std::min(r.left, r.right);
          r.left += dx;
          r.right += dx;
        }
        it.object->SetRect(r, true);
        carried.push_back({it.object, it.before});
      }
    }
    // Connectors follow last, when the objects they hang on have reached their places. The old
    // positions come from the copies in the undo record, and the record is passed along too.
    CarryConnectors(carried, record);
  }
  SetModifiedFlag(true);
}

namespace doccmd {

void RegisterGroupingCommands(CommandTable& t) {
  t.Register(
      cmdid::kGroup, "Group", [](CPenwickDoc& d) { d.OnGroup(); },
      [](CPenwickDoc& d, CCmdUI& ui) {
        enum : int { kAnyGroup = 1, kLockedGroup = 2, kTwoGroupables = 4 };
        // The answer about the selection is packed into one number of bits. Groupable objects are
        // counted just when no group is selected, as a group alone settles the matter.
        const int state = d.SelectionAnswer(cmdid::kGroup, [](const CPWObjectArray& selected) {
          const bool anyGroup =
              std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return o->IsGroup(); });
          if (anyGroup)
            return kAnyGroup |
                   (std::any_of(selected.begin(), selected.end(), [](CPWObject* o) { return o->IsLocked(); })
                        ? kLockedGroup
                        : 0);
          // Two groupable objects are enough to group.
          int groupables = 0;
          // The count stops at two, so a large selection is not walked to its end without need.
          for (auto o = selected.begin(); groupables < 2 && o != selected.end(); ++o)
            groupables += groupable(*o) ? 1 : 0;
          return groupables > 1 ? int(kTwoGroupables) : 0;
        });
        // The check shows that the selection holds a group, even when a locked one disables the
        // command below.
        ui.SetCheck((state & kAnyGroup) ? 1 : 0);
        if (state & kLockedGroup) {
          ui.Enable(false);
          return;
        }
        ui.Enable(d.HasCurrentPage() && (state & (kAnyGroup | kTwoGroupables)) != 0);
      });
  // No update handlers of their own: always enabled, doing nothing without a page.
  t.Register(
      cmdid::kDistributeVertically, "DistributeVertically", [](CPenwickDoc& d) { d.DistributeObjects(true); }, nullptr);
  t.Register(
      cmdid::kDistributeHorizontally, "DistributeHorizontally", [](CPenwickDoc& d) { d.DistributeObjects(false); },
      nullptr);
}

}  // namespace doccmd
