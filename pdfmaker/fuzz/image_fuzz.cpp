// Image bytes from outside: opened, placed and closed into a document, which must still close.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "pdfmaker/pl_api.h"
#include "pdfmaker/pl_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  C_Pdf* pdf = nullptr;
  if (pl_Initial(&pdf, 5) != 0) return 0;
  // The first byte picks the version: PDF 1.3, 1.4 or 1.5.
  if (size > 0) pl_SetPdfVersion(pdf, 3 + data[0] % 3);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  pl_OpenPdf_Stream(pdf, &out, PL_COORD_PDF, 200, 200);
  pl_CreatePage(pdf);
  C_Image* image = nullptr;
  if (pl_InitImage(pdf, &image, false) == 0) {
    if (pl_OpenImage_Stream(pdf, in, image, "fuzz") == 0 && pl_PutImage(pdf, image, 0, 0, 100, 100) == 0)
      pl_CloseImage(pdf, image);
    pl_ClearErrCode(pdf);
    pl_FinishImage(pdf, &image);
  }
  pl_ClosePage(pdf, false, false);
  pl_ClosePdf(pdf);
  pl_Finish(&pdf);
  return 0;
}
