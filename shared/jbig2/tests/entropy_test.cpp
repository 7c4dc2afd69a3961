// Entropy decoders and code tables on hand-made and generated bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>

#include "arith_decoder.h"
#include "filters/ccitt.h"
#include "filters/memblock.h"
#include "huffman.h"
#include "jbig2_writer.h"
#include "memstream/memstream.h"
#include "mmr_decoder.h"

namespace {

// An input over a memory stream holding `bytes`.
struct Source {
  explicit Source(const std::vector<uint8_t>& bytes) : s(QXMemStream_Create(0)) {
    s->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    in.open(s->rdbuf(), bytes.size());
  }
  std::unique_ptr<memstream::QXMemStream> s;
  JBIG2Input in;
};

TEST(JBIG2Arith, IntegersFromAnIndependentEncoder) {
  const int64_t values[] = {0, 1, -1, 3, 4, -5, 19, 20, 83, 84, 339, 340, 4435, 4436, -4436, 100000, jbig2w::kOob,
                            2147483647, -2147483647};
  jbig2w::MqEncoder e;
  jbig2w::Contexts cx(512, 0);
  for (int64_t v : values) jbig2w::encodeInt(e, cx, v);
  jbig2w::Contexts idcx(1 << 6, 0);
  for (uint32_t id : {0u, 17u, 31u, 5u}) jbig2w::encodeId(e, idcx, id, 5);
  Source src(e.finish());
  JBIG2ArithDecoder d;
  d.setInput(&src.in);
  d.start();
  JBIG2ArithContexts c, ids;
  c.reset(512);
  ids.reset(1 << 6);
  for (int64_t v : values) {
    SCOPED_TRACE(v);
    int32_t got = 0;
    const bool ok = d.decodeInt(c.data(), got);
    if (v == jbig2w::kOob) {
      EXPECT_FALSE(ok);  // sign 1 with value 0
    } else {
      ASSERT_TRUE(ok);
      EXPECT_EQ(got, v);
    }
  }
  for (uint32_t id : {0u, 17u, 31u, 5u}) EXPECT_EQ(d.decodeId(ids.data(), 5), id);
}

TEST(JBIG2Arith, EndOfDataReadsOnesAndEndsCountedLoops) {
  Source src({0x12});
  JBIG2ArithDecoder d;
  d.setInput(&src.in);
  d.start();
  JBIG2ArithContexts c;
  c.reset(512);
  for (int i = 0; i < 100000 && !d.exhausted(); ++i) {
    int32_t v;
    d.decodeInt(c.data(), v);
  }
  EXPECT_TRUE(d.exhausted());
}

// Flushed code, with and without its end marker, decodes to its last decision before the
// decoder counts as exhausted: the filler allowance covers what the registers read ahead.
TEST(JBIG2Arith, FlushedCodeEndsBeforeExhaustion) {
  for (unsigned seed = 0; seed < 64; ++seed) {
    for (const bool marker : {true, false}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " marker " << marker);
      std::mt19937 rng(seed);
      // Skewed bits over a few contexts; every fourth stream ends in a long run of one value,
      // the costliest tail a context can carry.
      std::vector<std::pair<size_t, int>> bits;
      const size_t n = 1 + rng() % 3000;
      for (size_t i = 0; i < n; ++i) bits.push_back({rng() % 4, rng() % 16 < 1 + seed % 8 ? 1 : 0});
      if (seed % 4 == 0) bits.insert(bits.end(), 300000 + rng() % 1000, {0, 0});
      if (seed % 8 == 0) bits.push_back({0, 1});
      jbig2w::MqEncoder e;
      jbig2w::Contexts ecx(4, 0);
      for (const auto& [cx, bit] : bits) e.encode(ecx, cx, bit);
      Source src(e.finish(marker));
      JBIG2ArithDecoder d;
      d.setInput(&src.in);
      d.start();
      JBIG2ArithContexts dcx;
      dcx.reset(4);
      for (size_t i = 0; i < bits.size(); ++i) {
        ASSERT_FALSE(d.exhausted()) << "decision " << i << " of " << bits.size();
        ASSERT_EQ(d.decodeBit(dcx.data() + bits[i].first), bits[i].second) << "decision " << i;
      }
    }
  }
}

