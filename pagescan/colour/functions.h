// PDF functions (sampled, exponential, stitching, PostScript calculator): reading into
// the document's function table and evaluation.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "value_tree.h"

// One compiled calculator operation: a number to push, an operator, or if / ifelse with
// the indices of their blocks.
struct PdfCalcOpTD {
  int32_t code = 0;
  double number = 0;
  int32_t block1 = -1, block2 = -1;
};

struct PdfCalcProgramTD {
  std::vector<std::vector<PdfCalcOpTD>> blocks;  // block 0 is the program
};

struct PdfCalcValueTD {
  double value = 0;
  bool isBool = false;
};

// The calculator's operand stack holds at most this many values; one more is an error.
constexpr size_t kPdfCalcStackLimit = 100;
// Deepest brace nesting and most operations of one program.
constexpr int32_t kPdfCalcMaxNesting = 64;
constexpr size_t kPdfCalcMaxOps = 1 << 16;
// Most inputs and outputs of a function, and most bits of a sampled function's table.
constexpr int32_t kPdfFunctionMaxInputs = 8;
constexpr int32_t kPdfFunctionMaxOutputs = 32;
constexpr int64_t kPdfFunctionMaxSampleBits = int64_t{1} << 28;

struct PdfFunctionTD {
  int32_t type = 0;
  int32_t inputs = 1, outputs = 0;
  std::vector<float> domain, range;  // pairs; range may be empty (types 2, 3)
  // type 0
  std::vector<int32_t> size;
  int32_t bitsPerSample = 0;
  std::vector<float> encode, decode;
  std::vector<uint8_t> samples;
  // type 2
  float exponent = 1;
  std::vector<float> c0, c1;
  // type 0: /Order 3 or 1
  int32_t order = 1;
  // type 3; the parts' keys: (object number, generation), or for a part written in place
  // (the stitching function's object number, its place from 1)
  std::vector<std::shared_ptr<const PdfFunctionTD>> parts;
  std::vector<PdfRefTD> partKeys;
  std::vector<float> bounds;
  // type 4, and the program text as read
  PdfCalcProgramTD program;
  std::string programText;
};

// Results of the readers and the evaluator besides 0 and the stream's 1002.
constexpr int kPdfFunctionUnsupported = 1;  // no or an unknown /FunctionType, or bad fields
constexpr int kPdfFunctionFailed = 2;       // the calculator stopped on an error

// Compiles a calculator program ("{ ... }"); braces are matched, if and ifelse take the
// blocks before them. 0, or kPdfFunctionUnsupported for a malformed program.
int Pdf_CompileCalculator(const char* text, size_t length, PdfCalcProgramTD& program);
// Runs a compiled program on the stack: 0 or kPdfFunctionFailed (overflow past
// kPdfCalcStackLimit, too few operands, a range or type error).
int Pdf_RunCalculator(const PdfCalcProgramTD& program, std::vector<PdfCalcValueTD>& stack);

// Reads a function (a reference, or a dictionary written in place) into the document's
// table; a function object is read once. 0, kPdfFunctionUnsupported or 1002.
int Pdf_ReadFunction(PdfDocTD* doc, const PdfValueTD& value, std::shared_ptr<const PdfFunctionTD>& out);
// A function written in place, kept under its key (owner object, counter) for Pdf_GetFunction.
void Pdf_KeepDirectFunction(PdfDocTD* doc, int32_t number, int32_t second, std::shared_ptr<const PdfFunctionTD> f);
// The function of a key: an object's, or one kept in place; null when none.
std::shared_ptr<const PdfFunctionTD> Pdf_FindKeyedFunction(PdfDocTD* doc, int32_t number, int32_t second);
// Evaluates a function; `outputs` receives at most kPdfFunctionMaxOutputs values and
// `count` their number. 0 or kPdfFunctionFailed.
int Pdf_EvaluateFunction(const PdfFunctionTD& function, const float* inputs, int32_t inputCount, float* outputs,
                         int32_t& count);
