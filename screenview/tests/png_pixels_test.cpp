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
#include "fixture_pdf_png.h"
#include "fptest/psnr.h"
#include "fptest/run_command.h"
#include "screenview/rasterizer.h"

namespace png_pixels_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

using Image = fptest::RgbImage;
using fptest::Psnr;
using fptest::ReadPnm;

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
    screenview_test::renderFixturePdfAndPng(fixture, pdf, stem + ".png");
    const std::string q = ShellQuote(pdf);
    ASSERT_TRUE(RunCommand("convert " + ShellQuote(stem + ".png") + " " + ShellQuote(stem + ".ppm")).ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -singlefile -aaVector no " + q + " " + ShellQuote(stem + "_pa")).ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -singlefile " + q + " " + ShellQuote(stem + "_ps")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -A 0 -o " + ShellQuote(stem + "_ma.ppm") + " " + q + " 1").ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -A 8 -o " + ShellQuote(stem + "_ms.ppm") + " " + q + " 1").ok());
    const Image ours = ReadPnm(stem + ".ppm");
    const Image popplerAliased = ReadPnm(stem + "_pa.ppm"), popplerSmooth = ReadPnm(stem + "_ps.ppm");
    const Image mupdfAliased = ReadPnm(stem + "_ma.ppm"), mupdfSmooth = ReadPnm(stem + "_ms.ppm");
    ASSERT_FALSE(ours.rgb.empty());
    const double oracles = Psnr(popplerAliased, mupdfAliased);
    const double vsPoppler = Psnr(ours, popplerAliased), vsMupdf = Psnr(ours, mupdfAliased);
    const double vsSmooth = std::max(Psnr(ours, popplerSmooth), Psnr(ours, mupdfSmooth));
    std::printf("%-20s ours/pdftoppm %5.1f  ours/mutool-A0 %5.1f  pdftoppm/mutool-A0 %5.1f  ours/smooth %5.1f dB\n",
                name, vsPoppler, vsMupdf, oracles, vsSmooth);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), 17.0);
    EXPECT_GE(vsSmooth, 19.0);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace png_pixels_test
