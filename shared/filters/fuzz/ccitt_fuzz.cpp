// Fax decoding of arbitrary bytes. The first four bytes choose the parameters
// (K, Columns, Rows, EncodedByteAlign, EndOfLine, PDF's rules, rows counted with EndOfBlock);
// the rest is the coded data.
#include <cstdint>
#include <cstring>
#include <memory>

#include "filters/ccitt.h"
#include "filters/memblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t k = static_cast<int32_t>(data[0] % 3) - 1;  // -1, 0, 1
  const int32_t columns = 1 + ((data[1] << 4) | (data[2] >> 4));  // 1 .. 4096
  int32_t rows = 1 + (data[2] & 0x0F) * 16 + (data[3] >> 4);  // 1 .. 256
  const int32_t align = data[3] & 1;
  int32_t flags = data[3] & 2 ? kCcittEndOfLineFlag : 0;
  if (data[3] & 4) flags |= kCcittPdfRulesFlag;
  if (data[3] & 8) {
    flags |= kCcittPdfRulesFlag | kCcittEndOfBlockFlag;
    rows = 0;
  }
  const size_t n = size - 4;
  // An exact copy, so that a read past the end shows.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(bytes.get(), data + 4, n);

  FtCMemBlockTD out;
  MemInit(&out);
  const int32_t rc = CcittFaxDecode(bytes.get(), static_cast<int32_t>(n), k, columns, rows, align, flags, &out);
  const size_t stride = (static_cast<size_t>(columns) + 7) / 8;
  if (rows == 0) rows = static_cast<int32_t>(static_cast<size_t>(out.length) / stride);  // as counted
  if (rc == kCcittOk) {
    // Whatever decodes must code again and decode to the same rows.
    FtCMemBlockTD coded, back;
    MemInit(&coded);
    MemInit(&back);
    if (CcittFaxEncode(&out, k, columns, rows, align, &coded) != kCcittOk) __builtin_trap();
    if (CcittFaxDecode(coded.data, coded.length, k, columns, rows, align, 0, &back) != kCcittOk) __builtin_trap();
    const uint8_t last = static_cast<uint8_t>(0xFF << ((8 - columns % 8) % 8));
    for (size_t i = 0; i < static_cast<size_t>(out.length); ++i) {
      const uint8_t m = (i % stride == stride - 1) ? last : 0xFF;
      if ((out.data[i] ^ back.data[i]) & m) __builtin_trap();
    }
    MemClear(&coded);
    MemClear(&back);
  }
  MemClear(&out);
  return 0;
}
