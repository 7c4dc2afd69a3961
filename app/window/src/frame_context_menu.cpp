// The page view's context menu: the pop-up for what is selected, the items
// the selected kinds have no use for taken out, the data tray's entries added.
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "commands/command_ids.h"
#include "commands/data_tray_insert.h"
#include "datatray/tool_data_tray.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/command_icons.h"
#include "window/main_frame.h"
#include "window/menu_tables.h"
#include "view/qt_text.h"
#include "xtp/command_bars.h"

namespace {

// The commands of the object pop-up that only some kinds of object use.
struct KindItems {
  // The commands stay if at least one selected object is of one of these kinds.
  std::initializer_list<int32_t> kinds;
  std::initializer_list<uint32_t> commands;
};
// A selection of one text and one image keeps 33750, 33751 and 33090 and loses the commands of the
// other two rows. Commands not listed here are not touched.
const KindItems kKindItems[] = {
    {{PWOBJ_TEXT}, {33750, 33751}},
    {{PWOBJ_IMAGE}, {33090}},
    {{PWOBJ_CURVE, PWOBJ_POLYLINE, PWOBJ_CONNECTOR}, {33130, 33652, 33653}},
    {{PWOBJ_FIELDBOX, PWOBJ_TABLE}, {32990, 33087}},
};

// actions() returns a copy of the list, so removing entries inside the loop does not disturb it.
// Submenus are not searched.
void RemoveCommand(QMenu* menu, uint32_t id) {
  for (QAction* a : menu->actions())
    if (xtp::CommandBars::ActionId(a) == id) {
      menu->removeAction(a);
      // removeAction only detaches the action from the menu; it does not free it.
      delete a;
    }
}

// No separator first, last or next to another.
void TidySeparators(QMenu* menu) {
  // The last action kept; it does not move on when a separator is dropped, so a run of separators
  // shrinks to its first.
  QAction* previous = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() && (!previous || previous->isSeparator())) {
      menu->removeAction(a);
      delete a;
      continue;
    }
    previous = a;
  }
  const QList<QAction*> left = menu->actions();
  // The loop has left at most one separator at the end, so a single check is enough.
  if (!left.isEmpty() && left.back()->isSeparator()) {
    menu->removeAction(left.back());
    delete left.back();
  }
}

}  // namespace

// Returns null when the table for this pop-up is empty.
QMenu* CMainFrame::BuildViewContextMenu(int popup) {
  const std::span<const xtp::MenuEntry> table = pwwindow::ViewContextMenuTable(popup);
  if (table.empty()) return nullptr;
  QMenu* menu = m_commandBars->BuildPopup(table, this);
  menu->setObjectName(QString("FormpenViewPopup%1").arg(popup));
  CPenwickDoc* doc = GetActiveDoc();
  if (popup == pwwindow::kPopupObjects && doc) {
    CPWObjectArray selected;
    doc->GetSelectedPWObjects(&selected, false, true);
    for (const KindItems& k : kKindItems) {
      // With nothing selected this is false for each row, and all the kind-specific commands go.
      const bool any = std::any_of(selected.begin(), selected.end(), [&](const CPWObject* o) {
        return std::find(k.kinds.begin(), k.kinds.end(), o->GetType()) != k.kinds.end();
      });
      if (!any)
        for (uint32_t id : k.commands) RemoveCommand(menu, id);
    }
  }
  if (popup == pwwindow::kPopupNoSelection || popup == pwwindow::kPopupObjects) {
    // The application's recent tray entries, as quick-insert commands.
    QMenu* tray = nullptr;
    // The submenu is found by its visible caption. If the menu table's caption changes without
    // this one, tray stays null and no entries are added.
    for (QAction* a : menu->actions())
      if (a->menu() && a->text() == QString::fromUtf8("データトレー(&Y)")) tray = a->menu();
    const CPWDataTrayHooks& hooks = GetDataTrayHooks();
    bool first = true;
    // Command ids and tray positions run in step: kQuickInsertFirst is entry 0. The first null
    // entry ends the list, and the separator is added only once an entry exists.
    for (uint32_t id = cmdid::kQuickInsertFirst; tray && hooks.contextEntry && id <= cmdid::kQuickInsertLast; ++id) {
      CPWTrayEntry* entry = hooks.contextEntry(static_cast<int32_t>(id - cmdid::kQuickInsertFirst));
      if (!entry) break;
      if (first) tray->addSeparator();
      first = false;
      auto* item = dynamic_cast<CToolDataTrayItem*>(entry);
      // An entry that is not a CToolDataTrayItem shows its position counted from 1.
      const QString name = item ? pwwindow::ToQString(item->GetLabel()) : QString::number(id - cmdid::kQuickInsertFirst + 1);
      QAction* a = m_commandBars->MakeAction(id, nullptr, tray);
      a->setText(name);
      a->setIcon(pwwindow::CommandIcon(151 + static_cast<uint32_t>(entry->GetKind())));
      tray->addAction(a);
    }
  }
  // Must come after the removals, which can leave separators stranded.
  TidySeparators(menu);
  return menu;
}

void CMainFrame::ShowViewContextMenu(int popup, const QPoint& screen) {
  // popup() returns while the menu is still open, so the menu is freed here, at the next request,
  // and not after showing. If none is built the pointer becomes null, and the next delete does
  // nothing.
  delete m_lastViewPopup;
  m_lastViewPopup = BuildViewContextMenu(popup);
  if (!m_lastViewPopup) return;
  QPoint at = screen;
  // Held at or right of and below the view's top-left corner.
  if (CChildFrame* child = GetActiveChild())
    if (CPenwickView* view = child->GetPenwickView()) {
      const QPoint corner = view->viewport()->mapToGlobal(QPoint(0, 0));
      // With the corner at (200, 150), a request at (50, 400) opens at (200, 400).
      at = QPoint(std::max(at.x(), corner.x()), std::max(at.y(), corner.y()));
    }
  m_lastViewPopup->popup(at);
}
