// Lexer and parser cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace syntax_test {

using namespace QXPDFNS;

TEST(QXPDFLexer, Tokens) {
  // kind is the token type the first read must return and text is its spelling. For "<<<" that is
  // only the leading "<<"; for "5000000000", which is above 4294967295, it is a real although the
  // text has no point.
  struct Case { const char* input; int32_t kind; const char* text; };
  const Case kCases[] = {
      {"+5", QXPDFTokenInteger, "+5"}, {"-.5", QXPDFTokenReal, "-.5"}, {"5.", QXPDFTokenReal, "5."},
      {".", QXPDFTokenKeyword, "."}, {"+", QXPDFTokenKeyword, "+"}, {"+.", QXPDFTokenKeyword, "+."},
      {"1e5", QXPDFTokenKeyword, "1e5"}, {"1.2.3", QXPDFTokenKeyword, "1.2.3"}, {"--1", QXPDFTokenKeyword, "--1"},
      {"3000000000", QXPDFTokenInteger, "3000000000"}, {"5000000000", QXPDFTokenReal, "5000000000"},
      {"<<<", QXPDFTokenDictOpen, "<<"}, {"//x", QXPDFTokenDoubleSlash, "//"}, {">>", QXPDFTokenDictClose, ">>"},
      {"% c\n1", QXPDFTokenPercent, "%"}, {"  \t\r\n{", QXPDFTokenBraceOpen, "{"}, {"", QXPDFTokenEnd, ""},
      {"Tj(", QXPDFTokenKeyword, "Tj"},
  };
  for (const Case& c : kCases) {
    // At the end of the data and followed by more (a word or number read in one pass).
    for (const char* after : {"", " 1"}) {
      // With " 1" after it the empty input would give the integer 1, so the End case runs only
      // without a suffix.
      if (c.kind == QXPDFTokenEnd && *after) continue;
      SCOPED_TRACE(std::string(c.input) + after);
      const std::string input = std::string(c.input) + after;
      QXPDFLexer lexer(input);
      EXPECT_EQ(lexer.nextToken(), c.kind);
      if (c.kind != QXPDFTokenEnd) {
        EXPECT_EQ(lexer.getTokenString(), c.text);
      }
    }
  }
  const std::string bigText("3000000000"), threeText("<<<"), commentText("% c\n1");
  QXPDFLexer big(bigText);
  big.nextToken();
  // The value comes back signed: 3000000000 - 4294967296 = -1294967296. The cast to uint32_t
  // restores the written number, while getRealValue below needs no such step.
  EXPECT_EQ(static_cast<uint32_t>(big.getIntegerValue()), 3000000000u);
  EXPECT_FLOAT_EQ(big.getRealValue(), 3.0e9f);
  QXPDFLexer three(threeText);
  EXPECT_EQ(three.nextToken(), QXPDFTokenDictOpen);
  // The first read took two of the three characters, so one "<" is left and comes back as a token
  // of its own.
  EXPECT_EQ(three.nextToken(), QXPDFTokenLess);
  QXPDFLexer comment(commentText);
  // Without the flag this input gives a percent token, as in the table above. With it the comment
  // is passed over up to its line end and the 1 is read.
  EXPECT_EQ(comment.nextToken(QXPDFLexer::SKIP_COMMENTS), QXPDFTokenInteger);
}

