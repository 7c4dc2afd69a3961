// The number format engine: sections and conditions, placeholders, grouping,
// percent, exponents, fractions, General, upper-case date codes, eras and DBNum.
#include "sheet2csv/numfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace sheet2csv {

namespace numfmt_detail {
std::string sjis(const char16_t* u);
// The calls in this file pass magnitudes only, here and to scientific_digits; the minus sign is
// written by the caller.
void round_decimal(double v, int d, std::string& i, std::string& f);
void scientific_digits(double v, int k, int d, std::string& i, std::string& f, int& e);
std::string era_name(int era, bool both);
char era_initial(int era);
std::string weekday_ja(int day, bool full);
// Takes a month counted from 0, so dateSection passes d.month - 1.
const char* month_name(int m);
const char* day_name(int d);
std::string trim_zeros(const std::string& s);
}  // namespace numfmt_detail

namespace {

using namespace numfmt_detail;

// What format_engine returns for a value it will not format: too large in magnitude, or outside
// the date range.
const std::string kHashes = "#####";

// True for the first byte of a Shift_JIS pair. The second byte can equal an ASCII character such
// as "\", "[" or a letter, so each scanner below tests this first and steps over both bytes.
// Single-byte katakana (A1 to DF) lie outside both ranges.
bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One ";"-separated part of a code. The text keeps its quotes, escapes and remaining brackets,
// because the later passes parse them again; conditions, colours and DBNum marks are already taken
// out.
struct Section {
  std::string text;
  int cond = 0;  // 1 >=, 2 <=, 3 ==, 4 <>, 5 <, 6 >
  double bound = 0;
  int dbnum = 0;
};

// A section without a condition (cond 0) never holds here; choose picks such sections in a step of
// its own.
bool holds(const Section& s, double v) {
  switch (s.cond) {
    case 1: return v >= s.bound;
    case 2: return v <= s.bound;
    case 3: return v == s.bound;
    case 4: return v != s.bound;
    case 5: return v < s.bound;
    case 6: return v > s.bound;
    default: return false;
  }
}

// Upper-cases letters outside quotes and [$...] brackets, double-byte pairs kept.
std::string upper(const std::string& code) {
  std::string s = code;
  bool quote = false, currency = false;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (lead(b)) {
      ++i;
      continue;
    }
    if (b == '"') quote = !quote;
    if (!quote && s.compare(i, 2, "[$") == 0) currency = true;
    if (currency && b == ']') currency = false;
    // The character after a backslash is a literal, so it is stepped over and keeps its case.
    if (!quote && !currency && b == '\\') {
      ++i;
      continue;
    }
    if (!quote && !currency && b >= 'a' && b <= 'z') s[i] = static_cast<char>(b - 32);
  }
  return s;
}

// Expects text that went through upper, since colour and DBNUM names are compared in capitals.
// There is always at least one section, so an empty code gives one with empty text.
std::vector<Section> split(const std::string& s) {
  static const char* colours[] = {"BLACK", "WHITE", "RED", "GREEN", "BLUE", "YELLOW", "MAGENTA", "CYAN"};
  std::vector<Section> out(1);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Fetched anew for each character, because emplace_back below may move the sections and leave
    // an older reference dangling.
    Section& cur = out.back();
    if (lead(static_cast<uint8_t>(c)) && i + 1 < s.size()) {
      cur.text += s.substr(i++, 2);
    } else if (c == '"') {
      size_t close = s.find('"', i + 1);
      // An unclosed quote takes the rest of the code as its literal.
      if (close == std::string::npos) close = s.size() - 1;
      cur.text += s.substr(i, close - i + 1);
      i = close;
    } else if (c == '\\' && i + 1 < s.size()) {
      // An escaped double-byte character takes three bytes: the backslash and the pair.
      size_t n = lead(static_cast<uint8_t>(s[i + 1])) ? 3 : 2;
      cur.text += s.substr(i, n);
      i += n - 1;
    } else if (c == '[') {
      size_t close = s.find(']', i);
      if (close == std::string::npos) close = s.size();
      std::string in = s.substr(i + 1, close - i - 1);
      // The two-character operators come before "<", ">" and "=", as the first match wins: with
      // "<" first, "<=5" would be read as "<" and leave "=5" as its operand.
      static const std::pair<const char*, int> ops[] = {{">=", 1}, {"<=", 2}, {"==", 3}, {"<>", 4}, {"<", 5},
                                                          {">", 6}, {"=", 3}};
      int cond = 0;
      size_t opLen = 0;
      for (auto [op, k] : ops)
        if (in.compare(0, std::strlen(op), op) == 0) {
          cond = k;
          opLen = std::strlen(op);
          break;
        }
      // It is a condition only if something follows the operator and consists of number
      // characters. "[>=100]" gives cond 1 and bound 100; a bracket that fails this goes on to the
      // tests below.
      bool number = cond && opLen < in.size() &&
                    in.find_first_not_of("0123456789.+-E", opLen) == std::string::npos;
      if (number) {
        cur.cond = cond;
        cur.bound = std::atof(in.c_str() + opLen);
      } else if (in == "DBNUM1" || in == "DBNUM2" || in == "DBNUM3") {
        cur.dbnum = in.back() - '0';
      } else if (std::find_if(std::begin(colours), std::end(colours), [&](const char* k) { return in == k; }) !=
                     std::end(colours) ||
                 (in.compare(0, 5, "COLOR") == 0)) {
        // a colour: nothing to write
      } else {
        // Brackets such as [$...] and [HH] stay in the text for analyse and the section writers.
        cur.text += s.substr(i, close - i + 1);
      }
      i = close;
    } else if (c == ';') {
      // At most four sections are kept; the fourth ";" ends the scan.
      if (out.size() == 4) break;
      out.emplace_back();
    } else {
      cur.text += c;
    }
  }
  return out;
}

