/*
 * Computes the value of each node in a formula tree and answers questions about the function
 * table, such as name, argument count and code. An executor is built with the operand names as
 * written, its values are put into m_values, and Execute then turns them into one result text.
 * Nearly every calculation goes through ToNumber, which returns a number and also rewrites the
 * value it was given, so the quote tests that follow a call see the resolved value rather than the
 * name. Results leave as plain number texts or quoted texts, ready to be the input of another
 * executor. Bad input ends in a CFormulaException of category 3, apart from lexical errors the
 * tokenizer raises while a criterion is read.
 */
#include "formula/formula_executor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unicode/uchar.h>

#include "formula/formula_functions.h"
#include "formula/formula_tokenizer.h"
#include "formula/formula_variables.h"
#include "formula_text.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace {

using formulatext::Decimal;

// Divisors no larger than this in magnitude count as zero, and RANK treats two numbers this close
// as the same.
constexpr double kTiny = 2.220446e-16;  // 2^-52

// Name ids of codes 101 to 148; the other columns are id + 40, 80, 120, 160.
const unsigned int kNameIds[48] = {
    23181, 23210, 23211, 23182, 23212, 23213, 23183, 23214, 23215, 23216, 23217, 23218,
    23219, 23220, 23221, 23222, 23223, 23230, 23184, 23224, 23225, 23185, 23226, 23227,
    23228, 23186, 23229, 23234, 23242, 23187, 23232, 23233, 23231, 23188, 23235, 23236,
    23237, 23238, 23189, 23239, 23240, 23241, 23190, 23243, 23191, 23244, 23245, 23246};
constexpr unsigned int kCategoryBlank = 23180;

// Indexes the table unchecked, so the caller must have tested the range of the code first. Code
// 101 has id 23181 and is a category row; code 102 has id 23210 and is a function.
bool IsCategoryRow(int32_t code) { return kNameIds[code - kFnFirst] < 23200; }

UnicodeString Quote(const UnicodeString& content) {
  UnicodeString q(u'"');
  q += content;
  q += u'"';
  return q;
}

UnicodeString PercentToAmpersand(UnicodeString t) {
  t.findAndReplace(UnicodeString(u"%"), UnicodeString(u"&"));
  return t;
}

UnicodeString Word(unsigned int id) { return FormulaWord(id); }

[[noreturn]] void ThrowArgument() { throw CFormulaException(3, 6, Word(kWordArgument)); }

// A length above 2 means there is something between the quotes. The empty text "" is therefore no
// content, and arithmetic accepts it as 0 where "abc" is an error.
bool HasTextContent(const UnicodeString& v) { return IsTextValue(v) && v.length() > 2; }

// The C runtime's reading of a leading number, whatever the process locale.
// Plain decimals ([+-]digits[.digits], what values mostly are) are read by
// from_chars: both round correctly, so they give the same double.
double ParseLeading(const char* bytes) {
  const char* p = bytes;
  const bool minus = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  const bool whole = p > digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
  }
  // The fast path needs a digit before any point and nothing left over after the number. Texts
  // such as ".5", "1e3" or "12abc" go to strtod below, which stops at the first character it
  // cannot use.
  if (whole && *p == '\0') {
    double v = 0;
    // from_chars accepts no plus sign, so it starts at the first digit and the minus is applied
    // afterwards. A value out of range fails here and falls through to strtod.
    const auto r = std::from_chars(digits, p, v, std::chars_format::fixed);
    if (r.ec == std::errc() && r.ptr == p) return minus ? -v : v;
  }
  // Created once and kept for the life of the process. If it cannot be created, strtod reads with
  // the process locale instead.
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  return c ? strtod_l(bytes, nullptr, c) : std::strtod(bytes, nullptr);
}

