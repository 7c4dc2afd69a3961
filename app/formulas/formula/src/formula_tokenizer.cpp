/*
 * Turns the text of a formula into the token list that the parser reads. Scan cuts the text into
 * operands, strings, function names and operators and writes ranges out as operands with commas
 * between them. FoldSigns then moves those tokens into m_tokens, decides what a sign means there
 * and frames the result with begin and end marks. NextToken hands the tokens out through
 * m_readIndex, which ReplaceCurrentToken also uses to find the token last read. Errors leave as
 * CFormulaException, whose message is filled into a resource template.
 */
#include "formula/formula_tokenizer.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "formula/formula_functions.h"
#include "formula_text.h"
#include "uicommon/qxm_resource.h"

namespace {

using formulatext::Decimal;
using formulatext::Quoted;

const char16_t kQuote = u'"';

bool IsNameChar(UChar c) { return u_isalnum(c) || c == u'$' || c == u'.' || c == u'_'; }

// Characters that end a pending name. Brackets, comma and colon count here but not in
// IsOperatorText, by which FoldSigns judges signs.
bool IsOperatorChar(UChar c) {
  switch (c) {
    case u'%': case u'&': case u'(': case u')': case u'*': case u'+': case u',':
    case u'-': case u'/': case u':': case u'<': case u'=': case u'>':
      return true;
    default:
      return false;
  }
}

// Category 1. The position shown is m_start + 1; for an operand, m_start is the index where Scan
// met what follows the name, not where the name begins.
[[noreturn]] void ThrowLexical(int32_t type, const CToken& token) {
  UnicodeString detail;
  detail += UnicodeString::fromUTF8(std::to_string(token.m_start + 1));
  detail += u' ';
  detail += FormulaWord(kWordPosition);
  detail += u' ';
  detail += Quoted(token.m_text);
  throw CFormulaException(1, type, detail);
}

// Splits a range bound of a field table cell (E1.a2: prefix "E1.", column 1,
// row 2); false when it has no column letter or no row.
bool SplitCellBound(const UnicodeString& s, UnicodeString& prefix, int32_t& column, int64_t& row) {
  int32_t i = s.length();
  while (i > 0 && s.charAt(i - 1) >= u'0' && s.charAt(i - 1) <= u'9') --i;
  int32_t digits = s.length() - i;
  // Nine digits at most keep the row below 1,000,000,000. The test of i also keeps a bound made of
  // digits alone from reading index -1 in the next line.
  if (digits == 0 || digits > 9 || i == 0) return false;
  UChar letter = s.charAt(i - 1);
  if (letter >= u'A' && letter <= u'Z') column = letter - u'A' + 1;
  else if (letter >= u'a' && letter <= u'z') column = letter - u'a' + 1;
  else return false;
  row = 0;
  for (int32_t k = i; k < s.length(); ++k) row = row * 10 + (s.charAt(k) - u'0');
  prefix = UnicodeString(s, 0, i - 1);
  return true;
}

// Splits a plain range bound (C12: prefix "C", number 12).
bool SplitBound(const UnicodeString& s, UnicodeString& prefix, int64_t& number) {
  int32_t i = s.length();
  while (i > 0 && s.charAt(i - 1) >= u'0' && s.charAt(i - 1) <= u'9') --i;
  int32_t digits = s.length() - i;
  if (i == 0 || digits == 0 || digits > 9) return false;
  number = 0;
  for (int32_t k = i; k < s.length(); ++k) number = number * 10 + (s.charAt(k) - u'0');
  prefix = UnicodeString(s, 0, i);
  return true;
}

// The names a range stands for; false when the range is not valid.
bool ExpandRange(const UnicodeString& s, const UnicodeString& e, std::vector<UnicodeString>& names) {
  if (s.isEmpty() || e.isEmpty() || s.charAt(0) != e.charAt(0)) return false;
  if (s.charAt(0) == u'E' || s.charAt(0) == u'e') {
    UnicodeString p1, p2;
    int32_t c1, c2;
    int64_t r1, r2;
    if (!SplitCellBound(s, p1, c1, r1) || !SplitCellBound(e, p2, c2, r2)) return false;
    // Prefixes must match exactly, case included, and both bounds must ascend: E1.b1:E1.a1 is
    // refused.
    if (p1 != p2 || c2 < c1 || r2 < r1) return false;
    if ((c2 - c1 + 1) * (r2 - r1 + 1) > static_cast<int64_t>(kMaxFormulaTokens)) ThrowFormulaTooLarge();
    // Runs column by column: E1.a1:E1.b2 gives E1.a1, E1.a2, E1.b1, E1.b2. The column letter comes
    // out in lower case however it was typed.
    for (int32_t c = c1; c <= c2; ++c)
      for (int64_t r = r1; r <= r2; ++r) {
        UnicodeString n(p1);
        n += static_cast<UChar>(u'a' + c - 1);
        n += Decimal(r);
        names.push_back(n);
      }
    return true;
  }
  UnicodeString p1, p2;
  int64_t n1, n2;
  if (!SplitBound(s, p1, n1) || !SplitBound(e, p2, n2)) return false;
  if (p1 != p2 || n2 < n1) return false;
  // Tested before any name is built, so C1:C999999999 fails at once instead of filling memory
  // first.
  if (n2 - n1 + 1 > static_cast<int64_t>(kMaxFormulaTokens)) ThrowFormulaTooLarge();
  // The numbers are written afresh, so leading zeros vanish: C01:C03 gives C1, C2, C3.
  for (int64_t n = n1; n <= n2; ++n) names.push_back(p1 + Decimal(n));
  return true;
}

int32_t OperatorKind(const UnicodeString& text) {
  if (text == u"<>") return kTokenNotEqual;
  if (text == u"<=") return kTokenLessEqual;
  if (text == u">=") return kTokenGreaterEqual;
  return text.charAt(0);
}

}  // namespace

