// Format kinds, pattern families and the number, percent, telephone and postal
// formats of the display-format engine.
#include "textformat/text_formatter.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/decimfmt.h>
#include <unicode/fieldpos.h>
#include <unicode/parsepos.h>
#include <unicode/uchar.h>

#include "format_strings.h"
#include "gdi/gdi_kept.h"
#include "text_util.h"

using icu::UnicodeString;
using namespace textformat;

namespace {

bool IsBlankPattern(const UnicodeString& p) { return p.isEmpty() || p.charAt(0) == u' '; }

// The match is exact, down to spaces. With equal entries the first index counts; -1 means not
// found.
int IndexIn(const std::vector<UnicodeString>& list, const UnicodeString& text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  return -1;
}

// "%s" in turn by the arguments, "%%" by "%".
UnicodeString FormatTemplate(const UnicodeString& tpl, const std::vector<UnicodeString>& args) {
  UnicodeString out;
  size_t next = 0;
  for (int32_t i = 0; i < tpl.length(); ++i) {
    char16_t c = tpl.charAt(i);
    if (c == u'%' && i + 1 < tpl.length()) {
      char16_t d = tpl.charAt(i + 1);
      if (d == u's') {
        // A "%s" with no argument left writes nothing, and spare arguments are ignored. Inserted
        // text is not scanned again, so a percent sign in an argument stays as it is.
        if (next < args.size()) out += args[next];
        ++next;
        ++i;
        continue;
      }
      if (d == u'%') {
        out += u'%';
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Separators written inside telephone numbers and postal codes.
bool IsCodeSeparator(char16_t c) {
  // CodeFormat drops these characters before it reads the number. Any other character stays in the
  // value and has to pass the number parse.
  switch (c) {
    case u'-': case u'(': case u')': case u' ': case 0x3000: case 0xFF0D: case 0xFF08: case 0xFF09:
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2212: case 0x30FC:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace textformat {

bool Contains(const UnicodeString& s, const char16_t* part) { return s.indexOf(UnicodeString(part)) >= 0; }

bool UsablePattern(const UnicodeString& pattern) {
  if (pattern.length() > kMaxPatternLength) return false;
  int32_t quotes = 0;
  for (int32_t i = 0; i < pattern.length(); ++i)
    if (pattern.charAt(i) == u'\'') ++quotes;
  // An odd count leaves a quoted text open. A doubled quote, which stands for one mark, adds two
  // and keeps the count even.
  return quotes % 2 == 0;
}

std::string Narrow(const UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace textformat

// At least one line comes back: empty text gives one empty line, and a line feed at the end adds
// an empty last line. A result above 1 thus means that the text holds a line feed.
int CTextFormatter::GetMultiLine(std::vector<UnicodeString>& lines, const UnicodeString& text) {
  lines.clear();
  int32_t start = 0;
  for (;;) {
    int32_t lf = text.indexOf(u'\n', start);
    if (lf < 0) {
      lines.push_back(UnicodeString(text, start));
      break;
    }
    lines.push_back(UnicodeString(text, start, lf - start));
    start = lf + 1;
  }
  return static_cast<int>(lines.size());
}

// ICU warnings, such as the use of a default locale's data, have negative codes and count as
// success.
bool CTextFormatter::IsCheckStatus(UErrorCode status) { return status <= U_ZERO_ERROR; }

namespace {
// A currency pattern ends in its locale's tag, "[日本語 (日本)]" or "[ja-JP]": a name, not part of the
// pattern, so its brackets and commas say nothing of the minus style or grouping.
UnicodeString WithoutLocaleTag(const UnicodeString& pattern) {
  // Takes out the last bracket pair and keeps what stands on both sides: "#,##0[日本語 (日本)]" becomes
  // "#,##0", so the "(" of the name is not taken for a minus style.
  const int32_t open = pattern.lastIndexOf(u'['), close = pattern.lastIndexOf(u']');
  if (open < 0 || close < open) return pattern;
  UnicodeString rest(pattern, 0, open);
  rest.append(pattern, close + 1, pattern.length() - close - 1);
  return rest;
}
}  // namespace

// 1 stands for parentheses, 2 for △, 3 for ▲ and 0 for none of them; if several occur, the first
// in this order counts.
int CTextFormatter::FindPatternMinusType(const UnicodeString& pattern) {
  const UnicodeString body = WithoutLocaleTag(pattern);
  if (Contains(body, u"(")) return 1;
  if (Contains(body, u"△")) return 2;
  if (Contains(body, u"▲")) return 3;
  return 0;
}

// Only the run of "#" and "0" right after the first point counts: "0.0#%" gives 2, and so does
// "#,##0.00;(#,##0.00)", where the run ends at the semicolon.
int CTextFormatter::FindPatternDecimalCount(const UnicodeString& pattern) {
  int32_t dot = pattern.indexOf(u'.');
  if (dot < 0) return 0;
  int n = 0;
  for (int32_t i = dot + 1; i < pattern.length(); ++i) {
    char16_t c = pattern.charAt(i);
    if (c != u'#' && c != u'0') break;
    ++n;
  }
  return n;
}

// Keeps the answers of ClassifyPattern by pattern. The meaning of index depends on the kind: a
// list position for telephone, postal and date patterns, the minus style for numbers and
// currencies, otherwise 0.
int CTextFormatter::FindPattern(const UnicodeString& pattern, int32_t& index, int32_t& decimals, int32_t& locId,
                                int32_t& grouping) {
  index = decimals = locId = grouping = 0;
  if (pattern.isEmpty()) return kText;
  // Every value shown asks again for its box's pattern.
  if (GetLocaleTable().empty()) return ClassifyPattern(pattern, index, decimals, locId, grouping);
  // While the locale table is empty a currency pattern would pass for a number, so nothing is kept
  // before this point. A new table generation empties the kept kinds, and so does reaching the
  // limit, which bounds their memory.
  if (m_patternKindsOf != GetLocaleTableGeneration() || m_patternKinds.size() >= kMaxAutoFormats) {
    m_patternKinds.clear();
    m_patternKindsOf = GetLocaleTableGeneration();
  }
  auto it = m_patternKinds.find(pattern);
  if (it == m_patternKinds.end()) {
    PatternKind k{};
    k.kind = ClassifyPattern(pattern, k.index, k.decimals, k.locId, k.grouping);
    it = m_patternKinds.emplace(pattern, k).first;
  }
  const PatternKind& k = it->second;
  index = k.index;
  decimals = k.decimals;
  locId = k.locId;
  grouping = k.grouping;
  return k.kind;
}

// The order of the tests matters. Percent comes first, since "0.0%" would also pass as a number.
// Telephone and postal patterns are compared whole before the test for "#", because they are
// written with "#" themselves.
int CTextFormatter::ClassifyPattern(const UnicodeString& pattern, int32_t& index, int32_t& decimals, int32_t& locId,
                                    int32_t& grouping) {
  if (Contains(pattern, u"%")) {
    decimals = FindPatternDecimalCount(pattern);
    return kPercent;
  }
  int i = IndexIn(List(kIdTelPatterns), pattern);
  if (i >= 0) {
    index = i;
    return kTelNum;
  }
  i = IndexIn(List(kIdPostPatterns), pattern);
  if (i >= 0) {
    index = i;
    return kPostNum;
  }
  if (!Contains(pattern, u"#") && !Contains(pattern, u"0") && !Contains(pattern, u";")) {
    i = IndexIn(List(kIdDatePatterns), pattern);
    if (i >= 0) {
      index = i;
      return kDateTime;
    }
    // A pattern without digit places that is not in the date list; MakeAutoFormat sends it through
    // the date formatting all the same.
    return kCustom;
  }
  // A tag in brackets makes a currency only if a locale of the table bears it as name or code;
  // with an unknown tag the pattern stays a number.
  int kind = kNumber;
  int32_t open = pattern.lastIndexOf(u'['), close = pattern.lastIndexOf(u']');
  if (open >= 0 && close > open) {
    UnicodeString tag(pattern, open + 1, close - open - 1);
    for (const LocaleInfo* info : GetLocaleTable()) {
      if (info->Name() == tag || info->m_strLocCodeName == tag) {
        kind = kCurrency;
        locId = info->id;
        break;
      }
    }
  }
  index = FindPatternMinusType(pattern);
  decimals = FindPatternDecimalCount(pattern);
  grouping = Contains(WithoutLocaleTag(pattern), u",") ? 1 : 0;
  return kind;
}

// Goes the other way from ClassifyPattern: it builds a pattern from kind, minus style, decimals
// and grouping. The result is empty for other kinds and for a style without a template. Percent
// patterns ignore style and grouping.
UnicodeString CTextFormatter::GetPattern(int kind, int style, int decimals, int grouping) {
  if (kind != kNumber && kind != kCurrency && kind != kPercent) return UnicodeString();
  UnicodeString dec;
  // Two decimals give ".00". With none the text stays empty, so the pattern does not end in a bare
  // point.
  if (decimals > 0) {
    dec = u'.';
    for (int i = 0; i < decimals && i < kMaxDecimals; ++i) dec += u'0';
  }
  if (kind == kPercent) {
    const std::vector<UnicodeString>& tpl = List(kIdPercentTemplates);
    return tpl.empty() ? UnicodeString() : FormatTemplate(tpl[0], {dec});
  }
  const UnicodeString group = grouping ? UnicodeString(u",") : UnicodeString();
  UnicodeString prefix, suffix, tag;
  if (kind == kCurrency) {
    SetupDefaultLocale();
    const UnicodeString name = GetTextFormatSettings().GetLocaleName();
    // The currency symbol goes in front or, after a space, behind, as the locale has it. If no
    // locale bears the name, symbol and tag stay empty and the result is a plain number pattern.
    for (const LocaleInfo* info : GetLocaleTable()) {
      if (info->Name() != name) continue;
      if (info->Formats().currencyFirst)
        prefix = info->Formats().currencySymbol;
      else
        suffix = UnicodeString(u" ") + info->Formats().currencySymbol;
      tag = UnicodeString(u"[") + info->Name() + UnicodeString(u"]");
      break;
    }
  }
  const std::vector<UnicodeString>& tpl = List(kIdMinusTemplates);
  if (style < 0 || static_cast<size_t>(style) >= tpl.size()) return UnicodeString();
  // FormatTemplate fills by position: two equal sets of prefix, grouping, decimals and suffix,
  // then the tag. A change of this order has to be made in the templates too.
  return FormatTemplate(tpl[style], {prefix, group, dec, suffix, prefix, group, dec, suffix, tag});
}

bool CTextFormatter::IsDateTime(const UnicodeString& pattern) {
  if (IndexIn(List(kIdDatePatterns), pattern) >= 0) return true;
  int32_t open = pattern.lastIndexOf(u'[');
  // A pattern with a locale tag is not searched, since letters such as the "a" in "[ja-JP]" say
  // nothing of dates. A bracket at the very start or right after a quote is not taken for a tag.
  if (open < 0 || open == 0 || pattern.charAt(open - 1) == u'\'') {
    static const UnicodeString kLetters(u"GyMwWDdFEaHkKhmsSzZ");
    for (int32_t i = 0; i < pattern.length(); ++i)
      if (kLetters.indexOf(pattern.charAt(i)) >= 0) return true;
  }
  return false;
}

namespace {

// A shown text's format, kept in the drawing store with what it was asked for.
struct KeptAutoFormat final : gdi::KeptAnswer {
  // The store's key is only a hash of these two, so they are kept in full and compared on a hit.
  UnicodeString pattern, value;   // asked
  UnicodeString shownPattern, out;
  bool ok = false;
  size_t keptBytes() const override {
    // An estimate: capacity is counted in two-byte units, and a short string held inside its own
    // object is counted twice.
    size_t n = sizeof *this;
    for (const UnicodeString* s : {&pattern, &value, &shownPattern, &out})
      n += static_cast<size_t>(s->getCapacity()) * sizeof(char16_t);
    return n;
  }
};

// Values are mixed in one after the other, so their order counts: a pattern and a value that
// change places give another key.
uint64_t MixKey(uint64_t k, uint64_t v) { return (k ^ v) * 0x9e3779b97f4a7c15ull + 0x632be59bd9b4e019ull; }

uint64_t TextKey(const UnicodeString& s) {
  return uint64_t(uint32_t(s.hashCode())) << 32 | uint32_t(s.length());
}

}  // namespace

// pattern is both question and answer, as number and percent formats rewrite it. A kept answer
// therefore restores pattern, out and the return value together.
bool CTextFormatter::GetAutoFormat(UnicodeString& pattern, const UnicodeString& value, UnicodeString& out) {
  // A text with no format shows as it is: answered at once, and not kept, as most such texts differ.
  if (pattern.isEmpty() && (value.isEmpty() || value.charAt(0) != u'\'')) return MakeAutoFormat(pattern, value, out);
  // Merged pages show the same values again and again (fixed texts, dates, quantities): an
  // answer asked for again is kept in the drawing store, by this formatter, the user's
  // language, the locale table, the pattern and the value.
  const bool japanese = GetTextFormatSettings().IsUserLanguageJapanese();
  // m_serial keeps formatters apart, since their clocks may differ and a date typed without a year
  // depends on the clock. The generation leaves behind answers made with an older locale table.
  uint64_t key = MixKey(MixKey(m_serial, japanese ? 1 : 2), GetLocaleTableGeneration());
  key = MixKey(MixKey(key, TextKey(pattern)), TextKey(value));
  if (auto kept = gdi::findKeptAnswer(gdi::KeptKind::ShownFormat, key)) {
    // The cast holds only while nothing but KeptAutoFormat is stored under ShownFormat.
    const auto& a = static_cast<const KeptAutoFormat&>(*kept);
    if (a.pattern == pattern && a.value == value) {
      pattern = a.shownPattern;
      out = a.out;
      return a.ok;
    }
  }
  // Copied first, because MakeAutoFormat may rewrite pattern and the answer must be kept under the
  // pattern asked for.
  const UnicodeString asked(pattern);
  const bool ok = MakeAutoFormat(pattern, value, out);
  // Before the locale is set up the answers may still change.
  if (!m_lang || !gdi::askedBefore(gdi::KeptKind::ShownFormat, key)) return ok;
  auto answer = std::make_shared<KeptAutoFormat>();
  answer->pattern = asked;
  answer->value = value;
  answer->shownPattern = pattern;
  answer->out = out;
  answer->ok = ok;
  gdi::keepAnswer(gdi::KeptKind::ShownFormat, key, std::move(answer));
  return ok;
}

// Returns false only for an empty value. A value that its format cannot show comes out as entered
// and still returns true.
bool CTextFormatter::MakeAutoFormat(UnicodeString& pattern, const UnicodeString& value, UnicodeString& out) {
  out.remove();
  int32_t index, decimals, locId, grouping;
  int kind = FindPattern(pattern, index, decimals, locId, grouping);
  if (kind == kText && (value.isEmpty() || value.charAt(0) != u'\'')) {
    // Plain text shows as it is: whether it reads as a date or a number changes nothing.
    SetupDefaultLocale();
    if (value.isEmpty()) return false;
    out = value;
    return true;
  }
  // A leading apostrophe marks text: "'0012" shows 0012 whatever the pattern. Unmarked text leaves
  // out empty; date and custom patterns then show it at once, while the other kinds still try to
  // parse it and show it as entered if that fails.
  if (GetStringData(out, value)) {
    if (!out.isEmpty()) return true;
    if (kind == kDateTime || kind == kCustom) {
      out = value;
      return true;
    }
  }
  std::vector<UnicodeString> lines;
  // Several lines are not read as one number or date; the value is shown whole.
  if (GetMultiLine(lines, value) > 1) kind = kText;
  if (value.isEmpty()) return false;
  UnicodeString text;
  bool ok = false;
  switch (kind) {
    case kText:
      out = value;
      return true;
    case kNumber:
    case kCurrency:
      ok = GetNumberFormat(text, value, pattern, false);
      break;
    case kPercent:
      ok = GetPercentFormat(text, value, pattern);
      break;
    case kTelNum:
      ok = GetTelNumFormat(value, pattern, text);
      break;
    case kPostNum:
      ok = GetPostNumFormat(value, pattern, text);
      break;
    default:
      ok = GetDateTimeFormat(value, pattern, text);
      break;
  }
  if (ok)
    out += text;
  else
    out = value;
  return true;
}

// True means text. With the apostrophe, out holds the rest of the value; without it out stays
// empty, which tells the caller the two cases apart. False covers numbers, dates, empty or
// multi-line values and a missing locale.
bool CTextFormatter::GetStringData(UnicodeString& out, const UnicodeString& value) {
  out.remove();
  if (!value.isEmpty() && value.charAt(0) == u'\'') {
    out = UnicodeString(value, 1);
    return true;
  }
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo) return false;
  if (IsUsNumber(value, m_pLocaleCurInfo->Formats().numberPattern)) return false;
  // A date or time typed as text is a value for the date-time formats.
  UnicodeString serial, datePattern;
  if (GetSerialDate(value, serial, datePattern) != 1 || !serial.isEmpty()) return false;
  return true;
}

// The value is read by US rules, so the point is the decimal sign whatever the locale: "1234.50"
// gives 2. decimals is left alone when the value is no number.
bool CTextFormatter::GetNumberData(int32_t& decimals, const UnicodeString& value) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo) return false;
  if (!IsUsNumber(value, m_pLocaleCurInfo->Formats().numberPattern)) return false;
  int32_t dot = value.indexOf(u'.');
  decimals = dot < 0 ? 0 : value.length() - dot - 1;
  return true;
}

namespace {

// Up to nine ASCII digits, and where the parser's decimal point is "." zeros after one (as
// formulas write whole numbers), read as the parser reads them: the same number as the same
// type. Merged data is mostly such, and the parser costs more than the rest of the format.
bool ReadPlainInteger(const UnicodeString& text, const icu::NumberFormat& format, icu::Formattable& parsed) {
  const int32_t length = text.length();
  int32_t n = 0, i = 0;
  for (; i < length && i < 9; ++i) {
    const char16_t c = text.charAt(i);
    if (c < u'0' || c > u'9') break;
    // Nine digits reach 999999999 at most, which fits an int32_t. A tenth digit ends the loop,
    // fails the test for a point below and leaves the text to the parser.
    n = n * 10 + (c - u'0');
  }
  if (i == 0) return false;
  if (i < length) {
    if (text.charAt(i) != u'.' || length - i > 9 || format.isParseIntegerOnly()) return false;
    for (int32_t k = i + 1; k < length; ++k)
      if (text.charAt(k) != u'0') return false;
    const auto* df = dynamic_cast<const icu::DecimalFormat*>(&format);
    if (!df || df->isDecimalPatternMatchRequired()) return false;
    const icu::DecimalFormatSymbols* symbols = df->getDecimalFormatSymbols();
    if (!symbols || symbols->getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol) != u".")
      return false;
  }
  // "120", "120.00" and "0120" all arrive here as 120.
  parsed.setLong(n);
  return true;
}

}  // namespace

// parsed is written only on success, so a caller's value survives a failed read. Surrounding
// spaces do not count.
bool CTextFormatter::GetNumberParse(const UnicodeString& value, icu::Formattable& parsed,
                                    icu::NumberFormat& format) {
  UnicodeString text = value;
  text.trim();
  if (text.isEmpty() || text.length() > kMaxValueLength) return false;
  if (ReadPlainInteger(text, format, parsed)) return true;
  icu::Formattable result;
  icu::ParsePosition pos(0);
  format.parse(text, result, pos);
  if (pos.getErrorIndex() == 0 && text.charAt(0) == u'+') {
    // One plus sign; a second sign is no number.
    if (text.length() < 2 || text.charAt(1) == u'+' || text.charAt(1) == u'-') return false;
    // Reading starts again after the plus sign with a fresh position, as the old one still carries
    // its error index.
    pos = icu::ParsePosition(1);
    format.parse(text, result, pos);
  }
  // The whole text must be one number: "12 34" and "1234円" are not.
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != text.length()) return false;
  UErrorCode st = U_ZERO_ERROR;
  double d = result.getDouble(st);
  // A number beyond the range of a double comes out infinite and is refused.
  if (!IsCheckStatus(st) || !std::isfinite(d)) return false;
  parsed = result;
  return true;
}

// "0.0?;-0.0?" becomes "0.00;-0.00", with the mask "0?" for each half. The format then writes a
// digit at each "?", and BlankQuestionDigits finds these places through the mask. A half without a
// point gets an empty mask and is left as it is.
void CTextFormatter::CheckQuestionPattern(UnicodeString& pattern, UnicodeString& positiveMask,
                                          UnicodeString& negativeMask) {
  int32_t semi = pattern.indexOf(u';');
  UnicodeString pos = semi < 0 ? pattern : UnicodeString(pattern, 0, semi);
  UnicodeString neg = semi < 0 ? UnicodeString() : UnicodeString(pattern, semi + 1);
  auto fix = [](UnicodeString& part, UnicodeString& mask) {
    int32_t dot = part.indexOf(u'.');
    if (dot < 0) return;
    mask = UnicodeString(part, dot + 1);
    for (int32_t i = dot + 1; i < part.length(); ++i)
      if (part.charAt(i) == u'?') part.setCharAt(i, u'0');
  };
  positiveMask.remove();
  negativeMask.remove();
  fix(pos, positiveMask);
  fix(neg, negativeMask);
  pattern = pos;
  if (!neg.isEmpty()) pattern += UnicodeString(u";") + neg;
}

namespace {

// Trailing zeros of the fraction under a "?" of the mask become spaces.
void BlankQuestionDigits(UnicodeString& text, const UnicodeString& mask, int32_t fractionStart, bool percent) {
  for (int32_t m = mask.length() - 1; m >= 0; --m) {
    int32_t at = fractionStart + m;
    if (at < 0 || at >= text.length()) break;
    // The mask runs to the end of the pattern, so here it ends in the percent sign, which is
    // stepped over: "12.50%" with the mask "0?%" becomes "12.5 %".
    if (percent && mask.charAt(m) == u'%' && text.charAt(at) == u'%') continue;
    if (mask.charAt(m) != u'?' || text.charAt(at) != u'0') break;
    text.setCharAt(at, u' ');
  }
}

// A value that the pattern rounds to zero shows no minus sign ("-0").
void DropNegativeZero(icu::Formattable& number, icu::DecimalFormat& df) {
  UErrorCode st = U_ZERO_ERROR;
  const double d = number.getDouble(st);
  if (U_FAILURE(st) || !std::signbit(d)) return;
  // The magnitude is written with the same format, so that its rounding decides: -0.001 under
  // "0.00" gives "0.00" and loses its sign, -0.01 gives "0.01" and keeps it. A value of -0.0 needs
  // no trial and is replaced at once.
  if (d != 0) {
    UnicodeString magnitude;
    df.format(-d, magnitude);
    for (int32_t i = 0; i < magnitude.length(); ++i)
      if (u_charDigitValue(magnitude.charAt(i)) > 0) return;
  }
  number.setDouble(0.0);
}

}  // namespace

// One format reads the value, another of the same locale writes it. On success pattern comes back
// as the applied format spells it, without the locale tag; on failure pattern and out are
// unchanged.
bool CTextFormatter::GetNumberFormat(UnicodeString& out, const UnicodeString& value, UnicodeString& pattern,
                                     bool usLocale) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo || !UsablePattern(pattern)) return false;
  UnicodeString pat = pattern;
  int32_t open = pat.lastIndexOf(u'[');
  if (open >= 0) pat.truncate(open);
  UnicodeString posMask, negMask;
  const bool question = !usLocale && pat.indexOf(u'?') >= 0;
  if (question) CheckQuestionPattern(pat, posMask, negMask);
  UnicodeString val = value;
  if (!usLocale) {
    const UnicodeString& dec = m_pLocaleCurInfo->Formats().decimalSymbol;
    const UnicodeString& grp = m_pLocaleCurInfo->Formats().groupingSymbol;
    // Values carry US separators, the parser expects the locale's. Swapping both signs would merge
    // them, so the last point is remembered: with "," for decimals and "." for groups, "1,234.5"
    // becomes "1,234,5", then "1.234.5", and setting position 5 gives "1.234,5". The position
    // holds while each symbol is one character long.
    int32_t lastDot = -1;
    if (dec != UnicodeString(u".")) {
      lastDot = val.lastIndexOf(u'.');
      val.findAndReplace(UnicodeString(u"."), dec);
    }
    if (grp != UnicodeString(u",")) {
      val.findAndReplace(UnicodeString(u","), grp);
      if (lastDot >= 0 && lastDot < val.length() && !dec.isEmpty()) val.setCharAt(lastDot, dec.charAt(0));
    }
  }
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormat* parser = NumberParser(usLocale);
  icu::Formattable number;
  if (!parser || !GetNumberParse(val, number, *parser)) return false;
  icu::DecimalFormat* df = NumberFormatter(usLocale, pat);
  if (!df) return false;
  DropNegativeZero(number, *df);
  // Records where the fraction starts in the text, which is the place of the mask's first
  // character.
  icu::FieldPosition fp(UNUM_FRACTION_FIELD);
  UnicodeString text;
  df->format(number, text, fp, st);
  if (!IsCheckStatus(st)) return false;
  if (question) BlankQuestionDigits(text, posMask, fp.getBeginIndex(), false);
  // Reads the entry that NumberFormatter used last, so no other pattern of the same slot may be
  // asked for in between.
  pattern = AppliedPattern(usLocale);
  out = text;
  return true;
}

// Works in the US slot of the number formats, so the pattern last applied for the user's locale is
// not disturbed. A pattern that ICU refuses makes the result false even for a good number.
bool CTextFormatter::IsUsNumber(const UnicodeString& value, const UnicodeString& pattern) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo || !UsablePattern(pattern)) return false;
  UnicodeString pat = pattern;
  const int32_t open = pat.lastIndexOf(u'[');
  if (open >= 0) pat.truncate(open);
  icu::DecimalFormat* parser = NumberParser(true);
  icu::Formattable number;
  if (!parser || !GetNumberParse(value, number, *parser)) return false;
  // A parsed number formats with any pattern the formatter took.
  return NumberFormatter(true, pat) != nullptr;
}

