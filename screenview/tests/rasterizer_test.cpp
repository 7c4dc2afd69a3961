// The bitmap devices: resolutions and output sizes, file names, colours, and
// the files themselves read back by identify, pngcheck, djpeg and tiffinfo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>

#include "corelib/qxerror.h"
#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "fptest/failed_write.h"
#include "fptest/run_command.h"
#include "screenview/gdiplus.h"
#include "screenview/rasterizer.h"

namespace rasterizer_test {

using namespace QelGdiCtl;
namespace fs = std::filesystem;
using fptest::RunCommand;
using fptest::ShellQuote;

// A page of w x h points with a red block in its upper left quarter.
std::string page(double w, double h, int pages = 1) {
  std::ostringstream s;
  s << "<document>";
  for (int i = 0; i < pages; ++i)
    s << "<page-viewport id=\"p" << i << "\" rect=\"0 0 " << w << " " << h << "\"><block id=\"b" << i
      << "\" rect=\"0 0 " << w / 2 << " " << h / 2 << "\"><background color=\"red\"/></block></page-viewport>";
  s << "</document>";
  return s.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::path(::testing::TempDir()) / ("rasterizer_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Renders every page of the fixture and finishes the job.
void renderAll(Rasterizer& device, QelEngine::Formatter* f) {
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) QelRender::renderPage(&device, p);
  device.finish();
}

// Fixture pages carry no numbers of their own: page n is numbered n.
QXCommonNS::QXPtr<QelEngine::Formatter> load(const std::string& xml, const TempDir& dir) {
  auto f = drawout_test::loadFixtureText(xml, dir.path.string());
  for (int n = 1; QelEngine::Area* p = f->getPage(n); ++n) p->setPageNumbers(n, n);
  return f;
}

std::string identify(const std::string& file, const std::string& format) {
  return RunCommand("identify -format " + ShellQuote(format) + " " + ShellQuote(file)).text;
}

TEST(Rasterizer, ResolutionAndOutputSize) {
  TempDir dir;
  const struct {
    double w, h;  // points
    int renderDpi;
    QXValue scale;
    int outputHeight;
    int dpi;
    std::string size;
  } cases[] = {
      // A4 at 300 dpi: 2480.3 x 3507.9 pixels, whole pixels up as pdftoppm and mutool make it.
      {595.2756, 841.8898, 300, QXValue(100.0, QXCommonNS::QXUnitPercent), 0, 300, "2481 3508"},
      {720, 360, 2000, QXValue(100.0, QXCommonNS::QXUnitPercent), 0, 1440, "14400 7200"},
      {720, 360, 0, QXValue(50.0, QXCommonNS::QXUnitPercent), 0, 96, "480 240"},
      {720, 360, 0, QXValue(25.0, QXCommonNS::QXUnitPercent), 0, 48, "240 120"},
      {720, 360, 0, QXValue(2000.0, QXCommonNS::QXUnitPx), 0, 96, "960 480"},  // never enlarged
      {720, 360, 0, QXValue(100.0, QXCommonNS::QXUnitPercent), 100, 96, "200 100"},
      {720, 792, 0, QXValue(200.0, QXCommonNS::QXUnitPx), 100, 40, "91 100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    auto f = load(page(c.w, c.h), dir);
    RenderPNG device(f.get());
    device.setRenderDPI(c.renderDpi);
    device.setOutputScale(c.scale);
    device.setOutputHeight(c.outputHeight);
    device.setOutputFile(UnicodeString::fromUTF8(dir / "size.png"), UnicodeString(), false);
    if (c.renderDpi == 2000) {
      EXPECT_EQ(device.getDPI(), 1440);  // a 14400-pixel page is not drawn
      continue;
    }
    renderAll(device, f.get());
    EXPECT_EQ(device.getDPI(), c.dpi);
    EXPECT_EQ(identify(dir / "size.png", "%w %h"), c.size);
  }
  auto f = load(page(720, 360), dir);
  RenderBMP device(f.get());
  device.setRenderDPI(150);
  device.setRenderDPI(0);
  device.setRenderDPI(-5);
  EXPECT_EQ(device.getDPI(), 150);
}

TEST(Rasterizer, OptionsKeepTheirRanges) {
  RenderJPEG d(nullptr);
  d.setJpegQuality(55);
  d.setJpegQuality(0);
  d.setJpegQuality(101);
  EXPECT_EQ(d.getJpegQuality(), 55);
  d.setBitsPerPixel(8);
  d.setBitsPerPixel(24);
  d.setBitsPerPixel(2);
  EXPECT_EQ(d.getBitsPerPixel(), 8);
  d.setMonochrome(false);
  EXPECT_EQ(d.getBitsPerPixel(), 0);
  d.setCompression(u"LZW");
  EXPECT_EQ(d.getCompression(), UnicodeString(u"lzw"));
  // Black and white: white only when every component is above 240.
  d.setBlackAndWhite(true);
  EXPECT_EQ(d.getColorref(QXColor(0xF5F5F5u)), 0xFFFFFFu);
  EXPECT_EQ(d.getColorref(QXColor(0xF5F5F0u)), 0u);
  EXPECT_EQ(d.getColorref(QXColor::getTransparent()), 0xFFFFFFFFu);
  d.setBlackAndWhite(false);
  EXPECT_EQ(d.getColorref(QXColor(0xF5F5F0u)), 0xF0F5F5u);
}

TEST(Rasterizer, OutputFileNames) {
  const struct {
    const char16_t* name;
    const char16_t* format;
    bool number;
    int page;
    const char16_t* result;
  } cases[] = {
      {u"/out/page.png", u"", true, 3, u"/out/page3.png"},
      {u"/out/page.png", u"", false, 3, u"/out/page.png"},
      {u"/out/page.png", u"001", false, 3, u"/out/page003.png"},
      {u"/out.d/page", u"", true, 3, u"/out.d/page3"},  // the only dot is in a folder
      {u"/out/", u"", false, 3, u"/out/3"},
      {u"", u"", false, 7, u"7"},
      {u"/out/page.png", u"", true, 0, u"/out/page.png"},
      {u"/out/.png", u"", true, 2, u"/out/2.png"},
  };
  for (const auto& c : cases) {
    RenderPNG d(nullptr);
    d.setOutputFile(c.name, c.format, c.number);
    EXPECT_EQ(d.makeOutputFileName(c.page), UnicodeString(c.result)) << c.page;
  }
}

TEST(Rasterizer, FormatsReadBackByOutsideTools) {
  TempDir dir;
  auto f = load(page(144, 72, 3), dir);
  {
    RenderPNG png(f.get());
    png.setOutputFile(UnicodeString::fromUTF8(dir / "p.png"), UnicodeString(), true);
    renderAll(png, f.get());
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(RunCommand("pngcheck -q " + ShellQuote(dir / ("p" + std::to_string(n) + ".png"))).ok()) << n;
    EXPECT_EQ(identify(dir / "p1.png", "%w %h"), "192 96");
    // The red quarter and the white rest.
    EXPECT_EQ(identify(dir / "p1.png", "%[pixel:p{10,10}] %[pixel:p{150,80}]"), "srgb(255,0,0) srgb(255,255,255)");
  }
  {
    // Monochrome JPEG: an 8-bit grey page. The graphic service reads the grey
    // palette's page as indexed colour, so the JPEG has three equal components.
    RenderJPEG jpeg(f.get());
    jpeg.setMonochrome(true);
    jpeg.setOutputFile(UnicodeString::fromUTF8(dir / "g.jpg"), UnicodeString(), false);
    QelRender::renderPage(&jpeg, f->getPage(1));
    EXPECT_EQ(jpeg.getBitsPerPixel(), 8);
    EXPECT_TRUE(RunCommand("djpeg -pnm -outfile " + ShellQuote(dir / "g.ppm") + " " + ShellQuote(dir / "g.jpg")).ok());
    EXPECT_EQ(identify(dir / "g.ppm", "%[type]"), "Grayscale");
  }
  {
    RenderBMP bmp(f.get());
    bmp.setRenderDPI(300);
    bmp.setOutputFile(UnicodeString::fromUTF8(dir / "b.bmp"), UnicodeString(), false);
    QelRender::renderPage(&bmp, f->getPage(1));
    EXPECT_EQ(identify(dir / "b.bmp", "%w %h %[fx:round(resolution.x*100)] %U"), "600 300 11811 PixelsPerCentimeter");
    std::ifstream in(dir / "b.bmp", std::ios::binary);
    std::string head(54, '\0');
    in.read(head.data(), 54);
    auto u32 = [&](int at) {
      return uint32_t(uint8_t(head[at])) | uint32_t(uint8_t(head[at + 1])) << 8 |
             uint32_t(uint8_t(head[at + 2])) << 16 | uint32_t(uint8_t(head[at + 3])) << 24;
    };
    EXPECT_EQ(u32(38), 11811u);
    EXPECT_EQ(u32(34), 600u * 3 * 300);  // rows of 1800 bytes
    EXPECT_EQ(u32(2), 54u + 600u * 3 * 300);
    EXPECT_EQ(fs::file_size(dir / "b.bmp"), 54u + 600u * 3 * 300);
  }
  {
    // Three pages in one TIFF, named with page number 0.
    RenderTIFF tiff(f.get());
    tiff.setMultiPageTIFF(true);
    tiff.setCompression(u"LZW");
    tiff.setOutputFile(UnicodeString::fromUTF8(dir / "all.tif"), UnicodeString(), true);
    for (int n = 1; n <= 3; ++n) QelRender::renderPage(&tiff, f->getPage(n));
    EXPECT_FALSE(fs::exists(dir / "all.tif"));  // complete only at finish
    tiff.finish();
    EXPECT_EQ(tiff.getTiffCompression(), 2);
    const std::string info = RunCommand("tiffinfo " + ShellQuote(dir / "all.tif") + " 2>&1").text;
    size_t dirs = 0;
    for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
    EXPECT_EQ(dirs, 3u) << info;
    EXPECT_NE(info.find("LZW"), std::string::npos);
  }
  {
    // Without finish the multi-page file never appears, and an old one stays.
    { std::ofstream(dir / "kept.tif") << "old"; }
    RenderTIFF kept(f.get());
    kept.setMultiPageTIFF(true);
    kept.setOutputFile(UnicodeString::fromUTF8(dir / "kept.tif"), UnicodeString(), false);
    QelRender::renderPage(&kept, f->getPage(1));
    kept.abort();
    EXPECT_EQ(fs::file_size(dir / "kept.tif"), 3u);
    RenderTIFF tiff(f.get());
    tiff.setMultiPageTIFF(true);
    tiff.setOutputFile(UnicodeString::fromUTF8(dir / "gone.tif"), UnicodeString(), false);
    QelRender::renderPage(&tiff, f->getPage(1));
    tiff.abort();
  }
  EXPECT_FALSE(fs::exists(dir / "gone.tif"));
  {
    // CMYK pages by the formulas when no profile can be read.
    RenderTIFF cmyk(f.get());
    cmyk.setMultiPageTIFF(true);
    cmyk.setCMYKColorSpace(true);
    cmyk.setCMYKColorProfile(UnicodeString::fromUTF8(dir / "no-such.icc"));
    cmyk.setOutputFile(UnicodeString::fromUTF8(dir / "cmyk.tif"), UnicodeString(), false);
    renderAll(cmyk, f.get());
    const std::string info = RunCommand("tiffinfo " + ShellQuote(dir / "cmyk.tif") + " 2>&1").text;
    EXPECT_NE(info.find("separated"), std::string::npos) << info;
  }
  {
    // Interlaced PNG, progressive JPEG, CCITT group 4 on a monochrome page.
    RenderPNG png(f.get());
    png.setInterlace(true);
    png.setOutputFile(UnicodeString::fromUTF8(dir / "i.png"), UnicodeString(), false);
    QelRender::renderPage(&png, f->getPage(1));
    EXPECT_NE(RunCommand("pngcheck -v " + ShellQuote(dir / "i.png")).text.find("interlaced"), std::string::npos);
    RenderJPEG jpeg(f.get());
    jpeg.setProgressive(true);
    jpeg.setOutputFile(UnicodeString::fromUTF8(dir / "p.jpg"), UnicodeString(), false);
    QelRender::renderPage(&jpeg, f->getPage(1));
    EXPECT_EQ(identify(dir / "p.jpg", "%[interlace]"), "JPEG");
    RenderTIFF fax(f.get());
    fax.setCompression(u"CCITT4");
    fax.setOutputFile(UnicodeString::fromUTF8(dir / "f.tif"), UnicodeString(), false);
    QelRender::renderPage(&fax, f->getPage(1));
    EXPECT_EQ(fax.getTiffCompression(), 13);
    EXPECT_TRUE(fax.isMonochrome());
    const std::string info = RunCommand("tiffinfo " + ShellQuote(dir / "f.tif") + " 2>&1").text;
    EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 1"), std::string::npos) << info;
  }
  {
    // An output area: only it is rendered; given right to left, it is stored swapped; one
    // without width renders the whole page.
    RenderPNG area(f.get());
    area.setOutputArea(QXRectT(QXLength(72.0f), QXLength(36.0f), QXLength(0.0f), QXLength(0.0f)));
    area.setOutputFile(UnicodeString::fromUTF8(dir / "a.png"), UnicodeString(), false);
    QelRender::renderPage(&area, f->getPage(1));
    EXPECT_EQ(identify(dir / "a.png", "%w %h %[pixel:p{5,5}]"), "96 48 srgb(255,0,0)");
    area.setOutputArea(QXRectT(QXLength(72.0f), QXLength(0.0f), QXLength(72.0f), QXLength(36.0f)));
    QelRender::renderPage(&area, f->getPage(1));
    EXPECT_EQ(identify(dir / "a.png", "%w %h"), "192 96");
  }
  RenderTIFF dct(f.get());
  dct.setCompression(u"DCT");
  dct.setOutputFile(UnicodeString::fromUTF8(dir / "d.tif"), UnicodeString(), false);
  QelRender::renderPage(&dct, f->getPage(1));
  EXPECT_EQ(dct.getTiffCompression(), 7);
  EXPECT_NE(RunCommand("tiffinfo " + ShellQuote(dir / "d.tif") + " 2>&1").text.find("JPEG"), std::string::npos);
}

TEST(Rasterizer, StreamsAndFailures) {
  TempDir dir;
  auto f = load(page(144, 72, 2), dir);
  {
    // A stream gets the encoded page; a failing one is an error.
    std::ostringstream out;
    RenderPNG png(f.get());
    png.setOutputStream(&out);
    QelRender::renderPage(&png, f->getPage(1));
    EXPECT_EQ(out.str().substr(1, 3), "PNG");
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    png.setOutputStream(&bad);
    try {
      QelRender::renderPage(&png, f->getPage(1));
      ADD_FAILURE() << "no error";
    } catch (const QXCommonNS::QXError& e) {
      EXPECT_EQ(e.getErrorCode(), 16401);
      std::string m;
      e.getRawMessage().toUTF8String(m);
      EXPECT_EQ(m, "Rasterization error: Cannot write stream");
    }
  }
  {
    // A COM stream gets the page too; one that takes too few bytes is an error.
    IStream* com = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &com), S_OK);
    RenderBMP bmp(f.get());
    bmp.setOutputStream(com);
    QelRender::renderPage(&bmp, f->getPage(1));
    uint64_t size = 0;
    com->Seek(0, STREAM_SEEK_END, &size);
    EXPECT_EQ(size, 54u + 192u * 3 * 96);
    com->Seek(0, STREAM_SEEK_SET, nullptr);
    char magic[2] = {};
    com->Read(magic, 2, nullptr);
    EXPECT_EQ(std::string(magic, 2), "BM");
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
    bmp.setOutputStream(half);
    half->Release();  // the device holds it now
    EXPECT_THROW(QelRender::renderPage(&bmp, f->getPage(1)), QXCommonNS::QXError);
    com->Release();
  }
  // Page 2's name is taken by a folder: its endPage fails and abort leaves the
  // folder; an abort while the next page is drawn removes nothing.
  fs::create_directories(dir / "o2.png");
  RenderPNG png(f.get());
  png.setOutputFile(UnicodeString::fromUTF8(dir / "o.png"), UnicodeString(), true);
  QelRender::renderPage(&png, f->getPage(1));
  EXPECT_TRUE(fs::exists(dir / "o1.png"));
  EXPECT_THROW(QelRender::renderPage(&png, f->getPage(2)), QXCommonNS::QXError);
  png.abort();
  EXPECT_TRUE(fs::is_directory(dir / "o2.png"));
  EXPECT_TRUE(fs::exists(dir / "o1.png"));
  png.startPage(f->getPage(1));
  png.abort();
  EXPECT_TRUE(fs::exists(dir / "o1.png"));
}

// Each format's page file, and the multi-page TIFF, written under a size limit or cut by an
// ending signal: the device reports its error at once, the user's older file is untouched and
// no temporary is left. Abort after a page written whole removes that page's file only.
TEST(Rasterizer, AFailedWriteKeepsTheOlderFile) {
  TempDir dir;
  auto f = load(page(144, 72, 2), dir);
  const struct {
    const char* file;
    std::function<std::unique_ptr<Rasterizer>()> make;
  } devices[] = {
      {"old.png", [&] { return std::make_unique<RenderPNG>(f.get()); }},
      {"old.jpg", [&] { return std::make_unique<RenderJPEG>(f.get()); }},
      {"old.bmp", [&] { return std::make_unique<RenderBMP>(f.get()); }},
      {"old.tif", [&] { return std::make_unique<RenderTIFF>(f.get()); }},
      {"all.tif",
       [&] {
         auto t = std::make_unique<RenderTIFF>(f.get());
         t->setMultiPageTIFF(true);
         return t;
       }},
  };
  for (bool gdiPlus : {false, true})
  for (const auto& d : devices) {
    SCOPED_TRACE(std::string(d.file) + (gdiPlus ? " through the anti-aliasing library" : ""));
    QXCommonNS::QXPtr<GdiPlusDllLoader> loader(gdiPlus ? new GdiPlusDllLoader : nullptr);
    { std::ofstream(dir / d.file, std::ios::binary) << "the user's older file"; }
    for (fptest::WriteCut cut : {fptest::WriteCut::kFileSizeLimit, fptest::WriteCut::kEndingSignal}) {
      fptest::ExpectFailedWriteKeepsFolder(dir.path.string(), cut, 100, [&] {
        std::unique_ptr<Rasterizer> device = d.make();
        device->setUseGdiPlus(gdiPlus);
        device->setOutputFile(UnicodeString::fromUTF8(dir / d.file), UnicodeString(), false);
        try {
          renderAll(*device, f.get());
        } catch (const QXCommonNS::QXError& e) {
          device->abort();
          return e.getErrorCode() == 16401;
        }
        return false;
      });
    }
  }
  { std::ofstream(dir / "p2.png") << "older page 2"; }
  RenderPNG png(f.get());
  png.setOutputFile(UnicodeString::fromUTF8(dir / "p.png"), UnicodeString(), true);
  renderAll(png, f.get());
  png.abort();
  EXPECT_TRUE(fs::exists(dir / "p1.png"));
  EXPECT_FALSE(fs::exists(dir / "p2.png"));  // replaced by this run, then aborted
  EXPECT_EQ(fptest::FolderContents(dir.path.string())["old.png"], "the user's older file");
}

// With the anti-aliasing library started and asked for, the devices encode through it: the
// lossless formats carry the very pixels the graphic service writes, TIFF takes the library's
// compressions, and a multi-page TIFF goes out whole at finish.
TEST(Rasterizer, EncodesThroughTheAntiAliasingLibrary) {
  TempDir dir;
  auto f = load(page(144, 72, 3), dir);
  QXCommonNS::QXPtr<GdiPlusDllLoader> loader(new GdiPlusDllLoader);
  ASSERT_TRUE(loader->isStarted());
  auto pixelsDiffer = [&](const std::string& a, const std::string& b) {
    return RunCommand("compare -metric AE " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1").text;
  };
  const struct {
    const char* ext;
    std::function<std::unique_ptr<Rasterizer>()> make;
  } lossless[] = {
      {"png", [&] { return std::make_unique<RenderPNG>(f.get()); }},
      {"bmp", [&] { return std::make_unique<RenderBMP>(f.get()); }},
      {"tif", [&] { return std::make_unique<RenderTIFF>(f.get()); }},
  };
  for (const auto& d : lossless)
    for (bool half : {false, true}) {
      SCOPED_TRACE(std::string(d.ext) + (half ? " at half size" : ""));
      std::string files[2];
      for (bool gdiPlus : {false, true}) {
        std::unique_ptr<Rasterizer> device = d.make();
        device->setUseGdiPlus(gdiPlus);
        if (half) device->setOutputScale(QXValue(50.0, QXCommonNS::QXUnitPercent));
        files[gdiPlus] = dir / (std::string(gdiPlus ? "gp" : "gs") + (half ? "h." : ".") + d.ext);
        device->setOutputFile(UnicodeString::fromUTF8(files[gdiPlus]), UnicodeString(), false);
        QelRender::renderPage(device.get(), f->getPage(1));
      }
      EXPECT_EQ(identify(files[1], "%w %h"), half ? "96 48" : "192 96");
      EXPECT_EQ(identify(files[1], "%[pixel:p{5,5}]"), "srgb(255,0,0)");
      // The full page is the same bitmap either way; a reduction is the library's own.
      if (!half) { EXPECT_EQ(pixelsDiffer(files[0], files[1]), "0"); }
    }
  EXPECT_TRUE(RunCommand("pngcheck -q " + ShellQuote(dir / "gp.png")).ok());
  {
    // JPEG at the device's quality: a lower one gives fewer bytes; monochrome is 8-bit grey.
    RenderJPEG fine(f.get()), coarse(f.get());
    for (RenderJPEG* j : {&fine, &coarse}) j->setUseGdiPlus(true);
    coarse.setJpegQuality(10);
    coarse.setMonochrome(true);
    fine.setOutputFile(UnicodeString::fromUTF8(dir / "fine.jpg"), UnicodeString(), false);
    coarse.setOutputFile(UnicodeString::fromUTF8(dir / "coarse.jpg"), UnicodeString(), false);
    QelRender::renderPage(&fine, f->getPage(1));
    QelRender::renderPage(&coarse, f->getPage(1));
    EXPECT_TRUE(RunCommand("djpeg -pnm -outfile " + ShellQuote(dir / "c.ppm") + " " + ShellQuote(dir / "coarse.jpg")).ok());
    EXPECT_EQ(identify(dir / "c.ppm", "%[type]"), "Grayscale");
    EXPECT_LT(fs::file_size(dir / "coarse.jpg"), fs::file_size(dir / "fine.jpg"));
  }
  {
    // "rle" makes the page monochrome only on this road, and CCITT 4 stays group 4.
    const struct {
      const char* name;
      const char* scheme;
    } compressions[] = {{"rle", "PackBits"}, {"CCITT4", "CCITT Group 4"}, {"none", "None"}};
    for (const auto& c : compressions) {
      RenderTIFF tiff(f.get());
      tiff.setUseGdiPlus(true);
      tiff.setCompression(UnicodeString::fromUTF8(c.name));
      tiff.setOutputFile(UnicodeString::fromUTF8(dir / "c.tif"), UnicodeString(), false);
      QelRender::renderPage(&tiff, f->getPage(1));
      const std::string info = RunCommand("tiffinfo " + ShellQuote(dir / "c.tif") + " 2>&1").text;
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << c.name << info;
      EXPECT_EQ(tiff.isMonochrome(), std::string(c.name) != "none") << c.name;
    }
  }
  {
    // Three pages in one file, which appears at finish; to a stream nothing before it.
    RenderTIFF tiff(f.get());
    tiff.setUseGdiPlus(true);
    tiff.setMultiPageTIFF(true);
    tiff.setOutputFile(UnicodeString::fromUTF8(dir / "all.tif"), UnicodeString(), true);
    for (int n = 1; n <= 3; ++n) QelRender::renderPage(&tiff, f->getPage(n));
    EXPECT_FALSE(fs::exists(dir / "all.tif"));
    tiff.finish();
    const std::string info = RunCommand("tiffinfo " + ShellQuote(dir / "all.tif") + " 2>&1").text;
    size_t dirs = 0;
    for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
    EXPECT_EQ(dirs, 3u) << info;
    std::ostringstream out;
    RenderTIFF streamed(f.get());
    streamed.setUseGdiPlus(true);
    streamed.setMultiPageTIFF(true);
    streamed.setOutputStream(&out);
    for (int n = 1; n <= 2; ++n) QelRender::renderPage(&streamed, f->getPage(n));
    EXPECT_TRUE(out.str().empty());
    streamed.finish();
    EXPECT_EQ(out.str().substr(0, 4), std::string("II*\0", 4));
    // Dropped without finish: no file.
    RenderTIFF dropped(f.get());
    dropped.setUseGdiPlus(true);
    dropped.setMultiPageTIFF(true);
    dropped.setOutputFile(UnicodeString::fromUTF8(dir / "dropped.tif"), UnicodeString(), false);
    QelRender::renderPage(&dropped, f->getPage(1));
    dropped.abort();
  }
  EXPECT_FALSE(fs::exists(dir / "dropped.tif"));
  {
    // A COM stream holds the encoded page alone.
    IStream* com = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, 1, &com), S_OK);
    RenderPNG png(f.get());
    png.setUseGdiPlus(true);
    png.setOutputStream(com);
    QelRender::renderPage(&png, f->getPage(1));
    uint64_t size = 0;
    com->Seek(0, STREAM_SEEK_END, &size);
    EXPECT_EQ(size, fs::file_size(dir / "gp.png"));
    com->Release();
  }
}

}  // namespace rasterizer_test
