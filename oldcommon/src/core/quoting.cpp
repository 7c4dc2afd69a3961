/*
 * Turns text into quoted or escaped form and reads it back, and parses decimal and hexadecimal
 * numbers. The mode bits choose the quote characters and whether quotes are doubled or characters
 * escaped, so writing and reading need matching bits. The parsers take zero-terminated text and
 * report through end where they stopped. A string that can't be parsed gives a bogus string, with
 * end left at the start.
 */
#include <cstdlib>
#include <string>

#include "oldcommon/qlobject.h"
#include "oldcommon/qluri.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

bool quoteStringSpace(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D || c == 0x0C; }
bool quoteNumberSpace(char16_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }
bool quoteDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool quoteHex(char16_t c) { return quoteDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

char16_t chooseQuote(const UnicodeString& text, int mode) {
  const bool dbl = mode & QLUtil::QUOTE_DOUBLE, sgl = mode & QLUtil::QUOTE_SINGLE;
  // Double quotes are preferred; single ones are chosen only when the text has a double quote and
  // no single one, so that nothing inside needs escaping as a quote.
  if (dbl && sgl) return (text.indexOf(char16_t(0x22)) >= 0 && text.indexOf(char16_t(0x27)) < 0) ? 0x27 : 0x22;
  if (dbl) return 0x22;
  if (sgl) return 0x27;
  return 0;
}

// The text of the fixed escapes, without the backslash.
const char16_t* escapeOf(char16_t c, char16_t quote) {
  if (quote && c == quote) return c == 0x22 ? u"22" : u"27";
  switch (c) {
    case 0x0A:
      return u"A";
    case 0x0C:
      return u"C";
    case 0x0D:
      return u"D";
    case 0x5C:
      return u"5C";
    default:
      return nullptr;
  }
}

}  // namespace

UnicodeString QLUtil::quoteString(const UnicodeString& text, int mode) {
  const char16_t quote = chooseQuote(text, mode);
  UnicodeString out;
  if (quote) out.append(quote);
  if (mode & QUOTE_ESCAPE) {
    const int32_t n = text.length();
    for (int32_t i = 0; i < n; ++i) {
      const char16_t c = text.charAt(i);
      const char16_t* esc = escapeOf(c, quote);
      if (!esc) {
        out.append(c);
        continue;
      }
      out.append(u'\\').append(UnicodeString(esc));
      // The space ends the hex escape. A line feed before b is written as \A b; without the space,
      // \Ab would read back as 0xAB. A real space after the escape needs it too, because the
      // parser swallows one.
      if (i + 1 < n && (quoteStringSpace(text.charAt(i + 1)) || quoteHex(text.charAt(i + 1)))) out.append(u' ');
    }
  } else if ((mode & QUOTE_DOUBLING) && quote) {
    for (int32_t i = 0; i < text.length(); ++i) {
      out.append(text.charAt(i));
      if (text.charAt(i) == quote) out.append(quote);
    }
  } else {
    out.append(text);
  }
  if (quote) out.append(quote);
  return out;
}

UnicodeString QLUtil::parseString(const char16_t* text, const char16_t** end, int mode) {
  if (end) *end = text;
  if (!text) return QLBogusString::BOGUS_VALUE;
  const char16_t* p = text;
  char16_t quote = 0;
  if (mode & (QUOTE_DOUBLE | QUOTE_SINGLE)) {
    while (quoteStringSpace(*p)) ++p;
    const bool ok = (*p == 0x22 && (mode & QUOTE_DOUBLE)) || (*p == 0x27 && (mode & QUOTE_SINGLE));
    if (!ok) return QLBogusString::BOGUS_VALUE;
    quote = *p++;
  }
  UnicodeString out;
  while (*p) {
    const char16_t c = *p;
    if (quote && c == quote) {
      // Two quotes in a row stand for one in doubling mode; p[1] is at worst the terminator, so
      // the look ahead stays inside the text.
      if ((mode & QUOTE_DOUBLING) && p[1] == quote) {
        out.append(quote);
        p += 2;
        continue;
      }
      if (end) *end = p + 1;
      return out;
    }
    if ((mode & QUOTE_ESCAPE) && c == u'\\') {
      ++p;
      if (!*p) break;
      // An escaped line break vanishes from the result, with CR LF taken as one break.
      if (*p == 0x0A || *p == 0x0C) {
        ++p;
      } else if (*p == 0x0D) {
        ++p;
        if (*p == 0x0A) ++p;
      } else if (quoteHex(*p)) {
        const char16_t* after = p;
        // At most six digits are taken, and one space after them is dropped, which undoes the
        // space that quoteString adds.
        const uint32_t v = parseHexNum(p, &after, 6);
        p = after;
        if (quoteStringSpace(*p)) ++p;
        if (v < 0x10000) {
          out.append(char16_t(v));
        } else if (v < 0x110000) {
          // Builds a surrogate pair: 0x1F600 gives 0xD7C0 + 0x7D = 0xD83D and 0xDC00 + 0x200 =
          // 0xDE00. Values from 0x110000 up add nothing.
          out.append(char16_t(0xD7C0 + (v >> 10))).append(char16_t(0xDC00 + (v & 0x3FF)));
        }
      } else {
        out.append(*p++);
      }
      continue;
    }
    out.append(c);
    ++p;
  }
  if (quote) return QLBogusString::BOGUS_VALUE;
  if (end) *end = p;
  return out;
}

