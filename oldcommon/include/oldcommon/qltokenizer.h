// Splits a property value's text into numbers, names, strings, "#" colours and single characters,
// and reads them as typed values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

#include "oldcommon/qlvalue.h"

namespace QelCommon {

enum QLTokenKind : int32_t {
  QLTokenEnd = -1,
  QLTokenNumber = -2,
  QLTokenName = -3,
  QLTokenNone = -4,
  QLTokenString = -5,
  QLTokenColor = -6,
};

class QLTokenizer {
 public:
  explicit QLTokenizer(const UnicodeString& text);

  // The kind of the next token: a QLTokenKind or a character's code.
  int32_t nextToken();
  void pushBack() { m_pushedBack = true; }
  QLValue nextTokenValue();
  QLValue nextTokenValueSigned();
  QLValue nextTokenValueExp();
  // Also reads a parenthesised group or a function form whole, as an unknown string.
  QLValue nextTokenValueFunc();
  UnicodeString nextSeparatedValue(char16_t separator);
  bool skipSeparator(char16_t separator);
  bool scanSeparator(char16_t separator) const;

  int32_t getTokenKind() const { return m_kind; }
  double getNumber() const { return m_number; }
  const UnicodeString& getTokenText() const { return m_tokenText; }
  // The next unread character in the tokenizer's own NUL-terminated copy.
  const char16_t* getPtr() const { return m_source.c_str() + m_pos; }

  static bool isNameStartChar(char16_t c);
  static bool isNameChar(char16_t c);

 private:
  char16_t at(size_t pos) const { return pos < m_source.size() ? m_source[pos] : char16_t(0); }
  char16_t cur() const { return at(m_pos); }
  void skipSpace();
  void readNumber();

  int32_t m_kind = QLTokenNone;
  double m_number = 0;
  UnicodeString m_tokenText;
  std::u16string m_source;
  size_t m_pos = 0;
  bool m_pushedBack = false;
};

}  // namespace QelCommon
