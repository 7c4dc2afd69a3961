// Metafiles played into the PDF device and rasterised by pdftoppm at 96 dpi, against an
// outside converter's rendering of the same file (emf2svg-conv through rsvg-convert).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

#include "drawout/emf_renderer.h"
#include "drawout/render_pdf.h"
#include "drawout/wmf_renderer.h"
#include "drawout_test/pages.h"
#include "drawout_test/recording_device.h"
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
  std::string psnr;
  const double value = fptest::ComparePsnr(d + "/ours_b.png", d + "/ref_b.png", &psnr);
  EXPECT_GE(value, 25.0) << psnr << " in " << d;
  // Curves stay curves: the page content holds Bezier segments.
  const std::string content = fptest::RunCommand("qpdf --qdf --object-streams=disable '" + pdf + "' - | grep -a -o -E ' c( |$)' | wc -l").text;
  EXPECT_GT(std::atoi(content.c_str()), 0);
  if (value >= 25.0) fs::remove_all(dir);
}

// The fixtures of tools/fixtures/drawout_metafile (libEMF's calls, LibreOffice's EMF and WMF
// of one drawing, that WMF cut of its placeable header) played into the PDF device: the page
// at 96 dpi against LibreOffice's rendering (committed beside them) and the outside converter
// of the kind (emf2svg-conv, wmf2svg), PSNR at least 25 dB against one of them; curves stay
// curves; the texts read back.
struct Fixture {
  const char* file;
  bool wmf;
  float width, height;      // the picture in points
  const char* oracle;       // LibreOffice's rendering
  bool curves;              // Bezier segments expected (LibreOffice writes its WMF ellipse as a polygon)
  std::vector<const char*> texts;
};

