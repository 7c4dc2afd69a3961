/*
 * Turns names, language tags and code points into one numeric script code and answers questions
 * about that code. Zero and positive codes are handed to ICU as its UScriptCode numbers, while
 * negative ones belong to this library and are kept away from ICU. Text is tried against fixed
 * names, then read as a language, then given to ICU; a code point is tried against fixed ranges
 * before ICU's own data. The code is the input of the later tests, from the set lookups to the
 * hanging punctuation rules and the sample letter.
 */
#include <unicode/uscript.h>

#include "hanging_rules.h"
#include "code_point_ranges.h"
#include "oldcommon/qlchar.h"
#include "oldcommon/qllang.h"
#include "oldcommon/qlscript.h"

namespace QelCommon {

namespace {

using detail::inRange;

template <size_t N>
bool oneOf(QLUScriptCode v, const QLUScriptCode (&set)[N]) {
  for (QLUScriptCode s : set)
    if (s == v) return true;
  return false;
}

// Differs from kCJKJustify only by -4 and 18, the two codes that kCodeNames both calls Hang. A
// code added to one list usually needs a decision about the other.
constexpr QLUScriptCode kCJK[] = {-8, -4, 5, 17, 18, 20, 22, 54, 73, 74};
constexpr QLUScriptCode kCJKJustify[] = {-8, 5, 17, 20, 22, 54, 73, 74};
constexpr QLUScriptCode kJA[] = {-8, 20, 22, 54};
constexpr QLUScriptCode kKana[] = {20, 22, 54};
constexpr QLUScriptCode kIndependent[] = {-11, 2,  4,  10, 11, 12, 15, 16, 19, 21, 23, 24, 26,
                                          27,  28, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39};

struct NamedCode {
  const char16_t* name;
  QLUScriptCode code;
};

// The names that the name constructor knows without asking the language or ICU.
constexpr NamedCode kByName[] = {
    {u"Math", -11}, {u"Jpan", -8},    {u"ja", -8},       {u"jpn", -8},     {u"ko", -4},      {u"kor", -4},
    {u"none", -3},  {u"auto", -2},    {u"Zyyy", 0},      {u"Qaai", 1},     {u"Arab", 2},     {u"Cyrl", 8},
    {u"Deva", 10},  {u"Grek", 14},    {u"Hani", 17},     {u"Hang", 18},    {u"Hebr", 19},    {u"Hira", 20},
    {u"Kana", 22},  {u"Latf", 25},    {u"Latg", 25},     {u"Latn", 25},    {u"Thai", 38},    {u"Hans", 73},
    {u"zh", 73},    {u"zh-CHN", 73},  {u"zh-CN", 73},    {u"zh-SG", 73},   {u"zho", 73},     {u"zho-CHN", 73},
    {u"zho-CN", 73}, {u"Hant", 74},   {u"zh-HK", 74},    {u"zh-TW", 74},   {u"zh-TWN", 74},  {u"zho-TW", 74},
    {u"zho-TWN", 74},
};

// The script names of the values that have one of the library's own.
constexpr NamedCode kCodeNames[] = {
    {u"Math", -11}, {u"Jpan", -8}, {u"Hang", -4}, {u"Zyyy", 0},  {u"Qaai", 1},  {u"Arab", 2},  {u"Cyrl", 8},
    {u"Deva", 10},  {u"Grek", 14}, {u"Hani", 17}, {u"Hang", 18}, {u"Hebr", 19}, {u"Hira", 20}, {u"Kana", 22},
    {u"Latn", 25},  {u"Thai", 38}, {u"Hrkt", 54}, {u"Hans", 73}, {u"Hant", 74},
};

// Empty text means the same as "auto" here and gives -2. The fixed names come first, so they never
// reach the language parser.
QLUScriptCode fromText(const UnicodeString& text) {
  if (text.isEmpty() || text == u"auto") return -2;
  if (text == u"Hans") return 73;
  if (text == u"Hant") return 74;
  if (text == u"Hira") return 20;
  if (text == u"Jpan") return -8;
  if (text == u"Kana") return 22;
  if (text == u"Math") return -11;
  if (text == u"none") return -3;
  // The text names every script it is given as, so it is interned as the caller's text would be.
  QLNameTable::getSharedNameEnum(text);
  const QLLang lang(text);
  // The two-letter form of the language, also when the text gave three letters.
  const UnicodeString language(lang.getLocale().getLanguage(), -1, US_INV);
  if (language == u"ja") return -8;
  if (language == u"ko") return -4;
  if (language == u"zh") {
    // Only an exact TW or HK selects 74. A bare "zh", or any other country, gives 73.
    const UnicodeString country = lang.getCountry();
    return country == u"TW" || country == u"HK" ? 74 : 73;
  }
  std::string narrow;
  text.toUTF8String(narrow);
  UScriptCode codes[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = uscript_getCode(narrow.c_str(), codes, 8, &status);
  // Only the first code is used, so an overflow, which merely says that there were more than
  // eight, still counts as an answer.
  if ((U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR) && n > 0) return codes[0];
  return -1;
}

}  // namespace

QLScript::QLScript(const UnicodeString& text) : m_code(fromText(text)) {}

// An empty name stays -1, whereas empty text in the other constructor gives -2. The table can fold
// several names into one code: "Latf" is stored as 25, so getScriptCode() later answers "Latn".
QLScript::QLScript(QLName name) : m_code(-1) {
  if (name.isEmpty()) return;
  const UnicodeString& text = name.toString();
  for (const NamedCode& e : kByName)
    if (text == e.name) {
      m_code = e.code;
      return;
    }
  m_code = fromText(text);
}

// The table goes first because it covers negative codes and overrides ICU's spelling for some
// others. Codes -1, -2 and -3 have no entry and give an empty name.
QLName QLScript::getScriptCode() const {
  for (const NamedCode& e : kCodeNames)
    if (e.code == m_code) return QLName(UnicodeString(e.name));
  if (m_code <= 0) return QLName();
  const char* shortName = uscript_getShortName(static_cast<UScriptCode>(m_code));
  if (!shortName || !*shortName) return QLName();
  return QLName(UnicodeString(shortName, -1, US_INV));
}

const UnicodeString& QLScript::toString() const { return getScriptCode().toString(); }

UnicodeString QLScript::getScriptName() const {
  // Negative codes have no long name in ICU, so the short one stands in: -8 gives "Jpan".
  if (m_code < 0) return getScriptCode().toString();
  const char* name = uscript_getName(static_cast<UScriptCode>(m_code));
  return name ? UnicodeString(name, -1, US_INV) : UnicodeString();
}

// The order decides the result, since the first match wins and ICU is asked last. Arabic digits
// such as U+0661 fail isArabicScript() and so move on to the later tests.
QLScript QLScript::getScript(int c) {
  if (inRange(c, 0x0590, 0x05FF)) return 19;
  if (isArabicScript(c)) return 2;
  if (inRange(c, 0x0900, 0x097F)) return 10;
  // These signs count as Latin here, although ICU treats many of them as common to all scripts:
  // U+00A9 gives 25 instead of 0.
  if (inRange(c, 0xA2, 0xA5) || inRange(c, 0xA7, 0xAA) || c == 0xAE || c == 0xAF || c == 0xB4 || c == 0xB5 || c == 0xB8 ||
      c == 0xBA)
    return 25;
  // The voicing marks and the long vowel mark serve both kana, hence the joint code 54 and not 20
  // or 22.
  if (inRange(c, 0x3099, 0x309C) || c == 0x30FC) return 54;
  if (QLChar::isMathOperator(c)) return -11;
  if (c < 0 || c > 0x10FFFF) return -1;
  UErrorCode status = U_ZERO_ERROR;
  return static_cast<QLUScriptCode>(uscript_getScript(c, &status));
}

// Walks by whole code points, so a surrogate pair advances two units. Characters that give 0 or -1
// are passed over, and the result is 0 when nothing else is found.
QLScript QLScript::getScriptFromText(const UnicodeString& text) {
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    const QLUScriptCode s = getScript(c);
    if (s != 0 && s != -1) return s;
  }
  return 0;
}

bool QLScript::isCJK() const { return oneOf(m_code, kCJK); }
bool QLScript::isCJKJustify() const { return oneOf(m_code, kCJKJustify); }
bool QLScript::isJA() const { return oneOf(m_code, kJA); }
bool QLScript::isKanaScript(QLUScriptCode code) { return oneOf(code, kKana); }
bool QLScript::isIndependentScript() const { return oneOf(m_code, kIndependent); }

bool QLScript::isHebrewScript(int c) { return inRange(c, 0x0590, 0x05FF); }
bool QLScript::isArabicScript(int c) {
  return inRange(c, 0x0600, 0x06FF) && !inRange(c, 0x0660, 0x0669) && !inRange(c, 0x06F0, 0x06F9);
}
bool QLScript::isDevanagariScript(int c) { return inRange(c, 0x0900, 0x097F); }
bool QLScript::isMathematicalOperators(int c) { return inRange(c, 0x2200, 0x22FF); }

bool QLScript::isZenkakuScript(int c) const {
  const UEastAsianWidth w = QLChar::getEastAsianWidth(c);
  if (w == U_EA_FULLWIDTH || w == U_EA_WIDE) return true;
  // Ambiguous width is settled by context: Greek U+03B1 is wide under code 17 but not under 25.
  // Under a CJK code, a character that maps to 25 is wide only if it is a JIS symbol.
  if (w != U_EA_AMBIGUOUS || !isCJK()) return false;
  return QLChar::isSymbolJIS(c) || getScript(c) != 25;
}

namespace {

using hanging_rules::CjkSet;

CjkSet cjkSetOf(const QLScript& s) {
  if (s.isJA() || s.isSC()) return CjkSet::JapaneseOrSimplified;
  if (s.isTC()) return CjkSet::Traditional;
  return CjkSet::None;
}

bool inGeneralHangingSet(int c) { return hanging_rules::inWesternEndSet(c) || QLChar::isCloseParenEtc(c); }

}  // namespace

// A CJK script consults its own set alone. isHangingLastChar() also falls back to the general set,
// so it accepts everything accepted here and possibly more.
bool QLScript::isHangingEndChar(int c) const {
  if (isCJK()) return hanging_rules::inCjkSet(c, cjkSetOf(*this));
  return inGeneralHangingSet(c);
}

bool QLScript::isHangingLastChar(int c) const {
  if (isCJK() && hanging_rules::inCjkSet(c, cjkSetOf(*this))) return true;
  return inGeneralHangingSet(c);
}

bool QLScript::isHangingStartChar(int c) const {
  return c == 0x22 || c == 0x27 || QLChar::isOpenParenEtc(c) || QLChar::isBullet(c);
}

// Gives one sample letter for the script. Codes without a case, negative ones included, get the
// Latin A.
char16_t QLScript::getA() const {
  switch (m_code) {
    case -8: case 20: case 54: return 0x3042;
    case -4: case 18: return 0xAC00;
    case 2: return 0x0627;
    case 8: return 0x0410;
    case 10: return 0x0905;
    case 14: return 0x0391;
    case 17: case 73: case 74: return 0x4E9C;
    case 19: return 0x05D0;
    case 22: return 0x30A2;
    case 38: return 0x0E01;
    default: return 0x0041;
  }
}

}  // namespace QelCommon
