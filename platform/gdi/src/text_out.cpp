// Text output over cairo: the glyph outlines come from the font file the
// font service chose for the selected font, opened once per file through
// FreeType; positions come from the same advances the measuring calls give.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "corelib/qxchar.h"
#include "gdi/gdi_cairo.h"
#include "gdi/gdi_kept.h"
#include "gdi/gdi_text.h"
#include "gdi_font_internal.h"
#include "emf_internal.h"
#include "gdi_object.h"

namespace gdi {
namespace {

const cairo_user_data_key_t kFtFaceKey{};

// FreeType refuses sizes from 0xFFFF pixels per em, and cairo then leaks the font it
// fails to make: glyphs that large, far beyond any surface, are left out.
constexpr double kLargestPixelsPerEm = 65000;

// A face opened for drawing, with the vertical origin (in ems) that places
// upright glyphs in vertical lines.
struct DrawFace {
  cairo_font_face_t* face = nullptr;
  double ascender = 0.88;
};

// One cairo face per file, face index and synthetic emboldening, for the process;
// kept (when given) points at the entry once it is complete.
DrawFace cairoFaceOf(const QXFontService_NS::FS_FontInfo& face, bool embolden, std::atomic<const void*>* kept) {
  static std::mutex lock;
  static FT_Library library = nullptr;
  // Entries are never removed: a font keeps a pointer to its own.
  static std::map<std::tuple<std::string, int, bool>, DrawFace> faces;
  if (kept)
    if (const void* known = kept->load(std::memory_order_acquire)) return *static_cast<const DrawFace*>(known);
  std::string path;
  face.getFontFileName().getLocalPath().toUTF8String(path);
  if (path.empty()) return {};
  std::lock_guard<std::mutex> g(lock);
  const auto key = std::make_tuple(path, face.getFaceIndex(), embolden);
  if (auto it = faces.find(key); it != faces.end()) {
    if (kept) kept->store(&it->second, std::memory_order_release);
    return it->second;
  }
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return {};
  }
  DrawFace& entry = faces[key];
  auto keep = [&](const DrawFace& d) {
    entry = d;
    if (kept) kept->store(&entry, std::memory_order_release);
    return d;
  };
  FT_Face ft = nullptr;
  if (FT_New_Face(library, path.c_str(), face.getFaceIndex(), &ft) != 0) return keep(DrawFace{});
  DrawFace out;
  // The face's vertical origin as the PDF output takes it (VORG's, else the ascender).
  if (const double origin = face.getDefaultVertOriginY(-1000); origin > 0) out.ascender = origin / 1000;
  else if (ft->units_per_EM > 0 && ft->ascender > 0) out.ascender = double(ft->ascender) / ft->units_per_EM;
  out.face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_set_user_data(out.face, &kFtFaceKey, ft,
                                    [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(out.face);
    FT_Done_Face(ft);
    return keep(DrawFace{});
  }
  if (embolden) cairo_ft_font_face_set_synthesize(out.face, CAIRO_FT_SYNTHESIZE_BOLD);
  return keep(out);
}

DrawFace cairoFace(const HFONT__& f, bool embolden) {
  return cairoFaceOf(f.face, embolden, &f.drawFaces[embolden ? 1 : 0]);
}

struct Glyph {
  unsigned long id;
  double advance;   // along the line
  double width;     // horizontal advance, for an upright glyph's centring
  bool upright;
  double rise = 0;  // moved along the logical y axis (ETO_PDY)
  int face = 0;     // 0: the font's face; k: Prepared::linked[k - 1]
};

struct Prepared {
  std::vector<Glyph> glyphs;
  double total = 0;
  double ascent = 0, descent = 0, em = 0;
  // The faces that show characters the font's face lacks.
  std::vector<QXFontService_NS::FS_FontInfo> linked;
};

// The glyph of a character the font's face lacks, from the face that shows it;
// false where none does (the face's own missing glyph is drawn).
bool linkedGlyph(const HFONT__& f, UChar32 c, double scale, Prepared& out, Glyph& g) {
  QXFontService_NS::FS_FontInfo face;
  if (!linkedFace(f, c, face)) return false;
  const uint16_t id = face.getGlyphID(c, false);
  if (id == 0xFFFF) return false;
  size_t k = 0;
  while (k < out.linked.size() && !(out.linked[k].getFontObject() == face.getFontObject() &&
                                    out.linked[k].getFaceIndex() == face.getFaceIndex()))
    ++k;
  if (k == out.linked.size()) out.linked.push_back(face);
  g.face = int(k + 1);
  g.id = id;
  g.width = linkedWidth(f, face, id, scale);
  return true;
}

bool prepare(HFONT__& f, const char16_t* text, int count, const int* dx, bool glyphIndexes, bool pairs,
             Prepared& out) {
  const QXFontService_NS::FS_NewTextMetricEx* m = f.getMetrics();
  if (!m) return false;
  const double scale = unitScale(f, *m);
  out.em = f.face.getUnitsPerEm() * scale;
  out.ascent = std::lround(m->ascent);
  out.descent = std::lround(m->descent);
  double rise = 0;
  for (int i = 0; i < count;) {
    const int at = i;
    UChar32 c = text[i++];
    if (!glyphIndexes && U16_IS_LEAD(c) && i < count && U16_IS_TRAIL(text[i])) c = U16_GET_SUPPLEMENTARY(c, text[i++]);
    Glyph g{};
    if (glyphIndexes) {
      g.id = c;
      g.upright = f.vertical;
      g.width = f.face.getGlyphWidth(uint16_t(c), f.lf.lfHeight, false);
      g.advance = f.vertical ? f.face.getGlyphWidth(uint16_t(c), f.lf.lfHeight, true) : g.width;
    } else {
      g.upright = f.vertical && !QXCommonNS::QXChar::isNoVerticalChar(c);
      const uint16_t id = f.face.getGlyphID(c, g.upright);
      if (id != 0xFFFF || !linkedGlyph(f, c, scale, out, g)) {
        g.id = id == 0xFFFF ? 0 : id;
        g.width = f.face.getTextWidth(c, f.lf.lfHeight, false, nullptr);
      }
      g.advance = advanceOf(f, c, scale);
    }
    if (dx && pairs) {
      // Pairs: the move along the line, then against the logical y axis, to the next glyph.
      g.advance = 0;
      g.rise = rise;
      for (int k = at; k < i; ++k) {
        g.advance += dx[2 * size_t(k)];
        rise -= dx[2 * size_t(k) + 1];
      }
    } else if (dx) {
      g.advance = 0;
      for (int k = at; k < i; ++k) g.advance += dx[k];
    }
    out.total += g.advance;
    out.glyphs.push_back(g);
  }
  return true;
}

// Selects the face at `em` (slanted where the face has no italic of its own), unhinted,
// smoothed or not; the size in device pixels per em it comes out at.
double setDrawFont(cairo_t* cr, const DrawFace& face, double em, bool slant, bool smooth) {
  cairo_set_font_face(cr, face.face);
  cairo_matrix_t fm;
  cairo_matrix_init_scale(&fm, em, em);
  if (slant) fm.xy = -0.2 * em;
  cairo_set_font_matrix(cr, &fm);
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, smooth ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
  cairo_matrix_t ctm, device;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_multiply(&device, &fm, &ctm);
  return std::max(std::hypot(device.xx, device.yx), std::hypot(device.xy, device.yy));
}

// The line's frame: the reference point, turned by the escapement. Text
// stands upright on the device whichever way the mapping mode's y axis
// points, so a y-up mode turns the frame over first. The escapement turns
// with the coordinate system, as outline fonts do: from the logical x axis
// towards the logical -y one, so 900 writes up the device where y runs down
// and down it where y runs up (the way TA_UPDATECP moves the position).
void lineFrame(cairo_t* cr, const HFONT__& f, double x, double y, const cairo_matrix_t& l2d) {
  cairo_translate(cr, x, y);
  const bool turnedOver = l2d.xx * l2d.yy - l2d.xy * l2d.yx < 0;
  if (turnedOver) cairo_scale(cr, 1, -1);
  if (f.lf.lfEscapement % 3600 != 0)
    cairo_rotate(cr, (turnedOver ? 1.0 : -1.0) * double(f.lf.lfEscapement) * M_PI / 1800.0);
}

// Whether a clip path is one axis-aligned rectangle holding the box.
bool pathHolds(const ClipPath& path, double left, double top, double right, double bottom) {
  // Four corners, perhaps with the first again to close them (in the figure or as a
  // one-point figure after it).
  const std::vector<int>& sizes = path.figureSizes;
  const std::vector<double>& v = path.xy;
  const bool closedApart = sizes.size() == 2 && sizes[0] == 4 && sizes[1] == 1;
  if (!(sizes.size() == 1 && (sizes[0] == 4 || sizes[0] == 5)) && !closedApart) return false;
  const size_t points = v.size() / 2;
  if (points < 4 || points > 5) return false;
  if (points == 5 && (v[8] != v[0] || v[9] != v[1])) return false;
  const double x0 = std::min({v[0], v[2], v[4], v[6]}), x1 = std::max({v[0], v[2], v[4], v[6]});
  const double y0 = std::min({v[1], v[3], v[5], v[7]}), y1 = std::max({v[1], v[3], v[5], v[7]});
  // Every corner on the rectangle's sides, each side once: an axis-aligned rectangle.
  for (int i = 0; i < 4; ++i) {
    const double x = v[2 * i], y = v[2 * i + 1];
    if ((x != x0 && x != x1) || (y != y0 && y != y1)) return false;
    const double nx = v[2 * ((i + 1) % 4)], ny = v[2 * ((i + 1) % 4) + 1];
    if (x != nx && y != ny) return false;
  }
  return left >= x0 && right <= x1 && top >= y0 && bottom <= y1;
}

// Whether everything a text could paint lies inside the context's clip: the line's
// cell grown by an em on every side, whatever the alignment, in device pixels,
// inside the clip region and inside each clip path that is a plain rectangle.
// Setting the clip again for each short text is much of drawing it.
bool insideClip(const DeviceContext* dc, const HFONT__& f, const Prepared& p, double x, double y,
                const cairo_matrix_t& l2d) {
  if (!dc->clip.region && dc->clip.paths.empty()) return true;
  const double reach = p.total + p.ascent + p.descent + 2 * p.em;
  if (!(reach < 1e7)) return false;
  cairo_matrix_t m = l2d;
  cairo_matrix_translate(&m, x, y);
  if (f.lf.lfEscapement % 3600 != 0) cairo_matrix_rotate(&m, -double(f.lf.lfEscapement) * M_PI / 1800.0);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  for (const double u : {-reach, reach})
    for (const double v : {-reach, reach}) {
      double dx = u, dy = v;
      cairo_matrix_transform_point(&m, &dx, &dy);
      left = std::min(left, dx), right = std::max(right, dx);
      top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  if (!(left > -1e9 && top > -1e9 && right < 1e9 && bottom < 1e9)) return false;
  left = std::floor(left), top = std::floor(top), right = std::ceil(right), bottom = std::ceil(bottom);
  for (const auto& path : dc->clip.paths)
    if (!pathHolds(*path, left, top, right, bottom)) return false;
  if (!dc->clip.region) return true;
  const cairo_rectangle_int_t box{int(left), int(top), int(right - left), int(bottom - top)};
  return cairo_region_contains_rectangle(dc->clip.region.get(), &box) == CAIRO_REGION_OVERLAP_IN;
}

// The face cairo draws a glyph with: the font's own (set up by the caller) or the
// linked face of a character the font's face lacks, as each glyph asks.
struct FaceSwitch {
  const HFONT__& f;
  const Prepared& p;
  DrawFace own;
  bool smooth;
  int current = 0;
  bool drawable = true;
  double ascender = own.ascender;

  void to(cairo_t* cr, int face) {
    current = face;
    int weight = 400;
    bool italic = false;
    const QXFontService_NS::FS_FontInfo& info = face > 0 ? p.linked[size_t(face - 1)] : f.face;
    info.getFontStyle(&weight, &italic, nullptr);
    const DrawFace use = face > 0 ? cairoFaceOf(info, f.lf.lfWeight >= 600 && weight < 600, nullptr) : own;
    drawable = use.face != nullptr;
    if (!drawable) return;
    setDrawFont(cr, use, p.em, f.lf.lfItalic && !italic, smooth);
    ascender = use.ascender;
  }
};

// The glyphs of a run drawn from the drawing store, pixel for pixel as cairo draws them: each
// glyph's outline as cairo's font gives it (unhinted, at the font's size, no embedded bitmap),
// smoothed by FreeType at the whole pixel cairo rounds the glyph's origin to, mixed as cairo mixes
// a glyph. Only for an outline face set at a plain scale (no turn, slant or synthetic bold),
// smoothed, on the context's own image with a rectangular clip holding every glyph, no two glyphs
// meeting; false, nothing drawn, elsewhere (cairo draws the run).
bool showKeptGlyphs(DeviceContext* dc, cairo_t* cr, const cairo_glyph_t* glyphs, int count) {
  if (count <= 0 || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER || cairo_get_target(cr) != contextSurface(dc) ||
      cairo_get_group_target(cr) != cairo_get_target(cr))
    return false;
  cairo_scaled_font_t* sf = cairo_get_scaled_font(cr);
  if (cairo_scaled_font_status(sf) != CAIRO_STATUS_SUCCESS || cairo_scaled_font_get_type(sf) != CAIRO_FONT_TYPE_FT ||
      (cairo_ft_font_face_get_synthesize(cairo_scaled_font_get_font_face(sf)) & CAIRO_FT_SYNTHESIZE_BOLD))
    return false;
  cairo_matrix_t scale;
  cairo_scaled_font_get_scale_matrix(sf, &scale);
  if (scale.xy != 0 || scale.yx != 0 || scale.xx != scale.yy || !(scale.xx > 0)) return false;
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_scaled_font_get_font_options(sf, options);
  const bool smoothed = cairo_font_options_get_antialias(options) == CAIRO_ANTIALIAS_GRAY &&
                        cairo_font_options_get_hint_style(options) == CAIRO_HINT_STYLE_NONE;
  cairo_font_options_destroy(options);
  if (!smoothed) return false;
  // The clip in device pixels: rectangles, one of which must hold each glyph.
  cairo_matrix_t user;
  cairo_get_matrix(cr, &user);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* clips = cairo_copy_clip_rectangle_list(cr);
  cairo_set_matrix(cr, &user);
  const bool rectangles = clips->status == CAIRO_STATUS_SUCCESS;
  const auto held = [clips](int x, int y, int w, int h) {
    for (int i = 0; i < clips->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clips->rectangles[i];
      if (r.x <= x && r.y <= y && r.x + r.width >= x + w && r.y + r.height >= y + h) return true;
    }
    return false;
  };
  thread_local std::vector<KeptGlyph> kept;
  kept.clear();
  uint64_t scaleBits = 0;
  std::memcpy(&scaleBits, &scale.xx, sizeof scaleBits);
  const auto faceBits = uint64_t(reinterpret_cast<uintptr_t>(cairo_scaled_font_get_font_face(sf)));
  for (int i = 0; i < count && rectangles; ++i) {
    double dx = glyphs[i].x, dy = glyphs[i].y;
    cairo_user_to_device(cr, &dx, &dy);
    if (!(std::fabs(dx) < 1e7 && std::fabs(dy) < 1e7)) {
      cairo_rectangle_list_destroy(clips);
      return false;
    }
    KeptGlyph g;
    // The outline in FreeType's 26.6 units, y up; its origin at the whole pixel cairo takes.
    g.outline = (faceBits * 0x9E3779B97F4A7C15ull) ^ (uint64_t(glyphs[i].index) << 1) ^ (scaleBits * 0xC2B2AE3D27D4EB4Full);
    g.check = (uint64_t(glyphs[i].index) << 32 | 0x7e11) ^ scaleBits ^ (faceBits << 7);
    g.toDevice = cairo_matrix_t{1.0 / 64, 0, 0, -1.0 / 64, std::floor(dx + 0.5), std::floor(dy + 0.5)};
    kept.push_back(g);
  }
  bool drawn = false;
  FT_Face ft = rectangles ? cairo_ft_scaled_font_lock_face(sf) : nullptr;
  if (ft) {
    if (FT_IS_SFNT(ft) && FT_IS_SCALABLE(ft) && !FT_HAS_FIXED_SIZES(ft) && !FT_HAS_COLOR(ft)) {
      drawn = fillKeptGlyphs(
          dc, kept.data(), kept.size(), dc->textColor, kGlyphBias,
          [&](size_t n, GlyphPath& path) {
            const FT_Outline* o = nullptr;
            if (FT_Load_Glyph(ft, FT_UInt(glyphs[n].index), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
                ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE && !(ft->glyph->outline.flags & FT_OUTLINE_EVEN_ODD_FILL))
              o = &ft->glyph->outline;
            if (!o) {
              // Too far to keep: nothing is drawn from the store, cairo draws the glyph.
              path.moveTo(1e30, 0);
              return;
            }
            // The outline's own points: FreeType's rasterizer reads them as it reads cairo's.
            for (int c = 0, at = 0; c < o->n_contours; ++c)
              for (bool first = true; at <= o->contours[c] && at < o->n_points; ++at, first = false)
                path.outlinePoint(double(o->points[at].x), double(o->points[at].y),
                                  char(FT_CURVE_TAG(o->tags[at])), first);
          },
          held);
    }
    cairo_ft_scaled_font_unlock_face(sf);
  }
  cairo_rectangle_list_destroy(clips);
  return drawn;
}

bool drawGlyphs(DeviceContext* dc, HFONT__& f, const Prepared& p, double x, double y, UINT options, const RECT* rect) {
  cairo_t* cr = dc->cr;
  if (!cr) return true;
  int weight = 400;
  bool italic = false;
  f.face.getFontStyle(&weight, &italic, nullptr);
  const DrawFace face = cairoFace(f, f.lf.lfWeight >= 600 && weight < 600);
  if (!face.face) return false;
  const cairo_matrix_t l2d = logicalToDevice(dc);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  if (!insideClip(dc, f, p, x, y, l2d)) applyClip(dc, cr);
  cairo_set_matrix(cr, &l2d);
  if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    cairo_rectangle(cr, rect->left, rect->top, double(rect->right) - rect->left, double(rect->bottom) - rect->top);
    if (options & ETO_OPAQUE) {
      setColour(cr, dc->bkColor);
      cairo_fill_preserve(cr);
    }
    if (options & ETO_CLIPPED) cairo_clip(cr);
    cairo_new_path(cr);
  }

  const UINT align = dc->textAlign;
  double start = 0;
  if ((align & TA_CENTER) == TA_CENTER) start = -p.total / 2;
  else if (align & TA_RIGHT) start = -p.total;
  double baseline = 0;
  if ((align & TA_BASELINE) == TA_BASELINE) baseline = 0;
  else if (align & TA_BOTTOM) baseline = -p.descent;
  else baseline = p.ascent;

  lineFrame(cr, f, x, y, l2d);
  const bool turnedOver = l2d.xx * l2d.yy - l2d.xy * l2d.yx < 0;
  if (dc->bkMode == OPAQUE && p.total > 0) {
    cairo_rectangle(cr, start, baseline - p.ascent, p.total, p.ascent + p.descent);
    setColour(cr, dc->bkColor);
    cairo_fill(cr);
  }
  setColour(cr, dc->textColor);
  // Smoothed unless the font asks otherwise, as on screens.
  const bool smooth = f.lf.lfQuality != NONANTIALIASED_QUALITY;
  const double ppem = setDrawFont(cr, face, p.em, f.lf.lfItalic && !italic, smooth);
  if (!(ppem < kLargestPixelsPerEm)) {
    cairo_restore(cr);
    return true;
  }

  double pen = start;
  const double cellCentre = baseline + (p.descent - p.ascent) / 2;
  double emTop = p.em * face.ascender;
  // Glyphs along the line go to cairo a run at a time, in order, each at its own
  // place; an upright glyph ends the run, and so does a glyph of another face.
  thread_local std::vector<cairo_glyph_t> run;
  run.clear();
  auto flush = [&] {
    if (!run.empty() && !showKeptGlyphs(dc, cr, run.data(), static_cast<int>(run.size())))
      cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    run.clear();
  };
  FaceSwitch faces{f, p, face, smooth};
  for (const Glyph& g : p.glyphs) {
    if (g.face != faces.current) {
      flush();
      faces.to(cr, g.face);
      emTop = p.em * faces.ascender;
    }
    if (!faces.drawable) {
      pen += g.advance;
      continue;
    }
    if (g.upright) {
      flush();
      // Stood up in the middle of its cell across the line, its vertical
      // origin (the ascender above the baseline) at the cell's start along it.
      cairo_save(cr);
      cairo_translate(cr, pen + g.advance / 2, cellCentre);
      cairo_rotate(cr, -M_PI / 2);
      cairo_glyph_t cg{g.id, -g.width / 2, -g.advance / 2 + emTop};
      cairo_show_glyphs(cr, &cg, 1);
      cairo_restore(cr);
    } else {
      run.push_back(cairo_glyph_t{g.id, pen, baseline + (turnedOver ? -g.rise : g.rise)});
    }
    pen += g.advance;
  }
  flush();
  cairo_restore(cr);
  return true;
}

}  // namespace

bool applyContextClip(HDC hdc, cairo_t* cr, bool wholePixels) {
  if (!hdc || !cr) return false;
  applyClip(hdc, cr, wholePixels);
  return true;
}

bool fontExtents(HFONT font, double* ascent, double* descent, double* em) {
  HFONT__* f = objectAs<HFONT__>(reinterpret_cast<HGDIOBJ>(font), OBJ_FONT);
  if (!f) return false;
  Prepared p;
  if (!prepare(*f, u"", 0, nullptr, false, false, p)) return false;
  if (ascent) *ascent = p.ascent;
  if (descent) *descent = p.descent;
  if (em) *em = p.em;
  return true;
}

bool showFontText(cairo_t* cr, HFONT font, double x, double y, const char16_t* text, int count, bool smooth,
                  bool asPath, double* advance) {
  if (advance) *advance = 0;
  HFONT__* f = objectAs<HFONT__>(reinterpret_cast<HGDIOBJ>(font), OBJ_FONT);
  if (!f || !cr || count < 0 || (count > 0 && !text)) return false;
  Prepared p;
  if (!prepare(*f, text, count, nullptr, false, false, p)) return false;
  if (advance) *advance = p.total;
  int weight = 400;
  bool italic = false;
  f->face.getFontStyle(&weight, &italic, nullptr);
  const DrawFace face = cairoFace(*f, f->lf.lfWeight >= 600 && weight < 600);
  if (!face.face) return false;
  if (p.glyphs.empty()) return true;
  cairo_save(cr);
  const double ppem = setDrawFont(cr, face, p.em, f->lf.lfItalic && !italic, smooth);
  if (!(ppem < kLargestPixelsPerEm) || !(ppem > 0)) {
    cairo_restore(cr);
    return true;
  }
  double pen = x;
  const double cellCentre = y + (p.descent - p.ascent) / 2;
  FaceSwitch faces{*f, p, face, smooth};
  for (const Glyph& g : p.glyphs) {
    if (g.face != faces.current) faces.to(cr, g.face);
    const double emTop = p.em * faces.ascender;
    if (!faces.drawable) {
      pen += g.advance;
      continue;
    }
    if (g.upright) {
      cairo_matrix_t m;
      cairo_get_matrix(cr, &m);
      cairo_translate(cr, pen + g.advance / 2, cellCentre);
      cairo_rotate(cr, -M_PI / 2);
      cairo_glyph_t cg{g.id, -g.width / 2, -g.advance / 2 + emTop};
      if (asPath) cairo_glyph_path(cr, &cg, 1);
      else cairo_show_glyphs(cr, &cg, 1);
      cairo_set_matrix(cr, &m);
    } else {
      cairo_glyph_t cg{g.id, pen, y};
      if (asPath) cairo_glyph_path(cr, &cg, 1);
      else cairo_show_glyphs(cr, &cg, 1);
    }
    pen += g.advance;
  }
  // The path (device space) is no part of the saved state: outlines stay.
  cairo_restore(cr);
  return true;
}

namespace {

// The reference point and, with TA_UPDATECP, the position moved past the text.
void referencePoint(DeviceContext* dc, const HFONT__& f, int& x, int& y, double total) {
  if (!(dc->textAlign & TA_UPDATECP)) return;
  x = dc->position.x;
  y = dc->position.y;
  if ((dc->textAlign & TA_CENTER) != TA_LEFT) return;
  const double a = f.lf.lfEscapement * M_PI / 1800.0;
  dc->position.x = LONG(std::lround(x + total * std::cos(a)));
  dc->position.y = LONG(std::lround(y - total * std::sin(a)));
}

// The advances of a text under SetTextJustification: each unit's own, a
// break character's grown by its share of the extra (the remainder going to
// the first breaks); a surrogate pair's on its first unit.
std::vector<int> justifiedAdvances(HDC hdc, LPCWSTR text, int count) {
  std::vector<int> dx(size_t(count), 0);
  const int breaks = hdc->breakCount, extra = hdc->breakExtra;
  int seen = 0;
  for (int i = 0; i < count; ++i) {
    const bool pair = U16_IS_LEAD(text[i]) && i + 1 < count && U16_IS_TRAIL(text[i + 1]);
    SIZE s{0, 0};
    GetTextExtentPoint32W(hdc, text + i, pair ? 2 : 1, &s);
    dx[size_t(i)] = s.cx;
    if (text[i] == u' ' && seen < breaks) {
      dx[size_t(i)] += extra / breaks + (seen < std::abs(extra % breaks) ? (extra < 0 ? -1 : 1) : 0);
      ++seen;
    }
    if (pair) ++i;
  }
  return dx;
}

BOOL output(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count, const int* dx) {
  if (!hdc || count < 0 || (count > 0 && !text)) return 0;
  HFONT__* f = fontOf(hdc);
  if (!f) return 0;
  const bool pairs = (options & ETO_PDY) && dx;
  std::vector<int> justified;
  if (!dx && !(options & (ETO_GLYPH_INDEX | ETO_IGNORELANGUAGE)) && !f->vertical && count > 0 &&
      needsLayout(text, count)) {
    // Complex text is shaped and reordered, as the system's layout does.
    std::vector<WORD> glyphs;
    std::vector<int> clusters;
    if (shapeLine(hdc, text, count, (hdc->textAlign & TA_RTLREADING) || (options & ETO_RTLREADING), glyphs,
                  justified, clusters)) {
      if (hdc->breakCount > 0 && hdc->breakExtra != 0) {
        int seen = 0;
        const int breaks = hdc->breakCount, extra = hdc->breakExtra;
        for (size_t g = 0; g < glyphs.size() && seen < breaks; ++g)
          if (text[clusters[g]] == u' ' && (g == 0 || clusters[g - 1] != clusters[g])) {
            justified[g] += extra / breaks + (seen < std::abs(extra % breaks) ? (extra < 0 ? -1 : 1) : 0);
            ++seen;
          }
      }
      Prepared p;
      if (!prepare(*f, reinterpret_cast<const char16_t*>(glyphs.data()), int(glyphs.size()), justified.data(), true,
                   false, p))
        return 0;
      emfText(hdc, x, y, options, rect, text, UINT(count), nullptr);
      referencePoint(hdc, *f, x, y, p.total);
      return drawGlyphs(hdc, *f, p, x, y, options, rect) ? 1 : 0;
    }
    justified.clear();
  }
  if (!dx && !(options & ETO_GLYPH_INDEX) && hdc->breakCount > 0 && hdc->breakExtra != 0 && count > 0) {
    justified = justifiedAdvances(hdc, text, count);
    dx = justified.data();
  }
  Prepared p;
  if (!prepare(*f, text, count, dx, options & ETO_GLYPH_INDEX, pairs, p)) return 0;
  if (pairs) {
    // Metafiles keep the moves along the line.
    std::vector<int> along(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) along[size_t(i)] = dx[2 * size_t(i)];
    emfText(hdc, x, y, options & ~ETO_PDY, rect, text, UINT(count), along.data());
  } else {
    emfText(hdc, x, y, options, rect, text, UINT(count), dx);
  }
  referencePoint(hdc, *f, x, y, p.total);
  return drawGlyphs(hdc, *f, p, x, y, options, rect) ? 1 : 0;
}

// PolyTextOutW's texts drawn at once where each is one character that needs no
// layout, in a horizontal font on an image (a window or bitmap): what drawGlyphs does for each,
// with the set-up made once. The glyphs go to cairo in runs of glyphs apart, each at the point
// drawGlyphs reaches through its frame (the mapping applied to the reference point, the same
// products and sums), so the pixels are the same. False, having drawn nothing, where
// some text is not such a one: the caller draws them one by one.
bool polyTextAtOnce(DeviceContext* dc, const POLYTEXTW* texts, int count) {
  cairo_t* cr = dc->cr;
  if (!cr || dc->emf || cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE ||
      dc->textAlign != TA_BASELINE || dc->bkMode != TRANSPARENT ||
      (dc->breakCount > 0 && dc->breakExtra != 0))
    return false;
  HFONT__* f = fontOf(dc);
  if (!f || f->vertical || f->lf.lfEscapement % 3600 != 0) return false;
  const cairo_matrix_t l2d = logicalToDevice(dc);
  if (l2d.xx * l2d.yy - l2d.xy * l2d.yx < 0) return false;
  // The font's metrics once; each text's glyph as prepare finds it in a horizontal font. Its
  // advance is not needed: the clip test reaches two ems along the line for any character.
  thread_local Prepared p;
  p.glyphs.clear();
  p.linked.clear();
  p.total = 0;
  if (!prepare(*f, u"", 0, nullptr, false, false, p)) return false;
  p.total = 2 * p.em;
  thread_local std::vector<unsigned long> ids;
  ids.clear();
  bool inside = true;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTW& t = texts[i];
    if (t.uiFlags != 0 || t.pdx || !t.lpstr || t.n < 1 || t.n > 2) return false;
    if (t.n == 2 && !(U16_IS_LEAD(t.lpstr[0]) && U16_IS_TRAIL(t.lpstr[1]))) return false;
    if (needsLayout(t.lpstr, int(t.n))) return false;
    const UChar32 c = t.n == 2 ? UChar32(U16_GET_SUPPLEMENTARY(t.lpstr[0], t.lpstr[1])) : UChar32(t.lpstr[0]);
    const uint16_t id = f->face.getGlyphID(c, false);
    if (id == 0xFFFF) return false;  // drawn from a linked face, text by text
    inside = inside && insideClip(dc, *f, p, t.x, t.y, l2d);
    ids.push_back(id);
  }
  int weight = 400;
  bool italic = false;
  f->face.getFontStyle(&weight, &italic, nullptr);
  const DrawFace face = cairoFace(*f, f->lf.lfWeight >= 600 && weight < 600);
  if (!face.face) return false;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
  if (!inside) applyClip(dc, cr);
  cairo_set_matrix(cr, &l2d);
  setColour(cr, dc->textColor);
  const double ppem = setDrawFont(cr, face, p.em, f->lf.lfItalic && !italic, f->lf.lfQuality != NONANTIALIASED_QUALITY);
  if (ppem < kLargestPixelsPerEm) {
    // The texts' glyphs go to cairo in runs of glyphs whose pixels do not meet (one font and
    // colour): a run of glyphs apart is laid on glyph by glyph, as each drawn alone.
    thread_local std::vector<cairo_glyph_t> run;
    run.clear();
    double left = 0, top = 0, right = 0, bottom = 0;  // the run's pixels, a pixel wider
    cairo_surface_t* target = cairo_get_target(cr);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(target, &scaleX, &scaleY);
    const double w = cairo_image_surface_get_width(target) / scaleX, h = cairo_image_surface_get_height(target) / scaleY;
    for (int i = 0; i < count; ++i) {
      const cairo_glyph_t g{ids[size_t(i)], double(texts[i].x), double(texts[i].y)};
      cairo_text_extents_t e;
      cairo_glyph_extents(cr, &g, 1, &e);
      double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
      for (const double u : {0.0, e.width})
        for (const double v : {0.0, e.height}) {
          double x = g.x + e.x_bearing + u, y = g.y + e.y_bearing + v;
          cairo_user_to_device(cr, &x, &y);
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      x0 = std::floor(x0) - 1, y0 = std::floor(y0) - 1, x1 = std::ceil(x1) + 1, y1 = std::ceil(y1) + 1;
      // A glyph whose pixels (its ink a pixel wider: cairo lays it on at a whole pixel) the clip
      // or the surface misses paints nothing: left out.
      if (!inside && clipMissesDeviceBox(dc, x0, y0, x1, y1, w, h)) continue;
      if (!run.empty() && x0 < right && x1 > left && y0 < bottom && y1 > top) {
        cairo_show_glyphs(cr, run.data(), int(run.size()));
        run.clear();
      }
      if (run.empty()) left = x0, top = y0, right = x1, bottom = y1;
      left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1), bottom = std::max(bottom, y1);
      run.push_back(g);
    }
    if (!run.empty()) cairo_show_glyphs(cr, run.data(), int(run.size()));
  }
  cairo_restore(cr);
  return true;
}

}  // namespace
}  // namespace gdi

