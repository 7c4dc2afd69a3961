// Shift_JIS and UCS-2 string functions.
#include "miscfuncs/jstring.h"

#include <unicode/uchar.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cp932.h"
#include "miscfuncs/jcode.h"

using miscfuncs::asciiLower;
using miscfuncs::asciiUpper;
using miscfuncs::charLen;
using miscfuncs::isLeadByte;
using miscfuncs::isTrailByte;

namespace {

using uchar = unsigned char;

// The lead byte becomes the high half: bytes 0x82 0xA0 give 0x82A0.
unsigned codeAt(const uchar* p, size_t len) { return len == 2 ? (unsigned(p[0]) << 8 | p[1]) : p[0]; }

const uchar* u(const char* s) { return reinterpret_cast<const uchar*>(s); }

bool isHexDigit(uchar c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Number of lead bytes directly before end (going back to start).
size_t leadRun(const uchar* start, const uchar* end) {
  size_t n = 0;
  while (end > start && isLeadByte(end[-1])) {
    --end;
    ++n;
  }
  return n;
}

}  // namespace

extern "C" {

// Counts characters and not bytes, so "A" followed by one two-byte character gives 2.
int fjstrlen(const char* s) {
  if (!s) return 0;
  int n = 0;
  for (const uchar* p = u(s); *p; p += charLen(p)) ++n;
  return n;
}

int fjstricmp(const char* a, const char* b) {
  // Null sorts before any string, and two nulls are equal.
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  const uchar* p = u(a);
  const uchar* q = u(b);
  for (;;) {
    // The string that ends first is the smaller one; if both end together this gives 0.
    if (!*p) return -static_cast<int>(*q);
    if (!*q) return *p;
    if (isLeadByte(*p) && p[1] && isTrailByte(q[1]) && q[1]) {
      if (p[0] != q[0]) return int(p[0]) - int(q[0]);
      if (p[1] != q[1]) return int(p[1]) - int(q[1]);
      p += 2;
      q += 2;
      continue;
    }
    // Case is ignored for ASCII alone. Bytes from 0x80 up, such as half-width katakana, must match
    // exactly.
    bool same = *p < 0x80 && *q < 0x80 ? asciiUpper(static_cast<char>(*p)) == asciiUpper(static_cast<char>(*q)) : *p == *q;
    if (!same) return int(*p) - int(*q);
    ++p;
    ++q;
  }
}

// Here n is the buffer size in bytes. A character that does not fit whole is left out: with n = 4,
// "abc" and a two-byte character store "abc" and a terminator. As with strncpy, text that fills
// the buffer exactly gets no terminator.
char* fjstrncpy(char* out, const char* s, int n) {
  if (!out || n <= 0) return out;
  const uchar* p = u(s ? s : "");
  int used = 0;
  for (;;) {
    size_t len = charLen(p);
    if (len == 0) {
      if (used < n) out[used] = 0;
      return out;
    }
    if (used + static_cast<int>(len) > n) {
      if (used < n) out[used] = 0;
      return out;
    }
    std::memcpy(out + used, p, len);
    used += static_cast<int>(len);
    p += len;
  }
}

// Here n counts characters, so the buffer needs up to 2 * n + 1 bytes. The terminator is written
// in any case, even for n of 0 or less.
char* fjstrncpyj(char* out, const char* s, int n) {
  if (!out) return out;
  const uchar* p = u(s ? s : "");
  char* o = out;
  for (int i = 0; i < n; ++i) {
    size_t len = charLen(p);
    if (!len) break;
    std::memcpy(o, p, len);
    o += len;
    p += len;
  }
  *o = 0;
  return out;
}

// Walks by character because a trail byte can look like an ASCII letter: in 0x83 0x41 the second
// byte equals 'A', and changing it would produce another character.
char* fjstrlwr(char* s) {
  if (!s) return s;
  for (uchar* p = reinterpret_cast<uchar*>(s); *p;) {
    size_t len = charLen(p);
    if (len == 1) *p = static_cast<uchar>(asciiLower(static_cast<char>(*p)));
    p += len;
  }
  return s;
}

char* fjstrupr(char* s) {
  if (!s) return s;
  for (uchar* p = reinterpret_cast<uchar*>(s); *p;) {
    size_t len = charLen(p);
    if (len == 1) *p = static_cast<uchar>(asciiUpper(static_cast<char>(*p)));
    p += len;
  }
  return s;
}

char* strsjislwr(char* s) { return fjstrlwr(s); }
char* strsjisupr(char* s) { return fjstrupr(s); }

// Compares whole characters, so a trail byte is never taken for an ASCII match. A code of 0 finds
// nothing, unlike in strchr, as the loop stops before the terminator.
char* fjstrchr(const char* s, int code) {
  if (!s) return nullptr;
  code &= 0xFFFF;
  for (const uchar* p = u(s); *p;) {
    size_t len = charLen(p);
    if (static_cast<int>(codeAt(p, len)) == code) return const_cast<char*>(reinterpret_cast<const char*>(p));
    p += len;
  }
  return nullptr;
}

char* fjstrrchr(const char* s, int code) {
  if (!s) return nullptr;
  code &= 0xFFFF;
  const uchar* hit = nullptr;
  for (const uchar* p = u(s); *p;) {
    size_t len = charLen(p);
    // The result points at the last byte of the match, which for a two-byte character is its trail
    // byte, whereas fjstrchr returns the first byte.
    if (static_cast<int>(codeAt(p, len)) == code) hit = p + len - 1;
    p += len;
  }
  return const_cast<char*>(reinterpret_cast<const char*>(hit));
}

char* fjstrpbrk(const char* s, const char* set) {
  if (!s || !set) return nullptr;
  for (const uchar* p = u(s); *p;) {
    size_t len = charLen(p);
    // Two-byte characters in s are stepped over and cannot match. The loop ends before a zero
    // byte, so strchr cannot hit the terminator of set.
    if (len == 1 && std::strchr(set, *p)) return const_cast<char*>(reinterpret_cast<const char*>(p));
    p += len;
  }
  return nullptr;
}

char* fjstrsub(char* s, int byte, int replacement) {
  if (!s) return s;
  for (uchar* p = reinterpret_cast<uchar*>(s); *p;) {
    // The length is taken before the byte changes, so the walk goes on to the original end even
    // when the replacement is 0.
    size_t len = charLen(p);
    if (len == 1 && *p == static_cast<uchar>(byte)) *p = static_cast<uchar>(replacement);
    p += len;
  }
  return s;
}

// A lead byte without a valid trail byte is returned alone, as a single-byte code.
uint16_t ffirstchar(const char* s) {
  if (!s || !*s) return 0;
  const uchar* p = u(s);
  if (isLeadByte(p[0]) && p[1] && isTrailByte(p[1])) return static_cast<uint16_t>(p[0] << 8 | p[1]);
  return p[0];
}

uint16_t flastchar(const char* s) {
  if (!s || !*s) return 0;
  const uchar* p = u(s);
  size_t n = std::strlen(s);
  // A lead byte value can also be a trail byte, so the run before the last byte decides by parity.
  // In 0x82 0x41 the run is 1 and the two bytes form 0x8241; in 0x82 0x82 0x41 the run is 2, a
  // complete character, and 0x41 stands alone.
  if (n >= 2 && leadRun(p, p + n - 1) % 2 == 1) return static_cast<uint16_t>(p[n - 2] << 8 | p[n - 1]);
  return p[n - 1];
}

// At the terminator the pointer stays put, so repeated calls cannot run past the end.
char* fjstrforward(const char* p) {
  if (!p) return nullptr;
  const uchar* q = u(p);
  if (!*q) return const_cast<char*>(p);
  if (isLeadByte(q[0]) && q[1] && isTrailByte(q[1])) return const_cast<char*>(p + 2);
  return const_cast<char*>(p + 1);
}

char* fjstrbackward(const char* start, const char* p) {
  if (!start || !p || p <= start) return const_cast<char*>(p);
  // Uses the parity test of flastchar on the bytes before p - 1 to choose between one and two
  // bytes back. At start or before it, p comes back unchanged.
  if (p - start >= 2 && leadRun(u(start), u(p - 1)) % 2 == 1) return const_cast<char*>(p - 2);
  return const_cast<char*>(p - 1);
}

// Characters that isank or isjis rejects are dropped, so the output is never longer than the
// source.
char* jiscpy(char* out, const char* s) {
  if (!out) return out;
  char* o = out;
  for (const uchar* p = u(s ? s : ""); *p;) {
    size_t len = charLen(p);
    unsigned c = codeAt(p, len);
    if (len == 1 ? isank(c) != 0 : isjis(c) != 0) {
      std::memcpy(o, p, len);
      o += len;
    }
    p += len;
  }
  *o = 0;
  return out;
}

char* jisncpy(char* out, const char* s, int n) {
  if (!out || n <= 0) return out;
  int used = 0;
  for (const uchar* p = u(s ? s : ""); *p;) {
    size_t len = charLen(p);
    unsigned c = codeAt(p, len);
    bool valid = len == 1 ? isank(c) != 0 : isjis(c) != 0;
    // One byte is held back for the terminator. A character that does not fit is skipped and the
    // walk continues, so with n = 4, "ab", a two-byte character and "c" give "abc".
    if (valid && used + static_cast<int>(len) <= n - 1) {
      std::memcpy(out + used, p, len);
      used += static_cast<int>(len);
    }
    p += len;
  }
  out[used] = 0;
  return out;
}

// Fills a fixed-width field, cut or padded with spaces to exactly length bytes, without a
// terminator. memstr is the reverse.
char* strmem(char* field, const char* s, int length) {
  if (!field || length <= 0) return field;
  int i = 0;
  for (; s && s[i] && i < length; ++i) field[i] = s[i];
  for (; i < length; ++i) field[i] = ' ';
  return field;
}

char* memstr(char* out, const char* field, int length) {
  if (!out) return out;
  int n = field ? length : 0;
  while (n > 0 && field[n - 1] == ' ') --n;
  // memmove allows the field and the output to overlap. The output needs room for length + 1
  // bytes, since a field without trailing spaces is copied in full.
  if (n > 0) std::memmove(out, field, static_cast<size_t>(n));
  out[n < 0 ? 0 : n] = 0;
  return out;
}

// Reads hex digits after leading blanks and stops at the first other character, so "0x1F" gives 0.
// The last four digits count: "12345" gives 0x2345.
uint16_t xatoi(const char* s) {
  if (!s) return 0;
  const uchar* p = u(s);
  while (*p == ' ' || *p == '\t') ++p;
  uint16_t v = 0;
  for (; *p && *p < 0x80 && isHexDigit(*p); ++p) {
    // Setting bit 0x20 turns upper case into lower, so 'F' and 'f' both give 15.
    unsigned d = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
    v = static_cast<uint16_t>(v << 4 | d);
  }
  return v;
}

// Writes exactly n digits, padded or cut on the left: 0x1AF gives "01af" for n = 4 and "af" for n
// = 2. The buffer needs n + 1 characters.
char* itoxa(uint32_t value, char* out, int n) {
  if (!out) return out;
  static const char kDigits[] = "0123456789abcdef";
  value &= 0xFFFF;
  for (int i = 0; i < n; ++i) {
    int shift = 4 * (n - 1 - i);
    // Digits above the 16-bit value are plain zeros, which also avoids a shift by 32 or more.
    out[i] = shift >= 16 ? '0' : kDigits[(value >> shift) & 0xF];
  }
  out[n < 0 ? 0 : n] = 0;
  return out;
}

uint16_t* strucslwr(uint16_t* s) {
  for (uint16_t* p = s; p && *p; ++p) {
    UChar32 c = u_tolower(*p);
    // A result that does not fit one 16-bit unit is left out, so the string keeps its length.
    if (c <= 0xFFFF) *p = static_cast<uint16_t>(c);
  }
  return s;
}

uint16_t* strucsupr(uint16_t* s) {
  for (uint16_t* p = s; p && *p; ++p) {
    UChar32 c = u_toupper(*p);
    if (c <= 0xFFFF) *p = static_cast<uint16_t>(c);
  }
  return s;
}

// Pads with spaces like strmem but adds a terminator, so the output needs n + 1 units.
uint16_t* tstrmem(uint16_t* out, const uint16_t* s, int n) {
  if (!out) return out;
  int i = 0;
  for (; s && s[i] && i < n; ++i) out[i] = s[i];
  for (; i < n; ++i) out[i] = u' ';
  out[n < 0 ? 0 : n] = 0;
  return out;
}

// Copies at most n units without padding, and the terminator may take one more.
uint16_t* tmemstr(uint16_t* out, const uint16_t* s, int n) {
  if (!out) return out;
  int i = 0;
  for (; s && s[i] && i < n; ++i) out[i] = s[i];
  out[i] = 0;
  return out;
}

uint16_t txatoi(const uint16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  std::string b = miscfuncs::utf16ToCp932Lossy(std::u16string_view(reinterpret_cast<const char16_t*>(s), n));
  return xatoi(b.c_str());
}

// Converts the low 16 bits. A number with more digits than the radix leaves the empty string set
// above: in radix 2, 3 gives "11", but 5 would need three digits.
uint16_t* titoxa(uint32_t value, uint16_t* out, int radix) {
  if (!out) return out;
  out[0] = 0;
  if (radix < 2 || radix > 36) return out;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  value &= 0xFFFF;
  // The longest case is 65535 in radix 2, with 16 digits.
  char buf[20];
  int n = 0;
  // Digits come out lowest first and are reversed below. Testing at the end lets 0 produce one
  // digit.
  do {
    buf[n++] = kDigits[value % static_cast<unsigned>(radix)];
    value /= static_cast<unsigned>(radix);
  } while (value);
  // The output has room for radix + 1 characters.
  if (n > radix) return out;
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint16_t>(buf[n - 1 - i]);
  out[n] = 0;
  return out;
}

// The size in bytes of the text once converted to CP932, terminator included, so null or an empty
// string gives 1.
int ucslen(const uint16_t* s) {
  if (!s) return 1;
  size_t n = 0;
  while (s[n]) ++n;
  return static_cast<int>(miscfuncs::utf16ToCp932Lossy(std::u16string_view(reinterpret_cast<const char16_t*>(s), n)).size()) + 1;
}

uint16_t* memwchr(const uint16_t* a, uint32_t value, int count) {
  for (int i = 0; a && i < count; ++i)
    if (a[i] == static_cast<uint16_t>(value)) return const_cast<uint16_t*>(a + i);
  return nullptr;
}

uint16_t* memwset(uint16_t* a, uint32_t value, int count) {
  for (int i = 0; a && i < count; ++i) a[i] = static_cast<uint16_t>(value);
  return a;
}

uint16_t* memwcpy(uint16_t* out, const uint16_t* a, int count) {
  // The count is in 16-bit units, hence the doubling, and the two areas may overlap.
  if (out && a && count > 0) std::memmove(out, a, static_cast<size_t>(count) * 2);
  return out;
}

int memwcmp(const uint16_t* a, const uint16_t* b, int count) {
  for (int i = 0; i < count; ++i) {
    if (a[i] == b[i]) continue;
    int c = std::memcmp(a + i, b + i, 2);
    return c < 0 ? 1 : -1;
  }
  return 0;
}

char* memxchg(const char* source, char* out, int count) {
  if (!source || !out) return out;
  for (int i = 0; i + 1 < count; i += 2) {
    // Both bytes are read before either is written, so source and out may be the same buffer. With
    // an odd count the last byte is not touched.
    char a = source[i], b = source[i + 1];
    out[i] = b;
    out[i + 1] = a;
  }
  return out;
}

// Swaps the two low bytes and ignores the rest: 0x1234 gives 0x3412.
uint16_t xchgw(uint32_t value) { return static_cast<uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF)); }

int32_t fmuldiv(int32_t a, int32_t b, int32_t c) {
  // A zero divisor gives 0 rather than a trap.
  if (c == 0) return 0;
  // The product is kept to 32 bits and wraps: 65536 times 65536 gives 0. Multiplying as unsigned
  // avoids signed overflow, which is undefined.
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  // Dividing the smallest int32_t by -1 would overflow, so this case is negated in unsigned
  // arithmetic.
  if (c == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(product));
  return product / c;
}

int32_t fmuldiv_near(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
  if (c == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(product));
  int32_t q = product / c;
  int32_t r = product % c;
  // For operands that are not negative this rounds to nearest, halves upward: 7 / 2 has q = 3 and
  // r = 1, and 1 >= 2 - 1 gives 4. Comparing with c - r avoids doubling r, which could overflow.
  return r >= c - r ? q + 1 : q;
}

}  // extern "C"
