// Tokens of PDF syntax over a stream (through a 4096-byte window), a block of memory,
// or the parts of a page's content one after the other.
#pragma once
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "corelib/qxlock.h"
#include "pdfcore/qxpdfdefs.h"

namespace QXPDFNS {

enum QXPDFTokenType : int32_t {
  QXPDFTokenNone = -1,
  QXPDFTokenMalformed = -2,
  QXPDFTokenNameTooLong = -3,
  QXPDFTokenEnd = -10,
  QXPDFTokenInteger = -12,
  QXPDFTokenReal = -13,
  QXPDFTokenKeyword = -14,
  QXPDFTokenDoubleSlash = -47,
  QXPDFTokenDictOpen = -60,
  QXPDFTokenDictClose = -62,
  QXPDFTokenPercent = 37,
  QXPDFTokenParenOpen = 40,
  QXPDFTokenParenClose = 41,
  QXPDFTokenSlash = 47,
  QXPDFTokenLess = 60,
  QXPDFTokenGreater = 62,
  QXPDFTokenBracketOpen = 91,
  QXPDFTokenBracketClose = 93,
  QXPDFTokenBraceOpen = 123,
  QXPDFTokenBraceClose = 125,
};

// Supplies the next part of a content; false when there is none.
class QXPDFContentSource {
public:
  virtual ~QXPDFContentSource() = default;
  virtual bool nextContentPart(const unsigned char*& data, int32_t& length) = 0;
};

class QXPDFLexer {
public:
  static constexpr int32_t WINDOW_SIZE = 4096;
  enum { SKIP_COMMENTS = 1, STAY_IN_PART = 2 };
  enum { SEARCH_LINE_START = 1, SEARCH_WORD_END = 2, SEARCH_BEFORE_EOL = 4 };

  explicit QXPDFLexer(std::istream* stream);
  QXPDFLexer(const unsigned char* bytes, int32_t length);
  explicit QXPDFLexer(const std::string& bytes);
  explicit QXPDFLexer(QXPDFContentSource* content);
  ~QXPDFLexer();
  QXPDFLexer(const QXPDFLexer&) = delete;
  QXPDFLexer& operator=(const QXPDFLexer&) = delete;

  // 0 white-space, 1 delimiter, 2 regular, -1 end of data.
  static int charClass(int c);

  int getChar();
  int peekChar();
  int skipWhiteSpace();
  void skipLine();
  std::string readLine(int32_t maxCount);
  int32_t readBytes(int32_t count, unsigned char* out);
  int32_t getPosition();
  bool seek(int32_t position);
  void seekToEnd();
  int32_t fillBuffer(int32_t position);
  int64_t getLength();
  // Bytes from the current position to the end of the data (an estimate of 0 or more).
  int64_t bytesLeft();
  int32_t findInBuffer(const std::string& text, int32_t start) const;
  int32_t rfindInBuffer(const std::string& text, int32_t index) const;
  int32_t search(const std::string& text, int flags);
  void setBaseOffset(int32_t offset);
  int32_t getBaseOffset() const { return base_; }
  // Steps back one byte (the parser's split of "//").
  void unread();

  int32_t nextToken(int flags = 0);
  int32_t readName();
  int32_t readLiteralString(bool nested = false);
  int32_t readHexString();

  int32_t getTokenType() const { return kind_; }
  std::string getTokenString() const { return tokenText(); }
  // The token's text without a copy; valid until the lexer moves on.
  std::string_view tokenView() const {
    if (pendingText_) return std::string_view(reinterpret_cast<const char*>(pendingText_), pendingLength_);
    return text_;
  }
  const std::string& tokenText() const {
    if (pendingText_) {
      text_.assign(reinterpret_cast<const char*>(pendingText_), pendingLength_);
      pendingText_ = nullptr;
    }
    return text_;
  }
  float getRealValue() const { return real_; }
  int32_t getIntegerValue() const { return integer_; }
  int32_t getTokenPosition() const { return tokenPos_; }
  void setTokenPosition(int32_t p) { tokenPos_ = p; }
  bool isMemory() const { return stream_ == nullptr && content_ == nullptr; }
  bool isContent() const { return content_ != nullptr; }

  QXCommonNS::QXLock& getLock() { return lock_; }
  void setPendingPosition(int32_t p) { pending_ = p; }

private:
  void applyPending();
  // Makes a byte available at the cursor; false at end of data (of the part).
  bool ensure() {
    if (pending_) applyPending();
    return cursor_ < windowLength_ || refill();
  }
  bool refill();
  bool nextPart();
  void readRegularRun();
  int32_t classify(const char* text, size_t length);

  int32_t kind_ = -1;
  mutable std::string text_;
  // A number's text while it lies in data that stays put until the next token (data in
  // memory, a content's part): copied only when asked for.
  mutable const unsigned char* pendingText_ = nullptr;
  size_t pendingLength_ = 0;
  float real_ = 0;
  int32_t integer_ = 0;
  int32_t tokenPos_ = 0;
  QXCommonNS::QXLock lock_;
  std::istream* stream_ = nullptr;
  const unsigned char* window_ = nullptr;
  int32_t windowStart_ = 0;
  int32_t cursor_ = 0;
  int32_t windowLength_ = 0;
  unsigned char* ownWindow_ = nullptr;
  std::optional<int32_t> pending_;
  QXPDFContentSource* content_ = nullptr;
  int32_t base_ = 0;
};

// Holds the lexer's lock and brings its position back when released.
class QXPDFLexerMark {
public:
  explicit QXPDFLexerMark(QXPDFLexer& lexer);
  QXPDFLexerMark(QXPDFLexer& lexer, int32_t position);
  ~QXPDFLexerMark();
  QXPDFLexerMark(const QXPDFLexerMark&) = delete;
  QXPDFLexerMark& operator=(const QXPDFLexerMark&) = delete;

private:
  QXPDFLexer& lexer_;
  QXCommonNS::QXMutex guard_;
  int32_t saved_;
};

}  // namespace QXPDFNS
