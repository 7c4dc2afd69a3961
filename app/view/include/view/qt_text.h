// Texts between the program (ICU, UTF-16) and Qt.
#pragma once
#include <QString>

#include <unicode/unistr.h>

namespace pwwindow {

inline QString ToQString(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

inline icu::UnicodeString FromQString(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// The program's yen sign is the backslash of the Japanese code page, which
// the Japanese Windows faces draw as "¥"; the faces here draw a backslash.
// A display format is shown with the yen sign, and a typed yen sign is taken
// back as the backslash.
inline QString ToYenShown(const icu::UnicodeString& text) { return ToQString(text).replace(QChar(0x5C), QChar(0xA5)); }
inline icu::UnicodeString FromYenShown(const QString& text) {
  return FromQString(QString(text).replace(QChar(0xA5), QChar(0x5C)));
}

}  // namespace pwwindow
