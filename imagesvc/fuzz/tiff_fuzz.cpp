// The TIFF reader over arbitrary bytes: every directory's header, stored strips,
// decoded pixels and profile, all read from memory through libtiff.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "imagesvc/gs_graphic.h"

using namespace QXGraphicService_NS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // Only TIFF signatures reach the TIFF reader.
  if (bytes.size() < 4) return 0;
  std::istringstream in(bytes);
  GS_Graphic g(in, 72);
  if (!g.Loaded() || !g.image || g.image->Gtype() != GS_TIFF_TYPE) return 0;
  GS_RasterImage* im = g.image;
  const unsigned pages = im->GetNumberOfDirectories() < 4 ? im->GetNumberOfDirectories() : 4;
  for (unsigned d = 0; d < pages; ++d) {
    if (!im->SetDirectory(d)) continue;
    im->gl_LoadPassThroughData();
    im->gl_GetColorType();
    CPBlockTD profile;
    im->gl_GetColorProfileData(profile);
    im->gl_ReleaseColorProfileData(profile);
    if (im->gl_ConvertImage() == 0 && int64_t(im->Rows()) * im->Columns() <= 1 << 16) {
      std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
      im->gl_ImageConvert(out, TIFF2TIFF, 75);
    }
  }
  return 0;
}
