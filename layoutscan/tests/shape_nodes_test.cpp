// Nodes of the shape list: text frames of paragraphs, lines, tables and paragraph groups
// (boxes in twips, the 210-twip grid, mirrored on vertical pages), and the node of the
// note frame of a generated page at the generator's place; images; drawings in the
// graphics work file and their path records.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "analyser.h"
#include "engine_calls.h"
#include "fptest/run_command.h"
#include "fptest/json_lite.h"
#include "layoutscan/layoutscan_api.h"
#include "graphic.h"
#include "line.h"

namespace shape_nodes_test {

using namespace LAYOUTSCAN;

int32_t field(const ShapeNodeTD& n, size_t at) {
  int32_t v;
  std::memcpy(&v, n.fields + at, 4);
  return v;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Doc {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  explicit Doc(const std::string& name) {
    setEngineCalls(nullptr);
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/" + name;
    int need = -1;
    EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    EXPECT_GE(Layoutscan_GetPageCount(h), 1);
  }
  ~Doc() { Layoutscan_ClosePdfFileFname(h, in); }
};

TEST(ShapeNodes, TextFrames) {
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.h->page();
  page.pageWidth = 595 * 20;
  page.pageHeight = 842 * 20;
  page.directionBalance = 10;
  page.highestDrawOrder = 41;
  struct Case {
    const char* what;
    RectTD box;
    int32_t left, right, top, bottom, perLine, lines;
  };
  // Size 10, pitch 12: D = 2 points.
  const Case cases[] = {
      {"a paragraph frame", {72, 100, 300, 160}, 1440, 6100, 1960, 3240, 44, 6},
      {"narrower than one cell: 80 per line", {72, 100, 76, 110}, 1440, 1620, 1960, 2240, 80, 1},
      {"right + 100 would reach the page width: kept", {72, 100, 590, 160}, 1440, 11800, 1960, 3240, 98, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CPDFPara p(0);
    p.rect = c.box;
    p.charSize = 10;
    p.linePitch = -12;
    ShapeNodeTD n{};
    ASSERT_TRUE(d.h->fillParagraphNode(n, p));
    EXPECT_EQ(field(n, 4), 0x100);
    EXPECT_EQ(field(n, 8), 3);
    EXPECT_EQ(field(n, 12), -1);
    EXPECT_EQ(field(n, 52), 42);
    EXPECT_EQ(field(n, 36), c.left);
    EXPECT_EQ(field(n, 40), c.right);
    EXPECT_EQ(field(n, 44), c.top);
    EXPECT_EQ(field(n, 48), c.bottom);
    EXPECT_EQ(field(n, 228), c.perLine);
    EXPECT_EQ(field(n, 232), c.lines);
    EXPECT_EQ(field(n, 224), 210);
    double m11;
    std::memcpy(&m11, n.fields + 56, 8);
    EXPECT_EQ(m11, 1.0);
  }
  // A line turned by 270 on an unrotated page: direction 2, the bottom raised by its height.
  LineDescriptorTD ld{200, 10, 100, 300, 0, 0};
  CPDFLine line(nullptr, nullptr, ld);
  ShapeNodeTD flat{}, turned{};
  d.h->fillLineNode(flat, line);
  line.angle = 270;
  d.h->fillLineNode(turned, line);
  EXPECT_EQ(field(turned, 244), 2);
  EXPECT_EQ(field(flat, 244), 0);
  EXPECT_EQ(field(flat, 48), 200 * 20);
  EXPECT_EQ(field(turned, 48), 300 * 20 - 10 * 20);
  // A table frame: its bottom takes one point per row entry.
  CPDFTable t;
  t.rect = {72, 400, 523, 472};
  t.entries = {0, 1, 2, 3};
  ShapeNodeTD tn{};
  d.h->fillTableNode(tn, t);
  EXPECT_EQ(field(tn, 48), (472 + 4) * 20);
  EXPECT_EQ(t.entryListSize, 4);
  // A group whose first paragraph is missing: no rectangle.
  RectTD box;
  ShapeNodeTD g{};
  d.h->fillParagraphGroupNode(box, g, {77});
  EXPECT_EQ(field(g, 4), 0x100);
  EXPECT_EQ(field(g, 36), 0);
  EXPECT_EQ(field(g, 40), 0);
  // On a vertical page left and right are mirrored against the page width.
  page.directionBalance = -10;
  CPDFPara p(0);
  p.rect = {72, 100, 300, 160};
  p.charSize = 10;
  p.linePitch = -12;
  ShapeNodeTD v{};
  d.h->fillParagraphNode(v, p);
  EXPECT_EQ(field(v, 36), 595 * 20 - 1440);
  EXPECT_GT(field(v, 36), field(v, 40));
}

TEST(ShapeNodes, TheNoteFrameOfAGeneratedPage) {
  const jsonlite::Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_columns.json")).read();
  const jsonlite::Value& note = truth["pages"][2]["note"];
  Doc d("layout_columns.pdf");
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 3), 0);
  const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h);
  ASSERT_NE(n, nullptr);
  int frames = 0;
  for (; n; n = n->next) {
    if (field(*n, 4) != 0x100) continue;
    ++frames;
    // The frame starts at the note's corner and its text stays inside the note's box.
    EXPECT_NEAR(field(*n, 36), note[0].f() * 20, 20);
    EXPECT_NEAR(field(*n, 44), note[1].f() * 20, 20);
    EXPECT_LE(field(*n, 40), note[2].f() * 20 + 100);
    EXPECT_LE(field(*n, 48), note[3].f() * 20 + 100);
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(Layoutscan_GetShapeTable(nullptr), nullptr);
}

TEST(ShapeNodes, Images) {
  Doc d("layout_columns.pdf");
  d.h->page().rotation = 0;
  PdfImageTD im{};
  im.itemNumber = 7;
  im.x = 100;
  im.y = 300;
  im.width = 40;
  im.height = 30;
  im.scaleX = im.scaleY = 2;
  im.kind = 2;
  const float plain[6] = {80, 0, 0, 60, 100, 240};
  std::copy(plain, plain + 6, im.matrix);
  ShapeNodeTD n{};
  ASSERT_TRUE(d.h->fillImageNode(im, n));
  EXPECT_EQ(field(n, 4), 0x3001);
  EXPECT_EQ(field(n, 132), 3);  // JPEG data
  EXPECT_EQ(field(n, 52), 7);
  // The rectangle from the position over the scaled size, upwards on the page.
  EXPECT_EQ(field(n, 36), 2000);
  EXPECT_EQ(field(n, 40), (100 + 80) * 20);
  EXPECT_EQ(field(n, 44), (300 - 60) * 20);
  EXPECT_EQ(field(n, 48), 300 * 20);
  EXPECT_EQ(field(n, 136), 80 * 20);
  EXPECT_EQ(field(n, 140), 60 * 20);
  double m[4];
  std::memcpy(m, n.fields + 56, 32);
  EXPECT_DOUBLE_EQ(m[0], 1);
  EXPECT_NEAR(m[1], 0, 1e-6);
  // Turned by 180: moved up by its height, the identity kept.
  const float upside[6] = {-80, 0, 0, -60, 180, 300};
  std::copy(upside, upside + 6, im.matrix);
  ShapeNodeTD t{};
  d.h->fillImageNode(im, t);
  std::memcpy(m, t.fields + 56, 32);
  EXPECT_DOUBLE_EQ(m[0], 1);
  EXPECT_DOUBLE_EQ(m[3], 1);
  // Drawn from (100, 300) leftwards and downwards, then moved up by its 60 points.
  EXPECT_EQ(field(t, 36), 20 * 20);
  EXPECT_EQ(field(t, 40), 100 * 20);
  EXPECT_EQ(field(t, 44), (360 - 60) * 20 - 60 * 20);
  EXPECT_EQ(field(t, 48), 360 * 20 - 60 * 20);
}

TEST(ShapeNodes, AnImageOfAPageIsListedWithItsFile) {
  const jsonlite::Value truth = jsonlite::Reader(readAll(std::string(FORMPEN_TEST_DATA) + "/layout_page.json")).read();
  const jsonlite::Value& image = truth["image"];
  Doc d("layout_page.pdf");
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 1), 0);
  const ShapeNodeTD* picture = nullptr;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h); n; n = n->next)
    if (field(*n, 4) == 0x3001 && field(*n, 132) == 3) picture = n;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(field(*picture, 132), 3);
  EXPECT_NEAR(field(*picture, 36), image["left"].f() * 20, 20);
  EXPECT_NEAR(field(*picture, 44), image["top"].f() * 20, 20);
  EXPECT_NEAR(field(*picture, 40), (image["left"].f() + image["w"].f() * image["sx"].f()) * 20, 20);
  EXPECT_NEAR(field(*picture, 48), (image["top"].f() + image["h"].f() * image["sy"].f()) * 20, 20);
  // Its file is in the external-file table under the node's number, and exists.
  ExtFileRecordTD* files = d.h->buildExtFileTable();
  ASSERT_NE(files, nullptr);
  std::map<int32_t, std::string> byKey;
  for (const ExtFileRecordTD* f = files; f; f = f->next) {
    std::string path;
    for (const char16_t* u = f->fileName; *u; ++u) path.push_back(static_cast<char>(*u));
    byKey[f->key] = path;
  }
  FreeExtFileTable(files);
  ASSERT_TRUE(byKey.count(field(*picture, 12)));
  EXPECT_TRUE(std::ifstream(byKey[field(*picture, 12)]).good());
  // The page's figure is an EMF picture of its own: its file reads through printemf to
  // its end, and its node's box is the drawing's extent on the page.
  int emfs = 0;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h); n; n = n->next) {
    if (field(*n, 4) != 0x3001 || field(*n, 132) != 1) continue;
    ++emfs;
    ASSERT_TRUE(byKey.count(field(*n, 12)));
    const std::string& emf = byKey[field(*n, 12)];
    const fptest::CommandOutput r = fptest::RunCommand("printemf '" + emf + "' 2>&1");
    const std::string& dump = r.text;
    EXPECT_EQ(r.status, 0) << dump.substr(0, 400);
    EXPECT_NE(dump.find("EOF"), std::string::npos) << emf;
    EXPECT_LT(field(*n, 36), field(*n, 40));
    EXPECT_LT(field(*n, 44), field(*n, 48));
    EXPECT_GT(field(*n, 36), 0);
    EXPECT_LT(field(*n, 40), d.h->page().pageWidth);
  }
  EXPECT_GE(emfs, 1);
}

