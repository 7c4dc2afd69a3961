// The page view's object search: the text boxes and field boxes of the pages
// whose text holds a search text, found one at a time from the selection.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPenwickDoc;
class CPWObject;

// What the view keeps of its last search.
struct CPWSearchState {
  static constexpr uint32_t kBackward = 1;
  static constexpr uint32_t kHighlightAll = 2;  // page-text search: every hit marked
  static constexpr uint32_t kMatchCase = 4;
  static constexpr uint32_t kObjectSearch = 8;  // the last search was an object search
  icu::UnicodeString text;
  uint32_t flags = 0;
};

// The message when nothing is found.
extern const char16_t kSearchNotFoundMessage[];

// Searches the objects for text (line breaks removed, spaces trimmed at both
// ends), with or without case, from the object after the last selected one
// of the current page (backward: before the first), going on page by page
// and round from the last page to page 1 (backward: from page 1 to the last)
// until the search comes back to where it started. With nothing selected
// only the current page is searched, from its first object (backward: its
// last). The match becomes the only selected object, on its page, scrolled
// into view (CPWDocWindow::EnsureVisible); none: the not-found message
// (AppContext::showMessage). The in-place edit box is stored and closed
// first; the text and flags are kept in state. Returns the match.
CPWObject* SearchObjects(CPenwickDoc& doc, CPWSearchState& state, const icu::UnicodeString& text, bool backward,
                         bool matchCase);

// The next or previous match of the last search when it was an object search
// (its text and case rule, the direction given); false when it was not, and
// the page-text search of the view's control is the one to run.
bool SearchObjectsAgain(CPenwickDoc& doc, CPWSearchState& state, bool backward);

// The top-left corner (page twips) that centres a width x height rectangle
// in the visible part of the current page (CPWDocWindow::GetVisiblePageRect).
POINT GetCenteredPosition(LONG width, LONG height);
