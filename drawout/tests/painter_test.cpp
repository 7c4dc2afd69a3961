// The area painter on the recording device: golden call logs of fixture pages,
// with the lines that show each rule checked on their own, and hostile trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "drawout/render_page.h"
#include "drawout_test/fixture_loader.h"
#include "drawout_test/logs.h"
#include "drawout_test/recording_device.h"
#include "fptest/cpu_time.h"
#include "glyphsvc/font_info.h"

namespace painter_test {

using namespace QelRender;
using QelEngine::LPoint;
using QelEngine::LRect;
using QelEngine::LSize;
using drawout_test::RecordingDevice;

const std::string kData = std::string(FORMPEN_SOURCE_DIR) + "/drawout/tests/data/";

// The log of every page of a fixture; `answers` sets the device's answers first.
std::string paint(const std::string& name, void (*answers)(RecordingDevice&) = nullptr,
                  QXCommonNS::QXPtr<Formatter>* keep = nullptr) {
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(kData + "pages/" + name + ".xml");
  RecordingDevice d(f);
  if (answers) answers(d);
  for (int n = 1; Area* page = f->getPage(n); ++n) renderPage(&d, page);
  if (keep) *keep = f;
  return d.text();
}

using drawout_test::count;

// Compares with the golden log line by line; DRAWOUT_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const std::string& log) {
  const std::string path = kData + "golden/" + name + ".log";
  if (drawout_test::updatingGolden()) {
    std::ofstream(path, std::ios::binary) << log;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden log " << path;
  std::istringstream got(log);
  std::string want, have;
  int line = 0;
  while (true) {
    const bool a = static_cast<bool>(std::getline(in, want));
    const bool b = static_cast<bool>(std::getline(got, have));
    ++line;
    if (!a && !b) break;
    ASSERT_EQ(a, b) << name << ": the logs differ in length at line " << line;
    ASSERT_EQ(have, want) << name << " line " << line;
  }
}

bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST(Painter, GoldenLogsOfTheFixturePages) {
  const char* pages[] = {"hidden_link", "table_passes", "rotated_refused", "repeat_x",  "shadow",     "dashed_round",
                         "groove_thin", "underline",    "crop_marks",      "no_marks", "missing_image", "watermark",
                         "rounded_background", "page_bleed", "diagonal", "wave_border", "rotation_angle",
                         "vertical_text", "marks_image", "underline_runs"};
  for (const char* p : pages) {
    SCOPED_TRACE(p);
    expectGolden(p, paint(p));
  }
}

TEST(Painter, HiddenAreasAreVisitedInModeZero) {
  const std::string log = paint("hidden_link");
  EXPECT_TRUE(has(log, "setAreaInfoEx inline#link 0"));
  EXPECT_TRUE(has(log, "setAreaEndInfoEx inline#link 0"));
  EXPECT_FALSE(has(log, "drawFillRect"));
  EXPECT_FALSE(has(log, "drawBorder"));
}

TEST(Painter, TableCellsBackgroundsBeforeBordersAndNestedPasses) {
  const std::string log = paint("table_passes");
  const size_t lastFill = log.rfind("drawFillRect (100 0 200 30)");
  const size_t firstCellBorder = log.find("drawBorder [(0 0) (100 0)");
  ASSERT_NE(lastFill, std::string::npos);
  ASSERT_NE(firstCellBorder, std::string::npos);
  EXPECT_LT(lastFill, firstCellBorder);
  // The inner table paints its own cell (blue) in its second pass, inside the outer cell's.
  EXPECT_TRUE(has(log, "setAreaInfoEx table-cell#ic 1"));
  EXPECT_TRUE(has(log, "drawFillRect (0 0 50 30) #0000ff"));
}

TEST(Painter, RefusedRotationDrawsBordersOnly) {
  const std::string log = paint("rotated_refused");
  const std::string refused = paint("rotated_refused", [](RecordingDevice& d) { d.answerRotateWorld = false; });
  EXPECT_TRUE(has(log, "drawFillRect (0 0 50 20) #0000ff"));
  EXPECT_FALSE(has(refused, "drawFillRect (0 0 50 20)"));
  EXPECT_TRUE(has(refused, "drawBorder"));
}

TEST(Painter, RepeatXStartsWhereTheRuleSays) {
  const std::string plain = paint("repeat_x");
  EXPECT_EQ(count(plain, "(90 0) 30 30 clip=(100 0 200 50) true false"), 1);
  EXPECT_EQ(count(plain, "(100 0) 30 30 clip=(100 0 200 50) true false"), 2);
  const std::string adjusted = paint("repeat_x", [](RecordingDevice& d) { d.answerAdjustPosition = true; });
  EXPECT_EQ(count(adjusted, "(90 0) 30 30 clip=(100 0 200 50) true false"), 1);
  EXPECT_EQ(count(adjusted, "(130 0) 30 30 clip=(100 0 200 50) true false"), 1);
  EXPECT_EQ(count(adjusted, "(190 0) 30 30 clip=(100 0 200 50) true false"), 1);
}

TEST(Painter, ShadowExtentsAndOrder) {
  const std::string log = paint("shadow");
  EXPECT_TRUE(has(log, "excludeClipBorder (20 20 120 70) (20 20 120 70) (-2 0) (7 7)"));
  const size_t gray = log.find("drawShadow (20 20 120 70) (4 4) 2 1 #808080");
  const size_t red = log.find("drawShadow (20 20 120 70) (-2 0) 0 0 #ff0000");
  ASSERT_NE(gray, std::string::npos);
  ASSERT_NE(red, std::string::npos);
  EXPECT_LT(red, gray);  // the last shadow first, the first on top
  // One shadow (4, 4), blur 2, spread 1: 4 - 2 - 1 = 1 is not below the starting 0; 4 + 2 + 1 = 7.
  EXPECT_TRUE(has(log, "excludeClipBorder (20 20 120 70) (20 20 120 70) (0 0) (7 7)"));
  EXPECT_TRUE(has(log, "drawShadow (20 20 120 70) (4 4) 2 1 #000000"));
}

TEST(Painter, DashesRunOnAroundTheBox) {
  const std::string log = paint("dashed_round");
  // 2 pt dashes on a 50 x 30 box: each side adds its length from the outer start to the inner
  // end (48, then 28), and the dash offset of each stroke adds 2w = 4.
  EXPECT_TRUE(has(log, "setStrokeLine #0000ff 2 [8 4] 52"));
  EXPECT_TRUE(has(log, "setStrokeLine #0000ff 2 [8 4] 80"));
  EXPECT_TRUE(has(log, "setStrokeLine #0000ff 2 [8 4] 128"));
  // The red left side starts afresh.
  EXPECT_TRUE(has(log, "setStrokeLine #ff0000 2 [8 4] 4"));
}

TEST(Painter, CompositeStyles) {
  const std::string log = paint("groove_thin");
  // Groove on the top: outer half dark, inner half light; the bottom the other way round.
  const std::string dark = RecordingDevice::color(QXColor(128, 128, 128).getDark());
  const std::string light = RecordingDevice::color(QXColor(128, 128, 128).getLight());
  const size_t topDark = log.find("drawBorder [(10 10) (60 10) (60 12) (10 12)] solid " + dark);
  EXPECT_NE(topDark, std::string::npos);
  EXPECT_TRUE(has(log, "drawBorder [(60 40) (10 40) (10 38) (60 38)] solid " + light));
  EXPECT_TRUE(has(log, "drawBorder [(10 12) (60 12) (60 14) (10 14)] solid " + light));
  // 3 pt double: two 1 pt bands.
  EXPECT_TRUE(has(log, "drawBorder [(130 10) (190 10) (190 11) (130 11)] solid #000000"));
  EXPECT_TRUE(has(log, "drawBorder [(130 12) (190 12) (190 13) (130 13)] solid #000000"));
  // A 0.2 mm side: its clip is pushed out by 1 mm / 0.2 mm = 5 widths.
  EXPECT_TRUE(has(log, "moveTo 70 7.165"));
}

TEST(Painter, UnderlineAndLineThrough) {
  const std::string log = paint("underline");
  // 12 pt, auto position: a 0.6 pt band centred 1.5 pt below the baseline (10.56).
  EXPECT_TRUE(has(log, "drawBorder [(0 11.76) (60 11.76) (60 12.36) (0 12.36)] solid #000000 top"));
  // 10 pt double line-through: 1 pt thick, two thirds.
  EXPECT_TRUE(has(log, "drawBorder [(60 7.127) (120 7.127) (120 7.46) (60 7.46)] solid"));
  EXPECT_FALSE(has(log, "drawTextArea text#nl"));
}

TEST(Painter, UnderlinesOfNeighbouringRunsJoin) {
  const std::string log = paint("underline_runs");
  // Mode 0: the first run's line runs on over its space after (3) and the next run's space before
  // (2), found past the inline wrapper; the second stops at its end, the third run's colour differs.
  EXPECT_TRUE(has(log, "drawBorder [(0 11.76) (45 11.76) (45 12.36) (0 12.36)] solid #000000 top"));
  EXPECT_TRUE(has(log, "drawBorder [(45 11.76) (85 11.76) (85 12.36) (45 12.36)] solid #000000 top"));
  EXPECT_TRUE(has(log, "drawBorder [(85 11.76) (125 11.76) (125 12.36) (85 12.36)] solid #ff0000 top"));
}

TEST(Painter, CropAndCrossMarks) {
  const std::string log = paint("crop_marks");
  const float mm = 72.0f / 25.4f;
  auto L = RecordingDevice::len;
  // Top edge: trim lines from -3 mm to -8 mm, bleed lines from 0 to -8 mm (in paper coordinates +10 mm).
  EXPECT_TRUE(has(log, "offsetWorldOrg " + L(10 * mm) + " " + L(10 * mm)));
  EXPECT_TRUE(has(log, "drawRegistrationLine (0 " + L(-3 * mm) + ") (0 " + L(-8 * mm) + ")"));
  EXPECT_TRUE(has(log, "drawRegistrationLine (" + L(-3 * mm) + " 0) (" + L(-3 * mm) + " " + L(-8 * mm) + ")"));
  // crop twice in the list: drawn once.
  std::istringstream in(log);
  int lines = 0;
  for (std::string l; std::getline(in, l);) lines += l.rfind("drawRegistrationLine", 0) == 0;
  EXPECT_EQ(lines, 16 + 8);
  EXPECT_TRUE(has(log, "setClipRect"));
  const std::string none = paint("no_marks");
  EXPECT_FALSE(has(none, "drawRegistrationLine"));
  EXPECT_FALSE(has(none, "setClipRect"));
}

TEST(Painter, GraphicsLeadersAndMissingImages) {
  QXCommonNS::QXPtr<Formatter> f;
  const std::string log = paint("missing_image", nullptr, &f);
  // The placeholder is drawn, one error is reported, weight 0 reads 400.
  EXPECT_TRUE(has(log, "drawGraphic graphic(2) (10 10) 50 50 clip=null false false \"\" 12 400"));
  EXPECT_EQ(f->getErrors().size(), 1u);
  // A viewport hiding its overflow with width 0: nothing of its graphic.
  EXPECT_FALSE(has(log, "startGraphic graphic#clipped"));
  EXPECT_TRUE(has(log, "drawBorder [(10 80) (110 80) (110 81) (10 81)] dotted"));
  EXPECT_TRUE(has(log, "drawBorder [(151 10) (151 90) (150 90) (150 10)] solid #000000 right"));
}

TEST(Painter, WatermarkTwoLinesAtHalfSize) {
  const std::string log = paint("watermark");
  // Under the content (opaque), over the background, and over the page (translucent).
  EXPECT_TRUE(has(log, "drawEvaluation page-viewport#p false"));
  EXPECT_TRUE(has(log, "drawEvaluation page-viewport#p true"));
  EXPECT_TRUE(has(log, "setOpacity 0.2 0.2"));
  std::istringstream in(log);
  std::vector<std::string> shows;
  for (std::string l; std::getline(in, l);)
    if (l.find("showText") != std::string::npos) shows.push_back(l);
  ASSERT_GE(shows.size(), 2u);
  // Two lines, each at half the band height.
  std::istringstream a(shows[0].substr(shows[0].find("showText"))), b(shows[1].substr(shows[1].find("showText")));
  std::string op, font;
  float s1, s2;
  a >> op >> font >> s1;
  b >> op >> font >> s2;
  EXPECT_FLOAT_EQ(s1, s2);
  EXPECT_NE(shows[0].find("\"DRAFT\""), std::string::npos);
  EXPECT_NE(shows[1].find("\"COPY\""), std::string::npos);
}

TEST(Painter, ClipsRoundedBackgroundsBleedsAndDiagonals) {
  const std::string rounded = paint("rounded_background");
  // The fill is clipped to the rounded outline: arcs before the clip, then the fill.
  const size_t clip = rounded.find("clipPath");
  ASSERT_NE(clip, std::string::npos);
  EXPECT_NE(rounded.substr(0, clip).find("bezierTo"), std::string::npos);
  EXPECT_LT(clip, rounded.find("drawFillRect (20 20 120 70) #ffff00"));
  const float mm = 72.0f / 25.4f;
  auto L = RecordingDevice::len;
  EXPECT_TRUE(has(paint("page_bleed"), "drawFillRect (" + L(-3 * mm) + " " + L(-3 * mm) + " " + L(200 + 3 * mm) +
                                           " " + L(100 + 3 * mm) + ") #ccddee"));
  const std::string diagonal = paint("diagonal");
  // Clipped to the rounded padding outline, then turned onto each diagonal.
  EXPECT_TRUE(has(diagonal, "clipBorderPath (20 20 120 70) (21 21 119 69) 1"));
  EXPECT_TRUE(has(diagonal, "transform [0.898063 0.439867 -0.439867 0.898063 21 21]"));
  EXPECT_TRUE(has(diagonal, "transform [0.898063 -0.439867 0.439867 0.898063 119 21]"));
  EXPECT_TRUE(has(diagonal, "endClipBorderPath"));
}

TEST(Painter, RotationsAndHiddenOverflow) {
  const std::string log = paint("rotation_angle");
  // Turned about the centre of the content: the translation by half the size, then the turn.
  EXPECT_TRUE(has(log, "transform [0.877583 0.479426 -0.479426 0.877583"));
  EXPECT_TRUE(has(log, "restoreDevice true"));
  // A viewport of width 0 hiding its overflow clips to nothing.
  EXPECT_TRUE(has(log, "setClipRect (130 20 130 60) true"));
}

TEST(Painter, VerticalUnderlineAndTurnedGlyphs) {
  const std::string log = paint("vertical_text");
  // Japanese, depend-on-language: on the right of the alignment point (x 110): the line's left
  // (100) plus its depth (6) less 110 is the correction -4, and 6 + 0.3 - 4 puts the band at 112.
  EXPECT_TRUE(has(log, "drawBorder [(112.6 0) (112.6 60) (112 60) (112 0)] solid #000000 right"));
  // Glyphs turned by 180 in horizontal text are drawn one by one by the painter.
  EXPECT_EQ(count(log, "showText font 12 0 0 \"A\" 0 1"), 1);
  EXPECT_TRUE(has(log, "transform [-1 0 0 -1"));
  EXPECT_FALSE(has(log, "drawTextArea text#turned"));
}

// A script shaped as a whole run keeps its run even when its glyphs are turned; on a vertical face,
// characters that never stand upright (Latin) are turned one by one by the painter, upright ones
// (kana) are the device's.
TEST(Painter, TurnedGlyphsByScriptAndVerticalForm) {
  const std::string log = paint("turned_glyphs");
  EXPECT_TRUE(has(log, "drawTextArea text#arabic"));
  EXPECT_FALSE(has(log, "drawTextArea text#latin"));
  EXPECT_EQ(count(log, "showText font 12 0 0 \"A\" 2 1"), 1);  // turned a quarter, then placed
  EXPECT_EQ(count(log, "showText font 12 0 0 \"b\" 2 1"), 1);
  EXPECT_TRUE(has(log, "transform [0 -1 1 0 107 10.56]"));
  EXPECT_TRUE(has(log, "drawTextArea text#kana"));
}

TEST(Painter, MarksImageThatCannotLoad) {
  QXCommonNS::QXPtr<Formatter> f;
  const std::string log = paint("marks_image", nullptr, &f);
  EXPECT_EQ(f->getErrors().size(), 1u);
  EXPECT_TRUE(has(log, "setFillMode 1"));
  EXPECT_TRUE(has(log, "drawGraphic graphic(2)"));
  EXPECT_TRUE(has(log, "drawRegistrationLine"));
}

// A marks image given inline as a data URI (PNG or JPEG in Base64) is the same image as the
// file it was made from; it is loaded once and kept under its URI.
TEST(Painter, MarksImageFromADataUri) {
  const std::string folder = std::string(FORMPEN_SOURCE_DIR) + "/kits/layengine/tests/data/vector/";
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  auto base64 = [](const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
      const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                         (i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0) |
                         (i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0);
      out += kDigits[n >> 18 & 63];
      out += kDigits[n >> 12 & 63];
      out += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
      out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
  };
  for (const char* file : {"mark.png", "mark.jpg"}) {
    SCOPED_TRACE(file);
    std::ifstream in(folder + file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string type = std::string(file).find("png") != std::string::npos ? "image/png" : "image/jpeg";
    const std::string uri = "data:" + type + ";base64," + base64(bytes);
    auto page = [](const std::string& marks) {
      return "<document><page-viewport id=\"p\" rect=\"0 0 200 100\" bleed=\"3mm\" paper-offset=\"10mm\" "
             "printer-marks=\"'" + marks + "'\"/></document>";
    };
    struct Drawn {
      QXCommonNS::QXPtr<Formatter> f;
      std::string log;
      QelGraphic::QLGraphicImage* image = nullptr;
    };
    auto draw = [&](const std::string& marks, const UnicodeString& key) {
      Drawn d;
      d.f = drawout_test::loadFixtureText(page(marks), folder);
      RecordingDevice device(d.f);
      renderPage(&device, d.f->getPage(1));
      d.log = device.text();
      d.image = d.f->getSettings()->getGraphicLoader()->getPrinterMarksImage(key);
      return d;
    };
    const Drawn inline_ = draw(uri, UnicodeString::fromUTF8(uri));
    const Drawn fromFile = draw(std::string("file://") + folder + file, UnicodeString::fromUTF8("file://" + folder + file));
    EXPECT_TRUE(inline_.f->getErrors().empty());
    ASSERT_TRUE(inline_.image && fromFile.image);
    EXPECT_EQ(inline_.image->getBytes(), fromFile.image->getBytes());
    EXPECT_EQ(inline_.image->getPixelWidth(), 40);
    EXPECT_EQ(inline_.image->getPixelHeight(), 20);
    EXPECT_NE(inline_.image, inline_.f->getSettings()->getGraphicLoader()->getBrokenImage());
    EXPECT_EQ(count(inline_.log, "drawGraphic"), 1);
  }
}

TEST(Painter, StopAtThePage) {
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(kData + "pages/table_passes.xml");
  RecordingDevice d(f);
  d.drawWatermark = false;
  struct Stop : RenderDevice::RendererCallbackHandler {
    bool continueRendering() override { return false; }
  } stop;
  d.setRendererCallbackHandler(&stop);
  renderPage(&d, f->getPage(1));
  const std::vector<std::string> want = {"startPage page-viewport#p", "isEnablePrinterMark", "saveDevice false",
                                         "offsetWorldOrg 0 0", "drawEvaluation page-viewport#p true",
                                         "restoreDevice false", "endPage page-viewport#p"};
  EXPECT_EQ(d.lines(), want);
}

TEST(Painter, SyntheticBoldAndSlant) {
  QXCommonNS::QXPtr<Formatter> f = drawout_test::loadFixtureFile(kData + "pages/watermark.xml");
  RecordingDevice d(f);
  QXCommonNS::QXPtr<QLFont> bold = f->getFontManager()->selectFont(u"IPAMincho", 0, QXCommonNS::QXScript(),
                                                                   QXCommonNS::QXLang(), 700, QXName("oblique"));
  ASSERT_TRUE(bold);
  int faceWeight = 0;
  bold->getFontInfo()->getFontStyle(&faceWeight, nullptr, nullptr);
  if (faceWeight < 700) { EXPECT_NEAR(d.getBoldWidth(bold), 0.06f, 1e-6); }
  const QXTransMatrix m = d.getItalicMatrix(bold);
  EXPECT_NEAR(m.c, -std::tan(12 * M_PI / 180), 1e-6);
}

// Trees that are not sane: NaN and huge lengths, negative sizes, deep nesting.
TEST(Painter, HostileTreesEndQuietly) {
  const double start = fptest::CpuSeconds();
  QXCommonNS::QXPtr<Formatter> f = new Formatter();
  auto root = std::make_unique<Area>(QXName("root"));
  Area* page = root->appendChild(std::make_unique<Area>(QXName("page-viewport")));
  f->getAreaTree()->setAreaRoot(std::move(root));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  page->setRects(LRect(0, 0, 100, 100), LRect(0, 0, 100, 100), LRect(0, 0, 100, 100));
  Area* odd = page->appendChild(std::make_unique<Area>(QXName("block")));
  odd->setRects(LRect(nan, 1e30f, -5, nan), LRect(1e30f, 0, -1e30f, 5), LRect(-10, -10, 1e30f, 1e30f));
  odd->makeBorder()->side(0) = QelEngine::QLBorderSideValue{true, QXLength(1e30f), QXName("wave"), QXColor(0, 0, 0)};
  odd->makeBorder()->side(1) = QelEngine::QLBorderSideValue{true, QXLength(nan), QXName("dashed"), QXColor(0, 0, 0)};
  odd->makeBorder()->setBorderRadius(0, LSize(1e30f, nan));
  odd->makeBorder()->addBoxShadow({false, QXLength(nan), QXLength(1e30f), QXLength(-3), QXLength(2), QXColor(0, 0, 0)});
  QelEngine::QLBackground* bg = odd->makeBackground();
  bg->image = f->getSettings()->getGraphicLoader()->getBrokenImage();
  bg->clipRect = LRect(-1e30f, -1e30f, 1e30f, 1e30f);
  bg->imageWidth = QXLength(1e-30f);
  bg->imageHeight = QXLength(nan);
  bg->repeat = QXName("repeat");
  // 100000 levels of nesting.
  Area* deep = page;
  for (int i = 0; i < 100000; ++i) {
    deep = deep->appendChild(std::make_unique<Area>(QXName(i % 2 ? "block" : "block-container")));
    deep->setRects(LRect(1, 1, 2, 2), LRect(1, 1, 2, 2), LRect(1, 1, 2, 2));
  }
  RecordingDevice d(f);
  renderPage(&d, page);
  EXPECT_EQ(d.lines().back(), "endPage page-viewport");
  ASSERT_EQ(f->getErrors().size(), 1u);
  EXPECT_LT(fptest::CpuSeconds() - start, 30.0);
}

}  // namespace painter_test
