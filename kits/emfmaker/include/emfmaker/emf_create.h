// Pictures of page content as EMF files: paths with their clipping paths, text
// runs and images of the PDF engine's records, drawn in page points (origin at
// the top left, y downwards). The records go through platform/gdi's metafile
// context; its device units are twips (1/20 point).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "layoutscan/rect_array.h"
#include "pagescan/pdf_items.h"

// The clipping path of one clip table entry: fill rule 1 nonzero (W), 2 even-odd
// (W*), the segment count twice and the segments.
struct ClippingPathTD {
  int32_t fillRule = 1;
  int32_t segmentCount = 0;
  int32_t pointCount = 0;
  const PdfPathSegmentTD* segments = nullptr;
};

using GraphicGroupTD = PdfGraphicTD;
using TxtTD = PdfTextRunTD;
using ImgTD = PdfImageTD;
using ClipList = std::vector<const ClippingPathTD*>;

class CEMFCreate {
public:
  CEMFCreate();
  ~CEMFCreate();
  CEMFCreate(const CEMFCreate&) = delete;
  CEMFCreate& operator=(const CEMFCreate&) = delete;

  // Starts the picture of the page's bounds (points; its frame) in the file, which
  // is created at once. False when the file cannot be made or the bounds are empty.
  bool emfmakerFile(const std::u16string& path, const RectTD& bounds, const std::u16string& description);
  // The path painted as its operator says (stroke, fill, both; clipping and no-op
  // operators paint nothing), inside the clipping paths. False without a picture.
  bool outPutGraphics(const GraphicGroupTD* graphic, const ClipList& clips);
  // The run's text at its origin in its font, size, colour and direction.
  bool outPutText(const TxtTD* text);
  // The image from its origin along its scales, in the quarter turn of its matrix
  // and then turned with the page (rotation in degrees, clockwise):
  // BMP as its bits, JPEG as it is, PNG and other rasters decoded by the graphic
  // service. False for data that is none of these.
  bool outPutImages(const ImgTD* image, const ClipList& clips, int32_t rotation);
  // Writes the file; false when it cannot be written (or no picture was begun).
  bool closeEMFFile();
  // The extent of what was drawn (points, from the header's bounds); all 0 when
  // nothing was drawn or the file is not closed. Always true.
  bool getEmfRect(RectTD& out) const;

private:
  struct State;
  std::unique_ptr<State> s_;
};
