/*
 * Holds the character-level rules that the URI code builds on: what counts as a scheme or drive,
 * which characters may stand in a URI, and how the others are escaped and restored. escape and
 * isValidUriText share inUriSet, so they agree on the allowed set. The functions keep no state and
 * return new text.
 */
#include "uri_text.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <string>

namespace QelCommon::uri_text {

namespace {

bool isAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The colon must be at index 2 or later, so "C:/x" is a drive path while "jar:x" has a scheme. A
// slash before the colon ends the search.
bool hasScheme(const UnicodeString& s) {
  if (s.isEmpty() || !isAsciiLetter(s[0])) return false;
  for (int32_t i = 1; i < s.length(); ++i) {
    const char16_t c = s[i];
    if (c == u':') return i >= 2;
    if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return false;
}

bool inUriSet(char16_t c) {
  // Letters beyond ASCII stay as they are, and so do both halves of a surrogate pair.
  if (c >= 0xA0) return true;
  if (isAsciiLetter(c) || (c >= u'0' && c <= u'9')) return true;
  switch (c) {
    case u'!': case u'#': case u'$': case u'&': case u'\'': case u'(': case u')': case u'*': case u'+':
    case u',': case u'-': case u'.': case u'/': case u':': case u';': case u'=': case u'?': case u'@':
    case u'[': case u']': case u'_': case u'~':
      return true;
    default:
      return false;
  }
}

bool isValidUriText(const UnicodeString& s) {
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s[i];
    if (inUriSet(c)) continue;
    // A percent sign counts only with two hex digits after it: "a%20b" is valid, "50%" is not.
    if (c == u'%' && i + 2 < s.length() && isHex(s[i + 1]) && isHex(s[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

bool startsWithDrive(const UnicodeString& s) { return s.length() >= 2 && isAsciiLetter(s[0]) && s[1] == u':'; }

bool startsWithIgnoreCase(const UnicodeString& s, const char16_t* prefix) {
  const UnicodeString p(prefix);
  return s.length() >= p.length() && UnicodeString(s, 0, p.length()).caseCompare(p, U_FOLD_CASE_DEFAULT) == 0;
}

// "%" is outside the set and is escaped too, so a second call changes the text again: "a b" gives
// "a%20b", then "a%2520b".
UnicodeString escape(const UnicodeString& s) {
  UnicodeString out;
  for (int32_t i = 0; i < s.length(); ++i) {
    const char16_t c = s[i];
    if (inUriSet(c)) {
      out.append(c);
    } else {
      char hex[8];
      // Only characters below 0xA0 get here, so two digits are enough.
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned>(c));
      out.append(UnicodeString(hex, -1, US_INV));
    }
  }
  return out;
}

// Works on UTF-8 bytes because one character may span several escapes: "%C3%A9" becomes a single
// "é". It decodes once, so "%2520" gives "%20", and an incomplete escape stays as text.
UnicodeString unescape(const UnicodeString& s) {
  if (s.indexOf(u'%') < 0) return s;
  std::string bytes;
  s.toUTF8String(bytes);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && hexValue(bytes[i + 1]) >= 0 && hexValue(bytes[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(bytes[i + 1]) * 16 + hexValue(bytes[i + 2]));
      i += 2;
    } else {
      out += bytes[i];
    }
  }
  return UnicodeString::fromUTF8(out);
}

}  // namespace QelCommon::uri_text
