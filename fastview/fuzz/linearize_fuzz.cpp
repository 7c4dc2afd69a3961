// Opens bytes as a source and, when they open, writes their linearized copy into memory,
// with cross-reference tables and with object streams.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fastview/pdf_linearizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace PDF_Linearizer;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (bool compress : {false, true}) {
    std::istringstream in(bytes);
    try {
      PDFSTATE state;
      CPDFLinearizer lin(in, state, "user");
      if (state != PDFSTATE_OPENED) return 0;
      lin.SetObjectCompress(compress);
      if (compress) lin.SetPDFVersion("%PDF-1.5");
      std::ostringstream out;
      lin.DoLinearizePDF(&out);
    } catch (PDFLinearizeErr) {
    }
  }
  return 0;
}
