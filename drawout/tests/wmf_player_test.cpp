// The WMF player on the recording device: metafiles written record by record,
// with and without the placeable header, golden call logs and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "drawout/emf_renderer.h"
#include "drawout/wmf_renderer.h"
#include "drawout_test/logs.h"
#include "drawout_test/play_metafile.h"
#include "drawout_test/recording_device.h"
#include "gdi/gdi_emf.h"

namespace wmf_player_test {

using namespace QelRender;
using QelRender_WMF::WmfRenderer;

const std::string kGolden = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/golden/wmf/";
const std::string kSeeds = std::string(FORMPEN_SOURCE_DIR) + "/drawout/fuzz/corpus/wmf_player/";

bool updating() { return drawout_test::updatingGolden(); }

// A WMF written record by record; with a placeable header of the given box and units per inch.
class Wmf {
public:
  Wmf() { header(); }
  Wmf(int16_t right, int16_t bottom, uint16_t inch) {
    put32(META_PLACEABLE_KEY);
    put16(0);
    put16(0), put16(0), put16(uint16_t(right)), put16(uint16_t(bottom));
    put16(inch);
    put32(0);
    put16(0);
    header();
  }
  Wmf& rec(uint16_t fn, const std::vector<int16_t>& v) {
    put32(uint32_t(3 + v.size()));
    put16(fn);
    for (int16_t x : v) put16(uint16_t(x));
    return *this;
  }
  Wmf& eof() { return rec(META_EOF, {}); }
  std::vector<uint8_t> bytes;

private:
  void header() {
    put16(1), put16(9), put16(0x300), put32(0), put16(8), put32(0), put16(0);
  }
  void put16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); }
  void put32(uint32_t v) { put16(uint16_t(v)), put16(uint16_t(v >> 16)); }
};

std::string play(const std::vector<uint8_t>& bytes, float w = 96, float h = 48) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "x.wmf", QelGraphic::GRAPHIC_WMF);
  QXCommonNS::QXPtr<WmfRenderer> p = new WmfRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName());
  p->loaddata();
  drawout_test::RecordingDevice d(f);
  p->render(&d, QXSizeT(w, h), QelCommon::QLLang());
  return d.text();
}

using drawout_test::count;
using drawout_test::expectSound;

void expectGolden(const std::string& name, const std::string& log) {
  drawout_test::expectGoldenFile(kGolden + name + ".log", name, log);
}

// META_CREATEFONTINDIRECT of an 8-bit face.
std::vector<int16_t> font(int16_t height, const char* face, uint8_t charSet = 0, int16_t escapement = 0,
                          uint8_t underline = 0, int16_t width = 0) {
  std::vector<int16_t> v = {height, width, escapement, escapement, 400, int16_t(underline << 8),
                            int16_t(charSet << 8), 0, 0};
  std::vector<uint8_t> name(32, 0);
  for (size_t i = 0; face[i] && i < 31; ++i) name[i] = uint8_t(face[i]);
  for (size_t i = 0; i < 32; i += 2) v.push_back(int16_t(name[i] | name[i + 1] << 8));
  return v;
}

// The bytes of a text, padded to whole words.
std::vector<int16_t> words(const std::vector<uint8_t>& b) {
  std::vector<int16_t> v;
  for (size_t i = 0; i < b.size(); i += 2) v.push_back(int16_t(b[i] | (i + 1 < b.size() ? b[i + 1] : 0) << 8));
  return v;
}

// META_EXTTEXTOUT at (x, y) without a rectangle, with advances when given.
std::vector<int16_t> extText(int16_t x, int16_t y, const std::vector<uint8_t>& b, const std::vector<int16_t>& dx = {}) {
  std::vector<int16_t> v = {y, x, int16_t(b.size()), 0};
  for (int16_t w : words(b)) v.push_back(w);
  v.insert(v.end(), dx.begin(), dx.end());
  return v;
}

