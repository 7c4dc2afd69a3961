// Group 3 and Group 4 fax encoding of 1-bit rows (1 = white).
#include <algorithm>
#include <cstring>
#include <new>

#include "filters/ccitt_codec.h"
#include "ccitt_tables.h"
#include "fpbase/checked.h"

namespace ccitt {
namespace {

class BitWriter {
public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  void put(Code c) { put(c.bits, c.length); }
  void put(uint32_t bits, int length) {
    acc_ = (acc_ << length) | bits;
    pending_ += length;
    while (pending_ >= 8) {
      pending_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> pending_));
    }
  }
  int pending() const { return pending_; }
  // Zero bits up to the next byte boundary.
  void alignByte() {
    if (pending_) put(0, 8 - pending_);
  }

private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

void putRun(BitWriter& w, const RunCodes& codes, int32_t n) {
  while (n > 2560) {
    w.put(codes.makeup[39]);
    n -= 2560;
  }
  if (n >= 64) {
    w.put(codes.makeup[n / 64 - 1]);
    n %= 64;
  }
  w.put(codes.terminating[n]);
}

void putColourRun(BitWriter& w, int colour, int32_t n) { putRun(w, colour ? kBlackCodes : kWhiteCodes, n); }

// The first column at or after `pos` whose bit differs from `bit`; `columns` when there is none.
int32_t findChange(const uint8_t* row, size_t stride, int32_t pos, int32_t columns, int bit) {
  const uint8_t flip = bit ? 0xFF : 0x00;
  size_t i = static_cast<size_t>(pos) >> 3;
  uint8_t b = static_cast<uint8_t>((row[i] ^ flip) & (0xFF >> (pos & 7)));
  while (!b) {
    if (++i >= stride) return columns;
    b = static_cast<uint8_t>(row[i] ^ flip);
  }
  const int32_t at = static_cast<int32_t>(i * 8) + __builtin_clz(b) - 24;
  return std::min(at, columns);
}

// The changing elements of a row, ended by three entries equal to `columns`.
int32_t changesOf(const uint8_t* row, size_t stride, int32_t columns, int32_t* list) {
  int32_t n = 0, pos = 0;
  int bit = 1;
  while (pos < columns) {
    pos = findChange(row, stride, pos, columns, bit);
    if (pos >= columns) break;
    list[n++] = pos;
    bit ^= 1;
  }
  list[n] = list[n + 1] = list[n + 2] = columns;
  return n;
}

void encodeRow1D(BitWriter& w, const int32_t* cur, int32_t n, int32_t columns) {
  int32_t prev = 0;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t end = i < n ? cur[i] : columns;
    putColourRun(w, i & 1, end - prev);
    prev = end;
  }
}

void encodeRow2D(BitWriter& w, const int32_t* ref, const int32_t* cur, int32_t columns) {
  int32_t a0 = -1;
  int colour = 0;
  size_t r = 0, ia = 0;
  while (a0 < columns) {
    while (cur[ia] <= a0 && cur[ia] < columns) ++ia;
    while (ref[r] <= a0 && ref[r] < columns) r += 2;
    const int32_t a1 = cur[ia], b1 = ref[r], b2 = ref[r + 1];
    if (b2 < a1) {
      w.put(kPassCode);
      a0 = b2;
      r += 2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      w.put(kVerticalCodes[a1 - b1 + 3]);
      a0 = a1;
      colour ^= 1;
      r = r > 0 ? r - 1 : r + 1;
    } else {
      const int32_t a2 = cur[ia + 1];
      w.put(kHorizontalCode);
      putColourRun(w, colour, a1 - std::max(a0, 0));
      putColourRun(w, colour ^ 1, a2 - a1);
      a0 = a2;
    }
  }
}

}  // namespace

int32_t encode(const uint8_t* raster, size_t size, const Params& p, std::vector<uint8_t>& out) {
  if (p.rows <= 0) return kOk;
  if (p.columns <= 0 || p.columns > kMaxColumns) return kBadData;
  const size_t stride = (static_cast<size_t>(p.columns) + 7) / 8;
  size_t need = 0;
  if (!fpbase::checkedMul(static_cast<size_t>(p.rows), stride, need) || !raster || size < need)
    return kBadData;

  std::vector<int32_t> refStore, curStore;
  try {
    refStore.assign(static_cast<size_t>(p.columns) + 4, p.columns);
    curStore.assign(static_cast<size_t>(p.columns) + 4, p.columns);
  } catch (const std::bad_alloc&) {
    return kChangeListMemory;
  }
  int32_t* ref = refStore.data();
  int32_t* cur = curStore.data();

  try {
    BitWriter w(out);
    for (int32_t row = 0; row < p.rows; ++row) {
      const uint8_t* line = raster + static_cast<size_t>(row) * stride;
      const int32_t n = changesOf(line, stride, p.columns, cur);
      if (p.k == 0) {
        encodeRow1D(w, cur, n, p.columns);
        if (p.byteAlign) w.alignByte();
      } else if (p.k > 0) {
        // Each row behind an end-of-line code and its tag bit; with byte alignment the code ends
        // on a byte boundary. Every k-th row is coded one-dimensionally.
        if (p.byteAlign) w.put(0, (8 - (w.pending() + 12) % 8) % 8);
        const bool oneD = row % p.k == 0;
        w.put((kEndOfLineCode.bits << 1) | (oneD ? 1u : 0u), kEndOfLineCode.length + 1);
        if (oneD)
          encodeRow1D(w, cur, n, p.columns);
        else
          encodeRow2D(w, ref, cur, p.columns);
      } else {
        encodeRow2D(w, ref, cur, p.columns);
        if (p.byteAlign) w.alignByte();
      }
      std::swap(ref, cur);
    }
    if (p.k < 0) {
      w.put(kEndOfLineCode);
      w.put(kEndOfLineCode);
    }
    w.alignByte();
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return kOk;
}

}  // namespace ccitt