bool CTextFormatter::GetPercentFormat(UnicodeString& out, const UnicodeString& value, UnicodeString& pattern) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo || !UsablePattern(pattern)) return false;
  UnicodeString pat = pattern;
  int32_t open = pat.lastIndexOf(u'[');
  if (open >= 0) pat.truncate(open);
  UnicodeString posMask, negMask;
  const bool question = pat.indexOf(u'?') >= 0;
  if (question) CheckQuestionPattern(pat, posMask, negMask);
  UErrorCode st = U_ZERO_ERROR;
  icu::DecimalFormat* parser = NumberParser(false);
  icu::Formattable parsed;
  if (!parser || !GetNumberParse(value, parsed, *parser)) return false;
  icu::Formattable number;
  // Integers are passed on as integers; a 64-bit value above 2^53 could lose digits in a double.
  switch (parsed.getType()) {
    case icu::Formattable::kLong:
      number.setLong(parsed.getLong());
      break;
    case icu::Formattable::kInt64:
      number.setInt64(parsed.getInt64());
      break;
    default:
      number.setDouble(parsed.getDouble(st));
      break;
  }
  icu::DecimalFormat* df = NumberFormatter(false, pat);
  if (!df) return false;
  DropNegativeZero(number, *df);
  icu::FieldPosition fp(UNUM_FRACTION_FIELD);
  UnicodeString text;
  df->format(number, text, fp, st);
  if (!IsCheckStatus(st)) return false;
  if (question) BlankQuestionDigits(text, posMask, fp.getBeginIndex(), true);
  pattern = AppliedPattern(false);
  out = text;
  return true;
}

