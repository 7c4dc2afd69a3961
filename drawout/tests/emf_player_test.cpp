// The EMF player on the recording device: metafiles built record by record
// (and one recorded by the house's metafile context), golden call logs of the
// record-level cases, and damaged files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drawout/emf_renderer.h"
#include "drawout_test/logs.h"
#include "drawout_test/recording_device.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_draw.h"
#include "gdi/gdi_emf.h"
#include "gdi/gdi_path.h"

namespace emf_player_test {

using namespace QelRender;
using QelRender_EMF::EmfRenderer;
using drawout_test::RecordingDevice;

const std::string kGolden = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/golden/emf/";
const std::string kSeeds = std::string(FORMPEN_SOURCE_DIR) + "/drawout/fuzz/corpus/emf_player/";

bool updating() { return drawout_test::updatingGolden(); }

// An EMF written record by record. The reference device is 96 dpi (960 x 960
// pixels on 254 x 254 mm); the frame is one inch, so the picture is 72 pt.
class Emf {
public:
  explicit Emf(uint16_t handles = 8, int32_t frame = 2540) {
    std::vector<int32_t> h(20, 0);
    h[2] = 96, h[3] = 96;          // bounds
    h[6] = frame, h[7] = frame;    // frame
    h[8] = 0x464D4520;             // signature
    h[9] = 0x10000;
    h[12] = handles;               // handles, reserved
    h[16] = 960, h[17] = 960, h[18] = 254, h[19] = 254;
    rec(EMR_HEADER, h);
  }
  Emf& rec(uint32_t type, const std::vector<int32_t>& v) {
    std::vector<uint8_t> d(v.size() * 4);
    if (!v.empty()) std::memcpy(d.data(), v.data(), d.size());
    return raw(type, d);
  }
  Emf& raw(uint32_t type, const std::vector<uint8_t>& d) {
    put(type);
    put(uint32_t(d.size() + 8));
    bytes.insert(bytes.end(), d.begin(), d.end());
    return *this;
  }
  Emf& recf(uint32_t type, const std::vector<float>& f, std::vector<int32_t> tail = {}) {
    std::vector<int32_t> v(f.size());
    std::memcpy(v.data(), f.data(), f.size() * 4);
    v.insert(v.end(), tail.begin(), tail.end());
    return rec(type, v);
  }
  Emf& eof() { return rec(EMR_EOF, {0, 0, 20}); }
  std::vector<uint8_t> bytes;

private:
  void put(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
};

int32_t rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

std::string play(const std::vector<uint8_t>& bytes, size_t* records = nullptr) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(bytes, "x.emf", QelGraphic::GRAPHIC_EMF);
  QXCommonNS::QXPtr<EmfRenderer> p = new EmfRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName());
  p->loaddata();
  if (records) *records = p->getRecords().size();
  RecordingDevice d(f);
  p->render(&d, QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
  return d.text();
}

using drawout_test::count;
using drawout_test::expectSound;

void expectGolden(const std::string& name, const std::string& log) {
  drawout_test::expectGoldenFile(kGolden + name + ".log", name, log);
}

// The line of the log after the first one containing `after`.
size_t at(const std::string& log, const std::string& part, size_t from = 0) { return log.find(part, from); }

// EXTCREATEFONTINDIRECTW of a face at an object index (320 bytes of data).
std::vector<int32_t> font(int32_t index, int32_t height, const std::u16string& face, uint8_t charSet = 0,
                          int32_t escapement = 0, uint8_t underline = 0, uint8_t strikeOut = 0) {
  std::vector<int32_t> v(80, 0);
  v[0] = index, v[1] = height, v[3] = v[4] = escapement, v[5] = 400;
  v[6] = underline << 8 | strikeOut << 16 | charSet << 24;
  std::memcpy(&v[8], face.data(), std::min<size_t>(face.size(), 31) * 2);
  return v;
}

// EXTTEXTOUTA (one byte a unit) or EXTTEXTOUTW at (x, y), with advances when given.
std::vector<uint8_t> text(int32_t x, int32_t y, const std::vector<uint16_t>& units, int unitSize,
                          const std::vector<int32_t>& dx = {}, uint32_t options = 0) {
  const size_t n = units.size(), stringBytes = (n * size_t(unitSize) + 3) / 4 * 4;
  std::vector<int32_t> v(17, 0);
  v[4] = 1, v[7] = x, v[8] = y, v[9] = int32_t(n), v[10] = 8 + 68, v[11] = int32_t(options);
  v[16] = dx.empty() ? 0 : int32_t(8 + 68 + stringBytes);
  std::vector<uint8_t> d(68 + stringBytes + dx.size() * 4, 0);
  std::memcpy(d.data(), v.data(), 68);
  for (size_t i = 0; i < n; ++i) {
    if (unitSize == 1) d[68 + i] = uint8_t(units[i]);
    else d[68 + 2 * i] = uint8_t(units[i]), d[69 + 2 * i] = uint8_t(units[i] >> 8);
  }
  if (!dx.empty()) std::memcpy(d.data() + 68 + stringBytes, dx.data(), dx.size() * 4);
  return d;
}

std::vector<uint16_t> units(const std::u16string& s) { return std::vector<uint16_t>(s.begin(), s.end()); }

struct Case {
  const char* name;
  Emf emf;
};

std::vector<Case> cases() {
  std::vector<Case> c;
  // A pen and brush chosen between ENDPATH and STROKEANDFILLPATH are in force for the bracket.
  c.push_back({"pen_brush_after_endpath",
               Emf()
                   .rec(EMR_BEGINPATH, {})
                   .rec(EMR_RECTANGLE, {10, 10, 50, 50})
                   .rec(EMR_ENDPATH, {})
                   .rec(EMR_CREATEPEN, {1, 0, 3, 0, rgb(255, 0, 0)})
                   .rec(EMR_SELECTOBJECT, {1})
                   .rec(EMR_CREATEBRUSHINDIRECT, {2, 0, rgb(0, 0, 255), 0})
                   .rec(EMR_SELECTOBJECT, {2})
                   .rec(EMR_STROKEANDFILLPATH, {0, 0, 96, 96})
                   .eof()});
  // Two clip rectangles at level 0: the second replaces the first; under SAVEDC they narrow.
  c.push_back({"clip_rects",
               Emf()
                   .rec(EMR_INTERSECTCLIPRECT, {0, 0, 48, 48})
                   .rec(EMR_INTERSECTCLIPRECT, {10, 10, 90, 90})
                   .rec(EMR_SAVEDC, {})
                   .rec(EMR_INTERSECTCLIPRECT, {20, 20, 30, 30})
                   .rec(EMR_INTERSECTCLIPRECT, {22, 22, 28, 28})
                   .rec(EMR_RESTOREDC, {-1})
                   .rec(EMR_INTERSECTCLIPRECT, {5, 5, 6, 6})
                   .raw(EMR_EXTSELECTCLIPRGN, std::vector<uint8_t>{0, 0, 0, 0, 5, 0, 0, 0})
                   .eof()});
  // MODIFYWORLDTRANSFORM inside an ended path waits for the painting; RESTOREDC drops a waiting one.
  c.push_back({"transform_deferred",
               Emf()
                   .rec(EMR_BEGINPATH, {})
                   .rec(EMR_MOVETOEX, {0, 0})
                   .rec(EMR_LINETO, {10, 0})
                   .rec(EMR_ENDPATH, {})
                   .recf(EMR_MODIFYWORLDTRANSFORM, {2, 0, 0, 2, 0, 0}, {2})
                   .rec(EMR_STROKEPATH, {0, 0, 96, 96})
                   .rec(EMR_SAVEDC, {})
                   .rec(EMR_BEGINPATH, {})
                   .rec(EMR_LINETO, {20, 0})
                   .recf(EMR_MODIFYWORLDTRANSFORM, {3, 0, 0, 3, 0, 0}, {2})
                   .rec(EMR_RESTOREDC, {-1})
                   .rec(EMR_LINETO, {30, 0})
                   .eof()});
  // Map modes: low metric (y 100 is -28.35 pt), the window of 7 and 8 kept, a viewport before any map mode ignored.
  c.push_back({"map_modes",
               Emf()
                   .rec(EMR_SETVIEWPORTORGEX, {50, 50})
                   .rec(EMR_MOVETOEX, {0, 0})
                   .rec(EMR_LINETO, {96, 96})
                   .rec(EMR_SETMAPMODE, {2})
                   .rec(EMR_MOVETOEX, {0, 0})
                   .rec(EMR_LINETO, {100, 100})
                   .rec(EMR_SETMAPMODE, {8})
                   .rec(EMR_SETWINDOWEXTEX, {200, 200})
                   .rec(EMR_SETVIEWPORTEXTEX, {100, 100})
                   .rec(EMR_SETMAPMODE, {7})
                   .rec(EMR_LINETO, {200, 200})
                   .rec(EMR_SCALEWINDOWEXTEX, {1, 0, 1, 0})
                   .rec(EMR_LINETO, {100, 100})
                   .eof()});
  // RESTOREDC -3 restores one level; the rest close at the end.
  c.push_back({"restore_one_level",
               Emf()
                   .rec(EMR_SAVEDC, {})
                   .rec(EMR_SAVEDC, {})
                   .rec(EMR_SAVEDC, {})
                   .rec(EMR_RESTOREDC, {-3})
                   .rec(EMR_LINETO, {1, 1})
                   .eof()});
  // SETWORLDTRANSFORM twice leaves one matrix; a singular one draws nothing until replaced.
  c.push_back({"world_transform",
               Emf()
                   .recf(EMR_SETWORLDTRANSFORM, {1, 0, 0, 1, 96, 0})
                   .recf(EMR_SETWORLDTRANSFORM, {1, 0, 0, 1, 96, 0})
                   .rec(EMR_LINETO, {1, 1})
                   .recf(EMR_SETWORLDTRANSFORM, {0, 0, 0, 0, 0, 0})
                   .rec(EMR_LINETO, {2, 2})
                   .recf(EMR_MODIFYWORLDTRANSFORM, {1, 0, 0, 1, 0, 0}, {1})
                   .rec(EMR_LINETO, {3, 3})
                   .recf(EMR_MODIFYWORLDTRANSFORM, {2, 0, 0, 2, 10, 0}, {3})
                   .rec(EMR_LINETO, {4, 4})
                   .recf(EMR_SETMITERLIMIT, {1e-8f})
                   .eof()});
  // POLYBEZIER of 6 points draws one segment; POLYBEZIERTO of 5 from the current position.
  c.push_back({"beziers",
               Emf()
                   .rec(EMR_POLYBEZIER, {0, 0, 96, 96, 6, 0, 0, 10, 0, 20, 10, 30, 30, 40, 40, 50, 50})
                   .rec(EMR_MOVETOEX, {5, 5})
                   .rec(EMR_POLYBEZIERTO16, {0, 0, 96, 96, 5, 1 | 2 << 16, 3 | 4 << 16, 5 | 6 << 16, 7 | 8 << 16,
                                             9 | 10 << 16})
                   .eof()});
  // Two overlapping squares, alternate then winding; each polygon closed.
  std::vector<int32_t> squares = {0, 0, 96, 96, 2, 8, 4, 4, 0, 0, 40, 0, 40, 40, 0, 40, 20, 20, 60, 20, 60, 60, 20, 60};
  c.push_back({"polypolygon_fill_modes", Emf()
                                             .rec(EMR_SETPOLYFILLMODE, {1})
                                             .rec(EMR_POLYPOLYGON, squares)
                                             .rec(EMR_SETPOLYFILLMODE, {2})
                                             .rec(EMR_POLYPOLYGON, squares)
                                             .eof()});
  // ARC on one ray is of zero length; counter-clockwise 0 to pi/2 takes the large arc; ANGLEARC 360.
  c.push_back({"arcs", Emf()
                           .rec(EMR_ARC, {0, 0, 40, 40, 40, 20, 60, 20})
                           .rec(EMR_ARC, {0, 0, 40, 40, 40, 20, 20, 40})
                           .rec(EMR_SETARCDIRECTION, {2})
                           .rec(EMR_ARC, {0, 0, 40, 40, 40, 20, 20, 40})
                           .rec(EMR_PIE, {0, 0, 40, 40, 40, 20, 20, 40})
                           .rec(EMR_MOVETOEX, {0, 0})
                           .rec(EMR_ANGLEARC, {50, 50, 10, 0, 0x43B40000})
                           .rec(EMR_ARC, {0, 0, 40, 40, 20, 20, 0, 0})
                           .eof()});
  // Pens: 16 user dashes in two equal halves give 8, 4 user dashes with a flat cap, a dashed pen,
  // the null pen clears open figures; slot 1 re-created as a brush leaves the selected pen.
  std::vector<int32_t> ext = {1, 0, 0, 0, 0, 7, 2, 0, rgb(0, 128, 0), 0, 16};
  for (int i = 0; i < 16; ++i) ext.push_back(i % 8 + 1);
  c.push_back({"pens", Emf()
                           .rec(EMR_EXTCREATEPEN, ext)
                           .rec(EMR_SELECTOBJECT, {1})
                           .rec(EMR_LINETO, {10, 0})
                           .rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 7 | 0x200, 2, 0, rgb(0, 128, 0), 0, 4, 3, 1, 2, 1})
                           .rec(EMR_SELECTOBJECT, {1})
                           .rec(EMR_LINETO, {20, 0})
                           .rec(EMR_CREATEPEN, {2, 1, 1, 0, rgb(1, 2, 3)})
                           .rec(EMR_SELECTOBJECT, {2})
                           .rec(EMR_CREATEBRUSHINDIRECT, {2, 0, rgb(9, 9, 9), 0})
                           .rec(EMR_LINETO, {30, 0})
                           .rec(EMR_SELECTOBJECT, {int32_t(0x80000008)})
                           .rec(EMR_LINETO, {40, 0})
                           .rec(EMR_RECTANGLE, {0, 0, 10, 10})
                           .eof()});
  // Brushes: hatched, a DIB pattern brush fills nothing, stock grey, FILLRGN with a table brush.
  std::vector<int32_t> rgn = {0, 0, 96, 96, 48, 3, 32, 1, 2, 16, 0, 0, 0, 0, 0, 10, 10, 20, 20};
  c.push_back({"brushes", Emf()
                              .rec(EMR_SETBRUSHORGEX, {3, 3})
                              .rec(EMR_CREATEBRUSHINDIRECT, {3, 2, rgb(255, 0, 0), 5})
                              .rec(EMR_SELECTOBJECT, {3})
                              .rec(EMR_ELLIPSE, {0, 0, 20, 20})
                              .rec(EMR_CREATEDIBPATTERNBRUSHPT, {4, 0, 0, 0, 0, 0})
                              .rec(EMR_SELECTOBJECT, {4})
                              .rec(EMR_ROUNDRECT, {0, 0, 100, 100, 20, 10})
                              .rec(EMR_SELECTOBJECT, {int32_t(0x80000002)})
                              .rec(EMR_SETROP2, {11})
                              .rec(EMR_POLYGON16, {0, 0, 96, 96, 3, 0, 10 | 0 << 16, 10 | 10 << 16})
                              .rec(EMR_FILLRGN, rgn)
                              .eof()});
  // A header of 0 handles: every creation record is ignored.
  c.push_back({"no_handles", Emf(0)
                                 .rec(EMR_CREATEPEN, {0, 0, 5, 0, rgb(255, 0, 0)})
                                 .rec(EMR_SELECTOBJECT, {0})
                                 .rec(EMR_LINETO, {10, 10})
                                 .eof()});
  // Text: a region clip dropped by the glyph-index record, which draws nothing; Latin with
  // advances as one string; centred, underlined and struck text; an escapement of 90 degrees.
  c.push_back({"text_latin", Emf()
                                 .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -12, u"Arial", 0, 0, 1, 1))
                                 .rec(EMR_SELECTOBJECT, {1})
                                 .rec(EMR_SETTEXTCOLOR, {rgb(0, 0, 255)})
                                 .rec(EMR_EXTSELECTCLIPRGN, {0, 5})
                                 .raw(EMR_EXTTEXTOUTW, text(10, 20, {36, 72}, 2, {}, 0x10))
                                 .raw(EMR_EXTTEXTOUTW, text(10, 20, units(u"Hello"), 2, {8, 8, 8, 8, 8}))
                                 .rec(EMR_SETTEXTALIGN, {6 | 24})
                                 .raw(EMR_EXTTEXTOUTW, text(48, 40, units(u"Hi"), 2))
                                 .rec(EMR_EXTCREATEFONTINDIRECTW, font(2, -12, u"Arial", 0, 900))
                                 .rec(EMR_SELECTOBJECT, {2})
                                 .raw(EMR_EXTTEXTOUTA, text(48, 60, {'O', 'K'}, 1))
                                 .eof()});
  // Shift-JIS text with one advance a byte: each character drawn with the sum of its bytes';
  // a vertical face; a window with its y axis up keeps the text upright.
  c.push_back({"text_shift_jis", Emf()
                                     .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -16, u"MS Mincho", 128))
                                     .rec(EMR_SELECTOBJECT, {1})
                                     .raw(EMR_EXTTEXTOUTA, text(10, 30, {0x93, 0xFA, 'A', 0x96, 0x7B}, 1,
                                                                {6, 7, 9, 10, 11}))
                                     .rec(EMR_EXTCREATEFONTINDIRECTW, font(2, -16, u"@MS Mincho", 128, 2700))
                                     .rec(EMR_SELECTOBJECT, {2})
                                     .raw(EMR_EXTTEXTOUTA, text(80, 10, {0x93, 0xFA, 0x96, 0x7B}, 1,
                                                                {8, 8, 8, 8}))
                                     .rec(EMR_SELECTOBJECT, {1})
                                     .recf(EMR_SETWORLDTRANSFORM, {1, 0, 0, -1, 0, 96})
                                     .raw(EMR_EXTTEXTOUTW, text(10, 50, units(u"up"), 2))
                                     .eof()});
  return c;
}

