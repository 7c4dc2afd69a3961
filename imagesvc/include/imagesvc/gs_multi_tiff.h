// Records of the multi-page TIFF output: options for every page, and the state
// of a TIFF that a caller fills page by page.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "imagesvc/gs_raster_image.h"
#include "imagesvc/gs_types.h"

namespace QXGraphicService_NS {

// A colour profile given by its file path or by a stream (either may be null).
struct GS_ProfileRefTD {
  const char* path = nullptr;
  std::istream* stream = nullptr;
};

struct GS_OutMultiTiffOpt {
  GS_ResolutionUnit resolutionUnit = GS_RES_NONE;
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  bool cmykOutput = false;
  CMY_ProcModeE converterMode = CMY_PROC_FORMULA;  // 2: no ICC profiles
  const GS_ProfileRefTD* inCMYKProfile = nullptr;
  const GS_ProfileRefTD* inRGBProfile = nullptr;
  const GS_ProfileRefTD* inGRAYProfile = nullptr;
  const GS_ProfileRefTD* outCMYKProfile = nullptr;
  GS_CompressionType compression = GS_COMP_LZW;
};

// A multi-page TIFF being written: the caller sets the output stream, the
// quality, the options and the expected page count, then adds pages and ends.
struct OutMulTifInfo {
  std::vector<std::string> directoryOffsets;  // 4 bytes per page, as stored in the file
  std::vector<int32_t> linkPositions;         // where each page's next-directory field is
  std::iostream* out = nullptr;
  int32_t quality = 75;
  GS_OutMultiTiffOpt* options = nullptr;
  int32_t pagesAdded = 0;
  int32_t expectedPages = 0;
};

}  // namespace QXGraphicService_NS