// Picks the section for v. signUsed tells the caller that the section stands for negative values,
// so no minus is to be added. The result refers into secs, and format_engine works out the index
// from its address, so it must not become a copy.
const Section& choose(const std::vector<Section>& secs, double v, bool& signUsed) {
  signUsed = false;
  bool anyCond = std::any_of(secs.begin(), secs.end(), [](const Section& s) { return s.cond != 0; });
  if (!anyCond) {
    // A lone section serves all values and leaves signUsed false, so a negative number still gets
    // its minus.
    if (secs.size() == 1) return secs[0];
    if (secs.size() == 2) {
      signUsed = v < 0;
      return secs[v < 0 ? 1 : 0];
    }
    if (v > 0) return secs[0];
    if (v < 0) {
      signUsed = true;
      return secs[1];
    }
    // Reached by zero, and by NaN, which fails both comparisons. A fourth section is never chosen
    // on this path.
    return secs[2];
  }
  // With conditions the first one that holds wins, in the order written. For "[>100]A;B", 150
  // takes A and 50 falls through to B, the first section without a condition.
  for (const Section& s : secs)
    if (s.cond && holds(s, v)) {
      // Only a condition of exactly "<0" counts as showing the sign itself; a negative value
      // matched by, say, "<5" still gets a minus.
      signUsed = s.cond == 5 && s.bound == 0;
      return s;
    }
  for (const Section& s : secs)
    if (!s.cond) return s;
  return secs[0];
}