// With no data at all the filler bytes alone drive the decisions; an adapted context takes
// some 2^18 of them per byte, so only a few bytes of filler may be handed out.
TEST(JBIG2Arith, NoDataIsExhaustedWithinAFewFillerBytes) {
  Source src({});
  JBIG2ArithDecoder d;
  d.setInput(&src.in);
  d.start();
  JBIG2ArithContexts c;
  c.reset(1);
  uint64_t decisions = 0;
  while (!d.exhausted() && decisions < (uint64_t(1) << 27)) {
    d.decodeBit(c.data());
    ++decisions;
  }
  EXPECT_TRUE(d.exhausted());
  EXPECT_LT(decisions, uint64_t(1) << 22);
}

TEST(JBIG2Huffman, StandardTableB1) {
  // 0 then 0101: the first line, value 5.
  Source src({0x28});
  JBIG2HuffDecoder h;
  h.setInput(&src.in);
  int32_t v = 0;
  ASSERT_TRUE(h.decode(JBIG2StandardTable(1), v));
  EXPECT_EQ(v, 5);
}

TEST(JBIG2Huffman, StandardTablesAgainstTheGeneratorsCoder) {
  struct Case { int table; int64_t value; };
  const Case cases[] = {{1, 0},     {1, 15},    {1, 16},  {1, 65807}, {1, 70000}, {2, 0},   {2, 74},
                        {2, 75},    {2, jbig2w::kOob}, {3, -256}, {3, -300}, {3, 2}, {4, 1}, {4, 76},
                        {5, -255},  {5, -1000}, {6, -2048}, {6, -2049}, {6, 2047}, {6, 5000}, {7, -1025},
                        {8, -16},   {8, 1669},  {8, jbig2w::kOob}, {9, -32}, {9, 3338}, {10, -22}, {10, 4165},
                        {11, 1},    {11, 141},  {12, 72},  {13, 7}, {14, -2}, {14, 2}, {15, -25}, {15, 24}};
  jbig2w::BitWriter w;
  for (const Case& c : cases) jbig2w::huffEncode(w, c.table, c.value);
  Source src(w.take());
  JBIG2HuffDecoder h;
  h.setInput(&src.in);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "B." << c.table << " " << c.value);
    int32_t v = 0;
    const bool ok = h.decode(JBIG2StandardTable(c.table), v);
    EXPECT_EQ(ok, c.value != jbig2w::kOob);
    if (ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

TEST(JBIG2Huffman, CodeTableSegment) {
  // OOB off, HTPS 2, HTRS 3; HTLOW 0, HTHIGH 16; lines (2 bits prefix, 3 bits range): 1/3, 2/3;
  // lower prefix 3, upper prefix 3.
  jbig2w::BitWriter w;
  w.bits((1 << 1) | (2 << 4), 8);
  w.bits(0, 32);
  w.bits(16, 32);
  w.bits(1, 2), w.bits(3, 3);
  w.bits(2, 2), w.bits(3, 3);
  w.bits(3, 2);
  w.bits(3, 2);
  Source src(w.take());
  JBIG2HuffDecoder h;
  h.setInput(&src.in);
  auto t = JBIG2ReadCodeTable(src.in, h, 7);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->lines.size(), 5u);
  EXPECT_EQ(t->lines[0].value, 0);
  EXPECT_EQ(t->lines[0].prefixLength, 1);
  EXPECT_EQ(t->lines[1].value, 8);
  EXPECT_EQ(t->lines[2].value, -1);
  EXPECT_EQ(t->lines[2].rangeLength, kHuffLower);
  EXPECT_EQ(t->lines[3].value, 16);
  EXPECT_EQ(t->lines[3].rangeLength, 32);
  EXPECT_EQ(t->lines[4].rangeLength, kHuffEnd);
}

