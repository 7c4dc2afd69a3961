// The PDF header test over any bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "uicommon/qxm_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  QXMFCCommon::qxm_IsPdfFile(in);
  return 0;
}
