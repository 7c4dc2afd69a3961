// pdfrender against pdftoppm and mutool on pages a viewer's user looks at: annotations with
// their appearances, filled forms, link borders, unembedded fonts, damaged and inline images,
// small enlarged images and shadings. A page passes within 30 dB of pdftoppm at 96 dpi, or no
// further from pdftoppm than mutool is (less 1 dB) where those two differ by more, each pixel
// matched within a pixel (plain figures are printed beside). Protected
// files open with their password from the environment or standard input, and are refused with
// a message and their own status without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fptest/png_psnr.h"
#include "fptest/run_command.h"

namespace pdfrender_viewer_test {

namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

std::string pdfrender() { return "env -u FORMPEN_PASSWORD " + ShellQuote(PDFRENDER_PATH); }
std::string fixture(const std::string& name) {
  return std::string(FORMPEN_SOURCE_DIR) + "/tools/pdfrender/tests/data/" + name + ".pdf";
}

fs::path tempDir(const char* what) {
  const fs::path dir = fs::path(::testing::TempDir()) / (std::string(what) + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

struct Figures {
  double ours = 0, mutool = 0;        // PSNR against pdftoppm
  double oursNear = 0, mutoolNear = 0;  // the same, each pixel matched within a pixel
};

// Page 1 of the file drawn by the three at 96 dpi, smoothed; ours against pdftoppm, and
// mutool's against pdftoppm.
Figures compare(const std::string& pdf, const fs::path& dir, const std::string& name,
                const std::string& popplerArgs = "") {
  const std::string in = ShellQuote(pdf), stem = (dir / name).string();
  Figures f{-1, -1, -1, -1};
  const fptest::CommandOutput run = RunCommand(pdfrender() + " " + in + " 1 96 " + ShellQuote(stem + ".ours.png") + " 2>&1");
  EXPECT_TRUE(run.ok()) << run.text;
  EXPECT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile " + popplerArgs + " " + in + " " +
                         ShellQuote(stem + ".poppler") + " 2>/dev/null")
                  .ok());
  EXPECT_TRUE(
      RunCommand("mutool draw -q -r 96 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 2>/dev/null").ok());
  const fptest::RgbImage ours = fptest::ReadPng(stem + ".ours.png");
  const fptest::RgbImage poppler = fptest::ReadPng(stem + ".poppler.png");
  const fptest::RgbImage mupdf = fptest::ReadPng(stem + ".mupdf.png");
  if (ours.rgb.empty() || poppler.rgb.empty() || mupdf.rgb.empty()) return f;
  f.ours = fptest::Psnr(ours, poppler);
  f.mutool = fptest::Psnr(mupdf, poppler);
  f.oursNear = fptest::PsnrWithinPixel(ours, poppler);
  f.mutoolNear = fptest::PsnrWithinPixel(mupdf, poppler);
  return f;
}

bool haveOracles() { return fptest::HaveCommand("pdftoppm") && fptest::HaveCommand("mutool"); }

TEST(PdfrenderViewer, PagesAgreeWithTheViewers) {
  if (!haveOracles()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path dir = tempDir("pdfrender_viewer");
  struct Case {
    const char* name;
    double allowance;  // dB below the rule, where the bitmap device draws otherwise
  };
  const Case cases[] = {{"annotations", 0},     {"links", 0},           {"forms", 0},        {"fonts_standard", 0},
                        {"fonts_arial", 0},     {"images_short", 0},    {"images_tiny", 0},  {"inline_a85", 0},
                        {"shadings_radial", 0}, {"shadings_mesh", 0},  {"need_appearances", 0},
                        {"shadings_sampled_ramp", 0}, {"shadings_sampled_bits", 0}};
  bool keep = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = compare(fixture(c.name), dir, c.name);
    std::printf("%-16s ours/pdftoppm %5.1f (within a pixel %5.1f)  mutool/pdftoppm %5.1f (%5.1f) dB\n", c.name,
                f.ours, f.oursNear, f.mutool, f.mutoolNear);
    // Edges a pixel apart are judged as the other tests judge them: within a pixel.
    const bool pass = f.oursNear >= 30 - c.allowance || f.oursNear >= f.mutoolNear - 1 - c.allowance;
    EXPECT_TRUE(pass) << "in " << dir;
    keep = keep || !pass;
  }
  if (!keep) fs::remove_all(dir);
}

TEST(PdfrenderViewer, ProtectedFilesNeedTheirPassword) {
  if (!fptest::HaveCommand("qpdf")) GTEST_SKIP() << "qpdf missing";
  const fs::path dir = tempDir("pdfrender_protected");
  const std::string png = ShellQuote((dir / "out.png").string());
  struct Case {
    const char* file;
    const char* given;  // "env:PASSWORD", "stdin:PASSWORD" or "" for none
    int status;
    const char* message;  // a part of what is written on refusal
  } cases[] = {
      {"protected_rc4_40", "", 3, "is protected by a password"},
      {"protected_rc4_40", "env:user-pw", 0, ""},
      {"protected_rc4_40", "env:owner-pw", 0, ""},
      {"protected_rc4_40", "env:wrong", 3, "does not open"},
      {"protected_aes_128", "", 3, "is protected by a password"},
      {"protected_aes_128", "env:user-pw", 0, ""},
      {"protected_aes_128", "stdin:owner-pw", 0, ""},
      {"protected_aes_256", "", 3, "is protected by a password"},
      {"protected_aes_256", "stdin:user-pw", 0, ""},
      {"protected_aes_256", "env:owner-pw", 0, ""},
      {"protected_aes_256", "stdin:wrong", 3, "does not open"},
      {"protected_aes_256", "stdin:", 3, "does not open"},
      {"protected_owner_only", "", 0, ""},
      {"protected_owner_only", "stdin:owner-pw", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.given);
    fs::remove(dir / "out.png");
    const std::string given = c.given, password = given.substr(given.find(':') + 1);
    std::string command = pdfrender() + " " + ShellQuote(fixture(c.file)) + " 1 96 " + png + " 2>&1";
    if (given.rfind("env:", 0) == 0)
      command = "env FORMPEN_PASSWORD=" + ShellQuote(password) + " " + ShellQuote(PDFRENDER_PATH) + " " +
                ShellQuote(fixture(c.file)) + " 1 96 " + png + " 2>&1";
    if (given.rfind("stdin:", 0) == 0)
      command = "printf '%s\\n' " + ShellQuote(password) + " | " + pdfrender() + " -q " +
                ShellQuote(fixture(c.file)) + " 1 96 " + png + " 2>&1";
    const fptest::CommandOutput run = RunCommand(command);
    EXPECT_EQ(run.status, c.status) << run.text;
    EXPECT_NE(run.text.find(c.message), std::string::npos) << run.text;
    // The password never shows in what is written.
    if (!password.empty()) { EXPECT_EQ(run.text.find(password), std::string::npos) << run.text; }
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir / "out.png"));
      continue;
    }
    // The page as drawn from qpdf's decrypted copy, pixel for pixel.
    const std::string plain = ShellQuote((dir / "plain.pdf").string()), plainPng = ShellQuote((dir / "plain.png").string());
    ASSERT_TRUE(RunCommand("qpdf --decrypt --password=" + ShellQuote(password) + " " + ShellQuote(fixture(c.file)) +
                           " " + plain)
                    .ok());
    ASSERT_TRUE(RunCommand(pdfrender() + " " + plain + " 1 96 " + plainPng).ok());
    EXPECT_EQ(fptest::Psnr(fptest::ReadPng((dir / "out.png").string()), fptest::ReadPng((dir / "plain.png").string())),
              99.0);
  }
  // Without -q standard input is not read: the file is refused.
  const fptest::CommandOutput unasked =
      RunCommand("echo user-pw | " + pdfrender() + " " + ShellQuote(fixture("protected_aes_256")) + " 1 96 " + png + " 2>/dev/null");
  EXPECT_EQ(unasked.status, 3);
  fs::remove_all(dir);
}

}  // namespace pdfrender_viewer_test

