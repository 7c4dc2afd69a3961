// Fonts through the font service, strings drawn or added to paths as glyphs.
#include <cmath>
#include <cstring>
#include <string>

#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "gdi/gdi_cairo.h"
#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "gdi/gdi_text.h"
#include "gp_objects.h"
#include "gp_record.h"

namespace gdiplus {

GpFont::~GpFont() {
  if (hfont) DeleteObject(hfont);
}

namespace {

HFONT referenceFont(const GpFontFamily& family, int style) {
  return CreateFontW(-kReferenceHeight, 0, 0, 0, (style & 1) ? 700 : 400, (style & 2) ? 1 : 0, (style & 4) ? 1 : 0,
                     (style & 8) ? 1 : 0, family.charSet, 0, 0, ANTIALIASED_QUALITY, 0,
                     reinterpret_cast<LPCWSTR>(family.name.c_str()));
}

GpStatus makeFont(const GpFontFamily& family, REAL size, int style, int unit, GpFont** out) {
  *out = nullptr;
  if (!(size > 0) || !std::isfinite(size) || unit < 0 || unit > 6 || unit == 1) return InvalidParameter;
  HFONT h = referenceFont(family, style);
  if (!h) return FontFamilyNotFound;
  auto* f = new GpFont;
  f->family = family;
  f->size = size;
  f->style = style;
  f->unit = unit;
  f->hfont = h;
  *out = f;
  return Ok;
}

// The font's em in world units under the graphics' transform.
double emInWorld(const GpFont& f, const cairo_matrix_t& toDevice, double dpi) {
  if (f.unit == 0) return f.size;
  const double det = std::fabs(toDevice.xx * toDevice.yy - toDevice.xy * toDevice.yx);
  const double scale = det > 0 ? std::sqrt(det) : 1;
  double px = f.size;
  switch (f.unit) {
    case 3: px = f.size * dpi / 72; break;
    case 4: px = f.size * dpi; break;
    case 5: px = f.size * dpi / 300; break;
    case 6: px = f.size * dpi / 25.4; break;
    default: break;
  }
  return px / scale;
}

// True when an em of k world units per reference unit is drawable under the transform: sizes in
// world and device units the font machinery takes (glyphs past them leave the context unusable).
bool drawableEm(double k, const cairo_matrix_t& toDevice) {
  const double em = k * kReferenceHeight;
  if (!(k > 0) || !std::isfinite(k) || !(em < 1e6)) return false;
  // The em's extents on the device along its widest and narrowest directions.
  const double a = toDevice.xx * em, b = toDevice.xy * em, c = toDevice.yx * em, d = toDevice.yy * em;
  const double q = std::hypot((a + d) / 2, (c - b) / 2), r = std::hypot((a - d) / 2, (c + b) / 2);
  // (An em under half a pixel across shows as nothing.)
  return q + r < 1e5 && std::fabs(q - r) >= 0.5 && q + r <= 1e4 * std::fabs(q - r);
}

double lineAdvance(HFONT font, const char16_t* text, int count) {
  thread_local HDC measure = CreateCompatibleDC(nullptr);
  if (!measure || count <= 0) return 0;
  HGDIOBJ old = SelectObject(measure, reinterpret_cast<HGDIOBJ>(font));
  SIZE s{0, 0};
  GetTextExtentPoint32W(measure, reinterpret_cast<LPCWSTR>(text), count, &s);
  SelectObject(measure, old);
  return s.cx;
}

// Lays the text out in the rectangle (reference units of the font, the frame
// already turned for vertical text) and calls line(x, baseline, start, count).
template <class F>
void layout(const GpFont& font, const std::u16string& text, double w, double h, const GpStringFormat* format,
            F&& line) {
  double ascent = 0, descent = 0, em = 0;
  if (!gdi::fontExtents(font.hfont, &ascent, &descent, &em)) return;
  std::vector<std::pair<size_t, size_t>> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == u'\n') {
      size_t end = i;
      if (end > start && text[end - 1] == u'\r') --end;
      lines.push_back({start, end - start});
      start = i + 1;
    }
  const double height = ascent + descent;
  const int align = format ? format->align : 0, lineAlign = format ? format->lineAlign : 0;
  double top = lineAlign == 1 ? (h - height * lines.size()) / 2 : lineAlign == 2 ? h - height * lines.size() : 0;
  for (const auto& [s, n] : lines) {
    const double adv = lineAdvance(font.hfont, text.data() + s, int(n));
    const double x = align == 1 ? (w - adv) / 2 : align == 2 ? w - adv : 0;
    line(x, top + ascent, s, n);
    top += height;
  }
}

// The frame of the layout rectangle in world units: reference font units from its corner.
void layoutFrame(cairo_t* cr, const GpRectF& r, const GpStringFormat* format, double k, double& w, double& h) {
  const bool vertical = format && (format->flags & 2);
  if (vertical) {
    cairo_translate(cr, r.X + r.Width, r.Y);
    cairo_rotate(cr, M_PI / 2);
    w = r.Height / k;
    h = r.Width / k;
  } else {
    cairo_translate(cr, r.X, r.Y);
    w = r.Width / k;
    h = r.Height / k;
  }
  cairo_scale(cr, k, k);
}

bool finiteRect(const GpRectF& r) {
  return std::fabs(r.X) < 1e7f && std::fabs(r.Y) < 1e7f && std::fabs(r.Width) < 1e7f && std::fabs(r.Height) < 1e7f;
}

}  // namespace