TEST(EmfPlayer, GoldenLogsOfRecordCases) {
  for (Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string log = play(c.emf.bytes);
    expectSound(log);
    expectGolden(c.name, log);
    // The cases are the seeds of the fuzz entry.
    if (updating())
      std::ofstream(kSeeds + c.name + ".emf", std::ios::binary)
          .write(reinterpret_cast<const char*>(c.emf.bytes.data()), std::streamsize(c.emf.bytes.size()));
  }
}

TEST(EmfPlayer, TheRulesTheGoldenLogsShow) {
  std::vector<Case> c = cases();
  auto log = [&](const char* name) {
    for (Case& k : c)
      if (std::string(k.name) == name) return play(k.emf.bytes);
    return std::string();
  };
  {
    // The red 3-unit pen and blue brush come before the bracket opens, not after the path.
    const std::string l = log("pen_brush_after_endpath");
    const size_t stroke = at(l, "setStrokeLine #ff0000"), fill = at(l, "setFillColor #0000ff");
    ASSERT_NE(stroke, std::string::npos) << l;
    ASSERT_NE(fill, std::string::npos) << l;
    EXPECT_LT(stroke, at(l, "rectangle"));
    EXPECT_LT(fill, at(l, "rectangle"));
  }
  {
    // Level 0: save, clip, restore, save, clip; the RGN_COPY region swallows the rectangle before it.
    const std::string l = log("clip_rects");
    EXPECT_EQ(count(l, "setClipRect"), 4) << l;
    EXPECT_EQ(count(l, "setClipRect (3.75 3.75 4.5 4.5)"), 0) << l;
  }
  {
    // The doubling comes after strokePath; the tripling never comes.
    const std::string l = log("transform_deferred");
    EXPECT_LT(at(l, "strokePath"), at(l, "transform [2 0 0 2 0 0]"));
    EXPECT_EQ(at(l, "transform [3"), std::string::npos) << l;
  }
  {
    // Low metric: logical (100, 100) is (28.346, -28.346) pt.
    const std::string l = log("map_modes");
    EXPECT_NE(at(l, "lineTo 28.346 -28.346"), std::string::npos) << l;
  }
  {
    const std::string l = log("restore_one_level");
    EXPECT_EQ(count(l, "saveDevice"), 3);
    EXPECT_EQ(count(l.substr(0, at(l, "lineTo")), "restoreDevice"), 1) << l;
  }
  {
    // The line under the singular matrix is missing; readFloat makes 1e-8 zero.
    const std::string l = log("world_transform");
    EXPECT_EQ(count(l, "lineTo"), 3) << l;
    EXPECT_NE(at(l, "setMiterLimit 0"), std::string::npos) << l;
  }
  {
    const std::string l = log("beziers");
    EXPECT_EQ(count(l, "bezierTo"), 2) << l;
  }
  {
    const std::string l = log("polypolygon_fill_modes");
    EXPECT_LT(at(l, "setFillMode 1"), at(l, "setFillMode 0"));
    EXPECT_EQ(count(l, "closePath"), 4);
  }
  {
    // Eight of the sixteen dashes; the pen of slot 1 stays selected when slot 2 becomes a brush.
    const std::string l = log("pens");
    EXPECT_NE(at(l, "[0.75 1.5 2.25 3 3.75 4.5 5.25 6]"), std::string::npos) << l;
    EXPECT_EQ(count(l, "setStrokeLine #010203"), 1) << l;
    EXPECT_NE(at(l, "clearPath"), std::string::npos) << l;
  }
  {
    // The DIB pattern brush fills nothing; ROP2 11 fills only.
    const std::string l = log("brushes");
    EXPECT_NE(at(l, "setFillColor none"), std::string::npos) << l;
    EXPECT_LT(at(l, "setFillColor #808080"), at(l, "fillPath"));
  }
  {
    // Zero length on one ray; the large arc from 0 to pi/2 counter-clockwise (three quarter arcs).
    const std::string l = log("arcs");
    const std::string first = l.substr(0, at(l, "strokePath"));
    EXPECT_EQ(count(first, "bezierTo"), 0) << l;
    const size_t second = at(l, "strokePath") + 1;
    EXPECT_EQ(count(l.substr(second, at(l, "strokePath", second) - second), "bezierTo"), 3) << l;
  }
}

