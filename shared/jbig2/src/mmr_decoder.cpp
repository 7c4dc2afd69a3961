#include "mmr_decoder.h"

#include <algorithm>
#include <cstring>

#include "filters/ccitt.h"
#include "filters/filter_types.h"
#include "filters/memblock.h"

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

  FtCMemBlockTD block;
  MemInit(&block);
  // A damaged row leaves the rows before it; the rest stay white (0).
  CcittFaxDecode(buf_.data(), static_cast<int32_t>(n), -1, bm.width(), bm.height(), 0, 0, &block);
  const size_t line = static_cast<size_t>(bm.rowLength());
  const size_t rows = std::min(static_cast<size_t>(block.length) / std::max<size_t>(line, 1),
                               static_cast<size_t>(bm.height()));
  const uint8_t* src = block.data;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* dst = bm.row(static_cast<int32_t>(y));
    for (size_t i = 0; i < line; ++i) dst[i] = static_cast<uint8_t>(~src[y * line + i]);
  }
  MemClear(&block);
  for (size_t y = rows; y < static_cast<size_t>(bm.height()); ++y) std::memset(bm.row(static_cast<int32_t>(y)), 0, line);
  bm.clearPadding();
}
