#include "cmap_file_reader.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cmaptest {
namespace {

enum class Kind { Word, Name, Hex, String, Other };

struct Token {
  Kind kind;
  std::string text;  // word, name (without '/'), string contents
  uint32_t value = 0;
  int bytes = 0;     // hex strings: number of code bytes
};

bool IsDelimiter(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '[' || c == ']' ||
         c == '{' || c == '}' || c == '(' || c == ')' || c == '<' || c == '>' || c == '%';
}

std::vector<Token> Scan(const std::string& s, const std::string& path) {
  std::vector<Token> out;
  size_t i = 0;
  auto fail = [&](const char* what) {
    throw std::runtime_error(path + ": " + what + " at " + std::to_string(i));
  };
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
      continue;
    }
    if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') { out.push_back({Kind::Other, "<<"}); i += 2; continue; }
    if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') { out.push_back({Kind::Other, ">>"}); i += 2; continue; }
    if (c == '<') {
      Token t{Kind::Hex, ""};
      int digits = 0;
      for (++i; i < s.size() && s[i] != '>'; ++i) {
        char h = s[i];
        if (std::isspace(static_cast<unsigned char>(h))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(h))) fail("bad hex digit");
        if (++digits > 8) fail("code longer than four bytes");
        t.value = t.value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(h))
                                                           ? h - '0' : std::tolower(h) - 'a' + 10);
      }
      if (i >= s.size()) fail("unterminated hex string");
      if (digits == 0 || digits % 2) fail("odd hex string");
      t.bytes = digits / 2;
      ++i;
      out.push_back(t);
      continue;
    }
    if (c == '(') {
      Token t{Kind::String, ""};
      int depth = 1;
      for (++i; i < s.size() && depth > 0; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) { t.text += s[++i]; continue; }
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) break;
        t.text += s[i];
      }
      if (depth != 0) fail("unterminated string");
      ++i;
      out.push_back(t);
      continue;
    }
    if (c == '[' || c == ']' || c == '{' || c == '}') { out.push_back({Kind::Other, std::string(1, c)}); ++i; continue; }
    Kind kind = Kind::Word;
    if (c == '/') { kind = Kind::Name; ++i; }
    size_t start = i;
    while (i < s.size() && !IsDelimiter(s[i])) ++i;
    if (kind == Kind::Word && i == start) fail("stray delimiter");
    out.push_back({kind, s.substr(start, i - start)});
  }
  return out;
}

uint32_t Cid(const Token& t, const std::string& path) {
  if (t.kind != Kind::Word || t.text.empty() || t.text.size() > 9)
    throw std::runtime_error(path + ": bad CID '" + t.text + "'");
  uint32_t v = 0;
  for (char c : t.text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) throw std::runtime_error(path + ": bad CID '" + t.text + "'");
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

}  // namespace

CmapFile ReadCmapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  std::vector<Token> toks = Scan(buf.str(), path);

  // Operands pile up on a stack, as in the PostScript that these files are; the
  // operators that matter take theirs from it.
  CmapFile f;
  std::vector<Token> stack;
  size_t mark = 0;
  for (const Token& t : toks) {
    if (t.kind != Kind::Word) { stack.push_back(t); continue; }
    const std::string& op = t.text;
    if (op.rfind("begin", 0) == 0 && op.size() > 5 && op.find("range") != std::string::npos) { mark = stack.size(); continue; }
    if (op == "begincidchar" || op == "beginnotdefchar") { mark = stack.size(); continue; }
    if (op == "endcidrange" || op == "endnotdefrange" || op == "endcidchar" || op == "endnotdefchar") {
      bool isRange = op.find("range") != std::string::npos;
      size_t width = isRange ? 3 : 2;
      if (mark > stack.size() || (stack.size() - mark) % width)
        throw std::runtime_error(path + ": ragged " + op);
      for (size_t k = mark; k < stack.size(); k += width) {
        const Token& a = stack[k];
        const Token& b = isRange ? stack[k + 1] : stack[k];
        if (a.kind != Kind::Hex || b.kind != Kind::Hex || a.bytes != b.bytes || a.value > b.value)
          throw std::runtime_error(path + ": bad code range in " + op);
        f.mappings.push_back({a.value, b.value, Cid(stack[k + width - 1], path), op.find("notdef") != std::string::npos});
      }
      stack.resize(mark);
      continue;
    }
    if (op == "endcodespacerange") { stack.resize(mark); continue; }
    if (op == "usecmap") {
      if (stack.empty() || stack.back().kind != Kind::Name) throw std::runtime_error(path + ": usecmap without a name");
      f.usecmap = stack.back().text;
      stack.pop_back();
      continue;
    }
    if (op == "def" && stack.size() >= 2) {
      Token value = stack.back();
      stack.pop_back();
      Token key = stack.back();
      stack.pop_back();
      if (key.kind != Kind::Name) continue;
      if (key.text == "Registry") f.registry = value.text;
      else if (key.text == "Ordering") f.ordering = value.text;
      else if (key.text == "Supplement") f.supplement = std::stoi(value.text);
      else if (key.text == "WMode") f.wmode = std::stoi(value.text);
      else if (key.text == "CMapName" && value.kind == Kind::Name) f.name = value.text;
      continue;
    }
    stack.push_back(t);
  }
  return f;
}

std::map<uint32_t, uint32_t> OwnMappings(const CmapFile& f) {
  std::map<uint32_t, uint32_t> out;
  for (bool notdefPass : {true, false}) {
    for (const Mapping& m : f.mappings) {
      if (m.notdef != notdefPass) continue;
      for (uint64_t code = m.lo; code <= m.hi; ++code)
        out[static_cast<uint32_t>(code)] = m.notdef ? m.cid : m.cid + static_cast<uint32_t>(code - m.lo);
    }
  }
  return out;
}

}  // namespace cmaptest
