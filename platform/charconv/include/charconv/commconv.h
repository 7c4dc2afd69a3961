// Character-set detection and chunked conversion for the spreadsheet
// converter's text path. The functions stand for the converter library's
// ordinals (given with each); a conversion is set up for each chunk from one
// record, which carries the state from chunk to chunk.
#pragma once
#include <cstdint>
#include <string_view>

namespace charconv {

// One side of a conversion: its option, its start flag (given for the first
// chunk only) and a constant 1. The target side also names a locale.
struct CommconvSide {
  int32_t option = 0;
  int32_t startFlag = 0;
  int32_t one = 1;
};
struct CommconvTargetSide : CommconvSide {
  char locale[260] = {};
};

struct CommconvRecord {
  const uint8_t* input = nullptr;
  uint32_t consumed = 0;  // after the conversion: input bytes used
  uint32_t inputCount = 0;
  uint8_t* output = nullptr;
  uint32_t produced = 0;  // after the conversion: output bytes written
  uint32_t outputCapacity = 0;
  // Carried between chunks: set it before the conversion, read it back after.
  uint32_t state = 0;
  CommconvTargetSide target;
  CommconvSide source;
  // Characters of this chunk that the target could not hold (written as the
  // target's substitute) or source bytes that were no character.
  uint32_t substituted = 0;
  // Set up by the two set calls, released by Commconv_Release.
  struct Setup;
  Setup* setup = nullptr;
};

// Detection word bits: bit 0 no character set can be named (binary data, an
// unreadable file); otherwise one candidate bit. Bits 29 and 30 together: the
// units are big-endian (source option 1); bit 31: the file starts with a
// byte-order mark (source start flag).
namespace detect {
constexpr uint32_t kUnknown = 1u << 0;
constexpr uint32_t kUtf8 = 1u << 1;
constexpr uint32_t kUtf16 = 1u << 2;
constexpr uint32_t kUcs2 = 1u << 3;
constexpr uint32_t kUcs4 = 1u << 4;
constexpr uint32_t kIso2022Jp = 1u << 5;
constexpr uint32_t kEucJp = 1u << 6;
constexpr uint32_t kEucJpFix = 1u << 7;
constexpr uint32_t kWindows31J = 1u << 8;
constexpr uint32_t kLatin1 = 1u << 9;
constexpr uint32_t kGbk = 1u << 10;
constexpr uint32_t kBig5 = 1u << 11;
constexpr uint32_t kKsc5601 = 1u << 12;
constexpr uint32_t kShiftJis = 1u << 13;
constexpr uint32_t kBigEndian = (1u << 29) | (1u << 30);
constexpr uint32_t kByteOrderMark = 1u << 31;
}  // namespace detect

// 7000: nonzero when conversions can be had at all.
int32_t Commconv_Initialize();
// 7002: the second step of the initialisation; nonzero when ready.
int32_t Commconv_Start();
// 7001: releases what the initialisation holds; may be called again.
void Commconv_Terminate();

// 9007: the detection word of a file.
uint32_t Commconv_Detect(const char* path);

// The detection word of bytes that are UTF-16 without a byte-order mark
// (kUtf16, with kBigEndian for big-endian units), else 0; `complete` when the
// bytes are the whole text rather than its start. Commconv_Detect's rule.
uint32_t DetectUnmarkedUtf16(std::string_view bytes, bool complete);

// 7003: sets the record up for a target character set; 0 when it can be.
int32_t Commconv_SetTarget(CommconvRecord* record, CommconvTargetSide* side, const char* codeSet);
// 7006: its source character set; 0 when accepted.
int32_t Commconv_SetSource(CommconvRecord* record, CommconvSide* side, const char* codeSet);
// 7008: converts the record's input into its output. 0, or 12 when an
// incomplete sequence is left at the end of the input (not consumed);
// anything else is a failure.
int32_t Commconv_Convert(CommconvRecord* record);
// 7004: releases what Commconv_SetTarget set up.
int32_t Commconv_Release(CommconvRecord* record);

}  // namespace charconv
