// Pages of images on printers whose driver does not stretch device-independent
// bitmaps: rasterised into one form at the page's own resolution (never above
// the printer's) and sent as one bitmap, read back from the job's PDF by
// poppler's pdfimages and pdftoppm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "drawout/graphic_renderer.h"
#include "drawout/pdf_renderer.h"
#include "fptest/assemble_pdf.h"
#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_print.h"
#include "layengine/formatter.h"
#include "screenview/render_win.h"
#include "win32/winspool.h"

namespace printer_raster_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;

struct Printers : fpwin32::PrinterSource {
  std::vector<fpwin32::PrinterDestination> destinations() const override {
    fpwin32::PrinterDestination old, current;
    old.name = u"Old Laser";
    old.stretchDIB = false;
    current.name = u"New Laser";
    return {old, current};
  }
};

class PrintingDevice : public RenderWIN {
public:
  using RenderWIN::RenderWIN;
  bool isPrinting() const override { return true; }
};

// One A5 page printed at `dpi` into `path`; the device's units are the printer's dots.
struct PrintedPage {
  QXCommonNS::QXPtr<QelEngine::Formatter> formatter = new QelEngine::Formatter();
  HDC dc = nullptr;
  std::unique_ptr<PrintingDevice> dev;
  PrintedPage(const char16_t* printer, int dpi, const std::string& path) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
    dm.dmPaperSize = DMPAPER_A5;
    dm.dmPrintQuality = static_cast<int16_t>(dpi);
    dc = CreateDCW(nullptr, printer, nullptr, &dm);
    if (!dc) return;
    const std::u16string out = icu::UnicodeString::fromUTF8(path).getTerminatedBuffer();
    DOCINFOW info{sizeof(DOCINFOW), u"raster", out.c_str(), nullptr, 0};
    if (StartDoc(dc, &info) <= 0 || StartPage(dc) <= 0) return;
    dev = std::make_unique<PrintingDevice>(formatter.get(), dc, 1, QXColor::getTransparent());
    dev->setBoundingBox(RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)});
    dev->startPage(static_cast<const QelRender::Area*>(nullptr));
  }
  // Ends the page and the job; true when the file was written.
  bool finish() {
    dev->endPage(static_cast<const QelRender::Area*>(nullptr));
    dev.reset();
    const bool ok = EndPage(dc) > 0 && EndDoc(dc) > 0;
    DeleteDC(dc);
    dc = nullptr;
    return ok;
  }
  ~PrintedPage() {
    dev.reset();
    if (dc) DeleteDC(dc);
  }
  // In points of the page.
  void draw(QLGraphicImage* g, double x, double y, double w, double h) {
    dev->drawGraphic(g, QXPointT(QXLength(float(x)), QXLength(float(y))), QXLength(float(w)), QXLength(float(h)),
                     nullptr, false, false, UnicodeString(), QXLength(0.0f), 0, QXName(), QelCommon::QLLang());
  }
};

// A 144 x 144 pt page whose top-left quarter is a red 100 x 100 image kept as PNG (its
// colour key masks black only): 100 dpi.
std::vector<uint8_t> redQuarterPage() {
  std::string pixels;
  for (int i = 0; i < 100 * 100; ++i) pixels += std::string("\xFF\x00\x00", 3);
  const std::string content = "q 72 0 0 72 0 72 cm /Im Do Q\n";
  const std::string pdf = fptest::AssemblePdf(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 144] /Resources << /XObject << /Im 5 0 R >> >> "
          "/Contents 4 0 R >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
          "/Mask [0 0 0 0 0 0] /Length " +
              std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
      },
      "%PDF-1.4\n", "");
  return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

// A page player that asks for a resolution, fills its size in blue and says where it drew.
class AskingPlayer : public QelRender::GraphicRenderer {
public:
  AskingPlayer(QLGraphicImage* g, QelEngine::Formatter* f, int dpi)
      : GraphicRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName()), dpi(dpi) {}
  unsigned int getTypeID() const override { return QelRender_PDF::PdfRenderer::getStaticTypeID(); }
  int getRasterizeDPI() override { return dpi; }
  void render(QelRender::RenderDevice* target, const QelRender::QXSizeT& size, QelCommon::QLLang) override {
    auto* dev = static_cast<RenderWIN*>(target);
    targets.push_back(dev);
    widths.push_back(GetDeviceCaps(dev->getDC(), HORZRES));
    dev->drawFillRect(QXRectT(QXLength(0.0f), QXLength(0.0f), size.width, size.height), QXColor(0, 0, 255));
  }
  int dpi;
  std::vector<RenderWIN*> targets;
  std::vector<int> widths;  // of the context drawn on, in pixels
};

