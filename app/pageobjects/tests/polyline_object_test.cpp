// Poly-lines and connectors: paths open and closed, heads only on open ones,
// diagonals clipped to the polygon (pixels), hit tests, end handle colours and links.
#include <gtest/gtest.h>

#include <cairo.h>

#include "fake_document.h"
#include "corelib/qxxml.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_polyline_object.h"

namespace polyline_object_test {

using namespace QXCommonNS;
using doctest::FakeApp;
using doctest::RecordingCanvas;

namespace {

bool Has(const std::vector<std::string>& calls, const std::string& s) {
  return std::find(calls.begin(), calls.end(), s) != calls.end();
}

int Count(const std::vector<std::string>& calls, const std::string& prefix) {
  int n = 0;
  for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

const std::vector<POINT> kTriangle = {{0, 0}, {3000, 0}, {0, 3000}};

}  // namespace

TEST(PolyLineObject, OpenAndClosedPathsAndHeads) {
  FakeApp app;
  CPWPolyLineObject open(false, 1, kTriangle);
  open.SetStartArrowType(5);
  open.SetEndArrowType(1);
  RecordingCanvas c1;
  open.Draw(c1);
  EXPECT_TRUE(Has(c1.calls, "Polyline(3)"));
  EXPECT_EQ(Count(c1.calls, "SaveState"), 3);  // outline and two heads
  CPWPolyLineObject closed(false, 2, kTriangle);
  closed.SetClosed(1);
  closed.SetStartArrowType(5);
  closed.SetEndArrowType(1);
  RecordingCanvas c2;
  closed.Draw(c2);
  EXPECT_TRUE(Has(c2.calls, "Polygon(3)"));
  EXPECT_EQ(Count(c2.calls, "SaveState"), 1);
  // All on one vertical line: one segment from the lowest to the highest.
  CPWPolyLineObject v(false, 3, {{10, 500}, {10, 100}, {10, 900}});
  v.SetClosed(1);
  RecordingCanvas c3;
  v.Draw(c3);
  EXPECT_TRUE(Has(c3.calls, "MoveTo(10,100)"));
  EXPECT_TRUE(Has(c3.calls, "LineTo(10,900)"));
  EXPECT_EQ(CPWPolyLineObject().GetNamePrefix(), icu::UnicodeString(u"Y"));
}

TEST(PolyLineObject, DiagonalsStayInsideThePolygon) {
  FakeApp app;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, 96);
  {
    // Logical units are pixels here; the frame's diagonal from (0, 0) to
    // (99, 99) leaves the triangle at its hypotenuse.
    CPWPolyLineObject p(false, 1, {{0, 0}, {99, 0}, {0, 99}});
    p.SetClosed(1);
    p.SetDiagonalLineType(1);  // (left, top) to (right, bottom)
    p.SetLineColor(0);
    p.SetLineWidth(0);
    CPWGdiCanvas canvas(dc, nullptr);
    p.Draw(canvas);
  }
  cairo_surface_flush(s);
  auto px = [&](int x, int y) {
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] &
           0xFFFFFF;
  };
  EXPECT_EQ(px(20, 20), 0u);          // the diagonal inside the triangle
  EXPECT_EQ(px(75, 75), 0xFFFFFFu);   // beyond the hypotenuse: clipped
  DeleteDC(dc);
  cairo_surface_destroy(s);
}

TEST(PolyLineObject, HitInsideOnlyWhenFilled) {
  FakeApp app;  // 15 twips a pixel
  CPWPolyLineObject p(false, 1, kTriangle);
  EXPECT_EQ(p.HitTest(POINT{100, 1}), PWHIT_BODY);  // on the first edge
  EXPECT_EQ(p.HitTest(POINT{40, 40}), PWHIT_NONE);
  p.SetFillColor(0xFF);
  EXPECT_EQ(p.HitTest(POINT{40, 40}), PWHIT_BODY);
  EXPECT_EQ(p.HitTest(POINT{150, 150}), PWHIT_NONE);
  POINT nearest;
  int32_t id = 0, edge = 0;
  ASSERT_TRUE(p.HitTestOutline(POINT{1500, -100}, nearest, id, edge));
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(nearest.y, 0);
}

TEST(ConnectorObject, EndsLinksAndHandles) {
  FakeApp app;
  CPWConnectorObject c(false, 4, {{0, 0}, {1500, 0}, {1500, 1500}});
  EXPECT_EQ(c.GetStartLink(), -1);
  EXPECT_EQ(c.EndHandleColor(true), 0x0000FFu);
  c.SetEndLink(0);
  EXPECT_EQ(c.EndHandleColor(false), 0x00FF00u);
  c.SelectVertex(2, true);
  EXPECT_EQ(c.EndHandleColor(false), 0xFF0000u);
  // Vertices in every mode: 16 first, 17 last, 18 others.
  EXPECT_EQ(c.HitTest(POINT{0, 0}), 16);
  EXPECT_EQ(c.GetCurrentVertex(), 0);
  EXPECT_EQ(c.HitTest(POINT{100, 100}), 17);
  EXPECT_EQ(c.HitTest(POINT{100, 0}), 18);
  EXPECT_EQ(c.HitTest(POINT{50, 1}), PWHIT_BODY);
  c.SetFillColor(0);
  EXPECT_EQ(c.HitTest(POINT{80, 30}), PWHIT_NONE);  // never hit inside

  // "slink-objid" absent keeps -1.
  QXPtr<QXDocument> d(new QXDocument());
  d->loadXml(icu::UnicodeString::fromUTF8("<object type=\"connector\" points=\"1,2 3,4 \" elink-objid=\"12\"/>"));
  CPWConnectorObject back;
  ASSERT_TRUE(back.LoadFromXml(1, d->getDocumentElement(), nullptr));
  EXPECT_EQ(back.GetStartLink(), -1);
  EXPECT_EQ(back.GetEndLink(), 12);
  EXPECT_EQ(back.GetPointCount(), 2);
  back.InitDefaultStyle();
  EXPECT_EQ(back.GetLineWidth(), 1);
  std::unique_ptr<CPWObject> made(FindPWObjectClass(PWOBJ_CONNECTOR)(false, RECT{}, PWOBJ_CONNECTOR, 9, 0, {{0, 0}, {5, 5}}, 0));
  EXPECT_NE(dynamic_cast<CPWConnectorObject*>(made.get()), nullptr);
}

}  // namespace polyline_object_test