// Numbers take the correctly rounded value of their text, as std::from_chars reads it; an
// integer is one without a point between -2^31 and 2^32-1 (those above 2^31-1 wrap).
TEST(QXPDFLexer, NumbersTakeTheValueOfTheirText) {
  auto expectAsText = [](const std::string& text) {
    SCOPED_TRACE(text);
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
    // The lexer still gets the whole text.
    const char* b = text.data() + (text[0] == '+' ? 1 : 0);
    double d = 0;
    std::from_chars(b, text.data() + text.size(), d);
    const bool point = text.find('.') != std::string::npos;
    const bool integer = !point && d >= -2147483648.0 && d <= 4294967295.0;
    const std::string input = text + " ";
    QXPDFLexer lexer(input);
    // ASSERT_EQ leaves only this lambda when it fails, not the test, so callers that loop have to
    // look at HasFailure themselves.
    ASSERT_EQ(lexer.nextToken(), integer ? QXPDFTokenInteger : QXPDFTokenReal);
    // The reference goes through double and is then narrowed. For 16777217, which is 2^24 + 1, the
    // double is exact and the float becomes 16777216, the even neighbour of a tie.
    const float f = static_cast<float>(d), got = lexer.getRealValue();
    // Comparing bytes tells -0 from 0, which == on floats would not; "-0" must therefore keep its
    // sign in getRealValue even though it is an integer token.
    EXPECT_EQ(std::memcmp(&f, &got, sizeof f), 0) << got << " against " << f;
    if (integer) {
      // Going through int64_t and uint32_t keeps the low 32 bits; a direct cast of a double above
      // 2147483647 to int32_t would be undefined. 4294967295 becomes 0xFFFFFFFF and so -1.
      EXPECT_EQ(lexer.getIntegerValue(), static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d))));
    }
  };
  for (const char* text : {"0", "-0", "+0", "-0.0", "007", "2147483647", "2147483648", "-2147483648", "-2147483649",
                           "4294967295", "4294967296", "+4294967295", "0.1", "-.1", "3.14159265358979",
                           "0.30000000000000004", "123456789012345", "1234567890123456", "9007199254740993",
                           "99999999999999999999", "000000000000000000000000001", "1.0000000000000000000000001",
                           "0.0000000000000000000001", "0.00000000000000000000001", "340282346638528859811704183484516925440",
                           "16777217", "16777217.0", "0.1000000000000000055511151231257827",
                           "1000000000000000000000000000000000000000", "-1000000000000000000000000000000000000000.5"}) {
    expectAsText(text);
  }
  // Random texts of every length around the fast path's limits.
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, so each run tests the same texts. The
  // multiplication wraps modulo 2^32, and the low 8 bits are dropped because they repeat after
  // short periods. The result lies in 0 to n - 1, so n must not be 0.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (next(4) == 0) text += "-+"[next(2)];
    // Up to 19 digits before the point, and in about a third of the texts up to 5 more zeros in
    // front. The zeros make a text longer without changing its value.
    const uint32_t whole = next(20), zeros = next(3) == 0 ? next(6) : 0;
    text.append(zeros, '0');
    for (uint32_t k = 0; k < whole; ++k) text += static_cast<char>('0' + next(10));
    if (next(2) == 0) {
      text += '.';
      // n is drawn once, in the loop's initializer. Drawing it in the condition would move the
      // limit on every pass and change the whole sequence of texts.
      for (uint32_t k = 0, n = next(26); k < n; ++k) text += static_cast<char>('0' + next(10));
    }
    // Both digit counts can be 0, which leaves "", "-", "." or "+.". Those are not numbers to the
    // lexer, and from_chars would leave d at 0, so there is nothing to compare.
    if (text.find_first_of("0123456789") == std::string::npos) continue;
    expectAsText(text);
    // One bad text ends the loop instead of flooding the output with up to 20000 reports.
    // HasFailure also sees failures from the fixed list above.
    if (HasFailure()) break;
  }
}

