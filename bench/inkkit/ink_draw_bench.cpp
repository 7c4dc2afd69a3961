// DrawInk of 200 strokes of 500 points on a 1920 x 1080 view, against the
// 16 ms of one frame at 60 Hz.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "inkkit/ink_kit_api.h"

// Loads the ink kit at run time, feeds it strokes as mouse events and times DrawInk on an
// off-screen cairo surface. The kit's functions take no context, so the strokes build up inside it
// and the order of measurements matters: first paint, then repaints of unchanged ink, then
// repaints after each new stroke. A missed goal is only printed; the exit code stays 0.
int main() {
  void* kit = dlopen(INK_KIT_PATH, RTLD_NOW);
  if (!kit) {
    std::fprintf(stderr, "no kit: %s\n", dlerror());
    return 1;
  }
  auto mouse = reinterpret_cast<InkGetMouseDataFn>(dlsym(kit, "GetMouseData"));
  auto draw = reinterpret_cast<InkDrawInkFn>(dlsym(kit, "DrawInk"));
  auto width = reinterpret_cast<InkSetIntFn>(dlsym(kit, "SetPenWidth"));
  auto count = reinterpret_cast<InkGetStrokeCountFn>(dlsym(kit, "GetStrokeCount"));
  width(3);
  for (int s = 0; s < 200; ++s) {
    for (int i = 0; i < 500; ++i) {
      // t runs from 0 to 0.998, so x goes from 100 to 1796. The last baseline is 40 + 199 * 5 =
      // 1035, and the wave of 20 keeps it inside the 1080 rows.
      const double t = i / 500.0;
      mouse(kInkMouseLeftButton, int32_t(100 + 1700 * t), int32_t(40 + s * 5 + 20 * std::sin(t * 40 + s)), 0);
    }
    // An event without the button ends the stroke.
    mouse(0, 1800, 40 + s * 5, 0);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1920, 1080);
  HDC dc = gdi::createContextForSurface(surface, 96);
  RECT area{0, 0, 1920, 1080};
  using Ms = std::chrono::duration<double, std::milli>;
  auto timed = [&] {
    const auto start = std::chrono::steady_clock::now();
    draw(dc, &area);
    return Ms(std::chrono::steady_clock::now() - start).count();
  };
  // The first paint strokes every line; repaints reuse what is drawn, and a
  // new stroke adds only itself.
  const int strokes = count();
  const double first = timed();
  std::vector<double> ms, added;
  for (int run = 0; run < 15; ++run) ms.push_back(timed());
  for (int run = 0; run < 15; ++run) {
    for (int i = 0; i < 500; ++i) mouse(kInkMouseLeftButton, 100 + 3 * i, 900 + run * 5, 0);
    mouse(0, 1600, 900 + run * 5, 0);
    // Only the drawing is timed, not the 501 events before it.
    added.push_back(timed());
  }
  std::sort(ms.begin(), ms.end());
  std::sort(added.begin(), added.end());
  // With 15 sorted samples, index 7 is the median.
  const double repaint = ms[ms.size() / 2], withNew = added[added.size() / 2];
  std::printf("DrawInk: %d strokes x 500 points: first paint %.2f ms; repaint median %.2f ms, best %.2f ms; "
              "after one more stroke median %.2f ms; goal 16 ms: %s\n",
              strokes, first, repaint, ms.front(), withNew, repaint <= 16 && withNew <= 16 ? "met" : "missed");
  // The context draws on the surface, so it goes first.
  DeleteDC(dc);
  cairo_surface_destroy(surface);
  return 0;
}