struct Case {
  const char* name;
  Wmf wmf;
  const char* line;  // a line the log must hold
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // No placeable header: the target size times 72/96 (96 x 48 gives 72 x 36 points).
  c.push_back({"no_header", Wmf().rec(META_RECTANGLE, {36, 72, 0, 0}).eof(), "rectangle 0 0 3.6 1.8"});
  // 1440 units per inch and a 2880 x 1440 box: a 144 x 72 point picture.
  c.push_back({"placeable", Wmf(2880, 1440, 1440)
                                .rec(META_SETWINDOWEXT, {1440, 2880})
                                .rec(META_RECTANGLE, {1440, 2880, 0, 0})
                                .eof(),
               "rectangle 0 0 7.2 3.6"});
  // Slot 1 reused after DELETEOBJECT; a pattern brush takes no slot, a palette does.
  c.push_back({"object_slots", Wmf(100, 100, 72)
                                   .rec(META_CREATEPENINDIRECT, {0, 2, 0, 0x00FF, 0})         // 0 red pen
                                   .rec(META_CREATEPENINDIRECT, {0, 2, 0, int16_t(0xFF00), 0})  // 1 green pen
                                   .rec(META_CREATEPALETTE, {0x300, 0})                       // 2
                                   .rec(META_DELETEOBJECT, {1})
                                   .rec(META_CREATEPATTERNBRUSH, {0, 0})                      // none
                                   .rec(META_CREATEPENINDIRECT, {0, 2, 0, 0, 0x00FF})         // 1 blue pen
                                   .rec(META_SELECTOBJECT, {1})
                                   .rec(META_LINETO, {10, 10})
                                   .eof(),
               "setStrokeLine #0000ff"});
  // A null pen: polylines draw nothing, closed shapes fill only; ROP2 11 fills only.
  c.push_back({"null_pen", Wmf(100, 100, 72)
                               .rec(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0})
                               .rec(META_SELECTOBJECT, {0})
                               .rec(META_POLYLINE, {2, 0, 0, 10, 10})
                               .rec(META_ELLIPSE, {20, 20, 0, 0})
                               .eof(),
               "fillPath"});
  // Hatch 3 in the 4 x 4 cell; a polygon count beyond the record is ignored; polypolygon with alternate fill.
  c.push_back({"shapes", Wmf(100, 100, 72)
                             .rec(META_CREATEBRUSHINDIRECT, {2, 0xFF, 0, 3})
                             .rec(META_SELECTOBJECT, {0})
                             .rec(META_SETPOLYFILLMODE, {1})
                             .rec(META_POLYGON, {50, 0, 0, 10, 0})
                             .rec(META_POLYPOLYGON, {2, 3, 3, 0, 0, 10, 0, 10, 10, 5, 5, 15, 5, 15, 15})
                             .rec(META_ROUNDRECT, {10, 20, 50, 50, 0, 0})
                             .rec(META_PATBLT, {0x21, 0xF0, 10, 10, 0, 0})
                             .rec(META_ARC, {0, 20, 20, 40, 40, 40, 0, 0})
                             .rec(META_PIE, {20, 20, 20, 20, 40, 40, 0, 0})
                             .eof(),
               "beginPattern \"XHS_BDIAGONAL\""});
  // Two clip rectangles, then a negative window origin is ignored until RESTOREDC; RESTOREDC with
  // nothing saved makes the hatched brush solid.
  c.push_back({"clips_and_origin", Wmf(100, 100, 72)
                                       .rec(META_CREATEBRUSHINDIRECT, {2, 0xFF, 0, 3})
                                       .rec(META_SELECTOBJECT, {0})
                                       .rec(META_INTERSECTCLIPRECT, {50, 50, 0, 0})
                                       .rec(META_INTERSECTCLIPRECT, {40, 40, 10, 10})
                                       .rec(META_SETWINDOWORG, {-10, -10})
                                       .rec(META_RECTANGLE, {20, 20, 10, 10})
                                       .rec(META_RESTOREDC, {-1})
                                       .rec(META_RESTOREDC, {-1})
                                       .rec(META_SETWINDOWORG, {-10, -10})
                                       .rec(META_RECTANGLE, {20, 20, 10, 10})
                                       .eof(),
               "setFillColor #ff0000"});
  // SETWINDOWEXT 3 or more off the bounds width switches to map mode 1; SETVIEWPORTEXT does nothing.
  c.push_back({"window_ext", Wmf(100, 100, 72)
                                 .rec(META_SETMAPMODE, {8})
                                 .rec(META_SETVIEWPORTEXT, {1, 1})
                                 .rec(META_SETWINDOWEXT, {200, 200})
                                 .rec(META_SETWINDOWORG, {0, 0})
                                 .rec(META_LINETO, {200, 200})
                                 .rec(META_SCALEWINDOWEXT, {0, 1, 0, 1})
                                 .eof(),
               "lineTo 5 5"});
  // Text (20 units a point): Shift-JIS with one advance a byte, each character at the sum of its
  // bytes'; an at-sign face drawn vertically; TA_CENTER under an escapement of 900; an underline
  // as long as the advances; nothing after an ignored window origin.
  const std::vector<uint8_t> sjis = {0x93, 0xFA, 'A', 0x96, 0x7B};
  c.push_back({"text", Wmf(1440, 1440, 1440)
                           .rec(META_SETWINDOWEXT, {1440, 1440})
                           .rec(META_SETTEXTALIGN, {24})
                           .rec(META_CREATEFONTINDIRECT, font(-240, "MS Mincho", 128))
                           .rec(META_SELECTOBJECT, {0})
                           .rec(META_EXTTEXTOUT, extText(100, 300, sjis, {100, 140, 200, 120, 120}))
                           .rec(META_CREATEFONTINDIRECT, font(-240, "@MS Mincho", 128, 2700))
                           .rec(META_SELECTOBJECT, {1})
                           .rec(META_TEXTOUT, {4, words({0x93, 0xFA, 0x96, 0x7B})[0],
                                               words({0x93, 0xFA, 0x96, 0x7B})[1], 100, 1200})
                           .rec(META_CREATEFONTINDIRECT, font(-240, "Arial", 0, 900))
                           .rec(META_SELECTOBJECT, {2})
                           .rec(META_SETTEXTALIGN, {6 | 24})
                           .rec(META_EXTTEXTOUT, extText(720, 720, {'H', 'i'}))
                           .rec(META_CREATEFONTINDIRECT, font(-240, "Arial", 0, 0, 1))
                           .rec(META_SELECTOBJECT, {3})
                           .rec(META_SETTEXTALIGN, {24})
                           .rec(META_EXTTEXTOUT, extText(100, 1000, {'a', 'b', 'c'}, {200, 200, 200}))
                           .rec(META_INTERSECTCLIPRECT, {1000, 1000, 0, 0})
                           .rec(META_INTERSECTCLIPRECT, {900, 900, 10, 10})
                           .rec(META_SETWINDOWORG, {-10, -10})
                           .rec(META_EXTTEXTOUT, extText(100, 1300, {'n', 'o'}))
                           .eof(),
               "showText font 0.6 0.25 0.75 \"日\" 0 1"});
  return c;
}