namespace pdfrender_viewer_test {

// The second radial shading of the page (yellow to green, centre 225 225, radii 5 to 60)
// is painted in bands: at any resolution no pixel of the disc is left white between them.
TEST(PdfrenderViewer, RadialShadingsLeaveNoGaps) {
  const fs::path dir = tempDir("pdfrender_radial");
  for (int dpi : {72, 100, 150, 300}) {
    SCOPED_TRACE(dpi);
    const std::string png = (dir / ("radial" + std::to_string(dpi) + ".png")).string();
    ASSERT_TRUE(RunCommand(pdfrender() + " " + ShellQuote(fixture("shadings_radial")) + " 1 " + std::to_string(dpi) + " " +
                           ShellQuote(png) + " 2>/dev/null")
                    .ok());
    const fptest::RgbImage page = fptest::ReadPng(png);
    ASSERT_FALSE(page.rgb.empty());
    const double s = dpi / 72.0, cx = 225 * s, cy = (300 - 225) * s;
    int white = 0, inside = 0;
    for (int y = int(cy - 60 * s); y < int(cy + 60 * s); ++y)
      for (int x = int(cx - 60 * s); x < int(cx + 60 * s); ++x) {
        const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / s;
        if (r <= 8 || r >= 57 || x < 0 || y < 0 || x >= page.w || y >= page.h) continue;
        const unsigned char* p = &page.rgb[(size_t(y) * page.w + x) * 3];
        ++inside;
        white += p[0] == 255 && p[1] == 255 && p[2] == 255;
      }
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(white, 0);
  }
  fs::remove_all(dir);
}

}  // namespace pdfrender_viewer_test

