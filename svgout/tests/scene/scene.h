// Scenes for the SVG creator's tests: a small JSON list of drawing calls,
// replayed into SVGCreator and drawn by cairo directly.
//
// {"width": 240, "height": 180, "pages": [{"page": 1, "calls": [CALL, ...]}]}
// A CALL is an array whose first item names it:
//   ["push"] ["pop"] ["matrix", a, b, c, d, e, f]
//   ["fill", r, g, b] ["fillNone"] ["fillRef", label] ["stroke", r, g, b] ["strokeNone"]
//   ["strokeWidth", w] ["cap", n] ["join", n] ["miter", v] ["dash", [lengths], offset]
//   ["fillRule", n] ["clipRule", n] ["opacity", value, target] ["maskRef", label]
//   ["rect", x, y, w, h, rx, ry, paint] ["circle", cx, cy, r, paint] ["ellipse", cx, cy, rx, ry, paint]
//   ["line", x1, y1, x2, y2, paint] ["polyline", [x, y, ...], paint] ["polygon", [x, y, ...], paint]
//   ["path", [["M", x, y], ["L", x, y], ["C", x1, y1, x2, y2, x, y], ["Q", x1, y1, x, y], ["Z"]], paint]
//   ["clip", [CALL, ...]]                      a clip definition, then applied
//   ["linear", label, x1, y1, x2, y2, spread, [[offset, r, g, b, opacity], ...]]
//   ["radial", label, cx, cy, r, fx, fy, spread, [[offset, r, g, b, opacity], ...]]
//   ["pattern", label, [x1, y1, x2, y2], [CALL, ...]]
//   ["mask", label, x, y, w, h, [CALL, ...]]
//   ["link", href, [CALL, ...]] ["linkPage", page, [CALL, ...]] ["view", id, x, y, w, h]
//   ["text", string, x, y, paint]                 written left to right, top to bottom
//   ["font", family, size, weight, style(, embed)] ["anchor", n]   text runs that follow (cairo's own text)
// "pixels": false keeps a scene out of the pixel comparison; "textBlur": sigma blurs both
// pictures of a text scene by that many pixels before they are compared.
// Lengths are points; paint is 1 fill, 2 stroke, 3 both.
#pragma once
#include <string>

#include "fptest/json_lite.h"

namespace SVGCreatorNS {
class SVGCreator;
}

namespace svgscene {

jsonlite::Value LoadScene(const std::string& path);

// The drawing calls of every page, from startPage to endPage, into an open root document.
void ReplayPages(const jsonlite::Value& scene, SVGCreatorNS::SVGCreator& creator);
// One page (by its index in "pages"), from startPage to endPage.
void ReplayPage(const jsonlite::Value& scene, size_t index, SVGCreatorNS::SVGCreator& creator);

// The whole scene as one document written to a stream (one root document, all pages).
// svgType: the output type of the options (0 full, 1 basic, 2 tiny, 4 mobile).
std::string WriteSvg(const jsonlite::Value& scene, bool gzip = false, int svgType = 0);

// The scene drawn by cairo at 96 dpi on white; false when the PNG cannot be written.
bool DrawPng(const jsonlite::Value& scene, const std::string& pngPath);

}  // namespace svgscene
