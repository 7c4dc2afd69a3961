// Image objects: an image of the page, written to a work file of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "obj.h"
#include "pagescan/pdf_items.h"

namespace LAYOUTSCAN {

class CPDFImgPty : public CPDFObj {
public:
  explicit CPDFImgPty(const PdfImageTD& source);
  CPDFImgPty() = default;
  ~CPDFImgPty() override = default;

  int32_t kind = 0;             // 1 BMP, 2 JPEG, 3 and 4 PNG
  std::vector<int32_t> clipRefs;
  float left = 0, top = 0;
  float geometry[6] = {};       // /Width, /Height, two further numbers, the two scales
};

// The box an image item covers on the page: its origin is the corner at the placement's
// origin, its extent the pixel counts times the scales (negative when mirrored).
RectTD imageRect(const PdfImageTD& image);

class CPDFImage : public CPDFObj {
public:
  CPDFImage(const PdfImageTD& source, const std::string& filePrefix, int32_t imageNumber);
  // From the record alone, for an image whose data was met before: no work file, image
  // number 0, no name; the caller names it.
  explicit CPDFImage(const PdfImageTD& source);
  ~CPDFImage() override = default;

  // The extension of the work file for an image kind ("" for none).
  static const char* extensionOf(int32_t kind);

  int32_t imageNumber = 0;
  std::string fileName;
  bool written = false;         // the work file holds the bytes
  PdfImageTD record;            // default-constructed, not filled from the source
  int32_t state = 0;
  CPDFImgPty property;
};

}  // namespace LAYOUTSCAN
