// Placement: inline offsets, the two justified alignments, block offsets.
#include <gtest/gtest.h>

#include "formatter_support.h"

using namespace textpane_test;

namespace {

std::vector<int32_t> Positions(EbFormatter& f, size_t line) {
  f.getLineCount();
  return f.getGlyphPositions(f.getLines()[line]);
}

TEST(Placement, JustifyHandsTheRemainderToTheFirstGaps) {
  EbFormatter f;
  Prepare(f, u"あいうえお\nか", 5 * 200 + 10);
  f.setTextAlign(ALIGN_JUSTIFY);
  EXPECT_EQ(Positions(f, 0), (std::vector<int32_t>{0, 203, 406, 608, 810, 1012}));  // the line feed last
  const EbInlinePlacement pl = f.getInlinePlacement(f.getLines()[0]);
  EXPECT_EQ(pl.q, 2);
  EXPECT_EQ(pl.r, 2);
  // One character and its line feed stay at the start.
  EXPECT_EQ(Positions(f, 1), (std::vector<int32_t>{0}));
  // With a character pitch the justified alignments act as start.
  f.setTextPitch(200);
  EXPECT_EQ(f.getTextAlign(), ALIGN_START);
  EXPECT_EQ(Positions(f, 0), (std::vector<int32_t>{0, 200, 400, 600, 800, 1000}));
}

TEST(Placement, BothSpreadsAtJustificationPointsOfWrappedLines) {
  EbFormatter f;
  Prepare(f, u"あいうえ", 3 * 200 + 12);
  f.setTextAlign(ALIGN_BOTH);
  f.getLineCount();
  EXPECT_EQ(f.getBothJustify(f.getLines()[0]), 4);
  EXPECT_EQ(f.getInlinePlacement(f.getLines()[0]).q, 3);
  const std::vector<int32_t> p = Positions(f, 0);
  EXPECT_EQ(p, (std::vector<int32_t>{0, 206, 412}));
  EXPECT_EQ(p.back() + 200, 612);  // the last glyph ends at the end edge
  EXPECT_EQ(Positions(f, 1), (std::vector<int32_t>{0}));  // the last line of the paragraph
  f.setTextPitch(100);
  EXPECT_EQ(Positions(f, 0), (std::vector<int32_t>{0, 200, 400}));
}

TEST(Placement, CentreAndEndLeaveTheClosingSpaceOut) {
  const int32_t ab = ExtentOf(u"ab");
  EbFormatter f;
  Prepare(f, u"ab cdefghij", ab + 400);
  f.setTextAlign(ALIGN_CENTER);
  f.getLineCount();
  ASSERT_EQ(f.getLines()[0].m_charCount, 3);  // "ab "
  EXPECT_EQ(Positions(f, 0)[0], 200);
  f.setTextAlign(ALIGN_END);
  EXPECT_EQ(Positions(f, 0)[0], 400);
}

TEST(Placement, BlockAlignment) {
  struct Case {
    ALIGN align;
    int32_t linePitch;
    std::vector<int32_t> offsets;  // of lines 0, 1, 2
  };
  EbFormatter probe;
  Prepare(probe, u"あ\nい\nう", 1000);
  probe.getLineCount();
  const int32_t adv = probe.getLines()[0].m_advance;
  const int32_t B = 3 * adv + 100;
  const Case cases[] = {
      {ALIGN_START, 0, {0, 0, 0}},
      {ALIGN_CENTER, 0, {50, 50, 50}},
      {ALIGN_END, 0, {100, 100, 100}},
      {ALIGN_JUSTIFY, 0, {0, 50, 100}},
      {ALIGN_BOTH, 0, {0, 50, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    EbFormatter f;
    Prepare(f, u"あ\nい\nう", 1000);
    f.setSize(QXSizeT<int32_t>(1000, B));
    f.setLineAlign(c.align);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.getBlockOffset(i), c.offsets[size_t(i)]);
  }
  // Block justify with one line, or with a line pitch: at the top.
  EbFormatter one;
  Prepare(one, u"あ", 1000);
  one.setSize(QXSizeT<int32_t>(1000, 5000));
  one.setLineAlign(ALIGN_JUSTIFY);
  EXPECT_EQ(one.getBlockOffset(0), 0);
  one.setLinePitch(300);
  EXPECT_EQ(one.getLineAlign(), ALIGN_START);
  // Taller than the area: the first line at the before margin.
  EbFormatter tall;
  Prepare(tall, u"あ\nい\nう", 1000);
  tall.setSize(QXSizeT<int32_t>(1000, adv));
  tall.setLineAlign(ALIGN_CENTER);
  EXPECT_EQ(tall.getBlockOffset(0), 0);
  tall.setLineAlign(ALIGN_END);
  EXPECT_EQ(tall.getBlockOffset(0), 0);
}

TEST(Placement, BaselineCentresInGridCells) {
  EbFormatter f;
  Prepare(f, u"あ", 1000, Attr(u"IPAexGothic", 381));
  f.getLineCount();
  const EbLine l = f.getLines()[0];
  EXPECT_EQ(f.getBaseline(0), l.m_advance - l.m_leading / 2 - l.m_descent);
  f.setLinePitch(1000);
  EXPECT_EQ(f.getBaseline(0), 500 + 410 / 2 - 75);
}

}  // namespace
