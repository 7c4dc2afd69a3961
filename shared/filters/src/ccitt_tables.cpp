#include "ccitt_tables.h"

#include <array>

namespace ccitt {
namespace {

// The code words as written in the recommendations, so that they can be checked by eye.
constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100"};

constexpr const char* kWhiteMakeup[27] = {  // 64 .. 1728
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011"};

constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111"};

constexpr const char* kBlackMakeup[27] = {  // 64 .. 1728
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",
    "000000110100",  "000000110101",  "0000001101100", "0000001101101", "0000001001010",
    "0000001001011", "0000001001100", "0000001001101", "0000001110010", "0000001110011",
    "0000001110100", "0000001110101", "0000001110110", "0000001110111", "0000001010010",
    "0000001010011", "0000001010100", "0000001010101", "0000001011010", "0000001011011",
    "0000001100100", "0000001100101"};

constexpr const char* kSharedMakeup[13] = {  // 1792 .. 2560, both colours
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111"};

constexpr Code parse(const char* s) {
  Code c{0, 0};
  for (; *s; ++s) {
    c.bits = static_cast<uint16_t>((c.bits << 1) | (*s == '1' ? 1 : 0));
    ++c.length;
  }
  return c;
}

constexpr RunCodes makeRunCodes(const char* const* term, const char* const* makeup) {
  RunCodes r{};
  for (int i = 0; i < 64; ++i) r.terminating[i] = parse(term[i]);
  for (int i = 0; i < 27; ++i) r.makeup[i] = parse(makeup[i]);
  for (int i = 0; i < 13; ++i) r.makeup[27 + i] = parse(kSharedMakeup[i]);
  return r;
}

template <int Bits>
constexpr void place(std::array<RunEntry, (1 << Bits)>& t, Code c, RunEntry e) {
  e.length = c.length;
  const int shift = Bits - c.length;
  const int first = c.bits << shift;
  for (int i = 0; i < (1 << shift); ++i) {
    // Two codes sharing a prefix would make the table ambiguous: refuse to compile.
    if (t[first + i].kind != kInvalid) throw "overlapping codes";
    t[first + i] = e;
  }
}

template <int Bits>
constexpr std::array<RunEntry, (1 << Bits)> makeRunTable(const RunCodes& codes) {
  std::array<RunEntry, (1 << Bits)> t{};
  for (int i = 0; i < 64; ++i) place<Bits>(t, codes.terminating[i], {static_cast<uint16_t>(i), 0, kTerminating});
  for (int i = 0; i < 40; ++i)
    place<Bits>(t, codes.makeup[i], {static_cast<uint16_t>((i + 1) * 64), 0, kMakeup});
  place<Bits>(t, kEndOfLineCode, {0, 0, kEndOfLine});
  return t;
}

constexpr std::array<ModeEntry, (1 << kModeBits)> makeModeTable() {
  std::array<ModeEntry, (1 << kModeBits)> t{};
  auto put = [&t](Code c, ModeEntry e) {
    e.length = c.length;
    const int shift = kModeBits - c.length;
    for (int i = 0; i < (1 << shift); ++i) {
      if (t[(c.bits << shift) + i].kind != kModeInvalid) throw "overlapping codes";
      t[(c.bits << shift) + i] = e;
    }
  };
  put(kPassCode, {0, 0, kModePass});
  put(kHorizontalCode, {0, 0, kModeHorizontal});
  for (int i = 0; i < 7; ++i) put(kVerticalCodes[i], {static_cast<int8_t>(i - 3), 0, kModeVertical});
  put({0x01, 7}, {0, 0, kModeExtension});  // 0000001xxx
  put({0x00, 7}, {0, 0, kModeZeros});      // end-of-line or garbage: looked at more closely
  return t;
}

}  // namespace

constinit const RunCodes kWhiteCodes = makeRunCodes(kWhiteTerminating, kWhiteMakeup);
constinit const RunCodes kBlackCodes = makeRunCodes(kBlackTerminating, kBlackMakeup);
constinit const std::array<RunEntry, (1 << kWhiteBits)> kWhiteTable = makeRunTable<kWhiteBits>(makeRunCodes(kWhiteTerminating, kWhiteMakeup));
constinit const std::array<RunEntry, (1 << kBlackBits)> kBlackTable = makeRunTable<kBlackBits>(makeRunCodes(kBlackTerminating, kBlackMakeup));
constinit const std::array<ModeEntry, (1 << kModeBits)> kModeTable = makeModeTable();

}  // namespace ccitt
