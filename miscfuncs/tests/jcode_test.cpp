/*
 * Checks the conversions between JIS, Shift_JIS and Unicode, character by character and for
 * strings. Large ranges are compared with lists that Python scripts print from Python's own
 * codecs; edge cases are written out in tables or single checks. The type-specific Unicode tables
 * are used through handles: initucstable2 hands one out, the conversions take it, and
 * termucstable2 gives it back. Handles come from a small fixed number of slots, so a test that
 * keeps one takes it from those that follow.
 */
#include <cstring>
#include <map>
#include <string>

#include "miscfuncs/jcode.h"
#include "test_support.h"

namespace {

// Walks all 94 x 94 cells. The conversion must round-trip for unassigned cells as well, while
// isjis must accept the assigned ones alone.
TEST(JisCodes, EveryJisX0208CodeAgreesWithPythonCodecs) {
  auto r = mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("jis_codes.py")));
  ASSERT_EQ(r.exitCode, 0);
  std::map<unsigned, unsigned> assigned;
  for (const std::string& line : mftest::Lines(r.out)) {
    unsigned j, s;
    ASSERT_EQ(sscanf(line.c_str(), "%x %x", &j, &s), 2);
    assigned[j] = s;
  }
  ASSERT_EQ(assigned.size(), 6879u);
  for (unsigned row = 0x21; row <= 0x7E; ++row) {
    for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
      unsigned j = row << 8 | cell;
      SCOPED_TRACE(j);
      unsigned s = jistosjis(j);
      EXPECT_EQ(sjistojis(s), j);
      auto it = assigned.find(j);
      if (it != assigned.end()) {
        EXPECT_EQ(s, it->second);
      }
      EXPECT_EQ(isjis(s) != 0, it != assigned.end());
    }
  }
}

// Holds one call and its expected result. The text in what is used just for the trace of a failing
// case.
struct CodeCase {
  const char* what;
  uint16_t (*fn)(uint32_t);
  uint32_t in;
  uint32_t out;
};

// The is... functions return the code itself when it belongs to the class and 0 when it does not.
// Half-width results may be a pair in one value: 0x834B becomes 0xB6DE, the base letter 0xB6 in
// the high byte and the voiced mark 0xDE in the low one. A pair with no combined form, such as
// 0xB1DE, comes back unchanged.
const CodeCase kCodeCases[] = {
    {"jistosjis", jistosjis, 0x2121, 0x8140}, {"jistosjis", jistosjis, 0x2120, 0},
    {"jistosjis", jistosjis, 0x987F, 0},      {"jistosjis", jistosjis, 0x0041, 0},
    {"sjistojis", sjistojis, 0x8140, 0x2121}, {"sjistojis", sjistojis, 0x817F, 0},
    {"sjistojis", sjistojis, 0xA040, 0},      {"sjistojis", sjistojis, 0xE040, 0x5F21},
    {"sjisztoh", sjisztoh, 0x8394, 0xB3DE},   {"sjisztoh", sjisztoh, 0x8370, 0xCADF},
    {"sjisztoh", sjisztoh, 0x8140, 0x20},     {"sjisztoh", sjisztoh, 0x889F, 0x889F},
    {"sjisztoh", sjisztoh, 0x834B, 0xB6DE},   {"sjisztoh", sjisztoh, 0x8341, 0xB1},
    {"sjishtoz", sjishtoz, 0x5C, 0x818F},     {"sjishtoz", sjishtoz, 0xB6DE, 0x834B},
    {"sjishtoz", sjishtoz, 0xB1DE, 0xB1DE},   {"sjishtoz", sjishtoz, 0x41, 0x8260},
    {"sjishtoz", sjishtoz, 0xA0, 0x8140},     {"sjishtoz", sjishtoz, 0xDE, 0x814A},
    {"isank", isank, 0xA0, 0xA0},             {"isank", isank, 0x7F, 0},
    {"isank", isank, 0x1F, 0},                {"isjis", isjis, 0x81AD, 0},
    {"isjis", isjis, 0x9873, 0},              {"isjis", isjis, 0xEAA4, 0xEAA4},
    {"isjis", isjis, 0x8141, 0x8141},         {"isjis", isjis, 0x0041, 0},
    {"xchgwc", xchgwc, 0x8140, 0x4081},       {"xchgwc", xchgwc, 0x0041, 0x0041},
    {"iszenhira", iszenhira, 0x82A0, 0x82A0}, {"iszenhira", iszenhira, 0x8340, 0},
    {"iszenkata", iszenkata, 0x8396, 0x8396}, {"iszenkata", iszenkata, 0x8397, 0},
    {"istextsjis", istextsjis, 0x81AD, 0},    {"istextsjis", istextsjis, 0x81AC, 0x81AC},
    {"istextsjis", istextsjis, 0x8740, 0x8740}, {"is98onlycode", is98onlycode, 0x8540, 0x8540},
    {"is98onlycode", is98onlycode, 0x86A1, 0},
};

