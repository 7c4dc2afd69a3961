// The error record and message templates.
#include "corelib/qxerror.h"

#include "corelib/qxstring.h"

namespace QXCommonNS {

QXError::QXError() = default;

QXError::QXError(uint16_t code, const UnicodeString& message, const UnicodeString& source,
                 int32_t line, int32_t column, const UnicodeString& uri)
    : code_(code), message_(message), source_(source), line_(line), column_(column), uri_(uri) {}

QXError::QXError(const QXError& o)
    : std::exception(o),
      code_(o.code_),
      message_(o.message_),
      source_(o.source_),
      line_(o.line_),
      column_(o.column_),
      uri_(o.uri_) {}

QXError& QXError::operator=(const QXError& o) {
  if (this != &o) {
    code_ = o.code_;
    message_ = o.message_;
    source_ = o.source_;
    line_ = o.line_;
    column_ = o.column_;
    uri_ = o.uri_;
    what_.clear();
  }
  return *this;
}

QXError::~QXError() = default;

UnicodeString QXError::getPositionDescription() const {
  UnicodeString d;
  if (line_ != -1) {
    d += u"Line ";
    d += UnicodeString::fromUTF8(std::to_string(line_));
    d += u", ";
  }
  if (column_ != -1) {
    d += u"Col ";
    d += UnicodeString::fromUTF8(std::to_string(column_));
    d += u", ";
  }
  d += uri_;
  return d;
}

UnicodeString QXError::getMessage() const {
  UnicodeString pos = getPositionDescription();
  if (pos.isEmpty()) return message_;
  UnicodeString m = message_;
  m += u'\n';
  m += pos;
  return m;
}

void QXError::setMessage(const UnicodeString& message) {
  message_ = message;
  UnicodeString pos = getPositionDescription();
  if (pos.isEmpty()) return;
  UnicodeString tail = UnicodeString(u'\n') + pos;
  if (message_.length() >= tail.length() && message_.endsWith(tail))
    message_.truncate(message_.length() - tail.length());
}

void QXError::appendMessage(const UnicodeString& text) {
  if (text.isEmpty()) return;
  if (!message_.isEmpty()) message_ += u'\n';
  message_ += text;
}

void QXError::throwFatalError() const { throw QXError(*this); }

const char* QXError::what() const noexcept {
  try {
    what_.clear();
    getMessage().toUTF8String(what_);
    return what_.c_str();
  } catch (...) {
    return "QXError";
  }
}

QXMessage& QXMessage::arg(const UnicodeString& value) {
  if (count_ < 4) args_[count_++] = value;
  return *this;
}

UnicodeString QXMessage::toString() const {
  return format(pattern_, args_[0], args_[1], args_[2], args_[3]);
}

UnicodeString QXMessage::format(const UnicodeString& pattern, const UnicodeString& a0,
                                const UnicodeString& a1, const UnicodeString& a2,
                                const UnicodeString& a3) {
  const UnicodeString* args[4] = {&a0, &a1, &a2, &a3};
  UnicodeString out;
  const int32_t n = pattern.length();
  for (int32_t i = 0; i < n; ++i) {
    UChar c = pattern.charAt(i);
    if (c == u'{' && i + 2 < n && pattern.charAt(i + 2) == u'}' && pattern.charAt(i + 1) >= u'0' &&
        pattern.charAt(i + 1) <= u'3') {
      out += *args[pattern.charAt(i + 1) - u'0'];
      i += 2;
    } else if (c == u'{' && i + 1 < n && pattern.charAt(i + 1) == u'{') {
      out += u'{';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace QXCommonNS
