// Tokens, parses and functions of the formula language.
#include <string>
#include <vector>

#include "formula/formula_functions.h"
#include "formula_test_util.h"

namespace formula_language_test {

using namespace fmtest;

namespace {

// The begin and end markers are included, so the tables also show where they stand.
std::string Kinds(const CTokenizerExp& tk) {
  std::string s;
  for (const auto& t : tk.m_tokens) {
    if (!s.empty()) s += ' ';
    s += std::to_string(t->m_kind) + ":" + S(t->m_text);
  }
  return s;
}

struct TokenCase {
  const char* formula;
  const char* tokens;  // kind:text ..., or "E1.<type>@<position>"
};

// Single-character operators use their character code as kind, so 43 is + and 44 is the comma.
// Numbers and names are both 262. A minus joins a following number (-5) but stands alone as 257
// before a name. Function names get a running number across the formula: SUM$1, then sum$2. A
// range becomes a comma list, letters before digits: E1.a1:E1.b2 gives a1, a2, b1, b2. Error
// positions count from 1, so the colon in SUM(C3:C1) is at 7.
const TokenCase kTokens[] = {
    {"=1+2", "255:$B 262:1 43:+ 262:2 256:$E"},
    {"1+2", "255:$B 262:1 43:+ 262:2 256:$E"},
    {"-5*2", "255:$B 262:-5 42:* 262:2 256:$E"},
    {"-C1", "255:$B 257:- 262:C1 256:$E"},
    {"+C1", "255:$B 43:+ 262:C1 256:$E"},
    {"1*-2", "255:$B 262:1 42:* 262:-2 256:$E"},
    {"1*/2", "E1.2@3"},
    {"a b", "255:$B 262:ab 256:$E"},
    {"SUM(C1:C3)", "255:$B 263:SUM$1 40:( 262:C1 44:, 262:C2 44:, 262:C3 41:) 256:$E"},
    {"SUM(1)+sum(2)", "255:$B 263:SUM$1 40:( 262:1 41:) 43:+ 263:sum$2 40:( 262:2 41:) 256:$E"},
    {"SUM$2(1)", "255:$B 263:SUM$2$1 40:( 262:1 41:) 256:$E"},
    {"SUMIF(1)", "255:$B 263:SUMIF$1 40:( 262:1 41:) 256:$E"},
    {"SUM(C3:C1)", "E1.2@7"},
    {"SUM(C1:T3)", "E1.2@7"},
    {"SUM(E1.a1:E1.b2)", "255:$B 263:SUM$1 40:( 262:E1.a1 44:, 262:E1.a2 44:, 262:E1.b1 44:, 262:E1.b2 41:) 256:$E"},
    {"x#1", "E1.1@2"},
    {"\"abc", "E1.2@2"},
    {"a\"b\"", "E1.2@2"},
    {"SUM", "E1.2@4"},
    {"1+SUM", "E1.2@6"},
    {"1>=2", "255:$B 262:1 260:>= 262:2 256:$E"},
    {"1<=2", "255:$B 262:1 259:<= 262:2 256:$E"},
    {"1<>2", "255:$B 262:1 258:<> 262:2 256:$E"},
    {"C1:C2", "255:$B 262:C1 44:, 262:C2 256:$E"},
    {"\"a\\\"b\"&1", "255:$B 261:\"a\\\"b\" 38:& 262:1 256:$E"},
    {"(1)SUM(2)", "E1.2@3"},
    {"", ""},
    {"=", ""},
};

TEST_F(FormulaTest, TokenizesTheTable) {
  for (const TokenCase& c : kTokens) {
    SCOPED_TRACE(c.formula);
    std::string got;
    try {
      CTokenizerExp tk(U(c.formula));
      got = Kinds(tk);
    } catch (const CFormulaException& e) {
      // A lexical detail begins with the position and a space, so x#1 becomes E1.1@2. Without a
      // space, find gives npos and the whole detail is kept.
      std::string d = S(e.m_detail);
      got = "E" + std::to_string(e.m_category) + "." + std::to_string(e.m_type) + "@" + d.substr(0, d.find(' '));
    }
    EXPECT_EQ(got, c.tokens);
  }
}

TEST_F(FormulaTest, LexicalMessageNamesThePosition) {
  try {
    CTokenizerExp tk(U("123456#"));
    FAIL();
  } catch (const CFormulaException& e) {
    EXPECT_EQ(S(e.GetErrorMessage()), "字句解析エラー:7 文字目 \"#\" は不明なトークンです");
  }
}

TEST_F(FormulaTest, LongDetailGivesTheWholeMessage) {
  // The # comes after 4000 characters, at position 4001; a message cut to a fixed buffer would
  // fail here.
  std::string name(4000, 'x');
  try {
    CTokenizerExp tk(U(name + "#"));
    FAIL();
  } catch (const CFormulaException& e) {
    std::string m = S(e.GetErrorMessage());
    EXPECT_NE(m.find("4001 文字目 \"#\""), std::string::npos);
    CFormulaException big(2, 2, U(std::string(3000, 'y')));
    EXPECT_EQ(S(big.GetErrorMessage()), "構文解析エラー:" + std::string(3000, 'y') + " は不正です");
  }
  // Pairs that have no message text give an empty string, even with a detail to show.
  EXPECT_TRUE(CFormulaException(3, 8, U("")).GetErrorMessage().isEmpty());
  EXPECT_TRUE(CFormulaException(9, 1, U("x")).GetErrorMessage().isEmpty());
}

TEST_F(FormulaTest, ReplaceCurrentTokenInsertsWithoutMarkers) {
  CTokenizerExp tk(U("A1+2"));
  // The first call returns the begin marker, the second A1, which is then the current token to
  // replace.
  tk.NextToken();
  CToken* a = tk.NextToken();
  ASSERT_EQ(S(a->m_text), "A1");
  CTokenizerExp sub(U("(3*4)"));
  tk.ReplaceCurrentToken(sub);
  EXPECT_EQ(Kinds(tk), "255:$B 40:( 262:3 42:* 262:4 41:) 43:+ 262:2 256:$E");
  // Reading goes on with the first inserted token, so the replacement itself gets parsed.
  EXPECT_EQ(S(tk.NextToken()->m_text), "(");
  // Index 3 is the inserted *, which stands at offset 2 of (3*4), counted from 0.
  EXPECT_EQ(tk.m_tokens[3]->m_start, 2);
}

struct ValueCase {
  const char* formula;
  const char* value;  // raw value, or E<category>.<type>
};

// Arithmetic and comparison results carry 8 decimals, and text keeps its quotes. Grouping is part
// of what is pinned: 8/2*2 gives 2, as 8/(2*2) would, and 10%4*2 gives 2, as 10%(4*2) would, while
// 7-2+1 runs from the left to 6. 1<2<3 compares 1 with 3 and gives 1, but mixing < and > is
// refused. An empty argument between commas adds nothing to a sum.
const ValueCase kParses[] = {
    {"1+2*3", "7.00000000"},
    {"8/2*2", "2.00000000"},
    {"7-2+1", "6.00000000"},
    {"10%4*2", "2.00000000"},
    {"(1+2)*3", "9.00000000"},
    {"-2*3", "-6.00000000"},
    {"-(2)*3", "-6.00000000"},
    {"1<2<3", "1.00000000"},
    {"1<2>0", "E2.3"},
    {"\"a\"&\"b\"", "\"ab\""},
    {"\"a\"+1", "E2.3"},
    {"-\"a\"", "E2.3"},
    {"IF(1,2,3)+1", "3.00000000"},
    {"SUM(1)(2)", "E2.3"},
    {"3(4)", "E2.3"},
    {"SUM(1,", "E2.3"},
    {"1,2", "E2.3"},
    {"SUM()", "E2.6"},
    {"SUM(1,,2)", "3.00000000"},
    {"+C1", "E2.3"},
    {"ABS(2", "E2.3"},
    {"SUM 1", "E3.4"},  // white space does not end a name: SUM1
};

TEST_F(FormulaTest, ParsesTheTable) {
  for (const ValueCase& c : kParses) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Value(c.formula), c.value);
  }
}

