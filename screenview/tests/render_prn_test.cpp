// The printer device on test printers: paper codes, the per-page device mode
// read back after each page, the job's PDF read by pdfinfo, warnings for
// duplex and bins, page scaling, and the choice of a printer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout/render_pdf.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/failed_write.h"
#include "fptest/psnr.h"
#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_mapping.h"
#include "screenview/render_prn.h"
#include "win32/commdlg.h"

#include "../../bench/screenview/fixture_pages.h"

namespace render_prn_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

constexpr double kMm = 72 / 25.4;

// Two test printers: "Office" (the default; A4 and A3, two bins, collates)
// and "Plain" (A4 only, no bins, no collation, at most 5 copies).
struct Printers : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination a;
    a.name = u"Office";
    a.isDefault = true;
    a.papers = {DMPAPER_A4, DMPAPER_A3};
    a.bins = {7, 15, 260};
    a.binNames = {u"Automatically Select", u"Tray 1", u"Manual"};
    fpwin32::PrinterDestination b;
    b.name = u"Plain";
    b.papers = {DMPAPER_A4};
    b.bins = {};
    b.binNames = {};
    b.collate = false;
    b.duplex = false;
    b.maxCopies = 5;
    return {a, b};
  }
};

struct RenderPrnTest : ::testing::Test {
  void SetUp() override {
    fpwin32::SetPrinterSource(&printers);
    dir = fs::path(::testing::TempDir()) / ("render_prn_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    fpwin32::SetPrinterSource(nullptr);
    fs::remove_all(dir);
  }
  // Pages of the given sizes in millimetres, numbered from 1.
  QXCommonNS::QXPtr<QelEngine::Formatter> load(const std::vector<std::pair<double, double>>& sizes) {
    std::ostringstream s;
    s << "<document>";
    int i = 0;
    for (const auto& [w, h] : sizes) {
      s << "<page-viewport id=\"p" << i << "\" rect=\"0 0 " << w * kMm << " " << h * kMm << "\"><block id=\"b" << i
        << "\" rect=\"10 10 100 60\"><background color=\"blue\"/></block></page-viewport>";
      ++i;
    }
    s << "</document>";
    auto f = drawout_test::loadFixtureText(s.str(), dir.string());
    for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) p->setPageNumbers(n, n);
    return f;
  }
  DEVMODEW modeOf(const char16_t* printer) {
    UnicodeString name(printer);
    HGLOBAL block = RenderPRN::getPrinterDevice(name, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    DEVMODEW dm = *static_cast<DEVMODEW*>(GlobalLock(block));
    GlobalUnlock(block);
    GlobalFree(block);
    dm.dmPrintQuality = 72;
    dm.dmFields |= DM_PRINTQUALITY;
    return dm;
  }
  Printers printers;
  fs::path dir;
};

TEST(RenderPrnPaper, MatchPaperSize) {
  const std::vector<int16_t> a4a3{DMPAPER_A4, DMPAPER_A3};
  const struct {
    std::vector<int16_t> papers;
    double w, h;  // mm
    int code;
  } cases[] = {
      {a4a3, 210.5, 297.5, 9},         // within a millimetre
      {a4a3, 220, 300, 256},           // A3 larger by more than 20 mm
      {a4a3, 297, 210, -9},            // fits turned
      {a4a3, 200, 290, 9},             // the nearest larger within 20 mm
      {{DMPAPER_A3, DMPAPER_A4}, 200, 290, 9},
      {a4a3, 290, 200, -9},            // the nearest larger, turned
      {{}, 210, 297, 256},
      {{200, 48, 9}, 210, 297, 9},     // codes without a sheet are passed over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(RenderPRN::matchPaperSize(c.papers, c.w * kMm, c.h * kMm), c.code);
  }
  float w = 0, h = 0;
  RenderPRN::paperSize(19, w, h);
  EXPECT_FLOAT_EQ(w, 3.9f * 72);
  EXPECT_FLOAT_EQ(h, 8.9f * 72);
  RenderPRN::paperSize(48, w, h);
  EXPECT_EQ(w, 0);
  RenderPRN::paperSize(9, w, h);
  EXPECT_NEAR(h, 841.89, 0.01);
}

// Portrait and landscape alternate on A4 and A3: each change toggles the
// orientation or the paper once; the job's PDF has each page's own size.
TEST_F(RenderPrnTest, PerPagePaperAndOrientation) {
  auto f = load({{210, 297}, {297, 210}, {297, 420}, {297, 420}, {210.5, 297.5}, {220, 300}, {210, 297}, {210.9, 297.9}});
  DEVMODEW dm = modeOf(u"Office");
  HDC dc = CreateDCW(nullptr, u"Office", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const std::string pdf = (dir / "job.pdf").string();
  const UnicodeString out = UnicodeString::fromUTF8(pdf);
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"Mixed", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    const struct {
      int resets;
      int16_t orientation, paper, width, length;
    } after[] = {
        {0, DMORIENT_PORTRAIT, 9, 0, 0},        // the printer's own A4
        {1, DMORIENT_LANDSCAPE, 9, 0, 0},       // turned only
        {2, DMORIENT_PORTRAIT, 8, 2970, 4200},  // turned back and A3
        {2, DMORIENT_PORTRAIT, 8, 2970, 4200},  // the same: no reset
        {3, DMORIENT_PORTRAIT, 9, 2105, 2975},  // A4 by its code, the page's own size
        {0, 0, 0, 0, 0},                        // page 6: below
        {4, DMORIENT_PORTRAIT, 9, 2100, 2970},
        {4, DMORIENT_PORTRAIT, 9, 2100, 2970},  // within 1 mm of the sheet (595 x 842 dots): no change
    };
    for (int n = 1; n <= 8; ++n) {
      SCOPED_TRACE(n);
      QelRender::renderPage(&device, f->getPage(n));
      const DEVMODEW* m = device.getDevMode();
      if (n == 6) {
        // 220 x 300 mm with A4 and A3: neither fits, a size of its own.
        EXPECT_EQ(device.getResetCount(), 4);
        EXPECT_EQ(m->dmPaperSize, 256);
        EXPECT_EQ(m->dmPaperWidth, 2200);
        EXPECT_EQ(m->dmPaperLength, 3000);
        continue;
      }
      const auto& a = after[n - 1];
      EXPECT_EQ(device.getResetCount(), n >= 7 ? 5 : a.resets);
      EXPECT_EQ(m->dmOrientation, a.orientation);
      EXPECT_EQ(m->dmPaperSize, a.paper);
      if (a.width) {
        EXPECT_EQ(m->dmPaperWidth, a.width);
        EXPECT_EQ(m->dmPaperLength, a.length);
      }
    }
    device.endDocument();
    EXPECT_EQ(device.getPageCount(), 8u);
  }
  DeleteDC(dc);
  const auto info = RunCommand("pdfinfo -f 1 -l 8 " + ShellQuote(pdf));
  ASSERT_TRUE(info.ok()) << info.text;
  const char* sizes[] = {"595.276 x 841.89", "841.89 x 595.276", "841.89 x 1190.55", "841.89 x 1190.55",
                         "596.693 x 843.307", "623.622 x 850.394", "595.276 x 841.89", "595.276 x 841.89"};
  for (int n = 1; n <= 8; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "Page %4d size:", n);
    const size_t at = info.text.find(key);
    ASSERT_NE(at, std::string::npos) << info.text;
    EXPECT_EQ(info.text.substr(at + std::strlen(key), info.text.find(" pts", at) - at - std::strlen(key)),
              std::string("  ") + sizes[n - 1])
        << n;
  }
}

TEST_F(RenderPrnTest, DuplexAndBinWarnings) {
  auto f = load({{210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}});
  const struct {
    QXValue duplex, bin;
    int16_t wantDuplex, wantBin;
    std::vector<int> codes;
  } pages[] = {
      {QXValue(2), QXValue(), DMDUP_VERTICAL, 7, {}},
      {QXValue(0), QXValue(15), DMDUP_SIMPLEX, 15, {17282}},
      {QXValue(4), QXValue("Manual"), DMDUP_SIMPLEX, 260, {17282}},
      {QXValue(""), QXValue("Tray 9"), DMDUP_SIMPLEX, 7, {17281}},
      {QXValue(), QXValue(99), DMDUP_SIMPLEX, 7, {17281}},
      {QXValue(3), QXValue(QXCommonNS::QXName("Tray 1")), DMDUP_HORIZONTAL, 15, {}},
  };
  for (int n = 1; n <= 6; ++n) {
    QelEngine::Area* p = f->getPage(n);
    if (!pages[n - 1].duplex.isNull()) p->setTrait(QXCommonNS::QXName("printer-duplex"), pages[n - 1].duplex);
    if (!pages[n - 1].bin.isNull()) p->setTrait(QXCommonNS::QXName("printer-bin"), pages[n - 1].bin);
  }
  DEVMODEW dm = modeOf(u"Office");
  HDC dc = CreateDCW(nullptr, u"Office", nullptr, &dm);
  const UnicodeString out = UnicodeString::fromUTF8((dir / "d.pdf").string());
  RenderPRN device(f.get(), dc, &dm);
  DOCINFOW info{sizeof(DOCINFOW), u"Duplex", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  device.startDocument(&info);
  size_t seen = 0;
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    QelRender::renderPage(&device, f->getPage(n));
    EXPECT_EQ(device.getDevMode()->dmDuplex, pages[n - 1].wantDuplex);
    EXPECT_EQ(device.getDevMode()->dmDefaultSource, pages[n - 1].wantBin);
    const auto& errors = f->getErrors();
    std::vector<int> codes;
    for (; seen < errors.size(); ++seen) codes.push_back(errors[seen].getErrorCode());
    EXPECT_EQ(codes, pages[n - 1].codes);
  }
  device.endDocument();
  DeleteDC(dc);
  // An unknown bin lists every bin.
  std::string m;
  f->getErrors()[2].getRawMessage().toUTF8String(m);
  EXPECT_EQ(m, "Invalid printer bin number/name: Tray 9: select one of the following:\n 7 \"Automatically Select\"\n"
               " 15 \"Tray 1\"\n 260 \"Manual\"");
  m.clear();
  f->getErrors()[1].getRawMessage().toUTF8String(m);
  EXPECT_EQ(m, "Invalid printer duplex: 4");
}

