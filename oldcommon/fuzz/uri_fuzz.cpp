// Resolves outside texts as URIs: the first byte picks the kinds, a line feed parts the base
// from the reference. Nothing is opened.
#include <cstddef>
#include <cstdint>
#include <string>

#include "oldcommon/qluri.h"

using QelCommon::QLUri;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto baseType = static_cast<QLUri::URISTRTYPE>(data[0] & 3);
  const auto refType = static_cast<QLUri::URISTRTYPE>((data[0] >> 2) & 3);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = text.find('\n');
  const icu::UnicodeString base = icu::UnicodeString::fromUTF8(text.substr(0, cut));
  const icu::UnicodeString ref =
      icu::UnicodeString::fromUTF8(cut == std::string::npos ? std::string() : text.substr(cut + 1));
  const QLUri b(base, baseType);
  QLUri r(b, ref, refType);
  r.getLocalPath();
  r.getFileName();
  r.getBaseString();
  r.getExtension();
  r.getRelativeUri(b.toString());
  QLUri::unescape(ref);
  r.isSameFile(b);
  r.setExtension(icu::UnicodeString(u".x"));
  r.removeFragment();
  r.toDirectory();
  return 0;
}
