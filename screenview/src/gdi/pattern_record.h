// A named pattern of the device: a tiling cell recorded as a metafile, or the
// geometry of a linear or radial shading.
#pragma once
#include "gdi/gdi_emf.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

struct RenderWIN::PatternRecord {
  int kind = 0;  // 0 tiling, 1 linear shading, 2 radial shading
  XFORM matrix{1, 0, 0, 1, 0, 0};
  HENHMETAFILE cell = nullptr;
  QXRectF cellRect;
  float xStep = 0, yStep = 0;
  int rasterCount = 0;
  XFORM definition{1, 0, 0, 1, 0, 0};
  QXPointT point1, point2;
  QXColor colour1, colour2;
  bool extend1 = false, extend2 = false;
  QXColor background;
  QXLength radius1{0.0f}, radius2{0.0f};

  PatternRecord() = default;
  PatternRecord(const PatternRecord&) = delete;
  PatternRecord& operator=(const PatternRecord&) = delete;
  ~PatternRecord() {
    if (cell) DeleteEnhMetaFile(cell);
  }
};

}  // namespace QelGdiCtl