// The faces the text was drawn with.
class FontRecorder : public RecordingDevice {
public:
  using RecordingDevice::RecordingDevice;
  using RecordingDevice::showText;
  void showText(QLFont* font, QXLength size, QXLength x, QXLength y, const UnicodeString& t, QXWritingMode mode,
                unsigned flags) override {
    std::string face;
    if (font) font->getFaceName().toUTF8String(face);
    faces.push_back(face);
    RecordingDevice::showText(font, size, x, y, t, mode, flags);
  }
  std::vector<std::string> faces;
};

// The numbers of a log line that starts with `head`.
std::vector<float> numbers(const std::string& log, const std::string& head, size_t skip = 0) {
  std::vector<float> out;
  size_t at = log.find(head);
  for (size_t i = 0; i < skip && at != std::string::npos; ++i) at = log.find(head, at + 1);
  if (at == std::string::npos) return out;
  std::istringstream line(log.substr(at + head.size(), log.find('\n', at) - at - head.size()));
  std::string word;
  while (line >> word) {
    char* end = nullptr;
    const float v = std::strtof(word.c_str(), &end);
    if (end && *end == 0) out.push_back(v);
  }
  return out;
}

TEST(EmfPlayer, TextRecords) {
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  QXCommonNS::QXPtr<QLFont> arial = f->getFontManager()->selectFontEx(
      u"Arial", 0, QXCommonNS::QXScript(USCRIPT_LATIN), QXCommonNS::QXLang("en"), u'H', 3, 400, QXName("normal"));
  const UnicodeString word(u"Hello");
  const float width = arial->getTextWidth1(QXLength(9.0f), word, 0, word.length()).getPoints();
  ASSERT_GT(width, 10.0f);
  // Advances 10 % over the font's width (in 96 dpi units): one string at a 10 % larger size.
  std::vector<int32_t> dx;
  int32_t sum = 0;
  for (int32_t i = 0; i < word.length(); ++i) {
    const float w = arial->getTextWidth1(QXLength(9.0f), word, i, 1).getPoints();
    dx.push_back(int32_t(std::lround(w * 96 / 72 * 1.1)));
    sum += dx.back();
  }
  auto playText = [&](Emf emf, FontRecorder& d) {
    QXCommonNS::QXPtr<QLGraphicImage> g = new QLGraphicImage(emf.bytes, "x.emf", QelGraphic::GRAPHIC_EMF);
    QXCommonNS::QXPtr<EmfRenderer> p = new EmfRenderer(g, f, UnicodeString(), QXLength(0.0f), 0, QXName());
    p->loaddata();
    p->render(&d, QXSizeT(72.0f, 72.0f), QelCommon::QLLang());
    expectSound(d.text());
    return d.text();
  };
  {
    FontRecorder d(f);
    const std::string log = playText(Emf()
                                         .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -12, u"Arial"))
                                         .rec(EMR_SELECTOBJECT, {1})
                                         .rec(EMR_SETTEXTALIGN, {24})
                                         .raw(EMR_EXTTEXTOUTW, text(10, 20, units(u"Hello"), 2, dx))
                                         .eof(),
                                     d);
    EXPECT_EQ(count(log, "showText"), 1) << log;
    const std::vector<float> v = numbers(log, "showText font ");
    ASSERT_GE(v.size(), 3u) << log;
    EXPECT_NEAR(v[0], 9 * (sum * 0.75f) / width, 0.01) << log;
    EXPECT_NEAR(v[0] / 9, 1.1, 0.03) << log;
    EXPECT_NEAR(v[1], 7.5, 1e-3);
    EXPECT_NEAR(v[2], 15, 1e-3);
  }
  {
    // Shift-JIS, one advance a byte: 日 at x, A at x + 13, 本 at x + 22 (in 96 dpi units).
    FontRecorder d(f);
    const std::string log = playText(Emf()
                                         .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -16, u"MS Mincho", 128))
                                         .rec(EMR_SELECTOBJECT, {1})
                                         .rec(EMR_SETTEXTALIGN, {24})
                                         .raw(EMR_EXTTEXTOUTA, text(8, 32, {0x93, 0xFA, 'A', 0x96, 0x7B}, 1,
                                                                    {6, 7, 9, 10, 11}))
                                         .eof(),
                                     d);
    ASSERT_EQ(count(log, "showText"), 3) << log;
    const float xs[] = {6, 6 + 13 * 0.75f, 6 + 22 * 0.75f};
    const char* chars[] = {"\"日\"", "\"A\"", "\"本\""};
    for (size_t i = 0; i < 3; ++i) {
      const std::vector<float> v = numbers(log, "showText font ", i);
      ASSERT_GE(v.size(), 3u);
      EXPECT_NEAR(v[0], 12, 1e-3);
      EXPECT_NEAR(v[1], xs[i], 1e-3) << i;
      EXPECT_NE(log.find(chars[i]), std::string::npos) << chars[i];
    }
  }
  {
    // A Japanese character under an ANSI font gets a face that shows it; Latin keeps Arial's.
    FontRecorder d(f);
    const std::string log = playText(Emf()
                                         .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -16, u"Arial", 0))
                                         .rec(EMR_SELECTOBJECT, {1})
                                         .raw(EMR_EXTTEXTOUTW, text(8, 32, units(u"漢字"), 2))
                                         .raw(EMR_EXTTEXTOUTW, text(8, 32, units(u"Ab"), 2))
                                         .eof(),
                                     d);
    ASSERT_EQ(d.faces.size(), 2u) << log;
    QXCommonNS::QXPtr<QLFont> kanji = f->getFontManager()->selectFont(
        UnicodeString(d.faces[0].c_str()), 0, QXCommonNS::QXScript(USCRIPT_JAPANESE), QXCommonNS::QXLang("ja"), 400,
        QXName("normal"));
    EXPECT_TRUE(kanji->hasGlyph(0x6F22)) << d.faces[0];
    EXPECT_EQ(d.faces[1], "Arial");
  }
  {
    // Damaged text records draw nothing: a string or advances past the record, a short record.
    std::vector<uint8_t> past = text(8, 32, units(u"Ab"), 2);
    past[40] = 200;
    std::vector<uint8_t> dxPast = text(8, 32, units(u"Ab"), 2, {1, 2});
    dxPast[64] = 250;
    FontRecorder d(f);
    const std::string log = playText(Emf()
                                         .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -16, u"Arial"))
                                         .rec(EMR_SELECTOBJECT, {1})
                                         .raw(EMR_EXTTEXTOUTW, past)
                                         .raw(EMR_EXTTEXTOUTW, std::vector<uint8_t>(60, 0))
                                         .raw(EMR_EXTTEXTOUTW, dxPast)
                                         .eof(),
                                     d);
    // Advances outside the record are not read: the text is drawn whole.
    EXPECT_EQ(count(log, "showText"), 1) << log;
  }
}

