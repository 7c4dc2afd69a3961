// Contexts a window hands out belong to that window: screen-side devices
// tell windows from printers and memory contexts by WindowFromDC.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "fptest/qt_offscreen.h"
#include "gdi/gdi_dc.h"
#include "mfc/cwnd.h"

namespace {

FPTEST_QT_OFFSCREEN_APPLICATION("mfc_window_tests");

class Probe : public CWnd {
public:
  void OnPaint() override {
    ++paints;
    paintWindow = WindowFromDC(PaintDC());
  }
  int paints = 0;
  HWND paintWindow = nullptr;
};

}  // namespace

TEST(CWndContexts, MeasuringAndPaintingContextsAnswerTheirWindow) {
  QWidget parent;
  parent.resize(200, 100);
  Probe probe;
  ASSERT_TRUE(probe.CreateEx(0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 80}, &parent, 1));
  parent.show();

  HDC measuring = probe.GetDC();
  ASSERT_NE(measuring, nullptr);
  EXPECT_EQ(WindowFromDC(measuring), static_cast<HWND>(probe.GetSafeHwnd()));
  EXPECT_EQ(GetDeviceCaps(measuring, LOGPIXELSX), probe.LogPixels());
  probe.ReleaseDC(measuring);

  probe.InvalidateRect(nullptr, true);
  probe.UpdateWindow();
  QTest::qWait(0);
  ASSERT_GT(probe.paints, 0);
  EXPECT_EQ(probe.paintWindow, static_cast<HWND>(probe.GetSafeHwnd()));

  // Contexts of no window stay so.
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(WindowFromDC(memory), nullptr);
  DeleteDC(memory);
}
