// Run-length and mode code tables of the fax codings (T.4 modified Huffman, T.4/T.6 two-dimensional).
#pragma once
#include <array>
#include <cstdint>

namespace ccitt {

// One code word: its bits right-aligned in `bits`, `length` of them, read most significant first.
struct Code {
  uint16_t bits;
  uint8_t length;
};

// Codes by run length: terminating codes 0..63, make-up codes 64..2560 in steps of 64 (index run / 64 - 1).
struct RunCodes {
  Code terminating[64];
  Code makeup[40];
};
extern const RunCodes kWhiteCodes;
extern const RunCodes kBlackCodes;

// Decoding tables, indexed by the next kWhiteBits / kBlackBits / kModeBits bits of the input.
enum : uint8_t { kInvalid = 0, kTerminating, kMakeup, kEndOfLine };
struct RunEntry {
  uint16_t run;
  uint8_t length;  // bits the code takes
  uint8_t kind;
};
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
extern const std::array<RunEntry, (1 << kWhiteBits)> kWhiteTable;
extern const std::array<RunEntry, (1 << kBlackBits)> kBlackTable;

enum : uint8_t { kModeInvalid = 0, kModePass, kModeHorizontal, kModeVertical, kModeExtension, kModeZeros };
struct ModeEntry {
  int8_t offset;  // a1 - b1 for the vertical modes
  uint8_t length;
  uint8_t kind;
};
constexpr int kModeBits = 7;
extern const std::array<ModeEntry, (1 << kModeBits)> kModeTable;

constexpr Code kEndOfLineCode{0x001, 12};
constexpr Code kPassCode{0x1, 4};
constexpr Code kHorizontalCode{0x1, 3};
// Vertical modes by a1 - b1 + 3.
constexpr Code kVerticalCodes[7] = {{0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};

}  // namespace ccitt