// A turned image leaves as an EMF picture of its own, not as the image.
TEST(ShapeNodes, ATurnedImageIsAPicture) {
  Doc d("layout_turned.pdf");
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 1), 0);
  int pictures = 0, images = 0;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h); n; n = n->next) {
    if (field(*n, 4) != 0x3001) continue;
    if (field(*n, 132) == 1) {
      ++pictures;
    } else {
      ++images;
    }
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(images, 0);
}

bool haveTool(const char* name) { return fptest::HaveCommand(name); }

std::string output(const std::string& command, int* status) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  *status = r.status;
  return r.text;
}

// The box (points) of the pixels darker than the paper inside the window, on a 72 dpi
// grey render of the page's first page; all 0 when none.
RectTD renderedBox(const std::string& pdf, const RectTD& window) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "shape-nodes-XXXXXX").string();
  if (!mkdtemp(dir.data())) return {};
  int status = 0;
  output("pdftoppm -r 72 -gray -singlefile '" + pdf + "' '" + dir + "/page' 2>&1", &status);
  const std::string pgm = readAll(dir + "/page.pgm");
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::istringstream head(pgm);
  std::string magic;
  int w = 0, h = 0, most = 0;
  head >> magic >> w >> h >> most;
  const size_t at = static_cast<size_t>(head.tellg()) + 1;
  if (status != 0 || magic != "P5" || w <= 0 || h <= 0 || pgm.size() < at + size_t(w) * size_t(h)) return {};
  RectTD box{1e9f, 1e9f, -1, -1};
  for (int y = std::max(0, int(window.y1)); y < std::min(h, int(window.y2)); ++y)
    for (int x = std::max(0, int(window.x1)); x < std::min(w, int(window.x2)); ++x) {
      if (static_cast<unsigned char>(pgm[at + size_t(y) * size_t(w) + size_t(x)]) >= 250) continue;
      box.x1 = std::min(box.x1, float(x)), box.y1 = std::min(box.y1, float(y));
      box.x2 = std::max(box.x2, float(x + 1)), box.y2 = std::max(box.y2, float(y + 1));
    }
  return box.x2 < 0 ? RectTD{} : box;
}

