#include "win32/global_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// A block: a header with a check word and the size, then the bytes.
struct HGLOBAL__ {
  uint32_t magic;
  SIZE_T size;
  alignas(std::max_align_t) unsigned char bytes[1];
};

namespace {

constexpr uint32_t kMagic = 0x474C424Bu;  // "GLBK"

bool isBlock(HGLOBAL b) { return b && b->magic == kMagic; }

// Blocks of many megabytes (scanned pages, bitmaps) are filled once, end to end:
// huge pages take one fault where small ones take hundreds.
void adviseLarge(void* p, SIZE_T total) {
  constexpr SIZE_T kLarge = SIZE_T(8) << 20;
  if (total < kLarge) return;
  const uintptr_t huge = uintptr_t(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + total) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > (SIZE_T(1) << 40)) return nullptr;
  SIZE_T total = offsetof(HGLOBAL__, bytes) + (bytes ? bytes : 1);
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (!p) return nullptr;
  adviseLarge(p, total);
  HGLOBAL b = static_cast<HGLOBAL>(p);
  b->magic = kMagic;
  b->size = bytes;
  return b;
}

void* GlobalLock(HGLOBAL block) { return isBlock(block) ? block->bytes : nullptr; }

BOOL GlobalUnlock(HGLOBAL block) { return isBlock(block) ? 1 : 0; }

SIZE_T GlobalSize(HGLOBAL block) { return isBlock(block) ? block->size : 0; }

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  if (!isBlock(block)) return block;
  block->magic = 0;
  std::free(block);
  return nullptr;
}

}  // extern "C"
