/*
 * Turns a JSON list of drawing calls into output in two ways: through SVGCreator as SVG, and
 * through cairo as a PNG that shows what the same calls should look like. LoadScene parses the
 * list; WriteSvg and DrawPng then each walk the pages and hand every call to a replayer whose
 * one() picks the action from the call's name. Both replayers recurse through calls() for nested
 * blocks and keep a map from scene labels to definitions, so a label has to be defined before
 * something refers to it. A new kind of call has to be added to both, since each throws on a name
 * it doesn't know.
 */
#include "scene.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "corelib/qxcolor.h"
#include "corelib/qxvalue.h"
#include "svgout/svg_creator.h"

namespace svgscene {

using jsonlite::Value;
using namespace SVGCreatorNS;
using QXCommonNS::QXColor;

namespace {

// The size counts UTF-16 units, not characters, so a character outside the basic plane counts as
// two.
UnicodeString text(const Value& v) {
  return UnicodeString(reinterpret_cast<const UChar*>(v.string.data()), static_cast<int32_t>(v.string.size()));
}

QXLength len(const Value& v) { return QXLength(v.f()); }

// `at` is the index of the red component. It is 1 for a fill or stroke call, after the name, and
// also 1 for a gradient stop, after the offset.
QXColor color(const Value& c, size_t at) { return QXColor(c[at].i(), c[at + 1].i(), c[at + 2].i()); }

std::vector<float> floats(const Value& list) {
  std::vector<float> out;
  for (const Value& v : list.array) out.push_back(v.f());
  return out;
}

// The creator side.
class CreatorReplay {
public:
  // Holds a reference, so the creator must outlive the replay.
  explicit CreatorReplay(SVGCreator& c) : c_(c) {}

  void calls(const Value& list) {
    for (const Value& call : list.array) one(call);
  }

private:
  void stops(const Value& list) {
    // A stop is [offset, r, g, b, opacity], so [0.5, 255, 0, 0, 1] puts opaque red halfway along.
    for (const Value& s : list.array) c_.setStopColor(color(s, 1), s[0].f(), s[4].f());
  }