TEST_F(FormulaTest, SyntaxDetails) {
  // The return value is not needed: the call leaves its exception in lastError for the next check.
  Value("SUM()");
  EXPECT_EQ(S(lastError.m_detail), "関数 \"SUM\" ");
  Value("SUM(1,");
  EXPECT_EQ(S(lastError.m_detail), " \"(\"");
  Value("1<2>0");
  EXPECT_EQ(S(lastError.GetErrorMessage()), "構文解析エラー:構文 \"<, >\" は誤っています");
}

TEST_F(FormulaTest, CircularReferencesAreRefused) {
  doc.map.SetVariable(U("T1"), U(""), U("=T2+1"), 1);
  doc.map.SetVariable(U("T2"), U(""), U("=T1"), 1);
  // The second argument names the object that owns the formula. Here T1 reads T2, whose stored
  // formula reads T1 again.
  EXPECT_EQ(Value("=T2+1", "T1"), "E1.3");
  EXPECT_EQ(S(lastError.m_detail), "式 \"=T2+1\"");
  EXPECT_EQ(Value("=T1", "T2"), "E1.3");
  // T3 has no variable set here, so the owner's name alone reveals the cycle, whatever the letter
  // case.
  EXPECT_EQ(Value("=t3*2", "T3"), "E1.3");
  // A cycle the formula reaches without taking part in it.
  doc.map.SetVariable(U("T4"), U(""), U("=T1"), 1);
  EXPECT_EQ(Value("=T4", "T5"), "E1.3");
}

