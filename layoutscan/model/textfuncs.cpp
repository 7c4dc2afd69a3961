#include "textfuncs.h"

#include <cmath>
#include <limits>

#include "charconv/charconv.h"

namespace LAYOUTSCAN {

void appendUnit(std::string& t, char16_t u) {
  t.push_back(static_cast<char>(u & 0xFF));
  t.push_back(static_cast<char>(u >> 8));
}

void setUnit(std::string& t, int i, char16_t u) {
  t[2 * i] = static_cast<char>(u & 0xFF);
  t[2 * i + 1] = static_cast<char>(u >> 8);
}

std::string toBytes(std::u16string_view s) {
  std::string b;
  b.reserve(s.size() * 2);
  for (char16_t u : s) appendUnit(b, u);
  return b;
}

std::u16string toUnits(std::string_view bytes) {
  std::u16string s;
  for (int i = 0; i < unitCount(bytes); ++i) s.push_back(unitAt(bytes, i));
  return s;
}

int TextLength(const char16_t* s) {
  int n = 0;
  while (s && s[n]) ++n;
  return n;
}

namespace {
bool convert(const char* target, const char* source, std::string_view in, std::string& out) {
  charconv::Converter* c = charconv::Charconv_Open(target);
  if (!c) return false;
  bool ok = charconv::Charconv_Prepare(c, source) && charconv::Charconv_Convert(c, in, out);
  charconv::Charconv_Close(c);
  return ok;
}
}  // namespace

bool ToUtf16(std::u16string& out, std::string_view source) {
  out.clear();
  const size_t nul = source.find('\0');
  if (nul != std::string_view::npos) source = source.substr(0, nul);
  std::string bytes;
  if (!convert("UTF-16", "WINDOWS31J", source, bytes)) return false;
  out = toUnits(bytes);
  return true;
}

bool ToShiftJis(std::string& out, std::u16string_view source) {
  out.clear();
  const size_t nul = source.find(u'\0');
  if (nul != std::u16string_view::npos) source = source.substr(0, nul);
  return convert("Shift_JIS", "UTF-16", toBytes(source), out);
}

namespace {
template <class S, class Keep>
S without(S s, Keep drop) {
  S r;
  for (auto c : s)
    if (!drop(c)) r.push_back(c);
  return r;
}
template <class S>
bool containsEither(const S& a, const S& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  if (a.size() <= b.size()) return b.find(a) != S::npos;
  return a.find(b) != S::npos;
}
}  // namespace

bool ContainsIgnoringSpaces(std::string_view a, std::string_view b) {
  auto sp = [](char c) { return c == ' '; };
  return containsEither(without(std::string(a), sp), without(std::string(b), sp));
}

bool ContainsIgnoringSpacesWide(std::u16string_view a, std::u16string_view b) {
  return containsEither(without(std::u16string(a), [](char16_t c) { return c == u' '; }),
                        without(std::u16string(b), [](char16_t c) { return isSpaceUnit(c); }));
}

bool EndsWithSpace(std::string& text, bool erase) {
  const int n = unitCount(text);
  if (n < 1 || !isSpaceUnit(unitAt(text, n - 1))) return false;
  if (erase) text.resize(static_cast<size_t>(n - 1) * 2);
  return true;
}

bool EndsWithSeparatorSpace(std::string& text, bool erase) {
  const int n = unitCount(text);
  if (n < 1) return false;
  const char16_t last = unitAt(text, n - 1);
  const char16_t prev = n >= 2 ? unitAt(text, n - 2) : 0;
  if (!isSpaceUnit(last) || !(prev < 0x20 || prev > 0xFF)) return false;
  if (erase) text.resize(static_cast<size_t>(n - 1) * 2);
  return true;
}

bool IsNumberingChar(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= 0xFF10 && c <= 0xFF19)) return true;
  switch (c) {
    case U'.': case 0xFF0E: case 0x2022:
    case 0x4E00: case 0x4E8C: case 0x4E09: case 0x56DB: case 0x4E94:
    case 0x516D: case 0x4E03: case 0x516B: case 0x4E5D: case 0x5341:
      return true;
    default:
      return false;
  }
}

void RotationMatrix(MatrixTD& out, int angle) {
  switch (angle) {
    case 90: out = {0, 1, -1, 0, 0, 0}; break;
    case 180: out = {-1, 0, 0, -1, 0, 0}; break;
    case 270: out = {0, -1, 1, 0, 0, 0}; break;
    default: out = {1, 0, 0, 1, 0, 0}; break;
  }
}

void ConcatMatrix(const MatrixTD& m, const MatrixTD& n, MatrixTD& out) {
  MatrixTD r;
  r.a = m.a * n.a + m.b * n.c;
  r.b = m.a * n.b + m.b * n.d;
  r.c = m.c * n.a + m.d * n.c;
  r.d = m.c * n.b + m.d * n.d;
  r.e = m.e * n.a + m.f * n.c + n.e;
  r.f = m.e * n.b + m.f * n.d + n.f;
  out = r;
}

void RotateMatrix(MatrixTD& m, int angle) {
  MatrixTD r;
  RotationMatrix(r, angle);
  ConcatMatrix(m, r, m);
}

void ClearRecord(ClearRecordTD& r) {
  for (float& v : r.values) v = 0;
  r.word = 0;
  r.byte = 0;
}

int32_t truncToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace LAYOUTSCAN
