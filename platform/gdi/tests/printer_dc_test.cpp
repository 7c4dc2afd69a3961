// Printer contexts: pages drawn at the printer's dots become the pages of a
// PDF, judged by poppler's pdfinfo and pdftotext; the queue gets it when the
// print system's PDF queue runs (tools/cups/start-cups-pdf.sh).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <unicode/unistr.h>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_mapping.h"
#include "gdi/gdi_print.h"
#include "gdi/gdi_text.h"
#include "win32/winspool.h"
#include "fptest/run_command.h"

namespace fs = std::filesystem;

namespace {

std::string runTool(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// Queues besides whatever the print system has; the old one's driver does not
// stretch device-independent bitmaps.
struct OneQueue : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination d, old;
    d.name = u"Test Queue";
    old.name = u"Old Queue";
    old.stretchDIB = false;
    return {d, old};
  }
};

struct ScratchDir {
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "printer dc XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() { fs::remove_all(path); }
  std::string path;
};

struct PrinterDcTest : ::testing::Test {
  void SetUp() override { fpwin32::SetPrinterSource(&queue); }
  void TearDown() override { fpwin32::SetPrinterSource(nullptr); }
  OneQueue queue;
  ScratchDir dir;
};

DEVMODEW paperMode(int16_t paper, int16_t orientation, int16_t dpi) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
  dm.dmPaperSize = paper;
  dm.dmOrientation = orientation;
  dm.dmPrintQuality = dpi;
  return dm;
}

// Draws "Page N" an inch from the top-left corner of each page, in twips.
void printPages(HDC dc, int count) {
  for (int i = 1; i <= count; ++i) {
    ASSERT_GT(StartPage(dc), 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), nullptr);
    HFONT font = CreateFontW(-240, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
    HGDIOBJ old = SelectObject(dc, font);
    const std::u16string text = u"Page " + std::u16string(1, char16_t(u'0' + i));
    TextOutW(dc, 1440, 1440, text.c_str(), static_cast<int>(text.size()));
    Rectangle(dc, 1440, 2880, 4320, 4320);
    SelectObject(dc, old);
    DeleteObject(font);
    ASSERT_GT(EndPage(dc), 0);
  }
}

TEST_F(PrinterDcTest, PagesBecomeTheOutputFilesPages) {
  struct Case {
    int16_t paper, orientation, dpi;
    const char* size;  // as pdfinfo prints it
    int horzres, vertres;
  };
  const Case cases[] = {
      {DMPAPER_A4, DMORIENT_PORTRAIT, 600, "595.276 x 841.89 pts (A4)", 4961, 7016},
      {DMPAPER_LETTER, DMORIENT_LANDSCAPE, 300, "792 x 612 pts (letter)", 3300, 2550},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DEVMODEW dm = paperMode(c.paper, c.orientation, c.dpi);
    HDC dc = CreateDCW(nullptr, u"test queue", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(gdi::isPrinterContext(dc));
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzres);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertres);
    const std::string out = dir.path + "/out " + std::to_string(c.dpi) + ".pdf";
    const std::u16string out16 = icu::UnicodeString::fromUTF8(out).getTerminatedBuffer();
    DOCINFOW info{sizeof(DOCINFOW), u"書類 一", out16.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    printPages(dc, 3);
    ASSERT_GT(EndDoc(dc), 0) << gdi::printError(dc);
    DeleteDC(dc);
    const std::string pdfinfo = runTool("pdfinfo " + shellQuoted(out) + " 2>&1");
    EXPECT_NE(pdfinfo.find("Pages:           3\n"), std::string::npos) << pdfinfo;
    EXPECT_NE(pdfinfo.find(std::string("Page size:       ") + c.size), std::string::npos) << pdfinfo;
    EXPECT_NE(pdfinfo.find("書類 一"), std::string::npos) << pdfinfo;
    // The text stands an inch (72 pt) from the left edge: device units are the printer's dots.
    const std::string bbox = runTool("pdftotext -bbox -f 2 -l 2 " + shellQuoted(out) + " - 2>&1");
    const size_t at = bbox.find(">Page</word>");
    ASSERT_NE(at, std::string::npos) << bbox;
    const size_t xmin = bbox.rfind("xMin=\"", at);
    EXPECT_NEAR(std::stod(bbox.substr(xmin + 6)), 72.0, 2.0) << bbox;
    EXPECT_NE(bbox.find(">2</word>"), std::string::npos) << bbox;
  }
}

