// Format codes: parsing into sections, choosing a section, and the entry points.
#include <cmath>

#include <unicode/ustring.h>

#include "xlsformat_internal.h"

namespace QelCommon {

using namespace xlsformat;

namespace {

// The kind of token read last in a section. Gaps between values are needed: a run's length is
// added to its family's first value, so ST_DAY + n - 1 covers 23 to 26 for d to dddd. A new value
// must not land inside such a range.
enum State : uint8_t {
  ST_INVALID = 0, ST_END = 1, ST_SECTION = 2, ST_ZERO = 3, ST_HASH = 4, ST_QUESTION = 5, ST_POINT = 6,
  ST_EXPONENT = 7, ST_SLASH = 8, ST_PERCENT = 9, ST_COMMA = 10, ST_DBNUM = 11, ST_MONTH = 14,
  ST_MINUTE = 19, ST_MINUTE2 = 20, ST_ELAPSED_M = 21, ST_DAY = 23, ST_JWEEK = 27, ST_ERA_R = 29,
  ST_ERA_G = 31, ST_ERA_E = 34, ST_YEAR2 = 36, ST_YEAR4 = 37, ST_HOUR = 38, ST_ELAPSED_H = 40,
  ST_SECOND = 42, ST_ELAPSED_S = 44, ST_AMPM = 46, ST_COLOR = 47, ST_CONDITION = 48, ST_FILL = 49,
  ST_TEXT = 51, ST_GENERAL = 52, ST_LITERAL = 53, ST_QUOTE = 54, ST_CURRENCY = 55,
};

const char16_t* const kColorNames[] = {u"Black", u"White", u"Red", u"Green", u"Blue", u"Yellow", u"Magenta",
                                      u"Cyan"};
// Two-character operators come first, or "<" would match the start of "<=" and "<>". The position
// plus 1 is the code that iscond switches on.
const char16_t* const kOperators[] = {u">=", u"<=", u"<>", u"<", u">", u"="};
const char16_t* const kHalfDays[] = {u"AM/PM", u"am/pm", u"A/P", u"a/p"};

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool placeholderState(uint8_t s) { return s == ST_ZERO || s == ST_HASH || s == ST_QUESTION; }

// Turns a format code into up to four sections. Each token is checked and rewritten into the
// section's pattern in a uniform form, literals in quotes and date fields as a letter and a digit,
// while the counts of places, commas and percents are gathered beside it. A section's kind is 1
// for numbers, 2 for dates and times, 3 for text. The code string is held by reference and must
// outlive the parser.
class Parser {
 public:
  Parser(const UnicodeString& code, FMT2& fmt, bool japanese) : m_code(code), m_fmt(fmt), m_japanese(japanese) {}

  // Starts from a cleared FMT2 and reads tokens until the end or a zero character. On false the
  // sections are partly filled and not to be used.
  bool run() {
    m_fmt = FMT2();
    m_fmt.count = 1;
    for (int i = 0; i < 4; ++i) m_fmt.sections[i].index = uint8_t(i);
    for (;;) {
      // The section is looked up again on each pass because a semicolon opens a new one. Within
      // that pass s still means the old section, so its final length is stored in the right place.
      FMT& s = cur();
      if (m_pos >= m_code.length() || m_code[m_pos] == 0) {
        s.state = ST_END;
        return true;
      }
      if (!token(s)) {
        s.state = ST_INVALID;
        return false;
      }
      if (s.pattern.length() > kMaxPattern) return false;
      s.length = uint8_t(s.pattern.length());
    }
  }

 private:
  FMT& cur() { return m_fmt.sections[m_fmt.count - 1]; }
  // Reading past the end gives 0, which lets the look-ahead in the other methods go without bounds
  // checks.
  char16_t at(int32_t i) const { return i < m_code.length() ? m_code[i] : char16_t(0); }
  // Letters of a run in any case: how many follow from the read position, up to max.
  int run(char16_t letter, int max) const {
    int n = 0;
    while (n < max && lower(at(m_pos + n)) == letter) ++n;
    return n;
  }
  bool startsWith(const char16_t* text, bool anyCase) const {
    int32_t i = 0;
    for (; text[i]; ++i) {
      const char16_t c = at(m_pos + i);
      if (anyCase ? lower(c) != lower(text[i]) : c != text[i]) return false;
    }
    return true;
  }

