// Token reading on a byte stream: the tokens of PDF syntax one at a time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>

namespace PDF_TOOL {

// Tokens are compared with keywords as "..."sv: by length first, without a strlen a comparison.
using namespace std::string_view_literals;

// Byte classes: 1 blank, 2 delimiter, 0 regular ("%" included).
int byteClass(unsigned char c);
inline bool isBlank(unsigned char c) { return byteClass(c) == 1; }
inline bool isDelimiter(unsigned char c) { return byteClass(c) == 2; }
// The PDF white space of the value finder (0, 9, 10, 12, 13, 32).
bool isPdfBlank(unsigned char c);
inline bool isPdfBlankChar(char c) { return isPdfBlank(static_cast<unsigned char>(c)); }

// s.get() and s.peek() straight from the stream's buffer, without a sentry for each byte: the
// same bytes and the same stream states (a stream that is not good gives EOF and fails; the end
// sets eofbit, and failbit too for getByte; a buffer that throws leaves the stream bad).
inline int getByte(std::istream& s) {
  if (!s.good()) {
    s.setstate(std::ios::failbit);
    return EOF;
  }
  try {
    const int c = s.rdbuf()->sbumpc();
    if (c == EOF) s.setstate(std::ios::eofbit | std::ios::failbit);
    return c;
  } catch (...) {
    s.setstate(std::ios::badbit);
    return EOF;
  }
}
inline int peekByte(std::istream& s) {
  if (!s.good()) {
    s.setstate(std::ios::failbit);
    return EOF;
  }
  try {
    const int c = s.rdbuf()->sgetc();
    if (c == EOF) s.setstate(std::ios::eofbit);
    return c;
  } catch (...) {
    s.setstate(std::ios::badbit);
    return EOF;
  }
}

// Reads the next token. At the end of the data the token is one byte that is
// no PDF token and the stream is left failed.
std::istream& readToken(std::istream& s, std::string& token);
// Skips blanks and "%" comments.
void skipComments(std::istream& s);
// true after consuming "<<" or "[".
bool expectDictStart(std::istream& s);
// Reads tokens until one equals text; CFileError when the stream fails first.
bool findToken(std::istream& s, const std::string& text);
// Integer, integer, "obj", then comments skipped.
bool readObjectHeader(std::istream& s);
bool readObjectHeader(std::istream& s, int32_t& num, int32_t& gen);
bool isDigits(const std::string& text);
std::string intToText(int64_t value);

// Stream position; a stream that only hit the end is cleared first so that
// the position can be told.
int64_t tell(std::istream& s);
// Clears the state and seeks; false when the seek failed.
bool seekTo(std::istream& s, int64_t pos);
// Reads the next non-blank byte (C white space); -1 at the end.
int nextNonBlank(std::istream& s);
// Reads an integer as the stream's formatted input does (white space skipped).
bool readInt(std::istream& s, int32_t& v);
bool readInt64(std::istream& s, int64_t& v);
bool readFloat(std::istream& s, float& v);
// Reads count bytes from pos, restoring the position afterwards.
bool readRange(std::istream& s, int64_t from, int64_t to, std::string& out);

// Whether an object's text as the tool writes it (no header, "endobj" left
// off or last) is one well-formed value: balanced dictionaries and arrays,
// names for keys, closed strings, numbers, references and the keywords
// true, false and null; where a stream is allowed, a dictionary with a
// /Length may go on with "stream", its data and "endstream".
bool isSoundObjectText(const std::string& text, bool streamAllowed = true);

}  // namespace PDF_TOOL
