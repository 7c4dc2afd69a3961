// Graphic objects, rules and clipping, and image objects.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "fake_engine.h"
#include "graphic.h"
#include "image.h"
#include "page.h"
#include "rules.h"

using namespace LAYOUTSCAN;
using fake::seg;

namespace {

std::vector<PdfPathSegmentTD> rectPath(float x, float y, float w, float h) { return {seg(2, x, y, x + w, y + h)}; }

// A page with the graphics made on it. Each graphic is given the page's address, so a Built has to
// outlive what make returns. The rules found in a path collect in the lists of the page, and a
// second make on the same Built adds to them.
struct Built {
  CPDFPage page;
  fake::FakeItems items;
  std::unique_ptr<CPDFGraphic> make(std::vector<PdfPathSegmentTD> segs, int op, float width = 1, int dash = 0,
                                    const float* fill = nullptr, std::vector<int32_t> clips = {}) {
    PdfItemTD item = items.path(std::move(segs), op, width, dash, fill, std::move(clips));
    auto g = std::make_unique<CPDFGraphic>(item.body.path, &page);
    g->computeBounds();
    return g;
  }
};

}  // namespace

TEST(Rules, RectanglesAsRules) {
  {
    Built b;
    b.make(rectPath(10, 100, 100, 0.5f), 13);
    ASSERT_EQ(b.page.horizontalRules.size(), 1u);
    EXPECT_TRUE(b.page.verticalRules.empty());
    const RuleRecordTD& r = b.page.horizontalRules[0];
    // The key is the middle of the thin side, 100 + 0.5 / 2, and the thickness is that side's
    // length, not the line width of 1 that make passes by default.
    EXPECT_FLOAT_EQ(r.key, 100.25f);
    EXPECT_FLOAT_EQ(r.from, 10);
    EXPECT_FLOAT_EQ(r.to, 110);
    EXPECT_FLOAT_EQ(r.thickness, 0.5f);
    EXPECT_EQ(r.style, 1);
  }
  {
    Built b;
    // Under operator 9 the outline counts: each side becomes a rule, two in each list, with the
    // line width as thickness.
    b.make(rectPath(10, 100, 100, 50), 9, 0.75f, 3);
    ASSERT_EQ(b.page.horizontalRules.size(), 2u);
    ASSERT_EQ(b.page.verticalRules.size(), 2u);
    EXPECT_FLOAT_EQ(b.page.horizontalRules[0].key, 100);
    EXPECT_FLOAT_EQ(b.page.horizontalRules[1].key, 150);
    EXPECT_FLOAT_EQ(b.page.verticalRules[1].key, 110);
    EXPECT_FLOAT_EQ(b.page.verticalRules[0].thickness, 0.75f);
    EXPECT_EQ(b.page.verticalRules[0].style, 2);  // dashed
  }
  {
    Built b;
    // Under operator 13 a rectangle 50 high is an area and too thick to be a rule.
    b.make(rectPath(10, 100, 100, 50), 13);
    EXPECT_TRUE(b.page.horizontalRules.empty() && b.page.verticalRules.empty());
    // A thin rectangle in white gives no rule either, but the graphic keeps its segment.
    const float white[3] = {1, 1, 1};
    auto g = b.make(rectPath(10, 100, 100, 0.5f), 13, 1, 0, white);
    EXPECT_TRUE(b.page.horizontalRules.empty());
    EXPECT_EQ(g->segmentCount(), 1);
  }
}

