// A language value with the hanging-punctuation rules of line layout.
#pragma once
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "corelib/qxlang.h"
#include "corelib/qxname.h"

namespace QelCommon {

class QLLang {
 public:
  // The null language.
  QLLang();
  QLLang(const QXCommonNS::QXLang& lang);
  QLLang(const icu::UnicodeString& tag);
  QLLang(const char* tag);
  QLLang(const icu::UnicodeString& language, const icu::UnicodeString& country);
  QLLang(const icu::Locale& locale);
  QLLang(const QXCommonNS::QXName& tag);
  QLLang(QXCommonNS::QXNameEnum tag);
  QLLang(const QLLang& other);
  QLLang& operator=(const QLLang& other);
  ~QLLang();

  // The script argument counts only for the null language; any other language brings its own.
  bool isHangingStartChar(int32_t c, const QXCommonNS::QXScript& script) const;
  bool isHangingEndChar(int32_t c, const QXCommonNS::QXScript& script) const;
  bool isHangingLastChar(int32_t c, const QXCommonNS::QXScript& script) const;

 private:
  QXCommonNS::QXScript effectiveScript(const QXCommonNS::QXScript& script) const;

  QXCommonNS::QXLang m_lang;
};

}  // namespace QelCommon
