// Pictures the page view draws for others: a small picture of one object
// (the data tray's entries) and the paper of a page, or a part of it, at a
// chosen resolution (the image analyser). Both are 24-bit BMP file images.
#pragma once
#include <cstdint>

#include <unicode/unistr.h>

#include "document/app_context.h"
#include "gdi/gdi_types.h"
#include "win32/global_memory.h"

class CPenwickDoc;
class CPWObject;

// A movable, zero-filled global block holding a whole BMP file of width x
// height pixels at 24 bits: file header ("BM", size, pixel offset 54), the
// 40-byte information header (rows bottom-up) and the pixel rows, each padded
// to 4 bytes. Null when a side is not positive, the block would pass 2 GiB
// or it cannot be had. The caller frees it with GlobalFree.
HGLOBAL CreateDIB24(int height, int width);

// Draws a copy of the object as the view shows it (its scale; upright) with
// a 3-pixel margin inside a picture of the object's size in pixels (6 pixels
// for a side of none) on the window colour, and writes the picture to path
// as a BMP file. Neither the object nor the document changes. False without a document, for a picture beyond the bitmap
// limits, or when the file cannot be written (a file already there stays).
bool SaveObjectBitmap(CPenwickDoc* doc, const ViewMapping& view, const CPWObject& object,
                      const icu::UnicodeString& path);

// The paper of page `page` (1-based, as turned for display) at dpiX x dpiY,
// as a bitmap block (CreateDIB24): the whole page when region is empty or
// is the page's rectangle, else the part of it under region (page twips,
// normalised). Null without an open paper, for a page that does not exist, a
// resolution that is not positive, a picture of more than 32767 pixels a side
// or 2^28 pixels, or a page that cannot be drawn.
HGLOBAL GetPageBitmap(CPenwickDoc* doc, const RECT& region, int32_t page, int dpiX, int dpiY);