TEST(Rules, PiecesMergeWhenTheyShareAStart) {
  CPDFPage page;
  addRule(2, 1, 100, 10, 100, 50, &page, 1, 1, 0, nullptr);
  // Same line and same start, so the first rule grows from 50 to 90 instead of a second one being
  // added.
  addRule(2, 1, 100, 10, 100, 90, &page, 1, 1, 1, nullptr);
  ASSERT_EQ(page.verticalRules.size(), 1u);
  EXPECT_FLOAT_EQ(page.verticalRules[0].from, 10);
  EXPECT_FLOAT_EQ(page.verticalRules[0].to, 90);
  addRule(2, 1, 100.3f, 10, 100.3f, 92, &page, 1, 1, 2, nullptr);  // end within 3.6: nothing
  EXPECT_EQ(page.verticalRules.size(), 1u);
  CPDFPage two;
  addRule(2, 1, 100, 10, 100, 50, &two, 1, 1, 0, nullptr);
  // This piece overlaps the first but starts at 40, not 10, so both stay.
  addRule(2, 1, 100, 40, 100, 90, &two, 1, 1, 1, nullptr);
  EXPECT_EQ(two.verticalRules.size(), 2u);
  CPDFPage guarded;
  // The rectangle covers x = 100 from 0 to 200, so the rule from 10 to 50 falls inside it and is
  // dropped.
  guarded.protectedRects.push_back(RectTD{90, 0, 110, 200});
  addRule(2, 1, 100, 10, 100, 50, &guarded, 1, 1, 0, nullptr);
  EXPECT_TRUE(guarded.verticalRules.empty());
  // A slanted line is neither horizontal nor vertical and goes to otherLines.
  addRule(2, 1, 10, 10, 50, 80, &guarded, 1, 1, 0, nullptr);
  EXPECT_EQ(guarded.otherLines.size(), 1u);
  const PointTD from{0, 300};
  // For kind 1 the first pair is the end point and the start comes from the last argument. A drift
  // of 0.5 in y over 250 still counts as horizontal.
  addRule(1, 1, 250, 300.5f, 0, 0, &guarded, 1, 1, 0, &from);  // a line-to from its start
  ASSERT_EQ(guarded.horizontalRules.size(), 1u);
  EXPECT_FLOAT_EQ(guarded.horizontalRules[0].to, 250);
}

// Sixty filled squares of side 1, one each 3 units, must be read as a single dotted rule. The last
// square starts at 50 + 3 * 59 = 227, so the rule ends at 228.
TEST(Rules, DottedLines) {
  std::vector<PdfPathSegmentTD> dots;
  for (int i = 0; i < 60; ++i) {
    const float x = 50 + 3.0f * static_cast<float>(i);
    dots.push_back(seg(6, x, 200));
    dots.push_back(seg(1, x + 1, 200));
    dots.push_back(seg(1, x + 1, 201));
    dots.push_back(seg(1, x, 201));
    dots.push_back(seg(7));
  }
  Built b;
  // make takes its segments by value, so dots is copied here and can be shifted for the second
  // half.
  auto g = b.make(dots, 13);
  ASSERT_EQ(b.page.horizontalRules.size(), 1u);
  const RuleRecordTD& r = b.page.horizontalRules[0];
  EXPECT_EQ(r.style, 2);
  EXPECT_FLOAT_EQ(r.thickness, 1);
  EXPECT_FLOAT_EQ(r.key, 200.5f);
  EXPECT_FLOAT_EQ(r.from, 50);
  EXPECT_FLOAT_EQ(r.to, 228);
  // Five segments for each of the 60 dots: finding the rule does not shorten the stored path.
  EXPECT_EQ(g->segmentCount(), 300);
  // Dots too far apart are no rule.
  for (size_t i = 0; i < dots.size(); ++i) dots[i].x1 += static_cast<float>(i / 5) * 10;
  // With five segments to a dot, i / 5 is the dot's number, so dot n has moved right by 10n and
  // the step has grown from 3 to 13.
  Built far;
  far.make(dots, 13);
  EXPECT_EQ(far.page.horizontalRules.size(), 0u);
}

TEST(Clipping, SegmentsAndRectangles) {
  // The clip area runs from 50 to 250 across and from 20 to 200 down. The clip functions change
  // the points they are given, so each case below starts with fresh ones.
  const PdfPathSegmentTD clip = seg(2, 50, 20, 250, 200);
  PointTD a{0, 100}, b{300, 100};
  clipSegmentToRect(a, b, clip);
  EXPECT_FLOAT_EQ(a.x, 50); EXPECT_FLOAT_EQ(b.x, 250);
  PointTD c{0, 100}, d{300, 100};
  clipSegmentToPath(c, d, &clip, 1);
  EXPECT_FLOAT_EQ(c.x, 50); EXPECT_FLOAT_EQ(c.y, 100);
  EXPECT_FLOAT_EQ(d.x, 250); EXPECT_FLOAT_EQ(d.y, 100);
  PointTD e{100, 100}, f{400, 100};  // one end inside: only the outer end moves
  clipSegmentToPath(e, f, &clip, 1);
  EXPECT_FLOAT_EQ(e.x, 100); EXPECT_FLOAT_EQ(f.x, 250);
  // A clip path with a curve in it is not applied: the segment keeps both its ends.
  const PdfPathSegmentTD curved[] = {seg(6, 0, 0), seg(3, 10, 10, 20, 20, 300, 300), seg(1, 0, 300)};
  PointTD g{0, 100}, h{300, 100};
  clipSegmentToPath(g, h, curved, 3);
  EXPECT_FLOAT_EQ(g.x, 0); EXPECT_FLOAT_EQ(h.x, 300);
  PointTD r0{0, 0}, r1{100, 100};
  intersectRects(r0, r1, clip);
  EXPECT_FLOAT_EQ(r0.x, 50); EXPECT_FLOAT_EQ(r0.y, 20); EXPECT_FLOAT_EQ(r1.x, 100); EXPECT_FLOAT_EQ(r1.y, 100);
  // Rectangles that do not meet give zeros, not a rectangle turned inside out.
  PointTD s0{300, 300}, s1{400, 400};
  intersectRects(s0, s1, clip);
  EXPECT_EQ(s0.x, 0); EXPECT_EQ(s1.y, 0);
  PdfPathSegmentTD box = seg(2, 0, 0, 300, 300);
  // Four straight sides along the axes, closed by repeating the first point, clip just as the
  // rectangle they trace.
  const PdfPathSegmentTD poly[] = {seg(6, 50, 20), seg(1, 250, 20), seg(1, 250, 200), seg(1, 50, 200), seg(1, 50, 20)};
  clipRectToPath(box, poly, 5);
  EXPECT_FLOAT_EQ(box.x1, 50); EXPECT_FLOAT_EQ(box.y1, 20); EXPECT_FLOAT_EQ(box.x2, 250); EXPECT_FLOAT_EQ(box.y2, 200);
}

