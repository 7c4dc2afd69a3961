// Code page 932 through ICU's "cp932" converter, for the functions that follow the
// system code page and for names handed to the file system or a compound file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miscfuncs {

// Lead bytes of code page 932.
inline bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// Bytes of the character at p: 2 at a lead byte with a byte after it, else 1 (0 at the end).
inline size_t charLen(const char* p) {
  if (!*p) return 0;
  return isLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
}
inline size_t charLen(const unsigned char* p) { return charLen(reinterpret_cast<const char*>(p)); }
// Possible trail bytes.
inline bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// ASCII letters only: other bytes, lead and trail bytes among them, stay as they are.
inline char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// One character: its bytes to UTF-16 and back; nullopt when code page 932 has no mapping.
std::optional<char16_t> cp932ToUcs(const char* bytes, size_t n);
std::optional<std::string> ucsToCp932(char16_t c);

// Whole strings. Strict forms fail on any byte or character without a mapping.
std::optional<std::u16string> cp932ToUtf16(std::string_view s);
std::optional<std::string> utf16ToCp932(std::u16string_view s);
std::optional<std::string> cp932ToUtf8(std::string_view s);
std::optional<std::string> utf8ToCp932(std::string_view s);
// Lenient form: what has no mapping becomes '?'.
std::string utf16ToCp932Lossy(std::u16string_view s);

}  // namespace miscfuncs
