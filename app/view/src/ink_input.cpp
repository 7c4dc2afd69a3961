/*
 * Feeds Qt's pen and mouse events to one ink tool as packets and button states. Both handlers
 * return false while the tool is closed, and true for events swallowed without reaching it.
 */
#include "view/ink_input.h"

#include <QInputDevice>
#include <QMouseEvent>
#include <QTabletEvent>

#include "ink/ink_draw_tool.h"

void CInkQtInput::AnnounceTablets() {
  for (const QInputDevice* device : QInputDevice::devices())
    if (device->type() == QInputDevice::DeviceType::Stylus || device->type() == QInputDevice::DeviceType::Airbrush) {
      m_tool.GetPacket(kInkPacketDevice, 0);
      // One packet is enough, however many pens are listed.
      return;
    }
}

bool CInkQtInput::HandleTablet(const QTabletEvent& event) {
  if (!m_tool.IsOpen()) return false;
  InkTabletPacket packet{float(event.position().x()), float(event.position().y()), float(event.pressure())};
  uint32_t kind = 0;
  switch (event.type()) {
    case QEvent::TabletPress:
      kind = kInkPacketPress;
      m_penDown = true;
      break;
    case QEvent::TabletMove:
      if (!m_penDown) return true;  // hovering
      kind = kInkPacketMove;
      break;
    case QEvent::TabletRelease:
      // A release with no press taken here, such as one begun while the tool was closed, is
      // swallowed.
      if (!m_penDown) return true;
      kind = kInkPacketRelease;
      m_penDown = false;
      break;
    default:
      return false;
  }
  return m_tool.GetPacket(kind, reinterpret_cast<intptr_t>(&packet));
}

bool CInkQtInput::HandleMouse(const QMouseEvent& event) {
  if (!m_tool.IsOpen()) return false;
  // Synthesised from a tablet's events: the tablet already gave them.
  if (event.source() != Qt::MouseEventNotSynthesized) return true;
  // On the left button's own release buttons() no longer holds it, so the tool gets 0 with the
  // final point.
  const bool left = event.buttons() & Qt::LeftButton;
  if (event.type() == QEvent::MouseButtonPress && event.button() != Qt::LeftButton) return false;
  if (event.type() == QEvent::MouseMove && !left) return false;
  const QPointF p = event.position();
  return m_tool.GetMouseData(left ? kInkMouseLeftButton : 0, int32_t(p.x()), int32_t(p.y()));
}
