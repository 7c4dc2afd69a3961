// Graphics the PDF device converts before writing: EPS distilled by Ghostscript (or drawn by its
// preview when that fails), SVG drawn by librsvg, and CGM read by the office suite's import.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "drawout_test/pages.h"
#include "fptest/run_command.h"
#include "layengine/pdf_settings.h"
#include "layengine/ql_settings.h"

namespace pdf_device_convert_test {

using namespace QelRender;
using QXCommonNS::QXPtr;
namespace fs = std::filesystem;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/graphics/";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Page {
  QXPtr<Formatter> formatter;
  std::string path;
  Page(const fs::path& dir, const std::string& name, float w, float h)
      : formatter(drawout_test::onePageDocument(w, h)), path((dir / name).string()) {}
  // The graphic drawn `times` times at (x, y), w x h points.
  void draw(QLGraphicImage* g, float x, float y, float w, float h, int times = 1) {
    RenderPDF device(formatter.get());
    device.open(path.c_str());
    device.startPage(formatter->getPage(1));
    for (int i = 0; i < times; ++i)
      device.drawGraphic(g, QXPointT(QXLength(x), QXLength(y)), QXLength(w), QXLength(h), nullptr, false, false,
                         UnicodeString(), QXLength(10.0f), 400, QXName(), QelCommon::QLLang());
    device.endPage(formatter->getPage(1));
    device.finish();
  }
  int count(int code) const {
    int n = 0;
    for (const auto& e : formatter->getErrors()) n += e.getCode() == code;
    return n;
  }
  std::string messages() const {
    std::string out;
    for (const auto& e : formatter->getErrors()) {
      std::string m;
      e.getRawMessage().toUTF8String(m);
      out += std::to_string(e.getCode()) + " " + m + "\n";
    }
    return out;
  }
};

