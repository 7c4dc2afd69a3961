// Printer settings of a named printer, coordinates of rotated page views,
// line operations, distances and colours.
#pragma once
#include <unicode/unistr.h>

#include "gdi/gdi_types.h"
#include "win32/global_memory.h"
#include "win32/winspool.h"

namespace QXMFCCommon {

using icu::UnicodeString;

// Status codes of qxm_GetDevmode.
inline constexpr long kDevmodeBadArgument = -9422;
inline constexpr long kDevmodeNoPrinter = -9423;
inline constexpr long kDevmodeNoSize = -9425;
inline constexpr long kDevmodeNotFilled = -9426;

// The printer's default DEVMODE into *out (the caller frees it with free()).
// 0 on success, else one of the codes above; a missing argument leaves *out.
long qxm_GetDevmode(const char16_t* printerName, DEVMODEW** out);
// Movable global blocks of the printer's DEVNAMES and DEVMODE (the caller
// frees them with GlobalFree). 1 on success, 0 on failure.
int qxm_GetPrinterDevice(const char16_t* printerName, HGLOBAL* devNames, HGLOBAL* devMode);

// Page (unrotated, width W and height H) to a view rotated by 90, 180 or 270
// degrees, and back; other rotations leave the point.
POINT qxm_TransCoordAPI2CTRL_Pnt(int rotation, SIZE page, POINT p);
POINT qxm_TransCoordCTRL2API_Pnt(int rotation, SIZE page, POINT p);
// The same for both corners; the rectangle comes back normalised.
void qxm_TransCoordAPI2CTRL_Rect(int rotation, SIZE page, RECT& r);
void qxm_TransCoordCTRL2API_Rect(int rotation, SIZE page, RECT& r);

// Shortens the line by length at its second end. With onlyWhenLonger a line
// whose horizontal or vertical extent is not longer than length stays.
void qxm_CutLine(POINT& p1, POINT& p2, float length, bool onlyWhenLonger);
// Moves the line sideways by distance (to the left of its direction).
void qxm_ParallelTranslationLine(POINT& p1, POINT& p2, float distance);
// The distance rounded half up, and as a float.
int qxm_CalcDistance(POINT a, POINT b);
float qxm_GetDistance(POINT a, POINT b);

// 0xAARRGGBB from a COLORREF and an opacity 0..1.
int qxm_RGBtoARGB(COLORREF color, float opacity);
// Lightens (percent > 0) or darkens (percent < 0) keeping the order of the
// components; each component stays within 0..255.
COLORREF qxm_ChangeColorBright(COLORREF color, int percent);

}  // namespace QXMFCCommon
