#include <algorithm>
#include <cstring>
#include <new>

#include "jbig2/jbig2_bitmap.h"

namespace {

bool charge(JBIG2MemoryBudget* budget, size_t bytes) { return !budget || budget->reserve(bytes); }

void refund(JBIG2MemoryBudget* budget, size_t bytes) {
  if (budget) budget->release(bytes);
}

}  // namespace

bool JBIG2Bitmap::sizeOk(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > 2147483640) return false;
  const int64_t line = (width + 7) / 8;
  return height < 2147483646 / line;
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::make(int32_t width, int32_t height, JBIG2MemoryBudget* budget,
                                               uint32_t segNum) {
  if (!sizeOk(width, height)) return nullptr;
  const size_t bytes = static_cast<size_t>(height) * static_cast<size_t>((width + 7) / 8) + 1;
  if (!charge(budget, bytes + JBIG2Bitmap::kOverhead)) return nullptr;
  try {
    return std::unique_ptr<JBIG2Bitmap>(new JBIG2Bitmap(width, height, budget, segNum));
  } catch (const std::bad_alloc&) {
    refund(budget, bytes + JBIG2Bitmap::kOverhead);
    return nullptr;
  }
}

JBIG2Bitmap::JBIG2Bitmap(int32_t w, int32_t h, JBIG2MemoryBudget* budget, uint32_t segNum)
    : JBIG2Segment(segNum), w_(w), h_(h), line_((w + 7) / 8),
      data_(static_cast<size_t>(h) * static_cast<size_t>(line_) + 1, 0), budget_(budget) {}

JBIG2Bitmap::~JBIG2Bitmap() { refund(budget_, data_.size() + JBIG2Bitmap::kOverhead); }

void JBIG2Bitmap::fill(int value) {
  std::memset(data_.data(), value ? 0xFF : 0, byteSize());
}

void JBIG2Bitmap::clearPadding() {
  if ((w_ & 7) == 0) return;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - (w_ & 7)));
  for (int32_t y = 0; y < h_; ++y) row(y)[line_ - 1] &= mask;
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::extractRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                                      JBIG2MemoryBudget* budget) const {
  auto out = make(width, height, budget);
  if (out) out->combine(*this, -static_cast<int64_t>(x), -static_cast<int64_t>(y), 4);
  return out;
}

std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::copy(JBIG2MemoryBudget* budget) const {
  auto out = make(w_, h_, budget, segNum());
  if (out) std::memcpy(out->data(), data(), byteSize());
  return out;
}

bool JBIG2Bitmap::growHeight(int32_t newHeight, bool fillOnes) {
  if (newHeight <= h_) return true;
  if (!sizeOk(w_, newHeight)) return false;
  const size_t newSize = static_cast<size_t>(newHeight) * line_ + 1;
  if (!charge(budget_, newSize - data_.size())) return false;
  try {
    data_.resize(newSize, 0);
  } catch (const std::bad_alloc&) {
    refund(budget_, newSize - data_.size());
    return false;
  }
  std::memset(data_.data() + byteSize(), fillOnes ? 0xFF : 0, static_cast<size_t>(newHeight - h_) * line_);
  h_ = newHeight;
  data_.back() = 0;
  return true;
}

namespace {

template <int Op>
inline uint8_t apply(uint8_t t, uint8_t s, uint8_t mask) {
  uint8_t r;
  if constexpr (Op == 0) r = t | s;
  else if constexpr (Op == 1) r = t & s;
  else if constexpr (Op == 2) r = t ^ s;
  else if constexpr (Op == 3) r = static_cast<uint8_t>(~(t ^ s));
  else r = s;
  return static_cast<uint8_t>((t & ~mask) | (r & mask));
}

// Target bytes [b0, b1] of one row take the source pixels that start at target pixel x.
template <int Op>
void combineRows(uint8_t* trow, const uint8_t* srow, int32_t sline, int64_t x, int32_t x0, int32_t x1, int32_t rows,
                 int32_t tline) {
  const int32_t b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
  const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (x0 & 7));
  const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
  for (int32_t r = 0; r < rows; ++r, trow += tline, srow += sline) {
    for (int32_t b = b0; b <= b1; ++b) {
      const int64_t p = static_cast<int64_t>(b) * 8 - x;  // source pixel under the byte's first bit
      uint8_t v;
      if (p < 0) {
        v = static_cast<uint8_t>(srow[0] >> (-p));
      } else {
        const int64_t i = p >> 3;
        const int sh = static_cast<int>(p & 7);
        const unsigned hi = i < sline ? srow[i] : 0;
        const unsigned lo = i + 1 < sline ? srow[i + 1] : 0;
        v = static_cast<uint8_t>(((hi << 8 | lo) << sh) >> 8);
      }
      uint8_t mask = 0xFF;
      if (b == b0) mask &= firstMask;
      if (b == b1) mask &= lastMask;
      trow[b] = apply<Op>(trow[b], v, mask);
    }
  }
}

}  // namespace

void JBIG2Bitmap::combine(const JBIG2Bitmap& src, int64_t x, int64_t y, int op) {
  if (op < 0 || op > 4) return;
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + src.w_, w_);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + src.h_, h_);
  if (x0 >= x1 || y0 >= y1) return;
  uint8_t* trow = row(static_cast<int32_t>(y0));
  const uint8_t* srow = src.row(static_cast<int32_t>(y0 - y));
  const int32_t rows = static_cast<int32_t>(y1 - y0);
  const int32_t a = static_cast<int32_t>(x0), b = static_cast<int32_t>(x1);
  switch (op) {
    case 0: combineRows<0>(trow, srow, src.line_, x, a, b, rows, line_); break;
    case 1: combineRows<1>(trow, srow, src.line_, x, a, b, rows, line_); break;
    case 2: combineRows<2>(trow, srow, src.line_, x, a, b, rows, line_); break;
    case 3: combineRows<3>(trow, srow, src.line_, x, a, b, rows, line_); break;
    default: combineRows<4>(trow, srow, src.line_, x, a, b, rows, line_); break;
  }
}