TEST_F(RenderPrnTest, BinsWithoutInfoAndOptionBit) {
  auto f = load({{210, 297}});
  f->getPage(1)->setTrait(QXCommonNS::QXName("printer-bin"), QXValue(3));
  DEVMODEW dm = modeOf(u"Plain");
  dm.dmFields |= DM_DEFAULTSOURCE;
  HDC dc = CreateDCW(nullptr, u"Plain", nullptr, &dm);
  const UnicodeString out = UnicodeString::fromUTF8((dir / "b.pdf").string());
  DOCINFOW info{sizeof(DOCINFOW), u"Bins", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  {
    RenderPRN device(f.get(), dc, &dm);
    device.startDocument(&info);
    QelRender::renderPage(&device, f->getPage(1));
    device.endDocument();
  }
  ASSERT_EQ(f->getErrors().size(), 1u);
  std::string m;
  f->getErrors()[0].getRawMessage().toUTF8String(m);
  EXPECT_EQ(m, "Invalid printer bin number/name: 3: no bin info");
  // Option bit 4 turns the per-page choice off.
  f->getSettings()->setPrinterOption(4);
  {
    RenderPRN device(f.get(), dc, &dm);
    device.startDocument(&info);
    QelRender::renderPage(&device, f->getPage(1));
    device.endDocument();
  }
  EXPECT_EQ(f->getErrors().size(), 1u);
  DeleteDC(dc);
}

// A 100 x 50 mm page on A4 (auto paper off): SHRINK keeps its size, FIT
// enlarges it to the printable width; NONE at scale 1 places it centred.
TEST_F(RenderPrnTest, PageScaling) {
  auto f = load({{100, 50}});
  DEVMODEW dm = modeOf(u"Office");
  const UnicodeString out = UnicodeString::fromUTF8((dir / "s.pdf").string());
  DOCINFOW info{sizeof(DOCINFOW), u"Scale", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
  const struct {
    RenderPRN::PAGESCALING mode;
    float scale;
    double width;  // device pixels at 72 dpi
  } cases[] = {
      {RenderPRN::PAGESCALING_SHRINK, 1, 100 * kMm},
      {RenderPRN::PAGESCALING_FIT, 1, 297 * kMm},  // the page turns the sheet to landscape
      {RenderPRN::PAGESCALING_NONE, 0.5f, 50 * kMm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    HDC dc = CreateDCW(nullptr, u"Office", nullptr, &dm);
    RenderPRN device(f.get(), dc, &dm);
    device.setAutoPaperSelect(false, c.mode, c.scale);
    device.startDocument(&info);
    device.startPage(f->getPage(1));
    POINT corners[2] = {{0, 0}, {10000, 5000}};  // the page's corners in logical units
    LPtoDP(dc, corners, 2);
    EXPECT_NEAR(corners[1].x - corners[0].x, c.width, 1.5);
    if (c.mode == RenderPRN::PAGESCALING_NONE) {
      // Centred on the turned sheet.
      EXPECT_NEAR(corners[0].x, (297 * kMm - 50 * kMm) / 2, 1.5);
    }
    device.endPage(f->getPage(1));
    device.endDocument();
    DeleteDC(dc);
  }
}

TEST_F(RenderPrnTest, ChoosingThePrinter) {
  EXPECT_EQ(RenderPRN::getDefaultPrinter(), UnicodeString(u"Office"));
  const struct {
    const char16_t* name;
    long copies;
    bool collate;
    const char16_t* device;
    int16_t dmCopies, dmCollate;
    long callerCopies;
  } cases[] = {
      {u"@STDPRN", 1, false, u"Office", 1, 0, 1},
      {u"Office", 3, true, u"Office", 3, 1, 1},   // the driver collates
      {u"Plain", 3, true, u"Plain", 1, 0, 3},     // the caller repeats the job
      {u"Plain", 8, false, u"Plain", 5, 0, 1},    // capped at the driver's most
  };
  for (const auto& c : cases) {
    UnicodeString name(c.name);
    long from = 1, to = 0, copies = c.copies;
    bool collate = c.collate;
    HGLOBAL block = RenderPRN::getPrinterDevice(name, nullptr, &from, &to, &copies, &collate, true);
    ASSERT_NE(block, nullptr);
    const DEVMODEW* dm = static_cast<DEVMODEW*>(GlobalLock(block));
    EXPECT_EQ(name, UnicodeString(c.device));
    EXPECT_EQ(dm->dmCopies, c.dmCopies);
    EXPECT_EQ(dm->dmCollate, c.dmCollate);
    EXPECT_EQ(copies, c.callerCopies);
    GlobalUnlock(block);
    GlobalFree(block);
  }
  auto code = [](const char16_t* printer, bool noDialog) {
    UnicodeString name(printer);
    try {
      RenderPRN::getPrinterDevice(name, nullptr, nullptr, nullptr, nullptr, nullptr, noDialog);
    } catch (const QXCommonNS::QXError& e) {
      return static_cast<int>(e.getErrorCode());
    }
    return 0;
  };
  EXPECT_EQ(code(u"Nowhere", true), 16386);
  EXPECT_EQ(code(u"Office", false), 16385);  // no dialog on this side: cancelled

  // The window side's dialog: seeded with the caller's printer, range and
  // copies, it chooses "Plain", pages 2 to 5 and three collated copies.
  fpwin32::SetPrintDialogHandler([](PRINTDLGW* pd) -> BOOL {
    const auto* seed = static_cast<const DEVMODEW*>(GlobalLock(pd->hDevMode));
    const bool seeded = seed && seed->dmPaperSize == DMPAPER_A3 && fpwin32::DevNamesDevice(pd->hDevNames) == u"Office" &&
                        pd->nFromPage == 3 && pd->nToPage == 0 && pd->nCopies == 2 && (pd->Flags & PD_PAGENUMS) &&
                        !(pd->Flags & PD_COLLATE) && pd->nMaxPage == 0xFFFF;
    GlobalUnlock(pd->hDevMode);
    if (!seeded) return 0;
    GlobalFree(pd->hDevNames);
    pd->hDevNames = fpwin32::MakeDevNames(u"Plain");
    pd->nFromPage = 2;
    pd->nToPage = 5;
    pd->nCopies = 3;
    pd->Flags |= PD_COLLATE;
    return 1;
  });
  DEVMODEW seed = modeOf(u"Office");
  seed.dmPaperSize = DMPAPER_A3;
  UnicodeString name(u"Office");
  long from = 3, to = 0, copies = 2;
  bool collate = false;
  HGLOBAL block = RenderPRN::getPrinterDevice(name, nullptr, &from, &to, &copies, &collate, false, &seed);
  ASSERT_NE(block, nullptr);
  const DEVMODEW* dm = static_cast<DEVMODEW*>(GlobalLock(block));
  EXPECT_EQ(name, UnicodeString(u"Plain"));
  EXPECT_EQ(std::u16string(dm->dmDeviceName), u"Plain");
  EXPECT_EQ(dm->dmCopies, 1);  // "Plain" cannot collate: the caller repeats the job
  EXPECT_EQ(copies, 3);
  EXPECT_TRUE(collate);
  EXPECT_EQ(from, 2);
  EXPECT_EQ(to, 5);
  GlobalUnlock(block);
  GlobalFree(block);
  // Cancelled in the dialog (the seed no longer matches).
  EXPECT_EQ(code(u"Plain", false), 16385);
  fpwin32::SetPrintDialogHandler(nullptr);
}

}  // namespace render_prn_test

namespace render_prn_test {

// A PostScript queue as the file printer.
struct PostScriptPrinters : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination a;
    a.name = u"PS File";
    a.isDefault = true;
    a.papers = {DMPAPER_A4, DMPAPER_A3};
    a.postScript = true;
    return {a};
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PostScriptTest : RenderPrnTest {
  void SetUp() override {
    RenderPrnTest::SetUp();
    fpwin32::SetPrinterSource(&psPrinters);
  }
  // Prints the pages to ps, passing PostScript through when asked.
  void print(QelEngine::Formatter* f, const std::string& ps, bool passThrough,
             const std::function<void(RenderPRN&)>& extra = nullptr) {
    f->getSettings()->setPscriptPassThrough(passThrough);
    DEVMODEW dm = modeOf(u"PS File");
    HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const UnicodeString out = UnicodeString::fromUTF8(ps);
    {
      RenderPRN device(f, dc, &dm);
      EXPECT_TRUE(device.isPostScriptPrinter());
      DOCINFOW info{sizeof(DOCINFOW), u"PS job", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
      device.startDocument(&info);
      EXPECT_EQ(device.isPostScript(), passThrough);
      for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) {
        QelRender::renderPage(&device, p);
        if (extra && n == 1) extra(device);
      }
      device.endDocument();
    }
    DeleteDC(dc);
  }
  PostScriptPrinters psPrinters;
};

// The job distilled by ghostscript: the document information, each page's
// size, and the page labels only where they differ from the position.
TEST_F(PostScriptTest, DistilledJob) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("pdfinfo")) GTEST_SKIP() << "ghostscript or poppler missing";
  auto f = load({{210, 297}, {420, 297}, {297, 420}, {210, 297}});
  QelEngine::Area* root = f->getAreaTree()->getAreaRoot();
  root->setDocumentInfo(QXCommonNS::QXName("title"), QXValue(UnicodeString(u"Orders (2024) \\ list")));
  root->setDocumentInfo(QXCommonNS::QXName("author"), QXValue(UnicodeString(u"山田 太郎")));
  f->getSettings()->getPDFSettings()->setPageLabel(true);
  f->getPage(3)->setPageNumbers(3, 7);  // printed as page 3, numbered 7
  const std::string ps = (dir / "job.ps").string(), pdf = (dir / "job.pdf").string();
  print(f.get(), ps, true);
  const std::string text = readFile(ps);
  EXPECT_NE(text.find("/Title (Orders \\(2024\\) \\\\ list)\n"), std::string::npos);
  EXPECT_NE(text.find("/Author <FEFF5C7175300020592A90CE>\n"), std::string::npos);
  EXPECT_NE(text.find("[/Label (7) /PAGELABEL pdfmark}if"), std::string::npos);
  EXPECT_EQ(text.find("[/Label (1)"), std::string::npos);
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  const auto info = RunCommand("pdfinfo -f 1 -l 4 " + ShellQuote(pdf));
  EXPECT_NE(info.text.find("Title:           Orders (2024) \\ list\n"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("Author:          山田 太郎\n"), std::string::npos) << info.text;
  EXPECT_NE(info.text.find("Creator:         Formpen (libscreenview.so)\n"), std::string::npos) << info.text;
  const char* sizes[] = {"595.28 x 841.89", "1190.55 x 841.89", "841.89 x 1190.55", "595.28 x 841.89"};
  for (int n = 1; n <= 4; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "Page %4d size:", n);
    const size_t at = info.text.find(key);
    ASSERT_NE(at, std::string::npos) << info.text;
    EXPECT_EQ(info.text.substr(at + std::strlen(key), info.text.find(" pts", at) - at - std::strlen(key)),
              std::string("  ") + sizes[n - 1]);
  }
  // The drawing went through as well: the blue block of every page.
  const auto ink = RunCommand("pdftoppm -r 18 -f 1 -l 1 -png " + ShellQuote(pdf) + " | convert png:- -format "
                              "'%[fx:mean.b>mean.r]' info:");
  EXPECT_EQ(ink.text, "1");
  const auto labels = RunCommand("qpdf --json --json-key=pagelabels " + ShellQuote(pdf));
  // Only page 3 carries a label of its own.
  size_t prefixes = 0;
  for (size_t at = 0; (at = labels.text.find("\"/P\"", at)) != std::string::npos; ++at) ++prefixes;
  EXPECT_EQ(prefixes, 1u);
  EXPECT_NE(labels.text.find("\"index\": 2,\n      \"label\": {\n        \"/P\": \"u:7\""), std::string::npos)
      << labels.text;
}

TEST_F(PostScriptTest, EscapesAndStrings) {
  const struct {
    size_t count;
    std::vector<size_t> pieces;
  } runs[] = {{0, {}}, {10, {10}}, {65535, {65535}}, {65536, {32768, 32768}}, {70000, {32768, 37232}},
              {140000, {32768, 32768, 32768, 41696}}};
  for (const auto& r : runs) EXPECT_EQ(RenderPRN::escapePieces(r.count), r.pieces) << r.count;

  auto f = load({{210, 297}});
  const std::string ps = (dir / "s.ps").string();
  print(f.get(), ps, true, [](RenderPRN& d) {
    d.psEscape("%S1 ");
    d.psEscapeString(u"a(b)c\\d\te\nf", true);
    d.psEscape("%S2 ");
    d.psEscapeString(u"Zoë", false);
    d.psEscapeLF("");
    d.psEscape("%S3 ");
    d.psEscapeFileSpec(u"C:\\docs\\(x)\u00e9.pdf");
    d.psEscapeLF("");
    std::string big(70000, 'x');
    big.back() = 'y';
    d.psEscapeRaw(big.data(), big.size());
    d.psEscapeLF("");
  });
  const std::string text = readFile(ps);
  EXPECT_NE(text.find("%S1 (a\\(b\\)c\\\\d\\te\\nf)\n"), std::string::npos);
  EXPECT_NE(text.find("%S2 <FEFF005A006F00EB>\n"), std::string::npos);
  EXPECT_NE(text.find("%S3 (C:/docs/\\(x\\)\\303\\251.pdf)\n"), std::string::npos);
  EXPECT_NE(text.find(std::string(69999, 'x') + "y\n"), std::string::npos);  // whole, in order
}

TEST_F(PostScriptTest, NoPassThroughNoMarks) {
  auto f = load({{210, 297}, {210, 297}});
  f->getAreaTree()->getAreaRoot()->setDocumentInfo(QXCommonNS::QXName("title"), QXValue("T"));
  const std::string ps = (dir / "n.ps").string();
  print(f.get(), ps, false);
  const std::string text = readFile(ps);
  // None of ours (the drawing's own prologue defines marked-content operators).
  EXPECT_EQ(text.find("/pdfmark where"), std::string::npos);
  EXPECT_EQ(text.find("DOCINFO"), std::string::npos);
  EXPECT_NE(text.find("%%Page: 2 2"), std::string::npos);
  if (fptest::HaveCommand("ps2pdf")) {
    EXPECT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote((dir / "n.pdf").string())).ok());
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

// Page 1's block links to the destination on page 2 by name and to page 2
// by number; the distilled PDF has both links and the named destination.
// A second job on the same device writes none of the first's links.
TEST_F(PostScriptTest, LinksAndDestinations) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  auto f = load({{210, 297}, {210, 297}});
  QelEngine::QLLink named;
  named.internalDestination = u"chapter";
  f->getPage(1)->getFirstChildArea()->setLink(named);
  f->getPage(2)->getFirstChildArea()->setID(u"chapter", u"FitH");
  f->getSettings()->setPscriptPassThrough(true);
  DEVMODEW dm = modeOf(u"PS File");
  HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
  RenderPRN device(f.get(), dc, &dm);
  for (int job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    const std::string ps = (dir / ("l" + std::to_string(job) + ".ps")).string();
    const std::string pdf = (dir / ("l" + std::to_string(job) + ".pdf")).string();
    const UnicodeString out = UnicodeString::fromUTF8(ps);
    DOCINFOW info{sizeof(DOCINFOW), u"Links", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    for (int n = 1; n <= 2; ++n) {
      if (n == 1 && job == 1) {
        // A link reported inside the page: to page 2.
        device.startPage(f->getPage(1));
        const QXValue page2 = QXCommonNS::QXParser::parseInternalDestination(u"2", 1);
        device.linkInternal(page2, QXRectT(QXLength(20.0f), QXLength(200.0f), QXLength(120.0f), QXLength(220.0f)),
                            QXCommonNS::QXName());
        device.endPage(f->getPage(1));
      }
      QelRender::renderPage(&device, f->getPage(n));
    }
    device.endDocument();
    const std::string text = readFile(ps);
    size_t links = 0;
    for (size_t at = 0; (at = text.find("/Subtype /Link /ANN", at)) != std::string::npos; ++at) ++links;
    EXPECT_EQ(links, job == 1 ? 2u : 1u);
    ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
    // Link annotations on page 1 (qdf form), and the named destination.
    const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
    size_t annots = 0;
    for (size_t at = 0; (at = qdf.text.find("/Subtype /Link", at)) != std::string::npos; ++at) ++annots;
    EXPECT_EQ(annots, job == 1 ? 2u : 1u);
    EXPECT_NE(qdf.text.find("/Dest (chapter)"), std::string::npos);
    // The name tree of destinations holds it.
    EXPECT_NE(qdf.text.find("/Names [\n    (chapter)"), std::string::npos);
  }
  DeleteDC(dc);
}

}  // namespace render_prn_test

