// The metafile devices: page scaling and the header scaled back, per-page
// file names, the outputs' order, copies, abort, and the files read by
// printemf and converted by emf2svg-conv against the PNG device's page.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/failed_write.h"
#include "fptest/run_command.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_bitmap.h"
#include "gdi/gdi_dib.h"
#include "gdi/gdi_draw.h"
#include "screenview/rasterizer.h"
#include "screenview/render_emf.h"

namespace render_emf_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

// Pages of w x h points with a red block in the upper left quarter and a
// framed yellow box.
std::string pages(double w, double h, int count = 1) {
  std::ostringstream s;
  s << "<document>";
  for (int i = 0; i < count; ++i)
    s << "<page-viewport id=\"p" << i << "\" rect=\"0 0 " << w << " " << h << "\"><block id=\"b" << i
      << "\" rect=\"0 0 " << w / 2 << " " << h / 2 << "\"><background color=\"red\"/></block>"
      << "<block id=\"f" << i << "\" rect=\"" << w * 0.6 << " " << h * 0.6 << " " << w * 0.9 << " " << h * 0.9
      << "\"><border all=\"2pt solid black\"/><background color=\"yellow\"/></block></page-viewport>";
  s << "</document>";
  return s.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::path(::testing::TempDir()) / ("render_emf_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

QXCommonNS::QXPtr<QelEngine::Formatter> load(const std::string& xml, const TempDir& dir) {
  auto f = drawout_test::loadFixtureText(xml, dir.path.string());
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) p->setPageNumbers(n, n);
  return f;
}

// The screen size for one test.
struct Screen {
  Screen(int w, int h) { gdi::setScreenSize(w, h); }
  ~Screen() { gdi::setScreenSize(1920, 1080); }
};

ENHMETAHEADER headerOf(HENHMETAFILE emf) {
  ENHMETAHEADER h{};
  EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  return h;
}

ENHMETAHEADER headerOf(const std::string& file) {
  HENHMETAFILE emf = GetEnhMetaFileW(reinterpret_cast<LPCWSTR>(UnicodeString::fromUTF8(file).getTerminatedBuffer()));
  EXPECT_NE(emf, nullptr) << file;
  const ENHMETAHEADER h = emf ? headerOf(emf) : ENHMETAHEADER{};
  DeleteEnhMetaFile(emf);
  return h;
}

TEST(RenderEMF, LargePagesRecordScaledToTheScreen) {
  TempDir dir;
  const struct {
    int screenW, screenH;
    float scale;           // expected
    LONG boundsW, boundsH;  // recorded device extent
  } cases[] = {
      {1920, 1200, 1.0f, 794, 1123},     // A4 at 96 dpi fits
      {1280, 1024, 1024.0f / 1123, 724, 1024},
      {700, 2000, 700.0f / 794, 700, 990},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screenW);
    Screen screen(c.screenW, c.screenH);
    auto f = load(pages(595.2756, 841.8898), dir);
    RenderEMF device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(dir / "a4.emf"), UnicodeString(), false);
    QelRender::renderPage(&device, f->getPage(1));
    HENHMETAFILE copy = device.copyEnhMetaFile();
    ASSERT_NE(copy, nullptr);
    const ENHMETAHEADER h = headerOf(copy);
    DeleteEnhMetaFile(copy);
    // The paper's white block gives the bounds (the writer's right and bottom
    // edges are those of the block).
    EXPECT_EQ(h.rclBounds.right - h.rclBounds.left, c.boundsW);
    EXPECT_EQ(h.rclBounds.bottom - h.rclBounds.top, c.boundsH);
    // The frame and the reference size are divided back to the paper (the
    // reference's whole millimetres cost up to 0.3 %).
    EXPECT_NEAR(h.rclFrame.right - h.rclFrame.left, 21000, 70);
    EXPECT_NEAR(h.rclFrame.bottom - h.rclFrame.top, 29700, 90);
    const double refMm = std::lround(c.screenW * 25.4 / 96);
    EXPECT_NEAR(h.szlMillimeters.cx, refMm / c.scale, 1.0);
    // The file holds the same bytes.
    EXPECT_EQ(headerOf(dir / "a4.emf").rclFrame.bottom, h.rclFrame.bottom);
  }
}

