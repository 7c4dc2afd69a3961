// Complex-script layout over HarfBuzz (shaping with the face file the font
// service chose for the context's font) and ICU (bidirectional levels, scripts,
// Arabic joining).
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gdi/gdi_text.h"
#include "gdi/gdi_uniscribe.h"
#include "gdi_font_internal.h"
#include "gdi_object.h"

namespace gdi {
namespace {

// The face of a font, for shaping, with the last shaping's positions (font units).
struct ShapeCache {
  std::string path;
  int index = -1;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  int upem = 0;
  hb_codepoint_t kashida = 0;
  std::vector<WORD> lastGlyphs;
  std::vector<hb_glyph_position_t> lastPositions;
  ~ShapeCache() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
  }
};

std::string fontPath(const HFONT__& f) {
  std::string path;
  f.face.getFontFileName().getLocalPath().toUTF8String(path);
  return path;
}

// Faces opened for shaping, one per file and face index, for the process.
hb_face_t* sharedFace(const std::string& path, int index) {
  struct Release {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
  };
  static std::mutex lock;
  static std::map<std::pair<std::string, int>, std::unique_ptr<hb_face_t, Release>> faces;
  std::lock_guard<std::mutex> g(lock);
  const auto key = std::make_pair(path, index);
  if (auto it = faces.find(key); it != faces.end()) return it->second.get();
  hb_face_t* face = nullptr;
  if (hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str())) {
    face = hb_face_create(blob, unsigned(std::max(0, index)));
    hb_blob_destroy(blob);
    if (hb_face_get_glyph_count(face) == 0) {
      hb_face_destroy(face);
      face = nullptr;
    }
  }
  faces[key].reset(face);
  return face;
}

// The cache for the context's font, (re)filled when the font's face changed.
ShapeCache* cacheFor(HDC hdc, SCRIPT_CACHE* cache) {
  if (!cache) return nullptr;
  auto* c = static_cast<ShapeCache*>(*cache);
  if (!hdc) return c && c->font ? c : nullptr;
  HFONT__* f = fontOf(hdc);
  if (!f) return nullptr;
  const std::string path = fontPath(*f);
  if (path.empty()) return nullptr;
  if (c && c->path == path && c->index == f->face.getFaceIndex() && c->font) return c;
  hb_face_t* face = sharedFace(path, f->face.getFaceIndex());
  if (!face) return nullptr;
  if (!c) {
    c = new ShapeCache;
    *cache = c;
  }
  if (c->font) hb_font_destroy(c->font);
  if (c->face) hb_face_destroy(c->face);
  c->path = path;
  c->index = f->face.getFaceIndex();
  c->face = hb_face_reference(face);
  c->upem = int(hb_face_get_upem(c->face));
  c->font = hb_font_create(c->face);
  hb_font_set_scale(c->font, c->upem, c->upem);
  if (!hb_font_get_nominal_glyph(c->font, 0x0640, &c->kashida)) c->kashida = 0;
  c->lastGlyphs.clear();
  c->lastPositions.clear();
  return c;
}

// Font units to the context font's logical units.
double scaleOf(HDC hdc, const ShapeCache& c) {
  HFONT__* f = fontOf(hdc);
  const QXFontService_NS::FS_NewTextMetricEx* m = f ? f->getMetrics() : nullptr;
  if (!m || c.upem <= 0) return 0;
  // unitScale is per the service's units per em, which equals the file's.
  const int serviceUpem = f->face.getUnitsPerEm();
  return serviceUpem > 0 ? unitScale(*f, *m) * serviceUpem / c.upem : 0;
}

bool isTransparentJoin(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_JOINING_TYPE) == U_JT_TRANSPARENT; }

