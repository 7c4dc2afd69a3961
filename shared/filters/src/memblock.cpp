#include "filters/memblock.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>

namespace {

constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

// First buffer of a block: the smallest multiple of 32 above n.
int64_t firstCapacity(int64_t n) { return (n / 32 + 1) * 32; }

bool consistent(const FtCMemBlockTD* b) {
  return b->capacity >= 0 && b->position >= 0 && b->position <= b->capacity &&
         b->length >= 0 && b->length <= b->capacity && (b->capacity == 0 || b->data);
}

// Makes room for n bytes at the position; `step` is the growth unit per started kilobyte.
int reserve(FtCMemBlockTD* b, int64_t n, int64_t step) {
  if (!consistent(b)) return 2;
  if (!b->data) {
    int64_t cap = firstCapacity(n);
    if (cap > kMaxCapacity) return 2;
    void* p = std::calloc(static_cast<size_t>(cap), 1);
    if (!p) return 2;
    b->data = static_cast<unsigned char*>(p);
    b->capacity = static_cast<int32_t>(cap);
    b->position = 0;
    b->length = 0;
  }
  if (n < static_cast<int64_t>(b->capacity) - b->position) return 0;
  int64_t need = b->position + n;
  if (need > kMaxCapacity) return 2;
  int64_t cap = (need / 1024 + 1) * step;
  if (cap > kMaxCapacity) cap = kMaxCapacity;
  void* p = std::realloc(b->data, static_cast<size_t>(cap));
  if (!p) return 2;
  b->data = static_cast<unsigned char*>(p);
  b->capacity = static_cast<int32_t>(cap);
  return 0;
}

}  // namespace

void MemInit(FtCMemBlockTD* block) {
  if (!block) return;
  block->capacity = 0;
  block->position = 0;
  block->length = 0;
  block->data = nullptr;
}

int Ft_InitMemBlock(FtCMemBlockTD* block, int32_t capacity) {
  if (!block) return 2;
  MemInit(block);
  if (capacity <= 0) return 0;
  void* p = std::calloc(static_cast<size_t>(capacity), 1);
  if (!p) return 2;
  block->data = static_cast<unsigned char*>(p);
  block->capacity = capacity;
  return 0;
}

void MemRewind(FtCMemBlockTD* block, Ft_WriteMode mode) {
  if (!block) return;
  block->position = 0;
  if (mode == FT_REWIND_WRITE) block->length = 0;
}

int MemWriteData(FtCMemBlockTD* block, const void* bytes, int32_t count) {
  if (count <= 0) return 0;
  if (!block || !bytes) return 2;
  if (int rc = reserve(block, count, 5120)) return rc;
  std::memcpy(block->data + block->position, bytes, static_cast<size_t>(count));
  block->position += count;
  block->length = block->position;
  return 0;
}

int32_t Ft_ReadMemBlock(FtCMemBlockTD* block, void* target, int32_t count) {
  if (!block || !target || count <= 0 || !block->data) return 0;
  int32_t avail = block->length - block->position;
  int32_t n = count < avail ? count : avail;
  if (n <= 0) return 0;
  std::memcpy(target, block->data + block->position, static_cast<size_t>(n));
  block->position += n;
  return n;
}

int Ft_AppendStream(FtCMemBlockTD* block, std::istream* stream) {
  if (!block || !stream || stream->bad()) return 2;
  stream->clear();
  std::streamoff from = stream->tellg();
  stream->seekg(0, std::ios_base::end);
  std::streamoff end = stream->tellg();
  stream->seekg(from);
  if (from < 0 || end < from || stream->fail()) return 2;
  int64_t n = end - from;
  if (n == 0) return 0;
  if (n > kMaxCapacity) return 2;
  if (int rc = reserve(block, n, 1024)) return rc;
  stream->read(reinterpret_cast<char*>(block->data + block->position), static_cast<std::streamsize>(n));
  // A short read counts only what arrived, and is reported.
  block->position += static_cast<int32_t>(stream->gcount());
  block->length = block->position;
  return stream->gcount() == n ? 0 : 2;
}

void MemExchange(FtCMemBlockTD* a, FtCMemBlockTD* b) {
  if (!a || !b) return;
  FtCMemBlockTD t = *a;
  *a = *b;
  *b = t;
}

void MemClear(FtCMemBlockTD* block) {
  if (!block) return;
  std::free(block->data);
  MemInit(block);
}
