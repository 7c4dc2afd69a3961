// The layout hint file: a 272-byte header with the header and footer flags, then
// records of a type, a length and a body (page margins, lines, boxes, regions). All
// numbers are little-endian 32-bit integers.
#pragma once
#include <array>
#include <cstdint>
#include <istream>
#include <map>
#include <vector>

namespace LAYOUTSCAN {

struct HintRegionTD {
  int32_t firstPage = 0, lastPage = 0, count = 0;
  std::vector<std::array<unsigned char, 48>> records;
};

struct HintsTD {
  int32_t headerFlag = 0, footerFlag = 0;
  std::vector<std::array<int32_t, 9>> margins;                       // type 1
  std::map<int32_t, std::vector<std::array<int32_t, 4>>> lines;      // type 2, twips
  std::map<int32_t, std::vector<std::array<int32_t, 5>>> boxes;      // type 3, twips and kind
  std::vector<HintRegionTD> regions;                                 // type 5
};

inline constexpr size_t kHintHeaderSize = 272;

// Reads the header; false when it is short (the flags stay as they were).
bool readHintHeader(std::istream& in, HintsTD& hints);
// Reads records until the stream ends. A line record whose count is negative or needs
// more than its length gives, and a skipped record of negative length, end the reading;
// what was read before stays.
void readHintRecords(std::istream& in, HintsTD& hints);

}  // namespace LAYOUTSCAN
