// Code-set conversion between the code sets the programs meet in documents: UTF-16,
// Windows-31J and Shift_JIS, the PDF CMap and encoding names of the CJK code sets,
// ISO-8859-1, WinAnsiEncoding, and CIDs of the four CJK character collections.
//
// A converter is opened for its target code set, prepared for a source code set,
// then converts whole texts. By default UTF-16 text travels as little-endian bytes and
// a character the target cannot represent, or bytes that are not valid in the source,
// fail the conversion. Opened with a replacement character, such characters (and
// U+FFFD in the source) become that character instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace charconv {

struct Converter;

struct Params {
  int32_t byteOrder = 0;      // UTF-16 targets: <= 0 little-endian, > 0 big-endian
  char16_t replacement = 0;   // 0: strict
};

// Byte order of a UTF-16 source: the default is little-endian for "UTF-16" and
// big-endian for the UCS-2 names.
constexpr int32_t kDefaultOrder = -1;

// Null when the code set is unknown or no converter can be had.
Converter* Charconv_Open(const char* targetCodeSet);
Converter* Charconv_Open(const char* targetCodeSet, const Params& params);
// byteOrder for UTF-16 sources: > 0 big-endian, 0 little-endian.
bool Charconv_Prepare(Converter* c, const char* sourceCodeSet, int32_t byteOrder = kDefaultOrder);
// Replaces out with the converted text; false (out undefined) on a failure.
bool Charconv_Convert(Converter* c, std::string_view source, std::string& out);
// Converts into a destination of `capacity` bytes; `written` receives the length. False
// on a failure or when the text does not fit (what fits is written).
bool Charconv_ConvertInto(Converter* c, std::string_view source, char* destination, size_t capacity,
                          size_t& written);
void Charconv_Close(Converter* c);

// True when the name is one Charconv_Prepare accepts.
bool Charconv_KnowsCodeSet(const char* name);

}  // namespace charconv