TEST(MetafilePixels, FixturesMatchOutsideRenderings) {
  for (const char* tool : {"pdftoppm", "pdftotext", "compare", "convert", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/metafile/";
  const Fixture kFixtures[] = {
      {"libemf_drawing.emf", false, 4000 * 72 / 2540.0f, 3000 * 72 / 2540.0f, "libemf_drawing.emf.lo.png", true,
       {"Formpen", "2026", "日本"}},
      {"lo_drawing.emf", false, 6000 * 72 / 2540.0f, 4000 * 72 / 2540.0f, "lo_drawing.emf.lo.png", true,
       {"Formpen 42", "日本語"}},
      {"lo_drawing.wmf", true, 6000 * 72 / 2540.0f, 4000 * 72 / 2540.0f, "lo_drawing.wmf.lo.png", false,
       {"Formpen 42", "日本語"}},
      {"lo_drawing_noheader.wmf", true, 6000 * 72 / 2540.0f, 4000 * 72 / 2540.0f, "lo_drawing.wmf.lo.png", false,
       {"Formpen 42", "日本語"}},
      // Arcs, chords and pies on either side of their chords.
      {"wmf_arcs.wmf", true, 200, 100, "wmf_arcs.wmf.lo.png", true, {}},
  };
  const fs::path dir = fs::path(::testing::TempDir()) / ("metafile_fixtures_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  bool keep = false;
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.file);
    std::ifstream in(data + fx.file, std::ios::binary);
    ASSERT_TRUE(in) << fx.file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string stem = d + "/" + fx.file, pdf = stem + ".pdf";
    QXCommonNS::QXPtr<Formatter> f = new Formatter();
    auto root = std::make_unique<Area>(QXName("root"));
    Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
    using QelEngine::LRect;
    const LRect box(0, 0, fx.width, fx.height);
    page->setRects(box, box, box);
    f->getAreaTree()->setAreaRoot(std::move(root));
    QXCommonNS::QXPtr<QLGraphicImage> g =
        new QLGraphicImage(bytes, fx.file, fx.wmf ? QelGraphic::GRAPHIC_WMF : QelGraphic::GRAPHIC_EMF);
    QXCommonNS::QXPtr<GraphicRenderer> player;
    if (fx.wmf) {
      QelRender_WMF::WmfRenderer* w = new QelRender_WMF::WmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
      player = w;
      w->loaddata();
    } else {
      QelRender_EMF::EmfRenderer* e = new QelRender_EMF::EmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
      player = e;
      e->loaddata();
    }
    // A WMF without its header takes the target size times 72/96: the target is the picture times 96/72.
    const QXSizeT target(fx.width * 96 / 72, fx.height * 96 / 72);
    {
      drawout_test::RecordingDevice rec(f.get());
      player->render(&rec, fx.wmf ? target : QXSizeT(fx.width, fx.height), QelCommon::QLLang());
      const std::string log = rec.text();
      EXPECT_EQ(log.find("nan"), std::string::npos);
      if (!fx.texts.empty()) { EXPECT_NE(log.find("showText"), std::string::npos); }
    }
    {
      RenderPDF device(f.get());
      device.open(pdf.c_str());
      device.startPage(f->getPage(1));
      player->render(&device, fx.wmf ? target : QXSizeT(fx.width, fx.height), QelCommon::QLLang());
      device.endPage(f->getPage(1));
      device.finish();
    }
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + pdf + "' >/dev/null").ok());
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + stem + ".ours'").ok());
    const std::string size =
        fptest::RunCommand("identify -format '%wx%h' '" + stem + ".ours.png'").text;
    // Oracles, each brought to our page's size and blurred by one pixel as ours is.
    std::vector<std::string> refs = {data + fx.oracle};
    const bool oneConverter = fx.wmf ? fptest::HaveCommand("wmf2svg") : fptest::HaveCommand("emf2svg-conv");
    if (oneConverter && fptest::HaveCommand("rsvg-convert") && std::string(fx.file).find("noheader") == std::string::npos) {
      // wmf2svg writes the text's bytes as they are: read as Latin-1, the SVG parses.
      const std::string svg = stem + ".svg";
      const std::string convert =
          fx.wmf ? "wmf2svg -o '" + svg + ".raw' '" + data + fx.file + "' && iconv -f ISO-8859-1 -t UTF-8 '" + svg +
                       ".raw' > '" + svg + "'"
                 : "emf2svg-conv -i '" + data + fx.file + "' -o '" + svg + "'";
      if (fptest::RunCommand(convert + " 2>/dev/null").ok() &&
          fptest::RunCommand("rsvg-convert -b white -w " + size.substr(0, size.find('x')) + " '" + svg + "' -o '" +
                             stem + ".conv.png'").ok())
        refs.push_back(stem + ".conv.png");
    }
    ASSERT_TRUE(fptest::RunCommand("convert '" + stem + ".ours.png' -blur 0x1 '" + stem + ".ours_b.png'").ok());
    double best = 0;
    std::string report;
    for (size_t i = 0; i < refs.size(); ++i) {
      const std::string blurred = stem + ".ref" + std::to_string(i) + ".png";
      ASSERT_TRUE(fptest::RunCommand("convert '" + refs[i] + "' -background white -gravity northwest -extent " +
                                     size + " -blur 0x1 '" + blurred + "'").ok());
      std::string psnr;
      const double value = fptest::ComparePsnr(stem + ".ours_b.png", blurred, &psnr);
      report += refs[i] + ": " + psnr + "\n";
      best = std::max(best, value);
    }
    EXPECT_GE(best, 25.0) << report << " in " << d;
    keep |= best < 25.0;
    const std::string content = fptest::RunCommand("qpdf --qdf --object-streams=disable '" + pdf +
                                                   "' - | grep -a -o -E ' c( |$)' | wc -l").text;
    if (fx.curves) { EXPECT_GT(std::atoi(content.c_str()), 0); }
    const std::string words = fptest::RunCommand("pdftotext -layout '" + pdf + "' -").text;
    for (const char* t : fx.texts) EXPECT_NE(words.find(t), std::string::npos) << t << " in " << words;
  }
  if (!keep) fs::remove_all(dir);
}

