// Paths and images taken into the page: pattern fills, empty paths, the draw order,
// rule candidates, image work files once per image object, and over the linked engine
// the fixture's image file against pdfimages and its box against pdfminer's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analyser.h"
#include "engine_calls.h"
#include "fake_engine.h"
#include "graphic.h"
#include "image.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "page.h"

namespace {

namespace fs = std::filesystem;
using namespace LAYOUTSCAN;
using fake::seg;

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct IntakeDir {
  std::string path;
  IntakeDir() {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t && *t ? t : "/tmp") + "/lyscn intake XXXXXX";
    path = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~IntakeDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  size_t files() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(path)) n += e.is_regular_file();
    return n;
  }
};

struct IntakePage {
  AnalyserTables tables;
  CPDFPage page;
  explicit IntakePage(const std::string& prefix = "") {
    page.owner = &tables;
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    page.setImagePrefix(prefix);
  }
};

PdfItemTD boxPath(fake::FakeItems& items, float x0, float y0, float x1, float y1, int op) {
  return items.path({seg(2, x0, y0, x1, y1, 0, 0, 2)}, op);
}

TEST(ItemIntake, PatternFillsAndEmptyPaths) {
  struct Case {
    int op;
    int space;
    float grey;
    int made;       // graphics made
    int paintedAs;  // painting code of the graphic
  } cases[] = {
      {13, 11, 0, 0, 0},  {14, 11, 0, 0, 0},  {19, 11, 0, 0, 0},  {11, 11, 0, 0, 0},
      {15, 11, 0, 1, 9},  {17, 11, 0, 1, 9},  {16, 11, 0, 1, 10}, {18, 11, 0, 1, 10},
      {9, 11, 0, 1, 9},   {13, 11, 0.5f, 1, 13}, {13, 2, 0, 1, 13}, {15, 2, 0, 1, 15},
  };
  for (const Case& c : cases) {
    IntakePage p;
    fake::FakeItems items;
    PdfItemTD item = boxPath(items, 100, 100, 200, 150, c.op);
    item.body.path.state.fill.space = c.space;
    item.body.path.state.fill.red = item.body.path.state.fill.green = item.body.path.state.fill.blue = c.grey;
    item.body.path.itemNumber = 7;
    p.page.addItem(item);
    ASSERT_EQ(static_cast<int>(p.page.graphicMap.size()), c.made) << c.op << " " << c.space;
    EXPECT_EQ(p.page.highestDrawOrder, 7);
    if (c.made) {
      EXPECT_EQ(static_cast<CPDFGraphic*>(p.page.graphicMap.at(0))->path.paintOp, c.paintedAs) << c.op;
      EXPECT_EQ(p.page.drawOrder.count(7), 1u);
    }
  }
  IntakePage empty;
  fake::FakeItems items;
  PdfItemTD none = items.path({}, 9);
  empty.page.addItem(none);
  EXPECT_TRUE(empty.page.graphicMap.empty());
  EXPECT_TRUE(empty.page.drawOrder.empty());
}

TEST(ItemIntake, SplitPiecesShareTheDrawOrderAndThinPathsAreCandidates) {
  IntakePage p;
  fake::FakeItems items;
  // Two closed boxes far apart in one path: the path and its two pieces.
  PdfItemTD two = items.path({seg(6, 10, 10), seg(1, 60, 10), seg(1, 60, 60), seg(1, 10, 60), seg(7),
                              seg(6, 400, 400), seg(1, 500, 400), seg(1, 500, 500), seg(1, 400, 500), seg(7)},
                             9);
  two.body.path.itemNumber = 3;
  p.page.addItem(two);
  EXPECT_EQ(p.page.graphicMap.size(), p.page.drawOrder.count(3));
  EXPECT_GE(p.page.graphicMap.size(), 2u);
  // On a page 842 high a path 3 wide is a rule candidate from 422 high on, numbered by
  // its graphic.
  for (float h : {422.0f, 421.0f}) {
    IntakePage q;
    q.page.graphicCounter = 5;
    PdfItemTD thin = boxPath(items, 100, 100, 103, 100 + h, 13);
    q.page.addItem(thin);
    ASSERT_EQ(q.page.ruleCandidates.size(), h > 421.5f ? 1u : 0u) << h;
    if (h > 421.5f) {
      EXPECT_EQ(q.page.ruleCandidates[0].kind, 21);
      EXPECT_EQ(q.page.ruleCandidates[0].number, 5);
    }
  }
}