TEST(JisCodes, EdgeCases) {
  for (const CodeCase& c : kCodeCases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.in));
    EXPECT_EQ(c.fn(c.in), c.out);
  }
}

TEST(JisCodes, FullWidthRoundTripOfEverySingleByteCharacter) {
  // Every printable single byte has a full-width form that converts back, except
  // the three that share the ideographic space with 0x20.
  for (unsigned b = 0x21; b <= 0xDF; ++b) {
    // Bytes that isank rejects, such as 0x7F, have no full-width form to test.
    if (!isank(b)) continue;
    SCOPED_TRACE(b);
    uint16_t z = sjishtoz(b);
    EXPECT_NE(z, b);
    EXPECT_NE(isjis(z), 0);
    EXPECT_EQ(sjisztoh(z), b == 0xA0 ? 0x20 : b);
  }
}

// Type -> (S: sjis -> ucs, U: ucs -> sjis), from Python's cp932 and the listed differences.
struct Expected {
  // The outer key is the table type and the inner key the source code.
  std::map<int, std::map<unsigned, unsigned>> s2u, u2s;
};

const Expected& ExpectedTables() {
  // The static keeps the result, so the script runs once however often the function is called. If
  // it fails, the maps stay without entries and the lookup of type 1 in the test below throws.
  static Expected e = [] {
    Expected x;
    auto r = mftest::RunTool("/usr/bin/python3 " + mftest::Quote(mftest::OraclePath("ucs_tables.py")) + " " +
                             mftest::Quote(mftest::DataPath("vendor_codes.txt")));
    EXPECT_EQ(r.exitCode, 0);
    for (const std::string& line : mftest::Lines(r.out)) {
      char kind;
      int type;
      unsigned a, b;
      // Lines of another shape are skipped without an error, so the count of 7037 in the test
      // guards against a changed output format.
      if (sscanf(line.c_str(), "%c %d %x %x", &kind, &type, &a, &b) != 4) continue;
      (kind == 'S' ? x.s2u : x.u2s)[type][a] = b;
    }
    return x;
  }();
  return e;
}

TEST(UcsTables, AllCodesOfEachTypeAgreeWithPythonCp932) {
  const Expected& e = ExpectedTables();
  ASSERT_EQ(e.s2u.at(1).size(), 7037u);
  for (int type = 1; type <= 4; ++type) {
    SCOPED_TRACE(type);
    int h = initucstable2(type);
    ASSERT_GE(h, 0);
    // A type may have no lines at all, and at() would throw for it. The empty map then demands 0
    // for every code.
    const auto& s2u = e.s2u.count(type) ? e.s2u.at(type) : std::map<unsigned, unsigned>();
    const auto& u2s = e.u2s.count(type) ? e.u2s.at(type) : std::map<unsigned, unsigned>();
    int bad = 0;
    // Stops after ten wrong codes, since a shifted table would otherwise print tens of thousands
    // of failures.
    for (unsigned c = 0; c < 0x10000 && bad < 10; ++c) {
      auto a = s2u.find(c);
      auto b = u2s.find(c);
      unsigned wantU = a == s2u.end() ? 0 : a->second;
      unsigned wantS = b == u2s.end() ? 0 : b->second;
      if (sjistoucs2(h, c) != wantU || ucstosjis2(h, c) != wantS) {
        ++bad;
        ADD_FAILURE() << std::hex << c << ": " << sjistoucs2(h, c) << " want " << wantU << ", "
                      << ucstosjis2(h, c) << " want " << wantS;
      }
    }
    termucstable2(h);
  }
}

