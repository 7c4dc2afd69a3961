#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>

#include <filesystem>
#include <string>
#include <vector>

#include "../../drawout/tests/pdf_player_support.h"
#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_region.h"
#include "pattern_record.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace shading_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// A 96-dpi device over an image of w x h pixels painted magenta (kUntouched).
struct Page : screenview_test::WhitePage {
  Page(int w, int h, const std::function<RenderWIN*(HDC)>& make = nullptr)
      : WhitePage(w, h, screenview_test::Backdrop{0xFF00FF}, [make](QelEngine::Formatter* f, HDC dc) {
          return make ? make(dc) : screenview_test::deviceWithoutFormatter(f, dc);
        }) {}
  Rgb at(int x, int y) const {
    const uint32_t v = WhitePage::at(x, y);
    return Rgb{static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
  }
};

const Rgb kUntouched{255, 0, 255};
QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }
QXLength mm(double v) { return QXLength(static_cast<float>(v * 72.0 / 25.4)); }
QXPointT pt(double x, double y) { return QXPointT(px(x), px(y)); }
QXRectT box(double l, double t, double r, double b) { return QXRectT(px(l), px(t), px(r), px(b)); }
const QXColor kNone = QXColor::getTransparent();

// Colour changes along a row.
int changes(const Page& p, int y, int from, int to) {
  int n = 0;
  for (int x = from + 1; x < to; ++x) n += p.at(x, y) != p.at(x - 1, y);
  return n;
}

TEST(LinearShading, BandsFollowResolutionAndColours) {
  // Black to white over 1000 device pixels: at most 255 steps, each a shade lighter.
  Page p(1040, 20);
  p.dev->fillLinearShading(box(0, 0, 1040, 20), pt(20, 10), pt(1020, 10), QXColor(0, 0, 0), QXColor(255, 255, 255),
                           false, false, 1, 1, kNone);
  const int steps = changes(p, 10, 20, 1020);
  EXPECT_LE(steps, 255);
  EXPECT_GE(steps, 200);
  for (int x = 21; x < 1020; ++x) ASSERT_GE(p.at(x, 10).r, p.at(x - 1, 10).r) << x;
  EXPECT_LE(p.at(22, 10).r, 2);
  EXPECT_GE(p.at(1018, 10).r, 253);
  // Nothing before point 1 nor beyond point 2 without extension.
  EXPECT_EQ(p.at(10, 10), kUntouched);
  EXPECT_EQ(p.at(1030, 10), kUntouched);

  // Over 20 pixels between strongly different colours: at most 20 bands; extended both ways.
  Page q(60, 10);
  q.dev->fillLinearShading(box(0, 0, 60, 10), pt(20, 5), pt(40, 5), QXColor(255, 0, 0), QXColor(0, 0, 255), true,
                           true, 1, 1, kNone);
  EXPECT_LE(changes(q, 5, 20, 40) + 1, 20);
  EXPECT_GE(changes(q, 5, 20, 40) + 1, 10);
  EXPECT_EQ(q.at(5, 5), (Rgb{255, 0, 0}));
  EXPECT_EQ(q.at(55, 5), (Rgb{0, 0, 255}));

  // A vertical axis: bands run across.
  Page v(20, 200);
  v.dev->fillLinearShading(box(0, 0, 20, 200), pt(10, 0), pt(10, 200), QXColor(0, 0, 0), QXColor(255, 255, 255),
                           false, false, 1, 1, kNone);
  EXPECT_EQ(v.at(2, 100), v.at(17, 100));
  EXPECT_LT(v.at(10, 20).r, v.at(10, 180).r);
}

TEST(LinearShading, DegenerateAxisOpacityAndBackground) {
  struct Case {
    bool extend1, extend2;
    QXColor background;
    Rgb want;
  };
  const Case cases[] = {{true, false, kNone, {255, 0, 0}},
                        {false, true, kNone, {0, 0, 255}},
                        {true, true, kNone, {255, 0, 0}},
                        {false, false, kNone, kUntouched},
                        {false, false, QXColor(0, 255, 0), {0, 255, 0}}};
  for (const Case& c : cases) {
    Page p(40, 40);
    p.dev->fillLinearShading(box(5, 5, 35, 35), pt(20, 20), pt(20, 20), QXColor(255, 0, 0), QXColor(0, 0, 255),
                             c.extend1, c.extend2, 1, 1, c.background);
    EXPECT_EQ(p.at(20, 20), c.want);
    EXPECT_EQ(p.at(2, 2), kUntouched);
  }
  // Opacity lightens each end by its own amount (through its inks).
  Page p(120, 10);
  p.dev->fillLinearShading(box(0, 0, 120, 10), pt(10, 5), pt(110, 5), QXColor(0, 0, 0), QXColor(0, 0, 0), true, true,
                           0.5f, 0.25f, kNone);
  EXPECT_NEAR(p.at(3, 5).r, 128, 1);
  EXPECT_NEAR(p.at(116, 5).r, 191, 1);
}

