// The PDF page player's interactive objects: link hits against what qpdf --json lists, the
// appearances drawn by draw mode and kind, appearance placement, destinations as rectangles,
// the hosts' per-page vectors, a viewer thread querying under the rendering lock; and the
// page classification queries.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drawout/pdf_interact_obj.h"
#include "drawout/pdf_renderer.h"
#include "drawout_test/recording_device.h"
#include "fptest/assemble_pdf.h"
#include "fptest/json_lite.h"
#include "fptest/run_command.h"
#include "pdfcore/qxpdf.h"
#include "pdfcore/qxpdfdestination.h"

namespace pdf_interactive_test {

using namespace QelRender;
using QelRender_PDF::PdfInteractObj;
using QelRender_PDF::PdfRenderer;
using QXCommonNS::QXPtr;

std::string fixturePath(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/" + name + ".pdf";
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct Loaded {
  QXPtr<Formatter> formatter = new Formatter();
  QXPtr<QLGraphicImage> graphic;
  QXPtr<PdfRenderer> player;
  explicit Loaded(const std::vector<uint8_t>& bytes, int page = 1,
                  QelRender_PDF::PdfInteractObjPages* pages = nullptr) {
    graphic = new QLGraphicImage(bytes, "t.pdf", QelGraphic::GRAPHIC_PDF);
    graphic->setPageNumber(page);
    player = new PdfRenderer(graphic.get(), formatter.get());
    player->loaddata(pages);
  }
  const QelRender_PDF::PdfInteractObjList& objects() const { return *player->getInteractObjects(); }
};

std::string utf8(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// A one-page document: catalog 1, pages 2, page 3, content 4, further objects from 5.
std::string onePage(const std::string& content, const std::string& pageExtra, const std::vector<std::string>& extra) {
  std::vector<std::string> objs = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> /Contents 4 0 R " + pageExtra + " >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objs.insert(objs.end(), extra.begin(), extra.end());
  return fptest::AssemblePdf(objs);
}

std::string form(const std::string& dict, const std::string& data) {
  return "<< /Type /XObject /Subtype /Form " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
         data + "\nendstream";
}

// ---- links ----

// What qpdf lists of one link annotation.
struct Link {
  float x1, y1, x2, y2;
  std::string action, uri, dest, file;
  int destPage = 0;  // an explicit destination's page, from 1
};

std::string text(const jsonlite::Value& v) {
  const std::string s = v.ascii();
  return s.rfind("u:", 0) == 0 ? s.substr(2) : s;
}

std::vector<Link> qpdfLinks(const std::string& path) {
  const fptest::CommandOutput out = fptest::RunCommand("qpdf --json --json-key=pages --json-key=qpdf " +
                                                       fptest::ShellQuote(path));
  const jsonlite::Value json = jsonlite::Reader(out.text).read();
  const jsonlite::Value& objects = json["qpdf"][1];
  std::vector<std::string> pageRefs;
  for (const auto& p : json["pages"].array) pageRefs.push_back(p["object"].ascii());
  std::vector<Link> links;
  for (const auto& ref : objects["obj:" + pageRefs[0]]["value"]["/Annots"].array) {
    const jsonlite::Value& a = objects["obj:" + ref.ascii()]["value"];
    const jsonlite::Value& r = a["/Rect"];
    Link l{r[0].f(), r[1].f(), r[2].f(), r[3].f(), "", "", "", "", 0};
    const jsonlite::Value& action = a["/A"];
    l.action = action["/S"].ascii();
    if (action.object.count("/URI")) l.uri = text(action["/URI"]);
    if (action.object.count("/F")) l.file = text(action["/F"]);
    if (action.object.count("/D")) {
      const jsonlite::Value& d = action["/D"];
      if (d.kind == jsonlite::Value::String) {
        l.dest = text(d);
      } else if (d[0].kind == jsonlite::Value::String) {
        for (size_t i = 0; i < pageRefs.size(); ++i)
          if (pageRefs[i] == d[0].ascii()) l.destPage = int(i) + 1;
      } else {
        l.destPage = d[0].i() + 1;  // a page number from 0 (a remote destination)
      }
    }
    links.push_back(l);
  }
  return links;
}

// The first link in annotation order whose rectangle holds the point and whose action is one
// of the four a hit reports.
const Link* expectedHit(const std::vector<Link>& links, float x, float y) {
  for (const Link& l : links) {
    const bool inside = x >= std::min(l.x1, l.x2) && x <= std::max(l.x1, l.x2) && y >= std::min(l.y1, l.y2) &&
                        y <= std::max(l.y1, l.y2);
    if (inside && (l.action == "/GoTo" || l.action == "/GoToR" || l.action == "/Launch" || l.action == "/URI"))
      return &l;
  }
  return nullptr;
}

// The hit at a point of PDF user space and what the queries say of it, as one line.
std::string hitAt(PdfRenderer& p, float x, float y) {
  float tx, ty;
  p.getInitialMatrix().transform(x, y, tx, ty);
  QXRectT rect(1, 2, 3, 4);
  const int kind = p.hitTestAnchor(QXPointT(tx, ty), rect);
  EXPECT_EQ(rect, QXRectT(1, 2, 3, 4));
  std::string s = std::to_string(kind) + " uri=" + utf8(p.getLastHitExternalUri()) +
                  " ext=" + utf8(p.getlastHitExternalBookmark()) + " int=" + utf8(p.getLastHitInternalBookmark());
  if (QXPtr<QXPDFNS::QXPDFDestination> d = p.getLastHitInternalTarget())
    s += " page=" + std::to_string(d->getPageNumber(*QelRender_PDF::QxPdfLib::forGraphic(p.getImage())->getDocument()));
  return s;
}

std::string expectedLine(const Link* l) {
  if (!l) return "0 uri= ext= int=";
  if (l->action == "/URI") return "4 uri=" + l->uri + " ext= int=";
  if (l->action == "/Launch") return "3 uri=" + l->file + " ext= int=";
  if (l->action == "/GoToR") return "2 uri=" + l->file + " ext=" + l->dest + " int=";
  // A GoTo: by name, or by page.
  return "1 uri= ext= int=" + l->dest + " page=" + std::to_string(l->destPage == 0 ? 2 : l->destPage);
}

TEST(PdfInteractHits, LinksAgreeWithQpdf) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const std::vector<Link> links = qpdfLinks(fixturePath("links"));
  ASSERT_EQ(links.size(), 10u);
  Loaded l(readFile(fixturePath("links")));
  ASSERT_EQ(l.objects().size(), links.size());
  // Before any hit test the queries are empty.
  EXPECT_TRUE(l.player->getLastHitExternalUri().isEmpty());
  EXPECT_FALSE(l.player->getLastHitInternalTarget());
  std::vector<std::string> kinds;
  for (const Link& link : links) {
    SCOPED_TRACE(link.action + " " + link.uri + link.file + link.dest);
    const float cx = (link.x1 + link.x2) / 2, cy = (link.y1 + link.y2) / 2;
    EXPECT_EQ(hitAt(*l.player, cx, cy), expectedLine(expectedHit(links, cx, cy)));
    // The corners are inside.
    for (float x : {link.x1, link.x2})
      for (float y : {link.y1, link.y2}) EXPECT_EQ(hitAt(*l.player, x, y), expectedLine(expectedHit(links, x, y)));
    // Next to the rectangle nothing of it is hit.
    EXPECT_EQ(hitAt(*l.player, link.x1 - 0.5f, cy), expectedLine(expectedHit(links, link.x1 - 0.5f, cy)));
    kinds.push_back(hitAt(*l.player, cx, cy).substr(0, 1));
  }
  // Every action kind, the JavaScript link passing to the one under it, the earlier of two
  // overlapping links winning at the middle of the first.
  EXPECT_EQ(kinds, (std::vector<std::string>{"4", "1", "1", "2", "3", "4", "4", "4", "4", "2"}));
  EXPECT_EQ(hitAt(*l.player, 125, 525), "4 uri=https://example.com/first ext= int=");
  EXPECT_EQ(hitAt(*l.player, 400, 625), "4 uri=https://example.com/under ext= int=");
  // A miss after a hit leaves every query empty.
  EXPECT_EQ(hitAt(*l.player, 10, 10), "0 uri= ext= int=");
}

TEST(PdfInteractHits, APageWithoutLinksAndARotatedPage) {
  Loaded none(readFile(fixturePath("paths")));
  ASSERT_NE(none.player->getInteractObjects(), nullptr);
  EXPECT_TRUE(none.objects().empty());
  QXRectT r;
  EXPECT_EQ(none.player->hitTestAnchor(QXPointT(10, 10), r), PdfRenderer::ACTION_NONE);
  // /Rotate 90: the point is in the page as shown.
  const std::string pdf = onePage("", "/Rotate 90 /Annots [5 0 R]",
                                  {"<< /Type /Annot /Subtype /Link /Rect [100 200 140 260] /A << /S /URI /URI (x:y) >> >>"});
  Loaded turned(bytesOf(pdf));
  float tx, ty;
  turned.player->getInitialMatrix().transform(120, 230, tx, ty);
  EXPECT_EQ(turned.player->hitTestAnchor(QXPointT(tx, ty), r), PdfRenderer::ACTION_URI);
  EXPECT_EQ(utf8(turned.player->getLastHitExternalUri()), "x:y");
  EXPECT_EQ(turned.player->hitTestAnchor(QXPointT(120, 230), r), PdfRenderer::ACTION_NONE);
}

// ---- objects, placement, destinations ----

TEST(PdfInteractObjects, KindsAndPlacement) {
  const std::string pdf = onePage(
      "", "/Annots [5 0 R 7 0 R 9 0 R 10 0 R 11 0 R]",
      {"<< /Type /Annot /Subtype /Square /Rect [300 400 200 300] /AP << /N 6 0 R >> >>",
       form("/BBox [0 0 100 50]", "0 0 1 rg 0 0 100 50 re f"),
       "<< /Type /Annot /Subtype /Stamp /Rect [10 10 20 20] /AP << /N 8 0 R >> >>",
       form("/BBox [0 0 0 0] /Matrix [1 0 0 1 5 5]", "0 0 1 rg 0 0 1 1 re f"),
       "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>",
       "<< /Type /Annot /Subtype /Popup /Rect [10 10 30 30] >>", "<< /Type /Annot /Subtype /Frob /Rect [1 1 2 2] >>"});
  Loaded l(bytesOf(pdf));
  ASSERT_EQ(l.objects().size(), 5u);
  const PdfInteractObj& square = *l.objects()[0];
  EXPECT_EQ(square.getType(), QelRender_PDF::INTERACT_SQUARE);
  EXPECT_EQ(square.getApRect(), QXRectT(200, 300, 300, 400));
  EXPECT_EQ(square.getInitialMatrix(), QXTransMatrix(1, 0, 0, 2, 200, 300));
  EXPECT_FALSE(square.getApOperators()->empty());
  EXPECT_TRUE(square.isA(0x7E343F3Cu));
  EXPECT_EQ(utf8(square.getTypeName()), "PdfInteractObj");
  // An empty box: the matrix alone.
  EXPECT_EQ(l.objects()[1]->getInitialMatrix(), QXTransMatrix(1, 0, 0, 1, 5, 5));
  // No appearance: identity, zero rectangle, no operators.
  const PdfInteractObj& note = *l.objects()[2];
  EXPECT_EQ(note.getType(), QelRender_PDF::INTERACT_TEXT);
  EXPECT_EQ(note.getInitialMatrix(), QXTransMatrix());
  EXPECT_EQ(note.getApRect(), QXRectT(0, 0, 0, 0));
  EXPECT_TRUE(note.getApOperators()->empty());
  EXPECT_EQ(l.objects()[3]->getType(), QelRender_PDF::INTERACT_OTHER);
  EXPECT_EQ(l.objects()[3]->getType(), 9999);
  EXPECT_EQ(l.objects()[4]->getType(), 9999);
  EXPECT_FALSE(l.player->isInAnnotation());
  // The objects keep the page until they let it go.
  EXPECT_NE(note.getPage(), nullptr);
  l.objects()[2]->detachPage();
  EXPECT_EQ(note.getPage(), nullptr);
}

TEST(PdfInteractObjects, DestinationsAsRectangles) {
  Loaded l(bytesOf(onePage("", "", {})));
  // The page as shown: y from the top, 612 x 792.
  struct Case {
    const char* kind;
    std::vector<float> numbers;
    QXRectT rect;
  } cases[] = {
      {"XYZ", {100, 700, 0}, QXRectT(100, 92, 612, 792)},
      {"XYZ", {100}, QXRectT(0, 0, 612, 792)},
      {"XYZ", {std::nanf(""), 700, 0}, QXRectT(0, 92, 612, 792)},
      {"FitH", {500}, QXRectT(0, 292, 612, 792)},
      {"FitBH", {500}, QXRectT(0, 292, 612, 792)},
      {"Fit", {}, QXRectT(0, 0, 612, 792)},
      {"FitV", {50}, QXRectT(50, 0, 612, 792)},
      {"FitV", {50, 60}, QXRectT(0, 0, 612, 792)},
      {"FitR", {10, 650, 110, 700}, QXRectT(10, 92, 110, 142)},
      {"FitR", {10, 650, 110}, QXRectT(0, 0, 612, 792)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.numbers.size()));
    QXPtr<QXPDFNS::QXPDFExplicitDestination> d = new QXPDFNS::QXPDFExplicitDestination();
    d->impl()->kind = QXPDFNS::QXPDFName(std::string(c.kind));
    d->impl()->params = c.numbers;
    EXPECT_EQ(l.player->getTargetRect(d), c.rect);
  }
  EXPECT_EQ(l.player->getTargetRect(nullptr), QXRectT(0, 0, 612, 792));
}

// A host's vector of per-page lists: the page's slot is filled; one too short for the page is
// left as it is, and the player still loads and keeps its objects.
TEST(PdfInteractObjects, PerPageVectors) {
  const std::vector<uint8_t> bytes = readFile(fixturePath("links"));
  QelRender_PDF::PdfInteractObjPages pages(2, nullptr);
  Loaded first(bytes, 1, &pages);
  EXPECT_EQ(pages[0], first.player->getInteractObjects());
  EXPECT_EQ(pages[1], nullptr);
  EXPECT_EQ(first.objects().size(), 10u);
  QelRender_PDF::PdfInteractObjPages shortVector(1, nullptr);
  Loaded second(bytes, 2, &shortVector);
  EXPECT_EQ(shortVector[0], nullptr);
  EXPECT_FALSE(second.player->getOperators().empty());
  ASSERT_NE(second.player->getInteractObjects(), nullptr);
  EXPECT_TRUE(second.objects().empty());
  // Built once: a second load keeps the list.
  const auto* list = first.player->getInteractObjects();
  first.player->loaddata(&pages);
  EXPECT_EQ(first.player->getInteractObjects(), list);
}

// Annotations that lie: no rectangle, actions that are no dictionaries or lead nowhere, an
// appearance that draws itself, an appearance that is no stream, one annotation listed 5000
// times. The page loads and draws with its saves balanced; hits answer without a crash.
TEST(PdfInteractObjects, HostileAnnotations) {
  const std::string self = "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me 8 0 R >> >>"
                           " /Length 6 >>\nstream\n/Me Do\nendstream";
  std::string many;
  for (int i = 0; i < 5000; ++i) many += " 10 0 R";
  const std::string pdf = onePage(
      "0 g 0 0 10 10 re f", "/Annots [5 0 R 6 0 R (x) null 7 0 R 9 0 R" + many + "]",
      {"<< /Type /Annot /Subtype /Link /A 3 >>", "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /GoTo /D 42 >> >>",
       "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 8 0 R >> >>", self,
       "<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 5 >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [100 100 120 120] /A << /S /URI /URI (u:v) >> >>"});
  Loaded l(bytesOf(pdf));
  ASSERT_NE(l.player->getInteractObjects(), nullptr);
  EXPECT_GE(l.objects().size(), 5000u);
  l.player->setInteractObjectDrawMode(0);
  drawout_test::RecordingDevice dev(l.formatter.get());
  l.player->render(&dev, QXSizeT(612, 792), QelCommon::QLLang());
  int depth = 0;
  for (const std::string& line : dev.lines()) depth += (line.rfind("saveDevice", 0) == 0) - (line.rfind("restoreDevice", 0) == 0);
  EXPECT_EQ(depth, 0);
  std::string hit = hitAt(*l.player, 25, 25);
  EXPECT_EQ(hit.substr(0, 1), "1");
  EXPECT_EQ(hitAt(*l.player, 110, 110), "4 uri=u:v ext= int=");
  EXPECT_EQ(hitAt(*l.player, 300, 300), "0 uri= ext= int=");
}

// Form fields whose default appearances the object library read through the page's resources:
// the objects let each annotation go before the page, which the annotation's data refers to.
TEST(PdfInteractObjects, FieldsOutliveNoPage) {
  for (const char* name : {"rl_form", "lo_form"}) {
    SCOPED_TRACE(name);
    auto l = std::make_unique<Loaded>(readFile(std::string(FORMPEN_SOURCE_DIR) + "/pdfcore/tests/data/interactive/" +
                                               name + ".pdf"));
    bool widget = false;
    for (const auto& o : l->objects()) widget = widget || o->getType() == QelRender_PDF::INTERACT_WIDGET;
    EXPECT_TRUE(widget);
    l->player = nullptr;
  }
}

// ---- drawing by draw mode ----

// The annotations drawn, by their index in annots.pdf (each appearance fills in red 10 * index + 5).
std::vector<int> drawnAnnotations(PdfRenderer& p) {
  drawout_test::RecordingDevice dev(p.getFormatter());
  p.render(&dev, QXSizeT(200, 200), QelCommon::QLLang());
  std::vector<int> drawn;
  for (const std::string& line : dev.lines()) {
    const size_t at = line.find('#');
    if (line.rfind("setFillColor", 0) != 0 || at == std::string::npos || line.size() < at + 7) continue;
    const int red = std::stoi(line.substr(at + 1, 2), nullptr, 16);
    if (line.substr(at + 3, 4) == "0000" && red % 10 == 5) drawn.push_back(red / 10);
  }
  return drawn;
}

TEST(PdfInteractDrawing, DrawModesAndOrder) {
  Loaded l(readFile(fixturePath("annots")));
  ASSERT_EQ(l.objects().size(), 16u);
  // Indexes: 0 Text, 1 Screen, 2 Widget, 3 Link, 4 Stamp, 5 Square, 6 Underline, 7 Movie,
  // 8 Popup, 9 Highlight, 10 FileAttachment, 11 Square Hidden, 12 Square not printed,
  // 13 Square NoView, 14 Square without appearance, 15 Watermark (drawn as a Line).
  struct Case {
    int mode;
    std::vector<int> drawn;
  } cases[] = {
      {1, {}},
      {0, {8, 9, 7, 6, 4, 5, 11, 12, 13, 15, 3, 2, 0, 10, 1}},
      {2, {2}},
      {4096, {0}},
      {2 + 4096, {2, 0}},
      {4, {8, 7, 4, 2, 1}},
      {512, {8, 9, 7, 6, 4, 5, 11, 13, 15, 3, 2, 0, 10, 1}},
      {256, {8, 9, 7, 6, 4, 5, 12, 13, 15, 3, 2, 0, 10, 1}},
      {1024, {8, 9, 7, 6, 4, 5, 11, 12, 15, 3, 2, 0, 10, 1}},
      {16, {8, 9, 7, 6, 4, 5, 11, 12, 13, 15, 3, 2, 0, 10, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    l.player->setInteractObjectDrawMode(c.mode);
    EXPECT_EQ(l.player->getInteractObjectDrawMode(), c.mode);
    EXPECT_EQ(drawnAnnotations(*l.player), c.drawn);
  }
  // Mode 16 leaves the page content out; the others keep it (the grey band).
  auto grey = [&](int mode) {
    l.player->setInteractObjectDrawMode(mode);
    drawout_test::RecordingDevice dev(l.formatter.get());
    l.player->render(&dev, QXSizeT(200, 200), QelCommon::QLLang());
    return dev.text().find("#7f7f7f") != std::string::npos || dev.text().find("#808080") != std::string::npos;
  };
  EXPECT_TRUE(grey(0));
  EXPECT_FALSE(grey(16));
  // The appearance of an object is clipped to its rectangle and placed on it.
  l.player->setInteractObjectDrawMode(2);
  drawout_test::RecordingDevice dev(l.formatter.get());
  l.player->render(&dev, QXSizeT(200, 200), QelCommon::QLLang());
  EXPECT_NE(dev.text().find("setClipRect (90 20 100 30) false\ntransform [1 0 0 1 90 20]"), std::string::npos) << dev.text();
  l.player->setInteractObjectDrawMode(1);
  EXPECT_TRUE(drawnAnnotations(*l.player).empty());
}

TEST(PdfInteractDrawing, TwoThreadsTwoModes) {
  Loaded l(readFile(fixturePath("annots")));
  std::mutex m;
  std::vector<int> seen[2];
  auto run = [&](int k, int mode) {
    l.player->setInteractObjectDrawMode(mode);
    for (int i = 0; i < 20; ++i) {
      std::lock_guard<std::mutex> guard(l.player->getRenderingLock());
      std::vector<int> drawn = drawnAnnotations(*l.player);
      std::lock_guard<std::mutex> g2(m);
      seen[k] = drawn;
      if (l.player->getInteractObjectDrawMode() != mode) seen[k] = {-1};
    }
  };
  std::thread a(run, 0, 2), b(run, 1, 4096);
  a.join();
  b.join();
  EXPECT_EQ(seen[0], std::vector<int>{2});
  EXPECT_EQ(seen[1], std::vector<int>{0});
  // This thread never set one: the default.
  EXPECT_EQ(l.player->getInteractObjectDrawMode(), 1);
}

// A viewer thread asks hit tests under the rendering lock while another renders: the answers
// are those of one thread alone.
TEST(PdfInteractHits, ViewerThreadUnderTheRenderingLock) {
  Loaded l(readFile(fixturePath("links")));
  float tx, ty;
  l.player->getInitialMatrix().transform(100, 725, tx, ty);
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    l.player->setInteractObjectDrawMode(0);
    for (int i = 0; i < 200; ++i) {
      std::lock_guard<std::mutex> guard(l.player->getRenderingLock());
      drawout_test::RecordingDevice dev(l.formatter.get());
      l.player->render(&dev, QXSizeT(612, 792), QelCommon::QLLang());
    }
    done = true;
  });
  int wrong = 0, asked = 0;
  while (!done || asked < 10) {
    std::lock_guard<std::mutex> guard(l.player->getRenderingLock());
    QXRectT r;
    wrong += l.player->hitTestAnchor(QXPointT(tx, ty), r) != PdfRenderer::ACTION_URI;
    wrong += utf8(l.player->getLastHitExternalUri()) != "https://example.com/a";
    wrong += l.player->hitTestAnchor(QXPointT(1, 1), r) != PdfRenderer::ACTION_NONE;
    ++asked;
  }
  renderer.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace pdf_interactive_test

namespace pdf_interactive_test {

// Buttons show the appearance their /AS names (Off when it is missing among several states,
// the only state when there is one); a link strokes its border in page space.
TEST(PdfInteractDrawing, ButtonStatesAndLinkBorders) {
  auto form = [](int red) {
    char content[64];
    std::snprintf(content, sizeof content, "%.4f 0 0 rg 0 0 10 10 re f", (10 * red + 5) / 255.0);
    const std::string c = content;
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " + std::to_string(c.size()) +
           " >>\nstream\n" + c + "\nendstream";
  };
  struct Case {
    const char* what;
    std::string states;  // the /N entry
    std::string as;      // the /AS entry, or empty
    std::vector<int> drawn;
  } cases[] = {
      {"on", "<< /Off 6 0 R /On 7 0 R >>", "/AS /On", {1}},
      {"off", "<< /Off 6 0 R /On 7 0 R >>", "/AS /Off", {0}},
      {"on first", "<< /On 7 0 R /Off 6 0 R >>", "/AS /On", {1}},
      {"no state, several", "<< /Off 6 0 R /On 7 0 R >>", "", {0}},
      {"no state, one", "<< /Yes 7 0 R >>", "", {1}},
      {"unknown state", "<< /Off 6 0 R /On 7 0 R >>", "/AS /Other", {}},
      {"plain stream", "7 0 R", "/AS /Off", {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(bytesOf(fptest::AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Contents 4 0 R >>",
         "<< /Length 0 >>\nstream\n\nendstream",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [10 10 20 20] /AP << /N " + c.states + " >> " + c.as + " >>",
         form(0), form(1)})));
    l.player->setInteractObjectDrawMode(0);
    EXPECT_EQ(drawnAnnotations(*l.player), c.drawn);
  }
  struct Border {
    const char* entries;
    const char* stroke;  // the recorded stroke line, or empty for none
    const char* path;
  } borders[] = {
      {"/Border [0 0 2] /C [1 0 0]", "setStrokeLine #ff0000 2 [] 0", "moveTo 10 10\nlineTo 60 10\nlineTo 60 30"},
      {"", "setStrokeLine #000000 1 [] 0", "moveTo 10 10"},
      // An empty /C is no colour: no border, as pdftoppm draws it (no /C at all draws black).
      {"/Border [0 0 2] /C []", "", ""},
      {"/Border [0 0 0] /C [1 0 0]", "", ""},
      {"/Border [0 0 1 [3 1]] /C [0 0 1]", "setStrokeLine #0000ff 1 [3 1] 0", "moveTo 10 10"},
      {"/Border [0 0 0] /BS << /W 3 /S /D >> /C [0 1 0]", "setStrokeLine #00ff00 3 [3] 0", "moveTo 10 10"},
      {"/BS << /W 2 /S /U >>", "setStrokeLine #000000 2 [] 0", "moveTo 10 10\nlineTo 60 10\nstrokePath"},
      {"/BS << /W 0 >> /Border [0 0 4]", "", ""},
  };
  for (const Border& b : borders) {
    SCOPED_TRACE(b.entries);
    Loaded l(bytesOf(fptest::AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] /Contents 4 0 R >>",
         "<< /Length 0 >>\nstream\n\nendstream",
         std::string("<< /Type /Annot /Subtype /Link /Rect [60 30 10 10] ") + b.entries + " >>"})));
    l.player->setInteractObjectDrawMode(0);
    drawout_test::RecordingDevice dev(l.formatter.get());
    l.player->render(&dev, QXSizeT(200, 200), QelCommon::QLLang());
    if (!*b.stroke) {
      EXPECT_EQ(dev.text().find("setStrokeLine"), std::string::npos) << dev.text();
      continue;
    }
    const size_t at = dev.text().find(b.stroke);
    ASSERT_NE(at, std::string::npos) << dev.text();
    EXPECT_NE(dev.text().find(b.path, at), std::string::npos) << dev.text();
  }
}

}  // namespace pdf_interactive_test

