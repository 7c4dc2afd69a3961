#include "token_reader.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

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
  while ((c = getByte(s)) != EOF) {
    b0 = c;
    if (!isBlank(static_cast<unsigned char>(c))) break;
  }
  if (c == EOF) {
    token.push_back(static_cast<char>(b0));
    return s;
  }
  token.push_back(static_cast<char>(b0));
  const unsigned char u0 = static_cast<unsigned char>(b0);
  int b1 = peekByte(s);
  if (isDelimiter(u0)) {
    if ((u0 == '<' || u0 == '>') && b1 == b0) {
      getByte(s);
      token.push_back(static_cast<char>(b0));
      return s;
    }
    if (u0 != '/') return s;
  }
  // A name or a regular token runs over the regular bytes that follow.
  while (b1 != EOF && byteClass(static_cast<unsigned char>(b1)) == 0) {
    token.push_back(static_cast<char>(getByte(s)));
    b1 = peekByte(s);
  }
  return s;
}

void skipComments(std::istream& s) {
  int c = nextNonBlank(s);
  while (c == '%') {
    while ((c = getByte(s)) != EOF && c != '\n' && c != '\r') {
    }
    if (c == EOF) return;
    c = nextNonBlank(s);
  }
  if (c != EOF) s.unget();
}

int nextNonBlank(std::istream& s) {
  int c;
  while ((c = getByte(s)) != EOF) {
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
  if (!s || t != "obj"sv) return false;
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
  if (!s.good()) {
    s.setstate(std::ios::failbit);
    return -1;
  }
  return static_cast<int64_t>(s.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

bool seekTo(std::istream& s, int64_t pos) {
  s.clear();
  if (pos < 0) return false;
  s.seekg(pos);
  return !s.fail();
}

namespace {

// An integer as the stream's formatted input reads one in the classic locale, straight from the
// buffer: white space skipped, an optional sign, decimal digits. The same bytes are consumed and
// the same states set; no digits read 0, a value outside [lo, hi] the nearer bound, both failing;
// v is left as it is where the white space ran to the end or the stream was not good.
bool extractInteger(std::istream& s, int64_t lo, int64_t hi, int64_t& v) {
  if (s.eof() && !s.fail()) s.clear();
  if (!s.good()) {
    s.setstate(std::ios::failbit);
    return false;
  }
  std::streambuf* b = s.rdbuf();
  try {
    int c = b->sgetc();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') c = b->snextc();
    if (c == EOF) {
      s.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    const bool negative = c == '-';
    if (c == '-' || c == '+') c = b->snextc();
    const uint64_t limit = negative ? static_cast<uint64_t>(-(lo + 1)) + 1 : static_cast<uint64_t>(hi);
    uint64_t magnitude = 0;
    bool digits = false, over = false;
    for (; c >= '0' && c <= '9'; c = b->snextc()) {
      digits = true;
      const auto d = static_cast<uint64_t>(c - '0');
      if (over || magnitude > (limit - d) / 10)
        over = true;
      else
        magnitude = magnitude * 10 + d;
    }
    if (c == EOF) s.setstate(std::ios::eofbit);
    if (!digits || over) {
      v = !digits ? 0 : negative ? lo : hi;
      s.setstate(std::ios::failbit);
      return false;
    }
    v = !negative ? static_cast<int64_t>(magnitude)
        : magnitude == limit ? lo
                             : -static_cast<int64_t>(magnitude);
    return true;
  } catch (...) {
    s.setstate(std::ios::badbit);
    return false;
  }
}

}  // namespace

bool readInt(std::istream& s, int32_t& v) {
  int64_t x = v;  // left as it is where nothing was read
  const bool ok = extractInteger(s, INT32_MIN, INT32_MAX, x);
  v = static_cast<int32_t>(x);
  return ok;
}

bool readInt64(std::istream& s, int64_t& v) {
  int64_t x = 0;
  if (!extractInteger(s, INT64_MIN, INT64_MAX, x)) return false;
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
  // The number is read to its end however long it is. Leading zeros are not kept; past the
  // characters kept, a digit changes nothing a float holds: it lies in the fraction, in an
  // integer part too long for any float, or after the point where the conversion stops.
  constexpr size_t kKeptCharacters = 1024;
  std::string text;
  while (c != EOF && ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) {
    const size_t n = text.size();
    const bool leadingZero = n > 0 && text[n - 1] == '0' && (n == 1 || text[n - 2] == '-' || text[n - 2] == '+');
    if (leadingZero && c >= '0' && c <= '9') text[n - 1] = static_cast<char>(c);
    else if (n < kKeptCharacters) text.push_back(static_cast<char>(c));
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

namespace {

// "%" starts a comment wherever it stands.
bool isRegular(unsigned char c) { return kClasses[c] == 0 && c != '%'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool isSoundObjectText(const std::string& t, bool streamAllowed) {
  const size_t n = t.size();
  size_t i = 0;
  // Open containers: 'd' a dictionary (its flag: a key is awaited), 'a' an array.
  std::vector<std::pair<char, bool>> open;
  int topValues = 0;
  bool lastWasDict = false;
  bool hasLength = false;  // the outermost dictionary has a /Length
  auto skipBlank = [&] {
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (kClasses[c] == 1) {
        ++i;
      } else if (c == '%') {
        while (i < n && t[i] != '\r' && t[i] != '\n') ++i;
      } else {
        break;
      }
    }
  };
  // A value ended: in a dictionary the next token is a key again.
  auto valueDone = [&](bool dict) {
    if (open.empty()) {
      ++topValues;
      lastWasDict = dict;
    } else if (open.back().first == 'd') {
      open.back().second = true;
    }
  };
  auto awaitingKey = [&] { return !open.empty() && open.back().first == 'd' && open.back().second; };
  auto unsignedAt = [&](size_t& j) {
    const size_t b = j;
    while (j < n && isDigit(t[j])) ++j;
    return j > b && (j >= n || !isRegular(static_cast<unsigned char>(t[j])));
  };
  for (;;) {
    skipBlank();
    if (i >= n) break;
    const char c = t[i];
    if (c == '/') {
      const size_t b = i++;
      while (i < n && isRegular(static_cast<unsigned char>(t[i]))) ++i;
      if (awaitingKey()) {
        open.back().second = false;
        if (open.size() == 1 && t.compare(b, i - b, "/Length") == 0) hasLength = true;
      } else {
        valueDone(false);
      }
      continue;
    }
    if (awaitingKey() && !(c == '>' && i + 1 < n && t[i + 1] == '>')) return false;  // a key must be a name
    if (c == '(') {
      int depth = 1;
      for (++i; i < n && depth > 0; ++i) {
        if (t[i] == '\\') ++i;
        else if (t[i] == '(') ++depth;
        else if (t[i] == ')') --depth;
      }
      if (depth > 0) return false;
      valueDone(false);
    } else if (c == '<' && i + 1 < n && t[i + 1] == '<') {
      i += 2;
      open.emplace_back('d', true);
    } else if (c == '<') {
      for (++i; i < n && t[i] != '>'; ++i)
        if (!isHex(t[i]) && kClasses[static_cast<unsigned char>(t[i])] != 1) return false;
      if (i >= n) return false;
      ++i;
      valueDone(false);
    } else if (c == '>') {
      if (i + 1 >= n || t[i + 1] != '>' || open.empty() || open.back().first != 'd' || !open.back().second)
        return false;
      i += 2;
      open.pop_back();
      valueDone(true);
    } else if (c == '[') {
      ++i;
      open.emplace_back('a', false);
    } else if (c == ']') {
      if (open.empty() || open.back().first != 'a') return false;
      ++i;
      open.pop_back();
      valueDone(false);
    } else if (isRegular(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < n && isRegular(static_cast<unsigned char>(t[j]))) ++j;
      const std::string word = t.substr(i, j - i);
      size_t k = 0;
      if (word[0] == '+' || word[0] == '-') ++k;
      size_t digits = 0, dots = 0;
      for (size_t m = k; m < word.size(); ++m) {
        if (isDigit(word[m])) ++digits;
        else if (word[m] == '.') ++dots;
        else digits = dots = SIZE_MAX / 2;
      }
      const bool number = digits > 0 && digits < SIZE_MAX / 2 && dots <= 1;
      if (number && k == 0 && dots == 0) {
        // "N G R" is one value.
        size_t r = j;
        while (r < n && kClasses[static_cast<unsigned char>(t[r])] == 1) ++r;
        if (unsignedAt(r)) {
          while (r < n && kClasses[static_cast<unsigned char>(t[r])] == 1) ++r;
          if (r < n && t[r] == 'R' && (r + 1 >= n || !isRegular(static_cast<unsigned char>(t[r + 1])))) j = r + 1;
        }
      } else if (!number) {
        if (open.empty() && word == "stream"sv && lastWasDict && topValues == 1) {
          // Its data must end in "endstream", and the dictionary give its length.
          size_t e = n;
          while (e > j && kClasses[static_cast<unsigned char>(t[e - 1])] == 1) --e;
          return streamAllowed && hasLength && e >= j + 9 && t.compare(e - 9, 9, "endstream") == 0;
        }
        if (open.empty() && word == "endobj"sv) break;
        if (word != "true"sv && word != "false"sv && word != "null"sv) return false;
      }
      i = j;
      valueDone(false);
    } else {
      return false;  // "{", "}" or a stray ")"
    }
  }
  return open.empty() && topValues == 1;
}

}  // namespace PDF_TOOL