TEST(LinearShading, EdgePixelsOfTheRectangleArePainted) {
  // Edges 0.4 pixels into a pixel on every side: those pixels are painted, the next ones not.
  Page p(40, 40);
  p.dev->fillLinearShading(box(4.6, 4.6, 30.4, 30.4), pt(4.6, 0), pt(30.4, 0), QXColor(255, 0, 0),
                           QXColor(0, 0, 255), true, true, 1, 1, kNone);
  for (int i = 4; i <= 30; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(p.at(i, 4), kUntouched);
    EXPECT_NE(p.at(i, 30), kUntouched);
    EXPECT_NE(p.at(4, i), kUntouched);
    EXPECT_NE(p.at(30, i), kUntouched);
    EXPECT_EQ(p.at(i, 3), kUntouched);
    EXPECT_EQ(p.at(i, 31), kUntouched);
    EXPECT_EQ(p.at(3, i), kUntouched);
    EXPECT_EQ(p.at(31, i), kUntouched);
  }
}

class Recording : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  void fillRadialShadingInner(const RECT& rect, QXPointF c1, float r1, QXPointF c2, float r2, COLORREF a, COLORREF b,
                              bool e1, bool e2) override {
    ++inner;
    RenderWIN::fillRadialShadingInner(rect, c1, r1, c2, r2, a, b, e1, e2);
  }
  void fillRadialShadingOuter(const RECT& rect, QXPointF c1, float r1, QXPointF c2, float r2, COLORREF a, COLORREF b,
                              bool e1, bool e2, double apex) override {
    ++outer;
    apexDistance = apex;
    RenderWIN::fillRadialShadingOuter(rect, c1, r1, c2, r2, a, b, e1, e2, apex);
  }
  int inner = 0, outer = 0;
  double apexDistance = 0;
};

double distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

