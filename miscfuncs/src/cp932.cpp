/*
 * Converts text between code page 932, UTF-16 and UTF-8. The UTF-8 functions go by way of the
 * UTF-16 ones, which share one strict ICU converter per thread, fetched through strict(). Bytes
 * and units below 0x80 are copied as they are and never reach ICU's table. A converter that does
 * not open or a character without a mapping comes back as nullopt, while the lossy form puts a
 * question mark in its place.
 */
#include "cp932.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>

namespace miscfuncs {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A converter that stops at the first byte or character without a mapping.
Converter openStrict() {
  UErrorCode e = U_ZERO_ERROR;
  Converter c(ucnv_open("cp932", &e));
  if (U_FAILURE(e)) return nullptr;
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
  return U_FAILURE(e) ? nullptr : std::move(c);
}

UConverter* strict() {
  // Opened once per thread, because an ICU converter carries conversion state and must not be used
  // by two threads at once. A failed open is kept too, so that thread gets null on every later
  // call.
  thread_local Converter c = openStrict();
  if (c) ucnv_reset(c.get());
  return c.get();
}

// ICU's table keeps IBM's places for three control codes; code page 932 leaves
// every byte below 0x80 as it is.
bool isAscii(std::string_view s) {
  for (unsigned char b : s)
    if (b >= 0x80) return false;
  return true;
}

}  // namespace

std::optional<std::u16string> cp932ToUtf16(std::string_view s) {
  if (isAscii(s)) return std::u16string(s.begin(), s.end());
  UConverter* c = strict();
  if (!c) return std::nullopt;
  std::u16string out;
  // Bytes below 0x80 pass unchanged; the rest goes through the converter in runs.
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && static_cast<unsigned char>(s[j]) < 0x80) ++j;
    out.append(s.begin() + i, s.begin() + j);
    if (j == s.size()) break;
    size_t k = j;
    while (k < s.size() && static_cast<unsigned char>(s[k]) >= 0x80) {
      // A trail byte may lie below 0x80: 0x83 0x5C is one character, and ending the run at 0x5C
      // would split it and copy a backslash.
      k += isLeadByte(static_cast<unsigned char>(s[k])) && k + 1 < s.size() ? 2 : 1;
    }
    if (k > s.size()) k = s.size();
    std::u16string buf((k - j) * 2 + 2, u'\0');
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(c);
    int32_t n = ucnv_toUChars(c, reinterpret_cast<UChar*>(buf.data()), static_cast<int32_t>(buf.size()),
                              s.data() + j, static_cast<int32_t>(k - j), &e);
    if (U_FAILURE(e)) return std::nullopt;
    out.append(buf.data(), static_cast<size_t>(n));
    i = k;
  }
  return out;
}

std::optional<std::string> utf16ToCp932(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  UConverter* c = strict();
  if (!c) return std::nullopt;
  // Each UTF-16 unit is converted alone, so a surrogate pair fails at its first half.
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    char buf[8];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(c);
    int32_t n = ucnv_fromUChars(c, buf, sizeof buf, reinterpret_cast<const UChar*>(&u), 1, &e);
    if (U_FAILURE(e) || n <= 0) return std::nullopt;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string utf16ToCp932Lossy(std::u16string_view s) {
  std::string out;
  // Going unit by unit keeps a failure to its own place; a surrogate pair becomes two question
  // marks.
  for (char16_t u : s) {
    auto b = utf16ToCp932(std::u16string_view(&u, 1));
    out += b ? *b : std::string("?");
  }
  return out;
}

std::optional<char16_t> cp932ToUcs(const char* bytes, size_t n) {
  auto u = cp932ToUtf16(std::string_view(bytes, n));
  // Empty input and input of two or more characters give nullopt as well.
  if (!u || u->size() != 1) return std::nullopt;
  return (*u)[0];
}

std::optional<std::string> ucsToCp932(char16_t c) { return utf16ToCp932(std::u16string_view(&c, 1)); }

std::optional<std::string> cp932ToUtf8(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  auto u = cp932ToUtf16(s);
  if (!u) return std::nullopt;
  std::string out;
  // The false says that the text need not be zero-terminated. This UnicodeString only borrows u's
  // buffer, so u must live until toUTF8String has run.
  icu::UnicodeString(false, reinterpret_cast<const UChar*>(u->data()), static_cast<int32_t>(u->size()))
      .toUTF8String(out);
  return out;
}

std::optional<std::string> utf8ToCp932(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Bytes that are no UTF-8 come back as U+FFFD, which code page 932 does not hold.
  return utf16ToCp932(std::u16string_view(reinterpret_cast<const char16_t*>(u.getBuffer()),
                                          static_cast<size_t>(u.length())));
}

}  // namespace miscfuncs
