// Group 3 (one- and two-dimensional) and Group 4 fax decoding.
//
// Every row is decoded into its list of changing elements (the positions where the colour flips,
// white first), which then serves as the reference line of the next row and is painted into the
// raster. The bit reader never touches memory past the input: bits beyond the end read as zeros,
// and a row that needed them is reported as damaged.
#include <algorithm>
#include <cstring>
#include <new>

#include "filters/ccitt_codec.h"
#include "ccitt_tables.h"
#include "fpbase/checked.h"

namespace ccitt {
namespace {

class BitReader {
public:
  BitReader(const uint8_t* p, size_t size) : p_(p), size_(size), bits_(size * 8) {}

  // The next n bits (1..25) at the position, most significant first.
  uint32_t peek(int n) const { return peekAt(pos_, n); }
  void skip(size_t n) { pos_ += n; }
  bool overrun() const { return pos_ > bits_; }
  size_t position() const { return pos_; }
  void alignByte() { pos_ = (pos_ + 7) & ~size_t(7); }

  // Zero bits from the position up to the next 1 bit; `tail` tells that none follows.
  size_t countZeros(bool& tail) const {
    size_t n = 0;
    for (;;) {
      if (pos_ + n >= bits_) {
        tail = true;
        return n;
      }
      const uint32_t v = peekAt(pos_ + n, 25);
      if (v) {
        tail = false;
        return n + static_cast<size_t>(__builtin_clz(v) - 7);
      }
      n += 25;
    }
  }

private:
  uint32_t peekAt(size_t pos, int n) const {
    const size_t byte = pos >> 3;
    uint64_t w;
    if (byte < size_ && size_ - byte >= 8) {
      std::memcpy(&w, p_ + byte, 8);
      w = __builtin_bswap64(w);
    } else {
      w = 0;
      for (size_t i = 0; i < 8; ++i) w = (w << 8) | (byte + i < size_ ? p_[byte + i] : 0);
    }
    return static_cast<uint32_t>((w << (pos & 7)) >> (64 - n));
  }

  const uint8_t* p_;
  size_t size_;
  size_t bits_;
  size_t pos_ = 0;
};

enum class Ahead { kNothing, kEndOfLine, kTail };

class Decoder {
public:
  Decoder(const uint8_t* data, size_t size, const Params& p, std::vector<int32_t>& a,
          std::vector<int32_t>& b)
      : br_(data, size), p_(p), columns_(p.columns) {
    a.assign(static_cast<size_t>(p.columns) + 4, p.columns);
    b.assign(static_cast<size_t>(p.columns) + 4, p.columns);
    ref_ = a.data();
    cur_ = b.data();
  }

  int32_t run(RowSink& sink, int32_t& rows) {
    const bool g4 = p_.k < 0;
    const bool mixed = p_.k > 0;
    bool eolMode = p_.endOfLine;
    bool damaged = false;
    int32_t& row = rows;
    row = 0;
    for (; row < p_.rows; ++row) {
      bool twoD = g4;
      if (g4) {
        if (p_.byteAlign) br_.alignByte();
        Ahead a = lookForEndOfLine();
        if (a == Ahead::kTail) break;
        // Two end-of-line codes are the end of the block; a single one is passed over.
        if (a == Ahead::kEndOfLine && lookForEndOfLine() != Ahead::kNothing) break;
      } else {
        if (!eolMode && p_.byteAlign && row > 0) br_.alignByte();
        Ahead a = lookForEndOfLine();
        if (a == Ahead::kNothing && eolMode && p_.byteAlign) {
          br_.alignByte();
          a = lookForEndOfLine();
        }
        if (a == Ahead::kTail) break;
        uint32_t tag = 1;
        if (mixed) {
          tag = br_.peek(1);
          br_.skip(1);
        }
        if (a == Ahead::kEndOfLine) {
          eolMode = true;
          if (p_.pdfRules && !mixed) {
            // Six end-of-line codes in a row (return to control) end the image.
            int eols = 1;
            Ahead next = Ahead::kNothing;
            while (eols < 6 && (next = lookForEndOfLine()) == Ahead::kEndOfLine) ++eols;
            if (eols == 6 || next == Ahead::kTail) break;
          } else if (lookForEndOfLine() != Ahead::kNothing) {
            // Another end-of-line code right away: the return-to-control sequence ends the page.
            break;
          }
        }
        twoD = mixed && tag == 0;
      }
      const size_t before = br_.position();
      reached_ = 0;
      const bool ok = twoD ? row2D() : row1D();
      if (ok && !br_.overrun()) {
        sink.row(cur_, ncur_);
        std::swap(ref_, cur_);
        continue;
      }
      if (!p_.pdfRules) return kBadData;
      damaged = true;
      if (br_.overrun()) break;  // the data ran out inside the row
      if (br_.position() == before) br_.skip(1);
      if (reached_ > 0) {
        endLine();
        sink.row(cur_, ncur_);
        std::swap(ref_, cur_);
      } else {
        --row;  // no pixel: the row does not count
      }
    }
    return damaged ? kBadData : kOk;
  }

private:
  // At least 11 zero bits and a 1: an end-of-line code, with any fill bits in front of it.
  Ahead lookForEndOfLine() {
    bool tail = false;
    const size_t zeros = br_.countZeros(tail);
    if (tail) return Ahead::kTail;
    if (zeros < 11) return Ahead::kNothing;
    br_.skip(zeros + 1);
    return Ahead::kEndOfLine;
  }