// The picture of a page's image lies where the page shows the image: its node's box and
// the EMF's drawn extent (printemf's header bounds) against a render of the page, for an
// image drawn turned by 90 degrees and for an upright one.
TEST(ShapeNodes, ImagePicturesLieWhereThePageShowsThem) {
  if (!haveTool("pdftoppm") || !haveTool("printemf")) GTEST_SKIP() << "pdftoppm and printemf are needed";
  struct Case {
    const char* pdf;
    RectTD window;  // where on the page only the image is drawn
  } cases[] = {{"layout_turned.pdf", {0, 200, 595, 842}}, {"layout_page.pdf", {320, 570, 470, 700}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdf);
    const RectTD shown = renderedBox(std::string(FORMPEN_TEST_DATA) + "/" + c.pdf, c.window);
    ASSERT_GT(shown.x2 - shown.x1, 10);
    Doc d(c.pdf);
    const EngineCallsTD& e = engineCalls();
    auto* doc = static_cast<PdfDocTD*>(d.h->engine);
    CPDFPage& page = d.h->page();
    int32_t number = 1, index = 0;
    ASSERT_EQ(e.pageBegin(doc, &number, 0), 0);
    PdfItemTD item;
    int32_t rc = e.getContent(doc, &item, &index);
    page.pageWidth = static_cast<int32_t>(std::fabs(item.pageInfo.visibleBox[2] - item.pageInfo.visibleBox[0]) * 20);
    page.pageHeight = static_cast<int32_t>(std::fabs(item.pageInfo.visibleBox[3] - item.pageInfo.visibleBox[1]) * 20);
    page.rotation = item.pageInfo.rotation % 360;
    while (rc == 0 && item.kind != PDF_ITEM_IMAGE && item.kind != PDF_ITEM_PAGE_END && item.kind != PDF_ITEM_LAST_END) {
      item = PdfItemTD{};
      rc = e.getContent(doc, &item, &index);
    }
    ASSERT_EQ(item.kind, PDF_ITEM_IMAGE);
    PdfImageTD image = item.body.image;
    image.clipCount = 0;
    std::string path = d.h->folder() + "probe_img1.jpeg";
    const bool written = d.h->writeImageEmf(&image, path);
    e.pageEnd(doc);
    ASSERT_TRUE(written);
    const ShapeNodeTD* node = d.h->lastNode();
    ASSERT_NE(node, nullptr);
    EXPECT_NEAR(field(*node, 36) / 20.0, shown.x1, 2);
    EXPECT_NEAR(field(*node, 40) / 20.0, shown.x2, 2);
    EXPECT_NEAR(field(*node, 44) / 20.0, shown.y1, 2);
    EXPECT_NEAR(field(*node, 48) / 20.0, shown.y2, 2);
    int status = 0;
    const std::string dump = output("printemf '" + path + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dump, m, std::regex(R"(rclBounds\s*:\s*\((-?\d+), (-?\d+)\) - \((-?\d+), (-?\d+)\))")));
    EXPECT_NEAR(std::stoi(m[1]) / 20.0, shown.x1, 2);
    EXPECT_NEAR(std::stoi(m[2]) / 20.0, shown.y1, 2);
    EXPECT_NEAR(std::stoi(m[3]) / 20.0, shown.x2, 2);
    EXPECT_NEAR(std::stoi(m[4]) / 20.0, shown.y2, 2);
  }
}

