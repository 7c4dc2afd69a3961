// Pens, brushes, shapes, filled and stroked paths, clipping and blending.
// Shapes inside a path bracket are recorded; outside one they are filled
// with the selected brush and outlined with the selected pen at once.
#pragma once
#include "gdi/gdi_types.h"

// Pen styles, end caps, joins and types.
inline constexpr DWORD PS_SOLID = 0;
inline constexpr DWORD PS_DASH = 1;
inline constexpr DWORD PS_DOT = 2;
inline constexpr DWORD PS_NULL = 5;
inline constexpr DWORD PS_USERSTYLE = 7;
inline constexpr DWORD PS_STYLE_MASK = 0x0000000F;
inline constexpr DWORD PS_ENDCAP_ROUND = 0x00000000;
inline constexpr DWORD PS_ENDCAP_SQUARE = 0x00000100;
inline constexpr DWORD PS_ENDCAP_FLAT = 0x00000200;
inline constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
inline constexpr DWORD PS_JOIN_ROUND = 0x00000000;
inline constexpr DWORD PS_JOIN_BEVEL = 0x00001000;
inline constexpr DWORD PS_JOIN_MITER = 0x00002000;
inline constexpr DWORD PS_JOIN_MASK = 0x0000F000;
inline constexpr DWORD PS_COSMETIC = 0x00000000;
inline constexpr DWORD PS_GEOMETRIC = 0x00010000;
inline constexpr DWORD PS_TYPE_MASK = 0x000F0000;

inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_PATTERN = 3;


struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};

struct EXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  uintptr_t elpHatch;
  DWORD elpNumEntries;
  DWORD elpStyleEntry[1];
};

HPEN CreatePen(int style, int width, COLORREF color);
// Only geometric and cosmetic pens with solid or null brushes. PS_USERSTYLE takes
// 1 to 16 dash and gap lengths (logical units for a geometric pen, pixels for a
// cosmetic one), not all zero; other styles take none.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH CreateSolidBrush(COLORREF color);
// A brush of the bitmap's pixels (copied); a monochrome bitmap's clear bits
// take the context's text colour and its set bits the background colour.
HBRUSH CreatePatternBrush(HBITMAP bitmap);

// Raster operations of PatBlt over the selected brush (pattern origin at the
// device origin). Only those listed are drawn; others fail.
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD PATAND = 0x00A000C9;  // pattern AND destination
inline constexpr DWORD PATOR = 0x00FA0089;   // pattern OR destination
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD DSTCOPY = 0x00AA0029;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// The colours a monochrome pattern takes; part of the saved state.
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);

// The GetObject of pens and brushes: bytes written, 0 for another object or a
// buffer too small. A simple pen answers a LOGPEN, an extended one an EXTLOGPEN.
int GetPenInfo(HGDIOBJ pen, int size, void* out);
int GetBrushInfo(HGDIOBJ brush, LOGBRUSH* out);

// Stock pens and brushes (never deleted); the fonts are in gdi_font.h.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
HGDIOBJ GetStockObject(int index);

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Polyline(HDC hdc, const POINT* points, int count);
BOOL Polygon(HDC hdc, const POINT* points, int count);
BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count);  // 1 + 3n points
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
// Inverts the colours of the pixels the logical rectangle covers, inside the clip.
BOOL InvertRect(HDC hdc, const RECT* rect);
// Whether any part of the logical rectangle lies inside the clip (and the
// context's surface).
BOOL RectVisible(HDC hdc, const RECT* rect);

// The closed path is used up by each of these.
BOOL FillPath(HDC hdc);
BOOL StrokePath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);

// Clipping, in device units; the clip is part of the saved state.
HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
// A null region removes the clip; mode RGN_COPY (others as CombineRgn).
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int SelectClipRgn(HDC hdc, HRGN rgn);
BOOL SelectClipPath(HDC hdc, int mode);  // RGN_AND, RGN_COPY or RGN_DIFF
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// 1 when the device point is inside the clip (or there is none).
BOOL PtVisible(HDC hdc, int x, int y);

// The miter limit of geometric pens (the miter length over the width), at least 1;
// part of the saved state.
BOOL SetMiterLimit(HDC hdc, float limit, float* old);
BOOL GetMiterLimit(HDC hdc, float* limit);

// The region of the closed path (device units), which the path is used up for.
HRGN PathToRegion(HDC hdc);
// The smallest rectangle (logical units) around the clip, or the surface when
// there is no clip; the region kind, NULLREGION when nothing is visible.
int GetClipBox(HDC hdc, RECT* rect);

// Raster operations: only copy and XOR of the pen are drawn.
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_COPYPEN = 13;
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);

struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
inline constexpr BYTE AC_SRC_OVER = 0;
inline constexpr BYTE AC_SRC_ALPHA = 1;
// Stretches the source rectangle over the destination (logical units of each
// context) with the constant alpha; per-pixel alpha with AC_SRC_ALPHA.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                BLENDFUNCTION blend);
namespace gdi {
// The colour at a constant alpha over the logical rectangle, inside the clip, in whole device
// pixels: what AlphaBlend of a one-pixel bitmap of that colour stretched over the rectangle
// draws (and a metafile records), without the bitmap; the rectangle's spans in doubles.
BOOL alphaFillRect(HDC hdc, const RECT& rect, COLORREF colour, BYTE alpha);
}  // namespace gdi

// Block transfers between contexts (logical units of each). On image surfaces
// the operations are exact: SRCCOPY, SRCAND (AND), SRCPAINT (OR) and SRCINVERT
// (XOR), MERGEPAINT (NOT source OR destination), ROP_DSna (destination AND NOT
// source); on other surfaces AND and OR
// become the darken and lighten blends, equal to them where the source
// components are 0 or 255, and XOR, MERGEPAINT and ROP_DSna are refused.
// HALFTONE stretching averages the source pixels, the other modes take the
// nearest. A source section of one bit reads as the nearer of its two colours.
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
// Destination AND NOT source (clears where the source is white).
inline constexpr DWORD ROP_DSna = 0x00220326;
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                DWORD rop);
