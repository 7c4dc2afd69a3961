#include "streamx/qlcustomstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using QelCommon::QLCustomStream;
using QelCommon::QLCustomStreamBuf;
using QelCommon::QLCustomStreamController;

namespace {

// Serves a script of read results and records every write.
class ScriptedController : public QLCustomStreamController {
 public:
  std::string source;         // bytes served by readBytes
  std::deque<int> readSizes;  // each readBytes gives at most this many; <0 fails; empty: as asked
  std::vector<std::string> writes;
  int takeLimit = -1;         // writeBytes takes at most this many (-1: all)
  int readCalls = 0;

  int readBytes(char* dest, int max) override {
    ++readCalls;
    int n = max;
    if (!readSizes.empty()) {
      n = readSizes.front();
      readSizes.pop_front();
      if (n < 0) return n;
      n = std::min(n, max);
    }
    n = std::min<int>(n, static_cast<int>(source.size() - pos_));
    std::memcpy(dest, source.data() + pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return n;
  }
  int writeBytes(const char* src, int count) override {
    writes.emplace_back(src, static_cast<size_t>(count));
    return takeLimit < 0 ? count : std::min(count, takeLimit);
  }
  std::string written() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }

 private:
  size_t pos_ = 0;
};

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

TEST(QLCustomStream, OpensOverController) {
  ScriptedController c;
  QLCustomStream s(&c);
  EXPECT_TRUE(s.is_open());
  EXPECT_TRUE(s.good());
  EXPECT_EQ(s.rdbuf()->in_avail(), 0);
}

TEST(QLCustomStream, WriteReachesControllerWhenAreaFillsOrAtDestruction) {
  struct Case {
    size_t bytes;
    bool flush;
    std::vector<size_t> whileOpen;  // sizes of writeBytes calls before destruction
    std::vector<size_t> total;      // all calls, destruction included
  };
  const Case kCases[] = {
      {10, true, {}, {10}},
      {8201, false, {}, {8201}},
      {8202, false, {8202}, {8202}},
      {8203, false, {8202}, {8202, 1}},
      {20000, false, {8202, 8202}, {8202, 8202, 3596}},
      {0, true, {}, {}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.bytes);
    ScriptedController c;
    const std::string data = pattern(k.bytes);
    {
      QLCustomStream s(&c);
      s.write(data.data(), static_cast<std::streamsize>(data.size()));
      if (k.flush) s.flush();
      EXPECT_TRUE(s.good());
      std::vector<size_t> sizes;
      for (const auto& w : c.writes) sizes.push_back(w.size());
      EXPECT_EQ(sizes, k.whileOpen);
    }
    std::vector<size_t> sizes;
    for (const auto& w : c.writes) sizes.push_back(w.size());
    EXPECT_EQ(sizes, k.total);
    EXPECT_EQ(c.written(), data);
  }
}

TEST(QLCustomStream, OutputPositionCountsHandedAndPendingBytes) {
  ScriptedController c;
  QLCustomStream s(&c);
  EXPECT_EQ(static_cast<long long>(s.tellp()), 0);
  const std::string data = pattern(20000);
  s.write(data.data(), static_cast<std::streamsize>(data.size()));
  EXPECT_EQ(static_cast<long long>(s.tellp()), 20000);
  ASSERT_EQ(c.writes.size(), 2u);
  EXPECT_EQ(c.writes[0].size() + c.writes[1].size(), 16404u);
  // Seeking moves nothing: the position stays where the output is.
  s.seekp(5, std::ios::beg);
  EXPECT_EQ(static_cast<long long>(s.tellp()), 20000);
}

TEST(QLCustomStream, ControllerTakingFewerBytesFailsTheWrite) {
  ScriptedController c;
  c.takeLimit = 100;
  QLCustomStream s(&c);
  const std::string data = pattern(9000);
  s.write(data.data(), static_cast<std::streamsize>(data.size()));
  EXPECT_TRUE(s.bad());
}

TEST(QLCustomStream, BytesAfterAShortTakeAreNotSentAgain) {
  ScriptedController c;
  c.takeLimit = 100;
  const std::string data = pattern(9000);
  {
    QLCustomStream s(&c);
    s.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(s.bad());
    s.clear();
    s.write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(s.bad());
  }
  ASSERT_EQ(c.writes.size(), 1u);
  EXPECT_EQ(c.writes[0], data.substr(0, 8202));
}

TEST(QLCustomStream, ControllerFailingOnWriteFailsTheWrite) {
  class Failing : public ScriptedController {
    int writeBytes(const char*, int) override { return -1; }
  } c;
  QLCustomStream s(&c);
  for (int i = 0; i < 9000 && s.good(); ++i) s.put('x');
  EXPECT_TRUE(s.bad());
}

TEST(QLCustomStream, ReadsWholeSourceAcrossRefills) {
  for (size_t n : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(30000)}) {
    SCOPED_TRACE(n);
    ScriptedController c;
    c.source = pattern(n);
    QLCustomStream s(&c);
    std::string got((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, c.source);
  }
}

TEST(QLCustomStream, ShortReadsThenEndGiveExactlyTheDeliveredBytes) {
  ScriptedController c;
  c.source = "abcdefgh";
  c.readSizes = {3, 0};
  QLCustomStream s(&c);
  char buf[16] = {};
  s.read(buf, sizeof buf);
  EXPECT_EQ(s.gcount(), 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_TRUE(s.eof());
}

TEST(QLCustomStream, ManySmallReadsAreJoined) {
  ScriptedController c;
  c.source = pattern(100);
  c.readSizes = std::deque<int>(100, 1);
  QLCustomStream s(&c);
  std::string got((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, c.source);
}

TEST(QLCustomStream, FailingReadIsEndOfFile) {
  ScriptedController c;
  c.source = pattern(50);
  c.readSizes = {5, -7};
  QLCustomStream s(&c);
  std::string got((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, c.source.substr(0, 5));
}

TEST(QLCustomStream, OverlongReadResultIsRejected) {
  class Liar : public QLCustomStreamController {
    int readBytes(char* dest, int max) override {
      std::memset(dest, 'z', static_cast<size_t>(max));
      return max + 100;
    }
    int writeBytes(const char*, int count) override { return count; }
  } c;
  QLCustomStream s(&c);
  EXPECT_EQ(s.get(), std::char_traits<char>::eof());
  EXPECT_TRUE(s.eof());
}

TEST(QLCustomStream, PutsBackUpToTenAcrossARefill) {
  ScriptedController c;
  c.source = pattern(40);
  c.readSizes = {20, 20};
  QLCustomStream s(&c);
  char buf[20];
  ASSERT_TRUE(s.read(buf, 20));
  ASSERT_EQ(s.get(), c.source[20]);  // refill keeps the last ten bytes
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(s.unget());
  }
  EXPECT_EQ(s.get(), c.source[10]);
  // An eleventh step back before the kept bytes fails.
  ScriptedController d;
  d.source = pattern(40);
  d.readSizes = {20, 20};
  QLCustomStream t(&d);
  ASSERT_TRUE(t.read(buf, 20));
  t.get();
  for (int i = 0; i < 11; ++i) t.unget();
  EXPECT_TRUE(t.good());
  t.unget();
  EXPECT_TRUE(t.bad());
}

TEST(QLCustomStream, PutBackAfterEndOfFileKeepsBytes) {
  ScriptedController c;
  c.source = pattern(15);
  QLCustomStream s(&c);
  char buf[15];
  ASSERT_TRUE(s.read(buf, 15));
  EXPECT_EQ(s.peek(), std::char_traits<char>::eof());
  s.clear();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(s.unget()) << i;
  std::string rest((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rest, c.source.substr(5));
}

TEST(QLCustomStreamBuf, WithoutControllerNothingMoves) {
  QLCustomStreamBuf b(nullptr);
  EXPECT_TRUE(b.is_open());
  EXPECT_EQ(b.sgetc(), std::char_traits<char>::eof());
  EXPECT_EQ(b.sputc('a'), 'a');
}

}  // namespace