// Each drawing of a page adds 16 + n bytes to the graphics work file: its number, its
// node's object number, the number again, n, and the path block of n bytes (the
// 312-byte path record, the segment count and 40 bytes a segment). A graphic on a
// table, or one of a shape group, is no drawing of its own.
TEST(ShapeNodes, DrawingsInTheGraphicsFile) {
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.h->page();
  page.pageWidth = 595 * 20;
  page.pageHeight = 842 * 20;
  page.directionBalance = 10;
  std::vector<PdfPathSegmentTD> segs(3);
  segs[0].kind = 6;
  segs[0].flags = 1;
  segs[0].x1 = 100;
  segs[0].y1 = 100;
  segs[1].kind = 1;
  segs[1].flags = 1;
  segs[1].x1 = 200;
  segs[1].y1 = 150;
  segs[2].kind = 1;
  segs[2].flags = 1;
  segs[2].x1 = 150;
  segs[2].y1 = 220;
  PdfGraphicTD record{};
  record.segments = segs.data();
  record.segmentCount = 3;
  record.paintOp = 9;
  for (int k = 0; k < 3; ++k) {
    auto* g = new CPDFGraphic(record, &page);
    g->computeBounds();
    page.graphicMap[k] = g;
  }
  ASSERT_EQ(static_cast<CPDFGraphic*>(page.graphicMap[0])->segmentCount(), 3);
  page.graphicMap[1]->flags |= 0x800;  // in a shape group
  auto* table = new CPDFTable;
  table->rect = {300, 400, 500, 500};
  page.objectMap[0] = table;
  // The third lies on the table.
  auto* on = static_cast<CPDFGraphic*>(page.graphicMap[2]);
  on->rect = {310, 410, 490, 490};
  ASSERT_TRUE(d.h->writePageDrawings());
  ASSERT_EQ(page.outputItems.size(), 1u);
  EXPECT_EQ(page.outputItems[0].kind, 21);
  EXPECT_EQ(page.outputItems[0].number, 0);
  const std::string path = Layoutscan_GetDrawContents(d.h);
  const int32_t id = d.h->nextObjectId;
  ASSERT_TRUE(d.h->emitOutputOrder());
  ASSERT_TRUE(d.h->emitGraphic(page.graphicMap, page.graphicMap.find(0), false));
  EXPECT_EQ(page.shapeIds, (std::set<int32_t>{id, id + 1}));
  const std::string bytes = readAll(path);
  const size_t one = 16 + 312 + 4 + 40 * 3;
  ASSERT_EQ(bytes.size(), 2 * one);
  auto at = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  EXPECT_EQ(at(0), 0);
  EXPECT_EQ(at(4), id);
  EXPECT_EQ(at(8), 0);
  EXPECT_EQ(at(12), static_cast<int32_t>(one - 16));
  EXPECT_EQ(at(16 + 312), 3);
  EXPECT_EQ(at(one), 1);
  EXPECT_EQ(at(one + 4), id + 1);
  // Their nodes: kind 1, the whole page, the record numbers.
  int nodes = 0;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h); n; n = n->next) {
    if (field(*n, 4) != 1) continue;
    EXPECT_EQ(field(*n, 16), nodes);
    EXPECT_EQ(field(*n, 40), page.pageWidth);
    EXPECT_EQ(field(*n, 48), page.pageHeight);
    ++nodes;
  }
  EXPECT_EQ(nodes, 2);
  // With option 0x2 no drawing is queued.
  page.outputItems.clear();
  d.h->options |= 0x2;
  ASSERT_TRUE(d.h->writePageDrawings());
  EXPECT_TRUE(page.outputItems.empty());
}

