// Seal masks: BMP pictures reduced to two-colour PNGs, recoloured and
// re-weighted in place, judged by pngcheck and PIL.
#include "pdfwriter/seal_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../pageobjects/tests/object_test_util.h"

namespace {

// Stores v low byte first, as BMP headers need: 24 at offset 28 becomes the bytes 18 00. It
// overwrites in place, so the string must already reach at + 1.
void MaskPut16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
// Low byte first again, over four bytes: 100000 is 0x186A0 and is stored as A0 86 01 00.
void MaskPut32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A 24-bit BMP: white with a red block at x 10..29, y 5..14 (top-down).
std::string StampBmp(int width = 40, int height = 20) {
  // BMP rows are padded to a multiple of 4 bytes. Width 40 needs 120 and gets no padding, while
  // width 41 needs 123 and gets 124.
  const int stride = (width * 3 + 3) & ~3;
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies fields
  // not set below, such as the compression field at 30, where 0 means uncompressed. The default
  // picture takes 54 + 120 x 20 = 2454 bytes.
  std::string s(54 + size_t(stride) * size_t(height), '\0');
  s[0] = 'B';
  s[1] = 'M';
  MaskPut32(s, 2, uint32_t(s.size()));
  MaskPut32(s, 10, 54);
  MaskPut32(s, 14, 40);
  MaskPut32(s, 18, uint32_t(width));
  MaskPut32(s, 22, uint32_t(height));
  MaskPut16(s, 26, 1);
  MaskPut16(s, 28, 24);
  for (int row = 0; row < height; ++row) {
    const int y = height - 1 - row;  // bottom-up rows
    for (int x = 0; x < width; ++x) {
      // The half-open bounds give a block of 20 x 10 pixels.
      const bool ink = x >= 10 && x < 30 && y >= 5 && y < 15;
      char* p = &s[54 + size_t(row) * size_t(stride) + size_t(x) * 3];
      p[0] = char(ink ? 40 : 255);   // blue
      p[1] = char(ink ? 40 : 255);   // green
      p[2] = char(ink ? 230 : 255);  // red
    }
  }
  return s;
}

class SealMask : public ::testing::Test {
protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string MakeMask(double opacity) {
    std::istringstream in(StampBmp());
    std::ostringstream out;
    QXColor colour;
    EXPECT_TRUE(DibToMaskPng(in, out, colour, opacity, 0));
    // The conversion reports its own placeholder colour through the argument, not the red (230,
    // 40, 40) drawn in the picture.
    EXPECT_EQ(colour.getRGB(), 0xFF3300u);
    return out.str();
  }
  // What PIL reads: mode, size, palette entries 0 and 1, transparency and the
  // count of ink pixels.
  std::string Pil(const std::string& path) {
    // The script sits in double quotes and the path in single quotes, so the script must use only
    // single quotes and the path must contain none. In a palette image getdata gives indices, so
    // count(0) counts pixels of entry 0.
    return doctest::RunTool("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                            "p=im.getpalette()[:6]\nprint(im.mode,im.size[0],im.size[1],p,"
                            "im.info.get('transparency'),list(im.getdata()).count(0))\" '" + path + "'")
        .output;
  }
  doctest::TempDir dir;
};

TEST_F(SealMask, ABmpBecomesATwoColourMaskThatPngcheckAndPilAccept) {
  const std::string path = Write("mask.png", MakeMask(0.5));
  const doctest::ToolResult check = doctest::RunTool("pngcheck -v '" + path + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find("1-bit palette"), std::string::npos) << check.output;
  // pngcheck gives the offset of the chunk's type field: 8 signature bytes, 25 for the IHDR chunk
  // and 4 for the PLTE length make 37, or 0x25. Length 6 is two RGB entries.
  EXPECT_NE(check.output.find("chunk PLTE at offset 0x00025, length 6"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("tRNS"), std::string::npos) << check.output;
  const std::string pil = Pil(path);
  // Ink entry 0 in the placeholder colour at alpha trunc(0.5 x 255), white
  // fully transparent; the 20 x 10 block fitted to the picture's 40 x 20
  // fills the mask.
  EXPECT_EQ(pil, "P 40 20 [255, 51, 0, 255, 255, 255] b'\\x7f\\x00' 800\n");
}

TEST_F(SealMask, RecolouringAndOpacityRewriteTheChunksInPlace) {
  std::string mask = MakeMask(1.0);
  // The stream edits its own copy, so mask keeps the original bytes for comparison.
  std::stringstream io(mask, std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_TRUE(SetPngMaskColor(io, QXColor(0, 0, 200)));
  std::string changed = io.str();
  // An equal size shows that the palette was overwritten where it stood, with no chunk added or
  // moved.
  ASSERT_EQ(changed.size(), mask.size());
  // The same colour again changes nothing, byte for byte.
  std::stringstream again(changed, std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_FALSE(SetPngMaskColor(again, QXColor(0, 0, 200)));
  EXPECT_EQ(again.str(), changed);
  QXColor read;
  std::istringstream in(changed);
  EXPECT_DOUBLE_EQ(GetPngMaskColor(in, read), 1.0);
  EXPECT_EQ(read.getRGB(), 0x0000C8u);
  // Opacity 0 keeps an alpha of 1.
  std::stringstream weights(changed, std::ios::in | std::ios::out | std::ios::binary);
  // The result has to stay above alpha 0, because a mask whose ink alpha is 0 can no longer be
  // recoloured or re-weighted, as the next test shows.
  EXPECT_TRUE(SetPngMaskOpacity(weights, 0.0));
  const std::string light = Write("light.png", weights.str());
  const doctest::ToolResult check = doctest::RunTool("pngcheck '" + light + "'");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(Pil(light).find("[0, 0, 200, 255, 255, 255] b'\\x01\\x00'"), std::string::npos) << Pil(light);
  std::istringstream back(weights.str());
  EXPECT_NEAR(GetPngMaskColor(back, read), 1.0 / 255, 1e-9);
}

// With both palette entries fully transparent, the setters find nothing to change and return
// false, leaving the bytes alone. The getter then returns 1.0 and does not touch the colour, so
// 1.0 alone does not prove that ink was found.
TEST_F(SealMask, AnInkAlphaOfZeroLeavesNoInkEntry) {
  const std::string mask = MakeMask(0.0);
  std::stringstream io(mask, std::ios::in | std::ios::out | std::ios::binary);
  EXPECT_FALSE(SetPngMaskColor(io, QXColor(0, 0, 200)));
  EXPECT_FALSE(SetPngMaskOpacity(io, 0.5));
  EXPECT_EQ(io.str(), mask);
  QXColor untouched(1, 2, 3);
  std::istringstream in(mask);
  EXPECT_DOUBLE_EQ(GetPngMaskColor(in, untouched), 1.0);
  EXPECT_EQ(untouched.getRGB(), 0x010203u);
}

TEST_F(SealMask, BmpHeadersThatLieAreRefused) {
  // Each case damages one header field of an otherwise valid picture, so a refusal can be traced
  // to that field.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width;  // 4 bytes (0: a 32-bit field)
  };
  const Case cases[] = {
      {"file size beyond the data", 2, 100000, 4},  {"file size under the headers", 2, 20, 4},
      {"pixels beyond the file", 10, 1000000, 4},   {"pixels inside the header", 10, 30, 4},
      {"more rows than bytes", 22, 4000, 4},        {"zero width", 18, 0, 4},
      {"negative width", 18, 0xFFFFFFF0u, 4},       {"compressed", 30, 1, 4},
      {"bit count 16", 28, 16, 2},                  {"short info header", 14, 12, 4},
  };
  for (const Case& c : cases) {
    std::string bmp = StampBmp();
    // Width 2 selects the 16-bit write, and the other cases go through the 32-bit one.
    if (c.width == 2)
      MaskPut16(bmp, c.at, uint16_t(c.value));
    else
      MaskPut32(bmp, c.at, c.value);
    std::istringstream in(bmp);
    std::ostringstream out;
    QXColor colour(1, 2, 3);
    EXPECT_FALSE(DibToMaskPng(in, out, colour, 1.0, 0)) << c.what;
    // A refused picture must leave no partial PNG in the output.
    EXPECT_TRUE(out.str().empty()) << c.what;
  }
  // Cut short anywhere: refused.
  const std::string whole = StampBmp();
  // The lengths cover an empty stream, a cut inside the file header, headers one byte short, and
  // pixel data missing its last byte.
  for (size_t n : {size_t(0), size_t(10), size_t(53), whole.size() - 1}) {
    std::istringstream in(whole.substr(0, n));
    std::ostringstream out;
    QXColor colour;
    EXPECT_FALSE(DibToMaskPng(in, out, colour, 1.0, 0)) << n;
  }
}

TEST_F(SealMask, ChunksThatLieEndTheScanWithoutAChange) {
  const std::string mask = MakeMask(1.0);
  // The type name anchors the patches: the chunk's length field is the four bytes before it, and
  // the two alpha bytes follow it.
  const size_t trns = mask.find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  // A tRNS chunk of another length, and a chunk length past the end.
  for (uint32_t length : {3u, 0x7FFFFFF0u}) {
    std::string bad = mask;
    // PNG lengths are stored high byte first, unlike the BMP fields: 3 becomes 00 00 00 03, where
    // the true length is 2. The chunk CRC does not cover the length, so it needs no update here.
    for (int i = 0; i < 4; ++i) bad[trns - 4 + size_t(i)] = char((length >> (8 * (3 - i))) & 0xFF);
    std::stringstream io(bad, std::ios::in | std::ios::out | std::ios::binary);
    EXPECT_FALSE(SetPngMaskColor(io, QXColor(0, 0, 200))) << length;
    EXPECT_FALSE(SetPngMaskOpacity(io, 0.5)) << length;
    EXPECT_EQ(io.str(), bad);
  }
  // Cut inside the tRNS chunk's CRC: the new alpha and CRC are not written past the end.
  const std::string cut = mask.substr(0, trns + 4 + 2 + 2);
  std::stringstream io(cut, std::ios::in | std::ios::out | std::ios::binary);
  // The cut keeps the type, both alpha bytes and two of the four CRC bytes. The alpha is therefore
  // readable, yet the edit must be refused before anything is written.
  EXPECT_FALSE(SetPngMaskOpacity(io, 0.5));
  EXPECT_EQ(io.str(), cut);
}

}  // namespace
