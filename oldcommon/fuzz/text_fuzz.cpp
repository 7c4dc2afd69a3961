// Feeds outside text to the three text readers of the library: the Base64 decoder, the number
// format token and the kanji numeral converter. The first byte picks the style and the number.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "oldcommon/qlutil.h"

using QelCommon::QLName;
using QelCommon::QLUtil;
using icu::UnicodeString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t control = data[0];
  // Pairs of bytes as UTF-16 units, lone surrogates included.
  UnicodeString text;
  for (size_t i = 1; i + 1 < size; i += 2) text.append(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  std::ostringstream decoded;
  QLUtil::decodeBase64(text.getBuffer(), text.length(), decoded);

  static const int32_t kNumbers[] = {0, 1, 7, 27, 1994, 3999, 4000, 39999, 65535, -5, 2147483647, -2147483647 - 1};
  const int32_t number = kNumbers[control % 12];
  const UnicodeString sep = control & 0x10 ? UnicodeString(u",") : UnicodeString();
  QLUtil::formatNumber(number, text, sep, (control >> 5) - 3, QelCommon::QLLang(), 0);

  static const char16_t* const kStyles[] = {u"simple", u"grouping", u"readable", u"readable"};
  static const char16_t* const kLetters[] = {u"kanji", u"latin", u"", u"abc"};
  QLUtil::convertKansuji(text, QLName(kStyles[control & 3]), QLName(kLetters[(control >> 2) & 3]),
                         control & 0x80 ? UnicodeString(u"拾") : UnicodeString(), UnicodeString());
  return 0;
}
