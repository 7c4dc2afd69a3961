// Fonts over the font service: a font object holds the service's face at the
// LOGFONTW's height; metrics are the face's OS/2 Windows ascent and descent
// and its horizontal (hmtx) or vertical (vmtx) advances, scaled to that height.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "corelib/qxchar.h"
#include "gdi/gdi_font.h"
#include "gdi_font_internal.h"
#include "gdi_object.h"
#include "fpbase/reader.h"
#include "glyphsvc/font_info.h"

using QXFontService_NS::FS_FontInfo;
using QXFontService_NS::FS_NewTextMetricEx;

namespace gdi {
namespace {

std::mutex g_guiMutex;
std::u16string g_guiFace = u"IPAexGothic";
int g_guiHeight = 12;
HFONT__* g_stockGui = nullptr;  // made on first use, rebuilt when the setting changes

icu::UnicodeString faceOf(const LOGFONTW& lf) {
  int32_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  return icu::UnicodeString(lf.lfFaceName, n);
}

void copyFace(LOGFONTW& lf, const icu::UnicodeString& face) {
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  const int32_t n = std::min<int32_t>(face.length(), LF_FACESIZE - 1);
  for (int32_t i = 0; i < n; ++i) lf.lfFaceName[i] = face.charAt(i);
}

std::u16string guiFace() {
  std::lock_guard<std::mutex> g(g_guiMutex);
  return g_guiFace;
}

int guiHeight() {
  std::lock_guard<std::mutex> g(g_guiMutex);
  return g_guiHeight;
}

bool openService() {
  static const bool ok = QXFontService_NS::FontServiceOpen(nullptr) == QXFontService_NS::FS_NO_ERROR;
  return ok;
}

// The face the service gives a family at a weight and slant, or the GUI
// font's face standing in for a family it does not know, as a Windows font
// mapper substitutes one; false when neither can be made.
bool findFace(const icu::UnicodeString& face, int weight, bool italic, FS_FontInfo& out) {
  if (!face.isEmpty() && out.createFont(face, weight, italic)) return true;
  const std::u16string gui = guiFace();
  return out.createFont(icu::UnicodeString(gui.data(), int32_t(gui.size())), weight, italic) ||
         out.createFont(u"DejaVu Sans", weight, italic);
}

// Face lookups by family, weight and slant: fonts are made again and again
// for the same few descriptions (a line at a time), and the service's name
// search is the dear part of making one. Each handle still gets a font object
// of its own; the entries share the service's fonts, which the service keeps.
// Cleared when installed fonts are added or the GUI face (the stand-in)
// changes.
struct FaceKey {
  std::u16string face;
  int weight;
  bool italic;
  bool operator<(const FaceKey& o) const {
    return std::tie(face, weight, italic) < std::tie(o.face, o.weight, o.italic);
  }
};
struct FaceEntry {
  bool made = false;
  FS_FontInfo face;
  std::shared_ptr<FaceNames> names = std::make_shared<FaceNames>();
};
constexpr size_t kMaxFaceEntries = 256;
std::mutex g_faceMutex;
std::map<FaceKey, FaceEntry> g_faces;
uint64_t g_facesGeneration = 0;
uint64_t g_guiEpoch = 0;  // counts GUI face changes

void dropFaceLookups() {
  std::lock_guard<std::mutex> g(g_faceMutex);
  g_faces.clear();
  ++g_guiEpoch;
}

bool lookUpFace(const icu::UnicodeString& face, int weight, bool italic, FS_FontInfo& out,
                std::shared_ptr<FaceNames>& names) {
  FaceKey key{std::u16string(face.getBuffer(), size_t(face.length())), weight, italic};
  const uint64_t generation = QXFontService_NS::FS_GetFontSetGeneration();
  uint64_t epoch = 0;
  {
    std::lock_guard<std::mutex> g(g_faceMutex);
    epoch = g_guiEpoch;
    if (generation != g_facesGeneration) {
      g_faces.clear();
      g_facesGeneration = generation;
    }
    if (auto it = g_faces.find(key); it != g_faces.end()) {
      if (it->second.made) {
        out = it->second.face;
        names = it->second.names;
      }
      return it->second.made;
    }
  }
  const bool made = findFace(face, weight, italic, out);
  std::lock_guard<std::mutex> g(g_faceMutex);
  // Fonts added or a GUI face set meanwhile may answer differently: keep the
  // answer only while both are as they were when it was found.
  if (generation == QXFontService_NS::FS_GetFontSetGeneration() && generation == g_facesGeneration &&
      epoch == g_guiEpoch) {
    if (g_faces.size() >= kMaxFaceEntries) g_faces.clear();
    FaceEntry& e = g_faces[std::move(key)];
    e.made = made;
    if (made) {
      e.face = out;
      names = e.names;
    }
  }
  return made;
}

HFONT__* makeFont(const LOGFONTW& in) {
  if (!openService()) return nullptr;
  auto font = std::make_unique<HFONT__>();
  font->lf = in;
  icu::UnicodeString face = faceOf(in);
  if (face.startsWith(u"@")) {
    font->vertical = true;
    face.remove(0, 1);
  }
  const int weight = in.lfWeight > 0 ? std::min<int>(in.lfWeight, 1000) : FW_NORMAL;
  const bool italic = in.lfItalic != 0;
  if (!lookUpFace(face, weight, italic, font->face, font->names)) return nullptr;
  if (font->lf.lfHeight == 0) font->lf.lfHeight = -guiHeight();
  return font.release();
}

}  // namespace

namespace {

// The deferred face of the stock GUI font: its own face, else DejaVu Sans.
bool resolveFace(HFONT__& f) {
  if (f.resolved.load(std::memory_order_acquire)) return f.faceOk;
  std::lock_guard<std::mutex> g(f.resolveMutex);
  if (!f.resolved.load(std::memory_order_relaxed)) {
    const icu::UnicodeString face(f.pendingFace.data(), int32_t(f.pendingFace.size()));
    f.faceOk = openService() &&
               (f.face.createFont(face, FW_NORMAL, false) || f.face.createFont(u"DejaVu Sans", FW_NORMAL, false));
    f.resolved.store(true, std::memory_order_release);
  }
  return f.faceOk;
}

}  // namespace

HFONT__* fontOf(HDC hdc) {
  if (!hdc) return nullptr;
  auto* f = objectAs<HFONT__>(hdc->font, OBJ_FONT);
  if (!f) f = objectAs<HFONT__>(GetStockObject(DEFAULT_GUI_FONT), OBJ_FONT);
  return f && resolveFace(*f) ? f : nullptr;
}

namespace {

LONG roundLong(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, -2147483647.0, 2147483647.0);
  return static_cast<LONG>(std::lround(v));
}

BYTE charSetOf(const FS_FontInfo& face) {
  const uint32_t cp = face.getCodePageRangeBitFields().range1;
  if (cp & (1u << 17)) return SHIFTJIS_CHARSET;
  if (cp & 1u) return ANSI_CHARSET;
  if (cp & (1u << 18)) return GB2312_CHARSET;
  if (cp & (1u << 19)) return HANGUL_CHARSET;
  if (cp & (1u << 20)) return CHINESEBIG5_CHARSET;
  if (cp & (1u << 21)) return JOHAB_CHARSET;
  if (cp & (1u << 31)) return SYMBOL_CHARSET;
  return ANSI_CHARSET;
}

}  // namespace

