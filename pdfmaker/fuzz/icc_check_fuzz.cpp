// Profile bytes from outside: loading, checking and querying must never read past them.
#include <cstddef>
#include <cstdint>

#include "pdfmaker/pl_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return 0;
  int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
  pl_CheckColorProfile_Buffer(pdf, data, length);
  int32_t handle = pl_LoadColorProfile_Buffer(pdf, data, length);
  PL_ColorProfileInfoTD info;
  pl_GetColorProfileInformation(pdf, handle, 31, &info);
  pl_Finish(&pdf);
  return 0;
}