// Character i of the text joins the next letter: a stretchable join.
bool joinsNext(const char16_t* text, int count, int i) {
  UChar32 c;
  int at = i;
  U16_NEXT(text, at, count, c);
  const int32_t t = u_getIntPropertyValue(c, UCHAR_JOINING_TYPE);
  if (t != U_JT_DUAL_JOINING && t != U_JT_LEFT_JOINING && t != U_JT_JOIN_CAUSING) return false;
  while (at < count) {
    UChar32 n;
    U16_NEXT(text, at, count, n);
    if (isTransparentJoin(n)) continue;
    const int32_t u = u_getIntPropertyValue(n, UCHAR_JOINING_TYPE);
    return u == U_JT_DUAL_JOINING || u == U_JT_RIGHT_JOINING || u == U_JT_JOIN_CAUSING;
  }
  return false;
}

hb_script_t hbScript(WORD script) {
  const char* tag = uscript_getShortName(static_cast<UScriptCode>(script));
  return tag ? hb_script_from_string(tag, -1) : HB_SCRIPT_INVALID;
}

// One run shaped; glyphs in visual order (logical with logicalOrder).
struct Shaped {
  std::vector<WORD> glyphs;
  std::vector<hb_glyph_position_t> positions;
  std::vector<uint32_t> clusters;  // text unit of each glyph's cluster
};

bool shapeRun(ShapeCache& c, const char16_t* text, int count, bool rtl, WORD script, bool logicalOrder, Shaped& out) {
  hb_buffer_t* b = hb_buffer_create();
  hb_buffer_add_utf16(b, reinterpret_cast<const uint16_t*>(text), count, 0, count);
  hb_buffer_set_direction(b, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  const hb_script_t s = hbScript(script);
  if (s != HB_SCRIPT_INVALID && s != HB_SCRIPT_COMMON && s != HB_SCRIPT_INHERITED) hb_buffer_set_script(b, s);
  hb_buffer_guess_segment_properties(b);
  hb_shape(c.font, b, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, nullptr);
  const bool ok = n > 0 && info && pos;
  if (ok) {
    out.glyphs.resize(n);
    out.positions.assign(pos, pos + n);
    out.clusters.resize(n);
    for (unsigned i = 0; i < n; ++i) {
      out.glyphs[i] = WORD(std::min<hb_codepoint_t>(info[i].codepoint, 0xFFFF));
      out.clusters[i] = info[i].cluster;
    }
    if (rtl && logicalOrder) {
      std::reverse(out.glyphs.begin(), out.glyphs.end());
      std::reverse(out.positions.begin(), out.positions.end());
      std::reverse(out.clusters.begin(), out.clusters.end());
    }
  }
  hb_buffer_destroy(b);
  return ok;
}

// Whole-unit advances whose running sums round the exact positions.
std::vector<int> roundedAdvances(const std::vector<hb_glyph_position_t>& pos, double scale) {
  std::vector<int> out(pos.size());
  double p = 0;
  long long previous = 0;
  for (size_t i = 0; i < pos.size(); ++i) {
    p += pos[i].x_advance * scale;
    const long long r = std::llround(p);
    out[i] = int(r - previous);
    previous = r;
  }
  return out;
}

// Items in logical order: runs of one bidirectional level and one script.
bool itemize(const char16_t* text, int count, int paragraphLevel, std::vector<SCRIPT_ITEM>& items) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, void (*)(UBiDi*)> bidi(ubidi_open(), ubidi_close);
  if (!bidi) return false;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text), count, UBiDiLevel(paragraphLevel & 1), nullptr, &err);
  if (U_FAILURE(err)) return false;
  // Scripts per unit, shared characters taking their neighbours' script within their level run.
  std::vector<UScriptCode> scripts(size_t(count), USCRIPT_COMMON);
  auto scriptRun = [&](int32_t from, int32_t limit) {
    UScriptCode current = USCRIPT_COMMON;
    for (int32_t i = from; i < limit;) {
      const int32_t at = i;
      UChar32 c;
      U16_NEXT(text, i, limit, c);
      UErrorCode e = U_ZERO_ERROR;
      UScriptCode s = uscript_getScript(c, &e);
      if (U_FAILURE(e) || s == USCRIPT_COMMON || s == USCRIPT_INHERITED || s == USCRIPT_UNKNOWN) s = current;
      current = s;
      for (int32_t k = at; k < i; ++k) scripts[size_t(k)] = s;
    }
    UScriptCode first = USCRIPT_COMMON;
    for (int32_t i = from; i < limit && first == USCRIPT_COMMON; ++i) first = scripts[size_t(i)];
    for (int32_t i = from; i < limit && scripts[size_t(i)] == USCRIPT_COMMON; ++i) scripts[size_t(i)] = first;
  };
  for (int32_t at = 0; at < count;) {
    int32_t limit = 0;
    ubidi_getLogicalRun(bidi.get(), at, &limit, nullptr);
    if (limit <= at) return false;
    scriptRun(at, limit);
    at = limit;
  }
  int32_t at = 0;
  while (at < count) {
    int32_t limit = 0;
    UBiDiLevel level = 0;
    ubidi_getLogicalRun(bidi.get(), at, &limit, &level);
    if (limit <= at) return false;
    for (int32_t i = at; i < limit;) {
      int32_t j = i + 1;
      while (j < limit && scripts[size_t(j)] == scripts[size_t(i)]) ++j;
      SCRIPT_ITEM item;
      item.iCharPos = i;
      item.a.eScript = WORD(scripts[size_t(i)]);
      item.a.fRTL = item.a.fLayoutRTL = (level & 1) != 0;
      item.a.s.uBidiLevel = level;
      items.push_back(item);
      i = j;
    }
    at = limit;
  }
  return true;
}

}  // namespace

