// Device-independent bitmaps of metafile records written as BMP or PNG files,
// for the graphic loader to read back. Both converters read only the bytes
// given; unsupported or damaged bitmaps are refused with false.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "corelib/qxcolor.h"

namespace QelRender_Meta {

// The WMF members find the rows after the colour table (trimmed to the image
// size); the EMF members at the record's bits offset, with 16-bit 5-5-5 for PNG.
enum class DibKind { kWmf, kEmf };

// bitsOffset: the rows' offset from the start of the DIB (EMF; ignored for WMF).
bool writeDibBmp(std::ostream& out, const uint8_t* dib, size_t available, int64_t bitsOffset, DibKind kind);
bool writeDibPng(std::ostream& out, const uint8_t* dib, size_t available, int64_t bitsOffset,
                 const QXCommonNS::QXColor& transparent, DibKind kind);

}  // namespace QelRender_Meta