TEST(Graphic, ClippedRulesKeepTheStoredPath) {
  Built b;
  AnalyserTables tables;
  b.page.owner = &tables;
  // The clip is filed under page 1, so the page gets its owner and its number, and the clip is
  // added, before the graphic that refers to it is made.
  b.page.setPageNumber(1);
  PdfItemTD clipItem = b.items.clip({seg(2, 50, 20, 250, 200)}, 77);
  tables.addClip(1, clipItem);
  const std::vector<PdfPathSegmentTD> segs = {seg(6, 0, 100), seg(1, 300, 100)};
  auto g = b.make(segs, 9, 1, 0, nullptr, {77, 12345});
  ASSERT_EQ(b.page.horizontalRules.size(), 1u);
  // The line runs from 0 to 300, and clip 77 cuts the rule to 50 to 250.
  EXPECT_FLOAT_EQ(b.page.horizontalRules[0].from, 50);
  EXPECT_FLOAT_EQ(b.page.horizontalRules[0].to, 250);
  ASSERT_EQ(g->segmentCount(), 2);
  // The stored segments stay unclipped, byte for byte as they came in.
  EXPECT_EQ(std::memcmp(g->segments(), segs.data(), sizeof(PdfPathSegmentTD) * 2), 0);
  // The list holds the clip's index in the tables, 0, and not the engine's id 77.
  EXPECT_EQ(g->clipList, std::vector<int32_t>{0});  // the unknown clip is dropped
  EXPECT_EQ(g->objKind, 21);
}

TEST(Graphic, BoundsFramesAndStrokes) {
  Built b;
  auto g = b.make({seg(6, 10, 10), seg(1, 50, 20), seg(6, 500, 500)}, 9);
  EXPECT_FLOAT_EQ(g->rect.x1, 10);
  EXPECT_FLOAT_EQ(g->rect.x2, 50);
  EXPECT_FLOAT_EQ(g->rect.y2, 20);  // the last move is no part of the box
  // The edges of the two rectangles differ by at most 1, so they count as a double frame.
  auto twin = b.make({seg(2, 10, 10, 60, 40), seg(2, 10.5f, 10, 60, 41)}, 13);
  EXPECT_FALSE(twin->hasSingleFrames());
  EXPECT_EQ(twin->rectCount, 2);
  auto curve = b.make({seg(6, 0, 0), seg(3, 1, 1, 2, 2, 3, 3)}, 9);
  EXPECT_TRUE(curve->hasSingleFrames());
  // The stroke counts are filled by measureStrokes, so they are read after it.
  curve->measureStrokes(0);
  EXPECT_EQ(curve->curves, 1);
  EXPECT_EQ(curve->drawSegments, 2);
  auto marked = b.make({seg(6, 0, 0, 0, 0, 0, 0, 0x105), seg(1, 50, 0, 0, 0, 0, 0, 0x101), seg(1, 50, 50, 0, 0, 0, 0, 0x101)}, 9);
  // The call reports that it found marked segments and takes the mark off in the stored path:
  // 0x101 becomes 1. The two lines of length 50 both count as long.
  EXPECT_TRUE(marked->measureStrokes(0x100));
  EXPECT_EQ(marked->segments()[1].flags, 1);
  EXPECT_EQ(marked->longStrokes, 2);
  CPDFGraphic empty;
  EXPECT_EQ(empty.objKind, 21);
  EXPECT_EQ(empty.groupIndex, -1);
}