TEST(ItemIntake, ImageBoxes) {
  struct Case {
    float x, y, w, h, sx, sy;
    RectTD box;
  } cases[] = {
      {350, 660, 40, 30, 2, 2, {350, 600, 430, 660}},
      {100, 200, 10, 10, -3, 1, {70, 190, 100, 200}},   // mirrored across
      {100, 200, 10, 10, 1, -2, {100, 200, 110, 220}},  // mirrored upside down
  };
  for (const Case& c : cases) {
    fake::FakeItems items;
    const PdfItemTD item = items.image("x", 2, c.x, c.y, c.w, c.h, c.sx, c.sy);
    const RectTD r = imageRect(item.body.image);
    EXPECT_FLOAT_EQ(r.x1, c.box.x1);
    EXPECT_FLOAT_EQ(r.y1, c.box.y1);
    EXPECT_FLOAT_EQ(r.x2, c.box.x2);
    EXPECT_FLOAT_EQ(r.y2, c.box.y2);
  }
}

TEST(ItemIntake, ImageFilesOncePerObject) {
  IntakeDir dir;
  ASSERT_FALSE(dir.path.empty());
  IntakePage p(dir.path + "/img");
  p.page.imageCounter = 4;  // runs on from earlier pages
  fake::FakeItems items;
  const std::string jpeg = "\xFF\xD8 not really a jpeg \xFF\xD9";
  PdfItemTD first = items.image(jpeg, 2, 100, 200, 40, 30, 1, 1);
  first.body.image.decoder[0] = 12;
  first.body.image.itemNumber = 9;
  PdfItemTD again = first;
  p.page.addItem(first);
  EXPECT_EQ(p.page.currentImageName, dir.path + "/img4.jpeg");
  EXPECT_EQ(slurpFile(p.page.currentImageName), jpeg);
  p.page.addItem(again);
  EXPECT_EQ(p.page.currentImageName, dir.path + "/img4.jpeg");
  EXPECT_EQ(p.page.imageCounter, 6);
  EXPECT_EQ(p.page.highestDrawOrder, 9);
  EXPECT_EQ(dir.files(), 1u);
  // Inline images (no object number) are each a file; PNG and BMP take their extension.
  const std::string png = "\x89PNG data";
  PdfItemTD inlineA = items.image(png, 3, 10, 20, 5, 5, 1, 1), inlineB = items.image("BM", 1, 10, 40, 5, 5, 1, 1);
  int32_t refs[2] = {1, 2};
  inlineA.body.image.clipCount = 2;
  inlineA.body.image.clipRefs = refs;
  p.page.addItem(inlineA);
  EXPECT_EQ(p.page.currentImageName, dir.path + "/img6.png");
  EXPECT_EQ(inlineA.body.image.clipCount, 0);  // the list is emptied for PNG
  p.page.addItem(inlineB);
  EXPECT_EQ(p.page.currentImageName, dir.path + "/img7.bmp");
  EXPECT_EQ(slurpFile(dir.path + "/img6.png"), png);
  EXPECT_EQ(p.page.imageNames.at(-6), dir.path + "/img6.png");
  EXPECT_EQ(dir.files(), 3u);
  // No data: nothing happens at all.
  PdfItemTD hollow = items.image("", 2, 0, 0, 1, 1, 1, 1);
  p.page.addItem(hollow);
  EXPECT_EQ(p.page.imageCounter, 8);
  EXPECT_EQ(dir.files(), 3u);
}

