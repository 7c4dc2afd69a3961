// Drawing of graphics over a metafile context, recorded in the second record
// format with GDI records as its fallback.
#pragma once
#include <string>

#include "gp_objects.h"

namespace gdiplus {
bool isMetafileGraphics(const GpGraphics& g);
// Writes the second format's header into the graphics' metafile, once per recording.
void startRecording(const GpGraphics& g);
void recordFill(const GpGraphics& g, const GpPath& path, const GpBrush& brush);
// width: the pen's width in world units in GDI records (at least a device pixel); plusWidth: as
// the graphics draws it.
void recordStroke(const GpGraphics& g, const GpPath& path, const GpPen& pen, double width, double plusWidth);
// A string in its layout rectangle, in the second format's records only.
void recordString(const GpGraphics& g, const GpFont& font, const std::u16string& text, const GpRectF& rect,
                  const GpStringFormat* format, const GpBrush& brush);
// A line of the text in the font's reference units of the layout frame (world units through
// frame), in GDI records: the fallback of the string's records.
void recordText(const GpGraphics& g, HFONT font, const cairo_matrix_t& frame, double x, double baseline,
                const char16_t* text, int count, const GpBrush& brush);
void recordImage(const GpGraphics& g, const GpImage& image, double dx, double dy, double dw, double dh, double sx,
                 double sy, double sw, double sh);
}  // namespace gdiplus

namespace gdiplus {
// True when the metafile holds records of the second format.
bool hasPlusRecords(HENHMETAFILE emf);
// Plays a metafile holding records of the second format onto the context's logical rectangle:
// those records through graphics that start from the modes given, its GDI records written as
// their fallback passed over, the others played. False (nothing drawn) for a metafile without
// them, which GDI plays.
bool playPlusMetafile(const GpGraphics& modes, HDC dc, HENHMETAFILE emf, const RECT& rect);
// Characters each drawn at its origin on the baseline, in world units.
GpStatus drawGlyphRun(const GpGraphics& g, const GpFont& font, const char16_t* text, const GpPointF* origins, int count,
                      const GpBrush& brush);
}  // namespace gdiplus
