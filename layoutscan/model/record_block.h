// Fixed-size payloads of the work-file records, filled little-endian at offsets checked
// when compiled.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "obj.h"

namespace LAYOUTSCAN {

template <size_t N>
struct RecordBlock {
  static constexpr size_t size = N;
  unsigned char bytes[N] = {};

  template <size_t Off>
  void put32(int32_t v) {
    static_assert(Off % 4 == 0 && Off + 4 <= N, "a 32-bit field inside the block");
    putBytes(Off, static_cast<uint32_t>(v), 4);
  }
  template <size_t Off>
  void put16(int32_t v) {
    static_assert(Off % 2 == 0 && Off + 2 <= N, "a 16-bit field inside the block");
    putBytes(Off, static_cast<uint32_t>(v), 2);
  }
  template <size_t Off>
  void put8(int32_t v) {
    static_assert(Off < N, "a byte inside the block");
    bytes[Off] = static_cast<unsigned char>(v);
  }
  template <size_t Off, size_t Len>
  void copyFrom(const RecordBlock& other) {
    static_assert(Off + Len <= N);
    for (size_t i = Off; i < Off + Len; ++i) bytes[i] = other.bytes[i];
  }
  int32_t get32(size_t off) const {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && off + i < N; ++i) v |= static_cast<uint32_t>(bytes[off + i]) << (8 * i);
    return static_cast<int32_t>(v);
  }
  // The record (code, N) and the payload; whether the stream is still good.
  bool write(std::ostream& out, int32_t code) const {
    if (!WriteCodeValue(out, code, static_cast<int32_t>(N))) return false;
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(N));
    out.flush();
    return out.good();
  }

private:
  void putBytes(size_t off, uint32_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes[off + i] = static_cast<unsigned char>(v >> (8 * i));
  }
};

// The paragraph format block (code 4), the character format block (code 5), the cell
// definition (code 3) and the row header (code 2).
using ParagraphFormatBlock = RecordBlock<1408>;
using CharFormatBlock = RecordBlock<120>;
using CellDefinitionBlock = RecordBlock<80>;
using RowHeaderBlock = RecordBlock<64>;
static_assert(sizeof(ParagraphFormatBlock) == 1408 && sizeof(CharFormatBlock) == 120 &&
              sizeof(CellDefinitionBlock) == 80 && sizeof(RowHeaderBlock) == 64);

// (code, 8) and two 32-bit values; whether the stream is still good.
inline bool WritePairRecord(std::ostream& out, int32_t code, int32_t a, int32_t b) {
  RecordBlock<8> r;
  r.put32<0>(a);
  r.put32<4>(b);
  return r.write(out, code);
}

}  // namespace LAYOUTSCAN
