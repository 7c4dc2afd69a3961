// PDF stream filters: decoding and encoding whole memory blocks, one filter at a time.
#pragma once
#include "filters/filter_types.h"
#include "filters/memblock.h"

// Decodes the input's whole content into the output (rewound for writing) by the
// record's kind, then undoes the predictor. The record receives the colour kind a
// decoder reports. 0, or a filter result code; on failure the output holds only
// what a decoder that reports partial data (ASCIIHex, ASCII85) had produced.
int InflateStreamWithCS(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropWithCSTD& prop);
// The same with the colour kind not set; what the decoder reports is discarded.
int InflateStream(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropTD& prop);
// Undoes a TIFF (2) or PNG (10 to 15) predictor in place. 0; -1 on failure, the block then empty.
int PdfPredictor(FtCMemBlockTD* block, const FilterParaTD& para);

// Encodes the input's whole content by the record's kind.
int DeflateStreamWithCS(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropWithCSTD& prop,
                        Ft_BufType bufType);
// The same with the colour kind taken from Colors (1 gray, 3 RGB, 4 CMYK).
int DeflateStream(FtCMemBlockTD* input, FtCMemBlockTD* output, FilterPropTD& prop, Ft_BufType bufType);

// Largest output of one decoding call; a decoder that would pass it fails with 2.
// The setting is process-wide; it returns the previous limit.
inline constexpr int32_t kFtDefaultMaxDecodedLength = 512 << 20;
int32_t Ft_SetMaxDecodedLength(int32_t bytes);
int32_t Ft_MaxDecodedLength();
