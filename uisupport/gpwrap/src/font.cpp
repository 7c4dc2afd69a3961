// Fonts: the face the font service picks for the context's logical font,
// drawn through cairo's FreeType faces.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "gdi/gdi_dc.h"
#include "gdi/gdi_font.h"
#include "glyphsvc/font_info.h"
#include "gp_internal.h"
#include "gpwrap/gp_graphics.h"
#include "gpwrap/gp_objects.h"

namespace QxGdiPlus {
namespace detail {

// One opened face with its measures, kept as fractions of the em so that one handle serves every
// font size: an ascent of 0.9 is 18 units at an em of 20. The destructor gives up a cairo
// reference, so a handle is shared by pointer and must not be copied.
struct FaceHandle {
  cairo_font_face_t* face = nullptr;
  float ascent = 0, descent = 0, lineHeight = 0, cellHeight = 0;  // of one em
  // below the baseline (underline) and above it (strikeout), of one em
  float underlinePos = 0.1f, underlineSize = 0.05f, strikeoutPos = 0.25f, strikeoutSize = 0.05f;
  ~FaceHandle() {
    if (face) cairo_font_face_destroy(face);
  }
};

cairo_font_face_t* GpFont::cairoFace() const { return face ? face->face : nullptr; }

namespace {

// Held for the whole of openFace. It covers the cache and the FreeType library, in which two
// threads must not open faces at once.
std::mutex g_faceLock;

FT_Library library() {
  // The initialiser runs once; after a failure the pointer stays null and openFace returns null
  // from then on.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

const cairo_user_data_key_t kFaceKey{};

// One cairo face per font file and face index, kept for the process.
std::shared_ptr<FaceHandle> openFace(const std::string& path, int index) {
  std::lock_guard<std::mutex> lock(g_faceLock);
  // The map's own reference keeps a face open after the last font using it is gone. Failed opens
  // are not entered, so the next request tries the file again.
  static std::map<std::pair<std::string, int>, std::shared_ptr<FaceHandle>> cache;
  auto key = std::make_pair(path, index);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  FT_Library lib = library();
  FT_Face ft = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &ft) != 0) return nullptr;
  auto handle = std::make_shared<FaceHandle>();
  handle->face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  // cairo can hold the font face longer than the handle does, so the FreeType face is closed when
  // the cairo face is destroyed and not by ~FaceHandle.
  if (cairo_font_face_set_user_data(handle->face, &kFaceKey, ft,
                                    [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); }) != CAIRO_STATUS_SUCCESS) {
    // The callback was not attached, so the FreeType face is closed by hand, after the cairo face
    // that uses it. Clearing the pointer stops ~FaceHandle from dropping the same reference again.
    cairo_font_face_destroy(handle->face);
    handle->face = nullptr;
    FT_Done_Face(ft);
    return nullptr;
  }
  // A face without scalable outlines can report 0 units per em; 1000 then avoids a division by
  // zero.
  const double upem = ft->units_per_EM ? ft->units_per_EM : 1000;
  double ascent = ft->ascender, descent = -ft->descender;
  // The OS/2 Windows measures win because GDI takes its cell height from them. With 2048 units per
  // em, 1900 up and 500 down give a cellHeight of about 1.17, which makeFont needs for positive
  // heights.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  }
  handle->ascent = static_cast<float>(ascent / upem);
  handle->descent = static_cast<float>(descent / upem);
  handle->cellHeight = handle->ascent + handle->descent;
  handle->lineHeight = std::max(handle->cellHeight, static_cast<float>(ft->height / upem));
  // FreeType counts the underline position upwards, so one below the baseline is negative; the
  // sign is turned here because drawText adds it downwards. A thickness of 0 leaves the defaults
  // of FaceHandle.
  if (ft->underline_thickness > 0) {
    handle->underlinePos = static_cast<float>(-ft->underline_position / upem);
    handle->underlineSize = static_cast<float>(ft->underline_thickness / upem);
  }
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->yStrikeoutSize > 0) {
    handle->strikeoutPos = static_cast<float>(os2->yStrikeoutPosition / upem);
    handle->strikeoutSize = static_cast<float>(os2->yStrikeoutSize / upem);
  }
  cache.emplace(key, handle);
  return handle;
}