namespace pdf_interactive_test {

// Where the document asks viewers to make its fields' appearances, text fields and combo boxes
// show their values in the font of /DA (an older appearance is replaced); buttons keep theirs.
// Without the request the stored appearance is drawn.
TEST(PdfInteractObjects, FieldsWhoseAppearancesAreMade) {
  std::vector<uint8_t> bytes = readFile(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/need_appearances.pdf");
  ASSERT_FALSE(bytes.empty());
  auto texts = [](const Loaded& l) {
    std::vector<std::string> out;
    for (const auto& object : l.objects()) {
      std::string shown;
      for (const auto& op : *object->getApOperators()) {
        const std::string d = op->describe();
        if (d.rfind("Text \"", 0) == 0) shown += d.substr(6, d.find('"', 6) - 6) + (object == l.objects()[5] ? "|" : "");
      }
      out.push_back(shown);
    }
    return out;
  };
  {
    Loaded l(bytes);
    ASSERT_EQ(l.objects().size(), 6u);
    // The field of several lines keeps its line end and wraps its words to its width.
    EXPECT_EQ(texts(l), (std::vector<std::string>{"Jane Doe", "New value", "Sized to fit", "Two", "",
                                                  "First line|Second line that|wraps around|"}));
    // The made appearance is the field's rectangle, placed without a matrix.
    EXPECT_EQ(l.objects()[0]->getApBox(), (QelRender_PDF::PdfBox{0, 0, 180, 25}));
    EXPECT_FALSE(l.objects()[4]->getApOperators()->empty());
  }
  const std::string from = "/NeedAppearances true", to = "/NeedAppearances null";
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos);
  std::copy(to.begin(), to.end(), bytes.begin() + long(at));
  Loaded stored(bytes);
  EXPECT_EQ(texts(stored), (std::vector<std::string>{"", "Old value", "", "", "", ""}));
}

}  // namespace pdf_interactive_test
