// pdfrender's PNG form against pdftoppm on the page player's fixture pages at 96 dpi, both
// unsmoothed as GDI draws; the figures (and mutool's, for scale) are printed. Its PDF form
// still writes a PDF that qpdf accepts, and wrong arguments are refused. One-bit images keep
// their colours whatever their palette order and /Decode (against mutool).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fptest/assemble_pdf.h"
#include "fptest/cpu_time.h"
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

// Ours against each reader and the readers against each other, within a pixel; printed with the
// exact figures beside them.
struct ReadersCompared {
  double vsPoppler, vsMupdf, peers;
};
ReadersCompared CompareWithReaders(const char* name, const Image& ours, const Image& poppler, const Image& mupdf) {
  const ReadersCompared r{fptest::PsnrWithinPixel(ours, poppler), fptest::PsnrWithinPixel(ours, mupdf),
                          fptest::PsnrWithinPixel(poppler, mupdf)};
  std::printf("%-16s ours/pdftoppm %5.1f (within a pixel %5.1f)  ours/mutool %5.1f (%5.1f)  "
              "pdftoppm/mutool %5.1f (%5.1f) dB\n",
              name, fptest::Psnr(ours, poppler), r.vsPoppler, fptest::Psnr(ours, mupdf), r.vsMupdf,
              fptest::Psnr(poppler, mupdf), r.peers);
  return r;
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
  // Against both peers at their default smoothing, as the bitmap device smooths by default.
  // The page 10 points square at 1440 dpi, the one 70000 points square at 2 dpi: both come out
  // about as large as the others. Floors below 30 dB are where the bitmap device draws
  // otherwise:
  // - forms: a form under /ca 0.5 or /BM Multiply is drawn as one group (its objects are not
  //   blended one by one with the page); the rest of the page scores 39 dB;
  // - huge: dashes scaled 350 times drift along the line by a few pixels;
  // - blends: a page without a group colour space blends its groups in CMYK, on complemented
  //   inks (Difference and Exclusion go dark, Overlay, the lights, dodge and burn lighter); blends_rgb,
  //   the same in a DeviceRGB page group, meets the rule (there pdftoppm's Hue and Saturation
  //   differ from mutool's and ours);
  // - smask: a soft mask of the kind Alpha leaves the group as it is on the device (the rest of
  //   the page scores 30 dB; pdftoppm and mutool differ by more);
  // - pattern_groups: a tiling cell is recorded as a metafile, and a metafile context opens no
  //   group but a plain one, so the cell under a soft mask is painted whole (its translucent
  //   cell comes back at half strength; that half alone scores 19 dB, and 22 dB were the masked
  //   half right);
  const Case cases[] = {{"paths", 96, 30},  {"clips", 96, 30},    {"rotated", 96, 30},  {"optional", 96, 30},
                        {"optional_off", 96, 30}, {"shadings", 96, 30}, {"tiny", 1440, 30}, {"forms", 96, 21},
                        {"huge", 2, 21},    {"blends", 96, 18},   {"images", 96, 30},   {"tiles", 96, 30},
                        {"patterns", 96, 30},
                        {"text_embedded", 96, 30}, {"text_type3", 96, 30}, {"text_standard", 96, 30},
                        {"text_japanese", 96, 31}, {"text_vertical", 96, 34}, {"text_cjk_standard", 96, 30},
                        {"text_cid_embedded", 96, 33}, {"scan_dct", 96, 30}, {"group_text", 96, 30},
                        {"group_turned", 96, 30}, {"blends_rgb", 96, 30}, {"smask", 96, 16},
                        {"images_scaled", 96, 30}, {"images_turned", 96, 30}, {"pattern_groups", 96, 11},
                        {"fills_far", 150, 30}};
  bool keep = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = ShellQuote(fixture(c.name)), stem = (dir / c.name).string();
    const std::string dpi = std::to_string(c.dpi);
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 " + dpi + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r " + dpi + " -png -singlefile " + in + " " +
                           ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r " + dpi + " -o " + ShellQuote(stem + ".mupdf.png") + " " + in +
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
    // Where pdftoppm and mutool differ by more, ours is to be no further from pdftoppm than
    // mutool is, less 1 dB.
    const double floor = std::min(c.floor, fptest::PsnrWithinPixel(poppler, mupdf) - 1);
    EXPECT_GE(vsPoppler, floor) << "in " << dir;
    keep = keep || vsPoppler < floor;
  }
  if (!keep) fs::remove_all(dir);
}

// One-bit images reach the bitmap device as BMPs with a two-colour palette (masked ones as
// PNGs); whichever colour the palette puts first, each sample keeps its colour. The pattern
// has blocks, so an inverted image cannot pass as shifted by a pixel. Each page is held against
// mutool, which draws the samples as they are.
// Pages where smoothing decides: thin lines, thousands of small shapes, the sample's paper, text
// in embedded fonts. Plain PSNR at 96 dpi against pdftoppm's default output: 30 dB, or where
// mutool is itself further from pdftoppm, no further than mutool less 1 dB.
TEST(PdfrenderPng, SmoothedPagesAgreeWithPdftoppmAsMutoolDoes) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_smooth");
  const std::string sample = std::string(FORMPEN_SOURCE_DIR) + "/examples/order_form_paper.pdf";
  const std::string pages[] = {fixture("smooth_hairlines"), fixture("smooth_dotted_rules"), fixture("smooth_fan"),
                               fixture("smooth_paths30k"),  fixture("text_type1"),          fixture("text_lines50"),
                               fixture("text_japanese"),    fixture("paths"),               sample};
  bool keep = false;
  for (const std::string& page : pages) {
    const std::string name = fs::path(page).stem().string();
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(page), stem = (dir / name).string();
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 96 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(
        RunCommand("mutool draw -q -r 96 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double vsPoppler = fptest::Psnr(ours, poppler), peers = fptest::Psnr(mupdf, poppler);
    const double floor = std::min(30.0, peers - 1);
    std::printf("%-20s ours/pdftoppm %5.1f  mutool/pdftoppm %5.1f dB\n", name.c_str(), vsPoppler, peers);
    EXPECT_GE(vsPoppler, floor) << "in " << dir;
    keep = keep || vsPoppler < floor;
  }
  if (!keep) fs::remove_all(dir);
}

// The ink's vertical centroid over rows [top, bottom), or NaN where the rows hold no ink.
double inkCentroid(const Image& img, int top, int bottom) {
  double mass = 0, moment = 0;
  for (int y = std::max(0, top); y < std::min(img.h, bottom); ++y)
    for (int x = 0; x < img.w * 3; ++x) {
      const double ink = 255.0 - img.rgb[(size_t(y) * img.w) * 3 + x];
      mass += ink, moment += ink * y;
    }
  return mass > 0 ? moment / mass : std::nan("");
}

// Text lines sit on whole pixel rows as pdftoppm puts them, each baseline on the row it falls
// in: fifty lines of an embedded TrueType font 14.2 pt apart, from y = 800 pt, at 150 dpi, with
// baselines at every twelfth of a pixel. A baseline exactly on a row boundary may go to either
// row (pdftoppm's own rounding noise decides), so those lines may differ by one row.
TEST(PdfrenderPng, TextLinesSitOnPdftoppmsRows) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_rows");
  const std::string in = ShellQuote(fixture("text_lines50")), stem = (dir / "lines").string();
  const fptest::CommandOutput run =
      RunCommand(pdfrender() + " " + in + " 1 150 " + ShellQuote(stem + ".ours.png") + " 2>&1");
  ASSERT_TRUE(run.ok()) << run.text;
  ASSERT_TRUE(RunCommand("pdftoppm -r 150 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
  const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
  ASSERT_FALSE(ours.rgb.empty());
  ASSERT_FALSE(poppler.rgb.empty());
  const double scale = 150.0 / 72.0;
  double low = 1e9, high = -1e9;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i + 1);
    const double baseline = (842 - (800 - i * 14.2)) * scale;
    // The line's ascenders and descenders, short of its neighbours 29.6 px away.
    const int top = int(baseline) - 22, bottom = int(baseline) + 7;
    const double a = inkCentroid(ours, top, bottom), b = inkCentroid(poppler, top, bottom);
    ASSERT_TRUE(std::isfinite(a) && std::isfinite(b));
    const double frac = baseline - std::floor(baseline);
    const bool tie = std::min(frac, 1 - frac) < 1e-3;
    const double off = tie && std::fabs(a - b) > 0.5 ? a - b - std::copysign(1.0, a - b) : a - b;
    EXPECT_LE(std::fabs(off), 0.25) << "ours " << a << ", pdftoppm " << b;
    if (!tie) low = std::min(low, a - b), high = std::max(high, a - b);
  }
  std::printf("text lines off pdftoppm's by %+.2f to %+.2f px (baselines off row boundaries)\n", low, high);
  fs::remove_all(dir);
}

// The bytes deflated (fast), empty when zlib fails.
std::string deflated(const std::string& raw, int level = 1) {
  std::string packed(compressBound(uLong(raw.size())), '\0');
  uLongf length = uLongf(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), level) != Z_OK)
    return std::string();
  packed.resize(length);
  return packed;
}

// Writes a one-page PDF: the page of `box` ("0 0 W H") with `resources`, its content, and
// objects from number 5 on.
bool writePage(const std::string& path, const std::string& box, const std::string& resources,
               const std::string& content, const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Resources " + resources + " /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  objects.insert(objects.end(), more.begin(), more.end());
  const std::string pdf = fptest::AssemblePdf(objects);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  return std::fclose(f) == 0 && written;
}

// A font of another name than the standard ones, without a descriptor (so without a program),
// with and without widths, as a Type 1 and a TrueType font: its text is drawn in a standard
// substitute and the page goes on past it (the red square after the text is there); each page
// near pdftoppm's.
TEST(PdfrenderPng, PageGoesOnPastAFontItCannotUse) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_unusable_font");
  const std::string widths = "/FirstChar 32 /LastChar 126 /Widths [" + [] {
    std::string w;
    for (int i = 32; i <= 126; ++i) w += "600 ";
    return w;
  }() + "]";
  const struct {
    const char* name;
    std::string font;
  } cases[] = {{"type1_widths", "/Subtype /Type1 /BaseFont /FooBar-Regular " + widths},
               {"type1_no_widths", "/Subtype /Type1 /BaseFont /FooBar-Bold"},
               {"truetype_widths", "/Subtype /TrueType /BaseFont /FooSerif " + widths}};
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string(), in = ShellQuote(stem + ".pdf");
    ASSERT_TRUE(writePage(stem + ".pdf", "0 0 300 200", "<< /Font << /F1 5 0 R >> >>",
                          "0 0 1 rg 10 10 100 30 re f BT /F1 24 Tf 10 150 Td (Text AVWa) Tj ET "
                          "1 0 0 rg 150 10 100 30 re f",
                          {"<< /Type /Font " + c.font + " >>"}));
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 72 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 72 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    ASSERT_EQ(ours.w, 300);
    auto at = [&](int x, int y) {
      const unsigned char* p = &ours.rgb[(size_t(y) * ours.w + x) * 3];
      return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(at(200, 175), 0xFF0000);
    int ink = 0;
    for (int y = 25; y < 55; ++y)
      for (int x = 10; x < 150; ++x) ink += at(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 200);
    const double got = fptest::Psnr(ours, fptest::ReadPng(stem + ".poppler.png"));
    std::printf("%-16s ours/pdftoppm %5.1f dB\n", c.name, got);
    EXPECT_GE(got, 20) << "in " << dir;
    keep = keep || got < 20;
  }
  if (!keep) fs::remove_all(dir);
}

