#include "encoders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>

namespace {

struct DocChar {
  char16_t unit;
  uint8_t byte;
};

// The characters of PDFDocEncoding whose byte differs from their code point, sorted by code point.
const DocChar kSpecial[] = {
    {0x0131, 0x9A}, {0x0141, 0x95}, {0x0142, 0x9B}, {0x0152, 0x96}, {0x0153, 0x9C},
    {0x0160, 0x97}, {0x0161, 0x9D}, {0x0178, 0x98}, {0x017D, 0x99}, {0x017E, 0x9E},
    {0x0192, 0x86}, {0x02C6, 0x1A}, {0x02C7, 0x19}, {0x02D8, 0x18}, {0x02D9, 0x1B},
    {0x02DA, 0x1E}, {0x02DB, 0x1D}, {0x02DC, 0x1F}, {0x02DD, 0x1C}, {0x2013, 0x85},
    {0x2014, 0x84}, {0x2018, 0x8F}, {0x2019, 0x90}, {0x201A, 0x91}, {0x201C, 0x8D},
    {0x201D, 0x8E}, {0x201E, 0x8C}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2022, 0x80},
    {0x2026, 0x83}, {0x2030, 0x8B}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2044, 0x87},
    {0x20AC, 0xA0}, {0x2122, 0x92}, {0x2212, 0x8A}, {0xFB01, 0x93}, {0xFB02, 0x94},
};

}  // namespace

int pdfw_pdfDocByte(char16_t u) {
  if ((u >= 0x20 && u <= 0x7E) || (u >= 0xA1 && u <= 0xFF && u != 0xAD)) return u;
  auto it = std::lower_bound(std::begin(kSpecial), std::end(kSpecial), u,
                             [](const DocChar& d, char16_t v) { return d.unit < v; });
  if (it != std::end(kSpecial) && it->unit == u) return it->byte;
  return -1;
}

bool pdfw_isPdfDocText(const UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t u = text.charAt(i);
    if (u != 0x0D && u != 0x0A && pdfw_pdfDocByte(u) < 0) return false;
  }
  return true;
}

bool pdfw_toPdfDoc(const UnicodeString& text, std::string& out) {
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t u = text.charAt(i);
    if (u == 0x0D || u == 0x0A) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    int b = pdfw_pdfDocByte(u);
    if (b < 0) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

void pdfw_swapUtf16Bytes(UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t u = text.charAt(i);
    text.setCharAt(i, static_cast<char16_t>((u >> 8) | (u << 8)));
  }
}

void pdfw_makeUtf16BE(const UnicodeString& text, UnicodeString& target) {
  target.remove();
  target.append(static_cast<char16_t>(0xFEFF));
  target.append(text);
  pdfw_swapUtf16Bytes(target);
}

void pdfw_appendUtf16Bytes(const UnicodeString& text, std::string& out) {
  out.reserve(out.size() + 2 * static_cast<size_t>(text.length()));
  for (int32_t i = 0; i < text.length(); ++i) {
    char16_t u = text.charAt(i);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
}

void pdfw_hexUtf16(const UnicodeString& text, std::string& out) {
  static const char kDigits[] = "0123456789ABCDEF";
  const int32_t n = text.length();
  const char16_t* units = text.getBuffer();
  size_t at = out.size();
  out.resize(at + 4 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i, at += 4) {
    const unsigned u = units[i];
    out[at] = kDigits[u >> 12];
    out[at + 1] = kDigits[(u >> 8) & 15];
    out[at + 2] = kDigits[(u >> 4) & 15];
    out[at + 3] = kDigits[u & 15];
  }
}

void pdfw_breakLongString(std::string& s) {
  size_t start = 0;
  size_t b = 128;
  while (b < s.size()) {
    size_t r = b;
    while (r > start && s[r - 1] == '\\') --r;
    if (r != start) b = r;
    s.insert(b, "\\\r");
    start = b + 2;
    b += 130;
  }
}

namespace {

void escapeBasic(const std::string& in, std::string& out, bool controls) {
  out.reserve(in.size() + in.size() / 16 + 4);
  for (char ch : in) {
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\t':
        if (controls) out += "\\t"; else out.push_back(ch);
        break;
      case '\n':
        if (controls) out += "\\n"; else out.push_back(ch);
        break;
      case '\r':
        if (controls) out += "\\r"; else out.push_back(ch);
        break;
      default: out.push_back(ch);
    }
  }
}

}  // namespace

void pdfw_escapeLiteral(std::string& bytes, bool utf16) {
  std::string out;
  escapeBasic(bytes, out, !utf16);
  pdfw_breakLongString(out);
  bytes.swap(out);
}

std::string pdfw_literalBody(const std::string& bytes) {
  // A raw CR or LF inside a string would be read back as a line feed, so they are always escaped,
  // also inside UTF-16 text.
  std::string s;
  escapeBasic(bytes, s, true);
  pdfw_breakLongString(s);
  std::string out;
  out.reserve(s.size() + 16);
  char oct[8];
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && !(i < 2 && (c == 0xFE || c == 0xFF))) {
      std::snprintf(oct, sizeof oct, "\\%03o", c);
      out += oct;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void pdfw_formatDate(const PdfDate& d, std::string& out, bool iso) {
  if (d.year <= 0 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 ||
      d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 ||
      d.second > 59 || d.sign < 0 || d.sign > 2 || d.zoneHours < 0 || d.zoneHours > 23 ||
      d.zoneMinutes < 0 || d.zoneMinutes > 59)
    return;
  static const char* const kSign[] = {"Z", "+", "-"};
  char buf[100];
  if (iso)
    std::snprintf(buf, sizeof buf, "%04i-%02i-%02iT%02i:%02i:%02i%s%02i:%02i", d.year, d.month,
                  d.day, d.hour, d.minute, d.second, kSign[d.sign], d.zoneHours, d.zoneMinutes);
  else
    std::snprintf(buf, sizeof buf, "D:%04i%02i%02i%02i%02i%02i%s%02i'%02i'", d.year, d.month,
                  d.day, d.hour, d.minute, d.second, kSign[d.sign], d.zoneHours, d.zoneMinutes);
  out = buf;
}

PdfDate pdfw_localDate(int64_t utcSeconds, int offsetMinutes) {
  std::time_t t = static_cast<std::time_t>(utcSeconds + int64_t{offsetMinutes} * 60);
  std::tm tm{};
  gmtime_r(&t, &tm);
  PdfDate d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = std::min(tm.tm_sec, 59);
  // The sign comes from the whole offset, so that -00:30 is not written as +00'30'.
  d.sign = offsetMinutes < 0 ? 2 : 1;
  int a = std::abs(offsetMinutes);
  d.zoneHours = std::min(a / 60, 23);
  d.zoneMinutes = a % 60;
  return d;
}