TEST(UcsTables, ListedCases) {
  int t1 = initucstable2(1), t3 = initucstable2(3), t4 = initucstable2(4), t2 = initucstable2(2);
  ASSERT_GE(t1, 0);
  // Types differ in where they place the same character: 0x2460 is 0x8540 in type 3 and 0x8740 in
  // type 4.
  EXPECT_EQ(ucstosjis2(t3, 0x2460), 0x8540);
  EXPECT_EQ(sjistoucs2(t3, 0x8740), 0x3230);
  EXPECT_EQ(ucstosjis2(t4, 0x2460), 0x8740);
  EXPECT_EQ(sjistoucs2(t1, 0x8150), 0xFFE3);
  EXPECT_EQ(ucstosjis2(t1, 0xFFE3), 0x8150);
  // Type 1 maps two Unicode values to 0x8150 but gives just 0xFFE3 back. Type 3 knows 0x203E alone
  // for that code.
  EXPECT_EQ(ucstosjis2(t1, 0x203E), 0x8150);
  EXPECT_EQ(sjistoucs2(t3, 0x8150), 0x203E);
  EXPECT_EQ(ucstosjis2(t3, 0xFFE3), 0);
  EXPECT_EQ(ucstosjis2(t3, 0x63A7), 0x8D54);
  EXPECT_EQ(ucstosjis2(t3, 0x2190), 0x86D4);
  EXPECT_EQ(ucstosjis2(t3, 0xFF47), 0x864B);
  EXPECT_EQ(sjistoucs2(t4, 0x8780), 0x301E);
  for (int h : {t1, t2, t3, t4}) {
    // Control codes, including 0, convert to 0 in each of the four types.
    EXPECT_EQ(sjistoucs2(h, 0), 0);
    for (unsigned c = 1; c < 0x20; ++c) EXPECT_EQ(sjistoucs2(h, c), 0);
  }
  EXPECT_EQ(sjistoucs2(t2, 0x41), 0);
  EXPECT_EQ(ucstosjis2(t2, 0x41), 0);
  // Nine slots: five more fit, the tenth table does not.
  int more[5];
  for (int& h : more) EXPECT_GE(h = initucstable2(1), 0);
  EXPECT_EQ(initucstable2(1), -1);
  EXPECT_EQ(initucstable2(5), -1);
  for (int h : more) termucstable2(h);
  for (int h : {t1, t2, t3, t4}) termucstable2(h);
  // A handle that was given back and a number that was never handed out both convert to 0.
  EXPECT_EQ(sjistoucs2(t1, 0x41), 0);
  EXPECT_EQ(sjistoucs2(99, 0x41), 0);
}