struct PrinterRasterTest : ::testing::Test {
  void SetUp() override {
    fpwin32::SetPrinterSource(&printers);
    dir = fs::path(::testing::TempDir()) / ("printer_raster_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override {
    fpwin32::SetPrinterSource(nullptr);
    if (!getenv("SCREENVIEW_KEEP")) fs::remove_all(dir);
  }
  // The images of the job's first page as pdfimages lists them: width and height each.
  static std::vector<std::pair<int, int>> images(const std::string& pdf) {
    std::istringstream list(fptest::RunCommand("pdfimages -list " + fptest::ShellQuote(pdf) + " 2>/dev/null").text);
    std::vector<std::pair<int, int>> out;
    std::string line;
    for (int n = 0; std::getline(list, line); ++n) {
      std::istringstream f(line);
      int page = 0, num = 0, w = 0, h = 0;
      std::string type;
      if (n >= 2 && (f >> page >> num >> type >> w >> h) && page == 1 && type == "image") out.emplace_back(w, h);
    }
    return out;
  }
  // 0xRRGGBB of the page's pixel (x, y) at 72 dpi.
  static uint32_t pixel(const std::string& pdf, int x, int y) {
    const std::string ppm = fptest::RunCommand("pdftoppm -r 72 -x " + std::to_string(x) + " -y " + std::to_string(y) +
                                               " -W 1 -H 1 " + fptest::ShellQuote(pdf) + " 2>/dev/null")
                                .text;
    if (ppm.size() < 3) return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + ppm.size() - 3);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  Printers printers;
  fs::path dir;
};

TEST_F(PrinterRasterTest, PlayersAskingAResolutionGetOneForm) {
  // Only on the old driver, and only when the player asks: a form of the frame at the
  // asked resolution, capped at the printer's (a 2 inch frame).
  struct Case {
    const char16_t* printer;
    int printerDpi, asked;
    bool form;
    int width;  // of the form, in pixels (the frame plus its two-pixel margins)
  } cases[] = {
      {u"Old Laser", 300, 100, true, 200},
      {u"Old Laser", 72, 100, true, 144},
      {u"Old Laser", 300, 0, false, 0},
      {u"New Laser", 300, 100, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.printerDpi) + " dpi asked " + std::to_string(c.asked) + (c.form ? " form" : ""));
    const std::string out = (dir / "probe.pdf").string();
    PrintedPage page(c.printer, c.printerDpi, out);
    ASSERT_NE(page.dev, nullptr);
    QXCommonNS::QXPtr<QLGraphicImage> g =
        new QLGraphicImage(std::vector<uint8_t>(16, 0), u"asking.pdf", QelGraphic::GRAPHIC_PDF);
    auto* player = new AskingPlayer(g.get(), page.formatter.get(), c.asked);
    g->setRenderObject(player);
    page.draw(g.get(), 72, 72, 144, 144);
    ASSERT_EQ(player->targets.size(), 1u);
    EXPECT_EQ(player->targets[0] != page.dev.get(), c.form);
    if (c.form) {
      EXPECT_GE(player->widths[0], c.width);
      EXPECT_LE(player->widths[0], c.width + 4 * c.asked / c.printerDpi + 2);
    }
    ASSERT_TRUE(page.finish()) << gdi::printError(page.dc);
    // The form came out as one bitmap of its own size; blue where the frame is, white beside.
    const auto list = images(out);
    if (c.form) {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_EQ(list[0].first, player->widths[0]);
    }
    EXPECT_EQ(pixel(out, 144, 144), 0x0000FFu);
    EXPECT_EQ(pixel(out, 74, 214), 0x0000FFu);
    EXPECT_EQ(pixel(out, 60, 144), 0xFFFFFFu);
    EXPECT_EQ(pixel(out, 144, 230), 0xFFFFFFu);
  }
}

