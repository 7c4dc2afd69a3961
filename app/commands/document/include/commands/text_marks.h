// Highlights, underlines, strike-outs and correction tapes made at once over
// the page text selected in the page view.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "gdi/gdi_types.h"

class CPenwickDoc;

// What the marks ask of the active page view; empty members answer "no
// selection" and the fallback colour.
struct CPWPageTextHooks {
  // The selected page text of the current page: one rectangle a line, in the
  // page-view control's coordinates (the unturned page).
  std::function<bool(std::vector<RECT>&)> selection;
  std::function<void()> clear;
  // The colour shown at a point of the current page (twips as displayed).
  std::function<int32_t(POINT, int32_t)> pixelColor;
};
CPWPageTextHooks& GetPageTextHooks();

// Marks of the tool mode (12 tape, 48 highlight, 50 underline, 52
// strike-out) over the selected page text, grouped when there are several,
// as one undo step; false without a selection (nothing changes).
bool MakeMarksFromTextSelection(CPenwickDoc& doc, int32_t mode);
