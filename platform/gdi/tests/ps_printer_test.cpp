// Contexts of PostScript queues: the drawing as EPS fragments with the
// PostScript data escapes between them in drawing order, read back by
// ghostscript; the escape query; the device mode changed between pages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unicode/unistr.h>

#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_text.h"
#include "win32/winspool.h"

namespace ps_printer_test {

namespace fs = std::filesystem;

struct Queues : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination ps, pdf;
    ps.name = u"PS Queue";
    ps.postScript = true;
    pdf.name = u"PDF Queue";
    return {ps, pdf};
  }
};

struct PsPrinterTest : ::testing::Test {
  void SetUp() override {
    fpwin32::SetPrinterSource(&queues);
    dir = fs::path(::testing::TempDir()) / ("ps_printer_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    fpwin32::SetPrinterSource(nullptr);
    fs::remove_all(dir);
  }
  Queues queues;
  fs::path dir;
};

int escape(HDC dc, const std::string& text) {
  std::string in(2, '\0');
  in[0] = static_cast<char>(text.size() & 0xFF);
  in[1] = static_cast<char>(text.size() >> 8);
  in += text;
  return ExtEscape(dc, POSTSCRIPT_DATA, static_cast<int>(in.size()), in.data(), 0, nullptr);
}

int query(HDC dc, int asked) {
  return ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0, nullptr);
}

TEST_F(PsPrinterTest, EscapesInDrawingOrder) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPrintQuality = 72;
  HDC pdf = CreateDCW(nullptr, u"PDF Queue", nullptr, &dm);
  EXPECT_EQ(query(pdf, POSTSCRIPT_DATA), 0);
  EXPECT_EQ(escape(pdf, "x"), -1);
  DeleteDC(pdf);

  HDC dc = CreateDCW(nullptr, u"PS Queue", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(query(dc, POSTSCRIPT_DATA), 1);
  EXPECT_EQ(query(dc, 4115), 0);
  const std::string path = (dir / "out.ps").string();
  const icu::UnicodeString out = icu::UnicodeString::fromUTF8(path);
  DOCINFOW info{sizeof(DOCINFOW), u"Order", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  ASSERT_EQ(StartPage(dc), 1);
  HGDIOBJ red = reinterpret_cast<HGDIOBJ>(CreateSolidBrush(0x0000FF));
  HGDIOBJ old = SelectObject(dc, red);
  Rectangle(dc, 10, 10, 100, 100);
  EXPECT_EQ(escape(dc, "%MARK-1\n"), 8);
  EXPECT_EQ(escape(dc, "%MARK-2\n"), 8);  // nothing drawn between: no fragment
  Rectangle(dc, 200, 10, 300, 100);
  EXPECT_EQ(escape(dc, "%MARK-3\n"), 8);  // the page ends with nothing drawn since
  // A count beyond the input is refused.
  const char lying[] = {10, 0, 'a'};
  EXPECT_EQ(ExtEscape(dc, POSTSCRIPT_DATA, 3, lying, 0, nullptr), -1);
  EXPECT_EQ(ResetDCW(dc, &dm), nullptr);  // not inside a page
  ASSERT_EQ(EndPage(dc), 1);
  DEVMODEW a3 = dm;
  a3.dmPaperSize = DMPAPER_A3;
  EXPECT_EQ(ResetDCW(dc, &a3), dc);
  ASSERT_EQ(StartPage(dc), 1);
  Rectangle(dc, 10, 10, 100, 100);
  SelectObject(dc, old);
  DeleteObject(red);
  ASSERT_EQ(EndDoc(dc), 1);
  DeleteDC(dc);

  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t first = text.find("%%BeginDocument"), m1 = text.find("%MARK-1\n"), m2 = text.find("%MARK-2\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(m1, std::string::npos);
  EXPECT_LT(first, m1);
  EXPECT_EQ(m2, m1 + 8);
  EXPECT_NE(text.find("%%BeginDocument", m2), std::string::npos);
  size_t fragments = 0;
  for (size_t at = 0; (at = text.find("%%BeginDocument", at)) != std::string::npos; ++at) ++fragments;
  EXPECT_EQ(fragments, 3u);  // none for the end of page 1
  EXPECT_NE(text.find("%%Pages: 2\n%%EOF"), std::string::npos);
  if (!fptest::HaveCommand("gs")) GTEST_SKIP() << "ghostscript missing";
  // Two squares on page 1 (72 dpi: points, y up from the A4 sheet's 842),
  // one on the A3 page 2 (1191 high, though page 1 ended on A4 with an empty
  // fragment); the pen widens them by half a point.
  const auto bbox = fptest::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + fptest::ShellQuote(path) + " 2>&1");
  EXPECT_NE(bbox.text.find("%%BoundingBox: 9 741 301 833\n"), std::string::npos) << bbox.text;
  EXPECT_NE(bbox.text.find("%%BoundingBox: 9 1090 101 1182\n"), std::string::npos) << bbox.text;
}

}  // namespace ps_printer_test