TEST(LocaleCodes, FollowCodePage932WithoutTouchingTheProcessLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the returned
  // buffer.
  std::string before = setlocale(LC_ALL, nullptr);
  EXPECT_NE(setjp(), nullptr);
  EXPECT_EQ(sjistounicode(0x82A0), 0x3042);
  EXPECT_EQ(sjistounicode(0x41), 0x41);
  EXPECT_EQ(sjistounicode(0xB1), 0xFF71);
  EXPECT_EQ(unicodetosjis(0x3042), 0x82A0);
  EXPECT_EQ(unicodetosjis(0xFF71), 0xB1);
  EXPECT_EQ(unicodetosjis(0x00E9), 0);  // no code in the code page
  // A pair is packed with the base letter in the low half and the mark in the high half. A single
  // character sits in the high half over a low half of 0, as 0x00410000 shows, and ucsztoh returns
  // the same layout.
  EXPECT_EQ(ucshtoz(0xFF9EFF76u), 0x30AC);  // half-width ka + voiced mark
  EXPECT_EQ(ucshtoz(0xFF9EFF71u), 0xFF71);  // a + voiced mark: the mark is dropped
  EXPECT_EQ(ucshtoz(0x00410000u), 0xFF21);
  EXPECT_EQ(ucsztoh(0x30AC), 0xFF9EFF76u);
  EXPECT_EQ(ucsztoh(0xFF21), 0x00410000u);
  EXPECT_EQ(ucsztoh(0x00E9), 0x00E90000u);
  EXPECT_EQ(istjis(0x3042), 0x82A0);
  EXPECT_EQ(istank(0x41), 0x41);
  EXPECT_EQ(std::string(TextCodeConv(0x41)), "=");
  EXPECT_EQ(std::string(TextCodeConv(0x2422)), "\x81\xAC");
  EXPECT_EQ(before, setlocale(LC_ALL, nullptr));
}

TEST(CodeStrings, JisArraysAndWidthForms) {
  uint16_t jis[3];
  strsjistojis(jis, "A", 3);
  // The single-byte "A" leaves no code behind, and the array is filled up to its count with
  // 0x2121, the ideographic space.
  EXPECT_EQ(jis[0], 0x2121);
  EXPECT_EQ(jis[2], 0x2121);
  // The literal is split because the B would otherwise be read as another digit of the escape
  // \xA0. In the result B is dropped and leaves no gap: 0x2424 follows 0x2422 directly.
  strsjistojis(jis, "\x82\xA0" "B\x82\xA2", 3);
  EXPECT_EQ(jis[0], 0x2422);
  EXPECT_EQ(jis[1], 0x2424);
  EXPECT_EQ(jis[2], 0x2121);
  const uint16_t in[] = {0x2422, 0x2121, 0x2121};
  char out[8];
  // The trailing 0x2121 codes are padding and do not appear in the string.
  EXPECT_STREQ(strjistosjis(out, in, 3), "\x82\xA0");
  char z[16];
  EXPECT_STREQ(strsjishtoz(z, "A\xB6\xDE"), "\x82\x60\x83\x4B");
  EXPECT_STREQ(strsjisztoh(z, "\x82\x60\x83\x4B"), "A\xB6\xDE");
  uint16_t u[8];
  strsjistoucs(u, "a\x82\xA0", 8);
  EXPECT_EQ(u[0], 'a');
  EXPECT_EQ(u[1], 0x3042);
  EXPECT_EQ(u[2], 0);
  // The count includes the terminator. Text that does not fit gives an empty string and no cut-off
  // part.
  strsjistoucs(u, "abcdef", 3);  // does not fit: empty
  EXPECT_EQ(u[0], 0);
  const uint16_t w[] = {0x3042, 'x', 0};
  EXPECT_STREQ(strucstosjis(out, w, 8), "\x82\xA0x");
  const uint16_t half[] = {0xFF76, 0xFF9E, 0x41, 0};
  uint16_t full[8];
  // The letter and its mark merge into one unit, so three units become two. The way back needs
  // three again, and the target must have room for that growth.
  strucshtoz(full, half);
  EXPECT_EQ(full[0], 0x30AC);
  EXPECT_EQ(full[1], 0xFF21);
  EXPECT_EQ(full[2], 0);
  uint16_t back[8];
  strucsztoh(back, full);
  EXPECT_EQ(back[0], 0xFF76);
  EXPECT_EQ(back[1], 0xFF9E);
  EXPECT_EQ(back[2], 0x41);
  EXPECT_EQ(back[3], 0);
}

}  // namespace
