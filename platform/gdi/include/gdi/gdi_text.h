// Text output with the font selected in a context: glyphs of the face the
// font service resolved for it, placed with its advances, in the text colour,
// aligned to the reference point by the text alignment, over the background
// colour in the opaque background mode. An "@" font with escapement 2700
// writes down the page: upright characters stand, the others lie on their side.
#pragma once
#include "gdi/gdi_font.h"

// Text alignment flags.
inline constexpr UINT TA_NOUPDATECP = 0;
inline constexpr UINT TA_UPDATECP = 1;
inline constexpr UINT TA_LEFT = 0;
inline constexpr UINT TA_RIGHT = 2;
inline constexpr UINT TA_CENTER = 6;
inline constexpr UINT TA_TOP = 0;
inline constexpr UINT TA_BOTTOM = 8;
inline constexpr UINT TA_BASELINE = 24;
// Right-to-left reading order: runs of mixed direction are laid out from the right.
inline constexpr UINT TA_RTLREADING = 256;

// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// Options of ExtTextOutW.
inline constexpr UINT ETO_OPAQUE = 0x0002;
inline constexpr UINT ETO_CLIPPED = 0x0004;
inline constexpr UINT ETO_GLYPH_INDEX = 0x0010;
inline constexpr UINT ETO_RTLREADING = 0x0080;
// The text is drawn as given: no shaping, no reordering of right-to-left runs.
inline constexpr UINT ETO_IGNORELANGUAGE = 0x1000;
// dx holds pairs: the advance, then the move against the logical y axis.
inline constexpr UINT ETO_PDY = 0x2000;

// Formats of DrawTextW.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;

// The previous alignment; GDI_ERROR for a null context.
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
// The previous mode; 0 for a null context or an unknown mode.
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);

// count UTF-16 units from (x, y), logical units.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);
// With dx, the advance of each unit (a surrogate pair's on its first unit);
// with ETO_GLYPH_INDEX the text holds glyph ids of the face. ETO_OPAQUE fills
// rect with the background colour, ETO_CLIPPED keeps the text inside it.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx);
// Several texts in the selected font and colour, each at its own reference
// point: as ExtTextOutW of each in turn, the same pixels and records. Texts of
// one plain character each are drawn with the font, clip and mapping set once.
struct POLYTEXTW {
  int x = 0, y = 0;
  UINT n = 0;
  LPCWSTR lpstr = nullptr;
  UINT uiFlags = 0;
  RECT rcl{0, 0, 0, 0};
  const int* pdx = nullptr;
};
BOOL PolyTextOutW(HDC hdc, const POLYTEXTW* texts, int count);
// Extra room for the break characters (spaces) of the following text outputs
// without advances: breakExtra logical units over breakCount breaks, the
// remainder to the first breaks. A count of 0 ends it. Saved with SaveDC.
BOOL SetTextJustification(HDC hdc, int breakExtra, int breakCount);
// Lines (broken at line feeds unless DT_SINGLELINE) placed in rect by the
// format, clipped to it unless DT_NOCLIP. Answers the height of the text;
// with DT_CALCRECT only sets rect's right and bottom to the text's extent.
// A count of -1 takes the text up to its terminating zero.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);