namespace render_prn_test {

// Outline items of levels 1, 2, 2, 2, 1, 3: A (closed) with B, C and X, then
// D; the level-3 item under D is dropped. Titles over 104 units are cut.
TEST_F(PostScriptTest, BookmarksFromOutlineItems) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  auto f = load({{210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}});
  UnicodeString t104, t105;
  for (int i = 0; i < 104; ++i) t104.append(u'b');
  for (int i = 0; i < 105; ++i) t105.append(u'c');
  const struct {
    int level;
    UnicodeString title;
    bool expand;
  } items[] = {{1, u"A", false}, {2, t104, true}, {2, t105, true}, {2, u"X", true}, {1, u"D", true}, {3, u"E", true}};
  for (int n = 1; n <= 6; ++n) {
    QelEngine::QLOutlineItem item;
    item.level = items[n - 1].level;
    item.title = items[n - 1].title;
    item.expand = items[n - 1].expand;
    item.color = QXColor::getTransparent();
    if (n == 4) item.fontStyle = QXCommonNS::QXName("italic"), item.fontWeight = QXCommonNS::QXName("bold");
    f->getPage(n)->getFirstChildArea()->setOutlineItem(item);
  }
  const std::string ps = (dir / "o.ps").string(), pdf = (dir / "o.pdf").string();
  print(f.get(), ps, true);
  const std::string text = readFile(ps);
  EXPECT_NE(text.find("[/Title (A)\n/Count -3\n/Page 1 /View [/XYZ null 832 null] /OUT pdfmark"), std::string::npos);
  EXPECT_NE(text.find("[/Title (X)\n/F 3\n"), std::string::npos);
  EXPECT_EQ(text.find("(E)"), std::string::npos);
  EXPECT_NE(text.find("[/PageMode /UseOutlines"), std::string::npos);
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  const auto json = RunCommand("qpdf --json --json-key=outlines " + ShellQuote(pdf));
  std::string b104, c100;
  t104.toUTF8String(b104);
  UnicodeString(t105, 0, 100).toUTF8String(c100);
  // Titles as qpdf lists them: an entry's kids before its own title.
  std::vector<std::string> titles;
  for (size_t at = 0; (at = json.text.find("\"title\": \"", at)) != std::string::npos;) {
    at += 10;
    titles.push_back(json.text.substr(at, json.text.find('"', at) - at));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{b104, c100 + " ...", "X", "A", "D"})) << json.text;
  const size_t a = json.text.find("\"title\": \"A\"");
  ASSERT_NE(a, std::string::npos);
  EXPECT_EQ(json.text.rfind("\"open\": false", a), json.text.find("\"open\": false"));  // A is the closed one
  EXPECT_NE(json.text.find("\"open\": false"), std::string::npos);
}

}  // namespace render_prn_test

namespace render_prn_test {

TEST(RenderPrnDates, StandardOffset) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  const struct {
    const char* tz;
    const char* suffix;
  } zones[] = {{"JST-9", "+09'00'"}, {"XST+5:30", "-05'30'"}, {"UTC0", "+00'00'"}, {"EST5EDT", "-05'00'"}};
  for (const auto& z : zones) {
    setenv("TZ", z.tz, 1);
    const std::string d = RenderPRN::pdfDate();
    EXPECT_EQ(d.size(), 23u) << d;
    EXPECT_EQ(d.substr(0, 2), "D:");
    EXPECT_EQ(d.substr(16), z.suffix) << z.tz;
  }
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Notes, free text and attached files as annotations of the distilled PDF;
// attachments only from allowed folders, their bytes in the job itself.
TEST_F(PostScriptTest, Annotations) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  fs::create_directories(dir / "docs");
  fs::create_directories(dir / "private");
  { std::ofstream(dir / "docs" / "data.txt") << "attached (bytes) \\ here"; }
  { std::ofstream(dir / "private" / "key.txt") << "secret"; }
  auto f = load({{210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}, {210, 297}});
  QelEngine::Area* root = f->getAreaTree()->getAreaRoot();
  root->setBaseUri(UnicodeString::fromUTF8("file://" + (dir / "docs").string() + "/doc.fo"));
  auto note = [](const char16_t* type) {
    QelEngine::QLAnnotation a;
    a.type = type;
    a.color = QXColor::getTransparent();
    return a;
  };
  QelEngine::QLAnnotation closed = note(u"Text"), open = note(u"text"), free = note(u"FreeText"),
                          missing = note(u"fileattachment"), outside = note(u"fileattachment"),
                          inside = note(u"fileattachment");
  closed.contents = u"line 1\nline 2";
  closed.flags = u"Print NoZoom";
  open.open = true;
  free.textColor = QXColor::fromBGR(0x0000FF);
  free.fontSize = QXLength(12.0f);
  missing.fileName = u"nothing.txt";
  outside.fileName = UnicodeString::fromUTF8("../private/key.txt");
  inside.fileName = u"data.txt";
  const QelEngine::QLAnnotation* all[] = {&closed, &open, &free, &missing, &outside, &inside};
  for (int n = 1; n <= 6; ++n) f->getPage(n)->getFirstChildArea()->setAnnotation(*all[n - 1]);
  const std::string ps = (dir / "a.ps").string(), pdf = (dir / "a.pdf").string();
  print(f.get(), ps, true);
  const std::string text = readFile(ps);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("(r) file"), std::string::npos);  // nothing for the interpreter to open
  std::vector<int> codes;
  for (const auto& e : f->getErrors()) codes.push_back(e.getErrorCode());
  EXPECT_EQ(codes, (std::vector<int>{16898, 16898}));
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = qdf.text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("/Subtype /Text"), 2u);
  EXPECT_EQ(count("/Subtype /Popup"), 1u);       // the open note only
  EXPECT_EQ(count("/Open true"), 1u);           // on the pop-up, not on the note
  EXPECT_EQ(count("/F 12"), 1u);
  EXPECT_NE(qdf.text.find("/Contents (line 1\\rline 2)"), std::string::npos);
  EXPECT_NE(qdf.text.find("/DA (1 0 0 rg / 12 Tf)"), std::string::npos);
  EXPECT_EQ(count("/Subtype /FileAttachment"), 1u);
  // The embedded stream (decoded in the qdf form) holds the file's bytes.
  EXPECT_NE(qdf.text.find("attached (bytes) \\ here"), std::string::npos);
  EXPECT_NE(qdf.text.find("/Type /Filespec"), std::string::npos);
}

}  // namespace render_prn_test

