// Languages, scripts and writing modes.
#pragma once
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include "corelib/qxname.h"

namespace QXCommonNS {

using icu::UnicodeString;
class QXScript;

// A language: an ICU locale. The null language has no language code.
class QXLang {
public:
  QXLang() = default;
  // A tag such as "ja-JP", "ja_JP" or "en".
  QXLang(const UnicodeString& tag);
  QXLang(const char* tag);
  QXLang(const UnicodeString& language, const UnicodeString& country);
  QXLang(const icu::Locale& locale);
  QXLang(const QXName& tag);
  QXLang(QXNameEnum tag) : QXLang(QXName(tag)) {}

  // The process default language (from the environment).
  static QXLang getDefaultLocale();

  bool isNull() const { return language_.isEmpty(); }
  bool isEmpty() const { return isNull(); }
  // Lower-case language code ("ja"), upper-case country code ("JP").
  const UnicodeString& getLanguage() const { return language_; }
  const UnicodeString& getCountry() const { return country_; }
  // "ja-JP", "en"; empty for the null language.
  UnicodeString toString() const;
  QXName toName() const { return QXName(toString()); }
  icu::Locale getLocale() const;
  // The script the language is written in (Jpan, Kore, Hans, Hant, ...; the
  // null script for the null language or an unknown one).
  QXScript toScript() const;

  bool operator==(const QXLang& o) const { return language_ == o.language_ && country_ == o.country_; }
  bool operator!=(const QXLang& o) const { return !(*this == o); }
  bool operator<(const QXLang& o) const;

private:
  void set(const icu::Locale& locale);
  UnicodeString language_;
  UnicodeString country_;
};

// A script: an ICU UScriptCode (USCRIPT_INVALID_CODE: none).
class QXScript {
public:
  QXScript() = default;
  QXScript(UScriptCode code) : code_(code) {}
  QXScript(int32_t code) : code_(static_cast<UScriptCode>(code)) {}

  // The script of a code point (ICU).
  static QXScript getScript(UChar32 c);

  UScriptCode getUScriptCode() const { return code_; }
  operator UScriptCode() const { return code_; }
  bool isNull() const { return code_ == USCRIPT_INVALID_CODE; }
  // Han, Hiragana, Katakana, Hangul, Bopomofo and the Japanese, Korean and
  // Chinese compound scripts.
  bool isCJK() const;
  // Scripts justified by spacing every character (CJK, plus Yi when
  // withYi is true).
  bool isCJKJustify(bool withYi = false) const;
  bool isJA() const;
  bool isKO() const;
  bool isSC() const;
  bool isTC() const;
  // The four-letter code ("Latn", "Jpan"); empty for none.
  UnicodeString toString() const;

  bool operator==(const QXScript& o) const { return code_ == o.code_; }
  bool operator!=(const QXScript& o) const { return code_ != o.code_; }

private:
  UScriptCode code_ = USCRIPT_INVALID_CODE;
};

// Writing mode, by index:
// 0 lr-tb (default), 1 rl-tb, 2 tb-rl, 3 bt-rl, 4 lr-bt, 5 rl-bt, 6 tb-lr, 7 bt-lr.
// Indexes with bit value 2 (tb-rl, bt-rl, tb-lr, bt-lr) are vertical.
class QXWritingMode {
public:
  enum Mode : int32_t { LR_TB = 0, RL_TB = 1, TB_RL = 2, BT_RL = 3, LR_BT = 4, RL_BT = 5, TB_LR = 6, BT_LR = 7 };

  QXWritingMode() = default;
  QXWritingMode(Mode mode) : mode_(mode) {}
  // Index 0..7; any other gives lr-tb.
  explicit QXWritingMode(int32_t index);
  // A mode name; an unknown name gives lr-tb.
  QXWritingMode(const QXName& name);
  QXWritingMode(const UnicodeString& name) : QXWritingMode(QXName(name)) {}

  int32_t getIndex() const { return mode_; }
  bool isVertical() const { return (mode_ & 2) != 0; }
  bool isHorizontal() const { return !isVertical(); }
  // The interned name ("lr-tb" ...).
  QXName getName() const;
  const UnicodeString& toString() const { return getName().toString(); }
  // Whether a name is one of the eight mode names.
  static bool isWritingModeName(const QXName& name);

  bool operator==(const QXWritingMode& o) const { return mode_ == o.mode_; }
  bool operator!=(const QXWritingMode& o) const { return mode_ != o.mode_; }

private:
  int32_t mode_ = LR_TB;
};

}  // namespace QXCommonNS
