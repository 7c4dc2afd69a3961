#include "arith_decoder.h"

#include <array>

namespace {

struct QeRow {
  uint16_t qe;
  uint8_t nmps, nlps, switchMps;
};

// Probability estimation of the MQ coder: Qe, next index after an MPS and after an LPS, and
// whether an LPS switches the MPS.
constexpr QeRow kQeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

constexpr std::array<JBIG2MqState, 94> buildStates() {
  std::array<JBIG2MqState, 94> s{};
  for (int i = 0; i < 47; ++i)
    for (int mps = 0; mps < 2; ++mps) {
      const QeRow& r = kQeTable[i];
      s[i * 2 + mps] = {r.qe, static_cast<uint8_t>(r.nmps << 1 | mps),
                        static_cast<uint8_t>(r.nlps << 1 | (mps ^ r.switchMps))};
    }
  return s;
}

}  // namespace

const std::array<JBIG2MqState, 94> kJBIG2MqStates = buildStates();

void JBIG2ArithDecoder::start() {
  filler_ = 0;
  b_ = next();
  b1_ = next();
  c_ = b_ << 16;
  byteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x8000;
}

bool JBIG2ArithDecoder::decodeInt(uint8_t* cx, int32_t& value) {
  uint32_t prev = 1;
  auto bit = [&]() {
    const int d = decodeBit(cx + prev);
    prev = prev < 256 ? (prev << 1 | d) : (((prev << 1 | d) & 511) | 256);
    return d;
  };
  const int sign = bit();
  int bits;
  uint32_t offset;
  if (!bit()) {
    bits = 2, offset = 0;
  } else if (!bit()) {
    bits = 4, offset = 4;
  } else if (!bit()) {
    bits = 6, offset = 20;
  } else if (!bit()) {
    bits = 8, offset = 84;
  } else if (!bit()) {
    bits = 12, offset = 340;
  } else {
    bits = 32, offset = 4436;
  }
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i) v = v << 1 | static_cast<uint32_t>(bit());
  v += offset;
  if (sign && v == 0) return false;
  // Values beyond 32 bits wrap, as the coded range allows.
  value = sign ? static_cast<int32_t>(0u - v) : static_cast<int32_t>(v);
  return true;
}

uint32_t JBIG2ArithDecoder::decodeId(uint8_t* cx, int codeLen) {
  uint64_t prev = 1;
  for (int i = 0; i < codeLen; ++i) prev = prev << 1 | static_cast<uint64_t>(decodeBit(cx + prev));
  return static_cast<uint32_t>(prev - (uint64_t(1) << codeLen));
}
