// Flat stream functions through which codec libraries read, write and position
// standard streams by function pointer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>

extern "C" {
// Reads size * count bytes; the number read, 0 when the end of file was already reached.
size_t Pdf_ReadInputStream(void* buffer, size_t size, size_t count, std::istream* stream);
// Writes size * count bytes; size * count, or 0 when the write failed.
size_t Pdf_WriteBlock(const void* data, size_t size, size_t count, std::ostream* stream);
// Origin 0 from the start, 1 from the current position, 2 from the end.
// 0 on success; 1 for another origin (the stream untouched) or a failed seek.
int Pdf_SeekInputStream(std::istream* stream, int32_t offset, int origin);
int Pdf_SeekOutputStream(std::ostream* stream, int32_t offset, int origin);
int Pdf_FlushStream(std::ostream* stream);
int Pdf_IsStreamBad(const std::ios* stream);
// The read position, -1 when the stream has failed.
int32_t Pdf_TellInputStream(std::istream* stream);
// The write position, -1 when the stream has failed.
int64_t Pdf_TellOutputStream(std::ostream* stream);
// Destroys a heap stream through its virtual destructor; null is accepted. 0.
int Pdf_DeleteStream(std::ios_base* stream);
}