TEST(Graphic, HostilePaths) {
  Built b;
  auto none = b.make({}, 9);
  EXPECT_EQ(none->segmentCount(), 0);
  // A fixed seed, so that a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<PdfPathSegmentTD> big(100000);
  std::uniform_real_distribution<float> pos(-1e6f, 1e6f);
  for (PdfPathSegmentTD& s : big) {
    s = seg(1 + static_cast<int>(rng() % 7), pos(rng), pos(rng), pos(rng), pos(rng), pos(rng), pos(rng));
  }
  big[5].x1 = std::nanf("");
  big[6].y2 = INFINITY;
  auto g = b.make(big, 9);
  EXPECT_EQ(g->segmentCount(), 100000);
  // The NaN is stored as 0, which keeps it out of later comparisons and sums.
  EXPECT_EQ(g->segments()[5].x1, 0);
  // Nothing is compared here: these calls just have to come back from 100,000 random segments.
  g->measureStrokes(0x100);
  g->hasSingleFrames();
  // A record whose count is larger than the graphic may take is refused, not read.
  PdfGraphicTD huge;
  // One more than the limit, so the count alone must be enough for the refusal.
  huge.segmentCount = kMaxPathSegments + 1;
  huge.segments = big.data();
  try {
    CPDFGraphic refused(huge, &b.page);
    // FAIL leaves the test by return, so the handler below does not catch it.
    FAIL() << "no error";
  } catch (const LAYOUTSCAN_Error& e) {
    EXPECT_EQ(e.code, 5001);
    EXPECT_EQ(e.file, "lyscn_graph");
    EXPECT_EQ(e.line, 763);
  }
}

class ImageFiles : public ::testing::Test {
protected:
  // The folder name holds the process id and the test name, so tests running side by side do not
  // share files. It also has spaces, which the image paths must survive.
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("layoutscan images " + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(ImageFiles, NamesBytesAndPlacement) {
  fake::FakeItems items;
  // The length is given, so the string takes exactly these 18 bytes: 4, then 12 of text, then 2.
  const std::string jpeg("\xFF\xD8\xFF\xE0 not really \xFF\xD9", 18);
  PdfItemTD j = items.image(jpeg, 2, 100, 300, 50, 40, -1, 1);
  const std::string prefix = (dir / "_img").string();
  CPDFImage img(j.body.image, prefix, 3);
  // The name is prefix, number and an extension chosen by the format: 2 gives ".jpeg", 4 gives
  // ".png" and 5 gives none.
  EXPECT_EQ(img.fileName, prefix + "3.jpeg");
  EXPECT_TRUE(img.written);
  std::ifstream in(img.fileName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), jpeg);
  // The placed corner is not the given point: left is 100 + 50 and top is 300 - 40.
  EXPECT_FLOAT_EQ(img.property.left, 150);
  EXPECT_FLOAT_EQ(img.property.top, 260);
  EXPECT_EQ(img.objKind, 11);
  EXPECT_EQ(img.state, -1);
  EXPECT_EQ(CPDFImage(items.image("x", 4, 0, 0, 1, 1, 1, 1).body.image, prefix, 4).fileName, prefix + "4.png");
  EXPECT_EQ(CPDFImage(items.image("x", 5, 0, 0, 1, 1, 1, 1).body.image, prefix, 5).fileName, prefix + "5");
  // An image without data still leaves a file, of length 0.
  CPDFImage empty(items.image("", 1, 0, 0, 1, 1, 1, 1).body.image, prefix, 6);
  EXPECT_TRUE(std::filesystem::exists(empty.fileName));
  EXPECT_EQ(std::filesystem::file_size(empty.fileName), 0u);
  // A count beyond the buffer is cut at the buffer; an unwritable folder is no error.
  PdfItemTD over = items.image("abc", 1, 0, 0, 1, 1, 1, 1);
  // The item claims 1 << 30 bytes but its buffer has 3, and 3 are written.
  over.body.image.data.length = 1 << 30;
  CPDFImage cut(over.body.image, prefix, 7);
  EXPECT_EQ(std::filesystem::file_size(cut.fileName), 3u);
  CPDFImage lost(j.body.image, (dir / "no such folder" / "_img").string(), 8);
  EXPECT_FALSE(lost.written);
}
