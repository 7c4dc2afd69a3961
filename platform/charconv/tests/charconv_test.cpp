#include "charconv/charconv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

using namespace charconv;

namespace {

std::string utf16(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}

std::string bytesOf(unsigned code) {
  std::string b;
  if (code > 0xFF) b.push_back(static_cast<char>(code >> 8));
  b.push_back(static_cast<char>(code & 0xFF));
  return b;
}

struct Pair {
  Converter* toUtf16;
  Converter* toSjis;
  Pair() {
    toUtf16 = Charconv_Open("UTF-16");
    toSjis = Charconv_Open("Shift_JIS");
    EXPECT_TRUE(Charconv_Prepare(toUtf16, "WINDOWS31J"));
    EXPECT_TRUE(Charconv_Prepare(toSjis, "UTF-16"));
  }
  ~Pair() {
    Charconv_Close(toUtf16);
    Charconv_Close(toSjis);
  }
};

}  // namespace

// Python's cp932 codec is the oracle: every double-byte code it reads, read and
// written back the same way.
TEST(Charconv, EveryDoubleByteCodeAgreesWithPythonCp932) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/cp932_table.txt");
  ASSERT_TRUE(in.good());
  Pair p;
  std::string line;
  int n = 0, bad = 0, ibmRows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string code, uni, back;
    ls >> code >> uni >> back;
    const unsigned c = std::stoul(code, nullptr, 16);
    const char16_t u = static_cast<char16_t>(std::stoul(uni, nullptr, 16));
    std::string out;
    if (!Charconv_Convert(p.toUtf16, bytesOf(c), out) || out != utf16(std::u16string(1, u))) {
      if (++bad < 10) ADD_FAILURE() << "decode " << code;
    }
    std::string expect;
    for (size_t i = 0; i + 1 < back.size(); i += 2)
      expect.push_back(static_cast<char>(std::stoul(back.substr(i, 2), nullptr, 16)));
    if (!Charconv_Convert(p.toSjis, utf16(std::u16string(1, u)), out)) {
      if (++bad < 10) ADD_FAILURE() << "encode " << uni;
    } else if (out != expect) {
      // The one known difference: for the IBM extension kanji, which Windows-31J holds
      // twice, Python writes the NEC-selected row (0xED, 0xEE) and this converter the
      // IBM row (0xFA to 0xFC), as Windows does. Both read back as the same character.
      const unsigned lead = static_cast<unsigned char>(out.empty() ? 0 : out[0]);
      const unsigned pyLead = static_cast<unsigned char>(expect[0]);
      std::string again;
      if (out.size() == 2 && (pyLead == 0xED || pyLead == 0xEE) && lead >= 0xFA && lead <= 0xFC &&
          Charconv_Convert(p.toUtf16, out, again) && again == utf16(std::u16string(1, u))) {
        ++ibmRows;
      } else if (++bad < 10) {
        ADD_FAILURE() << "encode " << uni;
      }
    }
    ++n;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(n, 9000);
  EXPECT_EQ(ibmRows, 746);  // 373 characters, each from both rows
}

// The codes that Windows-31J and JIS-based Shift_JIS tables read differently, and the
// JIS-table characters, which this converter does not take (it never guesses).
TEST(Charconv, CodesWhereConvertersDiffer) {
  struct Case { unsigned code; char16_t windows; char16_t jis; };
  const Case kCases[] = {
      {0x5C, 0x005C, 0x00A5},   {0x7E, 0x007E, 0x203E},   {0x815F, 0xFF3C, 0x005C},
      {0x8160, 0xFF5E, 0x301C}, {0x8161, 0x2225, 0x2016}, {0x817C, 0xFF0D, 0x2212},
      {0x8191, 0xFFE0, 0x00A2}, {0x8192, 0xFFE1, 0x00A3}, {0x81CA, 0xFFE2, 0x00AC},
  };
  Pair p;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    std::string out;
    ASSERT_TRUE(Charconv_Convert(p.toUtf16, bytesOf(c.code), out));
    EXPECT_EQ(out, utf16(std::u16string(1, c.windows)));
    ASSERT_TRUE(Charconv_Convert(p.toSjis, utf16(std::u16string(1, c.windows)), out));
    EXPECT_EQ(out, bytesOf(c.code));
    if (c.jis != 0x005C) {
      EXPECT_FALSE(Charconv_Convert(p.toSjis, utf16(std::u16string(1, c.jis)), out));
    }
  }
}

TEST(Charconv, BadInputFails) {
  Pair p;
  std::string out;
  EXPECT_FALSE(Charconv_Convert(p.toSjis, std::string("A\0B", 3), out));         // odd length
  EXPECT_FALSE(Charconv_Convert(p.toSjis, utf16(u"a\xD800" "b"), out));           // lone surrogate
  EXPECT_FALSE(Charconv_Convert(p.toSjis, utf16(u"\x00E9"), out));                // not in the set
  EXPECT_FALSE(Charconv_Convert(p.toUtf16, std::string("\x81", 1), out));         // cut pair
  EXPECT_TRUE(Charconv_Convert(p.toUtf16, "", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(Charconv_Open("EUC-JP"), nullptr);
  Converter* c = Charconv_Open("UTF-16");
  EXPECT_FALSE(Charconv_Convert(c, "x", out));  // not prepared
  EXPECT_FALSE(Charconv_Prepare(c, "latin1"));
  Charconv_Close(c);
  Charconv_Close(nullptr);
}

TEST(Charconv, MixedTextRoundTrips) {
  Pair p;
  const std::u16string text = u"ＭＳ Ｐゴシック Arial-Bold ①㈱";
  std::string sjis, back;
  ASSERT_TRUE(Charconv_Convert(p.toSjis, utf16(text), sjis));
  ASSERT_TRUE(Charconv_Convert(p.toUtf16, sjis, back));
  EXPECT_EQ(back, utf16(text));
}
