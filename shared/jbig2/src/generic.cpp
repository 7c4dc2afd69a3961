// Generic and refinement decoding procedures.
//
// A generic row is decoded with the two rows above held in 24-bit registers (the previous,
// current and next byte), so that each pixel's context is formed by shifts; only adaptive
// pixels away from their usual places are looked up one by one.
#include <algorithm>
#include <cstring>

#include "page_decoder.h"

namespace {

constexpr uint32_t kTypicalContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
constexpr size_t kGenericContexts[4] = {65536, 8192, 1024, 1024};

inline uint32_t byteAt(const uint8_t* row, int32_t i, int32_t line) {
  return row && i < line ? row[i] : 0u;
}

template <int T, bool Nominal, bool Skip>
void genericRow(JBIG2ArithDecoder& ad, uint8_t* cx, JBIG2Bitmap& bm, int32_t y, const JBIG2Bitmap* skip,
                const int32_t* at) {
  const int32_t w = bm.width(), line = bm.rowLength();
  uint8_t* r0 = bm.row(y);
  const uint8_t* r1 = y >= 1 ? bm.row(y - 1) : nullptr;
  const uint8_t* r2 = y >= 2 ? bm.row(y - 2) : nullptr;
  uint32_t l1 = byteAt(r1, 0, line) << 8 | byteAt(r1, 1, line);
  uint32_t l2 = byteAt(r2, 0, line) << 8 | byteAt(r2, 1, line);
  uint32_t cur = 0;
  int32_t x = 0;
  for (int32_t i = 0; i < line; ++i) {
    // A row may be wider than the decisions the data allows: the rest of it stays white.
    if (ad.exhausted()) return;
    const int kmax = std::min(8, w - i * 8);
    uint32_t out = 0;
    for (int k = 0; k < kmax; ++k, ++x) {
      uint32_t ctx;
      if constexpr (T == 0) {
        if constexpr (Nominal) {
          ctx = ((l2 >> (13 - k)) & 0x1F) << 11 | ((l1 >> (12 - k)) & 0x7F) << 4 | (cur & 0xF);
        } else {
          ctx = ((l2 >> (14 - k)) & 0x7) << 12 | ((l1 >> (13 - k)) & 0x1F) << 5 | (cur & 0xF) |
                static_cast<uint32_t>(bm.pixel(int64_t(x) + at[0], int64_t(y) + at[1])) << 4 |
                static_cast<uint32_t>(bm.pixel(int64_t(x) + at[2], int64_t(y) + at[3])) << 10 |
                static_cast<uint32_t>(bm.pixel(int64_t(x) + at[4], int64_t(y) + at[5])) << 11 |
                static_cast<uint32_t>(bm.pixel(int64_t(x) + at[6], int64_t(y) + at[7])) << 15;
        }
      } else {
        uint32_t a1;
        if constexpr (Nominal)
          a1 = (l1 >> ((T == 1 ? 12 : 13) - k)) & 1;
        else
          a1 = static_cast<uint32_t>(bm.pixel(int64_t(x) + at[0], int64_t(y) + at[1]));
        if constexpr (T == 1)
          ctx = ((l2 >> (13 - k)) & 0xF) << 9 | ((l1 >> (13 - k)) & 0x1F) << 4 | a1 << 3 | (cur & 0x7);
        else if constexpr (T == 2)
          ctx = ((l2 >> (14 - k)) & 0x7) << 7 | ((l1 >> (14 - k)) & 0xF) << 3 | a1 << 2 | (cur & 0x3);
        else
          ctx = ((l1 >> (14 - k)) & 0x1F) << 5 | a1 << 4 | (cur & 0xF);
      }
      int bit;
      if (Skip && skip->pixel(x, y))
        bit = 0;
      else
        bit = ad.decodeBit(cx + ctx);
      cur = cur << 1 | static_cast<uint32_t>(bit);
      out |= static_cast<uint32_t>(bit) << (7 - k);
      // Adaptive pixels may look at the pixels decoded so far in this row.
      if constexpr (!Nominal) r0[i] = static_cast<uint8_t>(out);
    }
    r0[i] = static_cast<uint8_t>(out);
    l1 = ((l1 << 8) | byteAt(r1, i + 2, line)) & 0xFFFFFF;
    l2 = ((l2 << 8) | byteAt(r2, i + 2, line)) & 0xFFFFFF;
  }
}

using RowFn = void (*)(JBIG2ArithDecoder&, uint8_t*, JBIG2Bitmap&, int32_t, const JBIG2Bitmap*, const int32_t*);

template <int T>
RowFn pickRow(bool nominal, bool skip) {
  if (nominal) return skip ? genericRow<T, true, true> : genericRow<T, true, false>;
  return skip ? genericRow<T, false, true> : genericRow<T, false, false>;
}

bool nominalAt(int templ, const int32_t* at) {
  static constexpr int32_t k0[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  if (templ == 0) return std::equal(at, at + 8, k0);
  return at[0] == (templ == 1 ? 3 : 2) && at[1] == -1;
}

}  // namespace

std::unique_ptr<JBIG2Bitmap> JBIG2PageDecoder::decodeGeneric(bool mmr, int32_t w, int32_t h, int templ, bool tpgdon,
                                                             const JBIG2Bitmap* skip, const int32_t at[8],
                                                             int64_t mmrLength) {
  if (templ < 0 || templ > 3) return nullptr;
  auto bm = JBIG2Bitmap::make(w, h, &budget_);
  if (!bm) return nullptr;
  if (mmr) {
    mmr_.decode(*bm, mmrLength);
    return bm;
  }
  if (genericCx_.size() != kGenericContexts[templ]) genericCx_.reset(kGenericContexts[templ]);
  uint8_t* cx = genericCx_.data();
  if (skip && (skip->width() < w || skip->height() < h)) skip = nullptr;
  const bool nominal = nominalAt(templ, at);
  RowFn row = templ == 0   ? pickRow<0>(nominal, skip)
              : templ == 1 ? pickRow<1>(nominal, skip)
              : templ == 2 ? pickRow<2>(nominal, skip)
                           : pickRow<3>(nominal, skip);
  int ltp = 0;
  for (int32_t y = 0; y < h; ++y) {
    // Long past the end of the data nothing more can be told: the remaining rows stay white.
    if (arith_.exhausted()) break;
    if (tpgdon) {
      ltp ^= arith_.decodeBit(cx + kTypicalContext[templ]);
      if (ltp) {
        if (y > 0) std::memcpy(bm->row(y), bm->row(y - 1), static_cast<size_t>(bm->rowLength()));
        continue;
      }
    }
    row(arith_, cx, *bm, y, skip, at);
  }
  return bm;
}

std::unique_ptr<JBIG2Bitmap> JBIG2PageDecoder::decodeRefinement(int32_t w, int32_t h, int templ, bool tpgron,
                                                                const JBIG2Bitmap& ref, int32_t dx, int32_t dy,
                                                                const int32_t at[4]) {
  auto bm = JBIG2Bitmap::make(w, h, &budget_);
  if (!bm) return nullptr;
  const size_t n = templ ? 1024 : 8192;
  if (refineCx_.size() != n) refineCx_.reset(n);
  uint8_t* cx = refineCx_.data();
  JBIG2Bitmap& b = *bm;
  int ltp = 0;
  for (int32_t y = 0; y < h; ++y) {
    if (arith_.exhausted()) break;
    if (tpgron) ltp ^= arith_.decodeBit(cx + (templ ? 0x0040 : 0x0100));
    const int64_t ry = int64_t(y) - dy;
    for (int32_t x = 0; x < w; ++x) {
      if (arith_.exhausted()) return bm;
      const int64_t rx = int64_t(x) - dx;
      if (ltp) {
        // Where the reference is uniform around the pixel, the pixel takes its value.
        const int v = ref.pixel(rx - 1, ry - 1);
        bool same = true;
        for (int j = -1; j <= 1 && same; ++j)
          for (int i = -1; i <= 1 && same; ++i) same = ref.pixel(rx + i, ry + j) == v;
        if (same) {
          if (v) b.setPixel(x, y);
          continue;
        }
      }
      uint32_t ctx;
      if (templ == 0) {
        ctx = static_cast<uint32_t>(b.pixel(x - 1, y)) | static_cast<uint32_t>(b.pixel(x + 1, int64_t(y) - 1)) << 1 |
              static_cast<uint32_t>(b.pixel(x, int64_t(y) - 1)) << 2 |
              static_cast<uint32_t>(b.pixel(int64_t(x) + at[0], int64_t(y) + at[1])) << 3 |
              static_cast<uint32_t>(ref.pixel(rx + 1, ry + 1)) << 4 | static_cast<uint32_t>(ref.pixel(rx, ry + 1)) << 5 |
              static_cast<uint32_t>(ref.pixel(rx - 1, ry + 1)) << 6 | static_cast<uint32_t>(ref.pixel(rx + 1, ry)) << 7 |
              static_cast<uint32_t>(ref.pixel(rx, ry)) << 8 | static_cast<uint32_t>(ref.pixel(rx - 1, ry)) << 9 |
              static_cast<uint32_t>(ref.pixel(rx + 1, ry - 1)) << 10 |
              static_cast<uint32_t>(ref.pixel(rx, ry - 1)) << 11 |
              static_cast<uint32_t>(ref.pixel(rx + at[2], ry + at[3])) << 12;
      } else {
        ctx = static_cast<uint32_t>(b.pixel(x - 1, y)) | static_cast<uint32_t>(b.pixel(x + 1, int64_t(y) - 1)) << 1 |
              static_cast<uint32_t>(b.pixel(x, int64_t(y) - 1)) << 2 |
              static_cast<uint32_t>(b.pixel(x - 1, int64_t(y) - 1)) << 3 |
              static_cast<uint32_t>(ref.pixel(rx + 1, ry + 1)) << 4 | static_cast<uint32_t>(ref.pixel(rx, ry + 1)) << 5 |
              static_cast<uint32_t>(ref.pixel(rx + 1, ry)) << 6 | static_cast<uint32_t>(ref.pixel(rx, ry)) << 7 |
              static_cast<uint32_t>(ref.pixel(rx - 1, ry)) << 8 | static_cast<uint32_t>(ref.pixel(rx, ry - 1)) << 9;
      }
      if (arith_.decodeBit(cx + ctx)) b.setPixel(x, y);
    }
  }
  return bm;
}