CToken::CToken(int32_t kind, int32_t value, int32_t start, const UnicodeString& text)
    : m_kind(kind), m_value(value), m_start(start), m_text(text) {
  // The marks $B and $E are made with start -1 and so get end -1 as well.
  m_end = (start >= 0 && !text.isEmpty()) ? start + text.length() : start;
}

UnicodeString FormulaWord(unsigned int id) { return QXMFCCommon::qxm_LoadString(id); }

void ThrowFormulaTooLarge() { throw CFormulaException(2, 2, FormulaWord(kWordFormula)); }

UnicodeString CFormulaException::GetErrorMessage() const {
  unsigned int title = 0, tmpl = 0;
  switch (m_category) {
    case 1:
      title = 22300;
      tmpl = m_type == 1 ? 22310 : m_type == 2 ? 22303 : m_type == 3 ? 22304 : 0;
      break;
    case 2:
      title = 22301;
      tmpl = m_type == 2 ? 22305 : m_type == 3 ? 22311 : m_type == 4 ? 22306 : m_type == 6 ? 22307 : 0;
      break;
    case 3:
      title = 22302;
      tmpl = m_type == 2   ? 22305
             : m_type == 4 ? 22306
             : m_type == 5 ? 22308
             : m_type == 6 ? 22307
             : m_type == 7 ? 22309
                           : 0;
      break;
    default:
      break;
  }
  // A category and type without a template give an empty message, not another exception.
  if (!tmpl) return UnicodeString();
  // The templates hold two %s: the title first, then the detail.
  UnicodeString t = QXMFCCommon::qxm_LoadString(tmpl), out;
  UnicodeString args[2] = {QXMFCCommon::qxm_LoadString(title), m_detail};
  int used = 0;
  // Inserted arguments are not scanned again, so a percent sign in the user's formula is copied as
  // it is. %% becomes %, and a third %s would stay in the text.
  for (int32_t i = 0; i < t.length(); ++i) {
    if (t.charAt(i) == u'%' && i + 1 < t.length() && t.charAt(i + 1) == u's' && used < 2) {
      out += args[used++];
      ++i;
    } else if (t.charAt(i) == u'%' && i + 1 < t.length() && t.charAt(i + 1) == u'%') {
      out += u'%';
      ++i;
    } else {
      out += t.charAt(i);
    }
  }
  return out;
}

