// The content interpreter and path builder over content buffers made by the tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "content.h"

namespace {

struct ContentRun {
  PdfDocTD doc;
  PdfBufferTD buffer{};
  int rc = -1;
  explicit ContentRun(const std::string& content, uint32_t optionFlags = 0) {
    doc.options.flags = optionFlags;
    PdfPageContentTD& page = Pdf_PageContent(&doc);
    page.transformMode = (optionFlags & 0xF0000000u) != 0;
    Pdf_BufferAppend(&buffer, content.data(), static_cast<int32_t>(content.size()));
    rc = Pdf_InterpretContent(&doc, &buffer);
  }
  ~ContentRun() { Pdf_FreeBuffer(&buffer); }
  PdfPageContentTD& page() { return *doc.pageContent; }
  const PdfPathRecordTD& path(size_t i) { return page().graphics.at(i); }
};

TEST(Content, ResultCodes) {
  struct Case {
    const char* content;
    int rc;
  } cases[] = {
      {"Q 0 0 m 1 1 l S", 7000},
      {"q Q Q", 7000},
      {"1 0 0 1 cm 0 0 m 1 1 l S", 6000},
      {"1 2 3 4 5 6 7 8 9 w", 1002},
      {"1 2 3 4 5 6 7 8 w", 0},
      {"q q q Q Q Q", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    ContentRun r(c.content);
    EXPECT_EQ(r.rc, c.rc) << c.content;
  }
  // Q first stops before the path.
  EXPECT_TRUE(ContentRun("Q 0 0 m 1 1 l S").page().graphics.empty());
}

TEST(Content, StrokedLineUnderIdentity) {
  ContentRun r("10 20 m 30 40 l S");
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.page().graphics.size(), 1u);
  const auto& p = r.path(0);
  EXPECT_EQ(p.paintCode, 9);
  EXPECT_EQ(p.fillRule, 0);
  ASSERT_EQ(p.segments.size(), 2u);
  EXPECT_EQ(p.segments[0].kind, 6);
  EXPECT_FLOAT_EQ(p.segments[0].x1, 10);
  EXPECT_FLOAT_EQ(p.segments[0].y1, 20);
  EXPECT_EQ(p.segments[1].kind, 1);
  EXPECT_FLOAT_EQ(p.segments[1].x1, 30);
  EXPECT_FLOAT_EQ(p.segments[1].y1, 40);
  EXPECT_EQ(r.page().order.size(), 1u);
  EXPECT_EQ(p.orderNumber, 0);
}

TEST(Content, PaintingCodesAndRules) {
  struct Case {
    const char* op;
    int code, rule;
  } cases[] = {{"S", 9, 0},   {"s", 10, 0},  {"f", 13, 1},  {"F", 13, 1},  {"f*", 14, 2}, {"B", 15, 1},
               {"b", 16, 1},  {"B*", 17, 2}, {"b*", 18, 2}, {"n", 8, 0}};
  for (const auto& c : cases) {
    ContentRun r(std::string("0 0 10 10 re ") + c.op);
    ASSERT_EQ(r.page().graphics.size(), 1u) << c.op;
    EXPECT_EQ(r.path(0).paintCode, c.code) << c.op;
    EXPECT_EQ(r.path(0).fillRule, c.rule) << c.op;
  }
  // A painting operator on an empty path makes nothing, nor sets a clip.
  for (const char* empty : {"n", "S", "1 2 f", "W n", "B*"}) {
    ContentRun e(empty);
    EXPECT_TRUE(e.page().graphics.empty()) << empty;
    EXPECT_TRUE(e.page().state().clipIndices.empty()) << empty;
  }
}

TEST(Content, ScaledRectangleAndClip) {
  ContentRun f("2 0 0 2 0 0 cm 0 0 100 50 re f*");
  ASSERT_EQ(f.page().graphics.size(), 1u);
  const auto& s = f.path(0).segments.at(0);
  EXPECT_EQ(s.kind, 2);
  EXPECT_FLOAT_EQ(s.x1, 0);
  EXPECT_FLOAT_EQ(s.y1, 0);
  EXPECT_FLOAT_EQ(s.x2, 200);
  EXPECT_FLOAT_EQ(s.y2, 100);
  EXPECT_EQ(f.path(0).fillRule, 2);

  ContentRun c("q 0 0 100 50 re W n 10 10 m 20 20 l S Q");
  ASSERT_EQ(c.rc, 0);
  ASSERT_EQ(c.page().graphics.size(), 2u);
  EXPECT_EQ(c.path(0).paintCode, 11);
  EXPECT_EQ(c.path(0).fillRule, 4);
  ASSERT_EQ(c.path(1).clipIndices.size(), 1u);
  EXPECT_EQ(c.path(1).clipIndices[0], 0);
  // Q took the clip away with its state.
  EXPECT_EQ(c.page().current, 0);
  EXPECT_TRUE(c.page().state().clipIndices.empty());

  // A clip at the very end of the buffer.
  ContentRun e("0 0 5 5 re W");
  ASSERT_EQ(e.page().graphics.size(), 1u);
  EXPECT_EQ(e.path(0).paintCode, 11);
  EXPECT_EQ(e.page().state().clipMode & 3, 1);
}

TEST(Content, MatricesAndOperands) {
  // Seven numbers: the last six make the matrix.
  ContentRun r("9 1 0 0 1 5 5 cm 0 0 m 1 1 l S");
  ASSERT_EQ(r.rc, 0);
  EXPECT_FLOAT_EQ(r.path(0).segments[0].x1, 5);
  EXPECT_FLOAT_EQ(r.path(0).segments[1].y1, 6);
  // cm concatenates: the new matrix goes before the old one.
  ContentRun n("1 0 0 1 10 0 cm 2 0 0 2 0 0 cm 1 1 m 2 2 l S");
  EXPECT_FLOAT_EQ(n.path(0).segments[0].x1, 12);
  EXPECT_FLOAT_EQ(n.path(0).segments[0].y1, 2);
  // A construction operator with three operands adds nothing; the path goes on.
  ContentRun m("10 20 30 m 40 50 l S");
  ASSERT_EQ(m.path(0).segments.size(), 1u);
  EXPECT_EQ(m.path(0).segments[0].kind, 1);
  // Curves keep their control points.
  ContentRun v("0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y h S");
  const auto& segs = v.path(0).segments;
  ASSERT_EQ(segs.size(), 5u);
  EXPECT_EQ(segs[1].kind, 3);
  EXPECT_FLOAT_EQ(segs[1].x3, 5);
  EXPECT_FLOAT_EQ(segs[1].y3, 6);
  EXPECT_EQ(segs[2].kind, 4);
  EXPECT_FLOAT_EQ(segs[2].x2, 9);
  EXPECT_EQ(segs[3].kind, 5);
  EXPECT_EQ(segs[4].kind, 7);
}

TEST(Content, DashArrays) {
  struct Case {
    const char* content;
    int count;
    float first, phase;
  } cases[] = {{"[3 2] 1 d", 2, 3, 1}, {"[1 2 3 4 5 6 7] 0 d", 6, 1, 0}, {"[] 0 d", 0, 0, 0}};
  for (const auto& c : cases) {
    ContentRun r(std::string(c.content) + " 0 0 m 5 5 l S");
    ASSERT_EQ(r.page().graphics.size(), 1u) << c.content;
    EXPECT_EQ(r.path(0).dashCount, c.count) << c.content;
    EXPECT_FLOAT_EQ(r.path(0).dash[0], c.first) << c.content;
    EXPECT_FLOAT_EQ(r.path(0).dashPhase, c.phase) << c.content;
  }
  ContentRun two("[3 2] 1 d 0 0 m 5 5 l S");
  EXPECT_FLOAT_EQ(two.path(0).dash[1], 2);
}

TEST(Content, StateCopiedIntoThePath) {
  ContentRun r("2 w 1 J 2 j 4 M 0.5 0 0 0.5 0 0 cm 0 0 m 10 10 l 1 0 0 rg 0 0 1 RG B");
  const auto& p = r.path(0);
  EXPECT_FLOAT_EQ(p.lineWidth, 1.0f);  // scaled by the matrix
  EXPECT_EQ(p.lineCap, 1);
  EXPECT_EQ(p.lineJoin, 2);
  EXPECT_FLOAT_EQ(p.miterLimit, 4);
  EXPECT_FLOAT_EQ(p.fill.red, 1);
  EXPECT_EQ(p.fill.kind, 2);
  EXPECT_EQ(p.fillSpace, "DeviceRGB");
  EXPECT_FLOAT_EQ(p.stroke.blue, 1);
  // Gray, CMYK and sc in a device space set by cs.
  ContentRun g("0.5 g 0 0 1 0 K /DeviceRGB cs 0 1 0 sc 0 0 m 1 1 l b");
  EXPECT_FLOAT_EQ(g.path(0).fill.green, 1);
  EXPECT_EQ(g.path(0).fill.components, 3);
  EXPECT_EQ(g.path(0).stroke.kind, 3);
  EXPECT_FLOAT_EQ(g.path(0).stroke.values[2], 1);
  EXPECT_FLOAT_EQ(g.path(0).stroke.blue, 0);
  // The name discards the numbers before it.
  ContentRun n("0.5 0.2 0.1 /P1 scn 0 0 m 1 1 l f");
  EXPECT_FLOAT_EQ(n.path(0).fill.red, 0);
}

TEST(Content, TextAndImagesPassedOver) {
  // Until the text layer: nothing of a text object reaches the lists, an "ET" in a
  // string does not end it, and inline image data is never read as operators.
  ContentRun r("BT /F1 12 Tf (a ET 0 0 m 9 9 l S) Tj ET BI /W 2 /H 2 ID \x01 0 0 m 5 5 l S\n EI 1 1 m 2 2 l S");
  ASSERT_EQ(r.rc, 0);
  ASSERT_EQ(r.page().graphics.size(), 1u);
  EXPECT_FLOAT_EQ(r.path(0).segments[0].x1, 1);
  // Tf outside a text object sets the font name and size; Tz does not.
  ContentRun t("/F1 12 Tf 120 Tz");
  EXPECT_EQ(t.page().state().fontName, "F1");
  EXPECT_FLOAT_EQ(t.page().state().fontSize, 12);
  EXPECT_FLOAT_EQ(t.page().state().hScale, 100);
}

TEST(Content, TransformationRecords) {
  ContentRun r("q 2 0 0 2 10 10 cm Q", 0x10000000u);
  ASSERT_EQ(r.rc, 0);
  const auto& order = r.page().order;
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].kind, 23);
  EXPECT_EQ(order[1].kind, 21);
  EXPECT_EQ(order[2].kind, 22);
  EXPECT_FLOAT_EQ(r.page().transforms[static_cast<size_t>(order[1].index)].m[0], 2);
  EXPECT_FLOAT_EQ(r.page().transforms[static_cast<size_t>(order[1].index)].m[4], 10);
  EXPECT_FLOAT_EQ(r.page().state().ctm[0], 1);
}

