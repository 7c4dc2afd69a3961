#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "uicommon/qxm_geometry.h"

using namespace QXMFCCommon;

namespace {

bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

}  // namespace

TEST(Coordinates, EveryRotationRoundTrips) {
  const SIZE page{600, 850};
  const std::vector<POINT> points = {{10, 20}, {0, 0}, {600, 850}, {-5, 900}, {599, 1}};
  for (int rotation : {0, 90, 180, 270, 45, -90, 360}) {
    for (POINT p : points) {
      POINT c = qxm_TransCoordAPI2CTRL_Pnt(rotation, page, p);
      POINT back = qxm_TransCoordCTRL2API_Pnt(rotation, page, c);
      EXPECT_TRUE(back == p) << rotation << ": " << p.x << "," << p.y;
    }
  }
  POINT c = qxm_TransCoordAPI2CTRL_Pnt(90, page, POINT{10, 20});
  EXPECT_TRUE(c == (POINT{20, 590}));
  EXPECT_TRUE(qxm_TransCoordAPI2CTRL_Pnt(180, page, POINT{10, 20}) == (POINT{590, 830}));
  EXPECT_TRUE(qxm_TransCoordAPI2CTRL_Pnt(270, page, POINT{10, 20}) == (POINT{830, 10}));
  EXPECT_TRUE(qxm_TransCoordAPI2CTRL_Pnt(45, page, POINT{10, 20}) == (POINT{10, 20}));
}

TEST(Coordinates, RectanglesStayNormalised) {
  const SIZE page{600, 850};
  for (int rotation : {0, 90, 180, 270}) {
    RECT r{10, 20, 110, 220};
    qxm_TransCoordAPI2CTRL_Rect(rotation, page, r);
    EXPECT_LT(r.left, r.right) << rotation;
    EXPECT_LT(r.top, r.bottom) << rotation;
    EXPECT_EQ((r.right - r.left) * (r.bottom - r.top), 100 * 200) << rotation;
    qxm_TransCoordCTRL2API_Rect(rotation, page, r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 220);
  }
  RECT r{10, 20, 110, 220};
  qxm_TransCoordAPI2CTRL_Rect(180, page, r);
  EXPECT_EQ(r.left, 490);
  EXPECT_EQ(r.top, 630);
  EXPECT_EQ(r.right, 590);
  EXPECT_EQ(r.bottom, 830);
}

TEST(Lines, CutLine) {
  POINT a{0, 0}, b{30, 40};
  qxm_CutLine(a, b, 10, false);
  EXPECT_TRUE(b == (POINT{24, 32}));
  EXPECT_TRUE(a == (POINT{0, 0}));
  // With the flag a horizontal or vertical line stays.
  POINT h1{0, 0}, h2{100, 0};
  qxm_CutLine(h1, h2, 10, true);
  EXPECT_TRUE(h2 == (POINT{100, 0}));
  POINT d1{0, 0}, d2{30, 40};
  qxm_CutLine(d1, d2, 10, true);
  EXPECT_TRUE(d2 == (POINT{24, 32}));
  POINT s1{0, 0}, s2{30, 8};
  qxm_CutLine(s1, s2, 10, true);  // vertical extent not longer than 10
  EXPECT_TRUE(s2 == (POINT{30, 8}));
  // Cut toward zero in both directions.
  POINT n1{0, 0}, n2{-30, -40};
  qxm_CutLine(n1, n2, 10, false);
  EXPECT_TRUE(n2 == (POINT{-24, -32}));
  // A line of no length stays as it is.
  POINT z1{5, 5}, z2{5, 5};
  qxm_CutLine(z1, z2, 10, false);
  EXPECT_TRUE(z2 == (POINT{5, 5}));
}

