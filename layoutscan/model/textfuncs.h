// Text, code-set and matrix helpers shared by the page model.
//
// Texts of the model are UTF-16LE bytes in a std::string (two bytes a code unit);
// names of fonts and files are Windows-31J bytes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace LAYOUTSCAN {

// Code units of a UTF-16LE byte text (a trailing odd byte is not a unit).
inline int unitCount(std::string_view t) { return static_cast<int>(t.size() / 2); }
inline char16_t unitAt(std::string_view t, int i) {
  return static_cast<char16_t>(static_cast<unsigned char>(t[2 * i]) |
                               (static_cast<unsigned char>(t[2 * i + 1]) << 8));
}
void appendUnit(std::string& t, char16_t u);
void setUnit(std::string& t, int i, char16_t u);
std::string toBytes(std::u16string_view s);
std::u16string toUnits(std::string_view bytes);
inline bool isSpaceUnit(char16_t u) { return u == 0x0020 || u == 0x3000; }

int TextLength(const char16_t* s);
// Windows-31J (up to a NUL) to UTF-16, and UTF-16 to Shift_JIS; false when the text
// holds something the other code set cannot represent.
bool ToUtf16(std::u16string& out, std::string_view source);
bool ToShiftJis(std::string& out, std::u16string_view source);

bool ContainsIgnoringSpaces(std::string_view a, std::string_view b);
bool ContainsIgnoringSpacesWide(std::u16string_view a, std::u16string_view b);
bool EndsWithSpace(std::string& text, bool erase);
bool EndsWithSeparatorSpace(std::string& text, bool erase);
bool IsNumberingChar(char32_t c);

struct MatrixTD {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};
void RotationMatrix(MatrixTD& out, int angle);
void ConcatMatrix(const MatrixTD& m, const MatrixTD& n, MatrixTD& out);
void RotateMatrix(MatrixTD& m, int angle);

struct ClearRecordTD {
  float values[4];
  int32_t word;
  uint8_t byte;
};
void ClearRecord(ClearRecordTD& r);

// A float that a record gave us, made safe to compute with: not a number becomes 0.
inline float finiteOr0(float v) { return v == v && v - v == 0 ? v : 0.0f; }
// Truncation toward zero into the int32 range (a float outside it would be undefined).
int32_t truncToInt(double v);
// Points or twips kept as whole record words.
inline int32_t tw(double v) { return truncToInt(v); }

}  // namespace LAYOUTSCAN