namespace render_prn_test {

TEST(RenderPrnPdfWriter, RecordFieldsFitOrAreRefused) {
  std::vector<char> record;
  ASSERT_TRUE(RenderPRN::pdfWriterRecord(u"/out/a.pdf", RenderPRN::creatorText(), record));
  ASSERT_EQ(record.size(), 2304u);
  EXPECT_EQ(std::string(record.data()), "/out/a.pdf");
  EXPECT_EQ(std::string(record.data() + 1024), "Formpen (libscreenview.so)");
  UnicodeString name255, name256, wide;
  for (int i = 0; i < 255; ++i) name255.append(u'n');
  name256 = name255 + u"n";
  for (int i = 0; i < 128; ++i) wide.append(u'é');  // 256 bytes in UTF-8
  EXPECT_TRUE(RenderPRN::pdfWriterRecord(name255, u"c", record));
  EXPECT_EQ(record[255], 0);
  EXPECT_FALSE(RenderPRN::pdfWriterRecord(name256, u"c", record));
  EXPECT_TRUE(record.empty());
  EXPECT_FALSE(RenderPRN::pdfWriterRecord(u"a.pdf", wide, record));
  EXPECT_FALSE(RenderPRN::pdfWriterRecord(wide, u"c", record));
}

}  // namespace render_prn_test

namespace render_prn_test {

TEST(RenderPrnBorders, DashLinesAndArcs) {
  EXPECT_EQ(RenderPRN::dashLine(u"dashed", 2, 0), "[8 4] 4 setdash 0 setlinecap");
  EXPECT_EQ(RenderPRN::dashLine(u"dotted", 0.2, 0), "[0 1.25] 0 setdash 1 setlinecap");  // at least 0.5 wide
  EXPECT_EQ(RenderPRN::dashLine(u"dot-dash", 1, 0.5), "[4 1 1 1] 2.5 setdash 0 setlinecap");
  EXPECT_EQ(RenderPRN::dashLine(u"dot-dot-dash", 2, 0), "[10 2 2 2 2 2] 5 setdash 0 setlinecap");
  EXPECT_EQ(RenderPRN::dashLine(u"solid", 1, 3), "[] 0 setdash 1 setlinecap");
  EXPECT_EQ(RenderPRN::dashLine(u"groove", 1, 0), "");
  // A quarter of a circle of radius 9 round (10, 10), from (1, 10) to (10, 1).
  QXPointF a, b;
  RenderPRN::getArcControlPoints(QXPointF(10, 10), 9, 9, QXPointF(1, 10), QXPointF(10, 1), a, b);
  const double k = 4.0 / 3 * (std::sqrt(2.0) - 1);
  EXPECT_NEAR(k, 0.5523, 1e-4);
  EXPECT_NEAR(a.x, 1, 1e-4);
  EXPECT_NEAR(a.y, 10 - 9 * k, 1e-4);
  EXPECT_NEAR(b.x, 10 - 9 * k, 1e-4);
  EXPECT_NEAR(b.y, 1, 1e-4);
}

// Border sides and a registration line as PostScript that ghostscript runs.
TEST_F(PostScriptTest, BordersAndRegistrationLines) {
  auto f = load({{210, 297}});
  f->getSettings()->setPscriptPassThrough(true);
  DEVMODEW dm = modeOf(u"PS File");
  dm.dmPrintQuality = 1440;  // a twentieth of a point: the sheet is 841.9 high
  HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
  const std::string ps2 = (dir / "b2.ps").string();
  const UnicodeString out = UnicodeString::fromUTF8(ps2);
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"Borders", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    device.startPage(f->getPage(1));
    QelRender::RenderDevice::BorderInfo dotted;
    dotted.style = QXCommonNS::QXName("dotted");
    dotted.side = QXCommonNS::QXName("top");
    dotted.color = QXColor(0, 0, 255);
    const QXLength l(100.0f), r(300.0f), t(100.0f), t2(100.5f);
    device.drawBorder(QelRender::RenderDevice::BorderPoints(QXPointT(l, t), QXPointT(r, t), QXPointT(r, t2),
                                                            QXPointT(l, t2)),
                      dotted);
    QelRender::RenderDevice::BorderInfo dashed = dotted;
    dashed.style = QXCommonNS::QXName("dashed");
    dashed.side = QXCommonNS::QXName("left");
    dashed.clipPoints = {QXPointT(l, t), QXPointT(r, t), QXPointT(r, QXLength(200.0f)), QXPointT(l, QXLength(200.0f))};
    device.drawBorder(QelRender::RenderDevice::BorderPoints(QXPointT(l, t), QXPointT(l, QXLength(200.0f)),
                                                            QXPointT(QXLength(102.0f), QXLength(200.0f)),
                                                            QXPointT(QXLength(102.0f), t)),
                      dashed);
    // A 2 pt top band on the edge of a box whose top-left corner has radii
    // 10: a quarter circle of radius 9 at the start; the top-right corner's
    // radii 1 do not exceed t/2, so that end is square.
    QelRender::RenderDevice::BorderInfo round;
    round.style = QXCommonNS::QXName("solid");
    round.side = QXCommonNS::QXName("top");
    round.color = QXColor(0, 0, 0);
    round.borderBox = QXRectT(QXLength(100.0f), QXLength(300.0f), QXLength(200.0f), QXLength(400.0f));
    round.startRadius = QelEngine::LSize(QXLength(10.0f), QXLength(10.0f));
    round.endRadius = QelEngine::LSize(QXLength(1.0f), QXLength(1.0f));
    device.drawBorder(QelRender::RenderDevice::BorderPoints(
                          QXPointT(QXLength(100.0f), QXLength(300.0f)), QXPointT(QXLength(200.0f), QXLength(300.0f)),
                          QXPointT(QXLength(198.0f), QXLength(302.0f)), QXPointT(QXLength(102.0f), QXLength(302.0f))),
                      round);
    // The right side of the same box, rounded at both ends (radii 10 and 6 x 20).
    round.side = QXCommonNS::QXName("right");
    round.startRadius = QelEngine::LSize(QXLength(10.0f), QXLength(10.0f));
    round.endRadius = QelEngine::LSize(QXLength(6.0f), QXLength(20.0f));
    device.drawBorder(QelRender::RenderDevice::BorderPoints(
                          QXPointT(QXLength(200.0f), QXLength(300.0f)), QXPointT(QXLength(200.0f), QXLength(400.0f)),
                          QXPointT(QXLength(198.0f), QXLength(398.0f)), QXPointT(QXLength(198.0f), QXLength(302.0f))),
                      round);
    // A clip to the middle of a 2 pt border with corner 0 rounded (radii 10).
    QelEngine::QLBorder border;
    border.setBorderRadius(0, QelEngine::LSize(QXLength(10.0f), QXLength(10.0f)));
    device.clipBorderPath(round.borderBox,
                          QXRectT(QXLength(102.0f), QXLength(302.0f), QXLength(198.0f), QXLength(398.0f)), &border, 0.5f);
    device.endClipBorderPath();
    device.drawRegistrationLine(QXPointT(QXLength(10.0f), QXLength(10.0f)), QXPointT(QXLength(50.0f), QXLength(10.0f)),
                                QXLength(0.3f), nullptr);
    device.endPage(f->getPage(1));
    device.endDocument();
  }
  DeleteDC(dc);
  const std::string text = readFile(ps2);
  // The numbers between the n-th `head` and the `tail` after it (words that
  // are no numbers left out) are near `want`: points follow the context's
  // mapping, within a fortieth of a point of the page's own.
  auto near = [&](const std::string& head, const std::string& tail, const std::vector<double>& want, int n = 0) {
    size_t at = text.find(head);
    for (; n > 0 && at != std::string::npos; --n) at = text.find(head, at + 1);
    if (at == std::string::npos) return ::testing::AssertionFailure() << head << " missing";
    const size_t end = text.find(tail, at + head.size());
    if (end == std::string::npos) return ::testing::AssertionFailure() << tail << " missing after " << head;
    std::istringstream in(text.substr(at + head.size(), end - at - head.size()));
    std::vector<double> got;
    for (std::string word; in >> word;) {
      char* stop = nullptr;
      const double v = std::strtod(word.c_str(), &stop);
      if (*stop == 0) got.push_back(v);
    }
    if (got.size() != want.size()) return ::testing::AssertionFailure() << got.size() << " numbers after " << head;
    for (size_t i = 0; i < got.size(); ++i)
      if (std::fabs(got[i] - want[i]) > 0.025) return ::testing::AssertionFailure() << "number " << i << ": " << got[i];
    return ::testing::AssertionSuccess();
  };
  // Dots 0.5 wide spaced 1.25, their ends pulled in by half a dot.
  EXPECT_TRUE(near("gsave initmatrix\n0.5 setlinewidth [0 1.25] 0 setdash 1 setlinecap\n0 0 1 setrgbcolor\nnewpath ",
                   " lineto stroke grestore\n", {100.25, 741.65, 299.75, 741.65}))
      << text;
  // The clip quadrilateral, then the 2 pt dashes in the same saved state.
  EXPECT_TRUE(near("initmatrix\nnewpath ", " closepath clip\n2 setlinewidth [8 4] 4 setdash 0 setlinecap\n",
                   {100, 741.9, 300, 741.9, 300, 641.9, 100, 641.9}));
  EXPECT_TRUE(near("closepath clip\n2 setlinewidth [8 4] 4 setdash 0 setlinecap\n0 0 1 setrgbcolor\nnewpath ",
                   " lineto stroke grestore\n", {101, 741.9, 101, 641.9}));
  // The start curve from (101, 310) to (110, 301), controls 9k from each end
  // towards the corner, k = 0.5523. Device points are twentieths of a point;
  // y is mapped to 841.9 - y.
  const double k = 4.0 / 3 * (std::sqrt(2.0) - 1);
  const std::string solid = "2 setlinewidth [] 0 setdash 1 setlinecap\n0 0 0 setrgbcolor\nnewpath ";
  EXPECT_TRUE(near(solid, " lineto stroke grestore\n",
                   {101, 531.9, 101, 841.9 - (310 - 9 * k), 110 - 9 * k, 540.9, 110, 540.9, 199, 540.9}));
  // The right side, rounded at both ends: along the side each radius is the
  // corner's less t/2 from the outer point, across it the distance from the
  // corner's centre to the centre line: 9 x 9 round (190, 310), then
  // 5 x 19 round (194, 380).
  EXPECT_TRUE(near(solid, " curveto stroke grestore\n",
                   {190, 540.9, 190 + 9 * k, 540.9, 199, 841.9 - (310 - 9 * k), 199, 531.9, 199, 461.9, 199,
                    841.9 - (380 + 19 * k), 194 + 5 * k, 442.9, 194, 442.9},
                   1));
  // The clip to the middle of the band: from the left edge level with the
  // centre (110, 310) to the corner's 45 degree point and on to the top
  // edge, on a circle of radius 9; then three square corners.
  const double m = 10 - 9 / std::sqrt(2.0);
  const size_t clip = text.find(" closepath clip\n grestore\n");
  ASSERT_NE(clip, std::string::npos);
  const size_t from = text.rfind("initmatrix\nnewpath ", clip);
  ASSERT_NE(from, std::string::npos);
  std::istringstream in(text.substr(from + 19, clip - from - 19));
  std::vector<double> path;
  for (std::string word; in >> word;)
    if (word != "curveto" && word != "moveto" && word != "lineto") path.push_back(std::atof(word.c_str()));
  ASSERT_EQ(path.size(), 20u);  // moveto, two curves, three corners
  EXPECT_NEAR(path[0], 101, 0.025);
  EXPECT_NEAR(path[1], 531.9, 0.025);
  EXPECT_NEAR(path[6], 100 + m, 0.025);
  EXPECT_NEAR(path[7], 841.9 - (300 + m), 0.025);
  EXPECT_NEAR(path[12], 110, 0.025);
  EXPECT_NEAR(path[13], 540.9, 0.025);
  // Each control point lies within the circle's bounding square.
  for (size_t i = 2; i < 14; i += 2) {
    EXPECT_GE(path[i], 101 - 0.025);
    EXPECT_LE(path[i + 1], 540.9 + 0.025);
  }
  const std::vector<double> corners{199, 540.9, 199, 442.9, 101, 442.9};
  for (size_t i = 0; i < corners.size(); ++i) EXPECT_NEAR(path[14 + i], corners[i], 0.025) << i;
  EXPECT_NE(text.find("[/Separation\n()\n/DeviceCMYK { pop 1 1 1 1 }\n] setcolorspace 1 setcolor\n"), std::string::npos);
  if (fptest::HaveCommand("gs")) {
    const auto run = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox " + ShellQuote(ps2) + " 2>&1");
    EXPECT_TRUE(run.ok()) << run.text;
    EXPECT_EQ(run.text.find("Error"), std::string::npos) << run.text;
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

// A PostScript queue "PS" that turns no sheet and a PDF queue "PDF".
struct PsAndPdf : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination ps, pdf;
    ps.name = u"PS";
    ps.postScript = true;
    ps.landscapeAngle = 0;
    pdf.name = u"PDF";
    return {ps, pdf};
  }
};

