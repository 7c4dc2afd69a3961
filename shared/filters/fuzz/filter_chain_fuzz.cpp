// Input: kind, predictor, columns, colours, bits, early change, then the data.
// Decodes with those parameters, and checks that encoding the data and decoding
// it again gives it back.
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  FilterPropTD p{};
  p.kind = data[0] % 12;
  p.para.Predictor = data[1] % 16;
  p.para.Columns = data[2];
  p.para.Colors = data[3] % 5;
  p.para.BitsPerComponent = data[4] % 17;
  p.para.EarlyChange = data[5] & 1;
  p.para.K = (data[5] & 2) ? -1 : 0;
  p.para.Rows = data[5] >> 2;
  const uint8_t* body = data + 6;
  const size_t n = size - 6;
  fuzz::decode(body, n, p);

  static const int32_t kRoundTrip[] = {FT_FLATE, FT_LZW, FT_ASCIIHEX, FT_ASCII85, FT_RUNLENGTH};
  FilterPropTD e{};
  e.kind = kRoundTrip[data[0] % 5];
  FtCMemBlockTD in, enc;
  MemInit(&in);
  MemInit(&enc);
  MemWriteData(&in, body, static_cast<int32_t>(n));
  if (DeflateStream(&in, &enc, e, FT_BUF_LAST) != 0) std::abort();
  FilterPropTD d = e;
  std::vector<uint8_t> back;
  if (fuzz::decode(enc.data, static_cast<size_t>(enc.length), d, &back) != 0) std::abort();
  if (back.size() != n || (n && std::memcmp(back.data(), body, n) != 0)) std::abort();
  MemClear(&in);
  MemClear(&enc);
  return 0;
}