// Scale from font units to the font's size.
double unitScale(const HFONT__& f, const FS_NewTextMetricEx& m) {
  const int upem = f.face.getUnitsPerEm();
  if (upem <= 0) return 0;
  const double em = f.lf.lfHeight < 0 ? -double(f.lf.lfHeight) : 0;
  if (em > 0) return em / upem;
  // Cell height: ascent + descent at the em give the cell at em units.
  const double cell = double(m.ascent) + double(m.descent);
  return cell > 0 ? double(f.lf.lfHeight) / cell : 0;
}

namespace {
// Vertical advances (vhea/vmtx) in font units, read once per face from the
// sfnt data the font service hands out (a file's own program in place, mapped);
// empty when the face has none.
std::mutex g_vertMutex;
std::map<std::pair<const void*, int>, std::vector<uint16_t>> g_vertAdvances;

std::vector<uint16_t> readVerticalAdvances(const FS_FontInfo& face) {
  std::vector<uint16_t> out;
  if (!face.hasVerticalMetrics()) return out;
  QXFontService_NS::FS_FontBytes bytes;
  if (!face.getEmbedFontBytes(bytes)) return out;
  fpbase::Reader r(bytes.data, bytes.size);
  uint32_t tag = 0;
  if (!r.u32be(tag)) return out;
  size_t base = 0;
  if (tag == 0x74746366u) {  // 'ttcf': the face's offset table
    uint32_t version, count, offset;
    if (!r.u32be(version) || !r.u32be(count) || uint32_t(face.getFaceIndex()) >= count ||
        !r.skip(size_t(face.getFaceIndex()) * 4) || !r.u32be(offset))
      return out;
    base = offset;
  }
  uint16_t numTables = 0;
  if (!r.seek(base + 4) || !r.u16be(numTables) || !r.skip(6)) return out;
  uint32_t vheaAt = 0, vheaLen = 0, vmtxAt = 0, vmtxLen = 0;
  for (uint16_t i = 0; i < numTables; ++i) {
    uint32_t t, sum, at, len;
    if (!r.u32be(t) || !r.u32be(sum) || !r.u32be(at) || !r.u32be(len)) return out;
    if (t == 0x76686561u) vheaAt = at, vheaLen = len;  // 'vhea'
    if (t == 0x766D7478u) vmtxAt = at, vmtxLen = len;  // 'vmtx'
  }
  uint16_t longMetrics = 0;
  if (vheaLen < 36 || !r.seek(size_t(vheaAt) + 34) || !r.u16be(longMetrics) || longMetrics == 0) return out;
  if (size_t(longMetrics) * 4 > vmtxLen || !r.seek(vmtxAt)) return out;
  out.reserve(longMetrics);
  for (uint16_t i = 0; i < longMetrics; ++i) {
    uint16_t adv;
    int16_t tsb;
    if (!r.u16be(adv) || !r.i16be(tsb)) {
      out.clear();
      return out;
    }
    out.push_back(adv);
  }
  return out;
}

int32_t vertAdvanceUnits(const FS_FontInfo& face, uint16_t glyph) {
  const auto key = std::make_pair(static_cast<const void*>(face.getFontObject()), face.getFaceIndex());
  std::lock_guard<std::mutex> g(g_vertMutex);
  auto it = g_vertAdvances.find(key);
  if (it == g_vertAdvances.end()) it = g_vertAdvances.emplace(key, readVerticalAdvances(face)).first;
  const std::vector<uint16_t>& adv = it->second;
  if (adv.empty()) return face.getUnitsPerEm();  // no vertical metrics: one em down
  return adv[std::min<size_t>(glyph, adv.size() - 1)];
}

}  // namespace

