// Fax decoding against libtiff's own coding and decoding (fixtures from
// tools/fixtures/ccitt/make_fixtures.py), hand-made code sequences, damaged data and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "filters/ccitt.h"
#include "filters/filters.h"
#include "filters/memblock.h"

namespace ccitt_codec_test {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& name) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A block that frees itself.
struct Block {
  FtCMemBlockTD b;
  Block() { MemInit(&b); }
  explicit Block(const Bytes& bytes) {
    MemInit(&b);
    MemWriteData(&b, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~Block() { MemClear(&b); }
  Bytes bytes() const { return Bytes(b.data, b.data + b.length); }
};

struct Fax {
  int32_t k = 0, columns = 1728, rows = 0, align = 0, flags = 0;
};

// Decodes from a heap copy of exactly the input's size, so that a read past the end is caught
// by the address sanitizer.
int32_t decode(const Bytes& data, const Fax& f, Bytes& out) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size() ? data.size() : 1]);
  if (!data.empty()) std::memcpy(exact.get(), data.data(), data.size());
  Block o;
  const int32_t rc = CcittFaxDecode(exact.get(), static_cast<int32_t>(data.size()), f.k, f.columns, f.rows,
                                    f.align, f.flags, &o.b);
  out = o.bytes();
  return rc;
}

int32_t encode(const Bytes& raster, const Fax& f, Bytes& out) {
  Block in(raster), o;
  const int32_t rc = CcittFaxEncode(&in.b, f.k, f.columns, f.rows, f.align, &o.b);
  out = o.bytes();
  return rc;
}

// The bits after the last column carry no meaning.
Bytes masked(Bytes rows, int32_t columns) {
  const size_t stride = (static_cast<size_t>(columns) + 7) / 8;
  if (columns & 7)
    for (size_t i = stride - 1; i < rows.size(); i += stride) rows[i] &= static_cast<uint8_t>(0xFF << (8 - (columns & 7)));
  return rows;
}

// Code words written as text ("1000 11 1000"), packed most significant bit first.
Bytes bits(const std::string& text) {
  Bytes out;
  int n = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

// libtiff's pixels of the page a fixture codes: ccitt_text_g4 -> ccitt_text.bits.
Bytes pagePixels(const std::string& name) { return readFile(name.substr(0, name.rfind('_')) + ".bits"); }

struct LibtiffCase {
  std::string name;
  Fax fax;
};

std::vector<LibtiffCase> libtiffCases() {
  std::vector<LibtiffCase> cases;
  std::istringstream list(std::string(reinterpret_cast<const char*>(readFile("ccitt_cases.txt").data()),
                                      readFile("ccitt_cases.txt").size()));
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    LibtiffCase c;
    int blackIs1 = 0;
    f >> c.name >> c.fax.k >> c.fax.columns >> c.fax.rows >> c.fax.align >> blackIs1;
    cases.push_back(c);
  }
  return cases;
}

TEST(CcittDecode, MatchesLibtiffForEveryCoding) {
  const auto cases = libtiffCases();
  ASSERT_EQ(cases.size(), 15u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes expected = masked(pagePixels(c.name), c.fax.columns);
    for (int32_t flags : {0, kCcittEndOfLineFlag}) {
      Fax f = c.fax;
      f.flags = flags;
      Bytes out;
      ASSERT_EQ(decode(readFile(c.name + ".fax"), f, out), kCcittOk);
      ASSERT_EQ(out.size(), expected.size());
      EXPECT_TRUE(masked(out, f.columns) == expected);
    }
  }
}

TEST(CcittEncode, Group4MatchesLibtiffByteForByte) {
  // Both coders take the usual choice among pass, vertical and horizontal mode.
  for (const char* page : {"text", "noise", "wide"}) {
    SCOPED_TRACE(page);
    const std::string name = std::string("ccitt_") + page + "_g4";
    for (const auto& c : libtiffCases()) {
      if (c.name != name) continue;
      Bytes out;
      ASSERT_EQ(encode(pagePixels(name), c.fax, out), kCcittOk);
      EXPECT_TRUE(out == readFile(name + ".fax"));
    }
  }
}