CTokenizer::CTokenizer(const UnicodeString& source, const UnicodeString& delimiters)
    : m_source(source), m_delimiters(delimiters) {
  // CTokenizerExp passes no delimiters, which skips this split; its own constructor then runs its
  // own Tokenize.
  if (!m_delimiters.isEmpty()) CTokenizer::Tokenize();
}

void CTokenizer::Tokenize() {
  m_plainTokens.clear();
  UnicodeString cur;
  for (int32_t i = 0; i < m_source.length(); ++i) {
    UChar c = m_source.charAt(i);
    if (m_delimiters.indexOf(c) >= 0) {
      // Runs of delimiters leave no empty tokens: a,,b split at the comma gives a and b.
      if (!cur.isEmpty()) m_plainTokens.push_back(cur);
      cur.remove();
    } else {
      cur += c;
    }
  }
  if (!cur.isEmpty()) m_plainTokens.push_back(cur);
}

CTokenizerExp::CTokenizerExp(const UnicodeString& formula) : CTokenizer(formula, UnicodeString()) {
  Tokenize();
}

// Takes tokens from an earlier scan and does not scan again, so the call counter of that scan has
// to come with them.
CTokenizerExp::CTokenizerExp(const UnicodeString& formula, std::vector<std::unique_ptr<CToken>> tokens,
                             int32_t callCounter)
    : CTokenizer(formula, UnicodeString()), m_callCounter(callCounter), m_tokens(std::move(tokens)) {}

// The token stays owned by m_tokens; null means the end. Afterwards m_readIndex is one past the
// token handed out, which ReplaceCurrentToken relies on.
CToken* CTokenizerExp::NextToken() {
  if (m_readIndex < 0 || m_readIndex >= GetTokenCount()) return nullptr;
  return m_tokens[m_readIndex++].get();
}

void CTokenizerExp::Tokenize() {
  m_tokens.clear();
  m_readIndex = 0;
  m_callCounter = 1;
  if (m_source.length() > kMaxFormulaLength) ThrowFormulaTooLarge();
  std::vector<std::unique_ptr<CToken>> scanned;
  Scan(scanned);
  FoldSigns(scanned);
}