TEST(QXPDFLexer, NamesAndStrings) {
  struct Name { std::string input; int32_t result; std::string text; };
  const Name kNames[] = {
      {"A#20B", QXPDFTokenKeyword, "A B"}, {"A#2", QXPDFTokenMalformed, "A#2"}, {"A#zz", QXPDFTokenMalformed, "A#zz"},
      {std::string(127, 'n'), QXPDFTokenKeyword, std::string(127, 'n')},
      {std::string(128, 'n'), QXPDFTokenNameTooLong, std::string(128, 'n')},
      {" x", QXPDFTokenKeyword, ""}, {"(x", QXPDFTokenKeyword, ""}, {"#23#41", QXPDFTokenKeyword, "#A"},
  };
  // readName starts behind the slash, so the inputs have none. In "#23#41" the first escape gives
  // '#', which does not begin another escape, and the result is "#A". A bad escape or a name of
  // 128 bytes changes the result code, but the text is still there in full.
  for (const Name& c : kNames) {
    SCOPED_TRACE(c.input);
    QXPDFLexer lexer(c.input);
    EXPECT_EQ(lexer.readName(), c.result);
    EXPECT_EQ(lexer.getTokenString(), c.text);
  }
  struct Str { std::string body; int32_t result; std::string text; };
  const Str kStrings[] = {
      {"a(b)c)", QXPDFTokenParenClose, "a(b)c"}, {"a\\)b)", QXPDFTokenParenClose, "a)b"},
      {"a\r\nb)", QXPDFTokenParenClose, "a\nb"}, {"a\rb)", QXPDFTokenParenClose, "a\nb"},
      {"a\\\r\nb)", QXPDFTokenParenClose, "ab"}, {"\\101\\60)", QXPDFTokenParenClose, "A0"},
      {"\\777)", QXPDFTokenParenClose, "\xFF"}, {"\\n\\t\\q)", QXPDFTokenParenClose, "\n\tq"},
      {"open", QXPDFTokenMalformed, "open"}, {"x\\", QXPDFTokenMalformed, "x"},
      {std::string(100000, '(') , QXPDFTokenMalformed, std::string(100000, '(')},
  };
  // The bodies start behind the opening parenthesis. Inner pairs are counted, so "a(b)c)" ends at
  // the second ")". Octal 777 is 0x1FF, of which the low byte 0xFF is kept, and an unknown escape
  // such as \q loses only its backslash. Without a closing parenthesis the result is malformed,
  // with the text read so far.
  for (const Str& c : kStrings) {
    // Cut to 20 characters, as one body is 100000 parentheses long.
    SCOPED_TRACE(c.body.substr(0, 20));
    QXPDFLexer lexer(c.body);
    EXPECT_EQ(lexer.readLiteralString(), c.result);
    EXPECT_EQ(lexer.getTokenString(), c.text);
  }
  struct Hex { const char* body; int32_t result; std::string text; int next; };
  const Hex kHex[] = {
      {"48656C6C6F>", QXPDFTokenGreater, "Hello", -1}, {"414>", QXPDFTokenGreater, "\x41\x40", -1},
      // White space between the digits of a byte is skipped (writers wrap long strings anywhere).
      {"1 2>", QXPDFTokenGreater, "\x12", -1}, {"12 34>", QXPDFTokenGreater, "\x12\x34", -1},
      {"0038 0\n039>", QXPDFTokenGreater, std::string("\x00\x38\x00\x39", 4), -1}, {"A >", QXPDFTokenGreater, "\xA0", -1},
      {"ABC>", QXPDFTokenGreater, "\xAB\xC0", -1}, {"12G", QXPDFTokenMalformed, "\x12", 'G'},
  };
  // A last digit without a partner counts as the high half of a byte: "414>" gives 0x41 and 0x40.
  // In "12G" the bad character ends the string but stays unread, so peekChar returns it; -1 in the
  // other cases means the closing ">" was consumed and the data are at their end.
  for (const Hex& c : kHex) {
    SCOPED_TRACE(c.body);
    const std::string body(c.body);
    QXPDFLexer lexer(body);
    EXPECT_EQ(lexer.readHexString(), c.result);
    EXPECT_EQ(lexer.getTokenString(), c.text);
    EXPECT_EQ(lexer.peekChar(), c.next);
  }
}

