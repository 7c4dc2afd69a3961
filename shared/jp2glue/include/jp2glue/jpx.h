// JPEG 2000 glue: raw interleaved samples to a JP2 file or codestream and back, recognition of
// JPEG 2000 data and the JP2 boxes the PDF filters look at.
//
// Colour types (the filter library's colour kinds): 1 grey, 3 RGB, 5 CMYK, 6 YCbCr, 7 Lab,
// 10 XYZ, 11 YCCK.
#pragma once
#include <cstdint>
#include <iosfwd>

// What the decoding functions answer for an image too large to decode.
inline constexpr int32_t kJpxTooLarge = -2;

extern "C" {

// Codes `height` rows of `width` pixels: 32 bits per pixel are four components (bytes 0..3 of the
// pixel), 24 bits three, 8 bits or fewer one (rows packed most significant bits first; when
// width x bits is not a multiple of 8 a row holds the width rounded up to 8 pixels). Each row
// must be there in full. Each component is coded with precision 8. `codestream` nonzero gives a
// raw codestream, else a JP2 file with a display resolution box of `resolutionV` / `resolutionH`.
// `quality` 0..100 picks the rate (Pdf_JpxQualityToRate). 0 with a new block (Pdf_FreeBlock),
// or -1.
int32_t Pdf_JpxEncode(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t bitsPerComponent,
                      int32_t colorType, const uint8_t* samples, int32_t unused1, int32_t unused2,
                      uint8_t** block, int32_t* length, int32_t codestream, int32_t quality,
                      uint16_t resolutionV, uint16_t resolutionH);

// Decodes a JP2 file or codestream read from the stream's start into interleaved samples:
// 1 component one byte a pixel (deeper samples scaled to 8 bits); 3 components three bytes a
// pixel, six (16-bit big-endian) for 16-bit samples, and for 4-bit samples the first component
// only, two pixels a byte, high nibble first, rows of (width + 1) / 2 bytes; 4 components four
// bytes a pixel. `colorType` gets the colour type of the image. 0 with a new block,
// kJpxTooLarge for an image too large to decode (more than 2^27 samples, or more memory in
// the decoder than that many samples take in code blocks of 64 x 64), or -1 (damaged or truncated data, more than 64
// components, another component count).
int32_t Pdf_JpxDecode(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType);
// The headers alone, checked as Pdf_JpxDecode checks them before it decodes: 0 with the
// component count and the colour type a decode would report, kJpxTooLarge or -1 as
// Pdf_JpxDecode.
int32_t Pdf_JpxProbe(std::istream* in, int32_t* components, int32_t* colorType);
int32_t Pdf_JpxDecodeStream(std::istream* in, uint8_t** block, int32_t* length, int32_t* colorType,
                            int32_t unused);

// 0 with kind 0 (JP2 file) or 1 (codestream); 1 when the data are neither. The position stays.
int32_t Pdf_JpxSniff(std::istream* in, int32_t* kind);
// 0 not JPEG 2000 or a malformed file-type box, 4 a codestream, else the smallest of
// 1 ("jpxb" among the brands), 2 ("jp2 "), 3 ("jpx ") and 5 (none of them).
int32_t Pdf_JpxFileType(std::istream* in);
// 1 with the stream at the start of the image header box, 0 when there is none.
int32_t Pdf_JpxFindImageHeader(std::istream* in);
// The bit depth (the bits-per-component byte plus 1) with the component count, or -1.
int32_t Pdf_JpxReadImageHeader(std::istream* in, int32_t* components);

// The rate option for a quality 0..100; -1 above 100.
double Pdf_JpxQualityToRate(int32_t quality);

// One sample of packed rows of 1, 4 or 8 bits (row layout as for Pdf_JpxEncode); 0 outside.
int32_t Pdf_JpxPackedSample(const uint8_t* rows, int32_t width, int32_t height, int32_t bits, int32_t x,
                            int32_t y);
// Component `component` of a pixel of 16 (5-6-5, little-endian words, each part scaled to a byte),
// 24 or 32 bits; 0 outside the raster.
int32_t Pdf_JpxPixelValue(const uint8_t* rows, int32_t width, int32_t height, int32_t bitsPerPixel,
                          int32_t x, int32_t y, int32_t component);

// Big-endian values from a stream; -1 at its end.
int32_t Pdf_ReadU8(std::istream* in);
int32_t Pdf_ReadU16BE(std::istream* in);
int64_t Pdf_ReadU32BE(std::istream* in);
// 0 with the low and high halves, or -1.
int32_t Pdf_ReadU64BE(std::istream* in, uint32_t* low, uint32_t* high);
// Exactly `count` bytes, or -1.
int32_t Pdf_ReadBytes(std::istream* in, uint8_t* target, int32_t count);

// Frees a block of this glue and sets the pointer to null.
void Pdf_FreeBlock(uint8_t** block);
}
