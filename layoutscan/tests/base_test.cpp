// The object base: tolerances, rectangles, the record header, grow buffers, RectArray.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "obj.h"

using namespace LAYOUTSCAN;

TEST(Tolerance, NearTests) {
  float a = 3.0f, z = 0.0f, b = 3.6f, c = 3.5999f;
  EXPECT_TRUE(CPDFObj::LessOrNear(&a, &z));
  EXPECT_FALSE(CPDFObj::LessOrNear(&b, &z));
  EXPECT_TRUE(CPDFObj::LessOrNear(&c, &z));
  EXPECT_TRUE(CPDFObj::GreaterOrNear(&z, &a));
  EXPECT_FALSE(CPDFObj::GreaterOrNear(&z, &b));
  EXPECT_FALSE(CPDFObj::NearlyEqual(1.0f, 4.6f));
  EXPECT_TRUE(CPDFObj::NearlyEqual(1.0f, 4.5f));
  // Equal values give back the second argument (here -0.0 and 0.0 compare equal).
  EXPECT_TRUE(std::signbit(CPDFObj::MaxFloat(0.0f, -0.0f)));
  EXPECT_TRUE(std::signbit(CPDFObj::MinFloat(0.0f, -0.0f)));
  EXPECT_EQ(CPDFObj::MaxFloat(1, 2), 2);
  EXPECT_EQ(CPDFObj::MinFloat(1, 2), 1);
}

TEST(Tolerance, RectContainsNear) {
  const RectTD inner{10, 10, 20, 20};
  EXPECT_TRUE(CPDFObj::RectContainsNear(&inner, 12, 12, 18, 18));
  EXPECT_FALSE(CPDFObj::RectContainsNear(&inner, 14, 10, 20, 20));
  EXPECT_FALSE(CPDFObj::RectContainsNear(&inner, 10, 10, 16.4f, 20));
}

TEST(ObjectRects, ContainsAndApart) {
  CPDFObj o;
  o.rect = {100, 100, 200, 200};
  struct Case { RectTD r; bool contains, apart; };
  const Case kCases[] = {
      {{100, 100, 200, 200}, true, false},
      {{100, 100, 203.5f, 200}, true, false},
      {{100, 100, 204, 200}, false, false},
      {{200, 200, 100, 100}, true, false},        // corners swapped
      {{50, 120, 97, 130}, false, false},         // exactly 3 left of the box
      {{50, 120, 96.99f, 130}, false, true},
      {{150, 203.5f, 160, 260}, false, true},     // starts below the box
      {{96.5f, 96.5f, 150, 150}, true, false},
      {{96.3f, 150, 150, 160}, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.r.x1 << " " << c.r.y1 << " " << c.r.x2 << " " << c.r.y2);
    EXPECT_EQ(o.containsRect(c.r.x1, c.r.y1, c.r.x2, c.r.y2), c.contains);
    EXPECT_EQ(o.isApartFrom(c.r.x1, c.r.y1, c.r.x2, c.r.y2), c.apart);
  }
}

TEST(Rects, UniteAndNormalize) {
  RectTD a{0, 0, 0, 0};
  UniteRect(a, RectTD{5, 6, 7, 8});
  EXPECT_EQ(a.x1, 5); EXPECT_EQ(a.y1, 6); EXPECT_EQ(a.x2, 7); EXPECT_EQ(a.y2, 8);
  RectTD b{0, 0, 0, 0};
  UniteRect(b, RectTD{0.05f, 6, 7, 8});
  EXPECT_FLOAT_EQ(b.x1, 0.1f);
  UniteRect(a, RectTD{1, 10, 20, 7});
  EXPECT_EQ(a.x1, 1); EXPECT_EQ(a.y1, 6); EXPECT_EQ(a.x2, 20); EXPECT_EQ(a.y2, 8);
  RectTD c{0.01f, 0.01f, 0.01f, 0.01f};  // exactly 0.01 stays
  UniteRect(c, RectTD{5, 5, 5, 5});
  EXPECT_EQ(c.x1, 0.01f);
  RectTD d{9, 8, 1, 2};
  NormalizeRect(d);
  EXPECT_EQ(d.x1, 1); EXPECT_EQ(d.y1, 2); EXPECT_EQ(d.x2, 9); EXPECT_EQ(d.y2, 8);
}