TEST(CcittEncode, RoundTripsEveryCodingAndAlignment) {
  for (const auto& c : libtiffCases()) {
    if (c.name.find("_g4") == std::string::npos) continue;
    const Bytes raster = pagePixels(c.name);
    for (int32_t k : {0, 1, 3, -1}) {
      for (int32_t align : {0, 1}) {
        SCOPED_TRACE(c.name + " K " + std::to_string(k) + " align " + std::to_string(align));
        Fax f = c.fax;
        f.k = k;
        f.align = align;
        Bytes coded, back;
        ASSERT_EQ(encode(raster, f, coded), kCcittOk);
        ASSERT_EQ(decode(coded, f, back), kCcittOk);
        EXPECT_TRUE(masked(back, f.columns) == masked(raster, f.columns));
      }
    }
  }
}

TEST(CcittEncode, AlignedRowsStartOnByteBoundaries) {
  // Two white rows of 8: G3 "10011 00110101" each, padded to two bytes per row.
  const Bytes raster = {0xFF, 0xFF};
  Bytes out;
  ASSERT_EQ(encode(raster, {0, 8, 2, 1, 0}, out), kCcittOk);
  EXPECT_EQ(out, bits("10011 000  10011 000"));
  // Group 4: V0 per row, padded, then the end-of-block code.
  ASSERT_EQ(encode(raster, {-1, 8, 2, 1, 0}, out), kCcittOk);
  EXPECT_EQ(out, bits("1 0000000 1 0000000 000000000001 000000000001"));
}

struct HandCase {
  const char* what;
  Fax fax;
  const char* code;
  Bytes rows;
};

