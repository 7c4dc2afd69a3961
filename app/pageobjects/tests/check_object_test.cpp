// Check marks: the tick's points square and stretched, the five kinds on a
// recording canvas and in pixels, hit regions, the reader's defaults.
#include <gtest/gtest.h>

#include <cairo.h>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "foundation/cux_archive.h"

namespace check_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;

namespace {

// A canvas that keeps the points of Polygon and the rectangles of Ellipse.
class PointCanvas : public RecordingCanvas {
public:
  // Replaced on each call, so it holds the last polygon only.
  std::vector<POINT> points;
  // Grows with each call, so an index is the drawing order; use a fresh canvas for each drawing.
  std::vector<RECT> ellipses;
  // Passing the call on keeps the base class's call log complete, which the tests search as well.
  void Polygon(const POINT* p, int n) override {
    points.assign(p, p + n);
    RecordingCanvas::Polygon(p, n);
  }
  void Ellipse(const RECT& r) override {
    ellipses.push_back(r);
    RecordingCanvas::Ellipse(r);
  }
};

}  // namespace

TEST(CheckObject, TickInAWideFrame) {
  FakeApp app;
  struct Case {
    bool stretch;
    std::vector<std::pair<int, int>> points;
  };
  // Unstretched, the tick sits in a centred square whose side is the shorter one, 1000, so x
  // starts at (3000 - 1000) / 2 = 1000 and the second point is 1000 + 0.4 * 1000 = 1400.
  // Stretched, it takes the full width: 0.4 * 3000 = 1200. The y values agree because the square
  // is as tall as the frame.
  const Case cases[] = {
      {false, {{1000, 500}, {1400, 715}, {2000, 0}, {1500, 1000}, {1000, 500}}},
      {true, {{0, 500}, {1200, 715}, {3000, 0}, {1500, 1000}, {0, 500}}},
  };
  for (const Case& k : cases) {
    CPWCheckObject c(1, RECT{0, 0, 3000, 1000});
    c.SetStretch(k.stretch);
    PointCanvas canvas;
    c.Draw(canvas);
    ASSERT_EQ(canvas.points.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(canvas.points[i].x, k.points[i].first) << k.stretch << " " << i;
      EXPECT_EQ(canvas.points[i].y, k.points[i].second) << k.stretch << " " << i;
    }
    // No line or fill setter was called, so the pen and brush found here are the object's
    // defaults.
    EXPECT_NE(std::find(canvas.calls.begin(), canvas.calls.end(), "SetPen(0,45,0,0x0)"), canvas.calls.end())
        << testing::PrintToString(canvas.calls);
    EXPECT_NE(std::find(canvas.calls.begin(), canvas.calls.end(), "SetBrush(0)"), canvas.calls.end());
  }
}

TEST(CheckObject, DoubleCircleAndOtherKinds) {
  FakeApp app;
  CPWCheckObject c(1, RECT{0, 0, 400, 200});
  c.SetCheckMarkType(4);
  PointCanvas canvas;
  c.Draw(canvas);
  ASSERT_EQ(canvas.ellipses.size(), 2u);
  // The second ellipse is half the frame's size and centred in it: inset by 400 / 4 = 100 at the
  // sides and 200 / 4 = 50 at top and bottom.
  EXPECT_EQ(canvas.ellipses[1].left, 100);
  EXPECT_EQ(canvas.ellipses[1].top, 50);
  EXPECT_EQ(canvas.ellipses[1].right, 300);
  EXPECT_EQ(canvas.ellipses[1].bottom, 150);
  c.SetCheckMarkType(2);
  RecordingCanvas cross;
  c.Draw(cross);
  // The cross is two separate strokes of two points each, not one polygon.
  EXPECT_EQ(std::count(cross.calls.begin(), cross.calls.end(), "Polyline(2)"), 2);
  c.SetCheckMarkType(3);
  PointCanvas tri;
  c.Draw(tri);
  EXPECT_EQ(tri.points.size(), 4u);
  // The first point lies on the top edge, the second on the right edge of the 400 wide frame.
  EXPECT_EQ(tri.points[0].y, 0);
  EXPECT_EQ(tri.points[1].x, 400);
  // The kinds run from 0 to 4; a number beyond them draws no shape and does not fall back to the
  // tick.
  c.SetCheckMarkType(7);
  PointCanvas none;
  c.Draw(none);
  EXPECT_TRUE(none.points.empty());
  EXPECT_TRUE(none.ellipses.empty());
}