namespace ps_printer_test {

// On a sheet whose height is no whole number of points, the drawing and the
// PostScript sent between it agree on where the sheet's top is (the height
// in whole dots), and a fragment's ink that ends just past a whole point is
// not cut at it.
TEST_F(PsPrinterTest, FragmentsMeetTheEscapes) {
  if (!fptest::HaveCommand("gs")) GTEST_SKIP() << "ghostscript missing";
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH | DM_PRINTQUALITY;
  dm.dmPaperWidth = 700;   // 70 mm
  dm.dmPaperLength = 354;  // 35.4 mm: 100.35 pt, 418 dots at 300 dpi
  dm.dmPrintQuality = 300;
  HDC dc = CreateDCW(nullptr, u"PS Queue", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 418);
  const std::string path = (dir / "meet.ps").string();
  const icu::UnicodeString out = icu::UnicodeString::fromUTF8(path);
  DOCINFOW info{sizeof(DOCINFOW), u"Meet", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(StartPage(dc), 1);
    HBRUSH black = CreateSolidBrush(0);
    if (page == 0) {
      // Dots 100 to 200 down: 52.32 to 76.32 pt up from the sheet's foot.
      const RECT r{100, 100, 200, 200};
      FillRect(dc, &r, black);
    } else {
      // The same square as PostScript, and ink to 521 dots (125.04 pt) across.
      EXPECT_GT(escape(dc, "newpath 24 52.32 moveto 48 52.32 lineto 48 76.32 lineto 24 76.32 lineto closepath fill\n"), 0);
      const RECT r{400, 300, 521, 310};
      FillRect(dc, &r, black);
    }
    DeleteObject(reinterpret_cast<HGDIOBJ>(black));
    ASSERT_EQ(EndPage(dc), 1);
  }
  ASSERT_EQ(EndDoc(dc), 1);
  DeleteDC(dc);
  const auto bbox = fptest::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + fptest::ShellQuote(path) + " 2>&1");
  std::vector<std::array<double, 4>> boxes;
  for (size_t at = 0; (at = bbox.text.find("%%HiResBoundingBox:", at)) != std::string::npos; ++at) {
    std::array<double, 4> b{};
    std::sscanf(bbox.text.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]);
    boxes.push_back(b);
  }
  ASSERT_EQ(boxes.size(), 2u) << bbox.text;
  const double tolerance = 0.02;
  EXPECT_NEAR(boxes[0][1], 52.32, tolerance) << bbox.text;
  EXPECT_NEAR(boxes[0][3], 76.32, tolerance) << bbox.text;
  EXPECT_NEAR(boxes[1][1], 25.92, tolerance) << bbox.text;  // (418 - 310) dots
  EXPECT_NEAR(boxes[1][3], 76.32, tolerance) << bbox.text;
  EXPECT_NEAR(boxes[1][2], 125.04, tolerance) << bbox.text;
}

}  // namespace ps_printer_test

namespace ps_printer_test {

// A translucent fill over other ink is what PostScript cannot hold: that part
// alone becomes a picture, at the printer's resolution, and the text beside
// it stays text (ghostscript's PDF of the file read by pdffonts and pdfimages).
TEST_F(PsPrinterTest, OnlyTheTranslucentPartIsAPicture) {
  if (!fptest::HaveCommand("gs") || !fptest::HaveCommand("pdfimages")) GTEST_SKIP() << "ghostscript or poppler missing";
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPrintQuality = 600;
  HDC dc = CreateDCW(nullptr, u"PS Queue", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const std::string path = (dir / "translucent.ps").string();
  const icu::UnicodeString out = icu::UnicodeString::fromUTF8(path);
  DOCINFOW info{sizeof(DOCINFOW), u"Translucent", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  ASSERT_EQ(StartPage(dc), 1);
  TextOutW(dc, 2100, 1200, u"Words", 5);
  HBRUSH red = CreateSolidBrush(0x0000FF);
  const RECT square{1000, 1000, 2000, 2000};
  FillRect(dc, &square, red);
  DeleteObject(reinterpret_cast<HGDIOBJ>(red));
  // 600 dots a side, half over the square.
  ASSERT_TRUE(gdi::alphaFillRect(dc, RECT{700, 700, 1300, 1300}, 0x00FF00, 128));
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  DeleteDC(dc);
  const std::string pdf = (dir / "translucent.pdf").string();
  ASSERT_TRUE(fptest::RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile=" +
                                 fptest::ShellQuote(pdf) + " " + fptest::ShellQuote(path) + " 2>&1")
                  .ok());
  EXPECT_NE(fptest::RunCommand("pdffonts " + fptest::ShellQuote(pdf)).text.find("Type"), std::string::npos);
  const std::string images = fptest::RunCommand("pdfimages -list " + fptest::ShellQuote(pdf)).text;
  int pictures = 0;
  for (size_t at = images.find("----\n"); at != std::string::npos && (at = images.find('\n', at)) + 1 < images.size();
       ++pictures) {
    ++at;
    int page, num, w, h, comp, bpc, object, generation, xppi, yppi;
    char type[16], colour[16], encoding[16], interp[8];
    ASSERT_EQ(std::sscanf(images.c_str() + at, "%d %d %15s %d %d %15s %d %d %15s %7s %d %d %d %d", &page, &num, type,
                          &w, &h, colour, &comp, &bpc, encoding, interp, &object, &generation, &xppi, &yppi),
              14)
        << images;
    EXPECT_NEAR(xppi, 600, 2) << images;
    // The translucent square's 600 dots, give or take the edge pixels.
    EXPECT_LE(w, 610) << images;
    EXPECT_LE(h, 610) << images;
  }
  EXPECT_EQ(pictures, 1) << images;
}

}  // namespace ps_printer_test
