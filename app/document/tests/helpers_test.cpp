// Geometry, number and text helpers, and packed bitmaps written as BMP files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "doc_test_util.h"
#include "document/pw_helpers.h"
#include "pageobjects/pw_image_holder.h"
#include "textformat/text_formatter.h"
#include "foundation/resource_strings.h"

namespace helpers_test {

using doctest::FakeApp;

TEST(Geometry, LineAngles) {
  struct Case {
    int bx, by;
    float angle;
  };
  // The y axis points down, so an end above the start has a negative y and gives 90. A line
  // straight to the right gives 360 and not 0.
  const Case kCases[] = {{10, 0, 360}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {10, -10, 45}};
  for (const Case& c : kCases) EXPECT_NEAR(GetLineAngle(0, 0, c.bx, c.by), c.angle, 1e-3) << c.bx << "," << c.by;
}

TEST(Geometry, Tan15Table) {
  struct Case {
    int angle;
    float value;
  };
  // Only multiples of 15 have a value; 7 gives 0. The tangent has no value at 90 and 270, and the
  // result there is 0 too, so callers have to treat upright lines apart. 75 and 255 differ in the
  // last digit, so the results are fixed entries and not calculated from each other.
  const Case kCases[] = {{0, 0},          {15, 0.267949f}, {45, 1},        {75, 3.73205f},   {90, 0},
                         {105, -3.732051f}, {180, 0},      {255, 3.732052f}, {270, 0},       {330, -0.577351f},
                         {345, -0.267949f}, {7, 0},        {360, 0}};
  for (const Case& c : kCases) EXPECT_FLOAT_EQ(GetTan15(c.angle), c.value) << c.angle;
}

TEST(Geometry, SnapTo15Degrees) {
  struct Case {
    POINT end, expected;
  };
  // 3 degrees above the horizontal snaps to the horizontal; steep lines keep y.
  const Case kCases[] = {
      {{1000, -52}, {1000, 0}},     {{1000, -600}, {1000, -577}}, {{52, -1000}, {0, -1000}},
      {{-1000, 30}, {-1000, 0}},    {{600, 1000}, {577, 1000}},
  };
  // The longer direction is kept and the other one calculated. (1000, -600) lies at about 31
  // degrees and snaps to 30: x stays 1000 and y becomes -1000 * 0.57735, that is -577. (600, 1000)
  // is steep and snaps to 60, so y stays and x becomes 577.
  for (const Case& c : kCases) {
    POINT r = SnapTo15Degrees(POINT{0, 0}, c.end);
    EXPECT_EQ(r.x, c.expected.x) << c.end.x << "," << c.end.y;
    EXPECT_EQ(r.y, c.expected.y) << c.end.x << "," << c.end.y;
  }
}

TEST(Geometry, SegmentsAndNearestPoints) {
  // A zero-length segment measures to its point.
  EXPECT_DOUBLE_EQ(DistanceToSegment({3, 4}, {3, 4}, {0, 0}), 5.0);
  EXPECT_DOUBLE_EQ(DistanceToSegment({0, 0}, {10, 0}, {5, 3}), 3.0);
  // The foot of the perpendicular lies past the end, so the distance is taken to (10, 0): 3 across
  // and 4 down give 5.
  EXPECT_DOUBLE_EQ(DistanceToSegment({0, 0}, {10, 0}, {13, 4}), 5.0);
  // Beyond B the query point itself comes back.
  CPWVector2D beyond = NearestPointOnSegment({0, 0}, {10, 0}, {15, 2});
  EXPECT_DOUBLE_EQ(beyond.x, 15);
  EXPECT_DOUBLE_EQ(beyond.y, 2);
  CPWVector2D before = NearestPointOnSegment({0, 0}, {10, 0}, {-5, 2});
  // Before A the point is held at A, so the two ends do not behave alike.
  EXPECT_DOUBLE_EQ(before.x, 0);
  CPWVector2D mid = NearestPointOnSegment({0, 0}, {10, 0}, {4, 2});
  EXPECT_DOUBLE_EQ(mid.x, 4);
  EXPECT_DOUBLE_EQ(mid.y, 0);

  // An L of two segments. With the closing flag set, a third one runs from the last point back to
  // the first.
  const std::vector<POINT> chain = {{0, 0}, {100, 0}, {100, 100}};
  POINT out{0, 0};
  // Segments are numbered from 1 here and 0 means no hit, while FindNearestSegmentIndex counts
  // from 0 and does return the segment whose end is nearest.
  EXPECT_EQ(FindNearestSegment(POINT{50, 10}, chain, 2, false, out), 1);
  EXPECT_EQ(out.x, 50);
  EXPECT_EQ(out.y, 0);
  // Nearest is the far end of segment 2, so the point lies beyond it: 0.
  EXPECT_EQ(FindNearestSegment(POINT{100, 130}, chain, 2, false, out), 0);
  EXPECT_EQ(FindNearestSegmentIndex(chain, POINT{100, 130}, 2, false, out), 1);
  // The closing diagonal is about 14 away and the other two segments 60, so segment 3 wins.
  EXPECT_EQ(FindNearestSegment(POINT{40, 60}, chain, 3, true, out), 3);
  // Three segments without the closing one would need a fourth point.
  EXPECT_THROW(FindNearestSegment(POINT{0, 0}, chain, 3, false, out), std::out_of_range);

  POINT a{-1, -1}, b{-1, -1};
  // The last segment wraps round: it starts at (100, 100) and ends at the first point.
  GetSegmentEnds(chain, a, 3, b);
  EXPECT_EQ(a.x, 100);
  EXPECT_EQ(b.x, 0);
  // Number 4 does not wrap round to segment 1, whose start has x = 0.
  GetSegmentEnds(chain, a, 4, b);
  EXPECT_EQ(a.x, 100);
}

TEST(Geometry, Intersections) {
  POINT out{7, 7};
  // A RECT serves as a segment here, from left, top to right, bottom. The result is 0 for parallel
  // lines, 1 for a crossing inside both segments and 2 for one that lies only on their extensions.
  EXPECT_EQ(IntersectSegments(RECT{0, 0, 10, 0}, RECT{0, 5, 10, 5}, out), 0);
  EXPECT_EQ(out.x, 7);  // parallel: untouched
  EXPECT_EQ(IntersectSegments(RECT{0, 0, 10, 10}, RECT{0, 10, 10, 0}, out), 1);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, 5);
  // The first segment ends at (1, 1), so the crossing at (5, 5) is on its extension.
  EXPECT_EQ(IntersectSegments(RECT{0, 0, 1, 1}, RECT{0, 10, 10, 0}, out), 2);
  EXPECT_EQ(out.x, 5);
  POINT x{0, 0};
  // The points are paired crosswise: first with third and second with fourth. These are the
  // diagonals of a square, which meet at (5, 5). Paired in the order written, they would be two
  // parallel uprights.
  EXPECT_TRUE(IntersectLines(POINT{0, 0}, POINT{0, 10}, POINT{10, 10}, POINT{10, 0}, x));
  EXPECT_EQ(x.x, 5);
  EXPECT_EQ(x.y, 5);
  EXPECT_FALSE(IntersectLines(POINT{0, 0}, POINT{0, 5}, POINT{10, 0}, POINT{10, 5}, x));
  POINT p1{0, 0}, p2{100, 0};
  // A positive distance moves both ends outward and a negative one inward. The second call starts
  // from the moved points, so -10 and 110 become 10 and 90.
  OffsetLineEnds(10, p1, p2);
  EXPECT_EQ(p1.x, -10);
  EXPECT_EQ(p2.x, 110);
  OffsetLineEnds(-20, p1, p2);
  EXPECT_EQ(p1.x, 10);
  EXPECT_EQ(p2.x, 90);
}

