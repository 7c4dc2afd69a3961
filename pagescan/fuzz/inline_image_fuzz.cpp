// Interprets the input as page content after "BI": the inline-image scanner and the
// image layer over any dictionary, data and end, with the page's lists bounded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (256u << 10)) return 0;
  PdfDocTD doc;
  Pdf_PageContent(&doc);
  std::string content = "BI ";
  content.append(reinterpret_cast<const char*>(data), size);
  PdfBufferTD buffer{};
  Pdf_BufferAppend(&buffer, content.data(), static_cast<int32_t>(content.size()));
  Pdf_InterpretContent(&doc, &buffer);
  Pdf_FreeBuffer(&buffer);
  return 0;
}