// A4 at 300 dpi on the queue.
DEVMODEW a4At300(const std::u16string& queue) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
  dm.dmPaperSize = DMPAPER_A4;
  dm.dmPrintQuality = 300;
  std::copy_n(queue.begin(), std::min<size_t>(queue.size(), CCHDEVICENAME - 1), dm.dmDeviceName);
  return dm;
}

// Prints page 1 at 300 dpi through a PDF queue and through a PostScript
// queue, distills the PostScript with ghostscript and gives the PSNR of the
// two at 72 dpi (within crop, an ImageMagick geometry, when given); ps
// receives the PostScript job.
double psAgainstPdf(const std::function<QXCommonNS::QXPtr<QelEngine::Formatter>()>& load, const fs::path& dir,
                    std::string& ps, const std::string& crop = std::string()) {
  PsAndPdf both;
  fpwin32::SetPrinterSource(&both);
  for (const char16_t* queue : {u"PS", u"PDF"}) {
    auto f = load();
    f->getSettings()->setPscriptPassThrough(true);
    const std::u16string name(queue);
    DEVMODEW dm = a4At300(name);
    HDC dc = CreateDCW(nullptr, queue, nullptr, &dm);
    EXPECT_NE(dc, nullptr);
    if (!dc) return 0;
    const std::string file = (dir / (name == u"PS" ? "page.ps" : "page.pdf")).string();
    const UnicodeString out = UnicodeString::fromUTF8(file);
    {
      RenderPRN device(f.get(), dc, &dm);
      DOCINFOW info{sizeof(DOCINFOW), u"Page", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
      device.startDocument(&info);
      QelRender::renderPage(&device, f->getPage(1));
      device.endDocument();
    }
    DeleteDC(dc);
  }
  fpwin32::SetPrinterSource(nullptr);
  const std::string job = (dir / "page.ps").string(), distilled = (dir / "ps.pdf").string();
  ps = readFile(job);
  EXPECT_TRUE(RunCommand("ps2pdf " + ShellQuote(job) + " " + ShellQuote(distilled)).ok());
  EXPECT_TRUE(RunCommand("pdftoppm -r 72 -singlefile -png " + ShellQuote(distilled) + " " + ShellQuote((dir / "a").string())).ok());
  EXPECT_TRUE(RunCommand("pdftoppm -r 72 -singlefile -png " + ShellQuote((dir / "page.pdf").string()) + " " +
                         ShellQuote((dir / "b").string())).ok());
  const std::string part = crop.empty() ? std::string() : "[" + crop + "]";
  const auto psnr = RunCommand("compare -metric PSNR " + ShellQuote((dir / "a.png").string() + part) + " " +
                               ShellQuote((dir / "b.png").string() + part) + " null: 2>&1");
  return psnr.text.find("inf") != std::string::npos ? 99 : std::atof(psnr.text.c_str());
}

bool haveDistillTools() {
  for (const char* tool : {"ps2pdf", "pdftoppm", "compare"})
    if (!fptest::HaveCommand(tool)) return false;
  return true;
}

// The same page through both queues: their pixels agree.
TEST_F(RenderPrnTest, PostScriptPagesLookLikePdfPages) {
  if (!haveDistillTools()) GTEST_SKIP() << "ghostscript, poppler or imagemagick missing";
  const std::string fixture = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pages/table_passes.xml";
  std::string ps;
  const double db = psAgainstPdf([&] { return drawout_test::loadFixtureFile(fixture); }, dir, ps);
  EXPECT_GE(db, 25.0) << db;  // 29.1 dB: line edges differ after distilling
}

// Rounded borders and a rounded clip (under diagonals) drawn as PostScript
// curves look like the PDF queue's.
TEST_F(RenderPrnTest, RoundedBordersLookLikePdfPages) {
  if (!haveDistillTools()) GTEST_SKIP() << "ghostscript, poppler or imagemagick missing";
  const std::string xml = R"(<document><page-viewport id="p" rect="0 0 595.28 841.89">
    <block id="a" rect="44 44 236 136" padding="44 44 236 136" border-rect="40 40 240 140">
      <border all="4pt solid black" radius="20 20"/></block>
    <block id="b" rect="302 42 498 138" padding="302 42 498 138" border-rect="300 40 500 140">
      <border top="2pt dotted blue" right="2pt dashed red" bottom="2pt solid green" left="2pt dotted blue"
              radius0="30 15" radius1="10 10" radius3="25 25"/></block>
    <block id="c" rect="46 206 234 334" padding="46 206 234 334" border-rect="40 200 240 340">
      <border all="6pt solid navy" radius="40 30" diagonal2="2pt solid red" diagonal3="1pt solid blue"/></block>
    <block id="d" rect="301 201 499 339" padding="301 201 499 339" border-rect="300 200 500 340">
      <border all="1pt solid black" radius1="12 12" radius2="12 12" diagonal2="1pt solid black"/></block>
  </page-viewport></document>)";
  std::string ps;
  const double db = psAgainstPdf([&] { return drawout_test::loadFixtureText(xml, dir.string()); }, dir, ps, "520x360+0+0");
  EXPECT_NE(ps.find("curveto stroke grestore"), std::string::npos);  // not the generic drawing
  EXPECT_NE(ps.find("curveto\n closepath clip"), std::string::npos);
  EXPECT_GE(db, 25.0) << db;  // 29.3 dB; square corners give 21
}

// Printing to a file, PostScript or PDF, that fails part-way (a size limit, an ending signal): the
// job ends with its error, the older file stays as it was and no temporary is left.
TEST_F(RenderPrnTest, APrintFileThatFailsKeepsTheOlderFile) {
  PsAndPdf both;
  fpwin32::SetPrinterSource(&both);
  const fs::path out = dir / "out";
  fs::create_directories(out);
  for (const char16_t* queue : {u"PS", u"PDF"}) {
    SCOPED_TRACE(UnicodeString(queue).length() == 2 ? "PS" : "PDF");
    const std::string file = (out / "job.out").string();
    { std::ofstream(file, std::ios::binary) << "the user's older file"; }
    for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal}) {
      fptest::ExpectFailedWriteKeepsFolder(out.string(), cut, 200, [&] {
        auto f = load({{210, 297}, {210, 297}});
        DEVMODEW dm = a4At300(queue);
        HDC dc = CreateDCW(nullptr, queue, nullptr, &dm);
        if (!dc) return false;
        const UnicodeString name = UnicodeString::fromUTF8(file);
        RenderPRN device(f.get(), dc, &dm);
        DOCINFOW info{sizeof(DOCINFOW), u"Job", reinterpret_cast<LPCWSTR>(name.getBuffer()), nullptr, 0};
        try {
          device.startDocument(&info);
          for (int n = 1; n <= 2; ++n) QelRender::renderPage(&device, f->getPage(n));
          device.endDocument();
        } catch (const QXCommonNS::QXError&) {
          device.abortDocument();
          return true;
        }
        return false;
      });
    }
  }
  fpwin32::SetPrinterSource(nullptr);
}

}  // namespace render_prn_test

