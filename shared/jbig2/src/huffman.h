// Huffman bit reader, the standard tables and code table segments.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "input.h"
#include "jbig2/jbig2_bitmap.h"

class JBIG2HuffDecoder {
public:
  void setInput(JBIG2Input* in) {
    in_ = in;
    bitsLeft_ = 0;
  }
  int readBit() {
    if (bitsLeft_ == 0) {
      const int c = in_->get();
      if (c < 0) {
        in_->markOverrun();
        byte_ = 0xFF;
      } else {
        byte_ = static_cast<uint32_t>(c);
      }
      bitsLeft_ = 8;
    }
    --bitsLeft_;
    return static_cast<int>((byte_ >> bitsLeft_) & 1);
  }
  // n from 0 to 32 bits, most significant first.
  uint32_t readBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | static_cast<uint32_t>(readBit());
    return v;
  }
  // False for OOB (also when no line matches).
  bool decode(const JBIG2HuffmanLine* table, int32_t& value);
  // The next read starts at a byte boundary.
  void reset() { bitsLeft_ = 0; }

private:
  JBIG2Input* in_ = nullptr;
  uint32_t byte_ = 0;
  int bitsLeft_ = 0;
};

// Orders the lines by prefix length (stable), drops those of length 0, assigns the canonical
// codes and appends the end line. False when a prefix length is above 32.
bool JBIG2BuildHuffmanTable(std::vector<JBIG2HuffmanLine>& lines);

// The standard tables B.1 to B.15, built.
const JBIG2HuffmanLine* JBIG2StandardTable(int n);

// A code table segment's data; null when it is damaged.
std::unique_ptr<JBIG2CodeTable> JBIG2ReadCodeTable(JBIG2Input& in, JBIG2HuffDecoder& huff, uint32_t segNum);
