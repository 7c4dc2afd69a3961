// Undoing the TIFF and PNG predictors. Rows are read only as far as the input
// goes; a short last row is completed with zeros.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filter_internal.h"
#include "filters/filters.h"
#include "fpbase/checked.h"

namespace {

uint8_t paeth(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

size_t rowsOf(size_t length, size_t stride, int32_t rows) {
  size_t avail = (length + stride - 1) / stride;
  if (rows > 0 && static_cast<size_t>(rows) < avail) return static_cast<size_t>(rows);
  return avail;
}

// 0 or -1.
int undoPng(const uint8_t* in, size_t length, size_t r, size_t bpp, int32_t rowsWanted,
            std::vector<uint8_t>& out) {
  const size_t stride = r + 1;
  const size_t rows = rowsOf(length, stride, rowsWanted);
  size_t total;
  if (!fpbase::checkedMul(rows, r, total) || total > filters::DecodedLimit()) return FT_ERR_MEMORY;
  out.assign(total, 0);
  const std::vector<uint8_t> zeros(r, 0);
  for (size_t y = 0; y < rows; ++y) {
    const size_t at = y * stride;
    const uint8_t type = in[at];
    uint8_t* cur = out.data() + y * r;
    const uint8_t* up = y ? cur - r : zeros.data();
    const size_t have = std::min(r, length - at - 1);
    std::memcpy(cur, in + at + 1, have);  // the rest stays zero
    switch (type) {
      // A type byte PNG does not define leaves its row as it is.
      default:
      case 0: break;
      case 1:
        for (size_t i = bpp; i < r; ++i) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
        break;
      case 2:
        for (size_t i = 0; i < r; ++i) cur[i] = static_cast<uint8_t>(cur[i] + up[i]);
        break;
      case 3:
        for (size_t i = 0; i < r; ++i) {
          int left = i >= bpp ? cur[i - bpp] : 0;
          cur[i] = static_cast<uint8_t>(cur[i] + ((left + up[i]) >> 1));
        }
        break;
      case 4:
        for (size_t i = 0; i < r; ++i) {
          int left = i >= bpp ? cur[i - bpp] : 0;
          int upLeft = i >= bpp ? up[i - bpp] : 0;
          cur[i] = static_cast<uint8_t>(cur[i] + paeth(left, up[i], upLeft));
        }
        break;
    }
  }
  return FT_OK;
}

int undoTiff(const uint8_t* in, size_t length, size_t r, const FilterParaTD& p, std::vector<uint8_t>& out) {
  const int bpc = p.BitsPerComponent;
  const size_t colors = static_cast<size_t>(p.Colors), columns = static_cast<size_t>(p.Columns);
  if (bpc != 8 && bpc != 16 && !((bpc == 1 || bpc == 2 || bpc == 4) && colors == 1))
    return FT_ERR_PREDICTOR_OR_LZW;
  const size_t rows = rowsOf(length, r, p.Rows);
  size_t total;
  if (!fpbase::checkedMul(rows, r, total) || total > filters::DecodedLimit()) return FT_ERR_MEMORY;
  out.assign(total, 0);
  std::memcpy(out.data(), in, std::min(length, total));
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = out.data() + y * r;
    if (bpc == 8) {
      for (size_t i = colors; i < r; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
    } else if (bpc == 16) {
      const size_t samples = r / 2;
      for (size_t s = colors; s < samples; ++s) {
        unsigned v = (row[2 * s] << 8 | row[2 * s + 1]) + (row[2 * (s - colors)] << 8 | row[2 * (s - colors) + 1]);
        row[2 * s] = static_cast<uint8_t>(v >> 8);
        row[2 * s + 1] = static_cast<uint8_t>(v);
      }
    } else {
      const unsigned mask = (1u << bpc) - 1;
      const size_t perByte = static_cast<size_t>(8 / bpc);
      unsigned prev = 0;
      for (size_t s = 0; s < columns; ++s) {
        uint8_t& byte = row[s / perByte];
        const int shift = 8 - bpc * static_cast<int>(s % perByte + 1);
        unsigned v = (byte >> shift) & mask;
        if (s) v = (v + prev) & mask;
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (v << shift));
        prev = v;
      }
    }
  }
  return FT_OK;
}

}  // namespace

int PdfPredictor(FtCMemBlockTD* block, const FilterParaTD& para) {
  const size_t length = filters::BlockLength(block);
  if (length == 0) return FT_OK;
  const bool png = para.Predictor >= 10 && para.Predictor <= 15;
  if (!png && para.Predictor != 2) return FT_OK;
  const uint8_t* in = block->data;
  std::vector<uint8_t> out;
  int rc = FT_ERR_PREDICTOR_OR_LZW;
  int64_t bitsPerPixel, bitsPerRow;
  if (para.Columns > 0 && para.BitsPerComponent > 0 && para.Colors > 0 &&
      fpbase::checkedMul<int64_t>(para.BitsPerComponent, para.Colors, bitsPerPixel) &&
      fpbase::checkedMul<int64_t>(bitsPerPixel, para.Columns, bitsPerRow) && bitsPerRow <= (int64_t(1) << 34)) {
    const size_t r = static_cast<size_t>((bitsPerRow + 7) / 8);
    const size_t bpp = static_cast<size_t>((bitsPerPixel + 7) / 8);
    try {
      rc = png ? undoPng(in, length, r, bpp, para.Rows, out) : undoTiff(in, length, r, para, out);
    } catch (const std::bad_alloc&) {
      rc = FT_ERR_MEMORY;
    }
  }
  MemRewind(block, FT_REWIND_WRITE);
  if (rc != FT_OK) return rc;
  if (out.size() > static_cast<size_t>(INT32_MAX)) return FT_ERR_MEMORY;
  if (MemWriteData(block, out.data(), static_cast<int32_t>(out.size()))) {
    MemRewind(block, FT_REWIND_WRITE);
    return FT_ERR_MEMORY;
  }
  return FT_OK;
}
