// A received project with objects reaching the ends of the coordinates' range
// (a band and a line across the whole page, an ellipse whose tip is on it) and
// frames whose custom line width cannot be drawn ("nan", "inf", "1e300pt"): the
// batch PDF and the page view draw every one of them, the widths read as the
// default 0.25 pt.
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../shell/tests/sample_project.h"
#include "document/penwick_doc.h"
#include "fptest/run_command.h"
#include "window/child_frame.h"
#include "window/main_frame.h"
#include "window_test_util.h"

using namespace wintest;
namespace fs = std::filesystem;

namespace {

std::string Object(const char* type, int32_t id, const std::string& geometry, const char* fill,
                   const char* lineWidth = "1", const char* customWidth = "0.25pt") {
  return std::string("<pw:object type=\"") + type + "\" type-spc=\"\" select=\"false\" line-color=\"" + fill +
         "\" line-width=\"" + lineWidth + "\" line-style=\"0\" fill-color=\"" + fill + "\" fill-opacity=\"0\" id=\"" +
         std::to_string(id) +
         "\" output-allpages=\"false\" output-pagetype=\"0\" output-pagearea=\"\" output=\"true\" lock=\"false\" "
         "belong-to-group=\"false\" group-id=\"0\" pos-rect-arrange=\"7\" draw=\"true\" custom-line-width=\"" +
         customWidth + "\" creator=\"\" create-time=\"1798638965\" layerno=\"0\" " + geometry + "/>";
}

// A point of the page in twips and the colour drawn there, to within a few levels
// (more on the ellipse's thin tip, where the PDF's edges are smoothed).
struct Probe {
  const char* what;
  LONG x, y;
  uint32_t colour;
  int levels = 48;
};

const Probe kProbes[] = {
    {"band, left", 300, 600, 0xFF0000},         {"band, middle", 6000, 600, 0xFF0000},
    {"band, right", 11500, 600, 0xFF0000},      {"line, left", 300, 3000, 0x00C000},
    {"line, right", 11500, 3000, 0x00C000},     {"poly-line", 6000, 12000, 0x00C000},     {"ellipse's tip", 6500, 80, 0x0000FF, 96},
    {"frame of width nan", 2000, 5500, 0xFF00FF}, {"frame of width inf", 2000, 7500, 0xFF00FF},
    {"frame of width 1e300pt", 2000, 9500, 0xFF00FF},
};
const int32_t kWidthIds[] = {904, 905, 906};

std::string Objects() {
  const std::string rect = " diagonal-line-type=\"0\"";
  // The band and the ellipse with their diagonals, the line with arrow heads at both ends.
  return Object("rectangle", 901, "x1=\"-2147483648\" y1=\"400\" x2=\"2147483647\" y2=\"800\" diagonal-line-type=\"3\"",
                "#FF0000") +
         Object("ellipse", 902, "x1=\"6000\" y1=\"-2147483648\" x2=\"7000\" y2=\"2147483647\" diagonal-line-type=\"3\"",
                "#0000FF") +
         Object("line", 903,
                "x1=\"-2147483648\" y1=\"3000\" x2=\"2147483647\" y2=\"3000\" line-count=\"0\" arrow-dir=\"3\" "
                "arrow-type=\"1\" arrow-type-e=\"2\"",
                "#00C000", "4") +
         Object("polyline", 907, "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\" points=\"-2147483648,12000 2147483647,12000\"",
                "#00C000", "4") +
         Object("rectangle", 904, "x1=\"1000\" y1=\"5000\" x2=\"3000\" y2=\"6000\"" + rect, "#FF00FF", "5", "nan") +
         Object("rectangle", 905, "x1=\"1000\" y1=\"7000\" x2=\"3000\" y2=\"8000\"" + rect, "#FF00FF", "5", "inf") +
         Object("rectangle", 906, "x1=\"1000\" y1=\"9000\" x2=\"3000\" y2=\"10000\"" + rect, "#FF00FF", "5", "1e300pt");
}

uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) return ~0u;
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                      static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
  return row[x] & 0xFFFFFF;
}

bool Near(uint32_t a, const Probe& p) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((p.colour >> shift) & 0xFF)) > p.levels)
      return false;
  return true;
}

}  // namespace

TEST(FarObjects, BatchPdfAndPageViewDrawEveryObject) {
  const std::string folder = Environment().root + "/far";
  fs::create_directories(folder);
  const std::string project = folder + "/far.fpjx", pdf = folder + "/far.pdf";
  shelltest::RewriteSampleProject(project, {{"<pw:page rotation=\"0\">", "<pw:page rotation=\"0\">" + Objects()}});

  // The batch PDF, at 72 dpi: a pixel for each point (20 twips).
  const fptest::CommandOutput batch = fptest::RunCommand(
      std::string(FORMPEN_EXE) + " -d " + fptest::ShellQuote(project) + " -o " + fptest::ShellQuote(pdf) + " 2>&1");
  ASSERT_EQ(batch.status, 0) << batch.text;
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 72 -png -singlefile " + fptest::ShellQuote(pdf) + " " +
                                 fptest::ShellQuote(folder + "/page"))
                  .ok());
  cairo_surface_t* page = cairo_image_surface_create_from_png((folder + "/page.png").c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  for (const Probe& p : kProbes) {
    const uint32_t c = PixelAt(page, static_cast<int>(p.x / 20), static_cast<int>(p.y / 20));
    EXPECT_TRUE(Near(c, p)) << "PDF, " << p.what << std::hex << ": " << c;
  }
  cairo_surface_destroy(page);

  CMainFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.resize(1280, 1000);
  frame.show();
  CPenwickDoc* doc = frame.OpenDocumentFile(icu::UnicodeString::fromUTF8(project));
  ASSERT_TRUE(doc);
  for (int32_t id : kWidthIds) {
    CPWObject* o = doc->FindObjectById(id);
    ASSERT_TRUE(o) << id;
    EXPECT_FLOAT_EQ(o->GetCustomLineWidth().GetValue().getRealValue(QXCommonNS::QXUnitPt), 0.25) << id;
  }
  CPenwickView* view = frame.GetActiveChild()->GetPenwickView();
  view->SetZoomPercent(100);
  view->verticalScrollBar()->setValue(0);
  view->horizontalScrollBar()->setValue(0);
  QApplication::processEvents();
  cairo_surface_t* shown = view->RenderView();
  Screenshot(frame, "far_objects");
  const double ratio = view->viewport()->devicePixelRatioF();
  for (const Probe& p : kProbes) {
    const POINT d = view->LogicalToDevice(POINT{p.x, p.y});
    const uint32_t c = PixelAt(shown, static_cast<int>(d.x * ratio), static_cast<int>(d.y * ratio));
    EXPECT_TRUE(Near(c, p)) << "page view, " << p.what << std::hex << ": " << c;
  }
}
