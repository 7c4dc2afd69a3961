/*
 * Splits bytes from a stream, a block of memory or a series of content parts into PDF tokens. All
 * reading goes through one window: windowStart_ + cursor_ is the absolute position, and a stream
 * refills the window while a content source swaps it for its next part. nextToken returns a
 * token's kind and leaves its value in members; after an opening '/', '(' or '<' the caller reads
 * the body with readName, readLiteralString or readHexString. QXPDFLexerMark brings a position
 * back through pending_, which must be applied before cursor_ is used.
 */
#include "pdfcore/qxpdflexer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>

namespace QXPDFNS {
namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Gives -1 for anything that is not a hex digit, including the -1 that stands for the end of the
// data.
int hexDigit(int c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 0 white-space, 1 delimiter, 2 regular.
constexpr auto kClasses = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = 2;
  for (int c : {0, 9, 10, 12, 13, 32}) t[c] = 0;
  for (int c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] = 1;
  return t;
}();

// 1e22 is the last power of ten that a double holds exactly, which is why the exact path in
// classify stops at 22 fraction digits.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// from_chars does not accept a leading plus sign, so it is stepped over. Unlike strtod, it does
// not depend on the locale.
double toDouble(const char* b, size_t n) {
  const char* e = b + n;
  if (b != e && *b == '+') ++b;
  double v = 0;
  std::from_chars(b, e, v);
  return v;
}

}  // namespace

// Allocates the buffer but reads nothing yet. The stream stays the caller's and must outlive the
// lexer.
QXPDFLexer::QXPDFLexer(std::istream* stream) : stream_(stream) {
  ownWindow_ = new unsigned char[WINDOW_SIZE];
  window_ = ownWindow_;
}

// Reads the caller's bytes in place, so they must outlive the lexer. Null bytes or a negative
// length give an empty window.
QXPDFLexer::QXPDFLexer(const unsigned char* bytes, int32_t length)
    : window_(bytes), windowLength_(bytes && length > 0 ? length : 0) {}

// Borrows the string's own storage: the string must outlive the lexer and must not be changed
// meanwhile.
QXPDFLexer::QXPDFLexer(const std::string& bytes)
    : window_(reinterpret_cast<const unsigned char*>(bytes.data())),
      windowLength_(static_cast<int32_t>(bytes.size())) {}

QXPDFLexer::QXPDFLexer(QXPDFContentSource* content) : content_(content) { nextPart(); }

// Frees just the buffer made for a stream; window_ may point at memory that belongs to someone
// else.
QXPDFLexer::~QXPDFLexer() { delete[] ownWindow_; }

// The end of the data keeps a class of its own, -1, so a test for "not regular" holds there too.
int QXPDFLexer::charClass(int c) {
  if (c < 0 || c > 255) return c == -1 ? -1 : 2;
  return kClasses[c];
}

// Carries out a jump that was put off. seek clears pending_, so it happens once.
void QXPDFLexer::applyPending() {
  if (pending_) {
    const int32_t p = *pending_;
    seek(p);
  }
}

// Loads the window that follows the current one. At the end of the stream it leaves an empty
// window there, so the position stays right.
bool QXPDFLexer::refill() {
  if (!stream_) return false;
  return fillBuffer(windowStart_ + windowLength_) > 0;
}

// Positions start again at 0 in each part. True means a part was supplied, even an empty one, so
// callers must loop.
bool QXPDFLexer::nextPart() {
  if (!content_) return false;
  const unsigned char* data = nullptr;
  int32_t length = 0;
  if (!content_->nextContentPart(data, length)) return false;
  window_ = data;
  windowLength_ = data && length > 0 ? length : 0;
  windowStart_ = 0;
  cursor_ = 0;
  pending_.reset();
  return true;
}

int QXPDFLexer::getChar() {
  if (!ensure()) return -1;
  return window_[cursor_++];
}

// After a result other than -1 the byte is in the window, so a caller may step over it with
// ++cursor_ alone.
int QXPDFLexer::peekChar() {
  if (!ensure()) return -1;
  return window_[cursor_];
}

// Returns the next byte that is not white-space without consuming it, or -1 at the end. Whole
// windows are scanned at a time, and the outer loop goes on when one runs out.
int QXPDFLexer::skipWhiteSpace() {
  while (ensure()) {
    const unsigned char* p = window_ + cursor_;
    const unsigned char* const end = window_ + windowLength_;
    while (p < end && kClasses[*p] == 0) ++p;
    cursor_ = static_cast<int32_t>(p - window_);
    if (p < end) return *p;
  }
  return -1;
}