TEST_F(PrinterDcTest, RasterCapsFollowTheDriver) {
  // Only the old driver lacks RC_STRETCHDIB; a device-independent bitmap stretched onto
  // its page still prints, the context stretching it.
  for (const char16_t* name : {u"Test Queue", u"Old Queue"}) {
    const bool old = name[0] == u'O';
    SCOPED_TRACE(old ? "old" : "new");
    DEVMODEW dm = paperMode(DMPAPER_A5, DMORIENT_PORTRAIT, 72);
    HDC dc = CreateDCW(nullptr, name, nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const int caps = GetDeviceCaps(dc, RASTERCAPS);
    EXPECT_EQ(caps & (RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT), RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT);
    EXPECT_EQ((caps & RC_STRETCHDIB) != 0, !old);
    const std::string out = dir.path + (old ? "/old.pdf" : "/new.pdf");
    const std::u16string out16 = icu::UnicodeString::fromUTF8(out).getTerminatedBuffer();
    DOCINFOW info{sizeof(DOCINFOW), u"dib", out16.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    const uint32_t red[4] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    EXPECT_NE(StretchDIBits(dc, 72, 72, 144, 72, 0, 0, 2, 2, red, &bi, DIB_RGB_COLORS, SRCCOPY), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0) << gdi::printError(dc);
    DeleteDC(dc);
    // pdftoppm at 36 dpi, the middle of the red band from (72, 72) to (216, 144).
    const std::string ppm = runTool("pdftoppm -r 36 -x 54 -y 54 -W 1 -H 1 -f 1 -l 1 " + shellQuoted(out) + " 2>/dev/null");
    ASSERT_GE(ppm.size(), 3u);
    EXPECT_EQ(ppm.substr(ppm.size() - 3), std::string("\xFF\x00\x00", 3));
  }
}

TEST_F(PrinterDcTest, OutOfOrderCallsAndCancellingLeaveNoOutput) {
  HDC dc = CreateDCW(nullptr, u"Test Queue", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4961);  // A4 at 600 dpi without a device mode
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_EQ(AbortDoc(dc), SP_ERROR);

  const std::string out = dir.path + "/kept.pdf";
  { std::ofstream(out) << "old"; }
  const std::u16string out16 = icu::UnicodeString::fromUTF8(out).getTerminatedBuffer();
  DOCINFOW info{sizeof(DOCINFOW), u"cancelled", out16.c_str(), nullptr, 0};
  static int asked;
  asked = 0;
  SetAbortProc(dc, [](HDC, int) -> BOOL { return ++asked < 2; });
  ASSERT_GT(StartDoc(dc, &info), 0);
  EXPECT_EQ(StartDoc(dc, &info), SP_ERROR);  // one document at a time
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  EXPECT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(EndPage(dc), SP_APPABORT);  // the second ask cancels
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  std::ifstream in(out);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // A document dropped by deleting the context writes nothing either.
  SetAbortProc(dc, nullptr);
  const std::string other = dir.path + "/never.pdf";
  const std::u16string other16 = icu::UnicodeString::fromUTF8(other).getTerminatedBuffer();
  DOCINFOW second{sizeof(DOCINFOW), u"dropped", other16.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &second), 0);
  ASSERT_GT(StartPage(dc), 0);
  DeleteDC(dc);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST_F(PrinterDcTest, UnknownQueuesAndUnwritableOutputsFail) {
  EXPECT_EQ(CreateDCW(nullptr, u"No Such Queue", nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  HDC dc = CreateDCW(nullptr, u"Test Queue", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // A folder is never replaced by the output.
  const std::u16string out16 = icu::UnicodeString::fromUTF8(dir.path).getTerminatedBuffer();
  DOCINFOW info{sizeof(DOCINFOW), u"x", out16.c_str(), nullptr, 0};
  EXPECT_EQ(StartDoc(dc, &info), SP_ERROR);
  EXPECT_FALSE(gdi::printError(dc).empty());
  // The queue of the test source does not exist for the print system: the
  // document is refused at the end, and no spool file stays behind.
  DOCINFOW toQueue{sizeof(DOCINFOW), u"refused", nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &toQueue), 0);
  printPages(dc, 1);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_NE(gdi::printError(dc).find("Test Queue"), std::string::npos) << gdi::printError(dc);
  // A TMPDIR that is no folder gives no spool file, rather than one in a folder others share.
  const std::string file = dir.path + "/not a folder";
  std::ofstream(file) << "";
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  ::setenv("TMPDIR", file.c_str(), 1);
  const int started = StartDoc(dc, &toQueue);
  if (before)
    ::setenv("TMPDIR", kept.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(started, SP_ERROR);
  EXPECT_EQ(gdi::printError(dc).rfind("no spool file: ", 0), 0u) << gdi::printError(dc);
  DeleteDC(dc);
}

TEST(PrinterDcQueue, TheQueueGetsTheDocument) {
  const char kFolder[] = "/var/spool/cups-pdf/formpen";
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(kFolder))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one)";
  HDC dc = CreateDCW(nullptr, u"FormpenPDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  const std::string stem = "gdiprint" + std::to_string(::getpid());
  const std::u16string title = icu::UnicodeString::fromUTF8(stem).getTerminatedBuffer();
  DOCINFOW info{sizeof(DOCINFOW), title.c_str(), nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &info), 0);
  printPages(dc, 2);
  ASSERT_GT(EndDoc(dc), 0) << gdi::printError(dc);
  EXPECT_GT(gdi::printJobNumber(dc), 0);
  DeleteDC(dc);
  std::string printed;
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(kFolder))
      if (e.path().filename().string().find(stem) != std::string::npos) printed = e.path();
    if (printed.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << kFolder;
  std::string pdfinfo;
  for (int i = 0; i < 25 && pdfinfo.find("Pages:") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the backend finishes the file
    pdfinfo = runTool("pdfinfo " + shellQuoted(printed) + " 2>&1");
  }
  EXPECT_NE(pdfinfo.find("Pages:           2\n"), std::string::npos) << pdfinfo;
  // The sheet is A4 (the queue takes PostScript, whose page is the exact size).
  EXPECT_NE(pdfinfo.find(" pts (A4)"), std::string::npos) << pdfinfo;
  // The second page's ink lies where "Page 2" was written, an inch in from
  // the top-left corner.
  const std::string pgm = runTool("pdftoppm -r 72 -gray -f 2 -l 2 " + shellQuoted(printed) + " 2>/dev/null");
  int w = 0, h = 0, maxval = 0, used = 0;
  ASSERT_EQ(std::sscanf(pgm.c_str(), "P5 %d %d %d%n", &w, &h, &maxval, &used), 3);
  const unsigned char* px = reinterpret_cast<const unsigned char*>(pgm.data()) + used + 1;
  ASSERT_GE(pgm.size(), static_cast<size_t>(used + 1 + w * h));
  int inside = 0, outside = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[y * w + x] < 128) {
        if (x >= 70 && x < 160 && y >= 55 && y < 80) ++inside;
        if (y < 50 || y > 240) ++outside;  // above the text, below the frame
      }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  fs::remove(printed);
}

}  // namespace