TEST(Content, HostileContent) {
  // A million q without Q: a clear code once the nesting cap is reached, bounded states.
  std::string deep;
  for (int i = 0; i < 1000000; ++i) deep += "q ";
  ContentRun d(deep);
  EXPECT_EQ(d.rc, 7000);
  EXPECT_LE(d.page().stack.size(), static_cast<size_t>(kPdfMaxStateDepth));
  // A 40,000-byte token is passed over and the content goes on.
  ContentRun t(std::string(40000, '1') + " 0 0 m 3 3 l S " + std::string(40000, 'x') + " 1 1 m 2 2 l S");
  EXPECT_EQ(t.rc, 0);
  EXPECT_EQ(t.page().graphics.size(), 2u);
  // Content cut in the middle of a path or a string.
  EXPECT_EQ(ContentRun("0 0 m 10 10 l").rc, 0);
  EXPECT_EQ(ContentRun("(unclosed 0 0 m").rc, 0);
  EXPECT_EQ(ContentRun("[1 2 3").rc, 0);
  // An inline image's dictionary naming an object, in content with no file behind it.
  ContentRun ref("BI /W 8 3 R /H 1 /BPC 8 /CS /G ID \x01\n EI 1 1 m 2 2 l S");
  EXPECT_EQ(ref.page().graphics.size(), 1u);
}

}  // namespace
