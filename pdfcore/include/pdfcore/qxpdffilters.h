// Stream filters: one decoder at a time over a buffer, in place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

#include "pdfcore/qxpdfobjectimpl.h"

namespace QXPDFNS {

class QXPDFReadContext;

class QXPDFStreamFilters {
public:
  enum Result { DECODED = 0, INVALID = 1, DAMAGED = 2 };

  // Runs the decoder of a filter; a failing decoder leaves what it decoded (never the
  // encoded bytes). Reports 1096 unless decoded; false when the data were invalid.
  static bool applyFilter(QXPDFReadContext* context, QXPDFName filter, QXPDFBuffer& data,
                          QXPDFObjectImpl* params, QXPDFImageInfo* info, uint32_t position);
  static Result decode(QXPDFReadContext* context, QXPDFName filter, QXPDFBuffer& data,
                       QXPDFObjectImpl* params, QXPDFImageInfo* info, uint32_t position);
  // Fills the image record as the decoder would, without decoding.
  static void classifyFilter(QXPDFName filter, QXPDFObjectImpl* params, QXPDFImageInfo* info);

  // Decodes the data through the filters as one stream: each stage hands what it decodes to
  // the next as it comes, the last to `out`; no stage's output is held whole. The stages before
  // the last give at most getMaxDecodedBytes() each. Damaged: a stage ended early (what came
  // before went on). Only the filters streams() answers true for, without parameters.
  enum ChainEnd { CHAIN_DONE, CHAIN_DAMAGED, CHAIN_PAST_LIMIT, CHAIN_INVALID };
  static bool streams(QXPDFName filter);
  static ChainEnd decodeAsStream(const std::vector<QXPDFName>& filters, const unsigned char* data, size_t size,
                                 std::streambuf& out);

  // The filters that streams() answers true for, without parameters, decoded over data in
  // place as one chain (decodeAsStream): only the last stage's output is held. Reports 1096,
  // naming the last filter, unless decoded.
  static Result decodeChain(QXPDFReadContext* context, const std::vector<QXPDFName>& filters, QXPDFBuffer& data,
                            QXPDFImageInfo* info, uint32_t position);

  // Most bytes one stream decodes to (a process setting); decoding stops there.
  static size_t getMaxDecodedBytes();
  static void setMaxDecodedBytes(size_t bytes);
};

}  // namespace QXPDFNS