TEST(Geometry, EllipsePointsAndAnchoredSpans) {
  POINT out{0, 0};
  // The result tells the side, 1 for the top and 2 for the right, and the point is set to where
  // the ellipse touches that side of the frame.
  EXPECT_EQ(GetEllipsePoint(RECT{0, 0, 2000, 1000}, POINT{1000, -50}, out), 1);
  EXPECT_EQ(out.x, 1000);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(GetEllipsePoint(RECT{0, 0, 2000, 1000}, POINT{2100, 500}, out), 2);
  EXPECT_EQ(out.x, 2000);
  RECT r{0, 0, 0, 0};
  // Anchor 5 centres the span: half of 51 is cut to 25, so it begins at 75 and ends at 75 + 51 =
  // 126. Anchor 2 further down lets the span end at the position, and anchor 0 leaves the
  // rectangle alone.
  CalcAnchoredSpanX(5, r, 100, 51);
  EXPECT_EQ(r.left, 75);
  EXPECT_EQ(r.right, 126);
  CalcAnchoredSpanY(5, r, 100, 51);
  EXPECT_EQ(r.top, 75);
  EXPECT_EQ(r.bottom, 126);
  CalcAnchoredSpanY(2, r, 100, 10);
  EXPECT_EQ(r.top, 90);
  RECT untouched{1, 2, 3, 4};
  CalcAnchoredSpanX(0, untouched, 100, 10);
  EXPECT_EQ(untouched.left, 1);
  POINT mapped{0, 0};
  MapPointBetweenSegments(POINT{0, 0}, POINT{10, 0}, POINT{0, 0}, mapped, POINT{5, 0}, POINT{100, 100});
  // 1000 / 15 is 66.7, and the fraction is cut off, not rounded up to 67.
  EXPECT_EQ(mapped.x, 66);  // (10 * Q1 + 5 * Q0) / 15
  EXPECT_EQ(mapped.y, 66);
}

