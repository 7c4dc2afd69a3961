// The canvases of an open transparency group: the colour canvas, its
// coverage (white where the group painted) and the soft mask's canvas.
#pragma once
#include "blend_modes.h"
#include "gdi/gdi_types.h"
#include "screenview/render_win.h"

namespace QelGdiCtl {

struct RenderWIN::FormCanvas {
  struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // A memory context holding a bitmap of w x h (one bit when mono); false when either fails.
    bool create(int w, int h, bool mono);
    void free();
  };
  Surface colour, coverage, mask;
  int width = 0, height = 0;
  bool turned = false;
  // Started transparent: the group's alpha is the canvas's own (see endForm).
  bool transparent = false;
  // A form's isolated group: what blends in it sees only the group, never what lies below.
  bool isolated = false;
  // Its first pixel on the parent's surface, when transparent.
  int x = 0, y = 0;
  // What the colour canvas held before the group was drawn on it.
  blend::Start start = blend::Start::White;
  // The parent's world transform when the group opened, in which the player draws.
  XFORM playerWorld{1, 0, 0, 1, 0, 0};
  ~FormCanvas() {
    mask.free();
    coverage.free();
    colour.free();
  }
};

}  // namespace QelGdiCtl
