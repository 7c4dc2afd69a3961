// The property tokenizer, value parsing and the quoting helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "oldcommon/qltokenizer.h"
#include "oldcommon/qlutil.h"
#include "oldcommon/qlvalue.h"
#include "unicode_print.h"

namespace tokenizer_test {

using namespace QelCommon;

// Checks the tokenizer and the quoting helpers mostly through tables of input text and expected
// results. The small builders make the expected QLValue of each kind, read() selects one of the
// tokenizer's four value readers, and expectSame compares kind and content. Later tests cover
// pushing back, copying, separated lists and very long input, then quoting in both directions. The
// number reader is finally compared with strtod on random texts from a fixed seed.
QLValue real(float x, QLValueUnitType u) { return QLValue(x, u); }
// A single character is an integer with its own unit, so '#' differs from the plain number 35 by
// its unit alone.
QLValue character(char16_t c) {
  QLValue v = QLValue(int(c));
  v.setUnitType(UNIT_CHARACTER);
  return v;
}
QLValue nameValue(const char16_t* t) { return QLValue(QLName(UnicodeString(t))); }
QLValue colour(uint32_t rgb) {
  QLValue v = QLValue(int(rgb));
  v.setUnitType(UNIT_COLOR);
  return v;
}

// Same kind word and equal content.
void expectSame(const QLValue& got, const QLValue& want, const std::string& where) {
  // Only the low byte of the kind word is compared; a difference in the higher bits does not fail
  // here.
  EXPECT_EQ(got.getKindWord() & 0xFF, want.getKindWord() & 0xFF) << where << ": " << got.toString();
  EXPECT_EQ(got, want) << where << ": " << got.toString();
}

enum Reader { Plain, Signed, Exp, Func };

// The reader decides how the same text splits: "-5" is the character '-' and then 5 for Plain, but
// the single value -5 for Signed.
QLValue read(QLTokenizer& t, Reader r) {
  switch (r) {
    case Plain:
      return t.nextTokenValue();
    case Signed:
      return t.nextTokenValueSigned();
    case Exp:
      return t.nextTokenValueExp();
    default:
      return t.nextTokenValueFunc();
  }
}

TEST(Tokenizer, ValueSequences) {
  // Some rows show a rule. 3000000000 does not fit a 32-bit int and becomes a real, while 12.0
  // becomes the integer 12. An unknown unit splits off as a name, so "12foo" gives two values.
  // Colours of up to three digits have each digit doubled, so #ab is 0xAABB, but #12345 is taken
  // as it stands. Exponents count only for Exp, and "1e" without digits falls apart into 1 and e.
  // Func keeps a bracketed call as one string, even when the bracket is not closed.
  struct Case {
    const char16_t* text;
    Reader reader;
    std::vector<QLValue> values;
  } cases[] = {
      {u"12pt", Plain, {real(12, UNIT_PT)}},
      {u"12", Plain, {QLValue(12)}},
      {u"12.0", Plain, {QLValue(12)}},
      {u"3000000000", Plain, {real(3e9f, UNIT_NUMBER)}},
      {u"12PX 50%", Plain, {real(12, UNIT_PX), real(50, UNIT_PERCENT)}},
      {u"1.5KHz 2twip", Plain, {real(1.5f, UNIT_KHZ), real(2, UNIT_TWIP)}},
      {u"12foo", Plain, {QLValue(12), nameValue(u"foo")}},
      {u"#fff #0000ff #12345 #ab #a", Plain, {colour(0xFFFFFF), colour(0xFF), colour(0x12345), colour(0xAABB), colour(0xAA)}},
      {u"# x", Plain, {character(u'#'), nameValue(u"x")}},
      {u"'abc", Plain, {character(u'\''), nameValue(u"abc")}},
      {u"'' \"q w\"", Plain, {QLValue(UnicodeString(), UNIT_LITERAL), QLValue(UnicodeString(u"q w"), UNIT_LITERAL)}},
      {u"-5", Plain, {character(u'-'), QLValue(5)}},
      {u"-5", Signed, {QLValue(-5)}},
      {u"-.5em +3", Signed, {real(-0.5f, UNIT_EM), QLValue(3)}},
      {u"- 5 -x", Signed, {character(u'-'), QLValue(5), character(u'-'), nameValue(u"x")}},
      {u"1e3", Exp, {real(1000, UNIT_NUMBER)}},
      {u"1e-3", Exp, {real(0.001f, UNIT_NUMBER)}},
      {u"2.5E-2", Exp, {real(0.025f, UNIT_NUMBER)}},
      {u"1e3px 1em", Exp, {real(1000, UNIT_PX), real(1, UNIT_EM)}},
      {u"1e", Exp, {QLValue(1), nameValue(u"e")}},
      {u"rgb(1, 2, 3) x", Func, {QLValue(UnicodeString(u"rgb(1, 2, 3)"), UNIT_NONE), nameValue(u"x")}},
      {u"rgb (1)", Func, {nameValue(u"rgb"), QLValue(UnicodeString(u"(1)"), UNIT_NONE)}},
      {u"f(g(1), 2", Func, {QLValue(UnicodeString(u"f(g(1), 2"), UNIT_NONE)}},
      {u"a=b;", Plain, {nameValue(u"a"), character(u'='), nameValue(u"b"), character(u';')}},
  };
  for (const Case& c : cases) {
    QLTokenizer t{UnicodeString(c.text)};
    std::string where;
    UnicodeString(c.text).toUTF8String(where);
    for (const QLValue& want : c.values) expectSame(read(t, c.reader), want, where);
    // The end gives a null value and its own token kind, and reading on past it must stay at the
    // end.
    EXPECT_TRUE(read(t, c.reader).isNull()) << where;
    EXPECT_EQ(t.getTokenKind(), QLTokenEnd) << where;
    EXPECT_TRUE(t.nextTokenValue().isNull()) << where;
  }
}

TEST(Tokenizer, RawTokensAndPushBack) {
  QLTokenizer t(UnicodeString(u" abc  12.5in , "));
  EXPECT_EQ(t.nextToken(), QLTokenName);
  EXPECT_EQ(t.getTokenText(), UnicodeString(u"abc"));
  // Pushing back undoes one token, so "abc" is read a second time below. The two failed separator
  // checks in between must not consume it.
  t.pushBack();
  EXPECT_FALSE(t.skipSeparator(u','));
  EXPECT_FALSE(t.scanSeparator(u','));
  EXPECT_EQ(t.nextToken(), QLTokenName);
  EXPECT_EQ(t.nextToken(), QLTokenNumber);
  EXPECT_EQ(t.getNumber(), 12.5);
  // A number token keeps its parts separate: getNumber has 12.5 and the token text is just the
  // unit.
  EXPECT_EQ(t.getTokenText(), UnicodeString(u"in"));
  // Scanning only looks and skipping consumes. There is one comma in the text, so the second call
  // would fail if the first had taken it.
  EXPECT_TRUE(t.scanSeparator(u','));
  EXPECT_TRUE(t.skipSeparator(u','));
  EXPECT_EQ(t.nextToken(), QLTokenEnd);
  EXPECT_EQ(t.nextToken(), QLTokenEnd);

  QLTokenizer s(UnicodeString(u"  x"));
  EXPECT_FALSE(s.skipSeparator(u','));
  // Leading blanks are passed even though no separator was found.
  EXPECT_EQ(*s.getPtr(), u'x');

  QLTokenizer u(UnicodeString(u"-4"));
  EXPECT_EQ(u.nextTokenValue(), character(u'-'));
  // Pushing back returns to the text and not to the value already made, so the signed reader sees
  // "-4" afresh and joins the sign to the digits.
  u.pushBack();
  expectSame(u.nextTokenValueSigned(), QLValue(-4), "pushed-back sign");

  QLTokenizer v(UnicodeString(u"a b"));
  v.nextToken();
  // The copy takes the current position with it, and from then on the two move apart: both read
  // "b" on their own.
  QLTokenizer w = v;
  EXPECT_EQ(w.nextToken(), QLTokenName);
  EXPECT_EQ(w.getTokenText(), UnicodeString(u"b"));
  EXPECT_EQ(v.nextToken(), QLTokenName);
  EXPECT_EQ(v.getTokenText(), UnicodeString(u"b"));

  // A bogus string reads like an empty one and gives the end at once.
  QLTokenizer bogus(QLBogusString::BOGUS_VALUE);
  EXPECT_EQ(bogus.nextToken(), QLTokenEnd);
}

TEST(Tokenizer, SeparatedValues) {
  // Blanks around a separator are dropped, a run of blanks inside an unquoted value shrinks to
  // one, and quotes are taken off.
  QLTokenizer t(UnicodeString(u"Arial  Unicode , 'Times New', serif"));
  for (const char16_t* want : {u"Arial Unicode", u"Times New", u"serif"}) {
    EXPECT_EQ(t.nextSeparatedValue(u','), UnicodeString(want));
    EXPECT_EQ(t.getTokenKind(), QLTokenString);
  }
  // An empty string may be a real value or the end of the list; the token kind tells them apart.
  EXPECT_EQ(t.nextSeparatedValue(u','), UnicodeString());
  EXPECT_EQ(t.getTokenKind(), QLTokenEnd);

  // With a blank as the separator, two blanks in a row make no empty value, and an unclosed quote
  // runs to the end of the text.
  QLTokenizer s(UnicodeString(u"a b  'c d' \"e"));
  for (const char16_t* want : {u"a", u"b", u"c d", u"e"}) EXPECT_EQ(s.nextSeparatedValue(u' '), UnicodeString(want));
  EXPECT_EQ(s.nextSeparatedValue(u' '), UnicodeString());

  // With commas, each gap counts: the text before the first comma and between the doubled ones
  // gives empty values.
  QLTokenizer e(UnicodeString(u",x,,y"));
  for (const char16_t* want : {u"", u"x", u"", u"y"}) EXPECT_EQ(e.nextSeparatedValue(u','), UnicodeString(want));
}

// Integer parts past the decimal reader's limit are still one token, so reading comes to an end.
TEST(Tokenizer, LongDigitRuns) {
  // 97 and 98 lie on either side of the limit: the Numbers test below shows that parseNumber
  // refuses 98 digits.
  for (int digits : {97, 98, 10000}) {
    const UnicodeString text = UnicodeString(std::string(size_t(digits), '7').c_str(), -1, US_INV) + u".5pt x";
    QLTokenizer t(text);
    const QLValue v = t.nextTokenValue();
    // Only kind and unit are checked here, not the amount.
    EXPECT_TRUE(v.isReal() && v.getUnitType() == UNIT_PT) << digits;
    EXPECT_EQ(t.nextTokenValue(), nameValue(u"x")) << digits;
    EXPECT_EQ(t.nextToken(), QLTokenEnd) << digits;
  }
  // A reader that gave up on the long run without moving forward would never leave the loop below;
  // a count of 1 shows that it was taken whole.
  const UnicodeString huge(std::string(1000000, '9').c_str(), -1, US_INV);
  QLTokenizer t(huge);
  int n = 0;
  while (t.nextToken() != QLTokenEnd) ++n;
  EXPECT_EQ(n, 1);
  // Unclosed brackets nested this deep would be a danger to a reader that called itself for each
  // one. The whole text must come back as one string.
  QLTokenizer nest(UnicodeString(std::string(200000, '(').c_str(), -1, US_INV));
  EXPECT_EQ(nest.nextTokenValueFunc().getStringValue().length(), 200000);
}

TEST(Value, Parse) {
  expectSame(QLValue::parse(UnicodeString(u" -3.5mm ")), real(-3.5f, UNIT_MM), "length");
  expectSame(QLValue::parse(UnicodeString(u"'abc'")), QLValue(UnicodeString(u"abc"), UNIT_LITERAL), "literal");
  expectSame(QLValue::parse(UnicodeString(u"bold")), nameValue(u"bold"), "name");
  expectSame(QLValue::parse(UnicodeString(u"#ff0000")), colour(0xFF0000), "colour");
  // Text that does not come down to one recognised value is returned unchanged as a string without
  // a unit, so nothing of the input is lost.
  for (const char16_t* text : {u"1pt 2pt", u"", u"(", u"a,"}) {
    expectSame(QLValue::parse(UnicodeString(text)), QLValue(UnicodeString(text), UNIT_NONE), "unknown");
  }
  // parse() would make a length of this; here a numeric text stays a string. A single name is
  // still recognised, with its blanks trimmed.
  expectSame(QLValue::parseNonNumeric(UnicodeString(u"12pt")), QLValue(UnicodeString(u"12pt"), UNIT_NONE), "nn");
  expectSame(QLValue::parseNonNumeric(UnicodeString(u" serif ")), nameValue(u"serif"), "nn name");
}

TEST(Quoting, QuoteString) {
  const int D = QLUtil::QUOTE_DOUBLE, S = QLUtil::QUOTE_SINGLE, G = QLUtil::QUOTE_DOUBLING, E = QLUtil::QUOTE_ESCAPE;
  // With both quote flags the choice depends on the text: single quotes if it contains only double
  // ones, otherwise double. QUOTE_ESCAPE wins over QUOTE_DOUBLING when both are set. An escape is
  // followed by a blank if the next character is a hex digit: newline and b become "\A b", because
  // "\Ab" would read as one code, whereas z needs no blank. QUOTE_DOUBLING without a quote flag
  // changes nothing.
  struct Case {
    const char16_t* text;
    int mode;
    const char16_t* want;
  } cases[] = {
      {u"abc", D, u"\"abc\""},         {u"abc", 0, u"abc"},
      {u"a\"b", D | S, u"'a\"b'"},     {u"a\"b'", D | S, u"\"a\"b'\""},
      {u"it's", S | G, u"'it''s'"},    {u"it's", S | E, u"'it\\27s'"},
      {u"it's", S | G | E, u"'it\\27s'"}, {u"a\nb", E, u"a\\A b"},
      {u"a\nz", E, u"a\\Az"},          {u"a\n", E, u"a\\A"},
      {u"C:\\dir", E, u"C:\\5C dir"},  {u"x\r\fy", E, u"x\\D \\Cy"},
      {u"a\"b", G, u"a\"b"},
  };
  for (const Case& c : cases) EXPECT_EQ(QLUtil::quoteString(UnicodeString(c.text), c.mode), UnicodeString(c.want));
}

TEST(Quoting, ParseAndUnquote) {
  const int D = QLUtil::QUOTE_DOUBLE, S = QLUtil::QUOTE_SINGLE, G = QLUtil::QUOTE_DOUBLING, E = QLUtil::QUOTE_ESCAPE;
  const char16_t* text = u"  'abc' rest";
  const char16_t* end = nullptr;
  EXPECT_EQ(QLUtil::parseString(text, &end, S), UnicodeString(u"abc"));
  // Two leading blanks and the five characters of 'abc' put the end at 7, just behind the closing
  // quote.
  EXPECT_EQ(end, text + 7);
  EXPECT_EQ(QLUtil::parseString(u"'it''s'", nullptr, S | G), UnicodeString(u"it's"));
  text = u"'abc";
  // Without a closing quote the result is bogus and the end goes back to the start, so a caller
  // can tell that nothing was read.
  EXPECT_TRUE(QLUtil::parseString(text, &end, S).isBogus());
  EXPECT_EQ(end, text);
  EXPECT_TRUE(QLUtil::parseString(u"x", nullptr, D).isBogus());
  // The blank after "\2F" ends the escape and is swallowed; the leading blank stays because no
  // quote is being looked for.
  EXPECT_EQ(QLUtil::parseString(u" a\\2F b", nullptr, E), UnicodeString(u" a/b"));
  // A backslash before a line break joins the lines, and \r\n counts as one break. Before a
  // character that is not a hex digit, as in "\q", it simply disappears.
  EXPECT_EQ(QLUtil::parseString(u"a\\\nb", nullptr, E), UnicodeString(u"ab"));
  EXPECT_EQ(QLUtil::parseString(u"a\\\r\nb\\q", nullptr, E), UnicodeString(u"abq"));
  EXPECT_EQ(QLUtil::parseString(u"\\1F600", nullptr, E), UnicodeString(u"\U0001F600"));
  // The last Unicode code point is 10FFFF, so this escape yields nothing.
  EXPECT_EQ(QLUtil::parseString(u"\\110000x", nullptr, E), UnicodeString(u"x"));
  EXPECT_TRUE(QLUtil::parseString(u"'ab\\", nullptr, S | E).isBogus());

  EXPECT_EQ(QLUtil::unquoteString(UnicodeString(u"  'abc'  "), S), UnicodeString(u"abc"));
  // Without QUOTE_DOUBLING the outer pair is taken off and a quote inside is plain text. With it,
  // the lone quote ends the string early and the remaining "s'" makes the input invalid.
  EXPECT_EQ(QLUtil::unquoteString(UnicodeString(u"'it's'"), S), UnicodeString(u"it's"));
  EXPECT_TRUE(QLUtil::unquoteString(UnicodeString(u"'it's'"), S | G).isBogus());
  EXPECT_EQ(QLUtil::unquoteString(UnicodeString(u"abc"), 0), UnicodeString(u"abc"));
  // Every quoted form reads back to its text.
  for (int mode : {D, S, D | S, S | G, D | E, S | E, D | S | E}) {
    for (const char16_t* t : {u"it's", u"say \"hi\"", u"a\nb\\c 1", u"\U0001F600 x", u""}) {
      const UnicodeString q = QLUtil::quoteString(UnicodeString(t), mode);
      EXPECT_EQ(QLUtil::unquoteString(q, mode), UnicodeString(t)) << mode << " " << q;
    }
  }

  // The result is wrapped in double quotes, so one inside the URI has to be percent-encoded.
  EXPECT_EQ(QLUtil::quoteUri(UnicodeString(u"a\"b")), UnicodeString(u"url(\"a%22b\")"));
  EXPECT_EQ(QLUtil::unquoteUri(UnicodeString(u"url( 'x.png' )")), UnicodeString(u"x.png"));
}

TEST(Quoting, Numbers) {
  // The end tells how much was read. In the first row two blanks and "-12.5" make 7, so the
  // exponent is left alone. "+" has no digits and leaves the end at the start, and a form feed is
  // not skipped as a blank.
  struct Case {
    const char16_t* text;
    double want;
    int end;
  } cases[] = {
      {u"  -12.5e3", -12.5, 7}, {u".5", 0.5, 2}, {u"5.", 5.0, 2}, {u"+", 0.0, 0}, {u"abc", 0.0, 0},
      {u"-.25x", -0.25, 4},     {u"\f1", 0.0, 0},
  };
  for (const Case& c : cases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(QLUtil::parseNumber(c.text, &end), c.want);
    EXPECT_EQ(end - c.text, c.end);
  }
  // One digit too many gives 0 with the end at the start, just like text that holds no number;
  // only the end separates this from a real 0.
  const std::string longRun(98, '1');
  UnicodeString run(longRun.c_str(), -1, US_INV);
  const char16_t* start = run.getTerminatedBuffer();
  const char16_t* end = nullptr;
  EXPECT_EQ(QLUtil::parseNumber(start, &end), 0.0);
  EXPECT_EQ(end, start);

  struct Hex {
    const char16_t* text;
    int32_t max;
    uint32_t want;
    // A maximum of 0 means no limit. In " 1aZ" the digits 1a give 26 and Z stops the reading at 3.
    // Nine digits overflow 32 bits but are still consumed. Blanks are passed even if no digit
    // follows, so the last row ends at 2.
    int end;
  } hexes[] = {{u" 1aZ", 0, 26, 3},      {u"12345678", 4, 0x1234, 4}, {u"FFFFFFFFF", 0, 0xFFFFFFFFu, 9},
               {u"xyz", 0, 0, 0},        {u"  ", 0, 0, 2}};
  for (const Hex& h : hexes) {
    EXPECT_EQ(QLUtil::parseHexNum(h.text, &end, h.max), h.want) << h.max;
    EXPECT_EQ(end - h.text, h.end);
  }
}

// parseNumber against glibc's strtod on random decimal texts.
TEST(Quoting, NumbersEqualStrtod) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 rng(110);
  for (int i = 0; i < 100000; ++i) {
    std::string s;
    if (rng() % 3 == 0) s.push_back("+-"[rng() % 2]);
    const size_t intDigits = rng() % 4 == 0 ? 0 : 1 + rng() % 40;
    for (size_t k = 0; k < intDigits; ++k) s.push_back(char('0' + rng() % 10));
    // Without integer digits, the point and at least one fraction digit are forced, so each text
    // holds a number. With integer digits the fraction may be empty, as in "5.".
    if (intDigits == 0 || rng() % 2) {
      s.push_back('.');
      const size_t frac = (intDigits == 0 ? 1 : 0) + rng() % 56;
      for (size_t k = 0; k < frac; ++k) s.push_back(char('0' + rng() % 10));
    }
    if (s.size() > 97) s.resize(97);
    const UnicodeString u(s.c_str(), -1, US_INV);
    UnicodeString copy(u);
    const char16_t* p = copy.getTerminatedBuffer();
    const char16_t* end = nullptr;
    const double got = QLUtil::parseNumber(p, &end);
    char* cend = nullptr;
    const double want = std::strtod(s.c_str(), &cend);
    // Compared exactly, so a result that is off by the last bit fails.
    ASSERT_EQ(got, want) << s;
    // The text is plain ASCII, so a UTF-16 offset and a byte offset mean the same place.
    ASSERT_EQ(end - p, cend - s.c_str()) << s;
  }
}

}  // namespace tokenizer_test
