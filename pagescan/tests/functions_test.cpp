// Functions: the calculator against Ghostscript's results (committed beside the tests),
// its bounds and errors, and sampled, exponential and stitching functions read from
// documents against the PDF formulas worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "colour.h"
#include "pagescan/pdf_api.h"
#include "pagescan/pdf_items.h"
#include "pdf_builder.h"
#include "test_support.h"

namespace {

// Reading stops at the first token that is not a number, and empty text gives an empty vector. The
// calculator cases rely on the latter to state that a program leaves nothing on the stack.
std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  double v;
  while (in >> v) out.push_back(v);
  return out;
}

// Compiles the program, then runs it on a stack that already holds the inputs, the last one on
// top. A compile error returns before out is touched. After a run, out holds the stack from bottom
// to top, even when the run failed.
int runProgram(const std::string& program, const std::vector<double>& inputs, std::vector<double>& out) {
  PdfCalcProgramTD p;
  if (int rc = Pdf_CompileCalculator(program.data(), program.size(), p)) return rc;
  std::vector<PdfCalcValueTD> stack;
  for (double v : inputs) stack.push_back({v, false});
  const int rc = Pdf_RunCalculator(p, stack);
  out.clear();
  for (const auto& v : stack) out.push_back(v.value);
  return rc;
}

// Each line of the data file holds three fields split by tabs: the inputs, the program and the
// expected stack.
TEST(Calculator, EqualsGhostscript) {
  std::istringstream in(pstest::readFile(pstest::dataPath("functions/calculator.txt")));
  std::string line;
  int cases = 0;
  while (std::getline(in, line)) {
    // One check of t2 covers both tabs. With no tab at all t1 is npos, t1 + 1 wraps to 0, and the
    // second search fails as well.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    ASSERT_NE(t2, std::string::npos) << line;
    const std::string program = line.substr(t1 + 1, t2 - t1 - 1);
    const auto expected = numbersOf(line.substr(t2 + 1));
    std::vector<double> got;
    ASSERT_EQ(runProgram(program, numbersOf(line.substr(0, t1)), got), 0) << line;
    ASSERT_EQ(got.size(), expected.size()) << line;
    // The tolerance is relative above 1 and absolute below it: an expected 2000 may be off by
    // 0.02, an expected 0.001 by 0.00001.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i]))) << line;
    ++cases;
  }
  // Without this count, a data file that is empty or cut short would pass with few or no
  // comparisons.
  EXPECT_GT(cases, 80);
}

