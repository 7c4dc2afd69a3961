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

}  // namespace pwwindow
