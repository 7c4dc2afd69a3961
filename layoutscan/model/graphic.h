// Graphic objects: one painted path of the page, with its box and stroke counts. Building
// one files the path's straight pieces as the page's rules.
#pragma once
#include <cstdint>
#include <vector>

#include "obj.h"
#include "pagescan/pdf_items.h"

namespace LAYOUTSCAN {

class CPDFPage;

// More segments than this are not taken from one path item.
inline constexpr int32_t kMaxPathSegments = 4000000;

// The bounds of a path's points (its rectangle parts by their corners).
RectTD PathBounds(const PdfGraphicTD& path);

class CPDFGraphic : public CPDFObj {
public:
  // An empty graphic.
  CPDFGraphic();
  // From a path item's record; page may be none (the graphic stays empty). Throws
  // LAYOUTSCAN_Error 5001 when the segments cannot be had.
  CPDFGraphic(const PdfGraphicTD& record, CPDFPage* page);
  // A piece of whole: its path header and number with the given segments, no clips.
  CPDFGraphic(const CPDFGraphic& whole, std::vector<PdfPathSegmentTD> segments);
  ~CPDFGraphic() override = default;
  CPDFGraphic(const CPDFGraphic&) = delete;
  CPDFGraphic& operator=(const CPDFGraphic&) = delete;

  void computeBounds();
  bool hasSingleFrames() const;
  bool measureStrokes(uint32_t options);

  // Keeps the first count segments.
  void truncate(int32_t count);
  PdfPathSegmentTD& segmentAt(int32_t i) { return segments_[static_cast<size_t>(i)]; }
  const PdfPathSegmentTD* segments() const { return segments_.empty() ? nullptr : segments_.data(); }
  int32_t segmentCount() const { return static_cast<int32_t>(segments_.size()); }

  PdfGraphicTD path;            // the copy; its segments and clip list point into this object
  int32_t longStrokes = 0;
  int32_t drawSegments = 0;
  int32_t curves = 0;
  int32_t groupIndex = -1;
  std::vector<int32_t> closeIndices;
  int32_t rectCount = 0;
  std::vector<int32_t> clipList;  // indices in the analyser's clip table

private:
  std::vector<PdfPathSegmentTD> segments_;
};

}  // namespace LAYOUTSCAN
