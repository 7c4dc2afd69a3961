// The painter's fixture pages without text or images through the PNG device
// at 96 dpi, against the PDF device's page of the same fixture rendered by
// pdftoppm and mutool, aliased and anti-aliased; the figures are printed.
// Two aliased rasterisers disagree on the edge pixels of every thin border at
// 96 dpi (pdftoppm against mutool -A 0 scores 17.6 to 28.7 dB on these pages),
// and GDI outlines run through pixel centres, half a pixel off the PDF
// rasterisers' sampling, so the edge row of a border often lands one row
// apart. The floors catch a missing or misplaced shape (a lost block or
// border costs more than 3 dB), not those edges.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/run_command.h"
#include "screenview/rasterizer.h"

namespace png_pixels_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

struct Image {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
};

Image readPnm(const std::string& path) {
  Image img;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxv = 0;
  in >> magic >> img.w >> img.h >> maxv;
  in.get();
  img.rgb.resize(static_cast<size_t>(img.w) * img.h * 3);
  in.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  if (magic != "P6" || !in) img.rgb.clear();
  return img;
}

// Over the area both cover: pdftoppm and mutool round a page's size up, the
// device to the nearest pixel, so one may have a column or row more.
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

TEST(PngDevicePixels, FixturesAgreeWithOutsideRenderers) {
  const fs::path pages = fs::path(FORMPEN_SOURCE_DIR) / "drawout/tests/data/pages";
  const fs::path dir = fs::path(::testing::TempDir()) / ("png_pixels_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* fixtures[] = {"crop_marks",     "dashed_round",  "diagonal",           "groove_thin",
                            "no_marks",       "page_bleed",    "rotated_refused",    "rotation_angle",
                            "rounded_background", "shadow",    "table_passes",       "wave_border"};
  for (const char* name : fixtures) {
    SCOPED_TRACE(name);
    const std::string fixture = (pages / (std::string(name) + ".xml")).string();
    const std::string stem = (dir / name).string(), pdf = stem + ".pdf";
    {
      QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(fixture);
      QelRender::RenderPDF device(f.get());
      device.open(pdf.c_str());
      QelRender::renderPage(&device, f->getPage(1));
      device.finish();
    }
    {
      QXCommonNS::QXPtr<QelEngine::Formatter> f = drawout_test::loadFixtureFile(fixture);
      RenderPNG device(f.get());
      device.setRenderDPI(96);
      device.setOutputFile(UnicodeString::fromUTF8(stem + ".png"), UnicodeString(), false);
      QelRender::renderPage(&device, f->getPage(1));
      device.finish();
    }
    const std::string q = ShellQuote(pdf);
    ASSERT_TRUE(RunCommand("convert " + ShellQuote(stem + ".png") + " " + ShellQuote(stem + ".ppm")).ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -singlefile -aaVector no " + q + " " + ShellQuote(stem + "_pa")).ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -singlefile " + q + " " + ShellQuote(stem + "_ps")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -A 0 -o " + ShellQuote(stem + "_ma.ppm") + " " + q + " 1").ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -A 8 -o " + ShellQuote(stem + "_ms.ppm") + " " + q + " 1").ok());
    const Image ours = readPnm(stem + ".ppm");
    const Image popplerAliased = readPnm(stem + "_pa.ppm"), popplerSmooth = readPnm(stem + "_ps.ppm");
    const Image mupdfAliased = readPnm(stem + "_ma.ppm"), mupdfSmooth = readPnm(stem + "_ms.ppm");
    ASSERT_FALSE(ours.rgb.empty());
    const double oracles = psnr(popplerAliased, mupdfAliased);
    const double vsPoppler = psnr(ours, popplerAliased), vsMupdf = psnr(ours, mupdfAliased);
    const double vsSmooth = std::max(psnr(ours, popplerSmooth), psnr(ours, mupdfSmooth));
    std::printf("%-20s ours/pdftoppm %5.1f  ours/mutool-A0 %5.1f  pdftoppm/mutool-A0 %5.1f  ours/smooth %5.1f dB\n",
                name, vsPoppler, vsMupdf, oracles, vsSmooth);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), 17.0);
    EXPECT_GE(vsSmooth, 19.0);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace png_pixels_test
