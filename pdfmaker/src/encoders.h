// Text encoders for PDF strings: PDFDocEncoding, UTF-16BE, hexadecimal, literal escaping, dates.
#pragma once
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

using icu::UnicodeString;

// The PDFDocEncoding byte of one code unit; -1 when it has none.
int pdfw_pdfDocByte(char16_t unit);
// Every code unit is CR, LF or has a PDFDocEncoding byte.
bool pdfw_isPdfDocText(const UnicodeString& text);
// Appends the PDFDocEncoding bytes; false at the first unit without one (bytes so far stay).
bool pdfw_toPdfDoc(const UnicodeString& text, std::string& out);
// U+FEFF and the text, each unit with its two bytes exchanged (so memory order reads big-endian).
void pdfw_makeUtf16BE(const UnicodeString& text, UnicodeString& target);
void pdfw_swapUtf16Bytes(UnicodeString& text);
// Two bytes per code unit in memory order: low byte first.
void pdfw_appendUtf16Bytes(const UnicodeString& text, std::string& out);
// Four upper-case hexadecimal digits per code unit.
void pdfw_hexUtf16(const UnicodeString& text, std::string& out);
// Escapes backslash and parentheses (and, with the UTF-16 flag clear, tab, LF and CR), then breaks
// long lines.
void pdfw_escapeLiteral(std::string& bytes, bool utf16);
// Inserts a backslash and CR after every 128 content bytes, never splitting an escape.
void pdfw_breakLongString(std::string& bytes);
// Escapes for a literal string the way the object writer does: backslash, parentheses, tab, LF and
// CR always; line continuations; octal escapes for bytes from 0x80 (not FE FF at the start).
std::string pdfw_literalBody(const std::string& bytes);

struct PdfDate {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int32_t sign = 0;  // 0 "Z", 1 "+", 2 "-"
  int32_t zoneHours = 0, zoneMinutes = 0;
};
// Replaces out by the date text; leaves it untouched when a field is out of range.
void pdfw_formatDate(const PdfDate& date, std::string& out, bool iso);
// The local time of a moment with the given offset from UTC (minutes), offset included.
PdfDate pdfw_localDate(int64_t utcSeconds, int offsetMinutes);
