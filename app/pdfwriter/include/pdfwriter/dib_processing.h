// Device-independent bitmaps in global memory blocks, and the steps that turn
// the picture of a stamp into a two-colour ink mask.
//
// A DIB is one block: a 40-byte BITMAPINFOHEADER, its colour table and the
// pixel rows, bottom row first, each padded to 4 bytes. Row arguments are
// top-down (row 0 is the top row); column spans [from, to] are clipped to the
// image, and buffer index 0 always stands for column `from`. In 1-bit images
// bit value 1 is white and 0 is ink, the first pixel the byte's top bit.
#pragma once
#include <cstdint>

#include "gdi/gdi_types.h"
#include "win32/global_memory.h"

namespace fpbase {
class Random;
}

namespace pwdib {

// Bytes of one padded row.
int64_t DibRowBytes(int width, int bitCount);

// A zeroed DIB with its header and colour table set (1 bit: black and white;
// 4 and 8 bits: greys); null when the memory cannot be had or a size is not
// positive.
HGLOBAL CreateDib(int width, int height, int bitCount);
// Unlocks and frees a DIB (null is fine).
void FreeDib(HGLOBAL dib);

// Width, height (rows) and bit count; false for a block that holds no whole
// uncompressed DIB.
bool GetDibInfo(HGLOBAL dib, int& width, int& height, int& bitCount);

bool ReadDibRow24(HGLOBAL dib, int row, int from, int to, BYTE* pixels);
bool WriteDibRow24(HGLOBAL dib, int row, int from, int to, const BYTE* pixels);
bool ReadDibRow8(HGLOBAL dib, int row, int from, int to, BYTE* values);
bool WriteDibRow8(HGLOBAL dib, int row, int from, int to, const BYTE* values);
// -1 outside the image (or for another bit count).
int GetDibPixel8(HGLOBAL dib, int x, int row);
bool SetDibPixel8(HGLOBAL dib, int x, int row, BYTE value);
int GetDibBit(HGLOBAL dib, int x, int row);
bool SetDibBit(HGLOBAL dib, int x, int row, int value);

// A 24-bit DIB from one of 1, 4, 8, 24 or 32 bits; pixels may be null (the
// rows follow the colour table). A 24-bit DIB comes back as it is; otherwise
// the input is freed, also when the conversion fails.
HGLOBAL ConvertDibTo24Bit(HGLOBAL dib, const BYTE* pixels);
// 8-bit grey of a 24-bit DIB: mode 0 the mean of the channels, 1 the largest.
HGLOBAL DibToGrey(HGLOBAL dib24, int mode);
// Stretches the grey levels of an 8-bit DIB in place between its 5% and 95% levels.
bool StretchContrast(HGLOBAL dib8);
// 1 bit: white where the grey level is at least threshold.
HGLOBAL ThresholdDib(HGLOBAL dib8, int threshold);
// 1 bit by an 8 x 8 ordered dither. With random set, the pattern's row and
// column phases come from random (a tick-seeded source when null).
HGLOBAL DitherDib(HGLOBAL dib8, bool random, fpbase::Random* source = nullptr);
// Nearest-neighbour resampling of an 8-bit DIB.
HGLOBAL ResampleDib8(HGLOBAL dib8, int width, int height);
// The ink of a 1-bit DIB with a margin of percent of its size around it, and
// that box in the input's columns and top-down rows. Without ink: the whole
// image, all white.
HGLOBAL CropWithMargin(HGLOBAL dib1, int marginPercent, int& left, int& top, int& right, int& bottom);
// The box of the ink of a 24-bit picture, stray pixels and background left
// out. Without ink left and top are INT32_MAX, right and bottom INT32_MIN.
bool FindInkBounds(HGLOBAL dib24, int& left, int& top, int& right, int& bottom);
// (w, h) scaled to fit the box (W, H) when forced or when it does not fit.
void FitSize(int w, int h, int boxWidth, int boxHeight, bool force, int& outWidth, int& outHeight);
// The 1-bit ink mask of a 24-bit picture, fitted to width x height. A picture
// without ink gives an all-white mask. Null on a wrong bit count or no memory.
HGLOBAL MakeInkMask(HGLOBAL dib24, int width, int height, int marginPercent);

}  // namespace pwdib