  bool readRun(const std::array<RunEntry, (1 << kWhiteBits)>& table, int32_t& run) {
    return readRunIn(table.data(), kWhiteBits, run);
  }
  bool readRun(const std::array<RunEntry, (1 << kBlackBits)>& table, int32_t& run) {
    return readRunIn(table.data(), kBlackBits, run);
  }
  bool readColourRun(int colour, int32_t& run) {
    return colour ? readRun(kBlackTable, run) : readRun(kWhiteTable, run);
  }

  // Make-up codes add up until a terminating code ends the run; the sum is held to the row width.
  bool readRunIn(const RunEntry* table, int bits, int32_t& run) {
    int32_t sum = 0;
    for (;;) {
      const RunEntry& e = table[br_.peek(bits)];
      if (e.kind == kTerminating) {
        br_.skip(e.length);
        run = std::min(sum + e.run, columns_);
        return true;
      }
      if (e.kind == kInvalid) return false;
      br_.skip(e.length);  // make-up, or an end-of-line code that is passed over
      sum = std::min(sum + e.run, columns_);
    }
  }

  // Changes only move right; one equal to the last cancels it (a run of length 0).
  void addChange(int32_t x) {
    if (x >= columns_) return;
    if (ncur_ > 0 && cur_[ncur_ - 1] == x)
      --ncur_;
    else
      cur_[ncur_++] = x;
  }

  bool row1D() {
    ncur_ = 0;
    int32_t a0 = 0;
    int colour = 0;
    while (a0 < columns_) {
      int32_t r;
      if (!readColourRun(colour, r)) return false;
      a0 = std::min(a0 + r, columns_);
      reached_ = a0;
      addChange(a0);
      colour ^= 1;
    }
    endLine();
    return true;
  }

  bool row2D() {
    ncur_ = 0;
    int32_t a0 = -1;  // the imaginary element in front of the row
    int colour = 0;
    size_t r = 0;     // b1 = ref_[r]; r's parity follows the colour of a0
    while (a0 < columns_) {
      while (ref_[r] <= a0 && ref_[r] < columns_) r += 2;
      const ModeEntry& m = kModeTable[br_.peek(kModeBits)];
      switch (m.kind) {
        case kModeVertical: {
          br_.skip(m.length);
          int32_t a1 = ref_[r] + m.offset;
          if (a1 < 0 || a1 < a0) return false;
          a1 = std::min(a1, columns_);
          addChange(a1);
          a0 = a1;
          reached_ = std::max(reached_, a0);
          colour ^= 1;
          r = r > 0 ? r - 1 : r + 1;
          break;
        }
        case kModePass:
          br_.skip(m.length);
          a0 = ref_[r + 1];
          reached_ = std::max(reached_, a0);
          r += 2;
          break;
        case kModeHorizontal: {
          br_.skip(m.length);
          int32_t r1, r2;
          if (!readColourRun(colour, r1) || !readColourRun(colour ^ 1, r2)) return false;
          const int32_t a1 = std::min(std::max(a0, 0) + r1, columns_);
          const int32_t a2 = std::min(a1 + r2, columns_);
          addChange(a1);
          addChange(a2);
          a0 = a2;
          reached_ = std::max(reached_, a0);
          break;
        }
        case kModeZeros:
          if (br_.peek(12) != kEndOfLineCode.bits) return false;
          br_.skip(12);
          if (br_.overrun()) return false;
          break;
        default:  // extension (uncompressed mode is not supported) or no code at all
          return false;
      }
    }
    endLine();
    return true;
  }