  void literal(FMT& s, const UnicodeString& text) {
    // Neighbouring literals are merged by dropping the closing quote of the previous one: a then b
    // becomes "ab", not "a""b". The state test ensures the quote at the end belongs to a literal.
    if (s.state == ST_LITERAL && s.pattern.endsWith(u"\"")) {
      s.pattern.truncate(s.pattern.length() - 1);
    } else {
      s.pattern += u'"';
    }
    s.pattern += text;
    s.pattern += u'"';
    s.state = ST_LITERAL;
  }
  void item(FMT& s, const char16_t* text, uint8_t state, uint8_t kind = 0) {
    s.pattern += text;
    s.state = state;
    // A kind of 0 leaves the section's kind alone, as for a point or a percent sign that may stand
    // in either a number or a time.
    if (kind) s.kind = kind;
  }

  // Counts a 0, # or ? for the part of the number it stands in: denominator, exponent, decimals or
  // integer, tested in that order.
  bool placeholder(FMT& s, char16_t c) {
    if (s.hasFraction && !s.hasPoint && !s.hasExponent) {
      if (c == u'0') {
        // A zero multiplies the denominator read so far, so a 1 followed by two zeros becomes 100.
        // A value that would not fit 16 bits rejects the code. Once a digit has fixed the
        // denominator, # and ? are refused.
        if (s.denominator * 10 > 0xFFFF) return false;
        s.denominator = uint16_t(s.denominator * 10);
        ++s.denPlaces;
        m_fixedDenominator = true;
      } else {
        if (m_fixedDenominator) return false;
        ++s.denPlaces;
      }
    } else if (s.hasExponent) {
      ++s.expPlaces;
      ++s.expPlacesAll;
      if (c == u'0') ++s.expZeros;
    } else if (s.hasPoint) {
      ++s.decPlaces;
      if (c != u'#') ++s.decShown;
    } else {
      ++s.intPlacesAll;
      ++s.intPlaces;
      if (c == u'0') ++s.intZeros;
    }
    // A zero after the point of a time section is a decimal of the seconds, as in ss.00, and the
    // section stays a time. Any other placeholder here makes it a number section.
    if (!(c == u'0' && s.kind == 2 && s.hasPoint)) s.kind = 1;
    // A comma after a placeholder is first taken as scaling by thousands. Another placeholder
    // right behind it proves it to be a grouping mark, so it is removed and its count undone:
    // #,##0 ends as ###0 with grouping set, while 0, keeps its scaling comma.
    if (s.state == ST_COMMA) {
      s.pattern.truncate(s.pattern.length() - 1);
      --s.scaleCommas;
      s.grouping = 1;
    }
    s.pattern += c;
    s.state = c == u'0' ? ST_ZERO : c == u'#' ? ST_HASH : ST_QUESTION;
    return true;
  }

