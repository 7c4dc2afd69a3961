#include <gtest/gtest.h>

#include "block_util.h"

namespace predictor_test {

namespace {

FilterParaTD Para(int predictor, int columns, int colors, int bits, int rows = 0) {
  FilterParaTD p{};
  p.Predictor = predictor;
  p.Columns = columns;
  p.Colors = colors;
  p.BitsPerComponent = bits;
  p.Rows = rows;
  return p;
}

Decoded Undo(const Bytes& in, const FilterParaTD& para) {
  Block b(in);
  int rc = PdfPredictor(&b, para);
  return {rc, b.bytes()};
}

// Encodes rows with the given PNG filter types, by the PNG definitions.
Bytes PngEncode(const Bytes& data, size_t r, size_t bpp, const std::vector<int>& types) {
  Bytes out;
  Bytes prev(r, 0);
  for (size_t y = 0; y * r < data.size(); ++y) {
    const uint8_t* row = &data[y * r];
    int t = types[y % types.size()];
    out.push_back(static_cast<uint8_t>(t));
    for (size_t i = 0; i < r; ++i) {
      int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0, p = 0;
      if (t == 1) p = a;
      if (t == 2) p = b;
      if (t == 3) p = (a + b) / 2;
      if (t == 4) {
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out.push_back(static_cast<uint8_t>(row[i] - p));
    }
    prev.assign(row, row + r);
  }
  return out;
}

}  // namespace

TEST(Predictor, KnownCases) {
  EXPECT_EQ(Undo(Bytes{2, 1, 2, 3, 2, 1, 1, 1}, Para(12, 3, 1, 8)).out, (Bytes{1, 2, 3, 2, 3, 4}));
  // A type byte PNG does not define: the row as it is, the rows after it undone as usual.
  Decoded unknown = Undo(Bytes{5, 1, 2, 3, 2, 1, 1, 1, 255, 7, 8, 9}, Para(12, 3, 1, 8));
  EXPECT_EQ(unknown.rc, 0);
  EXPECT_EQ(unknown.out, (Bytes{1, 2, 3, 2, 3, 4, 7, 8, 9}));
  Decoded depth = Undo(Bytes{1, 2, 3}, Para(2, 1, 3, 2));
  EXPECT_EQ(depth.rc, -1);
  EXPECT_TRUE(depth.out.empty());
  EXPECT_EQ(Undo(Bytes{1, 2, 3}, Para(12, 0, 1, 8)).rc, -1);
  // No predictor, or an empty block: unchanged.
  EXPECT_EQ(Undo(Bytes{9, 8, 7}, Para(1, 0, 0, 0)).out, (Bytes{9, 8, 7}));
  EXPECT_EQ(Undo(Bytes{}, Para(12, 0, 0, 0)).rc, 0);
}

TEST(Predictor, TiffDepths) {
  // 8 bits, 2 colours: each byte adds the one two places before it.
  EXPECT_EQ(Undo(Bytes{10, 20, 1, 2, 1, 2}, Para(2, 3, 2, 8)).out, (Bytes{10, 20, 11, 22, 12, 24}));
  // 16 bits with carry.
  EXPECT_EQ(Undo(Bytes{0x00, 0xFF, 0x00, 0x01}, Para(2, 2, 1, 16)).out, (Bytes{0x00, 0xFF, 0x01, 0x00}));
  // 2 bits: samples 1,1,1,1 -> 1,2,3,0 (modulo 4); rows restart.
  EXPECT_EQ(Undo(Bytes{0x55, 0x55}, Para(2, 4, 1, 2)).out, (Bytes{0x6C, 0x6C}));
  // 1 bit: 1,0,1,1,0,0,0,0 -> 1,1,0,1,1,1,1,1
  EXPECT_EQ(Undo(Bytes{0xB0}, Para(2, 8, 1, 1)).out, (Bytes{0xDF}));
  // 4 bits: 3, 4 -> 3, 7
  EXPECT_EQ(Undo(Bytes{0x34}, Para(2, 2, 1, 4)).out, (Bytes{0x37}));
}

TEST(Predictor, RowsAreBoundedByTheInput) {
  // A short last PNG row is completed with zeros; rows beyond the data are not made up.
  EXPECT_EQ(Undo(Bytes{0, 1, 2, 3, 2, 1}, Para(12, 3, 1, 8, 100)).out, (Bytes{1, 2, 3, 2, 2, 3}));
  EXPECT_EQ(Undo(Bytes{0, 1, 2, 3, 0, 4, 5, 6}, Para(12, 3, 1, 8, 1)).out, (Bytes{1, 2, 3}));
  EXPECT_EQ(Undo(Bytes{1, 1, 1, 1, 1}, Para(2, 3, 1, 8)).out, (Bytes{1, 2, 3, 1, 2, 2}));
  EXPECT_EQ(Undo(Bytes{0}, Para(15, 4, 3, 16)).out, Bytes(24, 0));
}

TEST(Predictor, PngRowFiltersRoundTrip) {
  struct Case { int columns, colors, bits; };
  const Case cases[] = {{17, 3, 8}, {9, 1, 16}, {70, 1, 1}, {13, 3, 4}, {5, 4, 8}, {1, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.colors) + "x" + std::to_string(c.bits));
    size_t r = (c.columns * c.colors * c.bits + 7) / 8, bpp = (c.colors * c.bits + 7) / 8;
    Bytes data = RandomBytes(r * 23, static_cast<unsigned>(c.columns));
    Bytes enc = PngEncode(data, r, bpp, {0, 1, 2, 3, 4, 4, 1});
    Decoded d = Undo(enc, Para(15, c.columns, c.colors, c.bits));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.out, data);
  }
}

}  // namespace predictor_test