namespace pdfrender_viewer_test {

// The object library's damaged files (qpdf's test files): each is drawn without a crash or a
// hang, and those both viewers draw are drawn too, near what pdftoppm draws.
TEST(PdfrenderViewer, DamagedFilesAreDrawn) {
  if (!haveOracles()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path data = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore" / "tests" / "data" / "repair";
  const fs::path dir = tempDir("pdfrender_damaged");
  int drawn = 0;
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string name = entry.path().stem().string(), in = ShellQuote(entry.path().string());
    SCOPED_TRACE(name);
    const std::string stem = (dir / name).string();
    const fptest::CommandOutput ours =
        RunCommand("timeout 60 " + pdfrender() + " " + in + " 1 72 " + ShellQuote(stem + ".ours.png") + " 2>&1");
    // Drawn, or refused with a message: never killed by a signal or the time limit.
    EXPECT_TRUE(ours.status == 0 || ours.status == 1) << ours.status << " " << ours.text;
    const bool poppler =
        RunCommand("pdftoppm -r 72 -png -singlefile " + in + " " + ShellQuote(stem + ".poppler") + " 2>/dev/null").ok();
    const bool mupdf =
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(stem + ".mupdf.png") + " " + in + " 1 >/dev/null 2>&1").ok();
    if (!poppler || !mupdf) continue;
    ++drawn;
    EXPECT_EQ(ours.status, 0) << ours.text;
    const fptest::RgbImage a = fptest::ReadPng(stem + ".ours.png"), b = fptest::ReadPng(stem + ".poppler.png");
    ASSERT_FALSE(a.rgb.empty());
    // Page sizes may differ by the rounding of a pixel; pages of one size are compared.
    if (a.w == b.w && a.h == b.h) { EXPECT_GE(fptest::PsnrWithinPixel(a, b), 30); }
  }
  EXPECT_GE(drawn, 10);
  fs::remove_all(dir);
}

