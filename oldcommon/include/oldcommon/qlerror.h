// Errors of the older common library: one value record, thrown by value.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include <unicode/unistr.h>

namespace QelCommon {

using icu::UnicodeString;

enum QLErrorCategory : uint16_t {
  QLErrorCategoryNone = 0,
  QLErrorCategoryQELLIB = 0x0800,
  QLErrorCategoryIO = 0x1000,
};

// The two code groups of the library itself.
enum : uint16_t {
  QLErrorCodeQELLIB = 0x0800,
  QLErrorCodeIO = 0x1000,
};

class QLError {
 public:
  QLError();
  QLError(uint16_t code, const UnicodeString& message, const UnicodeString& source, int32_t line,
          int32_t column, const UnicodeString& uri);
  QLError(const std::bad_alloc& e, const UnicodeString& source);
  QLError(const std::exception& e, const UnicodeString& source);
  QLError(const QLError&) = default;
  QLError& operator=(const QLError&) = default;
  ~QLError() = default;

  QLErrorCategory getErrorCategory() const { return static_cast<QLErrorCategory>(m_code & 0xF800); }
  uint16_t getErrorCode() const { return m_code; }
  void setErrorCode(uint16_t code) { m_code = code; }
  const UnicodeString& getRawMessage() const { return m_message; }
  void setRawMessage(const UnicodeString& m) { m_message = m; }
  const UnicodeString& getSource() const { return m_source; }
  void setSource(const UnicodeString& s) { m_source = s; }
  int32_t getLineNumber() const { return m_line; }
  void setLineNumber(int32_t line) { m_line = line; }
  int32_t getColumnNumber() const { return m_column; }
  void setColumnNumber(int32_t column) { m_column = column; }
  const UnicodeString& getUri() const { return m_uri; }
  void setUri(const UnicodeString& uri) { m_uri = uri; }

  UnicodeString getPositionDescription() const;
  UnicodeString getMessage() const;
  void setMessage(const UnicodeString& message);
  void appendMessage(const UnicodeString& text);
  // Throws a copy unless the code is 0 or a warning (bit 0x400).
  void throwFatalError() const;

 private:
  uint16_t m_code;
  UnicodeString m_message;
  UnicodeString m_source;
  int32_t m_line;
  int32_t m_column;
  UnicodeString m_uri;
};

[[noreturn]] void throwLibraryError(uint16_t code, int32_t sourceId, const UnicodeString& name,
                                    const UnicodeString& name2);
[[noreturn]] void throwIOError(uint16_t code, int32_t sourceId, const UnicodeString& name);
UnicodeString getErrorSourceName(int32_t sourceId);

}  // namespace QelCommon