namespace render_prn_test {

TEST_F(PostScriptTest, ExternalLinks) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  auto f = load({{210, 297}, {210, 297}});
  f->getSettings()->getPDFSettings()->setLaunchRelativeLinks(true);
  QelEngine::QLLink web, file;
  web.externalDestination = u"https://example.com/a?b=(c)";
  file.externalDestination = u"files/x.pdf";
  file.newWindow = QXCommonNS::QXName("true");
  f->getPage(1)->getFirstChildArea()->setLink(web);
  f->getPage(2)->getFirstChildArea()->setLink(file);
  const std::string ps = (dir / "e.ps").string(), pdf = (dir / "e.pdf").string();
  print(f.get(), ps, true);
  const std::string text = readFile(ps);
  EXPECT_NE(text.find("/Action <</Subtype /URI /URI (https://example.com/a?b=\\(c\\))>>\n"), std::string::npos);
  EXPECT_NE(text.find("/Action <</Subtype /Launch /File (files/x.pdf) /NewWindow true>>\n"), std::string::npos);
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
  EXPECT_NE(qdf.text.find("/URI (https://example.com/a?b=\\(c\\))"), std::string::npos);
  EXPECT_NE(qdf.text.find("/S /Launch"), std::string::npos);
}

}  // namespace render_prn_test

namespace render_prn_test {

// Remote go-to links of areas, graphics and bookmarks, and the opening destination,
// as the distilled PDF's actions.
TEST_F(PostScriptTest, RemoteLinksAndOpeningAction) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  auto f = load({{210, 297}, {210, 297}, {210, 297}});
  QelEngine::QLLink page, named;
  page.externalDestination = u"other.pdf#page=3&view=FitH,100";
  page.actionType = QXCommonNS::QXName("gotor");
  page.newWindow = QXCommonNS::QXName("true");
  named.externalDestination = u"book (1).pdf#nameddest=intro";
  named.actionType = QXCommonNS::QXName("gotor");
  f->getPage(1)->getFirstChildArea()->setLink(page);
  f->getPage(2)->getFirstChildArea()->setLink(named);
  QelEngine::Area* root = f->getAreaTree()->getAreaRoot();
  root->setDocumentInfo(QXCommonNS::QXName("open-action"), QXValue(UnicodeString(u"#page=2&view=FitH,100")));
  const QelEngine::Area* graphic = f->getPage(1)->getFirstChildArea();
  // Bookmarks to other documents: an outline item and an entry of the root's tree.
  QelEngine::QLOutlineItem item;
  item.level = 1;
  item.title = u"Manual";
  item.color = QXColor::getTransparent();
  item.externalDestination = u"manual.pdf#page=5";
  item.actionType = QXCommonNS::QXName("gotor");
  item.newWindow = QXCommonNS::QXName("true");
  f->getPage(3)->getFirstChildArea()->setOutlineItem(item);
  QXValue entry;
  entry.setNamedItem(QXCommonNS::QXName("title"), QXValue(UnicodeString(u"Tree")));
  entry.setNamedItem(QXCommonNS::QXName("external-destination"), QXValue(UnicodeString(u"tree.pdf#nameddest=x")));
  entry.setNamedItem(QXCommonNS::QXName("action-type"), QXValue(QXCommonNS::QXName("gotor")));
  f->getAreaTree()->getAreaRoot()->setBookmarkTree(entry);
  const std::string ps = (dir / "r.ps").string(), pdf = (dir / "r.pdf").string();
  f->getSettings()->setPscriptPassThrough(true);
  DEVMODEW dm = modeOf(u"PS File");
  HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const UnicodeString out = UnicodeString::fromUTF8(ps);
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"PS job", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    // Page 1 by hand: its link area, then links reported while drawing.
    device.startPage(f->getPage(1));
    device.setAreaInfo(graphic);
    const QXRectT rect(QXLength(20.0f), QXLength(20.0f), QXLength(60.0f), QXLength(40.0f));
    device.linkExternal(u"https://outside.example/", QXCommonNS::QXName("uri"), rect, QXCommonNS::QXName());
    device.startGraphic(graphic);
    device.linkExternal(u"third.pdf#page=2", QXCommonNS::QXName("gotor"), rect, QXCommonNS::QXName("false"));
    device.linkExternal(u"https://example.com/g", QXCommonNS::QXName("auto"), rect, QXCommonNS::QXName());
    device.endGraphic();
    device.endPage(f->getPage(1));
    QelRender::renderPage(&device, f->getPage(2));
    QelRender::renderPage(&device, f->getPage(3));
    device.endDocument();
  }
  DeleteDC(dc);
  const std::string text = readFile(ps);
  EXPECT_NE(text.find("/Action <</Subtype /GoToR /File (other.pdf) /NewWindow true /D[2 /FitH 100]>>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("/Action <</Subtype /GoToR /File (book \\(1\\).pdf) /D (intro) cvn>>\n"), std::string::npos);
  // A reported link: not highlighted, written only while a graphic is drawn.
  EXPECT_NE(text.find("/Border [0 0 0] /H /N\n/Action <</Subtype /GoToR /File (third.pdf) /NewWindow false /D[1 /XYZ null null null]>>"
                      "/Subtype /Link /ANN pdfmark"),
            std::string::npos) << text;
  EXPECT_NE(text.find("/Action <</Subtype /URI /URI (https://example.com/g)>>/Subtype"), std::string::npos);
  EXPECT_EQ(text.find("outside.example"), std::string::npos);
  // The opening view (with bookmarks, outlines shown): page 2 of the job,
  // its top from the page's foot.
  EXPECT_NE(text.find("[/PageMode /UseOutlines /Page 2 /View [/FitH 741.89]/DOCVIEW"), std::string::npos);
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = qdf.text.find(what, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_NE(text.find("[/Title (Manual)\n/Action <</Subtype /GoToR /File (manual.pdf) /NewWindow true /D[4 /XYZ null null "
                      "null]>> /OUT pdfmark"),
            std::string::npos);
  EXPECT_NE(text.find("[/Title (Tree)\n/Action <</Subtype /GoToR /File (tree.pdf) /D (x) cvn>> /OUT pdfmark"),
            std::string::npos);
  EXPECT_EQ(count("/S /GoToR"), 5u) << qdf.text;
  EXPECT_NE(qdf.text.find("/OpenAction"), std::string::npos);
}

// Opening actions that are no destination: a named action and a script, written into the
// document view's mark as the job's last words. Ghostscript reads the job but keeps no action
// from a document view, so the distilled file is checked for its pages only.
TEST_F(PostScriptTest, NamedAndScriptOpeningActions) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  struct Case {
    const char16_t* openAction;
    const char* written;
  };
  const Case cases[] = {
      {u"#named=LastPage", "[/PageMode /UseNone/Action <</S /Named /N(LastPage) cvn>>\n/DOCVIEW pdfmark}if"},
      {u"#javascript=app.alert(1)", "[/PageMode /UseNone/Action <</S /JavaScript /JS(app.alert\\(1\\))>>\n/DOCVIEW pdfmark}if"},
      {u"#page=2", "[/PageMode /UseNone /Page 2 /View [/Fit]/DOCVIEW pdfmark}if"},
  };
  for (const Case& c : cases) {
    std::string trace;
    SCOPED_TRACE(UnicodeString(c.openAction).toUTF8String(trace));
    auto f = load({{210, 297}, {210, 297}});
    f->getAreaTree()->getAreaRoot()->setDocumentInfo(QXCommonNS::QXName("open-action"), QXValue(UnicodeString(c.openAction)));
    const std::string ps = (dir / "open.ps").string(), pdf = (dir / "open.pdf").string();
    f->getSettings()->setPscriptPassThrough(true);
    DEVMODEW dm = modeOf(u"PS File");
    HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const UnicodeString out = UnicodeString::fromUTF8(ps);
    {
      RenderPRN device(f.get(), dc, &dm);
      DOCINFOW info{sizeof(DOCINFOW), u"PS job", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
      device.startDocument(&info);
      QelRender::renderPage(&device, f->getPage(1));
      QelRender::renderPage(&device, f->getPage(2));
      device.endDocument();
    }
    DeleteDC(dc);
    const std::string text = readFile(ps);
    const size_t view = text.find("/DOCVIEW");
    ASSERT_NE(view, std::string::npos);
    EXPECT_NE(text.find(c.written), std::string::npos) << text.substr(text.rfind("/pdfmark where", view));
    ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
    EXPECT_EQ(RunCommand("qpdf --show-npages " + ShellQuote(pdf)).text, "2\n");
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

TEST(RenderPrnEps, PreviewLeftOut) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%!PS\n1 0 moveto\n", "%!PS\n1 0 moveto\n"},
      {"%!PS\n%%BeginPreview: 1 1 1 1\n% FF\n%%EndPreview tail\r\n \t\nshow\n", "%!PS\nshow\n"},
      {"%!PS\r%%BeginPreview: 1 1 1 1\r% FF\r%%EndPreview\r%%EndPreview\r", "%!PS\r%%EndPreview\r"},
      {"%!PS\n%%BeginPreview: 1 1 1 1\n% FF\n", "%!PS\n"},  // no end: the rest goes
      {"%!PS\n(%%BeginPreview) pop\n", "%!PS\n(%%BeginPreview) pop\n"},  // not a comment
      {"%!PS\n%%BeginPreview\n%%EndPreview\n", "%!PS\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RenderPRN::epsWithoutPreview(c.in), c.out);
  }
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

// An EPS with a DOS header and TIFF preview placed at twice its size, and one
// with an interchange preview repeated across a clipped background: the job
// holds only their PostScript, and ghostscript paints them where they belong.
TEST_F(PostScriptTest, EpsPassThrough) {
  const std::string eps = std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/eps/";
  {
    std::ofstream flat(dir / "flat.eps");
    flat << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 40\n/FLATMARK {} def\n";
    std::ofstream dust(dir / "dust.eps");
    dust << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0.001 0.001\n/DUSTMARK {} def\n";
  }
  const std::string xml = "<document><page-viewport id=\"p\" rect=\"0 0 595.28 841.89\">"
                          "<graphic id=\"g\" rect=\"100 100 300 220\" image=\"" + eps + "mark_tiff.eps\"/>"
                          "<graphic id=\"f\" rect=\"400 100 500 200\" image=\"flat.eps\"/>"
                          "<block id=\"b\" rect=\"100 300 260 330\" padding=\"100 300 260 330\">"
                          "<background image=\"" + eps + "mark_epsi.eps\" image-width=\"50\" image-height=\"30\" "
                          "repeat=\"repeat-x\"/></block>"
                          "<block id=\"d\" rect=\"100 400 260 410\" padding=\"100 400 260 410\">"
                          "<background image=\"dust.eps\" image-width=\"0.00002\" image-height=\"10\" "
                          "repeat=\"repeat-x\"/></block></page-viewport></document>";
  const std::string ps = (dir / "eps.ps").string();
  for (bool passThrough : {false, true}) {
    auto f = drawout_test::loadFixtureText(xml, dir.string());
    print(f.get(), ps, passThrough);
    const std::string text = readFile(ps);
    if (!passThrough) {
      EXPECT_EQ(text.find("EmbeddedEPSFile"), std::string::npos);
      continue;
    }
    // One graphic and four copies (at 100, 150, 200, 250 before the clip's 260), besides the dust.
    EXPECT_EQ(countOf(text, "%%BeginDocument: EmbeddedEPSFile\n%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10 20 110 80\n"),
              5u);
    EXPECT_EQ(countOf(text, "/EPSMARK { } def"), 5u);
    EXPECT_EQ(countOf(text, "showpage\n%%EOF\n%%EndDocument\ncount op_count sub {pop}repeat\n"), 5u);
    EXPECT_EQ(text.find("FLATMARK"), std::string::npos);  // no width: not embedded
    // Copies of 0.00002 pt across a 160 pt clip: one a dot at the most (72 dpi), not eight million.
    const size_t dust = countOf(text, "/DUSTMARK {} def");
    EXPECT_GT(dust, 100u);
    EXPECT_LE(dust, 162u);
    for (const char* absent : {"\xC5\xD0\xD3\xC6", "II*", "%%BeginPreview", "%%EndPreview", "% AAAAAAAAAAABC0"})
      EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // The placements: the clip (the background's), translate, scale, the box's
    // origin and the clip to the box, in points of the sheet (842 high).
    std::vector<std::vector<double>> placements;
    for (size_t at = 0; (at = text.find("}if\ninitmatrix\n", at)) != std::string::npos; ++at) {
      const size_t end = text.find("%%BeginDocument: EmbeddedEPSFile", at);
      static const std::string kMark = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 10";
      if (text.compare(end + 33, kMark.size(), kMark) != 0) continue;  // not the mark
      std::istringstream in(text.substr(at + 15, end - at - 15));
      std::vector<double> numbers;
      for (std::string word; in >> word;)
        if (word != "translate" && word != "scale" && word != "rectclip") numbers.push_back(std::atof(word.c_str()));
      placements.push_back(numbers);
    }
    ASSERT_EQ(placements.size(), 5u);
    const std::vector<double> box{-10, -20, 10, 20, 100, 60};
    auto expectPlacement = [&](const std::vector<double>& got, std::vector<double> want) {
      want.insert(want.end(), box.begin(), box.end());
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.05) << i;
    };
    expectPlacement(placements[0], {100, 842 - 220, 2, 2});
    for (int i = 0; i < 4; ++i) expectPlacement(placements[1 + i], {100, 842 - 330, 160, 30, 100.0 + 50 * i, 842 - 330, 0.5, 0.5});
  }
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("pdftoppm") || !fptest::HaveCommand("convert"))
    GTEST_SKIP() << "ghostscript, poppler or imagemagick missing";
  const std::string pdf = (dir / "eps.pdf").string(), png = (dir / "eps").string();
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
  ASSERT_TRUE(RunCommand("pdftoppm -r 72 -singlefile -png " + ShellQuote(pdf) + " " + ShellQuote(png)).ok());
  const struct {
    int x, y;
    const char* colour;
  } pixels[] = {
      {200, 175, "blue"},  // the disc, below the diagonal: (60, 42.5) of the box
      {112, 110, "red"},   // (16, 75)
      {95, 105, "white"},  // outside
      {125, 315, "blue"}, {175, 315, "blue"}, {225, 315, "blue"},
      {254, 328, "red"},   // the last copy, cut by the clip at 260
      {275, 315, "white"},
  };
  for (const auto& p : pixels) {
    const auto c = RunCommand("convert " + ShellQuote(png + ".png") + " -format '%[fx:p{" + std::to_string(p.x) + "," +
                              std::to_string(p.y) + "}.r>0.5]%[fx:p{" + std::to_string(p.x) + "," + std::to_string(p.y) +
                              "}.b>0.5]' info:");
    const std::string want = std::string(p.colour) == "blue" ? "01" : std::string(p.colour) == "red" ? "10" : "11";
    EXPECT_EQ(c.text, want) << p.x << "," << p.y << " " << p.colour;
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

// The painter's fixture pages printed on the PostScript file printer at 300
// dpi and distilled, against the PDF device's file of the same pages, both
// through pdftoppm at 96 dpi: the whole document, and each page.
TEST_F(RenderPrnTest, DistilledPagesLookLikeThePdfDevicesPages) {
  if (!haveDistillTools()) GTEST_SKIP() << "ghostscript, poppler or imagemagick missing";
  const std::string text = screenview_bench::document(16);  // every fixture page once
  PsAndPdf queues;
  fpwin32::SetPrinterSource(&queues);
  auto f = drawout_test::loadFixtureText(text, dir.string());
  f->getSettings()->setPscriptPassThrough(true);
  DEVMODEW dm = a4At300(u"PS");
  HDC dc = CreateDCW(nullptr, u"PS", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const std::string job = (dir / "job.ps").string();
  const UnicodeString out = UnicodeString::fromUTF8(job);
  int pages = 0;
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"Pages", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n, ++pages) {
      p->setPageNumbers(n, n);
      QelRender::renderPage(&device, p);
    }
    device.endDocument();
  }
  DeleteDC(dc);
  fpwin32::SetPrinterSource(nullptr);
  const std::string xml = (dir / "pages.xml").string(), pdf = (dir / "drawout.pdf").string();
  screenview_bench::writeDocumentFiles(text, dir.string(), xml, pdf);
  const std::string distilled = (dir / "distilled.pdf").string();
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(job) + " " + ShellQuote(distilled)).ok());
  ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png " + ShellQuote(distilled) + " " + ShellQuote((dir / "a").string())).ok());
  ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png " + ShellQuote(pdf) + " " + ShellQuote((dir / "b").string())).ok());
  // Each page against the PDF device's, the distilled one laid on a sheet of
  // that size (the printer's sheet is the page in whole tenths of a
  // millimetre, so it may be a pixel shorter); the document from their
  // squared errors weighted by area.
  std::string figures;
  double squared = 0, area = 0;
  for (int n = 1; n <= pages; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%02d.png", n);
    const std::string a = (dir / "a").string() + suffix, b = (dir / "b").string() + suffix;
    const auto size = RunCommand("identify -format '%wx%h' " + ShellQuote(b));
    const auto r = RunCommand("convert " + ShellQuote(a) + " -background white -extent " + size.text +
                              " png:- | compare -metric RMSE png:- " + ShellQuote(b) + " null: 2>&1");
    // "absolute (normalised)"
    const size_t open = r.text.find('(');
    ASSERT_NE(open, std::string::npos) << r.text;
    const double rmse = std::atof(r.text.c_str() + open + 1);
    const double db = rmse > 0 ? -20 * std::log10(rmse) : 99;
    const double pixels = std::atof(size.text.c_str()) * std::atof(size.text.c_str() + size.text.find('x') + 1);
    squared += rmse * rmse * pixels;
    area += pixels;
    char figure[32];
    std::snprintf(figure, sizeof figure, " %d:%.1f", n, db);
    figures += figure;
    EXPECT_GE(db, 20.0) << "page " << n;  // thin lines a pixel row apart: 26.2 at the least
  }
  const double db = squared > 0 ? -10 * std::log10(squared / area) : 99;
  EXPECT_GE(db, 30.0) << figures;
  std::printf("document %.1f dB, pages%s\n", db, figures.c_str());
}

}  // namespace render_prn_test