// A stroked path of three lines round box (after a move), drawn as item order; flags
// on its lines.
CPDFGraphic* strokes(CPDFPage& page, int32_t key, int32_t order, RectTD box, int32_t flags = 1) {
  std::vector<PdfPathSegmentTD> segs{PdfPathSegmentTD{6, 1, box.x1, box.y1}, PdfPathSegmentTD{1, flags, box.x2, box.y1},
                                     PdfPathSegmentTD{1, flags, box.x2, box.y2}, PdfPathSegmentTD{1, flags, box.x1, box.y2}};
  PdfGraphicTD record{};
  record.segments = segs.data();
  record.segmentCount = 4;
  record.paintOp = 9;
  record.itemNumber = order;
  auto* g = new CPDFGraphic(record, nullptr);
  g->rect = box;
  delete page.graphicMap[key];
  page.graphicMap[key] = g;
  return g;
}

TEST(ShapeNodes, GraphicsPassedOverByTheDrawingOutput) {
  struct Table {
    RectTD box;
    uint32_t flags;
  };
  struct Case {
    const char* what;
    RectTD graphic;
    std::vector<Table> tables;
    std::vector<RectTD> keptOut;
    int32_t segmentFlags;
    bool enlisted;
  };
  const Case cases[] = {
      {"a drawing on its own", {100, 100, 200, 160}, {}, {}, 1, true},
      {"a border drawn on a table's box", {300, 400, 500, 500}, {{{300, 400, 500, 500}, 0}}, {}, 1, false},
      {"a table not drawn covers nothing", {300, 400, 500, 500}, {{{300, 400, 500, 500}, 0x8000}}, {}, 1, true},
      {"two tables side by side cover a graphic spanning both",
       {110, 310, 440, 390}, {{{100, 300, 250, 400}, 0}, {{270, 302, 450, 400}, 0}}, {}, 1, false},
      {"tables 40 apart do not", {110, 310, 440, 390}, {{{100, 300, 250, 400}, 0}, {{290, 302, 450, 400}, 0}}, {}, 1, true},
      {"a table below another continues it", {110, 310, 240, 560}, {{{100, 300, 250, 400}, 0}, {{101, 410, 251, 560}, 0}}, {}, 1, false},
      {"beyond a table's box", {290, 390, 510, 510}, {{{300, 400, 500, 500}, 0}}, {}, 1, true},
      {"within the widened box of a table flagged 0x200", {290, 390, 510, 510}, {{{300, 400, 500, 500}, 0x200}}, {}, 1, false},
      // 100 x 60: the inner box runs from 15.83 and 9.5 to 95 and 57.
      {"a table holding the inner box", {0, 0, 100, 60}, {{{19.4f, 13, 91.5f, 53.5f}, 0}}, {}, 1, false},
      {"a table just inside the inner box", {0, 0, 100, 60}, {{{19.5f, 13, 91.5f, 53.5f}, 0}}, {}, 1, true},
      {"inside a kept-out rectangle", {100, 100, 200, 160}, {}, {{50, 50, 250, 250}}, 1, false},
      {"lines taken as table rules are no drawing", {100, 100, 200, 160}, {}, {}, 257, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d("layout_columns.pdf");
    CPDFPage& page = d.h->page();
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    strokes(page, 0, 1, c.graphic, c.segmentFlags);
    for (size_t i = 0; i < c.tables.size(); ++i) {
      auto* t = new CPDFTable;
      t->rect = c.tables[i].box;
      t->flags = c.tables[i].flags;
      page.objectMap[static_cast<int32_t>(i)] = t;
    }
    page.protectedRects = c.keptOut;
    ASSERT_TRUE(d.h->writePageDrawings());
    EXPECT_EQ(page.outputItems.size(), c.enlisted ? 1u : 0u);
    EXPECT_TRUE(d.h->externalFileMap.empty());
  }
  // With option 0x2 no drawing leaves at all.
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.h->page();
  page.pageWidth = 595 * 20;
  page.pageHeight = 842 * 20;
  strokes(page, 0, 1, {100, 100, 200, 160}, 1);
  d.h->options |= kOptNoDrawing;
  ASSERT_TRUE(d.h->writePageDrawings());
  EXPECT_TRUE(page.outputItems.empty());
  EXPECT_TRUE(d.h->externalFileMap.empty());
}

TEST(ShapeNodes, ARunOfGraphicsIsOnePicture) {
  for (const bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical page" : "horizontal page");
    Doc d("layout_columns.pdf");
    CPDFPage& page = d.h->page();
    page.pageWidth = 595 * 20;
    page.pageHeight = 842 * 20;
    page.directionBalance = vertical ? -5 : 5;
    // Clipped strokes drawn one after the other belong together; the third stands apart.
    for (int32_t k = 0; k < 2; ++k) {
      CPDFGraphic* g = strokes(page, k, k + 1, {100.0f + 20 * k, 100, 140.0f + 20 * k, 130});
      g->clipList = {0};
      g->path.clipRefs = g->clipList.data();
      g->path.clipCount = 1;
    }
    // The second member's move is taken as a rule part: its point count is 1 all the same.
    static_cast<CPDFGraphic*>(page.graphicMap[1])->segmentAt(0).flags = 257;
    strokes(page, 2, 9, {400, 600, 500, 700});
    ASSERT_TRUE(d.h->writePageDrawings());
    ASSERT_EQ(page.outputItems.size(), 1u);
    EXPECT_EQ(page.outputItems[0].kind, 21);
    EXPECT_EQ(page.outputItems[0].number, 2);
    ASSERT_EQ(d.h->externalFileMap.size(), 1u);
    const std::string emf = d.h->externalFileMap.begin()->second.fileName;
    EXPECT_GT(std::filesystem::file_size(emf), 100u);
    const ShapeNodeTD* n = d.h->shapeList();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(field(*n, 4), 0x3001);
    // The members' points are mirrored once, the rule mark kept off the point count.
    auto* first = static_cast<CPDFGraphic*>(page.graphicMap[0]);
    EXPECT_FLOAT_EQ(first->segmentAt(1).x1, vertical ? 595 - 140 : 140);
    EXPECT_FLOAT_EQ(static_cast<CPDFGraphic*>(page.graphicMap[1])->segmentAt(0).x1, vertical ? 595 - 120 : 120);
    EXPECT_FLOAT_EQ(static_cast<CPDFGraphic*>(page.graphicMap[1])->segmentAt(0).x2, 0);  // no point of a move
    EXPECT_FLOAT_EQ(static_cast<CPDFGraphic*>(page.graphicMap[2])->segmentAt(1).x1, 500);
    // The picture covers the run where the page shows it (x from the right edge on a
    // vertical page), and printemf reads it to its end with those bounds.
    EXPECT_NEAR(field(*n, 36), (vertical ? 595 - 160 : 100) * 20, 40);
    EXPECT_NEAR(field(*n, 40), (vertical ? 595 - 100 : 160) * 20, 40);
    int status = 0;
    if (haveTool("printemf")) {
      const std::string dump = output("printemf '" + emf + "' 2>/dev/null", &status);
      EXPECT_EQ(status, 0);
      EXPECT_NE(dump.rfind("*EOF*"), std::string::npos);
      const std::regex bounds(R"(rclBounds\s*:\s*\((-?\d+), (-?\d+)\) - \((-?\d+), (-?\d+)\))");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(dump, m, bounds));
      EXPECT_NEAR(std::stoi(m[1].str()), field(*n, 36), 1);
      EXPECT_NEAR(std::stoi(m[3].str()), field(*n, 40), 1);
    }
  }
}