  // Arguments start at v[1] because v[0] is the name. An unknown name throws, so a misspelt call
  // stops the replay instead of quietly dropping a shape.
  void one(const Value& v) {
    const std::string op = v[0].ascii();
    if (op == "push") {
      c_.pushState();
    } else if (op == "pop") {
      c_.popState();
    } else if (op == "matrix") {
      c_.setTransMatrix(SVGMatrix(v[1].f(), v[2].f(), v[3].f(), v[4].f(), v[5].f(), v[6].f()));
    } else if (op == "fill") {
      c_.setFillColor(color(v, 1));
    } else if (op == "fillNone") {
      c_.setFillColorName(u"none");
    } else if (op == "fillRef") {
      // at() throws std::out_of_range for a label this replay has not defined yet, so no empty
      // reference is passed on.
      c_.setFillColorId(ids_.at(v[1].ascii()));
    } else if (op == "stroke") {
      c_.setStrokeColor(color(v, 1));
    } else if (op == "strokeNone") {
      c_.setStrokeColorName(u"none");
    } else if (op == "strokeWidth") {
      c_.setStrokeWidth(len(v[1]));
    } else if (op == "cap") {
      c_.setLineCap(static_cast<LINECAP>(v[1].i()));
    } else if (op == "join") {
      c_.setLineJoin(static_cast<LINEJOIN>(v[1].i()));
    } else if (op == "miter") {
      c_.setMiterLimit(v[1].f());
    } else if (op == "dash") {
      std::vector<QXLength> d;
      for (const Value& x : v[1].array) d.push_back(len(x));
      c_.setDashLine(d.data(), static_cast<int>(d.size()), len(v[2]));
    } else if (op == "fillRule") {
      c_.setFillRule(static_cast<FILLRULE>(v[1].i()));
    } else if (op == "clipRule") {
      c_.setClipRuleAttrVal(static_cast<CLIPRULE>(v[1].i()));
    } else if (op == "opacity") {
      c_.setOpacity(v[1].f(), static_cast<OPACITYDEST>(v[2].i()));
    } else if (op == "maskRef") {
      c_.setMaskReference(ids_.at(v[1].ascii()));
    } else if (op == "rect") {
      c_.drawRect(len(v[1]), len(v[2]), len(v[3]), len(v[4]), len(v[5]), len(v[6]), static_cast<PAINTMODE>(v[7].i()));
    } else if (op == "circle") {
      c_.drawCircle(len(v[1]), len(v[2]), len(v[3]), static_cast<PAINTMODE>(v[4].i()));
    } else if (op == "ellipse") {
      c_.drawEllipse(len(v[1]), len(v[2]), len(v[3]), len(v[4]), static_cast<PAINTMODE>(v[5].i()));
    } else if (op == "line") {
      c_.drawLine(len(v[1]), len(v[2]), len(v[3]), len(v[4]), static_cast<PAINTMODE>(v[5].i()));
    } else if (op == "polyline" || op == "polygon") {
      // The count handed over is of numbers, not points: three points arrive as six floats.
      std::vector<float> p = floats(v[1]);
      if (op == "polyline")
        c_.drawPolyline(p.data(), static_cast<int>(p.size()), static_cast<PAINTMODE>(v[2].i()));
      else
        c_.drawPolygon(p.data(), static_cast<int>(p.size()), static_cast<PAINTMODE>(v[2].i()));
    } else if (op == "path") {
      c_.startPathData();
      for (const Value& s : v[1].array) {
        // The tests below are independent, and a segment with some other letter matches none of
        // them and adds nothing.
        const std::string k = s[0].ascii();
        if (k == "M") c_.setPathMoveTo({len(s[1]), len(s[2])});
        if (k == "L") c_.setPathLineTo({len(s[1]), len(s[2])});
        if (k == "C") c_.setPathCubicBezierCurveTo({len(s[1]), len(s[2])}, {len(s[3]), len(s[4])}, {len(s[5]), len(s[6])});
        if (k == "Q") c_.setPathQuadraticBezierCurveTo({len(s[1]), len(s[2])}, {len(s[3]), len(s[4])});
        if (k == "Z") c_.setPathClosepath();
      }
      c_.endPathData(static_cast<PAINTMODE>(v[2].i()));
    } else if (op == "clip") {
      // The clip's shapes go between the start and end of the definition, and doClip comes last
      // because it applies the definition just closed.
      c_.startClipDef(UNITS_USER_SPACE);
      calls(v[1]);
      c_.endClipDef();
      c_.doClip();
    } else if (op == "linear") {
      // The creator returns its own id for the gradient. Keeping it under the scene's label lets a
      // later fillRef find it, and the stops have to be sent before endGradiant closes the block.
      ids_[v[1].ascii()] = c_.startLinearGradient(len(v[2]), len(v[3]), len(v[4]), len(v[5]), SVGMatrix(),
                                                  UNITS_USER_SPACE, static_cast<GRADSPERADMOD>(v[6].i()));
      stops(v[7]);
      c_.endGradiant();
    } else if (op == "radial") {
      ids_[v[1].ascii()] = c_.startRadialGradient(len(v[2]), len(v[3]), len(v[4]), len(v[5]), len(v[6]), SVGMatrix(),
                                                  UNITS_USER_SPACE, static_cast<GRADSPERADMOD>(v[7].i()));
      stops(v[8]);
      c_.endGradiant();
    } else if (op == "pattern") {
      const Value& r = v[2];
      const QXLengthRect tile(len(r[0]), len(r[1]), len(r[2]), len(r[3]));
      // The same rectangle is passed twice, and the id is stored before the content is replayed.
      ids_[v[1].ascii()] = c_.startPattern(tile, tile, SVGMatrix(), UNITS_USER_SPACE, UNITS_USER_SPACE);
      calls(v[3]);
      c_.endPattern();
    } else if (op == "mask") {
      ids_[v[1].ascii()] = c_.startMask(len(v[2]), len(v[3]), len(v[4]), len(v[5]), UNITS_USER_SPACE, UNITS_USER_SPACE);
      calls(v[6]);
      c_.endMask();
    } else if (op == "link") {
      c_.startLink(text(v[1]), QXName());
      calls(v[2]);
      c_.endLink();
    } else if (op == "linkPage") {
      QXValue target;
      QXValue internal;
      // The page number sits one level down, as the page item of the internal destination. The
      // inner value is filled before it is placed in the target.
      internal.setNamedItem(QXName(QXCommonNS::QXN_page), QXValue(static_cast<int32_t>(v[1].i())));
      target.setNamedItem(QXName(QXCommonNS::QXN_internal_destination), internal);
      c_.startLink(target);
      calls(v[2]);
      c_.endLink();
    } else if (op == "view") {
      c_.setInternalView(text(v[1]), v[2].f(), v[3].f(), v[4].f(), v[5].f());
    } else if (op == "text") {
      c_.drawText(text(v[1]), len(v[2]), len(v[3]), static_cast<PAINTMODE>(v[4].i()), nullptr, false, false);
    } else if (op == "font") {
      SVGFont f;
      f.setFontAttribute(text(v[1]), len(v[2]), v[3].i(), static_cast<SVGFont::FSTYLE>(v[4].i()), UnicodeString(),
                         false);
      // The embed flag is an optional sixth item. Without it setEmbedAttribute isn't called and
      // the font keeps its own default.
      if (v.size() > 5) f.setEmbedAttribute(v[5].boolean, false);  // embedded in the document
      c_.setFont(&f);
    } else if (op == "anchor") {
      c_.setTextAnchor(static_cast<TEXTANCHOR>(v[1].i()));
    } else {
      throw std::runtime_error("scene: unknown call " + op);
    }
  }