// A page whose font is not embedded chooses its device font from the font index: once a first
// process has kept the installed folders and fonts (in a cache folder of the test's own), the
// next neither lists nor resolves a folder and opens only the font file it draws with (the
// calls counted by strace).
TEST(PdfrenderPng, NonEmbeddedFontChosenFromTheIndexWithoutListingFolders) {
  if (!fptest::HaveCommand("strace")) GTEST_SKIP() << "strace missing";
  const fs::path dir = tempDir("pdfrender_font_index");
  const std::string env = "XDG_CACHE_HOME=" + ShellQuote((dir / "cache").string()) + " ";
  const std::string page = ShellQuote(fixture("group_turned")) + " 1 96 " + ShellQuote((dir / "page.png").string());
  struct Calls {
    int listings = 0, resolutions = 0;
    std::set<std::string> fontFiles;
  };
  auto traced = [&](Calls& calls) {
    const std::string log = (dir / "calls.txt").string();
    const fptest::CommandOutput run = RunCommand(env + "strace -f -qq -o " + ShellQuote(log) +
                                                 " -e trace=getdents64,readlink,readlinkat,open,openat " +
                                                 pdfrender() + " " + page + " 2>&1");
    if (!run.ok()) return false;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find("getdents64(") != std::string::npos) ++calls.listings;
      // The program's own path (where its lazily opened libraries lie) is no font folder.
      if (line.find("readlink") != std::string::npos && line.find("/proc/self/exe") == std::string::npos)
        ++calls.resolutions;
      const size_t open = line.find("open");
      const size_t q = line.find('"', open == std::string::npos ? line.size() : open);
      if (q == std::string::npos) continue;
      const std::string file = line.substr(q + 1, line.find('"', q + 1) - q - 1);
      for (const char* ext : {".ttf", ".otf", ".ttc", ".afm", ".pfb", ".pfm", ".TTF", ".OTF"})
        if (file.size() > 4 && file.compare(file.size() - std::strlen(ext), std::string::npos, ext) == 0)
          calls.fontFiles.insert(file);
    }
    return true;
  };
  Calls first, second;
  if (!traced(first)) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(traced(second));
  // The first process read the folders (or found them kept by the user's own font configuration).
  EXPECT_GE(first.fontFiles.size(), second.fontFiles.size());
  EXPECT_EQ(second.listings, 0);
  EXPECT_EQ(second.resolutions, 0);
  EXPECT_GE(second.fontFiles.size(), 1u);
  EXPECT_LE(second.fontFiles.size(), 2u);
  for (const std::string& f : second.fontFiles) std::printf("opened %s\n", f.c_str());
  fs::remove_all(dir);
}

// Damaged content drawn as the readers draw it, at 150 dpi: a font refused for a width that
// is no number stands on a standard font and the page goes on past its text; images whose data
// end early (one-bit, a stencil, Flate) or whose Flate data break after some rows draw the rows
// that came; an image in a colour space no one knows is left out. Each page within 30 dB of the
// nearer reader (each pixel matched within a pixel), or, where the readers differ by more,
// no further than they differ less 1 dB.
TEST(PdfrenderPng, DamagedFontsAndImagesAgreeWithTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_damaged_content");
  auto flate = [](const std::string& data) { return deflated(data, 6); };
  // 64 x 64 samples: a check of 8 pixels (one-bit), or ramps in red and green (RGB).
  std::string bits, rgb;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 8; ++x) bits += char((y / 8 % 2 ? 0xF0 : 0x0F) ^ (x % 2 ? 0xFF : 0));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) rgb += {char(x * 4), char(y * 4), char(128)};
  std::string broken = flate(rgb);
  for (size_t i = broken.size() / 2; i < broken.size() / 2 + 40; ++i) broken[i] = char(broken[i] ^ 0x5A);
  auto image = [](const std::string& entries, const std::string& data) {
    return "<< /Type /XObject /Subtype /Image /Width 64 /Height 64 " + entries + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::string widths;
  for (int i = 32; i <= 126; ++i) widths += i == 40 ? "1e38 " : "600 ";
  const std::string imageContent = "0 0.6 0 rg 0 0 216 216 re f 0.8 0 0 rg q 180 0 0 180 18 18 cm /Im Do Q";
  const struct {
    const char* name;
    std::string resources, content, object;
  } cases[] = {
      {"font_bad_width", "<< /Font << /F1 5 0 R >> >>",
       "0 0 1 rg 10 10 90 30 re f BT /F1 24 Tf 10 150 Td (Text AVWa) Tj ET 1 0 0 rg 110 10 90 30 re f",
       "<< /Type /Font /Subtype /Type1 /BaseFont /FooBar-Regular /FirstChar 32 /LastChar 126 /Widths [" + widths +
           "] >>"},
      {"short_one_bit", "<< /XObject << /Im 5 0 R >> >>", imageContent,
       image("/BitsPerComponent 1 /ColorSpace /DeviceGray", bits.substr(0, 8 * 25))},
      {"short_stencil", "<< /XObject << /Im 5 0 R >> >>", imageContent,
       image("/ImageMask true /Filter /FlateDecode", flate(bits.substr(0, 8 * 25)))},
      {"short_rgb_flate", "<< /XObject << /Im 5 0 R >> >>", imageContent,
       image("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", flate(rgb.substr(0, 64 * 3 * 25)))},
      {"flate_error", "<< /XObject << /Im 5 0 R >> >>", imageContent,
       image("/BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", broken)},
      {"unknown_space", "<< /XObject << /Im 5 0 R >> >>", imageContent,
       image("/BitsPerComponent 8 /ColorSpace /NoSuchSpace", std::string(64 * 64, '\x40'))},
  };
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string(), in = ShellQuote(stem + ".pdf");
    ASSERT_TRUE(writePage(stem + ".pdf", "0 0 216 216", c.resources, c.content, {c.object}));
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 150 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 150 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler") +
                           " 2>/dev/null").ok());
    // mutool ends in failure for a colour space it does not know, having drawn the page.
    RunCommand("mutool draw -q -r 150 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null");
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_EQ(ours.w, 450);
    ASSERT_FALSE(mupdf.rgb.empty());
    const auto [vsPoppler, vsMupdf, peers] = CompareWithReaders(c.name, ours, poppler, mupdf);
    const double floor = std::min(30.0, std::max(peers - 1, 20.0));
    EXPECT_GE(std::max(vsPoppler, vsMupdf), floor) << "in " << dir;
    keep = keep || std::max(vsPoppler, vsMupdf) < floor;
    if (c.name == std::string("font_bad_width")) {
      // The red bar after the text is drawn.
      const unsigned char* p = &ours.rgb[(size_t(450 - 50) * ours.w + 320) * 3];
      EXPECT_EQ((p[0] << 16) | (p[1] << 8) | p[2], 0xFF0000) << run.text;
    }
  }
  if (!keep) fs::remove_all(dir);
}

// Writes a square page `side` points wide whose content paints the shading /Sh.
bool writeShadingPage(const std::string& path, int side, const std::string& content, const std::string& shading) {
  const std::string box = std::to_string(side);
  return writePage(path, "0 0 " + box + " " + box, "<< /Shading << /Sh 5 0 R >> >>", content, {shading});
}

// Lines of the standard fonts at whole-point baselines (at 72 dpi each on a pixel row's edge)
// and half-point ones (half way down a row), starting at whole and half points across, drawn
// at 72, 96 and 150 dpi: each page near pdftoppm's.
TEST(PdfrenderPng, TextAtWholeAndHalfPointBaselinesAgreesWithPdftoppm) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_text_baselines");
  const struct {
    const char* font;
    int size;
  } fonts[] = {{"Helvetica", 11}, {"Times-Roman", 11}, {"Courier", 20}};
  bool keep = false;
  for (const auto& f : fonts)
    for (const char* half : {"", ".5"}) {
      std::string content;
      for (int i = 0; i < 8; ++i)
        content += "BT /F1 " + std::to_string(f.size) + " Tf 1 0 0 1 72" + half + " " + std::to_string(196 - 22 * i) +
                   half + " Tm (The quick brown fox jumps " + std::to_string(i) + ") Tj ET\n";
      const std::string name = std::string(f.font) + (*half ? "_half" : "_whole"), stem = (dir / name).string();
      ASSERT_TRUE(writePage(stem + ".pdf", "0 0 432 216", "<< /Font << /F1 5 0 R >> >>", content,
                            {std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + f.font + " >>"}));
      for (int dpi : {72, 96, 150}) {
        const std::string at = name + "_" + std::to_string(dpi), res = std::to_string(dpi);
        SCOPED_TRACE(at);
        const std::string in = ShellQuote(stem + ".pdf"), out = (dir / at).string();
        const fptest::CommandOutput run =
            RunCommand(pdfrender() + " " + in + " 1 " + res + " " + ShellQuote(out + ".ours.png") + " 2>&1");
        ASSERT_TRUE(run.ok()) << run.text;
        ASSERT_TRUE(
            RunCommand("pdftoppm -r " + res + " -png -singlefile " + in + " " + ShellQuote(out + ".poppler")).ok());
        const double got = fptest::Psnr(fptest::ReadPng(out + ".ours.png"), fptest::ReadPng(out + ".poppler.png"));
        std::printf("%-22s ours/pdftoppm %5.1f dB\n", at.c_str(), got);
        EXPECT_GE(got, 33) << "in " << dir;
        keep = keep || got < 33;
      }
    }
  if (!keep) fs::remove_all(dir);
}