std::string generalText(double v, int dbnum) {
  // The bit pattern is examined because a NaN compares unequal even to itself. This matches
  // patterns whose top 16 bits are all set.
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  if ((bits >> 48) == 0xFFFF) return "-1.#QNAN000000";
  // DBNum 3 is not handled here and goes on to ordinary digits.
  if (dbnum == 1 || dbnum == 2) return kanji_number(dbnum, v);
  double a = std::fabs(v);
  if (a < 1e11 && v == std::floor(v)) {
    // a whole number: its digits (no "-" for a zero)
    char b[24];
    std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
    return b;
  }
  // Exponent form is for values above 1e11, and for those below 0.0001 that nine decimals cannot
  // hold: 0.00005 survives the rounding and stays plain, while 0.0000123456789 does not.
  bool expo = a > 1e11 || (a < 0.0001 && a != 0 && std::round(a * 1e9) / 1e9 != a);
  if (expo) {
    std::string i, f;
    int e = 0;
    scientific_digits(a, 1, 5, i, f, e);
    std::string m = trim_zeros(i + "." + f);
    char b[16];
    std::snprintf(b, sizeof b, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return (v < 0 ? "-" : "") + m + b;
  }
  int d = 9;
  // Above 10 the decimals shrink so that about ten digits show in all. For 123.456, log10 is 2.09,
  // its ceiling 3, less one is 2, which leaves 7 decimals beside the 3 whole digits.
  if (a > 10) d = std::max(0, 9 - static_cast<int>(std::ceil(std::log10(a)) - 1));
  std::string i, f;
  round_decimal(a, d, i, f);
  std::string t = trim_zeros((i.empty() ? "0" : i) + "." + f);
  // The sign is decided on the rounded text, so a result of "0" carries no minus.
  return (v < 0 && t != "0" ? "-" : "") + t;
}

// Things a section holds, outside quotes, escapes and brackets.
struct Analysis {
  // Flags and counts only, no positions, so the result still fits after numberSection puts a minus
  // in front of the text.
  bool date = false, percent = false, exponent = false, slash = false, at = false, comma = false;
  bool ampm = false, hourBracket = false;
  // intPh counts the placeholders before a point or slash, decPh those after either, expPh those
  // after the E. In "# ?/?" intPh is 2, as it includes the numerator; numberSection separates the
  // two.
  int intPh = 0, decPh = 0, expPh = 0, secondDecimals = 0;
  int fixedDenominator = 0;
};

// Literals must not count as codes, so quoted text, double-byte pairs and the character after "\",
// "_" or "*" are skipped. A bracket is reported once, as '[' at its opening index, and the
// callback has to find its end itself; [$...] is not reported.
template <typename F>
void walkPlain(const std::string& s, F f) {  // f(index, char) on the unquoted single bytes
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (lead(b)) {
      ++i;
    } else if (b == '"') {
      size_t close = s.find('"', i + 1);
      i = close == std::string::npos ? s.size() : close;
    } else if (b == '\\' || b == '_' || b == '*') {
      ++i;
    } else if (b == '[') {
      size_t close = s.find(']', i);
      std::string in = s.substr(i + 1, (close == std::string::npos ? s.size() : close) - i - 1);
      if (in.compare(0, 1, "$") != 0) f(i, '[');
      i = close == std::string::npos ? s.size() : close;
    } else {
      f(i, static_cast<char>(b));
    }
  }
}

// Works in one pass with three flags for the part it is in. "0.00E+00" gives intPh 1, decPh 2 and
// expPh 2, because the exponent test comes before the point test.
Analysis analyse(const std::string& s) {
  Analysis a;
  bool afterPoint = false, afterSlash = false, afterExp = false;
  walkPlain(s, [&](size_t i, char c) {
    if (c == '[') {
      size_t close = s.find(']', i);
      std::string in = s.substr(i + 1, (close == std::string::npos ? s.size() : close) - i - 1);
      // One letter of H, M, S or D, alone or repeated as in [HH], marks an elapsed-time code.
      if (!in.empty() && in.find_first_not_of(std::string(1, in[0])) == std::string::npos &&
          std::strchr("HMSD", in[0])) {
        a.date = true;
        if (in[0] == 'H') a.hourBracket = true;
      }
      return;
    }
    if (c == '0' || c == '#' || c == '?') {
      if (afterExp)
        ++a.expPh;
      else if (afterPoint || afterSlash)
        ++a.decPh;
      else
        ++a.intPh;
    } else if (c >= '1' && c <= '9' && afterSlash && !a.fixedDenominator) {
      // atoi reads the whole number from its first digit, so "?/16" gives 16. The field is then
      // non-zero, which keeps the 6 from being read as a denominator of its own.
      a.fixedDenominator = std::atoi(s.c_str() + i);
    } else if (c == '%') {
      a.percent = true;
    } else if (c == ',') {
      a.comma = true;
    } else if (c == '.') {
      afterPoint = true;
      // Zeros after "S." are fractions of a second: "SS.000" gives 3.
      if (i > 0 && s[i - 1] == 'S') {
        size_t k = i + 1;
        while (k < s.size() && s[k] == '0') ++k;
        a.secondDecimals = static_cast<int>(k - i - 1);
      }
    } else if (c == '/') {
      a.slash = true;
      afterSlash = true;
    } else if (c == '@') {
      // An E counts as an exponent only with a sign right after it; dateSection reads other Es as
      // the era year.
      a.at = true;
    } else if (c == 'E' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      a.exponent = true;
      afterExp = true;
    } else if (std::strchr("DGHMWYAS", c)) {
      a.date = true;
    }
  });
  if (s.find("AM/PM") != std::string::npos || s.find("A/P") != std::string::npos) a.ampm = true;
  if (a.date) {
    // In a date "/" is a separator, as in YYYY/M/D, not a fraction bar.
    a.slash = false;
    a.exponent = false;
  }
  return a;
}

