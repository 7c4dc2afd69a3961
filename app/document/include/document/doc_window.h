// What the document and its commands ask of its window: the page view and its
// control (its in-place edit box is the view's, GetActiveEditBox), the ink tool, the property pane, the status
// bar and the keyboard state. The program installs the window's
// implementation; without one (batch, tests) every call is a quiet no-op and
// every query answers "nothing there".
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

class CPenwickDoc;
class CPWObject;

class CPWDocWindow {
public:
  virtual ~CPWDocWindow() = default;

  // Page-view control.
  virtual void SetSelectMode(int /*mode*/, int /*kinds*/) {}
  virtual void EnsureObjectVisible(CPWObject* /*object*/) {}
  // Shows page `page` (1-based) when it is not the current one and scrolls
  // a rectangle of it (page twips, as displayed) into view.
  virtual void EnsureVisible(int32_t /*page*/, const RECT& /*rect*/) {}
  // The visible part of the current page in page units; empty without a view.
  virtual RECT GetVisiblePageRect() { return RECT{0, 0, 0, 0}; }
  // Snaps the ends of a connector to the connection points under them.
  virtual void SnapConnectorEnds(CPWObject* /*object*/) {}

  // Ink tool of the active view. StartInkDrawing is false when the view
  // cannot start one (no view, no kit, the tablet not opened).
  virtual bool StartInkDrawing() { return false; }
  virtual bool IsInkDrawing() { return false; }
  virtual bool IsInkKitLoaded() { return false; }
  virtual void InkUndo() {}
  virtual void InkRedo() {}
  virtual void CommitInkStrokes() {}

  // Panes, status bar and keyboard.
  virtual void UpdateProperties(int /*hint*/) {}
  // The values the property pane shows read again from the same objects.
  virtual void RefreshPropertyValues() {}
  // Shows the property pane when it is closed, else gives its grid the focus.
  virtual void ShowPropertyPane() {}
  virtual void SetStatusPaneText(int /*pane*/, const icu::UnicodeString& /*text*/) {}
  virtual bool IsCtrlKeyDown() { return false; }
};

// The installed window (a headless one until SetDocWindow installs one).
CPWDocWindow& GetDocWindow();
// Not owned; null goes back to the headless one.
void SetDocWindow(CPWDocWindow* window);
