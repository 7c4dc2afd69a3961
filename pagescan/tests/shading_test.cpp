// Shadings: sh paths name the shading, Pdf_GetShading gives its record, and
// Pdf_GetShadingColor along axial shadings equals the pixels `pdftoppm -r 72` paints
// (shading.rows, committed beside the fixture); shading patterns name theirs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"
#include "test_support.h"

namespace {

std::vector<std::vector<std::array<int, 3>>> readRows() {
  std::vector<std::vector<std::array<int, 3>>> pages;
  std::istringstream in(pstest::readFile(pstest::dataPath("shading/shading.rows")));
  std::string line;
  while (std::getline(in, line)) {
    pages.emplace_back();
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      std::array<int, 3> px{};
      std::sscanf(w.c_str(), "%d,%d,%d", &px[0], &px[1], &px[2]);
      pages.back().push_back(px);
    }
  }
  return pages;
}

TEST(Shading, GradientsEqualTheRenderedPixels) {
  const auto rows = readRows();
  ASSERT_EQ(rows.size(), 3u);
  auto d = pstest::openFile(pstest::dataPath("shading/shading.pdf"));
  ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
  for (int32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(Pdf_PageBegin(d->doc, &n, 0), 0);
    int32_t id = 0;
    PdfItemTD item;
    int32_t index = 0;
    ASSERT_EQ(Pdf_GetContent(d->doc, &item, &index), 0);
    ASSERT_EQ(item.kind, PDF_ITEM_PATH);
    if (n < 3) {
      // sh: a path with painting code 19 and the shading's identifier.
      EXPECT_EQ(item.body.path.paintOp, 19);
      EXPECT_EQ(item.body.path.segmentCount, 0);
      id = item.body.path.state.words[4];
    } else {
      // A shading pattern: the fill names the pattern, the pattern its shading.
      ASSERT_EQ(item.body.path.state.fill.space, 11);
      const PdfPatternRecTD* p = Pdf_FindPattern(d->doc, item.body.path.state.fill.words[0]);
      ASSERT_NE(p, nullptr);
      id = p->shading;
    }
    int32_t type = 0;
    PdfShadingTD s;
    ASSERT_EQ(Pdf_GetShading(d->doc, id, &type, &s), 0);
    EXPECT_EQ(type, 2);
    EXPECT_FLOAT_EQ(s.coords[2], 100);
    EXPECT_EQ(s.extend[0], 1);
    EXPECT_EQ(s.functionCount, n == 2 ? 3 : 1);
    EXPECT_EQ(s.colorSpaceKind, n == 3 ? PDF_CS_SEPARATION : PDF_CS_RGB);
    // pdftoppm paints pixel x with the colour at t = x / 100.
    std::vector<PdfColorTD> steps(101);
    ASSERT_EQ(Pdf_GetShadingColor(d->doc, id, 101, steps.data()), 0);
    const auto& row = rows[static_cast<size_t>(n - 1)];
    ASSERT_EQ(row.size(), 100u);
    const int tolerance = 2;
    for (size_t x = 0; x < row.size(); ++x) {
      const float rgb[3] = {steps[x].red, steps[x].green, steps[x].blue};
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(rgb[c] * 255.0f, row[x][static_cast<size_t>(c)], tolerance) << "x " << x << " c " << c;
    }
    Pdf_PageEnd(d->doc);
  }
  // Fewer than two steps, an unknown identifier: 1, the array left.
  PdfColorTD one[2];
  one[0].red = 0.25f;
  EXPECT_EQ(Pdf_GetShadingColor(d->doc, 20, 1, one), 1);
  EXPECT_EQ(Pdf_GetShadingColor(d->doc, 999, 2, one), 1);
  EXPECT_FLOAT_EQ(one[0].red, 0.25f);
  PdfShadingTD s;
  EXPECT_EQ(Pdf_GetShading(d->doc, 999, nullptr, &s), 1);
  EXPECT_EQ(Pdf_GetShadingColor(nullptr, 20, 2, one), PDF_ERR_ARGUMENT);
}

// Shadings read once per object; a bad /ShadingType reads as nothing.
TEST(Shading, ReadOncePerObjectAndBadTypes) {
  auto d = pstest::openFile(pstest::dataPath("shading/shading.pdf"));
  ASSERT_EQ(Pdf_FileBegin(d->doc, nullptr), 0);
  for (int k = 0; k < 2; ++k) {
    int32_t n = 1;
    ASSERT_EQ(Pdf_PageBegin(d->doc, &n, 0), 0);
    Pdf_PageEnd(d->doc);
  }
  EXPECT_EQ(Pdf_GStateTables(d->doc).shadings.size(), 1u);
  for (const char* text : {"<< /ShadingType 8 >>", "<< /Coords [0 0 1 1] >>", "/Name"}) {
    PdfValueTD v;
    ASSERT_EQ(Pdf_ReadValueText(text, v), 0);
    int32_t id = -1;
    EXPECT_EQ(Pdf_ReadShading(d->doc, v, id), 1) << text;
    EXPECT_EQ(id, 0);
  }
  PdfValueTD v;
  ASSERT_EQ(Pdf_ReadValueText("<< /ShadingType 3 /Coords [0 0 0 10 10 5] /ColorSpace /DeviceGray >>", v), 0);
  int32_t id = 0;
  ASSERT_EQ(Pdf_ReadShading(d->doc, v, id), 0);
  EXPECT_GT(id, Pdf_MaxObjectNumber(d->doc));  // in place: a number no object has
  EXPECT_FLOAT_EQ(Pdf_FindShading(d->doc, id)->coords[5], 5);
}

}  // namespace
