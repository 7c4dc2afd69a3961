// The one lexical reader of the source: tokens, containers, numbers.
#include <limits>

#include "blocks.h"

namespace PDF_Linearizer {

void Fail(PDFLinearizeErr code) { throw code; }

bool IsPdfSpace(int c) { return c == 0 || (c >= 7 && c <= 13) || c == 32; }

bool IsPdfDelimiter(int c) {
  return c == '(' || c == ')' || c == '/' || c == '[' || c == ']' || c == '<' || c == '>';
}

std::istream& ReadToken(std::istream& in, std::string& token) {
  token.clear();
  int c = in.get();
  while (in.good() && IsPdfSpace(c)) c = in.get();
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  if (c == '/') {
    token.push_back('/');
  } else {
    in.unget();
  }
  for (;;) {
    int p = in.peek();
    if (p == std::char_traits<char>::eof()) break;
    if (IsPdfSpace(p)) break;
    if (p == '(' || p == ')' || p == '/' || p == '[' || p == ']') {
      if (token.empty()) {
        in.get();
        token.push_back(static_cast<char>(p));
        return in;
      }
      break;
    }
    if (p == '<' || p == '>') {
      if (!token.empty()) break;
      in.get();
      token.push_back(static_cast<char>(p));
      int q = in.peek();
      if (q == p) {
        in.get();
        token.push_back(static_cast<char>(q));
        return in;
      }
      break;
    }
    in.get();
    token.push_back(static_cast<char>(p));
    if (token.size() >= kMaxToken) return in;
  }
  if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
  return in;
}

bool NextNonWhite(std::istream& in, char& out) {
  int c = in.get();
  while (in.good() && IsPdfSpace(c)) c = in.get();
  if (!in.good()) return false;
  out = static_cast<char>(c);
  return true;
}

bool OpenContainer(std::istream& in) {
  char c;
  if (!NextNonWhite(in, c)) return false;
  if (c == '[') return true;
  if (c == '<') {
    if (in.peek() == '<') {
      in.get();
      return true;
    }
    in.clear(in.rdstate() & ~std::ios::eofbit);
  }
  in.unget();
  return false;
}

bool IsAllDigits(const std::string& s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void ReadBigEndian(const uint8_t* data, size_t& pos, int width, uint64_t& value) {
  value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) + data[pos++];
}

bool SkipToToken(std::istream& in, const std::string& wanted) {
  std::string t;
  for (;;) {
    if (in.eof()) {
      in.clear();
      return false;
    }
    if (!in.good()) Fail(PDFLINEARIZE_ERR_STRUCTURE);
    ReadToken(in, t);
    if (t == wanted) return true;
  }
}

void SkipValue(std::istream& in) {
  int depth = 0;
  do {
    char c;
    if (!NextNonWhite(in, c)) return;
    if (c == '(') {
      int open = 1;
      for (int d = in.get(); in.good(); d = in.get()) {
        if (d == '\\') in.get();
        else if (d == '(') ++open;
        else if (d == ')' && --open == 0) break;
      }
    } else if (c == '<' && in.peek() == '<') {
      in.get();
      ++depth;
    } else if (c == '<') {
      for (int d = in.get(); in.good() && d != '>'; d = in.get()) {
      }
    } else if (c == '[') {
      ++depth;
    } else if (c == '>' || c == ']') {
      if (depth == 0) {
        in.unget();
        return;
      }
      if (c == '>' && in.peek() == '>') in.get();
      --depth;
    } else if (c == '%') {
      for (int d = in.get(); in.good() && d != '\n' && d != '\r'; d = in.get()) {
      }
    } else {
      for (int d = in.peek(); in.good() && d != EOF && !IsPdfSpace(d) && !IsPdfDelimiter(d); d = in.peek()) in.get();
    }
  } while (depth > 0 && in.good());
}

bool ReadU32(std::istream& in, uint32_t& v) {
  SkipWsGuard g(in, true);
  // Read wide and narrow, so that a value beyond 32 bits fails rather than wraps.
  long long x;
  in >> x;
  if (in.fail() || x < 0 || x > std::numeric_limits<uint32_t>::max()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  v = static_cast<uint32_t>(x);
  return true;
}

bool ReadI32(std::istream& in, int32_t& v) {
  SkipWsGuard g(in, true);
  long long x;
  in >> x;
  if (in.fail() || x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  v = static_cast<int32_t>(x);
  return true;
}

bool ReadBits32(std::istream& in, int32_t& v) {
  SkipWsGuard g(in, true);
  long long x;
  in >> x;
  if (in.fail() || x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<uint32_t>::max()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  v = static_cast<int32_t>(static_cast<uint32_t>(x));
  return true;
}

bool ReadFloat(std::istream& in, float& v) {
  SkipWsGuard g(in, true);
  double d;
  in >> d;
  if (in.fail()) return false;
  v = static_cast<float>(d);
  return true;
}

int64_t Tell(std::istream& in) {
  // tellg fails on a stream with its end flag set; the position is still valid then.
  std::ios::iostate st = in.rdstate();
  if (st & (std::ios::failbit | std::ios::badbit)) return -1;
  in.clear();
  int64_t p = static_cast<int64_t>(in.tellg());
  in.setstate(st);
  return p;
}

bool SeekTo(std::istream& in, int64_t pos) {
  if (pos < 0) return false;
  in.clear(in.rdstate() & ~std::ios::eofbit);
  in.seekg(pos);
  return !in.fail();
}

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace PDF_Linearizer
