// The PDF page player: operator lists of small contents, page geometry, the listener, the
// page manager, hostile nesting, and fixture pages played into the PDF device against
// pdftoppm's rendering of the originals.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "drawout/pdf_renderer.h"
#include "drawout/render_error.h"
#include "drawout/render_pdf.h"
#include "drawout_test/recording_device.h"
#include "fptest/cpu_time.h"
#include "fptest/run_command.h"
#include "pdf_image.h"
#include "pdf_player_support.h"
#include "pdf_shading.h"
#include "pdfcore/qxpdferror.h"
#include "pdfcore/qxpdffilters.h"

namespace pdf_player_test {

using namespace QelRender;
using QelRender_PDF::PdfRenderer;
using QXCommonNS::QXPtr;
namespace fs = std::filesystem;

using pdf_player_support::linesStarting;
using pdf_player_support::Loaded;
using pdf_player_support::makePdf;
using pdf_player_support::meshShading;
using pdf_player_support::readFile;
using pdf_player_support::stream;

TEST(PdfPlayerLoader, OperatorListsOfSmallContents) {
  struct Case {
    const char* content;
    const char* ops;
  } cases[] = {
      {"q Q", ""},
      {"q 1 0 0 1 5 5 cm Q", ""},
      // The clip cuts the fill: everything stays.
      {"q 0 0 10 10 re W n 5 5 10 10 re f Q", "q\nW re 0 0 10 10\nf re 5 5 15 15 fill #000000\nQ\n"},
      // The clip holds the fill: clip, q and Q go.
      {"q 0 0 100 100 re W n 2 2 5 5 re f Q", "f re 2 2 7 7 fill #000000\n"},
      // A butt line of width 2: the filled rectangle.
      {"2 w 0 0 m 10 0 l S", "f re 0 -1 10 1 fill #000000\n"},
      {"2 w 1 J 0 0 m 10 0 l S", "S m 0 0 l 10 0 stroke #000000 w 2 J 1\n"},
      {"2 w [3] 0 d 0 0 m 10 0 l S", "S m 0 0 l 10 0 stroke #000000 w 2 d 3\n"},
      // Stray moves.
      {"10 10 m 20 20 m 30 30 l S 40 40 m", "S m 20 20 l 30 30 stroke #000000 w 1\n"},
      {"5 5 m h S", ""},
      // Overlapping rectangles of one colour with equal x and width: their union.
      {"1 0 0 rg 0 0 10 10 re f 0 5 10 10 re f", "f re 0 0 10 15 fill #ff0000\n"},
      // Apart: one painting of both.
      {"1 0 0 rg 0 0 10 10 re f 20 0 10 10 re f", "f re 0 0 10 10 re 20 0 30 10 fill #ff0000\n"},
      {"1 0 0 rg 0 0 10 10 re f 0 1 0 rg 20 0 10 10 re f", "f re 0 0 10 10 fill #ff0000\nf re 20 0 30 10 fill #00ff00\n"},
      // An axis-parallel m l l l f is a rectangle.
      {"0 0 m 10 0 l 10 10 l 0 10 l f", "f re 0 0 10 10 fill #000000\n"},
      // b with an open path closes it; on a path ending with a move it becomes B.
      {"0 0 m 10 0 l 10 10 l b", "b m 0 0 l 10 0 l 10 10 h fill #000000 stroke #000000 w 1\n"},
      // Lone EMC and Q ignored; an open q restored at the end.
      {"EMC Q q 0 0 5 5 re f", "q\nf re 0 0 5 5 fill #000000\nQ\n"},
      {"/Tag BMC 0 0 5 5 re f EMC", "BMC 1\nf re 0 0 5 5 fill #000000\nEMC 1\n"},
      {"/P MP /Tag BMC EMC", "MP 1\nEMC 1\nBMC 3\nEMC 3\n"},
      // n paints nothing but the clip before it stays.
      {"q 0 0 50 50 re W n 0 0 1 rg 10 10 m 60 10 l 10 60 l f Q",
       "q\nW re 0 0 50 50\nf m 10 10 l 60 10 l 10 60 fill #0000ff\nQ\n"},
      // Curves of each kind keep their own points, with a stray move and close between them.
      {"0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 5 5 m h 11 12 13 14 y h S",
       "S m 0 0 c 1 2 3 4 5 6 v 7 8 9 10 m 5 5 y 11 12 13 14 h stroke #000000 w 1\n"},
      // Longer than a short path's room: a stray move dropped at the end, paintings joined.
      {"0 0 m 1 0 l 2 0 l 3 0 l 4 0 l 5 0 l 6 0 l 7 1 l 9 9 m S",
       "S m 0 0 l 1 0 l 2 0 l 3 0 l 4 0 l 5 0 l 6 0 l 7 1 stroke #000000 w 1\n"},
      {"1 0 0 rg 0 0 1 1 re f 2 0 1 1 re f 4 0 1 1 re f",
       "f re 0 0 1 1 re 2 0 3 1 re 4 0 5 1 fill #ff0000\n"},
      // Paintings in states apart by one value each keep their own; a state met again is itself.
      {"2 w 0 0 m 10 5 l S 3 w 20 0 m 30 5 l S",
       "S m 0 0 l 10 5 stroke #000000 w 2\nS m 20 0 l 30 5 stroke #000000 w 3\n"},
      {"[3] 0 d 0 0 m 10 5 l S [4] 0 d 20 0 m 30 5 l S",
       "S m 0 0 l 10 5 stroke #000000 w 1 d 3\nS m 20 0 l 30 5 stroke #000000 w 1 d 4\n"},
      {"1 0 0 rg 0 0 m 9 0 l 5 5 l f 0 0 1 rg 20 0 m 29 0 l 25 5 l f 1 0 0 rg 40 0 m 49 0 l 45 5 l f",
       "f m 0 0 l 9 0 l 5 5 fill #ff0000\nf m 20 0 l 29 0 l 25 5 fill #0000ff\nf m 40 0 l 49 0 l 45 5 fill #ff0000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Loaded l(makePdf(c.content));
    EXPECT_EQ(l.ops(), c.ops);
  }
}

// Numbers past the float range read as infinite: the segments that hold them are left out,
// and the device is handed finite points only.
TEST(PdfPlayerHostile, PathNumbersPastTheFloatRangeLeaveTheirSegmentsOut) {
  const std::string big(60, '9');
  struct Case {
    std::string content, ops;
  } cases[] = {
      {"10 10 m " + big + " " + big + " " + big + " 5 20 20 c 30 30 l S", "S m 10 10 l 30 30 stroke #000000 w 1\n"},
      {"10 10 m -" + big + " 20 l 30 30 l S", "S m 10 10 l 30 30 stroke #000000 w 1\n"},
      {"10 10 m 1 2 " + big + " 4 v 1 2 3 " + big + " y 30 30 l S", "S m 10 10 l 30 30 stroke #000000 w 1\n"},
      {"0 0 " + big + " 10 re f 0 0 5 5 re f", "f re 0 0 5 5 fill #000000\n"},
      {big + " 0 m 30 30 l S", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Loaded l(makePdf(c.content));
    EXPECT_EQ(l.ops(), c.ops);
    drawout_test::RecordingDevice rec(l.formatter.get());
    l.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    const std::string log = rec.text();
    EXPECT_EQ(log.find("inf"), std::string::npos) << log;
    EXPECT_EQ(log.find("nan"), std::string::npos) << log;
  }
}

TEST(PdfPlayerLoader, FormsInlinedOrGrouped) {
  const std::string form = stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]", "0 0 40 40 re f");
  const std::string two = stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40]",
                                 "0 0 10 10 re f 1 0 0 rg 20 20 10 10 re f");
  const std::string wide = stream("/Type /XObject /Subtype /Form /BBox [0 0 40000 100]", "0 0 40 40 re f");
  const std::string res = "<< /XObject << /F 5 0 R /T 6 0 R /W 7 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
  struct Case {
    const char* content;
    const char* ops;  // form numbers replaced by N
  } cases[] = {
      {"/F Do", "Form N bbox 0 0 40 40\nf re 0 0 40 40 fill #000000\nEndForm N\n"},
      {"/W Do", "Form N bbox 0 0 0 0\nf re 0 0 40 40 fill #000000\nEndForm N\n"},
      // One fill under alpha 0.5: no group, the alpha passed down.
      {"/H gs /F Do", "Form N bbox 0 0 40 40 children 1 alpha 0.5\nEndForm N\n"},
      {"/H gs /T Do", "Form N bbox 0 0 40 40 children 2 group alpha 0.5\nEndForm N\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Loaded l(makePdf(c.content, res, "/MediaBox [0 0 200 200]", {form, two, wide}));
    std::string ops = l.ops();
    for (size_t at = 0; (at = ops.find("Form ", at)) != std::string::npos; at += 6) {
      const size_t end = ops.find_first_of(" \n", at + 5);
      ops.replace(at + 5, end - at - 5, "N");
    }
    EXPECT_EQ(ops, c.ops);
  }
}

int linesOf(const drawout_test::RecordingDevice& d, const std::string& head) {
  int n = 0;
  for (const std::string& line : d.lines()) n += line.rfind(head, 0) == 0;
  return n;
}

TEST(PdfPlayerImages, CachedRunsAndRepeats) {
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Loaded l(readFile(data + "images.pdf"));
  const std::string ops = l.ops();
  // The five tiles are one image drawn five times; of three identical draws the last stays.
  EXPECT_NE(ops.find("image 4x4 repeat 5"), std::string::npos) << ops;
  int images = 0;
  for (size_t at = 0; (at = ops.find("image 4x4", at)) != std::string::npos; ++at) ++images;
  EXPECT_EQ(images, 3) << ops;
  // A row of two images is one drawing on the page; inside a form it stays four.
  Loaded tiles(readFile(data + "tiles.pdf"));
  const std::string t = tiles.ops();
  EXPECT_NE(t.find("image 4x4 then 3 joinsH"), std::string::npos) << t;
  int row = 0;
  for (size_t at = 0; (at = t.find("image 4x4", at)) != std::string::npos; ++at) ++row;
  EXPECT_EQ(row, 4) << t;  // in the form, the two B tiles one of the same image drawn twice
  EXPECT_NE(t.find("image 4x4 repeat 2 joinsH"), std::string::npos) << t;
  // The image matrix is folded into the cm before it: 60 x 60 at (10, 130) over 72 units.
  EXPECT_NE(ops.find("cm 0.833333 0 0 -0.833333 10 130"), std::string::npos) << ops;
  // A stencil drawn in red, blue, red: two colourings, the first used again.
  drawout_test::RecordingDevice rec(l.formatter.get());
  l.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string log = rec.text();
  EXPECT_NE(log.find("drawGraphic"), std::string::npos);
  // The stencil colourings are offered to the device before playing (its first false answer
  // ends the offers) and handed back after it (8 x 8 pixels is small), with the inline image
  // and the inline stencil's colouring.
  EXPECT_EQ(linesOf(rec, "preprocessGraphic"), 1);
  EXPECT_EQ(linesOf(rec, "clearGraphicObjects"), 4);
  int stencils = 0;
  for (size_t at = 0; (at = ops.find("stencil 8x8", at)) != std::string::npos; ++at) ++stencils;
  EXPECT_EQ(stencils, 4);  // and the inline stencil
  EXPECT_NE(ops.find("image 2x2"), std::string::npos) << ops;
  if (fptest::HaveCommand("pngcheck")) {
    // A recoloured stencil PNG is a sound file.
    const fs::path png = fs::path(::testing::TempDir()) / ("stencil_" + std::to_string(::getpid()) + ".png");
    const QLGraphicImage* any = nullptr;
    for (int key = 0; key < 4096 && !any; ++key) any = l.player->getStencilImage(key, QXColor(0, 0, 255));
    ASSERT_TRUE(any);
    std::ofstream(png, std::ios::binary)
        .write(reinterpret_cast<const char*>(any->getBytes().data()), std::streamsize(any->getBytes().size()));
    EXPECT_TRUE(fptest::RunCommand("pngcheck -q " + fptest::ShellQuote(png.string())).ok());
    fs::remove(png);
  }
}

// A device that notes, at each image drawn, its bytes and the bytes the player keeps.
struct HeldBytesDevice : drawout_test::RecordingDevice {
  HeldBytesDevice(Formatter* f, QelRender_PDF::PdfDrawnImages* drawn) : RecordingDevice(f), drawn(drawn) {}
  QelRender_PDF::PdfDrawnImages* drawn;
  std::vector<std::pair<const QLGraphicImage*, size_t>> images;
  std::vector<int64_t> kept;
  using RecordingDevice::drawGraphic;
  void drawGraphic(QLGraphicImage* g, const QXPointT& o, QXLength w, QXLength h, const QXRectT* clip, bool f1,
                   bool f2, const UnicodeString& s, QXLength l, int i, QXName n, QelCommon::QLLang lang) override {
    images.emplace_back(g, g->getBytes().size());
    kept.push_back(drawn->keptBytes());
    RecordingDevice::drawGraphic(g, o, w, h, clip, f1, f2, s, l, i, n, lang);
  }
};

// Large images are decoded only to be drawn: the loaded page holds none of them, and while it
// plays it holds one image's worth; an image drawn again is not decoded again, and one whose
// data cannot be decoded is drawn as nothing, without a message, as at loading.
// An image XObject of side x side grey samples, deflated (empty when deflating fails).
// The samples deflated (fast), empty when zlib fails.
std::string deflated(const std::string& samples) {
  std::string packed(compressBound(uLong(samples.size())), '\0');
  uLongf packedLength = uLongf(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                reinterpret_cast<const Bytef*>(samples.data()), uLong(samples.size()), 1) != Z_OK)
    return std::string();
  packed.resize(packedLength);
  return packed;
}

