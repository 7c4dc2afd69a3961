// Base64, number text, inflate and bit access.
#include "corelib/qxutil.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <vector>

#include <unicode/uchar.h>
#include <zlib.h>

namespace QXCommonNS {

namespace {
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int b64Value(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

struct Base64Encoder {
  std::string out;
  int32_t lineLength;
  int32_t col = 0;
  explicit Base64Encoder(int32_t ll) : lineLength(ll > 0 ? ll : 0) {}
  void put(char c) {
    if (lineLength && col == lineLength) {
      out.push_back('\n');
      col = 0;
    }
    out.push_back(c);
    ++col;
  }
  void group(const uint8_t* p, size_t n) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16;
    if (n > 1) v |= static_cast<uint32_t>(p[1]) << 8;
    if (n > 2) v |= p[2];
    put(kB64[(v >> 18) & 63]);
    put(kB64[(v >> 12) & 63]);
    put(n > 1 ? kB64[(v >> 6) & 63] : '=');
    put(n > 2 ? kB64[v & 63] : '=');
  }
};

template <class Ch>
bool decodeB64(const Ch* text, size_t length, std::ostream& out) {
  uint32_t acc = 0;
  int count = 0;
  int pad = 0;
  char buf[3];
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
    if (c == '=') {
      // Padding only at the end of a group of at least two characters.
      if (count < 2) return false;
      ++pad;
      if (count + pad > 4) return false;
      continue;
    }
    if (pad) return false;  // data after padding
    int v = b64Value(c);
    if (v < 0) return false;
    acc = acc << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      buf[0] = static_cast<char>(acc >> 16);
      buf[1] = static_cast<char>(acc >> 8);
      buf[2] = static_cast<char>(acc);
      out.write(buf, 3);
      acc = 0;
      count = 0;
    }
  }
  if (pad) {
    if (count + pad != 4) return false;
  }
  if (count == 1) return false;
  if (count == 2) {
    buf[0] = static_cast<char>(acc >> 4);
    out.write(buf, 1);
  } else if (count == 3) {
    buf[0] = static_cast<char>(acc >> 10);
    buf[1] = static_cast<char>(acc >> 2);
    out.write(buf, 2);
  }
  return static_cast<bool>(out);
}
}  // namespace

std::string QXUtil::encodeBase64(const uint8_t* data, size_t size, int32_t lineLength) {
  Base64Encoder e(lineLength);
  e.out.reserve(size / 3 * 4 + 4 + (lineLength > 0 ? size / static_cast<size_t>(lineLength) : 0));
  size_t i = 0;
  for (; i + 3 <= size; i += 3) e.group(data + i, 3);
  if (i < size) e.group(data + i, size - i);
  return e.out;
}

UnicodeString QXUtil::encodeBase64(std::istream& in, int32_t lineLength) {
  Base64Encoder e(lineLength);
  uint8_t carry[3];
  size_t carried = 0;
  std::vector<char> buf(48 * 1024);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(buf.data());
    size_t i = 0;
    while (carried && carried < 3 && i < got) carry[carried++] = p[i++];
    if (carried == 3) {
      e.group(carry, 3);
      carried = 0;
    }
    for (; i + 3 <= got; i += 3) e.group(p + i, 3);
    while (i < got) carry[carried++] = p[i++];
  }
  if (carried) e.group(carry, carried);
  return UnicodeString(e.out.data(), static_cast<int32_t>(e.out.size()), US_INV);
}

bool QXUtil::decodeBase64(const UChar* text, int32_t length, std::ostream& out) {
  if (length <= 0) return length == 0;
  if (!text) return false;
  return decodeB64(text, static_cast<size_t>(length), out);
}

bool QXUtil::decodeBase64(const UnicodeString& text, std::ostream& out) {
  return decodeBase64(text.getBuffer(), text.length(), out);
}

bool QXUtil::decodeBase64(const char* text, size_t length, std::ostream& out) {
  if (!text) return length == 0;
  return decodeB64(text, length, out);
}

// ---------------------------------------------------------------- numbers

UnicodeString QXUtil::toString(int32_t v) { return toString(static_cast<int64_t>(v)); }

UnicodeString QXUtil::toString(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return UnicodeString(buf, static_cast<int32_t>(r.ptr - buf), US_INV);
}