// A font's angle turns the text by its remainder in a circle, at any size: under a window with
// its y axis flipped (which mirrors the turn) as under an upright one.
TEST(EmfPlayer, FontAnglesTurnByTheirRemainder) {
  auto log = [](int32_t windowY, int32_t angle) {
    return play(Emf()
                    .rec(EMR_SETWINDOWEXTEX, {960, windowY})
                    .rec(EMR_EXTCREATEFONTINDIRECTW, font(1, -12, u"Arial", 0, angle))
                    .rec(EMR_SELECTOBJECT, {1})
                    .raw(EMR_EXTTEXTOUTW, text(10, 20, units(u"Hi"), 2))
                    .eof()
                    .bytes);
  };
  for (const int32_t windowY : {-960, 960})
    for (const int32_t angle : {INT32_MIN, INT32_MIN + 1799, INT32_MAX, -3601, 4500}) {
      SCOPED_TRACE(testing::Message() << windowY << " " << angle);
      const std::string l = log(windowY, angle);
      expectSound(l);
      EXPECT_NE(at(l, "transform ["), std::string::npos) << l;
      EXPECT_EQ(l, log(windowY, angle % 3600));
    }
}

// The house's metafile context records a drawing; the player replays it.
TEST(EmfPlayer, PlaysWhatTheMetafileContextRecorded) {
  const RECT frame{0, 0, 2540, 2540};
  HDC dc = gdi::createMetafileContext(nullptr, &frame, nullptr, SIZE{960, 960}, SIZE{254, 254});
  ASSERT_NE(dc, nullptr);
  HPEN pen = CreatePen(PS_DASH, 2, RGB(200, 0, 0));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(pen));
  HBRUSH brush = CreateSolidBrush(RGB(0, 100, 0));
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(brush));
  Rectangle(dc, 10, 10, 50, 40);
  Ellipse(dc, 20, 20, 80, 60);
  MoveToEx(dc, 0, 90, nullptr);
  LineTo(dc, 90, 90);
  BeginPath(dc);
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 30, 5);
  LineTo(dc, 30, 30);
  CloseFigure(dc);
  EndPath(dc);
  StrokeAndFillPath(dc);
  HENHMETAFILE emf = CloseEnhMetaFile(dc);
  ASSERT_NE(emf, nullptr);
  std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
  DeleteEnhMetaFile(emf);
  DeleteObject(reinterpret_cast<HGDIOBJ>(pen));
  DeleteObject(reinterpret_cast<HGDIOBJ>(brush));
  const std::string log = play(bytes);
  expectSound(log);
  expectGolden("recorded_by_gdi", log);
  EXPECT_NE(at(log, "setStrokeLine #c80000"), std::string::npos) << log;
  EXPECT_NE(at(log, "setFillColor #006400"), std::string::npos) << log;
  EXPECT_EQ(count(log, "fillAndStrokePath"), 3) << log;
}

