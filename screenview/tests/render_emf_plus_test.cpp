// The metafile device that lets the anti-aliasing library draw: with the
// library started, what it draws is recorded, and our player and LibreOffice
// both read the page back as the bitmap device draws it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>

#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/png_psnr.h"
#include "fptest/psnr.h"
#include "fptest/run_command.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "screenview/gdiplus.h"
#include "screenview/rasterizer.h"
#include "screenview/render_emf.h"

namespace render_emf_plus_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

// A page of w x h points: a red block in the corner, a framed yellow box, a box with a thin
// blue border.
std::string page(double w, double h) {
  std::ostringstream s;
  s << "<document><page-viewport id=\"p\" rect=\"0 0 " << w << " " << h << "\">"
    << "<block id=\"b\" rect=\"0 0 " << w / 2 << " " << h / 2 << "\"><background color=\"red\"/></block>"
    << "<block id=\"f\" rect=\"" << w * 0.6 << " " << h * 0.6 << " " << w * 0.9 << " " << h * 0.9
    << "\"><border all=\"2pt solid black\"/><background color=\"yellow\"/></block>"
    << "<block id=\"g\" rect=\"" << w * 0.1 << " " << h * 0.65 << " " << w * 0.5 << " " << h * 0.7
    << "\"><border all=\"0.5pt solid blue\"/></block></page-viewport></document>";
  return s.str();
}

struct Recorded {
  std::string emf, direct;
};

// The page through the metafile device and through the bitmap device at 96 dpi, the library started.
Recorded record(const fs::path& dir, const std::string& name, double w, double h) {
  auto f = drawout_test::loadFixtureText(page(w, h), dir.string());
  f->getPage(1)->setPageNumbers(1, 1);
  Recorded out{(dir / (name + ".emf")).string(), (dir / (name + ".png")).string()};
  {
    RenderEMFPlus device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(out.emf), UnicodeString(), false);
    QelRender::renderPage(&device, f->getPage(1));
  }
  RenderPNG device(f.get());
  device.setRenderDPI(96);
  device.setOutputFile(UnicodeString::fromUTF8(out.direct), UnicodeString(), false);
  QelRender::renderPage(&device, f->getPage(1));
  device.finish();
  return out;
}

// The top-left corner of the red block.
std::pair<int, int> redCorner(const fptest::RgbImage& img) {
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* p = &img.rgb[3 * (size_t(y) * img.w + x)];
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) return {x, y};
    }
  return {-1, -1};
}