UINT SetTextAlign(HDC hdc, UINT align) {
  if (!hdc) return GDI_ERROR;
  const UINT old = hdc->textAlign;
  hdc->textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING);
  gdi::emfValues(hdc, EMR_SETTEXTALIGN, {static_cast<int32_t>(hdc->textAlign)});
  return old;
}

UINT GetTextAlign(HDC hdc) { return hdc ? hdc->textAlign : GDI_ERROR; }

BOOL SetTextJustification(HDC hdc, int breakExtra, int breakCount) {
  if (!hdc || breakCount < 0) return 0;
  hdc->breakExtra = breakCount > 0 ? breakExtra : 0;
  hdc->breakCount = breakCount;
  return 1;
}

int SetBkMode(HDC hdc, int mode) {
  if (!hdc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  const int old = hdc->bkMode;
  hdc->bkMode = mode;
  gdi::emfValues(hdc, EMR_SETBKMODE, {mode});
  return old;
}

int GetBkMode(HDC hdc) { return hdc ? hdc->bkMode : 0; }

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
  return gdi::output(hdc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx) {
  if (count > 0x7FFFFFFFu) return 0;
  return gdi::output(hdc, x, y, options, rect, text, int(count), dx);
}

BOOL PolyTextOutW(HDC hdc, const POLYTEXTW* texts, int count) {
  if (!hdc || count < 0 || (count > 0 && !texts)) return 0;
  if (count == 0 || gdi::polyTextAtOnce(hdc, texts, count)) return 1;
  for (int i = 0; i < count; ++i) {
    const POLYTEXTW& t = texts[i];
    const RECT* rect = (t.uiFlags & (ETO_OPAQUE | ETO_CLIPPED)) ? &t.rcl : nullptr;
    if (!ExtTextOutW(hdc, t.x, t.y, t.uiFlags, rect, t.lpstr, t.n, t.pdx)) return 0;
  }
  return 1;
}

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (!hdc || !rect || (count != 0 && !text)) return 0;
  if (count < 0) {
    count = 0;
    while (text[count]) ++count;
  }
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(hdc, &tm)) return 0;
  // Lines and their widths.
  std::vector<std::pair<int, int>> lines;  // start, length
  int at = 0;
  for (int i = 0; i <= count; ++i) {
    const bool end = i == count;
    if (!end && ((format & DT_SINGLELINE) || (text[i] != u'\n' && text[i] != u'\r'))) continue;
    lines.push_back({at, i - at});
    if (!end && text[i] == u'\r' && i + 1 < count && text[i + 1] == u'\n') ++i;
    at = i + 1;
  }
  std::vector<LONG> widths;
  LONG widest = 0;
  for (const auto& [s, n] : lines) {
    SIZE size{0, 0};
    if (n > 0 && !GetTextExtentPoint32W(hdc, text + s, n, &size)) return 0;
    widths.push_back(size.cx);
    widest = std::max(widest, size.cx);
  }
  const LONG lineHeight = tm.tmHeight;
  const LONG height = lineHeight * LONG(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }
  LONG top = rect->top;
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) top = rect->bottom - lineHeight;
  }
  const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  for (size_t k = 0; k < lines.size(); ++k) {
    LONG left = rect->left;
    if (format & DT_CENTER) left = rect->left + (rect->right - rect->left - widths[k]) / 2;
    else if (format & DT_RIGHT) left = rect->right - widths[k];
    ExtTextOutW(hdc, left, top + LONG(k) * lineHeight, options, rect, text + lines[k].first, UINT(lines[k].second),
                nullptr);
  }
  SetTextAlign(hdc, oldAlign);
  return height;
}
