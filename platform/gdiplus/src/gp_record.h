// Drawing of graphics over a metafile context, recorded as GDI records.
#pragma once
#include "gp_objects.h"

namespace gdiplus {
bool isMetafileGraphics(const GpGraphics& g);
void recordFill(const GpGraphics& g, const GpPath& path, const GpBrush& brush);
// width: the pen's width in world units as drawn.
void recordStroke(const GpGraphics& g, const GpPath& path, const GpPen& pen, double width);
// The text in the font's reference units of the layout frame (world units through frame).
void recordText(const GpGraphics& g, HFONT font, const cairo_matrix_t& frame, double x, double baseline,
                const char16_t* text, int count, const GpBrush& brush);
void recordImage(const GpGraphics& g, const GpImage& image, double dx, double dy, double dw, double dh, double sx,
                 double sy, double sw, double sh);
}  // namespace gdiplus
