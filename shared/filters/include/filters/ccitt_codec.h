// Fax coding on plain buffers; the block interface in filters/ccitt.h sits on top.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ccitt {

// Raster rows of (columns + 7) / 8 bytes, 1 = white. Widths and decoded sizes are bounded.
constexpr int32_t kMaxColumns = 1 << 20;
constexpr size_t kMaxDecodedBytes = size_t(256) << 20;

struct Params {
  int32_t k = 0;          // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
  int32_t columns = 1728;
  int32_t rows = 0;
  bool byteAlign = false;  // EncodedByteAlign
  bool endOfLine = false;  // EndOfLine
  size_t maxBytes = kMaxDecodedBytes;  // decoded size allowed
  // The rules PDF readers follow, where they differ from the ones above:
  // - a damaged row does not end decoding: the part of it decoded is kept when it has at least
  //   one pixel (otherwise the row does not count), decoding goes on at the bit after the fault
  //   (or where the row stopped), every row is delivered and the result is kBadData;
  // - in one-dimensional coding (k 0) up to five end-of-line codes in a row are passed over, the
  //   sixth ends the image (otherwise two end it);
  // - rows 0 with endOfBlock: a first pass counts the rows the data hold (otherwise nothing).
  // An invalid two-dimensional mode code ends its row like any damage, where the PDF filter's
  // decoder would skip the code and read on within the row.
  bool pdfRules = false;
  bool endOfBlock = false;  // EndOfBlock (with pdfRules only)
};

enum : int32_t {
  kOk = 0,
  kChangeListMemory = 1,  // encoder: working lists could not be allocated
  kNoMemory = 2,
  kBadData = 12,  // damaged or truncated fax data, or parameters that cannot describe a raster
};

// Appends `rows` rows to `out`. On failure `out` holds the rows decoded before the fault.
int32_t decode(const uint8_t* data, size_t size, const Params& p, std::vector<uint8_t>& out);

// Takes decoded rows one at a time as their changing elements: the columns where the colour
// flips, white first, each below the row's width.
class RowSink {
public:
  virtual void row(const int32_t* changes, int32_t count) = 0;

protected:
  ~RowSink() = default;
};

// Decodes up to p.rows rows into `sink`, with two work lists of the caller's (kept between calls).
// Returns kOk, also when the data end before the last row, or kBadData at a damaged row; `rows`
// is the number of rows the sink took.
int32_t decodeRows(const uint8_t* data, size_t size, const Params& p, RowSink& sink,
                   std::vector<int32_t>& work1, std::vector<int32_t>& work2, int32_t& rows);

// Appends the coded form of `rows` rows of `raster` to `out`.
int32_t encode(const uint8_t* raster, size_t size, const Params& p, std::vector<uint8_t>& out);

}  // namespace ccitt