TEST(RenderEMF, FileNamesPerPage) {
  TempDir dir;
  auto f = load(pages(200, 100, 2), dir);
  const struct {
    std::string path, format;
    bool every;
    std::vector<std::string> files;
  } cases[] = {
      {"out/page.emf", "", false, {"out/page.emf"}},
      {"out/page.emf", "", true, {"out/page1.emf", "out/page2.emf"}},
      {"out/", "", false, {"out/1", "out/2"}},
      {"out.d/page", "", true, {"out.d/page1", "out.d/page2"}},  // a dot in the folder is no extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.every ? " every" : ""));
    fs::remove_all(dir.path / "out");
    fs::remove_all(dir.path / "out.d");
    fs::create_directories(dir.path / "out");
    fs::create_directories(dir.path / "out.d");
    RenderEMF device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(dir / c.path), UnicodeString::fromUTF8(c.format), c.every);
    for (int n = 1; n <= 2; ++n) {
      QelRender::renderPage(&device, f->getPage(n));
      EXPECT_EQ(device.getLastFileName(), dir / c.files[c.files.size() == 1 ? 0 : n - 1]);
    }
    size_t count = 0;
    for (const char* d : {"out", "out.d"})
      for (const auto& e : fs::directory_iterator(dir.path / d)) {
        ++count;
        const std::string rel = std::string(d) + "/" + e.path().filename().string();
        EXPECT_NE(std::find(c.files.begin(), c.files.end(), rel), c.files.end()) << rel;
      }
    EXPECT_EQ(count, c.files.size());
  }
}

TEST(RenderEMF, StreamsCopiesAndAbort) {
  TempDir dir;
  auto f = load(pages(200, 100, 2), dir);
  {
    // The stream wins over the file name and gets the whole metafile.
    std::ostringstream out;
    RenderEMF device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(dir / "never.emf"), UnicodeString(), false);
    device.setOutputStream(&out);
    EXPECT_EQ(device.copyEnhMetaFile(), nullptr);  // no page yet
    QelRender::renderPage(&device, f->getPage(1));
    EXPECT_FALSE(fs::exists(dir / "never.emf"));
    const std::string bytes = out.str();
    ASSERT_GT(bytes.size(), 108u);
    EXPECT_EQ(bytes.substr(40, 4), " EMF");
    HENHMETAFILE copy = device.copyEnhMetaFile();
    EXPECT_EQ(GetEnhMetaFileBits(copy, 0, nullptr), bytes.size());
    DeleteEnhMetaFile(copy);

    // A failing stream is an error, and no file appears.
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    device.setOutputStream(&bad);
    try {
      QelRender::renderPage(&device, f->getPage(2));
      ADD_FAILURE() << "no error";
    } catch (const QXCommonNS::QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 16401);
    }
    EXPECT_FALSE(fs::exists(dir / "never.emf"));
  }
  {
    // A COM stream; one that takes too few bytes is an error.
    IStream* com = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &com), S_OK);
    RenderEMF device(f.get());
    device.setOutputStream(com);
    QelRender::renderPage(&device, f->getPage(1));
    uint64_t size = 0;
    com->Seek(0, STREAM_SEEK_END, &size);
    HENHMETAFILE copy = device.copyEnhMetaFile();
    EXPECT_EQ(size, GetEnhMetaFileBits(copy, 0, nullptr));
    DeleteEnhMetaFile(copy);
    com->Release();
    struct Short : IStream {
      ULONG count = 1;
      ULONG AddRef() override { return ++count; }
      ULONG Release() override {
        const ULONG n = --count;
        if (n == 0) delete this;
        return n;
      }
      HRESULT Read(void*, ULONG, ULONG* done) override { return *done = 0, S_OK; }
      HRESULT Write(const void*, ULONG size, ULONG* done) override { return *done = size / 2, S_OK; }
      HRESULT Seek(int64_t, DWORD, uint64_t*) override { return S_OK; }
      HRESULT SetSize(uint64_t) override { return S_OK; }
    };
    IStream* half = new Short;
    device.setOutputStream(half);
    half->Release();
    EXPECT_THROW(QelRender::renderPage(&device, f->getPage(1)), QXCommonNS::QXError);
  }
  // A copy outlives the device and plays.
  HENHMETAFILE kept = nullptr;
  {
    RenderEMF device(f.get());
    QelRender::renderPage(&device, f->getPage(1));
    kept = device.copyEnhMetaFile();
  }
  ASSERT_NE(kept, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  BITMAPINFO info{{40, 200, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(bits)[y * 200 + x] & 0xFFFFFF; };
  HGDIOBJ old = SelectObject(mem, reinterpret_cast<HGDIOBJ>(bm));
  const RECT r{0, 0, 200, 100};
  EXPECT_TRUE(PlayEnhMetaFile(mem, kept, &r));
  EXPECT_EQ(pixel(20, 20), 0xFF0000u);   // red block (BGRA memory)
  EXPECT_EQ(pixel(190, 10), 0xFFFFFFu);  // paper
  SelectObject(mem, old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(bm));
  DeleteDC(mem);
  DeleteEnhMetaFile(kept);

  // abort removes the file of the finished page, nothing after startPage,
  // and never a file of that name the device failed to write.
  {
    RenderEMF device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(dir / "p.emf"), UnicodeString(), true);
    QelRender::renderPage(&device, f->getPage(1));
    device.abort();
    EXPECT_FALSE(fs::exists(dir / "p1.emf"));
    QelRender::renderPage(&device, f->getPage(1));
    device.startPage(f->getPage(2));
    device.abort();
    EXPECT_TRUE(fs::exists(dir / "p1.emf"));
    device.endPage(f->getPage(2));
    fs::create_directories(dir / "p3");
    std::ofstream(dir / "p3/keep") << "x";
    device.setOutputFile(UnicodeString::fromUTF8(dir / "p"), UnicodeString(), true);
    f->getPage(2)->setPageNumbers(3, 3);
    EXPECT_THROW(QelRender::renderPage(&device, f->getPage(2)), QXCommonNS::QXError);
    device.abort();
    EXPECT_TRUE(fs::exists(dir / "p3/keep"));
  }
}