  // Reads one bracketed item: a colour, a condition, an elapsed time, a numeral kind or a
  // currency. Anything else, or a missing closing bracket, rejects the whole code.
  bool bracket(FMT& s) {
    ++m_pos;  // "["
    auto close = [&]() {
      if (at(m_pos) != u']') return false;
      ++m_pos;
      return true;
    };
    for (int i = 0; i < 8; ++i) {
      if (startsWith(kColorNames[i], false)) {
        m_pos += u_strlen(kColorNames[i]);
        // Named colours take 120 to 127 and numbered ones 8 to 63 (Color1 is 8, Color56 is 63), so
        // the two ranges stay apart.
        s.color = uint8_t(120 + i);
        s.state = ST_COLOR;
        return close();
      }
    }
    if (startsWith(u"Color", false)) {
      m_pos += 5;
      const int32_t start = m_pos;
      while (at(m_pos) >= u'0' && at(m_pos) <= u'9') ++m_pos;
      if (m_pos == start || m_pos - start > 3) return false;
      const int32_t n = QLValue::parse(m_code.tempSubString(start, m_pos - start)).getIntegerValue();
      if (n < 1 || n > 56) return false;
      s.color = uint8_t(n + 7);
      s.state = ST_COLOR;
      return close();
    }
    for (int i = 0; i < 6; ++i) {
      if (!startsWith(kOperators[i], false)) continue;
      // Conditions are accepted in the first two sections, the ones fmtsel tests, and not in a
      // section already marked as text.
      if (s.index > 1 || s.kind == 3) return false;
      m_pos += u_strlen(kOperators[i]);
      const int32_t start = m_pos;
      bool digit = false, point = false;
      for (;; ++m_pos) {
        const char16_t c = at(m_pos);
        if (c >= u'0' && c <= u'9') {
          digit = true;
        } else if (c == u'.') {
          if (point) return false;
          point = true;
        } else if (c == u'-' || c == u'+') {
          // A sign is accepted as the first character alone, so >-5 parses and >5-1 does not.
          if (digit || point || m_pos != start) return false;
        } else {
          break;
        }
      }
      if (!digit) return false;
      const QLValue number = QLValue::parse(m_code.tempSubString(start, m_pos - start));
      s.condOp = uint8_t(i + 1);
      s.condValue = double(number.getRealValue(UNIT_NUMBER));
      s.state = ST_CONDITION;
      return close();
    }
    const char16_t c = at(m_pos);
    if (c == u'h' || c == u'm' || c == u's') {
      // The first letter must be lower case, the second may be either. A third letter fails at
      // close().
      const bool two = lower(at(m_pos + 1)) == c;
      m_pos += two ? 2 : 1;
      if (c == u'h') {
        item(s, two ? u"h4" : u"h3", two ? ST_ELAPSED_H + 1 : ST_ELAPSED_H, 2);
        // Remembered for the rest of the section, so that a later m is read as minutes and not as
        // a month.
        s.hasHour = 1;
      } else if (c == u'm') {
        item(s, two ? u"m4" : u"m3", two ? ST_ELAPSED_M + 1 : ST_ELAPSED_M, 2);
      } else {
        item(s, two ? u"s4" : u"s3", two ? ST_ELAPSED_S + 1 : ST_ELAPSED_S, 2);
      }
      return close();
    }
    if (startsWith(u"DBNum", false) && at(m_pos + 5) >= u'1' && at(m_pos + 5) <= u'3') {
      s.dbNum = uint8_t(at(m_pos + 5) - u'0');
      // Marks a number for now; a date field that follows sets the kind back to 2 and keeps the
      // numeral kind.
      s.kind = 1;
      s.state = uint8_t(ST_DBNUM + s.dbNum - 1);
      m_pos += 6;
      return close();
    }
    if (c == u'$') {
      ++m_pos;
      const int32_t start = m_pos;
      while (m_pos < m_code.length() && at(m_pos) != u'-' && at(m_pos) != u']') ++m_pos;
      // The text up to the hyphen becomes a literal and the rest up to the bracket is skipped:
      // [$€-407] leaves €, and [$-409] adds nothing to the pattern.
      const UnicodeString text = m_code.tempSubString(start, m_pos - start);
      while (m_pos < m_code.length() && at(m_pos) != u']') ++m_pos;
      if (at(m_pos) != u']') return false;
      ++m_pos;
      if (!text.isEmpty()) literal(s, text);
      s.state = text.isEmpty() ? uint8_t(ST_CURRENCY) : uint8_t(ST_LITERAL);
      return true;
    }
    return false;
  }