GpStatus drawGlyphRun(const GpGraphics& g, const GpFont& font, const char16_t* text, const GpPointF* origins, int count,
                      const GpBrush& brush) {
  if (count <= 0) return Ok;
  const double k = emInWorld(font, g.toDevice(), g.dpiX()) / kReferenceHeight;
  if (!drawableEm(k, g.toDevice())) return Ok;
  GpStatus status = Ok;
  cairo_t* cr = g.begin(&status);
  if (!cr) return status;
  brush.setSource(cr);
  const bool smooth = g.textHint != 1 && g.textHint != 2;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const bool rows = m.yx == 0 && m.xy == 0 && m.yy != 0;
  for (int i = 0; i < count; ++i) {
    const bool pair = U16_IS_LEAD(text[i]) && i + 1 < count && U16_IS_TRAIL(text[i + 1]);
    double x = origins[i].X, y = origins[i].Y;
    if (pair) ++i;
    if (!(std::fabs(x) < 1e7) || !(std::fabs(y) < 1e7)) continue;
    if (rows) {
      // As strings drawn directly: the baseline on the pixel row it falls in.
      const double dy = m.yy * y + m.y0;
      y += (std::floor(dy + 0.01) - dy) / m.yy;
    }
    // Each character's own frame; one cairo cannot draw through is passed over.
    cairo_matrix_t at = m;
    cairo_matrix_translate(&at, x, y);
    cairo_matrix_scale(&at, k, k);
    cairo_matrix_t test = at;
    if (cairo_matrix_invert(&test) != CAIRO_STATUS_SUCCESS) continue;
    cairo_set_matrix(cr, &at);
    const char16_t* c = text + i - (pair ? 1 : 0);
    if (smooth) {
      // Filled as outlines, at the fraction of a pixel where they stand.
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
      gdi::showFontText(cr, font.hfont, 0, 0, c, pair ? 2 : 1, true, true, nullptr);
      cairo_fill(cr);
    } else {
      gdi::showFontText(cr, font.hfont, 0, 0, c, pair ? 2 : 1, false, false, nullptr);
    }
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) break;
  }
  cairo_set_matrix(cr, &m);
  return g.finish(cr);
}

}  // namespace gdiplus

using namespace gdiplus;

extern "C" {

GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
  if (!family) return InvalidParameter;
  delete family;
  return Ok;
}

