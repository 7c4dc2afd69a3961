// Input: a 4-byte big-endian length of the global segments, the globals, then the page data.
// Both the decoder's own rules and the PDF engine's run over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "page_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t glen = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) | (size_t(data[2]) << 8) | data[3];
  data += 4;
  size -= 4;
  if (glen > size) glen = size;
  // Tighter limits than the library's, so that a run stays quick.
  JBIG2Limits limits;
  limits.maxBitmapBytes = size_t(1) << 20;
  limits.maxLiveBytes = size_t(16) << 20;
  limits.maxSymbols = 1u << 16;
  limits.baseDecisions = 1u << 20;
  limits.decisionsPerByte = 1u << 10;
  JBIG2PageDecoder d(limits);
  d.decode(data + glen, size - glen, glen ? data : nullptr, glen);
  if (d.page() && d.pageRows() > d.page()->height()) std::abort();
  // The PDF engine's rules over the same bytes as one buffer, globals first.
  JBIG2Policy policy;
  policy.failOnSegmentError = policy.endOfPageStops = policy.highOpsAsOr = policy.firstPageOnly = true;
  JBIG2PageDecoder strict(limits, policy);
  strict.decode(data, size, nullptr, 0);
  if (strict.page() && strict.pageRows() > strict.page()->height()) std::abort();
  return 0;
}
