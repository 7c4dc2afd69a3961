#include "mmr_decoder.h"

#include <algorithm>
#include <cstring>

#include "ccitt_codec.h"
#include "ccitt_tables.h"

namespace {

// Bits most significant first; bits past the end read as zeros.
class Bits {
public:
  Bits(const uint8_t* p, size_t size) : p_(p), size_(size), bits_(static_cast<uint64_t>(size) * 8) {}

  uint32_t peek(int n) const {
    const size_t byte = static_cast<size_t>(pos_ >> 3);
    uint64_t w;
    if (byte < size_ && size_ - byte >= 8) {
      std::memcpy(&w, p_ + byte, 8);
      w = __builtin_bswap64(w);
    } else {
      w = 0;
      for (size_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < size_ ? p_[byte + i] : 0);
    }
    return static_cast<uint32_t>((w << (pos_ & 7)) >> (64 - n));
  }
  void skip(unsigned n) { pos_ += n; }
  bool overrun() const { return pos_ > bits_; }

  // Zero bits up to the next 1 bit; `tail` tells that none follows.
  uint64_t countZeros(bool& tail) const {
    uint64_t n = 0;
    Bits at = *this;
    for (;;) {
      if (at.pos_ >= bits_) {
        tail = true;
        return n;
      }
      const uint32_t v = at.peek(25);
      if (v) {
        tail = false;
        return n + static_cast<uint64_t>(__builtin_clz(v) - 7);
      }
      n += 25;
      at.pos_ += 25;
    }
  }

private:
  const uint8_t* p_;
  size_t size_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// Group 4 rows decoded into changing elements (white first) and painted straight into the
// bitmap's rows, black as 1.
class G4 {
public:
  G4(const uint8_t* data, size_t size, int32_t columns, std::vector<int32_t>& a, std::vector<int32_t>& b)
      : br_(data, size), columns_(columns) {
    a.assign(static_cast<size_t>(columns) + 4, columns);
    b.assign(static_cast<size_t>(columns) + 4, columns);
    ref_ = a.data();
    cur_ = b.data();
  }

  // Rows decoded in full; the ones after them are left alone.
  int32_t run(JBIG2Bitmap& bm) {
    const int32_t rows = bm.height();
    int32_t y = 0;
    for (; y < rows; ++y) {
      bool tail = false;
      uint64_t zeros = br_.countZeros(tail);
      if (tail) break;
      if (zeros >= 11) {
        // Two end-of-line codes end the block; a single one is passed over.
        br_.skip(static_cast<unsigned>(zeros + 1));
        zeros = br_.countZeros(tail);
        if (tail || zeros >= 11) break;
      }
      if (!row() || br_.overrun()) break;
      paint(bm.row(y), bm.rowLength());
      std::swap(ref_, cur_);
    }
    return y;
  }

private:
  bool readRun(int colour, int32_t& run) {
    const ccitt::RunEntry* table = colour ? ccitt::kBlackTable.data() : ccitt::kWhiteTable.data();
    const int bits = colour ? ccitt::kBlackBits : ccitt::kWhiteBits;
    int32_t sum = 0;
    for (;;) {
      const ccitt::RunEntry& e = table[br_.peek(bits)];
      if (e.kind == ccitt::kTerminating) {
        br_.skip(e.length);
        run = std::min(sum + e.run, columns_);
        return true;
      }
      if (e.kind == ccitt::kInvalid) return false;
      br_.skip(e.length);
      sum = std::min(sum + e.run, columns_);
    }
  }

  void add(int32_t x) {
    if (x >= columns_) return;
    if (n_ > 0 && cur_[n_ - 1] == x)
      --n_;
    else
      cur_[n_++] = x;
  }

