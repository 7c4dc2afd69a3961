// Operations on memory blocks. None throws.
#pragma once
#include <iosfwd>

#include "filters/filter_types.h"

// Empty block: no buffer, capacity, position and length 0.
void MemInit(FtCMemBlockTD* block);
// As MemInit; a capacity above 0 allocates that many zeroed bytes. 0, or 2 when that fails.
int Ft_InitMemBlock(FtCMemBlockTD* block, int32_t capacity);
// FT_REWIND_READ: position 0; FT_REWIND_WRITE: position and length 0. The buffer stays.
void MemRewind(FtCMemBlockTD* block, Ft_WriteMode mode);
// Writes count bytes at the position; 0, or 2 when memory runs out (the block unchanged).
int MemWriteData(FtCMemBlockTD* block, const void* bytes, int32_t count);
// Copies up to count bytes from the position onwards; the number copied.
int32_t Ft_ReadMemBlock(FtCMemBlockTD* block, void* target, int32_t count);
// Appends everything from the stream's position to its end; 0, or 2.
int Ft_AppendStream(FtCMemBlockTD* block, std::istream* stream);
void MemExchange(FtCMemBlockTD* a, FtCMemBlockTD* b);
// Frees the buffer and zeroes all fields.
void MemClear(FtCMemBlockTD* block);