TEST(QXPDFLexer, LinesSearchAndWindows) {
  const std::string headerText("%PDF-1.7\r\n1 0 obj"), startText("endstream");
  QXPDFLexer header(headerText);
  EXPECT_EQ(header.readLine(1024), "%PDF-1.7\n");
  // The line's "\r\n" was returned as one "\n", yet the position stays on the '\r', so the break
  // is still to be read.
  EXPECT_EQ(header.peekChar(), '\r');
  std::string long2000(2000, 'x');
  QXPDFLexer longLine(long2000);
  EXPECT_EQ(longLine.readLine(1024), std::string(1024, 'x'));
  // A line longer than the limit is cut there without an added "\n", and the rest stays unread.
  EXPECT_EQ(longLine.getPosition(), 1024);

  const std::string data = "abc\nendstreamx endstream\nendstream";
  QXPDFLexer lexer(data);
  // The match at 4 fails because an x follows it. The one at 15 has a space before it, so
  // SEARCH_BEFORE_EOL has no line end to step back over.
  EXPECT_EQ(lexer.search("endstream", QXPDFLexer::SEARCH_WORD_END | QXPDFLexer::SEARCH_BEFORE_EOL), 15);
  // Without SEARCH_WORD_END the match at 4 counts, and the result moves back over the "\n" before
  // it to 3.
  EXPECT_EQ(lexer.search("endstream", QXPDFLexer::SEARCH_LINE_START | QXPDFLexer::SEARCH_BEFORE_EOL), 3);
  EXPECT_EQ(lexer.getPosition(), 0);
  // 4 is not a whole word and 15 does not start a line. 25 passes both tests, since the end of the
  // data also ends a word.
  EXPECT_EQ(lexer.search("endstream", QXPDFLexer::SEARCH_LINE_START | QXPDFLexer::SEARCH_WORD_END), 25);
  // A miss returns 0. The next search also gets 0, there for a real match, because the start of
  // the data counts as a line start.
  EXPECT_EQ(lexer.search("nothere", 0), 0);
  QXPDFLexer start(startText);
  EXPECT_EQ(start.search("endstream", QXPDFLexer::SEARCH_LINE_START), 0);

  // A stream reader works through its 4096-byte window: tokens and searches cross it.
  std::string big(5000, ' ');
  // The 12 characters replace 12 spaces, so the size stays 5000. They fill 4090 to 4101, with
  // "/LongN" before the window's end at 4096 and "ameXYZ" behind it.
  big.replace(4090, 12, "/LongNameXYZ");
  big += "trailer";
  std::istringstream in(big);
  QXPDFLexer s(&in);
  EXPECT_EQ(s.nextToken(), QXPDFTokenSlash);
  EXPECT_EQ(s.getTokenPosition(), 4090);
  EXPECT_EQ(s.readName(), QXPDFTokenKeyword);
  EXPECT_EQ(s.getTokenString(), "LongNameXYZ");
  // Numbers and keywords that run over the window's end.
  std::string runs(4090, ' ');
  runs += "123.4567 ";
  // The text is 4099 bytes long here, so 4090 spaces bring it to 8189. "endobj" then has three
  // letters on each side of 8192, the end of the second window.
  runs.append(8192 - runs.size() - 3, ' ');
  runs += "endobj";
  std::istringstream runsIn(runs);
  QXPDFLexer r(&runsIn);
  EXPECT_EQ(r.nextToken(), QXPDFTokenReal);
  EXPECT_EQ(r.getTokenString(), "123.4567");
  EXPECT_FLOAT_EQ(r.getRealValue(), 123.4567f);
  EXPECT_EQ(r.nextToken(), QXPDFTokenKeyword);
  EXPECT_EQ(r.getTokenString(), "endobj");
  EXPECT_EQ(r.getTokenPosition(), 8189);
  EXPECT_EQ(r.nextToken(), QXPDFTokenEnd);
  EXPECT_TRUE(s.seek(10));
  // The search runs on through the stream to 5000, and the position is still 10 afterwards, as the
  // next line checks.
  EXPECT_EQ(s.search("trailer", 0), 5000);
  EXPECT_EQ(s.getPosition(), 10);
  EXPECT_EQ(s.getLength(), 5007);
  EXPECT_TRUE(s.seek(10));
  {
    // The mark moves the lexer to 5000 and puts it back at 10 when the block ends, so the inner
    // braces matter.
    QXPDFLexerMark mark(s, 5000);
    EXPECT_EQ(s.nextToken(), QXPDFTokenKeyword);
  }
  EXPECT_EQ(s.getPosition(), 10);
  EXPECT_FALSE(s.seek(-1));
  // A refused seek does not keep the old place: from 10 the next token would have been the slash
  // at 4090, but the lexer now reports the end.
  EXPECT_EQ(s.nextToken(), QXPDFTokenEnd);
}

// Hands out its strings one per call, in order, and returns false once they are used up, leaving
// data and length untouched. The pointers lead into the strings held here, so the object must
// outlive the lexer and parts must not change while it is read.
class Parts : public QXPDFContentSource {
public:
  explicit Parts(std::vector<std::string> p) : parts(std::move(p)) {}
  bool nextContentPart(const unsigned char*& data, int32_t& length) override {
    if (next >= parts.size()) return false;
    data = reinterpret_cast<const unsigned char*>(parts[next].data());
    length = static_cast<int32_t>(parts[next].size());
    ++next;
    return true;
  }
  std::vector<std::string> parts;
  size_t next = 0;
};

