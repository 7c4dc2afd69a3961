// MMR (T.6) coded bitmaps, decoded row by row by the stream filters' fax decoder straight into
// the bitmap (black as 1); also how many bytes a bitmap takes.
#pragma once
#include <cstdint>
#include <vector>

#include "input.h"
#include "jbig2/jbig2_bitmap.h"

class JBIG2MmrDecoder {
public:
  void setInput(JBIG2Input* in) { in_ = in; }
  // Decodes bm's rows. With length >= 0 exactly that many bytes are consumed; with -1 the
  // bitmap ends at its end-of-block code, and the bytes up to the end of that code are consumed.
  void decode(JBIG2Bitmap& bm, int64_t length);

  // Bytes from the start of `data` to the end of the first end-of-block code; `size` when
  // there is none.
  static size_t endOfBlock(const uint8_t* data, size_t size);

private:
  JBIG2Input* in_ = nullptr;
  std::vector<uint8_t> buf_;
  std::vector<int32_t> ref_, cur_;  // changing elements of the reference and current rows
};
