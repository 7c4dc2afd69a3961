/*
 * Pins down how a memory block grows, rewinds, swaps and takes in a stream. Length marks the end
 * of the data and position the place of the next read or write, so the tests check the two along
 * with the capacity.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "block_util.h"
#include "memstream/memstream.h"

namespace memblock_test {

TEST(MemBlock, GrowthRule) {
  // Capacity stays above the bytes needed: 31 fit in 32, but 32 grow the block to 64, and 2047
  // still fit in 2048.
  struct Case { int32_t capacity, position, count, expected; };
  const Case cases[] = {
      {0, 0, 1, 32}, {0, 0, 31, 32}, {0, 0, 32, 64}, {100, 0, 100, 5120}, {2048, 1500, 700, 15360}, {2048, 0, 2047, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.capacity) + "/" + std::to_string(c.position) + "/" + std::to_string(c.count));
    FtCMemBlockTD b;
    ASSERT_EQ(Ft_InitMemBlock(&b, c.capacity), 0);
    // Pretends that earlier data was written, so the write starts in the middle of the block.
    b.length = b.position = c.position;
    Bytes data(static_cast<size_t>(c.count), 'q');
    ASSERT_EQ(MemWriteData(&b, data.data(), c.count), 0);
    EXPECT_EQ(b.capacity, c.expected);
    EXPECT_EQ(b.length, c.position + c.count);
    EXPECT_EQ(b.position, b.length);
    MemClear(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
  }
}

TEST(MemBlock, RewindReadExchange) {
  Block a(std::string("hello world")), b;
  MemRewind(&a, FT_REWIND_READ);
  char buf[8];
  EXPECT_EQ(Ft_ReadMemBlock(&a, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Of 11 characters 5 are gone, so a request for 8 returns the 6 left, and the next one returns
  // 0.
  EXPECT_EQ(Ft_ReadMemBlock(&a, buf, 8), 6);
  EXPECT_EQ(Ft_ReadMemBlock(&a, buf, 8), 0);
  MemRewind(&a, FT_REWIND_READ);
  ASSERT_EQ(MemWriteData(&a, "abc", 3), 0);
  EXPECT_EQ(a.text(), "abc");  // a write cuts off what followed
  MemExchange(&a, &b);
  EXPECT_EQ(a.b.data, nullptr);
  EXPECT_EQ(b.text(), "abc");
  // Rewinding for writing drops the contents but keeps the memory for reuse.
  MemRewind(&b, FT_REWIND_WRITE);
  EXPECT_EQ(b.b.length, 0);
  EXPECT_GT(b.b.capacity, 0);
  EXPECT_EQ(MemWriteData(&b, "x", 0), 0);
  EXPECT_EQ(MemWriteData(&b, "x", -5), 0);
}

TEST(MemBlock, InconsistentBlockIsRefused) {
  FtCMemBlockTD b{10, 20, 5, nullptr};
  EXPECT_EQ(MemWriteData(&b, "abc", 3), 2);
  FtCMemBlockTD c{};
  EXPECT_EQ(Ft_InitMemBlock(&c, 16), 0);
  EXPECT_EQ(c.capacity, 16);
  EXPECT_EQ(c.data[15], 0);
  MemClear(&c);
}

TEST(MemBlock, AppendStreamTakesTheRestOfTheStream) {
  std::unique_ptr<memstream::QXMemStream> s(QXMemStream_CreateDefault());
  const Bytes data = RandomBytes(20000, 11);
  s->write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  s->seekg(100);
  Block b(std::string("xy"));
  ASSERT_EQ(Ft_AppendStream(&b, s.get()), 0);
  Bytes expect = {'x', 'y'};
  expect.insert(expect.end(), data.begin() + 100, data.end());
  EXPECT_EQ(b.bytes(), expect);
  // 19902 bytes round down to 19 * 1024 = 19456, and one more 1024 gives 20480.
  EXPECT_EQ(b.b.capacity, (2 + 19900) / 1024 * 1024 + 1024);
  std::istringstream empty;
  // An empty stream is no error and leaves the length as it was.
  EXPECT_EQ(Ft_AppendStream(&b, &empty), 0);
  EXPECT_EQ(b.b.length, 19902);
}

}  // namespace memblock_test