// A line laid out as the context lays out complex text: items in visual order,
// their glyphs and advances, and the text unit of each glyph's cluster.
bool shapeLine(HDC hdc, const char16_t* text, int count, bool rtlReading, std::vector<WORD>& glyphs,
               std::vector<int>& advances, std::vector<int>& clusters) {
  if (!hdc || !text || count <= 0) return false;
  SCRIPT_CACHE cache = nullptr;
  ShapeCache* c = cacheFor(hdc, &cache);
  std::unique_ptr<ShapeCache> owner(static_cast<ShapeCache*>(cache));
  if (!c) return false;
  std::vector<SCRIPT_ITEM> items;
  if (!itemize(text, count, rtlReading ? 1 : 0, items)) return false;
  // Visual order of the items by their levels.
  std::vector<UBiDiLevel> levels;
  for (const SCRIPT_ITEM& i : items) levels.push_back(UBiDiLevel(i.a.s.uBidiLevel));
  std::vector<int32_t> order(items.size());
  ubidi_reorderVisual(levels.data(), int32_t(levels.size()), order.data());
  const double scale = scaleOf(hdc, *c);
  std::vector<hb_glyph_position_t> positions;
  for (int32_t v : order) {
    const SCRIPT_ITEM& item = items[size_t(v)];
    const int end = size_t(v) + 1 < items.size() ? items[size_t(v) + 1].iCharPos : count;
    Shaped s;
    if (!shapeRun(*c, text + item.iCharPos, end - item.iCharPos, item.a.fRTL, item.a.eScript, false, s)) return false;
    for (size_t g = 0; g < s.glyphs.size(); ++g) {
      glyphs.push_back(s.glyphs[g]);
      positions.push_back(s.positions[g]);
      clusters.push_back(item.iCharPos + int(s.clusters[g]));
    }
  }
  advances = roundedAdvances(positions, scale);
  return !glyphs.empty();
}

// Whether the text needs shaping or reordering: right-to-left or joining scripts,
// or scripts whose characters combine into clusters.
bool needsLayout(const char16_t* text, int count) {
  for (int i = 0; i < count;) {
    UChar32 c;
    U16_NEXT(text, i, count, c);
    const int32_t d = u_charDirection(c);
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_ARABIC_NUMBER) return true;
    UErrorCode e = U_ZERO_ERROR;
    switch (uscript_getScript(c, &e)) {
      case USCRIPT_DEVANAGARI: case USCRIPT_BENGALI: case USCRIPT_GURMUKHI: case USCRIPT_GUJARATI:
      case USCRIPT_ORIYA: case USCRIPT_TAMIL: case USCRIPT_TELUGU: case USCRIPT_KANNADA:
      case USCRIPT_MALAYALAM: case USCRIPT_SINHALA: case USCRIPT_THAI: case USCRIPT_LAO:
      case USCRIPT_TIBETAN: case USCRIPT_MYANMAR: case USCRIPT_KHMER: case USCRIPT_MONGOLIAN:
        return true;
      default: break;
    }
  }
  return false;
}

}  // namespace gdi

