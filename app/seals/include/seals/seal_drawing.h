// The drawing of a seal from its description, as the seal preview paints it
// and writes the seal's picture: outline, the date seal's two separators and
// the text lines, in hundredths of a millimetre with y upwards (the metric
// mapping), the seal's top-left corner 1.5 mm right of and below the origin.
#pragma once
#include "gdi/gdi_types.h"

class CSealDataHolder;

class CSealDrawing {
public:
  // The seal rectangle: (150, -150) to (W + 150, -(H + 150)).
  static RECT SealRect(const CSealDataHolder& holder);
  // Nothing for an image seal or a seal of no width or height.
  static void DrawSeal(HDC dc, const CSealDataHolder& holder);
  // One text line (pieces split at CR LF) centred on (cx, cy) in width w.
  static void DrawTextLine(HDC dc, const CSealDataHolder& holder, int index, POINT centre, int width);
};