// Operands are rounded to 8 decimals, so a divisor of 0.0000000000000001 counts as zero. AVG
// counts text in its divisor: 3 over 3 arguments is 1. ROUND takes halves upward (-2.5 to -2) and
// ROUNDDOWN goes to the lower number (-3). LEN(1+1) is 10, the length of 2.00000000. RANK's last
// argument picks the order: 0 from the largest, 1 from the smallest, so 9 among 3, 5, 9 is third
// with 1. MOD keeps the sign of the dividend. Text compares for equality, but < between texts
// gives 0.
const ValueCase kFunctions[] = {
    {"0.1+0.2", "0.30000000"},
    {"1/3", "0.33333333"},
    {"2/3", "0.66666667"},
    {"-1/3", "-0.33333333"},
    {"1/0", "E3.7"},
    {"5%0", "E3.7"},
    {"1/0.0000000000000001", "E3.7"},
    {"Z9+1", "E3.4"},
    {"MAX(-3,-5)", "-3.00000000"},
    {"MIN(4,-5,2)", "-5.00000000"},
    {"AVG(1,2,\"x\")", "1.00000000"},
    {"ROUNDUP(1.21,1)", "1.3"},
    {"ROUND(2.5,0)", "3"},
    {"ROUND(-2.5,0)", "-2"},
    {"ROUNDDOWN(-2.5,0)", "-3"},
    {"ROUND(1234,-2)", "1200"},
    {"ROUND(1.23456,2)", "1.23"},
    {"ROUND(1.2,3)", "1.2"},
    {"ROUND(1,400)", "E3.6"},
    {"IF(0,\"a\",\"b\")", "\"b\""},
    {"IF(1,2,3)", "2.00000000"},
    {"IF(1)", "0.00000000"},
    {"LEN(1+1)", "10"},
    {"LEN(\"abc\")", "3"},
    {"RANK(5,3,5,9,0)", "2"},
    {"RANK(5,3,5,9,1)", "2"},
    {"RANK(9,3,5,9,1)", "3"},
    {"RANK(4,3,5,9,0)", "E3.8"},
    {"RANK(\"a\",1,0)", "E3.5"},
    {"ABS(-2)", "2.00000000"},
    {"INT(-1.5)", "-2.00000000"},
    {"MOD(-7,3)", "-1.00000000"},
    {"MOD(7,0)", "E3.7"},
    {"T(\"x\")", "\"x\""},
    {"T(1)", ""},
    {"TRIML(\"  a \")", "\"a \""},
    {"TRIMR(\"  a \")", "\"  a\""},
    {"CONTAINS(\"abc\",\"bc\")", "1"},
    {"CONTAINS(\"abc\",\"BC\")", "0"},
    {"AND(1,2,0)", "0"},
    {"OR(0,0,3)", "1"},
    {"NOT(0)", "1"},
    {"COUNT(1,\"\",\"a\")", "2"},
    {"COUNTBLANK(1,\"\",\"a\")", "1"},
    {"1&2", "\"12\""},
    {"(1+1)&\"x\"", "\"2.00000000x\""},
    {"\"abc\"=\"abc\"", "1.00000000"},
    {"\"abc\"<\"abd\"", "0.00000000"},
    {"\"a\"<>\"b\"", "1.00000000"},
    {"+5", "5"},
    {"1,000+1", "E2.3"},
    {"SUMIF(1,2)", "E3.6"},
};