// Characters gather in name until an operator or the end follows. What comes next then decides
// whether the name is a function, the start or end of a range, or a plain operand.
void CTokenizerExp::Scan(std::vector<std::unique_ptr<CToken>>& out) {
  const UnicodeString& s = m_source;
  const int32_t n = s.length();
  UnicodeString name, rangeStart;
  bool rangePending = false;
  int32_t rangePos = 0;

  auto add = [&](int32_t kind, int32_t value, int32_t start, const UnicodeString& text) -> CToken& {
    if (out.size() >= kMaxFormulaTokens) ThrowFormulaTooLarge();
    out.push_back(std::make_unique<CToken>(kind, value, start, text));
    return *out.back();
  };
  auto expand = [&](const UnicodeString& end) {
    std::vector<UnicodeString> names;
    // The range start is added as a token just to give the message its position and text. An empty
    // end, as in "C1:", fails here too.
    if (!ExpandRange(rangeStart, end, names)) ThrowLexical(2, add(kTokenOperand, 0, rangePos, rangeStart));
    for (size_t k = 0; k < names.size(); ++k) {
      // C1:C3 becomes C1 , C2 , C3, so a range inside a call reads as three separate arguments.
      if (k) add(u',', 0, rangePos, UnicodeString(u","));
      add(kTokenOperand, 0, rangePos, names[k]);
    }
    rangePending = false;
    rangeStart.remove();
  };

  int32_t i = 0;
  while (i < n) {
    UChar c = s.charAt(i);
    // Spaces are dropped without ending a name: "A 1" is read as the operand A1.
    if (u_isspace(c)) {
      ++i;
      continue;
    }
    if (c == kQuote) {
      if (!name.isEmpty()) ThrowLexical(2, add(kTokenString, 0, i, name));
      // A quote right after a backslash does not close the string. The token keeps its quotes and
      // backslashes.
      int32_t k = i + 1;
      while (k < n && !(s.charAt(k) == kQuote && s.charAt(k - 1) != u'\\')) ++k;
      if (k >= n) ThrowLexical(2, add(kTokenString, 0, i + 1, UnicodeString(s, i)));
      add(kTokenString, 0, i + 1, UnicodeString(s, i, k - i + 1));
      i = k + 1;
      continue;
    }
    if (IsNameChar(c)) {
      name += c;
      ++i;
      continue;
    }
    if (IsOperatorChar(c)) {
      if (!name.isEmpty()) {
        // Functions are looked up before the range test. The counter goes into the text, so the
        // first two calls in a formula end in $1 and $2 even when they call the same function.
        int32_t code = FindFunctionCode(name);
        if (code) {
          UnicodeString text(name);
          text += u'$';
          text += Decimal(m_callCounter++);
          add(kTokenFunction, code, i, text);
          name.remove();
        } else if (c == u':') {
          // The colon itself gives no token; the range waits for the name that ends it.
          rangeStart = name;
          rangePending = true;
          rangePos = i;
          name.remove();
          ++i;
          continue;
        } else if (rangePending) {
          expand(name);
          name.remove();
        } else {
          add(kTokenOperand, 0, i, name);
          name.remove();
        }
      }
      if (i + 1 < n) {
        UChar d = s.charAt(i + 1);
        // Tried before the single characters, or the <= in 1<=2 would become two operators in a
        // row, which FoldSigns refuses.
        if ((c == u'<' && (d == u'=' || d == u'>')) || (c == u'>' && d == u'=')) {
          UnicodeString two(s, i, 2);
          add(OperatorKind(two), 0, i + 1, two);
          i += 2;
          continue;
        }
      }
      add(c, 0, i, UnicodeString(c));
      ++i;
      continue;
    }
    if (!name.isEmpty()) add(kTokenOperand, 0, i, name);
    ThrowLexical(1, add(c, 0, i, UnicodeString(c)));
  }
  if (!name.isEmpty()) {
    // A function name at the very end can have no opening bracket after it.
    if (FindFunctionCode(name)) ThrowLexical(2, add(kTokenOperand, 0, n, name));
    if (rangePending) expand(name);
    else add(kTokenOperand, 0, n, name);
  } else if (rangePending) {
    expand(UnicodeString());
  }
}

void CTokenizerExp::FoldSigns(std::vector<std::unique_ptr<CToken>>& in) {
  std::vector<std::unique_ptr<CToken>>& out = m_tokens;
  const size_t n = in.size();
  // A sign before an all-digit operand joins it; else "-" is a unary minus.
  auto signed_ = [&](size_t& idx) {
    CToken& t = *in[idx];
    // -5 becomes one operand with the sign in its text. -1.5 does not, since the dot is no digit:
    // it stays a unary minus followed by 1.5.
    if (idx + 1 < n && in[idx + 1]->m_kind == kTokenOperand && IsAllDigits(in[idx + 1]->m_text)) {
      std::unique_ptr<CToken> num = std::move(in[idx + 1]);
      num->m_text = t.m_text + num->m_text;
      num->m_end = num->m_start + num->m_text.length();
      out.push_back(std::move(num));
      // Steps over the number just moved out; its place in the input is null now, and the loop
      // below must not visit it.
      ++idx;
    } else if (t.m_text == u"-") {
      t.m_kind = kTokenUnaryMinus;
      out.push_back(std::move(in[idx]));
    } else {
      out.push_back(std::move(in[idx]));
    }
  };
  // What each scanned token was, before tokens move into the output.
  std::vector<bool> wasOperator(n), wasOpen(n);
  for (size_t k = 0; k < n; ++k) {
    const CToken& t = *in[k];
    wasOperator[k] = IsOperatorText(t.m_text) && t.m_kind != kTokenString && t.m_kind != kTokenOperand;
    wasOpen[k] = t.m_kind == u'(';
  }
  for (size_t idx = 0; idx < n; ++idx) {
    CToken& t = *in[idx];
    if (!wasOperator[idx]) {
      if (t.m_text == u")" && t.m_kind == u')' && idx + 1 < n && in[idx + 1]->m_kind == kTokenFunction)
        ThrowLexical(2, t);
      out.push_back(std::move(in[idx]));
      continue;
    }
    bool plusMinus = t.m_text == u"+" || t.m_text == u"-";
    if (idx == 0) {
      // The leading = is dropped but still counts as an operator for the next token, so the minus
      // in "=-5" is taken as a sign.
      if (t.m_text == u"=") continue;
      if (plusMinus) {
        if (n == 1) out.push_back(std::move(in[idx]));
        else signed_(idx);
        continue;
      }
      ThrowLexical(2, t);
    }
    // A comma is no operator here, so the minus in F(1,-2) stays a plain "-". The argument list
    // later tokenizes "-2" as a text of its own, where the sign comes first and joins the 2.
    bool afterOperator = wasOperator[idx - 1] || wasOpen[idx - 1];
    // An operator in last place passes without an error here; the parse rejects it when it meets
    // the end mark.
    if (idx + 1 < n && afterOperator) {
      if (plusMinus) {
        signed_(idx);
        continue;
      }
      ThrowLexical(2, t);
    }
    out.push_back(std::move(in[idx]));
  }
  // A formula of "=" alone gets no marks and stays an empty list.
  if (!out.empty()) {
    out.insert(out.begin(), std::make_unique<CToken>(kTokenBegin, 0, -1, UnicodeString(u"$B")));
    out.push_back(std::make_unique<CToken>(kTokenEnd, 0, -1, UnicodeString(u"$E")));
  }
  m_readIndex = 0;
}