TEST(ShapeNodes, ClipReferencesOfShapes) {
  Doc d("layout_columns.pdf");
  CPDFPage& page = d.h->page();
  page.pageWidth = 595 * 20;
  page.pageHeight = 842 * 20;
  page.setPageNumber(2);
  // A clip of page 3 comes first in the table; page 2's clips 5 and 6 follow it. Their
  // positions are counted from the clip map's first entry (page 2, clip 5).
  PdfItemTD clip{};
  PdfPathSegmentTD rect{2, 1, 0, 0, 100, 100};
  clip.body.path.segments = &rect;
  clip.body.path.segmentCount = 1;
  clip.body.path.itemNumber = 1;
  d.h->addClip(3, clip);
  clip.body.path.itemNumber = 5;
  d.h->addClip(2, clip);
  clip.body.path.itemNumber = 6;
  d.h->addClip(2, clip);
  ASSERT_EQ(d.h->clipIndex(2, 5), 1);

  // A graphic's references are clip table positions; one the table does not hold stays.
  CPDFGraphic* g = strokes(page, 0, 1, {100, 100, 200, 160});
  g->clipList = {1, 2, 7};
  g->path.clipRefs = g->clipList.data();
  g->path.clipCount = 3;
  const int32_t graphicId = d.h->nextObjectId;
  ASSERT_TRUE(d.h->emitGraphic(page.graphicMap, page.graphicMap.begin(), false));
  EXPECT_EQ(page.shapeClipRefs[graphicId], (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g->clipList, (std::vector<int32_t>{0, 1, 7}));

  // An image's references are clip ids of the page; one it lists without a known clip
  // still gets its (empty) list.
  const std::string work = d.h->folder() + "clipped.png";
  std::ofstream(work) << "x";
  std::vector<int32_t> ids{6, 5, 99}, unknown{42};
  PdfImageTD im{};
  im.width = im.height = 4;
  im.scaleX = im.scaleY = 10;
  im.matrix[0] = im.matrix[3] = 40;
  im.clipRefs = ids.data();
  im.clipCount = 3;
  const int32_t imageId = d.h->nextObjectId;
  EXPECT_EQ(d.h->emitImage(im, work), 1);
  EXPECT_EQ(page.shapeClipRefs[imageId], (std::vector<int32_t>{1, 0}));
  im.clipRefs = unknown.data();
  im.clipCount = 1;
  EXPECT_EQ(d.h->emitImage(im, work), 1);
  ASSERT_TRUE(page.shapeClipRefs.count(imageId + 1));
  EXPECT_TRUE(page.shapeClipRefs[imageId + 1].empty());
  // An empty name emits nothing and uses no id.
  EXPECT_EQ(d.h->emitImage(im, ""), 0);
  EXPECT_EQ(d.h->nextObjectId, imageId + 2);
  EXPECT_EQ(page.shapeIds, (std::set<int32_t>{graphicId, imageId, imageId + 1}));
  EXPECT_EQ(d.h->externalFileMap.size(), 2u);
}

// The figure page of the generator: the filled rectangle and the ellipse stand apart and
// leave as drawings, each a node of the page's size and a record of the graphics work
// file with the generator's geometry; the four shapes below make one picture.
TEST(ShapeNodes, TheDrawingsOfTheFigurePage) {
  Doc d("layout_figure.pdf");
  ASSERT_EQ(Layoutscan_AnalyzePage(d.h, 1), 0);
  std::vector<int32_t> drawings, orders;
  int pictures = 0;
  for (const ShapeNodeTD* n = Layoutscan_GetShapeTable(d.h); n; n = n->next) {
    if (field(*n, 4) == 0x3001) ++pictures;
    if (field(*n, 4) != 1) continue;
    drawings.push_back(field(*n, 0));
    orders.push_back(field(*n, 52));
    EXPECT_EQ(field(*n, 40), 11905);  // A4's width in twips
  }
  EXPECT_EQ(pictures, 1);
  EXPECT_EQ(orders, (std::vector<int32_t>{0, 1}));
  ASSERT_EQ(drawings.size(), 2u);

  const std::string bytes = readAll(Layoutscan_GetDrawContents(d.h));
  auto i32 = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  auto f32 = [&](size_t off) {
    float v;
    std::memcpy(&v, bytes.data() + off, 4);
    return v;
  };
  struct Truth {
    int32_t segments;
    RectTD extent;
    float lineWidth;
  };
  // rect(80, H - 220, 160, 110) filled; ellipse(300, H - 230, 480, H - 110) stroked 6 wide.
  const Truth truth[] = {{1, {80, 110, 240, 220}, 1}, {5, {300, 110, 480, 230}, 6}};
  size_t at = 0;
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    ASSERT_LE(at + 16, bytes.size());
    EXPECT_EQ(i32(at), i32(at + 8));
    EXPECT_EQ(i32(at + 4), drawings[k]);
    const size_t n = static_cast<size_t>(i32(at + 12)), block = at + 16;
    ASSERT_EQ(n, 312u + 4 + 40u * static_cast<size_t>(truth[k].segments));
    EXPECT_EQ(i32(block + 312), truth[k].segments);
    EXPECT_FLOAT_EQ(f32(block + 12), truth[k].lineWidth);
    RectTD seen{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t s = 0; s < truth[k].segments; ++s) {
      const size_t seg = block + 316 + 40 * static_cast<size_t>(s);
      const int32_t points = i32(seg) == 2 ? 2 : i32(seg + 4);
      for (int32_t p = 0; p < points && p < 3; ++p) {
        const float x = f32(seg + 8 + 8 * static_cast<size_t>(p)), y = f32(seg + 12 + 8 * static_cast<size_t>(p));
        seen = RectTD{std::min(seen.x1, x), std::min(seen.y1, y), std::max(seen.x2, x), std::max(seen.y2, y)};
      }
    }
    EXPECT_NEAR(seen.x1, truth[k].extent.x1, 0.05);
    EXPECT_NEAR(seen.y1, truth[k].extent.y1, 0.05);
    EXPECT_NEAR(seen.x2, truth[k].extent.x2, 0.05);
    EXPECT_NEAR(seen.y2, truth[k].extent.y2, 0.05);
    at = block + n;
  }
  EXPECT_EQ(at, bytes.size());
  for (int32_t id : drawings) EXPECT_EQ(d.h->page().shapeIds.count(id), 1u);
}

