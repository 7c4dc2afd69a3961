// Opens bytes as a source and, when they open, writes their linearized copy into memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fastview/pdf_linearizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace PDF_Linearizer;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    PDFSTATE state;
    CPDFLinearizer lin(in, state, "user");
    if (state != PDFSTATE_OPENED) return 0;
    std::ostringstream out;
    lin.DoLinearizePDF(&out);
  } catch (PDFLinearizeErr) {
  }
  return 0;
}