void QXPDFLexer::skipLine() {
  for (;;) {
    const int c = getChar();
    if (c < 0 || c == '\n') return;
    // CR LF is one line end, and so is a CR alone. peekChar finds the LF even when it falls in the
    // next window.
    if (c == '\r') {
      if (peekChar() == '\n') getChar();
      return;
    }
  }
}

// The line end itself is not consumed, so the caller has to skip it before the next line. A final
// '\n' in the result says that the line end was reached: "abc" followed by CR gives "abc\n" with
// maxCount 4, but "abc" with maxCount 3.
std::string QXPDFLexer::readLine(int32_t maxCount) {
  std::string out;
  while (static_cast<int32_t>(out.size()) < maxCount) {
    const int c = peekChar();
    if (c < 0) break;
    if (c == '\r' || c == '\n') {
      out += '\n';
      return out;
    }
    out += static_cast<char>(c);
    ++cursor_;
  }
  return out;
}

// Copies window by window and returns the number of bytes copied, which is less than count when
// the data ends first.
int32_t QXPDFLexer::readBytes(int32_t count, unsigned char* out) {
  tokenPos_ = getPosition();
  int32_t done = 0;
  while (done < count && ensure()) {
    int32_t n = windowLength_ - cursor_;
    if (n > count - done) n = count - done;
    std::memcpy(out + done, window_ + cursor_, static_cast<size_t>(n));
    cursor_ += n;
    done += n;
  }
  return done;
}

int32_t QXPDFLexer::getPosition() {
  applyPending();
  return windowStart_ + cursor_;
}

bool QXPDFLexer::seek(int32_t position) {
  pending_.reset();
  // The end of the window counts as inside, so a jump there keeps the window and needs no stream
  // access.
  if (position >= windowStart_ && position <= windowStart_ + windowLength_) {
    cursor_ = position - windowStart_;
    return true;
  }
  if (stream_ && position >= 0) {
    stream_->clear();
    stream_->seekg(static_cast<std::streamoff>(base_) + position);
    if (!stream_->fail()) {
      // The window is emptied and not filled; the next read loads it from here, so several seeks
      // in a row cost no reads.
      windowLength_ = 0;
      cursor_ = 0;
      windowStart_ = position;
      return true;
    }
    stream_->clear();
  }
  cursor_ = windowLength_;
  if (stream_) windowStart_ = INT32_MAX - windowLength_;  // no further reads
  return false;
}

void QXPDFLexer::seekToEnd() {
  pending_.reset();
  if (stream_) {
    stream_->clear();
    stream_->seekg(0, std::ios::end);
    const std::streamoff len = stream_->tellg();
    stream_->clear();
    windowStart_ = static_cast<int32_t>(len - base_);
    windowLength_ = 0;
    cursor_ = 0;
    return;
  }
  cursor_ = windowLength_;
}

// A negative position means the current one. The stream's flags are cleared before the seek
// because an earlier short read at the end sets failbit, and seekg would then fail. Returns the
// number of bytes loaded, 0 at the end.
int32_t QXPDFLexer::fillBuffer(int32_t position) {
  if (!stream_) return 0;
  windowStart_ = position >= 0 ? position : getPosition();
  stream_->clear();
  stream_->seekg(static_cast<std::streamoff>(base_) + windowStart_);
  int32_t n = 0;
  if (!stream_->fail()) {
    stream_->read(reinterpret_cast<char*>(ownWindow_), WINDOW_SIZE);
    n = static_cast<int32_t>(stream_->gcount());
  }
  stream_->clear();
  windowLength_ = n;
  cursor_ = 0;
  return n;
}

// For a stream this is the length of the whole stream, with the bytes before base_ included. It
// can also move the window: when more than WINDOW_SIZE bytes follow base_, the last WINDOW_SIZE
// bytes are loaded and the cursor is put at their start.
int64_t QXPDFLexer::getLength() {
  if (!stream_) return windowLength_;
  stream_->clear();
  stream_->seekg(0, std::ios::end);
  const int64_t len = static_cast<int64_t>(stream_->tellg());
  if (len < 0) {
    stream_->clear();
    return len;
  }
  // There must be nothing to read at the reported end; otherwise the length is refused with -1.
  if (stream_->peek() != std::char_traits<char>::eof()) {
    stream_->clear();
    return -1;
  }
  stream_->clear();
  if (base_ + WINDOW_SIZE < len) fillBuffer(static_cast<int32_t>(len - base_ - WINDOW_SIZE));
  return len;
}