TEST(QXPDFLexer, ContentPartsEndTokens) {
  Parts parts({"1 2", "3 re"});
  QXPDFLexer lexer(&parts);
  std::vector<std::string> tokens;
  while (lexer.nextToken() != QXPDFTokenEnd) tokens.push_back(lexer.getTokenString());
  // Joined without a break the parts would read "1 23 re". The 2 and the 3 stay apart because the
  // end of a part ends a token.
  EXPECT_EQ(tokens, (std::vector<std::string>{"1", "2", "3", "re"}));
  Parts again({"12", "34"});
  QXPDFLexer stay(&again);
  EXPECT_EQ(stay.nextToken(QXPDFLexer::STAY_IN_PART), QXPDFTokenInteger);
  // With STAY_IN_PART the end of the part is reported as End and the next part is not fetched. The
  // plain call that follows moves on to "34".
  EXPECT_EQ(stay.nextToken(QXPDFLexer::STAY_IN_PART), QXPDFTokenEnd);
  EXPECT_EQ(stay.nextToken(), QXPDFTokenInteger);
  EXPECT_EQ(stay.getIntegerValue(), 34);
}

using Log = pdfcore_test::RecordingContext;

struct Parsed {
  QXPDFObjectPtr object;
  std::vector<int32_t> warnings;
  int32_t next = 0;
};

// Reads one object from the text. The codes are copied out because the context that collects them
// is gone when the function returns; the strict flag has to be set before parsing to have an
// effect on them.
Parsed parseOne(const std::string& text, bool strict = false, QXPDFParser::Mode mode = QXPDFParser::PDF_MODE) {
  Log log;
  log.reporter.setStateFlag(QXPDFReporter::STRICT_CHECKING, strict);
  QXPDFLexer lexer(text);
  QXPDFParser parser(&log, &lexer);
  parser.setMode(mode);
  Parsed out;
  out.object = parser.parseObject();
  out.next = lexer.getPosition();
  out.warnings = log.codes;
  return out;
}

