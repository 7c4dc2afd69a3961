#include <gtest/gtest.h>

#include "gdi_object.h"

namespace {
struct TestPen : gdi::GdiObject {
  TestPen() : GdiObject(OBJ_PEN) {}
};
}  // namespace

TEST(DeviceContext, SelectedObjectIsNotDeletedUntilDeselected) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  auto* pen = new TestPen;
  EXPECT_EQ(SelectObject(dc, pen), nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(DeleteObject(pen), 0);
  EXPECT_EQ(DeleteDC(dc), 1);
  EXPECT_EQ(DeleteObject(pen), 1);
}

TEST(DeviceContext, ScreenContextReportsItsResolution) {
  gdi::setScreenDpi(150);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 150);
  EXPECT_EQ(DeleteDC(screen), 0);  // the screen context is released, never deleted
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  gdi::setScreenDpi(96);
}
