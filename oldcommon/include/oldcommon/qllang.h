// A language (and country) over an ICU locale, with ISO 639-2 bibliographic codes rewritten.
#pragma once

#include <cstdint>
#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "oldcommon/qlname.h"

namespace QelCommon {

class QLScript;

class QLLang {
 public:
  using LanguageID = uint32_t;  // a Windows locale identifier

  QLLang() = default;
  QLLang(const icu::Locale& locale) : m_locale(locale) {}  // NOLINT
  QLLang(const QLLang&) = default;
  QLLang& operator=(const QLLang&) = default;
  explicit QLLang(const UnicodeString& tag);
  explicit QLLang(const char* tag);
  QLLang(const UnicodeString& language, const UnicodeString& country);
  explicit QLLang(QLName name);
  explicit QLLang(QLNameEnum name) : QLLang(QLName(name)) {}

  static QLLang getDefaultLocale();
  static bool isDefaultLocaleJapanese();

  bool operator==(const QLLang& o) const { return m_locale == o.m_locale; }
  bool operator!=(const QLLang& o) const { return !(*this == o); }
  bool operator<(const QLLang& o) const;

  bool isNullLang() const;
  UnicodeString getLanguage() const;
  UnicodeString getCountry() const;
  UnicodeString getISO3Language() const;
  UnicodeString getISO3Country() const;
  QLName getLanguageName() const;
  UnicodeString toString() const;
  UnicodeString toISO3String() const;
  QLScript toScript() const;
  LanguageID getLCID() const;
  const icu::Locale& getLocale() const { return m_locale; }
  static void cleanup() {}

 private:
  const char* languageCode() const;
  void keepThreeLetterCode(const std::string& id);

  icu::Locale m_locale{""};
  // ICU turns a three-letter language code that has a two-letter form into that form; the code
  // as given is kept here (empty when ICU kept it).
  char m_threeLetter[4] = {};
};

}  // namespace QelCommon