// Damaged files whose catalog is found among the objects (no trailer, a trailer that is no
// dictionary or names nothing, an entry into another object, files cut short, in a content
// stream, before the page's resources or in the trailer): their whole pages drawn at 150 dpi
// as the readers draw them. Where neither reader draws a file, the same pages of another of
// the files stand in.
TEST(PdfrenderViewer, PagesOfFilesWithoutAUsableTrailerAreDrawn) {
  if (!haveOracles()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path data = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore" / "tests" / "data" / "repair";
  const fs::path dir = tempDir("pdfrender_no_trailer");
  const struct {
    const char* file;
    int pages;
    const char* oracle;  // the file the readers draw for these pages
  } cases[] = {{"no-trailer", 1, "no-trailer"},
               {"root-names-nothing", 1, "trailer-not-dictionary"},
               {"trailer-not-dictionary", 1, "trailer-not-dictionary"},
               {"xref-into-broken-object", 1, "xref-into-broken-object"},
               {"cut-short", 3, "cut-short"},
               {"cut-short-tree-last", 2, "cut-short"},
               {"cut-in-content", 1, "cut-in-content"},
               {"cut-before-resources", 1, "cut-before-resources"},
               {"trailer-cut-in-dictionary", 1, "trailer-cut-in-dictionary"},
               {"trailer-keyword-only", 1, "trailer-keyword-only"}};
  for (const auto& c : cases)
    for (int page = 1; page <= c.pages; ++page) {
      const std::string name = std::string(c.file) + "_" + std::to_string(page), number = std::to_string(page);
      SCOPED_TRACE(name);
      const std::string stem = (dir / name).string();
      const std::string in = ShellQuote((data / (std::string(c.file) + ".pdf")).string());
      const std::string theirs = ShellQuote((data / (std::string(c.oracle) + ".pdf")).string());
      const fptest::CommandOutput run =
          RunCommand(pdfrender() + " " + in + " " + number + " 150 " + ShellQuote(stem + ".ours.png") + " 2>&1");
      ASSERT_TRUE(run.ok()) << run.text;
      const fptest::RgbImage ours = fptest::ReadPng(stem + ".ours.png");
      ASSERT_FALSE(ours.rgb.empty());
      int drawn = 0;
      if (RunCommand("pdftoppm -r 150 -png -singlefile -f " + number + " -l " + number + " " + theirs + " " +
                     ShellQuote(stem + ".poppler") + " 2>/dev/null").ok()) {
        const double got = fptest::PsnrWithinPixel(ours, fptest::ReadPng(stem + ".poppler.png"));
        std::printf("%-28s ours/pdftoppm (within a pixel) %5.1f dB\n", name.c_str(), got);
        EXPECT_GE(got, 30) << "in " << dir;
        ++drawn;
      }
      if (RunCommand("mutool draw -q -r 150 -o " + ShellQuote(stem + ".mupdf.png") + " " + theirs + " " + number +
                     " >/dev/null 2>&1").ok()) {
        const double got = fptest::PsnrWithinPixel(ours, fptest::ReadPng(stem + ".mupdf.png"));
        std::printf("%-28s ours/mutool (within a pixel) %5.1f dB\n", name.c_str(), got);
        EXPECT_GE(got, 30) << "in " << dir;
        ++drawn;
      }
      EXPECT_GE(drawn, 1) << "no reader draws " << c.oracle;
    }
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace pdfrender_viewer_test

namespace pdfrender_viewer_test {

// Damaged parts both readers take: an object stream named by the cross-reference stream
// whatever its /Type says, and an image whose Flate data stop midway under PNG predictors
// with row bytes PNG does not define. Judged as the viewer pages are.
TEST(PdfrenderViewer, DamagedPartsAreTakenAsTheReadersTakeThem) {
  if (!haveOracles()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path data = fs::path(FORMPEN_SOURCE_DIR) / "pdfcore" / "tests" / "data" / "repair";
  const fs::path dir = tempDir("pdfrender_damaged_parts");
  bool keep = false;
  for (const char* name : {"objstm-type-misspelt", "flate-cut-predictor"}) {
    SCOPED_TRACE(name);
    const Figures f = compare((data / (std::string(name) + ".pdf")).string(), dir, name);
    std::printf("%-22s ours/pdftoppm %5.1f (within a pixel %5.1f)  mutool/pdftoppm %5.1f (%5.1f) dB\n", name, f.ours,
                f.oursNear, f.mutool, f.mutoolNear);
    const bool pass = f.oursNear >= 30 || f.oursNear >= f.mutoolNear - 1;
    EXPECT_TRUE(pass) << "in " << dir;
    keep = keep || !pass;
  }
  if (!keep) fs::remove_all(dir);
}

}  // namespace pdfrender_viewer_test

namespace pdfrender_viewer_test {

// The LittleCMS manualsnamespace pdfrender_viewer_test {

// The LittleCMS manuals as Debian installs them with liblcms2-dev (Word documents whose Arial
// is not embedded): sampled pages no further from pdftoppm than 3 dB below mutool's own
// agreement with it.
TEST(PdfrenderViewer, LittleCmsManualPages) {
  if (!haveOracles()) GTEST_SKIP() << "pdftoppm or mutool missing";
  const fs::path docs = "/usr/share/doc/liblcms2-dev";
  struct Case {
    const char* manual;
    int page;
  } cases[] = {{"API", 5}, {"API", 30}, {"API", 100}, {"Plugin API", 20}, {"tutorial", 5}, {"tutorial", 40}};
  const fs::path dir = tempDir("pdfrender_lcms");
  bool keep = false;
  for (const Case& c : cases) {
    fs::path packed;
    if (fs::exists(docs))
      for (const auto& e : fs::directory_iterator(docs)) {
        // "LittleCMS2.14 Plugin API.pdf.gz": the name after the version.
        const std::string n = e.path().filename().string();
        if (n.rfind("LittleCMS", 0) == 0 && n.find(' ') != std::string::npos &&
            n.substr(n.find(' ') + 1) == std::string(c.manual) + ".pdf.gz")
          packed = e.path();
      }
    if (packed.empty()) GTEST_SKIP() << "the LittleCMS manuals are not installed";
    SCOPED_TRACE(std::string(c.manual) + " page " + std::to_string(c.page));
    const std::string pdf = (dir / (std::string(c.manual) + ".pdf")).string();
    if (!fs::exists(pdf)) {
      ASSERT_TRUE(RunCommand("zcat " + ShellQuote(packed.string()) + " > " + ShellQuote(pdf)).ok());
    }
    const std::string stem = (dir / (std::string(c.manual) + std::to_string(c.page))).string(), n = std::to_string(c.page);
    ASSERT_TRUE(RunCommand(pdfrender() + " " + ShellQuote(pdf) + " " + n + " 96 " + ShellQuote(stem + ".ours.png") +
                           " 2>/dev/null")
                    .ok());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile -f " + n + " -l " + n + " " + ShellQuote(pdf) + " " +
                           ShellQuote(stem + ".poppler"))
                    .ok());
    ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -o " + ShellQuote(stem + ".mupdf.png") + " " + ShellQuote(pdf) + " " +
                           n + " 2>/dev/null")
                    .ok());
    const fptest::RgbImage ours = fptest::ReadPng(stem + ".ours.png"), poppler = fptest::ReadPng(stem + ".poppler.png");
    const fptest::RgbImage mupdf = fptest::ReadPng(stem + ".mupdf.png");
    const double a = fptest::Psnr(ours, poppler), b = fptest::Psnr(mupdf, poppler);
    std::printf("LittleCMS %-10s page %3d: ours/pdftoppm %5.1f  mutool/pdftoppm %5.1f dB\n", c.manual, c.page, a, b);
    EXPECT_GE(a, b - 3) << "in " << dir;
    keep = keep || a < b - 3;
  }
  if (!keep) fs::remove_all(dir);
}

}  // namespace pdfrender_viewer_test