// ---- dates -----------------------------------------------------------------------

std::string dateSection(const std::string& s, const Analysis& an, double v, int dbnum) {
  // Time is counted in ticks of the smallest unit shown, whole seconds or a decimal part of them,
  // so it is rounded once and the fields agree with each other.
  double scale = std::pow(10.0, an.secondDecimals);
  double days = std::floor(v);
  double ticks = std::round((v - days) * 86400.0 * scale);
  // Rounding may fill the day: 23:59:59.7 without decimals becomes 86400 ticks, which turns into
  // 0:00:00 of the next day. This must come before serial_date so that the date moves too.
  if (ticks >= 86400.0 * scale) {
    ticks -= 86400.0 * scale;
    days += 1;
  }
  DateParts d = serial_date(days);
  int eraYear = 0;
  int era = era_of(d, eraYear);
  long whole = static_cast<long>(ticks / scale);
  // What is left beyond whole seconds, in ticks. With two decimals, 1234 ticks are 12 seconds and
  // a fraction of 34.
  long fraction = static_cast<long>(std::llround(ticks - static_cast<double>(whole) * scale));
  int hour = static_cast<int>(whole / 3600), minute = static_cast<int>(whole % 3600 / 60);
  int second = static_cast<int>(whole % 60);
  // Taken from the 24-hour value, so it has to precede the next line, which turns 0 into 12 and 13
  // into 1.
  bool pm = hour >= 12;
  if (an.ampm) hour = hour % 12 == 0 ? 12 : hour % 12;
  auto two = [&](int value, bool pad) {
    char b[16];
    std::snprintf(b, sizeof b, pad ? "%02d" : "%d", value);
    return dbnum ? kanji_two_digits(dbnum, b) : std::string(b);
  };
  // An M can mean month or minute; these flags record what was written before it.
  bool hourSeen = false, monthSeen = false;
  std::string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // Length of the run of equal characters; it selects the form of a code, such as M, MM or MMM.
    size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i]) ++n;
    if (lead(b) && i + 1 < s.size()) {
      out += s.substr(i, 2);
      i += 2;
    } else if (b == '"') {
      size_t close = s.find('"', i + 1);
      if (close == std::string::npos) close = s.size();
      out += s.substr(i + 1, close - i - 1);
      i = close + 1;
    } else if (b == '\\') {
      size_t k = i + 1 < s.size() && lead(static_cast<uint8_t>(s[i + 1])) ? 2 : 1;
      out += s.substr(i + 1, k);
      i += 1 + k;
    } else if (b == '*') {
      i += 1;
    } else if (b == '_') {
      out += ' ';
      // "_" and the character after it become a single space.
      i += 2;
    } else if (b == '[') {
      size_t close = s.find(']', i);
      if (close == std::string::npos) close = s.size();
      std::string in = s.substr(i + 1, close - i - 1);
      if (!in.empty() && in[0] == '$') {
        size_t dash = in.find('-');
        // Writes what stands between "$" and the dash, or up to the end if there is no dash.
        // "[$-411]" therefore writes nothing.
        out += in.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
      } else if (!in.empty() && in.find_first_not_of(in[0]) == std::string::npos) {
        // Elapsed time uses the whole serial, not just its time of day: 1.5 gives 36 for [H] and
        // 2160 for [M]. The 1e-9 keeps a product that lands just under a whole number from being
        // floored one too low.
        double a = std::fabs(v);
        double total = in[0] == 'H' ? a * 24 : in[0] == 'M' ? a * 1440 : in[0] == 'S' ? a * 86400 : a;
        char t[40];
        std::snprintf(t, sizeof t, "%.0f", std::floor(total + 1e-9));
        out += t;
        if (in[0] == 'H') hourSeen = true;
      }
      i = close + 1;
    } else if (s.compare(i, 5, "AM/PM") == 0) {
      // Has to be tested ahead of the single letters, or the M in it would be read as a month or
      // minute.
      out += pm ? "PM" : "AM";
      i += 5;
    } else if (s.compare(i, 3, "A/P") == 0) {
      out += pm ? "PM" : "AM";
      i += 3;
    } else if (b == 'Y') {
      char y[16];
      std::snprintf(y, sizeof y, "%04d", d.year);
      out += n <= 2 ? two(d.year % 100, true) : kanji_digits(dbnum, y);
      i += n;
    } else if (b == 'M') {
      size_t after = i + n;
      // One or two Ms mean minutes after an hour or an earlier month, or right before a colon. In
      // "YYYY/MM/DD HH:MM" the first MM is the month and the second the minutes; in "MM:SS" the
      // colon decides.
      bool isMinute = n <= 2 && (hourSeen || monthSeen || (after < s.size() && s[after] == ':'));
      if (isMinute) {
        out += two(minute, n == 2);
      } else {
        monthSeen = true;
        const char* name = month_name(d.month - 1);
        if (n >= 5)
          out += std::string(name, 1);
        else if (n == 4)
          out += name;
        else if (n == 3)
          out += std::string(name, 3);
        else
          out += two(d.month, n == 2);
      }
      i += std::min<size_t>(n, 5);
    } else if (b == 'D') {
      // A negative weekday means there is none, and nothing is written.
      if (n >= 4)
        out += d.weekday >= 0 ? day_name(d.weekday) : "";
      else if (n == 3)
        out += d.weekday >= 0 ? std::string(day_name(d.weekday), 3) : "";
      else
        out += two(d.day, n == 2);
      i += std::min<size_t>(n, 4);
    } else if (b == 'H') {
      out += two(hour, n >= 2);
      hourSeen = true;
      i += std::min<size_t>(n, 2);
    } else if (b == 'S') {
      out += two(second, n >= 2);
      i += std::min<size_t>(n, 2);
      // The point and its zeros are consumed together here, or they would be copied as literals.
      // The fraction is zero-padded: 5 ticks at two decimals give ".05".
      if (an.secondDecimals && i < s.size() && s[i] == '.') {
        char f[16];
        std::snprintf(f, sizeof f, "%0*ld", an.secondDecimals, fraction);
        out += '.';
        out += f;
        i += 1 + static_cast<size_t>(an.secondDecimals);
      }
    } else if (b == 'A' && n >= 3) {
      out += d.weekday >= 0 ? weekday_ja(d.weekday, n >= 4) : "";
      i += std::min<size_t>(n, 4);
    } else if (b == 'G') {
      out += n == 1 ? std::string(1, era_initial(era)) : era_name(era, true);
      i += std::min<size_t>(n, 3);
    } else if (b == 'E') {
      out += two(eraYear, n >= 2);
      i += std::min<size_t>(n, 2);
    } else {
      out += static_cast<char>(b);
      i += 1;
    }
  }
  return out;
}