TEST(WmfPlayer, GoldenLogsOfRecordCases) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string log = play(c.wmf.bytes);
    expectSound(log);
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    expectGolden(c.name, log);
    if (updating())
      std::ofstream(kSeeds + c.name + ".wmf", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.wmf.bytes.data()), std::streamsize(c.wmf.bytes.size()));
  }
}

TEST(WmfPlayer, RulesOfTheCases) {
  std::vector<Case> c = cases();
  auto log = [&](const char* name) {
    for (Case& k : c)
      if (std::string(k.name) == name) return play(k.wmf.bytes);
    return std::string();
  };
  // The null pen: no stroke at all.
  EXPECT_EQ(count(log("null_pen"), "strokePath"), 0);
  EXPECT_EQ(count(log("null_pen"), "fillAndStrokePath"), 0);
  // The ignored negative origin: both rectangles before the restores sit at the same place as without it.
  const std::string clips = log("clips_and_origin");
  EXPECT_EQ(count(clips, "rectangle 0.5 0.5 1 1"), 1) << clips;
  EXPECT_EQ(count(clips, "rectangle 1 1 1.5 1.5"), 1) << clips;
  EXPECT_EQ(count(clips, "beginPattern"), 1) << clips;
  // The overlong polygon draws nothing: the first figure is the polypolygon's two triangles.
  const std::string shapes = log("shapes");
  EXPECT_NE(shapes.find("setFillMode 1\nbeginPattern \"XHS_BDIAGONAL\" (0 0 4 4) (0 0 4 4) 4 4 [1 0 0 1 0 0]\n"
                        "setFillColor #ff0000\nsetStrokeLine #000000 0 [] 0\nmoveTo 0 0\nlineTo 0.5 0\n"
                        "lineTo 0.5 0.5\nmoveTo 0.25 0.25"),
            std::string::npos)
      << shapes;
}