bool logFontOf(HGDIOBJ font, LOGFONTW& lf) {
  return font && GetObjectW(font, sizeof(LOGFONTW), &lf) == static_cast<int>(sizeof(LOGFONTW));
}

icu::UnicodeString faceNameOf(const LOGFONTW& lf) {
  // A name that fills all LF_FACESIZE units has no terminating zero, so the scan is bounded by the
  // array.
  int n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  const char16_t* name = lf.lfFaceName;
  if (n > 0 && name[0] == u'@') ++name, --n;  // the vertical variant has the same face
  return icu::UnicodeString(name, n);
}

// The font of a context as the font service resolves its logical font; the
// GUI font's face stands in for a face it does not know.
GpFont* makeFont(HGDIOBJ font) {
  LOGFONTW lf{};
  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  if (!font) font = gui;
  if (!logFontOf(font, lf)) return nullptr;
  LOGFONTW guiLf{};
  const bool haveGui = logFontOf(gui, guiLf);
  const int weight = lf.lfWeight ? lf.lfWeight : 400;
  const bool italic = lf.lfItalic != 0;
  QXFontService_NS::FS_FontInfo info;
  bool made = info.createFont(faceNameOf(lf), weight, italic);
  if (!made && haveGui) made = info.createFont(faceNameOf(guiLf), weight, italic);
  if (!made) made = info.createFont(u"DejaVu Sans", weight, italic);
  if (!made) return nullptr;
  std::string path;
  info.getFontFileName().getLocalPath().toUTF8String(path);
  auto face = openFace(path, info.getFaceIndex());
  if (!face) return nullptr;
  auto* f = new GpFont;
  f->face = face;
  // A height of 0 asks for the default size: the GUI font's height, or -12 when that is unknown or
  // 0 too. Height -16 gives an em of 16; height 24 with a cellHeight of 1.2 gives 24 / 1.2 = 20.
  LONG height = lf.lfHeight ? lf.lfHeight : (haveGui ? guiLf.lfHeight : -12);
  if (height == 0) height = -12;
  // negative: the em height; positive: the cell height
  f->emSize = height < 0 ? static_cast<float>(-height)
                         : static_cast<float>(height) / (face->cellHeight > 0 ? face->cellHeight : 1.0f);
  f->ascent = face->ascent;
  f->descent = face->descent;
  f->lineHeight = face->lineHeight;
  f->underline = lf.lfUnderline != 0;
  f->strikeout = lf.lfStrikeOut != 0;
  return f;
}

}  // namespace
}  // namespace detail

QLGpFont::QLGpFont(HDC hdc) { createFont(hdc); }

QLGpFont::~QLGpFont() { delete m_font; }

void QLGpFont::createFont(HDC hdc) {
  HGDIOBJ current = GetCurrentObject(hdc, OBJ_FONT);
  if (m_font && current == m_hFont) return;
  delete m_font;
  m_font = nullptr;
  m_hFont = current;
  m_font = detail::makeFont(current);
}

// Makes the whole font and throws it away, since the steps from the font service to FreeType can
// each fail. The opened face stays cached for a later createFont.
bool QLGpFont::isFontAvailable(HDC hdc) {
  detail::GpFont* trial = detail::makeFont(GetCurrentObject(hdc, OBJ_FONT));
  const bool ok = trial != nullptr;
  delete trial;
  return ok;
}

// Text

