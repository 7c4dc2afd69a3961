// LZW decoding of PDF data (most significant bit first, 9 to 12 bits) and of
// GIF image data (least significant bit first, in sub-blocks).
#include <algorithm>
#include <cstring>
#include <new>

#include "filter_internal.h"
#include "filters/memblock.h"
#include "fpbase/checked.h"

namespace filters {
namespace {

constexpr int kMaxCodes = 4096;
// Consumed input is counted in pieces of this size, as the decoder takes it.
constexpr size_t kPiece = 1024;

struct Entry {
  uint16_t prefix;
  uint16_t length;
  uint8_t suffix;
  uint8_t first;
};

// Bytes of the code data: plain for PDF, the sub-blocks of GIF data. Counts the
// input taken: PDF data in pieces of kPiece bytes, GIF data a sub-block at a time
// (each with its length byte).
class ByteSource {
public:
  ByteSource(const uint8_t* p, size_t n, bool gif, size_t start)
      : p_(p), n_(n), gif_(gif), pos_(start), consumed_(start) {}
  bool next(uint8_t& b) {
    if (gif_) {
      while (left_ == 0) {
        if (pos_ >= n_) return false;
        left_ = p_[pos_++];
        consumed_ = pos_;
        if (left_ == 0) return false;  // block terminator
        consumed_ = std::min(n_, pos_ + left_);
      }
      --left_;
    } else {
      consumed_ = std::min(n_, (pos_ / kPiece + 1) * kPiece);
    }
    if (pos_ >= n_) return false;
    b = p_[pos_++];
    return true;
  }
  size_t consumed() const { return consumed_; }

private:
  const uint8_t* p_;
  size_t n_;
  bool gif_;
  size_t pos_;
  size_t consumed_;
  size_t left_ = 0;
};

enum class Status { Ended, InputEnd, Invalid, Limit };

struct Decoded {
  Status status;
  size_t consumed;
};

// rootBits: 8 for PDF, the minimum code size for GIF.
Decoded decode(ByteSource& src, bool gif, int rootBits, bool early, Output& out) {
  const int clear = 1 << rootBits, end = clear + 1, firstFree = clear + 2;
  const int initialWidth = rootBits + 1;
  Entry table[kMaxCodes];
  for (int i = 0; i < clear; ++i) table[i] = {0, 1, static_cast<uint8_t>(i), static_cast<uint8_t>(i)};

  uint32_t bits = 0;
  int count = 0;
  int width = initialWidth, next = firstFree, prev = -1;
  auto readCode = [&](int& code) {
    while (count < width) {
      uint8_t b;
      if (!src.next(b)) return false;
      if (gif)
        bits |= static_cast<uint32_t>(b) << count;
      else
        bits = (bits << 8) | b;
      count += 8;
    }
    if (gif) {
      code = static_cast<int>(bits & ((1u << width) - 1));
      bits >>= width;
    } else {
      code = static_cast<int>((bits >> (count - width)) & ((1u << width) - 1));
    }
    count -= width;
    return true;
  };
  auto emit = [&](int code) -> uint8_t* {
    uint8_t* at = out.grow(table[code].length);
    if (!at) return nullptr;
    for (int c = code, i = table[code].length - 1; i >= 0; --i) {
      at[i] = table[c].suffix;
      c = table[c].prefix;
    }
    return at;
  };

  for (;;) {
    int code;
    if (!readCode(code)) return {Status::InputEnd, src.consumed()};
    if (code == end) return {Status::Ended, src.consumed()};
    if (code == clear) {
      width = initialWidth;
      next = firstFree;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      if (code >= clear) return {Status::Invalid, src.consumed()};
      if (!emit(code)) return {Status::Limit, src.consumed()};
      prev = code;
      continue;
    }
    if (next >= kMaxCodes) {
      // A full table takes only Clear and End in PDF data; GIF encoders may
      // defer the Clear code and go on with the table as it is.
      if (!gif || code >= kMaxCodes) return {Status::Invalid, src.consumed()};
      if (!emit(code)) return {Status::Limit, src.consumed()};
      prev = code;
      continue;
    }
    if (code > next) return {Status::Invalid, src.consumed()};
    uint8_t first;
    if (code == next) {
      // The string of the previous code followed by its own first byte.
      uint8_t* at = out.grow(table[prev].length + 1u);
      if (!at) return {Status::Limit, src.consumed()};
      for (int c = prev, i = table[prev].length - 1; i >= 0; --i) {
        at[i] = table[c].suffix;
        c = table[c].prefix;
      }
      first = table[prev].first;
      at[table[prev].length] = first;
    } else {
      if (!emit(code)) return {Status::Limit, src.consumed()};
      first = table[code].first;
    }
    table[next] = {static_cast<uint16_t>(prev), static_cast<uint16_t>(table[prev].length + 1), first,
                   table[prev].first};
    if (gif) {
      if (next == (1 << width) - 1 && width < 12) ++width;
      ++next;
    } else {
      ++next;
      if (next - (early ? 0 : 1) == (1 << width) - 1 && width < 12) ++width;
    }
    prev = code;
  }
}

// Rows of an interlaced GIF image in the order of the four passes.
void deinterlace(const uint8_t* src, uint8_t* dst, size_t width, size_t height) {
  static const size_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  size_t row = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (size_t y = kStart[pass]; y < height; y += kStep[pass]) std::memcpy(dst + y * width, src + width * row++, width);
}

size_t skipLineEnds(const uint8_t* in, size_t n, size_t at) {
  while (at < n && (in[at] == '\r' || in[at] == '\n')) ++at;
  return at;
}

}  // namespace

// Invalid codes and empty input give -1; data followed by other bytes than line
// ends give the count of input bytes the decoder took. The output then stays empty.
int DecodeLzw(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out) {
  if (n == 0) return FT_ERR_PREDICTOR_OR_LZW;
  Output decoded;
  const bool gif = para.GifMode != 0;
  Decoded r;
  if (gif) {
    const int minCodeSize = in[0];
    if (minCodeSize < 1 || minCodeSize > 11 || para.Columns <= 0 || para.Rows <= 0)
      return FT_ERR_PREDICTOR_OR_LZW;
    size_t pixels;
    if (!fpbase::checkedMul(static_cast<size_t>(para.Columns), static_cast<size_t>(para.Rows), pixels) ||
        pixels > DecodedLimit())
      return FT_ERR_MEMORY;
    ByteSource src(in, n, true, 1);
    r = decode(src, true, minCodeSize, false, decoded);
    // The block terminator after the End code belongs to the data.
    if (r.status == Status::Ended && r.consumed < n && in[r.consumed] == 0) ++r.consumed;
    if (r.status == Status::Invalid) return FT_ERR_PREDICTOR_OR_LZW;
    if (r.status == Status::Limit) return FT_ERR_MEMORY;
    size_t consumed = skipLineEnds(in, n, r.consumed);
    if (consumed != n) return static_cast<int>(consumed);
    std::vector<uint8_t>& bytes = decoded.bytes();
    const size_t width = static_cast<size_t>(para.Columns), height = static_cast<size_t>(para.Rows);
    std::vector<uint8_t> image;
    try {
      image.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
      return FT_ERR_MEMORY;
    }
    if (para.GifInterlaced) {
      if (bytes.size() < pixels) return FT_ERR_PREDICTOR_OR_LZW;
      deinterlace(bytes.data(), image.data(), width, height);
    } else {
      if (!bytes.empty()) std::memcpy(image.data(), bytes.data(), std::min(bytes.size(), pixels));
    }
    if (MemWriteData(out, image.data(), static_cast<int32_t>(pixels))) return FT_ERR_MEMORY;
    return FT_OK;
  }
  ByteSource src(in, n, false, 0);
  r = decode(src, false, 8, para.EarlyChange != 0, decoded);
  if (r.status == Status::Invalid) return FT_ERR_PREDICTOR_OR_LZW;
  if (r.status == Status::Limit) return FT_ERR_MEMORY;
  size_t consumed = skipLineEnds(in, n, r.consumed);
  if (consumed != n) return static_cast<int>(consumed);
  return decoded.writeTo(out);
}

}  // namespace filters