// _wtoi: optional white space and sign, then digits; clamped to int range.
long WToI(const UnicodeString& t) {
  int32_t i = 0;
  while (i < t.length() && u_isspace(t.charAt(i))) ++i;
  bool neg = false;
  if (i < t.length() && (t.charAt(i) == u'+' || t.charAt(i) == u'-')) neg = t.charAt(i++) == u'-';
  long long v = 0;
  for (; i < t.length() && t.charAt(i) >= u'0' && t.charAt(i) <= u'9'; ++i) {
    v = v * 10 + (t.charAt(i) - u'0');
    // Capping inside the loop keeps v from overflowing however many digits follow. The cap is one
    // above the largest int so that -2147483648 can still be reached; the final clamp brings the
    // positive side down to 2147483647.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  v = neg ? -v : v;
  return static_cast<long>(std::clamp<long long>(v, -2147483648LL, 2147483647LL));
}

UnicodeString FormatFixed(int decimals, double v) {
  char buf[64];
  // The same digits as printf's %.*f, without its format parsing.
  const auto fast = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // This fails when the digits do not fit in buf: 1e60 with 8 decimals needs 70 characters. The
  // snprintf calls below then measure the length and write into a string of the right size.
  if (fast.ec == std::errc()) return UnicodeString(buf, static_cast<int32_t>(fast.ptr - buf), US_INV);
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  if (n < 0) return UnicodeString();
  if (static_cast<size_t>(n) < sizeof buf) return UnicodeString::fromUTF8(buf);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
  big.resize(static_cast<size_t>(n));
  return UnicodeString::fromUTF8(big);
}

// The criterion of SUMIF and COUNTIF.
struct Criterion {
  // When false, only text is used: it is matched without regard to case, and an empty text matches
  // values with no content. When true, op and number decide.
  bool numeric = false;
  UnicodeString text;
  int32_t op = 0;  // token kind of the comparison
  double number = 0;
};

Criterion ReadCriterion(const UnicodeString& value) {
  // A criterion must arrive as a quoted text; a bare number or an empty value is an execution
  // error of type 5.
  if (value.isEmpty() || !IsTextValue(value)) throw CFormulaException(3, 5, value);
  Criterion c;
  UnicodeString content = StripQuotes(value);
  if (content.isEmpty()) return c;
  // The "$$" prefix tells the two forms of criterion apart. For "abc" it merges with the word into
  // one operand longer than two characters, which is a plain text criterion. For ">=10" it stands
  // alone, giving begin marker, $$, >=, 10, end marker, so the operator is t[2] and its operand
  // t[3].
  CTokenizerExp tk(UnicodeString(u"$$") + content);
  const auto& t = tk.m_tokens;
  // t[0] is the begin marker, t[1] the operand that "$$" starts.
  if (t.size() > 1 && t[1]->m_kind == kTokenOperand && t[1]->m_text.length() > 2) {
    c.text = content;
    return c;
  }
  if (t.size() < 4) ThrowArgument();
  const CToken& op = *t[2];
  bool comparison = op.m_kind == u'<' || op.m_kind == u'=' || op.m_kind == u'>' || op.m_kind == kTokenNotEqual ||
                    op.m_kind == kTokenLessEqual || op.m_kind == kTokenGreaterEqual;
  // An operator with nothing after it has the end marker as t[3], so the operand test rejects it
  // as well.
  if (!comparison || t[3]->m_kind != kTokenOperand) ThrowArgument();
  if (IsNumberText(t[3]->m_text)) {
    c.numeric = true;
    c.op = op.m_kind;
    c.number = LeadingNumber(t[3]->m_text);
  } else {
    c.text = t[3]->m_text;
  }
  return c;
}

// Takes the token kind as the tokenizer gives it: a character code for the one-character
// operators, a kToken value for the others. Equality is exact, without the kTiny tolerance.
bool Compare(int32_t op, double a, double b) {
  switch (op) {
    case u'<': return a < b;
    case u'=': return a == b;
    case u'>': return a > b;
    case kTokenNotEqual: return a != b;
    case kTokenLessEqual: return a <= b;
    case kTokenGreaterEqual: return a >= b;
    default: return false;
  }
}

}  // namespace

// ---- function table

UnicodeString GetFunctionName(int32_t code) {
  if (code < kFnFirst || code > kFnLast) return UnicodeString();
  return QXMFCCommon::qxm_LoadString(kNameIds[code - kFnFirst]);
}

