// Enumerations of the SVG creator's drawing calls.
#pragma once

namespace SVGCreatorNS {

// Bit 1 fill, bit 2 stroke.
enum PAINTMODE : int { PAINT_NONE = 0, PAINT_FILL = 1, PAINT_STROKE = 2, PAINT_FILL_STROKE = 3 };
enum UNITSTYPE : int { UNITS_USER_SPACE = 0, UNITS_OBJECT_BBOX = 1 };
enum GRADSPERADMOD : int { SPREAD_PAD = 0, SPREAD_REFLECT = 1, SPREAD_REPEAT = 2 };
enum LINECAP : int { LINECAP_UNSET = -1, LINECAP_BUTT = 0, LINECAP_ROUND = 1, LINECAP_SQUARE = 2 };
enum LINEJOIN : int { LINEJOIN_UNSET = -1, LINEJOIN_MITER = 0, LINEJOIN_ROUND = 1, LINEJOIN_BEVEL = 2 };
// setFillRule: 1 is even-odd, every other value non-zero.
enum FILLRULE : int { FILLRULE_NONZERO = 0, FILLRULE_EVENODD = 1 };
enum CLIPRULE : int { CLIPRULE_NONZERO = 0, CLIPRULE_EVENODD = 1 };
enum TEXTANCHOR : int { ANCHOR_START = 0, ANCHOR_MIDDLE = 1, ANCHOR_END = 2, ANCHOR_UNSET = 3 };
enum TEXTDECORATION : int {
  DECORATION_NONE = 0,
  DECORATION_UNDERLINE = 1,
  DECORATION_OVERLINE = 2,
  DECORATION_LINE_THROUGH = 3,
  DECORATION_BLINK = 4
};
enum OPACITYDEST : int { OPACITY_GROUP = 0, OPACITY_STROKE = 1, OPACITY_FILL = 2 };
// Kinds of the blocks that save a drawing state.
enum GROUPKIND : int {
  GROUP_NONE = -2,
  GROUP_STATE = -1,
  GROUP_PATTERN = 0,
  GROUP_GRADIENT = 1,
  GROUP_MASK = 2,
  GROUP_CLIPDEF = 3,
  GROUP_LINK = 5
};
// Drawing kinds of the group manager.
enum DRAWKIND : int { DRAW_SHAPE = 0, DRAW_IMAGE = 1, DRAW_TEXT = 2 };

}  // namespace SVGCreatorNS
