// The lexical layer: token readers over the input stream and over buffers, delimited
// bodies, skippers, value readers and the token tests the other readers share.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine.h"

namespace {

bool isWhite(unsigned char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Bytes that end a regular token and are put back.
bool endsToken(unsigned char c) {
  switch (c) {
    case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

constexpr size_t kRawTokenLimit = 255;

}  // namespace

bool Pdf_IsSeparator(unsigned char c) { return isWhite(c) || c == '/'; }

bool Pdf_IsDelimiter(unsigned char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

int Pdf_ReadToken(std::istream* s, std::string& token) {
  token.clear();
  token.reserve(32);
  unsigned char c;
  for (;;) {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (Pdf_IsSeparator(c)) continue;
    if (c == '%') {
      // A comment ends at a line end, or at a slash, which is skipped too.
      do {
        if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
      } while (c != '\r' && c != '\n' && c != '/');
      continue;
    }
    break;
  }
  token.push_back(static_cast<char>(c));
  if (Pdf_IsDelimiter(c)) {
    unsigned char d;
    if (Pdf_ReadByte(s, d)) return PDF_ERR_NOT_FOUND;
    if ((c == '<' || c == '>') && d == c)
      token.push_back(static_cast<char>(d));
    else
      Pdf_UngetByte(s);
    return 0;
  }
  for (;;) {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (isWhite(c) || c == 0) return 0;
    if (endsToken(c) || c == '%') {
      Pdf_UngetByte(s);
      return 0;
    }
    token.push_back(static_cast<char>(c));
  }
}

int Pdf_ReadRawToken(std::istream* s, std::string& token) {
  token.clear();
  token.reserve(32);
  unsigned char c;
  do {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
  } while (isWhite(c));
  token.push_back(static_cast<char>(c));
  if (Pdf_IsDelimiter(c)) {
    unsigned char d;
    if (Pdf_ReadByte(s, d)) return PDF_ERR_NOT_FOUND;
    if ((c == '<' || c == '>') && d == c)
      token.push_back(static_cast<char>(d));
    else
      Pdf_UngetByte(s);
    return 0;
  }
  while (token.size() < kRawTokenLimit) {
    if (Pdf_ReadByte(s, c)) return PDF_ERR_NOT_FOUND;
    if (isWhite(c)) return 0;
    if (endsToken(c)) {
      Pdf_UngetByte(s);
      return 0;
    }
    token.push_back(static_cast<char>(c));
  }
  return 0;
}

int Pdf_ReadTokenFromBuffer(const unsigned char* bytes, int32_t& pos, int32_t end, std::string& token) {
  token.clear();
  while (pos < end && Pdf_IsSeparator(bytes[pos])) ++pos;
  if (pos >= end) return 0;
  const unsigned char c = bytes[pos++];
  token.push_back(static_cast<char>(c));
  if (Pdf_IsDelimiter(c)) {
    if ((c == '<' || c == '>') && pos < end && bytes[pos] == c) token.push_back(static_cast<char>(bytes[pos++]));
    return 0;
  }
  while (pos < end) {
    const unsigned char d = bytes[pos];
    if (isWhite(d)) {
      ++pos;
      break;
    }
    if (endsToken(d)) break;
    token.push_back(static_cast<char>(d));
    ++pos;
  }
  return 0;
}

int Pdf_IsEscapedAt(const unsigned char* bytes, int32_t pos) {
  int n = 0;
  for (int32_t i = pos - 1; i >= 0 && bytes[i] == '\\'; --i) ++n;
  return n & 1;
}

int Pdf_ReadEscapedToken(const unsigned char* bytes, int32_t& pos, int32_t end, std::string& token) {
  token.clear();
  while (pos < end) {
    const unsigned char c = bytes[pos];
    const bool running = !token.empty();
    if (c == 9 || c == 32) {
      ++pos;
      if (running) return 0;
      continue;
    }
    if (c == 13 || c == 10) {
      ++pos;
      if (running && !Pdf_IsEscapedAt(bytes, pos - 1)) return 0;
      continue;
    }
    if (c == '(' || c == ')' || c == '[' || c == ']') {
      if (!running) {
        token.push_back(static_cast<char>(c));
        ++pos;
        return 0;
      }
      if (!Pdf_IsEscapedAt(bytes, pos)) return 0;
      token.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    if (c == '/') {
      if (running) return 0;
      token.push_back('/');
      ++pos;
      continue;
    }
    if (c == '<' || c == '>') {
      if (running) return 0;
      token.push_back(static_cast<char>(c));
      ++pos;
      if (pos < end && bytes[pos] == c) token.push_back(static_cast<char>(bytes[pos++]));
      return 0;
    }
    if (c == '{' || c == '}') {
      ++pos;
      if (running) return 0;
      token.push_back(static_cast<char>(c));
      return 0;
    }
    token.push_back(static_cast<char>(c));
    ++pos;
  }
  return 0;
}

void Pdf_ReadUntilChar(std::istream* s, std::string& out, unsigned char stop) {
  out.clear();
  unsigned char c;
  do {
    if (Pdf_ReadByte(s, c)) return;
  } while (Pdf_IsSeparator(c));
  while (c != stop) {
    out.push_back(static_cast<char>(c));
    if (Pdf_ReadByte(s, c)) return;
  }
}

namespace {

enum class Escapes { kDropBackslash, kJoinLines, kRaw };

// The body of a string or array after its opening delimiter. `limit` bytes at most.
int readBody(std::istream* s, char open, char close, std::string& body, size_t limit, Escapes mode,
             int32_t* length) {
  body.clear();
  std::string seen;  // the bytes read, for the escape test
  int depth = 0;
  int rc = 0;
  bool cut = false;
  for (;;) {
    if (body.size() >= limit) {
      cut = true;
      break;
    }
    unsigned char c;
    if (Pdf_ReadByte(s, c)) {
      rc = PDF_ERR_NOT_FOUND;
      break;
    }
    const bool escaped = Pdf_IsEscapedAt(reinterpret_cast<const unsigned char*>(seen.data()),
                                         static_cast<int32_t>(seen.size()));
    seen.push_back(static_cast<char>(c));
    if (c == static_cast<unsigned char>(close) && !escaped) {
      if (depth == 0) break;
      --depth;
    } else if (c == static_cast<unsigned char>(open) && !escaped) {
      ++depth;
    } else if (escaped && (c == static_cast<unsigned char>(open) || c == static_cast<unsigned char>(close)) &&
               mode != Escapes::kRaw) {
      if (!body.empty() && body.back() == '\\') body.pop_back();
    } else if (c == '\r' && mode == Escapes::kJoinLines && escaped) {
      if (!body.empty() && body.back() == '\\') body.pop_back();
      continue;
    }
    body.push_back(static_cast<char>(c));
  }
  if (length) {
    // The count of a body cut at the limit leaves out its last byte.
    int32_t n = static_cast<int32_t>(body.size());
    if (cut && n > 0) --n;
    *length = n;
  }
  return rc;
}

}  // namespace

int Pdf_ReadUntilString(std::istream* s, char open, char close, std::string& body) {
  return readBody(s, open, close, body, 1023, Escapes::kDropBackslash, nullptr);
}

int Pdf_ReadDelimitedJoinLines(std::istream* s, char open, char close, std::string& body, int32_t& length) {
  const size_t limit = static_cast<size_t>(std::max<int32_t>(length, 65535)) - 1;
  return readBody(s, open, close, body, limit, Escapes::kJoinLines, &length);
}

int Pdf_ReadUntilStringMax(std::istream* s, char open, char close, std::string& body, int32_t& length) {
  const size_t limit = static_cast<size_t>(std::max<int32_t>(length, 65535)) - 1;
  return readBody(s, open, close, body, limit, Escapes::kRaw, &length);
}

int Pdf_SkipToToken(std::istream* s, const char* text, int stop) {
  std::string t;
  for (;;) {
    if (int rc = Pdf_ReadToken(s, t)) {
      if (t == text) return 0;
      return rc;
    }
    if (t == text) return 0;
    if (stop && t == "endobj") return 1;
  }
}

int Pdf_SkipToRawToken(std::istream* s, const char* text, int stop) {
  std::string t;
  for (;;) {
    if (int rc = Pdf_ReadRawToken(s, t)) return rc;
    if (t == text) return 0;
    if (stop && t == "endobj") return 1;
  }
}

int Pdf_SkipToAnyRawToken(std::istream* s, std::string& token, const char* const* list, int count) {
  if (count <= 0) return 1;
  for (;;) {
    if (int rc = Pdf_ReadRawToken(s, token)) return rc;
    for (int i = 0; i < count; ++i)
      if (token == list[i]) return 0;
    if (token == "endobj") return 1;
  }
}

int Pdf_SkipEndOfLine(PdfDocTD* doc) {
  std::istream* s = doc->stream;
  Pdf_SeekStream(s, -1, 1);
  unsigned char c;
  if (Pdf_ReadByte(s, c)) {
    Pdf_EndObjectRead(doc, 0);
    return PDF_ERR_NOT_FOUND;
  }
  if (c == '\n') return 0;
  if (c == '\r') {
    do {
      if (Pdf_ReadByte(s, c)) {
        Pdf_EndObjectRead(doc, 0);
        return PDF_ERR_NOT_FOUND;
      }
    } while (c == '\r');
    if (c != '\n') Pdf_UngetByte(s);
    return 0;
  }
  Pdf_UngetByte(s);
  return 0;
}

int Pdf_ScanBufferForToken(const unsigned char* bytes, int32_t pos, int32_t end, const char* text, int& found) {
  found = 0;
  int depth = 0;
  std::string t;
  while (pos < end) {
    const int32_t before = pos;
    Pdf_ReadTokenFromBuffer(bytes, pos, end, t);
    if (t.empty()) break;
    if (t == "(" && !Pdf_IsEscapedAt(bytes, pos - 1)) {
      ++depth;
    } else if (t == ")" && !Pdf_IsEscapedAt(bytes, pos - 1)) {
      --depth;
    } else if (t == text && (std::strcmp(text, "ET") != 0 || depth <= 0)) {
      found = 1;
      return 0;
    }
    if (pos == before) ++pos;
  }
  return 0;
}

bool Pdf_StringEquals(const std::string& token, const char* text) { return token == text; }

bool Pdf_IsNumberText(const char* t) {
  if (!t || !*t) return false;
  if (*t == '-') ++t;
  if (!*t) return false;
  for (; *t; ++t)
    if (!(std::isdigit(static_cast<unsigned char>(*t)) || *t == '.')) return false;
  return true;
}

bool Pdf_IsNumberToken(const std::string& token) {
  return token.find('\0') == std::string::npos && Pdf_IsNumberText(token.c_str());
}

int32_t Pdf_TokenInteger(const std::string& token) {
  size_t i = 0;
  bool neg = false;
  if (i < token.size() && token[i] == '-') neg = true, ++i;
  int64_t v = 0;
  for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
    v = v * 10 + (token[i] - '0');
    if (v > INT32_MAX) {
      v = INT32_MAX;
      break;
    }
  }
  return static_cast<int32_t>(neg ? -v : v);
}

int Pdf_StrNCaseDiffer(const char* a, const char* b, int n) {
  if (n <= 0 || !a || !b) return 1;
  if (std::strlen(a) < static_cast<size_t>(n) || std::strlen(b) < static_cast<size_t>(n)) return 1;
  for (int i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return 1;
  return 0;
}

int Pdf_StrCaseDiffer(const char* a, const char* b) {
  const size_t n = std::strlen(a);
  if (n != std::strlen(b)) return 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if (!std::isalpha(x) || std::tolower(x) != std::tolower(y)) return 1;
  }
  return 0;
}

int Pdf_ContainsString(const char* text, const char* part) { return std::strstr(text, part) ? 1 : 0; }

int32_t Pdf_ParseInteger(const char* text, int kind) {
  const int base = kind == 2 ? 16 : kind == 3 ? 8 : kind == 4 ? 2 : 10;
  bool neg = false;
  if (base == 10 && *text == '-') neg = true, ++text;
  uint32_t v = 0;  // accumulated in 32 bits: larger values wrap
  for (; *text; ++text) {
    int d;
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= base) break;
    v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(neg ? 0u - v : v);
}

int Pdf_ReadNumberValue(std::istream* s, float* real, int32_t* integer, int mode) {
  std::string t;
  if (int rc = Pdf_ReadToken(s, t)) return rc;
  if (t == "null" || !Pdf_IsNumberToken(t)) return 0;
  if (mode == 1 && real)
    *real = std::strtof(t.c_str(), nullptr);
  else if (integer)
    *integer = Pdf_TokenInteger(t);
  return 0;
}

int Pdf_ReadInteger(std::istream* s, int32_t& value) {
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  if (Pdf_ReadToken(s, t) == 0 && Pdf_IsNumberToken(t)) {
    value = Pdf_TokenInteger(t);
    return 0;
  }
  Pdf_SeekStream(s, at, 0);
  return 1;
}

int Pdf_ReadRect(std::istream* s, float rect[4]) {
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  for (int i = 0; i < 6; ++i) {
    if (Pdf_ReadToken(s, t)) break;
    if (i >= 1 && i <= 4 && Pdf_IsNumberToken(t)) rect[i - 1] = std::strtof(t.c_str(), nullptr);
  }
  if (!*s) {
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    Pdf_SeekStream(s, at, 0);
  }
  return 0;
}

int Pdf_ReadReference(std::istream* s, PdfRefTD& ref) {
  const int64_t at = Pdf_TellStream(s);
  std::string t;
  bool ok = true;
  if (ref.objectNumber <= 0) {
    ok = Pdf_ReadToken(s, t) == 0 && Pdf_IsNumberToken(t);
    if (ok) ref.objectNumber = Pdf_TokenInteger(t);
  }
  if (ok) ok = Pdf_ReadToken(s, t) == 0 && Pdf_IsNumberToken(t);
  if (ok) ref.generation = Pdf_TokenInteger(t);
  if (ok) ok = Pdf_ReadToken(s, t) == 0 && (t == "R" || t == "obj");
  if (!ok || ref.objectNumber <= 0) {
    ref = {0, 0};
    Pdf_SeekStream(s, at, 0);
  }
  return 0;
}

int Pdf_ReadIntegerArray(PdfDocTD* doc, int32_t* values, int32_t slots) {
  std::string t;
  int depth = 0;
  int32_t n = 0;
  for (;;) {
    if (int rc = Pdf_ReadToken(doc->stream, t)) return rc;
    if (t == "[") {
      ++depth;
    } else if (t == "]") {
      if (--depth <= 0) return 0;
    } else if (t == "obj" || t == "endobj") {
      return 0;
    } else if (Pdf_IsNumberToken(t)) {
      if (n < slots) values[n] = Pdf_TokenInteger(t);
      ++n;
    }
  }
}

int Pdf_ReadStreamDictEntry(PdfDocTD* doc, PdfFilterListTD& filters, const std::string& key) {
  if (key == "Length") return Pdf_ResolveAndCall(doc, Pdf_ReadLengthValue);
  if (key == "Filter") {
    Pdf_ParseFilters(doc, filters);
    return 0;
  }
  if (key == "DecodeParms")
    return Pdf_ResolveAndReadNoRestore(doc, [&filters](PdfDocTD* d) { return Pdf_ReadDecodeParms(d, filters); });
  return 0;
}