UnicodeString GetFunctionText(int32_t index, int32_t column) {
  if (index < 0 || index > 47 || column < 0 || column > 4) return UnicodeString();
  unsigned int id = kNameIds[index];
  if (column == 0) return QXMFCCommon::qxm_LoadString(id);
  // Category rows have no texts of their own beyond the name, so their other columns share one
  // string. For a function the id is shifted by column: index 1 with column 2 loads 23210 + 80 =
  // 23290.
  if (id < 23200) return QXMFCCommon::qxm_LoadString(kCategoryBlank);
  return QXMFCCommon::qxm_LoadString(id + 40u * column);
}

bool CheckArgumentCount(int32_t code, int32_t count) {
  // The range test has to come before IsCategoryRow, which would otherwise read outside the table.
  if (code < kFnFirst || code > kFnLast || IsCategoryRow(code)) return false;
  switch (code) {
    case kFnToday: case kFnNow: case kFnPage: case kFnTotalPage:
      return count == 0;
    case kFnDate: case kFnTime: case kFnYear: case kFnMonth: case kFnDay: case kFnHour: case kFnMinute:
    case kFnSecond: case kFnAbs: case kFnInt: case kFnT: case kFnLen: case kFnTrimL: case kFnTrimR:
    case kFnNot:
      return count == 1;
    case kFnWeekday:
      return count == 1 || count == 2;
    case kFnRound: case kFnRoundDown: case kFnRoundUp: case kFnMod: case kFnContains:
      return count == 2;
    case kFnIf:
      return count >= 1 && count <= 3;
    // The remaining functions take one or more values. SUMIF needs more than this and checks its
    // own layout when it is executed.
    default:
      return count >= 1;
  }
}

int32_t FindFunctionCode(const UnicodeString& name) {
  // Loaded once the program's table answers for every row.
  static UnicodeString cached[48];
  static bool usable[48];  // category rows hold spaces and never match
  static bool complete = false;
  // While any row still comes back empty the whole table is loaded again on the next call, so a
  // lookup made before the strings are available does not fix empty names for good.
  if (!complete) {
    bool all = true;
    for (int i = 0; i < 48; ++i) {
      cached[i] = QXMFCCommon::qxm_LoadString(kNameIds[i]);
      usable[i] = !cached[i].isEmpty() && cached[i].indexOf(u' ') < 0;
      all = all && !cached[i].isEmpty();
    }
    complete = all;
  }
  if (name.isEmpty() || !u_isalpha(name.charAt(0))) return 0;
  const UnicodeString upper = FormulaUpper(name);
  const UChar first = upper.charAt(0);
  for (int i = 0; i < 48; ++i) {
    const UnicodeString& fn = cached[i];
    if (!usable[i] || fn.charAt(0) != first) continue;
    // Only the searched name is folded to upper case, so a table name must itself be upper case to
    // match.
    if (upper == fn) return kFnFirst + i;
    // The $ must follow the function name directly. SUMIF$1 also starts with SUM, but its $ is at
    // 5 and not at 3, so SUM is passed over and the search goes on to SUMIF.
    if (upper.length() > fn.length() && upper.startsWith(fn) && upper.indexOf(u'$') == fn.length())
      return kFnFirst + i;
  }
  return 0;
}

// ---- value helpers

bool IsNumberText(const UnicodeString& t) {
  if (t.isEmpty()) return false;
  int dots = 0;
  for (int32_t i = 0; i < t.length(); ++i) {
    UChar c = t.charAt(i);
    if (c >= u'0' && c <= u'9') continue;
    if (c == u',') continue;
    if (c == u'+' || c == u'-') {
      if (i != 0) return false;
      continue;
    }
    if (c == u'.') {
      // A point needs something other than a sign before it: "5." is a number text, ".5" and "-.5"
      // are not. Exponents such as "1e5" fail at the letter.
      if (++dots > 1 || i == 0) return false;
      if (t.charAt(i - 1) == u'+' || t.charAt(i - 1) == u'-') return false;
      continue;
    }
    return false;
  }
  return true;
}

bool IsTextValue(const UnicodeString& v) { return !v.isEmpty() && v.charAt(0) == u'"'; }