TEST(RenderEMF, PaperAndFrame) {
  TempDir dir;
  const struct {
    double w, h;
    bool drawPaper, frameSize;
    LONG frameW, frameH;  // hundredths of a millimetre; -1: as recorded
  } cases[] = {
      {200, 100, true, false, 7056, 3528},
      {200, 100, false, true, 7056, 3528},  // nothing recorded for the paper; the frame from it
      {200, 100, false, false, 7056, 3528},  // only the extent
      {6, 100, false, true, -1, -1},        // too narrow: the frame stays as recorded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + (c.drawPaper ? " paper" : "") + (c.frameSize ? " frame" : ""));
    auto f = load(pages(c.w, c.h), dir);
    RenderEMF device(f.get());
    device.setDrawPaper(c.drawPaper);
    device.setFrameSize(c.frameSize);
    QelRender::renderPage(&device, f->getPage(1));
    HENHMETAFILE copy = device.copyEnhMetaFile();
    const ENHMETAHEADER h = headerOf(copy);
    DeleteEnhMetaFile(copy);
    if (c.frameW < 0) {
      // The content (down to 91 % of the page with its border) is smaller than the paper.
      EXPECT_LT(h.rclFrame.bottom - h.rclFrame.top, 3528 * 0.93);
      continue;
    }
    EXPECT_NEAR(h.rclFrame.right - h.rclFrame.left, c.frameW, 30);
    EXPECT_NEAR(h.rclFrame.bottom - h.rclFrame.top, c.frameH, 30);
    if (!c.drawPaper && c.frameSize) {
      // The bounds are those of the content: the blocks end at 90 % of the page.
      EXPECT_LT(h.rclBounds.right, 267 * 0.95);
    }
  }
}

