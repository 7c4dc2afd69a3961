// Element, attribute and keyword names of SVG output, numbered densely.
#pragma once
#include <cstdint>

#include "corelib/qxname.h"
#include "corelib/qxvalue.h"

namespace QelCommon {

enum SVGNameEnum : int32_t {
  SVG_EMPTY = 0,
  SVG_a = 1,
  SVG_ascent = 2,
  SVG_baseProfile = 3,
  SVG_bevel = 4,
  SVG_bidi_override = 5,
  SVG_butt = 6,
  SVG_circle = 7,
  SVG_class = 8,
  SVG_clipPath = 9,
  SVG_clipPathUnits = 10,
  SVG_clip_path = 11,
  SVG_clip_rule = 12,
  SVG_color = 13,
  SVG_cx = 14,
  SVG_cy = 15,
  SVG_d = 16,
  SVG_defs = 17,
  SVG_desc = 18,
  SVG_descent = 19,
  SVG_direction = 20,
  SVG_display = 21,
  SVG_ellipse = 22,
  SVG_evenodd = 23,
  SVG_fill = 24,
  SVG_fill_opacity = 25,
  SVG_fill_rule = 26,
  SVG_font = 27,
  SVG_font_face = 28,
  SVG_font_family = 29,
  SVG_font_size = 30,
  SVG_font_stretch = 31,
  SVG_font_style = 32,
  SVG_font_variant = 33,
  SVG_font_weight = 34,
  SVG_fx = 35,
  SVG_fy = 36,
  SVG_g = 37,
  SVG_glyph = 38,
  SVG_gradientTransform = 39,
  SVG_gradientUnits = 40,
  SVG_height = 41,
  SVG_horiz_adv_x = 42,
  SVG_horiz_origin_x = 43,
  SVG_horiz_origin_y = 44,
  SVG_id = 45,
  SVG_image = 46,
  SVG_letter_spacing = 47,
  SVG_line = 48,
  SVG_line_through = 49,
  SVG_linearGradient = 50,
  SVG_marker = 51,
  SVG_markerHeight = 52,
  SVG_markerUnits = 53,
  SVG_markerWidth = 54,
  SVG_marker_end = 55,
  SVG_marker_mid = 56,
  SVG_marker_start = 57,
  SVG_mask = 58,
  SVG_maskContentUnits = 59,
  SVG_maskUnits = 60,
  SVG_missing_glyph = 61,
  SVG_miter = 62,
  SVG_new = 63,
  SVG_nonzero = 64,
  SVG_objectBoundingBox = 65,
  SVG_offset = 66,
  SVG_opacity = 67,
  SVG_orient = 68,
  SVG_orientation = 69,
  SVG_overline = 70,
  SVG_path = 71,
  SVG_pattern = 72,
  SVG_patternContentUnits = 73,
  SVG_patternTransform = 74,
  SVG_patternUnits = 75,
  SVG_points = 76,
  SVG_polygon = 77,
  SVG_polyline = 78,
  SVG_preserveAspectRatio = 79,
  SVG_r = 80,
  SVG_radialGradient = 81,
  SVG_rect = 82,
  SVG_refX = 83,
  SVG_refY = 84,
  SVG_replace = 85,
  SVG_requiredExtensions = 86,
  SVG_requiredFeatures = 87,
  SVG_rotate = 88,
  SVG_round = 89,
  SVG_rx = 90,
  SVG_ry = 91,
  SVG_show = 92,
  SVG_spreadMethod = 93,
  SVG_square = 94,
  SVG_stop = 95,
  SVG_stop_color = 96,
  SVG_stop_opacity = 97,
  SVG_stroke = 98,
  SVG_stroke_dasharray = 99,
  SVG_stroke_dashoffset = 100,
  SVG_stroke_linecap = 101,
  SVG_stroke_linejoin = 102,
  SVG_stroke_miterlimit = 103,
  SVG_stroke_opacity = 104,
  SVG_stroke_width = 105,
  SVG_style = 106,
  SVG_svg = 107,
  SVG_switch = 108,
  SVG_symbol = 109,
  SVG_systemLanguage = 110,
  SVG_text = 111,
  SVG_text_anchor = 112,
  SVG_text_decoration = 113,
  SVG_transform = 114,
  SVG_tref = 115,
  SVG_tspan = 116,
  SVG_underline = 117,
  SVG_unicode = 118,
  SVG_unicode_bidi = 119,
  SVG_units_per_em = 120,
  SVG_use = 121,
  SVG_userSpaceOnUse = 122,
  SVG_version = 123,
  SVG_vert_adv_y = 124,
  SVG_vert_origin_x = 125,
  SVG_vert_origin_y = 126,
  SVG_view = 127,
  SVG_viewBox = 128,
  SVG_visibility = 129,
  SVG_width = 130,
  SVG_word_spacing = 131,
  SVG_writing_mode = 132,
  SVG_x = 133,
  SVG_x1 = 134,
  SVG_x2 = 135,
  SVG_y = 136,
  SVG_y1 = 137,
  SVG_y2 = 138,
  SVG_NAME_COUNT = 138
};

class SVGName {
 public:
  SVGName();
  SVGName(SVGNameEnum name);
  // The name whose text is that of the given name or value; empty when it is no SVG name.
  explicit SVGName(const QXCommonNS::QXName& name);
  explicit SVGName(const QXCommonNS::QXValue& value);

  bool isEmpty() const;
  operator SVGNameEnum() const;
  operator QXCommonNS::QXName() const;

  bool operator==(const SVGName& other) const { return m_name == other.m_name; }
  bool operator!=(const SVGName& other) const { return m_name != other.m_name; }
  bool operator==(SVGNameEnum other) const { return m_name == other; }
  bool operator!=(SVGNameEnum other) const { return m_name != other; }

  // The common-library name of the table text; a number outside the table gives the empty name.
  static QXCommonNS::QXName toQLName(SVGNameEnum name);
  // Empties the text-to-name map: later lookups give the empty name.
  static void cleanup();

 private:
  SVGNameEnum m_name;
};

}  // namespace QelCommon
