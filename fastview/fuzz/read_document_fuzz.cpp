// Opens bytes as a source and groups its objects, in memory.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  try {
    PDF_Linearizer::CSourFile src(in);
    src.passwordText = "user";
    src.ReadDocument(true);
  } catch (PDF_Linearizer::PDFLinearizeErr) {
  }
  return 0;
}
