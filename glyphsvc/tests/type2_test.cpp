// The Type 2 charstring interpreter and the conversion to Type 1.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "fptest/cpu_time.h"
#include "cff_test_util.h"
#include "type2_charstring.h"
#include "type2_to_type1.h"

namespace type2_test {

namespace {

using namespace QXFontService_NS;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

std::string text(const FS_TokenList& tokens) {
  std::string s;
  for (const QXValue& t : tokens) {
    if (!s.empty()) s += ' ';
    if (t.isName()) {
      s += FS_Type1KeywordName(FS_TokenKeyword(t));
    } else {
      std::string n;
      t.toString().toUTF8String(n);
      s += n;
    }
  }
  return s;
}

// "1 2 rlineto": numbers become integers, words keywords.
FS_TokenList tokens(const std::string& program) {
  FS_TokenList out;
  std::istringstream in(program);
  std::string w;
  while (in >> w) {
    if (isdigit(static_cast<unsigned char>(w[0])) || w[0] == '-') {
      out.emplace_back(int32_t(std::stoi(w)));
      continue;
    }
    int k = 1;
    while (k < FS_T1K_count && w != FS_Type1KeywordName(k)) ++k;
    EXPECT_LT(k, FS_T1K_count) << w;
    out.push_back(FS_KeywordToken(static_cast<FS_Type1Keyword>(k)));
  }
  return out;
}

std::string flat(const std::string& cs, const std::vector<std::string>& local = {},
                 const std::vector<std::string>& global = {}, bool* ok = nullptr) {
  FS_TokenList t;
  bool r = flattenType2Glyph(cs, global, local, t);
  if (ok) *ok = r;
  return r ? text(t) : "(failed)";
}

TEST(Type2Flatten, Numbers) {
  struct Case { std::string cs; const char* tokens; };
  const Case kCases[] = {
      {"", ""},
      {bytes({139, 14}), "0 endchar"},
      {bytes({247, 0}), "108"},
      {bytes({251, 0}), "-108"},
      {bytes({28, 255, 56}), "-200"},
      {bytes({255, 0, 1, 128, 0}), "1.5"},
  };
  for (const Case& c : kCases) EXPECT_EQ(flat(c.cs), c.tokens);
  FS_TokenList t;
  ASSERT_TRUE(flattenType2Glyph(bytes({255, 0, 1, 128, 0}), {}, {}, t));
  EXPECT_TRUE(t[0].isReal());
}

TEST(Type2Flatten, HintMaskBytes) {
  // Six operands of hstemhm, four implicit stems, then hintmask and its byte.
  std::string cs = bytes({140, 141, 142, 143, 144, 145, 18, 146, 147, 148, 149, 19, 0xAB});
  int h = 0, v = 0, n = 0;
  FS_TokenList t;
  ASSERT_TRUE(flattenType2Charstring(cs, {}, {}, t, h, v, n));
  EXPECT_EQ(h, 3);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(text(t), "1 2 3 4 5 6 hstemhm 7 8 9 10 hintmask 1 171");
  // Mask bytes past the end.
  bool ok = true;
  flat(bytes({140, 141, 1, 19}), {}, {}, &ok);
  EXPECT_FALSE(ok);
}

TEST(Type2Flatten, SubroutinesAndBias) {
  std::vector<std::string> local(100, bytes({139, 139, 5}));  // 0 0 rlineto
  local[0] = bytes({140, 140, 5, 14});                          // 1 1 rlineto endchar
  EXPECT_EQ(flat(bytes({32, 10}), local), "1 1 rlineto endchar");  // -107 callsubr
  EXPECT_EQ(flat(bytes({139, 10}), local), "");                    // index 107: nothing
  std::vector<std::string> big(1240, bytes({11}));
  big[1131] = bytes({141, 22});
  EXPECT_EQ(flat(bytes({139, 29}), {}, big), "2 hmoveto");
  EXPECT_EQ(type2SubrBias(1239), 107);
  EXPECT_EQ(type2SubrBias(1240), 1131);
  EXPECT_EQ(type2SubrBias(33900), 32768);
}

TEST(Type2Flatten, Arithmetic) {
  struct Case { std::string cs; const char* tokens; };
  const Case kCases[] = {
      {bytes({140, 141, 12, 11}), "-1"},                     // 1 2 sub
      {bytes({146, 141, 12, 12}), "3"},                      // 7 2 div
      {bytes({146, 139, 12, 12}), "0"},                      // 7 0 div
      {bytes({140, 141, 142, 142, 12, 22}), "1"},            // 1 2 3 3 ifelse
      {bytes({140, 141, 143, 142, 12, 22}), "2"},            // 1 2 4 3 ifelse
      {bytes({140, 141, 12, 10, 12, 27, 12, 24}), "9"},      // (1 + 2) dup mul
      {bytes({135, 12, 9, 140, 12, 28}), "1 4"},             // -4 abs 1 exch
      {bytes({140, 139, 12, 3, 140, 139, 12, 4}), "0 1"},    // and, or
      {bytes({139, 12, 5, 140, 12, 14}), "1 -1"},            // not, neg
      {bytes({140, 140, 12, 15, 143, 12, 18}), "1"},         // eq, drop
      {bytes({143, 12, 26}), "2.0"},                         // sqrt, a real
  };
  for (const Case& c : kCases) EXPECT_EQ(flat(c.cs), c.tokens);
}

TEST(Type2Flatten, EndcharInsideSubroutine) {
  std::vector<std::string> local = {bytes({139, 139, 5, 14})};
  EXPECT_EQ(flat(bytes({139, 139, 21, 32, 10}), local), "0 0 rmoveto 0 0 rlineto endchar");
}

// Malformed and hostile charstrings end, and fail the glyph.
TEST(Type2Flatten, BoundsFailTheGlyph) {
  std::vector<std::string> selfCall = {bytes({32, 10})};  // subr 0 calls subr 0
  std::vector<std::string> fanOut;
  // Subroutine k calls k + 1 twenty times: 20^9 calls without a bound.
  for (int k = 0; k < 10; ++k) {
    std::string s;
    for (int i = 0; i < 20; ++i) s += bytes({32 + k + 1, 10});
    fanOut.push_back(s + bytes({139, 139, 5}));
  }
  std::string manyStems;
  for (int i = 0; i < 98; ++i) manyStems += bytes({140, 140, 1});
  std::string manyOperands(49, char(139));
  struct Case { const char* what; std::string cs; std::vector<std::string> local; };
  const Case kCases[] = {
      {"self-recursive subroutine", bytes({32, 10}), selfCall},
      {"fan-out of subroutines", bytes({32, 10}), fanOut},
      {"pop from an empty stack", bytes({12, 10}), {}},
      {"callsubr without a number", bytes({10}), {}},
      {"number cut short", bytes({139, 28, 1}), {}},
      {"escape at the end", bytes({139, 12}), {}},
      {"more than 96 stems", manyStems, {}},
      {"more than 48 operands", manyOperands, {}},
      {"keyword as an operand", bytes({139, 139, 5, 12, 18, 12, 18, 12, 18}), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const double start = fptest::CpuSeconds();
    bool ok = true;
    flat(c.cs, c.local, {}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_LT(fptest::CpuSeconds() - start, 5.0);
  }
  // Ten levels of nesting are allowed.
  std::vector<std::string> chain;
  for (int k = 0; k < 10; ++k) chain.push_back(k < 9 ? bytes({32 + k + 1, 10}) : bytes({139, 139, 5}));
  EXPECT_EQ(flat(bytes({32, 10}), chain), "0 0 rlineto");
}

std::string convert(const std::string& program, int defaultWidth = 1000, int nominalWidth = 0,
                    std::vector<FS_TokenList>* subrsOut = nullptr) {
  QXValue priv;
  FS_SetKeywordItem(priv, FS_T1K_defaultWidthX, QXValue(int32_t(defaultWidth)));
  FS_SetKeywordItem(priv, FS_T1K_nominalWidthX, QXValue(int32_t(nominalWidth)));
  FS_Type2ToType1Converter conv(priv);
  std::vector<FS_TokenList> subrs = cff_test::fixedSubrs();
  FS_TokenList out;
  bool ok = conv.convert(tokens(program), out, subrs);
  if (subrsOut) *subrsOut = subrs;
  return ok ? text(out) : "(failed)";
}

TEST(Type2ToType1, Conversions) {
  struct Case { const char* type2; const char* type1; };
  const Case kCases[] = {
      {"endchar", "0 1000 hsbw endchar"},
      {"500 endchar", "0 500 hsbw endchar"},
      {"100 50 rmoveto endchar", "0 1000 hsbw 100 50 rmoveto endchar"},
      {"20 100 50 rmoveto endchar", "0 20 hsbw 100 50 rmoveto endchar"},
      {"10 20 30 40 hstem endchar", "0 1000 hsbw 10 20 hstem 60 40 hstem endchar"},
      {"0 0 rmoveto 10 20 30 40 hlineto", "0 1000 hsbw 0 0 rmoveto 10 hlineto 20 vlineto 30 hlineto 40 vlineto"},
      {"0 0 rmoveto 1 2 3 4 5 6 7 8 hvcurveto",
       "0 1000 hsbw 0 0 rmoveto 1 2 3 4 hvcurveto 0 5 6 7 8 0 rrcurveto"},
      {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 hvcurveto",
       "0 1000 hsbw 0 0 rmoveto 1 2 3 4 hvcurveto 0 5 6 7 8 9 rrcurveto"},
      {"0 0 rmoveto 1 2 3 4 hhcurveto", "0 1000 hsbw 0 0 rmoveto 1 0 2 3 4 0 rrcurveto"},
      {"0 0 rmoveto 9 1 2 3 4 hhcurveto", "0 1000 hsbw 0 0 rmoveto 1 9 2 3 4 0 rrcurveto"},
      {"0 0 rmoveto 9 1 2 3 4 vvcurveto", "0 1000 hsbw 0 0 rmoveto 9 1 2 3 0 4 rrcurveto"},
      {"0 0 rmoveto 10 20 5 30 40 50 60 hflex",
       "0 1000 hsbw 0 0 rmoveto 1 callsubr 60 0 rmoveto 2 callsubr -50 0 rmoveto 2 callsubr 20 5 rmoveto 2 "
       "callsubr 30 0 rmoveto 2 callsubr 40 0 rmoveto 2 callsubr 50 -5 rmoveto 2 callsubr 60 0 rmoveto 2 "
       "callsubr 50 210 0 0 callsubr"},
      {"0 0 rmoveto 1 2 3 4 5 6 7 8 rcurveline", "0 1000 hsbw 0 0 rmoveto 1 2 3 4 5 6 rrcurveto 7 8 rlineto"},
      {"0 0 rmoveto 1 2 3 4 5 6 7 8 rlinecurve", "0 1000 hsbw 0 0 rmoveto 1 2 rlineto 3 4 5 6 7 8 rrcurveto"},
  };
  for (const Case& c : kCases) EXPECT_EQ(convert(c.type2), c.type1) << c.type2;
}

// A width and stem edges beyond 32 bits are kept to the range: a Private DICT's nominalWidthX may be
// any number, and stem edges add up along a long list.
TEST(Type2ToType1, SumsBeyondThirtyTwoBits) {
  EXPECT_EQ(convert("500 endchar", 0, 2147483600), "0 2147483647 hsbw endchar");
  EXPECT_EQ(convert("-500 endchar", 0, -2147483600), "0 -2147483648 hsbw endchar");
  EXPECT_EQ(convert("-500 endchar", 0, 2147483600), "0 2147483100 hsbw endchar");
  std::string stems;
  for (int i = 0; i < 70; ++i) stems += "16777216 16777216 ";
  const std::string out = convert(stems + "hstem endchar");
  EXPECT_NE(out.find("0 1000 hsbw 16777216 16777216 hstem 50331648 16777216 hstem"), std::string::npos) << out;
  EXPECT_NE(out.find("2147483647 16777216 hstem endchar"), std::string::npos) << out;
}

TEST(Type2ToType1, HintReplacementSubroutines) {
  std::vector<FS_TokenList> subrs;
  EXPECT_EQ(convert("10 20 hstemhm 30 40 hintmask 1 64 0 0 rmoveto endchar", 1000, 0, &subrs),
            "0 1000 hsbw 10 20 hstem 30 40 vstem 4 1 3 callothersubr pop callsubr 0 0 rmoveto endchar");
  ASSERT_EQ(subrs.size(), 5u);
  EXPECT_EQ(text(subrs[4]), "30 40 vstem return");
  // A glyph may open with hintmask: its stems are vertical, an odd count holds the width.
  EXPECT_EQ(convert("7 30 40 hintmask 1 128 endchar", 1000, 0, &subrs),
            "0 7 hsbw 30 40 vstem 4 1 3 callothersubr pop callsubr endchar");
  // A mask bit naming a stem that was never declared.
  EXPECT_EQ(convert("10 20 hstem hintmask 1 96 endchar"), "(failed)");
}

TEST(Type2ToType1, CounterControl) {
  // Six horizontal and five vertical stems in one cntrmask: 24 values.
  std::string program = "10 5 10 5 10 5 10 5 10 5 10 5 hstemhm 10 5 10 5 10 5 10 5 10 5 vstemhm "
                        "cntrmask 2 255 224 0 0 rmoveto endchar";
  std::string out = convert(program);
  std::string pieces = out.substr(std::string("0 1000 hsbw ").size());
  // One group each way; every edge counts from the previous stem's far edge,
  // the last stem of a group becomes (edge + width, -width). The last 22 values first.
  EXPECT_EQ(pieces.substr(0, pieces.find(" 22 12 callothersubr")),
            "5 10 5 10 5 10 5 10 5 15 -5 1 10 5 10 5 10 5 10 5 15 -5");
  EXPECT_NE(pieces.find("22 12 callothersubr 1 10 2 13 callothersubr 10 5 hstem"), std::string::npos) << out;
}

TEST(Type2ToType1, Failures) {
  const char* kCases[] = {
      "0 0 rlineto endchar",           // first operator draws
      "5 rmoveto endchar",             // a move without its operands
      "hmoveto endchar",
      "0 0 rmoveto 1 2 3 rlineto",     // odd rlineto
      "10 20 hstem 1 2 3 vstem endchar",  // a stem without its width
      "1 2 3 4 endchar",               // endchar with accent operands
      "0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 12 flex",
      "0 0 rmoveto 1 2 3 hvcurveto",
      "0 0 rmoveto 5 6 hintmask 1 0 endchar",  // stems after a move
      "",
  };
  for (const char* c : kCases) EXPECT_EQ(convert(c), "(failed)") << c;
}

}  // namespace

}  // namespace type2_test
