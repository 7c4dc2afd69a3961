// How an image's samples are laid out and what a sample value stands for.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

class QXPDFFunction;
class QXPDFParser;

using QXPDFDecodeList = std::vector<std::pair<float, float>>;
using QXPDFTransferList = std::vector<QXPtr<QXPDFFunction>>;

struct QXPDFImageComponent {
  int32_t bitsPerComponent = 8;
  uint32_t maxValue = 255;
  float maxValueF = 255.0f;
  int32_t width = 0;
  int32_t height = 0;
  // Borrowed: the image that made the list owns it.
  QXPDFDecodeList* decode = nullptr;
  bool identityDecode = true;
  // Each sample read is XORed with maxValue.
  bool invert = false;
  // Borrowed from the graphic state.
  const QXPDFTransferList* transfer = nullptr;
  bool noTransfer = true;
  std::vector<float> matte;

  void setBits(int32_t bits);
  void setDecodeRanges(QXPDFDecodeList* list);
  void setTransferFunctions(const QXPDFTransferList* list);
  bool hasDecodePairs() const { return decode && !decode->empty(); }
  float getDecodedValue(uint32_t sample, int index) const;
  uint32_t scaleTo8Bits(uint32_t sample) const;
  float applyTransferFunction(QXPDFParser& parser, float value, int index) const;
  void appendDecodeRange(float min, float max);
};

}  // namespace QXPDFNS