UnicodeString QXUtil::toString(double v) {
  if (std::isnan(v)) return UnicodeString(u"nan");
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return UnicodeString(buf, static_cast<int32_t>(r.ptr - buf), US_INV);
}

float QXUtil::getNaNf() { return std::numeric_limits<float>::quiet_NaN(); }

double QXUtil::parseNumber(const UChar* text, const UChar** end) {
  if (end) *end = text;
  if (!text) return 0;
  const UChar* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  bool neg = false;
  if (*p == '+' || *p == '-') {
    neg = *p == '-';
    ++p;
  }
  const UChar* digits = p;
  std::string ascii;
  while (*p >= '0' && *p <= '9') ascii.push_back(static_cast<char>(*p++));
  if (*p == '.' ) {
    const UChar* q = p + 1;
    std::string frac;
    while (*q >= '0' && *q <= '9') frac.push_back(static_cast<char>(*q++));
    if (!ascii.empty() || !frac.empty()) {
      ascii.push_back('.');
      ascii += frac;
      p = q;
    }
  }
  if (ascii.empty() || ascii == ".") return 0;
  (void)digits;
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  if (r.ec == std::errc::result_out_of_range) v = std::numeric_limits<double>::infinity();
  if (end) *end = p;
  return neg ? -v : v;
}

double QXUtil::parseNumber(const UnicodeString& text, int32_t& pos) {
  if (pos < 0 || pos >= text.length()) return 0;
  UnicodeString tail = text.tempSubString(pos);
  const UChar* start = tail.getTerminatedBuffer();
  if (!start) return 0;
  const UChar* end = start;
  double v = parseNumber(start, &end);
  pos += static_cast<int32_t>(end - start);
  return v;
}

namespace {

UnicodeString grouped(const UnicodeString& digits, const UnicodeString& sep, int32_t size) {
  if (sep.isEmpty() || size <= 0) return digits;
  UnicodeString out;
  int32_t n = digits.length();
  for (int32_t i = 0; i < n; ++i) {
    out += digits.charAt(i);
    int32_t left = n - 1 - i;
    if (left > 0 && left % size == 0) out += sep;
  }
  return out;
}

UnicodeString decimalDigits(uint64_t mag, int32_t minWidth, UChar zero) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  UnicodeString out;
  int32_t len = static_cast<int32_t>(r.ptr - buf);
  for (int32_t i = len; i < minWidth && i < 64; ++i) out += zero;
  for (char* p = buf; p < r.ptr; ++p) out += static_cast<UChar>(zero + (*p - '0'));
  return out;
}

UnicodeString alphabetic(uint64_t n, UChar first) {
  UnicodeString rev;
  while (n > 0) {
    --n;
    rev += static_cast<UChar>(first + n % 26);
    n /= 26;
  }
  rev.reverse();
  return rev;
}

UnicodeString roman(uint64_t n, bool upper) {
  static const struct {
    unsigned v;
    const char* s;
  } kRoman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  std::string s;
  for (const auto& r : kRoman)
    while (n >= r.v) {
      s += r.s;
      n -= r.v;
    }
  UnicodeString out(s.c_str(), -1, US_INV);
  if (upper) out.toUpper(icu::Locale::getRoot());
  return out;
}

bool isAlnumToken(UChar32 c) { return u_isalnum(c) || (c >= 0x2160 && c <= 0x2183); }

}  // namespace

