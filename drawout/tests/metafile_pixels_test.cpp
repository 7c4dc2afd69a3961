// Metafiles played into the PDF device and rasterised by pdftoppm at 96 dpi, against an
// outside converter's rendering of the same file (emf2svg-conv through rsvg-convert).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "drawout/emf_renderer.h"
#include "drawout/render_pdf.h"
#include "fptest/run_command.h"
#include "gdi/gdi_emf.h"

namespace metafile_pixels_test {

using namespace QelRender;
namespace fs = std::filesystem;

void put32(std::vector<uint8_t>& v, int32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(uint32_t(x) >> (8 * i)));
}
void rec(std::vector<uint8_t>& e, uint32_t type, const std::vector<int32_t>& data) {
  put32(e, int32_t(type)), put32(e, int32_t(8 + 4 * data.size()));
  for (int32_t v : data) put32(e, v);
}
int32_t rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

// One inch square at 96 dpi: coloured shapes, a polygon and a line of a one-unit pen (what the
// outside converter renders as the recording device would).
std::vector<uint8_t> drawing() {
  std::vector<uint8_t> e;
  rec(e, EMR_HEADER, {0, 0, 95, 95, 0, 0, 2540, 2540, 0x464D4520, 0x10000, 0, 0, 8, 0, 0, 0, 960, 960, 254, 254});
  rec(e, EMR_CREATEBRUSHINDIRECT, {1, 0, rgb(200, 30, 30), 0});
  rec(e, EMR_SELECTOBJECT, {1});
  rec(e, EMR_RECTANGLE, {8, 8, 48, 40});
  rec(e, EMR_CREATEBRUSHINDIRECT, {2, 0, rgb(20, 120, 220), 0});
  rec(e, EMR_SELECTOBJECT, {2});
  rec(e, EMR_ELLIPSE, {40, 30, 90, 80});
  rec(e, EMR_CREATEPEN, {3, 0, 1, 0, rgb(0, 150, 0)});
  rec(e, EMR_SELECTOBJECT, {3});
  rec(e, EMR_POLYLINE, {0, 0, 95, 95, 3, 10, 88, 50, 60, 88, 10});
  rec(e, EMR_CREATEBRUSHINDIRECT, {4, 0, rgb(240, 200, 0), 0});
  rec(e, EMR_SELECTOBJECT, {4});
  rec(e, EMR_POLYGON, {0, 0, 95, 95, 4, 60, 5, 90, 5, 90, 25, 60, 25});
  rec(e, EMR_EOF, {0, 0, 20});
  return e;
}

TEST(MetafilePixels, EmfInThePdfDeviceMatchesAnOutsideRendering) {
  for (const char* tool : {"emf2svg-conv", "rsvg-convert", "pdftoppm", "compare", "convert", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = fs::path(::testing::TempDir()) / ("metafile_pixels_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string emf = (dir / "d.emf").string(), pdf = (dir / "d.pdf").string();
  const std::vector<uint8_t> bytes = drawing();
  std::ofstream(emf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
  using QelEngine::LRect;
  page->setRects(LRect(0, 0, 72, 72), LRect(0, 0, 72, 72), LRect(0, 0, 72, 72));
  f->getAreaTree()->setAreaRoot(std::move(root));
  {
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "d.emf", QelGraphic::GRAPHIC_EMF);
    QXCommonNS::QXPtr<QelRender_EMF::EmfRenderer> p =
        new QelRender_EMF::EmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
    p->loaddata();
    RenderPDF device(f.get());
    device.open(pdf.c_str());
    device.startPage(f->getPage(1));
    p->render(&device, QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
    device.endPage(f->getPage(1));
    device.finish();
  }
  const std::string d = dir.string();
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + d + "/ours'").ok());
  ASSERT_TRUE(fptest::RunCommand("emf2svg-conv -i '" + emf + "' -o '" + d + "/ref.svg' 2>&1").ok());
  // The converter sizes its picture by the inclusive bounds (95 pixels): drawn unscaled, then padded.
  ASSERT_TRUE(fptest::RunCommand("rsvg-convert -b white '" + d + "/ref.svg' -o '" + d + "/ref95.png'").ok());
  ASSERT_TRUE(fptest::RunCommand("convert '" + d + "/ref95.png' -background white -extent 96x96 '" + d + "/ref.png'").ok());
  // A one-pixel blur on both evens out how each rasteriser anti-aliases one-pixel edges.
  for (const char* n : {"ours", "ref"})
    ASSERT_TRUE(fptest::RunCommand("convert '" + d + "/" + n + ".png' -blur 0x1 '" + d + "/" + n + "_b.png'").ok());
  const std::string psnr =
      fptest::RunCommand("compare -metric PSNR '" + d + "/ours_b.png' '" + d + "/ref_b.png' null: 2>&1").text;
  const double value = psnr.find("inf") != std::string::npos ? 100 : std::atof(psnr.c_str());
  EXPECT_GE(value, 25.0) << psnr << " in " << d;
  // Curves stay curves: the page content holds Bezier segments.
  const std::string content = fptest::RunCommand("qpdf --qdf --object-streams=disable '" + pdf + "' - | grep -a -o -E ' c( |$)' | wc -l").text;
  EXPECT_GT(std::atoi(content.c_str()), 0);
  if (value >= 25.0) fs::remove_all(dir);
}

}  // namespace metafile_pixels_test
