/*
 * Feeds hand-written, generated and deliberately damaged bytes to Decode and checks both the
 * return code and the bytes left in the output. Small helpers build the input: H from hex text, Z
 * through zlib, and Lzw sets the code-width rule. What a failure leaves behind depends on the
 * filter: the ASCII filters keep what came before the error, while Flate and LZW leave nothing.
 * The size limit is shared state that Limits changes and puts back.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include "block_util.h"

namespace decode_test {

namespace {

// Reads two hex digits per byte and skips spaces in front of a pair, so "80 0B" gives two bytes. A
// single character left at the end is ignored, because the loop needs two to go on.
Bytes H(const char* hex) {
  Bytes v;
  for (const char* p = hex; p[0] && p[1]; p += 2) {
    while (*p == ' ') ++p;
    v.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  }
  return v;
}

// compressBound gives the worst-case size, so compress2 cannot run out of room. The variable n
// goes in as the capacity and comes back as the size used, which is why the buffer is cut
// afterwards.
Bytes Z(const Bytes& v) {
  uLongf n = compressBound(static_cast<uLong>(v.size()));
  Bytes out(n);
  compress2(out.data(), &n, v.data(), static_cast<uLong>(v.size()), 6);
  out.resize(n);
  return out;
}

FilterPropTD Lzw(int early) {
  FilterPropTD p = Prop(FT_LZW);
  p.para.EarlyChange = early;
  return p;
}

}  // namespace

struct TextCase {
  int32_t kind;
  const char* in;
  int rc;
  const char* outHex;
};

TEST(Decoders, KnownInputs) {
  // Inputs are C strings, so none can contain a zero byte. Literals are split after escapes such
  // as "\x02" because a following a, b or c would be read as more hex digits. In the first
  // run-length case 0x02 copies 3 bytes, 0xFE repeats the next byte 257 - 254 = 3 times, and 0x80
  // ends the data.
  const TextCase cases[] = {
      {FT_ASCIIHEX, "4a4>", 0, "4a40"},
      {FT_ASCIIHEX, " 4 A\n4\r\t1\f", 0, "4a41"},  // white space, no end marker
      {FT_ASCIIHEX, "", 0, ""},
      {FT_ASCIIHEX, "41x42", FT_ERR_ASCIIHEX, "41"},  // what came before stays
      {FT_ASCIIHEX, "4142>zz", 0, "4142"},
      {FT_ASCII85, "87cURDZ~>", 0, "48656c6c6f"},
      {FT_ASCII85, "z", FT_ERR_ASCII85, "00000000"},  // no end marker
      {FT_ASCII85, "z~>", 0, "00000000"},
      {FT_ASCII85, "!!z", FT_ERR_ASCII85, ""},
      {FT_ASCII85, "", FT_ERR_ASCII85, ""},
      {FT_ASCII85, "87c\n UR DZ~", 0, "48656c6c6f"},
      {FT_ASCII85, "87cURD~>", 0, "48656c6c"},  // a last group of one digit is dropped
      {FT_ASCII85, "87cURDZ", FT_ERR_ASCII85, "48656c6c6f"},
      {FT_RUNLENGTH, "\x02" "abc\xFE" "x\x80", 0, "616263787878"},
      {FT_RUNLENGTH, "", 0, ""},
      {FT_RUNLENGTH, "\x80" "abc", 0, ""},
      {FT_RUNLENGTH, "\x05" "ab", 0, "6162"},  // a literal cut short: only the bytes present
      {FT_RUNLENGTH, "\x01" "ab\xF0", 0, "6162"},  // a run without its byte
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.in) + " kind " + std::to_string(c.kind));
    Decoded d = Decode(std::string(c.in), Prop(c.kind));
    EXPECT_EQ(d.rc, c.rc);
    // The output is compared for failing cases too, so the partial result of an ASCII filter is
    // part of what is fixed here.
    EXPECT_EQ(d.out, H(c.outHex));
  }
}

TEST(Decoders, DispatcherKinds) {
  // An unknown kind is an error, but kind 0 succeeds with an empty output; it does not copy its
  // input.
  EXPECT_EQ(Decode(Bytes{1, 2, 3}, Prop(FT_UNKNOWN)).rc, FT_ERR_UNSUPPORTED);
  Decoded none = Decode(Bytes{1, 2, 3}, Prop(0));
  EXPECT_EQ(none.rc, 0);
  EXPECT_TRUE(none.out.empty());
#ifdef FILTERS_WITH_JBIG2
  // Data without a page information segment do not decode.
  EXPECT_EQ(Decode(Bytes{1, 2, 3}, Prop(FT_JBIG2)).rc, FT_ERR_JBIG2);
#else
  EXPECT_EQ(Decode(Bytes{1, 2, 3}, Prop(FT_JBIG2)).rc, FT_ERR_UNSUPPORTED);
#endif
#ifdef FILTERS_WITH_DCT
  EXPECT_EQ(Decode(Bytes{1, 2, 3}, Prop(FT_DCT)).rc, FT_ERR_DCT);
#endif
#ifdef FILTERS_WITH_JPX
  EXPECT_EQ(Decode(Bytes{1, 2, 3}, Prop(FT_JPX)).rc, FT_ERR_JPX);
#endif
}

TEST(Flate, DecodesAndIgnoresTrailingBytes) {
  Bytes data = StructuredBytes(50000, 3);
  Bytes z = Z(data);
  EXPECT_EQ(Decode(z, Prop(FT_FLATE)).out, data);
  Bytes tail = z;
  // A zlib stream marks its own end, so the decoder can stop there and must not report the extra
  // bytes.
  tail.insert(tail.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
  Decoded d = Decode(tail, Prop(FT_FLATE));
  EXPECT_EQ(d.rc, 0);
  EXPECT_EQ(d.out, data);
  // Empty Flate input is a success, whereas the LZW test below expects an error for it.
  Decoded empty = Decode(Bytes{}, Prop(FT_FLATE));
  EXPECT_EQ(empty.rc, 0);
  EXPECT_TRUE(empty.out.empty());
}

TEST(Flate, DamagedDataFailsWithNothingKept) {
  Bytes z = Z(StructuredBytes(20000, 4));
  Bytes header = z;
  // The low four bits of the first byte name the method, 8 for deflate. Flipping them gives 7, so
  // the stream is refused at its header.
  header[0] ^= 0xFF;
  Bytes body = z;
  body[z.size() / 2] ^= 0x55;
  body[z.size() / 2 + 1] ^= 0xAA;
  Bytes check = z;
  // The last byte belongs to the Adler-32 checksum. All the data inflates before the mismatch
  // shows, so the decoder has to throw away output it already has.
  check.back() ^= 1;
  for (const Bytes* bad : {&header, &check}) {
    Decoded d = Decode(*bad, Prop(FT_FLATE));
    EXPECT_EQ(d.rc, FT_ERR_FLATE);
    EXPECT_TRUE(d.out.empty());
  }
  // Changed bytes in the middle have no fixed outcome: the codes may turn invalid, or may seem to
  // run past the end, which counts as truncation and succeeds. Only the rule that an error leaves
  // no output is checked.
  Decoded d = Decode(body, Prop(FT_FLATE));
  if (d.rc != 0) {
    EXPECT_TRUE(d.out.empty());
  }
}

TEST(Flate, TruncatedDataYieldsWhatItHolds) {
  Bytes data = StructuredBytes(30000, 5);
  Bytes z = Z(data);
  z.resize(z.size() / 2);
  Decoded d = Decode(z, Prop(FT_FLATE));
  EXPECT_EQ(d.rc, 0);
  ASSERT_FALSE(d.out.empty());
  // How much comes out of half a stream is left open; it only has to be a non-empty prefix of the
  // original.
  EXPECT_TRUE(std::equal(d.out.begin(), d.out.end(), data.begin()));
}

TEST(Lzw, PublishedExampleAndTrailingBytes) {
  const Bytes sample = H("800B6050220C0C8501");
  const Bytes expected = H("2D2D2D2D2D412D2D2D42");
  EXPECT_EQ(Decode(sample, Lzw(1)).out, expected);
  Bytes crlf = sample;
  // Two bytes after the end code are tolerated because they lie in the same piece of input. The
  // next test shows what happens when whole pieces remain.
  crlf.insert(crlf.end(), {'\r', '\n'});
  Decoded ok = Decode(crlf, Lzw(1));
  EXPECT_EQ(ok.rc, 0);
  EXPECT_EQ(ok.out, expected);
  Decoded empty = Decode(Bytes{}, Lzw(1));
  EXPECT_EQ(empty.rc, FT_ERR_PREDICTOR_OR_LZW);
}

TEST(Lzw, BytesAfterTheEndCodeAreCountedInPieces) {
  // End code in the first 1024 bytes of a 3000-byte input: 1024 bytes were taken.
  Bytes data = H("800B6050220C0C8501");
  data.resize(3000, 'x');
  Decoded d = Decode(data, Lzw(1));
  // The result is a positive count, not an FT_ERR code, and the output is empty although the same
  // codes decode when they stand alone. A caller that only looks for FT_ERR values would miss
  // this.
  EXPECT_EQ(d.rc, 1024);
  EXPECT_TRUE(d.out.empty());
}

TEST(Lzw, InvalidCodesAreReported) {
  // Clear, 'A', then code 300 while the next free code is 258.
  struct Case { const char* name; Bytes data; };
  // Packs 9-bit codes with the highest bit first. For 256 and 65, the first gives 0x80 and leaves
  // one 0 bit; joined with 001000001 that gives 0x10 and leaves 01. Old bits stay in acc, but the
  // cast to a byte drops them. The fixed width holds only for short lists, before the table grows
  // enough to need 10 bits.
  auto codes = [](std::initializer_list<unsigned> list) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned c : list) {
      acc = acc << 9 | c;
      bits += 9;
      while (bits >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
    }
    if (bits) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
  };
  // Code 258 directly after Clear is invalid because there is no previous string from which that
  // entry could be built.
  const Case cases[] = {
      {"beyond the next free code", codes({256, 65, 300, 257})},
      {"first code after clear not a byte", codes({256, 258, 257})},
      {"garbage", H("80 0B FF FF FF FF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = Decode(c.data, Lzw(1));
    EXPECT_EQ(d.rc, FT_ERR_PREDICTOR_OR_LZW);
    EXPECT_TRUE(d.out.empty());
  }
  // The case where a string is followed by its own first byte is valid.
  Decoded k = Decode(codes({256, 65, 258, 257}), Lzw(1));
  // Code 258 arrives while it is still the next free entry. It then means the previous string plus
  // its own first byte, "AA", which with the first 'A' makes three.
  EXPECT_EQ(k.rc, 0);
  EXPECT_EQ(k.out, (Bytes{'A', 'A', 'A'}));
}

TEST(Lzw, FullTableTakesOnlyClearOrEnd) {
  // 4096 - 258 codes without Clear fill the table; one more code is invalid.
  Bytes out;
  uint64_t acc = 0;
  // width and next mirror the decoder's table, so that the codes widen at the moment the decoder
  // expects it.
  int bits = 0, width = 9, next = 258;
  auto put = [&](unsigned c) {
    acc = acc << width | c;
    bits += width;
    while (bits >= 8) out.push_back(static_cast<uint8_t>(acc >> (bits -= 8)));
  };
  put(256);
  put('a');
  // The first 'a' after Clear adds no entry and each later code adds one, so next runs from 258 to
  // 4096. After 511 - 258 = 253 rounds the width goes from 9 to 10 bits, and it stops at 12.
  for (int i = 0; i < 4096 - 258; ++i) {
    put('a');
    ++next;
    if (next == (1 << width) - 1 && width < 12) ++width;  // early change
  }
  // The copy must be taken before the next put, which changes out, acc and bits. It ends without
  // an end code, and that is accepted.
  Bytes full = out;
  if (bits) full.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  put('b');
  put(257);
  if (bits) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  EXPECT_EQ(Decode(out, Lzw(1)).rc, FT_ERR_PREDICTOR_OR_LZW);
  // The same data ended without another code decode fine.
  Decoded ok = Decode(full, Lzw(1));
  EXPECT_EQ(ok.rc, 0);
  // Each code stands for a single 'a': one after Clear and 3838 from the loop, 3839 in all.
  EXPECT_EQ(ok.out.size(), 4096u - 258 + 1);
}

TEST(Lzw, GifImageData) {
  // 4 x 2 pixels of colours 1,1,1,1,2,2,2,2 with minimum code size 2, least significant bit first.
  // Clear(4) 1 6(=1,1) 1; the table reaches 7 and codes widen; 2 9(=2,2) 2 End(5).
  struct { unsigned code; int width; } seq[] = {{4, 3}, {1, 3}, {6, 3}, {1, 3}, {2, 4}, {9, 4}, {2, 4}, {5, 4}};
  Bytes data;
  uint32_t acc = 0;
  int bits = 0;
  for (auto s : seq) {
    // GIF fills bytes from the low end, so each code is placed above the bits already there. Codes
    // 4, 1 and 6 give 4 + 8 + 384 = 396, whose low byte is 0x8C. The eight codes take 28 bits, so
    // packed gets 4 bytes.
    acc |= s.code << bits;
    bits += s.width;
  }
  Bytes packed;
  while (bits > 0) {
    packed.push_back(static_cast<uint8_t>(acc));
    acc >>= 8;
    bits -= 8;
  }
  data.push_back(2);  // minimum code size
  data.push_back(static_cast<uint8_t>(packed.size()));
  data.insert(data.end(), packed.begin(), packed.end());
  data.push_back(0);  // block terminator
  FilterPropTD p = Prop(FT_LZW);
  p.para.GifMode = 1;
  p.para.Columns = 4;
  p.para.Rows = 2;
  Decoded d = Decode(data, p);
  EXPECT_EQ(d.rc, 0);
  EXPECT_EQ(d.out, (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
  // The image size comes from the parameters, not from the data, so zero rows are refused.
  p.para.Rows = 0;
  EXPECT_EQ(Decode(data, p).rc, FT_ERR_PREDICTOR_OR_LZW);
}

TEST(Limits, DecodedSizeIsBounded) {
  // The setter returns the former limit, which is put back below. Without that the final decode of
  // 300000 bytes would fail, and so could later tests in the same process.
  int32_t before = Ft_SetMaxDecodedLength(100000);
  Bytes zeros(300000, 0);
  struct Case { int32_t kind; Bytes data; };
  Bytes rl;
  // 0x81 repeats the next byte 257 - 129 = 128 times, so 1000 pairs stand for 128000 bytes, above
  // the limit of 100000.
  for (int i = 0; i < 1000; ++i) rl.insert(rl.end(), {0x81, 0x00});
  Block lzwIn(zeros), lzwOut;
  FilterPropTD lzwProp = Prop(FT_LZW);
  ASSERT_EQ(DeflateStream(&lzwIn, &lzwOut, lzwProp, 0), 0);
  const Case cases[] = {{FT_FLATE, Z(zeros)}, {FT_RUNLENGTH, rl}, {FT_LZW, lzwOut.bytes()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FilterPropTD p = Prop(c.kind);
    // Has to match our LZW encoder, whose output is read with EarlyChange 0.
    p.para.EarlyChange = 0;
    Decoded d = Decode(c.data, p);
    EXPECT_EQ(d.rc, FT_ERR_MEMORY);
    EXPECT_TRUE(d.out.empty());
  }
  FilterPropTD png = Prop(FT_FLATE);
  // Only three bytes are inflated, so it is the row completed by the predictor that breaks the
  // limit.
  png.para.Predictor = 12;
  png.para.Colors = 1;
  png.para.BitsPerComponent = 8;
  png.para.Columns = 1000000;  // one short row would be a megabyte
  EXPECT_EQ(Decode(Z(Bytes{0, 1, 2}), png).rc, FT_ERR_MEMORY);
  Ft_SetMaxDecodedLength(before);
  EXPECT_EQ(Decode(Z(zeros), Prop(FT_FLATE)).out.size(), zeros.size());
}

// Damaged input of every kind ends with a code, never a crash or a read past the input
// (Decode lends exact-size buffers; the sanitizer build and the fuzz entries watch the reads).
TEST(Decoders, RandomDamageNeverCrashes) {
  Bytes good[] = {Z(StructuredBytes(5000, 6)), StructuredBytes(3000, 7)};
  for (int32_t kind : {FT_FLATE, FT_LZW, FT_ASCIIHEX, FT_ASCII85, FT_RUNLENGTH}) {
    for (unsigned seed = 0; seed < 200; ++seed) {
      // Seeding with the loop counter makes a failing case repeatable. Even seeds damage a zlib
      // stream, odd ones plain data.
      std::mt19937 rng(seed);
      Bytes data = good[seed % 2];
      for (int i = 0; i < 5; ++i) data[rng() % data.size()] = static_cast<uint8_t>(rng());
      // The new length is below the old one and may be 0, so empty input is covered as well.
      data.resize(rng() % data.size());
      FilterPropTD p = Prop(kind);
      p.para.EarlyChange = 1;
      p.para.Predictor = seed % 3 ? 1 : 12;
      p.para.Columns = 7;
      p.para.Colors = 1;
      p.para.BitsPerComponent = 8;
      Decoded d = Decode(data, p);
      // Any return code is accepted; only the size of the output is bounded.
      EXPECT_LE(d.out.size(), static_cast<size_t>(Ft_MaxDecodedLength()));
    }
  }
}

}  // namespace decode_test