UnicodeString StripQuotes(const UnicodeString& t) {
  if (!IsTextValue(t)) return t;
  if (t.length() < 2) return UnicodeString();
  // The last character is dropped without a look, so a text value must carry its closing quote.
  return UnicodeString(t, 1, t.length() - 2);
}

double LeadingNumber(const UnicodeString& text) {
  // A number is ASCII: the 8-bit form's leading number ends at the first
  // character outside ASCII, so that prefix is all atof needs to see. A comma
  // between digits of the whole part is a group separator, as the number
  // formats write it: "1,200" is 1200.
  char head[401];
  // At most 400 characters are taken, which leaves room in head for the terminating zero; longer
  // texts are cut there.
  size_t used = 0;
  bool point = false;
  for (int32_t i = 0; i < text.length() && i < 400; ++i) {
    UChar c = text.charAt(i);
    if (c >= 0x80 || c == 0) break;
    if (c == u'.') point = true;
    // Group sizes are not checked, only that a digit stands on both sides. A comma that fails the
    // test is kept and ends the number: "1,,2" reads as 1 and "1.5,2" as 1.5.
    if (c == u',' && !point && used && head[used - 1] >= '0' && head[used - 1] <= '9' &&
        i + 1 < text.length() && text.charAt(i + 1) >= u'0' && text.charAt(i + 1) <= u'9')
      continue;
    head[used++] = static_cast<char>(c);
  }
  head[used] = '\0';
  return ParseLeading(head);
}

// Spaces around a number, as data files pad their columns.
UnicodeString TrimSpaces(const UnicodeString& v) {
  int32_t b = 0, e = v.length();
  // 0x3000 is the ideographic space, the full-width blank of Japanese text.
  auto space = [](UChar c) { return c == u' ' || c == u'\t' || c == 0x3000; };
  while (b < e && space(v.charAt(b))) ++b;
  while (e > b && space(v.charAt(e - 1))) --e;
  return UnicodeString(v, b, e - b);
}

UnicodeString FormatRounded(double v) {
  // For 2/3 the scaled sum is 66666667.17, the floor 66666667 and the text 0.66666667. The added
  // offset also turns a negative zero into a plain one, so negating 0 does not print a minus sign.
  double r = std::floor((v + 0.000000005) * 100000000.0) / 100000000.0;
  return FormatFixed(8, r);
}

// ---- executors

CFormulaExecutor::CFormulaExecutor(CFormulaVariableMap* map, int32_t kind, const std::vector<UnicodeString>& names)
    : m_pVariableMap(map), m_kind(kind), m_names(names), m_values(4) {
  // Four slots let the operators read [1], [2] and [3] of names and values without a size check,
  // even for a node created with fewer names.
  m_names.resize(std::max<size_t>(m_names.size(), 4));
}

// Reads and rewrites v together. A name holding " +12 " returns 12 and leaves "12" in v; a name
// holding abc leaves the quoted text in v, so callers learn that it was text by testing
// IsTextValue afterwards. A quoted literal stays as it is and returns 0, and an empty value
// returns 0.
double CFormulaExecutor::ToNumber(UnicodeString& v) {
  if (v.isEmpty()) return 0;
  const UnicodeString* found = m_pVariableMap ? m_pVariableMap->ValueOf(v) : nullptr;
  if (!found) {
    const double n = LeadingNumber(v);
    UChar c = v.charAt(0);
    // Reached only after the lookup failed, so a text that begins like a name but is no variable
    // is an error rather than 0.
    if (u_isalpha(c) || c == u'_') throw CFormulaException(3, 4, v);
    if (IsNumberText(v) && c == u'+') v.remove(0, 1);
    return n;
  }
  const UnicodeString& w = *found;
  UnicodeString trimmed = TrimSpaces(w);
  if (IsNumberText(trimmed)) {
    if (trimmed.charAt(0) == u'+') trimmed.remove(0, 1);
    v = trimmed;
    return LeadingNumber(trimmed);
  }
  // The number comes from the name, not from its text value: for T3 it is 0. The operators set it
  // to 0 themselves once they see that the value is text.
  const double n = LeadingNumber(v);
  v = Quote(w);
  return n;
}

