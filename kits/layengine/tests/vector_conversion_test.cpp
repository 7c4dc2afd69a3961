// Vector graphics converted to pictures (EPS, SVG, CGM, WMF), judged against each
// format's own renderer; and the converters' failures: missing, slow, hostile input.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cairo.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fptest/run_command.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "layengine/ql_graphic_convert.h"
#include "layengine/ql_graphic_loader.h"
#include "layengine/ql_graphic_wingdi.h"

namespace vector_conversion_test {

using namespace QelGraphic;
namespace fs = std::filesystem;
using fptest::ShellQuote;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/kits/layengine/tests/data/vector/";

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string firstError(const QLGraphicWinGDI& conversion) {
  std::string out;
  if (conversion.hasError()) conversion.getErrors()[0].getMessage().toUTF8String(out);
  return out;
}

// A folder of the test's own, made TMPDIR so that the converters' leftovers would show there.
struct TempDir {
  fs::path path;
  bool keep = std::getenv("KEEP_VECTOR_TEST") != nullptr;
  std::string saved;
  TempDir() {
    path = fs::temp_directory_path() / ("vector-test-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path / "tmp");
    if (const char* t = std::getenv("TMPDIR")) saved = t;
    ::setenv("TMPDIR", (path / "tmp").c_str(), 1);
  }
  ~TempDir() {
    if (saved.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", saved.c_str(), 1);
    std::error_code ec;
    if (!keep) fs::remove_all(path, ec);
  }
  bool noLeftovers() const { return fs::is_empty(path / "tmp"); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// The conversion's picture rendered over white into a width x height PNG.
bool renderPicture(const QLGraphicWinGDI& conversion, int width, int height, const std::string& png) {
  IPicture* picture = conversion.getIPicture();
  if (!picture) return false;
  long pw = 0, ph = 0;
  picture->get_Width(&pw);
  picture->get_Height(&ph);
  BITMAPINFO info{};
  info.bmiHeader = {40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
  PatBlt(dc, 0, 0, width, height, WHITENESS);
  SetStretchBltMode(dc, HALFTONE);
  const bool ok = picture->Render(dc, 0, 0, width, height, 0, ph, pw, -ph, nullptr) == S_OK;
  const bool written =
      ok && cairo_surface_write_to_png(gdi::bitmapSurface(bitmap), png.c_str()) == CAIRO_STATUS_SUCCESS;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap));
  return written;
}

// Each kind against its own renderer, scaled into the same box at 96 dpi.
TEST(QLGraphicWinGDI, VectorKindsMatchTheirOwnRenderers) {
  for (const char* tool : {"gs", "rsvg-convert", "soffice", "compare", "convert"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  TempDir dir;
  struct Case {
    const char* file;
    int32_t type;
    short picture;
    int width, height;     // the box
    const char* reference;  // writing REF from IN
  } cases[] = {
      {"plain.eps", GRAPHIC_EPS, PICTYPE_BITMAP, 213, 120, "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -r192 -sOutputFile=REF IN"},
      {"preview.eps", GRAPHIC_EPS, PICTYPE_BITMAP, 213, 120, "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -r192 -sOutputFile=REF IN"},
      {"drawing.svg", GRAPHIC_SVG, PICTYPE_BITMAP, 160, 120, "rsvg-convert -b white -o REF IN"},
      {"picture.cgm", GRAPHIC_CGM, PICTYPE_ENHMETAFILE, 320, 180, "OFFICE png"},
      {"drawing.wmf", GRAPHIC_WMF, PICTYPE_BITMAP, 213, 160, "OFFICE png"},
  };
  QLGraphicLoader loader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    QXPtr<QLGraphicImage> graphic = loader.loadLocalFile(icu::UnicodeString::fromUTF8(kData + c.file), nullptr);
    ASSERT_EQ(graphic->getType(), c.type);
    QXPtr<QLGraphicWinGDI> conversion =
        QLGraphicWinGDI::convertFrom(&loader, graphic.get(), 0, 0, RGB(255, 255, 255), u"");
    ASSERT_FALSE(conversion->hasError()) << firstError(*conversion);
    short type = 0;
    conversion->getIPicture()->get_Type(&type);
    EXPECT_EQ(type, c.picture);
    const std::string ours = dir.file(std::string(c.file) + ".ours.png");
    ASSERT_TRUE(renderPicture(*conversion, c.width, c.height, ours));

    std::string reference = dir.file(std::string(c.file) + ".ref.png");
    std::string command = c.reference;
    if (command.rfind("OFFICE ", 0) == 0) {
      command = "cd " + ShellQuote(dir.path.string()) + " && soffice -env:UserInstallation=file://" +
                dir.file("profile") + " --headless --convert-to png --outdir " + ShellQuote(dir.file("office")) +
                " " + ShellQuote(kData + c.file) + " >/dev/null 2>&1";
      reference = dir.file("office/" + fs::path(c.file).stem().string() + ".png");
    } else {
      command.replace(command.find("REF"), 3, ShellQuote(reference));
      command.replace(command.find("IN"), 2, ShellQuote(kData + c.file));
    }
    ASSERT_TRUE(fptest::RunCommand(command).ok()) << command;
    const std::string scaled = dir.file(std::string(c.file) + ".scaled.png");
    std::string fit = " -resize " + std::to_string(c.width) + "x" + std::to_string(c.height) + "!";
    if (c.type == GRAPHIC_WMF) {
      // The office suite centres a metafile on an A4 page at 96 dpi (794 x 1123 pixels).
      fit = " -crop " + std::to_string(c.width) + "x" + std::to_string(c.height) + "+" +
            std::to_string((794 - c.width) / 2) + "+" + std::to_string((1123 - c.height) / 2) + " +repage";
    }
    ASSERT_TRUE(
        fptest::RunCommand("convert " + ShellQuote(reference) + " -background white -flatten" + fit + " " + ShellQuote(scaled))
            .ok());
    std::string words;
    EXPECT_GE(fptest::ComparePsnr(ours, scaled, &words), 30.0) << words;
  }
  fs::remove_all(dir.file("profile"));
  EXPECT_TRUE(dir.noLeftovers());
}

// The office suite fills a fixed canvas with the picture: a picture taller than that canvas's
// page still comes out whole, in its own proportions, its bottom edge drawn.
TEST(QLGraphicWinGDI, TallCgmKeepsItsProportionsAndBottom) {
  if (!fptest::HaveCommand("soffice")) GTEST_SKIP() << "soffice missing";
  TempDir dir;
  QLGraphicLoader loader;
  QXPtr<QLGraphicImage> cgm = loader.loadLocalFile(icu::UnicodeString::fromUTF8(kData + "tall.cgm"), nullptr);
  QXPtr<QLGraphicWinGDI> conversion = QLGraphicWinGDI::convertFrom(&loader, cgm.get(), 0, 0, RGB(255, 255, 255), u"");
  ASSERT_FALSE(conversion->hasError()) << firstError(*conversion);
  long w = 0, h = 0;
  conversion->getIPicture()->get_Width(&w);
  conversion->getIPicture()->get_Height(&h);
  EXPECT_NEAR(double(w) / h, 0.75, 0.01);
  const std::string png = dir.file("tall.png");
  ASSERT_TRUE(renderPicture(*conversion, 150, 200, png));
  // The yellow bar along the picture's bottom edge (the lowest tenth, right half).
  EXPECT_EQ(fptest::RunCommand("convert " + ShellQuote(png) + " -crop 1x1+112+195 -format '%[pixel:p]' info:").text,
            "srgb(240,200,30)");

  // Its EMF becomes an EMF graphic of its own, kept by the caller on the CGM.
  QXPtr<QLGraphicImage> emf = conversion->loadEMF(u"tall.cgm");
  ASSERT_TRUE(emf);
  EXPECT_EQ(emf->getType(), GRAPHIC_EMF);
  EXPECT_EQ(emf->getTypeID(), 362498160u);
  EXPECT_EQ(emf->getOrgFileName(), u"tall.cgm");
  // The office program ran once: a second conversion is served from the graphic.
  const auto start = std::chrono::steady_clock::now();
  QXPtr<QLGraphicWinGDI> again = QLGraphicWinGDI::convertFrom(&loader, cgm.get(), 0, 0, RGB(255, 255, 255), u"");
  EXPECT_FALSE(again->hasError());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_TRUE(dir.noLeftovers());
}

// A converter that is missing, or that runs past its limit, or input meant to hurt: an
// error held by the conversion (no picture), in bounded time, nothing left behind.
TEST(QLGraphicWinGDI, FailingConvertersGiveErrorsInBoundedTime) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* file;
    const char* ghostscript;
    const char* office;
    const char* said;  // in the first error; null: a picture may come out
  } cases[] = {
      {"no Ghostscript", "plain.eps", "/nonexistent/gs", "soffice", "Cannot start Ghostscript"},
      {"no office program", "picture.cgm", "gs", "/nonexistent/soffice", "Cannot start the office program"},
      {"PostScript that loops", "loop.eps", "gs", "soffice", "did not end in time"},
      {"an office program that hangs", "picture.cgm", "gs", "sleep-forever", "did not end in time"},
      {"an entity bomb", "bomb.svg", "gs", "soffice", nullptr},
      {"a truncated CGM", "truncated.cgm", "gs", "soffice", nullptr},
  };
  // A stand-in office program that never ends.
  const std::string sleeper = dir.file("sleep-forever");
  {
    std::ofstream f(sleeper);
    f << "#!/bin/sh\nexec sleep 600\n";
  }
  fs::permissions(sleeper, fs::perms::owner_all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.office) == "soffice" && std::string(c.file).find(".cgm") != std::string::npos &&
        !fptest::HaveCommand("soffice"))
      continue;
    QLGraphicLoader loader;
    loader.setGhostscript(icu::UnicodeString::fromUTF8(c.ghostscript));
    loader.setOfficeProgram(icu::UnicodeString::fromUTF8(std::string(c.office) == "sleep-forever" ? sleeper : c.office));
    int limit = std::string(c.office) == "sleep-forever" ? 2 : 20;
    if (std::string(c.file) == "loop.eps") limit = 2;
    loader.setConversionSeconds(limit);
    QXPtr<QLGraphicImage> graphic = loader.loadLocalFile(icu::UnicodeString::fromUTF8(kData + c.file), nullptr);
    const auto start = std::chrono::steady_clock::now();
    QXPtr<QLGraphicWinGDI> conversion =
        QLGraphicWinGDI::convertFrom(&loader, graphic.get(), 0, 0, RGB(255, 255, 255), u"");
    // Bounded by the limit (the stand-in would sleep for ten minutes), with room for a loaded
    // machine to start and end the converter.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(limit + 30));
    if (c.said) {
      ASSERT_TRUE(conversion->hasError());
      EXPECT_EQ(conversion->getIPicture(), nullptr);
      const std::string message = firstError(*conversion);
      EXPECT_NE(message.find(c.said), std::string::npos) << message;
      EXPECT_NE(message.find(c.file), std::string::npos) << message;
    } else {
      EXPECT_TRUE(conversion->hasError() || conversion->getIPicture());
    }
    EXPECT_TRUE(dir.noLeftovers()) << c.name;
  }
}

// Added Ghostscript options reach the program, except those that would lift its file
// system restrictions or send its output elsewhere.
TEST(QLGraphicWinGDI, AddedGhostscriptOptionsCannotLiftSafer) {
  TempDir dir;
  // A stand-in Ghostscript that records its arguments and fails.
  const std::string fake = dir.file("fake-gs");
  {
    std::ofstream f(fake);
    f << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << dir.file("args") << "\nexit 1\n";
  }
  fs::permissions(fake, fs::perms::owner_all);
  QLGraphicLoader loader;
  QELParameters params;
  params.eps.ghostscript = icu::UnicodeString::fromUTF8(fake);
  params.eps.gsAddOptions = u"-dNOSAFER -dMaxBitmap=1000 --permit-file-read=/ -sOutputFile=/tmp/x /etc/passwd -dDELAYSAFER";
  QXPtr<QLGraphicImage> eps = loader.loadLocalFile(icu::UnicodeString::fromUTF8(kData + "plain.eps"), &params);
  QXPtr<QLGraphicWinGDI> conversion = QLGraphicWinGDI::convertFrom(&loader, eps.get(), 0, 0, RGB(255, 255, 255), u"");
  EXPECT_TRUE(conversion->hasError());
  const std::vector<uint8_t> args = readFile(dir.file("args"));
  const std::string text(args.begin(), args.end());
  EXPECT_NE(text.find("-dSAFER\n"), std::string::npos) << text;
  EXPECT_NE(text.find("-dMaxBitmap=1000\n"), std::string::npos) << text;
  for (const char* banned : {"NOSAFER", "DELAYSAFER", "permit", "/tmp/x", "/etc/passwd"})
    EXPECT_EQ(text.find(banned), std::string::npos) << banned << " in " << text;
}

// A DOS EPS header may name a WMF preview instead of a TIFF one.
TEST(QLGraphicEPS, WmfPreviewIsAPreview) {
  const std::vector<uint8_t> ps = readFile(kData + "plain.eps"), wmf = readFile(kData + "drawing.wmf");
  std::vector<uint8_t> eps(30, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) eps[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  eps[0] = 0xC5, eps[1] = 0xD0, eps[2] = 0xD3, eps[3] = 0xC6;
  put(4, 30), put(8, static_cast<uint32_t>(ps.size()));
  put(12, static_cast<uint32_t>(30 + ps.size())), put(16, static_cast<uint32_t>(wmf.size()));
  eps[28] = eps[29] = 0xFF;
  eps.insert(eps.end(), ps.begin(), ps.end());
  eps.insert(eps.end(), wmf.begin(), wmf.end());
  QLGraphicLoader loader;
  QXPtr<QLGraphicImage> graphic = new QLGraphicImage(eps, u"wmf-preview.eps");
  QXPtr<QLGraphicImage> preview = QLGraphicEPS::getPreviewImage(graphic.get(), &loader);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->getType(), GRAPHIC_WMF);
  QXPtr<QLGraphicWinGDI> conversion = QLGraphicWinGDI::convertFrom(&loader, preview.get(), 0, 0, RGB(255, 255, 255), u"");
  EXPECT_FALSE(conversion->hasError());
}

}  // namespace vector_conversion_test
