// CCITT fax codec: Group 3 (ITU-T T.4, one- and two-dimensional) and Group 4 (ITU-T T.6).
//
// The raster is rows of (Columns + 7) / 8 bytes, pixels from the most significant bit down,
// 1 = white and 0 = black whatever BlackIs1 says; the bits after the last column carry no meaning.
#pragma once
#include <cstdint>

struct FtCMemBlockTD;

// Result codes, in the numbering of the stream filter library.
constexpr int32_t kCcittOk = 0;
constexpr int32_t kCcittChangeListMemory = 1;  // encoder: working lists could not be allocated
constexpr int32_t kCcittNoMemory = 2;          // a buffer could not be allocated or the block grow
constexpr int32_t kCcittBadData = 12;          // damaged or truncated fax data, or an impossible raster

// "EndOfLine" in the flags word of the decode parameters.
constexpr int32_t kCcittEndOfLineFlag = 4;
// The rules of PDF readers (ccitt::Params::pdfRules), and "EndOfBlock" with them.
constexpr int32_t kCcittPdfRulesFlag = 8;
constexpr int32_t kCcittEndOfBlockFlag = 16;

// Decodes `length` bytes of fax data into `Rows` rows, written at the output block's position.
// K < 0 is Group 4, K = 0 Group 3 one-dimensional, K > 0 Group 3 two-dimensional. Data that ends,
// or reaches its end-of-block or return-to-control code, between two rows leaves the remaining
// rows white and succeeds; a code that is not in the tables or a row cut short gives
// kCcittBadData, with the rows decoded before it in the block. Rows <= 0 writes nothing.
int32_t CcittFaxDecode(const uint8_t* data, int32_t length, int32_t K, int32_t Columns, int32_t Rows,
                       int32_t EncodedByteAlign, int32_t flags, FtCMemBlockTD* out);

// Encodes `Rows` rows of the input block (read from its first byte) into the output block, which
// is first set empty. K = 0 gives Group 3 one-dimensional data, K > 0 Group 3 two-dimensional data
// (each row behind an end-of-line code and its tag bit, every K-th row one-dimensional), K < 0
// Group 4 data ended by its end-of-block code. With EncodedByteAlign bit 0 each row starts on a
// byte boundary (for K > 0: each end-of-line code ends on one). An input shorter than the raster
// gives kCcittBadData.
int32_t CcittFaxEncode(const FtCMemBlockTD* in, int32_t K, int32_t Columns, int32_t Rows,
                       int32_t EncodedByteAlign, FtCMemBlockTD* out);