std::string greyImage(int side, const std::string& samples) {
  const std::string packed = deflated(samples);
  if (packed.empty()) return std::string();
  return stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
                    " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                packed);
}

TEST(PdfPlayerImages, LargeImagesHeldOneAtATime) {
  constexpr int side = 8192;  // 64 MB of gray samples each
  const std::string image = greyImage(side, std::string(size_t(side) * side, '\0'));
  ASSERT_FALSE(image.empty());
  const std::string broken = stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                                        std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                        "/Filter /FlateDecode",
                                    "not deflated");
  Loaded l(makePdf("q 60 0 0 60 0 0 cm /Im0 Do Q q 60 0 0 60 70 0 cm /Im1 Do Q q 60 0 0 60 140 0 cm /Im2 Do Q "
                   "q 60 0 0 60 140 100 cm /Im2 Do Q q 60 0 0 60 0 100 cm /Bad Do Q q 60 0 0 60 70 100 cm /Bad Do Q",
                   "<< /XObject << /Im0 5 0 R /Im1 6 0 R /Im2 7 0 R /Bad 8 0 R >> >>", "/MediaBox [0 0 200 200]",
                   {image, image, image, broken}));
  size_t held = 0, images = 0;
  for (int index = 0; QLGraphicImage* g = l.player->enumGraphic(index);) {
    held += g->getBytes().size();
    ++images;
    EXPECT_EQ(g->getPixelWidth(), side);
  }
  EXPECT_EQ(images, 6u);
  EXPECT_EQ(held, 0u);
  HeldBytesDevice device(l.formatter.get(), l.player->drawnImages().get());
  l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(device.images.size(), 4u);
  for (size_t i = 0; i < device.images.size(); ++i) {
    EXPECT_GT(device.images[i].second, size_t(side) * side) << i;
    EXPECT_EQ(size_t(device.kept[i]), device.images[i].second) << i;
  }
  EXPECT_EQ(device.images[3].first, device.images[2].first);
  EXPECT_EQ(l.count(QelRender::RENDER_IMAGE_EMBED), 0);
}

