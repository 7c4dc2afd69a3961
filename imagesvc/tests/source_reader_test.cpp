#include "imagesvc/gs_source_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "imagesvc/gs_error.h"

namespace source_reader_test {

using namespace QXGraphicService_NS;

namespace {

std::istringstream bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return std::istringstream(s);
}

int thrownCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const GS_Error& e) {
    return e.errCode();
  }
  return 0;
}

}  // namespace

TEST(GS_SourceReader, AttachRewindsTheStream) {
  auto s = bytes({7, 8, 9});
  s.get();
  s.get();
  GS_SourceReader r;
  EXPECT_EQ(r.attach(&s), &s);
  EXPECT_EQ(r.getByte(false), 7);
  EXPECT_EQ(r.attach(nullptr), nullptr);
}

TEST(GS_SourceReader, NumbersInBothByteOrders) {
  auto s = bytes({1, 2, 3, 4});
  GS_SourceReader r;
  r.attach(&s);
  EXPECT_EQ(r.readU16BE(), 258);
  r.seek(0, 0);
  EXPECT_EQ(r.readU16LE(), 513);
  r.seek(0, 0);
  EXPECT_EQ(r.readU32BE(), 16909060u);
  r.seek(0, 0);
  EXPECT_EQ(r.readU32LE(), 67305985u);
}

TEST(GS_SourceReader, EndOfStream) {
  auto s = bytes({0xAB});
  GS_SourceReader r;
  r.attach(&s);
  EXPECT_EQ(r.getByte(true), 0xAB);
  EXPECT_EQ(r.getByte(true), -1);
  EXPECT_TRUE(r.atEnd());
  EXPECT_EQ(thrownCode([&] { r.getByte(false); }), GS_ERR_READ);
  r.seek(0, 0);
  EXPECT_EQ(thrownCode([&] { r.readU16LE(); }), GS_ERR_READ);
  r.seek(0, 0);
  EXPECT_EQ(thrownCode([&] { r.readU32BE(); }), GS_ERR_READ);
}

// A short block read reports what it read; readExact turns it into an error.
TEST(GS_SourceReader, ShortReadsReportTheRealCount) {
  auto s = bytes({1, 2, 3});
  GS_SourceReader r;
  r.attach(&s);
  unsigned char buf[8] = {};
  EXPECT_EQ(r.read(buf, 2, 4), 3u);
  EXPECT_EQ(buf[2], 3);
  // The stream stays usable after the short read.
  r.seek(1, 0);
  EXPECT_EQ(r.getByte(false), 2);
  r.seek(0, 0);
  EXPECT_EQ(thrownCode([&] { r.readExact(buf, 4); }), GS_ERR_EOF);
  r.seek(0, 0);
  EXPECT_EQ(thrownCode([&] { r.readExact(buf, 3); }), 0);
}

TEST(GS_SourceReader, LengthAndReadAtKeepThePosition) {
  std::istringstream s(std::string(1000, 'x'));
  GS_SourceReader r;
  r.attach(&s);
  r.seek(10, 0);
  EXPECT_EQ(r.length(), 1000);
  EXPECT_EQ(r.tell(), 10);
  char buf[4];
  EXPECT_EQ(r.readAt(buf, 4, 998), 2u);
  EXPECT_EQ(r.tell(), 10);
  r.seek(-2, 2);
  EXPECT_EQ(r.tell(), 998);
  r.seek(1, 1);
  EXPECT_EQ(r.tell(), 999);
}

TEST(GS_SourceReader, GrowArrayKeepsUsedBytesAndZeroesTheRest) {
  unsigned char* a = new unsigned char[3]{5, 6, 7};
  unsigned char* b = GS_GrowArray(a, 2, 6);
  ASSERT_NE(b, nullptr);
  const unsigned char want[6] = {5, 6, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(b, want, 6), 0);
  delete[] b;
}

}  // namespace source_reader_test