// Pages of the speed comparison's text document (ps2pdf, DejaVu and IPA Gothic embedded, A4) at
// 72, 96 and 150 dpi: each the size pdftoppm makes it (whole pixels up: 794 x 1123 at 96 dpi,
// 1240 x 1755 at 150) and near its pixels. At 96 dpi every third line's baseline falls on a
// row's edge, and pdftoppm's arithmetic puts it just above; at 150 dpi the few such lines go up
// or not as the file's matrices (0.1 then 10) round in pdftoppm's doubles.
TEST(PdfrenderPng, TextDocumentPagesAgreeWithPdftoppm) {
  if (!fptest::HaveCommand("pdftoppm") || !fptest::HaveCommand("ps2pdf")) GTEST_SKIP() << "pdftoppm or ps2pdf missing";
  const std::string bench = std::string(FORMPEN_SOURCE_DIR) + "/bench/pdfrender/";
  if (!fs::exists("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf")) GTEST_SKIP() << "no IPA Gothic";
  const fs::path dir = tempDir("pdfrender_text_document");
  const std::string pdf = (dir / "text_document.pdf").string(), in = ShellQuote(pdf);
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote("-sFONTMAP=" + bench + "text_document.Fontmap") + " " +
                         ShellQuote(bench + "text_document.ps") + " " + in)
                  .ok());
  bool keep = false;
  for (const auto& [dpi, floor] : {std::pair{72, 33.0}, {96, 33.0}, {150, 33.0}})
    for (int page : {1, 2}) {
      const std::string res = std::to_string(dpi), n = std::to_string(page), at = res + "_" + n;
      SCOPED_TRACE(at);
      const std::string out = (dir / at).string();
      const fptest::CommandOutput run =
          RunCommand(pdfrender() + " " + in + " " + n + " " + res + " " + ShellQuote(out + ".ours.png") + " 2>&1");
      ASSERT_TRUE(run.ok()) << run.text;
      ASSERT_TRUE(RunCommand("pdftoppm -r " + res + " -f " + n + " -l " + n + " -png -singlefile " + in + " " +
                             ShellQuote(out + ".poppler"))
                      .ok());
      const Image ours = fptest::ReadPng(out + ".ours.png"), poppler = fptest::ReadPng(out + ".poppler.png");
      EXPECT_EQ(ours.w, poppler.w);
      EXPECT_EQ(ours.h, poppler.h);
      const double got = fptest::Psnr(ours, poppler);
      std::printf("text document page %s at %3d dpi: ours/pdftoppm %5.1f dB\n", n.c_str(), dpi, got);
      EXPECT_GE(got, floor) << "in " << dir;
      keep = keep || got < floor || ours.w != poppler.w || ours.h != poppler.h;
    }
  if (!keep) fs::remove_all(dir);
}

// A shading under a rectangle clip whose edges cut into pixels (a third and two thirds of one
// at 96 dpi) reaches those pixels, as the clip keeps them, and no further.
TEST(PdfrenderPng, ShadingsReachTheEdgePixelsOfTheirClip) {
  const fs::path dir = tempDir("pdfrender_shading_edges");
  const std::string ramp = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                           "/Extend [true true] >>";
  const struct {
    const char* name;
    std::string shading;
  } cases[] = {{"axial", "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 40 0] " + ramp},
               {"radial", "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [25 25 0 25 25 20] " + ramp}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string();
    ASSERT_TRUE(writeShadingPage(stem + ".pdf", 60, "q 10 10 30 30 re W n /Sh sh Q", c.shading));
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + ShellQuote(stem + ".pdf") + " 1 96 " +
                                                 ShellQuote(stem + ".png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    const Image img = fptest::ReadPng(stem + ".png");
    ASSERT_EQ(img.w, 80);
    auto white = [&](int x, int y) {
      const unsigned char* p = &img.rgb[(size_t(y) * img.w + x) * 3];
      return p[0] == 255 && p[1] == 255 && p[2] == 255;
    };
    // The clip covers 13.33 to 53.33 px across and 26.67 to 66.67 px down.
    for (int i = 30; i < 50; ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(white(13, i));
      EXPECT_FALSE(white(53, i));
      EXPECT_FALSE(white(i, 26));
      EXPECT_FALSE(white(i, 66));
      EXPECT_TRUE(white(12, i));
      EXPECT_TRUE(white(54, i));
      EXPECT_TRUE(white(i, 25));
      EXPECT_TRUE(white(i, 67));
    }
  }
  fs::remove_all(dir);
}

struct RadialCase {
  const char* name;
  const char* coords;
  const char* extend;
  const char* more = "";  // further entries of the shading
  int type = 3;
};

// Each case's red-to-blue shading (radial unless the case says otherwise) drawn by pdfrender and
// pdftoppm at dpi; the page must come at least floor dB from pdftoppm's (within a pixel, or
// exactly).
void ExpectRadialsNearPdftoppm(const char* what, const std::vector<RadialCase>& cases, int dpi, double floor,
                               bool withinPixel) {
  const fs::path dir = tempDir(what);
  const std::string res = std::to_string(dpi);
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string(), in = ShellQuote(stem + ".pdf");
    ASSERT_TRUE(writeShadingPage(stem + ".pdf", 200, "/Sh sh",
                                 "<< /ShadingType " + std::to_string(c.type) + " /ColorSpace /DeviceRGB /Coords [" +
                                     c.coords +
                                     "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                                     "/Extend [" + c.extend + "] " + c.more + " >>"));
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 " + res + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(
        RunCommand("pdftoppm -r " + res + " -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double exact = fptest::Psnr(ours, poppler), nearby = fptest::PsnrWithinPixel(ours, poppler);
    std::printf("%-28s ours/pdftoppm %5.1f (within a pixel %5.1f) dB\n", c.name, exact, nearby);
    const double got = withinPixel ? nearby : exact;
    EXPECT_GE(got, floor) << "in " << dir;
    keep = keep || got < floor;
  }
  if (!keep) fs::remove_all(dir);
}

// Radial shadings whose circles lie apart, the larger first: the ramp is a cone shrinking
// towards a point beyond the smaller circle, each section cut from the discs of its ends.
// Extended at either end or none, along the x axis and turned; each page against pdftoppm
// within a pixel.
TEST(PdfrenderPng, ShrinkingRadialConesAgreeWithPdftoppm) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  ExpectRadialsNearPdftoppm("pdfrender_radial_cones",
                            {{"larger_first", "60 100 60 140 100 10", "true true"},
                             {"larger_first_no_extend", "60 100 60 140 100 10", "false false"},
                             {"larger_first_extend_start", "60 100 60 140 100 10", "true false"},
                             {"larger_first_extend_end", "60 100 60 140 100 10", "false true"},
                             {"larger_first_turned", "70 60 50 140 150 15", "true true"}},
                            96, 30, true);
}

// Radial shadings as the readers draw them, each pixel the colour of the latest circle through
// it: equal circles at one centre paint nothing, a cone growing from its smaller circle shows
// the later circles over the earlier ones, and equal circles apart slide from one centre to the
// other. Each page against pdftoppm at 150 dpi.
TEST(PdfrenderPng, RadialRampsPaintLaterCirclesOverEarlierOnes) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  ExpectRadialsNearPdftoppm("pdfrender_radial_order",
                            {{"equal_concentric", "100 100 40 100 100 40", "true true"},
                             {"equal_concentric_no_extend", "100 100 40 100 100 40", "false false"},
                             {"smaller_first_apart", "60 100 10 140 100 60", "true true"},
                             {"smaller_first_from_a_point", "60 100 0 140 100 40", "true true"},
                             {"smaller_first_turned", "50 50 5 130 140 50", "true true"},
                             {"equal_apart", "60 100 30 140 100 30", "false false"},
                             {"equal_apart_extended", "60 100 30 140 100 30", "true true"}},
                            150, 25, false);
}

// Radial shadings shrinking onto an inner circle, at its centre and beside it, and without
// extending past either circle: no band leaves white pixels between it and the next. At 150 dpi
// against pdftoppm.
TEST(PdfrenderPng, ShrinkingRadialBandsLeaveNoSeams) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  ExpectRadialsNearPdftoppm("pdfrender_radial_shrinking",
                            {{"concentric_shrinking", "100 100 90 100 100 10", "true true"},
                             {"offset_shrinking", "100 100 90 110 100 10", "true true"},
                             {"offset_shrinking_no_extend", "100 100 90 110 100 10", "false false"}},
                            150, 25, false);
}

// A shading's /Domain maps its ramp onto the function's input: reversed, the colours run the
// other way; narrower than the function's own, the ends take the colours of the domain's ends;
// of one value, that value's colour throughout. Axial and radial, at 150 dpi against pdftoppm.
TEST(PdfrenderPng, ShadingDomainsMapTheRamp) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  ExpectRadialsNearPdftoppm("pdfrender_shading_domains",
                            {{"axial_reversed", "20 0 180 0", "true true", "/Domain [1 0]", 2},
                             {"axial_narrower", "20 0 180 0", "true true", "/Domain [0.25 0.75]", 2},
                             {"axial_narrower_reversed", "20 0 180 0", "false false", "/Domain [0.75 0.25]", 2},
                             {"radial_reversed", "60 100 10 140 100 60", "true true", "/Domain [1 0]"},
                             {"radial_narrower", "100 100 10 100 100 90", "true true", "/Domain [0.25 0.75]"},
                             {"axial_one_value_start", "20 0 180 0", "true true", "/Domain [0 0]", 2},
                             {"axial_one_value_end", "20 0 180 0", "false false", "/Domain [1 1]", 2},
                             {"radial_one_value", "100 100 10 100 100 90", "true true", "/Domain [0 0]"}},
                            150, 25, false);
}

// Stitching functions as the readers draw them: a jump at a bound stays a jump, two equal
// bounds pass over the piece between them, and a piece of /N 3 encoded into half the domain
// curves where that half lies. At 150 dpi, each page as near one reader (each pixel matched
// within a pixel) as the readers are to each other, less 1 dB.
TEST(PdfrenderPng, StitchedShadingsAgreeWithTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_stitching");
  auto ramp = [](const char* c0, const char* c1, const char* n = "1") {
    return std::string("<< /FunctionType 2 /Domain [0 1] /C0 [") + c0 + "] /C1 [" + c1 + "] /N " + n + " >>";
  };
  const struct {
    const char* name;
    std::string function;
  } cases[] = {
      {"jump", "<< /FunctionType 3 /Domain [0 1] /Functions [" + ramp("1 0 0", "0 1 0") + ramp("0 0 1", "1 1 0") +
                   "] /Bounds [0.5] /Encode [0 1 0 1] >>"},
      {"equal_bounds", "<< /FunctionType 3 /Domain [0 1] /Functions [" + ramp("1 0 0", "0 1 0") +
                           ramp("0 1 1", "1 0 1") + ramp("0 0 1", "1 1 0") +
                           "] /Bounds [0.4 0.4] /Encode [0 1 0 1 0 1] >>"},
      {"n3_piece", "<< /FunctionType 3 /Domain [0 1] /Functions [" + ramp("1 0 0", "0 0 1", "3") +
                       ramp("0 0 1", "0 1 0") + "] /Bounds [0.5] /Encode [0 1 0 1] >>"},
      {"n3_reversed", "<< /FunctionType 3 /Domain [0 1] /Functions [" + ramp("0 0 1", "0 1 0") +
                          ramp("1 0 0", "0 0 1", "3") + "] /Bounds [0.3] /Encode [1 0 1 0] >>"},
  };
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string(), in = ShellQuote(stem + ".pdf");
    // 216 points are 450 pixels at 150 dpi: no row or column half covered.
    ASSERT_TRUE(writeShadingPage(stem + ".pdf", 216, "/Sh sh",
                                 "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 196 0] /Function " +
                                     c.function + " /Extend [true true] >>"));
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 150 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 150 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 150 -o " + ShellQuote(stem + ".mupdf.png") + " " + in +
                           " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    const auto [vsPoppler, vsMupdf, peers] = CompareWithReaders(c.name, ours, poppler, mupdf);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), peers - 1) << "in " << dir;
    keep = keep || std::max(vsPoppler, vsMupdf) < peers - 1;
  }
  if (!keep) fs::remove_all(dir);
}