// Advance of one code point along the text's direction.
double advanceOf(const HFONT__& f, UChar32 c, double scale) {
  if (f.vertical && !QXCommonNS::QXChar::isNoVerticalChar(c)) {
    const uint16_t g = f.face.getGlyphID(c, true);
    if (g != 0xFFFF) {
      const int32_t units = vertAdvanceUnits(f.face, g);
      if (units >= 0) return units * scale;
    }
  }
  int missing = -1;
  const double width = f.face.getTextWidth(c, f.lf.lfHeight, false, &missing);
  if (missing < 0) return width;
  // A character the face lacks takes the advance of the face that shows it.
  FS_FontInfo linked;
  return linkedFace(f, c, linked) ? linkedWidth(f, linked, linked.getGlyphID(c, false), scale) : width;
}

bool linkedFace(const HFONT__& f, UChar32 c, FS_FontInfo& out) { return f.face.getFallbackFont(c, out); }

bool linkedFaceOf(HDC hdc, int c, FS_FontInfo& out) {
  const HFONT__* f = fontOf(hdc);
  return f && linkedFace(*f, c, out);
}

double linkedWidth(const HFONT__& f, const FS_FontInfo& linked, uint16_t glyph, double scale) {
  const int upem = linked.getUnitsPerEm();
  if (upem <= 0) return 0;
  return linked.getGlyphWidth(glyph, 0, false) * scale * f.face.getUnitsPerEm() / upem;
}

FontChoiceStamp fontChoiceStamp() {
  FontChoiceStamp s;
  s.fontSet = QXFontService_NS::FS_GetFontSetGeneration();
  std::lock_guard<std::mutex> g(g_faceMutex);
  s.gui = g_guiEpoch;
  return s;
}

