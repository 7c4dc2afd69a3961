// Mapping modes, window and viewport, the world transform and saved states.
// Logical points go through the world transform (advanced graphics mode only)
// and then through the window-to-viewport mapping to device pixels.
#pragma once
#include "gdi/gdi_types.h"

inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

inline constexpr int GM_COMPATIBLE = 1;
inline constexpr int GM_ADVANCED = 2;

inline constexpr DWORD MWT_IDENTITY = 1;
inline constexpr DWORD MWT_LEFTMULTIPLY = 2;
inline constexpr DWORD MWT_RIGHTMULTIPLY = 3;

// Returns the previous mode, 0 on failure.
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* org);
BOOL GetViewportOrgEx(HDC hdc, POINT* org);
// Extents change only in the isotropic and anisotropic modes; a zero extent fails.
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetWindowExtEx(HDC hdc, SIZE* ext);
BOOL GetViewportExtEx(HDC hdc, SIZE* ext);

BOOL LPtoDP(HDC hdc, POINT* points, int count);
BOOL DPtoLP(HDC hdc, POINT* points, int count);

int SetGraphicsMode(HDC hdc, int mode);
int GetGraphicsMode(HDC hdc);
// Fails unless the context is in the advanced graphics mode (as GDI does).
BOOL SetWorldTransform(HDC hdc, const XFORM* xform);
BOOL GetWorldTransform(HDC hdc, XFORM* xform);
BOOL ModifyWorldTransform(HDC hdc, const XFORM* xform, DWORD mode);

// Saves mapping, transform, fill mode, current position and selected objects.
// Returns the saved level (from 1), 0 on failure.
int SaveDC(HDC hdc);
// level > 0: that saved level; level < 0: relative to the newest (-1 the newest).
BOOL RestoreDC(HDC hdc, int level);
