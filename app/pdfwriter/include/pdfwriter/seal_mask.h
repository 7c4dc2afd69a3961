// Seal masks: two-colour PNG files (1 bit, two palette entries) whose ink
// entry carries the seal's colour and opacity, the other entry white and
// fully transparent. Made from a BMP picture of the stamp, recoloured in
// place, and read back for the PDF output.
#pragma once
#include <cstddef>
#include <iosfwd>

#include "corelib/qxcolor.h"

using QXCommonNS::QXColor;

// Reads a BMP file, reduces it to its ink mask (margin in percent) and
// writes the mask as PNG with the ink alpha trunc(opacity x 255). colour
// gets the placeholder ink colour 255, 51, 0. False for a BMP whose header,
// sizes or offsets do not match its data, or a failed write.
bool DibToMaskPng(std::istream& in, std::ostream& out, QXColor& colour, double opacity, int marginPercent);

// The ink entry of a mask set to colour; its CRC rewritten. True when the
// palette was written and the stream is good (the same colour: false, the
// bytes unchanged). A mask without exactly one transparent entry is left alone.
bool SetPngMaskColor(std::iostream& io, const QXColor& colour);
// The ink alpha set to trunc(opacity x 255), at least 1; true when written.
bool SetPngMaskOpacity(std::iostream& io, double opacity);
// The opacity of the ink (1 when the mask has no two-entry transparency);
// colour gets the ink colour when found.
double GetPngMaskColor(std::istream& in, QXColor& colour);

// The PNG library's stream callbacks: the stream is the library's I/O pointer.
struct png_struct_def;
void PngReadFromStream(png_struct_def* png, unsigned char* data, size_t length);
void PngWriteToStream(png_struct_def* png, unsigned char* data, size_t length);
void PngFlushStream(png_struct_def* png);