std::vector<uint8_t> gzip(const std::vector<uint8_t>& in) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(in.size() + 1024);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(EmfPlayer, GzipAndCutFiles) {
  Emf e;
  e.rec(EMR_MOVETOEX, {0, 0}).rec(EMR_LINETO, {10, 10}).rec(EMR_LINETO, {20, 0}).eof();
  const std::string plain = play(e.bytes);
  EXPECT_EQ(play(gzip(e.bytes)), plain);
  // Cut inside the second LINETO: the first line plays.
  std::vector<uint8_t> cut(e.bytes.begin(), e.bytes.end() - 20 - 8);
  size_t records = 0;
  const std::string l = play(cut, &records);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(count(l, "lineTo"), 1) << l;
  // Records after EOF are not read.
  Emf more = e;
  more.rec(EMR_LINETO, {30, 30});
  EXPECT_EQ(play(more.bytes), plain);
}

TEST(EmfPlayer, HostileFilesEndQuietly) {
  std::vector<std::vector<uint8_t>> files;
  // A record claiming nearly 4 GiB.
  {
    Emf e;
    e.bytes.insert(e.bytes.end(), {2, 0, 0, 0, 0xF8, 0xFF, 0xFF, 0xFF, 1, 2, 3});
    files.push_back(e.bytes);
  }
  // Counts beyond the record, zero denominators, singular and huge matrices, NaN floats.
  {
    Emf e;
    e.rec(EMR_POLYLINE, {0, 0, 1, 1, 0x7FFFFFFF, 1, 2})
        .rec(EMR_POLYPOLYGON, {0, 0, 1, 1, 0x40000000, 5, 3})
        .rec(EMR_POLYDRAW, {0, 0, 1, 1, -1, 0})
        .rec(EMR_SCALEVIEWPORTEXTEX, {1, 0, 1, 0})
        .rec(EMR_SETMAPMODE, {8})
        .rec(EMR_SCALEVIEWPORTEXTEX, {1, 0, 1, 0})
        .rec(EMR_SETWINDOWEXTEX, {0, 0})
        .rec(EMR_LINETO, {5, 5})
        .recf(EMR_SETWORLDTRANSFORM, {1e30f, 0, 0, 1e30f, 3e38f, 3e38f})
        .rec(EMR_LINETO, {2147483647, -2147483647})
        .recf(EMR_MODIFYWORLDTRANSFORM, {NAN, 0, 0, 1, 0, 0}, {3})
        .recf(EMR_MODIFYWORLDTRANSFORM, {1e30f, 0, 0, 1e30f, 0, 0}, {3})
        .rec(EMR_LINETO, {7, 7})
        .recf(EMR_ANGLEARC, {0, 0, 0, NAN, INFINITY})
        .rec(EMR_ARC, {5, 5, 5, 5, 9, 9, 1, 1})
        .rec(EMR_FILLRGN, {0, 0, 1, 1, 100, 0, 32, 1, -1})
        .rec(EMR_EXTSELECTCLIPRGN, {-1, 5})
        .eof();
    files.push_back(e.bytes);
  }
  // SAVEDC 10^5 deep.
  {
    Emf e;
    for (int i = 0; i < 100000; ++i) e.rec(EMR_SAVEDC, {});
    e.rec(EMR_LINETO, {1, 1});
    files.push_back(e.bytes);
  }
  for (const auto& f : files) {
    const std::string l = play(f);
    expectSound(l);
    // Every cut of the file ends as soundly.
    if (f.size() < 4096)
      for (size_t n = 0; n < f.size(); n += 3) expectSound(play(std::vector<uint8_t>(f.begin(), f.begin() + n)));
  }
}

}  // namespace emf_player_test
