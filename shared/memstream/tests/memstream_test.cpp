#include "memstream/memstream.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

using memstream::QXMemStream;

namespace {

std::string readAll(std::istream& s) {
  std::string out;
  char buf[777];
  while (s.read(buf, sizeof buf) || s.gcount() > 0) out.append(buf, static_cast<size_t>(s.gcount()));
  return out;
}

std::string pattern(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

}  // namespace

TEST(QXMemStream, BlockSizeFollowsTheHint) {
  struct Case { unsigned hint, block; };
  const Case cases[] = {{0, 8192}, {1, 32}, {31, 32}, {32, 64}, {8160, 8192},
                        {8192, 8224}, {20000, 6688}, {0xFFFFFFFFu, 8224}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(memstream::BlockSizeForHint(c.hint), c.block);
    std::unique_ptr<QXMemStream> s(QXMemStream_Create(c.hint));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->buffer()->blockSize(), c.block);
  }
  std::unique_ptr<QXMemStream> d(QXMemStream_CreateDefault());
  EXPECT_EQ(d->buffer()->blockSize(), 8192u);
}

TEST(QXMemStream, EmptyStreamReadsEndOfFileAndHasSizeZero) {
  std::unique_ptr<QXMemStream> s(QXMemStream_CreateDefault());
  EXPECT_EQ(s->get(), std::char_traits<char>::eof());
  EXPECT_TRUE(s->eof());
  s->clear();
  s->seekg(0, std::ios_base::end);
  EXPECT_EQ(static_cast<std::streamoff>(s->tellg()), 0);
}

TEST(QXMemStream, FullBlockAppendsTheNextAndSizeCountsIt) {
  std::unique_ptr<QXMemStream> s(QXMemStream_CreateDefault());
  const std::string data = pattern(8192, 1);
  s->write(data.data(), static_cast<std::streamsize>(data.size()));
  EXPECT_EQ(s->buffer()->blockCount(), 2u);
  EXPECT_EQ(static_cast<std::streamoff>(s->seekp(0, std::ios_base::end).tellp()), 8192);
  s->put('x');
  s->seekg(0, std::ios_base::end);
  EXPECT_EQ(static_cast<std::streamoff>(s->tellg()), 8193);
  s->seekg(0);
  EXPECT_EQ(readAll(*s), data + "x");
}

TEST(QXMemStream, ReadingPicksUpBytesWrittenAfterTheEnd) {
  for (unsigned block : {32u, 8192u}) {
    SCOPED_TRACE(block);
    QXMemStream s(nullptr, block, false);
    const std::string a = pattern(50, 2), b = pattern(40, 3);
    s.write(a.data(), 50);
    EXPECT_EQ(readAll(s), a);
    s.clear();
    s.write(b.data(), 40);
    EXPECT_EQ(readAll(s), b);  // no seek in between
  }
}

TEST(QXMemStream, InputSeekStopsAtTheSize) {
  QXMemStream s(nullptr, 32, false);
  s << "0123456789";
  s.seekg(10);
  EXPECT_TRUE(s.good());
  EXPECT_EQ(s.get(), std::char_traits<char>::eof());
  s.clear();
  s.seekg(4);
  s.seekg(11);
  EXPECT_TRUE(s.fail());
  s.clear();
  EXPECT_EQ(s.get(), '4');  // the position stayed
}

TEST(QXMemStream, OutputSeekBeyondTheEndExtendsWithZeros) {
  QXMemStream s(nullptr, 32, false);
  s << "abc";
  s.seekp(100);
  EXPECT_TRUE(s.good());
  s << "Z";
  s.seekg(0, std::ios_base::end);
  EXPECT_EQ(static_cast<std::streamoff>(s.tellg()), 101);
  s.seekg(0);
  std::string all = readAll(s);
  EXPECT_EQ(all, std::string("abc") + std::string(97, '\0') + "Z");
}

TEST(QXMemStream, PutBackCrossesBlocksButNotTheStart) {
  QXMemStream s(nullptr, 32, false);
  const std::string data = pattern(64, 4);
  s.write(data.data(), 64);
  s.seekg(32);
  EXPECT_TRUE(s.putback('?'));  // steps back; the stored byte stays
  EXPECT_EQ(s.get(), static_cast<unsigned char>(data[31]));
  EXPECT_EQ(s.get(), static_cast<unsigned char>(data[32]));
  s.seekg(64);
  EXPECT_TRUE(s.unget());
  EXPECT_EQ(s.get(), static_cast<unsigned char>(data[63]));
  s.seekg(0);
  EXPECT_FALSE(s.putback('?'));
  s.clear();
  s.seekg(0);
  EXPECT_FALSE(s.unget());
}

TEST(QXMemStream, ReadsFromItsSourceAndOwnsIt) {
  const std::string data = pattern(1000, 5);
  auto* src = new std::istringstream(data);
  QXMemStream s(src, 64, true);
  EXPECT_EQ(readAll(s), data);
  s.clear();
  s.seekg(0, std::ios_base::end);
  EXPECT_EQ(static_cast<std::streamoff>(s.tellg()), 1000);
  auto* src2 = new std::istringstream(data);
  QXMemStream t(src2, 64, true);
  t.seekg(900);  // seeking reads the source as far as needed
  EXPECT_EQ(readAll(t), data.substr(900));
}

// Random writes, seeks and reads against a string holding what the stream should.
TEST(QXMemStream, RandomOperationsMatchAModel) {
  std::mt19937 rng(42);
  for (unsigned block : {2u, 3u, 32u, 100u, 8192u}) {
    SCOPED_TRACE(block);
    QXMemStream s(nullptr, block, false);
    std::string model;
    size_t rpos = 0, wpos = 0;
    for (int op = 0; op < 3000; ++op) {
      switch (rng() % 5) {
        case 0: case 1: {  // write
          s.clear();
          std::string d = pattern(rng() % (3 * block + 2), static_cast<unsigned>(rng()));
          s.write(d.data(), static_cast<std::streamsize>(d.size()));
          if (model.size() < wpos + d.size()) model.resize(wpos + d.size(), '\0');
          model.replace(wpos, d.size(), d);
          wpos += d.size();
          break;
        }
        case 2: {  // read
          size_t n = rng() % (2 * block + 3);
          std::string got(n, '\0');
          s.clear();
          s.read(got.data(), static_cast<std::streamsize>(n));
          got.resize(static_cast<size_t>(s.gcount()));
          size_t avail = rpos < model.size() ? model.size() - rpos : 0;
          ASSERT_EQ(got, model.substr(rpos, std::min(n, avail)));
          rpos += got.size();
          break;
        }
        case 3: {  // seek the read position
          s.clear();
          size_t to = rng() % (model.size() + 2);
          s.seekg(static_cast<std::streamoff>(to));
          if (to <= model.size()) {
            ASSERT_FALSE(s.fail());
            rpos = to;
          } else {
            ASSERT_TRUE(s.fail());
          }
          break;
        }
        case 4: {  // seek the write position, sometimes past the end
          s.clear();
          size_t to = rng() % (model.size() + block + 1);
          s.seekp(static_cast<std::streamoff>(to));
          ASSERT_FALSE(s.fail());
          wpos = to;
          if (model.size() < to) model.resize(to, '\0');
          break;
        }
      }
    }
    s.clear();
    s.seekg(0);
    ASSERT_EQ(readAll(s), model);
    EXPECT_EQ(s.buffer()->size(), model.size());
  }
}