TEST(PdfrenderPng, OneBitImagesKeepTheirColours) {
  if (!fptest::HaveCommand("mutool")) GTEST_SKIP() << "mutool missing";
  const fs::path dir = tempDir("pdfrender_onebit");
  // 12 x 6 samples: the left half and a block at the top right are "dark".
  auto samples = [](bool darkIsOne) {
    std::string hex;
    char byte[8];
    for (int y = 0; y < 6; ++y) {
      unsigned row = 0;
      for (int x = 0; x < 12; ++x) {
        const bool dark = x < 6 || (x >= 9 && y < 2);
        row = row << 1 | unsigned(dark == darkIsOne);
      }
      row <<= 4;
      std::snprintf(byte, sizeof byte, "%02X", row >> 8), hex += byte;
      std::snprintf(byte, sizeof byte, "%02X", row & 0xFF), hex += byte;
    }
    return hex + ">";
  };
  auto page = [&](const std::string& image, bool darkIsOne, const std::string& more = std::string()) {
    const std::string data = samples(darkIsOne);
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 120 60] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length 36 >>\nstream\n1 0.5 0 rg 120 0 0 60 0 0 cm /Im0 Do\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 12 /Height 6 /BitsPerComponent 1 " + image +
            " /Filter /ASCIIHexDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
            "\nendstream"};
    if (!more.empty()) objects.push_back(more);
    return fptest::AssemblePdf(objects);
  };
  const std::string opaque = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray /Filter /ASCIIHexDecode /Length 3 >>\nstream\nFF>\nendstream";
  struct Case {
    const char* name;
    std::string pdf;  // empty: `file` from the object library's images
    const char* file;
    int dpi;
    int columns = 12, rows = 6;
  };
  const std::string images = std::string(FORMPEN_SOURCE_DIR) + "/pdfcore/tests/data/images/";
  const Case cases[] = {
      {"gray", page("/ColorSpace /DeviceGray", false), "", 96},
      {"gray_decode", page("/ColorSpace /DeviceGray /Decode [1 0]", true), "", 96},
      {"indexed_black_first", page("/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>]", false), "", 96},
      {"indexed_white_first", page("/ColorSpace [/Indexed /DeviceRGB 1 <FFFFFF000000>]", true), "", 96},
      {"indexed_decode", page("/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Decode [1 0]", true), "", 96},
      {"indexed_colours", page("/ColorSpace [/Indexed /DeviceRGB 1 <CC0000FFEE00>]", false), "", 96},
      {"gray_soft_mask", page("/ColorSpace /DeviceGray /SMask 6 0 R", false, opaque), "", 96},
      {"indexed_decode_soft_mask",
       page("/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Decode [1 0] /SMask 6 0 R", true, opaque), "", 96},
      {"stencil", page("/ImageMask true", false), "", 96},
      {"stencil_decode", page("/ImageMask true /Decode [1 0]", true), "", 96},
      // 45 x 17 samples of one-pixel features; the CCITT one has /BlackIs1 true.
      {"gray1", "", "gray1.pdf", 1152, 45, 17},
      {"g4", "", "g4.pdf", 1152, 45, 17},
  };
  bool keep = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string();
    std::string in = c.pdf.empty() ? images + c.file : stem + ".pdf";
    if (!c.pdf.empty()) {
      FILE* f = std::fopen(in.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.pdf.data(), 1, c.pdf.size(), f);
      std::fclose(f);
    }
    in = ShellQuote(in);
    const std::string dpi = std::to_string(c.dpi);
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 " + dpi + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("mutool draw -q -r " + dpi + " -o " + ShellQuote(stem + ".mupdf.png") + " " + in +
                           " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    ASSERT_EQ(ours.w, mupdf.w);
    ASSERT_EQ(ours.h, mupdf.h);
    // The colour at each sample's centre: the device smooths enlarged images and draws them a
    // pixel larger, which moves edges but leaves the centres.
    int wrong = 0;
    for (int sy = 0; sy < c.rows; ++sy)
      for (int sx = 0; sx < c.columns; ++sx) {
        const int x = (2 * sx + 1) * ours.w / (2 * c.columns), y = (2 * sy + 1) * ours.h / (2 * c.rows);
        const unsigned char* a = &ours.rgb[(size_t(y) * ours.w + x) * 3];
        const unsigned char* b = &mupdf.rgb[(size_t(y) * mupdf.w + x) * 3];
        for (int k = 0; k < 3; ++k) wrong += std::abs(int(a[k]) - int(b[k])) > 64 ? 1 : 0;
      }
    std::printf("%-20s ours/mutool %5.1f dB, %d of %d sample centres off\n", c.name, fptest::Psnr(ours, mupdf), wrong,
                c.rows * c.columns * 3);
    EXPECT_EQ(wrong, 0) << "in " << dir;
    keep = keep || wrong;
  }
  if (!keep) fs::remove_all(dir);
}

