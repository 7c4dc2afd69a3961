// The colour popups of the property pane and the pickers open on the screen
// that holds their item: above it near the bottom, moved in at the sides.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <string>

#include "window/toolkit_controls.h"
#include "window_test_util.h"

namespace {

struct Place {
  const char* where;
  int x, y;  // the grid's top-left corner from the screen's top-left, negative from its right or bottom
  bool above;
};

QPoint Corner(const QRect& room, const Place& p, QSize size) {
  return QPoint(p.x >= 0 ? room.x() + p.x : room.x() + room.width() + p.x - size.width(),
                p.y >= 0 ? room.y() + p.y : room.y() + room.height() + p.y - size.height());
}

}  // namespace

TEST(ColorPopupPlace, StaysOnTheScreenThatHoldsItsItem) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_TRUE(screen);
  const QRect room = screen->availableGeometry();
  const Place places[] = {
      {"middle", 200, 100, false},
      {"bottom right", 0, -10, true},
      {"bottom, past the left edge", -1, -10, true},
      {"top left", 0, 0, false},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.where);
    QWidget grid(nullptr, Qt::FramelessWindowHint);
    grid.resize(p.x == -1 ? 120 : 220, 40);
    grid.move(p.x == -1 ? QPoint(room.x() - 60, room.y() + room.height() - 50) : Corner(room, p, grid.size()));
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    CUXPropertyGridItemColor item(40099, RGB(0, 0, 0), 0x21);
    item.m_pGrid = &grid;
    item.m_rcItem = RECT{0, 10, grid.width(), 30};
    item.OnInplaceButtonDown();
    QWidget* popup = item.GetPopup();
    ASSERT_TRUE(popup);
    const QRect shown = popup->frameGeometry();
    EXPECT_TRUE(room.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                       << shown.height() << " in " << room.width() << "x" << room.height();
    const QRect itemOnScreen(grid.mapToGlobal(QPoint(0, 10)), QSize(grid.width(), 20));
    if (p.above)
      EXPECT_LT(shown.bottom(), itemOnScreen.top());
    else
      EXPECT_GT(shown.top(), itemOnScreen.bottom());
    popup->close();

    // A picker button at the same place.
    CPWColorPicker picker(&grid);
    picker.setGeometry(0, 10, 60, 20);
    picker.show();
    xtp::ColorPopup* own = picker.OpenPopup();
    ASSERT_TRUE(own);
    EXPECT_TRUE(room.contains(own->frameGeometry()));
    own->close();
  }
}
