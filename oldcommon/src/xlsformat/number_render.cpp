// Number sections: the number becomes a decimal digit string, is scaled and rounded on that
// text, and its digits are placed into the section's placeholders.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xlsformat_internal.h"

namespace QelCommon {

using namespace xlsformat;

namespace {

// Leading zeros off, trailing fraction zeros off, and a point with a digit on both sides.
void del0(std::string& s) {
  // A number without a point keeps that form unless it ends in 0: "12" stays "12" but "120"
  // becomes "120.0", so callers must allow for a missing point. "000.50" becomes "0.5" and "2.00"
  // becomes "2.0".
  if (s.empty()) {
    s = "0.0";
    return;
  }
  const size_t start = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  size_t k = start;
  while (k < s.size() && s[k] == '0') ++k;
  if (k < s.size()) {
    if (s[k] == '.') {
      if (k > start) s.erase(start, k - start - 1);
    } else {
      s.erase(start, k - start);
    }
  }
  if (start < s.size() && s[start] == '.') s.insert(start, 1, '0');
  if (!s.empty() && s.back() == '0' && s.find_first_not_of('0') != std::string::npos) {
    const size_t point = s.find('.');
    if (point != std::string::npos) {
      size_t end = s.size();
      while (end > point + 1 && s[end - 1] == '0') --end;
      if (end == point + 1) ++end;
      s.erase(end);
    } else {
      s += ".0";
    }
  }
  if (!s.empty() && s.back() == '.') s += '0';
}

// Moves the point one place right by swapping it with the next digit; del0 then tidies the ends:
// "0.5" gives "05.", then "5.0".
void mul10(std::string& s) {
  const size_t p = s.find('.');
  if (p == std::string::npos) {
    s += "0.";
  } else if (p + 1 < s.size()) {
    std::swap(s[p], s[p + 1]);
  } else {
    s[p] = '0';
    s += '.';
  }
  del0(s);
}

// Moves the point one place left: "12" gives "1.2", and "0.5" gives ".05", then "0.05".
void div10(std::string& s) {
  const size_t p = s.find('.');
  if (p == std::string::npos) {
    s.insert(s.size() - 1, 1, '.');
  } else if (p > 0) {
    std::swap(s[p - 1], s[p]);
  } else {
    s.insert(1, 1, '0');
  }
  del0(s);
}

// Adds one at index j, carrying left over "9" and the point; true when a "1" went in front.
bool addOne(std::string& s, long j) {
  for (; j >= 0; --j) {
    if (s[size_t(j)] == '.') continue;
    if (s[size_t(j)] == '9') {
      s[size_t(j)] = '0';
      continue;
    }
    ++s[size_t(j)];
    return false;
  }
  // No digit up to j could take the one: "9.99" has become "0.00" and gets its "1" here, which
  // shifts the callers' indexes.
  s.insert(0, 1, '1');
  return true;
}

// Half up to n fraction digits on the text; 1 when the integer part gained a digit.
int roff(std::string& s, int n) {
  const size_t point = s.find('.');
  if (point == std::string::npos) return 0;
  size_t p = point + 1 + size_t(n);
  if (p > s.size()) p = s.size();
  // Digits from index 15 on are folded leftwards first: 12.4 followed by nines and a 6 in the
  // fifteenth place becomes 12.5, which then rounds to 13 for n = 0.
  for (long i = long(s.size()) - 1; i > long(p) && i >= 15; --i) {
    if (s[size_t(i)] >= '5' && s[size_t(i)] <= '9') {
      s[size_t(i)] = '0';
      if (addOne(s, i - 1)) {
        ++p;
        ++i;
      }
    }
  }
  int result = 0;
  // p is the first digit to drop. 1.005 with n = 2 has its 5 there and becomes 1.010. With n = 0,
  // addOne steps over the point into the integer part.
  if (p < s.size() && s[p] >= '5' && s[p] <= '9') {
    if (addOne(s, long(p) - 1)) {
      result = 1;
      ++p;
    }
  }
  for (size_t i = p; i < s.size(); ++i) s[i] = '0';
  return result;
}

// Fifteen fraction places round away the binary tail: 1.005 is stored slightly below that value
// yet comes out as "1.005", which roff can round up.
std::string convDblStr(double v) {
  std::string s;
  XlsFormatString::ConvertFltToStr(v, s, 15);
  del0(s);
  return s;
}

// Numerator and denominator for x >= 0, in doubles: a large whole part makes a large numerator.
void convFrac(double x, int denPlaces, int fixed, double& num, double& den) {
  const double w = std::floor(x);
  const double f = x - w;
  if (fixed) {
    // The whole part goes into the numerator: 1.3 over a fixed 8 gives q = 2.4 and r = 2, so 10/8.
    const double q = f * fixed;
    double r = std::trunc(q);
    if (q - r >= 0.5) r += 1;
    num = fixed * w + r;
    den = fixed;
    return;
  }
  num = w;
  den = 1;
  if (f < 0.000001) return;
  // The search visits up to the limit's count of numerators; seven places bound it.
  const int places = denPlaces > 7 ? 7 : denPlaces;
  long long limit = 1;
  for (int i = 0; i < places; ++i) limit *= 10;
  if (limit <= 1) return;
  double best = 1;
  for (long long k = 1;; ++k) {
    // Tries numerators in turn, each with its nearest denominator. A later pair must be better by
    // more than 0.00000001, so 1/2 stands against 2/4. For 0.333 and one place, 1/3 wins and the
    // search stops at 4/12, as 12 passes the limit of 10.
    const double t = double(k) / f;
    double q = std::floor(t);
    if (t - q > 0.5) q += 1;
    if (q < 1) q = 1;
    const double err = std::fabs(t - q) / q;
    if (err + 0.00000001 < best) {
      best = err;
      num = q * w + double(k);
      den = q;
    }
    if (q >= double(limit) || k + 1 >= limit) break;
  }
}

std::string wholeNumber(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

// INTEGER comes first; a point leads to DECIMALS, a fraction goes on to NUMERATOR and DENOMINATOR,
// and E+ or E- starts EXPONENT.
enum Part { INTEGER, DECIMALS, EXPONENT, NUMERATOR, DENOMINATOR };

// Walks a section's pattern once. The caller sets digits, exponent, expNegative, number and
// fillOn, calls start, then item until the pattern ends. The walk uses up state of the FMT it
// refers to, such as intZeros, workSign and grouping.
class NumberWalk {
 public:
  NumberWalk(FMT& f, UnicodeString& out, int width) : m_f(f), m_out(out), m_width(width) {}

  std::string digits;      // the prepared digit string
  std::string exponent;    // the exponent's magnitude
  bool expNegative = false;
  double number = 0;       // the number handed in, for the General item
  int columns = 0;
  bool fillOn = true;
  Fill fill;

  void start() {
    // Looks at the digits after rounding, so -0.001 shown with two decimals gets no minus. A slash
    // is present just when the caller found a nonzero numerator.
    m_nonzero = digits.find_first_of("123456789") != std::string::npos;
    m_zeroFraction = digits.find('/') == std::string::npos;
    const size_t point = digits.find('.');
    setPart(INTEGER, digits.substr(0, point == std::string::npos ? digits.size() : point), m_f.intPlaces);
  }

  void item(const UnicodeString& p, int32_t& i) {
    const char16_t c = p[i];
    if (c == u'"') {
      int32_t end = p.indexOf(u'"', i + 1);
      if (end < 0) end = p.length();
      write(UnicodeString(p, i + 1, end - i - 1));
      i = end + 1;
      return;
    }
    if (c == u'\\' && i + 1 < p.length()) {
      write(u"\"");
      i += 2;
      return;
    }
    if (c == u'*' && i + 1 < p.length()) {
      if (fillOn) {
        fill = {true, m_out.length(), p[i + 1]};
      } else {
        write(UnicodeString(p[i + 1]));
      }
      i += 2;
      return;
    }
    if ((c == u'E' || c == u'e') && i + 1 < p.length() && (p[i + 1] == u'+' || p[i + 1] == u'-')) {
      UnicodeString t(c);
      if (expNegative) {
        t += u'-';
      } else if (p[i + 1] == u'+') {
        t += u'+';
      }
      write(t);
      setPart(EXPONENT, exponent, m_f.expPlaces);
      // Must come after setPart, which clears intZeros for the new part.
      m_f.intZeros = m_f.expZeros;
      i += 2;
      return;
    }
    if ((c == u'h' || c == u'm' || c == u's' || c == u'M' || c == u'D' || c == u'Y' || c == u'R') &&
        i + 1 < p.length() && p[i + 1] >= u'1' && p[i + 1] <= u'7') {
      i += 2;  // a date field has no place in a number
      return;
    }
    if (c == u'A' || c == u'a') {
      i += startsAt(p, i, u"AM/PM") || startsAt(p, i, u"am/pm") ? 5 : 3;
      return;
    }
    ++i;
    switch (c) {
      case u'%':
        write(u"%");
        return;
      case u'.':
        write(u".");
        if (m_part == INTEGER && !m_f.hasFraction) {
          const size_t point = digits.find('.');
          setPart(DECIMALS, point == std::string::npos ? std::string() : digits.substr(point + 1), m_f.decPlaces);
        }
        return;
      case u'/':
        if (!m_f.hasFraction) {
          write(u"/");
          return;
        }
        write(m_zeroFraction ? u" " : u"/");
        {
          const size_t slash = digits.find('/');
          setPart(DENOMINATOR, slash == std::string::npos ? std::string() : digits.substr(slash + 1), m_f.denPlaces);
        }
        return;
      case u'G': {
        const double g = m_f.valueSign == 2 ? -std::fabs(number) : number;
        m_f.workSign = 0;
        columns += appendGeneral(m_out, g, m_width, m_f.dbNum);
        return;
      }
      default:
        break;
    }
    if (c == u'0' || c == u'#' || c == u'?' || (c >= u'1' && c <= u'9')) placeholder(c);
  }

 private:
  void setPart(Part part, const std::string& text, int places) {
    m_part = part;
    m_digits = text;
    m_pos = 0;
    m_placesLeft = places;
    if (part != INTEGER && part != DECIMALS) {
      m_f.grouping = 0;
      m_mode = 0;
      m_f.intZeros = 0;
    }
    m_partNonzero = text.find_first_of("123456789") != std::string::npos;
  }
  int digitsLeft() const { return int(m_digits.size()) - m_pos; }

  // The minus waits for the first output, so it also stands before a leading literal: -5 with the
  // literal x before a 0 gives -x5.
  void sign() {
    if (m_f.workSign != 2) return;
    if (m_nonzero) {
      m_out += u'-';
      ++columns;
    }
    m_f.workSign = 0;
  }
  void write(const UnicodeString& t) {
    if (t.isEmpty()) return;
    sign();
    m_out += t;
    columns += t.length();
  }
  void digit(char ch) {
    sign();
    columns += XlsFormatString::sethanzenNumS(m_out, m_f.dbNum, char16_t(ch));
  }
  void space() {
    sign();
    if (m_f.dbNum) {
      m_out += u'\u3000';
      columns += 2;
    } else {
      m_out += u' ';
      ++columns;
    }
  }
  void separator() {
    sign();
    if (m_f.dbNum) {
      m_out += m_mode == 1 ? u'\uFF0C' : u'\u3000';
      columns += 2;
    } else {
      m_out += m_mode == 1 ? u',' : u' ';
      ++columns;
    }
  }
  // m_mode stays 0 until something is written, so leading gaps get no comma. With grouping, 123 in
  // four ? places writes a space, then a second one where the comma would be; four # places give
  // just 123.
  void separatorIfDue() {
    if (m_part == INTEGER && m_mode != 0 && digitsLeft() > 0 && digitsLeft() % 3 == 0) separator();
  }

  void placeholder(char16_t c) {
    if (m_part == DECIMALS) {
      decimal(c);
      return;
    }
    // The integer places are used up, so this placeholder begins the numerator, which stands
    // between the point and the slash of the digits.
    if (m_part == INTEGER && m_f.hasFraction && m_placesLeft <= 0) {
      const size_t point = digits.find('.');
      const size_t from = point == std::string::npos ? digits.size() : point + 1;
      const size_t slash = digits.find('/');
      setPart(NUMERATOR, from >= digits.size() ? std::string() : digits.substr(from, slash == std::string::npos
                                                                                     ? std::string::npos
                                                                                     : slash - from),
              m_f.numPlaces);
    }
    // Digits that outnumber the places come out at the first placeholder. 12345 in four grouped
    // places writes 1 here, then 2, a comma because three digits are left, and 345.
    while (digitsLeft() > m_placesLeft && digitsLeft() > 0) {
      digit(m_digits[size_t(m_pos++)]);
      if (m_f.grouping) m_mode = 1;
      if (m_part == INTEGER && m_f.grouping && digitsLeft() > 0 && digitsLeft() % 3 == 0) separator();
    }
    if (digitsLeft() > 0 && digitsLeft() == m_placesLeft) {
      const char ch = m_digits[size_t(m_pos)];
      bool put = true;
      // A # hides the zero of an empty integer part, so 0.5 in #.00 gives .50. The zero stays when
      // intZeros still asks for one or when it is the last digit of a fraction.
      if (c == u'#') {
        const bool lastOfFraction = m_f.hasFraction && !m_f.hasPoint && digitsLeft() == 1;
        put = m_partNonzero || m_f.intZeros > 0 || lastOfFraction;
      }
      if (put) {
        digit(ch);
        ++m_pos;
        if (m_f.grouping) m_mode = 1;
      }
    } else if (c == u'0') {
      if (m_part == DENOMINATOR) {
        if (m_zeroFraction) {
          space();
        } else {
          digit('0');
        }
      } else if (m_f.intZeros > 0) {
        --m_f.intZeros;
        digit('0');
        if (m_f.grouping) m_mode = 1;
      }
    } else if (c == u'?') {
      space();
      if (m_f.grouping) m_mode = 2;
    } else if (c >= u'1' && c <= u'9') {
      if (m_zeroFraction) {
        space();
      } else {
        digit(char(c));
      }
    }
    // Counts down even when nothing was written, which keeps the digits right-aligned to the
    // placeholders.
    --m_placesLeft;
    separatorIfDue();
  }

  void decimal(char16_t c) {
    const bool has = m_pos < int(m_digits.size());
    const char ch = has ? m_digits[size_t(m_pos)] : '0';
    // A # or ? shows a zero while a nonzero digit follows: 1.205 in 0.### keeps its 0, while 1.2
    // ends after the 2.
    const bool restZero = !has || m_digits.find_first_not_of('0', size_t(m_pos)) == std::string::npos;
    if (has) ++m_pos;
    if (c == u'0') {
      digit(ch);
      if (m_f.decShown) --m_f.decShown;
    } else if (c == u'?') {
      if (has && !restZero) {
        digit(ch);
      } else {
        space();
      }
      if (m_f.decShown) --m_f.decShown;
    } else if (c == u'#') {
      if (has && !restZero) digit(ch);
    }
  }

  FMT& m_f;
  UnicodeString& m_out;
  int m_width;
  Part m_part = INTEGER;
  std::string m_digits;
  int m_pos = 0;
  int m_placesLeft = 0;
  int m_mode = 0;  // separators: 0 none, 1 comma, 2 space
  bool m_nonzero = false;
  bool m_partNonzero = false;
  bool m_zeroFraction = true;
};

}  // namespace

// Returns 0, or -3 when the number is not finite or the text is too wide. The order matters:
// scale, bring to exponent form, round or make a fraction, then walk the pattern. State in f
// changes on the way.
int16_t XlsFormatString::fmtnumN(FMT& f, double number, const QLValue& widthValue, UnicodeString& output,
                                 XlsFitTest fits, QLLength length, int first, int second, void* context) const {
  const int width = widthOf(widthValue);
  output.remove();
  NumberWalk walk(f, output, width);
  walk.number = number;
  walk.fillOn = fill;
  f.workSign = number > 0 ? 1 : number == 0 ? 0 : 2;
  const double magnitude = std::fabs(number);
  if (!std::isfinite(magnitude)) return -3;
  std::string s = convDblStr(magnitude);
  // Shifting the text avoids binary error: 0.07 * 100 is 7.000000000000001 in doubles, but "0.07"
  // becomes "7.0".
  for (int i = 0; i < f.percents; ++i) {
    mul10(s);
    mul10(s);
  }
  for (int i = 0; i < f.scaleCommas; ++i) {
    div10(s);
    div10(s);
    div10(s);
  }
  // Scientific notation: the mantissa's point stands after the integer placeholders.
  bool below1 = magnitude > 0 && magnitude < 1;
  int e = 0;
  int expMagnitude = 0;
  bool expNegative = false;
  auto normalise = [&](bool again) {
    if (below1) {
      if (again) {
        ++e;
      } else {
        int16_t b = 0;
        MYfrexp(magnitude, b);
        e = -int(std::trunc(std::abs(b) * 0.301029995)) - 1;
        // The estimate can be one too high: 0.00099 has b = -9, so e = -3 and the product is 0.99;
        // e becomes -4 and the mantissa 9.9.
        if (std::trunc(magnitude * std::pow(10.0, -e)) < 1) --e;
      }
      const double m = magnitude * std::pow(10.0, -e);
      yeFraction(s, m, std::trunc(m), m - std::trunc(m), 6);
    } else if (again) {
      // Rounding gained a digit: 9.96 with one decimal became 10.0, so the point moves back and
      // the exponent rises to 1. A negative exponent moves toward zero.
      div10(s);
      if (expNegative) {
        if (--expMagnitude <= 0) {
          expMagnitude = 0;
          expNegative = false;
        }
      } else {
        ++expMagnitude;
      }
      return;
    }
    const size_t point = s.find('.');
    const int i = int(point == std::string::npos ? s.size() : point);
    const int k = std::abs(i - f.intPlaces);
    if (i > f.intPlaces) {
      for (int n = 0; n < k; ++n) div10(s);
    } else {
      for (int n = 0; n < k; ++n) mul10(s);
    }
    if (!below1) {
      expMagnitude = k;
      expNegative = i < f.intPlaces;
    } else {
      expNegative = true;
      // Moving the point right lowers the exponent: 0.0012 with three integer places has e = -3
      // and k = 2, giving 120 and an exponent of -5.
      expMagnitude = i > f.intPlaces ? -e - k : i < f.intPlaces ? -e + k : -e;
    }
  };
  if (f.hasExponent) normalise(false);
  if (f.hasFraction) {
    const size_t point = s.find('.');
    // Without integer places the whole part joins the fraction: 1.25 becomes 5/4 rather than 1 and
    // 1/4.
    const size_t j = f.intPlaces == 0 ? 0 : (point == std::string::npos ? s.size() : point);
    const double x = j >= s.size() ? 0 : std::strtod(s.c_str() + j, nullptr);
    double num = 0, den = 1;
    convFrac(x, f.denPlaces, f.denominator, num, den);
    if (num == 0) {
      if (j < s.size()) s.erase(j + 1);
    } else {
      const std::string whole = point == std::string::npos ? s : s.substr(0, point);
      const bool dropWhole = (whole.find_first_not_of('0') == std::string::npos && f.intZeros == 0) ||
                             f.intPlaces == 0;
      // The walk splits this layout at the point and the slash: 2.5 becomes "2.1/2".
      s = (dropWhole ? std::string() : whole) + "." + wholeNumber(num) + "/" + wholeNumber(den);
    }
  } else if (roff(s, f.decPlaces) && f.hasExponent) {
    normalise(true);
    roff(s, f.decPlaces);
  }
  walk.digits = s;
  walk.exponent = std::to_string(expMagnitude);
  walk.expNegative = expNegative;
  f.expSign = expNegative ? 2 : 1;
  walk.start();
  // A General item writes its own sign; no minus goes before it.
  for (int32_t i = 0; i < f.pattern.length(); ++i) {
    if (f.pattern[i] == u'"') {
      i = f.pattern.indexOf(u'"', i + 1);
      if (i < 0) break;
    } else if (f.pattern[i] == u'*' || f.pattern[i] == u'\\') {
      ++i;
    } else if (f.pattern[i] == u'G' && f.workSign == 2) {
      f.workSign = 0;
    }
  }
  const UnicodeString& p = f.pattern;
  for (int32_t i = 0; i < p.length();) {
    walk.item(p, i);
    // Without a fit test the column count decides, and the walk stops at the first item that
    // passes width.
    if (!fits && walk.columns > width) {
      walk.fill.apply(output, width);
      return -3;
    }
  }
  // A true result means the text is too wide; the test sees the text before the fill goes in.
  if (fits && fits(context, output, length, first, second)) {
    walk.fill.apply(output, width);
    return -3;
  }
  walk.fill.apply(output, width);
  return 0;
}

}  // namespace QelCommon