TEST_F(FormulaTest, FunctionsTable) {
  for (const ValueCase& c : kFunctions) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Value(c.formula), c.value);
  }
}

TEST_F(FormulaTest, OperandsReadTheirVariables) {
  doc.map.SetVariable(U("C1"), U("abc"), U(""), 1);
  // Comparing text with a number gives 0 even for <>, while arithmetic on the same text is an
  // execution error.
  const ValueCase cases[] = {
      {"C1+1", "E3.2"}, {"C1&1", "\"abc1\""}, {"C1=\"abc\"", "1.00000000"},
      {"C1>1", "0.00000000"}, {"C1<>1", "0.00000000"}, {"-C1", "E3.2"},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Value(c.formula), c.value);
  }
  Value("C1+1");
  EXPECT_EQ(S(lastError.m_detail), "式 [2] C1 1");
  Value("Z9+1");
  EXPECT_EQ(S(lastError.m_detail), "Z9");
  // Only the failing division is named, not the subtraction around it; the detail writes = as #
  // and / as %.
  Value("2-(C1=C1)/0");
  EXPECT_EQ(S(lastError.m_detail), "式 (C1#C1) % 0");
  Value("MOD(7,0)");
  EXPECT_EQ(S(lastError.GetErrorMessage()), "実行エラー:式 7 % 0 は分母を 0 にした除算です");
}