TEST(Helpers, NumbersAndTexts) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Zeros go only behind a decimal point, so 10 and 100 keep theirs; a point left bare at the end
  // goes as well.
  const Case kTrim[] = {{"1.500", "1.5"}, {"2.000", "2"}, {"3.", "3"}, {"10", "10"}, {"0.0", "0"}, {"100", "100"}};
  for (const Case& c : kTrim) {
    std::string t = c.in;
    TrimTrailingZeros(t);
    EXPECT_EQ(t, c.out);
  }
  EXPECT_FLOAT_EQ(GetRoundedValue(2, 1.2345f), 1.23f);
  // A half goes up to 3; rounding to the even number would give 2.
  EXPECT_FLOAT_EQ(GetRoundedValue(0, 2.5f), 3.0f);
  // 1440 twips are one inch, which is 72 points (unit 9) or 25.4 millimetres (unit 7).
  EXPECT_NEAR(ConvertLengthUnit(9, 1440), 72.0, 1e-6);
  EXPECT_NEAR(ConvertLengthUnit(7, 1440), 25.4, 1e-4);
  FakeApp app;
  app.settings->m_unitType = 0;
  EXPECT_TRUE(IsUnitMillimetre());
  app.settings->m_unitType = 1;
  EXPECT_FALSE(IsUnitMillimetre());
  EXPECT_EQ(FormatDateTimeText(0).length(), 16);
}

TEST(Helpers, PageViewConversions) {
  FakeApp app;
  app.view.zoom = 2.0;
  app.view.origin = POINT{10, 20};
  POINT d = LogicalToDevicePoint(POINT{1440, 720});
  // 1440 twips are 96 pixels, doubled by the zoom, with the origin added last.
  EXPECT_EQ(d.x, 10 + 192);
  EXPECT_EQ(d.y, 20 + 96);
  POINT l = DeviceToLogicalPoint(d);
  EXPECT_EQ(l.x, 1440);
  EXPECT_EQ(l.y, 720);
  // The corners are given in reverse, and the rectangle has to come back with left before right.
  RECT r = LogicalToDeviceRect(RECT{1440, 1440, 0, 0}, true);
  EXPECT_LT(r.left, r.right);
  EXPECT_EQ(DeviceToLogicalLength(192), 1440);
  // 48 / 96 is 0.5, so the zoom of 2 does not enter here, although the length conversion above
  // takes it into account.
  EXPECT_FLOAT_EQ(PixelsToInchesX(48), 0.5f);
  app.view.zoom = 1.0;
  app.view.origin = POINT{0, 0};
  app.view.rotation = 90;
  app.view.pageWidth = 14400;
  app.view.pageHeight = 28800;
  // 1500 and 3000 twips are exactly 100 and 200 pixels, so the way there and back loses nothing to
  // rounding and the result can be compared exactly.
  POINT t = DeviceToLogicalPoint(LogicalToDevicePoint(POINT{1500, 3000}));
  EXPECT_EQ(t.x, 1500);
  EXPECT_EQ(t.y, 3000);
}