TEST(Lines, ParallelTranslation) {
  POINT a{0, 0}, b{10, 0};
  qxm_ParallelTranslationLine(a, b, 5);
  EXPECT_TRUE(a == (POINT{0, 5}));
  EXPECT_TRUE(b == (POINT{10, 5}));
  POINT c{0, 0}, d{10, 0};
  qxm_ParallelTranslationLine(c, d, -5);
  EXPECT_TRUE(c == (POINT{0, -5}));
  EXPECT_TRUE(d == (POINT{10, -5}));
  POINT e{100, 0}, f{100, 100};  // downwards: moved to -x
  qxm_ParallelTranslationLine(e, f, 20);
  EXPECT_TRUE(e == (POINT{80, 0}));
  EXPECT_TRUE(f == (POINT{80, 100}));
}

TEST(Lines, Distances) {
  EXPECT_EQ(qxm_CalcDistance(POINT{0, 0}, POINT{1, 1}), 1);
  EXPECT_EQ(qxm_CalcDistance(POINT{0, 0}, POINT{3, 4}), 5);
  EXPECT_EQ(qxm_CalcDistance(POINT{0, 0}, POINT{1, 2}), 2);  // 2.236
  EXPECT_EQ(qxm_CalcDistance(POINT{0, 0}, POINT{3, 3}), 4);  // 4.243
  EXPECT_FLOAT_EQ(qxm_GetDistance(POINT{0, 0}, POINT{3, 4}), 5.0f);
  EXPECT_FLOAT_EQ(qxm_GetDistance(POINT{1, 1}, POINT{2, 2}), std::sqrt(2.0f));
  // Far-apart points do not overflow.
  EXPECT_NEAR(qxm_GetDistance(POINT{-2000000000, 0}, POINT{2000000000, 0}), 4e9f, 1e3f);
  EXPECT_EQ(qxm_CalcDistance(POINT{0, 0}, POINT{60000, 80000}), 100000);
}

TEST(Colours, RGBtoARGB) {
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(255, 0, 0), 1.0f)), 0xFFFF0000u);
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(255, 0, 0), 0.5f)), 0x7FFF0000u);
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(1, 2, 3), 0.0f)), 0x00010203u);
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(1, 2, 3), 2.0f)), 0xFF010203u);   // held to 1
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(1, 2, 3), -1.0f)), 0x00010203u);  // held to 0
  EXPECT_EQ(static_cast<uint32_t>(qxm_RGBtoARGB(RGB(1, 2, 3), std::nanf(""))), 0x00010203u);
}

TEST(Colours, ChangeColorBright) {
  struct Case {
    COLORREF in;
    int percent;
    COLORREF out;
  };
  const Case cases[] = {
      // f = 25.5; mid 100: 25.5 / 2 - 1; min 50: 25.5 / 4 - 1.
      {RGB(200, 100, 50), 10, RGB(225, 111, 55)},
      // The same colour with its components in another order keeps that order.
      {RGB(50, 200, 100), 10, RGB(55, 225, 111)},
      // f held to 255 - max = 55; mid: 55 / 2 = 27.5 (inside 20..235, kept); min: 55 / 4 - 1.
      {RGB(200, 100, 50), 50, RGB(255, 127, 62)},
      // Darkening: f = -51; mid: -25.5 (inside -235..-20); min: -12.75 - 1.
      {RGB(200, 100, 50), -20, RGB(149, 74, 36)},
      // A zero component stays zero (no division by it); nothing wraps below 0.
      {RGB(255, 0, 0), 50, RGB(255, 0, 0)},
      {RGB(255, 0, 0), -50, RGB(127, 0, 0)},
      {RGB(0, 0, 255), -100, RGB(0, 0, 0)},
      {RGB(0, 128, 0), 100, RGB(0, 255, 0)},
      // Equal components change alike: black lightens to grey; white has no
      // room (f = 0) and its two smaller components lose the 1 of the rule.
      {RGB(0, 0, 0), 50, RGB(127, 127, 127)},
      {RGB(255, 255, 255), 40, RGB(255, 254, 254)},
      {RGB(100, 100, 100), -100, RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    COLORREF got = qxm_ChangeColorBright(c.in, c.percent);
    EXPECT_EQ(got, c.out) << std::hex << c.in << " " << std::dec << c.percent << " gave " << int(GetRValue(got))
                          << "," << int(GetGValue(got)) << "," << int(GetBValue(got));
  }
}