// Digits fill the "#" places from the right and zeros fill the rest: 600001 under "###-####"
// becomes "0600001" and shows "060-0001". Surplus digits would be cut on the left, so CodeFormat
// refuses them beforehand.
UnicodeString CTextFormatter::GetTelAndPostNum(const UnicodeString& pattern, const UnicodeString& digits,
                                               int32_t count) {
  int32_t hashes = 0;
  for (int32_t i = 0; i < pattern.length(); ++i)
    if (pattern.charAt(i) == u'#') ++hashes;
  UnicodeString filler;
  for (int32_t i = 0; i < hashes; ++i) filler += u'0';
  int32_t n = count < digits.length() ? count : digits.length();
  for (int32_t k = 0; k < n && k < hashes; ++k) filler.setCharAt(hashes - 1 - k, digits.charAt(n - 1 - k));
  UnicodeString out;
  int32_t next = 0;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    char16_t c = pattern.charAt(i);
    out += c == u'#' ? filler.charAt(next++) : c;
  }
  return out;
}

namespace {

bool CodeFormat(CTextFormatter& f, icu::DecimalFormat* df, const UnicodeString& value,
                const UnicodeString& pattern, UnicodeString& out) {
  if (!df) return false;
  // The digits are those of the whole value: separators go first.
  UnicodeString digitsOnly;
  for (int32_t i = 0; i < value.length(); ++i)
    if (!IsCodeSeparator(value.charAt(i))) digitsOnly += value.charAt(i);
  UErrorCode st = U_ZERO_ERROR;
  icu::Formattable number;
  // Reading the digits as a number drops leading zeros: "090-1234-5678" becomes 9012345678, and
  // GetTelAndPostNum puts the zero back under "###-####-####".
  if (!f.GetNumberParse(digitsOnly, number, *df)) return false;
  icu::FieldPosition fp(UNUM_INTEGER_FIELD);
  UnicodeString digits;
  df->format(number, digits, fp, st);
  if (!CTextFormatter::IsCheckStatus(st)) return false;
  int32_t hashes = 0;
  for (int32_t i = 0; i < pattern.length(); ++i)
    if (pattern.charAt(i) == u'#') ++hashes;
  // More digits than places (leading zeros count): shown as entered rather than cut.
  int32_t written = 0;
  // The number no longer shows its leading zeros, so the typed digits are counted as well. Eleven
  // digits starting with 0 would otherwise fit ten places and lose the zero.
  for (int32_t i = 0; i < digitsOnly.length(); ++i)
    if (u_isdigit(digitsOnly.charAt(i))) ++written;
  if (fp.getEndIndex() > hashes || written > hashes) return false;
  out = CTextFormatter::GetTelAndPostNum(pattern, digits, fp.getEndIndex());
  return true;
}

}  // namespace

