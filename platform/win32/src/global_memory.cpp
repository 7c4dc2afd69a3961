#include "win32/global_memory.h"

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

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes > (SIZE_T(1) << 40)) return nullptr;
  SIZE_T total = offsetof(HGLOBAL__, bytes) + (bytes ? bytes : 1);
  void* p = (flags & GMEM_ZEROINIT) ? std::calloc(1, total) : std::malloc(total);
  if (!p) return nullptr;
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