void CFormulaExecutorOperand::Execute(UnicodeString& out) {
  out = m_names[1];
  // Called for its effect on out, which changes from a name to that name's value; the number is
  // not needed. Operands of another kind pass on their text unchanged.
  if (m_kind == 0) ToNumber(out);
}

// Binary operators use slots 1 and 3, parentheses and the unary minus slot 2. Kinds 2 to 6 are + -
// * / and remainder, 7 joins texts, 8 passes the inner value on, 9 negates, and 10 to 15 are the
// comparisons = < > <= >= and not equal.
void CFormulaExecutorOperation::Execute(UnicodeString& out) {
  UnicodeString& l = m_values[1];
  UnicodeString& r = m_values[3];
  auto formula = [] { return Word(kWordFormula); };
  switch (m_kind) {
    case 2: case 3: case 4: case 5: case 6: {
      // Both calls must precede the tests below, which look at the rewritten l and r.
      double a = ToNumber(l), b = ToNumber(r);
      // Tested before the text check, so dividing by a text, whose number is 0, reports the
      // division error and not the type 2 one.
      if ((m_kind == 5 || m_kind == 6) && std::fabs(b) <= kTiny)
        throw CFormulaException(3, 7, formula() + u" " + m_names[1] + u" % " + m_names[3]);
      if (HasTextContent(l) || HasTextContent(r))
        throw CFormulaException(3, 2, formula() + u" [" + Decimal(m_kind) + u"] " + PercentToAmpersand(m_names[1]) +
                                          u" " + PercentToAmpersand(m_names[3]));
      // Only an empty text gets this far, since one with content has thrown. It counts as 0.
      if (IsTextValue(l)) a = 0;
      if (IsTextValue(r)) b = 0;
      double v = m_kind == 2 ? a + b : m_kind == 3 ? a - b : m_kind == 4 ? a * b : m_kind == 5 ? a / b : std::fmod(a, b);
      out = FormatRounded(v);
      return;
    }
    case 7:
      // Resolves names; the numbers are ignored. Joining 5 and "a" strips the quotes, joins, and
      // quotes again to give "5a".
      ToNumber(l);
      ToNumber(r);
      out = Quote(StripQuotes(l) + StripQuotes(r));
      return;
    case 8:
      out = m_values[2];
      ToNumber(out);
      return;
    case 9: {
      UnicodeString v = m_values[2];
      double x = ToNumber(v);
      if (HasTextContent(v)) throw CFormulaException(3, 2, formula() + u" - " + PercentToAmpersand(m_names[2]));
      if (IsTextValue(v)) x = 0;
      out = FormatRounded(-x);
      return;
    }
    case 10: case 11: case 12: case 13: case 14: case 15: {
      double a = ToNumber(l), b = ToNumber(r);
      bool tl = IsTextValue(l), tr = IsTextValue(r), res = false;
      if (tl && tr) {
        // Texts have equality only; the orderings give 0.
        bool equal = StripQuotes(l).compare(StripQuotes(r)) == 0;
        res = m_kind == 10 ? equal : m_kind == 15 ? !equal : false;
      } else if (tl || tr) {
        // A number against a text is false for all six comparisons, not equal included.
        res = false;
      } else {
        res = m_kind == 10   ? a == b
              : m_kind == 11 ? a < b
              : m_kind == 12 ? a > b
              : m_kind == 13 ? a <= b
              : m_kind == 14 ? a >= b
                             : a != b;
      }
      out = FormatRounded(res ? 1 : 0);
      return;
    }
    default:
      out.remove();
      return;
  }
}