// False means that no locale is set up or that the value does not fit the pattern; MakeAutoFormat
// then shows it as entered.
bool CTextFormatter::GetTelNumFormat(const UnicodeString& value, const UnicodeString& pattern, UnicodeString& out) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo) return false;
  return CodeFormat(*this, NumberFormatter(false, UnicodeString(u"#")), value, pattern, out);
}

bool CTextFormatter::GetPostNumFormat(const UnicodeString& value, const UnicodeString& pattern,
                                      UnicodeString& out) {
  SetupDefaultLocale();
  if (!m_pLocaleCurInfo) return false;
  return CodeFormat(*this, NumberFormatter(false, UnicodeString(u"#")), value, pattern, out);
}

namespace {

// Japanese users see a stored example, others the sample number run through the pattern. A single
// space stands for a blank pattern, an empty text for a sample that does not fit.
UnicodeString CodeName(unsigned int exampleId, unsigned int patternId, unsigned int sampleId, bool tel) {
  if (GetTextFormatSettings().IsUserLanguageJapanese()) return LoadFormatString(exampleId);
  const UnicodeString pattern = LoadFormatString(patternId);
  if (IsBlankPattern(pattern)) return UnicodeString(u" ");
  CTextFormatter f;
  UnicodeString out;
  const UnicodeString sample = LoadFormatString(sampleId);
  bool ok = tel ? f.GetTelNumFormat(sample, pattern, out) : f.GetPostNumFormat(sample, pattern, out);
  return ok ? out : UnicodeString();
}

}  // namespace