  // Reads one token at the read position and moves past it. False rejects the whole code, not just
  // the token.
  bool token(FMT& s) {
    const char16_t c = m_code[m_pos];
    switch (c) {
      case u';':
        if (m_fmt.count == 4) return false;
        ++m_fmt.count;
        ++m_pos;
        m_fixedDenominator = false;
        // The fourth section is for text from the start, even without an @ in it.
        if (cur().index == 3) cur().kind = 3;
        cur().state = ST_SECTION;
        return true;
      case u'0':
      case u'#':
      case u'?':
        ++m_pos;
        return placeholder(s, c);
      case u'.':
        ++m_pos;
        s.hasPoint = 1;
        item(s, u".", ST_POINT);
        return true;
      case u',':
        ++m_pos;
        // A comma has a numeric meaning directly after a placeholder; elsewhere it is plain text.
        if (placeholderState(s.state)) {
          ++s.scaleCommas;
          item(s, u",", ST_COMMA);
        } else {
          literal(s, u",");
        }
        return true;
      case u'%':
        ++m_pos;
        ++s.percents;
        item(s, u"%", ST_PERCENT);
        return true;
      case u'/': {
        ++m_pos;
        s.hasFraction = 1;
        if (s.intPlaces) {
          int n = 0;
          for (int32_t i = s.pattern.length() - 1; i >= 0; --i) {
            const char16_t p = s.pattern[i];
            if (p != u'0' && p != u'#' && p != u'?') break;
            ++n;
          }
          // The scan may also pass over decimal places, so the limit keeps the unsigned
          // subtraction below from wrapping.
          if (n > s.intPlaces) n = s.intPlaces;
          s.numPlaces = uint8_t(s.numPlaces + n);
          s.intPlaces = uint8_t(s.intPlaces - n);
        }
        item(s, u"/", ST_SLASH);
        return true;
      }
      case u'@':
        ++m_pos;
        item(s, u"@", ST_TEXT, 3);
        return true;
      case u'*':
        if (m_pos + 1 >= m_code.length()) return false;
        s.pattern += u'*';
        s.pattern += m_code[m_pos + 1];
        s.state = ST_FILL;
        m_pos += 2;
        return true;
      case u'_':
        if (m_pos + 1 >= m_code.length()) return false;
        // The character after the underscore is skipped and a single space stands in for its
        // width.
        m_pos += 2;
        literal(s, u" ");
        return true;
      case u'\\':
        if (m_pos + 1 >= m_code.length()) return false;
        // A quote can't sit inside a quoted literal of the pattern, so it gets its own
        // two-character form, which fmtnumD recognises.
        if (m_code[m_pos + 1] == u'"') {
          item(s, u"\\\"", ST_QUOTE);
        } else {
          literal(s, UnicodeString(m_code[m_pos + 1]));
        }
        m_pos += 2;
        return true;
      case u'"': {
        const int32_t end = m_code.indexOf(u'"', m_pos + 1);
        if (end < 0) return false;
        literal(s, m_code.tempSubString(m_pos + 1, end - m_pos - 1));
        m_pos = end + 1;
        return true;
      }
      case u':':
        ++m_pos;
        literal(s, u":");
        return true;
      case u'[':
        return bracket(s);
      default:
        break;
    }
    if (c >= u'1' && c <= u'9') {
      // Digits 1 to 9 are accepted in a fixed denominator alone; as plain text they must be quoted
      // or escaped.
      if (!s.hasFraction || s.hasPoint || s.hasExponent) return false;
      if (s.denominator * 10 + (c - u'0') > 0xFFFF) return false;
      s.denominator = uint16_t(s.denominator * 10 + (c - u'0'));
      ++s.denPlaces;
      m_fixedDenominator = true;
      s.pattern += c;
      ++m_pos;
      return true;
    }
    if (c == u'E' || c == u'e') {
      const char16_t sign = at(m_pos + 1);
      // E is an exponent when a sign follows. Without one it falls through to the era year below.
      if (sign == u'+' || sign == u'-') {
        s.pattern += c;
        s.pattern += sign;
        s.hasExponent = 1;
        s.kind = 1;
        s.state = ST_EXPONENT;
        m_pos += 2;
        return true;
      }
    }
    // General and the half-day markers must be tried before the single letters, or their first
    // letter would be taken as an era or weekday code.
    if (startsWith(u"General", true)) {
      m_pos += 7;
      item(s, u"G", ST_GENERAL);
      return true;
    }
    for (const char16_t* h : kHalfDays) {
      if (startsWith(h, false)) {
        m_pos += u_strlen(h);
        item(s, h, ST_AMPM, 2);
        s.hasAmPm = 1;
        return true;
      }
    }
    switch (lower(c)) {
      case u'e': {
        if (!m_japanese) return false;
        const int n = run(u'e', 2);
        m_pos += n;
        item(s, n == 2 ? u"R7" : u"R6", uint8_t(ST_ERA_E + n - 1), 2);
        return true;
      }
      case u'g': {
        const int n = run(u'g', 3);
        if (!m_japanese) {
          literal(s, m_code.tempSubString(m_pos, n));
          m_pos += n;
          return true;
        }
        m_pos += n;
        item(s, n == 1 ? u"R3" : n == 2 ? u"R4" : u"R5", uint8_t(ST_ERA_G + n - 1), 2);
        return true;
      }
      case u'a': {
        const int n = run(u'a', 4);
        if (!m_japanese) {
          literal(s, m_code.tempSubString(m_pos, 1));
          ++m_pos;
          return true;
        }
        if (n < 3) return false;
        m_pos += n;
        item(s, n == 3 ? u"D5" : u"D6", uint8_t(ST_JWEEK + n - 3), 2);
        return true;
      }
      case u'd': {
        const int n = run(u'd', 4);
        static const char16_t* const days[] = {u"D1", u"D2", u"D3", u"D4"};
        m_pos += n;
        item(s, days[n - 1], uint8_t(ST_DAY + n - 1), 2);
        return true;
      }
      case u'y': {
        const int n = run(u'y', 4);
        // A lone y is refused, and so is yyy: two letters are taken and the third is then alone.
        if (n < 2) return false;
        const bool four = n == 4;
        m_pos += four ? 4 : 2;
        item(s, four ? u"Y4" : u"Y2", four ? ST_YEAR4 : ST_YEAR2, 2);
        return true;
      }
      case u'h': {
        const int n = run(u'h', 2);
        m_pos += n;
        item(s, n == 2 ? u"h2" : u"h1", uint8_t(ST_HOUR + n - 1), 2);
        s.hasHour = 1;
        return true;
      }
      case u'm': {
        const int n = run(u'm', 5);
        // m means minutes once an hour has been seen in the section, or when a colon and an s
        // follow directly: h:mm and mm:ss give m2, yyyy/mm gives M2.
        const bool beforeSeconds = n <= 2 && at(m_pos + n) == u':' && lower(at(m_pos + n + 1)) == u's';
        if (s.hasHour || beforeSeconds) {
          const int k = n > 2 ? 2 : n;
          m_pos += k;
          item(s, k == 2 ? u"m2" : u"m1", s.hasHour && k == 2 ? ST_MINUTE2 : ST_MINUTE, 2);
          return true;
        }
        static const char16_t* const months[] = {u"M1", u"M2", u"M3", u"M4", u"M5"};
        m_pos += n;
        item(s, months[n - 1], uint8_t(ST_MONTH + n - 1), 2);
        return true;
      }
      case u's': {
        const int n = run(u's', 2);
        m_pos += n;
        item(s, n == 2 ? u"s2" : u"s1", uint8_t(ST_SECOND + n - 1), 2);
        return true;
      }
      case u'r': {
        const int n = run(u'r', 2);
        m_pos += n;
        item(s, n == 2 ? u"R2" : u"R1", uint8_t(ST_ERA_R + n - 1), 2);
        return true;
      }
      default:
        return false;
    }
  }

