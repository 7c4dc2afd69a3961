#include "huffman.h"

#include <algorithm>
#include <array>

bool JBIG2HuffDecoder::decode(const JBIG2HuffmanLine* t, int32_t& value) {
  uint32_t code = 0;
  int32_t len = 0;
  for (; t->rangeLength != kHuffEnd; ++t) {
    while (len < t->prefixLength) {
      code = code << 1 | static_cast<uint32_t>(readBit());
      ++len;
    }
    if (code != t->code) continue;
    if (t->rangeLength == kHuffOob) return false;
    if (t->rangeLength == kHuffLower) {
      value = static_cast<int32_t>(static_cast<uint32_t>(t->value) - readBits(32));
    } else if (t->rangeLength == 0) {
      value = t->value;
    } else {
      value = static_cast<int32_t>(static_cast<uint32_t>(t->value) + readBits(t->rangeLength));
    }
    return true;
  }
  return false;
}

bool JBIG2BuildHuffmanTable(std::vector<JBIG2HuffmanLine>& lines) {
  std::vector<JBIG2HuffmanLine> used;
  used.reserve(lines.size() + 1);
  for (const JBIG2HuffmanLine& l : lines) {
    if (l.prefixLength < 0 || l.prefixLength > 32) return false;
    if (l.rangeLength > 32 || l.rangeLength < kHuffLower || l.rangeLength == kHuffEnd) return false;
    if (l.prefixLength > 0) used.push_back(l);
  }
  std::stable_sort(used.begin(), used.end(),
                   [](const JBIG2HuffmanLine& a, const JBIG2HuffmanLine& b) { return a.prefixLength < b.prefixLength; });
  uint64_t code = 0;
  int32_t len = used.empty() ? 0 : used.front().prefixLength;
  bool first = true;
  for (JBIG2HuffmanLine& l : used) {
    if (first) {
      code = 0;
      first = false;
    } else {
      code = (code + 1) << (l.prefixLength - len);
    }
    len = l.prefixLength;
    l.code = static_cast<uint32_t>(code);
  }
  used.push_back({0, 0, kHuffEnd, 0});
  lines.swap(used);
  return true;
}

namespace {

constexpr int32_t U = 32;  // upper range line
constexpr int32_t L = kHuffLower;
constexpr int32_t O = kHuffOob;

struct Raw {
  int32_t prefixLength, rangeLength, value;
};

// T.88 Annex B: prefix length, range length, lowest value.
const std::vector<Raw> kRaw[15] = {
    {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, U, 65808}},
    {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, U, 75}, {6, O, 0}},
    {{8, 8, -256}, {1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {8, L, -257}, {7, U, 75}, {6, O, 0}},
    {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, U, 76}},
    {{7, 8, -255}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {7, L, -256}, {6, U, 76}},
    {{5, 10, -2048},
     {4, 9, -1024},
     {4, 8, -512},
     {4, 7, -256},
     {5, 6, -128},
     {5, 5, -64},
     {4, 5, -32},
     {2, 7, 0},
     {3, 7, 128},
     {3, 8, 256},
     {4, 9, 512},
     {4, 10, 1024},
     {6, L, -2049},
     {6, U, 2048}},
    {{4, 9, -1024},
     {3, 8, -512},
     {4, 7, -256},
     {5, 6, -128},
     {5, 5, -64},
     {4, 5, -32},
     {4, 5, 0},
     {5, 5, 32},
     {5, 6, 64},
     {4, 7, 128},
     {3, 8, 256},
     {3, 9, 512},
     {3, 10, 1024},
     {5, L, -1025},
     {5, U, 2048}},
    {{8, 3, -15}, {9, 1, -7},  {8, 1, -5},  {9, 0, -3},  {7, 0, -2},   {4, 0, -1},   {2, 1, 0},
     {5, 0, 2},   {6, 0, 3},   {3, 4, 4},   {6, 1, 20},  {4, 4, 22},   {4, 5, 38},   {5, 6, 70},
     {5, 7, 134}, {6, 7, 262}, {7, 8, 390}, {6, 10, 646}, {9, L, -16}, {9, U, 1670}, {2, O, 0}},
    {{8, 4, -31},  {9, 2, -15},  {8, 2, -11},  {9, 1, -7},    {7, 1, -5},   {4, 1, -3},   {3, 1, -1},
     {3, 1, 1},    {5, 1, 3},    {6, 1, 5},    {3, 5, 7},     {6, 2, 39},   {4, 5, 43},   {4, 6, 75},
     {5, 7, 139},  {5, 8, 267},  {6, 8, 523},  {7, 9, 779},   {6, 11, 1291}, {9, L, -32}, {9, U, 3339},
     {2, O, 0}},
    {{7, 4, -21},  {8, 0, -5},   {7, 0, -4},   {5, 0, -3},   {2, 2, -2},    {5, 0, 2},    {6, 0, 3},
     {7, 0, 4},    {8, 0, 5},    {2, 6, 6},    {5, 5, 70},   {6, 5, 102},   {6, 6, 134},  {6, 7, 198},
     {6, 8, 326},  {6, 9, 582},  {6, 10, 1094}, {7, 11, 2118}, {8, L, -22}, {8, U, 4166}, {2, O, 0}},
    {{1, 0, 1}, {2, 1, 2}, {4, 0, 4}, {4, 1, 5}, {5, 1, 7}, {5, 2, 9}, {6, 2, 13}, {7, 2, 17}, {7, 3, 21},
     {7, 4, 29}, {7, 5, 45}, {7, 6, 77}, {7, U, 141}},
    {{1, 0, 1}, {2, 0, 2}, {3, 1, 3}, {5, 0, 5}, {5, 1, 6}, {6, 1, 8}, {7, 0, 10}, {7, 1, 11}, {7, 2, 13},
     {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {8, U, 73}},
    {{1, 0, 1}, {3, 0, 2}, {4, 0, 3}, {5, 0, 4}, {4, 1, 5}, {3, 3, 7}, {6, 1, 15}, {6, 2, 17}, {6, 3, 21},
     {6, 4, 29}, {6, 5, 45}, {7, 6, 77}, {7, U, 141}},
    {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}},
    {{7, 4, -24}, {6, 2, -8}, {5, 1, -4}, {4, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {4, 0, 2}, {5, 1, 3},
     {6, 2, 5}, {7, 4, 9}, {7, L, -25}, {7, U, 25}},
};

