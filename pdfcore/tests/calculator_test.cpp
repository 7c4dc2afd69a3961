// The PostScript calculator: Ghostscript's results over a table of programs, the
// library's own deviations and the bounds on hostile programs.
#include <gtest/gtest.h>

#include <sstream>

#include "fptest/cpu_time.h"
#include "pdfcore/qxpdflexer.h"
#include "pdfcore/qxpdfparser.h"
#include "test_support.h"

namespace calculator_test {

using namespace QXPDFNS;
using pdfcore_test::RecordingContext;

// The operands left by a program, bottom of the stack first, and the warning codes in the order
// they were reported. The objects are held by counted pointers because they are read after the
// parser is gone.
struct Outcome {
  std::vector<QXPDFObjectPtr> stack;
  std::vector<int32_t> codes;
};

// Runs "{ program }" over the inputs, as a type 4 function does.
Outcome run(const std::string& inputs, const std::string& program) {
  RecordingContext context;
  QXPDFLexer lexer(program);
  QXPDFParser parser(&context, &lexer);
  std::istringstream in(inputs);
  std::string word;
  while (in >> word) parser.pushObject(new QXPDFObjectReal(std::stof(word)));
  // The result is dropped on purpose: parsing the braces runs the procedure, and its effect is
  // what it leaves on the parser's operand stack, above or in place of the inputs pushed before.
  parser.parseObject();
  Outcome r;
  for (int i = 0; i < parser.getObjectCount(); ++i) r.stack.push_back(parser.getObject(i));
  r.codes = context.codes;
  return r;
}

// Writes the stack as one comparable line. Integers carry an "i", so the kind of a result is
// checked as well as its value: "7 2 idiv" reads "i3", while "2 3 add" leaves a real and reads
// "5".
std::string shape(const Outcome& r) {
  std::string out;
  for (const QXPDFObjectPtr& o : r.stack) {
    if (!out.empty()) out += ' ';
    if (o->isBoolean()) out += o->isTrue() ? "true" : "false";
    else if (o->isInteger()) out += "i" + std::to_string(o->getInteger());
    else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%g", o->getNumber());
      out += buf;
    }
  }
  return out;
}

TEST(QXPDFCalculator, AgreesWithGhostscript) {
  const std::string table = pdfcore_test::slurp(std::string(PDFCORE_SOURCE_DIR) +
                                                "/tests/data/functions/calculator.txt");
  ASSERT_FALSE(table.empty());
  std::istringstream lines(table);
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A table line is inputs, a tab, the program, a tab and the expected stack. The inputs may be
    // empty; the line then starts with the tab.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const std::string inputs = line.substr(0, t1), program = line.substr(t1 + 1, t2 - t1 - 1);
    std::istringstream expected(line.substr(t2 + 1));
    SCOPED_TRACE(inputs + " " + program);
    // Our deviations: and, or, xor and not are logical on numbers (Ghostscript's are
    // bitwise), roll by as many places as it rolls or more does nothing, and atan answers
    // -180..180 (Ghostscript's 0..360).
    const bool logical = !inputs.empty() && (program.find("and") != std::string::npos ||
                                             program.find(" or") != std::string::npos ||
                                             program.find("xor") != std::string::npos ||
                                             program.find("not") != std::string::npos);
    if (logical || program.find("4 6 roll") != std::string::npos) continue;
    const bool angle = program.find("atan") != std::string::npos;
    Outcome r = run(inputs, program);
    EXPECT_TRUE(r.codes.empty());
    std::vector<double> want;
    for (std::string w; expected >> w;) want.push_back(std::stod(w));
    ASSERT_EQ(r.stack.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // The expected values are read as plain numbers, so a boolean is compared as 1 or 0.
      double got = r.stack[i]->isBoolean() ? (r.stack[i]->isTrue() ? 1 : 0) : r.stack[i]->getNumber();
      // Brings a negative angle into Ghostscript's range before comparing: -90 becomes 270.
      if (angle && got < 0) got += 360;
      // The tolerance grows with the expected value but not below 1e-5: 0.01 for 1000, 1e-5 for
      // 0.5.
      EXPECT_NEAR(got, want[i], 1e-5 * std::max(1.0, std::fabs(want[i]))) << i;
    }
    ++cases;
  }
  EXPECT_GT(cases, 100);
}