  SVGCreator& c_;
  // Scene label to the id the creator gave out. Defining a label again replaces the id, so later
  // references use the newer definition.
  std::map<std::string, UnicodeString> ids_;
};

}  // namespace

Value LoadScene(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, with no newline translation on platforms that
  // do it.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("scene: cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return jsonlite::Reader(ss.str()).read();
}

void ReplayPage(const Value& scene, size_t index, SVGCreator& creator) {
  const Value& page = scene["pages"][index];
  const float w = scene["width"].f(), h = scene["height"].f();
  // Each page gets its own replay, so labels do not carry from one page to the next: a page has to
  // define the gradients, patterns and masks it refers to.
  CreatorReplay replay(creator);
  creator.startPage(page["page"].i(), QXLengthRect(QXLength(0.0f), QXLength(0.0f), QXLength(w), QXLength(h)));
  replay.calls(page["calls"]);
  creator.endPage();
}

void ReplayPages(const Value& scene, SVGCreator& creator) {
  for (size_t i = 0; i < scene["pages"].size(); ++i) ReplayPage(scene, i, creator);
}

std::string WriteSvg(const Value& scene, bool gzip, int svgType) {
  SVGConfig config;
  config.setGzipCompression(gzip);
  config.setSVGType(static_cast<SVGConfig::SVGTYPE>(svgType));
  config.setMultiplePage(true);
  SVGPageUri pages;
  // The creator is given pointers to config and pages. The options are set before it is built, and
  // both objects are declared first so that they are destroyed after it.
  SVGCreator creator(&config, &pages);
  std::ostringstream out;
  // The root is opened and sized before the first page, and closed after the last. The string is
  // read only after finish().
  creator.initRootSvg(&out);
  creator.setCanvasSize(QXLength(scene["width"].f()), QXLength(scene["height"].f()));
  ReplayPages(scene, creator);
  creator.finishRootSvg();
  creator.finish();
  return out.str();
}

// The cairo side: the same calls with the meaning SVG gives them.
namespace {

// Pixels per point: cairo draws at 96 dpi and scene lengths are in 72nds of an inch, so 72 points
// become 96 pixels.
constexpr double kScale = 96.0 / 72.0;

// Ref names a gradient or pattern by label. It is looked up in setPaint when a shape is painted,
// not when the paint is set.
struct Paint {
  enum Kind { None, Color, Ref } kind = None;
  double r = 0, g = 0, b = 0;
  std::string ref;
};

struct State {
  Paint fill, stroke;
  // Width 1 and miter limit 4 are SVG's initial values. Cairo starts from 2 and 10, which is why
  // paintPath sets both before each stroke.
  double width = 1, miter = 4, fillOpacity = 1, strokeOpacity = 1, opacity = 1;
  int cap = 0, join = 0;
  bool evenOdd = true;
  bool clipEvenOdd = true;
  std::vector<double> dash;
  double dashOffset = 0;
  std::string mask;
  // A text given no family is drawn in a viewer's default one; librsvg's is Times New Roman.
  std::string family = "Times New Roman";
  double fontSize = 12;
  int weight = 400, style = 0, anchor = 0;
};

struct Definition {
  // Points into the parsed scene and owns nothing, so the scene has to outlive the replay that
  // holds it.
  const Value* call = nullptr;
};

class CairoReplay {
public:
  CairoReplay(cairo_t* cr, int width, int height) : cr_(cr), width_(width), height_(height) {}

