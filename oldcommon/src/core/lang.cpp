/*
 * Builds language values from tags, codes and names on top of icu::Locale. Each constructor from
 * text first sends the tag through mapTag, then creates the locale, then calls
 * keepThreeLetterCode, which needs the finished locale. That last step remembers a three-letter
 * code that ICU shortened, and languageCode prefers it over ICU's answer. Comparison, the null
 * test and toString go through languageCode, while the ISO3 methods ask ICU directly.
 */
#include <cstring>
#include <map>

#include <unicode/uloc.h>

#include "oldcommon/qllang.h"
#include "oldcommon/qlscript.h"
#include "utf8_text.h"

namespace QelCommon {

namespace {

// ISO 639-2 bibliographic codes to their terminology codes ("jav" to "jaw" as the library
// always had it), and "none" to no language.
const std::map<UnicodeString, std::string>& languageCodeMap() {
  // Allocated once and not destroyed, so the map can still be used by static objects that are torn
  // down at exit.
  static const auto* map = new std::map<UnicodeString, std::string>{
      {u"none", ""},    {u"alb", "sqi"}, {u"arm", "hye"}, {u"baq", "eus"}, {u"bur", "mya"}, {u"chi", "zho"},
      {u"scr", "hrv"},  {u"cze", "ces"}, {u"dut", "nld"}, {u"fre", "fra"}, {u"geo", "kat"}, {u"ger", "deu"},
      {u"gre", "ell"},  {u"ice", "isl"}, {u"jav", "jaw"}, {u"mac", "mkd"}, {u"may", "msa"}, {u"mao", "mri"},
      {u"per", "fas"},  {u"rum", "ron"}, {u"scc", "srp"}, {u"slo", "slk"}, {u"tib", "bod"}, {u"wel", "cym"},
  };
  return *map;
}

// Builds the map during static initialization. An earlier caller is served too, since the function
// creates the map on first use.
[[maybe_unused]] const auto& s_mapAtLoad = languageCodeMap();

bool isAsciiLetter(char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The tag with a bibliographic language code rewritten, as a narrow locale identifier.
std::string mapTag(const UnicodeString& tag) {
  const auto& map = languageCodeMap();
  // A fourth character that is no letter ends a three-letter code, so "chi-TW" becomes "zho-TW".
  // Tags such as "ja-JP" are looked up whole and pass unchanged. The keys are lower case and the
  // match is exact.
  if (tag.length() >= 4 && !isAsciiLetter(tag.charAt(3))) {
    auto it = map.find(UnicodeString(tag, 0, 3));
    if (it != map.end()) return it->second + detail::toUtf8(UnicodeString(tag, 3));
    return detail::toUtf8(tag);
  }
  auto it = map.find(tag);
  return it != map.end() ? it->second : detail::toUtf8(tag);
}

}  // namespace

// ICU turns "jpn" into "ja". If the given code has three letters and equals the locale's ISO3
// code, it is kept in lower case. The copy of 4 bytes includes the closing null.
void QLLang::keepThreeLetterCode(const std::string& id) {
  const size_t end = id.find_first_of("-_@");
  const std::string given = id.substr(0, end);
  if (given.size() != 3 || std::strlen(m_locale.getLanguage()) != 2) return;
  std::string lower;
  for (char c : given) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == m_locale.getISO3Language()) std::memcpy(m_threeLetter, lower.c_str(), 4);
}

QLLang::QLLang(const UnicodeString& tag) {
  const std::string id = mapTag(tag);
  m_locale = icu::Locale(id.c_str());
  keepThreeLetterCode(id);
}

QLLang::QLLang(const char* tag) : QLLang(tag ? UnicodeString::fromUTF8(tag) : UnicodeString()) {}

QLLang::QLLang(const UnicodeString& language, const UnicodeString& country) {
  const std::string id = mapTag(language);
  // The temporary UTF-8 string lives until the end of this statement, so its pointer is valid
  // while the locale is built.
  m_locale = icu::Locale(id.c_str(), country == u"none" ? "" : detail::toUtf8(country).c_str());
  keepThreeLetterCode(id);
}

QLLang::QLLang(QLName name) {
  if (name.toString() == u"none") return;
  const std::string id = mapTag(name.toString());
  m_locale = icu::Locale(id.c_str());
  keepThreeLetterCode(id);
}

QLLang QLLang::getDefaultLocale() { return QLLang(icu::Locale::getDefault()); }

bool QLLang::isDefaultLocaleJapanese() {
  // Compares the language only, so the country of the default locale does not matter.
  return std::strcmp(icu::Locale::getDefault().getISO3Language(), icu::Locale::getJapanese().getISO3Language()) == 0;
}

const char* QLLang::languageCode() const { return m_threeLetter[0] ? m_threeLetter : m_locale.getLanguage(); }

// Orders by language code, then country. "ja" and "jpn" are different keys, while values that
// differ only in script or variant are equivalent.
bool QLLang::operator<(const QLLang& o) const {
  const int l = std::strcmp(languageCode(), o.languageCode());
  if (l != 0) return l < 0;
  return std::strcmp(m_locale.getCountry(), o.m_locale.getCountry()) < 0;
}

bool QLLang::isNullLang() const { return *languageCode() == 0; }
UnicodeString QLLang::getLanguage() const { return UnicodeString(languageCode(), -1, US_INV); }
UnicodeString QLLang::getCountry() const { return UnicodeString(m_locale.getCountry(), -1, US_INV); }
UnicodeString QLLang::getISO3Language() const { return UnicodeString(m_locale.getISO3Language(), -1, US_INV); }
UnicodeString QLLang::getISO3Country() const { return UnicodeString(m_locale.getISO3Country(), -1, US_INV); }

// Uses the ISO3 code, so "ja" and "jpn" give the same name although operator< tells them apart.
QLName QLLang::getLanguageName() const { return QLName(getISO3Language()); }

UnicodeString QLLang::toString() const {
  UnicodeString s = getLanguage();
  const UnicodeString country = getCountry();
  if (!country.isEmpty()) s.append(u"-").append(country);
  return s;
}

// Only the language takes its three-letter form; the country stays as getCountry gives it, as in
// "jpn-JP". toScript passes on this form.
UnicodeString QLLang::toISO3String() const {
  UnicodeString s = getISO3Language();
  const UnicodeString country = getCountry();
  if (!country.isEmpty()) s.append(u"-").append(country);
  return s;
}

QLScript QLLang::toScript() const { return QLScript(toISO3String()); }

QLLang::LanguageID QLLang::getLCID() const { return m_locale.getLCID(); }

}  // namespace QelCommon
