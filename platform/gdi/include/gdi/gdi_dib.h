// Device-independent bits to and from bitmaps: the DIB formats of BMP files
// (BI_RGB, 1, 4, 8, 16, 24 and 32 bits per pixel, rows bottom-up or top-down).
#pragma once
#include "gdi/gdi_types.h"

inline constexpr DWORD CBM_INIT = 4;
inline constexpr DWORD BI_JPEG = 4;
inline constexpr DWORD BI_PNG = 5;
inline constexpr DWORD SRCCOPY = 0x00CC0020;

// A bitmap of the header's size (32-bit colour, opaque). With CBM_INIT it is
// set from bits in the format of info, whose colour table must hold the
// colours the format uses (biClrUsed, or all 2^bits when 0) and whose bits
// must hold every row (rows padded to 4 bytes). Null for formats not listed
// above and sizes out of range.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);

// With bits null: fills info's header with the bitmap's width, height and
// 32 bits per pixel (when biBitCount is 0) and its image size, and answers 1.
// Otherwise copies rows start .. start + lines - 1 (counted from the bottom
// when biHeight > 0) into bits as 1, 4, 8, 24 or 32 bits per pixel, as info's
// header asks; answers the rows copied, 0 on failure. info's width must equal
// the bitmap's. At 1, 4 and 8 bits info receives the colour table (black and
// white, or a one-bit section's own two colours; the 16 basic colours; a
// 6 x 6 x 6 cube and 40 greys) and each pixel the nearest entry's index.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);

// Draws the source rectangle of the bits (rows counted from the bottom when
// biHeight > 0) stretched over the destination rectangle (a negative extent
// mirrors). BI_RGB bits as CreateDIBitmap takes them; BI_JPEG and BI_PNG bits
// (biSizeImage bytes) only into a metafile context, which records them as they
// are. SRCCOPY; on surfaces also SRCAND, SRCPAINT and SRCINVERT (as
// BitBlt, gdi_draw.h). Answers the source rows, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
