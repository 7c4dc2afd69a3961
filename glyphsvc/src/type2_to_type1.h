// Rewrites a flattened Type 2 charstring as the token list of a Type 1
// charstring: hsbw from the width, Type 1 path operators, flex through the
// Flex subroutines 0 to 2, hint replacement through new subroutines and
// counter control through othersubrs 12 and 13.
#pragma once
#include <cstdint>
#include <vector>

#include "t1_keywords.h"

namespace QXFontService_NS {

struct FS_StemHint {
  int direction = 0;  // 0 horizontal, 1 vertical
  QXValue position;
  QXValue width;
};

struct FS_CounterStem {
  QXValue edge;
  QXValue width;
  QXValue farEdge;
};

class FS_Type2ToType1Converter {
public:
  // From the Private DICT (keyed by keyword) of the glyph's font DICT.
  explicit FS_Type2ToType1Converter(const QXValue& privateDict);

  // Converts one glyph; subrs receives one hint replacement subroutine per
  // hintmask. False when the glyph cannot be converted.
  bool convert(const FS_TokenList& type2, FS_TokenList& type1, std::vector<FS_TokenList>& subrs);

  int getDefaultWidthX() const { return defaultWidthX; }
  int getNominalWidthX() const { return nominalWidthX; }

private:
  bool convertOperator(int32_t op, std::vector<int32_t>& args, FS_TokenList& out);
  void addStems(int direction, const std::vector<int32_t>& args, FS_TokenList& out);
  void curve(FS_TokenList& out, int dx1, int dy1, int dx2, int dy2, int dx3, int dy3);
  void writeCounterControl(FS_TokenList& out);

  int defaultWidthX = 0;
  int nominalWidthX = 0;
  int64_t x = 0, y = 0;
  std::vector<FS_StemHint> stems;
  std::vector<std::vector<FS_CounterStem>> hGroups, vGroups;
};

}  // namespace QXFontService_NS