  const UnicodeString& m_code;
  FMT2& m_fmt;
  bool m_japanese;
  int32_t m_pos = 0;
  bool m_fixedDenominator = false;
};

}  // namespace

namespace xlsformat {

// Keeps the low 16 bits, so the width can't be negative and 65537 wraps to 1.
int widthOf(const QLValue& width) { return int(uint16_t(width.getIntegerValue())); }

UnicodeString hashes(int width) {
  UnicodeString s;
  for (int i = 0; i < width; ++i) s += u'#';
  return s;
}

// Repeats the fill character at its recorded place to bring the text up to the width. With width
// 10, text $5 and position 1, eight characters go between the sign and the digit. Text that
// already fills the width is left alone.
void Fill::apply(UnicodeString& output, int width) const {
  if (!recorded) return;
  const int n = width - XlsFormatString::countKetasu(output);
  if (n <= 0) return;
  UnicodeString run;
  for (int i = 0; i < n; ++i) run += c;
  output.insert(position > output.length() ? output.length() : position, run);
}

}  // namespace xlsformat

// Counts display columns: printable ASCII and half-width katakana take one, everything else two.
// It works by UTF-16 unit, so a surrogate pair counts as four.
int XlsFormatString::countKetasu(const UnicodeString& text) {
  int n = 0;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    n += (c >= 0x20 && c <= 0x7E) || (c >= 0xFF61 && c <= 0xFF9F) ? 1 : 2;
  }
  return n;
}

