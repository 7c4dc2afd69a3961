// The map from a context's float logical units to its device pixels.
#pragma once
#include "gdi/gdi_types.h"

namespace QelGdiCtl {

// x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5: the world transform, then window to viewport.
// False when the window extent is 0 or a coefficient is not finite.
bool logicalToDevice(HDC hdc, double m[6]);

}  // namespace QelGdiCtl
