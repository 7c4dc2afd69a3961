/*
 * Writes an integer in the numbering style that a format string asks for, next to small
 * number-to-text helpers. formatNumber splits the format into a prefix, a token of letters or
 * digits and a suffix, then tries one style after another; the first match writes the number,
 * usually with the prefix and suffix put back around it. The order of the tests matters, since a
 * token can fit more than one. Numbers that a style can't express become its zero text or plain
 * decimal digits. The alphabets and digit sets are constant tables.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "oldcommon/qlobject.h"
#include "oldcommon/qlutil.h"

namespace QelCommon {

namespace {

// Every text is built in a growing string: a token of any length overruns nothing.
using Text = UnicodeString;

Text ascii(const std::string& s) { return Text(s.c_str(), static_cast<int32_t>(s.size()), US_INV); }

std::string decimalDigits(int64_t v) { return std::to_string(v); }

Text group(const Text& t, const UnicodeString& sep, int32_t size) {
  if (sep.isEmpty() || size == 0 || t.isEmpty()) return t;
  // A negative size counts as its magnitude. It is widened before the negation because the lowest
  // int32_t has no positive counterpart in 32 bits.
  const int64_t g = size < 0 ? -static_cast<int64_t>(size) : size;
  const int32_t n = t.length();
  Text out;
  for (int32_t i = 0; i < n; ++i) {
    // Counts from the right: for 1234567 and size 3, separators go in before i = 1 and i = 4,
    // which gives 1,234,567 with a comma.
    if (i > 0 && (n - i) % g == 0) out.append(sep);
    out.append(t.charAt(i));
  }
  return out;
}

// The decimal text of n with at least `width` digits; the minus sign stays as it is.
std::string paddedDecimal(int32_t n, int64_t width) {
  // Widened so that the lowest int32_t can be negated. The width counts digits only: -7 with width
  // 3 gives -007.
  const int64_t v = n;
  std::string digits = decimalDigits(v < 0 ? -v : v);
  if (static_cast<int64_t>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

// Digits shifted into the script whose digit one is `one`.
Text digitsIn(int32_t n, int64_t width, UChar32 one) {
  Text out;
  for (char c : paddedDecimal(n, width)) {
    // Relies on the script's ten digits being consecutive code points, so zero is one - 1: with
    // 0x0661 as digit one, '0' becomes 0x0660 and '3' becomes 0x0663.
    if (c >= '0' && c <= '9') out.append(static_cast<UChar32>(c - '1' + one));
    else out.append(static_cast<char16_t>(c));
  }
  return out;
}

Text digitsFromSet(int32_t n, int64_t width, const char16_t* set) {
  Text out;
  for (char c : paddedDecimal(n, width)) out.append(c >= '0' && c <= '9' ? set[c - '0'] : static_cast<char16_t>(c));
  return out;
}

bool isDigitOne(UChar32 c) {
  switch (c) {
    case 0x0031: case 0x0661: case 0x06F1: case 0x0967: case 0x09E7: case 0x0A67: case 0x0AE7:
    case 0x0B67: case 0x0C67: case 0x0CE7: case 0x0D67: case 0x0E51: case 0x0ED1: case 0x0F21:
    case 0x1041: case 0x17E1: case 0x1811: case 0xFF11:
      return true;
    default:
      return false;
  }
}

bool isTokenChar(UChar32 c) {
  const uint32_t letters = U_GC_LU_MASK | U_GC_LL_MASK | U_GC_LT_MASK | U_GC_LM_MASK | U_GC_LO_MASK | U_GC_ND_MASK;
  // The range 0x2160 to 0x2183 is tested by value because Unicode classes most Roman numerals as
  // letter numbers, a category the mask leaves out.
  return (U_MASK(u_charType(c)) & letters) != 0 || (c >= 0x2160 && c <= 0x2183);
}

std::vector<UChar32> codePoints(const UnicodeString& s) {
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(c);
    i += U16_LENGTH(c);
  }
  return out;
}

// Alphabetic numbering over the letters (n >= 1): 1 a, m the last, m + 1 aa ...
Text alphabetic(int64_t n, const std::vector<UChar32>& letters) {
  const int64_t m = static_cast<int64_t>(letters.size());
  std::vector<UChar32> reversed;
  // There is no zero letter, so n - 1 is divided instead of n. With 26 letters, 28 gives 27 % 26 =
  // 1, which is b, and goes on with 27 / 26 = 1, which is a; turned round this reads ab. The list
  // must not be empty, or the remainder would divide by zero.
  while (n > m) {
    reversed.push_back(letters[static_cast<size_t>((n - 1) % m)]);
    n = (n - 1) / m;
  }
  reversed.push_back(letters[static_cast<size_t>(n - 1)]);
  Text out;
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out.append(*it);
  return out;
}

std::vector<UChar32> lettersOf(const char16_t* s) { return codePoints(UnicodeString(s)); }

std::vector<UChar32> letterRange(UChar32 first, int count) {
  std::vector<UChar32> v;
  for (int i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

// One digit by the roman rule with its one, five and ten letters (0 where there is none).
void romanDigit(Text& out, int d, char16_t one, char16_t five, char16_t ten) {
  auto repeat = [&](int times) {
    for (int i = 0; i < times; ++i) out.append(one);
  };
  if (d == 0) return;
  // A position without five and ten letters can only repeat its one letter, so the callers cap the
  // number to keep that at three repeats.
  if (!five || !ten) return repeat(d);
  if (d <= 3) return repeat(d);
  if (d == 4) {
    out.append(one).append(five);
  } else if (d == 9) {
    out.append(one).append(ten);
  } else {
    out.append(five);
    repeat(d - 5);
  }
}

Text romanLetters(int32_t n, const char16_t* letters) {  // "IVXLCDM"
  Text out;
  // The letters stand for 1, 5, 10, 50, 100, 500 and 1000 in that order, and each lower position
  // uses the one letter of the next as its ten: 1994 becomes M, CM, XC, IV.
  romanDigit(out, n / 1000, letters[6], 0, 0);
  romanDigit(out, n / 100 % 10, letters[4], letters[5], letters[6]);
  romanDigit(out, n / 10 % 10, letters[2], letters[3], letters[4]);
  romanDigit(out, n % 10, letters[0], letters[1], letters[2]);
  return out;
}

Text romanNumerals(int32_t n, bool upper) {
  const char16_t thousand = upper ? 0x2180 : 0x217F;
  struct Position {
    int value;
    char16_t one, five, ten;
  };
  const Position positions[] = {
      {10000, 0x2182, 0, 0},
      {1000, thousand, 0x2181, 0x2182},
      {100, char16_t(upper ? 0x216D : 0x217D), char16_t(upper ? 0x216E : 0x217E), thousand},
      {10, char16_t(upper ? 0x2169 : 0x2179), char16_t(upper ? 0x216C : 0x217C), char16_t(upper ? 0x216D : 0x217D)},
  };
  Text out;
  int rest = n;
  for (const Position& p : positions) {
    // A rest of 1 to 12 has a single character of its own, so it ends the loop: 112 is the hundred
    // sign and then the one character for twelve, while 23 is two tens and then the character for
    // three.
    if (rest < 13) break;
    romanDigit(out, rest / p.value, p.one, p.five, p.ten);
    rest %= p.value;
    // Without this return a rest of 0, as after the tens of 20, would append the character before
    // numeral one.
    if (rest == 0) return out;
  }
  out.append(static_cast<char16_t>((upper ? 0x2160 : 0x2170) + rest - 1));
  return out;
}

const char16_t kHebrewUnits[] = u"אבגדהוזחט";
const char16_t kHebrewTens[] = u"יכלמנסעפצ";
// The hundreds from 500 to 900 use the final letter forms, so each hundred takes one letter.
const char16_t kHebrewHundreds[] = u"קרשתךםןףץ";

void hebrew(Text& out, int64_t n, const UnicodeString& sep, int32_t size) {
  // The thousands are written first, by the same rules, as a number of their own: 5784 writes 5,
  // the separator if size is not 0, then 700, 80 and 4.
  if (n >= 1000) {
    hebrew(out, n / 1000, sep, size);
    if (size != 0) out.append(sep);
  }
  const int64_t r = n % 1000;
  if (r == 0) return;
  if (r / 100) out.append(kHebrewHundreds[r / 100 - 1]);
  const int64_t t = r % 100;
  // By Hebrew custom 15 and 16 are written as 9 + 6 and 9 + 7, not as 10 + 5 and 10 + 6.
  if (t == 15 || t == 16) {
    out.append(char16_t(0x05D8)).append(char16_t(t == 15 ? 0x05D5 : 0x05D6));
    return;
  }
  if (t / 10) out.append(kHebrewTens[t / 10 - 1]);
  if (t % 10) out.append(kHebrewUnits[t % 10 - 1]);
}

Text armenian(int32_t n, bool upper) {
  const char16_t base = upper ? 0x0531 : 0x0561;
  Text out;
  const int digits[] = {n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
  // The letters run in four blocks of nine, for units, tens, hundreds and thousands. For 25 the
  // tens digit gives base + 9 + 1 and the units digit base + 4; zero digits write nothing.
  for (int i = 0; i < 4; ++i)
    if (digits[i]) out.append(static_cast<char16_t>(base + (3 - i) * 9 + digits[i] - 1));
  return out;
}

// Georgian needs tables because some numeral letters, such as 0x10F1 for 8, lie outside the
// consecutive run.
const char16_t kGeorgianUnits[] = {0x10D0, 0x10D1, 0x10D2, 0x10D3, 0x10D4, 0x10D5, 0x10D6, 0x10F1, 0x10D7};
const char16_t kGeorgianTens[] = {0x10D8, 0x10D9, 0x10DA, 0x10DB, 0x10DC, 0x10F2, 0x10DD, 0x10DE, 0x10DF};
const char16_t kGeorgianHundreds[] = {0x10E0, 0x10E1, 0x10E2, 0x10E3, 0x10E4, 0x10E5, 0x10E6, 0x10E7, 0x10E8};
const char16_t kGeorgianThousands[] = {0x10E9, 0x10EA, 0x10EB, 0x10EC, 0x10ED, 0x10EE, 0x10F4, 0x10EF, 0x10F0};

Text georgian(int32_t n) {
  Text out;
  if (n / 10000 % 10 == 1) out.append(char16_t(0x10F5));
  const char16_t* sets[] = {kGeorgianThousands, kGeorgianHundreds, kGeorgianTens, kGeorgianUnits};
  const int digits[] = {n / 1000 % 10, n / 100 % 10, n / 10 % 10, n % 10};
  for (int i = 0; i < 4; ++i)
    if (digits[i]) out.append(sets[i][digits[i] - 1]);
  return out;
}

const char16_t kIdeographicDigits[] = u"〇一二三四五六七八九";
const char16_t kKoreanDigits[] = u"영일이삼사오육칠팔구";
const char16_t kStems[] = u"甲乙丙丁戊己庚辛壬癸";
const char16_t kBranches[] = u"子丑寅卯辰巳午未申酉戍亥";

enum class Script { Latin, Greek, Cyrillic };

struct AlphabetRow {
  const char* language;
  Script script;
  const char16_t* upper;  // null where the language has none
  const char16_t* lower;
};

// The letters stand in numbering order, and their count decides where two-letter numbers begin:
// Italian has 21, so 22 is written aa.
const AlphabetRow kAlphabets[] = {
    {"de", Script::Latin, nullptr, u"abcdefghijklmnopqrstuvwxyzß"},
    {"it", Script::Latin, u"ABCDEFGHILMNOPQRSTUVZ", u"abcdefghilmnopqrstuvz"},
    {"fi", Script::Latin, u"ADEHIJKLMNOPRSTUVYÄÖ", u"adeghijklmnoprstuvyäö"},
    {"da", Script::Latin, u"ABCDEFGHIJKLMNOPQRSTUVWXYZÆØÅ", u"abcdefghijklmnopqrstuvwxyzæøå"},
    {"no", Script::Latin, u"ABCDEFGHIJKLMNOPQRSTUVWXYZÆØÅ", u"abcdefghijklmnopqrstuvwxyzæøå"},
    {"sv", Script::Latin, u"ABCDEFGHIJKLMNOPQRSTUVWXYZÅÄÖ", u"abcdefghijklmnopqrstuvwxyzåäö"},
    {"nl", Script::Latin, u"ABCDEFGHIJKLMNOPQRSTUVWXYĲZ", u"abcdefghijklmnopqrstuvwxyĳz"},
    {"hu", Script::Latin, u"AÁBCDEÉFGHIÍJKLMNOÓÖŐPRSTUÚÜŰVZ", u"aábcdeéfghiíjklmnoóöőprstuúüűvz"},
    {"et", Script::Latin, u"ABCDEFGHIJKLMNOPQRSŠZŽTUVWÕÄÖÜXY", u"abcdefghijklmnopqrsšzžtuvwõäöüxy"},
    {"es", Script::Latin, u"ABCDEFGHIJKLMNÑOPQRSTUVWXYZ", u"abcdefghijklmnñopqrstuvwxyz"},
    {"pl", Script::Latin, u"AĄBCĆDEĘFGHIJKLŁMNŃOÓPRSŚTUWYZŹŻ", u"aąbcćdeęfghijklłmnńoóprsśtuwyzźż"},
    {"cs", Script::Latin, u"AÁBCČDĎEÉĚFGHIÍJKLMNŃOÓPQRŘSŚTŤUÚŮVWXYÝZŽ", u"aábcčdďeéěfghiíjklmnńoópqrřsśtťuúůvwxyýzž"},
    {"sk", Script::Latin, u"AÁÄBCČDĎEÉFGHIÍJKLĹĽMNŃOÓÔPQRSŚTŤUÚVWXYÝZŽ", u"aáäbcčdďeéfghiíjklĺľmnńoóôpqrsśtťuúvwxyýzž"},
    {"sl", Script::Latin, u"ABCČDEFGHIJKLMNOPRSŚTUVZŽ", u"abcčdefghijklmnoprsśtuvzž"},
    {"lt", Script::Latin, u"AĄBCČDEĘĖFGHIĮYJKLMNOPRSŚTUŲŪVZŽ", u"aąbcčdeęėfghiįyjklmnoprsśtuųūvzž"},
    {"tr", Script::Latin, u"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ", u"abcçdefgğhıijklmnoöprsştuüvyz"},
    {"is", Script::Latin, u"AÁBCDÐEÉFGHIÍJKLMNOÓPRSTUÚVXYÝZÞÆÖ", u"aábcdðeéfghiíjklmnoóprstuúvxyýzþæö"},
    {"eo", Script::Latin, u"ABCĈDEFGĜHĤIJĴKLMNOPRSŜTUŬVZ", u"abcĉdefgĝhĥijĵklmnoprsŝtuŭvz"},
    {"ro", Script::Latin, u"AĂÂBCDEFGHIÎJKLMNOPRSŞTŢUVXZ", u"aăâbcdefghiîjklmnoprsştţuvxz"},
    {"ga", Script::Latin, u"ABCDEFGHILMNOPRSTU", u"abcdefghilmnoprstu"},
    {"lv", Script::Latin, u"AĀBCČDEĒFGĢHIĪJKĶLĻMNŅOPRSŠTUŪVZŽ", u"aābcčdeēfgģhiījkķlļmnņoprsštuūvzž"},
    {"sq", Script::Latin, u"ABCÇDEËFGHIJKLMNOPQRSTUVXYZ", u"abcçdeëfghijklmnopqrstuvxyz"},
    {"eu", Script::Latin, u"ABCDEFGHIJKLMNÑOPQRSTUVWXYZ", u"abcdefghijklmnñopqrstuvwxyz"},
    {"mt", Script::Latin, u"ABĊDEFĠGHĦIJKLMNOPQRSTUVWXŻZ", u"abċdefġghħijklmnopqrstuvwxżz"},
    {"vi", Script::Latin, u"AĂÂBCDĐEÊGHIKLMNOÔƠPQRSTUƯVXY", u"aăâbcdđeêghiklmnoôơpqrstuưvxy"},
    {"el", Script::Greek, u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", u"αβγδεζηθικλμνξοπρστυφχψω"},
    {"ru", Script::Cyrillic, u"АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЫЭЮЯ", u"абвгдежзиклмнопрстуфхцчшщыэюя"},
    {"uk", Script::Cyrillic, u"АБВГЃДЕЄЖЗИІЇКЛМНОПРСТУФХЦЧШЩЮЯЬ", u"абвгѓдеєжзиіїклмнопрстуфхцчшщюяь"},
    {"bg", Script::Cyrillic, u"АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЪЬЮЯ", u"абвгдежзиклмнопрстуфхцчшщъьюя"},
    {"sr", Script::Cyrillic, u"АБВГДЂЕЖЗИЈКЛЉМНЊОПРСТЋУФХЦЧЏШ", u"абвгдђежзијклљмнњопрстћуфхцчџш"},
    {"mk", Script::Cyrillic, u"АБВГДЃЕЖЗЅИЈКЛЉМНЊОПРСТЌУФХЦЧЏШ", u"абвгдѓежзѕијклљмнњопрстќуфхцчџш"},
    {"be", Script::Cyrillic, u"АБВГДЖЗІКЛМНОПРСТУФХЦЧШЫЬЭ", u"абвгдежзіклмнопрстуфхцчшыьэюя"},
    {"tg", Script::Cyrillic, u"АБВГДЕЖЗИКЛМНОПРСТУФХЧШЪЬЭЮЯҒӢҚӮҲҶ", u"абвгдежзиклмнопрстуфхчшъьэюяғӣқӯҳҷ"},
    {"uz", Script::Cyrillic, u"АБВГДЕЖЗИКЛМНОПРСТУФХЧШЪЭЮЯҚҒҲ", u"абвгдежзиклмнопрстуфхчшъэюяқғҳ"},
};

const char16_t kGreekUpper[] = u"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
const char16_t kGreekLower[] = u"αβγδεζηθικλμνξοπρστυφχψω";
const char16_t kCyrillicUpper[] = u"АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЫЭЮЯ";
const char16_t kCyrillicLower[] = u"абвгдежзиклмнопрстуфхцчшщыэюя";

// The alphabet of a language in one script's table: a language of that code with no country.
// The table is constant data, so readers never race with the library's clean-up.
const char16_t* languageAlphabet(const QLLang& lang, Script script, bool upper) {
  // A null result covers a locale with a country, a language without a row and a row without
  // capitals; the callers then use their default letters.
  if (lang.isNullLang() || !lang.getCountry().isEmpty()) return nullptr;
  const char* code = lang.getLocale().getLanguage();
  for (const AlphabetRow& row : kAlphabets)
    if (row.script == script && std::string(code) == row.language) return upper ? row.upper : row.lower;
  return nullptr;
}

struct Parts {
  UnicodeString prefix, suffix;
  std::vector<UChar32> token;
};

// Only the first run of letters and digits becomes the token, and all that follows is suffix,
// letters included: (1.a) gives the prefix (, the token 1 and the suffix .a). A format with no
// such character is all prefix.
Parts split(const UnicodeString& format) {
  Parts p;
  const std::vector<UChar32> cps = codePoints(format);
  size_t i = 0;
  while (i < cps.size() && !isTokenChar(cps[i])) p.prefix.append(cps[i++]);
  while (i < cps.size() && isTokenChar(cps[i])) p.token.push_back(cps[i++]);
  while (i < cps.size()) p.suffix.append(cps[i++]);
  return p;
}

// The single-character styles; false when the character has none.
bool singleCharacterStyle(UChar32 f, int32_t n, const UnicodeString& sep, int32_t size, const QLLang& lang,
                          Text& body) {
  // alphabetic needs n >= 1, so 0 and negative numbers get the zero text that each style passes
  // in.
  auto alpha = [&](const std::vector<UChar32>& letters, const char16_t* zero) {
    body = n < 1 ? Text(zero) : alphabetic(n, letters);
  };
  // Prepared for the systems whose symbols run out: 4000 in style I, with a comma and size 3,
  // gives 4,000.
  const Text grouped = group(ascii(decimalDigits(n)), sep, size);
  switch (f) {
    case u'A':
    case u'a': {
      const bool upper = f == u'A';
      const char16_t* letters = nullptr;
      // The language can replace the Latin letters, even with another script: for ru without a
      // country, style a counts in Cyrillic. With no match, the 26 letters starting at f are used.
      for (Script s : {Script::Latin, Script::Greek, Script::Cyrillic})
        if (!letters) letters = languageAlphabet(lang, s, upper);
      alpha(letters ? lettersOf(letters) : letterRange(f, 26), u"0");
      return true;
    }
    case u'I':
    case u'i':
      // Above 3999 the thousands would need a fourth M, so decimal digits take over.
      body = n < 1 ? Text(u"0") : n > 3999 ? grouped : romanLetters(n, f == u'I' ? u"IVXLCDM" : u"ivxlcdm");
      return true;
    case 0xFF29:
    case 0xFF49:
      body = n < 1      ? Text(u"０")
             : n > 3999 ? group(digitsIn(n, 1, 0xFF11), sep, size)
                        : romanLetters(n, f == 0xFF29 ? u"ＩＶＸＬＣＤＭ" : u"ｉｖｘｌｃｄｍ");
      return true;
    case 0x2160:
    case 0x2170:
      body = n < 1 ? Text(u"0") : n > 39999 ? grouped : romanNumerals(n, f == 0x2160);
      return true;
    case 0xFF21:
    case 0xFF41:
      alpha(letterRange(f, 26), u"０");
      return true;
    case 0x0391:
    case 0x03B1: {
      const char16_t* own = languageAlphabet(lang, Script::Greek, f == 0x0391);
      alpha(lettersOf(own ? own : f == 0x0391 ? kGreekUpper : kGreekLower), u"0");
      return true;
    }
    case 0x0410:
    case 0x0430: {
      const char16_t* own = languageAlphabet(lang, Script::Cyrillic, f == 0x0410);
      alpha(lettersOf(own ? own : f == 0x0410 ? kCyrillicUpper : kCyrillicLower), u"0");
      return true;
    }
    case 0x0531:
    case 0x0561:
      // The letters end at 9000: larger numbers are written in decimal.
      body = n < 1 ? Text(u"0") : n > 9999 ? grouped : armenian(n, f == 0x0531);
      return true;
    case 0x05D0:
      body = Text(u"0");
      if (n >= 1) {
        // hebrew appends to body, so the zero text has to go first.
        body.remove();
        hebrew(body, n, sep, size);
      }
      return true;
    case 0x10D0:
      // The letters end at 10000: from 20000 on the number is written in decimal.
      body = n < 1 ? Text(u"0") : n > 19999 ? grouped : georgian(n);
      return true;
    case 0x0623:
      alpha(lettersOf(u"أبتثجحخدذرزسشصضطظعغفقكلمنهوي"), u"٠");
      return true;
    case 0x3042:
      alpha(lettersOf(u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"), u"〇");
      return true;
    case 0x3044:
      alpha(lettersOf(u"いろはにほへとちりぬるをわかよたれそつねならむうゐのおくやまけふこえてあさきゆめみしゑひもせす"), u"〇");
      return true;
    case 0x30A2:
      alpha(lettersOf(u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"), u"〇");
      return true;
    case 0x30A4:
      alpha(lettersOf(u"イロハニホヘトチリヌルヲワカヨタレソツネナラムウヰノオクヤマケフコエテアサキユメミシヱヒモセス"), u"〇");
      return true;
    case 0xFF71:
      alpha(lettersOf(u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝ"), u"〇");
      return true;
    case 0xFF72:
      alpha(lettersOf(u"ｲﾛﾊﾆﾎﾍﾄﾁﾘﾇﾙｦﾜｶﾖﾀﾚｿﾂﾈﾅﾗﾑｳﾉｵｸﾔﾏｹﾌｺｴﾃｱｻｷﾕﾒﾐｼﾋﾓｾｽ"), u"〇");
      return true;
    case 0x3131:
      alpha(lettersOf(u"ㄱㄴㄷㄹㅁㅂㅅㅇㅈㅊㅋㅌㅍㅎ"), u"영");
      return true;
    case 0xAC00:
      alpha(lettersOf(u"가나다라마바사아자차카타파하"), u"영");
      return true;
    case 0x7532:
      // Alone, the ten stems act as a plain alphabet, so 11 is the first stem twice; formatNumber
      // handles the stem and branch pair before it calls this.
      alpha(lettersOf(kStems), u"〇");
      return true;
    case 0x5B50:
      alpha(lettersOf(kBranches), u"〇");
      return true;
    default:
      return false;
  }
}

}  // namespace

UnicodeString QLUtil::toString(int32_t value) { return ascii(decimalDigits(value)); }

UnicodeString QLUtil::toString(double value) {
  char buffer[64];
  // %g keeps six significant digits, so 1234567.0 becomes 1.23457e+06.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return ascii(buffer);
}

UnicodeString QLUtil::formatNumber(int32_t number, const UnicodeString& format,
                                   const UnicodeString& groupingSeparator, int32_t groupingSize, QLLang lang,
                                   QLNameEnum /*letterValue*/) {
  const UnicodeString& sep = groupingSeparator;
  const int32_t size = groupingSize;
  if (format.isEmpty() || format == u"1") return group(toString(number), sep, size);

  const Parts parts = split(format);
  const size_t k = parts.token.size();
  // With an empty token front and back must not be called, and -1, which is no code point, matches
  // none of the styles below.
  const UChar32 f = k ? parts.token.front() : -1;
  const UChar32 l = k ? parts.token.back() : -1;
  auto wrap = [&](const Text& body) {
    UnicodeString out(parts.prefix);
    return out.append(body).append(parts.suffix);
  };
  const int64_t width = static_cast<int64_t>(k);

  // The token's length sets the least number of digits: 001 has f = '0' and l = '1', so 7 becomes
  // 007.
  if (k && isDigitOne(l) && (k == 1 || f == l - 1)) return wrap(group(digitsIn(number, width, l), sep, size));

  if (k == 2 && f == 0x7532 && l == 0x5B50) {
    if (number < 1) return wrap(Text(u"〇"));
    // The pairs repeat after 60, the least common multiple of 10 and 12. For 13, x is 12, which
    // picks stem 2 and branch 0; 61 gives the same pair as 1. The check above keeps x from going
    // negative.
    const int64_t x = (static_cast<int64_t>(number) - 1) % 60;
    return wrap(Text(kStems[x % 10]).append(kBranches[x % 12]));
  }

  if (k == 1) {
    Text body;
    if (singleCharacterStyle(f, number, sep, size, lang, body)) return wrap(body);
  }

  if (k && (l == 0x4E00 || l == 0xC77C)) {
    const char16_t* set = l == 0x4E00 ? kIdeographicDigits : kKoreanDigits;
    // These digits are positional: the token 一 writes 12 as 一二, and 영일 pads 7 to 영칠.
    if (k == 1 || f == set[0]) return wrap(group(digitsFromSet(number, width, set), sep, size));
  }

  const std::vector<UChar32> all = codePoints(format);
  // One character repeated counts by repetition: *** turns 2 into ** and 5, which is past its
  // length, into *5. The whole format is compared, so punctuation works as well. This has to come
  // before the wide-alphabet test, which would also accept a repeated wide letter.
  if (all.size() >= 2 && std::all_of(all.begin(), all.end(), [&](UChar32 c) { return c == all.front(); })) {
    if (number >= 1 && static_cast<size_t>(number) <= all.size()) {
      Text out;
      for (int32_t i = 0; i < number; ++i) out.append(all.front());
      return out;
    }
    return Text(all.front()).append(group(toString(number), sep, size));
  }

  if (k >= 2) {
    const auto w = u_getIntPropertyValue(f, UCHAR_EAST_ASIAN_WIDTH);
    // A token of several wide characters is itself the alphabet: いろは writes 1 to 3 as its letters
    // and 4 as いい. Only the first character's width is looked at.
    if (w == U_EA_FULLWIDTH || w == U_EA_WIDE) return wrap(number < 1 ? Text(u"〇") : alphabetic(number, parts.token));
  }

  return wrap(group(toString(number), sep, size));
}

void QLUtil::cleanup() {
  // The alphabet tables are constant data kept to process exit; nothing is freed under readers.
  QLMutex guard;
}

}  // namespace QelCommon