// Images whose depth or size no sample layout has (as image XObjects and inline images) are
// left out and the rest of the page is drawn: the page comes out as the same page without
// them, and near what pdftoppm draws of it.
TEST(PdfrenderPng, InvalidImagesLeaveTheRestOfThePage) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_invalid_images");
  const std::string valid = "/Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray";
  const std::vector<std::string> invalid = {
      "/Width 3 /Height 4 /BitsPerComponent 0", "/Width 3 /Height 4 /ColorSpace /Foo /BitsPerComponent 0",
      "/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 0",
      "/Width 4 /Height 4 /ColorSpace /DeviceRGB /BitsPerComponent 64",
      "/Width 0 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8"};
  const std::string data(16, 'y');
  auto page = [&](bool withInvalid) {
    std::string content = "1 0 0 rg 0 0 30 40 re f q 20 0 0 20 35 10 cm /Valid Do Q ";
    std::string xobjects = "/Valid 5 0 R";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "", "",
        "<< /Type /XObject /Subtype /Image " + valid + " /Length 16 >>\nstream\n" + data + "\nendstream"};
    for (size_t i = 0; withInvalid && i < invalid.size(); ++i) {
      const std::string name = "/Bad" + std::to_string(i);
      xobjects += " " + name + " " + std::to_string(objects.size() + 1) + " 0 R";
      objects.push_back("<< /Type /XObject /Subtype /Image " + invalid[i] + " /Length 16 >>\nstream\n" + data +
                        "\nendstream");
      content += "q 30 0 0 30 " + std::to_string(5 + 10 * i) + " 5 cm " + name + " Do Q ";
      content += "q 30 0 0 30 " + std::to_string(10 * i) + " 10 cm BI " + invalid[i] + " /L 16 ID " + data + " EI Q ";
    }
    content += "0 0 1 rg 60 20 20 20 re f";
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 90 45] /Resources << /XObject << " + xobjects +
                 " >> >> /Contents 4 0 R >>";
    objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    return fptest::AssemblePdf(objects);
  };
  Image drawn[2];
  for (int withInvalid = 0; withInvalid < 2; ++withInvalid) {
    SCOPED_TRACE(withInvalid);
    const std::string stem = (dir / (withInvalid ? "invalid" : "plain")).string();
    const std::string pdf = page(withInvalid), in = ShellQuote(stem + ".pdf");
    FILE* f = std::fopen((stem + ".pdf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + in + " 1 96 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.status << " " << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler") +
                           " 2>/dev/null").ok());
    drawn[withInvalid] = fptest::ReadPng(stem + ".ours.png");
    ASSERT_FALSE(drawn[withInvalid].rgb.empty());
    EXPECT_GE(fptest::PsnrWithinPixel(drawn[withInvalid], fptest::ReadPng(stem + ".poppler.png")), 30);
  }
  EXPECT_EQ(drawn[0].w, drawn[1].w);
  EXPECT_EQ(drawn[0].h, drawn[1].h);
  EXPECT_TRUE(drawn[0].rgb == drawn[1].rgb) << "in " << dir;
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Images of more samples than the page player decodes at load are averaged down for the bitmap
// device's pixels: drawn as mutool draws them, upright and turned, at 96 and 300 dpi, and no
// further from pdftoppm than mutool is (less 1 dB). The grey image has large checks beside
// one-pixel stripes (a reduction that skips pixels turns those to bands; pdftoppm leaves faint
// ones); the colour one ramps in red and green under checks in blue. At 96 dpi the floor is
// 28 dB: the device smooths the checks' edges otherwise than the peers do, as it does a whole
// image there (29.8 dB from mutool, 31.5 from pdftoppm).
TEST(PdfrenderPng, LargeImagesAgreeWithPdftoppm) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_large_images");
  constexpr int greySide = 6144, colourSide = 3600;  // 37.7 and 38.9 MB of samples
  std::string grey(size_t(greySide) * greySide, '\0');
  for (int y = 0; y < greySide; ++y)
    for (int x = 0; x < greySide; ++x)
      grey[size_t(y) * greySide + x] =
          char(x < greySide / 2 ? ((x / 512 + y / 512) % 2 ? 220 : 30) : (x % 2 ? 255 : 0));
  std::string colour(size_t(colourSide) * colourSide * 3, '\0');
  for (int y = 0; y < colourSide; ++y)
    for (int x = 0; x < colourSide; ++x) {
      char* p = &colour[(size_t(y) * colourSide + x) * 3];
      p[0] = char(x * 255 / colourSide), p[1] = char(y * 255 / colourSide);
      p[2] = char((x / 300 + y / 300) % 2 ? 255 : 0);
    }
  const std::string packedGrey = deflated(grey), packedColour = deflated(colour);
  ASSERT_FALSE(packedGrey.empty() || packedColour.empty());
  auto image = [](int side, const char* space, const std::string& data) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
           " /ColorSpace " + space + " /BitsPerComponent 8 /Filter /FlateDecode /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string content =
      "q 150 0 0 150 10 130 cm /Grey Do Q q 112 65 -65 112 230 120 cm /Colour Do Q q 90 0 0 90 20 20 cm /Grey Do Q";
  const std::string pdf = fptest::AssemblePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /Grey 5 0 R /Colour 6 0 R "
       ">> >> /Contents 4 0 R >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       image(greySide, "/DeviceGray", packedGrey), image(colourSide, "/DeviceRGB", packedColour)});
  const std::string in = (dir / "large.pdf").string();
  {
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  for (const auto& [dpi, floor] : {std::pair{"96", 28.0}, {"300", 30.0}}) {
    SCOPED_TRACE(dpi);
    const std::string stem = (dir / (std::string("large_") + dpi)).string();
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + ShellQuote(in) + " 1 " + dpi + " " +
                                                 ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r " + std::string(dpi) + " -png -singlefile " + ShellQuote(in) + " " +
                           ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r " + std::string(dpi) + " -o " + ShellQuote(stem + ".mupdf.png") + " " +
                           ShellQuote(in) + " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
    const Image mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double vsMupdf = fptest::PsnrWithinPixel(ours, mupdf), vsPoppler = fptest::PsnrWithinPixel(ours, poppler);
    const double peers = fptest::PsnrWithinPixel(poppler, mupdf);
    std::printf("large images at %s dpi, within a pixel: ours/mutool %5.1f  ours/pdftoppm %5.1f  "
                "pdftoppm/mutool %5.1f dB\n",
                dpi, vsMupdf, vsPoppler, peers);
    EXPECT_GE(vsMupdf, floor) << "in " << dir;
    EXPECT_GE(vsPoppler, std::min(floor, peers - 1)) << "in " << dir;
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A stencil mask past 2^28 pixels (16400 a side, a checkerboard of 16 squares a side) drawn twice
// in red, at two sizes, and one wider than libpng's own limit (1,000,001 x 256, drawn 500 x 4 pt:
// nothing was drawn): drawn from the shares of their pixels that paint, as pdftoppm draws them.
TEST(PdfrenderPng, LargeStencilsAgreeWithPdftoppm) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_large_stencil");
  // A stencil of width x height bits, packed, drawn by `content` as /M.
  auto stencilPdf = [](int width, int height, const std::string& bits, const std::string& content) {
    std::string packed(compressBound(uLong(bits.size())), '\0');
    uLongf length = uLongf(packed.size());
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(bits.data()),
                  uLong(bits.size()), 1) != Z_OK)
      return std::string();
    packed.resize(length);
    return fptest::AssemblePdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /M 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
             " /ImageMask true /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
             packed + "\nendstream"});
  };
  constexpr int side = 16400, square = side / 16;
  const size_t rowBytes = size_t(side + 7) / 8;
  std::string bits(rowBytes * side, '\0');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if ((x / square + y / square) % 2) bits[size_t(y) * rowBytes + size_t(x / 8)] |= char(0x80 >> (x % 8));
  // Past libpng's own limit of 1,000,000 pixels a side: 1,000,001 x 256 in bands of 512 columns.
  constexpr int wide = 1000001, wideRows = 256;
  std::string row(size_t(wide + 7) / 8, '\0');
  for (size_t i = 0; i < row.size(); ++i) row[i] = (i / 64) % 2 ? '\xFF' : '\0';
  std::string wideBits;
  for (int y = 0; y < wideRows; ++y) wideBits += row;
  const struct {
    const char* name;
    std::string pdf;
  } kPages[] = {
      {"16400", stencilPdf(side, side, bits,
                           "1 0 0 rg q 400 0 0 400 50 350 cm /M Do Q q 150 0 0 150 430 100 cm /M Do Q")},
      {"1000001 x 256", stencilPdf(wide, wideRows, wideBits, "0 0 1 rg q 500 0 0 4 50 100 cm /M Do Q")},
  };
  for (const auto& page : kPages) {
    ASSERT_FALSE(page.pdf.empty());
    const std::string in = (dir / "stencil.pdf").string();
    {
      FILE* f = std::fopen(in.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(page.pdf.data(), 1, page.pdf.size(), f);
      std::fclose(f);
    }
    for (const auto& [dpi, floor] : {std::pair{"72", 30.0}, {"150", 35.0}}) {
      SCOPED_TRACE(std::string(page.name) + " at " + dpi);
      const std::string stem = (dir / (std::string("stencil_") + dpi)).string();
      const fptest::CommandOutput run = RunCommand(pdfrender() + " " + ShellQuote(in) + " 1 " + dpi + " " +
                                                   ShellQuote(stem + ".ours.png") + " 2>&1");
      ASSERT_TRUE(run.ok()) << run.text;
      EXPECT_EQ(run.text, "");
      ASSERT_TRUE(RunCommand("pdftoppm -r " + std::string(dpi) + " -png -singlefile " + ShellQuote(in) + " " +
                             ShellQuote(stem + ".poppler")).ok());
      const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
      ASSERT_FALSE(ours.rgb.empty());
      const double vsPoppler = fptest::PsnrWithinPixel(ours, poppler);
      std::printf("stencil of %s pixels at %s dpi: ours/pdftoppm %5.1f (within a pixel %5.1f) dB\n", page.name, dpi,
                  fptest::Psnr(ours, poppler), vsPoppler);
      EXPECT_GE(vsPoppler, floor) << "in " << dir;
    }
    if (::testing::Test::HasFailure()) return;
  }
  fs::remove_all(dir);
}

// A grey image of 24000 pixels a side (576 MB of samples, past what the stream filters decode
// at once) in checks of 3000 pixels, drawn twice, behind FlateDecode alone and behind
// ASCIIHexDecode before it: drawn as pdftoppm draws it, its rows averaged as they are inflated
// (the hexadecimal text decoded whole first), in bounded memory and without a message.
TEST(PdfrenderPng, ImagesPastTheDecodeLimitAreDrawn) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_huge_image");
  constexpr int side = 24000, check = 3000;
  std::string packed;
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    std::string rows[2] = {std::string(size_t(side), '\0'), std::string(size_t(side), '\0')};
    for (int x = 0; x < side; ++x) {
      rows[0][size_t(x)] = char(x / check % 2 ? 200 : 60);
      rows[1][size_t(x)] = char(x / check % 2 ? 60 : 200);
    }
    std::string chunk(1 << 16, '\0');
    for (int y = 0; y < side; ++y) {
      std::string& row = rows[y / check % 2];
      z.next_in = reinterpret_cast<Bytef*>(row.data());
      z.avail_in = uInt(row.size());
      const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
      int rc = Z_OK;
      do {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = uInt(chunk.size());
        rc = deflate(&z, flush);
        packed.append(chunk.data(), chunk.size() - z.avail_out);
      } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
  }
  std::string hex;
  hex.reserve(packed.size() * 2 + 1);
  for (unsigned char c : packed) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  hex += '>';
  const struct {
    const char* name;
    const char* filter;
    const std::string& data;
  } chains[] = {{"flate", "/FlateDecode", packed}, {"hexflate", "[/ASCIIHexDecode /FlateDecode]", hex}};
  const std::string content = "q 400 0 0 400 50 350 cm /Im Do Q q 150 0 0 150 420 100 cm /Im Do Q";
  for (const auto& c : chains) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writePage((dir / c.name).string() + ".pdf", "0 0 612 792", "<< /XObject << /Im 5 0 R >> >>", content,
                          {"<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                           std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter " + c.filter +
                           " /Length " + std::to_string(c.data.size()) + " >>\nstream\n" + c.data + "\nendstream"}));
    const std::string stem = (dir / c.name).string();
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + ShellQuote(stem + ".pdf") + " 1 150 " +
                                                 ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    EXPECT_EQ(run.text, "");
  }
  // The largest child so far is pdfrender: the samples are never held whole.
  if (!fptest::kAddressSanitizer) {
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << "KB";
  }
  const std::string poppler = (dir / "poppler").string();
  ASSERT_TRUE(RunCommand("pdftoppm -r 150 -png -singlefile " + ShellQuote((dir / "flate.pdf").string()) + " " +
                         ShellQuote(poppler)).ok());
  const Image theirs = fptest::ReadPng(poppler + ".png");
  for (const auto& c : chains) {
    SCOPED_TRACE(c.name);
    const Image ours = fptest::ReadPng((dir / c.name).string() + ".ours.png");
    ASSERT_FALSE(ours.rgb.empty());
    const double vsPoppler = fptest::PsnrWithinPixel(ours, theirs);
    std::printf("grey image of 24000 pixels (%s) at 150 dpi: ours/pdftoppm %5.1f (within a pixel %5.1f) dB\n", c.name,
                fptest::Psnr(ours, theirs), vsPoppler);
    EXPECT_GE(vsPoppler, 30.0) << "in " << dir;
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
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

// The libraries only encryption, TIFF pictures and character set detection call are opened at
// their first use, so a page that never calls them neither maps them nor resolves their symbols
// at start; the page still draws.
TEST(PdfrenderPng, StartsWithoutTheLibrariesOnlySomePagesCall) {
  const fptest::CommandOutput listed = RunCommand("ldd " + pdfrender());
  ASSERT_TRUE(listed.ok()) << listed.text;
  ASSERT_NE(listed.text.find("libc.so"), std::string::npos) << listed.text;
  for (const char* library : {"libcrypto.so", "libtiff.so", "libicui18n.so"})
    EXPECT_EQ(listed.text.find(library), std::string::npos) << library << " is loaded at start:\n" << listed.text;
  const fs::path dir = tempDir("pdfrender_start");
  const std::string png = (dir / "tiny.png").string();
  EXPECT_TRUE(RunCommand(pdfrender() + " " + ShellQuote(fixture("tiny")) + " 1 72 " + ShellQuote(png)).ok());
  EXPECT_FALSE(fptest::ReadPng(png).rgb.empty());
  fs::remove_all(dir);
}

// The road from the drawn page to its PNG file keeps every pixel: pages drawn before it changed
// (a blank page, embedded text, images, a JPEG drawn reduced, a soft mask and blend modes, a
// group) decode to the same pixels, hashed (FNV-1a over the RGB samples) from the files that road
// wrote. Their rows take both filters the encoder chooses among. The files are 8-bit RGB with the
// resolution in pHYs, and pngcheck finds nothing wrong with them.
TEST(PdfrenderPng, PagesDecodeToThePixelsTheyHadBefore) {
  const fs::path dir = tempDir("pdfrender_pixels");
  const fs::path blank = dir / "blank.pdf";
  {
    const std::string pdf = fptest::AssemblePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                 "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"});
    FILE* f = std::fopen(blank.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pdf.data(), 1, pdf.size(), f);
    std::fclose(f);
  }
  struct Case {
    std::string pdf;
    int w, h;
    uint64_t hash;
  };
  const Case cases[] = {
      {blank.string(), 300, 200, 0x1fd87705ef842285u},
      {fixture("text_embedded"), 300, 200, 0xd7f60e532023938cu},
      {fixture("images"), 200, 200, 0x03f838d914a169feu},
      {fixture("jpeg_reduced"), 200, 100, 0x75197dd119e29ffau},
      {fixture("smask"), 200, 200, 0xb5d8598564a9a5d7u},
      {fixture("blends_rgb"), 200, 200, 0x8fed748e8bd3fe45u},
      {fixture("group_text"), 200, 200, 0xfe46d91d8c665de4u},
  };
  const bool pngcheck = fptest::HaveCommand("pngcheck");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdf);
    const std::string png = (dir / (fs::path(c.pdf).stem().string() + ".png")).string();
    const fptest::CommandOutput run =
        RunCommand(pdfrender() + " " + ShellQuote(c.pdf) + " 1 72 " + ShellQuote(png) + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    const Image image = fptest::ReadPng(png);
    ASSERT_EQ(image.w, c.w);
    ASSERT_EQ(image.h, c.h);
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char b : image.rgb) hash = (hash ^ b) * 0x100000001b3u;
    EXPECT_EQ(hash, c.hash) << std::hex << "0x" << hash;
    FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char head[50] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    ASSERT_EQ(got, sizeof head);
    EXPECT_EQ(head[24], 8);  // bit depth
    EXPECT_EQ(head[25], 2);  // RGB
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 37), 4), "pHYs");
    const uint32_t ppm = uint32_t(head[41]) << 24 | uint32_t(head[42]) << 16 | uint32_t(head[43]) << 8 | head[44];
    EXPECT_EQ(ppm, 72u * 10000 / 254);
    if (pngcheck) {
      EXPECT_TRUE(RunCommand("pngcheck -q " + ShellQuote(png)).ok());
    }
  }
  fs::remove_all(dir);
}

