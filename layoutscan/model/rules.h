// Rules (straight thin pieces of paths) and the clipping of path segments.
#pragma once
#include <cstdint>

#include "obj.h"
#include "pagescan/pdf_items.h"
#include "tolerant_vector.h"

namespace LAYOUTSCAN {

class CPDFPage;

// A vertical (key x) or horizontal (key y) rule from `from` to `to` along it.
struct RuleRecordTD {
  float key = 0;
  float from = 0;
  float to = 0;
  float thickness = 0;
  int32_t style = 1;            // 1 solid, 2 dashed or dotted, 16 from a hint
  int32_t graphicNumber = -1;
  int32_t segmentPosition = -1;
  int32_t flags = 0;            // crossing classes 0x1, 0x2; absorbed copies 0x4, 0x8; 0x100 classified
};

struct RuleLess {
  bool operator()(const RuleRecordTD& a, const RuleRecordTD& b) const {
    return bandLess(a.key, a.from, b.key, b.from, 0.5f);
  }
};
using RuleMap = TolerantVector<RuleRecordTD, RuleLess>;

struct OtherLineTD {
  float y0 = 0, y1 = 0, x0 = 0, x1 = 0;
  float thickness = 0;
  uint8_t style = 1;
  int32_t graphicNumber = 0;
  int32_t segmentPosition = 0;
  int32_t reserved = 0;
};

struct OtherLineLess {
  bool operator()(const OtherLineTD& a, const OtherLineTD& b) const {
    return a.x0 < b.x0 || (a.x0 == b.x0 && a.y0 < b.y0);
  }
};
using OtherLineMap = TolerantVector<OtherLineTD, OtherLineLess>;

struct PointTD {
  float x = 0, y = 0;
};

// Files one straight piece as rules of the page (from start to (x0, y0) for a line-to
// with a start, else from (x0, y0) to (x1, y1)).
void addRule(int32_t kind, int32_t flagWord, float x0, float y0, float x1, float y1, CPDFPage* page,
             float thickness, int32_t style, int32_t segmentPosition, const PointTD* start);
bool detectDottedRule(const PdfGraphicTD& path, CPDFPage* page);
bool rectsTouch(const RectTD& r, const RectTD& q);
bool isProtected(const CPDFPage* page, const RectTD& r);

// 0 no hit, 1 on the edge only, 2 within the segment; (hx, hy) the intersection.
int segmentHit(PointTD p0, PointTD p1, PointTD e0, PointTD e1, float& hx, float& hy);
void clipSegmentToPath(PointTD& p0, PointTD& p1, const PdfPathSegmentTD* clip, int32_t count);
void clipSegmentToRect(PointTD& p0, PointTD& p1, const PdfPathSegmentTD& clipRect);
void intersectRects(PointTD& c0, PointTD& c1, const PdfPathSegmentTD& clipRect);
void clipRectToPath(PdfPathSegmentTD& rectSegment, const PdfPathSegmentTD* clip, int32_t count);

}  // namespace LAYOUTSCAN