// A chord on a 2:1 ellipse (a seed of the player's): the page at 96 dpi against the outside
// converter's, which ends the arc where its radials meet the ellipse. (The converter sizes its
// arcs wrongly under anisotropic mapping: the mapped pies are checked on the player's log.)
TEST(MetafilePixels, ChordMatchesTheOutsideConverter) {
  for (const char* tool : {"emf2svg-conv", "rsvg-convert", "pdftoppm", "compare", "convert"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string seeds = std::string(FORMPEN_SOURCE_DIR) + "/drawout/fuzz/corpus/emf_player/";
  const fs::path dir = fs::path(::testing::TempDir()) / ("metafile_arcs_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  bool keep = false;
  // The file and its picture in pixels at 96 dpi (the frame, 10556 hundredths of a mm).
  const std::pair<const char*, int> kFiles[] = {{"plain-chord200-340-r2.emf", 399}};
  for (const auto& [file, pixels] : kFiles) {
    SCOPED_TRACE(file);
    std::ifstream in(seeds + file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const float points = float(pixels) * 72 / 96;
    QXCommonNS::QXPtr<Formatter> f = drawout_test::onePageDocument(points, points);
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, file, QelGraphic::GRAPHIC_EMF);
    QXCommonNS::QXPtr<QelRender_EMF::EmfRenderer> p =
        new QelRender_EMF::EmfRenderer(g, f.get(), UnicodeString(), QXLength(0.0f), 0, QXName());
    p->loaddata();
    const std::string stem = d + "/" + file, pdf = stem + ".pdf";
    {
      RenderPDF device(f.get());
      device.open(pdf.c_str());
      device.startPage(f->getPage(1));
      p->render(&device, QXSizeT(points, points), QelCommon::QLLang());
      device.endPage(f->getPage(1));
      device.finish();
    }
    const std::string px = std::to_string(pixels);
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile -scale-to-x " + px + " -scale-to-y " + px + " '" +
                                   pdf + "' '" + stem + ".ours'").ok());
    ASSERT_TRUE(fptest::RunCommand("emf2svg-conv -i '" + seeds + file + "' -o '" + stem + ".svg' 2>&1").ok());
    ASSERT_TRUE(fptest::RunCommand("rsvg-convert -b white -w " + px + " -h " + px + " '" + stem + ".svg' -o '" + stem +
                                   ".ref.png'").ok());
    for (const char* n : {"ours", "ref"})
      ASSERT_TRUE(fptest::RunCommand("convert '" + stem + "." + n + ".png' -blur 0x1 '" + stem + "." + n + "_b.png'").ok());
    std::string psnr;
    const double value = fptest::ComparePsnr(stem + ".ours_b.png", stem + ".ref_b.png", &psnr);
    EXPECT_GE(value, 25.0) << psnr << " in " << d;
    keep |= value < 25.0;
  }
  if (!keep) fs::remove_all(dir);
}

// A page of w x h points written by the PDF device with what `draw` does on it.
std::string writePage(const std::string& pdf, float w, float h, const std::function<void(RenderPDF&)>& draw) {
  QXCommonNS::QXPtr<Formatter> f = drawout_test::onePageDocument(w, h);
  RenderPDF device(f.get());
  device.open(pdf.c_str());
  device.startPage(f->getPage(1));
  draw(device);
  device.endPage(f->getPage(1));
  device.finish();
  std::string errors;
  for (const auto& e : f->getErrors()) errors += std::to_string(e.getCode()) + " ";
  return errors;
}

// Metafiles as graphics of a page: each of LibreOffice's drawings placed at (36, 36) and
// stretched to 225 x 112.5 points (300 x 150 pixels) against LibreOffice's rendering stretched
// the same; an EMF drawing past its frame is cut at the graphic's rectangle; an EMF 70000
// points wide is written in numbers the writer can take, and drawn whole.
TEST(MetafilePixels, GraphicsPlacedByTheDevice) {
  for (const char* tool : {"pdftoppm", "compare", "convert", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/metafile/";
  const fs::path dir = fs::path(::testing::TempDir()) / ("metafile_graphics_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();
  bool keep = false;
  for (const char* file : {"lo_drawing.emf", "lo_drawing.wmf"}) {
    SCOPED_TRACE(file);
    std::ifstream in(data + file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string stem = d + "/" + file, pdf = stem + ".pdf";
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(std::move(bytes), file);
    const std::string errors = writePage(pdf, 297, 184.5, [&](RenderPDF& device) {
      device.drawGraphic(g.get(), QXPointT(QXLength(36.0f), QXLength(36.0f)), QXLength(225.0f), QXLength(112.5f),
                         nullptr, false, false, UnicodeString(), QXLength(10.0f), 400, QXName(), QelCommon::QLLang());
    });
    EXPECT_EQ(errors, "");
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + pdf + "' >/dev/null").ok());
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + stem + ".ours'").ok());
    ASSERT_TRUE(fptest::RunCommand("convert -size 396x246 xc:white \\( '" + data + file +
                                   ".lo.png' -resize 300x150! \\) -geometry +48+48 -composite -blur 0x1 '" + stem +
                                   ".ref.png'").ok());
    ASSERT_TRUE(fptest::RunCommand("convert '" + stem + ".ours.png' -blur 0x1 '" + stem + ".ours_b.png'").ok());
    std::string psnr;
    const double value = fptest::ComparePsnr(stem + ".ours_b.png", stem + ".ref.png", &psnr);
    EXPECT_GE(value, 25.0) << psnr << " in " << d;
    keep |= value < 25.0;
  }

  // One inch at 96 dpi; a red rectangle from its middle to twice its size.
  std::vector<uint8_t> past;
  rec(past, EMR_HEADER, {0, 0, 95, 95, 0, 0, 2540, 2540, 0x464D4520, 0x10000, 0, 0, 8, 0, 0, 0, 960, 960, 254, 254});
  rec(past, EMR_CREATEBRUSHINDIRECT, {1, 0, rgb(255, 0, 0), 0});
  rec(past, EMR_SELECTOBJECT, {1});
  rec(past, EMR_RECTANGLE, {48, 48, 192, 192});
  rec(past, EMR_EOF, {0, 0, 20});
  // 70000 points square: red on the left half, blue on the top right quarter.
  std::vector<uint8_t> huge;
  rec(huge, EMR_HEADER,
      {0, 0, 93333, 93333, 0, 0, 2469444, 2469444, 0x464D4520, 0x10000, 0, 0, 8, 0, 0, 0, 960, 960, 254, 254});
  rec(huge, EMR_CREATEBRUSHINDIRECT, {1, 0, rgb(255, 0, 0), 0});
  rec(huge, EMR_SELECTOBJECT, {1});
  rec(huge, EMR_RECTANGLE, {0, 0, 46666, 93333});
  rec(huge, EMR_CREATEBRUSHINDIRECT, {2, 0, rgb(0, 0, 255), 0});
  rec(huge, EMR_SELECTOBJECT, {2});
  rec(huge, EMR_RECTANGLE, {46666, 0, 93333, 46666});
  rec(huge, EMR_EOF, {0, 0, 20});
  struct Probe {
    int x, y;
    const char* colour;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> emf;
    float at, size;
    std::vector<Probe> probes;
  } cases[] = {
      // The graphic covers pixels 48 to 144; its rectangle would reach 240.
      {"past its frame", past, 36, 72, {{120, 120, "srgb(255,0,0)"}, {170, 120, "srgb(255,255,255)"}, {120, 170, "srgb(255,255,255)"}}},
      {"70000 points", huge, 0, 144,
       {{48, 96, "srgb(255,0,0)"}, {144, 48, "srgb(0,0,255)"}, {144, 144, "srgb(255,255,255)"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = d + "/case", pdf = stem + ".pdf";
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(c.emf, "c.emf", QelGraphic::GRAPHIC_EMF);
    writePage(pdf, 144 + 48, 144 + 48, [&](RenderPDF& device) {
      device.drawGraphic(g.get(), QXPointT(QXLength(c.at), QXLength(c.at)), QXLength(c.size), QXLength(c.size),
                         nullptr, false, false, UnicodeString(), QXLength(10.0f), 400, QXName(), QelCommon::QLLang());
    });
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + pdf + "' >/dev/null").ok());
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -aa no -aaVector no -png -singlefile '" + pdf + "' '" + stem + "'").ok());
    for (const Probe& p : c.probes) EXPECT_EQ(drawout_test::pixelColour(stem + ".png", p.x, p.y), p.colour) << p.x << "," << p.y;
    // Every number of the content within the writer's range.
    const std::string qdf = fptest::RunCommand("qpdf --qdf --object-streams=disable '" + pdf + "' -").text;
    const size_t page = qdf.find("%% Contents for page 1"), from = qdf.find("stream\n", page);
    ASSERT_NE(page, std::string::npos);
    const std::string content = qdf.substr(from, qdf.find("endstream", from) - from);
    double largest = 0;
    std::string token;
    for (char ch : content + " ") {
      if (std::strchr("0123456789.-", ch) && ch != '\0') {
        token += ch;
        continue;
      }
      if (!token.empty() && token != "-" && token != ".") largest = std::max(largest, std::fabs(std::atof(token.c_str())));
      token.clear();
    }
    EXPECT_LE(largest, 32767.0) << content;
  }
  if (!keep && !HasFailure()) fs::remove_all(dir);
}

}  // namespace metafile_pixels_test
