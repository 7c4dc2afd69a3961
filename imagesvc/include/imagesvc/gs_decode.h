// Whole-buffer LZW decoding exports of the graphic service. Buffers they hand
// out are released with freeMem.
#pragma once

#include "imagesvc/gs_api.h"

extern "C" {

// GIF image data (the LZW minimum code size byte, then the data sub-blocks) into
// width x height bytes, one palette index each. *buffer receives a zeroed buffer
// of width x height bytes, released with freeMem even when the result is -1.
// Returns the number of input bytes read; -1 for empty input, no memory, invalid
// codes, or an interlaced image with too little data.
GS_API int DecodeGifDataBuf(const char* data, int length, int width, int height, int interlaced, char** buffer,
                            int* bufferLength);

// The same for GIF data that start at byte `offset` of the file at `path`, into
// the caller's buffer of width x height bytes. Returns offset + bytes read, or -1.
GS_API int DecodeGifData(void* destination, const char* path, int offset, int width, int height, int interlaced);

// PDF LZWDecode data (9 to 12-bit codes, most significant bit first). *buffer
// receives exactly the decoded bytes (nothing when none were decoded). Returns the
// number of input bytes read, or -1 for empty input, no memory or invalid codes.
GS_API int DecodePdfData2(const char* data, int length, char** buffer, int* bufferLength, int earlyChange);

// Frees a buffer handed out by the graphic service and sets the pointer to null.
GS_API void freeMem(char** buffer);

}  // extern "C"
