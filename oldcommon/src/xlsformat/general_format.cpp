// Number texts without placeholders: fixed point, scientific, the General format, and the
// Japanese numerals of the DBNum kinds.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "xlsformat_internal.h"

namespace QelCommon {

namespace {

// Turns doubles into text of limited width. ConvGeneral picks between plain decimals from
// ConvertFltToStr and scientific text from ConvertExponent; both round through yeFraction, which
// carries from the fraction into the whole part. appendGeneral sits on top: without a DBNum kind
// it appends that text as it is, otherwise it writes groups of four digits with unit characters
// and asks ConvGeneral just for the fraction. The tables are indexed by kind minus one.
const char16_t* const kDigits[3] = {u"〇一二三四五六七八九", u"〇壱弐参四伍六七八九", u"０１２３４５６７８９"};
// Entries 0 to 2 are units inside a group (10, 100, 1000), entries 3 to 5 group units (10^4, 10^8,
// 10^12); appendGeneral computes its indexes from this order.
const char16_t* const kUnits[3] = {u"十百千万億兆", u"拾百阡萬億兆", u"十百千万億兆"};

double tenPow(int n) { return std::pow(10.0, double(n)); }

// A whole number as decimal text ("0" for minus zero).
std::string wholeText(double w) {
  // The largest double has 309 digits, which fit here. The limit 9.0e18 lies below 2^63 and keeps
  // the cast in range.
  char buf[400];
  if (std::fabs(w) < 9.0e18) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(w));
  } else {
    std::snprintf(buf, sizeof buf, "%.0f", w);
  }
  return buf;
}

