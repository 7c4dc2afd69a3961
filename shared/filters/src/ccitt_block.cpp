// The fax codec on the filter library's memory blocks.
#include <algorithm>
#include <vector>

#include "filters/ccitt_codec.h"
#include "filter_internal.h"
#include "filters/ccitt.h"
#include "filters/memblock.h"

static_assert(kCcittEndOfLineFlag == FT_FLAG_END_OF_LINE);
static_assert(kCcittPdfRulesFlag == FT_FLAG_CCITT_PDF_RULES && kCcittEndOfBlockFlag == FT_FLAG_END_OF_BLOCK);
static_assert(kCcittNoMemory == FT_ERR_MEMORY);

namespace {

int32_t writeAll(FtCMemBlockTD* out, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return kCcittOk;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return kCcittNoMemory;
  return MemWriteData(out, bytes.data(), static_cast<int32_t>(bytes.size())) == 0 ? kCcittOk : kCcittNoMemory;
}

}  // namespace

int32_t CcittFaxDecode(const uint8_t* data, int32_t length, int32_t K, int32_t Columns, int32_t Rows,
                       int32_t EncodedByteAlign, int32_t flags, FtCMemBlockTD* out) {
  if (!out) return kCcittBadData;
  ccitt::Params p;
  p.k = K;
  p.columns = Columns;
  p.rows = Rows;
  p.byteAlign = (EncodedByteAlign & 1) != 0;
  p.endOfLine = (flags & kCcittEndOfLineFlag) != 0;
  p.pdfRules = (flags & kCcittPdfRulesFlag) != 0;
  p.endOfBlock = (flags & kCcittEndOfBlockFlag) != 0;
  p.maxBytes = std::min(p.maxBytes, filters::DecodedLimit());
  std::vector<uint8_t> rows;
  const int32_t rc = ccitt::decode(data, data && length > 0 ? static_cast<size_t>(length) : 0, p, rows);
  const int32_t wc = writeAll(out, rows);
  return rc != kCcittOk ? rc : wc;
}

int32_t CcittFaxEncode(const FtCMemBlockTD* in, int32_t K, int32_t Columns, int32_t Rows,
                       int32_t EncodedByteAlign, FtCMemBlockTD* out) {
  if (!out) return kCcittBadData;
  MemRewind(out, FT_REWIND_WRITE);
  ccitt::Params p;
  p.k = K;
  p.columns = Columns;
  p.rows = Rows;
  p.byteAlign = (EncodedByteAlign & 1) != 0;
  std::vector<uint8_t> coded;
  const int32_t rc = ccitt::encode(in ? in->data : nullptr, filters::BlockLength(in), p, coded);
  if (rc != kCcittOk) return rc;
  return writeAll(out, coded);
}

namespace filters {

int DecodeCcitt(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out) {
  if (n > static_cast<size_t>(INT32_MAX)) return kCcittNoMemory;
  return CcittFaxDecode(in, static_cast<int32_t>(n), para.K, para.Columns, para.Rows, para.EncodedByteAlign,
                        para.Flags, out);
}

int EncodeCcitt(FtCMemBlockTD* in, const FilterParaTD& para, FtCMemBlockTD* out) {
  return CcittFaxEncode(in, para.K, para.Columns, para.Rows, para.EncodedByteAlign, out);
}

}  // namespace filters
