/*
 * Checks the encoders in three ways: against exact expected bytes, against zlib's own uncompress,
 * and by decoding their output again. The flag passed along decides whether ASCII85 data gets its
 * end marker, and LZW output has to be decoded with EarlyChange 0.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "block_util.h"

namespace encode_test {

namespace {
std::string Text(const Bytes& v) { return std::string(v.begin(), v.end()); }
}  // namespace

TEST(Encoders, KnownOutputs) {
  EXPECT_EQ(Text(Encode(Bytes{0x00, 0xAB}, Prop(FT_ASCIIHEX)).out), "00ab");
  EXPECT_EQ(Text(Encode(Bytes{'H', 'e', 'l', 'l'}, Prop(FT_ASCII85), 0).out), "87cUR\n");
  // Only a full group of four zero bytes is shortened to z. A single zero byte is a partial group
  // and becomes two digits, "!!".
  EXPECT_EQ(Text(Encode(Bytes{0, 0, 0, 0}, Prop(FT_ASCII85), 0).out), "z\n");
  EXPECT_EQ(Text(Encode(Bytes{0}, Prop(FT_ASCII85), 0).out), "!!\n");
  EXPECT_EQ(Text(Encode(Bytes{'H', 'e', 'l', 'l', 'o'}, Prop(FT_ASCII85), FT_BUF_LAST).out), "87cURDZ~>\n");
  // 0xFE repeats 0x61 257 - 254 = 3 times, 0x00 introduces one literal byte, and 0x80 ends the
  // data.
  EXPECT_EQ(Encode(Bytes{0x61, 0x61, 0x61, 0x62}, Prop(FT_RUNLENGTH)).out, (Bytes{0xFE, 0x61, 0x00, 0x62, 0x80}));
  EXPECT_EQ(Encode(Bytes{0x42}, Prop(FT_RUNLENGTH)).out, (Bytes{0x00, 0x42, 0x80}));
  EXPECT_EQ(Encode(Bytes{}, Prop(FT_RUNLENGTH)).out, (Bytes{0x80}));
}

TEST(Encoders, Ascii85BreaksLinesAfter64Characters) {
  // 52 bytes are 13 groups of 5 digits, 65 characters. Lines break only between groups, so the
  // first break after 64 comes at 65.
  Bytes data(52, 'A');
  std::string out = Text(Encode(data, Prop(FT_ASCII85), 0).out);
  ASSERT_EQ(out.size(), 66u);
  EXPECT_EQ(out.find('\n'), 65u);  // after the 13th group, and it ends the output
  std::string longer = Text(Encode(Bytes(56, 'A'), Prop(FT_ASCII85), FT_BUF_LAST).out);
  EXPECT_EQ(longer.substr(65), "\n5s[e&~>\n");  // as base64.a85encode writes it
}

TEST(Encoders, LzwStartsWithClearAndEndsWithEnd) {
  Bytes out = Encode(Bytes{'A', 'B', 'A', 'B', 'A', 'B', 'A'}, Prop(FT_LZW)).out;
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out[0], 0x80);  // 256 in 9 bits: 1 0000 0000
  // The ninth bit of the Clear code is the top bit of the second byte, and it is 0.
  EXPECT_EQ(out[1] & 0x80, 0);
  FilterPropTD p = Prop(FT_LZW);
  p.para.EarlyChange = 0;
  EXPECT_EQ(Decode(out, p).out, (Bytes{'A', 'B', 'A', 'B', 'A', 'B', 'A'}));
  // Empty input still has to yield codes, since the decoder reports an error for LZW data of no
  // bytes.
  Bytes empty = Encode(Bytes{}, Prop(FT_LZW)).out;
  Decoded d = Decode(empty, p);
  EXPECT_EQ(d.rc, 0);
  EXPECT_TRUE(d.out.empty());
}

TEST(Encoders, FlateIsAZlibStream) {
  Bytes data = StructuredBytes(40000, 9);
  Bytes z = Encode(data, Prop(FT_FLATE)).out;
  Bytes back(data.size());
  uLongf n = static_cast<uLongf>(back.size());
  ASSERT_EQ(uncompress(back.data(), &n, z.data(), static_cast<uLong>(z.size())), Z_OK);
  EXPECT_EQ(back, data);
  // The output is written afresh; ASCII encoders append at the position.
  Block in(data), out(std::string("old"));
  FilterPropTD f = Prop(FT_FLATE);
  ASSERT_EQ(DeflateStream(&in, &out, f, 0), 0);
  // Equality with z shows that the earlier "old" was replaced, not kept in front.
  EXPECT_EQ(out.bytes(), z);
  Block in2(Bytes{0xAB}), out2(std::string("old"));
  FilterPropTD h = Prop(FT_ASCIIHEX);
  ASSERT_EQ(DeflateStream(&in2, &out2, h, 0), 0);
  EXPECT_EQ(out2.text(), "oldab");
}

TEST(Encoders, KindsWithoutAnEncoder) {
  Block in(std::string("abc")), out(std::string("keep"));
  FilterPropTD jbig2 = Prop(FT_JBIG2), unknown = Prop(FT_UNKNOWN), none = Prop(0);
  // JBIG2 and kind 0 return success without touching the output, so a return of 0 does not prove
  // that something was encoded.
  EXPECT_EQ(DeflateStream(&in, &out, jbig2, 0), 0);
  EXPECT_EQ(DeflateStream(&in, &out, none, 0), 0);
  EXPECT_EQ(out.text(), "keep");
  EXPECT_EQ(DeflateStream(&in, &out, unknown, 0), FT_ERR_UNSUPPORTED);
}

// Every encoder's output decodes back to its input, for random and structured data.
TEST(RoundTrip, EveryEncoderAndDecoder) {
  // 129 equal bytes are one more than a run-length code can repeat, so the run has to be split.
  std::vector<Bytes> inputs = {Bytes{}, Bytes{7}, Bytes(1, 0), Bytes(129, 'x'), Bytes(100000, 0)};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    inputs.push_back(RandomBytes(seed * 1777, seed));
    inputs.push_back(StructuredBytes(seed * 13001, seed));
  }
  for (int32_t kind : {FT_FLATE, FT_LZW, FT_ASCIIHEX, FT_ASCII85, FT_RUNLENGTH}) {
    for (size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " input " + std::to_string(i));
      // The last-buffer flag is needed for ASCII85, whose decoder treats a missing end marker as
      // an error.
      Decoded enc = Encode(inputs[i], Prop(kind), FT_BUF_LAST);
      ASSERT_EQ(enc.rc, 0);
      FilterPropTD p = Prop(kind);
      p.para.EarlyChange = 0;
      Decoded dec = Decode(enc.out, p);
      // ASCIIHex output carries no end marker and LZW of nothing is still data.
      EXPECT_EQ(dec.rc, 0);
      EXPECT_EQ(dec.out, inputs[i]);
    }
  }
}

}  // namespace encode_test