int16_t XlsFormatString::fmtget(const UnicodeString& code, FMT2& fmt) const {
  Parser parser(code, fmt, bookVersion == 0x0800);
  return parser.run() ? 1 : 0;
}

bool XlsFormatString::iscond(double number, uint8_t op, double condition) {
  switch (op) {
    case 1: return number >= condition;
    case 2: return number <= condition;
    case 3: return number != condition;
    case 4: return number < condition;
    case 5: return number > condition;
    case 6: return number == condition;
    default: return false;
  }
}

// Chooses a section and returns its index, -1 when the general form should be used, or -2 when the
// conditions exclude the number. Any mode but 1 asks for the text section and gets -1 if there is
// none.
int16_t XlsFormatString::fmtsel(uint8_t mode, double number, const FMT2& fmt) {
  int text = -1;
  for (int i = 0; i < fmt.count && i < 4; ++i) {
    if (fmt.sections[i].kind == 3) {
      text = i;
      break;
    }
  }
  if (mode != 1) return int16_t(text);
  // Sections from the text section onward take no numbers, so a code whose first section is text
  // leaves n at 0 and numbers use the general form.
  const int n = text < 0 ? fmt.count : text;
  const FMT& s0 = fmt.sections[0];
  const FMT& s1 = fmt.sections[1];
  const bool negative = !(number >= 0);  // NaN counts as below 0
  auto holds = [&](const FMT& s) { return iscond(number, s.condOp, s.condValue); };
  switch (n) {
    case 1:
      return s0.condOp && !holds(s0) ? -2 : 0;
    case 2:
      // Without conditions the first section takes 0 and above and the second the rest. A
      // condition replaces that default for its own section.
      if (s0.condOp ? holds(s0) : !negative) return 0;
      if (!s1.condOp || holds(s1)) return 1;
      return s0.condOp ? -2 : -1;
    case 3:
      // Without conditions the sections mean positive, negative and zero. With one, the third
      // takes whatever the first two refuse: with [>100] and [<0] in front, 50 lands there.
      if (s0.condOp ? holds(s0) : number > 0) return 0;
      if (s1.condOp ? holds(s1) : negative) return 1;
      if (s0.condOp || s1.condOp || number == 0) return 2;
      return -1;
    default:
      return -1;
  }
}

