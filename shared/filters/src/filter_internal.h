// Shared pieces of the decoders and encoders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/filter_types.h"

namespace filters {

// Decoded bytes collected up to the decoded-size limit.
class Output {
public:
  Output();
  bool put(uint8_t b) {
    if (bytes_.size() >= limit_) return overflowed_ = true, false;
    bytes_.push_back(b);
    return true;
  }
  bool append(const uint8_t* p, size_t n);
  bool fill(uint8_t b, size_t n);
  // Room for n more bytes at the end, or null past the limit.
  uint8_t* grow(size_t n);
  bool overflowed() const { return overflowed_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // Appends what was collected to the block: 0, or 2.
  int writeTo(FtCMemBlockTD* block);

private:
  std::vector<uint8_t> bytes_;
  size_t limit_;
  bool overflowed_ = false;
};

size_t DecodedLimit();

// Decoders over the whole input; each appends to `out` at its position.
int DecodeFlate(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int DecodeLzw(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out);
int DecodeAsciiHex(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int DecodeAscii85(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int DecodeRunLength(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int DecodeCcitt(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out);
// DCT through the JPEG glue; the quality estimate goes to BlackIs1.
int DecodeDct(const uint8_t* in, size_t n, FilterParaTD& para, int32_t& colorSpace, FtCMemBlockTD* out);
// JPEG 2000 through the JPEG 2000 glue; the colour kind is reported in `colorSpace`.
int DecodeJpx(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t& colorSpace, FtCMemBlockTD* out);
// 11 when the data do not decode; 5 in a build without the JBIG2 decoder.
int DecodeJbig2(const uint8_t* in, size_t n, const FilterParaTD& para, FtCMemBlockTD* out);

// Encoders over the whole input.
int EncodeFlate(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int EncodeLzw(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int EncodeAsciiHex(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int EncodeAscii85(const uint8_t* in, size_t n, Ft_BufType bufType, FtCMemBlockTD* out);
int EncodeRunLength(const uint8_t* in, size_t n, FtCMemBlockTD* out);
int EncodeCcitt(FtCMemBlockTD* in, const FilterParaTD& para, FtCMemBlockTD* out);
int EncodeDct(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t colorSpace, FtCMemBlockTD* out);
int EncodeJpx(const uint8_t* in, size_t n, const FilterParaTD& para, int32_t colorSpace, FtCMemBlockTD* out);

// The bytes of a block as a plain range (an inconsistent block reads as empty).
inline size_t BlockLength(const FtCMemBlockTD* b) {
  return b && b->data && b->length > 0 ? static_cast<size_t>(b->length) : 0;
}

}  // namespace filters

namespace filters {

// Decoded JPEG 2000 samples into the output by their colour kind: CMYK (unless
// four colours are wanted), YCbCr and YCCK become RGB and the kind becomes RGB;
// other kinds are copied. 0, or 2.
int ConvertJpxSamples(const uint8_t* samples, size_t n, int32_t colors, int32_t& colorKind, FtCMemBlockTD* out);

}  // namespace filters
