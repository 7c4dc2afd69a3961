/*
 * Provides rectangle tests with tolerances, rectangle union, the code and value pair that heads a
 * record, and byte buffers that grow. A GrowBuffer is filled by BufferAppend, emptied for reuse by
 * BufferReserve and freed by BufferRelease. Its memory comes from calloc and realloc, so it must
 * be given back with free. RectArray is a thin wrapper around a vector with checked indexing.
 */
#include "obj.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace LAYOUTSCAN {

bool CPDFObj::RectContainsNear(const RectTD* inner, float x1, float y1, float x2, float y2) {
  const double t = kNear;
  return x1 < inner->x1 + t && y1 < inner->y1 + t && LessOrNear(&inner->x2, &x2) &&
         LessOrNear(&inner->y2, &y2);
}

bool CPDFObj::containsRect(float x0, float y0, float x1, float y1) const {
  // The corners may come in any order, but the object's own rectangle must already have its low
  // edges first.
  const float lx = std::min(x0, x1), ly = std::min(y0, y1);
  const float hx = std::max(x0, x1), hy = std::max(y0, y1);
  const double t = kNear;
  if (!(lx >= rect.x1 || lx + t > rect.x1)) return false;
  if (!(ly >= rect.y1 || ly + t > rect.y1)) return false;
  if (!GreaterOrNear(&rect.x2, &hx)) return false;
  return GreaterOrNear(&rect.y2, &hy);
}

bool CPDFObj::isApartFrom(float x0, float y0, float x1, float y1) const {
  const double lx = std::min(x0, x1), ly = std::min(y0, y1);
  const double hx = std::max(x0, x1), hy = std::max(y0, y1);
  // A gap of more than 3 units on one side is enough. With the right edge at 100, a box starting
  // at 103 is not apart, while one at 104 is.
  return hx < rect.x1 - 3.0 || lx > rect.x2 + 3.0 || hy < rect.y1 - 3.0 || ly > rect.y2 + 3.0;
}

namespace {
void uniteLow(float& a, float b) {
  if (a > 0.01f) {
    if (b < a) a = b;
  } else if (a < 0.01f) {
    // A value near zero means that no edge is set yet, so b is taken as it is. The floor of 0.1
    // makes the result count as set in the next union.
    a = b > 0.1f ? b : 0.1f;
  }
}
void uniteHigh(float& a, float b) {
  if (a > 0.01f) {
    if (b > a) a = b;
  } else if (a < 0.01f) {
    a = b > 0.1f ? b : 0.1f;
  }
}
}  // namespace

void UniteRect(RectTD& a, const RectTD& b) {
  uniteLow(a.x1, b.x1);
  uniteHigh(a.x2, b.x2);
  uniteLow(a.y1, b.y1);
  uniteHigh(a.y2, b.y2);
}

void NormalizeRect(RectTD& a) {
  if (a.x2 < a.x1) std::swap(a.x1, a.x2);
  if (a.y2 < a.y1) std::swap(a.y1, a.y2);
}

// Bytes go out low first on any machine: code 4 with value 1408 is 04 00 00 00 80 05 00 00. The
// flush makes a write error show in the result.
bool WriteCodeValue(std::ostream& out, int32_t code, int32_t value) {
  unsigned char b[8];
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<unsigned char>(static_cast<uint32_t>(code) >> (8 * i));
    b[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
  }
  out.write(reinterpret_cast<const char*>(b), 8);
  out.flush();
  return out.good();
}

int32_t AllocZeroed(void** out, int32_t size) {
  *out = nullptr;
  if (size < 0) return kOutOfMemory;
  // Size 0 still allocates one byte, so success gives a pointer that is not null. The caller owns
  // the block.
  void* p = std::calloc(static_cast<size_t>(size > 0 ? size : 1), 1);
  if (!p) return kOutOfMemory;
  *out = p;
  return 0;
}

void FreeAndNull(void** p) {
  if (*p) std::free(*p);
  *p = nullptr;
}