TEST(RecordHeader, LittleEndianAndStreamState) {
  std::ostringstream out;
  EXPECT_TRUE(WriteCodeValue(out, 4, 1408));
  EXPECT_TRUE(WriteCodeValue(out, -1, 0x01020304));
  EXPECT_EQ(out.str(), std::string("\x04\0\0\0\x80\x05\0\0\xff\xff\xff\xff\x04\x03\x02\x01", 16));
  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_FALSE(WriteCodeValue(bad, 1, 2));
}

TEST(GrowBuffers, SizesAndContent) {
  GrowBuffer b;
  char data[2048];
  for (int i = 0; i < 2048; ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(BufferAppend(&b, data, 10), 0);
  EXPECT_EQ(b.capacity, 42);
  ASSERT_EQ(BufferAppend(&b, data + 10, 1990), 0);
  EXPECT_EQ(b.capacity, 2048);
  EXPECT_EQ(b.used, 2000);
  EXPECT_EQ(b.length, 2000);
  EXPECT_EQ(std::memcmp(b.data, data, 2000), 0);
  EXPECT_EQ(BufferAppend(&b, data, 0), 0);
  EXPECT_EQ(BufferAppend(&b, data, -5), 0);
  EXPECT_EQ(b.used, 2000);
  ASSERT_EQ(BufferReserve(&b, 100), 0);  // big enough: kept
  EXPECT_EQ(b.capacity, 2048);
  EXPECT_EQ(b.used, 0);
  ASSERT_EQ(BufferReserve(&b, 5000), 0);
  EXPECT_EQ(b.capacity, 5010);
  BufferRelease(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0);
  GrowBuffer r;
  ASSERT_EQ(BufferReserve(&r, 0), 0);
  EXPECT_EQ(r.data, nullptr);
  ASSERT_EQ(BufferReserve(&r, 20), 0);
  EXPECT_EQ(r.capacity, 30);
  BufferRelease(&r);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(AllocZeroed(&p, -1), kOutOfMemory);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(AllocZeroed(&p, 16), 0);
  EXPECT_EQ(static_cast<unsigned char*>(p)[15], 0);
  FreeAndNull(&p);
  EXPECT_EQ(p, nullptr);
  FreeAndNull(&p);
}

TEST(GrowBuffers, HugeAppendIsRefusedAndKeepsTheBuffer) {
  GrowBuffer b;
  ASSERT_EQ(BufferAppend(&b, "abc", 3), 0);
  b.used = 0x7FFFFF00;  // as if nearly full: the next size would pass the int range
  char more[256] = {};
  EXPECT_EQ(BufferAppend(&b, more, 256), kOutOfMemory);
  EXPECT_EQ(b.capacity, 35);
  b.used = 3;
  BufferRelease(&b);
}

TEST(RectArrays, CopyAssignEraseAndBounds) {
  RectArray empty;
  RectArray copy(empty);
  EXPECT_EQ(copy.size(), 0);
  RectArray a;
  a.push_back({1, 2, 3, 4});
  a.push_back({5, 6, 7, 8});
  const RectArray& same = a;  // a self-assignment, as a caller makes one through a reference
  a = same;
  EXPECT_EQ(a.size(), 2);
  RectArray b;
  b = a;
  EXPECT_EQ(b[1].x1, 5);
  b.erase(b.begin(), b.begin() + 1);
  EXPECT_EQ(b.size(), 1);
  EXPECT_EQ(b[0].x1, 5);
  b.assign(3, RectTD{9, 9, 9, 9});
  EXPECT_EQ(b.size(), 3);
  b.assign(0, RectTD{});
  EXPECT_EQ(b.size(), 0);
  const RectArray& ca = a;
  EXPECT_EQ(ca[0].y2, 4);
  EXPECT_THROW(a[2], std::out_of_range);
  EXPECT_THROW(a[-1], std::out_of_range);
  a.clear();
  EXPECT_EQ(a.size(), 0);
}