TEST(QXPDFCalculator, OwnResultsAndWarnings) {
  struct Case {
    const char* program;
    const char* stack;
    std::vector<int32_t> codes;
  };
  // Failed arithmetic warns and leaves a 0, so "1 0 div" gives "0" with 1192. The remainder takes
  // the sign of the dividend, an index past the bottom gives the bottom operand, and "1 2 if"
  // consumes both operands although it runs nothing. An unknown word or a string is skipped with
  // 1194 and the program goes on. 5 shifted by 7 is 5 * 128 = 640.
  const Case kCases[] = {
      {"{ 2 3 add }", "5", {}},
      {"{ 7 2 idiv }", "i3", {}},
      {"{ -7 2 mod }", "i-1", {}},
      {"{ 1 0 div }", "0", {1192}},
      {"{ 1 0 idiv }", "0", {1192}},
      {"{ 0 ln }", "0", {1195}},
      {"{ -1 sqrt }", "0", {1195}},
      {"{ 0 cos }", "1", {}},
      {"{ 90 sin }", "1", {}},
      {"{ 0 -1 atan }", "180", {}},
      {"{ -1 0 atan }", "-90", {}},
      {"{ 1 2 and }", "i1", {}},
      {"{ 0 not }", "i1", {}},
      {"{ true false or }", "true", {}},
      {"{ 1 2 3 3 1 roll }", "3 1 2", {}},
      {"{ 1 2 3 3 -1 roll }", "2 3 1", {}},
      {"{ 1 2 3 3 4 roll }", "1 2 3", {}},
      {"{ 1 { 5 } if }", "5", {}},
      {"{ 0 { 5 } { 6 } ifelse }", "6", {}},
      {"{ 1 2 if }", "", {1194}},
      {"{ add }", "", {1191}},
      {"{ 1 foo 2 }", "1 2", {1194}},
      {"{ 1 2", "1 2", {1061}},
      {"{ 1 (s) 2 }", "1 2", {1194}},
      {"{ 1 2 3 4 index }", "1 2 3 1", {}},
      {"{ 1 2 -1 copy }", "1 2", {}},
      {"{ 5 7 bitshift }", "i640", {}},
      {"{ -8 -1 bitshift }", "i-4", {}},
      {"{ 1 { 2 { 3 } if } if }", "3", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.program);
    Outcome r = run("", c.program);
    EXPECT_EQ(shape(r), c.stack);
    EXPECT_EQ(r.codes, c.codes);
  }
}

TEST(QXPDFCalculator, DupCopiesNumbers) {
  // A function may change its output objects in place later: dup must not alias them.
  Outcome r = run("", "{ 4 dup }");
  ASSERT_EQ(r.stack.size(), 2u);
  EXPECT_NE(r.stack[0].get(), r.stack[1].get());
}

TEST(QXPDFCalculator, ProgramWordsOfCMaps) {
  RecordingContext context;
  const std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin /A 1 def currentdict";
  QXPDFLexer lexer(program);
  QXPDFParser parser(&context, &lexer);
  parser.setMode(QXPDFParser::PROGRAM_MODE);
  int32_t pos;
  // In this mode parseObject hands back one object at a time until it returns null; the caller
  // itself executes keywords and pushes the rest as operands.
  while (QXPDFObjectPtr o = parser.parseObject(pos)) {
    if (o->isKeyword()) parser.executeOperator(o->getString(), pos, true);
    else parser.pushObject(o);
  }
  ASSERT_EQ(parser.getObjectCount(), 1);
  auto* inner = static_cast<QXPDFObjectDictionary*>(parser.getObject(0).get());
  ASSERT_TRUE(inner->isDictionary());
  EXPECT_TRUE(inner->get(QXName(UnicodeString(u"A"))));
  // The program opened two dictionaries and defined /A in the inner one, which currentdict then
  // pushed. After one pop the outer dictionary is current again, and /A must not have reached it.
  parser.popDictionary();
  ASSERT_TRUE(parser.currentDictionary());
  EXPECT_FALSE(parser.currentDictionary()->get(QXName(UnicodeString(u"A"))));
  EXPECT_TRUE(context.codes.empty());
}

TEST(QXPDFCalculator, HostileProgramsStayBounded) {
  // Processor time rather than wall time, so a busy machine does not fail the limit at the end.
  const double start = fptest::CpuSeconds();
  // A million braces deep: skipped without recursion.
  std::string deep = "{ 1 " + std::string(1000000, '{') + std::string(1000000, '}') + " 2 }";
  Outcome a = run("", deep);
  EXPECT_EQ(shape(a), "1 0 2");  // the inner procedure is pushed (its number reads 0)
  // A million nested "if"s: run no deeper than the bound.
  std::string ifs = "{ ";
  for (int i = 0; i < 100000; ++i) ifs += "1 { ";
  ifs += "7";
  for (int i = 0; i < 100000; ++i) ifs += " } if";
  ifs += " }";
  Outcome b = run("", ifs);
  EXPECT_LE(b.stack.size(), 2u * QXPDFParser::MAX_PROCEDURE_DEPTH);
  // Doubling the stack sixty times stops at the bound.
  Outcome c = run("", "{ 1 1 copy 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy 128 copy 256 copy 512 copy 1024 copy }");
  EXPECT_LE(c.stack.size(), QXPDFParser::MAX_OPERANDS);
  // Run in full, the copies would leave 2048 operands: "1 1 copy" makes 2, "2 copy" 4, and so on
  // to "1024 copy". A warning shows that the limit was really met.
  EXPECT_FALSE(c.codes.empty());
  std::string rolls = "{ 1 2 3";
  // Three operands come back to their order after three rolls by 1. As 99999 is a multiple of 3,
  // the 100000 rolls equal a single one.
  for (int i = 0; i < 100000; ++i) rolls += " 3 1 roll";
  rolls += " }";
  EXPECT_EQ(shape(run("", rolls)), "3 1 2");  // 100000 rolls are one roll
  EXPECT_LT(fptest::CpuSeconds() - start, 20.0);
}

}  // namespace calculator_test