// A raster device that shows every image with the given pixels a side (0: a device that takes
// every pixel), noting the images it is given.
struct ShowingDevice : drawout_test::RecordingDevice {
  ShowingDevice(Formatter* f, int shows) : RecordingDevice(f) { answerRasterPixels = shows; }
  std::vector<QXPtr<QLGraphicImage>> images;
  using RecordingDevice::drawGraphic;
  void drawGraphic(QLGraphicImage* g, const QXPointT& o, QXLength w, QXLength h, const QXRectT* clip, bool f1,
                   bool f2, const UnicodeString& s, QXLength l, int i, QXName n, QelCommon::QLLang lang) override {
    images.emplace_back(g);
    RecordingDevice::drawGraphic(g, o, w, h, clip, f1, f2, s, l, i, n, lang);
  }
};

// A large image is decoded for the pixels the raster device shows it with: averaged down by the
// largest power of two that keeps at least those and at least 1024 a side; one decode serves the
// later draws that need no more, a draw that needs more decodes it finer in its place, and a
// device that takes every pixel gets it whole. The averaging keeps the samples' values.
TEST(PdfPlayerImages, LargeImagesDecodedForWhatTheDeviceShows) {
  constexpr int side = 8192;
  // Left half dark (columns of 30 and 50 in turn, 40 on average), right half light (200).
  std::string samples(size_t(side) * side, '\0');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) samples[size_t(y) * side + x] = char(x < side / 2 ? (x % 2 ? 50 : 30) : 200);
  const std::string image = greyImage(side, samples);
  ASSERT_FALSE(image.empty());
  Loaded l(makePdf("q 60 0 0 60 0 0 cm /Im0 Do Q q 60 0 0 60 70 0 cm /Im0 Do Q",
                   "<< /XObject << /Im0 5 0 R >> >>", "/MediaBox [0 0 200 200]", {image}));
  const struct {
    int shows;
    int side;  // of the image given, both draws
  } cases[] = {{100, 1024}, {1024, 1024}, {1025, 2048}, {3000, 4096}, {5000, 8192}, {0, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    ShowingDevice device(l.formatter.get(), c.shows);
    l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    ASSERT_EQ(device.images.size(), 2u);
    EXPECT_EQ(device.images[0].get(), device.images[1].get());
    const QXPtr<QLGraphicImage>& g = device.images[0];
    ASSERT_EQ(g->getPixelWidth(), c.side);
    EXPECT_EQ(g->getPixelHeight(), c.side);
    EXPECT_FALSE(g->hasAlphaChannel() || g->hasTransparencyMask());
    if (c.side == side) continue;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(g->getPixels(w, h, false, pixels, nullptr));
    for (int y : {0, c.side / 3, c.side - 1})
      for (const auto& [x, grey] : {std::pair{0, 40u}, {c.side / 2 - 1, 40u}, {c.side / 2, 200u}, {c.side - 1, 200u}})
        EXPECT_EQ(pixels[size_t(y) * w + x], 0xFF000000u | grey << 16 | grey << 8 | grey) << x << "," << y;
  }
  // The finest kept serves a coarser draw after it, and is kept alone.
  ShowingDevice device(l.formatter.get(), 100);
  l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(device.images.size(), 2u);
  EXPECT_EQ(device.images[0]->getPixelWidth(), side);
  EXPECT_EQ(size_t(l.player->drawnImages()->keptBytes()), device.images[0]->getBytes().size());
  EXPECT_EQ(l.count(QelRender::RENDER_IMAGE_EMBED), 0);
}

// A device that keeps the stencils it is given.
struct StencilDevice : drawout_test::RecordingDevice {
  using RecordingDevice::RecordingDevice;
  std::vector<const QLGraphicImage*> stencils;
  bool drawStencilMask(QLGraphicImage* g, const QXPointT& p, QXLength w, QXLength h) override {
    stencils.push_back(g);
    return RecordingDevice::drawStencilMask(g, p, w, h);
  }
};

