// Languages, scripts and writing modes.
#include "corelib/qxlang.h"

#include <string>

#include "corelib/qxstring.h"

namespace QXCommonNS {

namespace {
std::string narrow(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}
}  // namespace

void QXLang::set(const icu::Locale& locale) {
  if (locale.isBogus()) return;
  language_ = UnicodeString(locale.getLanguage(), -1, US_INV);
  country_ = UnicodeString(locale.getCountry(), -1, US_INV);
  language_.toLower(icu::Locale::getRoot());
  country_.toUpper(icu::Locale::getRoot());
  if (language_.isEmpty()) country_.remove();
}

QXLang::QXLang(const UnicodeString& tag) : QXLang(narrow(tag).c_str()) {}

QXLang::QXLang(const char* tag) {
  if (!tag || !*tag) return;
  std::string t(tag);
  for (char& c : t)
    if (c == '_') c = '-';
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(t, status);
  if (U_FAILURE(status)) return;
  set(loc);
}

QXLang::QXLang(const UnicodeString& language, const UnicodeString& country) {
  std::string l = narrow(language), c = narrow(country);
  if (l.empty()) return;
  set(icu::Locale(l.c_str(), c.empty() ? nullptr : c.c_str()));
}

QXLang::QXLang(const icu::Locale& locale) { set(locale); }

QXLang::QXLang(const QXName& tag) : QXLang(tag.toString()) {}

QXLang QXLang::getDefaultLocale() { return QXLang(icu::Locale::getDefault()); }

UnicodeString QXLang::toString() const {
  if (language_.isEmpty()) return UnicodeString();
  if (country_.isEmpty()) return language_;
  return language_ + UnicodeString(u'-') + country_;
}

icu::Locale QXLang::getLocale() const {
  if (language_.isEmpty()) return icu::Locale::getRoot();
  std::string l = narrow(language_), c = narrow(country_);
  return icu::Locale(l.c_str(), c.empty() ? nullptr : c.c_str());
}

bool QXLang::operator<(const QXLang& o) const {
  int8_t c = language_.compare(o.language_);
  if (c != 0) return c < 0;
  return country_.compare(o.country_) < 0;
}

QXScript QXLang::toScript() const {
  if (language_ == u"ja") return QXScript(USCRIPT_JAPANESE);
  if (language_ == u"ko") return QXScript(USCRIPT_KOREAN);
  if (language_ == u"zh") {
    if (country_ == u"TW" || country_ == u"HK" || country_ == u"MO")
      return QXScript(USCRIPT_TRADITIONAL_HAN);
    return QXScript(USCRIPT_SIMPLIFIED_HAN);
  }
  if (language_.isEmpty()) return QXScript();
  std::string l = narrow(language_);
  UScriptCode codes[4];
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = uscript_getCode(l.c_str(), codes, 4, &status);
  if (U_SUCCESS(status) && n > 0) return QXScript(codes[0]);
  return QXScript();
}

QXScript QXScript::getScript(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(c, &status);
  return U_SUCCESS(status) ? QXScript(s) : QXScript();
}

bool QXScript::isCJK() const {
  switch (code_) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_KATAKANA_OR_HIRAGANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
    case USCRIPT_JAPANESE:
    case USCRIPT_KOREAN:
    case USCRIPT_SIMPLIFIED_HAN:
    case USCRIPT_TRADITIONAL_HAN:
    case USCRIPT_HAN_WITH_BOPOMOFO:
      return true;
    default:
      return false;
  }
}

bool QXScript::isCJKJustify(bool withYi) const { return isCJK() || (withYi && code_ == USCRIPT_YI); }

bool QXScript::isJA() const {
  return code_ == USCRIPT_JAPANESE || code_ == USCRIPT_HIRAGANA || code_ == USCRIPT_KATAKANA ||
         code_ == USCRIPT_KATAKANA_OR_HIRAGANA;
}
bool QXScript::isKO() const { return code_ == USCRIPT_KOREAN || code_ == USCRIPT_HANGUL; }
bool QXScript::isSC() const { return code_ == USCRIPT_SIMPLIFIED_HAN; }
bool QXScript::isTC() const { return code_ == USCRIPT_TRADITIONAL_HAN || code_ == USCRIPT_HAN_WITH_BOPOMOFO; }

UnicodeString QXScript::toString() const {
  if (code_ == USCRIPT_INVALID_CODE) return UnicodeString();
  const char* s = uscript_getShortName(code_);
  return s ? UnicodeString(s, -1, US_INV) : UnicodeString();
}

namespace {
const QXNameEnum kModeNames[8] = {QXN_lr_tb, QXN_rl_tb, QXN_tb_rl, QXN_bt_rl,
                                  QXN_lr_bt, QXN_rl_bt, QXN_tb_lr, QXN_bt_lr};
}

QXWritingMode::QXWritingMode(int32_t index) : mode_(index >= 0 && index < 8 ? index : LR_TB) {}

QXWritingMode::QXWritingMode(const QXName& name) {
  for (int32_t i = 0; i < 8; ++i)
    if (name == kModeNames[i]) mode_ = i;
}

QXName QXWritingMode::getName() const { return QXName(kModeNames[mode_ & 7]); }

bool QXWritingMode::isWritingModeName(const QXName& name) {
  for (QXNameEnum n : kModeNames)
    if (name == n) return true;
  return false;
}

}  // namespace QXCommonNS