  void endLine() {
    cur_[ncur_] = cur_[ncur_ + 1] = cur_[ncur_ + 2] = columns_;
  }

  BitReader br_;
  const Params& p_;
  int32_t columns_;
  int32_t* ref_;
  int32_t* cur_;
  int32_t ncur_ = 0;
  int32_t reached_ = 0;  // how far the row being decoded got
};

// Rows painted into a raster of whole bytes, white as 1; bits after the last column stay 0.
class RasterSink final : public RowSink {
public:
  RasterSink(std::vector<uint8_t>& out, int32_t columns)
      : out_(out), columns_(columns), stride_((static_cast<size_t>(columns) + 7) / 8) {}

  void row(const int32_t* changes, int32_t count) override {
    const size_t at = out_.size();
    out_.resize(at + stride_);
    uint8_t* row = out_.data() + at;
    std::memset(row, 0xFF, stride_);
    // The changes at even indices start black runs.
    for (int32_t i = 0; i < count; i += 2) clearSpan(row, changes[i], i + 1 < count ? changes[i + 1] : columns_);
    if (columns_ & 7) row[stride_ - 1] &= static_cast<uint8_t>(0xFF << (8 - (columns_ & 7)));
  }

  size_t stride() const { return stride_; }

private:
  static void clearSpan(uint8_t* row, int32_t s, int32_t e) {
    if (s >= e) return;
    const size_t bs = static_cast<size_t>(s) >> 3, be = static_cast<size_t>(e - 1) >> 3;
    const uint8_t ms = static_cast<uint8_t>(0xFF >> (s & 7));
    const uint8_t me = static_cast<uint8_t>(0xFF << (7 - ((e - 1) & 7)));
    if (bs == be) {
      row[bs] &= static_cast<uint8_t>(~(ms & me));
    } else {
      row[bs] &= static_cast<uint8_t>(~ms);
      std::memset(row + bs + 1, 0, be - bs - 1);
      row[be] &= static_cast<uint8_t>(~me);
    }
  }

  std::vector<uint8_t>& out_;
  int32_t columns_;
  size_t stride_;
};

}  // namespace

int32_t decodeRows(const uint8_t* data, size_t size, const Params& p, RowSink& sink,
                   std::vector<int32_t>& work1, std::vector<int32_t>& work2, int32_t& rows) {
  rows = 0;
  if (p.rows <= 0) return kOk;
  if (p.columns <= 0 || p.columns > kMaxColumns) return kBadData;
  if (!data) size = 0;
  static const uint8_t kNothing = 0;
  Decoder d(size ? data : &kNothing, size, p, work1, work2);
  return d.run(sink, rows);
}

namespace {

class CountingSink final : public RowSink {
public:
  void row(const int32_t*, int32_t) override {}
};

}  // namespace

int32_t decode(const uint8_t* data, size_t size, const Params& given, std::vector<uint8_t>& out) {
  Params p = given;
  if (p.columns <= 0 || p.columns > kMaxColumns) return p.rows <= 0 && !(p.pdfRules && p.endOfBlock) ? kOk : kBadData;
  int32_t counted = kOk;
  if (p.rows <= 0 && p.pdfRules && p.endOfBlock) {
    // No row count: a first pass counts the rows, up to what the size bound allows.
    const size_t stride = (static_cast<size_t>(p.columns) + 7) / 8;
    p.rows = static_cast<int32_t>(std::min<size_t>(p.maxBytes / stride + 1, INT32_MAX));
    CountingSink counter;
    std::vector<int32_t> a, b;
    int32_t rows = 0;
    try {
      counted = decodeRows(data, size, p, counter, a, b, rows);
    } catch (const std::bad_alloc&) {
      return kNoMemory;
    }
    p.rows = rows;
    if (rows == 0) return kBadData;
  }
  if (p.rows <= 0) return kOk;
  try {
    RasterSink sink(out, p.columns);
    size_t total = 0;
    if (!fpbase::checkedMul(static_cast<size_t>(p.rows), sink.stride(), total) || total > p.maxBytes)
      return kNoMemory;
    out.reserve(out.size() + std::min(total, size_t(64) << 20));
    std::vector<int32_t> a, b;
    int32_t rows = 0;
    const int32_t rc = decodeRows(data, size, p, sink, a, b, rows);
    // Data that end (or reach their end-of-block code) before the last row: the rest stays white.
    if (rc == kOk || p.pdfRules)
      for (; rows < p.rows; ++rows) sink.row(nullptr, 0);
    return rc != kOk ? rc : counted;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace ccitt
