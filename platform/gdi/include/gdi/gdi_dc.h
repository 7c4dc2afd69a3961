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
// A context's kind: OBJ_DC, OBJ_MEMDC or OBJ_ENHMETADC (0 for null).
DWORD GetObjectType(HDC hdc);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

inline constexpr int DRIVERVERSION = 0;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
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