namespace render_prn_test {

constexpr std::pair<float, float> kPoints[] = {{0, 0}, {100, 50}, {300, 200}, {841, 595}};

// Sheets the printer turns (landscape at 90 and at 270 degrees): a point of
// the page lands in the turned sheet's default space by the same road
// through psPoint and the prologue, through getPSMatrix, and through the
// annotations' frame; ghostscript on portrait media (what such a printer
// has) puts the border and the upright annotation box there.
TEST_F(RenderPrnTest, TurnedLandscapeSheets) {
  if (!fptest::HaveCommand("gs") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  std::string xml = R"(<document><page-viewport id="p" rect="0 0 841.89 595.28">
    <block id="a" rect="101 51 199 99" padding="101 51 199 99" border-rect="100 50 200 100">
      <border all="2pt solid black"/></block></page-viewport>
    <page-viewport id="q" rect="0 0 841.89 595.28"><graphic id="g" rect="300 200 400 260" image="EPS"/>
    </page-viewport></document>)";
  xml.replace(xml.find("EPS"), 3, std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/eps/mark.eps");
  for (int angle : {90, 270}) {
    SCOPED_TRACE(angle);
    struct Turning : fpwin32::PrinterSource {
      int angle = 90;
      std::vector<fpwin32::PrinterDestination> destinations() const override {
        fpwin32::PrinterDestination d;
        d.name = u"Turning";
        d.postScript = true;
        d.landscapeAngle = angle;
        return {d};
      }
    } turning;
    turning.angle = angle;
    fpwin32::SetPrinterSource(&turning);
    auto f = drawout_test::loadFixtureText(xml, dir.string());
    f->getSettings()->setPscriptPassThrough(true);
    QelEngine::QLAnnotation note;
    note.type = u"FreeText";
    note.color = QXColor::getTransparent();
    note.fontSize = QXLength(10.0f);
    f->getPage(1)->getFirstChildArea()->setAnnotation(note);
    DEVMODEW dm = modeOf(u"Turning");  // 72 dpi: dots are points
    HDC dc = CreateDCW(nullptr, u"Turning", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const std::string ps = (dir / "turned.ps").string(), pdf = (dir / "turned.pdf").string();
    const UnicodeString out = UnicodeString::fromUTF8(ps);
    const double W = 842, H = 595;  // the landscape sheet in dots
    // Where a page point (y downwards) belongs on the turned sheet.
    auto expected = [&](double x, double y) {
      return angle == 90 ? std::pair<double, double>{y, x} : std::pair<double, double>{H - y, W - x};
    };
    // Measured inside the page, where the page's mapping is in force.
    struct Probe : RenderPRN {
      using RenderPRN::RenderPRN;
      void setAreaInfo(const Area* area) override {
        RenderPRN::setAreaInfo(area);
        if (!points.empty()) return;
        matrix = getPSMatrix();
        for (const auto& [x, y] : kPoints) points.push_back(psPoint(QXPointT(QXLength(x), QXLength(y))));
      }
      std::array<double, 6> matrix{};
      std::vector<std::pair<double, double>> points;
    };
    Probe device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"Turned", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    QelRender::renderPage(&device, f->getPage(1));
    QelRender::renderPage(&device, f->getPage(2));
    device.endDocument();
    const std::array<double, 6> turn =
        angle == 90 ? std::array<double, 6>{0, 1, -1, 0, H, 0} : std::array<double, 6>{0, -1, 1, 0, 0, W};
    const std::array<double, 6> m = RenderPRN::multiply(device.matrix, turn);
    ASSERT_EQ(device.points.size(), std::size(kPoints));
    for (size_t i = 0; i < std::size(kPoints); ++i) {
      const auto [x, y] = kPoints[i];
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const auto [u, v] = device.points[i];
      const auto [ex, ey] = expected(x, y);
      // The prologue's turn of psPoint's point.
      EXPECT_NEAR(angle == 90 ? H - v : v, ex, 0.5);
      EXPECT_NEAR(angle == 90 ? u : W - u, ey, 0.5);
      // The annotations' frame.
      EXPECT_NEAR(m[0] * x + m[2] * y + m[4], ex, 0.5);
      EXPECT_NEAR(m[1] * x + m[3] * y + m[5], ey, 0.5);
    }
    DeleteDC(dc);
    fpwin32::SetPrinterSource(nullptr);
    const std::string media = " -dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA ";
    // The border's ink: the border box turned.
    const auto bbox = RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=bbox" + media + ShellQuote(ps) + " 2>&1");
    const size_t hires = bbox.text.find("%%HiResBoundingBox:");
    ASSERT_NE(hires, std::string::npos) << bbox.text;
    double ink[4] = {};
    std::sscanf(bbox.text.c_str() + hires, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &ink[0], &ink[1], &ink[2], &ink[3]);
    const auto [ax, ay] = expected(100, 50);
    const auto [bx, by] = expected(200, 100);
    EXPECT_NEAR(ink[0], std::min(ax, bx), 0.1) << bbox.text;
    EXPECT_NEAR(ink[1], std::min(ay, by), 0.1) << bbox.text;
    EXPECT_NEAR(ink[2], std::max(ax, bx), 0.1) << bbox.text;
    EXPECT_NEAR(ink[3], std::max(ay, by), 0.1) << bbox.text;
    // Page 2: the EPS fills its box, turned likewise.
    const size_t hires2 = bbox.text.find("%%HiResBoundingBox:", hires + 1);
    ASSERT_NE(hires2, std::string::npos) << bbox.text;
    std::sscanf(bbox.text.c_str() + hires2, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &ink[0], &ink[1], &ink[2], &ink[3]);
    const auto [cx, cy] = expected(300, 200);
    const auto [dx, dy] = expected(400, 260);
    EXPECT_NEAR(ink[0], std::min(cx, dx), 0.1) << bbox.text;
    EXPECT_NEAR(ink[1], std::min(cy, dy), 0.1) << bbox.text;
    EXPECT_NEAR(ink[2], std::max(cx, dx), 0.1) << bbox.text;
    EXPECT_NEAR(ink[3], std::max(cy, dy), 0.1) << bbox.text;
    // The free text box stands upright: 98 wide and 48 high, as on the page.
    ASSERT_TRUE(RunCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite" + media + "-sOutputFile=" +
                           ShellQuote(pdf) + " " + ShellQuote(ps)).ok());
    const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
    const size_t at = qdf.text.find("/Rect [");
    ASSERT_NE(at, std::string::npos) << qdf.text;
    double l = 0, b = 0, r = 0, t = 0;
    ASSERT_EQ(std::sscanf(qdf.text.c_str() + at, "/Rect [ %lf %lf %lf %lf", &l, &b, &r, &t), 4) << qdf.text.substr(at, 80);
    if (r < l) std::swap(l, r);
    if (t < b) std::swap(b, t);
    EXPECT_NEAR(r - l, 98, 0.5);
    EXPECT_NEAR(t - b, 48, 0.5);
    // The content box 101 51 199 99 laid anew (98 x 48) and turned.
    const double wantL = angle == 90 ? 51 : 448, wantB = angle == 90 ? 53 : 693;
    EXPECT_NEAR(l, wantL, 0.5);
    EXPECT_NEAR(b, wantB, 0.5);
    EXPECT_GE(l, 0);
    EXPECT_LE(r, 595);
    EXPECT_LE(t, 842);
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

// A job of mixed sheets through the print system to its PDF queue (cups-pdf;
// started by tools/cups/start-cups-pdf.sh): every page arrives.
TEST_F(RenderPrnTest, ThroughThePrintSystem) {
  const fs::path folder = "/var/spool/cups-pdf/formpen";
  if (std::system("lpstat -p FormpenPDF >/dev/null 2>&1") != 0 || !fs::is_directory(folder) ||
      !fptest::HaveCommand("pdfinfo") || !fptest::HaveCommand("pdftoppm") || !fptest::HaveCommand("convert"))
    GTEST_SKIP() << "no cups-pdf queue FormpenPDF (tools/cups/start-cups-pdf.sh starts one), or no poppler or imagemagick";
  fpwin32::SetPrinterSource(nullptr);  // the print system's own queues
  auto f = load({{210, 297}, {297, 210}, {297, 420}});
  UnicodeString name(u"FormpenPDF");
  HGLOBAL block = RenderPRN::getPrinterDevice(name, nullptr, nullptr, nullptr, nullptr, nullptr, true);
  ASSERT_NE(block, nullptr);
  DEVMODEW dm = *static_cast<DEVMODEW*>(GlobalLock(block));
  GlobalUnlock(block);
  GlobalFree(block);
  HDC dc = CreateDCW(nullptr, u"FormpenPDF", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const std::string stem = "screenviewprn" + std::to_string(::getpid());
  const UnicodeString title = UnicodeString::fromUTF8(stem);
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), reinterpret_cast<LPCWSTR>(title.getBuffer()), nullptr, nullptr, 0};
    device.startDocument(&info);
    for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) QelRender::renderPage(&device, p);
    device.endDocument();
  }
  DeleteDC(dc);
  std::string printed;
  for (int i = 0; i < 150 && printed.empty(); ++i) {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().find(stem) != std::string::npos) printed = e.path();
    if (printed.empty()) ::usleep(200000);
  }
  ASSERT_FALSE(printed.empty()) << "nothing arrived in " << folder;
  std::string info;
  for (int i = 0; i < 25 && info.find("Page    3 size") == std::string::npos; ++i) {
    ::usleep(200000);  // the backend finishes the file
    info = RunCommand("pdfinfo -f 1 -l 3 " + ShellQuote(printed) + " 2>&1").text;
  }
  // The queue fits every page to its paper (A4, the landscape page turned):
  // each one arrives with its blue block.
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  for (int n = 1; n <= 3; ++n) {
    const auto ink = RunCommand("pdftoppm -r 18 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -png " +
                                ShellQuote(printed) + " | convert png:- -format '%[fx:mean.b>mean.r]' info:");
    EXPECT_EQ(ink.text, "1") << "page " << n;
  }
  fs::remove(printed);
}

}  // namespace render_prn_test