// A 4 x 3 24-bit DIB as 16-bit words.
std::vector<int16_t> dib24() {
  std::vector<uint8_t> d = {40, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
  d.resize(40, 0);
  d.resize(40 + 36, 200);
  std::vector<int16_t> w(d.size() / 2);
  for (size_t i = 0; i < w.size(); ++i) w[i] = int16_t(d[2 * i] | d[2 * i + 1] << 8);
  return w;
}

TEST(WmfPlayer, TextRecords) {
  std::string log;
  for (Case& k : cases())
    if (std::string(k.name) == "text") log = play(k.wmf.bytes);
  // Under the player's scale of 20: 日 (bytes 100 + 140 units) at 5 points, A (200) at 17, 本 at 27.
  EXPECT_NE(log.find("showText font 0.6 0.85 0.75 \"A\" 0 1\nshowText font 0.6 1.35 0.75 \"本\" 0 1\n"),
            std::string::npos)
      << log;
  // The vertical face: writing mode 2, escapement 2700 less 2700 turns nothing.
  EXPECT_NE(log.find("\"日本\" 2 1"), std::string::npos) << log;
  // Centred, then turned about the centred start: the translation is the start less half the width.
  const size_t hi = log.find("\"Hi\"");
  ASSERT_NE(hi, std::string::npos) << log;
  const size_t turn = log.rfind("transform [", hi);
  ASSERT_NE(turn, std::string::npos);
  float a, b, c, d, e, f;
  ASSERT_EQ(std::sscanf(log.c_str() + turn, "transform [%f %f %f %f %f %f]", &a, &b, &c, &d, &e, &f), 6);
  EXPECT_NEAR(b, -1, 1e-3);  // 90 degrees counter-clockwise on a page whose y runs down
  EXPECT_LT(e, 1.8f);
  EXPECT_NEAR(f, 1.8, 1e-3);
  // One underline from x 5 points over the three advances (30 points).
  EXPECT_EQ(count(log, "drawPolyline"), 1) << log;
  EXPECT_NE(log.find("drawPolyline [(0.25 2.575) (1.75 2.575)]"), std::string::npos) << log;
  // Nothing after the ignored origin.
  EXPECT_EQ(log.find("\"no\""), std::string::npos) << log;
}

TEST(WmfPlayer, BitmapRecords) {
  std::vector<int16_t> stretch = {0x0020, 0x00CC, 0, 3, 4, 0, 0, 300, 400, 0, 0};
  std::vector<int16_t> setdib = {0, 3, 0, 0, 0, 300, 400, 0, 0};
  for (int16_t v : dib24()) stretch.push_back(v), setdib.push_back(v);
  Wmf w(400, 300, 96);
  w.rec(META_CREATEBRUSHINDIRECT, {2, 0xFF, 0, 1})
      .rec(META_SELECTOBJECT, {0})
      .rec(META_DIBBITBLT, {0x0021, 0x00F0, 0, 0, 0, 10, 10, 5, 5})  // PATCOPY, no bitmap
      .rec(META_DIBBITBLT, {0x0049, 0x005A, 0, 0, 0, 10, 10, 5, 5})  // PATINVERT: nothing
      .rec(META_STRETCHDIB, stretch)
      .rec(META_SETDIBTODEV, setdib)
      .eof();
  const std::string l = play(w.bytes);
  expectSound(l);
  EXPECT_NE(l.find("beginPattern \"XHS_VERTICAL\""), std::string::npos) << l;
  EXPECT_EQ(count(l, "fillPath"), 1) << l;
  EXPECT_EQ(count(l, "drawGraphic"), 2) << l;
  // The whole 400 x 300 picture; SETDIBTODEV's 400 x 300 drawn as 300 x 225 units.
  EXPECT_NE(l.find("(0 0) 15 11.25"), std::string::npos) << l;
  EXPECT_NE(l.find("(0 0) 11.25 8.438"), std::string::npos) << l;
}

TEST(WmfPlayer, CutAndHostileFiles) {
  Wmf w(100, 100, 72);
  w.rec(META_MOVETO, {0, 0}).rec(META_LINETO, {10, 10}).rec(META_LINETO, {20, 0}).eof();
  const std::string whole = play(w.bytes);
  std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.end() - 6 - 4);
  EXPECT_EQ(count(play(cut), "lineTo"), 1);
  EXPECT_EQ(count(whole, "lineTo"), 2);
  Wmf bad(100, 100, 0);
  bad.rec(META_SETWINDOWEXT, {0, 0})
      .rec(META_LINETO, {5, 5})
      .rec(META_POLYGON, {32767, 1, 1})
      .rec(META_POLYPOLYGON, {30000, 1})
      .rec(META_SCALEWINDOWEXT, {0, 5, 0, 5})
      .rec(META_FILLREGION, {0, 0})
      .rec(META_CREATEREGION, {0, 0, 0, 0, 0, 1000, 1000, 0, 0, 0, 0, 5, 0})
      .rec(META_CREATEBRUSHINDIRECT, {0, 0, 0, 0})
      .rec(META_FILLREGION, {0, 1})
      .rec(META_ARC, {0, 0, 0, 0, 0, 0, 0, 0});
  for (int i = 0; i < 100000; ++i) bad.rec(META_SAVEDC, {});
  bad.rec(META_RECTANGLE, {1, 1, 0, 0});
  // A record claiming 4 GiB.
  bad.bytes.insert(bad.bytes.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0x1B, 0x04, 1, 2});
  const std::string l = play(bad.bytes, std::numeric_limits<float>::quiet_NaN(), 1e30f);
  expectSound(l);
  for (size_t n = 0; n < w.bytes.size(); ++n) expectSound(play(std::vector<uint8_t>(w.bytes.begin(), w.bytes.begin() + n)));
}

