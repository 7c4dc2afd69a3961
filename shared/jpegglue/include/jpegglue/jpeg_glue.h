// JPEG codec glue over libjpeg (6b interface): whole-image decoding from a
// standard input stream, encoding into a standard output stream, the embedded
// ICC profile, the quality estimate and the colour spaces of a file.
//
// Results are 0 for success and 1 for failure unless stated. No function seeks
// the stream: the caller positions it at the start of the JPEG data. libjpeg's
// errors never leave the glue; they end the call with its failure value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>

#include <jpeglib.h>

extern "C" {

// Decodes the whole image into a new buffer of rows x columns x components
// bytes (libjpeg's default output colour space), rows top to bottom. colorSpace
// (may be null) receives the libjpeg output colour space. Release with freeMem.
int Jpg_DecodeStream(std::istream* in, int* colorSpace, char** buffer, int* size, int* quality);
// As Jpg_DecodeStream; the second argument is ignored.
int Jpg_DecodeStreamData(std::istream* in, int* unused, char** buffer, int* size, int* quality);

// Encodes height rows of width x components bytes. densityUnit 0 writes no densities.
int Jpg_EncodeBuffer(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                     int quality, std::iostream* out, int xDensity, int yDensity, int densityUnit,
                     int forceYCbCr, int progressive);
int Jpg_EncodeImage(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                    int quality, std::iostream* out, int xDensity, int yDensity, int densityUnit,
                    int progressive);
int Jpg_EncodeSimple(const unsigned char* buffer, int width, int height, int components, int colorSpace,
                     int quality, std::iostream* out, int progressive);

// The embedded ICC profile (null and 0 when there is none). Release with freeMem.
int Jpg_ReadColorProfile(std::istream* in, char** profile, int* size);
// The quality estimate of the header; 1 (the int unchanged) when it cannot be read.
int Jpg_GetQuality(std::istream* in, int* quality);
// libjpeg's colour space of the file and its default output colour space; both 0
// when the header cannot be read.
int Jpg_GetColorSpaces(std::istream* in, int* fileColorSpace, int* outColorSpace);

void Jpg_SetStreamSource(j_decompress_ptr cinfo, std::istream* in);
void Jpg_SetStreamDest(j_compress_ptr cinfo, std::iostream* out);
void Jpg_SaveIccMarkers(j_decompress_ptr cinfo);
// Joins the kept APP2 ICC chunks; true when a profile was assembled (malloc'd).
bool Jpg_ReadIccProfile(j_decompress_ptr cinfo, unsigned char** profile, unsigned* size);

}  // extern "C"

namespace QXGraphicService_NS {

// Where Jpg_DecodeInto puts the decoded samples: called once with the byte
// count; returns the buffer or null when it cannot be had.
using JpgAllocator = unsigned char* (*)(size_t bytes, void* context);

// The decoder behind Jpg_DecodeStream, writing straight into the caller's buffer.
// 0 or 1; colorSpace receives the libjpeg output colour space.
int Jpg_DecodeInto(std::istream* in, JpgAllocator allocate, void* context, int* colorSpace, size_t* size,
                   int* quality);

// Largest decoded image (bytes) the glue accepts; also bounds libjpeg's own
// working memory. Returns the previous value.
size_t Jpg_SetMaxDecodedBytes(size_t bytes);

// Quality estimate from the first value of quantisation table 0.
int Jpg_QualityFromQuant(int q0);

}  // namespace QXGraphicService_NS
