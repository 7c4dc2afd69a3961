// Complex-script layout: a text split into items of one direction and script,
// each shaped into glyphs of the face the context's font comes from, placed,
// justified and drawn. Shaping is the face's own (its substitutions and
// positions), so ligatures, joining forms and marks come out as the face has them.
#pragma once
#include "gdi/gdi_font.h"
#include "win32/com_stream.h"

inline constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);

// A font's shaping data, kept between the calls; null until the first call with a context.
using SCRIPT_CACHE = void*;

struct SCRIPT_CONTROL {
  WORD uDefaultLanguage = 0;
};

struct SCRIPT_STATE {
  // The embedding level: even left to right, odd right to left.
  WORD uBidiLevel = 0;
};

struct SCRIPT_ANALYSIS {
  // The script of the item (its ICU script code).
  WORD eScript = 0;
  bool fRTL = false;
  bool fLayoutRTL = false;
  // Glyphs are returned in logical order even for right-to-left items.
  bool fLogicalOrder = false;
  // Characters become their own code points as glyphs: no shaping.
  bool fNoGlyphIndex = false;
  SCRIPT_STATE s;
};

struct SCRIPT_ITEM {
  int iCharPos = 0;
  SCRIPT_ANALYSIS a;
};

// Justification classes of a glyph.
inline constexpr WORD SCRIPT_JUSTIFY_NONE = 0;
inline constexpr WORD SCRIPT_JUSTIFY_ARABIC_BLANK = 1;
inline constexpr WORD SCRIPT_JUSTIFY_CHARACTER = 2;
inline constexpr WORD SCRIPT_JUSTIFY_BLANK = 4;
// A joining letter after which a kashida may stretch the join.
inline constexpr WORD SCRIPT_JUSTIFY_ARABIC_KASHIDA = 8;

struct SCRIPT_VISATTR {
  WORD uJustification = SCRIPT_JUSTIFY_NONE;
  bool fClusterStart = false;
  bool fDiacritic = false;
  bool fZeroWidth = false;
};

// A glyph's offset from its place: du along the line, dv upward.
struct GOFFSET {
  LONG du = 0;
  LONG dv = 0;
};

struct ABC {
  int abcA = 0;
  UINT abcB = 0;
  int abcC = 0;
};

struct SCRIPT_FONTPROPERTIES {
  int cBytes = sizeof(SCRIPT_FONTPROPERTIES);
  WORD wgBlank = 0, wgDefault = 0, wgInvalid = 0, wgKashida = 0;
  // 0 when the face has no kashida (tatweel) glyph.
  int iKashidaWidth = 0;
};

// Items of one direction and script, maxItems counting the closing item (whose
// iCharPos is count). E_OUTOFMEMORY when they do not fit.
HRESULT ScriptItemize(LPCWSTR text, int count, int maxItems, const SCRIPT_CONTROL* control, const SCRIPT_STATE* state,
                      SCRIPT_ITEM* items, int* itemCount);
// Glyphs of one item in visual order (logical with fLogicalOrder), the cluster
// map (the first glyph of each character's cluster) and each glyph's attributes.
// E_PENDING without a context while the cache is empty; E_OUTOFMEMORY when
// maxGlyphs is too few. A character the face lacks gives glyph 0.
HRESULT ScriptShape(HDC hdc, SCRIPT_CACHE* cache, LPCWSTR chars, int count, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
                    WORD* glyphs, WORD* clusters, SCRIPT_VISATTR* attributes, int* glyphCount);
// Advances and offsets in logical units of the glyphs last shaped (or their
// nominal advances), and the item's ABC width.
HRESULT ScriptPlace(HDC hdc, SCRIPT_CACHE* cache, const WORD* glyphs, int count, const SCRIPT_VISATTR* attributes,
                    SCRIPT_ANALYSIS* analysis, int* advances, GOFFSET* offsets, ABC* abc);
// Spreads dx over the glyphs: kashida points first (whole kashidas of at least
// minKashida), then blanks, then every cluster start.
HRESULT ScriptJustify(const SCRIPT_VISATTR* attributes, const int* advances, int count, int dx, int minKashida,
                      int* justified);
// The glyphs at (x, y) by the context's text alignment, each placed by its
// justified advance when given (a grown kashida point filled with kashidas).
HRESULT ScriptTextOut(HDC hdc, SCRIPT_CACHE* cache, int x, int y, UINT options, const RECT* rect,
                      const SCRIPT_ANALYSIS* analysis, LPCWSTR reserved, int reserved2, const WORD* glyphs, int count,
                      const int* advances, const int* justified, const GOFFSET* offsets);
HRESULT ScriptGetFontProperties(HDC hdc, SCRIPT_CACHE* cache, SCRIPT_FONTPROPERTIES* properties);
HRESULT ScriptFreeCache(SCRIPT_CACHE* cache);

// GetCharacterPlacementW.
inline constexpr DWORD GCP_REORDER = 0x0002;
inline constexpr DWORD GCP_USEKERNING = 0x0008;
inline constexpr DWORD GCP_GLYPHSHAPE = 0x0010;
inline constexpr DWORD GCP_LIGATE = 0x0020;
inline constexpr DWORD GCP_KASHIDA = 0x0400;
inline constexpr DWORD GCP_JUSTIFY = 0x00010000;
inline constexpr DWORD GCP_MAXEXTENT = 0x00100000;

struct GCP_RESULTSW {
  DWORD lStructSize = sizeof(GCP_RESULTSW);
  LPWSTR lpOutString = nullptr;
  UINT* lpOrder = nullptr;
  int* lpDx = nullptr;
  int* lpCaretPos = nullptr;
  char* lpClass = nullptr;
  // In: room for nGlyphs glyph ids; out: the glyphs in visual order.
  LPWSTR lpGlyphs = nullptr;
  UINT nGlyphs = 0;
  int nMaxFit = 0;
};

// The text shaped (with GCP_REORDER in visual order, right to left under
// TA_RTLREADING), lpDx the advance of each glyph; with GCP_JUSTIFY and
// GCP_MAXEXTENT the line grows to maxExtent, by kashidas inserted at the joins
// with GCP_KASHIDA, else over the blanks. Answers the width in the low word
// and the height in the high word; 0 on failure.
DWORD GetCharacterPlacementW(HDC hdc, LPCWSTR text, int count, int maxExtent, GCP_RESULTSW* results, DWORD flags);
