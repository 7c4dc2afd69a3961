#include "charconv/charconv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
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
  EXPECT_EQ(Charconv_Open("NO-SUCH-SET"), nullptr);
  // The plain-text device's targets.
  for (const char* name : {"EUC-JP", "ISO-2022-JP", "UTF-8", "UTF-32BE", "UTF-32LE"}) {
    Converter* t = Charconv_Open(name);
    EXPECT_NE(t, nullptr) << name;
    Charconv_Close(t);
  }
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

namespace {

std::string utf16be(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c >> 8));
    b.push_back(static_cast<char>(c & 0xFF));
  }
  return b;
}

}  // namespace

// Python's codecs and poppler-data's CID tables are the oracles: each code of a
// generated sample reads as the character they give.
TEST(Charconv, CodeSetsAgreeWithPythonCodecsAndCidTables) {
  std::ifstream in(std::string(FORMPEN_TEST_DATA) + "/codec_tables.txt");
  ASSERT_TRUE(in.good());
  Converter* c = nullptr;
  std::string name, line;
  std::map<std::string, int> checked, bad;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '=') {
      Charconv_Close(c);
      name = line.substr(2);
      c = Charconv_Open("UTF-16");
      ASSERT_TRUE(Charconv_Prepare(c, name.c_str())) << name;
      continue;
    }
    std::istringstream ls(line);
    std::string code, uni;
    ls >> code >> uni;
    const unsigned v = std::stoul(code, nullptr, 16);
    std::string bytes = bytesOf(v);
    if (name.rfind("ADOBE-", 0) == 0) bytes = std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
    std::string out;
    const char16_t u = static_cast<char16_t>(std::stoul(uni, nullptr, 16));
    ++checked[name];
    // Known differences of ICU's tables: Python's cp932 reads the single bytes 7F, 80,
    // A0, FD to FF, which Windows-31J leaves undefined; its euc_jp reads A2CC as U+00AC
    // (ICU: U+FFE2); its cp950 holds the ETen kana of rows C6 to C8 (ICU: private use).
    const bool sjis = name == "WINDOWS31J" || name == "90ms-RKSJ-H";
    if ((sjis && (v == 0x7F || v == 0x80 || v == 0xA0 || (v >= 0xFD && v <= 0xFF))) ||
        (name == "EUC-H" && v == 0xA2CC) || (name == "ETen-B5-H" && v >= 0xC6A1 && v <= 0xC8FE))
      continue;
    if (!Charconv_Convert(c, bytes, out) || out != utf16(std::u16string(1, u))) {
      if (++bad[name] <= 3) ADD_FAILURE() << name << " " << code << " -> " << uni;
    }
  }
  Charconv_Close(c);
  EXPECT_EQ(checked.size(), 14u);
  for (auto& [n, count] : checked) EXPECT_GT(count, 90) << n;
  for (auto& [n, count] : bad) ADD_FAILURE() << n << ": " << count << " of " << checked[n];
}