using gdi::ShapeCache;

HRESULT ScriptItemize(LPCWSTR text, int count, int maxItems, const SCRIPT_CONTROL*, const SCRIPT_STATE* state,
                      SCRIPT_ITEM* items, int* itemCount) {
  if (!text || count <= 0 || maxItems < 2 || !items) return E_INVALIDARG;
  std::vector<SCRIPT_ITEM> found;
  if (!gdi::itemize(text, count, state ? state->uBidiLevel : 0, found)) return E_FAIL;
  if (int(found.size()) + 1 > maxItems) return E_OUTOFMEMORY;
  std::copy(found.begin(), found.end(), items);
  items[found.size()] = SCRIPT_ITEM{};
  items[found.size()].iCharPos = count;
  if (itemCount) *itemCount = int(found.size());
  return S_OK;
}

HRESULT ScriptShape(HDC hdc, SCRIPT_CACHE* cache, LPCWSTR chars, int count, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount) {
  if (!cache || !chars || count <= 0 || !analysis || !glyphs || !clusters || !attributes || !glyphCount)
    return E_INVALIDARG;
  ShapeCache* c = gdi::cacheFor(hdc, cache);
  if (!c) return hdc ? E_FAIL : E_PENDING;
  gdi::Shaped s;
  if (!gdi::shapeRun(*c, chars, count, analysis->fRTL, analysis->eScript, analysis->fLogicalOrder, s)) return E_FAIL;
  if (int(s.glyphs.size()) > maxGlyphs) return E_OUTOFMEMORY;
  const int n = int(s.glyphs.size());
  // The cluster map: each unit points at the first glyph (in the array) of its cluster.
  for (int i = 0; i < count; ++i) clusters[i] = 0xFFFF;
  for (int g = 0; g < n; ++g) {
    const int u = int(s.clusters[g]);
    if (u < count && (clusters[u] == 0xFFFF || g < clusters[u])) clusters[u] = WORD(g);
  }
  WORD last = 0;
  for (int i = 0; i < count; ++i) {
    if (clusters[i] == 0xFFFF) clusters[i] = last;
    last = clusters[i];
  }
  const bool arabic = analysis->eScript == USCRIPT_ARABIC || analysis->eScript == USCRIPT_SYRIAC;
  for (int g = 0; g < n; ++g) {
    const int u = std::min<int>(int(s.clusters[g]), count - 1);
    SCRIPT_VISATTR& a = attributes[g];
    a = SCRIPT_VISATTR{};
    a.fClusterStart = clusters[u] == g;
    a.fDiacritic = hb_ot_layout_get_glyph_class(c->face, s.glyphs[g]) == HB_OT_LAYOUT_GLYPH_CLASS_MARK;
    a.fZeroWidth = s.positions[g].x_advance == 0;
    if (!a.fClusterStart || a.fDiacritic) continue;
    if (chars[u] == u' ' || chars[u] == 0x00A0) a.uJustification = arabic ? SCRIPT_JUSTIFY_ARABIC_BLANK : SCRIPT_JUSTIFY_BLANK;
    else if (arabic && gdi::joinsNext(chars, count, u)) a.uJustification = SCRIPT_JUSTIFY_ARABIC_KASHIDA;
    else a.uJustification = arabic ? SCRIPT_JUSTIFY_NONE : SCRIPT_JUSTIFY_CHARACTER;
  }
  std::copy(s.glyphs.begin(), s.glyphs.end(), glyphs);
  c->lastGlyphs = s.glyphs;
  c->lastPositions = s.positions;
  *glyphCount = n;
  return S_OK;
}

