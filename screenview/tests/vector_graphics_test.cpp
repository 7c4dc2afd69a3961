// Vector graphics (EPS with and without preview, SVG, CGM, WMF) on a page painted onto the PNG
// device and onto a printer that is not PostScript (a job written to PDF), at 96 dpi, each
// against its format's own renderer scaled into the same box; and a converter that is missing
// or too slow leaves its box empty with a warning while the rest of the page is drawn.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "layengine/ql_settings.h"
#include "screenview/rasterizer.h"
#include "screenview/render_prn.h"
#include "win32/winspool.h"

namespace vector_graphics_test {

namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/kits/layengine/tests/data/vector/";

// Each graphic's box in pixels at 96 dpi (points are three quarters of them), and how its
// reference is made: OFFICE for the office suite's PNG export (a metafile centred on A4).
struct Graphic {
  const char* file;
  int x, y, width, height;
  const char* reference;
};
const Graphic kGraphics[] = {
    {"plain.eps", 40, 40, 213, 120,
     "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -r192 "
     "-sOutputFile=REF IN"},
    {"preview.eps", 40, 200, 213, 120,
     "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -r192 "
     "-sOutputFile=REF IN"},
    {"drawing.svg", 400, 40, 160, 120, "rsvg-convert -b white -o REF IN"},
    {"picture.cgm", 400, 200, 320, 180, "OFFICE"},
    {"drawing.wmf", 40, 400, 213, 160, "OFFICE"},
};

std::string pageXml() {
  std::ostringstream s;
  s << "<document><page-viewport id=\"p\" rect=\"0 0 595.2756 841.8898\">";
  int n = 0;
  for (const Graphic& g : kGraphics)
    s << "<graphic id=\"g" << n++ << "\" rect=\"" << g.x * 0.75 << " " << g.y * 0.75 << " " << (g.x + g.width) * 0.75
      << " " << (g.y + g.height) * 0.75 << "\" image=\"" << g.file << "\"/>";
  // Something else on the page, drawn whatever becomes of the graphics.
  s << "<block id=\"b\" rect=\"450 600 540 690\"><background color=\"blue\"/></block>";
  s << "</page-viewport></document>";
  return s.str();
}

struct VectorGraphicsTest : ::testing::Test {
  fs::path dir;
  std::string savedTmp;
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("vector_graphics_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    // The converters' temporary files go here, where leftovers would show.
    if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    fpwin32::SetPrinterSource(&printers);
  }
  void TearDown() override {
    fpwin32::SetPrinterSource(nullptr);
    if (savedTmp.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", savedTmp.c_str(), 1);
    if (!HasFailure() && !std::getenv("KEEP_VECTOR_TEST")) fs::remove_all(dir);
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }

  struct Printers : fpwin32::PrinterSource {
    std::vector<fpwin32::PrinterDestination> destinations() const override {
      fpwin32::PrinterDestination a;
      a.name = u"Office";
      a.isDefault = true;
      a.papers = {DMPAPER_A4};
      return {a};
    }
  } printers;

  QXCommonNS::QXPtr<QelEngine::Formatter> load(void (*setup)(QelEngine::QLSettings*)) {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureText(pageXml(), kData);
    if (setup) setup(f->getSettings());
    return f;
  }
  // The page on the PNG device at 96 dpi into png.
  QXCommonNS::QXPtr<QelEngine::Formatter> paintPng(const std::string& png, void (*setup)(QelEngine::QLSettings*)) {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = load(setup);
    QelGdiCtl::RenderPNG device(f.get());
    device.setRenderDPI(96);
    device.setOutputFile(icu::UnicodeString::fromUTF8(png), icu::UnicodeString(), false);
    QelRender::renderPage(&device, f->getPage(1));
    device.finish();
    return f;
  }
  // The page printed at 96 dpi into a PDF job, read back by mutool at 96 dpi into png.
  QXCommonNS::QXPtr<QelEngine::Formatter> paintPrinter(const std::string& png,
                                                       void (*setup)(QelEngine::QLSettings*)) {
    QXCommonNS::QXPtr<QelEngine::Formatter> f = load(setup);
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmPrintQuality = 96;
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, &dm);
    EXPECT_NE(dc, nullptr);
    if (!dc) return f;
    const std::string pdf = png + ".pdf";
    const icu::UnicodeString out = icu::UnicodeString::fromUTF8(pdf);
    {
      QelGdiCtl::RenderPRN device(f.get(), dc, &dm);
      DOCINFOW info{sizeof(DOCINFOW), u"Vector", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
      device.startDocument(&info);
      QelRender::renderPage(&device, f->getPage(1));
      device.endDocument();
    }
    DeleteDC(dc);
    EXPECT_TRUE(RunCommand("mutool draw -q -r 96 -o " + ShellQuote(png) + " " + ShellQuote(pdf) + " 2>/dev/null").ok());
    return f;
  }
  // The references, each in its box's size.
  void makeReferences() {
    for (const Graphic& g : kGraphics) {
      std::string reference = file(std::string(g.file) + ".ref.png"), command = g.reference;
      std::string fit = " -resize " + std::to_string(g.width) + "x" + std::to_string(g.height) + "!";
      if (command == "OFFICE") {
        command = "soffice -env:UserInstallation=file://" + file("profile") + " --headless --convert-to png --outdir " +
                  ShellQuote(file("office")) + " " + ShellQuote(kData + g.file) + " >/dev/null 2>&1";
        reference = file("office/" + fs::path(g.file).stem().string() + ".png");
        if (std::string(g.file).find(".wmf") != std::string::npos)
          fit = " -crop " + std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                std::to_string((794 - g.width) / 2) + "+" + std::to_string((1123 - g.height) / 2) + " +repage";
      } else {
        command.replace(command.find("REF"), 3, ShellQuote(reference));
        command.replace(command.find("IN"), 2, ShellQuote(kData + g.file));
      }
      ASSERT_TRUE(RunCommand(command).ok()) << command;
      ASSERT_TRUE(RunCommand("convert " + ShellQuote(reference) + " -background white -flatten" + fit + " " +
                             ShellQuote(file(std::string(g.file) + ".box.png")))
                      .ok());
    }
  }
  // The PSNR of a graphic's box of a page against its reference scaled into it. A device snaps
  // a box to whole pixels and grows it by half of one, so the box is taken where it lands:
  // the best of it grown by up to a pixel and moved by up to one.
  double psnr(const std::string& page, const Graphic& g, std::string* words) {
    double best = 0;
    for (int grow = 0; grow < 4; ++grow) {
      const int w = g.width + (grow & 1), h = g.height + (grow >> 1);
      const std::string ref = file("ref.png"), cut = file("cut.png");
      RunCommand("convert " + ShellQuote(file(std::string(g.file) + ".box.png")) + " -resize " + std::to_string(w) +
                 "x" + std::to_string(h) + "! " + ShellQuote(ref));
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          RunCommand("convert " + ShellQuote(page) + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                     std::to_string(g.x + dx) + "+" + std::to_string(g.y + dy) +
                     " +repage -background white -flatten " + ShellQuote(cut));
          std::string said;
          const double v = fptest::ComparePsnr(cut, ref, &said);
          if (v > best) best = v, *words = said;
        }
    }
    return best;
  }
  std::string pixel(const std::string& png, int x, int y) {
    return RunCommand("convert " + ShellQuote(png) + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                      " -format '%[pixel:p]' info:")
        .text;
  }
  bool noLeftovers() const { return fs::is_empty(dir / "tmp"); }
};

TEST_F(VectorGraphicsTest, EachKindMatchesItsOwnRendererOnScreenAndPrinter) {
  for (const char* tool : {"gs", "rsvg-convert", "soffice", "mutool", "convert", "compare"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  makeReferences();
  fs::remove_all(file("profile"));
  const std::string screen = file("screen.png"), printed = file("printed.png");
  const auto onScreen = paintPng(screen, nullptr);
  const auto onPaper = paintPrinter(printed, nullptr);
  EXPECT_TRUE(onScreen->getErrors().empty());
  EXPECT_TRUE(onPaper->getErrors().empty());
  for (const auto& [page, name] : {std::pair{screen, "PNG device"}, {printed, "printer"}}) {
    for (const Graphic& g : kGraphics) {
      SCOPED_TRACE(std::string(name) + ": " + g.file);
      std::string words;
      const double value = psnr(page, g, &words);
      std::cout << name << " " << g.file << ": " << value << " dB\n";
      EXPECT_GE(value, 30.0) << words << " in " << dir;
    }
  }
  EXPECT_TRUE(noLeftovers());
}

// Ghostscript and the office program missing, or too slow: each box is empty with a warning
// naming the graphic, the EPS with a preview shows its preview, the rest of the page is drawn.
TEST_F(VectorGraphicsTest, MissingOrSlowConvertersLeaveEmptyBoxes) {
  if (!fptest::HaveCommand("convert")) GTEST_SKIP() << "convert missing";
  const std::string sleeper = file("sleep-forever");
  RunCommand("printf '#!/bin/sh\\nexec sleep 600\\n' > " + ShellQuote(sleeper) + " && chmod 700 " + ShellQuote(sleeper));
  ::setenv("VECTOR_TEST_SLEEPER", sleeper.c_str(), 1);
  struct Case {
    const char* name;
    void (*setup)(QelEngine::QLSettings*);
  } cases[] = {
      {"missing",
       [](QelEngine::QLSettings* s) {
         s->getGraphicLoader()->setGhostscript(u"/nonexistent/gs");
         s->getGraphicLoader()->setOfficeProgram(u"/nonexistent/soffice");
       }},
      {"too slow",
       [](QelEngine::QLSettings* s) {
         const icu::UnicodeString slow = icu::UnicodeString::fromUTF8(std::getenv("VECTOR_TEST_SLEEPER"));
         s->getGraphicLoader()->setGhostscript(slow);
         s->getGraphicLoader()->setOfficeProgram(slow);
         s->getGraphicLoader()->setConversionSeconds(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string screen = file(std::string(c.name) + ".png");
    const auto start = std::chrono::steady_clock::now();
    const auto f = paintPng(screen, c.setup);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // One warning for each of the plain EPS and the CGM; the EPS with a preview shows it.
    std::string messages;
    for (const auto& e : f->getErrors()) {
      std::string m;
      e.getMessage().toUTF8String(m);
      messages += m + "\n";
    }
    EXPECT_EQ(f->getErrors().size(), 2u) << messages;
    EXPECT_NE(messages.find("plain.eps"), std::string::npos) << messages;
    EXPECT_NE(messages.find("picture.cgm"), std::string::npos) << messages;
    EXPECT_EQ(pixel(screen, 40 + 106, 40 + 60), "srgb(255,255,255)");    // plain.eps: empty
    EXPECT_EQ(pixel(screen, 400 + 160, 200 + 90), "srgb(255,255,255)");  // picture.cgm: empty
    EXPECT_NE(pixel(screen, 40 + 40, 200 + 80), "srgb(255,255,255)");    // preview.eps: its preview
    EXPECT_NE(pixel(screen, 400 + 40, 40 + 30), "srgb(255,255,255)");    // drawing.svg
    EXPECT_EQ(pixel(screen, 660, 860), "srgb(0,0,255)");                 // the block
    EXPECT_TRUE(noLeftovers());
  }
  ::unsetenv("VECTOR_TEST_SLEEPER");
}

}  // namespace vector_graphics_test