// Moves the stream's own read position but not the window, which does no harm because fillBuffer
// seeks before it reads. For a content source it counts the current part alone.
int64_t QXPDFLexer::bytesLeft() {
  const int64_t here = getPosition();
  if (!stream_) return windowLength_ > here ? windowLength_ - here : 0;
  stream_->clear();
  stream_->seekg(0, std::ios::end);
  const int64_t len = static_cast<int64_t>(stream_->tellg());
  stream_->clear();
  const int64_t left = len - base_ - here;
  return left > 0 ? left : 0;
}

// Takes and returns offsets into the window, not absolute positions, and finds only a match that
// lies wholly inside it.
int32_t QXPDFLexer::findInBuffer(const std::string& text, int32_t start) const {
  if (text.empty() || start < 0) return -1;
  const int32_t n = static_cast<int32_t>(text.size());
  for (int32_t i = start; i + n <= windowLength_; ++i) {
    if (std::memcmp(window_ + i, text.data(), static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

int32_t QXPDFLexer::rfindInBuffer(const std::string& text, int32_t index) const {
  const int32_t n = static_cast<int32_t>(text.size());
  if (n == 0) return -1;
  // The match must end at or before index: for a text of 9 bytes and index 100 the first place
  // tried is 91. The next line keeps the compare inside the window.
  int32_t i = index - n;
  if (i > windowLength_ - n) i = windowLength_ - n;
  for (; i >= 0; --i) {
    if (std::memcmp(window_ + i, text.data(), static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

// Searches forward from the current position and returns an absolute position, or 0 when nothing
// is found. The mark brings the caller's position back afterwards, although the window may by then
// be a different one.
int32_t QXPDFLexer::search(const std::string& text, int flags) {
  if (text.empty()) return 0;
  QXPDFLexerMark mark(*this);
  // The byte at an absolute position, loading the window that holds it.
  auto byteAt = [this](int64_t p) -> int {
    if (p < 0) return -1;
    if (p >= windowStart_ && p < windowStart_ + windowLength_) return window_[p - windowStart_];
    if (!stream_ || p > INT32_MAX) return -1;
    if (fillBuffer(static_cast<int32_t>(p)) <= 0) return -1;
    return window_[0];
  };
  const int32_t n = static_cast<int32_t>(text.size());
  int64_t p = getPosition();
  for (;;) {
    if (byteAt(p) < 0) return 0;
    // Worked out after byteAt, which may have replaced the window.
    const int32_t off = static_cast<int32_t>(p - windowStart_);
    const void* hit = std::memchr(window_ + off, static_cast<unsigned char>(text[0]),
                                  static_cast<size_t>(windowLength_ - off));
    if (!hit) {
      p = static_cast<int64_t>(windowStart_) + windowLength_;
      continue;
    }
    p = windowStart_ + (static_cast<const unsigned char*>(hit) - window_);
    bool match = true;
    // Compares through byteAt so that a match may run across two windows. p is an absolute
    // position and stays valid when the window changes.
    for (int32_t k = 1; k < n && match; ++k) match = byteAt(p + k) == static_cast<unsigned char>(text[k]);
    if (match && (flags & SEARCH_LINE_START)) {
      const int b = byteAt(p - 1);
      match = b == '\r' || b == '\n';
    }
    // The end of the data has class -1 and therefore counts as the end of a word.
    if (match && (flags & SEARCH_WORD_END)) match = charClass(byteAt(p + n)) != 2;
    if (match) {
      int64_t r = p;
      // Steps back over the line ends before the match: with "abc", CR, LF, "xref" the match is at
      // 5 and the result is 3.
      if (flags & SEARCH_BEFORE_EOL) {
        while (r > 0) {
          const int b = byteAt(r - 1);
          if (b != '\r' && b != '\n') break;
          --r;
        }
      }
      return static_cast<int32_t>(r);
    }
    ++p;
  }
}

// Makes position 0 mean this byte of the stream. The window held bytes counted from the old base,
// so it is reloaded at once and reading starts again from 0.
void QXPDFLexer::setBaseOffset(int32_t offset) {
  base_ = offset;
  if (stream_) fillBuffer(0);
}

void QXPDFLexer::unread() {
  // Must come first, or the step back would be taken from a position that is about to be replaced.
  applyPending();
  if (cursor_ > 0) --cursor_;
  else seek(getPosition() - 1);
}

// Appends to text_ without clearing it, so callers must set it up first. A run cut by the end of
// the window goes on in the next one.
void QXPDFLexer::readRegularRun() {
  while (ensure()) {
    const unsigned char* const start = window_ + cursor_;
    const unsigned char* const end = window_ + windowLength_;
    const unsigned char* p = start;
    while (p < end && kClasses[*p] == 2) ++p;
    text_.append(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
    cursor_ = static_cast<int32_t>(p - window_);
    if (p < end) return;
  }
}

// Decides between integer, real and keyword, and sets real_ for both number kinds. The text must
// not be empty. Words such as "1.2.3", "1e5" and "--5" are keywords, as is a sign alone.
int32_t QXPDFLexer::classify(const char* t, size_t n) {
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == n) return QXPDFTokenKeyword;
  // The digits as one integer and the count of those after the point, while they fit.
  uint64_t mantissa = 0;
  size_t digits = 0, fraction = 0;
  bool real = false;
  for (size_t k = i; k < n; ++k) {
    const char c = t[k];
    if (isDigit(c)) {
      // Leading zeros are not counted, so "000123" has 3 digits. Digits past the 19th are left out
      // of the mantissa, which keeps it within 64 bits.
      if (mantissa != 0 || c != '0') ++digits;
      mantissa = digits <= 19 ? mantissa * 10 + static_cast<uint64_t>(c - '0') : mantissa;
      if (real) ++fraction;
    } else if (c == '.' && !real) {
      real = true;
    } else {
      return QXPDFTokenKeyword;
    }
  }
  if (real && n - i == 1) return QXPDFTokenKeyword;  // a point alone
  const bool negative = t[0] == '-';
  // 15 digits fit exactly in a double. "123.45" gives mantissa 12345 and fraction 2, hence 12345 /
  // 100.
  const bool exact = digits <= 15 && fraction <= 22;
  double d;
  if (exact) {
    // Both exact, so the quotient is the correctly rounded value of the text.
    d = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    if (negative) d = -d;
  } else {
    d = toDouble(t, n);
  }
  // A number past the largest real is infinite (refused where operands must be finite).
  real_ = std::fabs(d) <= std::numeric_limits<float>::max() ? static_cast<float>(d)
                                                            : std::copysign(std::numeric_limits<float>::infinity(), d);
  if (real) return QXPDFTokenReal;
  if (exact) {
    const int64_t v = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
    // Values up to 4294967295 count as integers and keep their 32 bits, so 4294967295 is stored as
    // -1. Anything beyond is returned as a real, whose value is already in real_.
    if (v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX)) {
      integer_ = static_cast<int32_t>(static_cast<uint32_t>(v));
      return QXPDFTokenInteger;
    }
    return QXPDFTokenReal;
  }
  if (d >= -2147483648.0 && d <= 2147483647.0) {
    integer_ = static_cast<int32_t>(std::strtol(std::string(t, n).c_str(), nullptr, 10));
    return QXPDFTokenInteger;
  }
  if (d >= 2147483648.0 && d <= 4294967295.0) {
    integer_ = static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(std::string(t, n).c_str(), nullptr, 10)));
    return QXPDFTokenInteger;
  }
  return QXPDFTokenReal;
}

// The token's text ends up either in text_ or, without a copy, as pendingText_ pointing into the
// window; clearing pendingText_ first drops the pointer of the previous token.
int32_t QXPDFLexer::nextToken(int flags) {
  pendingText_ = nullptr;
  if (!stream_ && !pending_) {
    // Most tokens of data in memory are a word or a number ending inside the window, read
    // here in one pass; the rest take the general way below from where they start.
    const unsigned char* const end = window_ + windowLength_;
    const unsigned char* p = window_ + cursor_;
    while (p < end && kClasses[*p] == 0) ++p;
    if (p < end && kClasses[*p] == 2) {
      // A number of at most 15 digits is valued as it is scanned, as classify values it.
      const unsigned char* const start = p;
      const bool negative = *p == '-';
      if (negative || *p == '+') ++p;
      uint64_t mantissa = 0;
      int digits = 0, point = -1;
      for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(*p) - '0';
        if (d < 10) {
          // This may wrap on a long run of digits, but the value is used only when there are at
          // most 15.
          mantissa = mantissa * 10 + d;
          ++digits;
        } else if (*p == '.' && point < 0) {
          point = digits;
        } else {
          break;
        }
      }
      // Regular bytes are left after the number, as in "12abc" or "1.2.3", so the whole run is a
      // word.
      const bool word = p < end && kClasses[*p] == 2;
      while (p < end && kClasses[*p] == 2) ++p;
      // A run that touches the end of the window is left to the general way. No member has been
      // changed by then, so it starts from the same place.
      if (p < end) {
        tokenPos_ = windowStart_ + static_cast<int32_t>(start - window_);
        cursor_ = static_cast<int32_t>(p - window_);
        pendingText_ = start;
        pendingLength_ = static_cast<size_t>(p - start);
        if (word || digits == 0) return kind_ = QXPDFTokenKeyword;
        if (digits > 15) return kind_ = classify(reinterpret_cast<const char*>(start), pendingLength_);
        // For "12.50" there are 4 digits with the point after 2, so fraction is 2 and the value is
        // 1250 / 100.
        const int fraction = point < 0 ? 0 : digits - point;
        double v = static_cast<double>(mantissa);
        if (fraction > 0) v /= kPowersOfTen[fraction];
        if (negative) v = -v;
        real_ = static_cast<float>(v);
        if (point >= 0) return kind_ = QXPDFTokenReal;
        const int64_t n = negative ? -static_cast<int64_t>(mantissa) : static_cast<int64_t>(mantissa);
        if (n < INT32_MIN || n > static_cast<int64_t>(UINT32_MAX)) return kind_ = QXPDFTokenReal;
        integer_ = static_cast<int32_t>(static_cast<uint32_t>(n));
        return kind_ = QXPDFTokenInteger;
      }
    }
  }
  for (;;) {
    const int c = skipWhiteSpace();
    if (c < 0) {
      // The loop also passes over empty parts. With STAY_IN_PART the end of the current part is
      // reported as the end.
      if (content_ && !(flags & STAY_IN_PART) && nextPart()) continue;
      tokenPos_ = getPosition();
      return kind_ = QXPDFTokenEnd;
    }
    tokenPos_ = windowStart_ + cursor_;  // skipWhiteSpace took any pending position
    ++cursor_;
    switch (c) {
      case '%':
        if (flags & SKIP_COMMENTS) {
          skipLine();
          continue;
        }
        text_.assign(1, '%');
        return kind_ = QXPDFTokenPercent;
      case '(': case ')': case '[': case ']': case '{': case '}':
        text_.assign(1, static_cast<char>(c));
        return kind_ = c;
      // A doubled delimiter returns the negated character code: '<' alone is 60 and "<<" is -60.
      case '/': case '<': case '>':
        if (peekChar() == c) {
          ++cursor_;
          text_.assign(2, static_cast<char>(c));
          return kind_ = -c;
        }
        text_.assign(1, static_cast<char>(c));
        return kind_ = c;
      default: {
        // The run as far as the window goes in one copy; from a stream it may go on.
        const unsigned char* const start = window_ + cursor_ - 1;
        const unsigned char* const end = window_ + windowLength_;
        const unsigned char* p = start + 1;
        while (p < end && kClasses[*p] == 2) ++p;
        const size_t n = static_cast<size_t>(p - start);
        cursor_ = static_cast<int32_t>(p - window_);
        // Text from a stream is copied because a refill overwrites the buffer. A run that ends
        // inside memory can be pointed at where it lies.
        if (p == end || stream_) {
          text_.assign(reinterpret_cast<const char*>(start), n);
          if (p == end) readRegularRun();
          return kind_ = classify(text_.data(), text_.size());
        }
        pendingText_ = start;
        pendingLength_ = n;
        return kind_ = classify(reinterpret_cast<const char*>(start), n);
      }
    }
  }
}

// Call this right after the slash. A delimiter, white-space or the end of the data at once gives
// an empty name, which is valid.
int32_t QXPDFLexer::readName() {
  pendingText_ = nullptr;
  text_.clear();
  if (charClass(peekChar()) != 2) return kind_ = QXPDFTokenKeyword;
  readRegularRun();
  if (text_.find('#') != std::string::npos) {
    std::string out;
    out.reserve(text_.size());
    for (size_t i = 0; i < text_.size(); ++i) {
      if (text_[i] != '#') {
        out += text_[i];
        continue;
      }
      // "A#20B" becomes "A B". A '#' without two hex digits after it makes the name malformed, and
      // text_ then keeps the undecoded form.
      const int hi = i + 1 < text_.size() ? hexDigit(static_cast<unsigned char>(text_[i + 1])) : -1;
      const int lo = i + 2 < text_.size() ? hexDigit(static_cast<unsigned char>(text_[i + 2])) : -1;
      if (hi < 0 || lo < 0) return kind_ = QXPDFTokenMalformed;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    text_.swap(out);
  }
  // The limit applies to the decoded bytes, so each #xx counts as one.
  if (text_.size() > 127) return kind_ = QXPDFTokenNameTooLong;
  return kind_ = QXPDFTokenKeyword;
}

// Call this after the opening parenthesis. With nested set, the text is added to what text_
// already holds. If the data ends before the closing parenthesis the result is
// QXPDFTokenMalformed, and text_ keeps what was read.
int32_t QXPDFLexer::readLiteralString(bool nested) {
  pendingText_ = nullptr;
  if (!nested) text_.clear();
  // Balanced parentheses stay in the text; a count keeps deep nesting off the stack.
  int64_t depth = 0;
  for (;;) {
    const int c = getChar();
    switch (c) {
      case -1:
        return kind_ = QXPDFTokenMalformed;
      case '\r':
        if (peekChar() == '\n') getChar();
        text_ += '\n';
        break;
      case '(':
        text_ += '(';
        ++depth;
        break;
      case ')':
        if (depth == 0) return kind_ = QXPDFTokenParenClose;
        text_ += ')';
        --depth;
        break;
      case '\\': {
        const int e = getChar();
        switch (e) {
          case -1: return kind_ = QXPDFTokenMalformed;
          // A backslash before a line end joins the two lines, so nothing is added.
          case '\r':
            if (peekChar() == '\n') getChar();
            break;
          case '\n': break;
          case 'n': text_ += '\n'; break;
          case 'r': text_ += '\r'; break;
          case 't': text_ += '\t'; break;
          case 'b': text_ += '\b'; break;
          case 'f': text_ += '\f'; break;
          default:
            // Takes up to three octal digits and stops early at any other byte: \0053 is byte 5
            // followed by the character '3'. Only the low 8 bits are kept, so \777 gives 255.
            if (e >= '0' && e <= '7') {
              int v = e - '0';
              for (int k = 0; k < 2; ++k) {
                const int d = peekChar();
                if (d < '0' || d > '7') break;
                getChar();
                v = v * 8 + (d - '0');
              }
              text_ += static_cast<char>(v & 0xFF);
            } else {
              // The backslash is dropped and the character kept. An escaped parenthesis therefore
              // does not change depth.
              text_ += static_cast<char>(e);
            }
        }
        break;
      }
      default:
        text_ += static_cast<char>(c);
    }
  }
}

// Call this after the '<'. A byte that is neither a hex digit nor '>' ends the string as malformed
// and is left unread.
int32_t QXPDFLexer::readHexString() {
  pendingText_ = nullptr;
  text_.clear();
  for (;;) {
    const int c = skipWhiteSpace();
    const int hi = hexDigit(c);
    if (hi < 0) {
      if (c == '>') {
        ++cursor_;
        return kind_ = QXPDFTokenGreater;
      }
      return kind_ = QXPDFTokenMalformed;
    }
    ++cursor_;
    // White space may fall between the two digits of a byte too.
    const int lo = hexDigit(skipWhiteSpace());
    // An odd last digit is taken as if followed by 0: <901FA> gives the bytes 90 1F A0. The '>'
    // stays unread for the next pass.
    if (lo >= 0) ++cursor_;
    text_ += static_cast<char>(hi * 16 + (lo >= 0 ? lo : 0));
  }
}

// Saves the current position for the life of the mark; getPosition first applies any jump still
// pending from an earlier mark.
QXPDFLexerMark::QXPDFLexerMark(QXPDFLexer& lexer)
    : lexer_(lexer), guard_(lexer.getLock()), saved_(lexer.getPosition()) {}

QXPDFLexerMark::QXPDFLexerMark(QXPDFLexer& lexer, int32_t position)
    : lexer_(lexer), guard_(lexer.getLock()), saved_(lexer.getPosition()) {
  lexer_.seek(position);
}

// Notes the position without seeking; the jump is made at the next use that needs it. guard_ is
// destroyed after this body, so the position is set before the guard is released.
QXPDFLexerMark::~QXPDFLexerMark() { lexer_.setPendingPosition(saved_); }

}  // namespace QXPDFNS