TEST(Calculator, NumbersAsConditionsDivisionAndBounds) {
  struct Case {
    const char* program;
    int rc;
    // The expected stack, bottom first. Empty text demands an empty stack, while null leaves the
    // stack unchecked and compares the result code only.
    const char* stack;
  } cases[] = {
      // A number is true only when its integer part is 1.
      {"{ 0.5 { 1 } { 2 } ifelse }", 0, "2"},
      {"{ 1.5 { 1 } { 2 } ifelse }", 0, "1"},
      {"{ 2 { 1 } if }", 0, ""},
      // Division by zero pushes nothing.
      {"{ 1 0 div }", 0, ""},
      {"{ 7 0 idiv 5 0 mod }", 0, ""},
      // Shifts of 32 bits or more and huge conversions are clamped.
      {"{ 1 40 bitshift -8 -40 bitshift 8 -40 bitshift }", 0, "0 -1 0"},
      {"{ 1e30 cvi -1e30 cvi }", 0, "2147483647 -2147483648"},
      // The operand stack holds 100 values.
      {"{ 1 99 1 { } if }", 0, "1 99"},
      {"{ 1 2 3 4 5 6 7 8 9 10 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy }", 0, nullptr},
      {"{ 1 2 3 4 5 6 7 8 9 10 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy 10 copy dup }",
       kPdfFunctionFailed, nullptr},
      {"{ 1 dup 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy }", kPdfFunctionFailed, nullptr},
      // Too few operands, range errors.
      {"{ add }", kPdfFunctionFailed, nullptr},
      {"{ 1 2 5 copy }", kPdfFunctionFailed, nullptr},
      {"{ -1 sqrt }", kPdfFunctionFailed, nullptr},
      {"{ 0 0 atan }", kPdfFunctionFailed, nullptr},
      // Malformed programs.
      {"{ 1 { 2 } }", kPdfFunctionUnsupported, nullptr},
      {"{ 1 2 add", kPdfFunctionUnsupported, nullptr},
      {"{ 1 frobnicate }", kPdfFunctionUnsupported, nullptr},
      {"1 2 add }", kPdfFunctionUnsupported, nullptr},
      {"{ { 1 } ifelse }", kPdfFunctionUnsupported, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<double> got;
    EXPECT_EQ(runProgram(c.program, {}, got), c.rc) << c.program;
    if (c.rc == 0 && c.stack) { EXPECT_EQ(got, numbersOf(c.stack)) << c.program; }
  }
  // 100 values exactly: ten times ten.
  std::vector<double> got;
  // Index 8 is the program with nine copies, 10 + 9 * 10 = 100 values. It is picked by position,
  // so a case inserted above it must move this index too.
  ASSERT_EQ(runProgram(cases[8].program, {}, got), 0);
  EXPECT_EQ(got.size(), 100u);
}

// The braces balance and every inner procedure has its condition and its if, so the program is
// well formed and its depth of 200 is the reason for the refusal.
TEST(Calculator, DeepNestingIsRefused) {
  std::string deep = "{ ";
  for (int i = 0; i < 200; ++i) deep += "true { ";
  for (int i = 0; i < 200; ++i) deep += "} if ";
  deep += "}";
  std::vector<double> got;
  EXPECT_EQ(runProgram(deep, {}, got), kPdfFunctionUnsupported);
}

// Functions of a document: object 10 is the function under test.
struct FunctionDoc {
  // Owns the opened document. Tests that go on to use open->doc must keep the FunctionDoc alive
  // for as long.
  std::unique_ptr<pstest::OpenDoc> open;
  std::shared_ptr<const PdfFunctionTD> fn;
  int rc = -1;
  // Works on a copy of the builder, so one set of objects can serve several FunctionDocs. Objects
  // 1 and 2 are overwritten with a catalog and an empty page tree, so tests number their functions
  // from 10. The checks are EXPECT because ASSERT returns from the function, which a constructor
  // does not allow; the result of the read is left in rc for the test to judge.
  explicit FunctionDoc(const pstest::PdfBuilder& b, int number = 10) {
    pstest::PdfBuilder all = b;
    all.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    all.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    open = std::make_unique<pstest::OpenDoc>(all.bytes());
    PdfValueTD ref;
    ref.kind = PdfValueTD::kRef;
    ref.ref = {number, 0};
    EXPECT_EQ(open->rc, 0);
    rc = Pdf_ReadFunction(open->doc, ref, fn);
  }
  // For functions that must evaluate without error; a test that expects a failure calls
  // Pdf_EvaluateFunction itself. The evaluator sets n, and only the first n outputs are returned.
  std::vector<float> eval(std::vector<float> in) const {
    float out[kPdfFunctionMaxOutputs];
    int32_t n = 0;
    EXPECT_EQ(Pdf_EvaluateFunction(*fn, in.data(), static_cast<int32_t>(in.size()), out, n), 0);
    return std::vector<float>(out, out + n);
  }
};

void expectNear(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  // Stops before the loop can index past the shorter vector. It leaves only this helper, so the
  // calling test carries on with its next check.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " #" << i;
}

TEST(Functions, SampledOneToThreeInputs) {
  {
    pstest::PdfBuilder b;
    // The explicit length is needed because the data starts with a zero byte, which would end a
    // plain C string. The samples 0 and 255 read as 0 and 1, so 0.5 falls halfway between them.
    b.stream(10, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", std::string("\x00\xFF", 2));
    FunctionDoc d(b);
    ASSERT_EQ(d.rc, 0);
    expectNear(d.eval({0.5f}), {0.5f}, "1 in 8 bits");
    expectNear(d.eval({2.0f}), {1.0f}, "clipped to the domain");
  }
  {
    // Two inputs, 2 x 2 grid, 4 bits, two outputs; samples (out0 out1) at
    // (0,0)=(0,15) (1,0)=(15,0) (0,1)=(15,15) (1,1)=(0,0).
    pstest::PdfBuilder b;
    // Each byte is one grid point, out0 in the high four bits and out1 in the low four, with the
    // first input varying fastest. At (0.25, 0.5), out0 takes 0.125 from (1,0) and 0.375 from
    // (0,1), giving 0.5; out1 takes 0.375 from each of (0,0) and (0,1), giving 0.75.
    b.stream(10, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 4",
             std::string("\x0F\xF0\xFF\x00", 4));
    FunctionDoc d(b);
    ASSERT_EQ(d.rc, 0);
    // Bilinear: out0 = (1-x)(1-y)0 + x(1-y)1 + (1-x)y 1 + xy 0.
    expectNear(d.eval({0.25f, 0.5f}), {0.25f * 0.5f + 0.75f * 0.5f, 0.75f * 0.5f + 0.75f * 0.5f}, "2 in");
    expectNear(d.eval({1, 1}), {0, 0}, "corner");
  }
  {
    // Three inputs, 16 bits, with /Encode and /Decode: sample = 65535 at (1,1,1), else 0.
    std::string s(2 * 8, '\0');
    // Grid point (1,1,1) is sample 1 + 2 + 4 = 7, and at two bytes a sample it fills bytes 14 and
    // 15.
    s[14] = '\xFF', s[15] = '\xFF';
    pstest::PdfBuilder b;
    b.stream(10, "/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 10] /Size [2 2 2] /BitsPerSample 16 "
                 "/Encode [0 1 0 1 0 1] /Decode [0 10]", s);
    FunctionDoc d(b);
    ASSERT_EQ(d.rc, 0);
    // The centre gives each of the eight corners a weight of 0.5^3 = 0.125, and the one set corner
    // decodes to 10, so the result is 1.25.
    expectNear(d.eval({0.5f, 0.5f, 0.5f}), {10 * 0.125f}, "3 in");
  }
  {
    // 1, 2, 12, 24 and 32 bits a sample: the top sample of a 2-point grid reads 1.
    for (int bits : {1, 2, 12, 24, 32}) {
      // Two samples, rounded up to whole bytes: 1 bit a sample needs one byte, 12 bits need three.
      std::string s((2 * bits + 7) / 8, '\0');
      // Sets the bits of the second sample only, from the high end of each byte down. For 12 bits
      // these are bits 12 to 23, giving the bytes 00 0F FF, so a reader that mistakes where a
      // sample starts gets another value.
      for (int i = bits; i < 2 * bits; ++i) s[static_cast<size_t>(i / 8)] |= static_cast<char>(0x80 >> (i % 8));
      pstest::PdfBuilder b;
      b.stream(10, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample " + std::to_string(bits), s);
      FunctionDoc d(b);
      ASSERT_EQ(d.rc, 0) << bits;
      expectNear(d.eval({0.75f}), {0.75f}, "bits");
    }
  }
}

TEST(Functions, ExponentialAndStitching) {
  pstest::PdfBuilder b;
  // With no /C0 and /C1 the defaults 0 and 1 apply, which leaves plain x^N.
  b.objects[10] = "<< /FunctionType 2 /Domain [0 1] /N 2.5 >>";
  b.objects[11] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 1 >>";
  // The second pair of /Encode is reversed, so the second part runs backwards: 0.5 maps to 1 and 1
  // maps to 0.
  b.objects[12] = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 1 0] /Functions ["
                  "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
                  "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 2 >>] >>";
  b.objects[13] = "<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Functions [10 0 R 13 0 R] /Encode [0 1 0 1] >>";
  FunctionDoc power(b, 10);
  ASSERT_EQ(power.rc, 0);
  expectNear(power.eval({0.5f}), {std::pow(0.5f, 2.5f)}, "x^N with a real exponent");
  FunctionDoc two(b, 11);
  ASSERT_EQ(two.rc, 0);
  expectNear(two.eval({0.5f}), {0.5f, 0.75f}, "C0 C1");
  FunctionDoc stitched(b, 12);
  ASSERT_EQ(stitched.rc, 0);
  // 0.75 lies in the second interval [0.5 1], encoded to 1 - 0.5 = 0.5: 0.5 * 0.5^2.
  expectNear(stitched.eval({0.75f}), {0.125f}, "second part");
  // 0.25 is halfway through the first interval [0 0.5] and is encoded to 0.5, which the linear
  // first part returns unchanged.
  expectNear(stitched.eval({0.25f}), {0.5f}, "first part");
  // A stitching function that names itself is refused, not followed for ever.
  FunctionDoc self(b, 13);
  EXPECT_EQ(self.rc, kPdfFunctionUnsupported);
}

// The caller's copy of each function type (Pdf_GetFunction), parts written in place by
// their stitching function's number and place.
TEST(Functions, RecordsByKey) {
  pstest::PdfBuilder b;
  // The table needs 2 * 3 grid points * 2 outputs * 1 byte = 12 bytes, the length checked in the
  // record below.
  b.stream(10, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 2] /Size [2 3] /BitsPerSample 8 /Order 3 "
               "/Encode [0 1 0 2] /Decode [0 1 0 2]", std::string(12, '\x40'));
  b.objects[11] = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0.5] /C1 [1 1] /N 2 >>";
  b.objects[12] = "<< /FunctionType 3 /Domain [0 2] /Bounds [1] /Encode [0 1 1 0] /Functions ["
                  "11 0 R << /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [0.5 0.5] /N 1 >>] >>";
  b.stream(13, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 2 mul }");
  FunctionDoc d(b, 10);
  ASSERT_EQ(d.rc, 0);
  PdfDocTD* doc = d.open->doc;
  // The constructor of d has read object 10 only; the other three are read here, before their
  // records are asked for.
  for (int n : {11, 12, 13}) {
    PdfValueTD ref;
    ref.kind = PdfValueTD::kRef;
    ref.ref = {n, 0};
    std::shared_ptr<const PdfFunctionTD> f;
    ASSERT_EQ(Pdf_ReadFunction(doc, ref, f), 0) << n;
  }
  int32_t type = -1;
  // One block is reused for every type. The type returned with it tells which member to read, so
  // each lookup checks the type before the fields.
  PdfFunctionBlockTD f;
  ASSERT_EQ(Pdf_GetFunction(doc, 10, 0, &type, &f), 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(f.sampled.inputs, 2);
  EXPECT_EQ(f.sampled.outputs, 2);
  EXPECT_EQ(f.sampled.size[1], 3);
  EXPECT_EQ(f.sampled.order, 3);
  EXPECT_EQ(f.sampled.bitsPerSample, 8);
  EXPECT_EQ(f.sampled.encode[3], 2);
  EXPECT_EQ(f.sampled.decode[3], 2);
  EXPECT_EQ(f.sampled.range[3], 2);
  EXPECT_EQ(f.sampled.samples.length, 12);
  ASSERT_EQ(Pdf_GetFunction(doc, 11, 0, &type, &f), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(f.exponential.exponent, 2);
  EXPECT_EQ(f.exponential.outputs, 2);
  EXPECT_EQ(f.exponential.c0[1], 0.5f);
  // A null range stands for a dictionary without /Range.
  EXPECT_EQ(f.exponential.range, nullptr);
  ASSERT_EQ(Pdf_GetFunction(doc, 12, 0, &type, &f), 0);
  EXPECT_EQ(type, 3);
  ASSERT_EQ(f.stitching.functionCount, 2);
  EXPECT_EQ(f.stitching.domain[1], 2);
  EXPECT_EQ(f.stitching.bounds[0], 1);
  EXPECT_EQ(f.stitching.encode[2], 1);
  // A part given by reference keeps its own object number as its key.
  EXPECT_EQ(f.stitching.functions[0].objectNumber, 11);
  // The second part, written in place, by (12, 2).
  EXPECT_EQ(f.stitching.functions[1].objectNumber, 12);
  // For a part written in place this field is not a PDF generation but its place in /Functions,
  // counted from 1. The pair is passed back to Pdf_GetFunction as it stands to fetch the part.
  EXPECT_EQ(f.stitching.functions[1].generation, 2);
  PdfFunctionBlockTD part;
  ASSERT_EQ(Pdf_GetFunction(doc, 12, 2, &type, &part), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(part.exponential.c1[0], 0.5f);
  ASSERT_EQ(Pdf_GetFunction(doc, 13, 0, &type, &f), 0);
  EXPECT_EQ(type, 4);
  // The program is a pointer with a length, so the string is built from both and does not depend
  // on a closing zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.calculator.program.data), f.calculator.program.length),
            "{ 2 mul }");
  // Keys no function has, missing out pointers, no handle.
  type = 9;
  EXPECT_EQ(Pdf_GetFunction(doc, 14, 0, &type, &f), 1);
  EXPECT_EQ(type, 9);
  // A missing out pointer gives the same result, 1, as an unknown key; only the null handle gives
  // PDF_ERR_ARGUMENT.
  EXPECT_EQ(Pdf_GetFunction(doc, 11, 0, &type, nullptr), 1);
  EXPECT_EQ(Pdf_GetFunction(doc, 11, 0, nullptr, &f), 1);
  EXPECT_EQ(Pdf_GetFunction(nullptr, 11, 0, &type, &f), PDF_ERR_ARGUMENT);
}

TEST(Functions, HostileDictionaries) {
  struct Case {
    const char* name;
    const char* entries;
    // A std::string rather than a C string, because the sample tables consist of zero bytes and
    // their length matters.
    std::string data;
  } cases[] = {
      {"huge table", "/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [100000 100000 100000] /BitsPerSample 8",
       std::string(100, '\0')},
      {"table past the data", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1000] /BitsPerSample 8",
       std::string(100, '\0')},
      {"bad bits", "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 7", std::string(2, '\0')},
      {"no type", "/Domain [0 1] /Range [0 1]", "{ }"},
      {"type 5", "/FunctionType 5 /Domain [0 1] /Range [0 1]", "{ }"},
      {"no domain", "/FunctionType 4 /Range [0 1]", "{ }"},
      {"bad program", "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 { 2 }"},
  };
  // Each of these must be refused on reading, before any evaluation. The huge table asks for 10^15
  // samples and the next one for 1000 bytes, and both have 100 bytes of data.
  for (const auto& c : cases) {
    pstest::PdfBuilder b;
    b.stream(10, c.entries, c.data);
    FunctionDoc d(b);
    EXPECT_EQ(d.rc, kPdfFunctionUnsupported) << c.name;
  }
  // A stack-growing program fails at evaluation with a clear result.
  pstest::PdfBuilder b;
  // Reading succeeds because the program is well formed. At run time the input and the 1 make two
  // values, dup makes three, and the copies lead to 5, 9, 17, 33 and 65; the last would need 129,
  // past the limit of 100.
  b.stream(10, "/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 1 dup 2 copy 4 copy 8 copy 16 copy 32 copy 64 copy }");
  FunctionDoc d(b);
  ASSERT_EQ(d.rc, 0);
  float in = 0.5f, out[kPdfFunctionMaxOutputs];
  int32_t n = 0;
  EXPECT_EQ(Pdf_EvaluateFunction(*d.fn, &in, 1, out, n), kPdfFunctionFailed);
}

}  // namespace