TEST(ItemIntake, ThinImagesAreRuleCandidates) {
  // 0.7 of an 842 page is 589.4: a 3-point-wide image of 589.5 is a candidate, 589.3 not.
  for (float h : {589.5f, 589.3f}) {
    IntakeDir dir;
    IntakePage p(dir.path + "/i");
    p.page.imageRecords[0] = PdfImageTD{};
    fake::FakeItems items;
    PdfItemTD thin = items.image("data", 2, 50, 700, 3, 1, 1, h);
    p.page.addItem(thin);
    ASSERT_EQ(p.page.ruleCandidates.size(), h > 589.4f ? 1u : 0u) << h;
    if (!p.page.ruleCandidates.empty()) {
      EXPECT_EQ(p.page.ruleCandidates[0].kind, 11);
      EXPECT_EQ(p.page.ruleCandidates[0].number, 1);  // the size of the image record map
    }
  }
}

TEST(ItemIntake, EngineImageAgainstPdfimagesAndPdfminer) {
  setEngineCalls(nullptr);
  const std::string data = FORMPEN_TEST_DATA;
  const std::string pdf = data + "/layout_page.pdf";
  const std::string text = slurpFile(data + "/layout_page.json");
  const jsonlite::Value truth = jsonlite::Reader(text).read();
  const jsonlite::Value& minerBox = truth["miner"]["images"][0];

  IntakeDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string cmd = "pdfimages -j '" + pdf + "' '" + dir.path + "/peer'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string peer = slurpFile(dir.path + "/peer-000.jpg");
  ASSERT_FALSE(peer.empty());

  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 1, nullptr), 0);
  ASSERT_GE(Layoutscan_GetPageCount(h), 1);
  // The page's items as the page analysis takes them (images asked for), into the
  // analyser's page.
  const EngineCallsTD& e = engineCalls();
  auto* doc = static_cast<PdfDocTD*>(h->engine);
  CPDFPage& page = h->page();
  int32_t number = 1, index = 0;
  ASSERT_EQ(e.pageBegin(doc, &number, 0), 0);
  std::vector<RectTD> boxes;
  PdfItemTD item;
  ASSERT_EQ(e.getContent(doc, &item, &index), 0);
  while (item.kind != PDF_ITEM_PAGE_END && item.kind != PDF_ITEM_LAST_END) {
    if (item.kind == PDF_ITEM_IMAGE) boxes.push_back(imageRect(item.body.image));
    if (item.kind != PDF_ITEM_CLIP && item.kind != PDF_ITEM_TEXT) page.addItem(item);
    item = PdfItemTD{};
    ASSERT_EQ(e.getContent(doc, &item, &index), 0);
  }
  EXPECT_EQ(e.pageEnd(doc), 0);
  ASSERT_EQ(boxes.size(), 1u);
  ASSERT_EQ(page.imageNames.size(), 1u);
  const std::string file = page.imageNames.begin()->second;
  EXPECT_EQ(fs::path(file).parent_path(), fs::path(h->folder()).parent_path());
  EXPECT_EQ(fs::path(file).extension(), ".jpeg");
  EXPECT_EQ(slurpFile(file), peer);
  // The generator turned pdfminer's box to y downwards.
  EXPECT_NEAR(boxes[0].x1, minerBox[0].f(), 0.5);
  EXPECT_NEAR(boxes[0].y1, minerBox[1].f(), 0.5);
  EXPECT_NEAR(boxes[0].x2, minerBox[2].f(), 0.5);
  EXPECT_NEAR(boxes[0].y2, minerBox[3].f(), 0.5);
  const std::string folder = h->folder();
  EXPECT_EQ(Layoutscan_ClosePdfFileFname(h, in), 13);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
