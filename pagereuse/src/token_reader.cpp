#include "token_reader.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "pdftool_errors.h"

namespace PDF_TOOL {

namespace {
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {0, 7, 8, 9, 10, 11, 12, 13, 32}) t[c] = 1;
  for (unsigned char c : {'(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();
}  // namespace

int byteClass(unsigned char c) { return kClasses[c]; }

bool isPdfBlank(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

std::istream& readToken(std::istream& s, std::string& token) {
  token.clear();
  int b0 = 0;
  int c;
  // Leading blanks.
  while ((c = s.get()) != EOF) {
    b0 = c;
    if (!isBlank(static_cast<unsigned char>(c))) break;
  }
  if (c == EOF) {
    token.push_back(static_cast<char>(b0));
    return s;
  }
  token.push_back(static_cast<char>(b0));
  const unsigned char u0 = static_cast<unsigned char>(b0);
  int b1 = s.peek();
  if (isDelimiter(u0)) {
    if ((u0 == '<' || u0 == '>') && b1 == b0) {
      s.get();
      token.push_back(static_cast<char>(b0));
      return s;
    }
    if (u0 != '/') return s;
  }
  // A name or a regular token runs over the regular bytes that follow.
  while (b1 != EOF && byteClass(static_cast<unsigned char>(b1)) == 0) {
    token.push_back(static_cast<char>(s.get()));
    b1 = s.peek();
  }
  return s;
}

void skipComments(std::istream& s) {
  int c = nextNonBlank(s);
  while (c == '%') {
    while ((c = s.get()) != EOF && c != '\n' && c != '\r') {
    }
    if (c == EOF) return;
    c = nextNonBlank(s);
  }
  if (c != EOF) s.unget();
}

int nextNonBlank(std::istream& s) {
  int c;
  while ((c = s.get()) != EOF) {
    if (!(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) return c;
  }
  return EOF;
}

bool expectDictStart(std::istream& s) {
  skipComments(s);
  int c = nextNonBlank(s);
  if (c == '[') return true;
  if (c == '<') {
    if (s.peek() == '<') {
      s.get();
      return true;
    }
    s.unget();
    return false;
  }
  if (c != EOF) s.unget();
  return false;
}

bool findToken(std::istream& s, const std::string& text) {
  std::string t;
  while (s) {
    readToken(s, t);
    if (!s) break;
    if (t == text) return true;
  }
  throw CFileError();
}

bool readObjectHeader(std::istream& s, int32_t& num, int32_t& gen) {
  if (!readInt(s, num)) return false;
  if (!readInt(s, gen)) return false;
  std::string t;
  readToken(s, t);
  if (!s || t != "obj") return false;
  skipComments(s);
  return true;
}

bool readObjectHeader(std::istream& s) {
  int32_t n, g;
  return readObjectHeader(s, n, g);
}

bool isDigits(const std::string& text) {
  for (unsigned char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string intToText(int64_t value) {
  std::ostringstream o;
  o << value;
  return o.str();
}

int64_t tell(std::istream& s) {
  if (s.eof() && !s.fail()) s.clear();
  return static_cast<int64_t>(s.tellg());
}

bool seekTo(std::istream& s, int64_t pos) {
  s.clear();
  if (pos < 0) return false;
  s.seekg(pos);
  return !s.fail();
}

bool readInt(std::istream& s, int32_t& v) {
  if (s.eof() && !s.fail()) s.clear();
  s >> v;
  return !s.fail();
}

bool readInt64(std::istream& s, int64_t& v) {
  if (s.eof() && !s.fail()) s.clear();
  long long x;
  s >> x;
  if (s.fail()) return false;
  v = x;
  return true;
}

bool readFloat(std::istream& s, float& v) {
  if (s.eof() && !s.fail()) s.clear();
  // PDF reals have no exponent; read the number's own characters so that a
  // following name or keyword is never taken for one.
  int c = nextNonBlank(s);
  if (c == EOF) {
    s.setstate(std::ios::failbit);
    return false;
  }
  std::string text;
  while (c != EOF && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) {
    text.push_back(static_cast<char>(c));
    if (text.size() > 64) break;
    c = s.get();
  }
  if (c != EOF) s.unget();
  else s.clear(s.rdstate() & ~(std::ios::failbit | std::ios::eofbit));
  if (text.empty()) {
    s.setstate(std::ios::failbit);
    return false;
  }
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) {
    s.setstate(std::ios::failbit);
    return false;
  }
  v = static_cast<float>(d);
  return true;
}

bool readRange(std::istream& s, int64_t from, int64_t to, std::string& out) {
  out.clear();
  if (to <= from) return true;
  const int64_t back = tell(s);
  const auto state = s.rdstate();
  s.clear();
  s.seekg(from);
  out.resize(static_cast<size_t>(to - from));
  s.read(out.data(), to - from);
  const bool ok = s.gcount() == to - from;
  out.resize(static_cast<size_t>(s.gcount()));
  s.clear();
  if (back >= 0) s.seekg(back);
  s.setstate(state);
  return ok;
}

}  // namespace PDF_TOOL
