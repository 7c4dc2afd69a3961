#include <cstdio>
#include <ctime>

#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {

UnicodeString decodeUTF16BE(const std::string& bytes) {
  UnicodeString out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out += static_cast<UChar>((static_cast<unsigned char>(bytes[i]) << 8) |
                              static_cast<unsigned char>(bytes[i + 1]));
  }
  return out;
}

bool isSevenBit(const unsigned char* bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i) {
    if (bytes[i] > 0x7F) return false;
  }
  return true;
}

bool isUTF8(const unsigned char* s, int32_t n) {
  if (!s || n <= 0) return false;
  int32_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    else return false;
    if (n - i <= extra) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += extra + 1;
  }
  return true;
}

std::string escapeStringLiteral(const std::string& bytes, int32_t flags) {
  const bool utf16 = bytes.size() >= 2 &&
                     ((bytes[0] == '\xFE' && bytes[1] == '\xFF') || (bytes[0] == '\xFF' && bytes[1] == '\xFE'));
  std::string out;
  out.reserve(bytes.size() + 8);
  for (unsigned char c : bytes) {
    switch (c) {
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\\': out += "\\\\"; continue;
      case '(':
      case ')':
        if (flags & ESCAPE_PARENTHESES) out += '\\';
        out += static_cast<char>(c);
        continue;
      case '\b':
      case '\t':
      case '\f':
        if (!utf16) {
          out += c == '\b' ? "\\b" : c == '\t' ? "\\t" : "\\f";
          continue;
        }
        break;
      default: break;
    }
    if ((flags & ESCAPE_OCTAL) && (c < 0x20 || c >= 0x7F)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int32_t getLocalTimeOffset() {
  const time_t now = ::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  utc.tm_isdst = 0;
  const time_t asLocal = mktime(&utc);
  return static_cast<int32_t>(now - asLocal);
}

}  // namespace QXPDFNS