// A large stencil mask is not decoded to be loaded; drawn on a raster device it is averaged
// down by the largest power of two that keeps what the device shows, each pixel the share of
// its block that paints in the fill colour, and the page's draws share the one copy; a device
// that takes every pixel gets the one-bit stencil whole.
TEST(PdfPlayerImages, LargeStencilsDecodedForWhatTheDeviceShows) {
  constexpr int side = 8192;  // 64 M pixels, 8 MB of samples
  // Left half: every other pixel paints (samples of 0); right half: none does.
  std::string samples;
  samples.reserve(size_t(side) * side / 8);
  for (int y = 0; y < side; ++y) samples += std::string(side / 16, '\x55') + std::string(side / 16, '\xFF');
  std::string packed(compressBound(uLong(samples.size())), '\0');
  uLongf packedLength = uLongf(packed.size());
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLength,
                      reinterpret_cast<const Bytef*>(samples.data()), uLong(samples.size()), 1),
            Z_OK);
  packed.resize(packedLength);
  const std::string mask = stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                                      std::to_string(side) + " /ImageMask true /Filter /FlateDecode",
                                  packed);
  Loaded l(makePdf("1 0 0 rg q 60 0 0 60 0 0 cm /M Do Q q 30 0 0 30 70 0 cm /M Do Q",
                   "<< /XObject << /M 5 0 R >> >>", "/MediaBox [0 0 200 200]", {mask}));
  for (int index = 0; QLGraphicImage* g = l.player->enumGraphic(index);) {
    EXPECT_TRUE(g->getBytes().empty());
    EXPECT_EQ(g->getPixelWidth(), side);
  }
  ShowingDevice device(l.formatter.get(), 1000);
  l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(device.images.size(), 2u) << device.text();
  EXPECT_EQ(device.images[0].get(), device.images[1].get());
  const QXPtr<QLGraphicImage>& g = device.images[0];
  ASSERT_EQ(g->getPixelWidth(), 1024);
  EXPECT_EQ(g->getPixelHeight(), 1024);
  EXPECT_TRUE(g->isStencilMask());
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(g->getPixels(w, h, false, pixels, nullptr));
  ASSERT_EQ(w, 1024);
  for (int y : {0, 500, 1023}) {
    // Premultiplied: half-opaque red, and nothing.
    EXPECT_EQ(pixels[size_t(y) * w], 0x80800000u) << y;
    EXPECT_EQ(pixels[size_t(y) * w + 511], 0x80800000u) << y;
    EXPECT_EQ(pixels[size_t(y) * w + 512] >> 24, 0u) << y;
  }
  ShowingDevice small(l.formatter.get(), 100);
  l.player->render(&small, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(small.images.size(), 2u);
  EXPECT_EQ(small.images[0]->getPixelWidth(), 1024);  // the finer copy kept serves
  EXPECT_EQ(l.count(QelRender::RENDER_IMAGE_EMBED), 0);
  StencilDevice whole(l.formatter.get());
  l.player->render(&whole, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(whole.stencils.size(), 2u);
  EXPECT_EQ(whole.stencils[0]->getPixelWidth(), side);
  const std::vector<uint8_t>& png = whole.stencils[0]->getBytes();
  ASSERT_GT(png.size(), 25u);
  EXPECT_EQ(png[24], 1);  // one bit a pixel
}

// Images larger than the object library decodes are refused with a message that names their
// size, whatever their sizes multiply to, and the rest of the page is drawn.
TEST(PdfPlayerHostile, ImagesPastTheSizeLimitAreRefused) {
  const char* const kImages[] = {
      "/Width 2147483647 /Height 2147483647 /ColorSpace /DeviceRGB /BitsPerComponent 16",
      "/Width 2147483647 /Height 2147483647 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
      "/Width 2147483647 /Height 2147483647 /ImageMask true",
      "/Width 100000 /Height 100000 /ColorSpace /DeviceGray /BitsPerComponent 8",
  };
  for (const char* image : kImages) {
    SCOPED_TRACE(image);
    Loaded l(makePdf("q 100 0 0 100 0 0 cm /I Do Q 0 0 1 rg 10 10 50 50 re f", "<< /XObject << /I 5 0 R >> >>",
                     "/MediaBox [0 0 200 200]",
                     {stream(std::string("/Type /XObject /Subtype /Image ") + image, "0123456789")}));
    ASSERT_EQ(l.count(QelRender::RENDER_IMAGE_EMBED), 1);
    for (const auto& e : l.formatter->getErrors()) {
      if (e.getCode() != QelRender::RENDER_IMAGE_EMBED) continue;
      std::string text;
      e.getMessage().toUTF8String(text);
      const std::string size = std::string(image).substr(7, std::string(image).find(" /Height") - 7);
      EXPECT_NE(text.find(size + " x "), std::string::npos) << text;
    }
    drawout_test::RecordingDevice device(l.formatter.get());
    l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    EXPECT_TRUE(linesStarting(device, "drawGraphic").empty()) << device.text();
    EXPECT_FALSE(linesStarting(device, "fillPath").empty()) << device.text();
  }
}

// A large image behind hexadecimal text, RunLength and Flate: its stages stream into one
// another and it is drawn; with a cap on what a stage gives below what the first two give, it
// draws nothing and the page's messages say why.
TEST(PdfPlayerHostile, StreamedStagesPastTheCapAreTold) {
  constexpr int side = 8192;
  std::string samples(size_t(side) * side, '\0');
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = char(i % 251);
  const std::string packed = deflated(samples);
  ASSERT_FALSE(packed.empty());
  std::string runs, hex;
  for (size_t at = 0; at < packed.size(); at += 128) {
    const size_t n = std::min<size_t>(128, packed.size() - at);
    runs += char(n - 1);
    runs.append(packed, at, n);
  }
  runs += char(128);
  for (unsigned char c : runs) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  hex += '>';
  const std::string image = stream("/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                                       std::to_string(side) + " /ColorSpace /DeviceGray /BitsPerComponent 8 "
                                       "/Filter [/ASCIIHexDecode /RunLengthDecode /FlateDecode]",
                                   hex);
  const size_t saved = QXPDFNS::QXPDFStreamFilters::getMaxDecodedBytes();
  for (const size_t cap : {saved, packed.size()}) {
    SCOPED_TRACE(cap);
    QXPDFNS::QXPDFStreamFilters::setMaxDecodedBytes(cap);
    Loaded l(makePdf("q 60 0 0 60 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>", "/MediaBox [0 0 200 200]",
                     {image}));
    ShowingDevice device(l.formatter.get(), 100);
    l.player->render(&device, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    QXPDFNS::QXPDFStreamFilters::setMaxDecodedBytes(saved);
    const bool past = cap < runs.size();
    EXPECT_EQ(device.images.size(), past ? 0u : 1u) << device.text();
    ASSERT_EQ(l.count(QelRender::RENDER_IMAGE_EMBED), past ? 1 : 0);
    if (past) {
      std::string text;
      for (const auto& e : l.formatter->getErrors())
        if (e.getCode() == QelRender::RENDER_IMAGE_EMBED) e.getMessage().toUTF8String(text);
      EXPECT_NE(text.find("gives more than " + std::to_string(cap) + " bytes"), std::string::npos) << text;
    } else {
      std::vector<uint32_t> pixels;
      int w = 0, h = 0;
      ASSERT_TRUE(device.images[0]->getPixels(w, h, false, pixels, nullptr));
      EXPECT_EQ(w, 1024);
    }
  }
}

// Inline stencils of equal bytes and colour are decoded once; another colour or other bytes
// get their own colouring.
TEST(PdfPlayerImages, InlineStencilsCachedPerColour) {
  const std::string a = "BI /W 8 /H 2 /IM true ID \xF0\x0F EI", b = "BI /W 8 /H 2 /IM true ID \x0F\xF0 EI";
  auto at = [](int x, const std::string& colour, const std::string& image) {
    return "q " + colour + " rg 20 0 0 10 " + std::to_string(x) + " 10 cm " + image + " Q\n";
  };
  Loaded l(makePdf(at(10, "1 0 0", a) + at(40, "1 0 0", a) + at(70, "0 0 1", a) + at(100, "1 0 0", b)));
  StencilDevice dev(l.formatter.get());
  l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  ASSERT_EQ(dev.stencils.size(), 4u) << dev.text();
  EXPECT_EQ(dev.stencils[0], dev.stencils[1]);
  EXPECT_NE(dev.stencils[0], dev.stencils[2]);
  EXPECT_NE(dev.stencils[0], dev.stencils[3]);
  EXPECT_NE(dev.stencils[2], dev.stencils[3]);
}

TEST(PdfPlayerOptionalContent, GroupsMembershipsAndExpressions) {
  // Objects 5 and 6 are groups; the drawing's property list is object 7.
  struct Case {
    const char* defaults;  // /D of /OCProperties
    const char* group5;
    const char* property;
    const char* marks;  // what the marked-content start says
  } cases[] = {
      {"/BaseState /ON", "<< /Type /OCG /Name (A) >>", "5 0 R", ""},
      {"/BaseState /ON /OFF [5 0 R]", "<< /Type /OCG /Name (A) >>", "5 0 R", " hidden noprint"},
      // Everything off but what /ON lists; with no /ON array, nothing is listed.
      {"/BaseState /OFF", "<< /Type /OCG /Name (A) >>", "5 0 R", " hidden noprint"},
      {"/BaseState /OFF /ON [5 0 R]", "<< /Type /OCG /Name (A) >>", "5 0 R", ""},
      {"/BaseState /OFF /ON [6 0 R]", "<< /Type /OCG /Name (A) >>", "5 0 R", " hidden noprint"},
      {"/BaseState /ON", "<< /Type /OCG /Name (A) /Usage << /View << /ViewState /OFF >> >> >>", "5 0 R", " hidden"},
      {"/BaseState /ON", "<< /Type /OCG /Name (A) /Usage << /Print << /PrintState /OFF >> >> >>", "5 0 R",
       " noprint"},
      // Memberships: null groups under /AnyOn and /AllOn.
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs [null null] >>", " hidden noprint"},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs [null null] /P /AllOn >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
       " hidden noprint"},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs 6 0 R >>", " hidden noprint"},
      // Expressions; /OCGs wins over /VE.
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /VE [/Not 6 0 R] >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /VE [/Not 5] >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /VE [/And] >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /VE [/And 5 0 R 6 0 R] >>", " hidden noprint"},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /VE [/Or 6 0 R [/Not 6 0 R]] >>", ""},
      {"/OFF [6 0 R]", "<< /Type /OCG /Name (A) >>", "<< /Type /OCMD /OCGs [6 0 R] /VE [/Not 6 0 R] >>",
       " hidden noprint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.defaults) + " | " + c.group5 + " | " + c.property);
    const std::string catalog =
        std::string("/OCProperties << /OCGs [5 0 R 6 0 R] /D << ") + c.defaults + " >> >>";
    Loaded l(makePdf("/OC /G BDC 0 0 5 5 re f EMC", "<< /Properties << /G 7 0 R >> >>", "/MediaBox [0 0 200 200]",
                     {c.group5, "<< /Type /OCG /Name (B) >>", c.property[0] == '<' ? c.property : "[5 0 R]"},
                     catalog));
    if (c.property[0] != '<') {
      // A reference: the group itself as the property list.
      Loaded direct(makePdf("/OC /G BDC 0 0 5 5 re f EMC", "<< /Properties << /G 5 0 R >> >>",
                            "/MediaBox [0 0 200 200]", {c.group5, "<< /Type /OCG /Name (B) >>"}, catalog));
      EXPECT_EQ(direct.ops(), std::string("BDC 1") + c.marks + "\nf re 0 0 5 5 fill #000000\nEMC 1\n");
    } else {
      EXPECT_EQ(l.ops(), std::string("BDC 1") + c.marks + "\nf re 0 0 5 5 fill #000000\nEMC 1\n");
    }
  }

  // Hidden content draws nothing but keeps its q, Q and cm.
  Loaded hidden(makePdf("/OC /G BDC q 1 0 0 1 5 5 cm 0 0 5 5 re f Q EMC 1 0 0 rg 0 0 5 5 re f",
                        "<< /Properties << /G 5 0 R >> >>", "/MediaBox [0 0 200 200]",
                        {"<< /Type /OCG /Name (A) >>"}, "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"));
  drawout_test::RecordingDevice rec(hidden.formatter.get());
  hidden.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string log = rec.text();
  EXPECT_NE(log.find("transform [1 0 0 1 5 5]"), std::string::npos) << log;
  EXPECT_EQ(log.find("#000000"), std::string::npos) << log;
  EXPECT_NE(log.find("#ff0000"), std::string::npos) << log;

  // A hidden form and a private form are left out; a visible form stays.
  const std::string hiddenForm =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40] /OC 5 0 R", "0 0 1 rg 0 0 40 40 re f");
  const std::string privateForm =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40] /PieceInfo << /Formpen << /Private << /Key (Formpen) >> "
             ">> >>",
             "0 1 0 rg 0 0 40 40 re f");
  const std::string otherForm =
      stream("/Type /XObject /Subtype /Form /BBox [0 0 40 40] /PieceInfo << /Formpen << /Private << /Key (Other) >> "
             ">> >>",
             "1 0 0 rg 0 0 40 40 re f");
  Loaded forms(makePdf("/H Do /P Do /O Do", "<< /XObject << /H 6 0 R /P 7 0 R /O 8 0 R >> >>",
                       "/MediaBox [0 0 200 200]", {"<< /Type /OCG /Name (A) >>", hiddenForm, privateForm, otherForm},
                       "/OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >>"));
  const std::string ops = forms.ops();
  EXPECT_NE(ops.find("hidden noprint"), std::string::npos) << ops;
  EXPECT_EQ(ops.find("#00ff00"), std::string::npos) << ops;
  EXPECT_NE(ops.find("#ff0000"), std::string::npos) << ops;
  drawout_test::RecordingDevice frec(forms.formatter.get());
  forms.player->render(&frec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_EQ(frec.text().find("#0000ff"), std::string::npos);
}

