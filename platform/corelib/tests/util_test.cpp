/*
 * Checks QXUtil's base64, number, inflate and bit-reading helpers, partly against fixed answers
 * and partly against outside tools. Base64 goes both ways through coreutils' command by way of
 * temporary files, and the inflate tests use streams that zlib compresses here. The tests share
 * nothing beyond small string helpers, and random bytes come from fixed seeds, so a failure
 * repeats. Bad input is tested beside good: it must give false or 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "corelib/qxutil.h"
#include "fptest/run_command.h"

namespace util_test {

using namespace QXCommonNS;

namespace {
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
std::string S(const UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Runs a shell command, giving back its standard output.
std::string run(const std::string& cmd) { return fptest::RunCommand(cmd).text; }

// The process id in the name keeps two runs of these tests at the same time off each other's
// files.
std::string tempPath(const char* name) {
  return (testing::TempDir() + "/corelib_" + std::to_string(::getpid()) + "_" + name);
}
}  // namespace

TEST(QXUtilBase64, MatchesCoreutilsBothWays) {
  std::mt19937 rng(12345);
  // Sizes 0 to 5 take in every remainder by 3, so the output ends with no, one or two padding
  // signs; 57 bytes make exactly one full line of 76 characters.
  for (size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 1000u, 65536u + 7u}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(rng() & 0xFF);
    std::string raw = tempPath("raw.bin");
    { std::ofstream(raw, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size())); }
    // The unnamed stream above closes at the end of its statement, so the file is complete before
    // base64 reads it.
    std::string expected = run("base64 -w0 " + raw);
    std::istringstream in(data);
    UnicodeString ours = QXUtil::encodeBase64(in, 0);
    EXPECT_EQ(S(ours), expected);
    EXPECT_EQ(QXUtil::encodeBase64(reinterpret_cast<const uint8_t*>(data.data()), data.size()), expected);

    // Decode what coreutils wrote with line breaks.
    std::string wrapped = run("base64 -w 76 " + raw);
    std::ostringstream out;
    EXPECT_TRUE(QXUtil::decodeBase64(U(wrapped.c_str()), out));
    EXPECT_EQ(out.str(), data);

    // Coreutils decodes what we wrote, also with our line breaks.
    std::string enc = tempPath("enc.txt");
    std::istringstream in2(data);
    { std::ofstream(enc) << S(QXUtil::encodeBase64(in2, 64)); }
    EXPECT_EQ(run("base64 -d " + enc), data);
    std::remove(raw.c_str());
    std::remove(enc.c_str());
  }
}

TEST(QXUtilBase64, RejectsBadText) {
  // A lone character holds only 6 bits, less than a byte; the others put padding too early, too
  // often or before more text, or use a character outside the alphabet.
  for (const char* bad : {"A", "AB=C", "A===", "AB*D", "ABC=D", "=AAA"}) {
    SCOPED_TRACE(bad);
    std::ostringstream out;
    EXPECT_FALSE(QXUtil::decodeBase64(bad, strlen(bad), out));
  }
  std::ostringstream out;
  EXPECT_TRUE(QXUtil::decodeBase64("TWE", 3, out));  // padding optional
  EXPECT_EQ(out.str(), "Ma");
  std::istringstream in("hello world");
  EXPECT_EQ(QXUtil::encodeBase64(in, 8), U("aGVsbG8g\nd29ybGQ="));
}

struct FormatCase {
  int64_t n;
  const char* format;
  const char* sep;
  int size;
  const char* expected;
};

TEST(QXUtil, FormatNumber) {
  // A format's digits set the least width: 7 with 01 gives 07, while 123 with 001 stays 123.
  // Letters count without a zero: 26 is z, 27 is AA, and 703 = 26*26 + 26 + 1 is AAA. Roman
  // numerals end at 3999, and 0 or 4000 fall back to decimal digits. INT64_MIN is there because
  // its positive counterpart does not fit in int64_t.
  const FormatCase cases[] = {
      {7, "1", "", 0, "7"},         {7, "01", "", 0, "07"},          {123, "001", "", 0, "123"},
      {1234567, "1", ",", 3, "1,234,567"}, {-1234, "1", ",", 3, "-1,234"}, {1234, "0001", ".", 2, "12.34"},
      {1, "a", "", 0, "a"},         {26, "a", "", 0, "z"},           {27, "A", "", 0, "AA"},
      {703, "A", "", 0, "AAA"},     {4, "i", "", 0, "iv"},           {1994, "I", "", 0, "MCMXCIV"},
      {3999, "I", "", 0, "MMMCMXCIX"}, {4000, "I", "", 0, "4000"},   {0, "I", "", 0, "0"},
      {0, "a", "", 0, "0"},         {5, "(a)", "", 0, "(e)"},        {3, "[1]", "", 0, "[3]"},
      {12, "", "", 0, "12"},        {5, "１", "", 0, "５"},           {42, "٠١", "", 0, "٤٢"},
      {INT64_MIN, "1", "", 0, "-9223372036854775808"}, {5, "-", "", 0, "-5"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    SCOPED_TRACE(c.n);
    EXPECT_EQ(S(QXUtil::formatNumber(c.n, U(c.format), U(c.sep), c.size, QXLang(), QXN_auto)), c.expected);
  }
}

TEST(QXUtil, ParseNumberAndToString) {
  const UChar* text = u"  -12.5e3";
  const UChar* end = nullptr;
  EXPECT_DOUBLE_EQ(QXUtil::parseNumber(text, &end), -12.5);
  // Two blanks and the five characters of -12.5 are consumed; an exponent is not read, so parsing
  // stops at the e.
  EXPECT_EQ(end, text + 7);
  EXPECT_DOUBLE_EQ(QXUtil::parseNumber(u".5"), 0.5);
  EXPECT_DOUBLE_EQ(QXUtil::parseNumber(u"5.", &end), 5.0);
  EXPECT_DOUBLE_EQ(QXUtil::parseNumber(u"x", &end), 0.0);
  UnicodeString s = U("w 75%");
  // The position goes in and out: from the blank at 1 it moves past 75 to index 4, the percent
  // sign.
  int32_t pos = 1;
  EXPECT_DOUBLE_EQ(QXUtil::parseNumber(s, pos), 75.0);
  EXPECT_EQ(s.charAt(pos), u'%');
  EXPECT_EQ(QXUtil::toString(int32_t(-42)), U("-42"));
  EXPECT_EQ(QXUtil::toString(0.1), U("0.1"));
  EXPECT_TRUE(std::isnan(QXUtil::getNaNf()));
}

namespace {
// Compresses in one call. The sign of windowBits picks the wrapping: 15 gives a zlib header and
// checksum, -15 bare deflate data.
std::string deflateBytes(const std::string& in, int windowBits) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // deflateBound needs the initialised stream; a buffer of that size lets a single deflate with
  // Z_FINISH complete.
  std::string out(deflateBound(&zs, in.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
}  // namespace

TEST(QXUtil, InflateZlibAndRaw) {
  std::string plain;
  for (int i = 0; i < 20000; ++i) plain += "line " + std::to_string(i) + "\n";
  std::string z = deflateBytes(plain, 15), raw = deflateBytes(plain, -15);
  std::ostringstream a, b;
  EXPECT_TRUE(QXUtil::inflate(a, reinterpret_cast<const uint8_t*>(z.data()), z.size()));
  EXPECT_EQ(a.str(), plain);
  EXPECT_TRUE(QXUtil::inflate2(b, reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
  EXPECT_EQ(b.str(), plain);
  std::ostringstream wrong;
  EXPECT_FALSE(QXUtil::inflate(wrong, reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
}

TEST(QXUtil, InflateDamagedDataFails) {
  std::string plain(100000, 'x');
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  std::string z = deflateBytes(plain, 15);
  std::mt19937 rng(7);
  // Truncated: every cut fails.
  for (size_t cut : {size_t(0), size_t(1), size_t(2), z.size() / 2, z.size() - 1}) {
    std::ostringstream out;
    // Losing just the last byte must fail too, though only the checksum is then incomplete.
    EXPECT_FALSE(QXUtil::inflate(out, reinterpret_cast<const uint8_t*>(z.data()), cut)) << cut;
  }
  // Flipped bytes: fails or, rarely, gives other bytes; never reads past the buffer.
  int failures = 0;
  for (int k = 0; k < 200; ++k) {
    std::vector<uint8_t> bad(z.begin(), z.end());
    // The two header bytes are spared, and the XOR value runs from 1 to 255, so the byte really
    // changes.
    bad[2 + rng() % (bad.size() - 2)] ^= static_cast<uint8_t>(1 + rng() % 255);
    std::ostringstream out;
    if (!QXUtil::inflate(out, bad.data(), bad.size())) ++failures;
    else EXPECT_NE(out.str(), plain);
  }
  EXPECT_GT(failures, 150);
  std::ostringstream out;
  EXPECT_FALSE(QXUtil::inflate(out, nullptr, 10));
  // The first two bytes are a valid zlib header; the next opens a block of the reserved type 3, so
  // the refusal has to come from the body.
  const uint8_t garbage[] = {0x78, 0x9c, 0xff, 0xff, 0xff};
  EXPECT_FALSE(QXUtil::inflate(out, garbage, sizeof garbage));
}

TEST(QXUtil, FetchBits) {
  // Bits count from the top of byte 0, and an index counts units of the width asked for:
  // fetchBit12 at 1 starts at bit 12, the low half of 0x3C, and gives 0xCF0.
  const uint8_t d[] = {0xA5, 0x3C, 0xF0, 0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(QXUtil::fetchBit1(d, sizeof d, 0), 1u);
  EXPECT_EQ(QXUtil::fetchBit1(d, sizeof d, 1), 0u);
  EXPECT_EQ(QXUtil::fetchBit1(d, sizeof d, 7), 1u);
  EXPECT_EQ(QXUtil::fetchBit2(d, sizeof d, 0), 2u);
  EXPECT_EQ(QXUtil::fetchBit2(d, sizeof d, 3), 1u);
  EXPECT_EQ(QXUtil::fetchBit4(d, sizeof d, 1), 5u);
  EXPECT_EQ(QXUtil::fetchBit4(d, sizeof d, 2), 3u);
  EXPECT_EQ(QXUtil::fetchBit8(d, sizeof d, 2), 0xF0u);
  EXPECT_EQ(QXUtil::fetchBit12(d, sizeof d, 0), 0xA53u);
  EXPECT_EQ(QXUtil::fetchBit12(d, sizeof d, 1), 0xCF0u);
  EXPECT_EQ(QXUtil::fetchBit16(d, sizeof d, 1), 0xF012u);
  EXPECT_EQ(QXUtil::fetchBit24(d, sizeof d, 1), 0x123456u);
  EXPECT_EQ(QXUtil::fetchBit32(d, sizeof d, 0), 0xA53CF012u);
  EXPECT_EQ(QXUtil::fetchBit8(d, 2), 0xF0u);
  // Past the end: 0, no read.
  EXPECT_EQ(QXUtil::fetchBit32(d, sizeof d, 1), 0u);
  // Unit 4 of 12 bits would cover bits 48 to 59, but seven bytes hold 56: a value partly outside
  // gives 0 as a whole.
  EXPECT_EQ(QXUtil::fetchBit12(d, sizeof d, 4), 0u);
  EXPECT_EQ(QXUtil::fetchBit8(d, sizeof d, 1000000), 0u);
  EXPECT_EQ(QXUtil::fetchBit1(d, sizeof d, SIZE_MAX), 0u);
}

TEST(QXUtil, BitIteratorFetchAndPatch) {
  const uint8_t d[] = {0xA5, 0x3C, 0xFF, 0x00};
  QXUtil::BitIterator it(d, 30);
  EXPECT_EQ(it.fetch(), 1u);
  EXPECT_EQ(it.fetch(3), 2u);
  EXPECT_EQ(it.getFetchPos(), 4u);
  EXPECT_EQ(it.fetch(8), 0x53u);
  // The position is 12 here and moves up to the next byte boundary, 16; at a boundary the second
  // call stays put.
  it.advanceFetch();
  EXPECT_EQ(it.getFetchPos(), 16u);
  it.advanceFetch();
  EXPECT_EQ(it.getFetchPos(), 16u);
  EXPECT_EQ(it.countRun(1, 100), 8u);
  EXPECT_EQ(it.countRun(0, 3), 3u);
  EXPECT_EQ(it.countRun(0, 100), 3u);  // stops at the bit length 30
  EXPECT_TRUE(it.endFetch());
  EXPECT_EQ(it.fetch(8), 0u);
  it.seekFetch(8);
  EXPECT_EQ(it.fetch(8), 0x3Cu);
  it.seekFetch(1000);
  EXPECT_EQ(it.getFetchPos(), 30u);

  uint8_t buf[4] = {0, 0, 0, 0};
  QXUtil::BitIterator w(buf, 28);
  // Three bits 101 and ten ones fill bits 0 to 12: 1011 1111, 1111 1000. After the move to bit 16,
  // the twelve bits of 0xABC end exactly at the limit of 28.
  w.patch(0x5, 3);
  w.patchFill(1, 10);
  w.advancePatch();
  EXPECT_EQ(w.getPatchPos(), 16u);
  w.patch(0xABC, 12);
  w.patch(0xF, 4);  // past the bit length: dropped
  EXPECT_EQ(buf[0], 0xBF);
  EXPECT_EQ(buf[1], 0xF8);
  EXPECT_EQ(buf[2], 0xAB);
  EXPECT_EQ(buf[3], 0xC0);
  QXUtil::BitIterator none(static_cast<const uint8_t*>(nullptr), 100);
  EXPECT_TRUE(none.endFetch());
  EXPECT_EQ(none.fetch(32), 0u);
}

}  // namespace util_test
