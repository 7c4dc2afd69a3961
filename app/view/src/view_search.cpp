// The page view's search commands over the object search.
#include <QInputDialog>

#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "view/penwick_view.h"
#include "window/qt_text.h"

namespace {
constexpr uint32_t kCmdFind = 33656, kCmdFindNext = 33657, kCmdFindPrevious = 33658;
}

bool CPenwickView::OnSearchCmdMsg(uint32_t id) {
  if (id != kCmdFind && id != kCmdFindNext && id != kCmdFindPrevious) return false;
  if (!m_doc) return true;
  if (id == kCmdFind) {
    // The edit box's text is stored; the box stays open.
    if (InPlaceTextEditor* box = editBox; box && box->IsVisible()) box->SaveEditBoxWnd(false);
    if (onShowSearch) {
      onShowSearch(m_search.text);
      return true;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromUtf8("検索"), QString::fromUtf8("検索文字列(&N):"),
                                               QLineEdit::Normal, pwwindow::ToQString(m_search.text), &ok);
    if (ok) SearchObjects(*m_doc, m_search, pwwindow::FromQString(text), false, false);
    return true;
  }
  // The page-text search of the control is not there: only object searches
  // are repeated.
  SearchObjectsAgain(*m_doc, m_search, id == kCmdFindPrevious);
  return true;
}

bool CPenwickView::OnUpdateSearchCmdMsg(CCmdUI& ui) {
  const bool pages = m_doc && IsOpen() && m_doc->GetPageCount() > 0;
  switch (ui.m_nID) {
    case kCmdFind: ui.Enable(pages); return true;
    case kCmdFindNext:
    case kCmdFindPrevious: ui.Enable(pages && (m_search.flags & CPWSearchState::kObjectSearch)); return true;
    default: return false;
  }
}