void setGuiFont(const char16_t* face, int pixelHeight) {
  std::lock_guard<std::mutex> g(g_guiMutex);
  if (face && *face) g_guiFace = face;
  if (pixelHeight > 0) g_guiHeight = pixelHeight;
  dropFaceLookups();  // the stand-in for unknown families changed
  if (g_stockGui) {
    g_stockGui->stock = false;
    if (g_stockGui->selectedIn == 0) delete g_stockGui;  // else left to the contexts holding it
    g_stockGui = nullptr;
  }
}

}  // namespace gdi

using gdi::faceOf;

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  return gdi::makeFont(*lf);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (int i = 0; faceName && faceName[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&lf);
}

HGDIOBJ SelectObject(HDC hdc, HFONT font) { return SelectObject(hdc, static_cast<HGDIOBJ>(font)); }
BOOL DeleteObject(HFONT font) { return DeleteObject(static_cast<HGDIOBJ>(font)); }

int GetObjectW(HFONT font, int size, void* out) { return GetObjectW(static_cast<HGDIOBJ>(font), size, out); }

int GetObjectW(HGDIOBJ obj, int size, void* out) {
  auto* font = gdi::objectAs<HFONT__>(obj, OBJ_FONT);
  if (!font) return 0;
  if (!out) return int(sizeof(LOGFONTW));
  const int n = std::min<int>(size, int(sizeof(LOGFONTW)));
  if (n <= 0) return 0;
  std::memcpy(out, &font->lf, size_t(n));
  return n;
}

HGDIOBJ GetStockObject(int index) {
  if (index != DEFAULT_GUI_FONT) return gdi::stockDrawingObject(index);
  std::lock_guard<std::mutex> g(gdi::g_guiMutex);
  if (!gdi::g_stockGui) {
    LOGFONTW lf{};
    lf.lfHeight = -gdi::g_guiHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    gdi::copyFace(lf, icu::UnicodeString(gdi::g_guiFace.data(), int32_t(gdi::g_guiFace.size())));
    auto font = std::make_unique<HFONT__>();
    font->lf = lf;
    font->pendingFace = gdi::g_guiFace;
    font->resolved.store(false, std::memory_order_relaxed);
    font->stock = true;
    gdi::g_stockGui = font.release();
  }
  return gdi::g_stockGui;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  HFONT__* f = gdi::fontOf(hdc);
  if (!f || !tm) return 0;
  const FS_NewTextMetricEx* pm = f->getMetrics();
  if (!pm) return 0;
  const FS_NewTextMetricEx& m = *pm;
  *tm = TEXTMETRICW{};
  tm->tmAscent = gdi::roundLong(m.ascent);
  tm->tmDescent = gdi::roundLong(m.descent);
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  const LONG em = f->lf.lfHeight < 0 ? -f->lf.lfHeight : tm->tmHeight;
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - em);
  tm->tmExternalLeading = std::max<LONG>(0, gdi::roundLong(m.externalLeading));
  tm->tmAveCharWidth = gdi::roundLong(m.aveCharWidth);
  tm->tmMaxCharWidth = gdi::roundLong(m.maxCharWidth);
  int weight = 0;
  bool italic = false;
  f->face.getFontStyle(&weight, &italic, nullptr);
  tm->tmWeight = f->lf.lfWeight > 0 ? f->lf.lfWeight : weight;
  tm->tmOverhang = 0;  // outline fonts embolden and slant without overhang
  tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = hdc->dpiX;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f->lf.lfItalic;
  tm->tmUnderlined = f->lf.lfUnderline;
  tm->tmStruckOut = f->lf.lfStrikeOut;
  tm->tmPitchAndFamily = static_cast<BYTE>((m.pitchAndFamily & 0xF1u) | 0x06u);  // vector, TrueType
  tm->tmCharSet = gdi::charSetOf(f->face);
  return 1;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
  HFONT__* f = gdi::fontOf(hdc);
  if (!f || !size || count < 0 || (count > 0 && !text)) return 0;
  const FS_NewTextMetricEx* pm = f->getMetrics();
  if (!pm) return 0;
  const FS_NewTextMetricEx& m = *pm;
  const double scale = gdi::unitScale(*f, m);
  double sum = 0;
  for (int i = 0; i < count;) {
    UChar32 c = text[i];
    if (U16_IS_LEAD(c) && i + 1 < count && U16_IS_TRAIL(text[i + 1])) {
      c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
      i += 2;
    } else {
      ++i;
    }
    sum += gdi::advanceOf(*f, c, scale);
  }
  size->cx = gdi::roundLong(sum);
  size->cy = gdi::roundLong(m.ascent) + gdi::roundLong(m.descent);
  return 1;
}

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* partial, SIZE* size) {
  HFONT__* f = gdi::fontOf(hdc);
  if (!f || !size || count < 0 || (count > 0 && !text)) return 0;
  const FS_NewTextMetricEx* pm = f->getMetrics();
  if (!pm) return 0;
  const double scale = gdi::unitScale(*f, *pm);
  double sum = 0;
  int fitting = 0;
  for (int i = 0; i < count;) {
    UChar32 c = text[i];
    const int n = U16_IS_LEAD(c) && i + 1 < count && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
    if (n == 2) c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
    sum += gdi::advanceOf(*f, c, scale);
    const LONG extent = gdi::roundLong(sum);
    if (maxExtent < 0 || extent <= maxExtent) fitting = i + n;
    for (int k = 0; k < n; ++k)
      if (partial) partial[i + k] = int(extent);
    i += n;
  }
  if (fit) *fit = fitting;
  size->cx = gdi::roundLong(sum);
  size->cy = gdi::roundLong(pm->ascent) + gdi::roundLong(pm->descent);
  return 1;
}