TEST(RadialShading, InnerAndOuterCases) {
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  auto recording = [](HDC dc) -> RenderWIN* { return new Recording(nullptr, dc, 1, kNone); };
  {
    // Concentric, growing from a point to 50 pixels; extended outward.
    Page q(160, 160, recording);
    auto* dev = static_cast<Recording*>(q.dev.get());
    dev->fillRadialShading(box(0, 0, 160, 160), pt(80, 80), px(0), pt(80, 80), px(50), QXColor(255, 0, 0),
                           QXColor(0, 0, 255), false, true, 1, 1, kNone);
    EXPECT_EQ(dev->inner, 1);
    EXPECT_LE(distance(q.at(80, 80), red), 12);
    EXPECT_LE(distance(q.at(80, 155), blue), 12);  // outside circle 2: colour 2 (the last band's)
    int last = -1;
    for (int x = 80; x < 128; x += 4) {
      EXPECT_GE(q.at(x, 80).b, last) << x;
      last = q.at(x, 80).b;
    }
    EXPECT_NEAR(q.at(105, 80).b, 128, 20);
  }
  {
    // Equal circles side by side: on an image pixel by pixel, neither routine; nothing outside
    // them without extension.
    Page s(160, 100, recording);
    auto* dev = static_cast<Recording*>(s.dev.get());
    dev->fillRadialShading(box(0, 0, 160, 100), pt(50, 50), px(20), pt(110, 50), px(20), QXColor(255, 0, 0),
                           QXColor(0, 0, 255), false, false, 1, 1, kNone);
    EXPECT_EQ(dev->inner + dev->outer, 0);
    // The later circle lies on top; mutool gives (234, 0, 21), (42, 0, 212) and (21, 0, 233).
    EXPECT_LE(distance(s.at(35, 50), (Rgb{234, 0, 21})), 8);
    EXPECT_LE(distance(s.at(80, 50), (Rgb{42, 0, 212})), 8);
    EXPECT_LE(distance(s.at(125, 50), (Rgb{21, 0, 233})), 44);
    EXPECT_EQ(s.at(80, 5), kUntouched);
    EXPECT_EQ(s.at(155, 50), kUntouched);
    EXPECT_EQ(s.at(5, 50), kUntouched);
  }
  {
    // Radii 10 and 20 mm, centres 30 mm apart: the cone's apex is 60 mm from the larger centre.
    Page s(400, 240, recording);
    auto* dev = static_cast<Recording*>(s.dev.get());
    const double k = 96 / 25.4;
    dev->fillRadialShading(QXRectT(mm(0), mm(0), mm(400 / k), mm(240 / k)), QXPointT(mm(30), mm(32)), mm(10),
                           QXPointT(mm(60), mm(32)), mm(20), QXColor(255, 0, 0), QXColor(0, 0, 255), false, false, 1,
                           1, kNone);
    EXPECT_EQ(dev->inner + dev->outer, 0);  // pixel by pixel on an image
    if (getenv("SHADING_DUMP")) cairo_surface_write_to_png(s.surface, getenv("SHADING_DUMP"));
    const int y = static_cast<int>(32 * k);
    // Within the larger circle both outside renderers (mutool, pdftoppm) give these pixels.
    EXPECT_LE(distance(s.at(static_cast<int>(45 * k), y), (Rgb{223, 0, 32})), 6);
    EXPECT_LE(distance(s.at(static_cast<int>(55 * k), y), (Rgb{161, 0, 94})), 6);
    EXPECT_LE(distance(s.at(static_cast<int>(70 * k), y), (Rgb{64, 0, 190})), 6);
    EXPECT_GT(s.at(static_cast<int>(25 * k), y).r, 150);
    // Outside the hull of the two circles: untouched.
    EXPECT_EQ(s.at(static_cast<int>(5 * k), y), kUntouched);
    EXPECT_EQ(s.at(static_cast<int>(90 * k), y), kUntouched);
    EXPECT_EQ(s.at(static_cast<int>(30 * k), static_cast<int>(2 * k)), kUntouched);
    // The larger first: the cone routine, its apex 60 mm from the larger centre.
    dev->fillRadialShading(QXRectT(mm(0), mm(0), mm(400 / k), mm(240 / k)), QXPointT(mm(30), mm(32)), mm(20),
                           QXPointT(mm(60), mm(32)), mm(10), QXColor(255, 0, 0), QXColor(0, 0, 255), false, false, 1,
                           1, kNone);
    EXPECT_EQ(dev->outer, 1);
    EXPECT_NEAR(dev->apexDistance / 100, 60, 0.1);  // logical units are 1/100 mm
  }
  {
    // Equal circles at one centre paint nothing, extended or not.
    Page s(100, 100, recording);
    auto* dev = static_cast<Recording*>(s.dev.get());
    for (bool extend : {true, false})
      dev->fillRadialShading(box(0, 0, 100, 100), pt(50, 50), px(20), pt(50, 50), px(20), QXColor(255, 0, 0),
                             QXColor(0, 0, 255), extend, extend, 1, 1, kNone);
    EXPECT_EQ(dev->inner + dev->outer, 0);
    for (int x : {5, 35, 50, 69, 70, 95}) EXPECT_EQ(s.at(x, 50), kUntouched) << x;
  }
}