// A square of an image, in pixels.
Image crop(const Image& img, int x, int y, int side) {
  Image out;
  if (x < 0 || y < 0 || x + side > img.w || y + side > img.h) return out;
  out.w = out.h = side;
  for (int j = 0; j < side; ++j)
    out.rgb.insert(out.rgb.end(), img.rgb.begin() + (size_t(y + j) * img.w + x) * 3,
                   img.rgb.begin() + (size_t(y + j) * img.w + x + side) * 3);
  return out;
}

// Groups, soft masks and Type 3 glyphs as the readers draw them, at 72 dpi: d0 glyphs in their
// own colours (drawn straight, and through a group inside the glyph); /Alpha soft masks, plain
// and skewed; a turned luminosity mask, smooth; twenty nested turned isolated knockout groups;
// a group under each of the sixteen blend modes, each mode's square on its own; isolated groups
// under Normal and under Difference whose objects blend (with each other only, not with the
// page), and a non-isolated one beside them (its objects blend with the page); an isolated group
// inside another whose objects blend by Difference; a knockout group of translucent squares
// (pdftoppm draws it as a plain group, mutool knocks out). Each page or
// square as near one reader (each pixel matched within a pixel) as the readers are to each
// other less 1 dB, or 30 dB.
TEST(PdfrenderPng, GroupsMasksAndColouredGlyphsAgreeWithTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_groups");
  const char* pages[] = {"t3-d0-colours-no-form", "t3-d0-glyph-group", "grp-smask-alpha-plain",
                         "grp-smask-alpha-skewed", "grp-smask-lum-turned", "grp-nested-20-turned",
                         "grp-blend-modes", "grp2-iso-inner-difference", "grp2-iso-inner-multiply",
                         "grp-iso-noko-difference", "grp2-noniso-inner-multiply", "grp3-nested-iso-difference",
                         "grp-knockout-translucent"};
  bool keep = false;
  auto expectNear = [&](const std::string& what, const Image& ours, const Image& poppler, const Image& mupdf) {
    const auto [vsPoppler, vsMupdf, peers] = CompareWithReaders(what.c_str(), ours, poppler, mupdf);
    const double floor = std::min(30.0, peers - 1);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), floor) << what << " in " << dir;
    keep = keep || std::max(vsPoppler, vsMupdf) < floor;
  };
  for (const char* name : pages) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    const std::string stem = (dir / name).string();
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + in + " 1 72 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 72 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 72 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    if (std::string(name) != "grp-blend-modes") {
      expectNear(name, ours, poppler, mupdf);
      continue;
    }
    ASSERT_EQ(ours.w, 300);
    // The squares, 70 points each, in the order the page draws them from its foot.
    const char* modes[] = {"Normal",   "Multiply",  "Screen",     "Overlay", "Darken",     "Lighten",
                           "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
                           "Hue",      "Saturation", "Color",     "Luminosity"};
    const double xs[] = {3.3, 76.4, 149.5, 222.6}, ys[] = {3.7, 77, 150.3, 223.6};
    for (int k = 0; k < 16; ++k) {
      const int x = int(std::lround(xs[k % 4])), y = int(std::lround(300 - ys[k / 4] - 70));
      expectNear(std::string(modes[k]), crop(ours, x, y, 70), crop(poppler, x, y, 70), crop(mupdf, x, y, 70));
    }
  }
  if (!keep) fs::remove_all(dir);
}

// Resources by names holding '#' (written #23): a form in a dictionary of one key and in one of
// 40 (searched by its order), a font and a graphics state; a form and a font named in UTF-8
// (raw and escaped) and a form named by a byte no code page reads (b#80). Each is found: the
// page as near one reader (each pixel matched within a pixel) as 30 dB (11 and 20 dB when the
// '#' names were missed, 4 to 5 dB the others), on the PNG road and the PDF road.
TEST(PdfrenderPng, ResourcesByNamesHoldingNumberSignsAreFound) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_hash_names");
  bool keep = false;
  for (const char* name : {"hash-H23a-keys1", "hash-H2366-keys40", "hash-font-gs", "name-utf8-form-font",
                           "name-utf8-escaped-form-font", "name-escaped-80-form"}) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    const std::string stem = (dir / name).string();
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + in + " 1 72 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    EXPECT_EQ(run.text.find("Missing"), std::string::npos) << run.text;
    const fptest::CommandOutput pdf = RunCommand(pdfrender() + " " + in + " " + ShellQuote(stem + ".ours.pdf") + " 2>&1");
    ASSERT_TRUE(pdf.ok()) << pdf.text;
    EXPECT_EQ(pdf.text.find("Missing"), std::string::npos) << pdf.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r 72 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 72 -png -singlefile " + ShellQuote(stem + ".ours.pdf") + " " +
                           ShellQuote(stem + ".written")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 72 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
    const auto [vsPoppler, vsMupdf, peers] = CompareWithReaders(name, ours, poppler, fptest::ReadPng(stem + ".mupdf.png"));
    const double written = fptest::PsnrWithinPixel(fptest::ReadPng(stem + ".written.png"), poppler);
    std::printf("%-16s written to PDF, drawn by pdftoppm: %5.1f dB to its drawing of the input\n", name, written);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), 30.0) << "in " << dir;
    EXPECT_GE(written, 30.0) << "in " << dir;
    keep = keep || std::max(vsPoppler, vsMupdf) < 30.0 || written < 30.0;
  }
  if (!keep) fs::remove_all(dir);
}

