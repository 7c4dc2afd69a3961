#include <gtest/gtest.h>

#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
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
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(NULL_PEN));  // draws as the empty slot did
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
  EXPECT_EQ(DeleteObject(pen), 0);
  EXPECT_EQ(DeleteDC(dc), 1);
  EXPECT_EQ(DeleteObject(pen), 1);
}

// Selecting the font handed back puts the default font in again, so a font
// made for a new context can be deleted afterwards.
TEST(DeviceContext, FontSelectedIntoANewContextCanBeRestoredAndDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = CreateFontW(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, PROOF_QUALITY, 0, u"DejaVu Sans");
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old, GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_NE(SelectObject(dc, old), nullptr);
  EXPECT_EQ(DeleteObject(font), 1);
  EXPECT_EQ(DeleteDC(dc), 1);
}

TEST(DeviceContext, ScreenContextReportsItsResolution) {
  gdi::setScreenDpi(150);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 150);
  EXPECT_EQ(DeleteDC(screen), 0);  // the screen context is released, never deleted
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  gdi::setScreenDpi(96);
}