TEST(Patterns, RecordingAndRegistration) {
  Page p(100, 100);
  const UnicodeString cell(u"P1");
  EXPECT_FALSE(p.dev->isPatternRegistered(cell));
  ASSERT_TRUE(p.dev->beginPattern(cell, box(0, 0, 10, 10), box(0, 0, 10, 10), px(12), px(12), QXTransMatrix()));
  // A second recording waits for the first.
  EXPECT_FALSE(p.dev->beginPattern(UnicodeString(u"P2"), box(0, 0, 10, 10), box(0, 0, 10, 10), px(12), px(12),
                                   QXTransMatrix()));
  p.dev->setFillColor(QXColor(255, 0, 0));
  static_cast<QelRender::RenderDevice*>(p.dev.get())->rectangle(box(0, 0, 10, 10));
  p.dev->fillPath();
  p.dev->endPattern();
  EXPECT_EQ(p.at(5, 5), kUntouched);  // the cell went to its metafile, not to the page
  const RenderWIN::PatternRecord* rec = p.dev->getPattern(cell);
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(p.dev->isPatternRegistered(cell));
  // A recorded cell is not drawn again.
  EXPECT_FALSE(p.dev->beginPattern(cell, box(0, 0, 10, 10), box(0, 0, 10, 10), px(12), px(12), QXTransMatrix()));
  p.dev->fillLinearShading(box(0, 0, 10, 10), pt(0, 0), pt(10, 0), QXColor(0, 0, 0), QXColor(0, 0, 0), true, true, 1,
                           1, kNone);
  EXPECT_EQ(p.at(5, 5), (Rgb{0, 0, 0}));  // the device draws on its page again

  // A shading pattern holds only under the transform it was defined in.
  const UnicodeString shade(u"S1");
  p.dev->saveDevice(false);
  p.dev->rotate(QXValue(30.0, QXCommonNS::QXUnitDeg));
  EXPECT_TRUE(p.dev->setLinearShadingPattern(shade, pt(0, 0), pt(10, 0), QXColor(0, 0, 0), QXColor(255, 255, 255),
                                             QXTransMatrix(4, 0, 0, 2, 0, 0), false, false, kNone));
  EXPECT_TRUE(p.dev->isPatternRegistered(shade));
  EXPECT_FLOAT_EQ(p.dev->getPattern(shade)->matrix.eM11, 1);  // scaled down by 4 ...
  EXPECT_FLOAT_EQ(p.dev->getPattern(shade)->point2.x.getPoints(), px(40).getPoints());  // ... the points up
  p.dev->restoreDevice(false);
  EXPECT_FALSE(p.dev->isPatternRegistered(shade));
  EXPECT_TRUE(p.dev->isPatternRegistered(cell));
  p.dev->endPage(static_cast<const Area*>(nullptr));
  EXPECT_FALSE(p.dev->isPatternRegistered(cell));
  p.dev.reset();
}

// A device that counts the calls a shading makes of it.
class Counting : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  void fillLinearShading(const QXRectT& r, const QXPointT& a, const QXPointT& b, QXColor c1, QXColor c2, bool e1,
                         bool e2, float o1, float o2, QXColor bg) override {
    ++ramps;
    RenderWIN::fillLinearShading(r, a, b, c1, c2, e1, e2, o1, o2, bg);
  }
  void clipPathExt() override {
    ++clips;
    RenderWIN::clipPathExt();
  }
  void saveDevice(bool b) override {
    ++saves;
    RenderWIN::saveDevice(b);
  }
  int ramps = 0, clips = 0, saves = 0;
};

TEST(ShadingWork, RampsAndClipsFollowTheSurface) {
  // A ramp on an image clips nothing of its own: its bands are put on the page in one piece.
  {
    Page p(300, 20, [](HDC dc) -> RenderWIN* { return new Counting(nullptr, dc, 1, kNone); });
    auto* dev = static_cast<Counting*>(p.dev.get());
    dev->saves = 0;
    dev->fillLinearShading(box(0, 0, 300, 20), pt(10, 0), pt(290, 0), QXColor(0, 0, 0), QXColor(255, 255, 255),
                           true, true, 1, 1, kNone);
    EXPECT_EQ(dev->clips, 0);
    EXPECT_EQ(dev->saves, 0);
    EXPECT_GE(changes(p, 10, 10, 290), 200);
  }
  // A triangle of three colours over a page of 200 points (267 pixels): its strips are no finer
  // than a pixel, only those the surface shows are sent, and the triangle's outline is its one
  // clip, whatever the number of strips. (Each strip clipped itself twice before.)
  namespace pps = pdf_player_support;
  const std::vector<uint8_t> pdf = pps::makePdf(
      "/M sh", "<< /Shading << /M 5 0 R >> >>", "/MediaBox [0 0 200 200]",
      {pps::meshShading(4, {{20, 20, 255, 0, 0}, {180, 20, 0, 255, 0}, {100, 180, 0, 0, 255}})});
  struct Case {
    int size;  // the surface's side in pixels
    int most;  // strips at most
    double x, y;  // where the page's corner lands, in pixels (the window shows the triangle's middle)
  };
  const fs::path dir = fs::path(::testing::TempDir()) / ("screenview_mesh_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Case& c : {Case{267, 216, 0, 0}, Case{40, 48, -113, -149}, Case{8, 14, -129, -165}}) {
    SCOPED_TRACE(c.size);
    // On a window, which shows only what it holds.
    screenview_test::WhitePage p(c.size, c.size, nullptr, true, [](QelEngine::Formatter* f, HDC dc) -> RenderWIN* {
      return new Counting(f, dc, 1, kNone);
    });
    auto* dev = static_cast<Counting*>(p.dev.get());
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(pdf, u"mesh.pdf", QelGraphic::GRAPHIC_PDF);
    dev->drawGraphic(g.get(), pt(c.x, c.y), px(267), px(267), nullptr, false, false, UnicodeString(), QXLength(0.0f), 0,
                     QXName(), QelCommon::QLLang());
    EXPECT_GE(dev->ramps, c.size / 4);
    EXPECT_LE(dev->ramps, c.most);
    EXPECT_LE(dev->clips, 3);
    if (c.size != 267) continue;
    // The pixels as pdftoppm draws them (measured 28.5 dB).
    const std::string ours = (dir / "ours.png").string(), pdfFile = (dir / "mesh.pdf").string();
    cairo_surface_write_to_png(p.surface, ours.c_str());
    std::ofstream(pdfFile, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile " + fptest::ShellQuote(pdfFile) + " " +
                                   fptest::ShellQuote((dir / "ref").string())).ok());
    EXPECT_GE(fptest::ComparePsnr(ours, (dir / "ref.png").string()), 27.0);
  }
  if (!getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
}