// An extent the header made past 16 bits (a 48,348-unit box at 72/96: 36,261) scales from the
// 16-bit limit, and a clip rectangle is never the window it cannot spell; the seeds that found it
// play soundly.
TEST(WmfPlayer, ExtentsPastSixteenBitsAreHeldAtTheLimits) {
  auto tall = [](int16_t yn, int16_t yd) {
    Wmf w;
    w.bytes.clear();
    for (uint16_t v : {0xCDD7, 0x9AC6, 0, 0, 0xA364, 92, 0x6040, 0, 0, 0, 0}) {
      w.bytes.push_back(uint8_t(v)), w.bytes.push_back(uint8_t(v >> 8));
    }
    const Wmf body;
    w.bytes.insert(w.bytes.end(), body.bytes.begin(), body.bytes.end());
    return w.rec(META_SCALEWINDOWEXT, {yd, yn, 1, 1}).rec(META_LINETO, {32767, 0}).eof();
  };
  // 32767 units of a 32767-unit window are the 36,261 x 72/96 / 20 of the picture's height.
  EXPECT_NE(play(tall(1, 1).bytes).find("lineTo 0 1813.05"), std::string::npos) << play(tall(1, 1).bytes);
  EXPECT_NE(play(tall(-1, 2).bytes).find("lineTo 0 3626.211"), std::string::npos) << play(tall(-1, 2).bytes);
  for (const char* seed : {"wmf-scalewindowext-tall-placeable-b358485a.wmf", "wmf-scaleviewportext-wide.wmf"}) {
    SCOPED_TRACE(seed);
    std::ifstream in(kSeeds + seed, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    expectSound(play(bytes));
  }
}

// Text that spells a device call is drawn, not counted: the balance of saves comes from the
// calls. Both metafile players, on their entries' seeds.
TEST(MetafilePlayers, TextSpellingADeviceCallLeavesTheSaveBalance) {
  const std::string corpus = std::string(FORMPEN_SOURCE_DIR) + "/drawout/fuzz/corpus/";
  for (const char* kind : {"wmf", "emf"}) {
    SCOPED_TRACE(kind);
    const bool wmf = std::string(kind) == "wmf";
    std::ifstream in(corpus + kind + "_player/text_named_savedevice." + kind, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const drawout_test::PlayedMetafile played =
        wmf ? drawout_test::playMetafile<WmfRenderer>(bytes, "x.wmf", QelGraphic::GRAPHIC_WMF)
            : drawout_test::playMetafile<QelRender_EMF::EmfRenderer>(bytes, "x.emf", QelGraphic::GRAPHIC_EMF);
    EXPECT_GT(count(played.log, "saveDevice"), drawout_test::calls(played.log, "saveDevice")) << played.log;
    EXPECT_EQ(played.saveDepth, 0);
    expectSound(played.log);
  }
}

// The numbers of the first log line at or after `from` that starts with `head`; `from` moves past it.
std::vector<double> lineNumbers(const std::string& log, const std::string& head, size_t& from) {
  std::vector<double> out;
  size_t at = log.find("\n" + head + " ", from == 0 ? 0 : from - 1);
  if (from == 0 && log.compare(0, head.size() + 1, head + " ") == 0) at = size_t(-1);
  if (at == std::string::npos) return out;
  const size_t start = at + 1, end = log.find('\n', start);
  std::istringstream line(log.substr(start + head.size(), end - start - head.size()));
  for (double v; line >> v;) out.push_back(v);
  from = end == std::string::npos ? log.size() : end + 1;
  return out;
}

// A chord or pie in both players, after a rectangle of its box that gives the mapping: each end
// lies on the ellipse, on the side of its radial (mapping scales each axis, so both hold on the
// page too), at any ratio of the axes and with either arc direction.
TEST(MetafilePlayers, ArcsEndWhereTheirRadialsMeetTheEllipse) {
  struct Case {
    const char* name;
    bool wmf, pie, clockwise, mapped;
    int32_t l, t, r, b, sx, sy, ex, ey;
  };
  const Case kCases[] = {
      // 2:1, centre (50, 30): (74, 14) is on the ellipse, (90, 10) and (55, 31) are not.
      {"emf 2:1 on and off", false, false, false, false, 10, 10, 90, 50, 74, 14, 90, 10},
      {"emf 2:1 inside, clockwise", false, true, true, false, 10, 10, 90, 50, 55, 31, 0, 45},
      {"emf 2:1 mapped", false, false, false, true, 10, 10, 90, 50, 90, 10, 74, 46},
      // 1:2, centre (30, 50): (46, 74) is on the ellipse.
      {"emf 1:2 on and off", false, true, false, false, 10, 10, 50, 90, 46, 74, 0, 0},
      {"emf 1:2 mapped, clockwise", false, false, true, true, 10, 10, 50, 90, 31, 55, 46, 26},
      {"emf 1:1e9", false, true, false, false, 0, -1000000000, 2, 1000000000, 2, 1, 0, 1000000000},
      {"emf 1e9:1", false, false, false, false, -1000000000, 0, 1000000000, 2, 1, 2, 1000000000, 0},
      {"wmf 2:1 on and off", true, false, false, false, 10, 10, 90, 50, 74, 14, 90, 10},
      {"wmf 2:1 mapped", true, true, false, true, 10, 10, 90, 50, 55, 31, 0, 45},
      {"wmf 1:2", true, true, false, false, 10, 10, 50, 90, 46, 74, 0, 0},
      {"wmf 1:2 mapped", true, false, false, true, 10, 10, 50, 90, 31, 55, 46, 26},
      {"wmf 1:15000", true, true, false, false, 0, 0, 2, 30000, 2, 15001, 0, 30000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    if (c.wmf) {
      Wmf w(100, 100, 72);
      if (c.mapped) w.rec(META_SETMAPMODE, {8}).rec(META_SETWINDOWEXT, {50, 200});
      auto i16 = [](int32_t v) { return int16_t(v); };
      w.rec(META_RECTANGLE, {i16(c.b), i16(c.r), i16(c.t), i16(c.l)})
          .rec(c.pie ? META_PIE : META_CHORD,
               {i16(c.ey), i16(c.ex), i16(c.sy), i16(c.sx), i16(c.b), i16(c.r), i16(c.t), i16(c.l)})
          .eof();
      log = play(w.bytes);
    } else {
      std::vector<uint8_t> e;
      auto rec = [&](uint32_t type, const std::vector<int32_t>& v) {
        for (uint32_t x : std::vector<uint32_t>{type, uint32_t(8 + 4 * v.size())})
          for (int i = 0; i < 4; ++i) e.push_back(uint8_t(x >> (8 * i)));
        for (int32_t x : v)
          for (int i = 0; i < 4; ++i) e.push_back(uint8_t(uint32_t(x) >> (8 * i)));
      };
      rec(EMR_HEADER, {0, 0, 96, 96, 0, 0, 2540, 2540, 0x464D4520, 0x10000, 0, 0, 8, 0, 0, 0, 960, 960, 254, 254});
      if (c.clockwise) rec(EMR_SETARCDIRECTION, {2});
      if (c.mapped) {
        rec(EMR_SETMAPMODE, {8});
        rec(EMR_SETWINDOWEXTEX, {100, 100});
        rec(EMR_SETVIEWPORTEXTEX, {150, 50});
      }
      rec(EMR_RECTANGLE, {c.l, c.t, c.r, c.b});
      rec(c.pie ? EMR_PIE : EMR_CHORD, {c.l, c.t, c.r, c.b, c.sx, c.sy, c.ex, c.ey});
      rec(EMR_EOF, {0, 0, 20});
      log = drawout_test::playMetafile<QelRender_EMF::EmfRenderer>(e, "x.emf", QelGraphic::GRAPHIC_EMF).log;
    }
    expectSound(log);
    // The box on the page, from the rectangle.
    size_t from = 0;
    const std::vector<double> box = lineNumbers(log, "rectangle", from);
    ASSERT_EQ(box.size(), 4u) << log;
    auto page = [&](double v, int axis) {
      const double lo = axis ? c.t : c.l, hi = axis ? c.b : c.r;
      return box[size_t(axis)] + (v - lo) / (hi - lo) * (box[size_t(axis) + 2] - box[size_t(axis)]);
    };
    const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
    const double rx = std::fabs(box[2] - box[0]) / 2, ry = std::fabs(box[3] - box[1]) / 2;
    // The arc's start, then its end: the path's points run start, arc, end, (centre,) start.
    const std::vector<double> start = lineNumbers(log, "moveTo", from);
    ASSERT_EQ(start.size(), 2u) << log;
    std::vector<std::vector<double>> path;
    for (size_t at = from; at < log.size();) {
      const size_t eol = log.find('\n', at);
      const std::string line = log.substr(at, eol - at);
      at = eol == std::string::npos ? log.size() : eol + 1;
      if (line.rfind("lineTo ", 0) != 0 && line.rfind("bezierTo ", 0) != 0) break;
      std::istringstream in(line.substr(line.find(' ')));
      std::vector<double> v;
      for (double n; in >> n;) v.push_back(n);
      path.push_back({v[v.size() - 2], v.back()});
    }
    ASSERT_GE(path.size(), c.pie ? 3u : 2u) << log;
    const std::vector<double> end = path[path.size() - (c.pie ? 3 : 2)];
    const double radials[2][2] = {{page(c.sx, 0), page(c.sy, 1)}, {page(c.ex, 0), page(c.ey, 1)}};
    const std::vector<double>* ends[2] = {&start, &end};
    // The log rounds to thousandths of its unit.
    const double tolerance = 1.5e-3 / std::min(rx, ry);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k ? "end" : "start");
      const double x = (*ends[k])[0] - cx, y = (*ends[k])[1] - cy;
      EXPECT_NEAR(std::hypot(x / rx, y / ry), 1.0, tolerance) << log;
      const double dx = radials[k][0] - cx, dy = radials[k][1] - cy;
      // Same direction from the centre, in units of each half-axis.
      const double u = x / rx, v = y / ry, p = dx / rx, q = dy / ry;
      EXPECT_NEAR((u * q - v * p) / std::hypot(p, q), 0.0, tolerance) << log;
      EXPECT_GT(u * p + v * q, 0.0) << log;
    }
  }
}

}  // namespace wmf_player_test
