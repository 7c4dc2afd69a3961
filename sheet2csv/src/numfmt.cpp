// Number formats: the lower-case date and time pass, the format engine and the
// Japanese numerals. All text is Shift_JIS.
#include "sheet2csv/numfmt.h"

#include "sheet2csv/biff_strings.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sheet2csv {

namespace {

// Converts a zero-terminated UTF-16 text unit by unit. ASCII passes through as it is. Any other
// unit goes through wc_to_mb_code, and a code above 0xFF is written high byte first, as Shift_JIS
// stores its two-byte characters.
std::string sj(const char16_t* u) {
  std::string s;
  for (; *u; ++u) {
    uint16_t c = *u < 0x80 ? *u : wc_to_mb_code(*u);
    if (c > 0xFF) s += static_cast<char>(c >> 8);
    s += static_cast<char>(c & 0xFF);
  }
  return s;
}

struct Names {
  std::string eraName[5], eraFirst[5], weekJa[7], weekJaShort[7], numerals[3][16];
  std::string fun, ji;  // the minute and hour kanji
  std::string am, pm, ampm, general;  // 午前, 午後, 午前/午後 and the Japanese General's 標準
  Names() {
    const char16_t* eras[5] = {u"明治", u"大正", u"昭和", u"平成", u"令和"};
    const char16_t* week[7] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"};
    for (int i = 0; i < 5; ++i) {
      eraName[i] = sj(eras[i]);
      // Two bytes are one Shift_JIS kanji, so this keeps 令 of 令和. The short weekday names below
      // are cut the same way.
      eraFirst[i] = eraName[i].substr(0, 2);
    }
    for (int i = 0; i < 7; ++i) {
      weekJa[i] = sj(week[i]);
      weekJaShort[i] = weekJa[i].substr(0, 2);
    }
    // The position in a row is the index used by the numeral functions: 0 to 9 are the digits, 10
    // to 12 are ten, hundred and thousand, and 13 to 15 are 万, 億 and 兆. Reordering a row breaks
    // the index arithmetic in kanji_number.
    const char16_t* rows[2] = {u"〇一二三四五六七八九十百千万億兆", u"〇壱弐参四五六七八九拾百阡萬億兆"};
    // Styles count from 1, so numerals[0] stays empty. Callers must settle the style to 1 or 2
    // before they index.
    for (int s = 1; s <= 2; ++s)
      for (int i = 0; i < 16; ++i) {
        char16_t one[2] = {rows[s - 1][i], 0};
        numerals[s][i] = sj(one);
      }
    fun = sj(u"分");
    ji = sj(u"時");
    am = sj(u"午前");
    pm = sj(u"午後");
    ampm = am + "/" + pm;
    general = sj(u"標準");
  }
};

// The tables are built once, on the first call, and shared by reference from then on.
const Names& names() {
  static const Names n;
  return n;
}

const char kEraInitial[5] = {'M', 'T', 'S', 'H', 'R'};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// True for the first byte of a two-byte character. Bytes 0xA0 to 0xDF, where the half-width
// katakana lie, count as single.
bool leadByte(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// v in decimal, with leading zeros to width.
std::string num(long v, int width = 0) {
  char b[24];
  char* e = b + sizeof b;
  char* p = e;
  // The magnitude is taken in unsigned arithmetic, because negating the smallest long would
  // overflow.
  unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  // The minus sign counts towards the width: num(-5, 3) gives "-05".
  int pad = width - static_cast<int>(e - p) - (v < 0 ? 1 : 0);
  std::string out;
  if (v < 0) out += '-';
  if (pad > 0) out.append(static_cast<size_t>(pad), '0');
  out.append(p, e);
  return out;
}

// Days from 1970-01-01 in the Gregorian calendar, so 1899-12-31 gives -25568. civilFromDays is the
// inverse, and both must keep the same shift of 719468.
long daysFromCivil(long y, unsigned m, unsigned d) {
  // The year is taken to start in March, which puts the leap day at its end. January and February
  // therefore belong to the year before.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// ---- the 15-digit decimal form -------------------------------------------------

// The value's 15 significant digits and p with |v| = 0.digits * 10^p.
void sigDigits(double v, std::string& digits, int& p) {
  char b[40];
  // correctly rounded, as printf's %.14e, without the locale and format machinery
  auto r = std::to_chars(b, b + sizeof b - 1, std::fabs(v), std::chars_format::scientific, 14);
  *r.ptr = 0;
  digits.clear();
  for (const char* c = b; *c && *c != 'e'; ++c)
    if (*c >= '0' && *c <= '9') digits += *c;
  const char* e = std::strchr(b, 'e');
  // The printed mantissa has one digit before its point and the 0.digits form has none, hence the
  // extra 1.
  p = e ? std::atoi(e + 1) + 1 : 0;
  if (v == 0) p = 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Zero is told by an empty digit string, which scientific tests for.
  if (digits == "0") digits.clear();
}

// |v| rounded half up to d decimals on its 15-digit decimal form: integer and
// fraction digits (fraction exactly d long).
void roundDecimal(double v, int d, std::string& intPart, std::string& frac) {
  std::string digits;
  int p = 0;
  sigDigits(v, digits, p);
  // Place the digits on a grid from 10^max(p,1)-1 down to 10^-d.
  int intLen = std::max(p, 0);
  std::string grid(static_cast<size_t>(intLen + d), '0');
  for (size_t i = 0; i < digits.size(); ++i) {
    long idx = static_cast<long>(intLen) - p + static_cast<long>(i);  // grid slot of digit i
    if (idx >= 0 && idx < static_cast<long>(grid.size())) {
      grid[static_cast<size_t>(idx)] = digits[i];
    } else if (idx == static_cast<long>(grid.size()) && digits[i] >= '5') {
      // the first dropped digit rounds the grid up
      int k = static_cast<int>(grid.size()) - 1;
      while (k >= 0 && grid[static_cast<size_t>(k)] == '9') grid[static_cast<size_t>(k--)] = '0';
      if (k >= 0)
        ++grid[static_cast<size_t>(k)];
      else {
        // All slots were 9, or there were none: 9.99 to 1 decimal turns 99 into 100, read as 10.0.
        // intLen has to grow with the grid, both for the split below and so that the digits still
        // to come stay past the grid's end and cannot round it again.
        grid.insert(grid.begin(), '1');
        ++intLen;
      }
    }
  }
  intPart = grid.substr(0, static_cast<size_t>(intLen));
  frac = grid.substr(static_cast<size_t>(intLen));
  // Leading zeros go, so a value that rounds to less than 1 has an empty integer part, not "0".
  size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// Mantissa digits (k integer, d decimals, rounded) and exponent of |v|.
void scientific(double v, int k, int d, std::string& intPart, std::string& frac, int& e) {
  std::string digits;
  int p = 0;
  sigDigits(v, digits, p);
  if (digits.empty()) {
    intPart.assign(static_cast<size_t>(k), '0');
    frac.assign(static_cast<size_t>(d), '0');
    e = 0;
    return;
  }
  // Taking k digits before the point leaves this power of ten: 12345 with k = 1 and d = 2 has p =
  // 5 and becomes 1.23 with exponent 4.
  e = p - k;
  size_t keep = static_cast<size_t>(k + d);
  std::string m = digits;
  if (m.size() < keep) m.append(keep - m.size(), '0');
  if (m.size() > keep) {
    bool up = m[keep] >= '5';
    m.resize(keep);
    if (up) {
      int i = static_cast<int>(keep) - 1;
      while (i >= 0 && m[static_cast<size_t>(i)] == '9') m[static_cast<size_t>(i--)] = '0';
      if (i >= 0)
        ++m[static_cast<size_t>(i)];
      else {
        // A carry through all digits keeps the length and raises the exponent: 9.996 with k = 1
        // and d = 2 goes from 999 to 1000, is cut to 100, and reads 1.00 with exponent 1.
        m.insert(m.begin(), '1');
        m.pop_back();
        ++e;
      }
    }
  }
  intPart = m.substr(0, static_cast<size_t>(k));
  frac = m.substr(static_cast<size_t>(k));
}

std::string trimZeros(std::string s) {
  // Without a point the zeros are part of the number, so "100" must stay whole while "1.500"
  // becomes "1.5".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// ---- the date and time pass ------------------------------------------------------

struct Clock {
  DateParts date;
  int hour = 0, minute = 0, second = 0;
  long days = 0;       // whole days of the serial, for the elapsed counts
  long fraction = 0;   // the seconds' decimals, when the format shows them
  bool pm = false;
};

// The calendar and clock of a serial. With decimals of seconds the time of day is
// rounded to them (and may carry into the next day); otherwise seconds are cut as
// the spreadsheet's own factor does.
Clock passClock(double v, bool twelve, int decimals) {
  Clock c;
  double day = v;
  long units = 0, scale = 1;
  for (int k = 0; k < decimals; ++k) scale *= 10;
  // Zero, negative serials and those from 2958466 on keep a time of 00:00:00. Serial 2958465 is
  // 9999-12-31, the last day handled.
  const bool clocked = v >= 0 && (v != std::floor(v) || v >= 1) && v < 2958466;
  if (clocked && decimals > 0) {
    units = std::lround((v - std::floor(v)) * 86400.0 * static_cast<double>(scale));
    // 1.9999999 shown with one decimal rounds to 864000 tenths, a whole day, and becomes
    // 00:00:00.0 of day 2. The day is changed before the date and the day count are taken from it,
    // so both follow the carry.
    if (units >= 86400L * scale) {
      units -= 86400L * scale;
      day = std::floor(v) + 1;
    }
  } else if (clocked) {
    // The factor is a little above 86400, so a fraction very close to 1 can reach 86400 seconds.
    // The limit holds it at 23:59:59 of the same day.
    units = std::min(static_cast<long>(std::floor((v - std::floor(v)) * 86400.55296353897)), 86399L);
  }
  if (day >= 1 && day < 2958466) c.date = serial_date(day);
  if (day >= 0 && day < 2958466) c.days = static_cast<long>(std::floor(day));
  const long s = units / scale;
  c.fraction = units % scale;
  c.hour = static_cast<int>(s / 3600);
  c.minute = static_cast<int>(s % 3600 / 60);
  c.second = static_cast<int>(s % 60);
  // On the twelve-hour clock 0 becomes 12 AM, 12 stays 12 but is PM, and 13 becomes 1 PM.
  if (twelve) {
    if (c.hour >= 13) {
      c.hour -= 12;
      c.pm = true;
    } else if (c.hour == 0) {
      c.hour = 12;
    } else if (c.hour == 12) {
      c.pm = true;
    }
  }
  return c;
}

// i may equal the size of s but not pass it, since compare throws beyond the end.
bool startsAt(const std::string& s, size_t i, const char* t) { return s.compare(i, std::strlen(t), t) == 0; }
bool startsAt(const std::string& s, size_t i, const std::string& t) { return s.compare(i, t.size(), t) == 0; }

// Counts the c's from i on. It needs no section end, because the ";" there breaks the run.
size_t run(const std::string& s, size_t i, char c) {
  size_t n = 0;
  while (i + n < s.size() && s[i + n] == c) ++n;
  return n;
}

// Past a quoted text, an escaped character or a bracket starting at i (i itself
// when none starts there).
size_t pastLiteral(const std::string& s, size_t i) {
  if (s[i] == '"') {
    size_t close = s.find('"', i + 1);
    return close == std::string::npos ? s.size() : close + 1;
  }
  if (s[i] == '\\' || s[i] == '_' || s[i] == '*') {
    // An escaped two-byte character is taken whole. Its second byte may equal a backslash or a
    // code letter and would otherwise be read as one.
    size_t n = i + 1 < s.size() && leadByte(static_cast<uint8_t>(s[i + 1])) ? 2 : 1;
    return std::min(s.size(), i + 1 + n);
  }
  if (leadByte(static_cast<uint8_t>(s[i]))) return std::min(s.size(), i + 2);
  return i;
}

// The first section of a code: up to its first ";" outside quotes and escapes.
size_t sectionEnd(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ';') return i;
    size_t j = pastLiteral(s, i);
    // pastLiteral returns i itself for an ordinary character, so the step of one is what keeps the
    // loop moving.
    i = j > i ? j : i + 1;
  }
  return s.size();
}

// The letter of the next date or time code at or after i, 0 when none follows.
char nextCode(const std::string& s, size_t i, size_t end) {
  while (i < end) {
    const char c = s[i];
    if (c == '[') {
      size_t close = s.find(']', i);
      if (close == std::string::npos || close > end) return 0;
      // An elapsed code such as [h] or [ss] counts as its letter. Other brackets are jumped over
      // whole, so that the d of [Red] is not taken for a day.
      if (close > i + 1 && std::strchr("hms", s[i + 1])) return s[i + 1];
      i = close + 1;
      continue;
    }
    if (std::strchr("adeghmsy", c)) return c;
    size_t j = pastLiteral(s, i);
    i = j > i ? j : i + 1;
  }
  return 0;
}

}  // namespace

DateParts serial_date(double serial) {
  DateParts p;
  // Written as a negation so that a NaN is turned away too.
  if (!(serial >= 0) || serial >= 2958466) return p;
  long n = static_cast<long>(std::floor(serial));
  // 0 is Sunday, as in kDays and weekJa. Serial 1 gives (1 + 6) % 7 = 0, and serial 61,
  // 1900-03-01, gives 4, Thursday.
  p.weekday = static_cast<int>((n + 6) % 7);
  if (n == 0) return p;
  // The spreadsheet calendar has a 29 February 1900 that the real one lacks. It cannot come out of
  // civilFromDays, so month and day are set by hand.
  if (n == 60) {
    p.month = 2;
    p.day = 29;
    return p;
  }
  // Serials after that extra day are one ahead of the true count: 59 is 1900-02-28, and 61 is
  // taken as 60 days after 1899-12-31, which is 1900-03-01.
  long days = daysFromCivil(1899, 12, 31) + (n < 60 ? n : n - 1);
  civilFromDays(days, p.year, p.month, p.day);
  return p;
}

int era_of(const DateParts& d, int& eraYear) {
  // The date becomes one comparable number, year, month, day: 2019-04-30 is 20190430, below the
  // last start, so it is era 3, year 31. The next day is era 4, year 1.
  long key = d.year * 10000L + d.month * 100 + d.day;
  static const long from[5] = {0, 19120730, 19261225, 19890108, 20190501};
  // Each base is the year before the era's first, so that the first year counts as 1. Dates before
  // the second start all fall to era 0.
  static const int base[5] = {1867, 1911, 1925, 1988, 2018};
  int era = 0;
  for (int i = 4; i > 0; --i)
    if (key >= from[i]) {
      era = i;
      break;
    }
  eraYear = d.year - base[era];
  return era;
}

// Writes the first section of the code for v, reading it left to right. An empty result tells
// render_number that this is no date format and that the engine must take over.
std::string date_pass(const std::string& code, double v) {
  const Names& nm = names();
  const std::string& s = code;
  // Only the first section: the others are for negative values and text.
  // Without a lower-case code letter there is nothing for this pass.
  if (s.find_first_of("adghmsy") == std::string::npos) return std::string();
  const size_t end = sectionEnd(s);
  const std::string &am = nm.am, &pm = nm.pm, &ampmJa = nm.ampm;
  auto inHead = [&](const std::string& t) {
    size_t at = s.find(t);
    return at != std::string::npos && at + t.size() <= end;
  };
  // Decimals of seconds: the zeros after the first "s." of the section.
  int decimals = 0;
  for (size_t i = 0; i < end; ++i) {
    size_t j = pastLiteral(s, i);
    if (j > i) {
      i = j - 1;
      continue;
    }
    if (s[i] == 's' && i + 1 < end && s[i + 1] == '.') {
      // Six decimals are the most that are computed. Zeros beyond them are added as text where the
      // seconds are written.
      decimals = static_cast<int>(std::min<size_t>(run(s, i + 2, '0'), 6));
      break;
    }
  }
  // Settled before the walk because the hour usually stands before its marker, as in "h:mm AM/PM".
  const bool twelve = inHead("AM/PM") || inHead("A/P") || inHead(ampmJa);
  Clock c = passClock(v, twelve, decimals);
  int eraYear = 0;
  int era = era_of(c.date, eraYear);
  std::string out;
  bool minuteSeen = false, coded = false;
  char lastCode = 0;
  size_t i = 0;
  while (i < end) {
    const char ch = s[i];
    // Compared with the length after the step, this shows whether a code wrote anything.
    const size_t before = out.size();
    char code = 0;
    if (ch == '"') {
      size_t close = s.find('"', i + 1);
      if (close == std::string::npos || close > end) close = end;
      out += s.substr(i + 1, close - i - 1);
      i = std::min(close + 1, end);
    } else if (ch == '\\' && startsAt(s, i, "\\(0\\)")) {
      // The escaped group \(0\) writes nothing. It has to be tested before the general escape
      // below, which would write its brackets.
      i += 5;
    } else if (ch == '\\') {
      size_t n = i + 1 < end && leadByte(static_cast<uint8_t>(s[i + 1])) ? 2 : 1;
      out += s.substr(i + 1, std::min(n, end - i - 1));
      i = std::min(i + 1 + n, end);
    } else if (ch == '_') {
      out += ' ';  // the width of the next character
      i = pastLiteral(s, i);
    } else if (ch == '*') {
      i = pastLiteral(s, i);  // a fill: nothing in a text
    } else if (ch == '0' || ch == '?') {
      i += 1;
    } else if (ch == 'A' && startsAt(s, i, "AM/PM")) {
      out += c.pm ? "PM" : "AM";
      i += 5;
    } else if (ch == 'A' && startsAt(s, i, "A/P")) {
      out += c.pm ? "PM" : "AM";
      i += 3;
    } else if (ch == ampmJa[0] && startsAt(s, i, ampmJa)) {
      // This test must come before the one for two-byte characters, which would copy the marker
      // into the text as a plain literal.
      out += c.pm ? pm : am;
      i += ampmJa.size();
    } else if (ch == 'G' && startsAt(s, i, "General")) {
      i += 7;
    } else if (ch == 'G' && startsAt(s, i, "G/") && startsAt(s, i + 2, nm.general)) {
      i += 6;
    } else if (ch == '[') {
      size_t close = s.find(']', i);
      if (close == std::string::npos || close > end) close = end;
      const std::string in = s.substr(i + 1, close - i - 1);
      const char letter = in.empty() ? 0 : in[0];
      // One or two of the same letter make an elapsed count. Other bracket contents, such as a
      // colour or a locale, write nothing.
      const bool duration = letter && in.size() <= 2 && run(in, 0, letter) == in.size() && std::strchr("hms", letter);
      if (duration) {
        // elapsed hours, minutes or seconds since the serial's day 0
        long hours = c.days * 24 + c.hour;
        long count = letter == 'h' ? hours : letter == 'm' ? hours * 60 + c.minute
                                                           : (hours * 60 + c.minute) * 60 + c.second;
        out += num(count, static_cast<int>(in.size()));
        code = letter;
        // After elapsed hours or minutes, a later m or mm means minutes, as in "[h]:mm".
        if (letter != 's') minuteSeen = true;
      }
      i = std::min(close + 1, end);
    } else if (ch == 'a') {
      size_t n = run(s, i, 'a');
      if (n >= 4 && c.date.weekday >= 0) {
        out += nm.weekJa[c.date.weekday];
        i += 4;
      } else if (n == 3 && c.date.weekday >= 0) {
        out += nm.weekJaShort[c.date.weekday];
        i += 3;
      } else {
        i += std::min<size_t>(n, 4);
      }
      code = 'a';
    } else if (ch == 'd') {
      size_t n = run(s, i, 'd');
      if (n >= 4) {
        if (c.date.weekday >= 0) out += kDays[c.date.weekday];
        // Longer runs are taken in pieces: the rest of "ddddd" is read next as a single d.
        i += 4;
      } else if (n == 3) {
        if (c.date.weekday >= 0) out += std::string(kDays[c.date.weekday], 3);
        i += 3;
      } else {
        out += num(c.date.day, n == 2 ? 2 : 0);
        i += n;
      }
      code = 'd';
    } else if (ch == 'g') {
      size_t n = std::min<size_t>(run(s, i, 'g'), 3);
      // g gives the initial, gg the first kanji and ggg the full name. The index is era_of's, so
      // the three tables must keep the same order of eras.
      out += n == 3 ? nm.eraName[era] : n == 2 ? nm.eraFirst[era] : std::string(1, kEraInitial[era]);
      i += n;
      if (startsAt(s, i, "ee")) {
        out += num(eraYear, 2);
        i += 2;
      } else if (startsAt(s, i, "e")) {
        out += num(eraYear);
        i += 1;
      } else {
        // The year of the era is written even without an e. For 2019-05-01, "g" gives R01 and "ge"
        // gives R1.
        out += num(eraYear, 2);
      }
      code = 'g';
    } else if (ch == 'h') {
      size_t n = std::min<size_t>(run(s, i, 'h'), 2);
      out += num(c.hour, n == 2 ? 2 : 0);
      i += n;
      code = 'h';
    } else if (ch == 'm') {
      size_t n = run(s, i, 'm');
      if (n >= 3) {
        n = std::min<size_t>(n, 5);
        // A date without a month takes January, which also keeps the index from going below 0.
        const char* name = c.date.month >= 1 ? kMonths[c.date.month - 1] : kMonths[0];
        out += n == 5 ? std::string(name, 1) : n == 4 ? std::string(name) : std::string(name, 3);
        i += n;
      } else {
        // A minute after an hour (whatever literals stand between), before a second,
        // beside a ":" or a quoted 分 or 時; a month otherwise.
        size_t after = i + n;
        // In "m/d h:mm" the first m is followed by d and is the month, while mm comes after h and
        // is the minute. In "mm:ss" the colon and the coming s both decide for minutes. Once one
        // minute is found, later short runs of m are minutes too.
        bool minute = minuteSeen || lastCode == 'h' || nextCode(s, after, end) == 's' ||
                      (after < end && s[after] == ':') || (i > 0 && s[i - 1] == ':') ||
                      (after < end && s[after] == '"' && startsAt(s, after + 1, nm.fun));
        // Looks back over a closing quote for the two bytes of 時, hence the need for three
        // characters before i.
        if (!minute && i > 0 && s[i - 1] == '"' && i >= 3 && s.compare(i - 3, 2, nm.ji) == 0) minute = true;
        if (minute) minuteSeen = true;
        out += num(minute ? c.minute : c.date.month, n == 2 ? 2 : 0);
        i += n;
      }
      code = 'm';
    } else if (ch == 's') {
      size_t n = std::min<size_t>(run(s, i, 's'), 2);
      out += num(c.second, n == 2 ? 2 : 0);
      i += n;
      if (decimals && i + 1 < end && s[i] == '.' && s[i + 1] == '0') {
        size_t zeros = run(s, i + 1, '0');
        // The width keeps leading zeros: 5 hundredths are written as ".05".
        out += '.' + num(c.fraction, decimals);
        if (zeros > static_cast<size_t>(decimals)) out.append(zeros - static_cast<size_t>(decimals), '0');
        i += 1 + zeros;
      }
      code = 's';
    } else if (ch == 'y') {
      size_t n = run(s, i, 'y');
      if (n >= 4) {
        out += num(c.date.year, 4);
        i += 4;
      } else if (n >= 2) {
        out += num(c.date.year % 100, 2);
        // "yyy" is written as yy, and the third y is then read alone and writes nothing.
        i += 2;
      } else {
        i += 1;
      }
      code = 'y';
    } else if (leadByte(static_cast<uint8_t>(ch))) {
      out += s.substr(i, std::min<size_t>(2, end - i));  // a kanji or kana of the format
      i += 2;
    } else if (std::isalpha(static_cast<unsigned char>(ch))) {
      i += 1;  // the engine's upper-case codes and letters without a meaning here
    } else {
      out += ch;  // spaces, separators, brackets and digits are kept
      i += 1;
    }
    if (code) {
      lastCode = code;
      // Literals alone do not make a date; a code must have added text.
      if (out.size() > before) coded = true;
    }
  }
  // A format without a date or time code is the engine's: a number never turns
  // into the bare "(" of a currency format's negative section.
  return coded ? out : std::string();
}

// ---- Japanese numerals -------------------------------------------------------------

std::string kanji_digits(int style, const std::string& t) {
  if (style != 1 && style != 2) return t;
  const Names& nm = names();
  std::string out;
  // The length is tested before each character, so the result may pass 1000 bytes by one.
  for (size_t i = 0; i < t.size() && out.size() < 1000; ++i) {
    uint8_t b = static_cast<uint8_t>(t[i]);
    if (leadByte(b) && i + 1 < t.size()) {
      out += t.substr(i++, 2);
    } else if (b >= '0' && b <= '9') {
      // Digit by digit without units: "2019" becomes 二〇一九.
      out += nm.numerals[style][b - '0'];
    } else {
      out += t[i];
    }
  }
  return out;
}

// Reads two digits as a number, for parts of a date or time: "10" gives 十, "25" gives 二十五, and
// "05" keeps its zero as 〇五. Text of another shape is converted digit by digit.
std::string kanji_two_digits(int style, const std::string& t) {
  if (style != 1 && style != 2) return t;
  if (t.size() != 2 || !std::isdigit(static_cast<unsigned char>(t[0])) ||
      !std::isdigit(static_cast<unsigned char>(t[1])))
    return kanji_digits(style, t);
  const Names& nm = names();
  std::string out;
  int a = t[0] - '0', b = t[1] - '0';
  if (a == 0)
    out += nm.numerals[style][0];
  else if (a == 1)
    out += nm.numerals[style][10];
  else
    out += nm.numerals[style][a] + nm.numerals[style][10];
  if (b) out += nm.numerals[style][b];
  return out;
}

// Writes the value with units: 12345 gives 一万二千三百四十五. Unlike the two functions above, it takes an
// unknown style as 1.
std::string kanji_number(int style, double v) {
  if (style != 1 && style != 2) style = 1;
  const Names& nm = names();
  const std::string* k = nm.numerals[style];
  std::string out;
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::string intPart, frac;
  std::string digits;
  int p = 0;
  sigDigits(v, digits, p);
  int n = std::max(p, 0);
  // the integer digits, at most 15 of them real
  std::string ints;
  for (int i = 0; i < n; ++i) ints += i < static_cast<int>(digits.size()) && i < 15 ? digits[static_cast<size_t>(i)] : '0';
  bool sinceGroup = false;
  for (int i = 0; i < n; ++i) {
    int pos = n - 1 - i;
    int g = pos / 4, r = pos % 4;
    int d = ints[static_cast<size_t>(i)] - '0';
    // There is no unit above 兆, so with more than 16 digits the part from 兆 up is written digit by
    // digit, zeros included: 1.2e16 gives 一二〇〇〇兆. It also keeps the index 12 + g within the table.
    if (n > 16 && g >= 3) {
      out += k[d];
      if (pos == 12) out += k[15];
      continue;
    }
    if (d) {
      out += k[d];
      if (r) out += k[9 + r];
      sinceGroup = true;
    }
    // The group's unit is written when the group had a digit other than zero, so 100000000 is 一億
    // with no 万 after it.
    if (r == 0 && g > 0 && sinceGroup) {
      out += k[12 + g];
      sinceGroup = false;
    }
  }
  // the fraction
  int room = 15 - std::min(n, 15);
  std::string fracDigits;
  for (size_t i = static_cast<size_t>(n > 0 ? n : 0); i < digits.size(); ++i) fracDigits += digits[i];
  // The zeros after the point are not among the digits: 0.05 has "5" and p = -1, which makes "05".
  // They go in before the cut, so that it counts decimals.
  if (p < 0) fracDigits.insert(0, static_cast<size_t>(-p), '0');
  if (static_cast<int>(fracDigits.size()) > room) fracDigits.resize(static_cast<size_t>(room));
  while (!fracDigits.empty() && fracDigits.back() == '0') fracDigits.pop_back();
  if (!fracDigits.empty()) {
    out += '.';
    for (char c : fracDigits) out += k[c - '0'];
  }
  // Zero has written nothing yet, and a tiny negative value may have left just its sign.
  if (out.empty() || out == "-") out += k[0];
  return out;
}

// ---- the plain 15-digit form -------------------------------------------------------

std::string plain_number(double v) {
  if (v == 0) return "0";
  std::string digits;
  int p = 0;
  sigDigits(v, digits, p);
  std::string out = v < 0 ? "-" : "";
  // Values below 0.1 or from 1e15 up take an exponent of at least three digits: 0.05 gives
  // "5.e-002".
  if (p < 0 || p > 15) {
    out += digits.substr(0, 1);
    out += '.';
    out += digits.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%03d", p - 1 < 0 ? '-' : '+', std::abs(p - 1));
    return out + e;
  }
  char b[64];
  // p digits stand before the point, so 15 - p decimals make 15 significant ones: 123.45 is
  // printed with 12 decimals and then trimmed.
  std::snprintf(b, sizeof b, "%.*f", 15 - p, std::fabs(v));
  return out + trimZeros(b);
}

std::string render_number(const std::string& code, double value) {
  if (code == "General") return format_engine(code, value);  // nothing for the date pass
  // The two passes have their own length limits, 255 bytes here and 512 for the engine, so the
  // engine gets the code itself and not the shorter cut.
  std::string t = date_pass(code.size() > 255 ? code.substr(0, 255) : code, value);
  if (!t.empty()) return t;
  return format_engine(code.size() > 512 ? code.substr(0, 512) : code, value);
}

// Shared with the engine.
namespace numfmt_detail {
std::string sjis(const char16_t* u) { return sj(u); }
void round_decimal(double v, int d, std::string& i, std::string& f) { roundDecimal(v, d, i, f); }
void scientific_digits(double v, int k, int d, std::string& i, std::string& f, int& e) { scientific(v, k, d, i, f, e); }
// The era must be 0 to 4, as era_of returns it. These accessors do not check their index.
std::string era_name(int era, bool both) { return both ? names().eraName[era] : names().eraFirst[era]; }
char era_initial(int era) { return kEraInitial[era]; }
std::string weekday_ja(int day, bool full) { return full ? names().weekJa[day] : names().weekJaShort[day]; }
// Counts from 0 for January, whereas the month in DateParts counts from 1.
const char* month_name(int m) { return kMonths[m]; }
const char* day_name(int d) { return kDays[d]; }
std::string trim_zeros(const std::string& s) { return trimZeros(s); }
}  // namespace numfmt_detail

}  // namespace sheet2csv
