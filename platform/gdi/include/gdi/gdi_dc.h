// Device contexts and the object life cycle: create, select, delete.
#pragma once
#include "gdi/gdi_types.h"

// The screen context (hwnd null) measures at the screen's resolution; its pixels go nowhere.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
// A memory context; its surface is the bitmap selected into it (initially 1x1 monochrome).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
DWORD GetObjectType(HGDIOBJ obj);
// The window of a window context; null for every other context.
HWND WindowFromDC(HDC hdc);
// A context's kind: OBJ_DC, OBJ_MEMDC or OBJ_ENHMETADC (0 for null).
DWORD GetObjectType(HDC hdc);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

inline constexpr int DRIVERVERSION = 0;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
// Colour depth and raster abilities: a memory context answers its bitmap's
// depth (1 for a monochrome one, else 32), others 32 (printers 24).
inline constexpr int BITSPIXEL = 12;
inline constexpr int PLANES = 14;
inline constexpr int RASTERCAPS = 38;
inline constexpr int SHADEBLENDCAPS = 45;
inline constexpr int RC_BITBLT = 0x0001;
inline constexpr int RC_DI_BITMAP = 0x0080;
inline constexpr int RC_STRETCHBLT = 0x0800;
inline constexpr int RC_STRETCHDIB = 0x2000;
inline constexpr int SB_CONST_ALPHA = 0x0001;
inline constexpr int SB_PIXEL_ALPHA = 0x0002;
// Sizes (HORZSIZE ... VERTRES, gdi_print.h) are the printer's page for printer contexts,
// the screen's for the screen context and the surface's for the others; millimetres
// follow from the pixels and the resolution.
int GetDeviceCaps(HDC hdc, int index);

namespace gdi {
// The resolution of the screen context (96 unless changed; tests may set another).
void setScreenDpi(int dpi);
int screenDpi();
// The screen's size in pixels (1920 x 1080 unless the window layer or a test says otherwise).
void setScreenSize(int width, int height);
}  // namespace gdi
