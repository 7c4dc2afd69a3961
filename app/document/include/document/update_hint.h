// What a document tells its views and panes has changed (UpdateAllViews).
#pragma once
#include <cstdint>

enum class UpdateHint : int32_t {
  // The document was loaded or created: the view takes the paper, goes to
  // the stored page and restores zoom and view mode.
  kDocumentLoaded = 1,
  // The document is shown again or has no page: the view stores its
  // in-place editor back and resets.
  kResetView = 2,
  kRedraw = 3,
  // The document closes: views and panes drop their editing state.
  kClosing = 4,
  // The view stores its in-place editor back and resets, as for kResetView.
  kStoreEditor = 5,
  // Objects or the selection changed: the panes rebuild, the page view
  // does nothing.
  kSelectionChanged = 6,
  // The pages were turned: the view resets as for kResetView.
  kPagesRotated = 7,
  // The view went to another page: the panes follow, the view does nothing.
  kPageChanged = 8,
};
