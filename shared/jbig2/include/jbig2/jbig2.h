// JBIG2 decoding of embedded (PDF) streams: the page's segments, optionally after the global
// segments of a JBIG2Globals stream, decoded into one page bitmap.
#pragma once
#include <cstdint>

extern "C" {

// Decodes the page and hands out its bitmap in a buffer from malloc (the caller frees it):
// height x ((width + 7) / 8) bytes, rows top to bottom, most significant bit first, 1 = black.
// Damaged data ends the decoding early and the page is delivered as it stands; without a page
// information segment the output is empty (null, length 0). Returns 0, or non-zero only when
// the output buffer could not be allocated (nothing is handed out then).
int JBIG2_Decode(const unsigned char* data, int32_t length, const unsigned char* globals,
                 int32_t globalsLength, unsigned char** out, int32_t* outLength);

// The PDF engine's entry: one buffer, the JBIG2Globals data (when any) in front of the
// page's segments. 0 and the first page's bitmap in a block from malloc (same layout as
// above), or 1 and nothing: a segment that cannot be decoded (among them any bitmap larger
// than the stream filters' decoded-size limit), no page information, or no memory. An end-of-page segment ends the data; combination operators 5 to 7 act as OR.
int Jbig2DecodeData(const unsigned char* data, int32_t size, unsigned char** out, int32_t* outSize);

}
