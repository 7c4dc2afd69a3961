// The writing system of a run of text: ICU script codes and a few of the library's own.
#pragma once

#include <cstdint>

#include <unicode/unistr.h>

#include "oldcommon/qlname.h"

namespace QelCommon {

using QLUScriptCode = int32_t;

enum : QLUScriptCode {
  QLUSCRIPT_MATH = -11,
  QLUSCRIPT_JAPANESE = -8,
  QLUSCRIPT_KOREAN = -4,
  QLUSCRIPT_NONE = -3,
  QLUSCRIPT_AUTO = -2,
};

class QLScript {
 public:
  QLScript() = default;
  QLScript(QLUScriptCode code) : m_code(code) {}  // NOLINT
  explicit QLScript(const UnicodeString& text);
  explicit QLScript(QLName name);

  operator QLUScriptCode() const { return m_code; }
  QLUScriptCode getUScriptCode() const { return m_code; }
  QLName getScriptCode() const;
  const UnicodeString& toString() const;
  UnicodeString getScriptName() const;

  static QLScript getScript(int c);
  static QLScript getScriptFromText(const UnicodeString& text);

  bool isCJK() const;
  bool isCJKJustify() const;
  bool isJA() const;
  bool isKanaScript() const { return isKanaScript(m_code); }
  static bool isKanaScript(QLUScriptCode code);
  bool isSC() const { return m_code == 73; }
  bool isTC() const { return m_code == 74; }
  bool isAuto() const { return m_code == QLUSCRIPT_AUTO; }
  bool isCJKorAuto() const { return isCJK() || isAuto(); }
  bool isIndependentScript() const;
  bool isGlyphOrientationPossible() const { return !isIndependentScript(); }

  static bool isHebrewScript(int c);
  static bool isArabicScript(int c);
  static bool isDevanagariScript(int c);
  static bool isMathematicalOperators(int c);

  bool isZenkakuScript(int c) const;
  bool isHangingEndChar(int c) const;
  bool isHangingLastChar(int c) const;
  bool isHangingStartChar(int c) const;
  char16_t getA() const;

 private:
  QLUScriptCode m_code = 0;
};

}  // namespace QelCommon
