#include "fpbase/checked.h"
#include "fpbase/reader.h"
#include "fpbase/writer.h"

#include <gtest/gtest.h>

using fpbase::Reader;

TEST(Reader, ReadsBothByteOrdersAndStopsAtTheEnd) {
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0xFF};
  Reader r(bytes, sizeof bytes);
  uint16_t be = 0;
  ASSERT_TRUE(r.u16be(be));
  EXPECT_EQ(be, 0x1234);
  uint16_t le = 0;
  ASSERT_TRUE(r.u16le(le));
  EXPECT_EQ(le, 0x7856);
  uint32_t big = 7;
  EXPECT_FALSE(r.u32be(big));  // only one byte left
  EXPECT_EQ(big, 7u);          // untouched on failure
  EXPECT_EQ(r.pos(), 4u);
  int8_t s = 0;
  ASSERT_TRUE(r.i8(s));
  EXPECT_EQ(s, -1);
  EXPECT_TRUE(r.atEnd());
  EXPECT_FALSE(r.skip(1));
}

// What the writer puts down the reader takes back, in the byte order and layout the
// kept files have; a length past the end, a flag other than 0 or 1 or a count the rest
// cannot hold is refused without moving on.
TEST(Reader, ReadsWhatTheWriterWrote) {
  std::string s;
  fpbase::Writer w(s);
  w.u32le(0x01020304);
  w.i64le(-2);
  w.flag(true);
  w.f32le(1.5f);
  w.sized("ab");
  const char16_t units[] = u"\u3042z";
  w.sized16(units, 2);
  EXPECT_EQ(s, std::string("\x04\x03\x02\x01\xfe\xff\xff\xff\xff\xff\xff\xff\x01\x00\x00\xc0\x3f"
                           "\x02\x00\x00\x00" "ab" "\x02\x00\x00\x00\x42\x30z\x00",
                           31));
  Reader r(s.data(), s.size());
  uint32_t u = 0;
  uint64_t big = 0;
  bool flag = false;
  float f = 0;
  std::string b;
  std::u16string t;
  ASSERT_TRUE(r.u32le(u) && r.u64le(big) && r.flag(flag) && r.f32le(f) && r.sized(b) && r.sized16(t));
  EXPECT_EQ(u, 0x01020304u);
  EXPECT_EQ(static_cast<int64_t>(big), -2);
  EXPECT_TRUE(flag);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(b, "ab");
  EXPECT_EQ(t, std::u16string(u"\u3042z"));
  EXPECT_TRUE(r.atEnd());

  const std::string longer("\x05\x00\x00\x00" "abcd", 8), odd("\x02\x00\x00\x00" "abc", 7), two("\x02", 1);
  Reader a(longer.data(), longer.size());
  EXPECT_FALSE(a.sized(b));
  EXPECT_EQ(a.pos(), 0u);
  Reader c(odd.data(), odd.size());
  EXPECT_FALSE(c.sized16(t));
  EXPECT_EQ(c.pos(), 0u);
  Reader d(two.data(), two.size());
  EXPECT_FALSE(d.flag(flag));
  EXPECT_EQ(d.pos(), 0u);
  uint32_t n = 0;
  EXPECT_FALSE(Reader(longer.data(), longer.size()).count32le(n, 1));  // 5 items, 4 bytes left
  const std::string four("\x04\x00\x00\x00" "abcd", 8);
  EXPECT_TRUE(Reader(four.data(), four.size()).count32le(n, 1));
  EXPECT_EQ(n, 4u);
}

TEST(Reader, SubReaderIsConfinedToItsBytes) {
  const uint8_t bytes[] = {1, 2, 3, 4, 5};
  Reader r(bytes, sizeof bytes);
  Reader inner;
  ASSERT_TRUE(r.sub(inner, 2));
  uint16_t v;
  ASSERT_TRUE(inner.u16be(v));
  EXPECT_EQ(v, 0x0102);
  EXPECT_FALSE(inner.has(1));
  EXPECT_EQ(r.remaining(), 3u);
  EXPECT_FALSE(r.sub(inner, 4));
  EXPECT_FALSE(r.seek(6));
  EXPECT_TRUE(r.seek(5));
}

TEST(Checked, ReportsOverflow) {
  size_t out;
  EXPECT_TRUE(fpbase::checkedMul<size_t>(1u << 20, 1u << 20, out));
  EXPECT_FALSE(fpbase::checkedMul<size_t>(SIZE_MAX / 2, 3, out));
  EXPECT_FALSE(fpbase::checkedAdd<size_t>(SIZE_MAX, 1, out));
  EXPECT_FALSE(fpbase::checkedMul3(1u << 30, 1u << 30, 1u << 10, out));
  int16_t small;
  EXPECT_FALSE(fpbase::fitsIn<int16_t>(40000, small));
  EXPECT_FALSE(fpbase::fitsIn<int16_t>(-40000, small));
  uint8_t u8;
  EXPECT_FALSE(fpbase::fitsIn<uint8_t>(-1, u8));
  EXPECT_TRUE(fpbase::fitsIn<uint8_t>(255, u8));
  EXPECT_EQ(u8, 255);
  // Reals past the range, or no number, end at its ends or at 0.
  EXPECT_EQ(fpbase::saturatedTrunc<int32_t>(-2.9), -2);
  EXPECT_EQ(fpbase::saturatedTrunc<int32_t>(2147483647.5), INT32_MAX);
  EXPECT_EQ(fpbase::saturatedTrunc<int32_t>(-1e300), INT32_MIN);
  EXPECT_EQ(fpbase::saturatedTrunc<int32_t>(std::numeric_limits<double>::infinity()), INT32_MAX);
  EXPECT_EQ(fpbase::saturatedTrunc<int32_t>(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(fpbase::saturatedTrunc<int64_t>(1e19), INT64_MAX);
}

#include "fpbase/rc4.h"

// RFC 6229, key 0x0102030405 (40 bits), keystream at offsets 0 and 16.
TEST(Rc4, Rfc6229FortyBitKey) {
  const uint8_t key[] = {1, 2, 3, 4, 5};
  fpbase::Rc4 rc4(key, sizeof key);
  uint8_t zeros[32] = {}, out[32];
  rc4.process(zeros, out, sizeof out);
  const uint8_t expect0[] = {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27,
                             0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8};
  const uint8_t expect16[] = {0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc, 0x82, 0xd5,
                              0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19};
  EXPECT_EQ(0, memcmp(out, expect0, 16));
  EXPECT_EQ(0, memcmp(out + 16, expect16, 16));
}