TEST(RenderEMFPlus, RecordedWhenTheLibraryDrawsAndReadBackByTwoPlayers) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("render_emf_plus_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(loader->isStarted());

  // Our players, an A4 page onto a white page of the same size: the anti-aliasing library's
  // (the second format's records, smoothed) and plain GDI's (the fallback records).
  const Recorded a4 = record(dir, "a4", 595.2756, 841.8898);
  HENHMETAFILE meta =
      GetEnhMetaFileW(reinterpret_cast<LPCWSTR>(UnicodeString::fromUTF8(a4.emf).getTerminatedBuffer()));
  ASSERT_NE(meta, nullptr);
  auto play = [&](bool library) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 794, 1123);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(bm));
    const RECT all{0, 0, 794, 1123};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    if (library) {
      QLGpMetafile image;
      EXPECT_TRUE(image.create(meta));
      QLGpGraphics g(dc);
      g.setPageUnit(2);
      // At the picture's own size: its frame at 96 pixels an inch.
      ENHMETAHEADER h{};
      GetEnhMetaFileHeader(meta, sizeof h, &h);
      g.drawImage(&image, 0, 0, float((h.rclFrame.right - h.rclFrame.left) * 96 / 2540.0),
                  float((h.rclFrame.bottom - h.rclFrame.top) * 96 / 2540.0));
    } else {
      EXPECT_TRUE(PlayEnhMetaFile(dc, meta, &all));
    }
    const std::string played = (dir / (library ? "library.png" : "gdi.png")).string();
    cairo_surface_flush(gdi::bitmapSurface(bm));
    EXPECT_EQ(cairo_surface_write_to_png(gdi::bitmapSurface(bm), played.c_str()), CAIRO_STATUS_SUCCESS);
    SelectObject(dc, old);
    DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
    DeleteDC(dc);
    return played;
  };
  std::string words;
  const double ours = fptest::ComparePsnr(play(true), a4.direct, &words);
  std::printf("our player/direct %.1f dB\n", ours);
  EXPECT_GE(ours, 30.0) << words << " in " << dir;
  const double gdi = fptest::ComparePsnr(play(false), a4.direct, &words);
  std::printf("GDI player/direct %.1f dB\n", gdi);
  // Only the fallback, played unsmoothed: the smoothed page's edges differ by a pixel.
  EXPECT_GE(gdi, 28.0) << words << " in " << dir;
  DeleteEnhMetaFile(meta);

  // LibreOffice places a picture smaller than its page unscaled: a page of 3 inches square,
  // found on LibreOffice's page by the red block's corner.
  if (fptest::HaveCommand("soffice") && fptest::HaveCommand("pdftoppm")) {
    const Recorded small = record(dir, "small", 216, 216);
    const fs::path profile = dir / "profile";
    const auto run = RunCommand("cd " + ShellQuote(dir.string()) + " && soffice -env:UserInstallation=file://" +
                                profile.string() + " --headless --convert-to pdf " + ShellQuote(small.emf) +
                                " >/dev/null 2>&1");
    ASSERT_TRUE(fs::exists(dir / "small.pdf")) << run.text;
    const fptest::RgbImage direct = fptest::ReadPng(small.direct);
    // LibreOffice's page rasterised, the picture cut out where its red corner is.
    auto placed = [&](const std::string& png) {
      const fptest::RgbImage office = fptest::ReadPng(png);
      const auto [ox, oy] = redCorner(office);
      const auto [dx, dy] = redCorner(direct);
      fptest::RgbImage out{direct.w, direct.h, {}};
      EXPECT_GE(ox, dx);
      EXPECT_GE(oy, dy);
      if (ox < dx || oy < dy || ox - dx + direct.w > office.w || oy - dy + direct.h > office.h) return out;
      for (int y = 0; y < direct.h; ++y) {
        const unsigned char* row = &office.rgb[3 * (size_t(y + oy - dy) * office.w + (ox - dx))];
        out.rgb.insert(out.rgb.end(), row, row + 3 * direct.w);
      }
      return out;
    };
    const std::string pdf = ShellQuote((dir / "small.pdf").string());
    ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile " + pdf + " " + ShellQuote((dir / "office").string())).ok());
    const fptest::RgbImage byPdftoppm = placed((dir / "office.png").string());
    ASSERT_EQ(byPdftoppm.rgb.size(), direct.rgb.size());
    const double db = fptest::Psnr(byPdftoppm, direct);
    std::printf("LibreOffice/direct %.1f dB (pdftoppm)\n", db);
    // pdftoppm moves stroked lines onto whole pixels (its stroke adjustment): the page's smoothed
    // 2 pt and 0.5 pt borders come out a pixel wider and solid, whichever records LibreOffice read.
    EXPECT_GE(db, 27.0) << " in " << dir;
    if (fptest::HaveCommand("mutool")) {
      ASSERT_TRUE(RunCommand("mutool draw -q -r 96 -o " + ShellQuote((dir / "office_mu.png").string()) + " " + pdf +
                             " >/dev/null 2>&1").ok());
      const fptest::RgbImage byMutool = placed((dir / "office_mu.png").string());
      ASSERT_EQ(byMutool.rgb.size(), direct.rgb.size());
      const double mu = fptest::Psnr(byMutool, direct);
      std::printf("LibreOffice/direct %.1f dB (mutool)\n", mu);
      EXPECT_GE(mu, 30.0) << " in " << dir;
    }
  }
  if (!HasFailure()) fs::remove_all(dir);
}