  void calls(const Value& list) {
    for (const Value& call : list.array) one(call);
  }

private:
  // The reference is into a vector, so it is no longer valid once a push makes that vector grow.
  State& st() { return states_.back(); }

  // Cairo fixes a source pattern to the user space in force when it is set. The caller therefore
  // sets the paint under the shape's own matrix, and gradient coordinates are read in that space.
  void setPaint(const Paint& p, double alpha) {
    if (p.kind == Paint::Color) {
      cairo_set_source_rgba(cr_, p.r, p.g, p.b, alpha);
      return;
    }
    const Value& def = *defs_.at(p.ref).call;
    const std::string kind = def[0].ascii();
    cairo_pattern_t* pat = nullptr;
    if (kind == "linear" || kind == "radial") {
      const bool linear = kind == "linear";
      // A radial call lists cx, cy, r, fx, fy, while cairo wants the starting circle first. The
      // focus becomes a circle of radius 0 and the outer circle follows.
      pat = linear ? cairo_pattern_create_linear(def[2].number, def[3].number, def[4].number, def[5].number)
                   : cairo_pattern_create_radial(def[5].number, def[6].number, 0, def[2].number, def[3].number,
                                                 def[4].number);
      // A radial call has one more coordinate than a linear one, so its spread and stops sit one
      // place later.
      const int spread = def[linear ? 6 : 7].i();
      cairo_pattern_set_extend(pat, spread == 1 ? CAIRO_EXTEND_REFLECT
                                                : (spread == 2 ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD));
      for (const Value& s : def[linear ? 7 : 8].array)
        cairo_pattern_add_color_stop_rgba(pat, s[0].number, s[1].number / 255, s[2].number / 255,
                                          s[3].number / 255, s[4].number * alpha);
    } else {
      // A tile of the pattern's content at device resolution, repeated.
      const Value& r = def[2];
      const double x1 = r[0].number, y1 = r[1].number, x2 = r[2].number, y2 = r[3].number;
      // Rounded to whole pixels because an image surface has no fractional size. A tile 12 points
      // wide becomes 16 pixels.
      const int pw = static_cast<int>(std::lround((x2 - x1) * kScale));
      const int ph = static_cast<int>(std::lround((y2 - y1) * kScale));
      cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
      cairo_t* tc = cairo_create(tile);
      cairo_scale(tc, kScale, kScale);
      // Moves the tile's corner to the surface's origin, so content at (x1, y1) lands on pixel (0,
      // 0).
      cairo_translate(tc, -x1, -y1);
      CairoReplay inner(tc, width_, height_);
      // The content may itself refer to labels, so the nested replay gets a copy of the
      // definitions known so far. Its drawing state starts from the defaults.
      inner.defs_ = defs_;
      inner.calls(def[3]);
      cairo_destroy(tc);
      pat = cairo_pattern_create_for_surface(tile);
      // The pattern holds its own reference to the surface, so this only gives up ours.
      cairo_surface_destroy(tile);
      cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
      cairo_matrix_t m;
      // A pattern matrix maps user space to pattern space, so it repeats the transform used to
      // draw the tile. With x1 = 10, user x = 10 reads pixel 0 and x = 22 reads pixel 16, where
      // the next repeat of a 12-point tile starts.
      cairo_matrix_init_scale(&m, kScale, kScale);
      cairo_matrix_translate(&m, -x1, -y1);
      cairo_pattern_set_matrix(pat, &m);
    }
    cairo_set_source(cr_, pat);
    // cairo_set_source took its own reference, so the context keeps the pattern alive.
    cairo_pattern_destroy(pat);
  }

