/*
 * Checks how QLGpPath collects points and point types, read through handle(). Paths come from a
 * device context, a rectangle or single add calls, and the type bytes show where figures start,
 * continue and close: 0 starts one, 1 is a line point, and adding 0x80 closes it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gdi/gdi_path.h"
#include "gp_internal.h"
#include "gpwrap/gp_path.h"
#include "scene_helpers.h"

using namespace QxGdiPlus;

namespace {

TEST(Path, FromTheContextsRecordedPath) {
  gptest::Canvas canvas(10, 10);
  {
    QLGpPath none(canvas.dc());
    EXPECT_FALSE(none.isPathAvailable());
    // These calls have no path to work on and must simply return.
    none.reset();
    none.startPathFigure();
    none.closePathFigure();
    none.closePathFigures();
  }
  SetPolyFillMode(canvas.dc(), WINDING);
  BeginPath(canvas.dc());
  MoveToEx(canvas.dc(), 0, 0, nullptr);
  LineTo(canvas.dc(), 8, 0);
  LineTo(canvas.dc(), 4, 6);
  CloseFigure(canvas.dc());
  EndPath(canvas.dc());
  QLGpPath path(canvas.dc());
  ASSERT_TRUE(path.isPathAvailable());
  const detail::GpPath& p = *path.handle();
  ASSERT_EQ(p.types.size(), 3u);
  EXPECT_EQ(p.types[0], 0);
  EXPECT_EQ(p.types[1], 1);
  EXPECT_EQ(p.types[2], 0x81);
  EXPECT_FLOAT_EQ(p.points[2].X, 4);
  EXPECT_EQ(p.fillMode, detail::FillMode::Winding);
}

// The two lines form one figure of four points, 0 1 1 1. The rectangle adds 0 1 1 0x81, and the
// last line has to start again with 0.
TEST(Path, FiguresJoinOrStartAsTheirKindSays) {
  QLGpPath path;
  path.addLine({0, 0}, {10, 0});
  path.addLine({10, 5}, {0, 5});  // joined to the open figure
  path.addRectangle({0, 0, 4, 4});  // a closed figure of its own
  path.addLine({1, 1}, {2, 2});     // after a closed figure: a new one
  const auto& t = path.handle()->types;
  const std::vector<uint8_t> want = {0, 1, 1, 1, 0, 1, 1, 0x81, 0, 1};
  EXPECT_EQ(t, want);
  // Closing reaches the first figure, whose last point has index 3, as well as the newest one.
  path.closePathFigures();
  EXPECT_EQ(path.handle()->types[3], 0x81);
  EXPECT_EQ(path.handle()->types.back(), 0x81);
  path.reset();
  EXPECT_TRUE(path.handle()->types.empty());
}

TEST(Path, CopiesAreIndependent) {
  auto original = std::make_unique<QLGpPath>(RECT{0, 0, 5, 5}, 2);
  QLGpPath copy(*original);
  EXPECT_NE(copy.handle(), original->handle());
  // Destroying the original first shows that the copy does not depend on its data.
  original.reset();
  ASSERT_TRUE(copy.isPathAvailable());
  EXPECT_EQ(copy.handle()->points.size(), 4u);
  EXPECT_EQ(copy.handle()->fillMode, detail::FillMode::Winding);
  QLGpPath assigned;
  assigned = copy;
  EXPECT_NE(assigned.handle(), copy.handle());
  EXPECT_EQ(assigned.handle()->points.size(), 4u);
}

// Bezier lists need 3n + 1 points: 5 is refused, while 4 makes one curve. A refused call adds
// nothing, not even the points that would fit.
TEST(Path, RejectsShortPointLists) {
  QLGpPath path;
  const POINT pts[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  path.addPolygon(pts, 2);
  path.addBeziers(pts, 5);  // not 3n + 1
  path.addCurve(pts, 1);
  path.addPolyline(nullptr, 3);
  EXPECT_TRUE(path.handle()->points.empty());
  path.addBeziers(pts, 4);
  EXPECT_EQ(path.handle()->points.size(), 4u);
}

}  // namespace
