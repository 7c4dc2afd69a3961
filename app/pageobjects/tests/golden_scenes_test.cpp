// One scene per shape class drawn through the screen canvas at 96 and 150 dpi
// and compared with the committed pictures by ImageMagick (compare -metric AE
// under a small fuzz). FORMPEN_UPDATE_GOLDENS=1 writes the pictures anew
// (tools/fixtures/pageobjects/make_goldens.sh).
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_document.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "pageobjects/pw_check_object.h"
#include "pageobjects/pw_gdi_canvas.h"
#include "pageobjects/pw_group_object.h"
#include "pageobjects/pw_image_object.h"
#include "pageobjects/pw_line_object.h"
#include "pageobjects/pw_polyline_object.h"

namespace {

using Objects = std::vector<std::unique_ptr<CPWObject>>;

std::string GoldenPath(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/app/pageobjects/tests/data/golden/" + name + ".png";
}

// Nine arrow heads at the end of single lines (left) and double lines (right).
Objects Arrows(doctest::FakeObjectDocument&) {
  Objects out;
  for (int k = 1; k <= 9; ++k) {
    for (int count : {0, 1}) {
      const int x = count == 0 ? 300 : 3100, y = 300 + (k - 1) * 440;
      auto line = std::make_unique<CPWLineObject>(false, k, x, y, x + 2300, y + 120);
      line->SetLineCount(count);
      line->SetLineWidth(k % 3 + 1);
      line->SetEndArrowType(k);
      line->SetStartArrowType(10 - k);
      out.push_back(std::move(line));
    }
  }
  return out;
}

// Curves of three and four vertices, one dotted with arrow heads.
Objects Curves(doctest::FakeObjectDocument&) {
  Objects out;
  out.push_back(std::make_unique<CPWCurveObject>(false, 1, PWOBJ_CURVE,
                                                 std::vector<POINT>{{400, 3600}, {1600, 500}, {2800, 3600}}));
  auto four = std::make_unique<CPWCurveObject>(
      false, 2, PWOBJ_CURVE, std::vector<POINT>{{3000, 600}, {5400, 1200}, {3200, 2600}, {5400, 3800}});
  four->SetLineStyle(1);
  four->SetLineWidth(3);
  four->SetLineColor(0xC04000);
  four->SetStartArrowType(2);
  four->SetEndArrowType(5);
  out.push_back(std::move(four));
  return out;
}

// An open poly-line with arrows and a filled closed polygon with both diagonals.
Objects PolyLines(doctest::FakeObjectDocument&) {
  Objects out;
  auto open = std::make_unique<CPWPolyLineObject>(
      false, 1, std::vector<POINT>{{300, 3800}, {900, 600}, {1800, 3200}, {2500, 900}});
  open->SetLineWidth(2);
  open->SetEndArrowType(1);
  out.push_back(std::move(open));
  auto closed = std::make_unique<CPWPolyLineObject>(
      false, 2, std::vector<POINT>{{3000, 500}, {5400, 900}, {4800, 3900}, {3300, 3300}, {3900, 2000}});
  closed->SetClosed(1);
  closed->SetFillColor(0x80E0FF);
  closed->SetDiagonalLineType(3);
  closed->SetLineColor(0x800000);
  out.push_back(std::move(closed));
  return out;
}

// Connectors with their end heads, one linked at both ends.
Objects Connectors(doctest::FakeObjectDocument&) {
  Objects out;
  auto a = std::make_unique<CPWConnectorObject>(false, 1,
                                                std::vector<POINT>{{400, 400}, {2600, 400}, {2600, 3800}, {5200, 3800}});
  a->SetEndArrowType(3);
  a->SetStartArrowType(6);
  out.push_back(std::move(a));
  auto b = std::make_unique<CPWConnectorObject>(false, 2, std::vector<POINT>{{500, 3400}, {4800, 900}});
  b->SetLineWidth(4);
  b->SetLineColor(0x008000);
  b->SetStartLink(5);
  b->SetEndLink(6);
  b->SetEndArrowType(8);
  out.push_back(std::move(b));
  return out;
}

// The five marks stretched (top row) and square (bottom row).
Objects Checks(doctest::FakeObjectDocument&) {
  Objects out;
  for (int kind = 0; kind < 5; ++kind) {
    for (bool stretch : {true, false}) {
      const int x = 200 + kind * 1100, y = stretch ? 300 : 2300;
      auto c = std::make_unique<CPWCheckObject>(kind + 1, RECT{x, y, x + 1000, y + 1700});
      c->SetCheckMarkType(kind);
      c->SetStretch(stretch);
      if (kind == 4) c->SetFillColor(0x0000C0);
      out.push_back(std::move(c));
    }
  }
  return out;
}

// Translucent fills over each other, with opaque outlines.
Objects Fills(doctest::FakeObjectDocument&) {
  Objects out;
  const struct {
    RECT r;
    int32_t fill;
    int transparency;
    bool ellipse;
  } kShapes[] = {{{300, 300, 3300, 2600}, 0x0000FF, 0, false},
                 {{1500, 1200, 4800, 3900}, 0xFF0000, 60, true},
                 {{2600, 500, 5400, 2400}, 0x00C000, 40, false}};
  for (const auto& s : kShapes) {
    std::unique_ptr<CPWRectObject> o = s.ellipse ? std::make_unique<CPWEllipseObject>(false, 1, s.r)
                                                 : std::make_unique<CPWRectObject>(false, 1, s.r);
    o->SetFillColor(s.fill);
    o->SetFillTransparency(s.transparency);
    o->SetLineWidth(2);
    out.push_back(std::move(o));
  }
  return out;
}

// A picture whole, and its middle half stretched over a larger frame.
Objects Images(doctest::FakeObjectDocument& doc) {
  Objects out;
  const int32_t id = doc.m_imageList.AddImage(
      &doc, icu::UnicodeString::fromUTF8(std::string(FORMPEN_SOURCE_DIR) + "/app/pageobjects/tests/data/quadrants.png"));
  auto whole = std::make_unique<CPWImageObject>(1, RECT{300, 300, 2700, 1500});
  whole->SetImageId(id);
  out.push_back(std::move(whole));
  auto trimmed = std::make_unique<CPWImageObject>(2, RECT{3000, 1800, 5400, 4000});
  trimmed->SetImageId(id);
  trimmed->SetTrimRect(RECT{150, 0, 450, 300});
  trimmed->SetRect(RECT{3000, 1800, 5400, 4000}, false);  // the part stretched over the frame
  out.push_back(std::move(trimmed));
  return out;
}

// A group of a rectangle, an ellipse and a line, scaled to a new frame.
Objects Group(doctest::FakeObjectDocument&) {
  Objects out;
  auto g = std::make_unique<CPWGroupObject>(1, RECT{0, 0, 0, 0});
  auto* r = new CPWRectObject(false, 2, RECT{500, 500, 1500, 1500});
  r->SetFillColor(0xA0A0FF);
  g->AddMember(r);
  g->AddMember(new CPWEllipseObject(false, 3, RECT{1000, 1000, 2500, 2000}));
  g->AddMember(new CPWLineObject(false, 4, 500, 2000, 2500, 500));
  g->CalcBounds();
  g->SetRect(RECT{400, 400, 5200, 3800}, false);
  out.push_back(std::move(g));
  return out;
}

struct Scene {
  const char* name;
  std::function<Objects(doctest::FakeObjectDocument&)> make;
};

const Scene kScenes[] = {{"arrows", Arrows},         {"curves", Curves}, {"polylines", PolyLines},
                         {"connectors", Connectors}, {"checks", Checks}, {"fills", Fills},
                         {"images", Images},         {"group", Group}};

// The scene on a white 4 x 3 inch page at the resolution, written as PNG.
bool Render(const Scene& scene, int dpi, const std::string& path) {
  doctest::FakeApp app;
  app.view.dpiX = app.view.dpiY = dpi;
  app.context.screenDpiX = dpi;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4 * dpi, 3 * dpi);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  HDC dc = gdi::createContextForSurface(s, dpi);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1440, 1440, nullptr);
  SetViewportExtEx(dc, dpi, dpi, nullptr);
  {
    Objects objects = scene.make(*app.doc);
    CPWGdiCanvas canvas(dc, nullptr);
    for (auto& o : objects) o->Draw(canvas);
  }
  DeleteDC(dc);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace

TEST(GoldenScenes, EachClassMatchesItsPicture) {
  if (!doctest::HaveTool("compare")) GTEST_SKIP() << "ImageMagick compare not installed";
  const bool update = std::getenv("FORMPEN_UPDATE_GOLDENS") != nullptr;
  doctest::TempDir dir;
  for (const Scene& scene : kScenes) {
    for (int dpi : {96, 150}) {
      const std::string name = std::string(scene.name) + "_" + std::to_string(dpi);
      SCOPED_TRACE(name);
      const std::string drawn = update ? GoldenPath(name) : dir.file(name + ".png");
      ASSERT_TRUE(Render(scene, dpi, drawn));
      if (update) continue;
      // Something was drawn at all: the picture is not blank.
      const doctest::ToolResult blank =
          doctest::RunTool("convert '" + drawn + "' -format '%[fx:minima.r]' info:");
      EXPECT_EQ(blank.output.substr(0, 1), "0");
      const doctest::ToolResult r = doctest::RunTool("compare -metric AE -fuzz 6% '" + GoldenPath(name) + "' '" +
                                                     drawn + "' null: 2>&1");
      EXPECT_LE(std::atol(r.output.c_str()), 8) << r.output;
    }
  }
}