UnicodeString QXUtil::formatNumber(int64_t number, const UnicodeString& format,
                                   const UnicodeString& groupingSeparator, int32_t groupingSize,
                                   const QXLang& lang, QXNameEnum letterValue) {
  (void)lang;
  (void)letterValue;
  const bool negative = number < 0;
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  auto plainDecimal = [&](int32_t width, UChar zero) {
    UnicodeString body = grouped(decimalDigits(mag, width, zero), groupingSeparator, groupingSize);
    return negative ? UnicodeString(u'-') + body : body;
  };
  if (format.isEmpty() || format == u"1") return plainDecimal(1, u'0');

  // prefix, token (alphanumerics), suffix
  int32_t n = format.length();
  int32_t ts = 0;
  while (ts < n && !isAlnumToken(format.char32At(ts))) ts = format.moveIndex32(ts, 1);
  int32_t te = ts;
  while (te < n && isAlnumToken(format.char32At(te))) te = format.moveIndex32(te, 1);
  UnicodeString prefix = format.tempSubString(0, ts);
  UnicodeString token = format.tempSubString(ts, te - ts);
  UnicodeString suffix = format.tempSubString(te);
  if (token.isEmpty()) return prefix + plainDecimal(1, u'0') + suffix;

  // Decimal digits: a run of zeros ending in one, in any decimal digit script.
  UChar32 last = token.char32At(token.moveIndex32(token.length(), -1));
  if (u_charDigitValue(last) == 1 && u_charType(last) == U_DECIMAL_DIGIT_NUMBER) {
    UChar32 zero = last - 1;
    bool ok = true;
    int32_t width = 0;
    for (int32_t i = 0; i < token.length(); i = token.moveIndex32(i, 1), ++width) {
      UChar32 c = token.char32At(i);
      if (c != zero && i != token.moveIndex32(token.length(), -1)) ok = false;
    }
    if (ok && zero <= 0xFFFF) return prefix + plainDecimal(width, static_cast<UChar>(zero)) + suffix;
  }
  if (token.length() == 1) {
    UChar t = token.charAt(0);
    if ((t == 'a' || t == 'A') && mag > 0 && !negative) return prefix + alphabetic(mag, t) + suffix;
    if ((t == 'i' || t == 'I') && mag > 0 && mag < 4000 && !negative)
      return prefix + roman(mag, t == 'I') + suffix;
  }
  return prefix + plainDecimal(1, u'0') + suffix;
}

// ---------------------------------------------------------------- inflate

namespace {
bool inflateImpl(std::ostream& out, const uint8_t* data, size_t size, int windowBits) {
  if (!data && size) return false;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, windowBits) != Z_OK) return false;
  std::vector<unsigned char> buf(64 * 1024);
  size_t total = 0;
  size_t remaining = size;
  const uint8_t* p = data;
  int rc = Z_OK;
  bool ok = false;
  for (;;) {
    if (zs.avail_in == 0 && remaining) {
      uInt chunk = remaining > (1u << 30) ? (1u << 30) : static_cast<uInt>(remaining);
      zs.next_in = const_cast<Bytef*>(p);
      zs.avail_in = chunk;
      p += chunk;
      remaining -= chunk;
    }
    zs.next_out = buf.data();
    zs.avail_out = static_cast<uInt>(buf.size());
    rc = ::inflate(&zs, Z_NO_FLUSH);
    size_t produced = buf.size() - zs.avail_out;
    if (produced) {
      if (total + produced > QXUtil::INFLATE_LIMIT) break;
      total += produced;
      out.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(produced));
      if (!out) break;
    }
    if (rc == Z_STREAM_END) {
      ok = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    // No progress possible: input used up without the stream's end.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && remaining == 0) break;
    if (produced == 0 && zs.avail_in == 0 && remaining == 0) break;
  }
  inflateEnd(&zs);
  return ok;
}
}  // namespace

bool QXUtil::inflate(std::ostream& out, const uint8_t* data, size_t size) {
  return inflateImpl(out, data, size, 15);
}

bool QXUtil::inflate2(std::ostream& out, const uint8_t* data, size_t size) {
  return inflateImpl(out, data, size, -15);
}

// ---------------------------------------------------------------- bits

namespace {
// Bits [bit, bit + width) of a block of size bytes, MSB first; 0 past the end.
uint32_t bitsAt(const uint8_t* data, size_t size, uint64_t bit, int width) {
  uint32_t v = 0;
  for (int k = 0; k < width; ++k) {
    uint64_t b = bit + static_cast<uint64_t>(k);
    uint64_t byte = b >> 3;
    uint32_t on = 0;
    if (data && byte < size) on = (data[byte] >> (7 - (b & 7))) & 1u;
    v = v << 1 | on;
  }
  return v;
}

template <int W>
uint32_t fetchSample(const uint8_t* data, size_t size, size_t i) {
  if (!data) return 0;
  if constexpr (W % 8 == 0) {
    uint64_t first = static_cast<uint64_t>(i) * (W / 8);
    if (size != SIZE_MAX && (first >= size || size - first < W / 8)) return 0;
    uint32_t v = 0;
    for (int k = 0; k < W / 8; ++k) v = v << 8 | data[first + static_cast<uint64_t>(k)];
    return v;
  } else {
    uint64_t bit = static_cast<uint64_t>(i) * W;
    if (size != SIZE_MAX && (bit >> 3) >= size) return 0;
    if constexpr (W == 12) {
      if (size != SIZE_MAX && ((bit + 11) >> 3) >= size) return 0;
    }
    return bitsAt(data, size, bit, W);
  }
}
}  // namespace