TEST(Helpers, DefaultFileNameTakesAnyLength) {
  FakeApp app;
  // Longer than the 255 characters common file systems allow for one name. No such folder is made;
  // only the text is handled.
  std::string longFolder = "/tmp/" + std::string(600, 'd');
  app.doc->SetPathName(icu::UnicodeString::fromUTF8(longFolder + "/plan.fpjx"));
  icu::UnicodeString name = GetDefaultFileName(icu::UnicodeString(u".pdf"));
  EXPECT_EQ(name, icu::UnicodeString::fromUTF8(longFolder + "/plan.pdf"));
  // With this text as its path name the document does not supply the file name; it is taken from
  // m_sourcePath. Only the last extension is replaced there, and the name for the ini file comes
  // without its folder.
  app.doc->SetPathName(FormpenLoadString(22501));
  app.doc->m_sourcePath = icu::UnicodeString(u"/data/form.v2.pdf");
  EXPECT_EQ(GetDefaultFileName(icu::UnicodeString(u".fpjx")), icu::UnicodeString(u"/data/form.v2.fpjx"));
  EXPECT_EQ(GetDefaultIniFileName(), icu::UnicodeString(u"form.v2.ini"));
  app.context.activeDoc = nullptr;
  EXPECT_TRUE(GetDefaultFileName(icu::UnicodeString(u".pdf")).isEmpty());
  // The pointer is put back so that the fake application ends in the state it started with.
  app.context.activeDoc = app.doc.get();
}

TEST(Helpers, DefaultFileNamePutsTheTextInPlaceOfTheExtension) {
  FakeApp app;
  // Only a dot in the last part of the path starts an extension, so the one in /data.d does not
  // count, nor does the one in "v1.0 final", where a blank follows. A name that begins with its
  // only dot is all extension, so .plan becomes .pdf. An empty text leaves the path whole.
  const struct {
    const char16_t* path;
    const char16_t* extension;
    const char16_t* expected;
  } cases[] = {
      {u"/data/form.fpjx", u"(1).pdf", u"/data/form(1).pdf"},
      {u"/data/form.fpjx", u".pdf", u"/data/form.pdf"},
      {u"/data/form", u".pdf", u"/data/form.pdf"},
      {u"/data.d/form", u".pdf", u"/data.d/form.pdf"},
      {u"/data/v1.0 final", u".pdf", u"/data/v1.0 final.pdf"},
      {u"/data/form.v2.pdf", u".fpjx", u"/data/form.v2.fpjx"},
      {u"/data/.plan", u".pdf", u"/data/.pdf"},
      {u"/data/form.fpjx", u"", u"/data/form.fpjx"},
  };
  for (const auto& c : cases) {
    app.doc->SetPathName(icu::UnicodeString(c.path));
    EXPECT_EQ(GetDefaultFileName(icu::UnicodeString(c.extension)), icu::UnicodeString(c.expected))
        << "case " << (&c - cases);
  }
}