HRESULT ScriptPlace(HDC hdc, SCRIPT_CACHE* cache, const WORD* glyphs, int count, const SCRIPT_VISATTR*,
                    SCRIPT_ANALYSIS*, int* advances, GOFFSET* offsets, ABC* abc) {
  if (!cache || !glyphs || count <= 0 || !advances) return E_INVALIDARG;
  ShapeCache* c = gdi::cacheFor(hdc, cache);
  if (!c) return hdc ? E_FAIL : E_PENDING;
  if (!hdc) return E_PENDING;
  std::vector<hb_glyph_position_t> pos;
  if (c->lastGlyphs.size() == size_t(count) && std::equal(glyphs, glyphs + count, c->lastGlyphs.begin())) {
    pos = c->lastPositions;
  } else {
    pos.resize(size_t(count));
    for (int g = 0; g < count; ++g) {
      pos[size_t(g)] = hb_glyph_position_t{};
      pos[size_t(g)].x_advance = hb_font_get_glyph_h_advance(c->font, glyphs[g]);
    }
  }
  const double scale = gdi::scaleOf(hdc, *c);
  const std::vector<int> a = gdi::roundedAdvances(pos, scale);
  long long sum = 0;
  for (int g = 0; g < count; ++g) {
    advances[g] = a[size_t(g)];
    sum += a[size_t(g)];
    if (offsets) {
      offsets[g].du = LONG(std::lround(pos[size_t(g)].x_offset * scale));
      offsets[g].dv = LONG(std::lround(pos[size_t(g)].y_offset * scale));
    }
  }
  if (abc) *abc = ABC{0, UINT(std::clamp<long long>(sum, 0, 0x7FFFFFFF)), 0};
  return S_OK;
}

HRESULT ScriptJustify(const SCRIPT_VISATTR* attributes, const int* advances, int count, int dx, int minKashida,
                      int* justified) {
  if (!attributes || !advances || count <= 0 || !justified) return E_INVALIDARG;
  std::copy(advances, advances + count, justified);
  if (dx == 0) return S_OK;
  auto glyphsOf = [&](auto test) {
    std::vector<int> out;
    for (int g = 0; g < count; ++g)
      if (test(attributes[g])) out.push_back(g);
    return out;
  };
  std::vector<int> points;
  if (dx > 0) {
    points = glyphsOf([](const SCRIPT_VISATTR& a) { return a.uJustification == SCRIPT_JUSTIFY_ARABIC_KASHIDA; });
    // Whole kashidas only: fewer joins stretch when the room is short.
    if (!points.empty() && minKashida > 0) {
      const int most = dx / minKashida;
      if (most == 0) points.clear();
      else if (int(points.size()) > most) points.resize(size_t(most));
    }
  }
  if (points.empty())
    points = glyphsOf([](const SCRIPT_VISATTR& a) {
      return a.uJustification == SCRIPT_JUSTIFY_BLANK || a.uJustification == SCRIPT_JUSTIFY_ARABIC_BLANK;
    });
  if (points.empty())
    points = glyphsOf([](const SCRIPT_VISATTR& a) { return a.fClusterStart && !a.fDiacritic && !a.fZeroWidth; });
  if (points.empty()) return S_OK;
  const int n = int(points.size());
  for (int k = 0; k < n; ++k) {
    int share = dx / n + (k < std::abs(dx % n) ? (dx < 0 ? -1 : 1) : 0);
    int& a = justified[points[size_t(k)]];
    if (a + share < 0) share = -a;  // a glyph never runs backward
    a += share;
  }
  return S_OK;
}

