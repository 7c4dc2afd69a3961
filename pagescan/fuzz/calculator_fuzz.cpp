// Compiles the input as a calculator program and runs it on two inputs: bounded stack,
// nesting and operation count, whatever the program.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (64u << 10)) return 0;
  PdfCalcProgramTD program;
  if (Pdf_CompileCalculator(reinterpret_cast<const char*>(data), size, program) != 0) return 0;
  std::vector<PdfCalcValueTD> stack = {{0.25, false}, {0.75, false}};
  Pdf_RunCalculator(program, stack);
  if (stack.size() > kPdfCalcStackLimit) __builtin_trap();
  return 0;
}