TEST(PdfPlayerShadings, StopsRampsAndWarnings) {
  using QelRender_PDF::PdfShading;
  // A middle stop 2 off the colour line goes on; 3 off closes the segment.
  const PdfShading::Stop g{0, QXColor(0, 0, 0)}, k{1, QXColor(200, 100, 0)};
  EXPECT_TRUE(PdfShading::onLine({0.5f, QXColor(102, 50, 0)}, g, k));
  EXPECT_FALSE(PdfShading::onLine({0.5f, QXColor(103, 50, 0)}, g, k));

  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Loaded l(readFile(data + "shadings.pdf"));
  drawout_test::RecordingDevice rec(l.formatter.get());
  l.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  std::vector<std::string> ramps;
  for (const std::string& line : rec.lines())
    if (line.rfind("fillLinearShading", 0) == 0 || line.rfind("fillRadialShading", 0) == 0) ramps.push_back(line);
  // Red, green, blue: two ramps meeting at the middle, the first extending at its start,
  // the second at its end; the radial one a single ramp.
  ASSERT_GE(ramps.size(), 3u);
  EXPECT_NE(ramps[0].find("(20 0) (50 0) #ff0000 #00ff00 true false"), std::string::npos) << ramps[0];
  EXPECT_NE(ramps[1].find("(50 0) (80 0) #00ff00 #0000ff false true"), std::string::npos) << ramps[1];
  EXPECT_EQ(ramps[2].rfind("fillRadialShading", 0), 0u) << ramps[2];

  // Types 1, 6 and 7 are warned once each and draw nothing; a /BBox bounds the area.
  const std::string fn = "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function << /FunctionType 2 /Domain [0 1] "
                         "/C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";
  const std::string boxed = "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] /BBox [0 0 20 20] "
                            "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";
  Loaded warned(makePdf("/F sh /F sh /B sh", "<< /Shading << /F 5 0 R /B 6 0 R >> >>", "/MediaBox [0 0 200 200]",
                        {fn, boxed}));
  EXPECT_EQ(warned.count(RENDER_SHADING_TYPE), 1);
  EXPECT_EQ(warned.ops().find("shading 1"), std::string::npos);
  drawout_test::RecordingDevice boxedRec(warned.formatter.get());
  warned.player->render(&boxedRec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_NE(boxedRec.text().find("fillLinearShading (0 0 20 20)"), std::string::npos) << boxedRec.text();
}

// A recording device that tells its pixel (in points).
struct PixelDevice : drawout_test::RecordingDevice {
  PixelDevice(Formatter* f, float pixel) : RecordingDevice(f), pixel(pixel) {}
  float pixel;
  QXLength getAdjustLength() override { return QXLength(pixel); }
};

TEST(PdfPlayerShadings, MeshesDivideNoFinerThanTheDeviceShows) {
  // A triangle of three colours is painted as strips, each one ramp: no more of them than the
  // levels its colour changes by across them, nor than the device's pixels across, nor than
  // the mesh's share of cells allows, and none with a colour outside its corners'. (Painted as
  // small triangles it sent 768 ramps whatever its size.)
  auto triangle = [](double size, double r0, double g0, double b0, double r1, double g1, double b1, double r2,
                     double g2, double b2) {
    return meshShading(4, {{20, 20, r0, g0, b0}, {20 + size, 20, r1, g1, b1}, {20 + size / 2, 20 + size, r2, g2, b2}});
  };
  std::vector<std::vector<double>> many;
  for (int i = 0; i < 300; ++i) {
    const double o = i % 10;
    many.insert(many.end(), {{20 + o, 20, 255, 0, 0}, {170 + o, 20, 0, 255, 0}, {95 + o, 170, 0, 0, 255}});
  }
  struct Case {
    const char* what;
    std::string shading;
    float pixel;  // the device's, in points; 0: it tells none (a point)
    size_t least, most;
    int low = 0, high = 255;  // the corners' channels
  };
  const Case cases[] = {
      {"primaries over 150 points", triangle(150, 255, 0, 0, 0, 255, 0, 0, 0, 255), 0, 100, 160},
      {"the same on a device of 4 points a pixel", triangle(150, 255, 0, 0, 0, 255, 0, 0, 0, 255), 4, 30, 40},
      {"within a pixel", triangle(0.6, 255, 0, 0, 0, 255, 0, 0, 0, 255), 0, 1, 1},
      {"within a pixel of a fine device", triangle(0.6, 255, 0, 0, 0, 255, 0, 0, 0, 255), 0.05f, 8, 13},
      {"colours two levels apart", triangle(150, 100, 100, 100, 102, 101, 100, 100, 102, 101), 0, 1, 3, 100, 102},
      // 300 of them share the mesh's cells of colour (about 65536): a strip or two each.
      {"300 on top of each other", meshShading(4, many), 0, 300, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l(makePdf("/M sh", "<< /Shading << /M 5 0 R >> >>", "/MediaBox [0 0 200 200]", {c.shading}));
    PixelDevice dev(l.formatter.get(), c.pixel);
    l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    const std::vector<std::string> ramps = linesStarting(dev, "fillLinearShading");
    EXPECT_GE(ramps.size(), c.least) << dev.text();
    EXPECT_LE(ramps.size(), c.most);
    for (const std::string& ramp : ramps) {
      // Every ramp's two colours lie within the corners' range, channel by channel.
      unsigned colours[2] = {0, 0};
      const size_t at = ramp.find('#');
      ASSERT_NE(at, std::string::npos) << ramp;
      ASSERT_EQ(std::sscanf(ramp.c_str() + at, "#%6x #%6x", &colours[0], &colours[1]), 2) << ramp;
      for (unsigned v : colours)
        for (int shift : {16, 8, 0}) {
          const int ch = int((v >> shift) & 0xFF);
          EXPECT_TRUE(ch >= c.low && ch <= c.high) << ramp;
        }
    }
  }
  // A patch smaller than a pixel is one cell (two triangles) instead of its lattice of 144.
  const std::vector<double> patch = {10,  10,   10,  10.2, 10,  10.4, 10,  10.6, 10.2, 10.6, 10.4, 10.6, 10.6, 10.6,
                                     10.6, 10.4, 10.6, 10.2, 10.6, 10,  10.4, 10,  10.2, 10,  255,  0,    0,    0,
                                     255,  0,    0,    0,    255,  255, 255,  0};
  for (float pixel : {0.0f, 0.01f}) {
    SCOPED_TRACE(pixel);
    Loaded l(makePdf("/M sh", "<< /Shading << /M 5 0 R >> >>", "/MediaBox [0 0 200 200]", {meshShading(6, {patch})}));
    PixelDevice dev(l.formatter.get(), pixel);
    l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    const size_t clips = linesStarting(dev, "clipPathExt").size();
    if (pixel == 0) EXPECT_LE(clips, 8u) << dev.text();
    else EXPECT_GE(clips, 144u);
  }
}

// A device that takes patterns (and may say it prints).
struct PatternDevice : drawout_test::RecordingDevice {
  using RecordingDevice::RecordingDevice;
  bool printer = false;
  bool isPrinterDevice() const override { return printer; }
  bool beginPattern(const UnicodeString& n, const QXRectT& b, const QXRectT& c, QXLength xs, QXLength ys,
                    const QXTransMatrix& m) override {
    RecordingDevice::beginPattern(n, b, c, xs, ys, m);
    return true;
  }
};

TEST(PdfPlayerPatterns, RegistrationNamesAndPrinterCells) {
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Loaded l(readFile(data + "patterns.pdf"));
  PatternDevice dev(l.formatter.get());
  l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::vector<std::string> begun = linesStarting(dev, "beginPattern");
  ASSERT_EQ(begun.size(), 3u) << dev.text();
  // /Matrix [2 0 0 2 0 0] over /BBox [0 0 10 10]: drawn over (0, 0, 20, 20), the matrix left unscaled.
  EXPECT_NE(begun[0].find("(0 0 20 20) (0 0 10 10) 10 10 [1 0 0 1 0 0]"), std::string::npos) << begun[0];
  // The uncoloured cell in red and in blue: two names.
  EXPECT_NE(begun[1], begun[2]);
  EXPECT_EQ(begun[1].substr(0, begun[1].find(' ', 14)).find("PDFPattern:"), 14u) << begun[1];
  // The shading pattern paints itself inside the triangle it fills.
  EXPECT_EQ(linesStarting(dev, "fillLinearShading").size(), 1u);

  // On a printer, a cell of one stencil image under 24 units is widened to 24 or more.
  const std::string stencil =
      stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
             std::string("\xF0\xF0\xF0\xF0\x0F\x0F\x0F\x0F", 8));
  struct {
    const char* step;
    const char* expect;
  } steps[] = {{"5", "(0 0 25 5) (0 0 25 5) 25 "}, {"24", "(0 0 5 5) (0 0 5 5) 24 "}, {"-5", "(0 0 25 5) (0 0 25 5) -25 "}};
  for (const auto& st : steps) {
    SCOPED_TRACE(st.step);
    const std::string cell = stream(std::string("/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 5 5] /XStep ") +
                                        st.step + " /YStep 100 /Resources << /XObject << /S 6 0 R >> >>",
                                    "q 5 0 0 5 0 0 cm /S Do Q");
    Loaded p(makePdf("/Pattern cs 1 0 0 /P scn 0 0 100 100 re f",
                     "<< /Pattern << /P 5 0 R >> /ColorSpace << /Pattern [/Pattern /DeviceRGB] >> >>",
                     "/MediaBox [0 0 200 200]", {cell, stencil}));
    PatternDevice printer(p.formatter.get());
    printer.printer = true;
    p.player->render(&printer, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    const std::vector<std::string> b = linesStarting(printer, "beginPattern");
    ASSERT_EQ(b.size(), 1u) << printer.text();
    EXPECT_NE(b[0].find(st.expect), std::string::npos) << b[0];
  }
}

// A device that takes groups and masks.
struct GroupDevice : drawout_test::RecordingDevice {
  using RecordingDevice::RecordingDevice;
  RenderDevice* beginForm(const QXRectT& b, const QXPDFName& n, float f) override {
    RecordingDevice::beginForm(b, n, f);
    return this;
  }
  RenderDevice* beginSoftMask(const QXPDFName& n, const QXColor& c, bool a, bool b) override {
    RecordingDevice::beginSoftMask(n, c, a, b);
    return this;
  }
  bool endForm(const QXPDFName& n, QXPDFFunction* f) override {
    RecordingDevice::endForm(n, f);
    return true;
  }
};

TEST(PdfPlayerSoftMasks, GroupBackdropAndPlay) {
  const std::string group = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency "
                                   "/CS /DeviceRGB /I true >>",
                                   "1 g 0 0 50 100 re f");
  Loaded l(makePdf("/M gs 0 0 1 rg 10 10 80 80 re f",
                   "<< /ExtGState << /M << /SMask << /S /Luminosity /G 5 0 R /BC [1 0 0] >> >> >> >>",
                   "/MediaBox [0 0 200 200]", {group}));
  GroupDevice dev(l.formatter.get());
  l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string log = dev.text();
  // The fill on a group, the mask with the red backdrop, the mask's own fill in white on it.
  const size_t form = log.find("beginForm"), mask = log.find("beginSoftMask #ff0000 true false"),
               end = log.find("endForm");
  ASSERT_NE(form, std::string::npos) << log;
  ASSERT_NE(mask, std::string::npos) << log;
  EXPECT_LT(form, mask);
  EXPECT_LT(mask, end);
  EXPECT_NE(log.find("#0000ff"), std::string::npos);
  EXPECT_NE(log.find("#ffffff", mask), std::string::npos) << log;
  EXPECT_TRUE(l.player->hasBlending());
}

// The colour space each group is composited in: a form's own group space, which its content
// inherits, else the page group's, else none (the device's own, as the readers blend), though
// the page's transparency space is then DeviceCMYK.
TEST(PdfPlayerGroups, ColourSpacesOfGroups) {
  struct SpaceDevice : GroupDevice {
    using GroupDevice::GroupDevice;
    bool endForm(const QXPDFName& n, QXPDFFunction* f) override {
      spaces.push_back(n.toString());
      return GroupDevice::endForm(n, f);
    }
    std::vector<std::string> spaces;
  };
  const std::string own = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency "
                                 "/CS /DeviceRGB >> /Resources << /ExtGState << /D << /BM /Difference >> >> >>",
                                 "q /D gs 0 0 1 rg 0 0 10 10 re f Q 1 0 0 rg 20 20 10 10 re f");
  const std::string plain = stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>",
                                   "0 1 0 rg 0 0 10 10 re f 1 0 0 rg 20 20 10 10 re f");
  struct Case {
    const char* pageGroup;
    std::vector<std::string> spaces;  // the inner painting's, the first form's, the second's
  };
  const Case cases[] = {{"", {"DeviceRGB", "DeviceRGB", ""}},
                        {"/Group << /S /Transparency /CS /DeviceGray >>", {"DeviceRGB", "DeviceRGB", "DeviceGray"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pageGroup);
    Loaded l(makePdf("q /M gs /F Do Q q /M gs /N Do Q",
                     "<< /XObject << /F 5 0 R /N 6 0 R >> /ExtGState << /M << /BM /Multiply >> >> >>",
                     std::string("/MediaBox [0 0 200 200] ") + c.pageGroup, {own, plain}));
    SpaceDevice dev(l.formatter.get());
    l.player->render(&dev, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    EXPECT_EQ(dev.spaces, c.spaces) << dev.text();
  }
}

TEST(PdfPlayerGeometry, RotationBoxesAndMatrices) {
  Loaded l(makePdf("0 0 5 5 re f", "<< >>", "/MediaBox [0 0 612 792]"));
  struct {
    int in, out;
  } rotations[] = {{-90, 270}, {-1, 270}, {45, 0}, {450, 90}, {-360, 0}, {360, 0}, {270, 270}};
  for (const auto& r : rotations) EXPECT_EQ(l.player->setPageRotation(r.in), r.out) << r.in;
  auto map = [&](float x, float y) {
    float ox, oy;
    l.player->getInitialMatrix().transform(x, y, ox, oy);
    return std::to_string(int(ox)) + "," + std::to_string(int(oy));
  };
  l.player->setPageRotation(0);
  EXPECT_EQ(map(0, 792), "0,0");
  EXPECT_EQ(map(612, 0), "612,792");
  l.player->setPageRotation(90);
  EXPECT_EQ(map(0, 0), "0,0");
  EXPECT_EQ(map(612, 792), "792,612");
  l.player->setPageRotation(180);
  EXPECT_EQ(map(0, 0), "612,0");
  l.player->setPageRotation(270);
  EXPECT_EQ(map(0, 0), "792,612");

  // Stored rotations as loaded.
  struct {
    const char* rotate;
    int out;
  } stored[] = {{"-90", 270}, {"450", 90}, {"360", 360}, {"45", 0}};
  for (const auto& s : stored) {
    Loaded r(makePdf("", "<< >>", std::string("/MediaBox [0 0 100 100] /Rotate ") + s.rotate));
    EXPECT_EQ(r.player->getPageOrgRotation(), s.out) << s.rotate;
  }

  Loaded none(makePdf("0 0 5 5 re f", "<< >>", ""));
  EXPECT_EQ(float(none.player->getPageWidth()), 612.0f);
  EXPECT_EQ(float(none.player->getPageHeight()), 792.0f);
  EXPECT_EQ(none.player->getTransparencyCS(), "DeviceCMYK");

  // A crop box that misses the media box: nothing drawn, no page manager entry.
  Loaded disjoint(makePdf("0 0 5 5 re f", "<< >>", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]"));
  EXPECT_EQ(float(disjoint.player->getPageWidth()), 0.0f);
  drawout_test::RecordingDevice rec(disjoint.formatter.get());
  disjoint.player->render(&rec, QXSizeT(100.0f, 100.0f), QelCommon::QLLang());
  EXPECT_EQ(rec.text(), "");
  EXPECT_FALSE(disjoint.player->getLib()->getPagesCache());

  Loaded crop(makePdf("", "<< >>", "/MediaBox [100 0 0 100] /CropBox [10 10 50 200]"));
  const QXRectT box = crop.player->getCropBox();
  EXPECT_EQ(float(box.left), 10.0f);
  EXPECT_EQ(float(box.top), 100.0f);
  EXPECT_EQ(float(box.right), 50.0f);
  EXPECT_EQ(float(box.bottom), 10.0f);
}

TEST(PdfPlayerLifeCycle, ListenerCodesAndFirstLoadOnly) {
  Loaded l(makePdf("0 0 5 5 re f"));
  QXPDFNS::QXPDFError low(2047, 0), high(2048, 0);
  PdfRenderer::listener(low, l.player.get());
  PdfRenderer::listener(high, l.player.get());
  PdfRenderer::listener(low, nullptr);
  EXPECT_EQ(l.count(RENDER_QXPDF_WARNING), 1);
  EXPECT_EQ(l.count(RENDER_QXPDF_INFO), 1);

  // A content warning of the object library: reported on the first load of the page only.
  const std::vector<uint8_t> bytes = makePdf("0 0 5 5 re f /Missing Do");
  QXPtr<Formatter> f = new Formatter();
  QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "t.pdf", QelGraphic::GRAPHIC_PDF);
  QXPtr<PdfRenderer> first = new PdfRenderer(g.get(), f.get());
  first->loaddata();
  const size_t once = f->getErrors().size();
  EXPECT_GE(once, 1u);
  QXPtr<PdfRenderer> second = new PdfRenderer(g.get(), f.get());
  second->loaddata();
  EXPECT_EQ(f->getErrors().size(), once);
  const UnicodeString message = f->getErrors()[0].getMessage();
  EXPECT_NE(message.indexOf(u" : page 1"), -1);
}

TEST(PdfPlayerLifeCycle, CachesAndPageManager) {
  const std::vector<uint8_t> bytes = makePdf("0 0 5 5 re f");
  QXPtr<Formatter> f = new Formatter();
  QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "t.pdf", QelGraphic::GRAPHIC_PDF);
  QXPtr<PdfRenderer> p = new PdfRenderer(g.get(), f.get());
  QXPtr<QLGraphicImage> a = new QLGraphicImage({}, "a"), b = new QLGraphicImage({}, "b");
  p->setRenderImage(1, a.get());
  p->setRenderImage(1, b.get());
  EXPECT_EQ(p->getRenderImage(1), a.get());
  p->setStencilImage(2, QXColor(0, 0, 255), b.get());
  p->setStencilImage(2, QXColor(255, 0, 0), a.get());
  EXPECT_EQ(p->getStencilImage(2, QXColor::getTransparent()), b.get());  // the lowest value
  EXPECT_EQ(p->getStencilImage(2, QXColor(255, 0, 0)), a.get());
  EXPECT_EQ(p->getStencilImage(2, QXColor(0, 255, 0)), nullptr);
  p->setRenderingListner(nullptr);
  EXPECT_EQ(p->getRenderingListner(), nullptr);
  int token = 0;
  p->setRenderingListner(&token);
  EXPECT_EQ(p->getRenderingListner(), &token);
  EXPECT_EQ(p->getInteractObjectDrawMode(), 1);

  // Eleven players of one document: the oldest leaves the queue; drawing the same one twice
  // changes nothing.
  std::vector<QXPtr<PdfRenderer>> players;
  drawout_test::RecordingDevice rec(f.get());
  for (int i = 0; i < 11; ++i) {
    players.push_back(new PdfRenderer(g.get(), f.get()));
    players.back()->loaddata();
    players.back()->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  }
  auto* manager = static_cast<QelRender_PDF::PageManager*>(players[0]->getLib()->getPagesCache().get());
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->size(), 10u);
  EXPECT_FALSE(manager->contains(players[0].get()));
  EXPECT_TRUE(manager->contains(players[10].get()));
  players[10]->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_EQ(manager->size(), 10u);
}