TEST(QXPDFParser, ContainersAndReferences) {
  Parsed a = parseOne("[1 0 R 2]");
  QXPtr<QXPDFObjectArray> arr(a.object);
  ASSERT_TRUE(arr);
  ASSERT_EQ(arr->size(), 2);
  EXPECT_EQ(static_cast<QXPDFObjectIndirect*>(arr->getAt(0).get())->getRef(), QXPDFObjectIdPair(1, 0));
  EXPECT_EQ(arr->getAt(1)->getInteger(), 2);

  struct Ref { const char* text; int32_t warning; QXPDFObjectIdPair id; };
  // An R with too few numbers before it still makes a reference. A lone number is taken as the
  // object number with generation 0, and with none the result is 0 0. In "[/A 7 R]" the name stops
  // the search for a second number.
  const Ref kRefs[] = {{"[1 R]", 1053, {1, 0}}, {"[R]", 1052, {0, 0}}, {"[/A 7 R]", 1053, {7, 0}}};
  for (const Ref& r : kRefs) {
    Parsed p = parseOne(r.text);
    QXPtr<QXPDFObjectArray> x(p.object);
    ASSERT_TRUE(x) << r.text;
    EXPECT_EQ(p.warnings, std::vector<int32_t>{r.warning}) << r.text;
    EXPECT_EQ(static_cast<QXPDFObjectIndirect*>(x->getAt(x->size() - 1).get())->getRef(), r.id) << r.text;
  }

  Parsed dup = parseOne("<< /A 1 /A 2 >>");
  // The first value of a repeated key wins. Only strict checking reports the repeat, as the 1070
  // below shows.
  EXPECT_EQ(QXPtr<QXPDFObjectDictionary>(dup.object)->get(QXPDFN_A)->getInteger(), 1);
  EXPECT_TRUE(dup.warnings.empty());
  EXPECT_EQ(parseOne("<< /A 1 /A 2 >>", true).warnings, std::vector<int32_t>{1070});
  Parsed lone = parseOne("<< /A >>");
  // Compared by address: a key without a value yields the one shared null object.
  EXPECT_EQ(QXPtr<QXPDFObjectDictionary>(lone.object)->get(QXPDFN_A).get(), QXPDFObjectNull::getShared());
  EXPECT_EQ(lone.warnings, std::vector<int32_t>{1071});
  Parsed badKey = parseOne("<< 1 /A 2 >>");
  // The 1 stands where a key should, so it is reported and skipped, and reading resumes at /A.
  EXPECT_EQ(QXPtr<QXPDFObjectDictionary>(badKey.object)->get(QXPDFN_A)->getInteger(), 2);
  EXPECT_EQ(badKey.warnings, std::vector<int32_t>{1069});
  Parsed open = parseOne("[1 2");
  // An array cut off by the end of the data is dropped altogether, while a stray ">>" inside one,
  // tested next, costs only a warning and both numbers stay.
  EXPECT_TRUE(open.object.isNull());
  EXPECT_EQ(open.warnings, std::vector<int32_t>{1061});
  Parsed stray = parseOne("[1 >> 2]");
  EXPECT_EQ(QXPtr<QXPDFObjectArray>(stray.object)->size(), 2);
  EXPECT_EQ(stray.warnings, std::vector<int32_t>{1048});

  // Two slashes: an empty name then Type in PDF syntax, the name Type in programs.
  Parsed pdf = parseOne("[//Type]");
  QXPtr<QXPDFObjectArray> two(pdf.object);
  ASSERT_EQ(two->size(), 2);
  EXPECT_EQ(two->getAt(0)->getString(), "");
  EXPECT_EQ(two->getAt(1)->getPDFName(), QXPDFN_Type);
  Parsed prog = parseOne("[//Type]", false, QXPDFParser::PROGRAM_MODE);
  ASSERT_EQ(QXPtr<QXPDFObjectArray>(prog.object)->size(), 1);
  EXPECT_EQ(QXPtr<QXPDFObjectArray>(prog.object)->getAt(0)->getPDFName(), QXPDFN_Type);
  Parsed def = parseOne("<< /A 1 def >>", false, QXPDFParser::PROGRAM_MODE);
  EXPECT_TRUE(def.warnings.empty());

  Parsed badName = parseOne("/A#zz");
  EXPECT_EQ(badName.warnings, std::vector<int32_t>{1050});
  // Its bytes as written, the '#' one of them.
  EXPECT_EQ(badName.object->getString(), "#41#23#7A#7A");
  EXPECT_TRUE(badName.object->getQXString() == UnicodeString(u"A#zz"));
}

struct Def {
  QXPtr<QXPDFObjectObj> body;
  std::vector<int32_t> warnings;
  int32_t next = 0;
};

// The counterpart of parseOne for "n g obj" definitions. body is the wrapper around the
// definition, and getInner gives the object inside it.
Def parseDef(const std::string& text, bool strict = false) {
  Log log;
  log.reporter.setStateFlag(QXPDFReporter::STRICT_CHECKING, strict);
  QXPDFLexer lexer(text);
  QXPDFParser parser(&log, &lexer);
  Def out;
  out.body = parser.parseIndirectObject();
  out.next = lexer.getPosition();
  out.warnings = log.codes;
  return out;
}