TEST(CcittDecode, HandMadeCodes) {
  const HandCase cases[] = {
      {"white 3 black 2 white 3", {0, 8, 1}, "1000 11 1000", {0xE7}},
      {"row starting black", {0, 8, 1}, "00110101 000101", {0x00}},
      {"end-of-line in front of each row", {0, 8, 2}, "000000000001 1000 11 1000 000000000001 10011",
       {0xE7, 0xFF}},
      {"same with EndOfLine", {0, 8, 2, 0, kCcittEndOfLineFlag},
       "000000000001 1000 11 1000 000000000001 10011", {0xE7, 0xFF}},
      {"fill bits before end-of-line codes", {0, 8, 2}, "0000000 000000000001 1000 11 1000 00000 000000000001 10011",
       {0xE7, 0xFF}},
      {"byte-aligned rows", {0, 8, 2, 1}, "1000 11 1000 000000 10011", {0xE7, 0xFF}},
      {"make-up codes past 2560", {0, 2600, 1}, "000000011111 00101001", Bytes(325, 0xFF)},
      {"group 4 V0 on a white line", {-1, 8, 1}, "1", {0xFF}},
      {"group 4 horizontal then V0", {-1, 8, 2}, "001 1000 11 1  1 1 1", {0xE7, 0xE7}},
      {"group 4 pass mode", {-1, 8, 2}, "001 1000 11 1  0001 1", {0xE7, 0xFF}},
      {"group 4 VL1 and VR1", {-1, 8, 2}, "001 1000 11 1  010 011 1", {0xE7, 0xC3}},
      {"group 4 aligned rows", {-1, 8, 2, 1}, "001 1000 11 1 000000  1 1 1", {0xE7, 0xE7}},
      {"K 1: one-dimensional row, then two-dimensional", {1, 8, 2},
       "000000000001 1 1000 11 1000  000000000001 0 1 1 1", {0xE7, 0xE7}},
      {"K 1 without end-of-line codes", {1, 8, 2}, "1 1000 11 1000  0 010 011 1", {0xE7, 0xC3}},
      {"end of data between rows leaves white rows", {-1, 8, 3}, "001 1000 11 1", {0xE7, 0xFF, 0xFF}},
      {"end-of-block before the last row", {-1, 8, 2}, "001 1000 11 1 000000000001 000000000001",
       {0xE7, 0xFF}},
      {"return-to-control before the last row", {0, 8, 3},
       "1000 11 1000 000000000001 000000000001 000000000001", {0xE7, 0xFF, 0xFF}},
      {"partial last byte", {0, 12, 1}, "1000 11 1111", {0xE7, 0xF0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    ASSERT_EQ(decode(bits(c.code), c.fax, out), kCcittOk);
    EXPECT_EQ(masked(out, c.fax.columns), masked(c.rows, c.fax.columns));
  }
}

TEST(CcittDecode, NothingToDo) {
  Bytes out;
  for (int32_t k : {0, -1, 2}) {
    EXPECT_EQ(decode(bits("1000 11 1000"), {k, 8, 0}, out), kCcittOk);
    EXPECT_TRUE(out.empty());
  }
  Bytes coded;
  EXPECT_EQ(encode({0xFF}, {-1, 8, 0}, coded), kCcittOk);
  EXPECT_TRUE(coded.empty());
}

TEST(CcittDecode, DamagedDataIsReported) {
  const HandCase cases[] = {
      {"no white code", {0, 8, 1}, "000000001 0000000", {}},
      {"row cut short", {0, 8, 1}, "1000 11", {}},
      {"code cut short", {0, 16, 1}, "1000 11 0", {}},
      {"no mode code", {-1, 8, 1}, "0000000 0100000", {}},
      {"uncompressed mode", {-1, 8, 1}, "0000001111 1111", {}},
      {"vertical change left of the row", {-1, 8, 2}, "001 00110101 000101  010", {0x00}},
      {"second row damaged", {-1, 8, 2}, "1 0000000 1", {0xFF}},
      {"end-of-line inside a group 3 row and then nothing", {0, 8, 1}, "1000 000000000001", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(decode(bits(c.code), c.fax, out), kCcittBadData);
    EXPECT_EQ(out, c.rows);  // the rows decoded before the fault
  }
  Bytes out;
  EXPECT_EQ(decode(bits("1"), {-1, 0, 1}, out), kCcittBadData);
  EXPECT_EQ(decode(bits("1"), {-1, -5, 1}, out), kCcittBadData);
  EXPECT_EQ(decode(bits("1"), {-1, (1 << 20) + 1, 1}, out), kCcittBadData);
  // A raster too large for the decoder's bound is refused before anything is allocated.
  EXPECT_EQ(decode(bits("1"), {-1, 1 << 20, 1 << 20}, out), kCcittNoMemory);
  EXPECT_TRUE(out.empty());
}

// The rules of PDF readers: damaged rows skipped, six end-of-line codes, rows counted first.
TEST(CcittDecode, PdfRules) {
  const int32_t pdf = kCcittPdfRulesFlag;
  const std::string eol = " 000000000001 ";
  struct Case {
    const char* what;
    Fax fax;
    std::string code;
    int32_t rc;
    Bytes rows;
  };
  const Case cases[] = {
      {"damaged row keeps its decoded part, the rest is white", {0, 16, 2, 0, pdf}, "1000 11 000000001 0000000",
       kCcittBadData, {0xE7, 0xFF, 0xFF, 0xFF}},
      {"a row without a pixel does not count", {0, 8, 2, 0, pdf}, "000000001 0000000", kCcittBadData, {0xFF, 0xFF}},
      // Byte-aligned rows: the next row after the damaged byte is found again.
      {"decoding goes on after a damaged group 4 row", {-1, 8, 3, 1, pdf},
       "001 1000 11 1 000000  00000011  001 1000 11 1 000000", kCcittBadData, {0xE7, 0xE7, 0xFF}},
      {"three end-of-line codes are passed over", {0, 8, 3, 0, pdf}, "1000 11 1000" + eol + eol + eol + "1000 11 1000",
       kCcittOk, {0xE7, 0xE7, 0xFF}},
      {"six end the image", {0, 8, 3, 0, pdf},
       "1000 11 1000" + eol + eol + eol + eol + eol + eol + "1000 11 1000", kCcittOk, {0xE7, 0xFF, 0xFF}},
      {"rows counted with EndOfBlock", {-1, 8, 0, 0, pdf | kCcittEndOfBlockFlag},
       "001 1000 11 1  1 1 1  1 1 1" + eol + eol,
       kCcittOk, {0xE7, 0xE7, 0xE7}},
      {"rows 0 without EndOfBlock", {-1, 8, 0, 0, pdf}, "001 1000 11 1  1 1" + eol + eol, kCcittOk, {}},
      {"rows counted from nothing", {-1, 8, 0, 0, pdf | kCcittEndOfBlockFlag}, eol + eol, kCcittBadData, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out;
    EXPECT_EQ(decode(bits(c.code), c.fax, out), c.rc);
    EXPECT_EQ(masked(out, c.fax.columns), masked(c.rows, c.fax.columns));
  }
  // The same data under the codec's own rules.
  Bytes out;
  EXPECT_EQ(decode(bits("1000 11 000000001 0000000"), {0, 16, 2}, out), kCcittBadData);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decode(bits("1000 11 1000" + eol + eol + eol + "1000 11 1000"), {0, 8, 3}, out), kCcittOk);
  EXPECT_EQ(out, (Bytes{0xE7, 0xFF, 0xFF}));
}

TEST(CcittDecode, TruncatedFixturesNeverReadPastTheirEnd) {
  for (const char* name : {"ccitt_noise_g4", "ccitt_noise_g3", "ccitt_noise_g32dfill"}) {
    SCOPED_TRACE(name);
    Fax f;
    for (const auto& c : libtiffCases())
      if (c.name == name) f = c.fax;
    const Bytes full = readFile(std::string(name) + ".fax");
    const Bytes expected = masked(pagePixels(name), f.columns);
    const size_t stride = (static_cast<size_t>(f.columns) + 7) / 8;
    int bad = 0;
    for (size_t len = 0; len < full.size(); len += 7) {
      Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len)), out;
      const int32_t rc = decode(cut, f, out);
      ASSERT_TRUE(rc == kCcittOk || rc == kCcittBadData) << len;
      ASSERT_EQ(out.size() % stride, 0u);
      const Bytes got = masked(out, f.columns);
      // Whatever was decoded is what libtiff decoded; a cut between rows leaves white rows.
      for (size_t r = 0; r < got.size() / stride; ++r) {
        const bool same = std::equal(got.begin() + r * stride, got.begin() + (r + 1) * stride, expected.begin() + r * stride);
        const bool white = masked(Bytes(stride, 0xFF), f.columns) == Bytes(got.begin() + r * stride, got.begin() + (r + 1) * stride);
        ASSERT_TRUE(same || (rc == kCcittOk && white)) << "length " << len << " row " << r;
      }
      bad += rc == kCcittBadData;
    }
    EXPECT_GT(bad, 0);
  }
}

TEST(CcittDecode, GarbageEndsWithAnErrorOrWhiteRows) {
  uint32_t seed = 7;
  for (int round = 0; round < 300; ++round) {
    Bytes junk(1 + round % 97);
    for (auto& b : junk) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<uint8_t>(seed >> 16);
    }
    for (int32_t k : {0, 2, -1}) {
      Bytes out;
      const int32_t rc = decode(junk, {k, 1 + round * 13 % 300, 1 + round % 40, round & 1, round & 4}, out);
      EXPECT_TRUE(rc == kCcittOk || rc == kCcittBadData);
    }
  }
}