// The names the PDF engine passes, with the byte orders it asks for; replacement of
// what cannot be read; output into a capacity.
TEST(Charconv, EngineNamesOrdersAndReplacement) {
  struct Case {
    const char* target;
    int32_t targetOrder;
    const char* source;
    int32_t sourceOrder;
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"UTF-16", 0, "UNIJIS-UCS2-H", 1, utf16be(u"日本"), utf16(u"日本")},
      {"UTF-16", 1, "UNIJIS-UCS2-H", 0, utf16(u"日本"), utf16be(u"日本")},
      {"UTF-16", 0, "ISO-10646-UCS-2", kDefaultOrder, utf16be(u"Ab"), utf16(u"Ab")},
      {"UTF-16", 0, "UTF-16", 1, utf16be(u"x"), utf16(u"x")},
      {"ISO-10646-UCS-2", 0, "WINDOWS31J", 0, "\x93\xfa", utf16be(u"日")},
      {"UTF-16", 0, "H", kDefaultOrder, "\x46\x7c", utf16(u"日")},   // JIS X 0208 row 38
      {"UTF-16", 0, "WinAnsiEncoding", 0, "\x80\x93", utf16(u"€“")},
      {"UTF-16", 0, "ISO-8859-1", 0, "\x80\xe9", utf16(u"\x0080\x00e9")},
      {"UTF-16", 0, "ADOBE-JAPAN-1", 0, std::string("\x00\x22", 2), utf16(u"A")},
      {"Shift_JIS", 0, "UNIJIS-UCS2-H", 1, utf16be(u"日"), "\x93\xfa"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.target) + " <- " + k.source);
    Params p;
    p.byteOrder = k.targetOrder;
    Converter* c = Charconv_Open(k.target, p);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(Charconv_Prepare(c, k.source, k.sourceOrder));
    std::string out;
    EXPECT_TRUE(Charconv_Convert(c, k.in, out));
    EXPECT_EQ(out, k.out);
    Charconv_Close(c);
  }
  // Strict by default; with a replacement character, bad bytes, U+FFFD and characters
  // outside the target become it.
  Params space;
  space.replacement = u' ';
  Converter* strict = Charconv_Open("UTF-16");
  Converter* lax = Charconv_Open("UTF-16", space);
  Converter* toSjis = Charconv_Open("Shift_JIS", space);
  ASSERT_TRUE(Charconv_Prepare(strict, "WINDOWS31J") && Charconv_Prepare(lax, "WINDOWS31J"));
  ASSERT_TRUE(Charconv_Prepare(toSjis, "UTF-16", 0));
  std::string out;
  EXPECT_FALSE(Charconv_Convert(strict, "a\x81", out));
  EXPECT_TRUE(Charconv_Convert(lax, "a\x81", out));
  EXPECT_EQ(out, utf16(u"a "));
  EXPECT_TRUE(Charconv_Convert(toSjis, utf16(u"a\x00e9\xfffd" "b"), out));
  EXPECT_EQ(out, "a  b");
  ASSERT_TRUE(Charconv_Prepare(lax, "ADOBE-JAPAN-1"));
  EXPECT_TRUE(Charconv_Convert(lax, std::string("\x00\x22\xff\xff", 4), out));  // past the table
  EXPECT_EQ(out, utf16(u"A "));
  // Into a capacity: what fits, and false when cut.
  char buf[4];
  size_t n = 0;
  ASSERT_TRUE(Charconv_Prepare(lax, "WINDOWS31J"));
  EXPECT_TRUE(Charconv_ConvertInto(lax, "ab", buf, sizeof buf, n));
  EXPECT_EQ(n, 4u);
  EXPECT_FALSE(Charconv_ConvertInto(lax, "abc", buf, sizeof buf, n));
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), utf16(u"ab"));
  Charconv_Close(strict);
  Charconv_Close(lax);
  Charconv_Close(toSjis);
  EXPECT_EQ(Charconv_Open("ADOBE-JAPAN-1"), nullptr);  // CIDs are no target
  EXPECT_FALSE(Charconv_KnowsCodeSet("IDENTITY"));
  EXPECT_TRUE(Charconv_KnowsCodeSet("90msp-RKSJ-V"));
}

// The "cp" names of the Windows code pages that metafile character sets use; each sample
// reads as Python's codec of that name reads it.
TEST(Charconv, WindowsCodePageNames) {
  struct Sample { const char* name; std::string bytes; char16_t unit; };
  const Sample kSamples[] = {
      {"cp874", "\xa1", 0x0E01},     {"cp932", "\x82\xa0", 0x3042}, {"cp936", "\xb0\xa1", 0x554A},
      {"cp949", "\xb0\xa1", 0xAC00}, {"cp950", "\xa4\x40", 0x4E00}, {"cp1250", "\x8a", 0x0160},
      {"cp1251", "\xc0", 0x0410},    {"cp1252", "\x80", 0x20AC},    {"cp1253", "\xc1", 0x0391},
      {"cp1254", "\xd0", 0x011E},    {"cp1255", "\xe0", 0x05D0},    {"cp1256", "\xc7", 0x0627},
      {"cp1257", "\xc0", 0x0104},    {"cp1258", "\xd2", 0x0309},
  };
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.name);
    Converter* c = Charconv_Open("UTF-16");
    ASSERT_TRUE(Charconv_Prepare(c, s.name));
    std::string out;
    EXPECT_TRUE(Charconv_Convert(c, s.bytes, out));
    EXPECT_EQ(out, utf16(std::u16string(1, s.unit)));
    Charconv_Close(c);
  }
}