namespace render_prn_test {

// A web link over a device rectangle: a URI link where the sheet has it,
// and nothing without pass-through.
TEST_F(PostScriptTest, WebLinkOverDeviceRectangle) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("qpdf")) GTEST_SKIP() << "ghostscript or qpdf missing";
  struct Linking : RenderPRN {
    using RenderPRN::RenderPRN;
    void setAreaInfo(const Area* area) override {
      RenderPRN::setAreaInfo(area);
      if (done) return;
      done = true;
      putPostScriptWebLink(u"https://example.com/a?b=(c)", RECT{72, 72, 144, 108});  // dots: points at 72 dpi
    }
    bool done = false;
  };
  for (bool passThrough : {true, false}) {
    auto f = load({{210, 297}});
    f->getSettings()->setPscriptPassThrough(passThrough);
    DEVMODEW dm = modeOf(u"PS File");
    HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const std::string ps = (dir / "web.ps").string(), pdf = (dir / "web.pdf").string();
    const UnicodeString out = UnicodeString::fromUTF8(ps);
    {
      Linking device(f.get(), dc, &dm);
      DOCINFOW info{sizeof(DOCINFOW), u"Web", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
      device.startDocument(&info);
      QelRender::renderPage(&device, f->getPage(1));
      device.endDocument();
    }
    DeleteDC(dc);
    const std::string text = readFile(ps);
    if (!passThrough) {
      EXPECT_EQ(text.find("example.com"), std::string::npos);
      continue;
    }
    EXPECT_NE(text.find("[/Rect [72 734 144 770] /Border [0 0 0]\n/Action <</Subtype /URI /URI "
                        "(https://example.com/a?b=\\(c\\))>>\n/Subtype /Link /ANN pdfmark grestore}if\n"),
              std::string::npos);
    ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(pdf)).ok());
    const auto qdf = RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -");
    EXPECT_NE(qdf.text.find("/URI (https://example.com/a?b=\\(c\\))"), std::string::npos) << qdf.text.substr(0, 3000);
    EXPECT_NE(qdf.text.find("/Rect [\n    72\n    734\n    144\n    770\n  ]"), std::string::npos);
  }
}

}  // namespace render_prn_test

namespace render_prn_test {

// Raster images printed as PostScript (bands through the device's block transfer, transparent
// ones by OR and AND) agree with the PDF device's page, both through ghostscript or poppler.
TEST_F(PostScriptTest, PrintedImagesAgreeWithThePdfDevice) {
  if (!fptest::HaveCommand("ps2pdf") || !fptest::HaveCommand("pdftoppm")) GTEST_SKIP() << "ghostscript or poppler missing";
  const std::string fixture = std::string(FORMPEN_SOURCE_DIR) + "/screenview/tests/data/raster_images.xml";
  const std::string ps = (dir / "images.ps").string(), printed = (dir / "printed.pdf").string();
  const std::string peer = (dir / "peer.pdf").string();
  auto f = drawout_test::loadFixtureFile(fixture);
  f->getSettings()->setPscriptPassThrough(false);
  // At 300 dpi, where the bands hold the images' own pixels.
  DEVMODEW dm = modeOf(u"PS File");
  dm.dmPrintQuality = 300;
  HDC dc = CreateDCW(nullptr, u"PS File", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const UnicodeString out = UnicodeString::fromUTF8(ps);
  {
    RenderPRN device(f.get(), dc, &dm);
    DOCINFOW info{sizeof(DOCINFOW), u"images", reinterpret_cast<LPCWSTR>(out.getBuffer()), nullptr, 0};
    device.startDocument(&info);
    QelRender::renderPage(&device, f->getPage(1));
    device.endDocument();
  }
  DeleteDC(dc);
  EXPECT_TRUE(f->getErrors().empty());
  {
    auto g = drawout_test::loadFixtureFile(fixture);
    QelRender::RenderPDF device(g.get());
    device.open(peer.c_str());
    QelRender::renderPage(&device, g->getPage(1));
    device.finish();
  }
  ASSERT_TRUE(RunCommand("ps2pdf " + ShellQuote(ps) + " " + ShellQuote(printed)).ok());
  for (const std::string& pdf : {printed, peer})
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -singlefile -aaVector no " + ShellQuote(pdf) + " " + ShellQuote(pdf)).ok());
  const fptest::RgbImage a = fptest::ReadPnm(printed + ".ppm"), b = fptest::ReadPnm(peer + ".ppm");
  ASSERT_FALSE(a.rgb.empty());
  const double db = fptest::Psnr(a, b);
  std::printf("printed raster images: ours/pdftoppm %5.1f dB\n", db);
  RecordProperty("psnr", std::to_string(db));
  // The printed page is rasterised twice (300 dpi bands, then 96 dpi), which blurs every edge;
  // a missing image or a wrong transparency costs far more than this floor allows.
  EXPECT_GE(db, 18.0);
}

}  // namespace render_prn_test
