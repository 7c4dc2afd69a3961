// A context set up with a view's mapping puts page points where the view's
// own conversion does, at every rotation and at fractional zooms.
#include <gtest/gtest.h>

#include <cairo.h>

#include "document/app_context.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"

TEST(ViewMappingDC, LogicalPointsLandWhereTheViewPutsThem) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  HDC dc = gdi::createContextForSurface(s, 96);
  const POINT points[] = {{0, 0}, {1440, 2880}, {11905, 16837}, {777, 12345}};
  for (int rotation : {0, 90, 180, 270}) {
    for (double zoom : {1.0, 1.5, 0.333, 12.5}) {
      SCOPED_TRACE(testing::Message() << rotation << " " << zoom);
      ViewMapping view;
      view.zoom = zoom;
      view.dpiX = 96, view.dpiY = 120;
      view.origin = POINT{17, -40};
      view.rotation = rotation;
      view.pageWidth = 11906, view.pageHeight = 16838;
      ASSERT_TRUE(view.ApplyToDC(dc));
      for (const POINT& p : points) {
        POINT q = p;
        ASSERT_TRUE(LPtoDP(dc, &q, 1));
        const POINT want = view.LogicalToDevice(p);
        EXPECT_NEAR(q.x, want.x, 1);
        EXPECT_NEAR(q.y, want.y, 1);
      }
    }
  }
  // Back to upright: the turn goes.
  ViewMapping upright;
  ASSERT_TRUE(upright.ApplyToDC(dc));
  POINT q{1440, 0};
  LPtoDP(dc, &q, 1);
  EXPECT_EQ(q.x, 96);
  EXPECT_EQ(q.y, 0);
  ViewMapping bad;
  bad.zoom = 0;
  EXPECT_FALSE(bad.ApplyToDC(dc));
  EXPECT_FALSE(upright.ApplyToDC(nullptr));
  DeleteDC(dc);
  cairo_surface_destroy(s);
}
