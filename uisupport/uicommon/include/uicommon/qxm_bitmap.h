// BMP files to and from bitmaps of the GDI layer.
#pragma once
#include <unicode/unistr.h>

#include "gdi/gdi_types.h"

namespace QXMFCCommon {

using icu::UnicodeString;

// A bitmap (32-bit colour, the caller deletes it) from an uncompressed BMP
// file of 1, 4, 8, 16, 24 or 32 bits per pixel. Null, and nothing else
// happens, when the file cannot be read or its header does not agree with
// its size (pixel offset, colour table, rows).
HBITMAP qxm_LoadBitmapFile(const UnicodeString& path);

// Writes the bitmap as an uncompressed 24-bit BMP file (rows bottom-up) with
// the resolution dpi (0: none given). dc may be null. The file is replaced
// whole or not at all.
void qxm_SaveBitmapFile(HDC dc, HBITMAP bitmap, const UnicodeString& path, double dpi);

}  // namespace QXMFCCommon
