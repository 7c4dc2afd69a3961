#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawout/emf_renderer.h"
#include "drawout/wmf_renderer.h"
#include "fptest/run_command.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "layengine/formatter.h"
#include "screenview/render_win.h"
#include "white_page.h"

namespace graphics_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/metafile/";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using Page = screenview_test::WhitePage;

QXLength px(double v) { return QXLength(static_cast<float>(v * 72.0 / 96.0)); }

void draw(Page& p, QLGraphicImage* g, double x, double y, double w, double h, const QXRectT* clip = nullptr,
          bool rx = false, bool ry = false) {
  p.dev->drawGraphic(g, QXPointT(px(x), px(y)), px(w), px(h), clip, rx, ry, UnicodeString(), QXLength(0.0f), 0,
                     QXName(), QelCommon::QLLang());
}

TEST(GraphicsOnGdi, MetafilesAgreeWithAnOutsideRendering) {
  // LibreOffice's EMF and WMF of one drawing (60 x 40 mm) at 96 dpi against LibreOffice's own
  // renderings of them, both blurred by a pixel.
  struct Fixture {
    const char* file;
    int type;
    const char* oracle;
  };
  const fs::path dir = fs::path(::testing::TempDir()) / ("screenview_graphics_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Fixture& fx : {Fixture{"lo_drawing.emf", QelGraphic::GRAPHIC_EMF, "lo_drawing.emf.lo.png"},
                            Fixture{"lo_drawing.wmf", QelGraphic::GRAPHIC_WMF, "lo_drawing.wmf.lo.png"}}) {
    SCOPED_TRACE(fx.file);
    const double w = 6000 / 2540.0 * 96, h = 4000 / 2540.0 * 96;
    Page p(static_cast<int>(w) + 40, static_cast<int>(h) + 40);
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(readFile(kData + fx.file), u"lo_drawing", fx.type);
    draw(p, g.get(), 20, 20, w, h);
    int inside = 0, outside = 0;
    p.count(19, 19, static_cast<int>(20 + w) + 2, static_cast<int>(20 + h) + 2, inside, outside);
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);  // nothing beyond the graphic's rectangle
    // The player is kept on the graphic for the next drawing.
    const unsigned id = fx.type == QelGraphic::GRAPHIC_EMF ? QelRender_EMF::EmfRenderer::getStaticTypeID()
                                                           : QelRender_WMF::WmfRenderer::getStaticTypeID();
    EXPECT_NE(g->getRenderObject(id), nullptr);
    EXPECT_TRUE(p.formatter->getErrors().empty());

    const std::string stem = (dir / fx.file).string(), ours = stem + ".ours.png", cut = stem + ".cut.png";
    cairo_surface_write_to_png(p.surface, ours.c_str());
    const std::string size = std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h));
    ASSERT_TRUE(fptest::RunCommand("convert '" + ours + "' -crop " + size + "+20+20 +repage -blur 0x1 '" + cut + "'").ok());
    const std::string ref = stem + ".ref.png";
    ASSERT_TRUE(fptest::RunCommand("convert '" + kData + fx.oracle + "' -background white -gravity northwest -extent " +
                                   size + " -blur 0x1 '" + ref + "'").ok());
    const std::string psnr = fptest::RunCommand("compare -metric PSNR '" + cut + "' '" + ref + "' null: 2>&1").text;
    EXPECT_GE(std::atof(psnr.c_str()), 25.0) << psnr << " in " << dir;
  }
  if (!getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
}

