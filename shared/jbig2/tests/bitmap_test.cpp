#include <gtest/gtest.h>

#include "jbig2/jbig2_bitmap.h"

namespace {

std::unique_ptr<JBIG2Bitmap> pattern(int32_t w, int32_t h, int seed) {
  auto b = JBIG2Bitmap::make(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if ((x * 7 + y * 13 + seed) % 5 < 2) b->setPixel(x, y);
  return b;
}

int expected(int t, int s, int op) {
  switch (op) {
    case 0: return t | s;
    case 1: return t & s;
    case 2: return t ^ s;
    case 3: return 1 - (t ^ s);
    case 4: return s;
    default: return t;
  }
}

TEST(JBIG2Bitmap, CombineTouchesOnlyTheOverlap) {
  struct Case { int64_t x, y; int op; };
  const Case cases[] = {{-5, -3, 0}, {-9, 4, 1}, {3, -7, 2}, {7, 2, 3}, {13, 9, 4}, {-2, -2, 5}, {0, 0, 4},
                        {30, 0, 0}, {0, INT32_MIN, 0}, {-40, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " op " << c.op);
    auto target = pattern(29, 17, 1);
    const auto before = target->copy();
    const auto src = pattern(19, 11, 3);
    target->combine(*src, c.x, c.y, c.op);
    for (int32_t y = 0; y < 17; ++y)
      for (int32_t x = 0; x < 29; ++x) {
        const int64_t sx = x - c.x, sy = y - c.y;
        const bool inside = sx >= 0 && sy >= 0 && sx < 19 && sy < 11;
        const int want = inside ? expected(before->pixel(x, y), src->pixel(sx, sy), c.op) : before->pixel(x, y);
        ASSERT_EQ(target->pixel(x, y), want) << x << "," << y;
      }
  }
}

TEST(JBIG2Bitmap, ExtractAndGrow) {
  auto b = pattern(20, 10, 2);
  auto r = b->extractRect(-3, 6, 10, 8);
  ASSERT_TRUE(r);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(r->pixel(x, y), b->pixel(x - 3, y + 6));
  EXPECT_TRUE(b->growHeight(14, true));
  EXPECT_EQ(b->height(), 14);
  EXPECT_EQ(b->pixel(19, 13), 1);
  EXPECT_EQ(b->pixel(20, 13), 0);  // outside
  EXPECT_TRUE(b->growHeight(5, false));
  EXPECT_EQ(b->height(), 14);
}

TEST(JBIG2Bitmap, SizeBoundsAndBudget) {
  EXPECT_FALSE(JBIG2Bitmap::make(0, 5));
  EXPECT_FALSE(JBIG2Bitmap::make(5, 0));
  EXPECT_FALSE(JBIG2Bitmap::sizeOk(2147483641, 1));
  EXPECT_FALSE(JBIG2Bitmap::sizeOk(800, 2147483646 / 100));
  JBIG2MemoryBudget budget;
  budget.maxBitmapBytes = 1000;
  budget.maxLiveBytes = 1500;
  EXPECT_FALSE(JBIG2Bitmap::make(100, 100, &budget));  // 1250 bytes in one bitmap
  auto a = JBIG2Bitmap::make(64, 100, &budget);          // 800 bytes
  ASSERT_TRUE(a);
  EXPECT_FALSE(JBIG2Bitmap::make(64, 100, &budget));     // would pass the live limit
  a.reset();
  EXPECT_EQ(budget.live, 0u);
  EXPECT_TRUE(JBIG2Bitmap::make(64, 100, &budget));
}

}  // namespace