std::string padded(double value, int digits) {
  std::string s = wholeText(value);
  if (int(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return s;
}

// Works on the fraction before index end; the point goes too when no digit is left: "1.500"
// becomes "1.5", "2.000" becomes "2".
void stripZeros(std::string& text, size_t end) {
  const size_t point = text.find('.');
  if (point == std::string::npos || point >= end) return;
  size_t last = end;
  while (last > point + 1 && text[last - 1] == '0') --last;
  if (last == point + 1) last = point;
  text.erase(last, end - last);
}

// |a| / 10^e, also for exponents whose power of ten is out of range.
double scaled(double a, int e) {
  // The power is split where 10^e would overflow: 5e-324 with e = -324 becomes 5e-24 * 1e24, about
  // 5.
  if (e >= 0) return e > 308 ? (a / 1e300) / tenPow(e - 300) : a / tenPow(e);
  return -e > 300 ? a * 1e300 * tenPow(-e - 300) : a * tenPow(-e);
}

std::string intText(long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", v);
  return buf;
}

}  // namespace

// Rounds the fraction half away from zero to digits places (held to 0..30) and returns the whole
// part after any carry. 1.96 with one digit gives q = 9.6 and d = 10, so d wraps to 0 and the text
// is "2.0".
double XlsFormatString::yeFraction(std::string& text, double number, double whole, double fraction, int digits) {
  if (digits < 0) digits = 0;
  if (digits > 30) digits = 30;
  double w = whole;
  const auto carry = [&]() { w = w >= 0 ? w + 1 : w - 1; };
  std::string fractionText;
  if (digits <= 9) {
    const double q = std::fabs(fraction) * tenPow(digits);
    double d = std::trunc(q);
    if (q - d >= 0.5) d += 1;
    if (d >= tenPow(digits)) {
      d -= tenPow(digits);
      carry();
    }
    if (digits) fractionText = padded(d, digits);
  } else {
    // Past nine places, g holds the first nine and h the rest. Rounding happens in h, and an
    // overflow runs on to g and then to the whole part.
    const double t = std::fabs(fraction) * 1e9;
    double g = std::trunc(t);
    const double r = (t - g) * tenPow(digits - 9);
    double h = std::trunc(r);
    if (r - h >= 0.5) h += 1;
    if (h >= tenPow(digits - 9)) {
      h -= tenPow(digits - 9);
      g += 1;
    }
    if (g >= 1e9) {
      g -= 1e9;
      carry();
    }
    fractionText = padded(g, 9) + padded(h, digits - 9);
  }
  text.clear();
  // For -0.5 the whole part is minus zero, which wholeText writes as "0", so the sign is added
  // here. A negative w brings its own.
  if (number < 0 && w >= 0) text += '-';
  text += wholeText(w);
  if (digits >= 10 && std::fabs(w) > 2147483647.0) return w;
  if (digits) text += '.' + fractionText;
  return w;
}

void XlsFormatString::ConvertFltToStr(double number, std::string& text, int digits) {
  const double w = std::trunc(number);
  yeFraction(text, number, w, number - w, digits);
  stripZeros(text, text.size());
}

double XlsFormatString::MYfrexp(double number, int16_t& exponent) {
  if (number == 0 || !std::isfinite(number)) {
    exponent = 0;
    return number == 0 ? 0 : number;
  }
  int e = 0;
  const double m = std::frexp(std::fabs(number), &e);
  exponent = int16_t(e);
  return m;
}

void XlsFormatString::ConvertExponent(double number, std::string& text, int width) {
  if (width < 5 || !std::isfinite(number)) {
    text.assign(size_t(width > 0 ? width : 0), '#');
    return;
  }
  int16_t b = 0;
  MYfrexp(number, b);
  const double a = std::fabs(number);
  const double sign = number < 0 ? -1 : 1;
  // Estimates the decimal exponent from the binary one, as log10(2) is about 0.30103. For 12345, b
  // is 14 and e starts at 3; the mantissa 12.345 is too large, so e is taken again as 4 and gives
  // 1.2345.
  int e = -int(std::trunc(-b * 0.301029995)) - 1;
  double m = sign * scaled(a, e);
  long long i = 0;
  for (int guard = 0; guard < 700; ++guard) {
    i = static_cast<long long>(std::trunc(m));
    if (i >= 10) {
      e = int(std::trunc(b * 0.301029995));
      m = sign * scaled(a, e);
      i = static_cast<long long>(std::trunc(m));
    }
    if (m == 0 || i != 0) break;
    --e;
    m *= 10;
  }
  char expText[16];
  std::snprintf(expText, sizeof expText, "%02d", std::abs(e));
  const int L = int(intText(i).size() + std::string(expText).size()) + 2;
  if (L > width) {
    text.assign(size_t(width), '#');
    return;
  }
  // A fraction also needs a column for its point. 12345678901 in 11 columns has L = 5, so five
  // places remain: 1.23457E+10.
  int digits = (L == width || L + 1 == width) ? 0 : width - L - 1;
  if (digits > 15) digits = 15;
  yeFraction(text, m, double(i), m - double(i), digits);
  stripZeros(text, text.size());
  text += 'E';
  text += e >= 0 ? '+' : '-';
  text += expText;
}

void XlsFormatString::ConvGeneral(double number, std::string& text, int width, XlsFitTest, QLLength, int, int,
                                  void*) {
  if (number == 0) {
    text = '0';
    return;
  }
  if (!std::isfinite(number)) {
    text.assign(size_t(width), '#');
    return;
  }
  const int neg = number < 0 ? 1 : 0;
  const double w = std::trunc(number);
  if (std::fabs(w) > 2147483647.0) {
    ConvertExponent(number, text, width < 11 ? width : 11);
    return;
  }
  if (w != 0) {
    const std::string t = wholeText(w);
    const int L = int(t.size());
    if (L == width) {
      text = t;
    } else if (L > width) {
      if (L < 6) {
        text.assign(size_t(width), '#');
      } else {
        ConvertExponent(number, text, width);
      }
    } else if (width < 7) {
      ConvertFltToStr(number, text, width - L - 1 + neg);
    } else if (L < 7) {
      // Whole and fraction digits share six places: 123.45678 has L = 3 and becomes 123.457.
      ConvertFltToStr(number, text, 6 - L);
    } else {
      ConvertFltToStr(number, text, L - neg - 6);
    }
    return;
  }
  const double a = std::fabs(number);
  const int narrowed = width - neg;
  if (a < 0.000000001) {
    ConvertExponent(number, text, narrowed);
  } else if (a < 0.001) {
    // Nine places show 0.000123457 in 11 columns; where the text is too long, scientific form
    // takes over.
    ConvertFltToStr(number, text, neg ? 8 : 9);
    if (int(text.size()) > width) ConvertExponent(number, text, narrowed);
  } else {
    ConvertFltToStr(number, text, width - 2 < 10 ? narrowed - 2 : (neg ? 8 : 9));
    if (int(text.size()) > width) text.assign(size_t(width > 0 ? width : 0), '#');
  }
  // A fraction that cannot be shown reads as 0: 1e-10 in 4 columns comes back from ConvertExponent
  // as hashes.
  if (!text.empty() && text[0] == '#') text = "0";
}

// Returns the columns used: 2 for a converted digit, 1 for a character passed through.
int XlsFormatString::sethanzenNumS(UnicodeString& output, uint8_t dbNum, char16_t c) {
  if (dbNum >= 1 && dbNum <= 3 && c >= u'0' && c <= u'9') {
    output += kDigits[dbNum - 1][c - u'0'];
    return 2;
  }
  output += c;
  return 1;
}

void XlsFormatString::setzenNum(UnicodeString& output, uint8_t dbNum, int digit) {
  if (dbNum >= 1 && dbNum <= 3 && digit >= 0 && digit <= 9) output += kDigits[dbNum - 1][digit];
}

void XlsFormatString::setzenTani(UnicodeString& output, uint8_t dbNum, int unit) {
  if (dbNum >= 1 && dbNum <= 3 && unit >= 0 && unit <= 5) output += kUnits[dbNum - 1][unit];
}

namespace xlsformat {

int appendGeneral(UnicodeString& output, double number, int width, uint8_t dbNum) {
  std::string text;
  if (!dbNum) {
    XlsFormatString::ConvGeneral(number, text, width);
    output += UnicodeString::fromUTF8(text);
    return int(text.size());
  }
  int columns = 0;
  auto converted = [&](const std::string& s) {
    for (char c : s) columns += XlsFormatString::sethanzenNumS(output, dbNum, char16_t(c));
  };
  if (number < 0) {
    output += u'-';
    ++columns;
    number = -number;
  }
  if (!std::isfinite(number)) {
    output += u'#';
    return columns + 1;
  }
  if (number < 1) {
    XlsFormatString::setzenNum(output, dbNum, 0);
    columns += 2;
  }
  // The loop below handles four digits per group, so from 10^16 on the count of 10^12 is written
  // as a plain row of digits before its unit.
  if (number >= 1e16) {
    const double high = std::trunc(number / 1e12);
    converted(wholeText(high));
    XlsFormatString::setzenTani(output, dbNum, 5);
    columns += 2;
    number -= high * 1e12;
    if (number < 0) number = 0;
  }
  static const double kGroups[4] = {1e12, 1e8, 1e4, 1};
  for (int k = 0; k < 4; ++k) {
    const double power = kGroups[k];
    if (number < power) continue;
    double whole = std::trunc(number / power);
    if (whole > 9999) whole = 9999;
    int g = int(whole);
    static const int kPlaces[3] = {1000, 100, 10};
    for (int u = 0; u < 3; ++u) {
      if (g < kPlaces[u]) continue;
      const int q = g / kPlaces[u];
      // Kinds 1 and 3 leave out a one before ten, hundred and thousand: 110 is 百十, but 壱百壱拾 in
      // kind 2.
      if (!(q == 1 && (dbNum == 1 || dbNum == 3))) {
        XlsFormatString::setzenNum(output, dbNum, q);
        columns += 2;
      }
      XlsFormatString::setzenTani(output, dbNum, 2 - u);
      columns += 2;
      g %= kPlaces[u];
    }
    if (g >= 1) {
      XlsFormatString::setzenNum(output, dbNum, g);
      columns += 2;
    }
    if (k < 3) {
      XlsFormatString::setzenTani(output, dbNum, 5 - k);
      columns += 2;
    }
    number -= whole * power;
    if (number < 0) number = 0;
  }
  if (number > 0 && number < 1) {
    XlsFormatString::ConvGeneral(number, text, width);
    // The whole part is already written, so the 0 goes. Text that then lacks a leading point, such
    // as scientific text, is left out.
    if (!text.empty() && text[0] == '0') text.erase(0, 1);
    if (!text.empty() && text[0] == '.') converted(text);
  }
  return columns;
}

}  // namespace xlsformat

}  // namespace QelCommon