GpStatus GdipCreateFontFromLogfontA(HDC hdc, const LOGFONTA* lf, GpFont** font) {
  if (!hdc || !lf || !font) return InvalidParameter;
  *font = nullptr;
  GpFontFamily family;
  const size_t n = strnlen(lf->lfFaceName, sizeof lf->lfFaceName);
  icu::UnicodeString face = icu::UnicodeString::fromUTF8(icu::StringPiece(lf->lfFaceName, int32_t(n)));
  family.name.assign(face.getBuffer(), size_t(face.length()));
  family.charSet = lf->lfCharSet;
  const int style = (lf->lfWeight >= 600 ? 1 : 0) | (lf->lfItalic ? 2 : 0) | (lf->lfUnderline ? 4 : 0) |
                    (lf->lfStrikeOut ? 8 : 0);
  GpFont* f = nullptr;
  GpStatus s = makeFont(family, 1, style, 0, &f);
  if (s != Ok) return s;
  // The height: an em when negative, a cell (ascent and descent) when positive.
  double size = 12;
  if (lf->lfHeight < 0) {
    size = -double(lf->lfHeight);
  } else if (lf->lfHeight > 0) {
    double a = 0, d = 0, em = 0;
    size = gdi::fontExtents(f->hfont, &a, &d, &em) && a + d > 0 ? lf->lfHeight * em / (a + d) : lf->lfHeight;
  }
  f->size = REAL(size);
  *font = f;
  return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, int style, int unit, GpFont** font) {
  if (!family || !font) return InvalidParameter;
  return makeFont(*family, emSize, style, unit, font);
}

GpStatus GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}

GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family) {
  if (!font || !family) return InvalidParameter;
  *family = new GpFontFamily(font->family);
  return Ok;
}

GpStatus GdipGetFontStyle(GpFont* font, int* style) {
  if (!font || !style) return InvalidParameter;
  *style = font->style;
  return Ok;
}

GpStatus GdipGetFontSize(GpFont* font, REAL* size) {
  if (!font || !size) return InvalidParameter;
  *size = font->size;
  return Ok;
}

GpStatus GdipGetFontUnit(GpFont* font, int* unit) {
  if (!font || !unit) return InvalidParameter;
  *unit = font->unit;
  return Ok;
}

