// Code-set conversion between "UTF-16", "WINDOWS31J" and "Shift_JIS".
//
// A converter is opened for its target code set, prepared for a source code set,
// then converts whole texts. UTF-16 text travels as little-endian bytes. A character
// the target cannot represent, or bytes that are not valid in the source, fail the
// conversion: nothing is replaced silently.
#pragma once
#include <string>
#include <string_view>

namespace charconv {

struct Converter;

// Null when the code set is unknown or no converter can be had.
Converter* Charconv_Open(const char* targetCodeSet);
bool Charconv_Prepare(Converter* c, const char* sourceCodeSet);
// Replaces out with the converted text; false (out undefined) on a failure.
bool Charconv_Convert(Converter* c, std::string_view source, std::string& out);
void Charconv_Close(Converter* c);

}  // namespace charconv