  // Fill then stroke the current path, with the state's opacity and mask.
  void paintPath(int mode) {
    State& s = st();
    // With opacity or a mask, fill and stroke are first drawn into a group and composited once.
    // Applied to each in turn, half opacity would let the fill show through the inner half of the
    // stroke.
    const bool wrap = s.opacity < 1 || !s.mask.empty();
    // cairo_fill and cairo_stroke both consume the path, so a copy is kept and appended again for
    // each. The path is empty when this method returns.
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_new_path(cr_);
    if (wrap) cairo_push_group(cr_);
    // Mode is a pair of bits: 1 fills, 2 strokes, and 3 does both with the stroke on top.
    if ((mode & 1) && s.fill.kind != Paint::None) {
      cairo_append_path(cr_, path);
      setPaint(s.fill, s.fillOpacity);
      cairo_set_fill_rule(cr_, s.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr_);
    }
    if ((mode & 2) && s.stroke.kind != Paint::None) {
      cairo_append_path(cr_, path);
      setPaint(s.stroke, s.strokeOpacity);
      cairo_set_line_width(cr_, s.width);
      cairo_set_line_cap(cr_, s.cap == 1 ? CAIRO_LINE_CAP_ROUND : (s.cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT));
      cairo_set_line_join(cr_, s.join == 1 ? CAIRO_LINE_JOIN_ROUND : (s.join == 2 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER));
      cairo_set_miter_limit(cr_, s.miter);
      // An empty dash list gives a count of 0, which turns dashing off and so also clears a
      // pattern left by an earlier shape.
      cairo_set_dash(cr_, s.dash.data(), static_cast<int>(s.dash.size()), s.dashOffset);
      cairo_stroke(cr_);
    }
    cairo_path_destroy(path);
    if (!wrap) return;
    if (!s.mask.empty()) {
      // The mask in device pixels of the space the shape was drawn in.
      cairo_surface_t* m = maskSurface(s.mask);
      // The source is set before the matrix is reset. It keeps the position it had then, so the
      // identity matrix affects just the mask, which is placed pixel for pixel.
      cairo_pop_group_to_source(cr_);
      cairo_save(cr_);
      cairo_identity_matrix(cr_);
      // cairo_mask_surface takes no extra alpha, so the masked result goes through a second group
      // that is painted with the opacity.
      if (s.opacity < 1) cairo_push_group(cr_);
      cairo_mask_surface(cr_, m, 0, 0);
      if (s.opacity < 1) {
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, s.opacity);
      }
      cairo_restore(cr_);
      cairo_surface_destroy(m);
    } else {
      cairo_pop_group_to_source(cr_);
      cairo_paint_with_alpha(cr_, s.opacity);
    }
  }

