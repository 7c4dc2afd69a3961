#include "short_deflate.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>

namespace {

// Lengths 3..258 and distances 1..256 as their code's base and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[16] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193};
constexpr uint8_t kDistanceExtra[16] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};

constexpr size_t kMax = kPdfwShortDeflateMax;

constexpr uint32_t reverse(uint32_t code, unsigned count) {
  uint32_t r = 0;
  for (unsigned i = 0; i < count; ++i) r |= ((code >> i) & 1u) << (count - 1 - i);
  return r;
}

// What the parse and the writer look up: by length (3..kMax) and distance (1..kMax - 1) their
// code and bits, and the fixed codes bit-reversed as they are written (least significant first).
struct Tables {
  uint8_t lengthCode[kMax + 1] = {};
  uint8_t lengthBits[kMax + 1] = {};
  uint8_t distanceCode[kMax] = {};
  uint8_t distanceBits[kMax] = {};
  uint16_t symbolCode[288] = {};  // literals, the end, lengths
  uint8_t symbolBits[288] = {};
  uint8_t distanceSymbol[16] = {};
  constexpr Tables() {
    for (unsigned s = 0; s < 288; ++s) {
      const unsigned bits = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
      const unsigned code = s < 144 ? 0x30 + s : s < 256 ? 0x190 + (s - 144) : s < 280 ? s - 256 : 0xC0 + (s - 280);
      symbolCode[s] = static_cast<uint16_t>(reverse(code, bits));
      symbolBits[s] = static_cast<uint8_t>(bits);
    }
    for (unsigned d = 0; d < 16; ++d) distanceSymbol[d] = static_cast<uint8_t>(reverse(d, 5));
    for (unsigned length = 3; length <= kMax; ++length) {
      unsigned c = 0;
      while (c < 28 && kLengthBase[c + 1] <= length) ++c;
      lengthCode[length] = static_cast<uint8_t>(c);
      lengthBits[length] = static_cast<uint8_t>(symbolBits[257 + c] + kLengthExtra[c]);
    }
    for (unsigned distance = 1; distance < kMax; ++distance) {
      unsigned c = 0;
      while (c < 15 && kDistanceBase[c + 1] <= distance) ++c;
      distanceCode[distance] = static_cast<uint8_t>(c);
      distanceBits[distance] = static_cast<uint8_t>(5 + kDistanceExtra[c]);
    }
  }
};
constexpr Tables kTables;

class BitWriter {
public:
  explicit BitWriter(unsigned char* out) : out_(out) {}
  void put(uint32_t bits, unsigned count) {
    buffer_ |= static_cast<uint64_t>(bits) << used_;
    used_ += count;
    while (used_ >= 8) {
      *out_++ = static_cast<unsigned char>(buffer_);
      buffer_ >>= 8;
      used_ -= 8;
    }
  }
  void symbol(unsigned s) { put(kTables.symbolCode[s], kTables.symbolBits[s]); }
  unsigned char* finish() {
    if (used_) *out_++ = static_cast<unsigned char>(buffer_);
    buffer_ = 0;
    used_ = 0;
    return out_;
  }

private:
  unsigned char* out_;
  uint64_t buffer_ = 0;
  unsigned used_ = 0;
};

}  // namespace

size_t pdfw_shortZlibCompress(const unsigned char* in, size_t n, unsigned char* out) {
  if (n > kMax) return 0;
  uint64_t seen[4] = {0, 0, 0, 0};
  size_t distinct = 0;
  for (size_t i = 0; i < n; ++i) {
    uint64_t& word = seen[in[i] >> 6];
    const uint64_t bit = uint64_t{1} << (in[i] & 63);
    distinct += (word & bit) == 0;
    word |= bit;
  }
  if (distinct * 3 < n) return 0;
  // The earlier positions with the same first three bytes, nearest first.
  uint8_t head[256];
  uint8_t older[kMax];
  std::memset(head, 0xFF, sizeof head);
  const auto hash = [in](size_t i) { return static_cast<uint8_t>(in[i] * 31u ^ in[i + 1] * 7u ^ in[i + 2]); };
  for (size_t i = 0; i + 3 <= n; ++i) {
    const uint8_t h = hash(i);
    older[i] = head[h];
    head[h] = static_cast<uint8_t>(i);
  }
  // The cheapest parse from each position to the end in the fixed codes' bits, and its first step:
  // a literal (length 0) or a match of that length from the nearest position that has it.
  uint32_t cost[kMax + 1];
  uint8_t stepLength[kMax];
  uint8_t stepDistance[kMax];
  cost[n] = 0;
  for (size_t i = n; i-- > 0;) {
    cost[i] = kTables.symbolBits[in[i]] + cost[i + 1];
    stepLength[i] = 0;
    stepDistance[i] = 0;
    if (i + 3 > n) continue;
    const size_t most = n - i;
    size_t covered = 2;
    for (unsigned j = older[i]; j != 0xFF && covered < most; j = older[j]) {
      size_t m = 0;
      while (m < most && in[j + m] == in[i + m]) ++m;
      if (m <= covered) continue;
      // Each length not reached by a nearer position costs least from this one.
      const unsigned distance = static_cast<unsigned>(i - j);
      const unsigned dbits = kTables.distanceBits[distance];
      for (size_t length = covered + 1; length <= m; ++length) {
        const uint32_t c = kTables.lengthBits[length] + dbits + cost[i + length];
        if (c < cost[i]) {
          cost[i] = c;
          stepLength[i] = static_cast<uint8_t>(length);
          stepDistance[i] = static_cast<uint8_t>(distance);
        }
      }
      covered = m;
    }
  }
  // zlib's header: a 32 KB window, the most compression (as a full compressor's deepest levels).
  unsigned char* p = out;
  *p++ = 0x78;
  *p++ = 0xDA;
  // The block's 3 header bits, the parse and the end code (7 bits), against a stored block
  // (its header byte and the length twice).
  const size_t fixedBytes = (3 + cost[0] + 7 + 7) / 8;
  if (fixedBytes < n + 5) {
    BitWriter w(p);
    w.put(1 | (1 << 1), 3);  // the last block, fixed codes
    for (size_t i = 0; i < n;) {
      if (stepLength[i] == 0) {
        w.symbol(in[i++]);
        continue;
      }
      const unsigned length = stepLength[i], distance = stepDistance[i];
      const unsigned lc = kTables.lengthCode[length], dc = kTables.distanceCode[distance];
      w.symbol(257 + lc);
      if (kLengthExtra[lc]) w.put(length - kLengthBase[lc], kLengthExtra[lc]);
      w.put(kTables.distanceSymbol[dc], 5);
      if (kDistanceExtra[dc]) w.put(distance - kDistanceBase[dc], kDistanceExtra[dc]);
      i += length;
    }
    w.symbol(256);
    p = w.finish();
  } else {
    *p++ = 1;  // the last block, stored
    const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    *p++ = static_cast<unsigned char>(len);
    *p++ = static_cast<unsigned char>(len >> 8);
    *p++ = static_cast<unsigned char>(nlen);
    *p++ = static_cast<unsigned char>(nlen >> 8);
    if (n) std::memcpy(p, in, n);
    p += n;
  }
  const uint32_t adler = libdeflate_adler32(1, in, n);
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<unsigned char>(adler >> shift);
  return static_cast<size_t>(p - out);
}
