#include <gtest/gtest.h>

#include "corelib/qxcolor.h"
#include "corelib/qxgeom.h"
#include "corelib/qxvalue.h"

using namespace QXCommonNS;

namespace {
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
}

TEST(QXColor, FromBGRAndBackThroughText) {
  const uint32_t kBgr[] = {0x000000FF, 0x00FF0000, 0x0000FF00, 0x00123456, 0x00FFFFFF, 0};
  for (uint32_t bgr : kBgr) {
    SCOPED_TRACE(bgr);
    QXColor c = QXColor::fromBGR(bgr);
    EXPECT_EQ(c.getRed(), static_cast<int>(bgr & 0xFF));
    EXPECT_EQ(c.getGreen(), static_cast<int>((bgr >> 8) & 0xFF));
    EXPECT_EQ(c.getBlue(), static_cast<int>((bgr >> 16) & 0xFF));
    QXColor back(QXParser::parse(c.toString(false)));
    EXPECT_EQ(back.getRGB(), c.getRGB());
    EXPECT_EQ(back.toBGR(), bgr);
  }
  EXPECT_EQ(QXColor::fromBGR(0x00563412).toString(false), U("#123456"));
  // The unset colour.
  QXColor none(QXParser::parse(U("none")));
  EXPECT_TRUE(none.isTransparent());
  EXPECT_EQ(none.getRGB(), 0xFFFFFFFFu);
  EXPECT_EQ(QXColor::getTransparent().getRGB(), 0xFFFFFFFFu);
  EXPECT_TRUE(QXColor::fromBGR(0xFFFFFFFF).isTransparent());
  EXPECT_TRUE(QXColor(-1).isTransparent());
  EXPECT_TRUE(QXColor(QXColor::RGBCOLOR(-1)).isTransparent());
  EXPECT_TRUE(QXColor(QXParser::parse(QXColor().toString())).isTransparent());
}

TEST(QXColor, NamesAndForms) {
  EXPECT_EQ(QXColor(QXName(U("red"))).getRGB(), 0xFF0000u);
  EXPECT_EQ(QXColor(QXName(U("silver"))).getRGB(), 0xC0C0C0u);
  EXPECT_EQ(QXColor(QXParser::parse(U("Gray"))).getRGB(), 0x808080u);
  EXPECT_TRUE(QXColor(QXName(U("no-such-colour"))).isTransparent());
  EXPECT_EQ(QXColor(0xFF0000u).toString(true), U("red"));
  EXPECT_EQ(QXColor(0xFF0001u).toString(true), U("#ff0001"));
  QXColor c;
  EXPECT_TRUE(QXColor::fromString(U("rgb(100%, 0%, 50%)"), c));
  EXPECT_EQ(c.getRGB(), 0xFF0080u);
  EXPECT_FALSE(QXColor::fromString(U("rgb(1,2)"), c));
  EXPECT_FALSE(QXColor::fromString(U("#12"), c));
}

TEST(QXColor, ComponentsAndConversions) {
  EXPECT_EQ(QXColor(1.0f, 0.5f, 0.0f).getRGB(), 0xFF8000u);
  EXPECT_EQ(QXColor(0.5f).getRGB(), 0x808080u);
  EXPECT_TRUE(QXColor(0.5f).isGray());
  QXColor cmyk(0.0f, 1.0f, 1.0f, 0.0f);
  EXPECT_TRUE(cmyk.isCMYK());
  EXPECT_EQ(cmyk.getRGB(), 0xFF0000u);
  EXPECT_EQ(QXColor::cmyk2rgb(0, 0, 0, 1), 0u);
  EXPECT_EQ(QXColor(0.1f, 0.2f, 0.3f, 0.4f, 0x123456u).getRGB(), 0x123456u);
  float c, m, y, k;
  QXColor::rgb2cmyk(0xFF0000, c, m, y, k);
  EXPECT_FLOAT_EQ(c, 0);
  EXPECT_FLOAT_EQ(m, 1);
  EXPECT_FLOAT_EQ(k, 0);
  EXPECT_EQ(QXColor::round255(0.5f), 128);
  EXPECT_EQ(QXColor::round255(2.0f), 255);
  EXPECT_FLOAT_EQ(QXColor::zeroone(-3.0f), 0.0f);
  EXPECT_FLOAT_EQ(QXColor::zeroone(0.25f), 0.25f);
  EXPECT_EQ(QXColor::getR(0x123456), 0x12);
  EXPECT_EQ(QXColor::getRGB(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(QXColor(0x000000u).getLight().getRGB(), 0x808080u);
  EXPECT_EQ(QXColor(0xFFFFFFu).getDark().getRGB(), 0x7F7F7Fu);
  QXColor spot(QXColor(0xFF0000u), U("Brand"), 0.5f);
  EXPECT_TRUE(spot.isSpot());
  EXPECT_EQ(spot.getColorant(), U("Brand"));
  EXPECT_EQ(spot.getRGB(), 0xFF8080u);
  QXColor profiled(0.5f);
  profiled.setProfileType(UnicodeString(static_cast<UChar>(2192)));
  EXPECT_EQ(profiled.getProfileType(), UnicodeString(static_cast<UChar>(2192)));
  EXPECT_NE(profiled, QXColor(0.5f));
  EXPECT_EQ(QXColor(0x123456u), QXColor(0x12, 0x34, 0x56));
}

TEST(QXTransMatrix, MulLeft) {
  QXTransMatrix m;
  EXPECT_TRUE(m.isIdentity());
  m = QXTransMatrix(1, 0, 0, 1, 10, 20);      // translate
  m.mulLeft(QXTransMatrix(2, 0, 0, 3, 0, 0));  // then scale
  float x, y;
  m.transform(1, 1, x, y);
  EXPECT_FLOAT_EQ(x, 22);
  EXPECT_FLOAT_EQ(y, 63);
  m.init();
  EXPECT_TRUE(m.isIdentity());
  QXRectT<float> r(1, 2, 11, 22);
  EXPECT_FLOAT_EQ(r.getWidth(), 10);
  EXPECT_FLOAT_EQ(r.getHeight(), 20);
  QXRectT<QXLength> lr(QXLength(1.0f), QXLength(2.0f), QXLength(5.0f), QXLength(9.0f));
  EXPECT_FLOAT_EQ(static_cast<float>(lr.right - lr.left), 4.0f);
}