namespace {
// A block of size bytes, the first keep bytes taken from old, the rest zero.
unsigned char* regrow(unsigned char* old, int64_t size) {
  if (size <= 0 || size > std::numeric_limits<int32_t>::max()) return nullptr;
  // When realloc fails the old block stays valid, so callers store the result only after checking
  // it. Added bytes are not cleared here.
  return static_cast<unsigned char*>(std::realloc(old, static_cast<size_t>(size)));
}
}  // namespace

int32_t BufferReserve(GrowBuffer* b, int32_t n) {
  if (n > 0) {
    // The sum is taken in 64 bits, so a request near the 32-bit limit is refused instead of
    // wrapping round.
    const int64_t want = static_cast<int64_t>(n) + 10;
    if (!b->data) {
      void* p = nullptr;
      if (want > std::numeric_limits<int32_t>::max() ||
          AllocZeroed(&p, static_cast<int32_t>(want)) != 0)
        return kOutOfMemory;
      b->data = static_cast<unsigned char*>(p);
      b->capacity = static_cast<int32_t>(want);
    } else if (b->capacity < n) {
      unsigned char* p = regrow(b->data, want);
      if (!p) return kOutOfMemory;
      b->data = p;
      b->capacity = static_cast<int32_t>(want);
    }
  }
  // The contents are dropped even when n is zero or negative; the memory is kept.
  b->length = 0;
  b->used = 0;
  return 0;
}

void BufferRelease(GrowBuffer* b) {
  std::free(b->data);
  b->data = nullptr;
  b->capacity = b->used = b->length = 0;
}

int32_t BufferAppend(GrowBuffer* b, const void* src, int32_t n) {
  if (n <= 0) return 0;
  if (!b->data && b->capacity == 0) {
    const int64_t want = static_cast<int64_t>(n) + 32;
    void* p = nullptr;
    if (want > std::numeric_limits<int32_t>::max() ||
        AllocZeroed(&p, static_cast<int32_t>(want)) != 0)
      return kOutOfMemory;
    b->data = static_cast<unsigned char*>(p);
    b->capacity = static_cast<int32_t>(want);
    b->used = 0;
  } else if (!b->data || static_cast<int64_t>(n) > static_cast<int64_t>(b->capacity) - b->used - 10) {
    // Rounds up to the next multiple of 1024 above the need: 100 used and 1000 added give 2048.
    const int64_t want = (static_cast<int64_t>(b->used) + n) / 1024 * 1024 + 1024;
    unsigned char* p = regrow(b->data, want);
    if (!p) return kOutOfMemory;
    std::memset(p + b->used, 0, static_cast<size_t>(want - b->used));
    b->data = p;
    b->capacity = static_cast<int32_t>(want);
  }
  // src must not point into this buffer, since growing it may already have moved the data.
  std::memcpy(b->data + b->used, src, static_cast<size_t>(n));
  b->used += n;
  b->length = b->used;
  return 0;
}

}  // namespace LAYOUTSCAN

// RectArray

RectArray::RectArray() = default;
RectArray::RectArray(const RectArray& other) : items_(other.items_) { items_.shrink_to_fit(); }
RectArray& RectArray::operator=(const RectArray& other) {
  if (this != &other) items_ = other.items_;
  return *this;
}
RectArray::~RectArray() = default;
int RectArray::size() const { return static_cast<int>(items_.size()); }
// A negative index turns into a huge unsigned one, so at() throws for it just as for an index past
// the end.
RectTD& RectArray::operator[](int i) { return items_.at(static_cast<unsigned>(i)); }
RectTD RectArray::operator[](int i) const { return items_.at(static_cast<unsigned>(i)); }
void RectArray::push_back(const RectTD& r) { items_.push_back(r); }
void RectArray::clear() { items_.clear(); }
// The value is passed by copy, so an element of this same array survives the clear. A count of
// zero or less leaves the array empty.
void RectArray::assign(int n, RectTD value) {
  items_.clear();
  if (n > 0) items_.assign(static_cast<size_t>(n), value);
}
RectArray::iterator RectArray::erase(iterator first, iterator last) { return items_.erase(first, last); }
RectArray::iterator RectArray::begin() { return items_.begin(); }
RectArray::iterator RectArray::end() { return items_.end(); }
RectArray::const_iterator RectArray::begin() const { return items_.begin(); }
RectArray::const_iterator RectArray::end() const { return items_.end(); }
