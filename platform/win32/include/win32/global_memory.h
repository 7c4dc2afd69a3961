// Global memory blocks, as the print set-up and the clipboard hand them over.
#pragma once
#include <cstddef>

#include "win32/win32_types.h"

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;
using SIZE_T = size_t;
using UINT = uint32_t;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

extern "C" {

// A block of bytes (zero-filled with GMEM_ZEROINIT); null when it cannot be
// had. The block stays where it is: locking answers its address.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);
// Null on success, the block when it is not a block.
HGLOBAL GlobalFree(HGLOBAL block);

}  // extern "C"