TEST(QXPDFParser, IndirectObjectsAndStreams) {
  Def empty = parseDef("3 0 obj endobj", true);
  ASSERT_TRUE(empty.body);
  EXPECT_EQ(empty.body->getInner().get(), QXPDFObjectNull::getShared());
  EXPECT_EQ(empty.warnings, std::vector<int32_t>{1058});

  // A dictionary without ">>" runs into the next header: the header is left to be read.
  const std::string lost = "1 0 obj << /A 1\n2 0 obj 5 endobj";
  Def l = parseDef(lost);
  ASSERT_TRUE(l.body);
  EXPECT_TRUE(l.body->getInner()->isDictionary());
  EXPECT_EQ(l.warnings, (std::vector<int32_t>{1061, 2083}));
  // The parser has already met the 2 as a would-be key, so it must go back to offset 16 for the
  // second object to be readable.
  EXPECT_EQ(l.next, static_cast<int32_t>(lost.find("2 0 obj")));

  struct StreamCase { std::string text; bool strict; std::vector<int32_t> warnings; std::string data; };
  const StreamCase kStreams[] = {
      {"1 0 obj << /Length 3 >> stream\nabc\nendstream\nendobj", false, {}, "abc"},
      {"1 0 obj << /Length 10 >> stream\n0123456789AB\nendstream\nendobj", false, {2121}, "0123456789AB"},
      {"1 0 obj << /Length 10 >> stream\n0123456789AB\nendstream\nendobj", true, {1097}, "0123456789AB"},
      {"1 0 obj << >> stream\nxyz\r\nendstream\nendobj", false, {}, "xyz\r\n"},
      {"1 0 obj << /Length 2147483647 >> stream\nab\nendstream\nendobj", false, {2121}, "ab"},
      {"1 0 obj << /Length 3 /Filter /Fl >> stream\nabc\nendstream\nendobj", false, {2119}, "abc"},
      {"1 0 obj << /Length 3 /Filter /Bogus >> stream\nabc\nendstream\nendobj", false, {1094}, "abc"},
      {"1 0 obj << /Length 3 /F (ext) >> stream\nabc\nendstream\nendobj", false, {2999}, "abc"},
  };
  // A length that does not lead to the end mark is replaced by a search for it: 10 becomes 12
  // bytes, and the line end before the mark is left out. With no /Length at all the line end stays
  // in the data, as in "xyz\r\n". A length of 2147483647 tests that start plus length does not
  // overflow int32_t.
  for (const StreamCase& c : kStreams) {
    SCOPED_TRACE(c.text);
    Def d = parseDef(c.text, c.strict);
    ASSERT_TRUE(d.body);
    QXPtr<QXPDFObjectStream> s(d.body->getInner());
    ASSERT_TRUE(s);
    // These are the stored bytes, not decoded ones: "abc" is returned even under /Fl or an unknown
    // filter.
    EXPECT_EQ(s->getData()->toString(), c.data);
    EXPECT_EQ(d.warnings, c.warnings);
  }
  Def fl = parseDef("1 0 obj << /Length 3 /Filter [/Fl /AHx] >> stream\nabc\nendstream\nendobj");
  EXPECT_EQ(QXPtr<QXPDFObjectStream>(fl.body->getInner())->getFilters(),
            (std::vector<QXPDFName>{QXPDFN_FlateDecode, QXPDFN_ASCIIHexDecode}));
  // No end mark before the end of the file: the data as far as they go, with or without a
  // length, and the mark reported missing once.
  for (const char* cut : {"1 0 obj << /Length 50 >> stream\nabc", "1 0 obj << /Length 2 >> stream\nabc",
                          "1 0 obj << >> stream\nabc"}) {
    SCOPED_TRACE(cut);
    Def none = parseDef(cut);
    ASSERT_TRUE(none.body);
    QXPtr<QXPDFObjectStream> s(none.body->getInner());
    ASSERT_TRUE(s);
    // 50 reaches past the end of the file, so everything up to the end is taken. 2 fits and is
    // kept, which leaves the "c" out. The space after the 2 in the search text makes it match that
    // length alone.
    EXPECT_EQ(s->getData()->toString(), std::string(cut).find("/Length 2 ") != std::string::npos ? "ab" : "abc");
    // Only 1084 is counted, so other warnings may accompany it.
    EXPECT_EQ(std::count(none.warnings.begin(), none.warnings.end(), 1084), 1);
  }
  // A filter needs its length.
  Log log;
  const std::string filtered("1 0 obj << /Filter /FlateDecode >> stream\nabc\nendstream endobj");
  QXPDFLexer lexer(filtered);
  QXPDFParser parser(&log, &lexer);
  // The recording reporter throws nothing for warnings, so an exception here means the parser
  // treats the case as an error, although the end mark is present and could be searched for.
  try {
    parser.parseIndirectObject();
    FAIL() << "220 not raised";
  } catch (const QXPDFError& e) {
    EXPECT_EQ(e.code, 220);
  }
}

}  // namespace syntax_test
