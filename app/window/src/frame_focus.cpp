// The keyboard focus around the frame's three working places: the active
// document's thumbnails, its page view and the property grid.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QKeySequence>

#include <array>

#include "view/penwick_view.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "xtp/docking_panes.h"

namespace {

// A pane view's control: the view itself when it takes the focus, else the
// control it hands its focus to; null while it has none.
QWidget* FocusTargetOf(QWidget* view) {
  if (!view) return nullptr;
  if (view->focusPolicy() != Qt::NoFocus) return view;
  return view->focusProxy();
}

}  // namespace

QWidget* CMainFrame::GetThumbnailControl() const {
  return m_panes ? FocusTargetOf(m_panes->GetView(kPaneThumbnails)) : nullptr;
}

QWidget* CMainFrame::GetPropertyGrid() const {
  return m_panes ? FocusTargetOf(m_panes->GetView(kPaneProperties)) : nullptr;
}

QWidget* CMainFrame::GetActiveViewWidget() const {
  CChildFrame* child = GetActiveChild();
  return child ? child->widget() : nullptr;
}

void CMainFrame::SetUpFocusCycle() {
  const std::pair<uint32_t, QKeySequence> keys[] = {{kFocusNext, QKeySequence(Qt::Key_F6)},
                                                    {kFocusPrevious, QKeySequence(Qt::SHIFT | Qt::Key_F6)}};
  for (const auto& [id, key] : keys) {
    auto* action = new QAction(this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    addAction(action);
  }
}

void CMainFrame::OnFocusCycle(bool forward) {
  const std::array<QWidget*, 3> cycle = {GetThumbnailControl(), GetActiveViewWidget(), GetPropertyGrid()};
  // The member the focus is in: the first met walking up from the focus.
  int at = -1;
  for (QWidget* w = QApplication::focusWidget(); w && at < 0; w = w->parentWidget())
    for (int i = 0; i < 3; ++i)
      if (cycle[i] && cycle[i] == w) at = i;
  if (at < 0) return;
  const int next = (at + (forward ? 1 : 2)) % 3;
  if (QWidget* target = cycle[next]) {
    // A closed pane opens to take the focus.
    if (next != 1) {
      const uint32_t pane = next == 0 ? kPaneThumbnails : kPaneProperties;
      if (m_panes->IsClosed(pane)) m_panes->ShowPane(pane);
    }
    target->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  } else if (next == 1) {
    // No view to go to: nothing keeps the focus.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  }
}

void CMainFrame::FocusActiveView() {
  CChildFrame* child = GetActiveChild();
  CPenwickView* view = child ? child->GetPenwickView() : nullptr;
  // (an open text box takes the view's focus)
  if (view) view->setFocus(Qt::OtherFocusReason);
}

void CMainFrame::focusInEvent(QFocusEvent* event) {
  QMainWindow::focusInEvent(event);
  // The window's own focus (given back by a window or dialog that closes)
  // is the active document's.
  FocusActiveView();
}

void CMainFrame::ShowPropertyPane() {
  if (!m_panes) return;
  if (m_panes->IsClosed(kPaneProperties)) {
    m_panes->ShowPane(kPaneProperties);
    return;
  }
  if (QWidget* grid = GetPropertyGrid()) grid->setFocus(Qt::OtherFocusReason);
}
