/*
 * Feeds made-up Qt tablet and mouse events through the input adapter into a real ink tool and
 * checks what the tool holds, draws and saves. The fixture opens the tool on a 300 by 200 area
 * before each test and closes it after. The one test runs as a chain: a pen stroke, a mouse
 * stroke, undo and redo, a drawing read back by pixel, then a save that empties the tool. Each
 * step counts on the strokes the earlier ones left.
 */
#include "view/ink_input.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "../../window/tests/window_test_util.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "ink/ink_draw_tool.h"

namespace {

struct InkInputTest : ::testing::Test {
  void SetUp() override {
    wintest::Environment();
    ASSERT_TRUE(CInkDrawTool::SetKitFolder(FORMPEN_KIT_DIR));
    ASSERT_TRUE(CInkDrawTool::Init());
    ASSERT_TRUE(tool.Open(0, 0, 300, 200, 1.0f));
    // Made after the application and gone before it.
    pen = std::make_unique<QPointingDevice>("pen", 7, QInputDevice::DeviceType::Stylus,
                                            QPointingDevice::PointerType::Pen,
                                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
  }
  void TearDown() override {
    tool.Close();
    CInkDrawTool::Term();
    CInkDrawTool::SetKitFolder("");
  }
  // A release is sent with no button, neither as its cause nor as held. Each event must be
  // reported as handled.
  void tablet(QEvent::Type type, double x, double y, double pressure) {
    QTabletEvent e(type, pen.get(), QPointF(x, y), QPointF(x, y), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton);
    EXPECT_TRUE(input.HandleTablet(e));
  }
  void mouse(QEvent::Type type, int x, int y, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(x, y), QPointF(x, y), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    input.HandleMouse(e);
  }
  std::unique_ptr<QPointingDevice> pen;
  int dummy = 0;
  // The address of dummy serves as a distinct non-null handle; no window is made. The tool stands
  // before input, which is built from it.
  CInkDrawTool tool{reinterpret_cast<HWND>(&dummy)};
  CInkQtInput input{tool};
};

TEST_F(InkInputTest, TabletAndMouseStrokesReachOurKit) {
  tool.SetUseMouse(false);
  tool.SetUsePressure(true);
  tool.SetPenWidth(6);
  tool.SetPenColor(0x000000ff);
  tablet(QEvent::TabletPress, 20, 50, 0.1);
  // Light up to x = 69 and full from 70, so one stroke has a thin and a thick part to compare
  // below.
  for (int x = 21; x < 120; ++x) tablet(QEvent::TabletMove, x, 50, x < 70 ? 0.1 : 1.0);
  tablet(QEvent::TabletRelease, 120, 50, 1.0);
  EXPECT_EQ(tool.GetStrokeCount(), 1);

  tool.SetUseMouse(true);
  mouse(QEvent::MouseButtonPress, 20, 120, Qt::LeftButton);
  for (int x = 30; x <= 120; x += 10) mouse(QEvent::MouseMove, x, 120, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, 120, 120, Qt::NoButton);
  EXPECT_EQ(tool.GetStrokeCount(), 2);
  // Moving without the button draws nothing.
  mouse(QEvent::MouseMove, 10, 10, Qt::NoButton);
  mouse(QEvent::MouseMove, 90, 10, Qt::NoButton);
  EXPECT_EQ(tool.GetStrokeCount(), 2);
  tool.Undo();
  EXPECT_EQ(tool.GetStrokeCount(), 1);
  tool.Redo();
  EXPECT_EQ(tool.GetStrokeCount(), 2);

  // DrawInk on a view-sized surface: the pressed part of the pen stroke is wider.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
  HDC dc = gdi::createContextForSurface(surface, 96);
  ASSERT_TRUE(tool.DrawInk(dc));
  cairo_surface_flush(surface);
  auto alpha = [&](int x, int y) {
    // Four bytes a pixel; on a little-endian machine the alpha of ARGB32 is the last, hence + 3.
    return cairo_image_surface_get_data(surface)[y * cairo_image_surface_get_stride(surface) + 4 * x + 3];
  };
  EXPECT_EQ(alpha(40, 50), 255);
  // Four pixels below the pen's line: clear in the light part, covered at x = 100 in the pressed
  // part.
  EXPECT_EQ(alpha(40, 54), 0);
  EXPECT_EQ(alpha(100, 54), 255);
  EXPECT_EQ(alpha(60, 120), 255);
  DeleteDC(dc);
  cairo_surface_destroy(surface);

  // Saved through the adapter: a PNG that pngcheck accepts, and the strokes gone.
  const std::string dir = wintest::Environment().root;
  RECT bounds{};
  const std::string png = dir + "/ink input.png";
  ASSERT_TRUE(tool.SaveStrokes(png, nullptr, bounds));
  EXPECT_EQ(tool.GetStrokeCount(), 0);
  const std::string cmd = "pngcheck '" + png + "' >/dev/null 2>&1";
  // Checked only where the tool is installed; elsewhere the test passes without it.
  if (std::system("command -v pngcheck >/dev/null") == 0) { EXPECT_EQ(std::system(cmd.c_str()), 0); }
}

}  // namespace