// ---- numbers ---------------------------------------------------------------------

// Fills a run of placeholders right-aligned from digits (surplus digits at the first).
struct IntFill {
  // Must hold the digits without a sign; count is the total number of placeholders, which take has
  // to be given one by one from the left.
  std::string digits;
  int count = 0, seen = 0;
  std::string take(char ph) {
    std::string r;
    // Index of the digit for this placeholder, negative while there are more placeholders than
    // digits. "1234" in "##0" starts at 1, so the first call returns "12", then "3" and "4". "5"
    // in "000" starts at -2 and gives "0", "0", "5".
    int idx = static_cast<int>(digits.size()) - count + seen;
    if (seen == 0 && idx > 0) r = digits.substr(0, static_cast<size_t>(idx));
    ++seen;
    if (idx >= 0 && idx < static_cast<int>(digits.size()))
      r += digits[static_cast<size_t>(idx)];
    else
      r += ph == '0' ? "0" : ph == '?' ? " " : "";
    return r;
  }
};

// Puts commas into the first run of digits and leaves the text around it alone: "-1234567" becomes
// "-1,234,567". Text without digits comes back unchanged.
std::string group(const std::string& t) {
  size_t first = t.find_first_of("0123456789");
  if (first == std::string::npos) return t;
  size_t last = t.find_first_not_of("0123456789", first);
  if (last == std::string::npos) last = t.size();
  std::string d = t.substr(first, last - first), g;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i && (d.size() - i) % 3 == 0) g += ',';
    g += d[i];
  }
  return t.substr(0, first) + g + t.substr(last);
}

