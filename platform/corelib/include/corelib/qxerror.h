// The common library's error record, thrown as an exception.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;

// An error: a 16-bit code, a message, the operation that raised it (source),
// a line and a column (-1: none) and the document's URI (empty: none).
// A value type; thrown by value and caught by reference.
class QXError : public std::exception {
public:
  QXError();
  QXError(uint16_t code, const UnicodeString& message,
          const UnicodeString& source = UnicodeString(), int32_t line = -1,
          int32_t column = -1, const UnicodeString& uri = UnicodeString());
  QXError(const QXError& other);
  QXError& operator=(const QXError& other);
  ~QXError() override;

  uint16_t getErrorCode() const { return code_; }
  uint16_t getCode() const { return code_; }
  void setErrorCode(uint16_t code) { code_ = code; }
  // Bits 0xF800 of the code.
  uint16_t getErrorCategory() const { return static_cast<uint16_t>(code_ & 0xF800); }
  bool isError() const { return code_ != 0; }

  // The message as stored.
  const UnicodeString& getRawMessage() const { return message_; }
  void setRawMessage(const UnicodeString& message) { message_ = message; }
  // The message followed by a line feed and the position, when there is one.
  UnicodeString getMessage() const;
  // Stores the message; a trailing line feed and position equal to this
  // error's position is dropped, so getMessage's text can be given back.
  void setMessage(const UnicodeString& message);
  // Appends a line of text to the message.
  void appendMessage(const UnicodeString& text);
  // "Line n, Col m, uri" (each part only when present).
  UnicodeString getPositionDescription() const;

  const UnicodeString& getSource() const { return source_; }
  void setSource(const UnicodeString& source) { source_ = source; }
  int32_t getLineNumber() const { return line_; }
  void setLineNumber(int32_t line) { line_ = line; }
  int32_t getColumnNumber() const { return column_; }
  void setColumnNumber(int32_t column) { column_ = column; }
  const UnicodeString& getUri() const { return uri_; }
  void setUri(const UnicodeString& uri) { uri_ = uri; }

  // Throws a copy of this record; never returns.
  [[noreturn]] void throwFatalError() const;

  // The message in UTF-8.
  const char* what() const noexcept override;

private:
  uint16_t code_ = 0;
  UnicodeString message_;
  UnicodeString source_;
  int32_t line_ = -1;
  int32_t column_ = -1;
  UnicodeString uri_;
  mutable std::string what_;
};

// A text built from a template with the placeholders {0} to {3}.
// "{{" stands for "{"; a placeholder with no argument becomes empty text.
class QXMessage {
public:
  explicit QXMessage(const UnicodeString& pattern) : pattern_(pattern) {}
  QXMessage& arg(const UnicodeString& value);
  UnicodeString toString() const;
  operator UnicodeString() const { return toString(); }

  static UnicodeString format(const UnicodeString& pattern,
                              const UnicodeString& a0 = UnicodeString(),
                              const UnicodeString& a1 = UnicodeString(),
                              const UnicodeString& a2 = UnicodeString(),
                              const UnicodeString& a3 = UnicodeString());

private:
  UnicodeString pattern_;
  UnicodeString args_[4];
  int count_ = 0;
};

}  // namespace QXCommonNS