TEST(PdfPlayerPlay, DeviceCallsBalancedAndStopped) {
  Loaded l(makePdf("q 1 0 0 rg 10 10 20 20 re f Q 0 0 1 rg 50 50 m 80 50 l 80 90 l f q q"));
  drawout_test::RecordingDevice rec(l.formatter.get());
  l.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string log = rec.text();
  auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = 0; (at = log.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
  };
  EXPECT_EQ(count("saveDevice"), count("restoreDevice"));
  EXPECT_EQ(count("fillPath"), 2);
  EXPECT_NE(log.find("transform [1 0 0 -1 0 200]"), std::string::npos) << log;

  struct StopAfterOne : RenderDevice::RendererCallbackHandler {
    int asked = 0;
    bool continueRendering() override { return ++asked < 2; }
  } stop;
  drawout_test::RecordingDevice stopped(l.formatter.get());
  stopped.setRendererCallbackHandler(&stop);
  l.player->render(&stopped, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string s = stopped.text();
  int saves = 0, restores = 0, fills = 0;
  for (size_t at = 0; (at = s.find("saveDevice", at)) != std::string::npos; ++at) ++saves;
  for (size_t at = 0; (at = s.find("restoreDevice", at)) != std::string::npos; ++at) ++restores;
  for (size_t at = 0; (at = s.find("fillPath", at)) != std::string::npos; ++at) ++fills;
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(saves, restores);
}

TEST(PdfPlayerHostile, SelfUsingFormsAndDeepNesting) {
  const double start = fptest::CpuSeconds();
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  Loaded cycle(readFile(data + "form_cycle.pdf"));
  EXPECT_GE(cycle.count(RENDER_QXPDF), 1);
  drawout_test::RecordingDevice rec(cycle.formatter.get());
  cycle.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  EXPECT_NE(rec.text().find("fillPath"), std::string::npos);

  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "q ";
  deep += "0 0 1 rg 10 10 100 100 re f";
  Loaded q(makePdf(deep));
  drawout_test::RecordingDevice qrec(q.formatter.get());
  q.player->render(&qrec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
  const std::string log = qrec.text();
  EXPECT_NE(log.find("fillPath"), std::string::npos);

  // Forms a thousand deep, each drawing the next.
  std::vector<std::string> forms;
  for (int i = 0; i < 1000; ++i) {
    const std::string next = i + 1 < 1000 ? "/F Do" : "";
    forms.push_back(stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F " +
                               std::to_string(i + 6) + " 0 R >> >>",
                           "0 0 1 1 re f " + next));
  }
  Loaded nested(makePdf("/F Do", "<< /XObject << /F 5 0 R >> >>", "/MediaBox [0 0 200 200]", forms));
  EXPECT_GE(nested.count(RENDER_QXPDF), 1);
  // Images short of their data, inline images lying about their length: drawn as far as sound.
  const std::string shortImage =
      stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             "abcdef");
  for (const char* content : {"q 50 0 0 50 0 0 cm /I Do Q 1 0 0 rg 0 0 5 5 re f",
                              "q 50 0 0 50 0 0 cm BI /W 100 /H 100 /CS /RGB /BPC 8 /L 5 ID abc EI Q 1 0 0 rg 0 0 5 5 re f",
                              "q 50 0 0 50 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /L 100000 ID abcdefghijkl EI Q 1 0 0 rg 0 0 5 5 re f",
                              "BI /W 4 /H 4 /IM true ID \x01"}) {
    SCOPED_TRACE(content);
    Loaded bad(makePdf(content, "<< /XObject << /I 5 0 R >> >>", "/MediaBox [0 0 200 200]", {shortImage}));
    drawout_test::RecordingDevice brec(bad.formatter.get());
    bad.player->render(&brec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    int saves = 0, restores = 0;
    for (const std::string& line : brec.lines()) {
      saves += line.rfind("saveDevice", 0) == 0;
      restores += line.rfind("restoreDevice", 0) == 0;
    }
    EXPECT_EQ(saves, restores);
  }
  EXPECT_LT(fptest::CpuSeconds() - start, 30.0);
}

// Fixture pages through the PDF device: qpdf --check, and pdftoppm at 96 dpi of ours against
// the original, at least 30 dB.
TEST(PdfPlayerPixels, FixturesMatchTheOriginals) {
  for (const char* tool : {"pdftoppm", "compare", "qpdf"})
    if (!fptest::HaveCommand(tool)) GTEST_SKIP() << tool << " missing";
  const std::string data = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/pdfplayer/";
  const fs::path dir = fs::path(::testing::TempDir()) / ("pdf_player_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  bool keep = false;
  for (const char* name : {"paths", "clips", "forms", "rotated", "images", "optional", "optional_off", "shadings", "patterns", "blends", "tiles"}) {
    SCOPED_TRACE(name);
    Loaded l(readFile(data + name + ".pdf"));
    const double value = pdf_player_support::playedPsnr(l, data + name + ".pdf", (dir / name).string());
    ASSERT_GE(value, 0) << "qpdf --check or pdftoppm failed in " << dir;
    // Viewers band the colour of triangle meshes each their own way (pdftoppm against
    // mutool draw: 23 dB on the shadings page); a row of tiles drawn as a pattern differs from
    // separate images in the one pixel column of a seam; everything else: 30 dB.
    const double floor = std::string(name) == "shadings" || std::string(name) == "tiles" ? 28.0 : 30.0;
    EXPECT_GE(value, floor) << value << " dB in " << dir;
    keep = keep || value < floor;
  }
  if (!keep && !std::getenv("PDF_PLAYER_KEEP")) fs::remove_all(dir);
}


// A page drawn once is drawn as it is read: the same calls reach the device as for the page
// loaded whole and drawn, while the runs of plain paths before anything else are let go once
// drawn; from the first other operator (here marked content) on, the page is held.
// The player of a document's first page, loaded (drawn once or not).
struct FirstPage {
  FirstPage(const std::vector<uint8_t>& bytes, bool once)
      : formatter(new Formatter()), graphic(new QLGraphicImage(bytes, "t.pdf", QelGraphic::GRAPHIC_PDF)) {
    graphic->setPageNumber(1);
    player = new PdfRenderer(graphic.get(), formatter.get());
    player->setDrawnOnce(once);
    player->loaddata(nullptr);
  }
  QXPtr<Formatter> formatter;
  QXPtr<QLGraphicImage> graphic;
  QXPtr<PdfRenderer> player;
};

TEST(PdfPlayer, PageDrawnOnceDrawsAsTheLoadedPageAndHoldsLess) {
  std::string groups;
  for (int i = 0; i < 400; ++i) {
    const std::string x = std::to_string(i % 20 * 9), y = std::to_string(i / 20 * 9);
    groups += "q " + std::to_string(i % 2) + " 0 0 rg 1 0 0 1 " + x + " " + y + " cm 0 0 m 4 0.5 l 0.5 4 l h f Q\n";
  }
  const std::string clipped = "q 10 10 150 150 re W n 0 0 1 RG 2 w 0 0 m 200 200 l S Q\n";
  const std::string marked = "/Tag BMC q 0 1 0 rg 5 5 20 20 re f Q EMC\n";
  struct Case {
    const char* what;
    std::string content;
    bool lets;
  };
  const Case cases[] = {
      {"paths, then marked content", "1 0 0 1 3 3 cm\n" + clipped + groups + groups + marked + groups, true},
      {"marked content first", marked + groups + groups, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = makePdf(c.content);
    auto draw = [&](bool once, size_t& held) {
      FirstPage page(bytes, once);
      drawout_test::RecordingDevice rec(page.formatter.get());
      page.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
      held = page.player->getOperators().size();
      UnicodeString error;
      EXPECT_FALSE(page.player->takeLoadError(error));
      return rec.lines();
    };
    size_t whole = 0, once = 0;
    const std::vector<std::string> loaded = draw(false, whole), drawn = draw(true, once);
    EXPECT_GT(loaded.size(), 1000u);
    const auto differ = std::mismatch(drawn.begin(), drawn.end(), loaded.begin(), loaded.end());
    EXPECT_TRUE(differ.first == drawn.end() && differ.second == loaded.end())
        << "from call " << (differ.first - drawn.begin()) << ": "
        << (differ.first == drawn.end() ? "(end)" : *differ.first) << " against "
        << (differ.second == loaded.end() ? "(end)" : *differ.second);
    if (c.lets) {
      EXPECT_LT(once, whole / 2);
    } else {
      EXPECT_EQ(once, whole);
    }
  }
}

// A player drawn once draws the page it was loaded for, though the image it shares with other
// players has moved on to another page (one the document lacks) by its render.
TEST(PdfPlayer, PageDrawnOnceDrawsThePageItWasLoadedFor) {
  const std::vector<uint8_t> bytes = makePdf("q 1 0 0 rg 10 10 50 50 re f Q\n0 0 1 RG 0 0 m 200 200 l S\n");
  auto draw = [&](bool once) {
    FirstPage page(bytes, once);
    page.graphic->setPageNumber(2);
    drawout_test::RecordingDevice rec(page.formatter.get());
    page.player->render(&rec, QXSizeT(200.0f, 200.0f), QelCommon::QLLang());
    return rec.lines();
  };
  const std::vector<std::string> loaded = draw(false);
  EXPECT_GT(loaded.size(), 4u);
  EXPECT_EQ(draw(true), loaded);
}

}  // namespace pdf_player_test
