/*
 * Turns a byte stream into base64 text and back, and maps charset names to the IANA names that ICU
 * knows. The data URI form of encodeBase64 writes its prefix and leaves the payload to the plain
 * form. Decoding takes one code unit at a time through valueOf and carries leftover bits from one
 * to the next, so the text may be broken up by other characters. getStandardEncoding stands apart
 * and shares nothing with the base64 code.
 */
#include <algorithm>

#include <unicode/ucnv.h>

#include "oldcommon/qlobject.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  if (c == u'+') return 62;
  if (c == u'/') return 63;
  return -1;
}

}  // namespace

UnicodeString QLUtil::encodeBase64(std::istream& in, int32_t sizeHint) {
  // The hint only reserves room, and no more than 16 Mi units of it: a caller's wrong size costs nothing.
  const int64_t room = sizeHint > 0 ? std::min<int64_t>(static_cast<int64_t>(sizeHint) * 4 / 3 + 10, 1 << 24) : 0;
  UnicodeString out(static_cast<int32_t>(room), UChar32(0), 0);
  // The size is a multiple of 3, so a full block leaves no remainder and padding can follow only
  // the last, short read.
  unsigned char block[3072];
  while (in.good()) {
    in.read(reinterpret_cast<char*>(block), sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    std::streamsize i = 0;
    for (; i + 3 <= got; i += 3) {
      const unsigned b0 = block[i], b1 = block[i + 1], b2 = block[i + 2];
      out.append(kAlphabet[b0 >> 2]).append(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
      out.append(kAlphabet[((b1 & 15) << 2) | (b2 >> 6)]).append(kAlphabet[b2 & 63]);
    }
    // One or two bytes are left. The bytes 4D 61 give the values 19, 22 and 4 and come out as
    // "TWE=".
    if (i < got) {
      const unsigned b0 = block[i];
      out.append(kAlphabet[b0 >> 2]);
      if (i + 1 < got) {
        const unsigned b1 = block[i + 1];
        out.append(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]).append(kAlphabet[(b1 & 15) << 2]).append(u'=');
      } else {
        out.append(kAlphabet[(b0 & 3) << 4]).append(u"==");
      }
      break;
    }
  }
  return out;
}

UnicodeString QLUtil::encodeBase64(std::istream& in, int32_t sizeHint, const UnicodeString& mediaType,
                                   const UnicodeString& parameter) {
  UnicodeString out(u"data:");
  out.append(mediaType);
  if (!parameter.isEmpty()) out.append(u';').append(parameter);
  out.append(u";base64,");
  return out.append(encodeBase64(in, sizeHint));
}

// Each unit adds six bits, and kept holds those not yet written, already shifted to the top of the
// next byte. For "TWE=": 19 << 2 is 76, then 76 | 1 puts 77 and keeps 96, then 96 | 1 puts 97. The
// "=" ends the work, whatever follows it.
void QLUtil::decodeBase64(const char16_t* text, int32_t length, std::ostream& out) {
  if (!text || length <= 0) return;  // a negative length decodes nothing
  int phase = 0;
  unsigned kept = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (c == u'=') return;
    const int v = valueOf(c);
    // Line breaks and other characters outside the alphabet do not move the phase.
    if (v < 0) continue;
    switch (phase) {
      case 0: kept = (v << 2) & 255; break;
      case 1: out.put(static_cast<char>(kept | ((v >> 4) & 3))); kept = (v << 4) & 255; break;
      case 2: out.put(static_cast<char>(kept | ((v >> 2) & 15))); kept = (v << 6) & 255; break;
      case 3: out.put(static_cast<char>(kept | (v & 63))); break;
    }
    phase = (phase + 1) & 3;
  }
}

UnicodeString QLUtil::getStandardEncoding(const UnicodeString& name) {
  UnicodeString key(name);
  // The root locale keeps the result independent of the user's language; Turkish rules would give
  // "i" a dotted capital.
  key.trim().toUpper(icu::Locale::getRoot());
  QLName n(key);
  const UnicodeString& text = n.toString();
  static const struct {
    const char16_t* given;
    const char16_t* lookup;
  } kAliases[] = {
      {u"", u"UTF-8"},
      {u"ANSI_X3.4", u"ANSI_X3.4-1968"},
      {u"CHINESEBIG5", u"BIG5"},
      {u"CHINESEGBK", u"GBK"},
      {u"ISO_646.IRV", u"ISO_646.IRV:1991"},
      {u"KOREANKSC", u"KS_C_5601-1987"},
  };
  UnicodeString lookup = text;
  // The test is on text, not on lookup, so one alias cannot lead on to another.
  for (const auto& a : kAliases)
    if (text == a.given) lookup = a.lookup;
  QLCStr narrow(lookup);
  UErrorCode status = U_ZERO_ERROR;
  const char* standard = ucnv_getStandardName(narrow.narrow().c_str(), "IANA", &status);
  if (U_FAILURE(status) || !standard) return QLEmptyString::EMPTY_VALUE;
  const QLName result{UnicodeString(standard, -1, US_INV)};
  // A result that names no byte order is reported as little-endian.
  if (result.toString() == u"UTF-16") return UnicodeString(u"UTF-16LE");
  if (result.toString() == u"UTF-32") return UnicodeString(u"UTF-32LE");
  return result.toString();
}

}  // namespace QelCommon
