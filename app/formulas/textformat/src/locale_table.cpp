// The locale table of the display formats and the formatter's locale set-up.
#include <atomic>
#include <memory>
#include <string>

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/numfmt.h>
#include <unicode/numsys.h>

#include "corelib/qxlang.h"
#include "textformat/text_formatter.h"

using icu::UnicodeString;

namespace {

std::vector<LocaleInfo*> s_locInfo;

class BuiltInSettings : public TextFormatSettings {
public:
  UnicodeString GetLocaleName() const override { return name_; }
  void SetLocaleName(const UnicodeString& name) override { name_ = name; }
  bool IsUserLanguageJapanese() const override { return true; }

private:
  UnicodeString name_;
};

BuiltInSettings s_builtInSettings;
TextFormatSettings* s_settings = &s_builtInSettings;

const icu::DecimalFormat* AsDecimal(const icu::NumberFormat* f) {
  return dynamic_cast<const icu::DecimalFormat*>(f);
}

// The user's locale as the display formats take it: the process's default,
// except that no locale (C, POSIX) or one that ICU does not know means the
// program's own, Japanese. Without this the formats would follow whatever
// the environment happens to say, or fail.
icu::Locale UserLocale() {
  const icu::Locale& loc = icu::Locale::getDefault();
  const std::string lang = loc.getLanguage(), variant = loc.getVariant();
  const icu::Locale japanese("ja", "JP");
  if (loc.isBogus() || lang.empty() || lang == "c" || lang == "posix" || variant == "POSIX" || *loc.getCountry() == 0)
    return japanese;
  int32_t count = 0;
  const icu::Locale* known = icu::NumberFormat::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i)
    if (lang == known[i].getLanguage() && std::string(loc.getCountry()) == known[i].getCountry()) return loc;
  return japanese;
}

}  // namespace

TextFormatSettings& GetTextFormatSettings() { return *s_settings; }
void SetTextFormatSettings(TextFormatSettings* settings) {
  s_settings = settings ? settings : &s_builtInSettings;
}

const std::vector<LocaleInfo*>& CTextFormatter::GetLocaleTable() { return s_locInfo; }

namespace {
std::atomic<uint64_t> s_localeTableGeneration{0};
}  // namespace

uint64_t CTextFormatter::GetLocaleTableGeneration() { return s_localeTableGeneration.load(); }

namespace {
// The table lives as long as the process; its entries go with it.
struct LocaleTableOwner {
  ~LocaleTableOwner() { CTextFormatter::TermLocaleInfo(); }
} s_localeTableOwner;
}  // namespace

const UnicodeString& LocaleInfo::Name() const {
  // Named in Japanese, as the program's texts are, whatever the user's locale.
  std::call_once(nameMade_, [this] { locale.getDisplayName(icu::Locale::getJapan(), name_); });
  return name_;
}

const LocaleFormats& LocaleInfo::Formats() const {
  std::call_once(formatsMade_, [this] {
    UErrorCode st1 = U_ZERO_ERROR, st2 = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, st1));
    std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(locale, st2));
    const icu::DecimalFormat* n = AsDecimal(number.get());
    const icu::DecimalFormat* c = AsDecimal(currency.get());
    if (!CTextFormatter::IsCheckStatus(st1) || !CTextFormatter::IsCheckStatus(st2) || !n || !c) return;
    LocaleFormats& f = formats_;
    n->toPattern(f.numberPattern);
    const icu::DecimalFormatSymbols* nsym = n->getDecimalFormatSymbols();
    f.decimalSymbol = nsym->getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    f.groupingSymbol = nsym->getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    f.currencySymbol = c->getDecimalFormatSymbols()->getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol);
    // The yen sign: Japanese fonts show the backslash as one.
    if (m_strLocCodeName == UnicodeString(u"ja-JP")) f.currencySymbol = UnicodeString(u"\\");
    // A point in the symbol would read as the pattern's decimal point.
    f.currencySymbol.findAndReplace(UnicodeString(u"."), UnicodeString(u" \uFF0E"));
    c->toPattern(f.currencyPattern);
    f.currencyFirst = !f.currencyPattern.isEmpty() && f.currencyPattern.charAt(0) == 0x00A4;
  });
  return formats_;
}

UnicodeString CTextFormatter::InitLocaleInfo() {
  const QXCommonNS::QXLang defaultLang(UserLocale());
  int32_t count = 0;
  const icu::Locale* locales = icu::NumberFormat::getAvailableLocales(count);
  // The table is built once; a second call only names the default.
  if (!s_locInfo.empty()) count = 0;
  for (int32_t i = 0; i < count; ++i) {
    const icu::Locale& loc = locales[i];
    if (*loc.getCountry() == 0 || *loc.getVariant() != 0) continue;
    // A locale whose digits are not decimal gets rule-based formats, which the
    // display formats cannot read: the numbering system says so without them.
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberingSystem> digits(icu::NumberingSystem::createInstance(loc, st));
    if (!CTextFormatter::IsCheckStatus(st) || !digits || digits->isAlgorithmic()) continue;
    auto* info = new LocaleInfo;
    info->id = static_cast<int32_t>(s_locInfo.size());
    info->lang = QelCommon::QLLang(loc);
    info->locale = loc;
    info->m_strLocCodeName = QXCommonNS::QXLang(loc).toString();
    s_locInfo.push_back(info);
  }
  for (const LocaleInfo* info : s_locInfo) {
    if (QXCommonNS::QXLang(info->locale) == defaultLang) {
      if (!info->Name().isEmpty()) return info->Name();
      break;
    }
  }
  // The name of a record, which the settings can find again.
  for (const LocaleInfo* info : s_locInfo)
    if (info->m_strLocCodeName == UnicodeString(u"ja-JP")) return info->Name();
  return UnicodeString(u"ja-JP");
}

void CTextFormatter::TermLocaleInfo() {
  if (s_locInfo.empty()) return;
  ++s_localeTableGeneration;
  for (LocaleInfo* info : s_locInfo) delete info;
  s_locInfo.clear();
}

void CTextFormatter::SetupDefaultLocale() {
  if (s_locInfo.empty()) {
    UnicodeString name = InitLocaleInfo();
    // A locale the user chose stays chosen.
    if (GetTextFormatSettings().GetLocaleName().isEmpty()) GetTextFormatSettings().SetLocaleName(name);
    if (s_locInfo.empty()) return;
  }
  if (m_lang) return;
  m_lang = std::make_unique<QelCommon::QLLang>();
  m_locale = UserLocale();
  const UnicodeString name = GetTextFormatSettings().GetLocaleName();
  // The user's own locale is the one usually chosen: it is tried first, so
  // that the other locales' names are made only for another choice.
  const QXCommonNS::QXLang user(m_locale);
  const LocaleInfo* own = nullptr;
  for (const LocaleInfo* info : s_locInfo)
    if (QXCommonNS::QXLang(info->locale) == user) {
      own = info;
      break;
    }
  const LocaleInfo* chosen = own && own->Name() == name ? own : nullptr;
  for (size_t i = 0; !chosen && i < s_locInfo.size(); ++i)
    if (s_locInfo[i]->Name() == name) chosen = s_locInfo[i];
  if (chosen) {
    *m_lang = chosen->lang;
    m_locale = chosen->locale;
    m_pLocaleCurInfo = chosen;
    return;
  }
  // A name the table does not hold: the user's locale, whose symbols then
  // agree with the language the numbers are formatted in.
  if (own) {
    *m_lang = own->lang;
    m_pLocaleCurInfo = own;
    return;
  }
  m_pLocaleCurInfo = s_locInfo.front();
}