TEST(RenderEMF, VariantsAndBlendCaps) {
  RenderEMF plain(nullptr);
  RenderEMFExt ext(nullptr);
  RenderEMFPlus plus(nullptr);
  EXPECT_EQ(plain.getBlendCaps(), 0);
  EXPECT_EQ(ext.getBlendCaps(), 3);
  EXPECT_EQ(plus.getBlendCaps(), 0);
  EXPECT_EQ(GetObjectType(plain.getDC()), 12u);
  EXPECT_TRUE(plain.isClipAutoShape());
  plain.setClipAutoShape(false);
  EXPECT_FALSE(plain.isClipAutoShape());
}

// A page file written under a size limit or cut by an ending signal: the device's error at once,
// the older file untouched, no temporary left; for each of the three devices.
TEST(RenderEMF, AFailedWriteKeepsTheOlderFile) {
  TempDir dir;
  auto f = load(pages(144, 72), dir);
  { std::ofstream(dir / "old.emf", std::ios::binary) << "the user's older file"; }
  const std::function<std::unique_ptr<RenderEMF>()> devices[] = {
      [&] { return std::make_unique<RenderEMF>(f.get()); },
      [&] { return std::make_unique<RenderEMFExt>(f.get()); },
      [&] { return std::make_unique<RenderEMFPlus>(f.get()); },
  };
  for (const auto& make : devices) {
    for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal}) {
      fptest::ExpectFailedWriteKeepsFolder(dir.path.string(), cut, 100, [&] {
        std::unique_ptr<RenderEMF> device = make();
        device->setOutputFile(UnicodeString::fromUTF8(dir / "old.emf"), UnicodeString(), false);
        try {
          QelRender::renderPage(device.get(), f->getPage(1));
        } catch (const QXCommonNS::QXError& e) {
          device->abort();
          return e.getErrorCode() == 16401;
        }
        return false;
      });
    }
  }
}

// Every page file reads to its end with printemf, converts with
// emf2svg-conv, and its picture matches the PNG device's page.
TEST(RenderEMF, OutsideReadersAgree) {
  for (const char* tool : {"printemf", "emf2svg-conv", "rsvg-convert", "compare"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  TempDir dir;
  Screen screen(1280, 1024);
  auto f = load(pages(595.2756, 841.8898, 2), dir);
  {
    RenderEMF device(f.get());
    device.setOutputFile(UnicodeString::fromUTF8(dir / "page.emf"), UnicodeString(), true);
    for (int n = 1; n <= 2; ++n) QelRender::renderPage(&device, f->getPage(n));
  }
  {
    RenderPNG device(f.get());
    device.setRenderDPI(96);
    device.setOutputFile(UnicodeString::fromUTF8(dir / "page.png"), UnicodeString(), false);
    QelRender::renderPage(&device, f->getPage(1));
    device.finish();
  }
  for (int n = 1; n <= 2; ++n) {
    const std::string emf = dir / ("page" + std::to_string(n) + ".emf");
    const auto dump = RunCommand("printemf " + ShellQuote(emf) + " 2>&1");
    EXPECT_TRUE(dump.ok()) << dump.text;
    const size_t eof = dump.text.rfind("*EOF*");
    EXPECT_NE(eof, std::string::npos);
    EXPECT_EQ(dump.text.find('*', eof + 5), std::string::npos);  // the last record
    const std::string svg = dir / ("page" + std::to_string(n) + ".svg");
    ASSERT_TRUE(RunCommand("emf2svg-conv -i " + ShellQuote(emf) + " -o " + ShellQuote(svg)).ok());
  }
  const std::string png = dir / "svg.png";
  ASSERT_TRUE(RunCommand("rsvg-convert -b white -w 794 -h 1123 -o " + ShellQuote(png) + " " +
                         ShellQuote(dir / "page1.svg")).ok());
  const auto psnr = RunCommand("compare -metric PSNR " + ShellQuote(png) + " " + ShellQuote(dir / "page.png") +
                               " null: 2>&1");
  const double db = std::atof(psnr.text.c_str());
  EXPECT_GE(db, 25.0) << psnr.text;
}

}  // namespace render_emf_test
