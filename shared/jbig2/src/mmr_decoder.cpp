#include "mmr_decoder.h"

#include <algorithm>
#include <cstring>

#include "filters/ccitt_codec.h"

namespace {

// Rows painted straight into the bitmap, black as 1; the padding bits stay 0.
class BitmapSink final : public ccitt::RowSink {
public:
  explicit BitmapSink(JBIG2Bitmap& bm) : bm_(bm), columns_(bm.width()), line_(bm.rowLength()) {}

  void row(const int32_t* changes, int32_t count) override {
    uint8_t* row = bm_.row(y_++);
    std::memset(row, 0, static_cast<size_t>(line_));
    // The changes at even indices start black runs.
    for (int32_t i = 0; i < count; i += 2) {
      const int32_t s = changes[i], e = i + 1 < count ? changes[i + 1] : columns_;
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

private:
  JBIG2Bitmap& bm_;
  int32_t columns_;
  int32_t line_;
  int32_t y_ = 0;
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
  int32_t rows = 0;
  if (bm.width() > 0 && bm.width() <= ccitt::kMaxColumns && bm.height() > 0) {
    ccitt::Params p;
    p.k = -1;
    p.columns = bm.width();
    p.rows = bm.height();
    BitmapSink sink(bm);
    ccitt::decodeRows(buf_.data(), n, p, sink, ref_, cur_, rows);
  }
  const size_t line = static_cast<size_t>(bm.rowLength());
  for (int32_t y = rows; y < bm.height(); ++y) std::memset(bm.row(y), 0, line);
}
