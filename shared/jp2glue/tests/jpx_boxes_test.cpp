// Recognition, JP2 boxes, the quality table and the sample readers.
#include <gtest/gtest.h>

#include "jp2glue/jpx.h"
#include "jpx_test_util.h"

namespace {

TEST(JpxSniff, TellsFileFromCodestreamAndKeepsThePosition) {
  struct Case { const char* file; int32_t result, kind; };
  const Case cases[] = {{"jpx_gray8_jp2.jp2", 0, 0}, {"jpx_gray8_j2k.j2k", 0, 1}, {"jpx_cases.txt", 1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto s = streamOf(readData(c.file));
    s.seekg(5);
    int32_t kind = -1;
    EXPECT_EQ(Pdf_JpxSniff(&s, &kind), c.result);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(s.tellg(), std::streampos(5));
  }
  auto empty = streamOf({0xFF});
  int32_t kind = -1;
  EXPECT_EQ(Pdf_JpxSniff(&empty, &kind), 1);
}

TEST(JpxFileType, BrandsOfTheFileTypeBox) {
  auto ftyp = [](std::initializer_list<const char*> brands) {
    Bytes p;
    for (const char* b : brands) p.insert(p.end(), b, b + 4);
    return box("ftyp", p);
  };
  struct Case { const char* what; Bytes file; int32_t type; };
  const Case cases[] = {
      {"jp2 and jpxb", cat({kSignature, ftyp({"jp2 ", "\0\0\0\0", "jp2 ", "jpxb"})}), 1},
      {"jp2", cat({kSignature, ftyp({"jp2 ", "\0\0\0\0", "jp2 "})}), 2},
      {"jpx", cat({kSignature, ftyp({"jpx ", "\0\0\0\0", "jpx "})}), 3},
      {"none known", cat({kSignature, ftyp({"mjp2", "\0\0\0\0"})}), 5},
      {"payload not in words", cat({kSignature, box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p'})}), 0},
      {"no file-type box", cat({kSignature, box("jp2h", text("abcd"))}), 0},
      {"box longer than the data", cat({kSignature, {0, 0, 0, 40}, text("ftypjp2 ")}), 0},
      {"eight-byte length", cat({kSignature, {0, 0, 0, 1}, text("ftyp"), {0, 0, 0, 0, 0, 0, 0, 24}, text("jpx jp2 ")}), 2},
      {"codestream", {0xFF, 0x4F, 0xFF, 0x51}, 4},
      {"neither", text("%PDF"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = streamOf(c.file);
    EXPECT_EQ(Pdf_JpxFileType(&s), c.type);
  }
  auto s = streamOf(readData("jpx_rgb8_jp2.jp2"));
  EXPECT_EQ(Pdf_JpxFileType(&s), 2);
}

TEST(JpxImageHeader, FoundAndRead) {
  struct Case { const char* file; int32_t depth, comps; };
  const Case cases[] = {{"jpx_gray8_jp2.jp2", 8, 1}, {"jpx_rgb16_jp2.jp2", 16, 3}, {"jpx_cmyk8_jp2.jp2", 8, 4},
                        {"jpx_rgb8res_jp2.jp2", 8, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto s = streamOf(readData(c.file));
    ASSERT_EQ(Pdf_JpxFindImageHeader(&s), 1);
    Bytes head(8);
    ASSERT_EQ(Pdf_ReadBytes(&s, head.data(), 8), 8);
    EXPECT_EQ(Bytes(head.begin() + 4, head.end()), text("ihdr"));
    int32_t comps = 0;
    EXPECT_EQ(Pdf_JpxReadImageHeader(&s, &comps), c.depth);
    EXPECT_EQ(comps, c.comps);
  }
  for (const Bytes& file : {readData("jpx_gray8_j2k.j2k"), cat({kSignature, box("jp2h", text("colrxxxx"))}),
                            cat({kSignature, box("ihdr", {0, 0, 0, 1})})}) {
    auto s = streamOf(file);
    int32_t comps = 0;
    EXPECT_EQ(Pdf_JpxReadImageHeader(&s, &comps), -1);
  }
}

TEST(JpxQuality, RateTable) {
  const std::pair<int32_t, double> cases[] = {
      {0, 0.001},  {14, 0.001}, {15, 0.0025}, {24, 0.0025}, {25, 0.0033}, {35, 0.005}, {45, 0.01},
      {55, 0.025}, {64, 0.025}, {65, 0.033},  {75, 0.05},   {80, 0.05},   {84, 0.05},  {85, 0.1},
      {99, 0.1},   {100, 1.0},  {101, -1},    {-1, -1}};
  for (const auto& [quality, rate] : cases) EXPECT_DOUBLE_EQ(Pdf_JpxQualityToRate(quality), rate) << quality;
}

TEST(JpxReaders, BigEndianValuesAndTheEnd) {
  auto s = streamOf({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F});
  EXPECT_EQ(Pdf_ReadU8(&s), 0x01);
  EXPECT_EQ(Pdf_ReadU16BE(&s), 0x0203);
  EXPECT_EQ(Pdf_ReadU32BE(&s), 0x04050607);
  uint32_t lo = 0, hi = 0;
  EXPECT_EQ(Pdf_ReadU64BE(&s, &lo, &hi), 0);
  EXPECT_EQ(hi, 0x08090A0Bu);
  EXPECT_EQ(lo, 0x0C0D0E0Fu);
  uint8_t b[2];
  EXPECT_EQ(Pdf_ReadBytes(&s, b, 2), -1);
  EXPECT_EQ(Pdf_ReadU8(&s), -1);
  EXPECT_EQ(Pdf_ReadU16BE(&s), -1);
  EXPECT_EQ(Pdf_ReadU32BE(&s), -1);
  auto high = streamOf({0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Pdf_ReadU32BE(&high), 0xFFFFFFFFll);
}

TEST(JpxSamples, PackedRowsAndPixels) {
  // 1 bit, 10 wide: two bytes a row. 4 bits, 3 wide: rounded up to 8 pixels, four bytes a row.
  const uint8_t bits1[] = {0xA5, 0x40, 0x00, 0x80};
  EXPECT_EQ(Pdf_JpxPackedSample(bits1, 10, 2, 1, 0, 0), 1);
  EXPECT_EQ(Pdf_JpxPackedSample(bits1, 10, 2, 1, 1, 0), 0);
  EXPECT_EQ(Pdf_JpxPackedSample(bits1, 10, 2, 1, 9, 0), 1);
  EXPECT_EQ(Pdf_JpxPackedSample(bits1, 10, 2, 1, 8, 1), 1);
  EXPECT_EQ(Pdf_JpxPackedSample(bits1, 10, 2, 1, 10, 0), 0);  // outside
  const uint8_t bits4[] = {0x12, 0x30, 0x00, 0x00, 0x45, 0x60, 0x00, 0x00};
  EXPECT_EQ(Pdf_JpxPackedSample(bits4, 3, 2, 4, 1, 0), 2);
  EXPECT_EQ(Pdf_JpxPackedSample(bits4, 3, 2, 4, 2, 1), 6);
  EXPECT_EQ(Pdf_JpxPackedSample(bits4, 3, 2, 4, 0, 2), 0);
  const uint8_t bits8[] = {10, 20, 30, 40};
  EXPECT_EQ(Pdf_JpxPackedSample(bits8, 2, 2, 8, 1, 1), 40);

  const uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Pdf_JpxPixelValue(rgb, 2, 1, 24, 1, 0, 2), 6);
  EXPECT_EQ(Pdf_JpxPixelValue(rgb, 2, 1, 24, 2, 0, 0), 0);
  const uint8_t cmyk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Pdf_JpxPixelValue(cmyk, 1, 2, 32, 0, 1, 3), 8);
  const uint8_t rgb565[] = {0x1F, 0xF8};  // 0xF81F: red and blue full, green none
  EXPECT_EQ(Pdf_JpxPixelValue(rgb565, 1, 1, 16, 0, 0, 0), 0xF8);
  EXPECT_EQ(Pdf_JpxPixelValue(rgb565, 1, 1, 16, 0, 0, 1), 0);
  EXPECT_EQ(Pdf_JpxPixelValue(rgb565, 1, 1, 16, 0, 0, 2), 0xF8);
}

}  // namespace