UINT GetOutlineTextMetricsW(HDC hdc, UINT size, OUTLINETEXTMETRICW* out) {
  HFONT__* f = gdi::fontOf(hdc);
  if (!f) return 0;
  const icu::UnicodeString faceName = faceOf(f->lf);
  // A face reached through an alias answers to the name it was asked by, as
  // an installed face of that name would; any other, its own family name.
  icu::UnicodeString asked = faceName;
  if (asked.startsWith(u"@")) asked.remove(0, 1);
  gdi::FaceNames own;
  gdi::FaceNames* names = f->names ? f->names.get() : &own;
  auto read = [&] {
    names->family = f->face.getFamilyName(0);
    names->style = f->face.getSubFamilyName(0);
    names->full = f->face.getFullFontName(0);
  };
  if (f->names)
    std::call_once(names->once, read);
  else
    read();
  const icu::UnicodeString& family = f->face.isAliasFont() && !asked.isEmpty() ? asked : names->family;
  const icu::UnicodeString& style = names->style;
  const icu::UnicodeString& full = names->full;
  const icu::UnicodeString* strings[] = {&family, &faceName, &style, &full};
  UINT need = sizeof(OUTLINETEXTMETRICW);
  for (const auto* s : strings) need += UINT(s->length() + 1) * sizeof(WCHAR);
  if (!out || size < need) return out && size > 0 ? 0 : need;
  *out = OUTLINETEXTMETRICW{};
  out->otmSize = need;
  if (!GetTextMetricsW(hdc, &out->otmTextMetrics)) return 0;
  out->otmEMSquare = UINT(std::max(0, f->face.getUnitsPerEm()));
  out->otmAscent = out->otmTextMetrics.tmAscent;
  out->otmDescent = -out->otmTextMetrics.tmDescent;
  out->otmLineGap = UINT(out->otmTextMetrics.tmExternalLeading);
  char* base = reinterpret_cast<char*>(out);
  size_t at = sizeof(OUTLINETEXTMETRICW);
  char** slots[] = {&out->otmpFamilyName, &out->otmpFaceName, &out->otmpStyleName, &out->otmpFullName};
  for (int i = 0; i < 4; ++i) {
    const icu::UnicodeString& s = *strings[i];
    *slots[i] = reinterpret_cast<char*>(static_cast<uintptr_t>(at));
    std::memcpy(base + at, s.getBuffer(), size_t(s.length()) * sizeof(WCHAR));
    std::memset(base + at + size_t(s.length()) * sizeof(WCHAR), 0, sizeof(WCHAR));
    at += size_t(s.length() + 1) * sizeof(WCHAR);
  }
  return need;
}

DWORD GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* glyphs, DWORD flags) {
  HFONT__* f = gdi::fontOf(hdc);
  if (!f || count < 0 || (count > 0 && (!text || !glyphs))) return GDI_ERROR;
  for (int i = 0; i < count; ++i) {
    uint16_t g = f->face.getGlyphID(text[i], f->vertical);
    if (g == 0xFFFF || g == 0) g = (flags & GGI_MARK_NONEXISTING_GLYPHS) ? 0xFFFF : 0;
    glyphs[i] = g;
  }
  return DWORD(count);
}
