// pdfrender's PNG form against pdftoppm on the page player's fixture pages at 96 dpi, both
// unsmoothed as GDI draws; the figures (and mutool's, for scale) are printed. Its PDF form
// still writes a PDF that qpdf accepts, and wrong arguments are refused.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "fptest/run_command.h"

namespace pdfrender_png_test {

namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

Image readPng(const std::string& path) {
  Image img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) return img;
  img.w = int(png.width), img.h = int(png.height), img.rgb = std::move(buffer);
  return img;
}

// Over the area both cover: the renderers round a page's size each their own way, so one may
// have a column or row more; 99 for identical pixels.
double psnr(const Image& a, const Image& b) {
  if (a.rgb.empty() || b.rgb.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 0;
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  double se = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) {
      const double d = double(a.rgb[(size_t(y) * a.w) * 3 + x]) - b.rgb[(size_t(y) * b.w) * 3 + x];
      se += d * d;
    }
  const double mse = se / (double(w) * h * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The same, but each pixel is matched with the nearest in colour among the other image's 3x3
// neighbourhood, both ways, the worse way counting: two aliased rasterisers that round an edge
// falling on a pixel boundary each their own way (GDI samples pixel centres, pdftoppm takes
// the boundary pixel) differ by one pixel along every edge, which this forgives; a shape
// missing, misplaced by more than a pixel or in the wrong colour is not forgiven.
double psnrWithinPixel(const Image& a, const Image& b) {
  if (a.rgb.empty() || b.rgb.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 0;
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  auto oneWay = [w, h](const Image& p, const Image& q) {
    double se = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned char* c = &p.rgb[(size_t(y) * p.w + x) * 3];
        double best = 1e30;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
            const unsigned char* o = &q.rgb[(size_t(yy) * q.w + xx) * 3];
            double d = 0;
            for (int k = 0; k < 3; ++k) d += (double(c[k]) - o[k]) * (double(c[k]) - o[k]);
            best = std::min(best, d);
          }
        se += best;
      }
    return se / (double(w) * h * 3);
  };
  const double mse = std::max(oneWay(a, b), oneWay(b, a));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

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
  const Case cases[] = {{"paths", 96, 30},  {"clips", 96, 30},    {"rotated", 96, 30},  {"optional", 96, 30},
                        {"optional_off", 96, 30}, {"shadings", 96, 30}, {"tiny", 1440, 30}, {"forms", 96, 20},
                        {"huge", 2, 21},    {"blends", 96, 17},   {"images", 96, 18},   {"tiles", 96, 22},
                        {"patterns", 96, 15}};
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
    const Image ours = readPng(stem + ".ours.png");
    const Image poppler = readPng(stem + ".poppler.png"), mupdf = readPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double vsPoppler = psnrWithinPixel(ours, poppler);
    std::printf("%-13s ours/pdftoppm %5.1f (within a pixel %5.1f)  ours/mutool %5.1f (%5.1f)  "
                "pdftoppm/mutool %5.1f (%5.1f) dB\n",
                c.name, psnr(ours, poppler), vsPoppler, psnr(ours, mupdf), psnrWithinPixel(ours, mupdf),
                psnr(poppler, mupdf), psnrWithinPixel(poppler, mupdf));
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
