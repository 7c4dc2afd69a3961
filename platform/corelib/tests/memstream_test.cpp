#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "corelib/qxmemstream.h"

using namespace QXCommonNS;

namespace {

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Counts deletions of owned sources.
int g_deleted = 0;
class CountedStream : public std::istringstream {
public:
  explicit CountedStream(const std::string& s) : std::istringstream(s) {}
  ~CountedStream() override { ++g_deleted; }
};

}  // namespace

TEST(QXMemStream, WriteReadAndSeek) {
  QXMemStream m;
  EXPECT_EQ(m.length(), 0u);
  m.writeStr("hello ");
  m += std::string("wor\0ld", 6);
  EXPECT_EQ(m.length(), 12u);
  std::string got(12, ' ');
  m.read(&got[0], 12);
  EXPECT_EQ(got, std::string("hello wor\0ld", 12));
  m.seekg(6);
  EXPECT_EQ(m.get(), 'w');
  // Reading past the end fails; clearing and writing more makes it readable.
  m.seekg(0, std::ios::end);
  EXPECT_EQ(m.get(), EOF);
  m.clear();
  m.writeStr("!");
  EXPECT_EQ(m.get(), '!');
  // Seeking the read position past the end fails; the write position extends.
  m.clear();
  EXPECT_EQ(static_cast<long long>(m.rdbuf()->pubseekpos(100, std::ios::in)), -1);
  m.seekp(20);
  m.put('x');
  EXPECT_EQ(m.length(), 21u);
  std::string all;
  m.appendToString(all);
  EXPECT_EQ(all.substr(13, 7), std::string(7, '\0'));
  m.remove();
  EXPECT_EQ(m.length(), 0u);
  EXPECT_TRUE(m.good());
}

TEST(QXMemStream, CopiesASourceInBlocks) {
  std::string data = pattern(20000);
  std::istringstream src(data);
  QXMemStream m(&src, 8192, false, true);
  EXPECT_EQ(m.length(), 20000u);
  const char* p = nullptr;
  size_t sizes[4];
  std::string joined;
  m.seekg(0);
  for (size_t& s : sizes) {
    s = m.getBuffer(p);
    if (s) joined.append(p, s);
  }
  EXPECT_EQ(sizes[0], 8192u);
  EXPECT_EQ(sizes[1], 8192u);
  EXPECT_EQ(sizes[2], 3616u);
  EXPECT_EQ(sizes[3], 0u);
  EXPECT_EQ(joined, data);
}

TEST(QXMemStream, OwnedSourcesAreDeleted) {
  g_deleted = 0;
  {
    QXMemStream m(nullptr, 8192, false);
    m.setSource(new CountedStream(pattern(100)), true);
    m.setSource(new CountedStream("XYZ"), true);
    std::string s;
    m.appendToString(s);
    EXPECT_EQ(s, pattern(100) + "XYZ");
    EXPECT_EQ(g_deleted, 2);  // exhausted
  }
  {
    QXMemStream m(new CountedStream(pattern(50000)), 1024, true);
    EXPECT_EQ(m.get(), 'a');  // read lazily: the source is not exhausted yet
    EXPECT_EQ(g_deleted, 2);
  }
  EXPECT_EQ(g_deleted, 3);
}

TEST(QXMemStream, WritingOverASourceKeepsItsLaterBytes) {
  std::istringstream src(pattern(30));
  QXMemStream m(&src, 8, false);
  m.writeStr("XY");
  std::string s;
  m.appendToString(s);
  EXPECT_EQ(s, "XY" + pattern(30).substr(2));
}

TEST(QXMemStream, SearchSkipAndLineSeeks) {
  std::string text = pattern(8190) + "NEEDLE" + "tail";
  std::istringstream src(text);
  QXMemStream m(&src, 8192, false);
  ASSERT_TRUE(m.searchSeek("NEEDLE"));  // straddles the block boundary
  EXPECT_EQ(static_cast<long long>(m.tellg()), 8190);
  EXPECT_FALSE(m.searchSeek("absent"));
  EXPECT_EQ(static_cast<long long>(m.tellg()), 8190);
  EXPECT_FALSE(m.skipSeek("NEXDLE"));
  EXPECT_EQ(static_cast<long long>(m.tellg()), 8190);
  EXPECT_TRUE(m.skipSeek("NEEDLE"));
  EXPECT_EQ(m.get(), 't');
  EXPECT_FALSE(m.searchSeek(""));

  QXMemStream lines;
  lines.writeStr("a\r\n\r\nb");
  lines.seekEOL();
  EXPECT_EQ(lines.get(), 'b');
  QXMemStream flat;
  flat.writeStr("abc");
  flat.seekEOL();
  EXPECT_EQ(flat.get(), EOF);
  // A zero byte as a one-byte pattern.
  QXMemStream zeros;
  zeros += std::string("\0\0\0\0\0x", 6);
  const char zero = '\0';
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(zeros.skipSeek(&zero, 1));
  EXPECT_FALSE(zeros.skipSeek(&zero, 1));
  EXPECT_EQ(zeros.get(), 'x');
}

TEST(QXMemStream, CopyStreamAbandonAndKeepMemory) {
  std::string data = pattern(10000);
  std::istringstream in(data);
  QXMemStream m(nullptr, 4096);
  EXPECT_EQ(m.copyStream(in, 6000), 6000u);
  EXPECT_EQ(m.copyStream(in, 100000), 4000u);
  EXPECT_EQ(m.length(), 10000u);
  m.seekg(5000);
  m.abandonBuffer();  // drops the first block: positions count from 4096
  EXPECT_EQ(m.length(), 10000u - 4096u);
  EXPECT_EQ(static_cast<long long>(m.tellg()), 5000 - 4096);
  EXPECT_EQ(m.get(), data[5000]);

  std::istringstream big(pattern(100000));
  QXMemStream window(&big, 1024, false, false);
  std::string all;
  char c;
  while (window.get(c)) all += c;
  EXPECT_EQ(all, pattern(100000));
  window.clear();
  EXPECT_LE(window.length(), 3u * 1024u);  // a sliding window, not the whole source
}

TEST(QXMemStream, OpenTypeChecksum) {
  QXMemStream m;
  m += std::string("\x00\x00\x00\x01\x02", 5);
  EXPECT_EQ(m.calcOTFTableChecksum(), 0x02000001u);
  QXMemStream empty;
  EXPECT_EQ(empty.calcOTFTableChecksum(), 0u);
}

TEST(QXMemStream, PutBackAndIndependentPositions) {
  QXMemStream m;
  m.writeStr("abc");
  EXPECT_EQ(m.get(), 'a');
  m.unget();
  EXPECT_EQ(m.get(), 'a');
  m.writeStr("d");  // the write position did not follow the read position
  std::string s;
  m.appendToString(s);
  EXPECT_EQ(s, "abcd");
  m.seekg(0);
  EXPECT_FALSE(m.unget());
}

TEST(QXStrStream, ReadsBytesWithOrWithoutACopy) {
  std::string bytes("<a>\0b</a>", 9);
  QXStrStream copy(bytes, true);
  QXStrStream direct(bytes, false);
  bytes[1] = 'X';
  std::string a, b;
  std::getline(copy, a, '\xff');
  std::getline(direct, b, '\xff');
  EXPECT_EQ(a, std::string("<a>\0b</a>", 9));
  EXPECT_EQ(b, std::string("<X>\0b</a>", 9));
  direct.clear();
  direct.seekg(3);
  EXPECT_EQ(direct.get(), '\0');
}
