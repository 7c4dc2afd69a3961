// Filter entry points and memory blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The records of the stream filters, which the entry points exchange.
#include "filters/filter_types.h"
#include "imagesvc/gs_pcompress.h"

using QXGraphicService_NS::GS_Pcompress;

namespace {

struct Block {
  FtCMemBlockTD b;
  Block() { GS_Pcompress::MemInit(&b); }
  ~Block() { GS_Pcompress::MemClear(&b); }
  std::string str() const { return std::string(reinterpret_cast<const char*>(b.data), b.length); }
};

FilterPropTD Prop(FILTER_TYPE kind) {
  FilterPropTD p;
  std::memset(&p, 0, sizeof p);
  p.kind = kind;
  return p;
}

}  // namespace

TEST(GS_Pcompress, BlockGrowth) {
  struct Case { int32_t capacity, position, count, grown; };
  const Case cases[] = {{0, 0, 1, 32}, {0, 0, 31, 32}, {0, 0, 32, 64}, {100, 0, 100, 5120}, {2048, 1500, 700, 15360}};
  const std::vector<char> bytes(2048, 'q');
  for (const Case& c : cases) {
    Block block;
    if (c.capacity > 0) {
      // A block of the case's capacity, written up to its position.
      block.b.data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(c.capacity), 1));
      block.b.capacity = c.capacity;
      block.b.position = block.b.length = c.position;
    }
    ASSERT_EQ(GS_Pcompress::MemWriteData(&block.b, bytes.data(), c.count), 0);
    EXPECT_EQ(block.b.capacity, c.grown) << c.count;
    EXPECT_EQ(block.b.length, c.position + c.count);
  }
}

TEST(GS_Pcompress, RewindExchangeClear) {
  Block a, b;
  ASSERT_EQ(GS_Pcompress::MemWriteData(&a.b, "hello world", 11), 0);
  GS_Pcompress::MemRewind(&a.b, FT_REWIND_READ);
  EXPECT_EQ(a.b.length, 11);
  ASSERT_EQ(GS_Pcompress::MemWriteData(&a.b, "abc", 3), 0);
  EXPECT_EQ(a.str(), "abc");
  GS_Pcompress::MemExchange(&a.b, &b.b);
  EXPECT_EQ(a.b.data, nullptr);
  EXPECT_EQ(b.str(), "abc");
  GS_Pcompress::MemRewind(&b.b, FT_REWIND_WRITE);
  EXPECT_EQ(b.b.length, 0);
}

TEST(GS_Pcompress, FilterKinds) {
  Block src, dst;
  ASSERT_EQ(GS_Pcompress::MemWriteData(&src.b, "48656C6C6F>", 11), 0);
  EXPECT_EQ(GS_Pcompress::InflateStream(&src.b, &dst.b, FILTER_TYPE(FT_ASCIIHEX)), 0);
  EXPECT_EQ(dst.str(), "Hello");
  EXPECT_EQ(GS_Pcompress::InflateStream(&src.b, &dst.b, FILTER_TYPE(FT_UNKNOWN)), FT_ERR_UNSUPPORTED);
  EXPECT_EQ(dst.b.length, 0);
  FilterPropTD none = Prop(0);
  none.para.Predictor = 1;
  EXPECT_EQ(GS_Pcompress::InflateStream(&src.b, &dst.b, none), 0);
  EXPECT_EQ(dst.b.length, 0);

  // LZW through the same decoder as the exports.
  Block lzw;
  ASSERT_EQ(GS_Pcompress::MemWriteData(&lzw.b, "\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), 0);
  FilterPropTD p = Prop(FT_LZW);
  p.para.EarlyChange = 1;
  EXPECT_EQ(GS_Pcompress::InflateStream(&lzw.b, &dst.b, p), 0);
  EXPECT_EQ(dst.str(), "-----A---B");
}

TEST(GS_Pcompress, DctThroughTheJpegGlue) {
  std::vector<unsigned char> rgb(32 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i % 251);
  Block src, jpeg, back;
  ASSERT_EQ(GS_Pcompress::MemWriteData(&src.b, rgb.data(), static_cast<int32_t>(rgb.size())), 0);
  FilterPropTD p = Prop(FT_DCT);
  p.para.Columns = 32;
  p.para.Rows = 8;
  p.para.Colors = 3;
  p.para.BlackIs1 = 90;  // the quality
  ASSERT_EQ(GS_Pcompress::DeflateStream(&src.b, &jpeg.b, p, 0), 0);
  ASSERT_GT(jpeg.b.length, 100);
  EXPECT_EQ(jpeg.b.data[0], 0xFF);
  EXPECT_EQ(jpeg.b.data[1], 0xD8);

  FilterPropWithCSTD d;
  std::memset(&d, 0, sizeof d);
  d.prop.kind = FT_DCT;
  d.colorSpace = FT_CS_NOT_SET;
  ASSERT_EQ(GS_Pcompress::InflateStreamWithCS(&jpeg.b, &back.b, d), 0);
  EXPECT_EQ(back.b.length, 32 * 8 * 3);
  EXPECT_EQ(d.colorSpace, FT_CS_RGB);
  EXPECT_EQ(d.prop.para.BlackIs1, 92);  // the estimate of quality 90

  Block junk;
  ASSERT_EQ(GS_Pcompress::MemWriteData(&junk.b, "not a jpeg", 10), 0);
  EXPECT_EQ(GS_Pcompress::InflateStreamWithCS(&junk.b, &back.b, d), FT_ERR_DCT);
}