// The same groups written to PDF keep what blends inside an isolated group to the group, a
// nested isolated group's isolation inside the outer one and a knockout group's /K: each reader
// draws the output as near its own drawing of the input as 30 dB (the groups' forms are written
// with /I and /K, one inside another, and a painting's own blend mode inside a form stays in its
// content). mutool knocks out; pdftoppm does not, and draws the knockout group as a plain one.
// A non-isolated, non-knockout group drawn at opacity 0.5, under Multiply, under Difference (its
// objects blending inside by Difference and Multiply) or under a luminosity soft mask is still a
// group: its objects composite first and the result takes the opacity, the mode or the mask once.
TEST(PdfrenderPng, GroupsKeepTheirKindInThePdfOutput) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_group_output");
  for (const char* name : {"grp2-iso-inner-difference", "grp2-iso-inner-multiply", "grp-iso-noko-difference",
                           "grp2-noniso-inner-multiply", "grp3-nested-iso-difference", "grp-knockout-translucent",
                           "noniso-group-ca05", "noniso-group-multiply", "grp-noniso-noko-difference",
                           "grp-noniso-smask-lum"}) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    const std::string stem = (dir / name).string(), out = ShellQuote(stem + ".pdf");
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + in + " " + out + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    for (const char* reader : {"pdftoppm", "mutool"}) {
      auto draw = [&](const std::string& pdf, const std::string& png) {
        return std::string(reader) == "pdftoppm"
                   ? RunCommand("pdftoppm -r 72 -png -singlefile " + pdf + " " + ShellQuote(png)).ok()
                   : RunCommand("mutool draw -q -r 72 -o " + ShellQuote(png + ".png") + " " + pdf + " 1 2>/dev/null").ok();
      };
      const std::string base = stem + "." + reader;
      ASSERT_TRUE(draw(in, base + ".input"));
      ASSERT_TRUE(draw(out, base + ".output"));
      const Image input = fptest::ReadPng(base + ".input.png"), output = fptest::ReadPng(base + ".output.png");
      const double got = fptest::Psnr(output, input);
      std::printf("%-28s written and drawn again by %-8s: %5.1f dB to the input\n", name, reader, got);
      EXPECT_GE(got, 30.0) << reader << ", in " << dir;
    }
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// Reduced pictures, against pdftoppm at its default smoothing (plain PSNR) with mutool for scale:
// - twelve strips of 4810 x 16 samples at 600 ppi, each by its own cm, one under another, at
//   72 dpi: tiles that meet, each smoothed as a picture alone is (unsmoothed, their rows came
//   out 6 dB further from pdftoppm than mutool's);
// - a 555 x 600 JPEG at 180 ppi beside a 185 x 200 one at 72 ppi, RC4-encrypted, at 72 dpi.
// Each page as near pdftoppm as mutool is.
TEST(PdfrenderPng, ReducedPicturesCoverAndFilterAsTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_reduced");
  bool keep = false;
  for (const auto& [name, dpi] : {std::pair{"picture-strips-600ppi", 72}, std::pair{"picture-jpeg-180ppi", 72}}) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    const std::string stem = (dir / name).string(), r = std::to_string(dpi);
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + in + " 1 " + r + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    ASSERT_TRUE(RunCommand("pdftoppm -r " + r + " -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r " + r + " -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
    const Image ours = fptest::ReadPng(stem + ".ours.png");
    const Image poppler = fptest::ReadPng(stem + ".poppler.png"), mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(ours.rgb.empty());
    ASSERT_EQ(ours.w, poppler.w);
    ASSERT_EQ(ours.h, poppler.h);
    const double vsPoppler = fptest::Psnr(ours, poppler), peers = fptest::Psnr(mupdf, poppler);
    std::printf("%-22s ours/pdftoppm %5.1f  ours/mutool %5.1f  mutool/pdftoppm %5.1f dB\n", name, vsPoppler,
                fptest::Psnr(ours, mupdf), peers);
    EXPECT_GE(vsPoppler, peers) << "in " << dir;
    keep = keep || vsPoppler < peers;
  }
  if (!keep && !::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A TrueType program's quadratic curves drawn where the font puts them: a large "o" of the
// embedded face (its outline all quadratics) against pdftoppm at 72 dpi, at 400 points (from the
// glyph store) and at 900 points (from the path). A quadratic drawn as the cubic (control, end,
// end) runs up to 1 % of the radius inside the true curve: 600 and 3,000 edge pixels here are
// then more than 100 levels off pdftoppm's; drawn as its own cubic, none is.
TEST(PdfrenderPng, QuadraticCurvesLieWhereTheFontPutsThem) {
  const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  std::ifstream in(face, std::ios::binary);
  if (!in) GTEST_SKIP() << face << " missing";
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const fs::path dir = tempDir("pdfrender_quadratics");
  const std::string stem = (dir / "o").string(), pdf = stem + ".pdf";
  const std::string packed = deflated(program);
  ASSERT_TRUE(writePage(pdf, "0 0 1100 700", "<< /Font << /F1 5 0 R >> >>",
                        "BT /F1 400 Tf 40 200 Td (o) Tj ET BT /F1 900 Tf 450 60 Td (o) Tj ET",
                        {"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 111 /LastChar 111 "
                         "/Widths [612] /FontDescriptor 6 0 R /Encoding /WinAnsiEncoding >>",
                         "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                         "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
                         "<< /Length " + std::to_string(packed.size()) + " /Length1 " + std::to_string(program.size()) +
                             " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream"}));
  const fptest::CommandOutput run =
      RunCommand(pdfrender() + " " + ShellQuote(pdf) + " 1 72 " + ShellQuote(stem + ".ours.png") + " 2>&1");
  ASSERT_TRUE(run.ok()) << run.text;
  ASSERT_TRUE(RunCommand("pdftoppm -r 72 -png -singlefile " + ShellQuote(pdf) + " " + ShellQuote(stem + ".poppler")).ok());
  const Image ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
  ASSERT_EQ(ours.w, 1100);
  ASSERT_EQ(ours.h, 700);
  ASSERT_EQ(poppler.w, ours.w);
  ASSERT_EQ(poppler.h, ours.h);
  bool keep = false;
  for (const auto& [from, to, what] : {std::tuple{0, 420, "400 pt"}, std::tuple{420, 1100, "900 pt"}}) {
    int ink = 0, off = 0;
    for (int y = 0; y < ours.h; ++y)
      for (int x = from; x < to; ++x) {
        const size_t at = (size_t(y) * ours.w + x) * 3;
        ink += ours.rgb[at] < 128;
        off += std::abs(int(ours.rgb[at]) - int(poppler.rgb[at])) > 100;
      }
    std::printf("%s: %d inked pixels, %d more than 100 levels off pdftoppm's\n", what, ink, off);
    EXPECT_GT(ink, to == 420 ? 15000 : 80000) << what;
    EXPECT_LE(off, 20) << what << ", in " << dir;
    keep = keep || off > 20;
  }
  if (!keep) fs::remove_all(dir);
}

}  // namespace pdfrender_png_test

namespace pdfrender_png_test {

// Page n of the file (a quoted path) drawn at dpi by pdfrender and by pdftoppm, as stem.ours.png
// and stem.poppler.png; false, with the reason, when either fails.
::testing::AssertionResult DrawWithPdftoppm(const std::string& in, int n, int dpi, const std::string& stem,
                                            Image& ours, Image& poppler) {
  const std::string page = std::to_string(n), res = std::to_string(dpi);
  const fptest::CommandOutput run =
      RunCommand(pdfrender() + " " + in + " " + page + " " + res + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
  if (!run.ok()) return ::testing::AssertionFailure() << run.text;
  if (!RunCommand("pdftoppm -r " + res + " -png -singlefile -f " + page + " -l " + page + " " + in + " " +
                  ShellQuote(stem + ".poppler") + " 2>/dev/null").ok())
    return ::testing::AssertionFailure() << "pdftoppm failed";
  ours = fptest::ReadPng(stem + ".ours.png");
  poppler = fptest::ReadPng(stem + ".poppler.png");
  if (ours.rgb.empty() || poppler.rgb.empty()) return ::testing::AssertionFailure() << "no image";
  return ::testing::AssertionSuccess();
}

// Page trees as pdftoppm walks them, each page found drawn and no other: 400 nested nodes, an
// inner /Count of 10 over 2 pages, /Kids naming missing objects, a cycle back to the root with
// pages before and after it, a /Pages that names a page. The PDF form holds every page found;
// chosen pages at 24 dpi are held against pdftoppm's page of that number.
TEST(PdfrenderPng, PageTreesAreWalkedAsPdftoppmWalksThem) {
  for (const char* tool : {"pdftoppm", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_trees");
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/";
  // 400 nodes each holding the next node and a page, the deepest one page: 400 pages.
  std::vector<std::string> deep = {"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int i = 0; i < 400; ++i) {
    const int node = 3 + 3 * i, page = node + 1, content = node + 2;
    const std::string next = i + 1 < 400 ? std::to_string(node + 3) + " 0 R " : "";
    deep.push_back("<< /Type /Pages /Kids [" + next + std::to_string(page) + " 0 R] /Count 799 >>");
    deep.push_back("<< /Type /Page /MediaBox [0 0 200 200] /Resources << /Font << /F1 2 0 R >> >> /Contents " +
                   std::to_string(content) + " 0 R >>");
    const std::string ops = "0.2 0.4 0.6 rg 10 10 " + std::to_string(20 + i % 150) + " 50 re f BT /F1 40 Tf 20 120 Td (" +
                            std::to_string(400 - i) + ") Tj ET";
    deep.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  deep[0] = "<< /Type /Catalog /Pages 3 0 R >>";
  {
    const std::string bytes = fptest::AssemblePdf(deep);
    std::ofstream((dir / "tree-deep-400.pdf").string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  const struct {
    std::string path;
    int pages;
    std::vector<int> drawn;
  } cases[] = {
      {(dir / "tree-deep-400.pdf").string(), 400, {1, 2, 200, 399, 400}},
      {data + "tree-inner-count-high.pdf", 5, {1, 2, 3, 4, 5}},
      {data + "tree-kids-missing-objects.pdf", 3, {1, 2, 3}},
      {data + "tree-cycle-root.pdf", 4, {1, 2, 3, 4}},
      {data + "tree-pages-to-page.pdf", 1, {1}},
  };
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string in = ShellQuote(c.path), pdf = ShellQuote((dir / "all.pdf").string());
    const fptest::CommandOutput all = RunCommand(pdfrender() + " " + in + " " + pdf + " 2>&1");
    ASSERT_TRUE(all.ok()) << all.text;
    EXPECT_EQ(RunCommand("qpdf --show-npages " + pdf).text, std::to_string(c.pages) + "\n");
    for (int n : c.drawn) {
      SCOPED_TRACE(n);
      Image ours, poppler;
      ASSERT_TRUE(DrawWithPdftoppm(in, n, 24, (dir / ("page" + std::to_string(n))).string(), ours, poppler));
      const double got = fptest::PsnrWithinPixel(ours, poppler);
      EXPECT_GE(got, 30) << "in " << dir;
      keep = keep || got < 30;
    }
  }
  if (!keep) fs::remove_all(dir);
}

// A sampled function whose /Size its 9 bytes cannot hold (4097, 2^31 - 4096 and 2^31 - 1
// samples) is refused at once: the axial shading paints nothing, as mutool draws it (pdftoppm
// paints a column of the first sample and nothing more), within a second of CPU.
TEST(PdfrenderPng, SampledFunctionsPastTheirDataPaintNothing) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_sampled_size");
  bool keep = false;
  for (const char* name : {"sampled-size-4097", "sampled-size-2147479552", "sampled-size-2147483647"}) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    const std::string stem = (dir / name).string();
    Image ours, poppler;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    ASSERT_TRUE(DrawWithPdftoppm(in, 1, 50, stem, ours, poppler));
    getrusage(RUSAGE_CHILDREN, &after);
    // The children's CPU: pdfrender's and pdftoppm's (0.06 s).
    const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) +
                       double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 1.0 * fptest::kSanitizerSlowdown);
    // mutool draws the page and ends with the shading's error.
    RunCommand("mutool draw -q -r 50 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null");
    const Image mupdf = fptest::ReadPng(stem + ".mupdf.png");
    ASSERT_FALSE(mupdf.rgb.empty());
    const auto [vsPoppler, vsMupdf, peers] = CompareWithReaders(name, ours, poppler, mupdf);
    EXPECT_GE(std::max(vsPoppler, vsMupdf), std::min(30.0, peers - 1)) << "in " << dir;
    EXPECT_TRUE(std::all_of(ours.rgb.begin(), ours.rgb.end(), [](unsigned char v) { return v == 255; }));
    keep = keep || !std::all_of(ours.rgb.begin(), ours.rgb.end(), [](unsigned char v) { return v == 255; });
  }
  if (!keep) fs::remove_all(dir);
}

// Damaged files whose first bytes are not the %PDF- marker (another comment in its place,
// binary bytes in its place, a blank line before it): the page a scan of the objects finds,
// as pdftoppm repairs and draws it.
TEST(PdfrenderPng, FilesWithoutTheMarkerAreReadByTheirObjects) {
  if (!fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  const fs::path dir = tempDir("pdfrender_marker");
  bool keep = false;
  for (const char* name : {"marker-other-comment", "marker-binary-first", "marker-blank-line"}) {
    SCOPED_TRACE(name);
    const std::string in = ShellQuote(std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf");
    Image ours, poppler;
    ASSERT_TRUE(DrawWithPdftoppm(in, 1, 72, (dir / name).string(), ours, poppler));
    const double got = fptest::PsnrWithinPixel(ours, poppler);
    std::printf("%-22s ours/pdftoppm within a pixel %5.1f dB\n", name, got);
    EXPECT_GE(got, 30) << "in " << dir;
    keep = keep || got < 30;
  }
  if (!keep) fs::remove_all(dir);
}

// One red stroke of segments back and forth across a tall page, at 150 dpi: of 1,100,000 (in
// pieces, crossing 3.4 billion rows) it is left out and the page's messages say so once; of
// 2,000 it is drawn and nothing is said. The rest of the page is drawn either way.
TEST(PdfrenderPng, StrokesPastTheRenderersBoundAreTold) {
  const fs::path dir = tempDir("pdfrender_long_stroke");
  for (const int segments : {1100000, 2000}) {
    SCOPED_TRACE(segments);
    std::string content = "1 0 0 RG 2 w 50 -10 m";
    content.reserve(size_t(segments) * 10 + 100);
    for (int i = 0; i < segments; ++i) content += i % 2 ? " 50 -10 l" : " 50 1510 l";
    content += " S 0 0 1 rg 10 700 20 20 re f";
    const std::string stem = (dir / std::to_string(segments)).string();
    ASSERT_TRUE(writePage(stem + ".pdf", "0 0 100 1500", "<< >>", content));
    const fptest::CommandOutput run = RunCommand(pdfrender() + " " + ShellQuote(stem + ".pdf") + " 1 150 " +
                                                 ShellQuote(stem + ".png") + " 2>&1");
    ASSERT_TRUE(run.ok()) << run.text;
    size_t told = 0;
    for (size_t at = run.text.find("pdfrender: 16401 "); at != std::string::npos;
         at = run.text.find("pdfrender: 16401 ", at + 1))
      ++told;
    const bool refused = segments > 2000;
    EXPECT_EQ(told, refused ? 1u : 0u) << run.text;
    const Image png = fptest::ReadPng(stem + ".png");
    ASSERT_EQ(png.w, 209);
    ASSERT_EQ(png.h, 3125);
    auto rgb = [&](int x, int y) {
      const unsigned char* p = &png.rgb[(size_t(y) * size_t(png.w) + size_t(x)) * 3];
      return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(rgb(104, 1500), refused ? 0xFFFFFFu : 0xFF0000u);
    EXPECT_EQ(rgb(40, 1645), 0x0000FFu);
  }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// A page drawn by us, pdftoppm and mutool at that resolution: ours, pdftoppm's, mutool's.
std::tuple<Image, Image, Image> DrawnByAll(const std::string& pdf, const std::string& stem, int dpi) {
  const std::string in = ShellQuote(pdf), r = std::to_string(dpi);
  const fptest::CommandOutput run =
      RunCommand(pdfrender() + " " + in + " 1 " + r + " " + ShellQuote(stem + ".ours.png") + " 2>&1");
  EXPECT_TRUE(run.ok()) << run.text;
  EXPECT_TRUE(RunCommand("pdftoppm -r " + r + " -png -singlefile " + in + " " + ShellQuote(stem + ".poppler")).ok());
  EXPECT_TRUE(
      RunCommand("mutool draw -q -r " + r + " -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
  return {fptest::ReadPng(stem + ".ours.png"), fptest::ReadPng(stem + ".poppler.png"),
          fptest::ReadPng(stem + ".mupdf.png")};
}

// Lines of each width, dash pattern, cap and join as pdftoppm draws them (mutool for scale), a
// page each at 150 dpi: dots of zero-length dashes, dashes with their caps past both ends (the
// first one's before the line's start too), a pattern begun in a gap, an odd one, dashes round a
// zigzag's joins and round a rectangle's closing corner, and a solid line beside them. Each
// within a pixel as near pdftoppm as 33 dB, or as mutool is less 1 dB (20-33 dB while dots were
// drawn solid and capped dashes a width too long).
TEST(PdfrenderPng, DashesCapsAndJoinsAgreeWithTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_dashes");
  const std::string line = "20 50 m 280 50 l S", zigzag = "20 20 m 80 80 l 140 20 l 200 80 l 280 30 l S",
                    box = "30 20 240 60 re S";
  const struct {
    const char* name;
    const char* pen;
    const std::string& path;
  } cases[] = {
      {"2w-0-4-round", "2 w 1 J [0 4] 0 d", line},
      {"1w-0-2-round", "1 w 1 J [0 2] 0 d", line},
      {"3w-3-9-round", "3 w 1 J [3 9] 0 d", line},
      {"3w-3-9-square", "3 w 2 J [3 9] 0 d", line},
      {"3w-3-9-butt", "3 w 0 J [3 9] 0 d", line},
      {"4w-4-8-phase6-round", "4 w 1 J [4 8] 6 d", line},
      {"2w-5-odd-round", "2 w 1 J [5] 0 d", line},
      {"3w-0-6-square", "3 w 2 J [0 6] 0 d", line},
      {"5w-12-6-round-joins", "5 w 1 J 1 j [12 6] 0 d", zigzag},
      {"5w-12-6-2-6-square-miter", "5 w 2 J 0 j [12 6 2 6] 3 d", zigzag},
      {"5w-9-5-butt-bevel", "5 w 0 J 2 j [9 5] 0 d", zigzag},
      {"6w-solid-round", "6 w 1 J 1 j", zigzag},
      {"4w-20-10-round-closed", "4 w 1 J 0 j [20 10] 0 d", box},
  };
  bool keep = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = (dir / c.name).string();
    ASSERT_TRUE(writePage(stem + ".pdf", "0 0 300 100", "<< >>", std::string(c.pen) + " 0 0 0 RG " + c.path));
    const auto [ours, poppler, mupdf] = DrawnByAll(stem + ".pdf", stem, 150);
    ASSERT_FALSE(ours.rgb.empty());
    const ReadersCompared r = CompareWithReaders(c.name, ours, poppler, mupdf);
    const double floor = std::min(33.0, r.peers - 1);
    EXPECT_GE(r.vsPoppler, floor) << "in " << dir;
    keep = keep || r.vsPoppler < floor;
  }
  if (!keep) fs::remove_all(dir);
}

// Dense strokes as the readers draw them, at 72 dpi: a wave of 60,000 points 20 wide, the same
// filled and stroked, and a line chart of 5,000 points 3 wide with mitre joins (crests squared
// and the chart's corners turned in steps of 45 degrees while the stroke took whole logical
// units), within a pixel as near one
// reader as 40 dB or as the readers are less 1 dB. Pieced strokes (past 2^16 points) as their
// one-stroke twins: an acute bevelled corner where a cut is forced, round caps and a dash that
// stays on against the same undashed, and a mitred corner whose point repeats 9,001 times
// against the same once, each pair as near as 45 dB (38.5 and 34 dB with a cap drawn at the cut
// and the join lost).
TEST(PdfrenderPng, DenseAndPiecedStrokesAgreeWithTheReaders) {
  for (const char* tool : {"pdftoppm", "mutool"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const fs::path dir = tempDir("pdfrender_strokes");
  auto points = [](std::string& out, const std::vector<std::pair<double, double>>& ps) {
    char buf[64];
    for (size_t i = 0; i < ps.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%.4f %.4f %c\n", ps[i].first, ps[i].second, i == 0 ? 'm' : 'l');
      out += buf;
    }
  };
  std::vector<std::pair<double, double>> wave, chart, corner, repeated, dense;
  for (int i = 0; i < 60000; ++i) wave.push_back({40 + 532.0 * i / 59999, 396 + 40 * std::sin(i / 59999.0 * 60 * M_PI)});
  uint32_t seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245u + 12345u;
    chart.push_back({40 + 532.0 * i / 4999, 350 + 60 * std::sin(i / 700.0) + double(seed >> 16 & 0xFF) / 32});
  }
  // The corner at point 8,192, where a piece of 4,096 segments is cut when its dash stays on.
  for (int i = 0; i <= 8192; ++i) corner.push_back({100 + 400.0 * i / 8192, 300 + 96.0 * i / 8192});
  for (int i = 1; i < 61808; ++i) corner.push_back({500 - 400.0 * i / 61807, 396 + 96.0 * i / 61807});
  repeated = {{100, 200}, {300, 600}};
  for (int i = 0; i < 9000; ++i) repeated.push_back({300, 600});
  repeated.push_back({500, 200});
  for (int i = 0; i < 60000; ++i) dense.push_back({40 + 532.0 * i / 59999, 80 + 10 * std::sin(i / 900.0)});
  std::string waveText = "20 w 0 j 0 J 0 0 0 RG\n", chartText = "3 w 0 j 0 J 0 0 0.6 RG\n";
  points(waveText, wave);
  points(chartText, chart);
  std::string cornerText, repeatedText, onceText;
  points(cornerText, corner);
  points(repeatedText, repeated);
  points(onceText, {{100, 200}, {300, 600}, {500, 200}});
  std::string denseText;
  points(denseText, dense);
  const struct {
    const char* name;
    std::string content;
  } pages[] = {
      {"wave-60000-miter-20w", waveText + "S"},
      {"wave-filled-and-stroked-8w", "0.8 g 8 w 0 j 0 0 0 RG\n" + waveText.substr(waveText.find('\n') + 1) + "h B"},
      {"chart-5000-miter-3w", chartText + "S"},
      {"corner-dash-on", "20 w 2 j 1 J [100000 1] 0 d 0 0 0 RG\n" + cornerText + "S"},
      {"corner-solid", "20 w 2 j 1 J 0 0 0 RG\n" + cornerText + "S"},
      {"corner-repeat-9000", "20 w 0 j 0 J 0 0 0 RG\n" + repeatedText + denseText + "S"},
      {"corner-repeat-0", "20 w 0 j 0 J 0 0 0 RG\n" + onceText + denseText + "S"},
  };
  bool keep = false;
  std::vector<Image> drawn;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string stem = (dir / p.name).string();
    ASSERT_TRUE(writePage(stem + ".pdf", "0 0 612 792", "<< >>", p.content));
    const auto [ours, poppler, mupdf] = DrawnByAll(stem + ".pdf", stem, 72);
    ASSERT_FALSE(ours.rgb.empty());
    const ReadersCompared r = CompareWithReaders(p.name, ours, poppler, mupdf);
    const double floor = std::min(40.0, r.peers - 1);
    EXPECT_GE(std::max(r.vsPoppler, r.vsMupdf), floor) << "in " << dir;
    keep = keep || std::max(r.vsPoppler, r.vsMupdf) < floor;
    drawn.push_back(ours);
  }
  for (size_t k : {3, 5}) {
    const double twins = fptest::Psnr(drawn[k], drawn[k + 1]);
    std::printf("%s against %s: %5.1f dB\n", pages[k].name, pages[k + 1].name, twins);
    EXPECT_GE(twins, 45.0) << pages[k].name << " in " << dir;
    keep = keep || twins < 45.0;
  }
  if (!keep) fs::remove_all(dir);
}

}  // namespace pdfrender_png_test
