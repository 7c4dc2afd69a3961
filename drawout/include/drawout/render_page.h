// Paints one page area of the formatter's tree on a device.
#pragma once
#include "drawout/render_device.h"

namespace QelRender {

// Nesting below this many levels is not painted (the formatter gets one error).
inline constexpr int kMaxAreaDepth = 1000;

DRAWOUT_API void renderPage(RenderDevice* device, const Area* page);

}  // namespace QelRender