// Parses the code, picks a section and hands the number to the date or number writer. Returns the
// section index, -1 for the general form, -2 with empty output when no section applies, or the
// writer's negative result with hash signs. A code that doesn't parse returns 0 and leaves output
// and color untouched.
int16_t XlsFormatString::fmtnum(const CELLV& cell, const QLValue& widthValue, const UnicodeString& code,
                                UnicodeString& output, uint8_t& color, XlsFitTest fits, QLLength length, int first,
                                int second, void* context) const {
  const int width = widthOf(widthValue);
  FMT2 fmt;
  if (!fmtget(code, fmt)) return 0;
  const double number = cell.value;
  const int16_t index = fmtsel(1, number, fmt);
  if (index == -2) {
    output.remove();
    return -2;
  }
  if (index == -1) {
    std::string text;
    ConvGeneral(number, text, width, fits, length, first, second, context);
    output = UnicodeString::fromUTF8(text);
    return -1;
  }
  FMT& section = fmt.sections[index];
  color = section.color;
  int16_t result;
  if (!std::isfinite(number)) {
    // No placeholder can show an infinite or undefined number.
    result = -3;
  } else if (section.kind == 2) {
    result = fmtnumD(section, number, widthValue, output, fits, length, first, second, context);
  } else {
    section.valueSign = number > 0 ? 1 : number < 0 ? 2 : 0;
    // A section reserved for negatives supplies its own sign or brackets, so it gets the absolute
    // value: -5 under 0;\(0\) shows as (5). A first section with the condition <0 is treated
    // alike, while a second section with its own condition receives the signed number.
    const bool magnitude = (index == 1 && !section.condOp) ||
                           (index == 0 && section.condOp == 4 && section.condValue == 0);
    result = fmtnumN(section, magnitude ? std::fabs(number) : number, widthValue, output, fits, length, first, second,
                     context);
  }
  if (result < 0) {
    output = hashes(width);
    return result;
  }
  return index;
}

// Returns 1 when a text section was applied and 0 otherwise. A code that doesn't parse leaves
// output and color untouched.
int16_t XlsFormatString::fmtstr(const CELLV& cell, const QLValue& widthValue, const UnicodeString& code,
                                UnicodeString& output, uint8_t& color) const {
  const int width = widthOf(widthValue);
  FMT2 fmt;
  if (!fmtget(code, fmt)) return 0;
  const int16_t index = fmtsel(0, 0, fmt);
  // Without a text section the cell's text is shown as it is, in the first section's colour.
  if (index < 0) {
    output = cell.text;
    color = fmt.sections[0].color;
    return 0;
  }
  const FMT& section = fmt.sections[index];
  color = section.color;
  output.remove();
  Fill fillAt;
  const UnicodeString& p = section.pattern;
  for (int32_t i = 0; i < p.length();) {
    const char16_t c = p[i];
    if (c == u'"') {
      int32_t end = p.indexOf(u'"', i + 1);
      if (end < 0) end = p.length();
      output.append(p, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == u'*' && i + 1 < p.length()) {
      // With filling off the character is written once, unlike in fmtnumD, which then drops it.
      if (fill) {
        fillAt = {true, output.length(), p[i + 1]};
      } else {
        output += p[i + 1];
      }
      i += 2;
    } else if (c == u'\\' && i + 1 < p.length()) {
      i += 2;
    } else if (c == u'@' || c == u'G') {
      // Each @ or General inserts the whole text, so a section may show it more than once.
      output += cell.text;
      ++i;
    } else if ((c == u'A' || c == u'a') && (startsAt(p, i, u"AM/PM") || startsAt(p, i, u"am/pm"))) {
      i += 5;
    } else if ((c == u'A' || c == u'a') && (startsAt(p, i, u"A/P") || startsAt(p, i, u"a/p"))) {
      i += 3;
    } else if ((c == u'h' || c == u'm' || c == u's' || c == u'M' || c == u'D' || c == u'Y' || c == u'R') &&
               i + 1 < p.length() && p[i + 1] >= u'1' && p[i + 1] <= u'7') {
      // Date and time fields have no value for a text cell; both characters are skipped and
      // nothing is written.
      i += 2;
    } else {
      ++i;
    }
  }
  fillAt.apply(output, width);
  return 1;
}

UnicodeString XlsFormatString::FormatString(const UnicodeString& code, double number) {
  // This switches the member off and does not restore it, so later calls on the same object format
  // without fill too.
  fill = false;
  CELLV cell;
  cell.type = 1;
  cell.value = number;
  UnicodeString output;
  uint8_t color = 0;
  // The width is 100 columns and there is no fit callback. A failing section therefore comes back
  // as 100 hash signs, and a code that doesn't parse as an empty string.
  fmtnum(cell, QLValue(100), code, output, color, nullptr, QLLength(), 0, 0, nullptr);
  return output;
}

}  // namespace QelCommon