HRESULT ScriptTextOut(HDC hdc, SCRIPT_CACHE* cache, int x, int y, UINT options, const RECT* rect,
                      const SCRIPT_ANALYSIS* analysis, LPCWSTR, int, const WORD* glyphs, int count, const int* advances,
                      const int* justified, const GOFFSET* offsets) {
  if (!hdc || !cache || !glyphs || count <= 0 || !advances) return E_INVALIDARG;
  ShapeCache* c = gdi::cacheFor(hdc, cache);
  if (!c) return E_FAIL;
  const bool rtl = analysis && analysis->fRTL;
  // Absolute positions along the line and upward moves, kashidas filling grown joins.
  std::vector<WORD> ids;
  std::vector<double> xs, ys;
  double pen = 0;
  for (int g = 0; g < count; ++g) {
    const int natural = advances[g];
    const int cell = justified ? justified[g] : natural;
    const int grown = cell - natural;
    double at = pen;
    if (grown > 0 && c->kashida != 0) {
      const int kashida = std::max(1, int(std::lround(hb_font_get_glyph_h_advance(c->font, c->kashida) *
                                                       gdi::scaleOf(hdc, *c))));
      // Enough kashidas to join the gap, a bounded number however wide it is.
      const int pieces = std::min((grown + kashida - 1) / kashida, 256);
      const double start = rtl ? pen : pen + natural;
      for (int k = 0; k < pieces; ++k) {
        ids.push_back(WORD(c->kashida));
        xs.push_back(start + double(grown) * k / pieces);
        ys.push_back(0);
      }
      if (rtl) at = pen + grown;
    }
    ids.push_back(glyphs[g]);
    xs.push_back(at + (offsets ? offsets[g].du : 0));
    ys.push_back(offsets ? offsets[g].dv : 0);
    pen += cell;
  }
  // One glyph output: pairs of moves to the next glyph, along and against y.
  std::vector<int> pairs;
  const size_t n = ids.size();
  for (size_t k = 0; k < n; ++k) {
    const double nextX = k + 1 < n ? xs[k + 1] : pen;
    const double nextY = k + 1 < n ? ys[k + 1] : 0;
    pairs.push_back(int(std::lround(nextX) - std::lround(xs[k])));
    pairs.push_back(int(std::lround(nextY) - std::lround(ys[k])));
  }
  const UINT align = GetTextAlign(hdc);
  const bool fromLeft = (align & TA_CENTER) == TA_LEFT;
  const int refX = fromLeft ? x + int(std::lround(xs[0])) : x;
  const int refY = y - int(std::lround(ys[0]));
  const BOOL ok = ExtTextOutW(hdc, refX, refY, ETO_GLYPH_INDEX | ETO_PDY | (options & (ETO_OPAQUE | ETO_CLIPPED)), rect,
                              reinterpret_cast<LPCWSTR>(ids.data()), UINT(n), pairs.data());
  return ok ? S_OK : E_FAIL;
}

HRESULT ScriptGetFontProperties(HDC hdc, SCRIPT_CACHE* cache, SCRIPT_FONTPROPERTIES* properties) {
  if (!cache || !properties) return E_INVALIDARG;
  ShapeCache* c = gdi::cacheFor(hdc, cache);
  if (!c) return hdc ? E_FAIL : E_PENDING;
  hb_codepoint_t blank = 0;
  hb_font_get_nominal_glyph(c->font, 0x20, &blank);
  *properties = SCRIPT_FONTPROPERTIES{};
  properties->wgBlank = WORD(blank);
  properties->wgKashida = WORD(c->kashida);
  if (c->kashida != 0 && hdc)
    properties->iKashidaWidth =
        int(std::lround(hb_font_get_glyph_h_advance(c->font, c->kashida) * gdi::scaleOf(hdc, *c)));
  return S_OK;
}

HRESULT ScriptFreeCache(SCRIPT_CACHE* cache) {
  if (!cache) return E_INVALIDARG;
  delete static_cast<ShapeCache*>(*cache);
  *cache = nullptr;
  return S_OK;
}