GpStatus GdipDrawString(GpGraphics* g, const char16_t* text, int length, const GpFont* font, const GpRectF* rect,
                        const GpStringFormat* format, const GpBrush* brush) {
  if (!g || !text || !font || !rect || !brush) return InvalidParameter;
  std::u16string s = length < 0 ? std::u16string(text) : std::u16string(text, size_t(length));
  if (s.empty() || !finiteRect(*rect)) return Ok;
  if (isMetafileGraphics(*g)) {
    recordString(*g, *font, s, *rect, format, *brush);
    const double k = emInWorld(*font, g->toDevice(), g->dpiX()) / kReferenceHeight;
    if (!(k > 0) || !std::isfinite(k)) return Ok;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* frameCr = cairo_create(surface);
    double w = 0, h = 0;
    layoutFrame(frameCr, *rect, format, k, w, h);
    cairo_matrix_t frame;
    cairo_get_matrix(frameCr, &frame);
    cairo_destroy(frameCr);
    cairo_surface_destroy(surface);
    layout(*font, s, w, h, format, [&](double x, double baseline, size_t start, size_t n) {
      recordText(*g, font->hfont, frame, x, baseline, s.data() + start, int(n), *brush);
    });
    return Ok;
  }
  GpStatus status = Ok;
  cairo_t* cr = g->begin(&status);
  if (!cr) return status;
  const double k = emInWorld(*font, g->toDevice(), g->dpiX()) / kReferenceHeight;
  if (!drawableEm(k, g->toDevice())) return g->finish(cr);
  // A layout rectangle with room clips unless asked not to.
  if (rect->Width > 0 && rect->Height > 0 && !(format && (format->flags & 0x4000))) {
    cairo_rectangle(cr, rect->X, rect->Y, rect->Width, rect->Height);
    cairo_clip(cr);
  }
  double w = 0, h = 0;
  layoutFrame(cr, *rect, format, k, w, h);
  brush->setSource(cr);
  const bool smooth = g->textHint != 1 && g->textHint != 2;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Horizontal lines on an unturned device: each baseline on the pixel row it falls in (a
  // hundredth of a pixel short of a row's edge counts as on it, so that mappings rounded apart,
  // as a group canvas's and its page's, pick the same row), the line's start on the quarter
  // pixel left of it.
  const bool rows = m.yx == 0 && m.xy == 0 && m.yy != 0 && m.xx != 0;
  // Columns of a vertical face down the device: the upright glyphs' baselines on pixel rows.
  const bool columns = m.yx != 0 && std::fabs(m.xx) < 1e-9 * std::fabs(m.yx) && std::fabs(m.yy) < 1e-9 * std::fabs(m.xy) &&
                       !font->family.name.empty() && font->family.name[0] == u'@';
  double columnAscent = 0;
  if (columns) gdi::fontExtents(font->hfont, &columnAscent, nullptr, nullptr);
  layout(*font, s, w, h, format, [&](double x, double baseline, size_t start, size_t n) {
    double advance = 0;
    if (rows) {
      const double y = m.yy * baseline + m.y0;
      baseline += (std::floor(y + 0.01) - y) / m.yy;
      const double dx = m.xx * x + m.x0;
      x += (std::floor(dx * 4 + 1e-3) / 4 - dx) / m.xx;
    } else if (columns) {
      const double y = m.yx * (x + columnAscent) + m.y0;
      x += (std::floor(y + 0.01) - y) / m.yx;
    }
    if (smooth) {
      // Filled as outlines: glyphs shown through the surface would start on whole pixels.
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
      gdi::showFontText(cr, font->hfont, x, baseline, s.data() + start, int(n), true, true, &advance);
      cairo_fill(cr);
    } else {
      gdi::showFontText(cr, font->hfont, x, baseline, s.data() + start, int(n), false, false, &advance);
    }
    if (font->style & 12) {
      // Underline and strikeout: rules a fourteenth of an em thick.
      const double t = kReferenceHeight / 14.0;
      if (font->style & 4) cairo_rectangle(cr, x, baseline + kReferenceHeight * 0.1, advance, t);
      if (font->style & 8) cairo_rectangle(cr, x, baseline - kReferenceHeight * 0.3, advance, t);
      cairo_fill(cr);
    }
  });
  return g->finish(cr);
}

GpStatus GdipAddPathString(GpPath* path, const char16_t* text, int length, const GpFontFamily* family, int style,
                           REAL emSize, const GpRectF* rect, const GpStringFormat* format) {
  if (!path || !text || !family || !rect) return InvalidParameter;
  GpFont* font = nullptr;
  GpStatus st = makeFont(*family, emSize, style, 0, &font);
  if (st != Ok) return st;
  std::u16string s = length < 0 ? std::u16string(text) : std::u16string(text, size_t(length));
  if (s.empty() || !finiteRect(*rect)) {
    delete font;
    return Ok;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  double w = 0, h = 0;
  const double k = double(emSize) / kReferenceHeight;
  layoutFrame(cr, *rect, format, k, w, h);
  layout(*font, s, w, h, format, [&](double x, double baseline, size_t start, size_t n) {
    gdi::showFontText(cr, font->hfont, x, baseline, s.data() + start, int(n), true, true, nullptr);
  });
  cairo_identity_matrix(cr);
  cairo_path_t* p = cairo_copy_path(cr);
  for (int i = 0; i < p->num_data; i += p->data[i].header.length) {
    const cairo_path_data_t* d = &p->data[i];
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: path->start({REAL(d[1].point.x), REAL(d[1].point.y)}); break;
      case CAIRO_PATH_LINE_TO: path->add({REAL(d[1].point.x), REAL(d[1].point.y)}, kLine); break;
      case CAIRO_PATH_CURVE_TO:
        for (int j = 1; j <= 3; ++j) path->add({REAL(d[j].point.x), REAL(d[j].point.y)}, kBezier);
        break;
      case CAIRO_PATH_CLOSE_PATH: path->closeFigure(); break;
    }
  }
  cairo_path_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  delete font;
  return Ok;
}

}  // extern "C"