  bool row() {
    n_ = 0;
    int32_t a0 = -1;
    int colour = 0;
    size_t r = 0;
    while (a0 < columns_) {
      while (ref_[r] <= a0 && ref_[r] < columns_) r += 2;
      const ccitt::ModeEntry& m = ccitt::kModeTable[br_.peek(ccitt::kModeBits)];
      switch (m.kind) {
        case ccitt::kModeVertical: {
          br_.skip(m.length);
          int32_t a1 = ref_[r] + m.offset;
          if (a1 < 0 || a1 < a0) return false;
          a1 = std::min(a1, columns_);
          add(a1);
          a0 = a1;
          colour ^= 1;
          r = r > 0 ? r - 1 : r + 1;
          break;
        }
        case ccitt::kModePass:
          br_.skip(m.length);
          a0 = ref_[r + 1];
          r += 2;
          break;
        case ccitt::kModeHorizontal: {
          br_.skip(m.length);
          int32_t r1, r2;
          if (!readRun(colour, r1) || !readRun(colour ^ 1, r2)) return false;
          const int32_t a1 = std::min(std::max(a0, 0) + r1, columns_);
          const int32_t a2 = std::min(a1 + r2, columns_);
          add(a1);
          add(a2);
          a0 = a2;
          break;
        }
        case ccitt::kModeZeros:
          if (br_.peek(12) != ccitt::kEndOfLineCode.bits) return false;
          br_.skip(12);
          if (br_.overrun()) return false;
          break;
        default:
          return false;
      }
    }
    cur_[n_] = cur_[n_ + 1] = cur_[n_ + 2] = columns_;
    return true;
  }

  // Changes at even indices start black runs; the padding bits stay 0.
  void paint(uint8_t* row, int32_t line) const {
    std::memset(row, 0, static_cast<size_t>(line));
    for (int32_t i = 0; i < n_; i += 2) {
      const int32_t s = cur_[i], e = i + 1 < n_ ? cur_[i + 1] : columns_;
      if (s >= e) continue;
      const size_t bs = static_cast<size_t>(s) >> 3, be = static_cast<size_t>(e - 1) >> 3;
      const uint8_t ms = static_cast<uint8_t>(0xFF >> (s & 7));
      const uint8_t me = static_cast<uint8_t>(0xFF << (7 - ((e - 1) & 7)));
      if (bs == be) {
        row[bs] |= static_cast<uint8_t>(ms & me);
      } else {
        row[bs] |= ms;
        std::memset(row + bs + 1, 0xFF, be - bs - 1);
        row[be] |= me;
      }
    }
  }

  Bits br_;
  int32_t columns_;
  int32_t* ref_;
  int32_t* cur_;
  int32_t n_ = 0;
};

}  // namespace

size_t JBIG2MmrDecoder::endOfBlock(const uint8_t* data, size_t size) {
  // No run of eleven zero bits occurs inside coded rows, so the first end-of-line code that is
  // followed by a second one is the end-of-block code.
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  auto bit = [&](uint64_t i) { return (data[i >> 3] >> (7 - (i & 7))) & 1; };
  uint64_t zeros = 0;
  for (uint64_t i = 0; i < bits; ++i) {
    if (!bit(i)) {
      ++zeros;
      continue;
    }
    if (zeros >= 11 && i + 12 < bits) {
      bool second = true;
      for (uint64_t k = 1; k <= 11 && second; ++k) second = bit(i + k) == 0;
      if (second && bit(i + 12)) return static_cast<size_t>((i + 13 + 7) / 8);
    }
    zeros = 0;
  }
  return size;
}

void JBIG2MmrDecoder::decode(JBIG2Bitmap& bm, int64_t length) {
  const uint64_t start = in_->pos();
  size_t n;
  if (length >= 0) {
    if (static_cast<uint64_t>(length) > in_->remaining()) in_->markOverrun();
    n = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(length), in_->remaining()));
  } else {
    n = static_cast<size_t>(in_->remaining());
  }
  if (n > static_cast<size_t>(INT32_MAX)) n = static_cast<size_t>(INT32_MAX);
  buf_.resize(n);
  n = in_->read(buf_.data(), n);
  if (length < 0) {
    n = endOfBlock(buf_.data(), n);
    in_->seek(start + n);
  }

  // A damaged row leaves the rows before it; the rest stay white (0).
  static const uint8_t kNothing = 0;
  int32_t rows = 0;
  if (bm.width() > 0 && bm.width() <= ccitt::kMaxColumns && bm.height() > 0) {
    G4 g4(n ? buf_.data() : &kNothing, n, bm.width(), ref_, cur_);
    rows = g4.run(bm);
  }
  const size_t line = static_cast<size_t>(bm.rowLength());
  for (int32_t y = rows; y < bm.height(); ++y) std::memset(bm.row(y), 0, line);
}
