/*
 * Builds a popup of colour cells and optional buttons, places it beside a rectangle on the screen,
 * and reports one choice. The buttons end in the Choose methods, which close the popup before
 * calling the listener. Closing also deletes the popup, so an owner must not keep its pointer
 * afterwards.
 */
#include "xtp/color_popup.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace xtp {
namespace {

constexpr COLORREF kPopupColors[] = {
    RGB(0, 0, 0),       RGB(153, 51, 0),    RGB(51, 51, 0),     RGB(0, 51, 0),      RGB(0, 51, 102),
    RGB(0, 0, 128),     RGB(51, 51, 153),   RGB(51, 51, 51),    RGB(128, 0, 0),     RGB(255, 102, 0),
    RGB(128, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(0, 0, 255),     RGB(102, 102, 153),
    RGB(128, 128, 128), RGB(255, 0, 0),     RGB(255, 153, 0),   RGB(153, 204, 0),   RGB(51, 153, 102),
    RGB(51, 204, 204),  RGB(51, 102, 255),  RGB(128, 0, 128),   RGB(153, 153, 153), RGB(255, 0, 255),
    RGB(255, 204, 0),   RGB(255, 255, 0),   RGB(0, 255, 0),     RGB(0, 255, 255),   RGB(0, 204, 255),
    RGB(153, 51, 102),  RGB(192, 192, 192), RGB(255, 153, 204), RGB(255, 204, 153), RGB(255, 255, 153),
    RGB(204, 255, 204), RGB(204, 255, 255), RGB(153, 204, 255), RGB(204, 153, 255), RGB(255, 255, 255),
};

// The value -1 would come out as white here, so "no colour" has to be tested before the call.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

const COLORREF* ColorPopup::StandardColors(int& count) {
  count = static_cast<int>(std::size(kPopupColors));
  return kPopupColors;
}

ColorPopup::ColorPopup(QWidget* parent, uint32_t style, COLORREF current, COLORREF defaultColor)
    : QFrame(parent, Qt::Popup), m_style(style), m_current(current), m_default(defaultColor) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  if (style & kNoFill) {
    auto* none = new QPushButton(QString::fromUtf8("色なし"), this);
    none->setObjectName("noColor");
    none->setCheckable(true);
    // -1 stands for no colour. It can't match a cell, because RGB leaves the top byte zero.
    none->setChecked(current == static_cast<COLORREF>(-1));
    connect(none, &QPushButton::clicked, this, [this] { ChooseNoColor(); });
    layout->addWidget(none);
  }
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  for (int i = 0; i < static_cast<int>(std::size(kPopupColors)); ++i) {
    const COLORREF c = kPopupColors[i];
    auto* cell = new QToolButton(this);
    cell->setFixedSize(18, 18);
    cell->setCheckable(true);
    cell->setChecked(c == current);
    // The tip is red, green, blue in hex: RGB(255, 153, 0) shows FF9900.
    cell->setToolTip(QString::asprintf("%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c)));
    cell->setStyleSheet(QString("background-color: %1").arg(ToQColor(c).name()));
    connect(cell, &QToolButton::clicked, this, [this, c] { ChooseColor(c); });
    // Eight cells to a row, so the 40 colours fill five rows; index 10 lands in row 1, column 2.
    grid->addWidget(cell, i / 8, i % 8);
  }
  layout->addLayout(grid);
  auto* more = new QPushButton(QString::fromUtf8("その他の色..."), this);
  more->setObjectName("moreColors");
  connect(more, &QPushButton::clicked, this, [this] {
    const QColor start = m_current == static_cast<COLORREF>(-1) ? QColor(Qt::white) : ToQColor(m_current);
    const QColor chosen = QColorDialog::getColor(start, parentWidget());
    // Cancelling the dialog gives an invalid colour; the popup then closes without telling the
    // listener.
    if (chosen.isValid())
      ChooseColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
    else
      close();
  });
  layout->addWidget(more);
  if (style & kDropper) {
    auto* dropper = new QPushButton(QString::fromUtf8("スポイト"), this);
    dropper->setObjectName("dropper");
    connect(dropper, &QPushButton::clicked, this, [this] { ChooseDropper(); });
    layout->addWidget(dropper);
  }
}

void ColorPopup::ShowAt(const QRect& screenRect) {
  // The popup is sized before it is shown, because the placement below needs its height and width.
  adjustSize();
  // QRect's bottom is the last line inside the rectangle, so the popup starts one below it.
  QPoint at(screenRect.left(), screenRect.bottom() + 1);
  // On the screen that holds the rectangle: above it when there is no room
  // below, and moved in from the screen's edges.
  QScreen* screen = QGuiApplication::screenAt(screenRect.center());
  if (!screen && parentWidget()) screen = parentWidget()->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect room = screen->availableGeometry();
    // The window's own frame counts (a platform may give a popup one).
    (void)winId();
    const int w = frameGeometry().width(), h = frameGeometry().height();
    // With room from 0 to 1080, a popup 200 high and a rectangle from 900 to 929, y starts at 930.
    // As 1130 is past the edge and 700 is on the screen, the popup moves up to 700.
    if (at.y() + h > room.y() + room.height() && screenRect.top() - h >= room.y()) at.setY(screenRect.top() - h);
    // The outer max wins when the popup is larger than the room, so its top and left edges stay
    // visible.
    at.setY(std::max(room.y(), std::min(at.y(), room.y() + room.height() - h)));
    at.setX(std::max(room.x(), std::min(at.x(), room.x() + room.width() - w)));
  }
  move(at);
  show();
  setFocus(Qt::PopupFocusReason);
}

void ColorPopup::ChooseColor(COLORREF color) {
  m_current = color;
  // The callback is copied before closing, so the call below doesn't rely on a member of a popup
  // that is due for deletion.
  auto done = onSelected;
  close();
  if (done) done(color);
}

void ColorPopup::ChooseNoColor() {
  // Without the style bit the call does nothing, and the popup stays open.
  if (!(m_style & kNoFill)) return;
  m_current = static_cast<COLORREF>(-1);
  auto done = onNoColor;
  close();
  if (done) done();
}

void ColorPopup::ChooseDropper() {
  // The current colour is left alone here, since the dropper has yet to pick one.
  if (!(m_style & kDropper)) return;
  auto done = onDropper;
  close();
  if (done) done();
}

}  // namespace xtp