void CTokenizerExp::ReplaceCurrentToken(const CTokenizerExp& other) {
  if (m_readIndex <= 0 || m_readIndex > GetTokenCount()) return;
  const int32_t at = m_readIndex - 1;
  // The copies take the position of the token they replace, so messages still point into the outer
  // formula.
  const int32_t start = m_tokens[at]->m_start;
  std::vector<std::unique_ptr<CToken>> copies;
  for (const auto& t : other.m_tokens) {
    if (t->m_kind == kTokenBegin || t->m_kind == kTokenEnd) continue;
    copies.push_back(std::make_unique<CToken>(t->m_kind, t->m_value, start, t->m_text));
  }
  if (m_tokens.size() - 1 + copies.size() > kMaxFormulaTokens) ThrowFormulaTooLarge();
  m_tokens.erase(m_tokens.begin() + at);
  m_tokens.insert(m_tokens.begin() + at, std::make_move_iterator(copies.begin()),
                  std::make_move_iterator(copies.end()));
  // Reading resumes at the first inserted token: after the token at index 2 is replaced, index 2
  // is read next.
  m_readIndex = at;
}

// ASCII text is changed in place. At the first other character the work starts over with ICU's
// root locale, whose mapping does not vary with the user's language and can lengthen the text, as
// ß to SS.
UnicodeString FormulaUpper(const UnicodeString& text) {
  UnicodeString u(text);
  for (int32_t i = 0; i < u.length(); ++i) {
    UChar c = u.charAt(i);
    if (c >= 0x80) {
      u = text;
      u.toUpper(icu::Locale::getRoot());
      return u;
    }
    if (c >= u'a' && c <= u'z') u.setCharAt(i, static_cast<UChar>(c - 32));
  }
  return u;
}

bool IsOperatorText(const UnicodeString& text) {
  if (text.length() == 1) {
    switch (text.charAt(0)) {
      case u'+': case u'-': case u'*': case u'/': case u'%': case u'&': case u'=': case u'<': case u'>':
        return true;
      default:
        return false;
    }
  }
  if (text.length() != 2) return false;
  UChar a = text.charAt(0), b = text.charAt(1);
  return (a == u'<' && (b == u'=' || b == u'>')) || (a == u'>' && b == u'=');
}

// An empty text counts as all digits. u_isdigit also accepts the decimal digits of other scripts.
bool IsAllDigits(const UnicodeString& text) {
  for (int32_t i = 0; i < text.length(); ++i)
    if (!u_isdigit(text.charAt(i))) return false;
  return true;
}
