/*
 * Finds text in a document's text and field boxes and selects the next match. SearchObjects starts
 * beside the selected object, goes on page by page in the chosen direction, wrapping at the ends,
 * and stops when it is back at that object. Each search stores its text and options in
 * CPWSearchState, from which SearchObjectsAgain repeats it; as the match becomes the selection,
 * the repeat moves on to the next one.
 */
#include "commands/object_search.h"

#include "document/doc_window.h"
#include "document/app_context.h"
#include "document/penwick_doc.h"
#include "pageobjects/pw_object.h"
#include "pageobjects/pw_text_object.h"

const char16_t kSearchNotFoundMessage[] = u"検索文字列が見つかりませんでした。";

namespace {

bool objectHoldsText(const CPWObject* o, const icu::UnicodeString& text, bool matchCase) {
  if (!o || (o->GetType() != PWOBJ_TEXT && o->GetType() != PWOBJ_FIELDBOX)) return false;
  const auto* box = dynamic_cast<const CPWTextObject*>(o);
  return box && box->ContainsText(text, matchCase);
}

// Uses the message handler if there is one, otherwise the error stream. With neither, the failure
// shows only in the null result.
void tellNotFound() {
  AppContext& app = GetAppContext();
  const icu::UnicodeString text(kSearchNotFoundMessage);
  if (app.showMessage) {
    app.showMessage(text);
    return;
  }
  std::string utf8;
  text.toUTF8String(utf8);
  if (app.errorStream) *app.errorStream << utf8 << "\n";
}

}  // namespace

CPWObject* SearchObjects(CPenwickDoc& doc, CPWSearchState& state, const icu::UnicodeString& text, bool backward,
                         bool matchCase) {
  icu::UnicodeString what;
  // Line breaks are dropped, not replaced by spaces: "ab", a break and "cd" search for "abcd".
  for (int32_t i = 0; i < text.length(); ++i)
    if (text[i] != u'\r' && text[i] != u'\n') what.append(text[i]);
  what.trim();
  // An open text editor is saved first, so that the search sees the text just typed.
  if (InPlaceTextEditor* box = GetActiveEditBox()) box->SaveEditBoxWnd(true);
  state.text = what;
  state.flags = CPWSearchState::kObjectSearch | (backward ? CPWSearchState::kBackward : 0) |
                (matchCase ? CPWSearchState::kMatchCase : 0);
  // An empty text would match every text box; it finds nothing.
  if (what.isEmpty() || !doc.HasCurrentPage()) return nullptr;

  const int32_t pages = doc.GetPageCount();
  const int32_t startPage = doc.m_currentPage;
  const CPWObjectArray& current = doc.GetPage(startPage);
  const int32_t n = static_cast<int32_t>(current.size());
  // The object the search starts from: the last (first) selected one.
  int32_t from = -1;
  if (!backward) {
    for (int32_t i = n - 1; i >= 0 && from < 0; --i)
      if (current[i]->IsSelected()) from = i;
  } else {
    for (int32_t i = 0; i < n && from < 0; ++i)
      if (current[i]->IsSelected()) from = i;
  }
  const CPWObject* origin = from >= 0 ? current[from] : nullptr;

  CPWObject* match = nullptr;
  int32_t matchPage = startPage;
  int32_t page = startPage;
  // Starts one step past the origin, or the search would find the selected object again.
  int32_t at = origin ? (backward ? from - 1 : from + 1) : (backward ? n - 1 : 0);
  // Every page once, and the start page a second time up to the origin.
  for (int32_t visited = 0; visited <= pages && !match; ++visited) {
    const CPWObjectArray& objects = doc.GetPage(page);
    const int32_t count = static_cast<int32_t>(objects.size());
    bool reachedOrigin = false;
    for (int32_t i = at; i >= 0 && i < count; i += backward ? -1 : 1) {
      if (objects[i] == origin) {
        reachedOrigin = true;
        break;
      }
      if (objectHoldsText(objects[i], what, matchCase)) {
        match = objects[i];
        matchPage = page;
        break;
      }
    }
    if (match) break;
    if (reachedOrigin || !origin) break;
    page = backward ? (page > 1 ? page - 1 : pages) : (page < pages ? page + 1 : 1);
    at = backward ? static_cast<int32_t>(doc.GetPage(page).size()) - 1 : 0;
  }
  if (!match) {
    tellNotFound();
    return nullptr;
  }

  // On the same page the match is spared from deselection; on another page nothing is.
  doc.DeselectAllExcept(matchPage == startPage ? match->GetId() : 0);
  RECT rect{0, 0, 0, 0};
  match->GetRect(rect, 1);
  if (matchPage != startPage) doc.m_currentPage = matchPage;
  // The view goes to the page first: a page change clears the selection.
  GetDocWindow().EnsureVisible(matchPage, rect);
  match->SetSelect(true, true);
  match->SetSelectedFlag(true);
  doc.UpdateAllViews(UpdateHint::kSelectionChanged, &doc);
  return match;
}

// The direction is the caller's, while the case option comes from the last search. True means that
// a search was repeated, not that it found something.
bool SearchObjectsAgain(CPenwickDoc& doc, CPWSearchState& state, bool backward) {
  if (!(state.flags & CPWSearchState::kObjectSearch)) return false;
  const icu::UnicodeString text = state.text;
  SearchObjects(doc, state, text, backward, (state.flags & CPWSearchState::kMatchCase) != 0);
  return true;
}

// Centres a box in the visible part of the page: 200 wide in 0 to 1000 gives 400. A box larger
// than the view starts outside it.
POINT GetCenteredPosition(LONG width, LONG height) {
  const RECT v = GetDocWindow().GetVisiblePageRect();
  return POINT{v.left + ((v.right - v.left) - width) / 2, v.top + ((v.bottom - v.top) - height) / 2};
}
