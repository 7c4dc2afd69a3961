// Fuzz entry: value parser and tokenizer over arbitrary text.
#include <cstdint>
#include <cmath>
#include <cstdlib>

#include "corelib/qxchar.h"
#include "corelib/qxvalue.h"

using namespace QXCommonNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  UnicodeString text = UnicodeString::fromUTF8(
      icu::StringPiece(reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));

  QXValue v = QXParser::parse(text, size & 1);
  // Numbers and colours read back unchanged from their text form.
  if (v.isNumeric() && std::isfinite(v.getRealValue(v.getUnitType()))) {
    QXValue back = QXParser::parse(v.toString());
    if (!(back == v)) abort();
  }
  (void)v.getIntegerValue();
  (void)v.getColorValue();
  (void)v.getStringValue();

  QXTokenizer t(text);
  for (int guard = 0; guard <= text.length() + 1; ++guard) {
    QXValue tv = (guard & 1) ? t.nextTokenValue() : t.nextTokenValueSigned();
    if (t.getTokenType() == QXTokenizer::QXTokenEnd) break;
    (void)tv.toString();
  }
  QXTokenizer s(text);
  for (int guard = 0; guard <= text.length() + 1; ++guard)
    if (s.nextSeparatedValue(u',').isEmpty()) break;

  (void)QXParser::parsePDFOpenParameters(text, false).toString();
  (void)QXParser::parseDestinationType(text);
  (void)QXParser::parseInternalDestination(text, 1);

  QXUnicodeRange r;
  if (r.parseUnicodeRange(text)) (void)r.inRange(0x41);
  return 0;
}