UnicodeString CTextFormatter::GetPatTelNumName(int index) {
  // The index is added to a string id, so a negative one would reach the strings before this list.
  if (index < 0) return UnicodeString();
  return CodeName(kIdTelExamples + index, kIdTelPatterns + index, kIdTelSample, true);
}

UnicodeString CTextFormatter::GetPatPostNumName(int index) {
  if (index < 0) return UnicodeString();
  return CodeName(kIdPostExamples + index, kIdPostPatterns + index, kIdPostSample, false);
}

const std::vector<UnicodeString>& CTextFormatter::List(unsigned int firstId) {
  auto it = m_lists.find(firstId);
  if (it == m_lists.end()) it = m_lists.emplace(firstId, LoadFormatList(firstId)).first;
  return it->second;
}

// Slot 1 holds the US formats, slot 0 those of the user's locale. Patterns are applied to clones
// in NumberFormatter and not to this parser, so reading a value does not depend on the pattern it
// is shown in.
icu::DecimalFormat* CTextFormatter::NumberParser(bool usLocale) {
  NumberFormats& n = m_numberFormats[usLocale ? 1 : 0];
  if (!n.parser) {
    // Each locale's number format is made once and copied: making one loads locale data.
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<icu::DecimalFormat>> made;
    const icu::Locale& locale = usLocale ? icu::Locale::getUS() : m_locale;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<icu::DecimalFormat>& proto = made[locale.getName()];
    if (!proto) {
      UErrorCode st = U_ZERO_ERROR;
      std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(locale, st));
      // The entry stays null after a failure, so the next call tries again.
      if (!IsCheckStatus(st) || !dynamic_cast<icu::DecimalFormat*>(nf.get())) return nullptr;
      proto.reset(static_cast<icu::DecimalFormat*>(nf.release()));
    }
    n.parser.reset(proto->clone());
  }
  return n.parser.get();
}