TEST(CheckObject, FiveMarksPaintInsideTheirFrames) {
  FakeApp app;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 500, 100);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  // No mapping mode is set on this context, so the frames below are in pixels.
  HDC dc = gdi::createContextForSurface(s, 96);
  {
    CPWGdiCanvas canvas(dc, nullptr);
    for (int kind = 0; kind < 5; ++kind) {
      // Each kind gets its own 100 pixel column with an 80 x 80 frame and a margin of 10: kind 2
      // covers x 210 to 290, with its centre at 250.
      CPWCheckObject c(kind + 1, RECT{kind * 100 + 10, 10, kind * 100 + 90, 90});
      c.SetCheckMarkType(kind);
      c.SetLineWidth(0);
      c.Draw(canvas);
    }
  }
  cairo_surface_flush(s);
  // The stride counts bytes, so the row offset is added before the cast to 32-bit pixels; the mask
  // drops alpha.
  auto px = [&](int x, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(px(150, 50), 0u);          // circle filled
  EXPECT_EQ(px(250, 50), 0u);          // cross centre
  EXPECT_EQ(px(350, 70), 0u);          // triangle
  EXPECT_EQ(px(412, 12), 0xFFFFFFu);   // the frame corner, outside the double circle
  EXPECT_EQ(px(150, 5), 0xFFFFFFu);    // above the frames
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

TEST(CheckObject, HitsTheMarkNotTheFrame) {
  FakeApp app;  // 15 twips a pixel: the frame is 200 x 100 pixels
  CPWCheckObject c(1, RECT{0, 0, 3000, 1500});
  c.SetSelect(true, false);
  c.SetCheckMarkType(1);
  // Hit points are in pixels while the frame is in twips: (100, 50) is (1500, 750), the frame's
  // centre.
  EXPECT_EQ(c.HitTest(POINT{100, 50}), PWHIT_BODY);
  // In twips this is (75, 1425), inside the frame, but 0.95² + 0.9² is about 1.71, above the 1
  // that bounds the ellipse.
  EXPECT_EQ(c.HitTest(POINT{5, 95}), PWHIT_NONE);  // the frame's corner area, off the ellipse
  c.SetLock(true);
  // A lock does not hide the mark; the same point now reports the lock instead of the body.
  EXPECT_EQ(c.HitTest(POINT{100, 50}), PWHIT_LOCKED);
  c.SetLock(false);
  c.SetCheckMarkType(7);
  // A kind that draws nothing has no hit region either, even at the frame's centre.
  EXPECT_EQ(c.HitTest(POINT{100, 50}), PWHIT_NONE);
}

TEST(CheckObject, ReaderAndRecord) {
  FakeApp app;
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8("<object type=\"check-mark\" x2=\"10\" y2=\"10\"/>"));
  CPWCheckObject c;
  // Set before loading because the element names no kind: the reader must leave 4 in place,
  // whereas the missing stretch attribute is read as off.
  c.SetCheckMarkType(4);
  ASSERT_TRUE(c.LoadFromXml(1, d->getDocumentElement(), nullptr));
  EXPECT_FALSE(c.IsStretch());  // "is-stretch" absent
  EXPECT_EQ(c.GetCheckMarkType(), 4);
  // Older type names give their kind before the element is read.
  std::unique_ptr<CPWObject> old(FindPWObjectClass(PWOBJ_CHECK)(true, RECT{}, 24, 3, 0, {}, 0));
  auto* dbl = dynamic_cast<CPWCheckObject*>(old.get());
  ASSERT_NE(dbl, nullptr);
  EXPECT_EQ(dbl->GetCheckMarkType(), 4);
  // The archive keeps only the frame: kind 0 and stretch on come back.
  c.SetCheckMarkType(3);
  std::ostringstream bytes;
  {
    CUXArchive ar(bytes);
    c.Serialize(ar);
    // The archive is closed and gone before the bytes are taken from the stream.
    ar.Close();
  }
  std::istringstream in(bytes.str());
  CUXArchive ar(in);
  CPWCheckObject back;
  // The same method reads here, since this archive was built on an input stream.
  back.Serialize(ar);
  EXPECT_EQ(back.GetCheckMarkType(), 0);
  EXPECT_TRUE(back.IsStretch());
}

}  // namespace check_object_test
