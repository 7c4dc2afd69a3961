// What is known of a page before its items are read: margins from the hint file or the
// header and footer pre-scan, the hint file's frames, rules and rule boxes, and its
// region records.
#include <algorithm>
#include <cmath>

#include "analyser.h"

namespace LAYOUTSCAN {

// Margins come first, then preset frames, then the line hints, as a page without line hints
// returns before the last step. The margin ranges are walked backwards, so where several cover the
// page the last one in the list wins. headerArea records the source: 1 for a hint range, 2 for the
// pre-scan, which is tried only while it is still 0.
void CLayoutscan::setUpPageFromHints() {
  CPDFPage& page = page_;
  const int32_t current = page.pageNumber();
  for (auto m = hints_.margins.rbegin(); m != hints_.margins.rend(); ++m) {
    const std::array<int32_t, 9>& r = *m;
    if (r[0] <= current && current <= r[1]) {
      page.marginTop = static_cast<float>(r[5]);
      page.marginBottom = static_cast<float>(r[6]);
      page.marginLeft = static_cast<float>(r[7]);
      page.marginRight = static_cast<float>(r[8]);
      page.headerArea = 1;
      break;
    }
  }
  if (page.headerArea == 0 && (options & 0x40)) {
    auto band = bands.pageBands.find(current);
    if (band != bands.pageBands.end() && (band->second.headerBottom > 0.5f || band->second.footerTop > 0.5f)) {
      const PageBand& b = band->second;
      auto header = bands.headerTexts.find(current);
      auto footer = bands.footerTexts.find(current);
      // The header's lower edge becomes the margin only if header text was found; otherwise the
      // top of the body is used and hasHeader stays unset. Bands are in points and margins in
      // twips, so 50 becomes 1000.
      if (b.headerBottom > 0 && header != bands.headerTexts.end() && !header->second.joined.empty()) {
        page.marginTop = b.headerBottom * 20;
        page.hasHeader = 1;
      } else {
        page.marginTop = b.bodyTop * 20;
      }
      if (b.footerTop > 0 && footer != bands.footerTexts.end() && !footer->second.joined.empty()) {
        // The bottom margin is measured up from the page's lower edge: a height of 16840 with a
        // footer top at 800 gives 840.
        page.marginBottom = static_cast<float>(page.pageHeight) - b.footerTop * 20;
        page.hasFooter = 1;
      } else {
        page.marginBottom = static_cast<float>(page.pageHeight) - b.bodyBottom * 20;
      }
      page.headerArea = 2;
    }
  }
  if (auto boxes = hints_.boxes.find(current); boxes != hints_.boxes.end())
    for (const std::array<int32_t, 5>& b : boxes->second)
      page.presetFrames.push_back(PresetFrameTD{static_cast<float>(b[0] / 20), static_cast<float>(b[1] / 20),
                                                static_cast<float>(b[2] / 20), static_cast<float>(b[3] / 20), b[4], 1});
  auto lines = hints_.lines.find(current);
  if (lines == hints_.lines.end()) return;
  RectTD B{0, 0, 0, 0};
  int32_t n = 0;
  for (const std::array<int32_t, 4>& l : lines->second) {
    const int32_t x0 = l[0], y0 = l[1], x1 = l[2], y1 = l[3];
    bool vertical = false;
    RuleRecordTD r;
    r.thickness = 1.0f;
    r.style = 16;
    r.graphicNumber = -1;
    r.segmentPosition = -1;
    r.flags = 0;
    // The test runs on the undivided values. The key is the midpoint with its fraction kept (1010
    // and 1011 give 50.525), while the ends are cut to whole points (1019 gives 50). A sloping
    // line enters neither rule set but still counts for the boxes below.
    if (std::abs(y0 - y1) < kNear) {
      r.key = static_cast<float>((static_cast<double>(y0) + y1) * 0.5 / 20);
      r.from = static_cast<float>(std::min(x0, x1) / 20);
      r.to = static_cast<float>(std::max(x0, x1) / 20);
      page.horizontalRules.insert(r);
    } else if (std::abs(x0 - x1) < kNear) {
      vertical = true;
      r.key = static_cast<float>((static_cast<double>(x0) + x1) * 0.5 / 20);
      r.from = static_cast<float>(std::min(y0, y1) / 20);
      r.to = static_cast<float>(std::max(y0, y1) / 20);
      page.verticalRules.insert(r);
    }
    const RectTD P{static_cast<float>(x0 / 20), static_cast<float>(y0 / 20), static_cast<float>(x1 / 20),
                   static_cast<float>(y1 / 20)};
    if (n == 0) {
      B = P;
    } else {
      // Lines are compared with the current box alone, so their order matters. Horizontals from x
      // 50 to 300 at y 100 and 140 grow one box; a vertical from y 100 to 140 then joins it too.
      const bool joins = vertical ? CPDFObj::NearlyEqual(B.y1, P.y1) && CPDFObj::NearlyEqual(B.y2, P.y2)
                                  : CPDFObj::NearlyEqual(B.x1, P.x1) && CPDFObj::NearlyEqual(B.x2, P.x2);
      if (joins) {
        B.y1 = std::min(B.y1, P.y1);
        B.y2 = std::max(B.y2, P.y2);
        B.x1 = std::min(B.x1, P.x1);
        B.x2 = std::max(B.x2, P.x2);
      } else {
        page.protectedRects.push_back(B);
        B = P;
      }
    }
    ++n;
  }
  // The loop stores a box only when the next one starts, so the last is added here.
  // writePageDrawings passes over graphics lying within these boxes.
  if (B.x2 > 0 && B.y2 > 0) page.protectedRects.push_back(B);
}

// Unlike the margins, the first region whose page range covers the page wins. With no match the
// page's region fields are left untouched.
void CLayoutscan::selectPageRegions() {
  const int32_t current = page_.pageNumber();
  for (const HintRegionTD& r : hints_.regions)
    if (r.firstPage <= current && current <= r.lastPage) {
      page_.regionFlag = 1;
      page_.regionRecords = r.records;
      return;
    }
}

}  // namespace LAYOUTSCAN