TEST(CcittEncode, ShortInputAndBadWidthAreRefused) {
  Bytes out;
  EXPECT_EQ(encode(Bytes(3, 0xFF), {-1, 16, 2}, out), kCcittBadData);
  EXPECT_EQ(encode(Bytes(4, 0xFF), {0, 0, 2}, out), kCcittBadData);
  EXPECT_TRUE(out.empty());
}

TEST(CcittFilter, TwoDimensionalGroup3ThroughTheFilterLibrary) {
  // K > 0 decodes (it used to give nothing and success) and damage comes back as an error.
  for (const auto& c : libtiffCases()) {
    if (c.name != "ccitt_text_g32d") continue;
    FilterPropTD prop{};
    prop.kind = FT_CCITTFAX;
    prop.para.K = c.fax.k;
    prop.para.Columns = c.fax.columns;
    prop.para.Rows = c.fax.rows;
    prop.para.BlackIs1 = 1;
    Block in(readFile(c.name + ".fax")), out;
    ASSERT_EQ(InflateStream(&in.b, &out.b, prop), kCcittOk);
    EXPECT_TRUE(masked(out.bytes(), c.fax.columns) == masked(pagePixels(c.name), c.fax.columns));

    Block coded;
    ASSERT_EQ(DeflateStream(&out.b, &coded.b, prop, 0), kCcittOk);
    Block back;
    ASSERT_EQ(InflateStream(&coded.b, &back.b, prop), kCcittOk);
    EXPECT_TRUE(masked(back.bytes(), c.fax.columns) == masked(out.bytes(), c.fax.columns));

    Bytes cut = readFile(c.name + ".fax");
    cut.resize(cut.size() / 2);
    Block half(cut), partial;
    EXPECT_EQ(InflateStream(&half.b, &partial.b, prop), kCcittBadData);
  }
}

}  // namespace

}  // namespace ccitt_codec_test
