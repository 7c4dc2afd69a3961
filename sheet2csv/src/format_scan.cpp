/*
 * Scans the text of a number format for date and time parts, in two independent ways that share
 * the small matching helpers. analyse_format consumes the text token by token and gives up at the
 * first thing it does not accept, returning the bits gathered so far. format_shows_date reads on
 * to the end, skipping literals and brackets, and answers yes or no. In both, fixed words such as
 * General and AM/PM must be tested before single letters, because they contain letters that
 * otherwise count as date parts. Neither changes the text or keeps state between calls.
 */
#include "sheet2csv/formula.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace sheet2csv {
namespace {

bool startsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

// Only the text is folded to lower case, so word must be given in lower case. The text's
// terminator fails the comparison, so reading stops there.
bool startsWithNoCase(const char* p, const char* word) {
  for (; *word; ++p, ++word)
    if (std::tolower(static_cast<unsigned char>(*p)) != *word) return false;
  return true;
}

size_t runOf(const char* p, char lower) {
  size_t n = 0;
  while (std::tolower(static_cast<unsigned char>(p[n])) == lower) ++n;
  return n;
}

// A number after a condition or "Color": digits, an optional sign and point.
const char* number(const char* p, const char* end, long* value) {
  const char* q = p;
  if (q < end && (*q == '-' || *q == '+')) ++q;
  const char* digits = q;
  while (q < end && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.')) ++q;
  // A sign alone is not a number. On success the result points just past the number, and callers
  // compare it with the closing bracket to reject trailing characters.
  if (q == digits) return nullptr;
  if (value) *value = std::strtol(p, nullptr, 10);
  return q;
}

}  // namespace

// Bit 2 is set by date and time parts; bit 1 by the DBNum brackets, runs of three or more a, runs
// of two or more g, and r. Bits are only added, so an early return keeps what was found:
// yyyy/mm/dd gives 2 and #,##0 gives 0.
uint16_t analyse_format(const char* text, bool biff8) {
  uint16_t bits = 0;
  if (!text) return 0;
  const char* p = text;
  int section = 0;
  bool textSection = false;
  while (*p) {
    char c = *p;
    char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (startsWithNoCase(p, "general")) {
      p += 7;
      continue;
    }
    if (startsWith(p, "AM/PM") || startsWith(p, "am/pm")) {
      bits |= 2;
      p += 5;
      continue;
    }
    if (startsWith(p, "A/P") || startsWith(p, "a/p")) {
      bits |= 2;
      p += 3;
      continue;
    }
    // An exponent such as 0.00E+00 must be taken here, before the letter e below would count as a
    // date part.
    if ((c == 'E' || c == 'e') && (p[1] == '+' || p[1] == '-')) {
      p += 2;
      continue;
    }
    switch (lc) {
      case 'm': {
        size_t n = runOf(p, 'm');
        // A longer run is split into several tokens: mmmmm is one token of five in BIFF8, but four
        // and then one otherwise.
        size_t take = n >= 5 ? (biff8 ? 5 : 4) : n;
        bits |= 2;
        p += take;
        continue;
      }
      case 'd': {
        size_t n = runOf(p, 'd');
        bits |= 2;
        p += n > 4 ? 4 : n;
        continue;
      }
      case 'a': {
        size_t n = runOf(p, 'a');
        if (n < 3) return bits;
        bits |= 3;
        p += n > 4 ? 4 : n;
        continue;
      }
      case 'y': {
        size_t n = runOf(p, 'y');
        if (n == 1) return bits;
        bits |= 2;
        p += n >= 4 ? 4 : 2;
        continue;
      }
      case 'e': {
        size_t n = runOf(p, 'e');
        bits |= 2;
        p += n > 2 ? 2 : n;
        continue;
      }
      case 'g': {
        size_t n = runOf(p, 'g');
        // The whole run decides the bits, though at most three letters are consumed: g gives 2, gg
        // and ggg give 3.
        bits |= n >= 2 ? 3 : 2;
        p += n > 3 ? 3 : n;
        continue;
      }
      case 'r': {
        size_t n = runOf(p, 'r');
        bits |= 3;
        p += n > 2 ? 2 : n;
        continue;
      }
      case 'h':
      case 's': {
        size_t n = runOf(p, lc);
        bits |= 2;
        p += n > 2 ? 2 : n;
        continue;
      }
      default:
        break;
    }
    switch (c) {
      case '0': case '#': case '?': case '.': case ',': case '%': case ':':
        ++p;
        continue;
      case '/':
        // Digits after the slash are a fixed denominator, as in # ?/16; without this loop the 1
        // would end the scan.
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
        continue;
      case ';':
        // Up to four sections are read; a fourth semicolon ends the scan.
        if (++section >= 4) return bits;
        textSection = false;
        ++p;
        continue;
      case '@':
        textSection = true;
        ++p;
        continue;
      case '"': {
        const char* q = std::strchr(p + 1, '"');
        p = q ? q + 1 : p + std::strlen(p);
        continue;
      }
      case '\\': case '_': case '*':
        // At the end of the text only one character is skipped, so p cannot pass the terminator.
        p += p[1] ? 2 : 1;
        continue;
      case '[': {
        const char* close = std::strchr(p, ']');
        if (!close) return bits;
        const char* in = p + 1;
        size_t len = static_cast<size_t>(close - in);
        std::string word(in, len);
        auto all = [&](char letter) {
          // Accepts one or two of the same letter, as in [h] or [mm].
          if (word.empty() || word.size() > 2) return false;
          for (char ch : word)
            if (std::tolower(static_cast<unsigned char>(ch)) != letter) return false;
          return true;
        };
        if (all('h') || all('m') || all('s')) {
          bits |= 2;
        } else if (word == "DBNum1" || word == "DBNum2" || word == "DBNum3") {
          bits |= 1;
        } else if (word == "Black" || word == "White" || word == "Red" || word == "Green" || word == "Blue" ||
                   word == "Yellow" || word == "Magenta" || word == "Cyan") {
        } else if (startsWith(in, "Color")) {
          long v = 0;
          const char* q = number(in + 5, close, &v);
          // number returns null when no digits follow, which also differs from close, so a bare
          // [Color] ends the scan too.
          if (q != close || v < 1 || v > 16) return bits;
        } else if (biff8 && *in == '$') {
        } else {
          // Two-character operators come first: otherwise < would match the start of <=5 and the
          // number would then fail on the equals sign.
          static const char* kOps[] = {">=", "<=", "<>", "<", ">", "="};
          bool ok = false;
          for (const char* op : kOps) {
            if (startsWith(in, op)) {
              const char* q = number(in + std::strlen(op), close, nullptr);
              // A condition counts only in the first two sections, before any @ in that section,
              // and its number must reach the bracket exactly.
              ok = q == close && !textSection && section < 2;
              break;
            }
          }
          if (!ok) return bits;
        }
        p = close + 1;
        continue;
      }
      default:
        return bits;
    }
  }
  return bits;
}

bool format_shows_date(const char* text) {
  if (!text) return false;
  bool calendar = false, month = false, clock = false;
  for (const char* p = text; *p;) {
    const auto b = static_cast<unsigned char>(*p);
    if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && p[1]) {
      p += 2;  // a double-byte character: its trail byte may look like a letter
      continue;
    }
    if (startsWithNoCase(p, "general")) {
      p += 7;
      continue;
    }
    if (p[0] == 'G' && p[1] == '/') {  // the Japanese General
      p += 2;
      continue;
    }
    if (startsWithNoCase(p, "am/pm") || startsWithNoCase(p, "a/p")) {
      clock = true;
      p += p[1] == '/' ? 3 : 5;
      continue;
    }
    const char c = static_cast<char>(std::tolower(b));
    if (c == '"') {
      const char* q = std::strchr(p + 1, '"');
      p = q ? q + 1 : p + std::strlen(p);
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {
      p += p[1] ? 2 : 1;
      continue;
    }
    if (c == '[') {  // durations, colours, conditions and locales show no calendar
      const char* q = std::strchr(p, ']');
      p = q ? q + 1 : p + std::strlen(p);
      continue;
    }
    if (c == 'e' && (p[1] == '+' || p[1] == '-')) {
      p += 2;
      continue;
    }
    if (c == 'y' || c == 'd' || c == 'g' || c == 'e' || (c == 'a' && runOf(p, 'a') >= 3)) calendar = true;
    if (c == 'm') month = true;
    if (c == 'h' || c == 's') clock = true;
    ++p;
  }
  // The letter m can mean month or minute, so alone it counts as a date only when no clock part
  // was seen. h:mm gives false, mm gives true, and m/d h:mm gives true because of the d.
  return calendar || (month && !clock);
}

}  // namespace sheet2csv