DWORD GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results, DWORD flags) {
  if (!hdc || !text || count <= 0) return 0;
  std::vector<WORD> glyphs;
  std::vector<int> dx, clusters;
  const bool rtl = (GetTextAlign(hdc) & TA_RTLREADING) != 0;
  if (!gdi::shapeLine(hdc, text, count, rtl, glyphs, dx, clusters)) return 0;
  long long width = 0;
  for (int a : dx) width += a;
  const size_t room = results && results->lpGlyphs ? results->nGlyphs : glyphs.size();
  if ((flags & GCP_JUSTIFY) && (flags & GCP_MAXEXTENT) && maxExtent > width) {
    int extra = int(maxExtent - width);
    // Joins that stretch: a letter joining the next, in visual order the glyph left of
    // it gets the kashidas between them.
    SCRIPT_CACHE cache = nullptr;
    gdi::cacheFor(hdc, &cache);
    std::unique_ptr<ShapeCache> owner(static_cast<ShapeCache*>(cache));
    if (owner && !owner->font) owner.reset();
    std::vector<size_t> joins;
    if ((flags & GCP_KASHIDA) && owner && owner->kashida != 0) {
      for (size_t g = 0; g < glyphs.size(); ++g) {
        const int u = clusters[g];
        const bool clusterStart = g == 0 || clusters[g - 1] != u;
        if (clusterStart && gdi::joinsNext(text, count, u)) joins.push_back(g);
      }
    }
    const int kashida =
        owner && owner->kashida ? std::max(1, int(std::lround(hb_font_get_glyph_h_advance(owner->font, owner->kashida) *
                                                              gdi::scaleOf(hdc, *owner))))
                                : 0;
    if (!joins.empty() && kashida > 0) {
      // Kashidas go in while there is room for their glyphs; the last join takes the rest.
      std::vector<WORD> outGlyphs;
      std::vector<int> outDx;
      size_t next = 0;
      const int n = int(joins.size());
      for (size_t g = 0; g < glyphs.size(); ++g) {
        if (next < joins.size() && joins[next] == g) {
          const int k = int(next);
          const int share = extra / n + (k < extra % n ? 1 : 0);
          const int pieces = share > 0 ? (share + kashida - 1) / kashida : 0;
          for (int p = 0; p < pieces && outGlyphs.size() + (glyphs.size() - g) < room; ++p) {
            outGlyphs.push_back(WORD(owner->kashida));
            outDx.push_back(share / pieces + (p < share % pieces ? 1 : 0));
          }
          ++next;
        }
        outGlyphs.push_back(glyphs[g]);
        outDx.push_back(dx[g]);
      }
      long long placed = 0;
      for (int a : outDx) placed += a;
      if (!outDx.empty()) outDx.back() += int(maxExtent - placed);
      glyphs.swap(outGlyphs);
      dx.swap(outDx);
    } else {
      std::vector<size_t> blanks;
      for (size_t g = 0; g < glyphs.size(); ++g)
        if (text[clusters[g]] == u' ') blanks.push_back(g);
      for (size_t k = 0; k < blanks.size(); ++k)
        dx[blanks[k]] += extra / int(blanks.size()) + (int(k) < extra % int(blanks.size()) ? 1 : 0);
    }
    width = 0;
    for (int a : dx) width += a;
  }
  if (results) {
    const size_t n = std::min(glyphs.size(), room);
    if (results->lpGlyphs) std::copy(glyphs.begin(), glyphs.begin() + long(n), reinterpret_cast<WORD*>(results->lpGlyphs));
    if (results->lpDx) std::copy(dx.begin(), dx.begin() + long(n), results->lpDx);
    results->nGlyphs = UINT(n);
    results->nMaxFit = count;
    if (results->lpOrder || results->lpCaretPos) {
      for (int i = 0; i < count; ++i) {
        if (results->lpOrder) results->lpOrder[i] = 0;
        if (results->lpCaretPos) results->lpCaretPos[i] = 0;
      }
      int x = 0;
      for (size_t g = 0; g < glyphs.size(); ++g) {
        const int u = g < clusters.size() ? clusters[g] : 0;
        if (u >= 0 && u < count) {
          if (results->lpOrder) results->lpOrder[u] = UINT(std::min(g, n));
          if (results->lpCaretPos) results->lpCaretPos[u] = x;
        }
        x += dx[g];
      }
    }
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(hdc, &tm);
  const DWORD w = DWORD(std::clamp<long long>(width, 0, 0xFFFF)), h = DWORD(std::clamp<LONG>(tm.tmHeight, 0, 0xFFFF));
  return w | (h << 16);
}