// The best fraction of f with denominators below limit: numerator and denominator.
void bestFraction(double f, int limit, long& p, long& q) {
  p = 0;
  q = 1;
  // Gives 0/1 for a fraction of practically zero, and keeps the division by f below from blowing
  // up.
  if (f < 0.000001) return;
  double best = 1e300;
  for (long pp = 1; pp < limit; ++pp) {
    // For each numerator the nearest denominator is p / f rounded. It grows with p, so the loop
    // can stop at the first one that reaches the limit.
    long qq = std::lround(pp / f);
    if (qq >= limit) break;
    if (qq < 1) continue;
    double err = std::fabs(pp / f - static_cast<double>(qq)) / static_cast<double>(qq);
    // The margin keeps the smallest terms on a tie: for 0.5, 1/2 is found first and 2/4 does not
    // replace it.
    if (err < best - 1e-8) {
      best = err;
      p = pp;
      q = qq;
    }
  }
}

// Works out the digit strings first, as fraction, exponent or plain number, then walks the section
// text and hands the digits to the placeholders.
std::string numberSection(std::string s, const Analysis& an, double v, bool signUsed, int dbnum) {
  // The minus goes in as an escaped literal, so it is copied out like other text. It is left out
  // when the chosen section stands for negatives.
  if (v < 0 && !signUsed) s.insert(0, "\\-");
  double a = std::fabs(v);
  std::string intDigits, fracDigits, expDigits, numDigits, denDigits;
  int expValue = 0;
  bool fraction = an.slash;
  // Placeholder groups of a fraction: integer part, numerator, denominator.
  int fracIntPh = 0, numPh = 0;
  if (fraction) {
    // the placeholder run right before the slash is the numerator
    std::vector<size_t> phPos;
    size_t slashAt = std::string::npos;
    walkPlain(s, [&](size_t i, char c) {
      if (slashAt != std::string::npos) return;
      if (c == '/') slashAt = i;
      if (c == '0' || c == '#' || c == '?') phPos.push_back(i);
    });
    for (size_t k = phPos.size(); k-- > 0;) {
      if (k + 1 < phPos.size() && phPos[k] + 1 != phPos[k + 1]) break;
      ++numPh;
    }
    fracIntPh = static_cast<int>(phPos.size()) - numPh;
    double n = std::floor(a);
    double f = a - n;
    long p = 0, q = 1;
    if (an.fixedDenominator) {
      q = an.fixedDenominator;
      // A fixed denominator is not reduced: 0.25 in eighths gives 2/8.
      p = static_cast<long>(std::floor(f * static_cast<double>(q) + 0.5));
    } else {
      bestFraction(f, static_cast<int>(std::pow(10, std::max(1, an.decPh))), p, q);
    }
    if (fracIntPh == 0) {
      // Without an integer part the whole number goes into the numerator: 2.5 gives 5/2.
      numDigits = std::to_string(static_cast<long long>(n) * q + p);
      denDigits = std::to_string(q);
    } else {
      // The fraction was rounded up to a whole: 2.99 in halves gives 2/2, which becomes 3 with no
      // fraction.
      if (p == q) {
        n += 1;
        p = 0;
      }
      // A zero whole part is left blank beside a fraction, but a value of zero still shows "0".
      intDigits = n == 0 && p != 0 ? "" : std::to_string(static_cast<long long>(n));
      numDigits = p ? std::to_string(p) : "";
      denDigits = p ? std::to_string(q) : "";
    }
  } else if (an.exponent) {
    int k = 0;
    bool point = false;
    walkPlain(s, [&](size_t, char c) {
      if (c == '.' || c == 'E') point = true;
      // Only 0 and ? set how many digits stand before the point; # does not, so "##0.0E+0" has
      // one.
      if (!point && (c == '0' || c == '?')) ++k;
    });
    k = std::max(k, 1);
    scientific_digits(a, k, an.decPh, intDigits, fracDigits, expValue);
    size_t nz = intDigits.find_first_not_of('0');
    // Leading zeros are dropped so that the placeholders decide on the padding again.
    intDigits = nz == std::string::npos ? "" : intDigits.substr(nz);
    expDigits = std::to_string(std::abs(expValue));
  } else {
    round_decimal(a, an.decPh, intDigits, fracDigits);
    // Only the first fifteen digits of a whole number are kept; a 17-digit one ends in two zeros.
    if (intDigits.size() > 15) std::fill(intDigits.begin() + 15, intDigits.end(), '0');
  }
  // For a fraction an.intPh would include the numerator, so the separate count is used.
  IntFill ints{intDigits, fraction ? fracIntPh : an.intPh};
  IntFill nums{numDigits, numPh};
  std::string out, intBuf;
  bool inInt = false, afterPoint = false, afterExp = false, afterSlash = false, intDone = false;
  int intLeft = ints.count, numLeft = numPh;
  size_t decAt = 0, denAt = 0, expLeft = static_cast<size_t>(an.expPh);
  // The integer part goes out once its placeholders are done, or at the point
  // when the section has none.
  auto flushInt = [&](bool atPoint) {
    // The first call settles the integer part, so the later calls at the point, the E and the end
    // do nothing more.
    if (intDone) return;
    if (inInt)
      out += an.comma ? group(intBuf) : intBuf;
    else if (ints.count == 0 && atPoint)
      out += an.comma ? group(intDigits) : intDigits;
    intBuf.clear();
    intDone = true;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    // Literals between integer placeholders join the buffer to keep their place: 1234567 in
    // "000-0000" gives "123-4567".
    std::string& sink = inInt && !intDone ? intBuf : out;
    if (lead(b) && i + 1 < s.size()) {
      sink += s.substr(i++, 2);
    } else if (b == '"') {
      size_t close = s.find('"', i + 1);
      if (close == std::string::npos) close = s.size();
      sink += s.substr(i + 1, close - i - 1);
      i = close;
    } else if (b == '\\') {
      size_t k = i + 1 < s.size() && lead(static_cast<uint8_t>(s[i + 1])) ? 2 : 1;
      sink += s.substr(i + 1, k);
      i += k;
    } else if (b == '_') {
      sink += ' ';
      ++i;
    } else if (b == '*') {
    } else if (b == '[') {
      size_t close = s.find(']', i);
      if (close == std::string::npos) close = s.size();
      std::string in = s.substr(i + 1, close - i - 1);
      if (!in.empty() && in[0] == '$') {
        size_t dash = in.find('-');
        std::string cur = in.substr(1, dash == std::string::npos ? std::string::npos : dash - 1);
        std::string mapped;
        for (char c : cur) mapped += static_cast<uint8_t>(c) == 0xA3 ? std::string("\x81\x92") : std::string(1, c);
        sink += mapped;
      }
      i = close;
    } else if (b == '0' || b == '#' || b == '?') {
      if (afterExp) {
        // The exponent is written in one piece at its last placeholder, zero-padded to their
        // number: 5 in "E+00" gives "05", and 123 stays "123".
        if (expLeft) {
          --expLeft;
          if (expLeft == 0) {
            std::string e = expDigits;
            size_t want = static_cast<size_t>(an.expPh);
            if (e.size() < want) e.insert(0, want - e.size(), '0');
            out += e;
          }
        }
      } else if (afterSlash) {
        // The denominator stands left in its placeholders; those it leaves show a
        // space (a 0 too), so "??0" always takes three places.
        if (denAt == 0) out += denDigits;
        else if (denAt >= denDigits.size()) out += b == '#' ? "" : " ";
        ++denAt;
      } else if (afterPoint) {
        if (decAt < fracDigits.size()) {
          // A zero is dropped for # or blanked for ? only if nothing but zeros follows. 1.5 in
          // "0.0#" gives "1.5", while 1.205 in "0.###" keeps its inner zero.
          bool lastZeros = fracDigits.find_first_not_of('0', decAt) == std::string::npos;
          out += lastZeros && b != '0' ? (b == '?' ? " " : "") : std::string(1, fracDigits[decAt]);
        } else {
          out += b == '0' ? "0" : b == '?' ? " " : "";
        }
        ++decAt;
      } else if (intLeft > 0) {
        inInt = true;
        intBuf += ints.take(static_cast<char>(b));
        if (--intLeft == 0) flushInt(false);
      } else if (numLeft > 0) {
        out += nums.take(static_cast<char>(b));
        --numLeft;
      }
    } else if (b == ',') {
      // grouping, written with the integer part
    } else if (b == '.' && !afterExp) {
      // Must run before the point is written, as the integer digits are still in the buffer, or
      // not yet written at all for a code like ".00".
      flushInt(true);
      afterPoint = true;
      out += '.';
    } else if (b == 'E' && an.exponent && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      flushInt(false);
      afterExp = true;
      out += 'E';
      // "E+" writes a sign in either case, "E-" only for a negative exponent.
      if (s[i + 1] == '+' || expValue < 0) out += expValue < 0 ? '-' : '+';
      ++i;
    } else if (b == '/' && fraction) {
      afterSlash = true;
      out += '/';
      if (an.fixedDenominator) {
        // The denominator is written here, and its digits in the code are skipped so they do not
        // appear twice.
        out += denDigits;
        while (i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) ++i;
      }
    } else {
      sink += static_cast<char>(b);
    }
  }
  // Passing false means that a section without integer placeholders or a point, such as plain
  // quoted text, shows no number.
  flushInt(false);
  // a fraction without digits to show drops its slash
  if (fraction && numDigits.empty() && fracIntPh > 0) {
    size_t slash = out.rfind('/');
    if (slash != std::string::npos) {
      std::string tail = out.substr(slash + 1);
      out = out.substr(0, slash);
      while (!out.empty() && out.back() == ' ') out.pop_back();
      (void)tail;
    }
  }
  if (dbnum && !an.percent && !an.exponent && !an.slash) out = kanji_digits(dbnum, out);
  return out;
}

