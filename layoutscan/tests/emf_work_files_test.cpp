// EMF pictures of the page: the drawing order of a group, which graphics and images it
// leaves out, its frame order, images by kind, the picture of a clipped image and the
// extents it refuses, failures that register nothing; the pictures as printemf,
// emf2svg-conv and the drawing program read them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analyser.h"
#include "graphic.h"
#include "imagesvc/gs_graphic.h"
#include "layoutscan/layoutscan_api.h"
#include "fptest/regex.h"
#include "fptest/run_command.h"

namespace emf_work_files_test {

using namespace LAYOUTSCAN;
namespace fs = std::filesystem;

int32_t field(const ShapeNodeTD& n, size_t at) {
  int32_t v;
  std::memcpy(&v, n.fields + at, 4);
  return v;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t le32(const std::string& s, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The records of an EMF: type and bytes.
std::vector<std::pair<uint32_t, std::string>> records(const std::string& emf) {
  std::vector<std::pair<uint32_t, std::string>> out;
  size_t at = 0;
  while (at + 8 <= emf.size()) {
    const uint32_t type = le32(emf, at), size = le32(emf, at + 4);
    if (size < 8 || at + size > emf.size()) break;
    out.emplace_back(type, emf.substr(at, size));
    at += size;
  }
  return out;
}

// The colours of the brushes the picture creates, in order.
std::vector<uint32_t> brushColours(const std::string& emf) {
  std::vector<uint32_t> out;
  for (const auto& [type, bytes] : records(emf))
    if (type == 39) out.push_back(le32(bytes, 16));  // CREATEBRUSHINDIRECT: slot, style, colour
  return out;
}

bool haveTool(const char* name) { return fptest::HaveCommand(name); }

std::string run(const std::string& command, int* status) {
  fptest::CommandOutput r = fptest::RunCommand(command);
  *status = r.status;
  return r.text;
}

// A 4 x 3 picture as BMP bytes, red on the left half, blue on the right.
std::string bmpBytes() {
  const int w = 4, h = 3, stride = 12;
  std::string s(54 + stride * h, '\0');
  auto put32 = [&s](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  s[0] = 'B', s[1] = 'M';
  put32(2, static_cast<uint32_t>(s.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  s[26] = 1;
  s[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = 54 + y * stride + x * 3;
      s[at] = x < 2 ? 0 : char(0xFF);
      s[at + 2] = x < 2 ? char(0xFF) : 0;
    }
  return s;
}

std::string converted(const std::string& bmp, QXGraphicService_NS::IMAGE_CONVERT_TYPE type) {
  std::istringstream in(bmp);
  QXGraphicService_NS::GS_Graphic g(in, 72);
  std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
  if (!g.Loaded() || !g.image || g.image->gl_ImageConvert(out, type, 90) != 0) return {};
  return out.str();
}

struct Doc {
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  std::vector<std::unique_ptr<std::vector<int32_t>>> clipRefs;
  Doc() {
    setEngineCalls(nullptr);
    const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_columns.pdf";
    int need = -1;
    EXPECT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
    page().pageWidth = 595 * 20;
    page().pageHeight = 842 * 20;
    page().setPageNumber(1);
  }
  ~Doc() { Layoutscan_ClosePdfFileFname(h, in); }
  CPDFPage& page() { return h->page(); }

  // A filled rectangle of the colour under key, with its segments' flag words.
  CPDFGraphic* graphic(int32_t key, int32_t order, RectTD box, float r, float g, float b,
                       std::vector<int32_t> flags = {0}) {
    std::vector<PdfPathSegmentTD> segs;
    for (size_t i = 0; i < flags.size(); ++i) {
      const float dy = static_cast<float>(i) * (box.y2 - box.y1) / static_cast<float>(flags.size());
      segs.push_back(PdfPathSegmentTD{2, flags[i], box.x1, box.y1 + dy, box.x2, box.y2});
    }
    PdfGraphicTD rec;
    rec.segments = segs.data();
    rec.segmentCount = static_cast<int32_t>(segs.size());
    rec.paintOp = 13;
    rec.itemNumber = order;
    rec.state.fill.red = r, rec.state.fill.green = g, rec.state.fill.blue = b;
    auto* gr = new CPDFGraphic(rec, nullptr);
    delete page().graphicMap[key];
    page().graphicMap[key] = gr;
    return gr;
  }
  // An image record under key whose work file holds the bytes.
  void image(int32_t key, int32_t order, const std::string& bytes, int32_t kind, RectTD box, float pixelsWide = 4) {
    const std::string file = h->folder() + "work" + std::to_string(key) + (kind == 2 ? ".jpeg" : ".png");
    std::ofstream(file, std::ios::binary) << bytes;
    PdfImageTD im;
    im.itemNumber = order;
    im.kind = kind;
    im.x = box.x1, im.y = box.y2;
    im.width = pixelsWide, im.height = 3;
    im.scaleX = (box.x2 - box.x1) / pixelsWide, im.scaleY = (box.y2 - box.y1) / 3;
    page().imageRecords[key] = im;
    page().outputItems.emplace_back(11, key);
    page().outputItems.back().text = file;
  }
  KeyedListTD entry(int32_t kind, int32_t order, int32_t key) {
    KeyedListTD e(kind, order);
    e.value = key;
    return e;
  }
  std::vector<const ShapeNodeTD*> nodes() const {
    std::vector<const ShapeNodeTD*> out;
    for (const ShapeNodeTD* n = h->shapeList(); n; n = n->next) out.push_back(n);
    return out;
  }
  // The picture last registered.
  std::string lastPicture() const {
    return h->externalFileMap.empty() ? std::string() : h->externalFileMap.rbegin()->second.fileName;
  }
};

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kBlack = 0;

TEST(EmfWorkFiles, GroupDrawsInDrawOrderAndRegistersThePicture) {
  Doc d;
  d.graphic(1, 5, {10, 10, 50, 50}, 1, 0, 0);
  d.graphic(2, 2, {60, 10, 90, 50}, 0, 1, 0);
  d.graphic(3, 2, {100, 10, 140, 50}, 0, 0, 1);
  d.graphic(4, 9, {150, 10, 190, 50}, 0, 0, 0);
  const int32_t counter = d.page().imageCounter, objects = d.h->nextObjectId;
  ASSERT_TRUE(d.h->writeGroupEmf({d.entry(21, 5, 1), d.entry(21, 2, 2), d.entry(21, 2, 3), d.entry(21, 9, 4)}));
  // Both entries of key 2 first, in list order, then 5 and 9.
  const std::string name = d.page().imagePrefix + std::to_string(counter) + ".emf";
  EXPECT_EQ(brushColours(readAll(name)), (std::vector<uint32_t>{kGreen, kBlue, kRed, kBlack}));
  EXPECT_EQ(d.page().imageNames[-counter], name);
  EXPECT_EQ(d.page().imageCounter, counter + 1);
  ASSERT_EQ(d.lastPicture(), name);
  EXPECT_EQ(d.h->externalFileMap.rbegin()->second.objectId, objects);
  EXPECT_EQ(d.h->nextObjectId, objects + 1);
  const auto nodes = d.nodes();
  ASSERT_EQ(nodes.size(), 1u);
  const ShapeNodeTD& n = *nodes[0];
  EXPECT_EQ(field(n, 4), 0x3001);
  EXPECT_EQ(field(n, 12), d.h->externalFileMap.rbegin()->first);
  // The drawn extent in twips and the first drawn graphic's order.
  EXPECT_NEAR(field(n, 36), 200, 1);
  EXPECT_NEAR(field(n, 40), 3800, 1);
  EXPECT_NEAR(field(n, 44), 200, 1);
  EXPECT_NEAR(field(n, 48), 1000, 1);
  EXPECT_EQ(field(n, 52), 2);
  EXPECT_EQ(field(n, 132), 1);

  int status = 0;
  if (haveTool("printemf")) {
    const std::string dump = run("printemf '" + name + "' 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dump.rfind("*EOF*"), std::string::npos);
    fptest::Match m;
    ASSERT_TRUE(fptest::Search(dump, R"(rclBounds\s*:\s*\((-?\d+), (-?\d+)\) - \((-?\d+), (-?\d+)\))", &m));
    EXPECT_NEAR(std::stoi(m[1].str()), field(n, 36), 1);
    EXPECT_NEAR(std::stoi(m[2].str()), field(n, 44), 1);
    EXPECT_NEAR(std::stoi(m[3].str()), field(n, 40), 1);
    EXPECT_NEAR(std::stoi(m[4].str()), field(n, 48), 1);
  }
  if (haveTool("emf2svg-conv")) {
    const std::string svg = d.h->folder() + "group.svg";
    run("emf2svg-conv -i '" + name + "' -o '" + svg + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(readAll(svg).find("<path"), std::string::npos);
  }

  // An empty list writes nothing.
  ASSERT_TRUE(d.h->writeGroupEmf({}));
  EXPECT_EQ(d.page().imageCounter, counter + 1);
}

// Which graphics a group leaves out: most of the segments used as table rules (unless
// the analysis grouped the graphic itself, flag 0x4000), none at all.
TEST(EmfWorkFiles, RuleMarkedAndEmptyGraphics) {
  struct Case {
    const char* what;
    std::vector<int32_t> flags;
    uint32_t graphicFlags;
    bool drawn;
    std::vector<int32_t> after;
  } cases[] = {
      {"3 of 4 marked", {260, 258, 257, 2}, 0, false, {4, 2, 1, 2}},
      {"2 of 4 marked", {260, 258, 1, 2}, 0, true, {4, 2, 1, 2}},
      {"3 of 4 marked, grouped by the analysis", {260, 258, 257, 2}, 0x4000, true, {4, 2, 1, 2}},
      {"no segments", {}, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    CPDFGraphic* g = d.graphic(1, 3, {10, 10, 50, 50}, 1, 0, 0, c.flags);
    g->flags |= c.graphicFlags;
    d.graphic(2, 4, {60, 10, 90, 50}, 0, 0, 1);
    const std::string name = d.page().imagePrefix + std::to_string(d.page().imageCounter) + ".emf";
    ASSERT_TRUE(d.h->writeGroupEmf({d.entry(21, 3, 1), d.entry(21, 4, 2)}));
    const std::vector<uint32_t> expected = c.drawn ? std::vector<uint32_t>{kRed, kBlue} : std::vector<uint32_t>{kBlue};
    EXPECT_EQ(brushColours(readAll(name)), expected);
    std::vector<int32_t> after;
    for (int32_t i = 0; i < g->segmentCount(); ++i) after.push_back(g->segmentAt(i).flags);
    EXPECT_EQ(after, c.after);
    // The frame order is the first graphic drawn.
    EXPECT_EQ(field(*d.nodes().back(), 52), c.drawn ? 3 : 4);
  }
}

// A graphic's clip references are positions in the clip table; one at the table's
// count (or beyond) is passed over.
TEST(EmfWorkFiles, GraphicClipReferences) {
  Doc d;
  PdfItemTD clip;
  std::vector<PdfPathSegmentTD> box{{2, 0, 0, 0, 30, 30}};
  clip.fillRule = 2;
  clip.body.path.segments = box.data();
  clip.body.path.segmentCount = 1;
  clip.body.path.itemNumber = 8;
  d.h->addClip(1, clip);
  CPDFGraphic* g = d.graphic(1, 3, {10, 10, 50, 50}, 1, 0, 0);
  const int32_t count = static_cast<int32_t>(d.h->clips.size());
  g->clipList = {count - 1, count, -1};
  g->path.clipRefs = g->clipList.data();
  g->path.clipCount = 3;
  const std::string name = d.page().imagePrefix + std::to_string(d.page().imageCounter) + ".emf";
  ASSERT_TRUE(d.h->writeGroupEmf({d.entry(21, 3, 1)}));
  int clips = 0, evenOdd = 0;
  for (const auto& [type, bytes] : records(readAll(name))) {
    clips += type == 67;                           // SELECTCLIPPATH
    evenOdd += type == 19 && le32(bytes, 8) == 1;  // SETPOLYFILLMODE ALTERNATE
  }
  EXPECT_EQ(clips, 1);
  EXPECT_GE(evenOdd, 1);
}

// Images of a group: the work file's bytes, PNG and other rasters as BMP bits, JPEG as
// it is; an image one pixel wide is never drawn; an image's order is the frame order.
TEST(EmfWorkFiles, GroupImages) {
  const std::string bmp = bmpBytes();
  const std::string png = converted(bmp, QXGraphicService_NS::BMP2PNG);
  const std::string jpeg = converted(bmp, QXGraphicService_NS::BMP2JPEG);
  const std::string tiff = converted(bmp, QXGraphicService_NS::BMP2TIFF);
  ASSERT_FALSE(png.empty() || jpeg.empty() || tiff.empty());
  struct Case {
    const char* what;
    const std::string* bytes;
    int32_t kind;
    float pixelsWide;
    bool drawn;
    uint32_t compression;
  } cases[] = {
      {"PNG", &png, 3, 4, true, 0},
      {"JPEG", &jpeg, 2, 4, true, 4},
      {"a TIFF where a PNG was said", &tiff, 4, 4, true, 0},
      {"one pixel wide", &png, 3, 1, false, 0},
      {"a BMP where a PNG was said", &bmp, 3, 4, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    d.graphic(1, 2, {10, 10, 50, 50}, 1, 0, 0);
    d.graphic(2, 5, {60, 10, 90, 50}, 0, 0, 1);
    d.image(7, 9, *c.bytes, c.kind, {100, 20, 140, 50}, c.pixelsWide);
    const std::string name = d.page().imagePrefix + std::to_string(d.page().imageCounter) + ".emf";
    ASSERT_TRUE(d.h->writeGroupEmf({d.entry(21, 2, 1), d.entry(21, 5, 2), d.entry(11, 9, 7)}));
    const std::string emf = readAll(name);
    std::string dib;
    for (const auto& [type, bytes] : records(emf))
      if (type == 81) dib = bytes;
    EXPECT_EQ(field(*d.nodes().back(), 52), c.drawn ? 9 : 2);
    EXPECT_EQ(d.page().outputItems.back().text.empty(), c.drawn);
    if (!c.drawn) {
      EXPECT_TRUE(dib.empty());
      continue;
    }
    ASSERT_FALSE(dib.empty());
    const uint32_t offBmi = le32(dib, 48), offBits = le32(dib, 56), cbBits = le32(dib, 60);
    EXPECT_EQ(le32(dib, offBmi + 16), c.compression);
    if (c.compression == 4) {
      EXPECT_EQ(dib.substr(offBits, cbBits), *c.bytes);
    } else {
      // 4 x 3 pixels whose first is red.
      EXPECT_EQ(le32(dib, offBmi + 4), 4u);
      EXPECT_EQ(static_cast<unsigned char>(dib[offBits + 2]), 0xFF);
      EXPECT_EQ(static_cast<unsigned char>(dib[offBits]), 0x00);
    }
  }
}

TEST(EmfWorkFiles, GroupFailuresRegisterNothing) {
  Doc d;
  d.graphic(1, 2, {10, 10, 50, 50}, 1, 0, 0);
  const std::vector<KeyedListTD> list{d.entry(21, 2, 1)};
  struct Case {
    const char* what;
    std::string prefix;
  } cases[] = {
      {"the folder is missing", d.h->folder() + "missing/lyscn_img"},
      {"a name the file table cannot hold", d.h->folder() + std::string(300, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.page().setImagePrefix(c.prefix);
    const size_t files = d.h->externalFileMap.size();
    const int32_t objects = d.h->nextObjectId;
    EXPECT_FALSE(d.h->writeGroupEmf(list));
    EXPECT_EQ(d.h->externalFileMap.size(), files);
    EXPECT_EQ(d.h->nextObjectId, objects);
    EXPECT_TRUE(d.nodes().empty());
  }
}

// The picture of one image: named beside its work file, bounded by the page in whole
// points, refused when what it drew is under half a point or 65535 points.
TEST(EmfWorkFiles, ImagePicture) {
  const std::string png = converted(bmpBytes(), QXGraphicService_NS::BMP2PNG);
  struct Case {
    const char* what;
    RectTD box;
    bool kept;
  } cases[] = {
      {"a clipped image", {100, 100, 200, 175}, true},
      {"0.4 points wide", {100, 100, 100.4f, 175}, false},
      {"65535 points wide", {0, 100, 65535, 175}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d;
    d.page().pageWidth = 11906;  // 595.3 x 841.9 points
    d.page().pageHeight = 16838;
    // A clipping path of the page, by its id.
    PdfItemTD clip;
    std::vector<PdfPathSegmentTD> tri{{6, 0, 100, 100}, {1, 0, 200, 100}, {1, 0, 100, 175}, {7, 0}};
    clip.fillRule = 1;
    clip.body.path.segments = tri.data();
    clip.body.path.segmentCount = 4;
    clip.body.path.itemNumber = 33;
    d.h->addClip(1, clip);
    int32_t ids[] = {33, 99};  // 99 is no clip of the page
    std::string data = png;
    PdfImageTD im;
    im.itemNumber = 12;
    im.kind = 3;
    im.clipCount = 2;
    im.clipRefs = ids;
    im.x = c.box.x1, im.y = c.box.y2;
    im.width = 4, im.height = 3;
    im.scaleX = (c.box.x2 - c.box.x1) / 4, im.scaleY = (c.box.y2 - c.box.y1) / 3;
    im.data = PdfBufferTD{static_cast<int32_t>(data.size()), static_cast<int32_t>(data.size()), 0,
                          reinterpret_cast<unsigned char*>(data.data())};
    const std::string stem = d.h->folder() + "a_img4";
    std::string path = stem + ".png";
    const bool ok = d.h->writeImageEmf(&im, path);
    EXPECT_EQ(ok, c.kept);
    if (!c.kept) {
      EXPECT_TRUE(path.empty());
      EXPECT_TRUE(d.nodes().empty());
      for (const auto& f : fs::directory_iterator(d.h->folder()))
        EXPECT_NE(f.path().extension(), ".emf") << f.path();
      continue;
    }
    ASSERT_EQ(path.rfind(stem + "_", 0), 0u) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".emf");
    EXPECT_GT(path.size(), stem.size() + 5);
    EXPECT_EQ(d.lastPicture(), path);
    const std::string emf = readAll(path);
    // The frame: 595 x 841 points in hundredths of a millimetre.
    EXPECT_EQ(static_cast<int32_t>(le32(emf, 32)), std::lround(595 * 2540 / 72.0));
    EXPECT_EQ(static_cast<int32_t>(le32(emf, 36)), std::lround(841 * 2540 / 72.0));
    int selectClips = 0;
    for (const auto& [type, bytes] : records(emf)) selectClips += type == 67;
    EXPECT_EQ(selectClips, 1);
    const auto nodes = d.nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(field(*nodes[0], 52), 12);
    EXPECT_NEAR(field(*nodes[0], 36), 2000, 1);
    EXPECT_NEAR(field(*nodes[0], 40), 4000, 1);
    int status = 0;
    if (haveTool("printemf")) {
      EXPECT_NE(run("printemf '" + path + "' 2>/dev/null", &status).rfind("*EOF*"), std::string::npos);
      EXPECT_EQ(status, 0);
    }
    if (haveTool("emf2svg-conv")) {
      run("emf2svg-conv -i '" + path + "' -o '" + path + ".svg' 2>&1", &status);
      EXPECT_EQ(status, 0);
      EXPECT_NE(readAll(path + ".svg").find("<image"), std::string::npos);
    }
  }
}

// The page's own paths read by the engine, drawn as one picture: the drawing program's
// rendering of the picture matches poppler's rendering of the page.
TEST(EmfWorkFiles, PictureOfAPageMatchesThePage) {
  setEngineCalls(nullptr);
  CLayoutscan* h = nullptr;
  std::istream* in = nullptr;
  const std::string pdf = std::string(FORMPEN_TEST_DATA) + "/layout_figure.pdf";
  int need = -1;
  ASSERT_EQ(Layoutscan_OpenPdfFileFname(&h, &in, pdf.c_str(), &need, 0, nullptr, 0, nullptr), 0);
  struct Close {
    CLayoutscan* h;
    std::istream* in;
    ~Close() { Layoutscan_ClosePdfFileFname(h, in); }
  } close{h, in};
  ASSERT_EQ(Layoutscan_GetPageCount(h), 1);
  RectArray rects;
  ASSERT_EQ(h->queryRectsAtPoints(1, PointList{FloatPointTD{10, 10}}, rects), 0);
  CPDFPage& page = h->page();
  std::vector<KeyedListTD> entries;
  for (const auto& [key, obj] : page.graphicMap) {
    KeyedListTD e(21, static_cast<CPDFGraphic*>(obj)->path.itemNumber);
    e.value = key;
    entries.push_back(e);
  }
  ASSERT_GE(entries.size(), 6u);
  const std::string name = page.imagePrefix + std::to_string(page.imageCounter) + ".emf";
  ASSERT_TRUE(h->writeGroupEmf(entries));
  const std::string dir = h->folder();
  int status = 0;
  if (!haveTool("soffice") || !haveTool("pdftoppm") || !haveTool("compare")) GTEST_SKIP() << "no renderer";
  // The drawing program gets a profile of its own, so that runs side by side do not meet.
  run("cd '" + dir + "' && HOME='" + dir + "' soffice --headless -env:UserInstallation=file://" + dir +
          "profile --convert-to png --outdir '" + dir + "' '" + name + "' >/dev/null 2>&1",
      &status);
  const std::string picture = name.substr(0, name.size() - 4) + ".png";
  ASSERT_TRUE(fs::exists(picture)) << "the drawing program made no picture";
  run("pdftoppm -r 72 -png -singlefile '" + pdf + "' '" + dir + "page' 2>&1", &status);
  ASSERT_EQ(status, 0);
  // The drawing program fits the picture into its page's margins: both are cut to what
  // they show (on white) and compared at poppler's size.
  run("convert '" + dir + "page.png' -background white -flatten -trim +repage '" + dir + "b.png' 2>&1", &status);
  ASSERT_EQ(status, 0);
  const std::string size = run("identify -format '%wx%h' '" + dir + "b.png'", &status);
  ASSERT_EQ(status, 0);
  run("convert '" + picture + "' -background white -flatten -trim +repage -resize '" + size + "!' '" + dir +
          "a.png' 2>&1",
      &status);
  ASSERT_EQ(status, 0);
  const std::string rmse =
      run("compare -metric RMSE '" + dir + "a.png' '" + dir + "b.png' null: 2>&1", &status);
  fptest::Match m;
  ASSERT_TRUE(fptest::Search(rmse, R"(\(([0-9.eE+-]+)\))", &m)) << rmse;
  EXPECT_LT(std::stod(m[1].str()), 0.06) << rmse;
}

}  // namespace emf_work_files_test