// A pattern that ICU refuses is kept with a null formatter and answers null without another try.
// The returned pointer belongs to the table and lasts until a new pattern finds the table full and
// clears it.
icu::DecimalFormat* CTextFormatter::NumberFormatter(bool usLocale, const UnicodeString& pattern) {
  NumberFormats& n = m_numberFormats[usLocale ? 1 : 0];
  auto it = n.byPattern.find(pattern);
  if (it == n.byPattern.end()) {
    icu::DecimalFormat* parser = NumberParser(usLocale);
    if (!parser) return nullptr;
    AppliedFormat made;
    made.formatter.reset(parser->clone());
    if (!made.formatter) return nullptr;
    UErrorCode st = U_ZERO_ERROR;
    UParseError perr;
    made.formatter->applyPattern(pattern, perr, st);
    // Halves round away from zero, as spreadsheets show them (ICU's default
    // rounds them to even: 0.5 would show 0, 2.5 would show 2).
    made.formatter->setRoundingMode(icu::DecimalFormat::kRoundHalfUp);
    if (IsCheckStatus(st)) made.formatter->toPattern(made.readBack);
    else made.formatter.reset();
    if (n.byPattern.size() >= kMaxNumberPatterns) {
      n.byPattern.clear();
      // last points into the table and would dangle once the entries are gone.
      n.last = nullptr;
    }
    it = n.byPattern.emplace(pattern, std::move(made)).first;
  }
  n.last = &it->second;
  return it->second.formatter.get();
}

// Empty before the slot's first format and after a pattern that ICU refused.
const UnicodeString& CTextFormatter::AppliedPattern(bool usLocale) const {
  static const UnicodeString none;
  const AppliedFormat* last = m_numberFormats[usLocale ? 1 : 0].last;
  return last ? last->readBack : none;
}

// "12.500" becomes "12.5" and "12.000" becomes "12", while "1200" has no point and keeps its
// zeros. The number must end the text: in "1.50%" the last character is no zero, so nothing is
// removed.
void TrimTrailingZeros(std::string& t) {
  size_t dot = t.find('.');
  if (dot == std::string::npos) return;
  size_t end = t.find_last_not_of('0');
  t.erase(end + 1);
  if (t.size() == dot + 1) t.erase(dot);
}

void TrimTrailingZeros(icu::UnicodeString& text) {
  std::string t;
  text.toUTF8String(t);
  TrimTrailingZeros(t);
  text = icu::UnicodeString::fromUTF8(t);
}