// A code split into its sections, each with its analysis, and whether it is a
// General section; kept for the codes seen last (a workbook has few).
struct Parsed {
  // The three vectors run in parallel: the same index means the same section in each.
  std::vector<Section> secs;
  std::vector<Analysis> analyses;
  std::vector<bool> general;
};

// The reference stays valid until a later call clears the cache, which happens when a new code
// arrives with 256 stored. Use it before asking for another code.
const Parsed& parsed(const std::string& code) {
  static auto* cache = new std::unordered_map<std::string, Parsed>;
  auto it = cache->find(code);
  if (it != cache->end()) return it->second;
  if (cache->size() >= 256) cache->clear();
  static const std::string japaneseGeneral = numfmt_detail::sjis(u"G/標準");
  Parsed p;
  p.secs = split(upper(code));
  for (const Section& sec : p.secs) {
    const std::string& body = sec.text;
    // The body without its [$...] parts, so "[$-411]General" still counts as General. Colours and
    // conditions are already gone from the text.
    std::string stripped;
    for (size_t i = 0; i < body.size(); ++i) {
      if (body.compare(i, 2, "[$") == 0) {
        size_t close = body.find(']', i);
        if (close == std::string::npos) break;
        i = close;
        continue;
      }
      stripped += body[i];
    }
    p.general.push_back(stripped == "GENERAL" || stripped == japaneseGeneral);
    p.analyses.push_back(analyse(body));
  }
  return cache->emplace(code, std::move(p)).first->second;
}

}  // namespace