fs::path tempDir() {
  const fs::path dir = fs::path(::testing::TempDir()) / ("pdf_device_convert_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

// The EPS distilled by Ghostscript and imported: its text reads back as from ps2pdf's PDF of
// it, and a graphic drawn twice is distilled once (one form, one font).
TEST(PdfDeviceConvert, EpsThroughGhostscriptReadsLikePs2pdf) {
  for (const char* tool : {"gs", "ps2pdf", "pdftotext", "pdffonts", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  Page page(dir, "eps.pdf", 300, 200);
  QXPtr<QLGraphicImage> eps = new QLGraphicImage(readFile(kData + "text.eps"), "text.eps");
  ASSERT_EQ(eps->getType(), QelGraphic::GRAPHIC_EPS);
  page.draw(eps.get(), 50, 50, 200, 100, 2);
  EXPECT_EQ(page.messages(), "");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
  const std::string ref = (dir / "ref.pdf").string();
  ASSERT_TRUE(fptest::RunCommand("ps2pdf -dEPSCrop '" + kData + "text.eps' '" + ref + "'").ok());
  const std::string ours = fptest::RunCommand("pdftotext '" + page.path + "' -").text;
  EXPECT_EQ(ours, fptest::RunCommand("pdftotext '" + ref + "' -").text);
  EXPECT_NE(ours.find("Formpen EPS 2026"), std::string::npos) << ours;
  const std::string fonts = fptest::RunCommand("pdffonts '" + page.path + "' | tail -n +3 | wc -l").text;
  EXPECT_EQ(std::atoi(fonts.c_str()), 1) << fptest::RunCommand("pdffonts '" + page.path + "'").text;
  if (!HasFailure()) fs::remove_all(dir);
}

// An EPS whose PostScript fails: its TIFF preview is drawn, and Ghostscript's failure is said.
// Without a preview, or without Ghostscript, the broken image and 16900 follow the failure.
TEST(PdfDeviceConvert, FailedEpsDrawsItsPreviewOrTheBrokenImage) {
  for (const char* tool : {"gs", "pdftoppm", "convert", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  const std::vector<uint8_t> withPreview = readFile(kData + "broken_preview.eps");
  // The PostScript section alone: the same failure with no preview.
  const size_t psAt = withPreview[4] | withPreview[5] << 8, psLength = withPreview[8] | withPreview[9] << 8;
  const std::vector<uint8_t> bare(withPreview.begin() + psAt, withPreview.begin() + psAt + psLength);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* ghostscript;
    const char* inside;  // the colour in the graphic's middle
    int broken;          // 16900 reported
    const char* said;    // in the conversion's message
  } cases[] = {
      {"failing with a preview", withPreview, "gs", "srgb(255,0,0)", 0, "Ghostscript cannot convert"},
      {"failing without one", bare, "gs", "srgb(128,128,128)", 1, "Ghostscript cannot convert"},
      {"no Ghostscript", withPreview, "/nonexistent/gs", "srgb(255,0,0)", 0, "Cannot start Ghostscript"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(dir, "failed.pdf", 120, 80);
    page.formatter->getSettings()->getGraphicLoader()->setGhostscript(UnicodeString::fromUTF8(c.ghostscript));
    QXPtr<QLGraphicImage> eps = new QLGraphicImage(c.bytes, "failed.eps");
    page.draw(eps.get(), 20, 20, 80, 40);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
    EXPECT_EQ(page.count(RENDER_IMAGE_EMBED), c.broken) << page.messages();
    EXPECT_NE(page.messages().find(c.said), std::string::npos) << page.messages();
    const std::string png = (dir / "failed").string();
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 72 -png -singlefile '" + page.path + "' '" + png + "'").ok());
    EXPECT_EQ(drawout_test::pixelColour(png + ".png", 60, 40), c.inside);
    EXPECT_EQ(drawout_test::pixelColour(png + ".png", 10, 10), "srgb(255,255,255)");
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// An SVG drawn by librsvg into PDF and imported, against librsvg's own rendering of it.
TEST(PdfDeviceConvert, SvgMatchesRsvgConvert) {
  for (const char* tool : {"rsvg-convert", "pdftoppm", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  Page page(dir, "svg.pdf", 120, 90);
  QXPtr<QLGraphicImage> svg = new QLGraphicImage(readFile(kData + "drawing.svg"), "drawing.svg");
  ASSERT_EQ(svg->getType(), QelGraphic::GRAPHIC_SVG);
  page.draw(svg.get(), 0, 0, 120, 90);
  EXPECT_EQ(page.messages(), "");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
  const std::string stem = (dir / "svg").string();
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile '" + page.path + "' '" + stem + ".ours'").ok());
  ASSERT_TRUE(fptest::RunCommand("rsvg-convert -b white '" + kData + "drawing.svg' -o '" + stem + ".ref.png'").ok());
  std::string psnr;
  const double value = fptest::ComparePsnr(stem + ".ours.png", stem + ".ref.png", &psnr);
  EXPECT_GE(value, 30.0) << psnr << " in " << dir;
  if (!HasFailure()) fs::remove_all(dir);
}

// A binary CGM, by the office suite's import, either replayed from its EMF by the EMF player
// or converted into a PDF graphic, against the office suite's own rendering of it.
TEST(PdfDeviceConvert, CgmMatchesTheOfficeSuitesRendering) {
  for (const char* tool : {"soffice", "pdftoppm", "convert", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  const std::string cgmFile = std::string(FORMPEN_SOURCE_DIR) + "/kits/layengine/tests/data/vector/picture.cgm";
  const std::string ref = (dir / "ref").string();
  ASSERT_TRUE(fptest::RunCommand("soffice -env:UserInstallation=file://" + ref + "-profile --headless --convert-to png "
                                 "--outdir '" + ref + "' '" + cgmFile + "' >/dev/null 2>&1 && convert '" + ref +
                                 "/picture.png' -background white -flatten -resize 320x180! '" + ref + ".png'")
                  .ok());
  for (const bool emf : {true, false}) {
    SCOPED_TRACE(emf ? "through EMF" : "as PDF");
    Page page(dir, "cgm.pdf", 240, 135);
    page.formatter->getSettings()->setCGM2EMFRenderer(emf);
    QXPtr<QLGraphicImage> cgm = new QLGraphicImage(readFile(cgmFile), "picture.cgm");
    ASSERT_EQ(cgm->getType(), QelGraphic::GRAPHIC_CGM);
    page.draw(cgm.get(), 0, 0, 240, 135, 2);
    EXPECT_EQ(page.messages(), "");
    // The EMF, and its player, are kept on the graphic.
    EXPECT_EQ(cgm->getRenderObject(362498160u) != nullptr, emf);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
    const std::string ours = (dir / "ours").string();
    ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 96 -png -singlefile '" + page.path + "' '" + ours + "'").ok());
    std::string psnr;
    EXPECT_GE(fptest::ComparePsnr(ours + ".png", ref + ".png", &psnr), 30.0) << psnr << " in " << dir;
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// A CGM the office suite cannot read, or no office program: the broken image with 16900,
// after the conversion's reason, on either road.
TEST(PdfDeviceConvert, UnreadableCgmIsTheBrokenImage) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir();
  const std::string text = "BEGMF 'drawing'; MFVERSION 1; BEGPIC 'p'; BEGPICBODY; ENDPIC; ENDMF;";
  const std::vector<uint8_t> cgmText(text.begin(), text.end());
  const std::vector<uint8_t> binary =
      readFile(std::string(FORMPEN_SOURCE_DIR) + "/kits/layengine/tests/data/vector/picture.cgm");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* office;
    bool emf;
    const char* said;
  } cases[] = {
      {"no office program, through EMF", binary, "/nonexistent/soffice", true, "Cannot start the office program"},
      {"no office program, as PDF", binary, "/nonexistent/soffice", false, "Cannot start the office program"},
      {"clear text the import cannot read", cgmText, "soffice", false, "cannot convert the CGM graphic: drawing.cgm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.office) == "soffice" && !fptest::HaveCommand("soffice")) continue;
    Page page(dir, "cgm.pdf", 100, 100);
    page.formatter->getSettings()->setCGM2EMFRenderer(c.emf);
    page.formatter->getSettings()->getGraphicLoader()->setOfficeProgram(UnicodeString::fromUTF8(c.office));
    QXPtr<QLGraphicImage> cgm = new QLGraphicImage(c.bytes, "drawing.cgm");
    ASSERT_EQ(cgm->getType(), QelGraphic::GRAPHIC_CGM);
    page.draw(cgm.get(), 10, 10, 50, 50);
    ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
    EXPECT_EQ(page.count(RENDER_IMAGE_EMBED), 1) << page.messages();
    EXPECT_NE(page.messages().find(c.said), std::string::npos) << page.messages();
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// A raster the writer refuses at the check (an alpha channel in PDF 1.3) is still placed, as
// the writer reprocesses it, with the graphic service's re-encoding to fall back on.
TEST(PdfDeviceConvert, RasterRefusedAtTheCheckIsPlaced) {
  for (const char* tool : {"pdftoppm", "pdfimages", "convert", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir();
  Page page(dir, "alpha13.pdf", 100, 100);
  page.formatter->getSettings()->getPDFSettings()->setPDFVersion(QelEngine::PDFSettings::PDF13);
  QXPtr<QLGraphicImage> png = new QLGraphicImage(readFile(kData + "red_half_alpha.png"), "red_half_alpha.png");
  page.draw(png.get(), 20, 20, 60, 60, 2);
  EXPECT_EQ(page.messages(), "");
  ASSERT_TRUE(fptest::RunCommand("qpdf --check '" + page.path + "' >/dev/null").ok());
  EXPECT_EQ(std::atoi(fptest::RunCommand("pdfimages -list '" + page.path + "' | tail -n +3 | wc -l").text.c_str()), 2);
  const std::string stem = (dir / "alpha13").string();
  ASSERT_TRUE(fptest::RunCommand("pdftoppm -r 72 -png -singlefile '" + page.path + "' '" + stem + "'").ok());
  EXPECT_EQ(drawout_test::pixelColour(stem + ".png", 50, 50), "srgb(255,0,0)");
  if (!HasFailure()) fs::remove_all(dir);
}

// A device whose fills fail the way the writer's errors do, with the label that names the
// graphic, or with another exception.
struct FailingDevice : RenderPDF {
  using RenderPDF::RenderPDF;
  int kind = 0;  // 1 a QXError with the label, 2 one without, 3 a std::runtime_error
  void fillPath() override {
    if (kind == 1) throw QXCommonNS::QXError(16410, u"Cannot write the path.\nGraphic name is: inner.wmf\nmore");
    if (kind == 2) throw QXCommonNS::QXError(16410, u"Cannot write the path.");
    if (kind == 3) throw std::runtime_error("out of order");
    RenderPDF::fillPath();
  }
};

// An error thrown while a player draws names the graphic being drawn in place of what follows
// "Graphic name is:"; other errors pass unchanged.
TEST(PdfDeviceConvert, PlayerErrorsNameTheGraphic) {
  const std::vector<uint8_t> emf = readFile(std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/metafile/lo_drawing.emf");
  const fs::path dir = tempDir();
  struct Case {
    int kind;
    const char* message;  // of the QXError caught; null for the runtime error
  } cases[] = {
      {1, "Cannot write the path.\nGraphic name is: outer.emf\nmore"},
      {2, "Cannot write the path."},
      {3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Page page(dir, "errors.pdf", 200, 200);
    QXPtr<QLGraphicImage> g = new QLGraphicImage(emf, "outer.emf");
    FailingDevice device(page.formatter.get());
    device.open(page.path.c_str());
    device.startPage(page.formatter->getPage(1));
    device.kind = c.kind;
    auto draw = [&] {
      device.drawGraphic(g.get(), QXPointT(QXLength(10.0f), QXLength(10.0f)), QXLength(100.0f), QXLength(50.0f),
                         nullptr, false, false, UnicodeString(), QXLength(10.0f), 400, QXName(), QelCommon::QLLang());
    };
    if (c.message) {
      try {
        draw();
        ADD_FAILURE() << "no error";
      } catch (const QXCommonNS::QXError& e) {
        std::string m;
        e.getRawMessage().toUTF8String(m);
        EXPECT_EQ(m, c.message);
        EXPECT_EQ(e.getCode(), 16410);
      }
    } else {
      EXPECT_THROW(draw(), std::runtime_error);
    }
    device.abort();
  }
  fs::remove_all(dir);
}

}  // namespace pdf_device_convert_test