  // The mask's content drawn in the current user space; its luminance becomes the coverage.
  cairo_surface_t* maskSurface(const std::string& label) {
    const Value& def = *defs_.at(label).call;
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    cairo_t* mc = cairo_create(rgb);
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    cairo_set_matrix(mc, &m);
    // Outside the mask's rectangle nothing is drawn, so the coverage there stays 0 and the shape
    // is hidden.
    cairo_rectangle(mc, def[2].number, def[3].number, def[4].number, def[5].number);
    cairo_clip(mc);
    CairoReplay inner(mc, width_, height_);
    inner.defs_ = defs_;
    inner.calls(def[6]);
    cairo_destroy(mc);
    // Cairo may hold pending drawing, so a flush is needed before the pixels are read directly, as
    // is mark_dirty after they are written.
    cairo_surface_flush(rgb);
    cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
    const unsigned char* src = cairo_image_surface_get_data(rgb);
    unsigned char* dst = cairo_image_surface_get_data(a8);
    // Rows can be padded, so each surface is stepped by its own stride and not by its width.
    const int ss = cairo_image_surface_get_stride(rgb), ds = cairo_image_surface_get_stride(a8);
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        // ARGB32 pixels are 32-bit words in native byte order. Reading a whole word and shifting
        // gives the right channels on either endianness.
        const uint32_t p = *reinterpret_cast<const uint32_t*>(src + y * ss + x * 4);
        // Premultiplied channels: the luminance times the coverage.
        const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 1, so the result stays within a byte: opaque white gives 255,
        // opaque red 0.2125 * 255 = 54, and white at half coverage, stored as 128, gives 128.
        dst[y * ds + x] = static_cast<unsigned char>(std::lround(0.2125 * r + 0.7154 * g + 0.0721 * b));
      }
    }
    cairo_surface_mark_dirty(a8);
    cairo_surface_destroy(rgb);
    return a8;
  }

  void setColor(Paint& p, const Value& v) {
    p.kind = Paint::Color;
    p.r = v[1].number / 255;
    p.g = v[2].number / 255;
    p.b = v[3].number / 255;
  }

  // Nothing is drawn here. The content is replayed each time the label is used, and a repeated
  // label replaces the earlier one.
  void define(const Value& v) { defs_[v[1].ascii()].call = &v; }

  // A definition block starts from default styles and the untransformed space.
  void withDefaults(const std::function<void()>& body) {
    // Cairo's save and the state stack move together, so changes made by the body end with it. The
    // current path is not part of what cairo saves, so the body has to clear what it leaves
    // behind.
    cairo_save(cr_);
    states_.push_back(State());
    body();
    states_.pop_back();
    cairo_restore(cr_);
  }

  void one(const Value& v) {
    const std::string op = v[0].ascii();
    // This reference may dangle once states_ grows, so the branches that push or recurse do not
    // touch it afterwards.
    State& s = st();
    if (op == "push") {
      // The matrix and clip live in cairo and the styles in states_, so both are saved here and
      // both restored by pop. Each pop needs an earlier push, since st() relies on at least one
      // entry.
      cairo_save(cr_);
      states_.push_back(s);
    } else if (op == "pop") {
      states_.pop_back();
      cairo_restore(cr_);
    } else if (op == "matrix") {
      cairo_matrix_t m;
      cairo_matrix_init(&m, v[1].number, v[2].number, v[3].number, v[4].number, v[5].number, v[6].number);
      cairo_transform(cr_, &m);
    } else if (op == "fill") {
      setColor(s.fill, v);
    } else if (op == "fillNone") {
      s.fill.kind = Paint::None;
    } else if (op == "fillRef") {
      s.fill.kind = Paint::Ref;
      s.fill.ref = v[1].ascii();
    } else if (op == "stroke") {
      setColor(s.stroke, v);
    } else if (op == "strokeNone") {
      s.stroke.kind = Paint::None;
    } else if (op == "strokeWidth") {
      s.width = v[1].number;
    } else if (op == "cap") {
      s.cap = v[1].i();
    } else if (op == "join") {
      s.join = v[1].i();
    } else if (op == "miter") {
      s.miter = v[1].number;
    } else if (op == "dash") {
      s.dash.clear();
      for (const Value& x : v[1].array) s.dash.push_back(x.number);
      s.dashOffset = v[2].number;
    } else if (op == "fillRule") {
      // Value 1 selects even-odd; another value selects nonzero winding.
      s.evenOdd = v[1].i() == 1;
    } else if (op == "clipRule") {
      s.clipEvenOdd = v[1].i() == 1;
    } else if (op == "opacity") {
      // Clamped to 0..1, so 1.4 counts as 1. Target 0 is the whole shape, 1 the stroke, and
      // another value the fill.
      const double a = std::min(1.0, std::max(0.0, v[1].number));
      const int t = v[2].i();
      (t == 0 ? s.opacity : (t == 1 ? s.strokeOpacity : s.fillOpacity)) = a;
    } else if (op == "maskRef") {
      s.mask = v[1].ascii();
    } else if (op == "rect") {
      const double x = v[1].number, y = v[2].number, w = v[3].number, h = v[4].number;
      double rx = v[5].number, ry = v[6].number;
      if (rx == 0 && ry == 0) {
        cairo_rectangle(cr_, x, y, w, h);
      } else {
        // A radius can be at most half the side: a rectangle 40 wide with rx 30 gets 20, so the
        // two corners meet in the middle.
        rx = std::min(rx, w / 2);
        ry = std::min(ry, h / 2);
        cairo_move_to(cr_, x + rx, y);
        cairo_line_to(cr_, x + w - rx, y);
        arcCorner(x + w - rx, y + ry, rx, ry, -M_PI / 2, 0);
        cairo_line_to(cr_, x + w, y + h - ry);
        arcCorner(x + w - rx, y + h - ry, rx, ry, 0, M_PI / 2);
        cairo_line_to(cr_, x + rx, y + h);
        arcCorner(x + rx, y + h - ry, rx, ry, M_PI / 2, M_PI);
        cairo_line_to(cr_, x, y + ry);
        arcCorner(x + rx, y + ry, rx, ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr_);
      }
      finishShape(v[7].i());
    } else if (op == "circle") {
      // Starts a fresh subpath. Otherwise cairo_arc would join the arc to the current point with a
      // line, as when an earlier shape of the same clip is still in the path.
      cairo_new_sub_path(cr_);
      cairo_arc(cr_, v[1].number, v[2].number, v[3].number, 0, 2 * M_PI);
      cairo_close_path(cr_);
      finishShape(v[4].i());
    } else if (op == "ellipse") {
      cairo_new_sub_path(cr_);
      arcCorner(v[1].number, v[2].number, v[3].number, v[4].number, 0, 2 * M_PI);
      cairo_close_path(cr_);
      finishShape(v[5].i());
    } else if (op == "line") {
      cairo_move_to(cr_, v[1].number, v[2].number);
      cairo_line_to(cr_, v[3].number, v[4].number);
      // A line has no interior, so just the stroke bit is kept: mode 3 becomes 2, and mode 1
      // becomes 0 and paints nothing.
      finishShape(v[5].i() & 2);
    } else if (op == "polyline" || op == "polygon") {
      const Value& p = v[1];
      // Takes the numbers in pairs and ignores an odd one at the end, so five numbers give two
      // points.
      for (size_t i = 0; i + 1 < p.size(); i += 2)
        (i == 0 ? cairo_move_to : cairo_line_to)(cr_, p[i].number, p[i + 1].number);
      if (op == "polygon") cairo_close_path(cr_);
      finishShape(v[2].i());
    } else if (op == "path") {
      for (const Value& seg : v[1].array) {
        const std::string k = seg[0].ascii();
        if (k == "M") cairo_move_to(cr_, seg[1].number, seg[2].number);
        if (k == "L") cairo_line_to(cr_, seg[1].number, seg[2].number);
        if (k == "C")
          cairo_curve_to(cr_, seg[1].number, seg[2].number, seg[3].number, seg[4].number, seg[5].number, seg[6].number);
        if (k == "Q") {
          double x0, y0;
          cairo_get_current_point(cr_, &x0, &y0);
          const double qx = seg[1].number, qy = seg[2].number, x = seg[3].number, y = seg[4].number;
          // Cairo has no quadratic curve, so it is raised to the equal cubic, whose control points
          // lie two thirds of the way from each end to the quadratic one. From (0, 0) through (30,
          // 60) to (60, 0) they are (20, 40) and (40, 40).
          cairo_curve_to(cr_, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x),
                         y + 2.0 / 3 * (qy - y), x, y);
        }
        if (k == "Z") cairo_close_path(cr_);
      }
      finishShape(v[2].i());
    } else if (op == "clip") {
      // The clip's shapes under the current space, each with its clip rule.
      cairo_path_t* clip = nullptr;
      bool evenOdd = true;
      withDefaults([&] {
        // While this is set, finishShape leaves each shape's path in place, so the shapes add up
        // to one path instead of being painted.
        clipping_ = true;
        calls(v[1]);
        clipping_ = false;
        clip = cairo_copy_path(cr_);
        // Read after the calls so that a clipRule among them counts, and before withDefaults pops
        // the state that holds it.
        evenOdd = st().clipEvenOdd;
        cairo_new_path(cr_);
      });
      cairo_append_path(cr_, clip);
      cairo_path_destroy(clip);
      cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      // Narrows the clip already in force and empties the path. It lasts until a pop restores the
      // clip saved by the matching push.
      cairo_clip(cr_);
    } else if (op == "linear" || op == "radial" || op == "pattern" || op == "mask") {
      define(v);
    } else if (op == "link") {
      calls(v[2]);
    } else if (op == "linkPage") {
      calls(v[2]);
    } else if (op == "font") {
      s.family = v[1].ascii();
      // The size code of a font given no size (medium) is the text's 12 points.
      s.fontSize = v[2].number == -6 ? 12 : v[2].number;
      // Other size codes that are zero or negative have no meaning as a cairo size, so the scene
      // is refused.
      if (s.fontSize <= 0) throw std::runtime_error("scene: no cairo size for font size code");
      s.weight = v[3].i();
      s.style = v[4].i();
    } else if (op == "anchor") {
      s.anchor = v[1].i();
    } else if (op == "text") {
      cairo_select_font_face(cr_, s.family.c_str(), s.style ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                             s.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr_, s.fontSize);
      // Outlines and advances as the font has them, as librsvg lays text out.
      cairo_font_options_t* options = cairo_font_options_create();
      cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
      cairo_set_font_options(cr_, options);
      cairo_font_options_destroy(options);
      std::string utf8;
      // Each unit becomes one byte, so text and UTF-8 agree for ASCII, which is what scene text
      // has to be here.
      for (char16_t ch : v[1].string) utf8.push_back(static_cast<char>(ch));
      cairo_text_extents_t ext;
      cairo_text_extents(cr_, utf8.c_str(), &ext);
      // Anchor 1 centres the text on x and 2 ends it there. With an advance of 60 and x = 100 it
      // starts at 70 or at 40. The font and its options are set first because the advance depends
      // on them.
      const double shift = s.anchor == 1 ? ext.x_advance / 2 : s.anchor == 2 ? ext.x_advance : 0;
      cairo_move_to(cr_, v[2].number - shift, v[3].number);
      cairo_text_path(cr_, utf8.c_str());
      paintPath(v[4].i());
    } else if (op == "view") {
      // Views draw nothing.
    } else {
      throw std::runtime_error("scene: unknown call " + op);
    }
  }

  // Draws a unit circle's arc under a scaled matrix, which makes it elliptical. Points are
  // transformed as they are added, so restoring the matrix leaves the path alone and a later
  // stroke is not stretched by rx and ry.
  void arcCorner(double cx, double cy, double rx, double ry, double a0, double a1) {
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, a0, a1);
    cairo_restore(cr_);
  }

  void finishShape(int mode) {
    // Inside a clip definition the path stays for the clip.
    if (clipping_) return;
    paintPath(mode);
  }

  cairo_t* cr_;
  // The page size in device pixels, passed on to nested replays and used to size mask surfaces.
  int width_, height_;
  std::vector<State> states_{State()};
  std::map<std::string, Definition> defs_;
  bool clipping_ = false;
};

}  // namespace

bool DrawPng(const Value& scene, const std::string& pngPath) {
  // A page of 240 by 180 points becomes 320 by 240 pixels.
  const int w = static_cast<int>(std::lround(scene["width"].number * kScale));
  const int h = static_cast<int>(std::lround(scene["height"].number * kScale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, kScale, kScale);
  {
    CairoReplay replay(cr, w, h);
    // One replay and one surface serve all the pages, so they are drawn over one another, and
    // labels and styles carry from page to page.
    for (const Value& page : scene["pages"].array) replay.calls(page["calls"]);
  }
  cairo_destroy(cr);
  // Written after the context is released, while this function still holds the surface. An earlier
  // error on the surface also makes the write fail and the result false.
  const bool ok = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace svgscene
