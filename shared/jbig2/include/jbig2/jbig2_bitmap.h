// What JBIG2 segments leave behind: bitmaps, dictionaries and code tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Live bytes of all bitmaps of one decoding, so that sizes read from a stream cannot exhaust
// memory. A bitmap made against a budget returns its bytes when it is destroyed.
struct JBIG2MemoryBudget {
  size_t maxBitmapBytes = size_t(128) << 20;  // one bitmap
  size_t maxLiveBytes = size_t(512) << 20;    // all bitmaps at once
  size_t live = 0;

  bool reserve(size_t bytes) {
    if (bytes > maxBitmapBytes || live > maxLiveBytes || bytes > maxLiveBytes - live) return false;
    live += bytes;
    return true;
  }
  void release(size_t bytes) { live -= bytes < live ? bytes : live; }
};

class JBIG2Segment {
public:
  enum Kind : int32_t { kBitmap = 0, kSymbolDict = 1, kPatternDict = 2, kCodeTable = 3 };
  explicit JBIG2Segment(uint32_t segNum) : segNum_(segNum) {}
  virtual ~JBIG2Segment() = default;
  virtual Kind type() const = 0;
  uint32_t segNum() const { return segNum_; }
  void setSegNum(uint32_t n) { segNum_ = n; }

private:
  uint32_t segNum_;
};

// One-bit image: rows top to bottom, leftmost pixel in the most significant bit, 1 = black.
// One spare zero byte follows the rows.
class JBIG2Bitmap : public JBIG2Segment {
public:
  // Charged to the budget besides the data (rows and spare byte), so that masses of tiny
  // bitmaps are bounded too.
  static constexpr size_t kOverhead = 64;
  // Null when the size is out of bounds or the budget (if any) cannot hold it.
  static std::unique_ptr<JBIG2Bitmap> make(int32_t width, int32_t height, JBIG2MemoryBudget* budget = nullptr,
                                           uint32_t segNum = 0);
  // Whether a bitmap of this size may be made at all.
  static bool sizeOk(int64_t width, int64_t height);
  ~JBIG2Bitmap() override;
  Kind type() const override { return kBitmap; }

  int32_t width() const { return w_; }
  int32_t height() const { return h_; }
  int32_t rowLength() const { return line_; }
  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }
  uint8_t* row(int32_t y) { return data_.data() + static_cast<size_t>(y) * line_; }
  const uint8_t* row(int32_t y) const { return data_.data() + static_cast<size_t>(y) * line_; }
  size_t byteSize() const { return static_cast<size_t>(h_) * line_; }

  int pixel(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    return (data_[static_cast<size_t>(y) * line_ + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void setPixel(int32_t x, int32_t y) {
    data_[static_cast<size_t>(y) * line_ + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  void clearPixel(int32_t x, int32_t y) {
    data_[static_cast<size_t>(y) * line_ + (x >> 3)] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
  }
  // Every byte of the rows, padding bits included, set to 0 or 0xFF.
  void fill(int value);
  // Zeroes the bits after the last pixel of each row.
  void clearPadding();

  // The rectangle's pixels in a new bitmap; pixels outside this one are 0. Null when the size
  // is out of bounds or over the budget.
  std::unique_ptr<JBIG2Bitmap> extractRect(int32_t x, int32_t y, int32_t width, int32_t height,
                                           JBIG2MemoryBudget* budget = nullptr) const;
  // Appends rows of `fill` when newHeight is larger; false (and unchanged) when the new size is
  // out of bounds or over the budget.
  bool growHeight(int32_t newHeight, bool fill);
  // Combination operators: 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 REPLACE; others change nothing.
  void combine(const JBIG2Bitmap& src, int64_t x, int64_t y, int op);
  std::unique_ptr<JBIG2Bitmap> copy(JBIG2MemoryBudget* budget = nullptr) const;

private:
  JBIG2Bitmap(int32_t w, int32_t h, JBIG2MemoryBudget* budget, uint32_t segNum);
  int32_t w_, h_, line_;
  std::vector<uint8_t> data_;
  JBIG2MemoryBudget* budget_;
};

class JBIG2SymbolDict : public JBIG2Segment {
public:
  explicit JBIG2SymbolDict(uint32_t segNum) : JBIG2Segment(segNum) {}
  Kind type() const override { return kSymbolDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> symbols;
  // Contexts at the end of the dictionary's decoding, when it retained them.
  std::vector<uint8_t> genericContexts, refinementContexts;
  bool retained = false;
};

class JBIG2PatternDict : public JBIG2Segment {
public:
  explicit JBIG2PatternDict(uint32_t segNum) : JBIG2Segment(segNum) {}
  Kind type() const override { return kPatternDict; }
  std::vector<std::unique_ptr<JBIG2Bitmap>> patterns;
};

// One line of a Huffman table. Range lengths below 0 are markers.
struct JBIG2HuffmanLine {
  int32_t value;
  int32_t prefixLength;
  int32_t rangeLength;
  uint32_t code;
};
constexpr int32_t kHuffEnd = -1, kHuffOob = -2, kHuffLower = -3;

class JBIG2CodeTable : public JBIG2Segment {
public:
  JBIG2CodeTable(uint32_t segNum, std::vector<JBIG2HuffmanLine> lines) : JBIG2Segment(segNum), lines(std::move(lines)) {}
  Kind type() const override { return kCodeTable; }
  std::vector<JBIG2HuffmanLine> lines;  // built, ending with a kHuffEnd line
};