std::array<std::vector<JBIG2HuffmanLine>, 15> buildStandard() {
  std::array<std::vector<JBIG2HuffmanLine>, 15> out;
  for (int i = 0; i < 15; ++i) {
    for (const Raw& r : kRaw[i]) out[i].push_back({r.value, r.prefixLength, r.rangeLength, 0});
    JBIG2BuildHuffmanTable(out[i]);
  }
  return out;
}

}  // namespace

const JBIG2HuffmanLine* JBIG2StandardTable(int n) {
  static const std::array<std::vector<JBIG2HuffmanLine>, 15> tables = buildStandard();
  return n >= 1 && n <= 15 ? tables[n - 1].data() : nullptr;
}

std::unique_ptr<JBIG2CodeTable> JBIG2ReadCodeTable(JBIG2Input& in, JBIG2HuffDecoder& huff, uint32_t segNum) {
  uint32_t flags;
  int32_t low, high;
  if (!in.u8(flags) || !in.s32(low) || !in.s32(high)) return nullptr;
  const bool oob = flags & 1;
  const int htps = static_cast<int>((flags >> 1) & 7) + 1;
  const int htrs = static_cast<int>((flags >> 4) & 7) + 1;
  if (low > high) return nullptr;
  huff.reset();
  std::vector<JBIG2HuffmanLine> lines;
  // Every line takes htps + htrs bits, so the data present bounds the count.
  for (int64_t cur = low; cur < high;) {
    const int32_t prefix = static_cast<int32_t>(huff.readBits(htps));
    const int32_t range = static_cast<int32_t>(huff.readBits(htrs));
    if (in.overrun() || range > 32) return nullptr;
    lines.push_back({static_cast<int32_t>(cur), prefix, range, 0});
    cur += int64_t(1) << range;
  }
  const int32_t lowerPrefix = static_cast<int32_t>(huff.readBits(htps));
  lines.push_back({static_cast<int32_t>(static_cast<uint32_t>(low) - 1u), lowerPrefix, kHuffLower, 0});
  const int32_t upperPrefix = static_cast<int32_t>(huff.readBits(htps));
  lines.push_back({high, upperPrefix, 32, 0});
  if (oob) lines.push_back({0, static_cast<int32_t>(huff.readBits(htps)), kHuffOob, 0});
  if (in.overrun() || !JBIG2BuildHuffmanTable(lines)) return nullptr;
  return std::make_unique<JBIG2CodeTable>(segNum, std::move(lines));
}
