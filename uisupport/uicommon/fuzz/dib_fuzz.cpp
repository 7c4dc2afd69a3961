// Packed DIBs (as the clipboard and image streams hand them over) to BMP files.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "uicommon/qxm_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream out;
  QXMFCCommon::qxm_ConverDibToFile(data, size, out);
  return 0;
}