// The library's own records go only into the device that lets it draw: a plain metafile page
// holds GDI records alone, the other one comments of those records beside them.
TEST(RenderEMFPlus, OnlyItsPagesHoldTheLibrarysRecords) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("render_emf_only_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  auto f = drawout_test::loadFixtureText(page(144, 144), dir.string());
  f->getPage(1)->setPageNumbers(1, 1);
  auto bytesOf = [&](RenderEMF& device, const std::string& name) {
    const std::string path = (dir / name).string();
    device.setOutputFile(UnicodeString::fromUTF8(path), UnicodeString(), false);
    QelRender::renderPage(&device, f->getPage(1));
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  RenderEMF plain(f.get());
  RenderEMFPlus plus(f.get());
  EXPECT_EQ(bytesOf(plain, "plain.emf").find("EMF+"), std::string::npos);
  EXPECT_NE(bytesOf(plus, "plus.emf").find("EMF+"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace render_emf_plus_test

namespace render_emf_plus_test {

QXLength pt(double v) { return QXLength(static_cast<float>(v)); }

// A page of 300 points square filled with a pattern of 30-point cells (40 pixels at 96 dpi)
// whose left halves are blue, at full or half opacity, played back onto white through GDI or
// through the library's metafile image; the pixels of the played page and the bytes recorded.
struct PatternPage {
  std::string bytes;
  std::vector<uint32_t> gdi, library;
};

PatternPage patternPage(const fs::path& dir, double span, float opacity, bool plus) {
  auto f = drawout_test::loadFixtureText(
      "<document><page-viewport id=\"p\" rect=\"0 0 300 300\"></page-viewport></document>", dir.string());
  f->getPage(1)->setPageNumbers(1, 1);
  PatternPage out;
  {
    std::unique_ptr<RenderEMF> made(plus ? new RenderEMFPlus(f.get()) : new RenderEMF(f.get()));
    RenderEMF& device = *made;
    std::ostringstream s;
    device.setOutputStream(&s);
    device.startPage(f->getPage(1));
    const UnicodeString name(u"cells");
    const QXRectT cell(pt(0), pt(0), pt(30), pt(30));
    EXPECT_TRUE(device.beginPattern(name, cell, cell, pt(30), pt(30), QelRender::QXTransMatrix()));
    device.setFillColor(QXColor(0, 0, 255));
    device.setOpacity(opacity, 1);
    static_cast<QelRender::RenderDevice&>(device).rectangle(QXRectT(pt(0), pt(0), pt(15), pt(30)));
    device.fillPath();
    device.setOpacity(1, 1);
    device.endPattern();
    device.setFillColor(name);
    static_cast<QelRender::RenderDevice&>(device).rectangle(QXRectT(pt(0), pt(0), pt(span), pt(span)));
    device.fillPath();
    device.endPage(f->getPage(1));
    out.bytes = s.str();
  }
  HENHMETAFILE meta = SetEnhMetaFileBits(UINT(out.bytes.size()), reinterpret_cast<const BYTE*>(out.bytes.data()));
  EXPECT_NE(meta, nullptr);
  if (!meta) return out;
  for (bool library : {false, true}) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 400);
    HDC dc = gdi::createContextForSurface(s, 96);
    const RECT all{0, 0, 400, 400};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &all, white);
    DeleteObject(reinterpret_cast<HGDIOBJ>(white));
    if (library) {
      QLGpMetafile image;
      EXPECT_TRUE(image.create(meta));
      QLGpGraphics g(dc);
      g.setPageUnit(2);
      g.drawImage(&image, 0, 0, 400, 400);
    } else {
      EXPECT_TRUE(PlayEnhMetaFile(dc, meta, &all));
    }
    DeleteDC(dc);
    cairo_surface_flush(s);
    std::vector<uint32_t>& px = library ? out.library : out.gdi;
    for (int y = 0; y < 400; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                          y * cairo_image_surface_get_stride(s));
      for (int x = 0; x < 400; ++x) px.push_back(row[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
  }
  DeleteEnhMetaFile(meta);
  return out;
}

TEST(RenderEMFPlus, PatternCellRecordedOnceAndDrawnPerTile) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("render_emf_cells_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  // The device that lets the library draw, and the plain one (which plays the cell's records
  // into the page for each tile).
  for (bool plus : {true, false})
    for (float opacity : {1.0f, 0.5f}) {
      SCOPED_TRACE(::testing::Message() << (plus ? "plus" : "plain") << " opacity " << opacity);
      // 4 tiles, then 100.
      const PatternPage few = patternPage(dir, 60, opacity, plus), many = patternPage(dir, 300, opacity, plus);
      // The cell's metafile (a header of its own) is in the library's page once, whatever the
      // tiles; the plain page holds only its records.
      auto headers = [](const std::string& b) {
        size_t n = 0;
        for (size_t at = b.find(" EMF"); at != std::string::npos; at = b.find(" EMF", at + 1)) ++n;
        return n;
      };
      EXPECT_EQ(headers(few.bytes), plus ? 2u : 1u);
      EXPECT_EQ(headers(many.bytes), plus ? 2u : 1u);
      // Each further tile costs its drawing and clip records, far less than the 6400 bytes of
      // the tile's pixels.
      const double perTile = double(many.bytes.size() - few.bytes.size()) / 96;
      std::printf("%s, opacity %.1f: %zu bytes for 4 tiles, %zu for 100 (%.0f a tile)\n", plus ? "plus" : "plain",
                  opacity, few.bytes.size(), many.bytes.size(), perTile);
      EXPECT_LT(perTile, 3200);
      // Both players draw every tile: blue (or half blue) in the left half of each cell, white
      // in the right half, away from the cell edges.
      const uint32_t blue = opacity < 1 ? 0x8080FF : 0x0000FF;
      for (bool library : {false, true}) {
        SCOPED_TRACE(library ? "library" : "gdi");
        const std::vector<uint32_t>& px = library ? many.library : many.gdi;
        ASSERT_EQ(px.size(), 400u * 400u);
        int wrong = 0;
        for (int y = 2; y < 398; y += 3)
          for (int x = 0; x < 400; ++x) {
            const int phase = x % 40;
            if (phase < 2 || (phase > 17 && phase < 22) || phase > 37 || y % 40 < 2 || y % 40 > 37) continue;
            const uint32_t p = px[size_t(y) * 400 + x], want = phase < 20 ? blue : 0xFFFFFF;
            auto near = [](uint32_t a, uint32_t b) {
              for (int sh : {0, 8, 16})
                if (std::abs(int(a >> sh & 0xFF) - int(b >> sh & 0xFF)) > 4) return false;
              return true;
            };
            wrong += !near(p, want);
          }
        EXPECT_EQ(wrong, 0);
      }
      if (opacity < 1) std::ofstream(dir / (plus ? "plus.emf" : "plain.emf"), std::ios::binary) << many.bytes;
    }
  // LibreOffice reads both half-opacity pages alike: ten columns of tiles, each cell's left half
  // half blue, its right half white (found on its page by the box of what is inked).
  if (fptest::HaveCommand("soffice") && fptest::HaveCommand("pdftoppm")) {
    const auto run = RunCommand("cd " + ShellQuote(dir.string()) + " && soffice -env:UserInstallation=file://" +
                                (dir / "profile").string() + " --headless --convert-to pdf plus.emf plain.emf" +
                                " >/dev/null 2>&1");
    for (const char* name : {"plus", "plain"}) {
      SCOPED_TRACE(name);
      const fs::path pdf = dir / (std::string(name) + ".pdf");
      ASSERT_TRUE(fs::exists(pdf)) << run.text;
      ASSERT_TRUE(RunCommand("pdftoppm -r 96 -png -singlefile " + ShellQuote(pdf.string()) + " " +
                             ShellQuote((dir / name).string())).ok());
      const fptest::RgbImage office = fptest::ReadPng((dir / (std::string(name) + ".png")).string());
      auto rgb = [&](int x, int y) {
        const unsigned char* p = &office.rgb[3 * (size_t(y) * office.w + x)];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      };
      int left = office.w, top = office.h, right = -1, bottom = -1;
      for (int y = 0; y < office.h; ++y)
        for (int x = 0; x < office.w; ++x)
          if (rgb(x, y) != 0xFFFFFF) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                                     bottom = std::max(bottom, y);
      // Nine whole cells and a half one across, ten cells down.
      EXPECT_NEAR(right - left + 1, 380, 3);
      EXPECT_NEAR(bottom - top + 1, 400, 3);
      if (right < 0 || left + 380 > office.w || top + 400 > office.h) continue;
      for (int row = 0; row < 10; ++row)
        for (int column = 0; column < 10; ++column) {
          SCOPED_TRACE(::testing::Message() << row << " " << column);
          const int y = top + 40 * row + 20, x = left + 40 * column;
          const uint32_t blue = rgb(x + 10, y), white = x + 30 < office.w ? rgb(x + 30, y) : 0xFFFFFF;
          EXPECT_NEAR(int(blue >> 16), 0x80, 12);
          EXPECT_EQ(blue & 0xFF, 0xFFu);
          EXPECT_EQ(white, 0xFFFFFFu);
        }
    }
  }
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace render_emf_plus_test
