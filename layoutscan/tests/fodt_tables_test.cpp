// Tables a word processor draws: tools/fixtures/layoutscan/make_fodt_tables.py has
// LibreOffice convert a flat OpenDocument file with a plain grid, merged cells and
// shaded cells, and takes each cell's box from pdfminer's reading of the borders. The
// PDF goes through the linked engine; a click on each cell's label gives that box.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "engine_calls.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"

namespace {

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FodtTables, ClicksGiveTheCellsPdfminerSees) {
  LAYOUTSCAN::setEngineCalls(nullptr);
  const std::string base = std::string(FORMPEN_TEST_DATA) + "/layout_fodt_tables";
  const jsonlite::Value truth = jsonlite::Reader(readWhole(base + ".json")).read();
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  const std::string pdf = base + ".pdf";
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  const auto& pages = truth["pages"].array;
  ASSERT_EQ(Layoutscan_GetPageCount(h), static_cast<int>(pages.size()));
  int checked = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const jsonlite::Value& c : pages[p]["cells"].array) {
      SCOPED_TRACE(c["label"].ascii());
      PointList pts{{c["point"][0].f(), c["point"][1].f()}};
      RectArray out;
      ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(h, static_cast<int>(p) + 1, &pts, &out), 0);
      ASSERT_EQ(out.size(), 1);
      const RectTD& r = out[0];
      EXPECT_NEAR(r.x1, c["box"][0].f(), 0.5);
      EXPECT_NEAR(r.y1, c["box"][1].f(), 0.5);
      EXPECT_NEAR(r.x2, c["box"][2].f(), 0.5);
      EXPECT_NEAR(r.y2, c["box"][3].f(), 0.5);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 29);
  // Left of the tables there is no cell.
  PointList outside{{20, 120}};
  RectArray none;
  ASSERT_EQ(Layoutscan_GetIndicateRectOfPage(h, 1, &outside, &none), 0);
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none[0].x1, -1);
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
}

}  // namespace