void CFormulaExecutorFunction::Execute(UnicodeString& out) {
  std::vector<UnicodeString>& v = m_values;
  // Functions take the size of m_values as their argument count and read from index 0, so the
  // vector must hold exactly the arguments before Execute is called.
  const size_t n = v.size();
  // A missing argument reads as 0. A present one is rewritten in place by ToNumber.
  auto num = [&](size_t i) {
    if (i >= n) return 0.0;
    return ToNumber(v[i]);
  };
  CFormulaDocument* doc = m_pVariableMap ? m_pVariableMap->GetFormulaDocument() : nullptr;
  switch (m_kind) {
    case kFnAvg: case kFnSum: {
      double s = 0;
      for (size_t i = 0; i < n; ++i) s += num(i);
      // Divides by the number of arguments, empty ones included: 4, an empty value and 8 average
      // to 12 / 3 = 4.
      if (m_kind == kFnAvg && n) s /= static_cast<double>(n);
      out = FormatRounded(s);
      return;
    }
    case kFnMin: case kFnMax: {
      double best = 0;
      for (size_t i = 0; i < n; ++i) {
        double x = num(i);
        // The first value always becomes the start, so the initial 0 cannot win against a list of
        // positive or negative numbers.
        if (i == 0 || (m_kind == kFnMin ? x < best : x > best)) best = x;
      }
      out = FormatRounded(best);
      return;
    }
    case kFnToday: case kFnNow: {
      CTextFormatter f(doc ? doc->GetClock() : nullptr);
      out = FormatRounded(m_kind == kFnToday ? f.GetSerialNowDate() : f.GetSerialNowTime());
      return;
    }
    case kFnDate: case kFnTime: {
      UnicodeString v0 = n ? v[0] : UnicodeString();
      if (!IsTextValue(v0)) throw CFormulaException(3, 5, v0);
      UnicodeString content = StripQuotes(v0), serial, pattern;
      CTextFormatter f(doc ? doc->GetClock() : nullptr);
      f.GetSerialDate(content, serial, pattern);
      if (serial.isEmpty()) throw CFormulaException(3, 2, content);
      out = serial;
      return;
    }
    case kFnYear: case kFnMonth: case kFnDay: case kFnHour: case kFnMinute: case kFnSecond: case kFnWeekday: {
      double s = num(0);
      // Written as a negation so that NaN is rejected along with negative numbers.
      if (!(s >= 0)) ThrowArgument();
      CTextFormatter f(doc ? doc->GetClock() : nullptr);
      // YEAR to SECOND map to 0 to 5 by subtraction, so their codes must stay consecutive and in
      // this order.
      int type = m_kind == kFnWeekday ? 6 : m_kind - kFnYear;
      int r = f.GetDateTime(type, s);
      if (r < 0) ThrowArgument();
      if (m_kind == kFnYear && (r < 1900 || r > 9999)) ThrowArgument();
      if (m_kind == kFnWeekday) {
        double kd = n >= 2 ? num(1) : 1;
        // Converting a double outside the integer range is undefined, so such values become 0
        // first. The fraction is cut: 1.9 selects numbering 1.
        long long k = std::isfinite(kd) && std::fabs(kd) < 1e9 ? static_cast<long long>(kd) : 0;
        // Numbering 1 turns a raw 6 into 1 and raw 0 to 5 into 2 to 7; numbering 2 gives 1 to 7 in
        // raw order; any other leaves 0 to 6.
        r = k == 1 ? (r == 6 ? 1 : r + 2) : k == 2 ? r + 1 : r;
      }
      out = Decimal(r);
      return;
    }
    case kFnPage:
      // The page of a running output takes precedence over the current page; 0 means that no
      // output is running.
      out = Decimal(!doc ? 0 : doc->GetOutputPage() ? doc->GetOutputPage() : doc->GetCurrentPage());
      return;
    case kFnTotalPage:
      out = Decimal(!doc ? 0 : doc->GetOutputPageTotal() ? doc->GetOutputPageTotal() : doc->GetPageCount());
      return;
    case kFnRound: case kFnRoundDown: case kFnRoundUp: {
      UnicodeString v0 = n > 0 ? v[0] : UnicodeString(), v1 = n > 1 ? v[1] : UnicodeString();
      if (v0.isEmpty() || IsTextValue(v0)) v0 = u"0";
      if (v1.isEmpty() || IsTextValue(v1)) v1 = u"0";
      int32_t dot = v0.indexOf(u'.');
      // Counts the decimals of the number as written, since the result never shows more than
      // these. ROUND of 3.14159 to 2 takes floor(314.159 + 0.5) = 314, divides by 100 and prints
      // 3.14; ROUNDUP gives 3.15. A 5 rounded to 2 stays 5.
      long c = dot < 0 ? 0 : v0.length() - dot - 1;
      double x = LeadingNumber(v0);
      long e = WToI(v1);
      // pow sets errno only on failure, so an older value must be cleared before the test.
      errno = 0;
      double f = std::pow(10.0, static_cast<double>(e));
      // Keeps the division below away from a zero or infinite factor, as an exponent of -400 or
      // 400 would give.
      if (errno == ERANGE || !std::isfinite(f) || f == 0) ThrowArgument();
      double y = m_kind == kFnRound ? std::floor(f * x + 0.5) : m_kind == kFnRoundDown ? std::floor(f * x) : std::ceil(f * x);
      out = FormatFixed(static_cast<int>(std::max<long>(0, std::min(e, c))), y / f);
      return;
    }
    case kFnIf: {
      double c = num(0);
      // Only a condition above 0 is true; negative numbers choose the third argument. A branch
      // that was not given is empty and ends as 0.00000000.
      UnicodeString chosen = c > 0 ? (n > 1 ? v[1] : UnicodeString()) : (n > 2 ? v[2] : UnicodeString());
      if (IsTextValue(chosen)) {
        out = chosen;
        return;
      }
      out = FormatRounded(ToNumber(chosen));
      return;
    }
    case kFnSumIf: {
      // The layout is m values to test, the criterion, then m values to add, which makes n = 2m +
      // 1. With seven values m is 3, v[3] is the criterion, and v[0] pairs with v[4].
      if (n < 3 || n % 2 == 0) ThrowArgument();
      size_t m = (n - 1) / 2;
      Criterion cr = ReadCriterion(v[m]);
      double s = 0;
      for (size_t i = 0; i < m; ++i) {
        UnicodeString sv = v[m + 1 + i];
        if (sv.isEmpty() || IsTextValue(sv)) continue;
        double d = ToNumber(sv);
        // The second test is needed because ToNumber may have resolved a name to a text.
        if (IsTextValue(sv)) continue;
        UnicodeString cv = v[i];
        bool pass;
        if (cr.numeric) {
          double x = ToNumber(cv);
          // An empty value is not a text, so it is compared as 0 and passes "<5"; the empty text
          // "" does not.
          pass = !IsTextValue(cv) && Compare(cr.op, x, cr.number);
        } else {
          UnicodeString content = StripQuotes(cv);
          pass = (cr.text.isEmpty() && content.isEmpty()) ||
                 (IsTextValue(cv) && content.caseCompare(cr.text, U_FOLD_CASE_DEFAULT) == 0);
        }
        if (pass) s += d;
      }
      out = FormatRounded(s);
      return;
    }
    case kFnCountIf: {
      // The criterion is the last argument and all those before it are tested.
      Criterion cr = ReadCriterion(n ? v[n - 1] : UnicodeString());
      long long count = 0;
      for (size_t i = 0; i + 1 < n; ++i) {
        UnicodeString cv = v[i];
        bool pass;
        if (cr.numeric) {
          double x = ToNumber(cv);
          pass = !IsTextValue(cv) && Compare(cr.op, x, cr.number);
        } else {
          UnicodeString content = StripQuotes(cv);
          pass = (cr.text.isEmpty() && content.isEmpty()) ||
                 (IsTextValue(cv) && content.caseCompare(cr.text, U_FOLD_CASE_DEFAULT) == 0);
        }
        if (pass) ++count;
      }
      out = Decimal(count);
      return;
    }
    case kFnCount: case kFnCountBlank: {
      // Each value falls under exactly one of the two functions: for 5, "a" and "" COUNT gives 2
      // and COUNTBLANK 1. Texts count as content just as numbers do.
      long long count = 0;
      for (size_t i = 0; i < n; ++i)
        if (StripQuotes(v[i]).isEmpty() == (m_kind == kFnCountBlank)) ++count;
      out = Decimal(count);
      return;
    }
    case kFnRank: {
      // The first argument is the number to rank, the last the order, and those between form the
      // range. Empty values and texts in the range are left out.
      UnicodeString v0 = n ? v[0] : UnicodeString();
      if (v0.isEmpty() || IsTextValue(v0)) throw CFormulaException(3, 5, v0);
      double x = ToNumber(v0);
      double od = num(n - 1);
      bool descending = !(std::fabs(od) < 1.0);
      descending = !descending;  // order 0 sorts descending
      std::vector<double> range;
      for (size_t i = 1; i + 1 < n; ++i) {
        UnicodeString e = v[i];
        if (e.isEmpty() || IsTextValue(e)) continue;
        double d = ToNumber(e);
        if (IsTextValue(e)) continue;
        range.push_back(d);
      }
      if (descending) std::sort(range.begin(), range.end(), [](double a, double b) { return a > b; });
      else std::sort(range.begin(), range.end());
      long long pos = 0;
      for (size_t i = 0; i < range.size(); ++i)
        if (std::fabs(range[i] - x) <= kTiny) pos = static_cast<long long>(i) + 1;
      // The number has to occur in the range; there is no rank for a value between two others.
      if (!pos) throw CFormulaException(3, 8, UnicodeString());
      out = Decimal(pos);
      return;
    }
    case kFnAbs:
      out = FormatRounded(std::fabs(num(0)));
      return;
    case kFnInt:
      out = FormatRounded(std::floor(num(0)));
      return;
    case kFnMod: {
      UnicodeString a = n > 0 ? v[0] : UnicodeString(), b = n > 1 ? v[1] : UnicodeString();
      // ToNumber overwrites a and b, so copies are kept to show the operands as they were passed.
      const UnicodeString shownA = a, shownB = b;
      double x = ToNumber(a), y = ToNumber(b);
      // Like the division operators: the formula word and both operands.
      if (std::fabs(y) <= kTiny)
        throw CFormulaException(3, 7, Word(kWordFormula) + u" " + shownA + u" % " + shownB);
      // fmod takes the sign of the dividend: -7 and 3 give -1.
      out = FormatRounded(std::fmod(x, y));
      return;
    }
    case kFnT:
      out = n && IsTextValue(v[0]) ? v[0] : UnicodeString();
      return;
    case kFnLen:
      // Counts UTF-16 units, so a character outside the basic plane counts as 2. A number counts
      // the characters of its text: 2.50000000 has length 10.
      out = Decimal(n ? StripQuotes(v[0]).length() : 0);
      return;
    case kFnTrimL: case kFnTrimR: {
      out = n ? v[0] : UnicodeString();
      if (!IsTextValue(out) || out.length() < 2) return;
      UnicodeString content = StripQuotes(out);
      // The ideographic space is not in this set, although TrimSpaces removes it around numbers.
      auto blank = [](UChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
      if (m_kind == kFnTrimL) {
        int32_t i = 0;
        while (i < content.length() && blank(content.charAt(i))) ++i;
        content.remove(0, i);
      } else {
        int32_t i = content.length();
        while (i > 0 && blank(content.charAt(i - 1))) --i;
        content.truncate(i);
      }
      out = Quote(content);
      return;
    }
    case kFnContains: {
      UnicodeString a = n > 0 ? StripQuotes(v[0]) : UnicodeString(), b = n > 1 ? StripQuotes(v[1]) : UnicodeString();
      // Looks for the second text in the first, respecting case. Numbers are searched as written,
      // so 1234 contains 23, and an empty text on either side gives 0.
      out = Decimal(!a.isEmpty() && !b.isEmpty() && a.indexOf(b) >= 0 ? 1 : 0);
      return;
    }
    case kFnAnd: case kFnOr: {
      bool all = true, any = false;
      for (size_t i = 0; i < n; ++i) {
        // Each value is evaluated even when the answer is already settled, so an unknown name late
        // in the list still raises its error.
        bool t = Truth(v[i]);
        all = all && t;
        any = any || t;
      }
      out = Decimal(m_kind == kFnAnd ? (all ? 1 : 0) : (any ? 1 : 0));
      return;
    }
    case kFnNot:
      out = Decimal(n && Truth(v[0]) ? 0 : 1);
      return;
    default:
      out.remove();
      return;
  }
}