std::string format_engine(const std::string& code, double v) {
  // NaN passes this test, as its comparisons are false.
  if (std::fabs(v) > 1e200) return kHashes;
  // The common spellings skip parsing and the cache; other capitalisations reach the same result
  // through p.general.
  if (code.size() == 7 && (code == "General" || code == "GENERAL" || code == "general")) return generalText(v, 0);
  const Parsed& p = parsed(code);
  bool signUsed = false;
  const Section& sec = choose(p.secs, v, signUsed);
  const size_t index = static_cast<size_t>(&sec - p.secs.data());
  const std::string& body = sec.text;
  // Has to come before the date test: analyse sees the G in GENERAL as a date code and sets
  // an.date.
  if (p.general[index]) return generalText(v, sec.dbnum);
  const Analysis& an = p.analyses[index];
  if (an.at) return generalText(v, sec.dbnum);
  if (body.find("GENERAL") != std::string::npos) {
    size_t at = body.find("GENERAL");
    // The magnitude is used when the section stands for negatives, so that the number brings no
    // second minus.
    std::string g = generalText(signUsed ? std::fabs(v) : v, sec.dbnum);
    // The number replaces the word as a quoted literal, and numberSection then only copies text:
    // 12 in General"kg" becomes "12""kg" and comes out as 12kg. The empty Analysis, zero value and
    // true flag keep it from adding digits or a sign.
    std::string literal = body.substr(0, at) + "\"" + g + "\"" + body.substr(at + 7);
    return numberSection(literal, Analysis(), 0, true, 0);
  }
  double value = v;
  if (an.percent) value *= 100;
  // Tested again because the percent scaling may have pushed the value over the limit; exponent
  // sections can still show it.
  if (!an.exponent && std::fabs(value) > 1e200) return kHashes;
  if (an.date) {
    // dateSection therefore only receives serials from 0 up to, but not including, this bound.
    if (value >= 2958466 || value < 0) return kHashes;
    return dateSection(body, an, value, sec.dbnum);
  }
  return numberSection(body, an, value, signUsed, sec.dbnum);
}

}  // namespace sheet2csv
