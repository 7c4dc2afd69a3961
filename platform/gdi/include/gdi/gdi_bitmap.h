// Bitmaps: 32-bit device-independent sections and compatible bitmaps, both
// held as cairo ARGB32 image surfaces (blue, green, red, alpha in memory).
#pragma once
#include "gdi/gdi_types.h"

// BI_RGB sections of 32, 24 or 1 bits. A 32-bit one gives *bits its pixel
// memory (zeroed), rows in the orientation of biHeight. The others are held as
// 32-bit colour and give *bits null: they are read with GetDIBits, and a
// one-bit section's pixels read as the nearer of its two colours (initially
// the first). The section handle and offset are not used.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Always 32-bit colour, zeroed.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
int GetBitmapInfo(HBITMAP bitmap, BITMAP* info);  // the GetObject of a bitmap: bytes written, 0 on failure
BOOL GdiFlush();
// A device-dependent bitmap from rows of bits padded to 16 bits; one plane of
// one bit a pixel (a clear bit black, a set bit white), or of 24 or 32 bits
// (blue, green, red first), held as colour. Null bits: all clear. Null for
// sizes out of range (more than 32767 pixels on a side).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