uint32_t QXUtil::fetchBit1(const uint8_t* d, size_t s, size_t i) { return fetchSample<1>(d, s, i); }
uint32_t QXUtil::fetchBit2(const uint8_t* d, size_t s, size_t i) { return fetchSample<2>(d, s, i); }
uint32_t QXUtil::fetchBit4(const uint8_t* d, size_t s, size_t i) { return fetchSample<4>(d, s, i); }
uint32_t QXUtil::fetchBit8(const uint8_t* d, size_t s, size_t i) { return fetchSample<8>(d, s, i); }
uint32_t QXUtil::fetchBit12(const uint8_t* d, size_t s, size_t i) { return fetchSample<12>(d, s, i); }
uint32_t QXUtil::fetchBit16(const uint8_t* d, size_t s, size_t i) { return fetchSample<16>(d, s, i); }
uint32_t QXUtil::fetchBit24(const uint8_t* d, size_t s, size_t i) { return fetchSample<24>(d, s, i); }
uint32_t QXUtil::fetchBit32(const uint8_t* d, size_t s, size_t i) { return fetchSample<32>(d, s, i); }

uint32_t QXUtil::BitIterator::fetch() {
  if (fetchPos_ >= bits_) return 0;
  uint32_t v = (data_[fetchPos_ >> 3] >> (7 - (fetchPos_ & 7))) & 1u;
  ++fetchPos_;
  return v;
}

uint32_t QXUtil::BitIterator::fetch(int n) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;
  uint32_t v = 0;
  for (int k = 0; k < n; ++k) v = v << 1 | fetch();
  return v;
}

void QXUtil::BitIterator::advanceFetch() {
  size_t next = (fetchPos_ + 7) & ~static_cast<size_t>(7);
  fetchPos_ = next < bits_ ? next : bits_;
}

size_t QXUtil::BitIterator::countRun(uint32_t bit, size_t limit) {
  bit &= 1u;
  size_t count = 0;
  while (count < limit && fetchPos_ < bits_) {
    // Whole bytes at once when aligned.
    if ((fetchPos_ & 7) == 0 && bits_ - fetchPos_ >= 8 && limit - count >= 8 &&
        data_[fetchPos_ >> 3] == (bit ? 0xFF : 0x00)) {
      fetchPos_ += 8;
      count += 8;
      continue;
    }
    uint32_t b = (data_[fetchPos_ >> 3] >> (7 - (fetchPos_ & 7))) & 1u;
    if (b != bit) break;
    ++fetchPos_;
    ++count;
  }
  return count;
}

void QXUtil::BitIterator::patch(uint32_t v, int n) {
  if (n <= 0) return;
  if (n > 32) n = 32;
  for (int k = n - 1; k >= 0; --k) {
    if (patchPos_ >= bits_) return;
    if (!readOnly_) {
      uint8_t mask = static_cast<uint8_t>(0x80u >> (patchPos_ & 7));
      if ((v >> k) & 1u)
        data_[patchPos_ >> 3] |= mask;
      else
        data_[patchPos_ >> 3] &= static_cast<uint8_t>(~mask);
    }
    ++patchPos_;
  }
}

void QXUtil::BitIterator::patchFill(uint32_t bit, size_t count) {
  bit &= 1u;
  while (count > 0 && patchPos_ < bits_) {
    if ((patchPos_ & 7) == 0 && count >= 8 && bits_ - patchPos_ >= 8) {
      if (!readOnly_) data_[patchPos_ >> 3] = bit ? 0xFF : 0x00;
      patchPos_ += 8;
      count -= 8;
      continue;
    }
    patch(bit, 1);
    --count;
  }
}

void QXUtil::BitIterator::advancePatch() {
  size_t next = (patchPos_ + 7) & ~static_cast<size_t>(7);
  patchPos_ = next < bits_ ? next : bits_;
}

}  // namespace QXCommonNS
