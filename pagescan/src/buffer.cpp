// Growable byte buffers and reserved arrays on the C heap.
#include <cstdlib>
#include <cstring>

#include "engine.h"

int Pdf_Calloc(void** block, size_t size) {
  void* p = std::calloc(size ? size : 1, 1);
  if (!p) return PDF_ERR_MEMORY;
  *block = p;
  return 0;
}

int Pdf_ReserveElements(void** block, int32_t wanted, int32_t* capacity, size_t elementSize, int32_t step) {
  const int64_t c = *capacity;
  if (wanted < c) return 0;
  int64_t s = step;
  if (c + s < wanted) s = wanted - c;
  if (s < 1) s = 1;
  const int64_t n = c + s;
  if (n > INT32_MAX || static_cast<uint64_t>(n) > SIZE_MAX / (elementSize ? elementSize : 1)) return PDF_ERR_MEMORY;
  void* p = std::realloc(*block, static_cast<size_t>(n) * elementSize);
  if (!p) return PDF_ERR_MEMORY;
  std::memset(static_cast<char*>(p) + static_cast<size_t>(c) * elementSize, 0, static_cast<size_t>(s) * elementSize);
  *block = p;
  *capacity = static_cast<int32_t>(n);
  return 0;
}

namespace {

// Grows the block to `size` bytes, zeroing what is new.
int growTo(PdfBufferTD* b, int64_t size) {
  if (size > INT32_MAX) return PDF_ERR_MEMORY;
  unsigned char* p = static_cast<unsigned char*>(std::realloc(b->data, static_cast<size_t>(size)));
  if (!p) return PDF_ERR_MEMORY;
  if (size > b->capacity) std::memset(p + b->capacity, 0, static_cast<size_t>(size - b->capacity));
  b->data = p;
  b->capacity = static_cast<int32_t>(size);
  return 0;
}

}  // namespace

int Pdf_BufferReset(PdfBufferTD* b, int32_t n) {
  if (n > 0) {
    const int64_t target = (int64_t(n) / 32 + 1) * 32;
    if (!b->data || b->capacity == 0) {
      void* p = nullptr;
      if (target > INT32_MAX || Pdf_Calloc(&p, static_cast<size_t>(target))) return PDF_ERR_MEMORY;
      std::free(b->data);
      b->data = static_cast<unsigned char*>(p);
      b->capacity = static_cast<int32_t>(target);
      b->length = 0;
    } else if (b->capacity <= n) {
      if (int rc = growTo(b, target)) return rc;
    }
  }
  if (b->data && b->length > 0) std::memset(b->data, 0, static_cast<size_t>(b->length));
  b->position = 0;
  b->length = 0;
  return 0;
}

void Pdf_FreeBuffer(PdfBufferTD* b) {
  std::free(b->data);
  *b = PdfBufferTD{0, 0, 0, nullptr};
}

void Pdf_BufferSwap(PdfBufferTD* a, PdfBufferTD* b) {
  PdfBufferTD t = *a;
  *a = *b;
  *b = t;
}

PdfBufferTD* Pdf_BufferRewind(PdfBufferTD* b, int flag) {
  b->position = 0;
  if (flag) b->length = 0;
  return b;
}

int Pdf_BufferGetByte(PdfBufferTD* b) {
  if (b->position >= b->length) return -1;
  return b->data[b->position++];
}

int Pdf_BufferAppend(PdfBufferTD* b, const void* bytes, int32_t n) {
  if (n <= 0) return 0;
  if (!b->data && b->capacity == 0) {
    const int64_t size = (int64_t(n) / 32 + 1) * 32;
    void* p = nullptr;
    if (size > INT32_MAX || Pdf_Calloc(&p, static_cast<size_t>(size))) return PDF_ERR_MEMORY;
    b->data = static_cast<unsigned char*>(p);
    b->capacity = static_cast<int32_t>(size);
    b->position = b->length = 0;
  } else if (n >= b->capacity - b->position) {
    if (int rc = growTo(b, ((int64_t(n) + b->position) / 1024 + 1) * 1024)) return rc;
  }
  std::memcpy(b->data + b->position, bytes, static_cast<size_t>(n));
  b->position += n;
  b->length = b->position;
  return 0;
}

int32_t Pdf_ReadInt32(const unsigned char* p) {
  const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  return static_cast<int32_t>(v);
}

void Pdf_ClearFilterList(PdfFilterListTD* list) {
  for (FilterPropTD& r : list->records)
    if (r.para.Jbig2Globals) {
      std::free(const_cast<unsigned char*>(r.para.Jbig2Globals));
      r.para.Jbig2Globals = nullptr;
      r.para.Jbig2GlobalsLength = 0;
    }
  list->records.clear();
  list->records.shrink_to_fit();
  list->cursor = 0;
}

PdfFilterListTD::~PdfFilterListTD() { Pdf_ClearFilterList(this); }