// A graphics work file that takes no more while the drawings are emitted ends the page
// with 1003 before its text is written: never success over a cut record.
TEST(ShapeNodes, AGraphicsFileThatFailsEndsThePage) {
  Doc d("layout_figure.pdf");
  ASSERT_EQ(Layoutscan_GetPageCount(d.h), 1);
  const pid_t child = fork();
  if (child == 0) {
    // The first record (372 bytes) fits, the second does not.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{600, 600};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t rc = Layoutscan_AnalyzePage(d.h, 1);
    _exit(rc == 1003 && std::filesystem::file_size(d.h->drawPath()) == 600 &&
                  std::filesystem::file_size(d.h->textPath()) == 0
              ? 0
              : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShapeNodes, APathRecordOnAVerticalPage) {
  PdfGraphicTD record{};
  PdfPathSegmentTD seg{};
  seg.kind = 1;
  seg.flags = 258;  // two points, and the analysis's mark
  seg.x1 = 100;
  seg.x2 = 50;
  seg.x3 = 30;
  record.segments = &seg;
  record.segmentCount = 1;
  CPDFGraphic g(record, nullptr);
  ASSERT_EQ(g.segmentCount(), 1);
  std::ostringstream out;
  WritePathRecord(out, g, 12240, true);
  const std::string b = out.str();
  ASSERT_EQ(b.size(), 312u + 4 + 40);
  auto at = [&](size_t off) {
    int32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  auto fat = [&](size_t off) {
    float v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  };
  EXPECT_EQ(at(312), 1);
  EXPECT_EQ(at(316 + 4), 2);
  EXPECT_FLOAT_EQ(fat(316 + 8), 512);   // 612 - 100
  EXPECT_FLOAT_EQ(fat(316 + 16), 562);  // 612 - 50
  EXPECT_FLOAT_EQ(fat(316 + 24), 30);   // the third point is no point of this segment
}

}  // namespace shape_nodes_test
