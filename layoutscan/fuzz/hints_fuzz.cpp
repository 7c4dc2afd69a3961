// Reads the input as a layout hint file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "hint_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  LAYOUTSCAN::HintsTD hints;
  if (LAYOUTSCAN::readHintHeader(in, hints)) LAYOUTSCAN::readHintRecords(in, hints);
  return 0;
}