namespace {

std::string utf8(const char16_t* s, int n) {
  std::string out;
  icu::UnicodeString(s, n).toUTF8String(out);
  return out;
}

double advanceOf(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  return e.x_advance;
}

// The lines of a text: broken at line feeds, and at spaces (or anywhere) to fit a width > 0.
std::vector<std::u16string> layoutLines(cairo_t* cr, const char16_t* text, int length, double width, bool wrap) {
  std::vector<std::u16string> lines;
  std::u16string line;
  auto flush = [&] {
    lines.push_back(line);
    line.clear();
  };
  for (int i = 0; i < length; ++i) {
    const char16_t c = text[i];
    // The CR of a CR LF pair is dropped here, so the pair makes one break, from its LF; a CR on
    // its own breaks too.
    if (c == u'\r' && i + 1 < length && text[i + 1] == u'\n') continue;
    if (c == u'\n' || c == u'\r') {
      flush();
      continue;
    }
    line.push_back(c);
    // A line keeps at least one character even if that is wider than the width; otherwise the
    // break would leave an empty line behind and line.size() - 2 below would wrap around.
    if (!wrap || width <= 0 || line.size() < 2) continue;
    if (advanceOf(cr, utf8(line.data(), static_cast<int>(line.size()))) <= width) continue;
    // too wide: break after the last space, else before this character
    const size_t space = line.find_last_of(u' ', line.size() - 2);
    // The search starts before the character just added, so a space that itself overflows is no
    // break point. With room for four characters, "ab cd" is split when the d arrives: "ab" is
    // flushed, the space is dropped and "cd" starts the next line.
    std::u16string rest;
    if (space != std::u16string::npos) {
      rest = line.substr(space + 1);
      line.resize(space);
    } else {
      rest = line.substr(line.size() - 1);
      line.pop_back();
    }
    flush();
    line = rest;
  }
  // Added even when empty, so a text ending in a line feed has an empty last line and the result
  // holds at least one line.
  lines.push_back(line);
  return lines;
}

bool upright(UChar32 c) {
  const int w = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return w == U_EA_WIDE || w == U_EA_FULLWIDTH;
}

}  // namespace

// Lays out and draws in world units; the drawString overloads call it with the DcGuard held. A
// layout without size is a point: nothing is clipped or wrapped at it, and the alignment works
// around it.
void QLGpGraphics::drawText(const char16_t* text, int length, const QLGpFont* font, const QLGpRectF& layout,
                            const QLGpStringFormat* format, const QLGpBrush* brush) {
  if (!text || !font || !font->handle() || !brush || !brush->handle()) return;
  if (length < 0) {  // up to the terminating zero
    length = 0;
    while (text[length]) ++length;
  }
  if (length == 0) return;
  const detail::GpFont& f = *font->handle();
  const detail::GpStringFormat fmt = format && format->handle() ? *format->handle() : detail::GpStringFormat{};
  cairo_t* cr = m_graphics->begin();
  if (!cr) return;
  cairo_set_font_face(cr, f.cairoFace());
  cairo_set_font_size(cr, f.emSize);
  cairo_font_options_t* options = cairo_font_options_create();
  const int hint = m_graphics->state.textHint;
  cairo_font_options_set_antialias(options, hint == 1 || hint == 2 ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  brush->handle()->setSource(cr);

  const double em = f.emSize, lineHeight = f.lineHeight * em, ascent = f.ascent * em, descent = f.descent * em;
  const bool sized = layout.Width > 0 && layout.Height > 0;
  if (sized && !(fmt.flags & StringFormatFlagsNoClip)) {
    cairo_rectangle(cr, layout.X, layout.Y, layout.Width, layout.Height);
    cairo_clip(cr);
  }
  // With a room of 100 and an extent of 40, align 1 gives 30 and align 2 gives 60. For a point the
  // room is 0, so they give -20 and -40: the text is centred on the point or ends at it.
  auto offset = [](int align, double room, double extent) {
    return align == 1 ? (room - extent) / 2 : align == 2 ? room - extent : 0.0;
  };
  const bool vertical = fmt.flags & StringFormatFlagsDirectionVertical;
  const bool wrap = !(fmt.flags & StringFormatFlagsNoWrap);
  if (!vertical) {
    const auto lines = layoutLines(cr, text, length, layout.Width, wrap);
    double y = layout.Y + offset(fmt.lineAlign, layout.Height, lineHeight * lines.size());
    for (const auto& line : lines) {
      const std::string s = utf8(line.data(), static_cast<int>(line.size()));
      const double x = layout.X + offset(fmt.align, layout.Width, advanceOf(cr, s));
      cairo_move_to(cr, x, y + ascent);
      cairo_show_text(cr, s.c_str());
      const double width = advanceOf(cr, s), baseline = y + ascent;
      const detail::FaceHandle& m = f.metrics();
      if (f.underline && width > 0) {
        // The stored position is the middle of the stroke, hence the half size. With em 20 and the
        // default values the bar reaches from 1.5 to 2.5 below the baseline.
        cairo_rectangle(cr, x, baseline + m.underlinePos * em - m.underlineSize * em / 2, width, m.underlineSize * em);
        cairo_fill(cr);
      }
      if (f.strikeout && width > 0) {
        cairo_rectangle(cr, x, baseline - m.strikeoutPos * em - m.strikeoutSize * em / 2, width, m.strikeoutSize * em);
        cairo_fill(cr);
      }
      y += lineHeight;
    }
  } else {
    // Columns right to left; wide characters stand upright, the others lie on their side.
    const auto lines = layoutLines(cr, text, length, 0, false);
    double right = layout.X + (layout.Width > 0 ? layout.Width : lineHeight);
    for (const auto& line : lines) {
      const double centre = right - lineHeight / 2;
      double y = layout.Y;
      icu::UnicodeString u(line.data(), static_cast<int32_t>(line.size()));
      for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        const UChar32 c = u.char32At(i);
        std::string s;
        icu::UnicodeString(c).toUTF8String(s);
        const double adv = advanceOf(cr, s);
        if (upright(c)) {
          cairo_move_to(cr, centre - adv / 2, y + ascent);
          cairo_show_text(cr, s.c_str());
          y += em;
        } else {
          cairo_save(cr);
          // After the quarter turn the ascent points right and the descent left. With ascent 16
          // and descent 4 the baseline goes 6 left of the centre, so the glyph box spans 10 on
          // either side.
          cairo_translate(cr, centre - (ascent - descent) / 2, y);
          cairo_rotate(cr, M_PI / 2);
          cairo_move_to(cr, 0, 0);
          cairo_show_text(cr, s.c_str());
          cairo_restore(cr);
          y += adv;
        }
      }
      right -= lineHeight;
    }
  }
  m_graphics->finish(cr);
}

