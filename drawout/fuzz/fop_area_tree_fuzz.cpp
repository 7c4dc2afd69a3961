// FOP's area-tree XML from outside bytes, read into areas and every page painted
// onto the PDF device into memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drawout_test/fop_area_tree.h"
#include "pdf_pages_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  QXCommonNS::QXPtr<QelEngine::Formatter> f;
  try {
    f = drawout_test::loadFopAreaTreeText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
  } catch (const QXCommonNS::QXError&) {
    return 0;
  }
  drawout_fuzz::paintPagesToPdf(f.get());
  return 0;
}