TEST(JBIG2Huffman, CodeTableBoundedByItsData) {
  // Range length 0 from a huge range: the lines run out with the data instead of growing.
  std::vector<uint8_t> seg = {0x00, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x80};
  Source src(seg);
  JBIG2HuffDecoder h;
  h.setInput(&src.in);
  EXPECT_FALSE(JBIG2ReadCodeTable(src.in, h, 1));
}

TEST(JBIG2Mmr, InvalidFirstCodeLeavesTheBitmapWhite) {
  Source src({0x02, 0x00, 0xFF, 0xFF});  // 0000001: an extension code, not supported
  JBIG2MmrDecoder m;
  m.setInput(&src.in);
  auto bm = JBIG2Bitmap::make(40, 3);
  bm->fill(1);
  m.decode(*bm, 4);
  for (size_t i = 0; i < bm->byteSize(); ++i) EXPECT_EQ(bm->data()[i], 0);
  EXPECT_EQ(src.in.pos(), 4u);
}

TEST(JBIG2Mmr, EndOfBlockIsFoundAfterFillBits) {
  // 101 (three bits of a row), then the end-of-block code, then unrelated bytes.
  jbig2w::BitWriter w;
  w.bits(0x5, 3);
  w.bits(0x001001, 24);
  w.align();
  w.bits(0xFFFF, 16);
  const std::vector<uint8_t> b = w.take();
  EXPECT_EQ(JBIG2MmrDecoder::endOfBlock(b.data(), b.size()), 4u);
  const std::vector<uint8_t> none = {0xFF, 0x80, 0x01};
  EXPECT_EQ(JBIG2MmrDecoder::endOfBlock(none.data(), none.size()), 3u);
}

// Group 4 data of a random bitmap from the fax encoder; rows of the bitmap with 1 = black.
std::vector<uint8_t> g4Of(const JBIG2Bitmap& bm) {
  FtCMemBlockTD raster, coded;
  MemInit(&raster);
  MemInit(&coded);
  for (int32_t y = 0; y < bm.height(); ++y)
    for (int32_t i = 0; i < bm.rowLength(); ++i) {
      const uint8_t b = static_cast<uint8_t>(~bm.row(y)[i]);
      MemWriteData(&raster, &b, 1);
    }
  EXPECT_EQ(CcittFaxEncode(&raster, -1, bm.width(), bm.height(), 0, &coded), kCcittOk);
  std::vector<uint8_t> out(coded.data, coded.data + coded.length);
  MemClear(&raster);
  MemClear(&coded);
  return out;
}

TEST(JBIG2Mmr, RowsOfEveryWidthFromTheFaxEncoder) {
  std::mt19937 rng(7);
  for (int32_t w : {1, 7, 8, 9, 63, 1001}) {
    auto want = JBIG2Bitmap::make(w, 40);
    // Runs of random length, so that every coding mode occurs.
    int colour = 0;
    for (int32_t y = 0; y < want->height(); ++y)
      for (int32_t x = 0; x < w; ++x) {
        if (rng() % (y % 3 ? 9 : 2) == 0) colour ^= 1;
        if (colour) want->row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      }
    const std::vector<uint8_t> data = g4Of(*want);
    // Whole data, then cut: the rows before the cut stay, the rest are white.
    for (size_t cut : {data.size(), data.size() / 2}) {
      Source src(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut)));
      JBIG2MmrDecoder m;
      m.setInput(&src.in);
      auto bm = JBIG2Bitmap::make(w, want->height());
      bm->fill(1);
      m.decode(*bm, static_cast<int64_t>(cut));
      int32_t same = 0;
      while (same < bm->height() &&
             std::equal(bm->row(same), bm->row(same) + bm->rowLength(), want->row(same)))
        ++same;
      if (cut == data.size()) {
        EXPECT_EQ(same, bm->height()) << "width " << w;
      } else {
        EXPECT_GT(same, 0) << "width " << w;
        EXPECT_LT(same, bm->height()) << "width " << w;
        for (int32_t y = same + 1; y < bm->height(); ++y)
          EXPECT_TRUE(std::all_of(bm->row(y), bm->row(y) + bm->rowLength(), [](uint8_t b) { return b == 0; }))
              << "width " << w << " row " << y;
      }
    }
  }
}

}  // namespace