TEST(GraphicsOnGdi, PdfPagesAgreeWithOutsideRenderers) {
  // The page player's fixtures (200 x 200 pt) at 96 dpi against mutool without anti-aliasing.
  const fs::path dir = fs::path(::testing::TempDir()) / ("screenview_pdfpages_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string pages = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  for (const char* file : {"blends.pdf", "shadings.pdf", "paths.pdf", "forms.pdf"}) {
    SCOPED_TRACE(file);
    Page p(267, 267);
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(readFile(pages + file), u"page.pdf", QelGraphic::GRAPHIC_PDF);
    draw(p, g.get(), 0, 0, 200 * 96 / 72.0, 200 * 96 / 72.0);
    const std::string stem = (dir / file).string(), ours = stem + ".ours.png";
    cairo_surface_write_to_png(p.surface, ours.c_str());
    ASSERT_TRUE(fptest::RunCommand("mutool draw -q -r 96 -A 0/8 -o '" + stem + ".mu.png' '" + pages + file + "' 2>/dev/null").ok());
    ASSERT_TRUE(fptest::RunCommand("convert '" + stem + ".mu.png' -background white -gravity northwest -extent 267x267 '" + stem + ".ref.png'").ok());
    const std::string psnr = fptest::RunCommand("compare -metric PSNR '" + ours + "' '" + stem + ".ref.png' null: 2>&1").text;
    // Measured 18.2 (blends), 21.4 (shadings), 19.6 (paths), 19.7 (forms): edges land a pixel
    // apart (strokes through pixel centres), and a page without a group space blends its
    // separable modes in CMYK here, in RGB in mutool; a lost shape or group costs more.
    EXPECT_GE(std::atof(psnr.c_str()), 17.0) << psnr << " in " << dir;
  }
  if (!getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
}

TEST(GraphicsOnGdi, SizesTilesAndRefusals) {
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter = new QelEngine::Formatter();
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(readFile(kData + "libemf_drawing.emf"), u"d.emf",
                                                           QelGraphic::GRAPHIC_EMF);
  {
    // Fill opacity 0 and a null graphic touch nothing; a frame of no width draws nothing.
    Page p(200, 200, formatter.get());
    p.dev->setOpacity(0, 1);
    draw(p, g.get(), 10, 10, 150, 100);
    p.dev->setOpacity(1, 1);
    draw(p, nullptr, 10, 10, 150, 100);
    draw(p, g.get(), 10, 10, 0, 100);
    int inside = 0, outside = 0;
    p.count(0, 0, 200, 200, inside, outside);
    EXPECT_EQ(inside, 0);
  }
  // Tiles left of the position are phase-locked to it; without repetition only the origin.
  EXPECT_EQ(RenderWIN::tilePositions(100, 30, 20, 200, true), (std::vector<long>{100, 70, 40, 10, 130, 160, 190}));
  EXPECT_EQ(RenderWIN::tilePositions(100, 30, 20, 200, false), (std::vector<long>{100}));
  EXPECT_EQ(RenderWIN::tilePositions(100, 30, 100, 150, true), (std::vector<long>{100, 130}));
  {
    // Repeated across a clip rectangle: copies left and right of the position, none outside the clip.
    Page p(400, 120, formatter.get());
    const QXRectT clip(px(10), px(10), px(390), px(110));
    draw(p, g.get(), 150, 10, 60, 45, &clip, true, false);
    // (The clip grows by half a pixel for repeated graphics.)
    int inside = 0, outside = 0;
    p.count(9, 9, 392, 112, inside, outside);
    EXPECT_EQ(outside, 0);
    int left = 0, right = 0, dummy = 0;
    p.count(10, 10, 150, 111, left, dummy);
    p.count(211, 10, 391, 111, right, dummy);
    EXPECT_GT(left, 100);
    EXPECT_GT(right, 100);
    int below = 0;
    p.count(10, 56, 391, 111, below, dummy);
    EXPECT_EQ(below, 0);  // not repeated downwards
  }
}

// A graphic whose bytes cannot be read.
class Broken : public QLGraphicImage {
public:
  Broken() : QLGraphicImage(std::vector<uint8_t>(64, 0), u"broken.emf", QelGraphic::GRAPHIC_EMF) {}
  std::istream* getLocalStream() override { throw std::runtime_error("unreadable"); }
};

TEST(GraphicsOnGdi, FailureIsReportedAsAWarning) {
  Page p(100, 100);
  QXCommonNS::QXPtr<QLGraphicImage> g = new Broken();
  draw(p, g.get(), 10, 10, 50, 50);
  ASSERT_EQ(p.formatter->getErrors().size(), 1u);
  EXPECT_EQ(p.formatter->getErrors()[0].getCode(), 16900);
  // The device goes on drawing afterwards.
  p.dev->drawFillRect(QXRectT(px(0), px(0), px(100), px(100)), QXColor(0, 0, 0));
  EXPECT_EQ(p.at(50, 50), 0u);
  // A metafile cut short draws what it holds and nothing beyond its rectangle.
  std::vector<uint8_t> bytes = readFile(kData + "lo_drawing.emf");
  bytes.resize(bytes.size() / 3);
  Page q(300, 200);
  QXCommonNS::QXPtr<QLGraphicImage> cut = new QLGraphicImage(bytes, u"cut.emf", QelGraphic::GRAPHIC_EMF);
  draw(q, cut.get(), 20, 20, 200, 130);
  int inside = 0, outside = 0;
  q.count(19, 19, 222, 152, inside, outside);
  EXPECT_EQ(outside, 0);
}

}  // namespace graphics_test
