// qpdf's JSON view of PDF objects (`qpdf --json`), as the tests compare with it.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace pstest {

// A JSON value as qpdf writes PDF objects: numbers, "/Name", "N G R", "u:text",
// booleans, arrays and dictionaries.
struct Jv {
  // Made in the complete class: clang 14 would otherwise make the members' default
  // constructors while Jv, the entries' second half, is incomplete.
  Jv() {}
  enum Kind { kNumber, kString, kBool, kArray, kObject } kind = kNumber;
  double number = 0;
  std::string text;
  std::vector<Jv> items;
  std::vector<std::pair<std::string, Jv>> entries;
  bool isName() const { return kind == kString && !text.empty() && text[0] == '/'; }
  bool isRef() const { return kind == kString && text.size() > 2 && text.compare(text.size() - 2, 2, " R") == 0; }
  int refNumber() const { return std::atoi(text.c_str()); }
};

inline Jv parseJson(const std::string& s, size_t& i) {
  Jv v;
  while (i < s.size() && s[i] == ' ') ++i;
  if (s[i] == '"') {
    v.kind = Jv::kString;
    for (++i; i < s.size() && s[i] != '"'; ++i) v.text += s[i] == '\\' ? s[++i] : s[i];
    ++i;
  } else if (s[i] == '[' || s[i] == '{') {
    const bool object = s[i] == '{';
    v.kind = object ? Jv::kObject : Jv::kArray;
    ++i;
    while (i < s.size() && s[i] != ']' && s[i] != '}') {
      if (object) {
        Jv key = parseJson(s, i);
        ++i;  // ':'
        v.entries.emplace_back(key.text, parseJson(s, i));
      } else {
        v.items.push_back(parseJson(s, i));
      }
      if (s[i] == ',') ++i;
    }
    ++i;
  } else if (s.compare(i, 4, "true") == 0 || s.compare(i, 5, "false") == 0) {
    v.kind = Jv::kBool;
    v.number = s[i] == 't';
    i += s[i] == 't' ? 4 : 5;
  } else {
    char* end = nullptr;
    v.number = std::strtod(s.c_str() + i, &end);
    i = static_cast<size_t>(end - s.c_str());
  }
  return v;
}

// One value of a line of text.
inline Jv parseJson(const std::string& s) {
  size_t i = 0;
  return parseJson(s, i);
}

// The bytes of base64 text (qpdf's inline stream data).
inline std::string decodeBase64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v = ch >= 'A' && ch <= 'Z' ? ch - 'A' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
          : ch >= '0' && ch <= '9' ? ch - '0' + 52 : ch == '+' ? 62 : ch == '/' ? 63 : -1;
    if (v < 0) continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// An entry of a dictionary, or null.
inline const Jv* jsonFind(const Jv& dict, const std::string& key) {
  for (const auto& e : dict.entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

}  // namespace pstest
