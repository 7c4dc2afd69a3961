// Pattern resources: each object read once with its dictionary, a tiling pattern's cell
// interpreted on the page when selected (with the cell's own resources), a shading
// pattern's ExtGState; selection in both item modes; patterns that name themselves.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"
#include "pdf_builder.h"

namespace {

std::string image(int side) {
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
         " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(side * side) + " >>\nstream\n" +
         std::string(static_cast<size_t>(side * side), '\x80') + "\nendstream";
}

std::string patternsPdf() {
  pstest::PdfBuilder b;
  b.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  b.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  b.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources"
                 " << /XObject << /Im1 30 0 R >> /Pattern << /P1 12 0 R /P2 13 0 R /Sh 15 0 R /Again 12 0 R >> >> >>";
  b.stream(4, "", "/Pattern cs /P1 scn 0 0 100 100 re f /P2 scn 0 0 50 50 re f /Im1 Do");
  b.stream(12, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 7 /BBox [0 0 10 10] /XStep 10 /YStep 12"
               " /Matrix [2 0 0 2 5 5] /Resources << /XObject << /Im1 31 0 R >> /Pattern << /P3 14 0 R >> >>",
           "0 0 5 5 re f /Im1 Do");
  b.stream(13, "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4"
               " /Resources << /Pattern << /Self 13 0 R >> >>",
           "1 1 2 2 re f");
  b.stream(14, "/PatternType 1 /PaintType 1 /TilingType 2 /BBox [0 0 1 1] /XStep 1 /YStep 1", "0 0 1 1 re S");
  b.objects[15] = "<< /PatternType 2 /Shading 16 0 R /ExtGState << /CA 0.4 /BM /Screen >> /Matrix [1 0 0 1 3 4] >>";
  b.objects[16] = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function"
                  " << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>";
  b.objects[30] = image(2);
  b.objects[31] = image(3);
  return b.bytes();
}

struct PatternDoc {
  std::istringstream in;
  PdfDocTD* doc = nullptr;
  explicit PatternDoc(uint32_t optionFlags) : in(patternsPdf()) {
    PdfOpenOptTD o{};
    o.flags = optionFlags;
    int32_t enc = 0;
    EXPECT_EQ(Pdf_FileOpen(&in, &doc, &o, &enc), 0);
    EXPECT_EQ(Pdf_FileBegin(doc, nullptr), 0);
    int32_t page = 1;
    EXPECT_EQ(Pdf_PageBegin(doc, &page, 0), 0);
  }
  ~PatternDoc() {
    Pdf_FileEnd(doc);
    Pdf_FileClose(doc);
  }
  // Kinds (and image widths) of the items from index 0 to the end of the list.
  std::vector<int32_t> kinds(std::vector<float>* widths = nullptr, int32_t stopAt = 254) {
    std::vector<int32_t> out;
    auto item = std::make_unique<PdfItemTD>();
    int32_t index = 0;
    for (int guard = 0; guard < 100; ++guard) {
      EXPECT_EQ(Pdf_GetContent(doc, item.get(), &index), 0);
      if (item->kind >= stopAt) break;
      out.push_back(item->kind);
      if (item->kind == PDF_ITEM_IMAGE && widths) widths->push_back(item->body.image.width);
      if (item->kind == 33) break;
    }
    return out;
  }
};

TEST(Patterns, RecordsReadOncePerObject) {
  PatternDoc d(0);
  const PdfPatternRecTD* tiling = Pdf_FindPattern(d.doc, 12);
  ASSERT_NE(tiling, nullptr);
  EXPECT_EQ(tiling->patternType, 1);
  EXPECT_EQ(tiling->paintType, 1);
  EXPECT_EQ(tiling->tilingType, 3);  // /TilingType 7
  EXPECT_FLOAT_EQ(tiling->bbox[2], 10);
  EXPECT_FLOAT_EQ(tiling->xStep, 10);
  EXPECT_FLOAT_EQ(tiling->yStep, 12);
  EXPECT_FLOAT_EQ(tiling->matrix[0], 2);
  EXPECT_FLOAT_EQ(tiling->matrix[5], 5);
  EXPECT_EQ(std::string(tiling->content.begin(), tiling->content.end()), "0 0 5 5 re f /Im1 Do");
  // Read through the cell's own resources, and a pattern naming itself: once each.
  ASSERT_NE(Pdf_FindPattern(d.doc, 14), nullptr);
  EXPECT_EQ(Pdf_FindPattern(d.doc, 14)->tilingType, 2);
  EXPECT_EQ(Pdf_FindPattern(d.doc, 13)->paintType, 2);
  size_t twelve = 0;
  for (const auto& p : Pdf_GStateTables(d.doc).patterns) twelve += p->ref.objectNumber == 12;
  EXPECT_EQ(twelve, 1u);  // named /P1 and /Again
  const PdfPatternRecTD* shading = Pdf_FindPattern(d.doc, 15);
  ASSERT_NE(shading, nullptr);
  EXPECT_EQ(shading->patternType, 2);
  EXPECT_EQ(shading->shading, 16);
  EXPECT_EQ(shading->flags & 1, 1);
  EXPECT_FLOAT_EQ(shading->extGState.strokeAlpha, 0.4f);
  EXPECT_EQ(shading->extGState.intent, 2);
  EXPECT_EQ(shading->extGState.blackGeneration2.number, -1);
  EXPECT_EQ(shading->extGState.undercolour2.second, -1);
  ASSERT_TRUE(shading->extGState.blendModes);
  EXPECT_EQ(shading->extGState.blendModes->front(), 3);
  // The paths filled with the patterns name them.
  const PdfPageContentTD& page = Pdf_PageContent(d.doc);
  ASSERT_EQ(page.graphics.size(), 2u);
  EXPECT_EQ(page.graphics[0].fill.kind, PDF_CS_PATTERN);
  EXPECT_EQ(page.graphics[0].fill.number, 12);
  EXPECT_EQ(page.graphics[1].fill.number, 13);
}

TEST(Patterns, SelectedCellJoinsThePageItems) {
  PatternDoc d(0);
  std::vector<float> widths;
  const auto before = d.kinds(&widths);
  EXPECT_EQ(before, (std::vector<int32_t>{6, 6, 2}));
  EXPECT_EQ(Pdf_PatternBegin(d.doc, 99), 1002);
  ASSERT_EQ(Pdf_PatternBegin(d.doc, 12), 0);
  widths.clear();
  EXPECT_EQ(d.kinds(&widths), (std::vector<int32_t>{6, 6, 6, 2, 2}));
  // The cell's /Im1 is its own 3 x 3 image, not the page's.
  EXPECT_EQ(widths, (std::vector<float>{2, 3}));
  // The cell's rectangle 0 0 5 5 under /Matrix [2 0 0 2 5 5]: 5 5 to 15 15 on the page.
  const PdfPathRecordTD& cell = Pdf_PageContent(d.doc).graphics.back();
  ASSERT_EQ(cell.segments.size(), 1u);
  EXPECT_FLOAT_EQ(cell.segments[0].x2, 15);
  EXPECT_FLOAT_EQ(Pdf_PageContent(d.doc).graphics[2].segments[0].y2, 300 - 15);  // top-left once handed out
  // Selected again: nothing is interpreted twice.
  EXPECT_EQ(Pdf_PatternEnd(d.doc), 0);
  ASSERT_EQ(Pdf_PatternBegin(d.doc, 12), 0);
  EXPECT_EQ(d.kinds().size(), 5u);
  // A pattern naming itself in its resources draws its cell once.
  ASSERT_EQ(Pdf_PatternBegin(d.doc, 13), 0);
  EXPECT_EQ(d.kinds().size(), 6u);
  EXPECT_EQ(Pdf_PatternBegin(nullptr, 12), PDF_ERR_ARGUMENT);
}

TEST(Patterns, DisplayListModeGivesTheCellThenKind33) {
  PatternDoc d(0x10000000u);
  ASSERT_EQ(Pdf_PatternBegin(d.doc, 12), 0);
  EXPECT_EQ(d.kinds(nullptr, 1000), (std::vector<int32_t>{6, 2, 33}));
  // Selected again: the same range.
  ASSERT_EQ(Pdf_PatternBegin(d.doc, 12), 0);
  EXPECT_EQ(d.kinds(nullptr, 1000), (std::vector<int32_t>{6, 2, 33}));
  ASSERT_EQ(Pdf_PatternEnd(d.doc), 0);
  // Without a selection the page's own drawing order, the cell's items after it.
  const auto all = d.kinds();
  EXPECT_EQ(all.front(), 6);
  EXPECT_EQ(all.back(), 2);
}

}  // namespace
