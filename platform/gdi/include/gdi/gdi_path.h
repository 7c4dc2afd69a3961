// The path a context records between BeginPath and EndPath, with the current
// position and the polygon fill mode. Points are kept in logical units.
#pragma once
#include "gdi/gdi_types.h"

inline constexpr BYTE PT_CLOSEFIGURE = 0x01;
inline constexpr BYTE PT_LINETO = 0x02;
inline constexpr BYTE PT_BEZIERTO = 0x04;
inline constexpr BYTE PT_MOVETO = 0x06;

inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos);
// Inside a path bracket these record; outside one they draw with the
// selected pen. Both move the current position.
BOOL LineTo(HDC hdc, int x, int y);
BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count);
BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count);  // count a multiple of 3

BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
// With size 0 answers the number of points; otherwise copies up to size
// points and types and answers the number copied; -1 without a closed path
// or when size is too small.
int GetPath(HDC hdc, POINT* points, BYTE* types, int size);

int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
