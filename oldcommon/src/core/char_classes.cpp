/*
 * Sorts code points into the classes that text layout and XML parsing ask about, and holds the
 * rounding and NaN helpers. A question is answered in one of three ways: by fixed comparisons, by
 * a search in a constant range table, or by an ICU property. Calls into ICU first pass
 * isCodePoint, so a negative or too large value gets a neutral answer. Width, bracket and letter
 * tests build on one another, so a change to getEastAsianWidth, getLineBreak or categoryMask
 * reaches the tests above them. Nothing here keeps state between calls.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "code_point_ranges.h"
#include "oldcommon/qlchar.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

using detail::inRange;

// Searched from end to end by isBullet, so the order is free. An entry added here also becomes
// neutral in getEastAsianWidth.
constexpr int kBullets[] = {0x2022, 0x2023, 0x2043, 0x204C, 0x204D, 0x2219, 0x25D8,
                            0x25E6, 0x2619, 0x2765, 0x2767, 0x29BE, 0x29BF};

// Both ends belong to the range.
struct Range {
  int lo, hi;
};

// Sorted; single code points are ranges of one.
constexpr Range kSymbolJIS[] = {
    {0x00A7, 0x00A8}, {0x00B0, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B6}, {0x00D7, 0x00D7}, {0x00F7, 0x00F7},
    {0x2010, 0x2010}, {0x2015, 0x2015}, {0x2018, 0x2019}, {0x201C, 0x201D}, {0x2020, 0x2021}, {0x2025, 0x2026},
    {0x2030, 0x2030}, {0x2032, 0x2033}, {0x203B, 0x203B}, {0x2103, 0x2103}, {0x2116, 0x2116}, {0x2121, 0x2121},
    {0x212B, 0x212B}, {0x2160, 0x2169}, {0x2190, 0x2193}, {0x21D2, 0x21D2}, {0x21D4, 0x21D4}, {0x2200, 0x2200},
    {0x2202, 0x2203}, {0x2207, 0x2208}, {0x220B, 0x220B}, {0x2211, 0x2211}, {0x221A, 0x221A}, {0x221D, 0x2220},
    {0x2225, 0x2225}, {0x2227, 0x222C}, {0x222E, 0x222E}, {0x2234, 0x2235}, {0x223D, 0x223D}, {0x2252, 0x2252},
    {0x2260, 0x2261}, {0x2266, 0x2267}, {0x226A, 0x226B}, {0x2282, 0x2283}, {0x2286, 0x2287}, {0x22A5, 0x22A5},
    {0x22BF, 0x22BF}, {0x2312, 0x2312}, {0x2460, 0x2473}, {0x25A0, 0x25A1}, {0x25B2, 0x25B3}, {0x25BC, 0x25BD},
    {0x25C6, 0x25C7}, {0x25CB, 0x25CB}, {0x25CE, 0x25CF}, {0x25EF, 0x25EF}, {0x2605, 0x2606}, {0x2640, 0x2640},
    {0x2642, 0x2642}, {0x266A, 0x266A}, {0x266D, 0x266D}, {0x266F, 0x266F},
};

// Small kana, iteration marks and prolonged sound marks, full and half width. Keep the entries
// ascending and apart, since inRanges bisects them.
constexpr Range kNonStarterJIS[] = {
    {0x3005, 0x3005}, {0x3041, 0x3041}, {0x3043, 0x3043}, {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049},
    {0x3063, 0x3063}, {0x3083, 0x3083}, {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E}, {0x3095, 0x3096},
    {0x309D, 0x309E}, {0x30A1, 0x30A1}, {0x30A3, 0x30A3}, {0x30A5, 0x30A5}, {0x30A7, 0x30A7}, {0x30A9, 0x30A9},
    {0x30C3, 0x30C3}, {0x30E3, 0x30E3}, {0x30E5, 0x30E5}, {0x30E7, 0x30E7}, {0x30EE, 0x30EE}, {0x30F5, 0x30F6},
    {0x30FC, 0x30FE}, {0x31F0, 0x31FF}, {0xFF67, 0xFF70},
};

// isHalf answers from this list alone and does not consult the East Asian width. The entries must
// stay ascending.
constexpr Range kHalf[] = {
    {0x0000, 0x00FF}, {0x0152, 0x0153}, {0x0160, 0x0161}, {0x0178, 0x0178}, {0x017D, 0x017E}, {0x0192, 0x0192},
    {0x02C6, 0x02C6}, {0x02DC, 0x02DC}, {0x2010, 0x2010}, {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E},
    {0x2020, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2039, 0x203A}, {0x20AC, 0x20AC}, {0x2122, 0x2122},
};

// Finds the first range that starts after c; only the one before it can hold c. In kSymbolJIS,
// 0x00B2 stops at 0x00B4, and the range before ends at 0x00B1, so the answer is false. A value
// below the first range has no predecessor and is false too.
template <size_t N>
bool inRanges(const Range (&ranges)[N], int c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c, [](int v, const Range& r) { return v < r.lo; });
  return it != std::begin(ranges) && c <= std::prev(it)->hi;
}

// ICU answers only for code points; anything else is in no class.
bool isCodePoint(int c) { return c >= 0 && c <= 0x10FFFF; }

// A value that is no code point gives an empty mask, which matches no class.
uint32_t categoryMask(int c) { return isCodePoint(c) ? U_MASK(u_charType(c)) : 0; }

constexpr uint32_t kPunctMask = U_GC_PD_MASK | U_GC_PS_MASK | U_GC_PE_MASK | U_GC_PC_MASK | U_GC_PO_MASK |
                                U_GC_PI_MASK | U_GC_PF_MASK;
constexpr uint32_t kSymbolMask = U_GC_SM_MASK | U_GC_SC_MASK | U_GC_SK_MASK | U_GC_SO_MASK;
constexpr uint32_t kLetterMask = U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK | U_GC_LM_MASK | U_GC_LO_MASK;

}  // namespace

// A carriage return is not a hard break here, though isCssNewline accepts it.
bool QLChar::isHardBreak(int c) { return c == 0x0A || c == 0x0C || c == 0x2028 || c == 0x2029; }
bool QLChar::isWhitespace(int c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// Differs from isEmptyOrWhitespace only for the empty string, which is false here and true there.
bool QLChar::isWhitespace(const UnicodeString& s) { return !s.isEmpty() && isEmptyOrWhitespace(s); }

bool QLChar::isEmptyOrWhitespace(const UnicodeString& s) {
  // Going by code unit is enough: the four whitespace characters are single units, and no
  // surrogate equals one of them.
  for (int32_t i = 0; i < s.length(); ++i)
    if (!isWhitespace(s.charAt(i))) return false;
  return true;
}

bool QLChar::isCssWhitespace(int c) { return isWhitespace(c) || c == 0x0C; }
bool QLChar::isCssNewline(int c) { return c == 0x0A || c == 0x0D || c == 0x0C; }
bool QLChar::isSpaceChar(int c) { return c == 0x20 || c == 0xA0; }
bool QLChar::isFixedWidthSpaceChar(int c) { return inRange(c, 0x2000, 0x200A) || c == 0x205F; }
// The no-break space 0xA0 is let in although it is not ASCII, while 0x7F is left out.
bool QLChar::isAsciiNoHardBreak(int c) { return (inRange(c, 0, 0x7E) && c != 0x0A && c != 0x0C) || c == 0xA0; }
bool QLChar::isJoiningChar(int c) { return c == 0x200C || c == 0x200D; }

// The soft hyphen is ruled out first because ICU counts it as a format control. Tab and line feed
// are controls and give true. The last test then catches unassigned code points and surrogates,
// while space separators are blank and give false.
bool QLChar::isZeroWidthControlCode(int c) {
  if (c == 0xAD || !isCodePoint(c)) return false;
  if (u_iscntrl(c)) return true;
  return !u_isgraph(c) && !u_isblank(c);
}

// The empty string gives 0xFFFF, which is a noncharacter, so callers can tell it from ordinary
// text.
char16_t QLChar::last(const UnicodeString& s) { return s.isEmpty() ? 0xFFFF : s.charAt(s.length() - 1); }

// Like last, but joins a surrogate pair at the end: D83D DE00 gives 0x1F600. A surrogate without
// its partner is returned as it stands.
int QLChar::last32(const UnicodeString& s) {
  const int32_t n = s.length();
  if (n == 0) return 0xFFFF;
  const char16_t t = s.charAt(n - 1);
  if (U16_IS_TRAIL(t) && n >= 2 && U16_IS_LEAD(s.charAt(n - 2))) return U16_GET_SUPPLEMENTARY(s.charAt(n - 2), t);
  return t;
}

// Follows the character range of XML 1.0. Surrogates fall between two ranges, so pairs must be
// joined before asking.
bool QLChar::isValidChar(int c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || inRange(c, 0x20, 0xD7FF) || inRange(c, 0xE000, 0xFFFD) ||
         inRange(c, 0x10000, 0x10FFFF);
}

bool QLChar::isNCNameStartChar(int c) {
  return inRange(c, 'A', 'Z') || c == '_' || inRange(c, 'a', 'z') || inRange(c, 0xC0, 0x2FF) || inRange(c, 0x370, 0x37D) ||
         inRange(c, 0x37F, 0x1FFF) || inRange(c, 0x200C, 0x200D) || inRange(c, 0x2070, 0x218F) || inRange(c, 0x2C00, 0x2FEF) ||
         inRange(c, 0x3001, 0xD7FF) || inRange(c, 0xF900, 0xEFFFF);
}

bool QLChar::isNCNameChar(int c) {
  return isNCNameStartChar(c) || c == '-' || c == '.' || inRange(c, '0', '9') || c == 0xB7 || inRange(c, 0x300, 0x36F) ||
         inRange(c, 0x203F, 0x2040);
}

// The colon is the one difference between the Name tests and the NCName tests.
bool QLChar::isNameStartChar(int c) { return c == ':' || isNCNameStartChar(c); }
bool QLChar::isNameChar(int c) { return c == ':' || isNCNameChar(c); }

bool QLChar::isAsciiDigit(int c) { return inRange(c, '0', '9'); }
bool QLChar::isAsciiLetter(int c) { return inRange(c, 'A', 'Z') || inRange(c, 'a', 'z'); }
bool QLChar::isHexDigit(int c) { return isAsciiDigit(c) || inRange(c, 'A', 'F') || inRange(c, 'a', 'f'); }
// The caller must have checked isHexDigit, as other input still yields a number. For "A", (0x41 -
// 1) & 15 is 0 and the result 10; for "f", (0x66 - 1) & 15 is 5 and the result 15.
int QLChar::hex2dig(int c) { return isAsciiDigit(c) ? c - '0' : ((c - 1) & 15) + 10; }

// The bullet test comes before ICU is asked, so a bullet is neutral whatever width Unicode gives
// it.
UEastAsianWidth QLChar::getEastAsianWidth(int c) {
  if (isBullet(c) || !isCodePoint(c)) return U_EA_NEUTRAL;
  auto w = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  // Latin-1 and general punctuation lose their ambiguity: 0x00B1 becomes neutral, while the
  // circled digit 0x2460 stays ambiguous.
  if (w == U_EA_AMBIGUOUS && (inRange(c, 0x80, 0xFF) || inRange(c, 0x2000, 0x206F))) return U_EA_NEUTRAL;
  return w;
}

bool QLChar::isZenkakuAmbiguous(UEastAsianWidth w) {
  return w == U_EA_AMBIGUOUS || w == U_EA_FULLWIDTH || w == U_EA_WIDE;
}
bool QLChar::isZenkaku(UEastAsianWidth w) { return w == U_EA_FULLWIDTH || w == U_EA_WIDE; }
bool QLChar::isZenkaku(int c) { return isZenkaku(getEastAsianWidth(c)); }
// Takes only the halfwidth class. ICU calls "A" narrow, so isHankaku is false for it, while
// isHankakuChar accepts all ASCII.
bool QLChar::isHankaku(UEastAsianWidth w) { return w == U_EA_HALFWIDTH; }
bool QLChar::isHankaku(int c) { return isHankaku(getEastAsianWidth(c)); }
bool QLChar::isHankakuChar(int c) { return inRange(c, 0, 0x7F) || isHankakuKana(c); }
bool QLChar::isHankakuKana(int c) { return inRange(c, 0xFF61, 0xFF9F); }
bool QLChar::isHalf(int c) { return inRanges(kHalf, c); }
// The fullwidth forms repeat ASCII at a fixed distance, so 0x41 becomes 0xFF21. The space lies
// outside that block and stays unchanged.
char16_t QLChar::toZenkaku(char16_t c) { return inRange(c, 0x21, 0x7E) ? static_cast<char16_t>(c + 0xFEE0) : c; }

bool QLChar::isAlphabetic(int c) { return isCodePoint(c) && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
UCharCategory QLChar::getCategory(int c) {
  return isCodePoint(c) ? static_cast<UCharCategory>(u_charType(c)) : U_UNASSIGNED;
}
bool QLChar::isLetter(int c) { return (categoryMask(c) & kLetterMask) != 0; }
bool QLChar::isPunct(int c) { return (categoryMask(c) & kPunctMask) != 0; }
bool QLChar::isPunct(UCharCategory category) { return (U_MASK(category) & kPunctMask) != 0; }
bool QLChar::isSymbol(int c) { return (categoryMask(c) & kSymbolMask) != 0; }
ULineBreak QLChar::getLineBreak(int c) {
  return isCodePoint(c) ? static_cast<ULineBreak>(u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) : U_LB_UNKNOWN;
}

// The quotes 0x2018 and 0x201C are named one by one because their line break class is quotation,
// which does not tell opening from closing. isCloseParenEtc does the same for their partners.
bool QLChar::isOpenParenEtc(int c) {
  return isPunct(c) && (getLineBreak(c) == U_LB_OPEN_PUNCTUATION || c == 0x2018 || c == 0x201C);
}
// ")" and "]" left the close punctuation class for a class of their own (CP) in later Unicode
// versions; they still count as closing here.
bool QLChar::isCloseParenEtc(int c) {
  const ULineBreak lb = getLineBreak(c);
  return isPunct(c) && (lb == U_LB_CLOSE_PUNCTUATION || lb == U_LB_CLOSE_PARENTHESIS || c == 0x2019 || c == 0x201D);
}
bool QLChar::isZenkakuMidDotEtc(int c) { return c == 0x30FB || c == 0xFF1A || c == 0xFF1B; }
bool QLChar::isHalfPunct(int c) { return isOpenParenEtc(c) || isCloseParenEtc(c) || isZenkakuMidDotEtc(c); }
bool QLChar::isMathOperator(int c) {
  return inRange(c, 0x2200, 0x22FF) || inRange(c, 0x27C0, 0x27FF) || inRange(c, 0x2980, 0x2AFF) || inRange(c, 0x1D400, 0x1D7FF);
}
bool QLChar::isArrow(int c) { return inRange(c, 0x2190, 0x21FF); }
bool QLChar::isToneLetters(int c) { return inRange(c, 0x02E5, 0x02E9); }
bool QLChar::isArabic(int c) { return inRange(c, 0x0600, 0x06FF); }
bool QLChar::isBullet(int c) { return std::find(std::begin(kBullets), std::end(kBullets), c) != std::end(kBullets); }
bool QLChar::isVariationSelectorCharacter(int c) { return inRange(c, 0xE0100, 0xE01EF); }

bool QLChar::isHangingPunctuationEndChar(int c) { return c == 0x3001 || c == 0x3002 || c == 0xFF0C || c == 0xFF0E; }
bool QLChar::isFullStopChar(int c) { return c == 0x3002 || c == 0xFF0E; }
bool QLChar::isNonStarterJIS(int c) { return inRanges(kNonStarterJIS, c); }
bool QLChar::isSymbolJIS(int c) { return inRanges(kSymbolJIS, c); }

// Tells whether a pair must stay together: a doubled dash or dot leader, or the two halves of a
// vertical kana repeat mark. For the repeat mark the order counts, upper half first.
bool QLChar::isNonSeparateChars(int c1, int c2) {
  if (c1 == c2 && (c1 == 0x2014 || c1 == 0x2015 || inRange(c1, 0x2024, 0x2026))) return true;
  return (c1 == 0x3033 || c1 == 0x3034) && c2 == 0x3035;
}

// Halves round away from zero; NaN gives 0 and values beyond the int range are clamped to it.
int QLUtil::roundToInteger(double x) {
  if (std::isnan(x)) return 0;
  // Adding the half on the side of the sign and cutting the fraction gives 3 for 2.5 and -3 for
  // -2.5.
  const double r = std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
  // The limits are tested before the cast, because converting a double outside the int range is
  // undefined. Infinities end here as well.
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// Widening a float to double is exact, so both overloads agree.
int QLUtil::roundToInteger(float x) { return roundToInteger(static_cast<double>(x)); }
double QLUtil::getNaN() { return std::numeric_limits<double>::quiet_NaN(); }
float QLUtil::getNaNf() { return std::numeric_limits<float>::quiet_NaN(); }
bool QLUtil::isNaN(double x) { return std::isnan(x); }
bool QLUtil::isNaN(float x) { return std::isnan(static_cast<double>(x)); }

}  // namespace QelCommon
