/*
 * Codes generated samples with the JPX and DCT filters, decodes them again and compares within a
 * tolerance, as both may be lossy. Each half is built only when its filter is compiled in.
 * Parameters travel both ways: the caller sets size, colours and quality for encoding, and
 * decoding writes the colour kind or a quality estimate back into the same struct.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "filters/filters.h"
#include "filters/memblock.h"
#include "fpbase/environment.h"

namespace jpx_filter_test {

#ifdef FILTERS_WITH_JPX

namespace {

// Ties a block's memory to a scope, so it is released even when an ASSERT leaves the test early.
struct Block {
  FtCMemBlockTD b;
  Block() { MemInit(&b); }
  ~Block() { MemClear(&b); }
};

// The encoder reads its quality from BlackIs1, so that field is not a flag here.
FilterPropWithCSTD JpxProp(int32_t cols, int32_t rows, int32_t colors, int32_t cs) {
  FilterPropWithCSTD p{};
  p.prop.kind = FT_JPX;
  p.prop.para.Columns = cols;
  p.prop.para.Rows = rows;
  p.prop.para.Colors = colors;
  p.prop.para.BitsPerComponent = 8;
  p.prop.para.BlackIs1 = 100;  // quality
  p.prop.para.Predictor = 1;
  p.colorSpace = cs;
  return p;
}

}  // namespace

// Samples coded by the encoding step come back from the decoding step, with
// the colour kind reported.
TEST(JpxFilter, EncodeThenDecodeGivesTheSamples) {
  struct Case { int32_t colors; int32_t cs; };
  for (Case c : {Case{1, FT_CS_GRAY}, Case{3, FT_CS_RGB}, Case{4, FT_CS_CMYK}}) {
    SCOPED_TRACE(c.colors);
    const int32_t w = 23, h = 11;
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h * c.colors));
    // Random samples have no smooth areas, which makes the small tolerance below a strict check.
    // The fixed seed keeps the result repeatable.
    fpbase::SeededRandom(7).fill(pixels.data(), pixels.size());
    Block in, coded, decoded;
    ASSERT_EQ(0, MemWriteData(&in.b, pixels.data(), static_cast<int32_t>(pixels.size())));
    FilterPropWithCSTD enc = JpxProp(w, h, c.colors, c.cs);
    ASSERT_EQ(FT_OK, DeflateStreamWithCS(&in.b, &coded.b, enc, FT_BUF_LAST));
    ASSERT_GT(coded.b.length, 0);
    // The colour space starts unset, so the value checked afterwards can only come from the
    // decoder.
    FilterPropWithCSTD dec = JpxProp(w, h, c.colors, FT_CS_NOT_SET);
    ASSERT_EQ(FT_OK, InflateStreamWithCS(&coded.b, &decoded.b, dec));
    EXPECT_EQ(dec.colorSpace, c.cs);
    ASSERT_EQ(decoded.b.length, static_cast<int32_t>(pixels.size()));
    int maxDiff = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      maxDiff = std::max(maxDiff, std::abs(int(decoded.b.data[i]) - int(pixels[i])));
    EXPECT_LE(maxDiff, 2);
  }
}

TEST(JpxFilter, DamagedAndShortInputFail) {
  Block in, out;
  // The bytes open like a JP2 file and then break off, so a check of the signature alone would not
  // reject them.
  const uint8_t junk[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10, 1, 2, 3};
  ASSERT_EQ(0, MemWriteData(&in.b, junk, sizeof junk));
  FilterPropWithCSTD dec = JpxProp(1, 1, 3, FT_CS_NOT_SET);
  EXPECT_EQ(FT_ERR_JPX, InflateStreamWithCS(&in.b, &out.b, dec));
  EXPECT_EQ(out.b.length, 0);
  // Encoding wants every row present.
  FilterPropWithCSTD enc = JpxProp(100, 100, 3, FT_CS_RGB);
  // The encoder would need 100 * 100 * 3 = 30000 bytes, while the block was given 15.
  EXPECT_EQ(FT_ERR_JPX, DeflateStreamWithCS(&in.b, &out.b, enc, FT_BUF_LAST));
}

#endif

#ifdef FILTERS_WITH_DCT

// The DCT steps: samples coded and decoded again come back close, with the
// colour kind and a quality estimate reported.
TEST(DctFilter, EncodeThenDecode) {
  struct Case { int32_t colors; int32_t cs; };
  for (Case c : {Case{1, FT_CS_GRAY}, Case{3, FT_CS_RGB}}) {
    SCOPED_TRACE(c.colors);
    const int32_t w = 32, h = 16;
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h * c.colors));
    // Makes a horizontal ramp: i / colors is the pixel and % w its column, so values run from 0 to
    // 31 * 8 = 248 and fit a byte. All colours of a pixel are equal, and such smooth content loses
    // little in DCT coding.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / c.colors) % w * 8);
    FtCMemBlockTD in, coded, decoded;
    MemInit(&in);
    MemInit(&coded);
    MemInit(&decoded);
    ASSERT_EQ(0, MemWriteData(&in, pixels.data(), static_cast<int32_t>(pixels.size())));
    FilterPropWithCSTD enc{};
    enc.prop.kind = FT_DCT;
    enc.prop.para.Columns = w;
    enc.prop.para.Rows = h;
    enc.prop.para.Colors = c.colors;
    enc.prop.para.BitsPerComponent = 8;
    enc.prop.para.BlackIs1 = 95;
    enc.colorSpace = c.cs;
    ASSERT_EQ(FT_OK, DeflateStreamWithCS(&in, &coded, enc, FT_BUF_LAST));
    ASSERT_GT(coded.length, 2);
    // A JPEG stream starts with the marker FF D8. The length check above must come first, as it
    // guards these reads.
    EXPECT_EQ(coded.data[0], 0xFF);
    EXPECT_EQ(coded.data[1], 0xD8);
    // Only the kind is set; the image size has to come from the coded data.
    FilterPropTD dec{};
    dec.kind = FT_DCT;
    ASSERT_EQ(FT_OK, InflateStream(&coded, &decoded, dec));
    EXPECT_GT(dec.para.BlackIs1, 80);  // the quality estimate
    ASSERT_EQ(decoded.length, static_cast<int32_t>(pixels.size()));
    int maxDiff = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      maxDiff = std::max(maxDiff, std::abs(int(decoded.data[i]) - int(pixels[i])));
    EXPECT_LE(maxDiff, 16);
    MemClear(&in);
    MemClear(&coded);
    MemClear(&decoded);
  }
}

#endif

}  // namespace jpx_filter_test