void QLGpGraphics::drawString(const char16_t* text, int length, const QLGpFont* font, float x, float y,
                              const QLGpStringFormat* format, const QLGpBrush* brush) {
  DcGuard guard(m_hdc);
  drawText(text, length, font, QLGpRectF{x, y, 0, 0}, format, brush);
}

namespace {
// The part of a text from start, length < 0 meaning up to the end; kept inside the text.
std::pair<const char16_t*, int> part(const icu::UnicodeString& text, int start, int length) {
  const int n = text.length();
  // Out-of-range values are cut, not refused: start 3 and length 10 in "hello" give "lo". The
  // pointer leads into the string's own buffer, so it is valid only while the string lives
  // unchanged.
  start = std::clamp(start, 0, n);
  if (length < 0 || length > n - start) length = n - start;
  return {text.getBuffer() + start, length};
}
}  // namespace

void QLGpGraphics::drawString(const icu::UnicodeString& text, int start, int length, const QLGpFont* font, float x,
                              float y, const QLGpStringFormat* format, const QLGpBrush* brush) {
  DcGuard guard(m_hdc);
  auto [s, n] = part(text, start, length);
  if (n > 0) drawText(s, n, font, QLGpRectF{x, y, 0, 0}, format, brush);
}

void QLGpGraphics::drawString(const char16_t* text, int length, const QLGpFont* font, const RECT& rect,
                              const QLGpStringFormat* format, const QLGpBrush* brush) {
  DcGuard guard(m_hdc);
  drawText(text, length, font,
           QLGpRectF{static_cast<float>(rect.left), static_cast<float>(rect.top),
                     static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top)},
           format, brush);
}

void QLGpGraphics::drawString(const icu::UnicodeString& text, int start, int length, const QLGpFont* font,
                              const RECT& rect, const QLGpStringFormat* format, const QLGpBrush* brush) {
  DcGuard guard(m_hdc);
  auto [s, n] = part(text, start, length);
  if (n > 0)
    drawText(s, n, font,
             QLGpRectF{static_cast<float>(rect.left), static_cast<float>(rect.top),
                       static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top)},
             format, brush);
}

}  // namespace QxGdiPlus
