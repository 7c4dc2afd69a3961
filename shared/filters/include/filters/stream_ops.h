// Standard-stream operations of the codec glue, beside those of the memory stream.
#pragma once
#include <cstdint>
#include <iosfwd>

#include "memstream/stream_io.h"

extern "C" {
// Moves the read position: origin 0 from the start, 1 from the current position, 2 from
// the end. 0; 1 for another origin or a failed seek.
int Pdf_SeekByOrigin(std::istream* stream, int32_t offset, int origin);
// The read position, -1 when the stream has failed.
int64_t Pdf_StreamTell(std::istream* stream);
// Size of the stream; the read position is kept. -1 when it cannot be measured.
int64_t Stream_GetSize(std::istream* stream);
int Pdf_StreamIsBad(const std::ios* stream);
}