TEST(Helpers, CopyFileContents) {
  doctest::TempDir dir;
  // The length is given because the text begins with a zero byte, and a plain literal would be
  // empty.
  std::ofstream(dir.file("a"), std::ios::binary) << std::string("\0\1\2 bytes", 9);
  EXPECT_TRUE(CopyFileContents(icu::UnicodeString::fromUTF8(dir.file("a")), icu::UnicodeString::fromUTF8(dir.file("b"))));
  std::ifstream in(dir.file("b"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\0\1\2 bytes", 9));
  EXPECT_FALSE(CopyFileContents(icu::UnicodeString::fromUTF8(dir.file("missing")),
                                icu::UnicodeString::fromUTF8(dir.file("c"))));
}

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes with the low one first. Each goes through uint8_t because a signed char such as
// 0xF8 would fill the upper bits with ones. The top byte is widened before the shift so that it
// does not run into the sign of an int.
uint32_t Le32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

}  // namespace

// DIBs cut out of ImageMagick's BMP files (the file without its 14-byte
// header) must come back as BMP files with the same pixels.
TEST(Bitmaps, DibsFromImageMagickComeBackWithTheSamePixels) {
  const char* convert = "/usr/bin/convert";
  if (!doctest::HaveTool(convert) || !doctest::HaveTool("compare")) GTEST_SKIP() << "ImageMagick missing";
  doctest::TempDir dir;
  // The width of 13 is odd on purpose for the padding: a 24-bit row has 39 bytes and is filled up
  // to 40, so a wrong row length would move the pixels.
  ASSERT_EQ(doctest::RunTool(std::string(convert) + " -size 13x7 plasma:fractal -seed 3 '" + dir.file("src.png") + "'").exitCode, 0);
  struct Case {
    const char* name;
    const char* options;
    uint32_t headerSize;
  };
  const Case kCases[] = {
      {"bmp3-24", "-type TrueColor BMP3:", 40},
      {"bmp3-8", "-type Palette -colors 200 BMP3:", 40},
      {"bmp3-4", "-type Palette -colors 12 BMP3:", 40},
      {"bmp3-1", "-type Bilevel BMP3:", 40},
      {"bmp5-565", "-define bmp:subtype=RGB565 BMP:", 124},
      {"bmp5-32", "-alpha set -channel A -evaluate set 60% +channel -type TrueColorAlpha BMP:", 124},
      {"bmp5-8", "-type Palette -colors 100 BMP:", 124},
      // The same information header cut to its 108-byte form.
      {"bmp4-32", "-alpha set -channel A -evaluate set 60% +channel -type TrueColorAlpha BMP:", 108},
      {"bmp4-565", "-define bmp:subtype=RGB565 BMP:", 108},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bmp = dir.file(std::string(c.name) + ".bmp");
    auto made = doctest::RunTool(std::string(convert) + " '" + dir.file("src.png") + "' " + c.options + "'" + bmp + "'");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::string file = ReadAll(bmp);
    ASSERT_GT(file.size(), 54u);
    if (c.headerSize == 108 && Le32(file, 14) == 124) {
      // A V4 header is a V5 header without its last 16 bytes (no profile here).
      file.erase(14 + 108, 16);
      // The size field held 124 and both values fit into its lowest byte, so the other three stay
      // zero.
      file[14] = 108;
      uint32_t offset = Le32(file, 10) - 16, size = static_cast<uint32_t>(file.size());
      // Bytes 10 to 13 hold the pixel offset and bytes 2 to 5 the file size. Both shrink with the
      // header, and the size is read after the cut.
      for (int i = 0; i < 4; ++i) file[10 + i] = char(offset >> (8 * i)), file[2 + i] = char(size >> (8 * i));
      // The shortened file replaces the first one, so the comparison below runs against the same
      // bytes the DIB is taken from.
      std::ofstream(bmp, std::ios::binary | std::ios::trunc) << file;
    }
    EXPECT_EQ(Le32(file, 14), c.headerSize);
    std::string dib = file.substr(14);
    std::ostringstream out;
    ASSERT_TRUE(WritePackedDibAsBmp(dib.data(), dib.size(), out));
    std::string back = dir.file(std::string(c.name) + "-back.bmp");
    std::ofstream(back, std::ios::binary) << out.str();
    EXPECT_EQ(Le32(out.str(), 10), Le32(file, 10));  // the same pixel offset
    auto cmp = doctest::RunTool("compare -metric AE '" + bmp + "' '" + back + "' null:");
    EXPECT_EQ(cmp.exitCode, 0) << cmp.output;
    // The metric counts differing pixels, so the output has to begin with 0.
    EXPECT_EQ(cmp.output.substr(0, 1), "0") << cmp.output;
  }
}

// A 40-byte header with BI_BITFIELDS keeps its three masks after it: the
// pixels start 12 bytes later, and ImageMagick reads the colours back.
TEST(Bitmaps, BitfieldsAfterAFortyByteHeader) {
  if (!doctest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
  // The header, three masks of four bytes and one row of two 16-bit pixels, which is exactly four
  // bytes and needs no padding.
  std::string dib(40 + 12 + 4, '\0');
  // Header size 40, width 2, height 1, one plane, 16 bits a pixel and compression 3, which is
  // BI_BITFIELDS.
  dib[0] = 40, dib[4] = 2, dib[8] = 1, dib[12] = 1, dib[14] = 16, dib[16] = 3;
  const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  for (int m = 0; m < 3; ++m)
    for (int i = 0; i < 4; ++i) dib[40 + 4 * m + i] = char(masks[m] >> (8 * i));
  dib[52] = 0x00, dib[53] = char(0xF8);  // red
  dib[54] = 0x1F, dib[55] = 0x00;        // blue
  std::ostringstream out;
  ASSERT_TRUE(WritePackedDibAsBmp(dib.data(), dib.size(), out));
  // 14 bytes of file header, 40 of information header and 12 of masks. An offset of 54 would make
  // the masks the first pixels.
  EXPECT_EQ(Le32(out.str(), 10), 66u);
  doctest::TempDir dir;
  std::ofstream(dir.file("m.bmp"), std::ios::binary) << out.str();
  auto txt = doctest::RunTool("/usr/bin/convert '" + dir.file("m.bmp") + "' -depth 8 txt:-");
  ASSERT_EQ(txt.exitCode, 0) << txt.output;
  EXPECT_NE(txt.output.find("0,0: (255,0,0)"), std::string::npos) << txt.output;
  EXPECT_NE(txt.output.find("1,0: (0,0,255)"), std::string::npos) << txt.output;
}

TEST(Bitmaps, TwentyFourBitsStartAt54AndShortBlocksAreRefused) {
  // Two pixels of three bytes make 6, and the row is filled up to 8.
  std::string dib(40 + 4 * 2, '\0');
  dib[0] = 40;
  dib[4] = 2, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  std::ostringstream out;
  ASSERT_TRUE(WritePackedDibAsBmp(dib.data(), dib.size(), out));
  EXPECT_EQ(out.str().substr(0, 2), "BM");
  EXPECT_EQ(Le32(out.str(), 10), 54u);
  EXPECT_EQ(Le32(out.str(), 2), dib.size() + 14);

  std::string palette(40, '\0');
  palette[0] = 40, palette[14] = 8;  // a 1 KiB colour table that is not there
  std::ostringstream none;
  EXPECT_FALSE(WritePackedDibAsBmp(palette.data(), palette.size(), none));
  EXPECT_TRUE(none.str().empty());
  // One byte less than the smallest header is refused before its fields can be relied on.
  EXPECT_FALSE(WritePackedDibAsBmp(dib.data(), 39, none));
  std::string huge = dib;
  // The header now claims 255 bytes in a block of 48, so the size it states has to be checked
  // against the block.
  huge[0] = char(0xFF);
  EXPECT_FALSE(WritePackedDibAsBmp(huge.data(), huge.size(), none));
}

TEST(Bitmaps, ConverDibToFileStopsWithoutAWaitDialog) {
  FakeApp app;
  doctest::TempDir dir;
  std::string dib(40 + 4, '\0');
  dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 24;
  icu::UnicodeString path = icu::UnicodeString::fromUTF8(dir.file("out.bmp"));
  // Without a wait callback the conversion gives up and returns false; with one that reports no
  // signal, it runs to its end.
  EXPECT_FALSE(CPWCommon::ConverDibToFile(false, dib.data(), dib.size(), path));
  app.context.waitEventSignalled = [] { return false; };
  EXPECT_TRUE(CPWCommon::ConverDibToFile(false, dib.data(), dib.size(), path));
  // The block is written unchanged behind the 14-byte file header: 44 + 14 = 58 bytes.
  EXPECT_EQ(ReadAll(dir.file("out.bmp")).size(), dib.size() + 14);
}

}  // namespace helpers_test
