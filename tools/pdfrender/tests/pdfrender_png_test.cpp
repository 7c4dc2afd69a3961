// pdfrender's PNG form against pdftoppm on the page player's fixture pages at 96 dpi, both
// unsmoothed as GDI draws; the figures (and mutool's, for scale) are printed. Its PDF form
// still writes a PDF that qpdf accepts, and wrong arguments are refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "fptest/png_psnr.h"
#include "fptest/run_command.h"

namespace pdfrender_png_test {

namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;
using Image = fptest::RgbImage;

std::string pdfrender() { return ShellQuote(PDFRENDER_PATH); }
std::string fixture(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/" + name + ".pdf";
}

fs::path tempDir(const char* what) {
  const fs::path dir = fs::path(::testing::TempDir()) / (std::string(what) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

TEST(PdfrenderPng, FixturePagesAgreeWithPdftoppm) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_png");
  struct Case {
    const char* name;
    int dpi;
    double floor;
  };
  // The page 10 points square at 1440 dpi, the one 70000 points square at 2 dpi: both come out
  // about as large as the others. Floors below 30 dB are where the bitmap device draws
  // otherwise:
  // - forms: a form under /ca 0.5 or /BM Multiply is drawn as one group (its objects are not
  //   blended one by one with the page);
  // - huge: dashes scaled 350 times drift along the line by a few pixels;
  // - blends: the device's blend modes differ in about half the swatches;
  // - images, tiles: the device smooths images it enlarges, where pdftoppm repeats pixels;
  // - patterns: the device's tiling cells come out smaller than their step, with gaps (pdftoppm
  //   and mutool agree with each other at 21 dB only; without the fills the page scored 11).
  // - text: device text (unembedded fonts) puts glyph origins on whole pixels, pdftoppm down
  //   to a quarter pixel; Type 3 glyphs are drawings, filled unsmoothed. Smoothed outline
  //   glyphs lifted the embedded-font pages from 23-25 to 32-36 dB.
  const Case cases[] = {{"paths", 96, 30},  {"clips", 96, 30},    {"rotated", 96, 30},  {"optional", 96, 30},
                        {"optional_off", 96, 30}, {"shadings", 96, 30}, {"tiny", 1440, 30}, {"forms", 96, 20},
                        {"huge", 2, 21},    {"blends", 96, 17},   {"images", 96, 18},   {"tiles", 96, 22},
                        {"patterns", 96, 15},
                        {"text_embedded", 96, 30}, {"text_type3", 96, 26}, {"text_standard", 96, 25},
                        {"text_japanese", 96, 31}, {"text_vertical", 96, 34}, {"text_cjk_standard", 96, 24},
                        {"text_cid_embedded", 96, 33}};
  bool keep = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = ShellQuote(fixture(c.name)), stem = (dir / c.name).string();
    const std::string dpi = std::to_string(c.dpi);
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 " + dpi + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r " + dpi + " -aaVector no -png -singlefile " + in + " " +
                           ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r " + dpi + " -A 0 -o " + ShellQuote(stem + ".mupdf.png") + " " + in +
                           " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double vsPoppler = fptest::PsnrWithinPixel(ours, poppler);
    std::printf("%-13s ours/pdftoppm %5.1f (within a pixel %5.1f)  ours/mutool %5.1f (%5.1f)  "
                "pdftoppm/mutool %5.1f (%5.1f) dB\n",
                c.name, fptest::Psnr(ours, poppler), vsPoppler, fptest::Psnr(ours, mupdf),
                fptest::PsnrWithinPixel(ours, mupdf), fptest::Psnr(poppler, mupdf),
                fptest::PsnrWithinPixel(poppler, mupdf));
    EXPECT_GE(vsPoppler, c.floor) << "in " << dir;
    keep = keep || vsPoppler < c.floor;
  }
  if (!keep) fs::remove_all(dir);
}

TEST(PdfrenderPng, PdfFormStillWritesPdfAndWrongArgumentsAreRefused) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir("pdfrender_forms");
  const std::string in = ShellQuote(fixture("paths")), pdf = ShellQuote((dir / "out.pdf").string());
  ASSERT_TRUE(RunCommand(pdfrender() + " " + in + " " + pdf).ok());
  EXPECT_TRUE(RunCommand("qpdf --check " + pdf + " >/dev/null").ok());
  EXPECT_TRUE(RunCommand(pdfrender() + " " + in + " " + pdf + " 1").ok());
  const std::string png = ShellQuote((dir / "out.png").string());
  struct Case {
    std::string args;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {in, 2},
      {in + " " + pdf + " 2", 2},                    // the fixture has one page
      {in + " 0 96 " + png, 2},
      {in + " 1 0 " + png, 2},
      {in + " 1 1441 " + png, 2},
      {in + " 1 96x " + png, 2},
      {in + " 1 96 " + ShellQuote((dir / "out.jpg").string()), 2},
      {ShellQuote((dir / "missing.pdf").string()) + " 1 96 " + png, 1},
      {in + " 1 96 " + png + " extra", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(RunCommand(pdfrender() + " " + c.args + " 2>/dev/null").status, c.status);
  }
  EXPECT_FALSE(fs::exists(dir / "out.png"));

  // A page tree that claims 2^31 - 1 pages but holds two: both are played, and no more.
  const std::string lying = fptest::AssemblePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Count 2147483647 /Kids [3 0 R 4 0 R] /MediaBox [0 0 200 100] >>",
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
      "<< /Length 20 >>\nstream\n0 0 100 50 re f    \nendstream",
  });
  const fs::path lyingPath = dir / "lying count.pdf";
  {
    FILE* f = std::fopen(lyingPath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(lying.data(), 1, lying.size(), f);
    std::fclose(f);
  }
  ASSERT_TRUE(RunCommand(pdfrender() + " " + ShellQuote(lyingPath.string()) + " " + pdf + " 2>/dev/null").ok());
  const auto pages = RunCommand("qpdf --show-npages " + pdf);
  EXPECT_EQ(pages.text, "2\n");
  fs::remove_all(dir);
}

}  // namespace pdfrender_png_test
