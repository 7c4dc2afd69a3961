// The page view's pen input while ink is drawn: Qt's tablet events (with
// their pressure) and mouse events become the ink kit's packets and mouse
// data, in client pixels of the view.
#pragma once
#include <QPointF>

class CInkDrawTool;
class QMouseEvent;
class QTabletEvent;

class CInkQtInput {
public:
  explicit CInkQtInput(CInkDrawTool& tool) : m_tool(tool) {}

  // Tells the kit about an attached stylus, before the tool opens.
  void AnnounceTablets();
  // True when the event went to the kit (the tool open, the event a pen's or
  // the left button's).
  bool HandleTablet(const QTabletEvent& event);
  bool HandleMouse(const QMouseEvent& event);

private:
  CInkDrawTool& m_tool;
  bool m_penDown = false;
};
