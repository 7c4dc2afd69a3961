// Memory blocks and filter records of the PDF stream filters.
#pragma once
#include <cstdint>

// A growable byte buffer on the C heap. 0 <= position <= length <= capacity.
// Writing at a position truncates: after writing n bytes, length = position = old position + n.
// A caller may lend its own buffer to a block used only as a source (capacity = length = size);
// such a block must not be cleared.
struct FtCMemBlockTD {
  int32_t capacity;
  int32_t position;
  int32_t length;
  unsigned char* data;
};

// Filter kinds.
typedef int32_t FILTER_TYPE;
enum : int32_t {
  FT_FLATE = 1,
  FT_LZW = 2,
  FT_ASCIIHEX = 3,
  FT_ASCII85 = 4,
  FT_RUNLENGTH = 5,
  FT_CCITTFAX = 6,
  FT_DCT = 7,
  FT_JBIG2 = 8,
  FT_JPX = 9,
  FT_UNKNOWN = 10,
};

// Decode parameters of one filter. A new record is all zeros.
struct FilterParaTD {
  int32_t Columns;           // samples per row (predictors), pixels per row (CCITT, DCT, JPX), GIF width
  int32_t Rows;              // rows (CCITT, DCT, JPX, GIF; predictors when nonzero)
  int32_t BlackIs1;          // bit 0: BlackIs1; DCT and JPX quality 0-100
  int32_t Colors;            // components per sample
  int32_t K;                 // CCITT coding: 0 one-dimensional, -1 two-dimensional
  int32_t EncodedByteAlign;  // bit 0: EncodedByteAlign
  int32_t Predictor;         // 1 none, 2 TIFF, 10 to 15 PNG
  int32_t BitsPerComponent;
  const unsigned char* Jbig2Globals;  // bytes of the JBIG2Globals stream, owned by the filter list
  int32_t Jbig2GlobalsLength;
  int32_t GifMode;           // nonzero: LZW data are GIF image data
  int32_t EarlyChange;       // LZW code-width switch
  int32_t GifInterlaced;     // GIF-form LZW: nonzero for interlaced rows
  int32_t DctWriterOption;
  int32_t JpxWriterOption1;
  int32_t JpxWriterOption2;
  int32_t Flags;             // FT_FLAG_END_OF_LINE, FT_FLAG_CCITT_PDF_RULES, FT_FLAG_END_OF_BLOCK
};

enum : int32_t { FT_FLAG_END_OF_LINE = 4, FT_FLAG_CCITT_PDF_RULES = 8, FT_FLAG_END_OF_BLOCK = 16 };

struct FilterPropTD {
  FILTER_TYPE kind;
  FilterParaTD para;
};

// Colour kinds of the graphic service, and "not set".
enum : int32_t {
  FT_CS_GRAY = 1,
  FT_CS_RGB = 3,
  FT_CS_CMYK = 5,
  FT_CS_YCBCR = 6,
  FT_CS_LAB = 7,
  FT_CS_XYZ = 10,
  FT_CS_YCCK = 11,
  FT_CS_NOT_SET = 10000,
};

struct FilterPropWithCSTD {
  FilterPropTD prop;
  int32_t colorSpace;
};

// Mode of MemRewind.
typedef int32_t Ft_WriteMode;
enum : int32_t {
  FT_REWIND_READ = 0,   // position 0, content kept
  FT_REWIND_WRITE = 1,  // position 0 and length 0
};

// Whether the data handed to an encoder are the last piece of a stream (2).
typedef int32_t Ft_BufType;
enum : int32_t { FT_BUF_LAST = 2 };

// Result codes of the filters.
enum : int32_t {
  FT_OK = 0,
  FT_ERR_MEMORY = 2,          // memory exhausted, or the decoded size limit reached
  FT_ERR_UNSUPPORTED = 5,     // kind 10, or a kind this build does not carry
  FT_ERR_DCT = 6,             // DCT encoding failed
  FT_ERR_JPX = 7,             // JPEG 2000 coding failed
  FT_ERR_FLATE = 8,           // zlib failure
  FT_ERR_ASCII85 = 9,         // ASCII85 syntax error
  FT_ERR_ASCIIHEX = 10,       // ASCIIHex syntax error
  FT_ERR_JBIG2 = 11,          // JBIG2 decoding failed
  FT_ERR_CCITT = 12,          // damaged or truncated fax data
  FT_ERR_PREDICTOR_OR_LZW = -1,  // predictor failure, invalid or empty LZW data
};
