// The page view's search commands over the object search.
#include <QInputDialog>

#include "document/penwick_doc.h"
#include "mfc/cmd_ui.h"
#include "view/penwick_view.h"
#include "view/qt_text.h"

namespace {
constexpr uint32_t kCmdFind = 33656, kCmdFindNext = 33657, kCmdFindPrevious = 33658;
}

// The three search commands count as handled even without a document; other ids return false so
// that the caller can try elsewhere.
bool CPenwickView::OnSearchCmdMsg(uint32_t id) {
  if (id != kCmdFind && id != kCmdFindNext && id != kCmdFindPrevious) return false;
  if (!m_doc) return true;
  if (id == kCmdFind) {
    // A running ink drawing ends; the edit box's text is stored and the box stays open.
    CommitInkStrokes(false);
    if (InPlaceTextEditor* box = editBox; box && box->IsVisible()) box->SaveEditBoxWnd(false);
    // A set handler takes over the whole find command, starting from the remembered text; the
    // input dialog is only the fallback.
    if (onShowSearch) {
      onShowSearch(m_search.text);
      return true;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromUtf8("検索"), QString::fromUtf8("検索文字列(&N):"),
                                               QLineEdit::Normal, pwwindow::ToQString(m_search.text), &ok);
    // Cancelling skips the search and leaves m_search alone, while an accepted empty text is still
    // passed on. This search runs forward and ignores case.
    if (ok) SearchObjects(*m_doc, m_search, pwwindow::FromQString(text), false, false);
    return true;
  }
  // An object search is repeated as one, a page-text search through the control.
  const bool backward = id == kCmdFindPrevious;
  // The direction comes from the command, not from the stored kBackward bit; highlighting and case
  // matching are carried over from the last search.
  if (!SearchObjectsAgain(*m_doc, m_search, backward) && !m_search.text.isEmpty())
    SearchPageText(m_search.text, backward, (m_search.flags & CPWSearchState::kHighlightAll) != 0,
                   (m_search.flags & CPWSearchState::kMatchCase) != 0);
  return true;
}

bool CPenwickView::SearchTextBoxes(const icu::UnicodeString& text, bool backward, bool matchCase) {
  return m_doc && SearchObjects(*m_doc, m_search, text, backward, matchCase) != nullptr;
}

bool CPenwickView::SearchPageText(const icu::UnicodeString& text, bool backward, bool highlightAll, bool matchCase) {
  // A failed search returns before the assignments below, so they don't replace the text and flags
  // that a repeat uses.
  if (!m_doc || !Search(text, backward, highlightAll, matchCase, false)) return false;
  m_search.text = text;
  // The flags are replaced, not merged: a backward, case-matching search leaves kBackward |
  // kMatchCase and drops an earlier kHighlightAll.
  m_search.flags = (backward ? CPWSearchState::kBackward : 0) | (highlightAll ? CPWSearchState::kHighlightAll : 0) |
                   (matchCase ? CPWSearchState::kMatchCase : 0);
  return true;
}

bool CPenwickView::OnUpdateSearchCmdMsg(CCmdUI& ui) {
  const bool pages = m_doc && IsOpen() && m_doc->GetPageCount() > 0;
  switch (ui.m_nID) {
    case kCmdFind: ui.Enable(pages); return true;
    case kCmdFindNext:
    // Repeating also needs a remembered text, so both commands stay disabled while it is empty.
    case kCmdFindPrevious: ui.Enable(pages && !m_search.text.isEmpty()); return true;
    default: return false;
  }
}