UnicodeString QLUtil::unquoteString(const UnicodeString& text, int mode) {
  UnicodeString trimmed(text);
  trimmed.trim();
  const char16_t* start = trimmed.getTerminatedBuffer();
  const char16_t* stop = start;
  UnicodeString result = parseString(start, &stop, mode);
  if (!result.isBogus() && *stop) {
    if (mode & (QUOTE_DOUBLING | QUOTE_ESCAPE)) return QLBogusString::BOGUS_VALUE;
    const int32_t n = trimmed.length();
    // Without doubling or escapes, a quote inside the text is accepted as long as the outer
    // characters match: "a"b" gives a"b.
    if (n >= 2 && trimmed.charAt(0) == trimmed.charAt(n - 1)) return UnicodeString(trimmed, 1, n - 2);
    return QLBogusString::BOGUS_VALUE;
  }
  return result;
}

double QLUtil::parseNumber(const char16_t* text, const char16_t** end) {
  if (end) *end = text;
  if (!text) return 0.0;
  const char16_t* p = text;
  while (quoteNumberSpace(*p)) ++p;
  std::string kept;
  if (*p == u'+' || *p == u'-') kept.push_back(char(*p++));
  if (quoteDigit(*p)) {
    while (quoteDigit(*p)) kept.push_back(char(*p++));
    // Too many integer digits reject the number with end at the start, since dropping them would
    // change its size. Surplus fraction digits are read past but left out of the value.
    if (kept.size() >= 98) return 0.0;
  } else if (!(*p == u'.' && quoteDigit(p[1]))) {
    return 0.0;
  }
  if (*p == u'.') {
    kept.push_back('.');
    ++p;
    while (quoteDigit(*p)) {
      if (kept.size() < 97) kept.push_back(char(*p));
      ++p;
    }
  }
  // No exponent is read: 1e3 gives 1, with end at the e.
  if (end) *end = p;
  return std::strtod(kept.c_str(), nullptr);
}

uint32_t QLUtil::parseHexNum(const char16_t* text, const char16_t** end, int32_t maxDigits) {
  if (end) *end = text;
  if (!text) return 0;
  const char16_t* p = text;
  while (quoteNumberSpace(*p)) ++p;
  std::string kept;
  int32_t taken = 0;
  while (quoteHex(*p) && (maxDigits <= 0 || taken < maxDigits)) {
    if (kept.size() < 97) kept.push_back(char(*p));
    ++p;
    ++taken;
  }
  // Unlike in parseNumber, leading spaces count as consumed even when no digit follows.
  if (end) *end = p;
  if (kept.empty()) return 0;
  const unsigned long long v = std::strtoull(kept.c_str(), nullptr, 16);
  // Large values are capped instead of wrapping round: 1FFFFFFFF gives 0xFFFFFFFF.
  return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

UnicodeString QLUtil::quoteUri(const UnicodeString& text) {
  UnicodeString body(text);
  // A double quote inside would end the quoted part early, so it is written as %22.
  body.findAndReplace(UnicodeString(char16_t(0x22)), UnicodeString(u"%22"));
  return UnicodeString(u"url(\"").append(body).append(u"\")");
}

UnicodeString QLUtil::unquoteUri(const UnicodeString& text) {
  return QLUri(text, QLUri::URISTR_PROPERTY).toString();
}

}  // namespace QelCommon
