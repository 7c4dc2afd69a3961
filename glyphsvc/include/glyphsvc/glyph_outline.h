// A glyph's outline for drawing: closed contours of line, quadratic and cubic
// segments in font units, with the glyph's metrics and the face's box.
#pragma once
#include <cstdint>
#include <vector>

namespace QXFontService_NS {

enum : int32_t {
  FS_SEGMENT_LINE = 0,
  FS_SEGMENT_CONIC = 1,  // quadratic
  FS_SEGMENT_CUBIC = 2,
};

struct FS_GlyphPoint {
  float x = 0;
  float y = 0;  // grows upwards
};

// The start point, then per segment: its end point (line), control and end
// point (conic), or two controls and the end point (cubic).
struct FS_GlyphContour {
  std::vector<int32_t> kinds;
  std::vector<FS_GlyphPoint> points;
};

struct FS_GlyphDrawInfo {
  int32_t faceBBox[4] = {0, 0, 0, 0};  // x min, y min, x max, y max
  int32_t width = 0, height = 0;
  int32_t horiBearingX = 0, horiBearingY = 0;
  int32_t horiAdvance = 0;
  int32_t vertBearingX = 0, vertBearingY = 0;
  int32_t vertAdvance = 0;
  bool evenOddFill = false;
  std::vector<FS_GlyphContour> contours;
  float outlineBBox[4] = {0, 0, 0, 0};  // every point, control points included
};

}  // namespace QXFontService_NS