// Values as data files hold them compute as they show: with the group
// separators the number formats write, and with padding spaces.
TEST_F(FormulaTest, NumbersWithSeparatorsAndSpacesComputeAsShown) {
  doc.map.SetVariable(U("C1"), U("1,200"), U(""), 1);
  doc.map.SetVariable(U("C2"), U(" 3 "), U(""), 1);
  doc.map.SetVariable(U("C3"), U("-12,345,678.5"), U(""), 1);
  doc.map.SetVariable(U("C4"), U("1,2x"), U(""), 1);
  // Arithmetic reads 1,200 as 1200 and ignores the spaces around 3, giving 3600; the sum is 1200 +
  // 3 - 12345678.5. Joining with & uses the stored text, so the comma stays in 1,200円.
  const ValueCase cases[] = {
      {"C1*C2", "3600.00000000"},      {"C2*2", "6.00000000"},        {"C3+0", "-12345678.50000000"},
      {"SUM(C1:C3)", "-12344475.50000000"}, {"C1&\"円\"", "\"1,200円\""}, {"C4&1", "\"1,2x1\""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_EQ(Value(c.formula), c.value);
  }
}

TEST_F(FormulaTest, SumIfAndCountIf) {
  doc.map.SetVariable(U("C1"), U("2"), U(""), 1);
  doc.map.SetVariable(U("C2"), U("0"), U(""), 1);
  doc.map.SetVariable(U("C3"), U("10"), U(""), 1);
  doc.map.SetVariable(U("C4"), U("20"), U(""), 1);
  // Tested values come before the condition and summed values after it, paired by place: C1 is 2
  // and passes, so C3 adds 10; C2 is 0, so C4 is left out. One tested value against two summed
  // ones is refused, as is a condition that is not text.
  EXPECT_EQ(Value("SUMIF(C1,C2,\">1\",C3,C4)"), "10.00000000");
  EXPECT_EQ(Value("SUMIF(C1,\">1\",C3,C4)"), "E3.6");
  EXPECT_EQ(Value("SUMIF(C1,C2,1,C3,C4)"), "E3.5");
  doc.map.SetVariable(U("D1"), U("1"), U(""), 1);
  doc.map.SetVariable(U("D2"), U("5"), U(""), 1);
  doc.map.SetVariable(U("D3"), U("abc"), U(""), 1);
  EXPECT_EQ(Value("COUNTIF(D1:D3,\">=2\")"), "1");
  EXPECT_EQ(Value("COUNTIF(D1:D3,\"ABC\")"), "1");
  // Only the 1 is counted: 5 is excluded, and abc does not count as different from a number.
  EXPECT_EQ(Value("COUNTIF(D1:D3,\"<>5\")"), "1");
  EXPECT_EQ(Value("COUNTIF(D1:D3,\">\")"), "E3.6");
}

TEST_F(FormulaTest, DatesAndPages) {
  fpbase::FixedClock clock(1718452800, 540);  // 2024-06-15 21:00 at +9, a Saturday
  doc.clock = &clock;
  EXPECT_EQ(Value("TODAY()"), "45458.00000000");
  // 21:00 is 21/24 of a day, so NOW gives the time without the date.
  EXPECT_EQ(Value("NOW()"), "0.87500000");
  // 2024-06-16 is a Sunday (serial 45459), 2024-06-17 a Monday.
  EXPECT_EQ(Value("WEEKDAY(45459)"), "1");
  // Without a second argument Sunday is 1; with 2 the week runs from Monday as 1 to Sunday as 7,
  // with 3 from 0 to 6.
  EXPECT_EQ(Value("WEEKDAY(45459,2)"), "7");
  EXPECT_EQ(Value("WEEKDAY(45459,3)"), "6");
  EXPECT_EQ(Value("WEEKDAY(45460)"), "2");
  EXPECT_EQ(Value("YEAR(45459)"), "2024");
  EXPECT_EQ(Value("MONTH(45459)"), "6");
  EXPECT_EQ(Value("DAY(45459)"), "16");
  EXPECT_EQ(Value("HOUR(45459.75)"), "18");
  EXPECT_EQ(Value("YEAR(-1)"), "E3.6");
  // A date's serial stands just before its midnight; the date functions read it back.
  EXPECT_EQ(Value("DATE(\"2024/6/16\")").substr(0, 11), "45458.99999");
  EXPECT_EQ(Value("DAY(DATE(\"2024/6/16\"))"), "16");
  EXPECT_EQ(Value("WEEKDAY(DATE(\"2024/6/16\"))"), "1");
  EXPECT_EQ(Value("DATE(45459)"), "E3.5");
  EXPECT_EQ(Value("DATE(\"xyz\")"), "E3.2");
  doc.pages.resize(3);
  doc.currentPage = 2;
  EXPECT_EQ(Value("PAGE()&\"/\"&TOTALPAGE()"), "\"2/3\"");
  // Once set, the output numbers win over the document's own page 2 of 3.
  doc.outputPage = 5;
  doc.outputTotal = 7;
  EXPECT_EQ(Value("PAGE()&\"/\"&TOTALPAGE()"), "\"5/7\"");
}

TEST_F(FormulaTest, FunctionTable) {
  EXPECT_EQ(S(GetFunctionName(103)), "SUM");
  EXPECT_EQ(S(GetFunctionText(0, 0)), "- 平均/合計関数 -");
  EXPECT_EQ(S(GetFunctionText(0, 3)), " ");
  EXPECT_TRUE(GetFunctionText(48, 0).isEmpty());
  EXPECT_TRUE(GetFunctionText(1, 5).isEmpty());
  EXPECT_FALSE(CheckArgumentCount(101, 1));
  EXPECT_TRUE(CheckArgumentCount(118, 2));
  EXPECT_FALSE(CheckArgumentCount(118, 3));
  // The running number that the tokenizer appends is ignored in the lookup, as is letter case; the
  // rest has to match in full, so SUMX gives 0.
  EXPECT_EQ(FindFunctionCode(U("sum$12")), 103);
  EXPECT_EQ(FindFunctionCode(U("SUMX")), 0);
  EXPECT_EQ(S(GetNodeKindName(9)), "UMIN");
}

}  // namespace

}  // namespace formula_language_test
