#include "streamx/qllang.h"

#include "corelib/qxchar.h"
#include "hanging_rules.h"

namespace QelCommon {

using QXCommonNS::QXChar;
using QXCommonNS::QXScript;
using hanging_rules::CjkSet;

namespace {

CjkSet cjkSetOf(const QXScript& script) {
  if (script.isJA() || script.isSC()) return CjkSet::JapaneseOrSimplified;
  if (script.isTC()) return CjkSet::Traditional;
  return CjkSet::None;
}

bool inWesternEnd(int32_t c) {
  return hanging_rules::inWesternEndSet(c) || QXChar::isCloseParenEtc(c);
}

}  // namespace

QLLang::QLLang() = default;
QLLang::QLLang(const QXCommonNS::QXLang& lang) : m_lang(lang) {}
QLLang::QLLang(const icu::UnicodeString& tag) : m_lang(tag) {}
QLLang::QLLang(const char* tag) : m_lang(tag) {}
QLLang::QLLang(const icu::UnicodeString& language, const icu::UnicodeString& country)
    : m_lang(language, country) {}
QLLang::QLLang(const icu::Locale& locale) : m_lang(locale) {}
QLLang::QLLang(const QXCommonNS::QXName& tag) : m_lang(tag) {}
QLLang::QLLang(QXCommonNS::QXNameEnum tag) : m_lang(tag) {}
QLLang::QLLang(const QLLang& other) = default;
QLLang& QLLang::operator=(const QLLang& other) = default;
QLLang::~QLLang() = default;

QXScript QLLang::effectiveScript(const QXScript& script) const {
  return m_lang.isNull() ? script : m_lang.toScript();
}

bool QLLang::isHangingStartChar(int32_t c, const QXScript&) const {
  return c == 0x0022 || c == 0x0027 || QXChar::isOpenParenEtc(c) || QXChar::isBullet(c);
}

bool QLLang::isHangingEndChar(int32_t c, const QXScript& script) const {
  const QXScript s = effectiveScript(script);
  if (s.isCJK()) return hanging_rules::inCjkSet(c, cjkSetOf(s));
  return inWesternEnd(c);
}

bool QLLang::isHangingLastChar(int32_t c, const QXScript& script) const {
  return hanging_rules::inCjkSet(c, cjkSetOf(effectiveScript(script))) || inWesternEnd(c);
}

}  // namespace QelCommon