TEST_F(PrinterRasterTest, PagesOfImagesPrintAtTheirOwnResolution) {
  // The page asks 100 dpi; on the old printer at 300 dpi it goes out as one bitmap of the
  // whole frame at 100 dpi, its image in the frame's top-left quarter. The new printer gets
  // the image alone at its own resolution.
  const std::vector<uint8_t> bytes = redQuarterPage();
  for (const char16_t* printer : {u"Old Laser", u"New Laser"}) {
    const bool old = printer[0] == u'O';
    SCOPED_TRACE(old ? "old" : "new");
    const std::string out = (dir / (old ? "old.pdf" : "new.pdf")).string();
    PrintedPage page(printer, 300, out);
    ASSERT_NE(page.dev, nullptr);
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, u"scan.pdf", QelGraphic::GRAPHIC_PDF);
    page.draw(g.get(), 72, 72, 144, 144);
    auto* player = static_cast<QelRender_PDF::PdfRenderer*>(
        g->getRenderObject(QelRender_PDF::PdfRenderer::getStaticTypeID()));
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getRasterizeDPI(), 100);
    EXPECT_FALSE(player->hasBlending());
    ASSERT_TRUE(page.finish()) << gdi::printError(page.dc);
    const auto list = images(out);
    ASSERT_FALSE(list.empty());
    if (old) {
      ASSERT_EQ(list.size(), 1u);
      EXPECT_NEAR(list[0].first, 201, 2);
      EXPECT_NEAR(list[0].second, 201, 2);
    } else {
      // Here the image alone, resampled to the printer's 300 dpi.
      ASSERT_EQ(list.size(), 1u);
      EXPECT_NEAR(list[0].first, 300, 3);
      EXPECT_NEAR(list[0].second, 300, 3);
    }
    for (const auto& [x, y, colour] : {std::tuple{108, 108, 0xFF0000u}, std::tuple{75, 75, 0xFF0000u},
                                       std::tuple{141, 141, 0xFF0000u}, std::tuple{180, 108, 0xFFFFFFu},
                                       std::tuple{108, 180, 0xFFFFFFu}, std::tuple{60, 60, 0xFFFFFFu}}) {
      const uint32_t got = pixel(out, x, y);
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((colour >> shift) & 0xFF), 2) << x << "," << y << " " << std::hex << got;
    }
  }
}

TEST_F(PrinterRasterTest, BlendingPagesGoInBandsOnEitherDriver) {
  // A page that blends asks no resolution: on both drivers it goes out in band forms, one
  // bitmap of the frame here, and both print alike, in place.
  std::ifstream in(std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/blends.pdf", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  std::string rasters[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "old" : "new");
    const std::string out = (dir / (i == 0 ? "old.pdf" : "new.pdf")).string();
    PrintedPage page(i == 0 ? u"Old Laser" : u"New Laser", 72, out);
    ASSERT_NE(page.dev, nullptr);
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, u"blends.pdf", QelGraphic::GRAPHIC_PDF);
    page.draw(g.get(), 72, 72, 200, 200);
    auto* player = static_cast<QelRender_PDF::PdfRenderer*>(
        g->getRenderObject(QelRender_PDF::PdfRenderer::getStaticTypeID()));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->hasBlending());
    EXPECT_EQ(player->getRasterizeDPI(), 0);
    ASSERT_TRUE(page.finish()) << gdi::printError(page.dc);
    const auto list = images(out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NEAR(list[0].first, 204, 2);
    EXPECT_NEAR(list[0].second, 204, 2);
    EXPECT_EQ(pixel(out, 60, 60), 0xFFFFFFu);
    EXPECT_EQ(pixel(out, 290, 290), 0xFFFFFFu);
    rasters[i] = fptest::RunCommand("pdftoppm -r 72 " + fptest::ShellQuote(out) + " 2>/dev/null").text;
    ASSERT_GT(rasters[i].size(), 1000u);
  }
  EXPECT_TRUE(rasters[0] == rasters[1]);
  // Something of the page was painted inside the frame.
  const std::string& r = rasters[0];
  size_t inked = 0;
  for (size_t k = r.size() - size_t(420) * 595 * 3; k + 2 < r.size(); k += 3)
    inked += (r[k] & 0xFF) != 0xFF || (r[k + 1] & 0xFF) != 0xFF || (r[k + 2] & 0xFF) != 0xFF;
  EXPECT_GT(inked, 10000u);
}

}  // namespace printer_raster_test
