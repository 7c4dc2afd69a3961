// PDF stream filters over memory blocks: whole-buffer decoding and encoding by
// filter kind, predictors, and the growable blocks that carry the data.
// The records (FtCMemBlockTD, FilterPropTD, FilterParaTD, FilterPropWithCSTD)
// are those of the stream filters (filters/filter_types.h).
#pragma once
#include <cstdint>

#include "imagesvc/gs_api.h"

struct FtCMemBlockTD;
struct FilterParaTD;
struct FilterPropTD;
struct FilterPropWithCSTD;
typedef int32_t FILTER_TYPE;
typedef int32_t Ft_WriteMode;
typedef int32_t Ft_BufType;

namespace QXGraphicService_NS {

class GS_API GS_Pcompress {
public:
  GS_Pcompress() = delete;

  static void MemInit(FtCMemBlockTD* block);
  // 0, or 2 when memory runs out (the block unchanged).
  static int MemWriteData(FtCMemBlockTD* block, const void* bytes, int32_t count);
  static void MemRewind(FtCMemBlockTD* block, Ft_WriteMode mode);
  static void MemExchange(FtCMemBlockTD* a, FtCMemBlockTD* b);
  static void MemClear(FtCMemBlockTD* block);

  // Decodes the source's whole content into the destination, then undoes the
  // predictor. 0, or the filter's code (5 for a kind this build does not decode).
  static int InflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropTD& prop);
  static int InflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FILTER_TYPE kind);
  // The record receives the colour space of DCT results.
  static int InflateStreamWithCS(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop);
  static int DeflateStream(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropTD& prop,
                           Ft_BufType bufType);
  static int DeflateStreamWithCS(FtCMemBlockTD* source, FtCMemBlockTD* destination, FilterPropWithCSTD& prop,
                                 Ft_BufType bufType);
  static int PdfPredictor(FtCMemBlockTD* block, FilterParaTD& para);
};

}  // namespace QXGraphicService_NS