// The most clip paths in force at any fill of a metafile's records.
int deepestClipAtAFill(HENHMETAFILE emf) {
  size_t size = 0;
  const BYTE* bytes = gdi::metafileBytes(emf, &size);
  std::vector<int> saved;
  int depth = 0, deepest = 0;
  for (size_t at = 0; bytes && at + 8 <= size;) {
    uint32_t type, length;
    std::memcpy(&type, bytes + at, 4);
    std::memcpy(&length, bytes + at + 4, 4);
    if (length < 8 || at + length > size) break;
    int32_t value = 0;
    if (length >= 12) std::memcpy(&value, bytes + at + 8, 4);
    if (type == EMR_SAVEDC) saved.push_back(depth);
    if (type == EMR_RESTOREDC)
      for (int32_t i = value; i < 0 && !saved.empty(); ++i) depth = saved.back(), saved.pop_back();
    if ((type == EMR_SELECTCLIPPATH && value == RGN_AND) || type == EMR_INTERSECTCLIPRECT) ++depth;
    if (type == EMR_FILLPATH || type == EMR_BITBLT) deepest = std::max(deepest, depth);
    at += length;
  }
  return deepest;
}

TEST(ShadingWork, ShrinkingCirclesKeepOneClip) {
  // Black to white from a circle of 400 pixels to its centre on a page of 64: each band is
  // clipped by its own circle, not by every circle before it (255 deep before).
  const RECT frame{0, 0, 1700, 1700};
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  ASSERT_NE(meta, nullptr);
  {
    RenderWIN dev(nullptr, meta, 1, kNone);
    dev.setBoundingBox(RECT{0, 0, 64, 64});
    dev.startPage(static_cast<const Area*>(nullptr));
    dev.fillRadialShading(box(0, 0, 64, 64), pt(32, 32), px(400), pt(32, 32), px(0), QXColor(0, 0, 0),
                          QXColor(255, 255, 255), true, true, 1, 1, kNone);
    dev.endPage(static_cast<const Area*>(nullptr));
  }
  HENHMETAFILE emf = CloseEnhMetaFile(meta);
  ASSERT_NE(emf, nullptr);
  EXPECT_LE(deepestClipAtAFill(emf), 4);
  // The same shading on an image: black at the rim, white at the centre.
  Page p(64, 64);
  p.dev->fillRadialShading(box(0, 0, 64, 64), pt(32, 32), px(400), pt(32, 32), px(0), QXColor(0, 0, 0),
                           QXColor(255, 255, 255), true, true, 1, 1, kNone);
  EXPECT_GE(p.at(32, 32).r, 250);
  EXPECT_LT(p.at(0, 0).r, p.at(32, 32).r);
  DeleteEnhMetaFile(emf);
}

}  // namespace shading_test
