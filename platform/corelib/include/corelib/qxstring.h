// Strings of the common library: ICU UnicodeString with cached 8-bit copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include <unicode/unistr.h>

namespace QXCommonNS {

using icu::UnicodeString;

// The shared empty text.
class QXEmptyString {
public:
  static const UnicodeString EMPTY_VALUE;
};

// The shared unset text: a bogus UnicodeString, distinct from the empty one.
class QXBogusString {
public:
  static const UnicodeString BOGUS_VALUE;
};

// A UnicodeString that also gives its text as bytes in a named code page
// ("cp932", "cp1252", "cp936", "cp950", "cp949", "UTF-8", "UTF-7", or any ICU
// converter name). No code page (null or empty) means the process default,
// which is UTF-8 on this platform (file names are UTF-8 bytes).
// The 8-bit copy is cached: it is converted again only when the text or the
// code page changed since the last conversion. Characters that the code page
// cannot hold become the converter's substitution byte.
// The cache makes a const object unsafe to share between threads that convert.
class QXCStr : public UnicodeString {
public:
  QXCStr() = default;
  QXCStr(const UnicodeString& text) : UnicodeString(text) {}
  QXCStr(const QXCStr& other) : UnicodeString(other) {}
  QXCStr& operator=(const QXCStr& other) {
    UnicodeString::operator=(other);
    return *this;
  }
  QXCStr& operator=(const UnicodeString& text) {
    UnicodeString::operator=(text);
    return *this;
  }
  // Text given as NUL-terminated bytes in a code page (none: the default).
  QXCStr(const char* bytes, const char* codePage = nullptr);
  // Text given as bytes of a known length in a code page.
  QXCStr(const char* bytes, size_t length, const char* codePage);
  QXCStr(const std::string& bytes, const char* codePage = nullptr);

  // The text as bytes in the code page (none: the default).
  const std::string& getStdString(const char* codePage = nullptr) const;
  const char* c_str(const char* codePage = nullptr) const { return getStdString(codePage).c_str(); }
  size_t getByteLength(const char* codePage = nullptr) const { return getStdString(codePage).size(); }

  // Replaces the text by bytes decoded from a code page; false when the code
  // page is unknown (the text is then left empty).
  bool setBytes(const char* bytes, size_t length, const char* codePage = nullptr);

  // One-shot conversions, without a cache.
  static std::string toBytes(const UnicodeString& text, const char* codePage = nullptr);
  static UnicodeString fromBytes(const char* bytes, size_t length, const char* codePage = nullptr);
  // Whether ICU knows a converter of that name.
  static bool isKnownCodePage(const char* codePage);
  static const char* getDefaultCodePage();

private:
  mutable std::string cacheBytes_;
  mutable std::string cacheCodePage_;
  mutable UnicodeString cacheText_;
  mutable bool cacheValid_ = false;
};

// A QXCStr whose default code page is UTF-8.
class QXUtfStr : public QXCStr {
public:
  QXUtfStr() = default;
  QXUtfStr(const UnicodeString& text) : QXCStr(text) {}
  // Text given as NUL-terminated UTF-8.
  QXUtfStr(const char* utf8) : QXCStr(utf8, "UTF-8") {}
  QXUtfStr(const std::string& utf8) : QXCStr(utf8, "UTF-8") {}
  const std::string& getStdString(const char* codePage = "UTF-8") const {
    return QXCStr::getStdString(codePage && *codePage ? codePage : "UTF-8");
  }
  const char* c_str() const { return getStdString().c_str(); }
};

}  // namespace QXCommonNS
