// Static helpers: base64, number formatting and parsing, inflate, bit access.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include <unicode/unistr.h>

#include "corelib/qxlang.h"
#include "corelib/qxname.h"

namespace QXCommonNS {

using icu::UnicodeString;

class QXUtil {
public:
  // Most bytes inflate and inflate2 write (larger output fails).
  static constexpr size_t INFLATE_LIMIT = size_t(1) << 30;

  // RFC 4648 base64 of the whole stream; lineLength > 0 puts a line feed
  // after every lineLength characters (none after the last line).
  static UnicodeString encodeBase64(std::istream& in, int32_t lineLength = 0);
  static std::string encodeBase64(const uint8_t* data, size_t size, int32_t lineLength = 0);
  // Decodes base64 text (white space ignored, padding optional) into the
  // stream; false for any other character or a bad length (nothing written
  // past the last whole group then).
  static bool decodeBase64(const UChar* text, int32_t length, std::ostream& out);
  static bool decodeBase64(const UnicodeString& text, std::ostream& out);
  static bool decodeBase64(const char* text, size_t length, std::ostream& out);

  // XSLT-style number formatting. The format is prefix, token, suffix; the
  // token "1" (or "01", "001" ... for a minimum width, also in other decimal
  // digit scripts such as fullwidth), "a"/"A" (alphabetic), "i"/"I" (roman,
  // 1 to 3999). Grouping inserts the separator every groupingSize digits
  // of decimal output (size 0 or empty separator: none). An empty format is
  // "1". The language and letter value are accepted for the caller's sake;
  // the Latin alphabet is used in every language.
  static UnicodeString formatNumber(int64_t number, const UnicodeString& format,
                                    const UnicodeString& groupingSeparator = UnicodeString(),
                                    int32_t groupingSize = 0, const QXLang& lang = QXLang(),
                                    QXNameEnum letterValue = QXN_empty);

  // Reads a decimal number (white space, sign, digits, "." and digits; no
  // exponent) from a NUL-terminated text; end receives the first unread
  // character (the start when nothing was read, result 0).
  static double parseNumber(const UChar* text, const UChar** end = nullptr);
  // The same from a position of a UnicodeString; pos moves past the number.
  static double parseNumber(const UnicodeString& text, int32_t& pos);

  static UnicodeString toString(int32_t v);
  static UnicodeString toString(int64_t v);
  // Shortest text that reads back to the same double.
  static UnicodeString toString(double v);
  static UnicodeString toString(float v) { return toString(static_cast<double>(v)); }

  // zlib-format (inflate) and raw deflate (inflate2) data into a stream;
  // true when the whole input is one complete stream, within INFLATE_LIMIT
  // bytes of output. Output written before a failure stays written.
  static bool inflate(std::ostream& out, const uint8_t* data, size_t size);
  static bool inflate2(std::ostream& out, const uint8_t* data, size_t size);

  static float getNaNf();

  // Sample i of a packed row of samples of the given width, most
  // significant bit first; 0 when the sample lies past size bytes.
  static uint32_t fetchBit1(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit2(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit4(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit8(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit12(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit16(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit24(const uint8_t* data, size_t size, size_t i);
  static uint32_t fetchBit32(const uint8_t* data, size_t size, size_t i);
  // The same without a size: the caller guarantees the sample is inside.
  static uint32_t fetchBit1(const uint8_t* data, size_t i) { return fetchBit1(data, SIZE_MAX, i); }
  static uint32_t fetchBit2(const uint8_t* data, size_t i) { return fetchBit2(data, SIZE_MAX, i); }
  static uint32_t fetchBit4(const uint8_t* data, size_t i) { return fetchBit4(data, SIZE_MAX, i); }
  static uint32_t fetchBit8(const uint8_t* data, size_t i) { return fetchBit8(data, SIZE_MAX, i); }
  static uint32_t fetchBit12(const uint8_t* data, size_t i) { return fetchBit12(data, SIZE_MAX, i); }
  static uint32_t fetchBit16(const uint8_t* data, size_t i) { return fetchBit16(data, SIZE_MAX, i); }
  static uint32_t fetchBit24(const uint8_t* data, size_t i) { return fetchBit24(data, SIZE_MAX, i); }
  static uint32_t fetchBit32(const uint8_t* data, size_t i) { return fetchBit32(data, SIZE_MAX, i); }

  // Bit reader and writer over a byte block of a length in bits, most
  // significant bit first. Reads past the end give 0 bits; writes past the
  // end are dropped.
  class BitIterator {
  public:
    BitIterator(uint8_t* data, size_t bitLength) : data_(data), bits_(data ? bitLength : 0) {}
    // A read-only iterator: patches move the position but write nothing.
    BitIterator(const uint8_t* data, size_t bitLength)
        : data_(const_cast<uint8_t*>(data)), bits_(data ? bitLength : 0), readOnly_(true) {}

    // One bit.
    uint32_t fetch();
    // n bits (0 to 32), first bit most significant.
    uint32_t fetch(int n);
    bool endFetch() const { return fetchPos_ >= bits_; }
    void seekFetch(size_t bitPos) { fetchPos_ = bitPos < bits_ ? bitPos : bits_; }
    size_t getFetchPos() const { return fetchPos_; }
    // To the start of the next byte (unchanged when already at one).
    void advanceFetch();
    // Number of bits equal to bit value `bit` from the fetch position, at
    // most limit; the position moves past them.
    size_t countRun(uint32_t bit, size_t limit);

    // Writes the low n bits of v at the patch position.
    void patch(uint32_t v, int n);
    // Writes count bits of value bit.
    void patchFill(uint32_t bit, size_t count);
    void advancePatch();
    void seekPatch(size_t bitPos) { patchPos_ = bitPos < bits_ ? bitPos : bits_; }
    size_t getPatchPos() const { return patchPos_; }
    size_t getBitLength() const { return bits_; }

  private:
    uint8_t* data_;
    size_t bits_;
    size_t fetchPos_ = 0;
    size_t patchPos_ = 0;
    bool readOnly_ = false;
  };
};

}  // namespace QXCommonNS
