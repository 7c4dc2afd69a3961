// Feeds outside text to the property value readers: value parsing, colours in both notations, the
// tokenizer with each of its readers, list splitting, the link parsers, data URI headers and the quoting helpers. The parsed
// values are then combined with every operator.
#include <cstddef>
#include <cstdint>
#include <string>

#include "oldcommon/qldatauri.h"
#include "oldcommon/qltokenizer.h"
#include "oldcommon/qlutil.h"
#include "oldcommon/qlvalue.h"

using namespace QelCommon;

namespace {

// Every result is discarded, so a run fails only by crashing or through a sanitizer's report, not
// by a wrong value. The unary calls run on a alone, so the argument order matters.
void combine(const QLValue& a, const QLValue& b) {
  (void)(a == b), (void)(a < b), (void)(a + b), (void)(a - b), (void)(a * b), (void)(a / b), (void)(a % b);
  (void)(-a).toString(), (void)a.round(), (void)a.floor(), (void)a.ceiling(), (void)a.abs();
  (void)a.getLengthValue(), (void)a.getIntegerValue(), (void)a.getRealValue(UNIT_PT), (void)a.toQLName();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // One byte steers several stages and its bits overlap: bits 0 and 1 choose the first token
  // reader, bit 4 push-back, bit 5 the list separator, and the two halves serve again as mode and
  // as parseHexNum's argument. 0x35 gives reader 1, push-back, a space, mode 5 and 3.
  const uint8_t control = data[0];
  const UnicodeString text = UnicodeString::fromUTF8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  const QLValue parsed = QLValue::parse(text);
  const QLValue nonNumeric = QLValue::parseNonNumeric(text);
  combine(parsed, nonNumeric);
  combine(parsed, parsed);
  for (bool svg : {false, true}) {
    const QLValue colour = QLValue::parseColor(text, svg);
    const QLColor c = colour.getColorValue();
    (void)c.toString(svg), (void)c.toString(!svg), (void)c.getSeparationRGB(), (void)c.isInvalid();
    combine(colour, QLValue(c));
  }

  QLTokenizer tokens(text);
  QLValue last;
  // A pushed-back token can come round again, so the bound ends the loop even if no null value
  // does.
  for (int guard = 0; guard < 1000000; ++guard) {
    QLValue v;
    // The reader changes at each step: control 2 starts with nextTokenValueExp, then Func, plain
    // and Signed.
    switch ((control + guard) & 3) {
      case 0:
        v = tokens.nextTokenValue();
        break;
      case 1:
        v = tokens.nextTokenValueSigned();
        break;
      case 2:
        v = tokens.nextTokenValueExp();
        break;
      default:
        v = tokens.nextTokenValueFunc();
        break;
    }
    if (v.isNull()) break;
    combine(v, last);
    // Push-back falls at guard 3, 10, 17 and 24. As 7 and 4 share no factor, it comes after each
    // of the four readers in turn, and a different one reads next.
    if ((control & 0x10) && guard % 7 == 3) tokens.pushBack();
    last = v;
  }
  QLTokenizer list(text);
  const char16_t separator = control & 0x20 ? u' ' : u',';
  while (!list.nextSeparatedValue(separator).isEmpty()) {
    list.scanSeparator(separator);
    list.skipSeparator(separator);
  }

  combine(QLValue::parsePDFOpenParameters(text), QLValue::parseXlinkHref(text));
  combine(QLValue::parseDestinationType(text), QLValue::parseInternalDestination(text, control));
  combine(QLValue::parseExcelOpenParameters(text), QLValue::parseUriFragmentParameters(text, control & 1));
  const QLDataUri uri(text, QLUri::URISTR_URI);
  (void)uri.getDataPos();

  const int mode = control & 15;
  UnicodeString copy(text);
  // p points into copy's own buffer, so copy must stay unchanged until the last parse below.
  const char16_t* p = copy.getTerminatedBuffer();
  const char16_t* end = nullptr;
  QLUtil::parseString(p, &end, mode);
  QLUtil::parseNumber(p, &end);
  QLUtil::parseHexNum(p, &end, control >> 4);
  QLUtil::unquoteString(QLUtil::quoteString(text, mode), mode);
  QLUtil::unquoteString(text, mode);
  return 0;
}
