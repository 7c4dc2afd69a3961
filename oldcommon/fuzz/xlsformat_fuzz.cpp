// Feeds outside format codes to the spreadsheet formatter: the first byte picks the date system,
// the fill and a width, the next eight are the number, the rest is the code (UTF-8). The code is
// parsed, then a number and a text cell are formatted through every entry point.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "oldcommon/xlsformatstring.h"

using namespace QelCommon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const uint8_t control = data[0];
  double number = 0;
  std::memcpy(&number, data + 1, sizeof number);
  const UnicodeString code = UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(data + 9), size - 9));

  XlsFormatString engine;
  engine.setDate1904(control & 1);
  engine.setFill((control & 2) != 0);
  FMT2 fmt;
  (void)engine.fmtget(code, fmt);
  (void)XlsFormatString::fmtsel(1, number, fmt);

  CELLV cell;
  cell.type = 1;
  cell.value = number;
  cell.text = u"text";
  UnicodeString out;
  uint8_t color = 0;
  const int width = control >> 2;  // 0 to 63
  (void)engine.fmtnum(cell, QLValue(width), code, out, color, nullptr, QLLength(), 0, 0, nullptr);
  (void)engine.fmtstr(cell, QLValue(width), code, out, color);
  (void)engine.FormatString(code, number);
  std::string text;
  XlsFormatString::ConvGeneral(number, text, width);
  return 0;
}
