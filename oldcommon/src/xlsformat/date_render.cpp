// Date and time sections over serial days of the 1900 and 1904 systems, with the Japanese eras.
#include <cmath>
#include <cstdio>

#include "xlsformat_internal.h"

namespace QelCommon {

using namespace xlsformat;

namespace {

// The weekday tables are indexed by WeekOfNum's result, where 0 is Sunday; the month tables below
// are indexed by month minus 1.
const char16_t* const kShortWeekdays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
const char16_t* const kLongWeekdays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                         u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kShortMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const char16_t* const kLongMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kMonthInitials[] = {u"J", u"F", u"M", u"A", u"M", u"J", u"J", u"A", u"S", u"O", u"N", u"D"};
const char16_t* const kJapaneseWeekdays[] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};
const char16_t* const kJapaneseLongWeekdays[] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日",
                                                 u"木曜日", u"金曜日", u"土曜日"};

// One era: its last serial day in either date system, and the number taken from the calendar year
// to get the era year. With offset 2018, the year 2024 is era year 6.
struct Era {
  uint32_t last1900;
  uint32_t last1904;
  int offset;
  const char16_t* initial;
  const char16_t* kanji;
  const char16_t* name;
};
constexpr int kEraCount = 5;
// Rows run from oldest to newest because RekiOfNum takes the first match. The two serial columns
// differ by 1462 days, the distance between the date systems. case31NoName refers to row 3 by
// number, so a new era belongs at the end.
const Era kEras[kEraCount] = {
    {4594, 3132, 1867, u"M", u"明", u"明治"},
    {9855, 8393, 1911, u"T", u"大", u"大正"},
    {32515, 31053, 1925, u"S", u"昭", u"昭和"},
    {43585, 42123, 1988, u"H", u"平", u"平成"},
    {0xFFFFFFFFu, 0xFFFFFFFFu, 2018, u"R", u"令", u"令和"},
};

// "r" (R1) writes the era name except in Heisei.
bool case31NoName(int era, char16_t c, char16_t n) { return c == u'R' && n == u'1' && era == 3; }

// Serials whose elapsed seconds still fit 64 bits with room to spare.
constexpr double kLargestTimeSerial = 1e13;

UnicodeString number(long long v, bool two) {
  char buf[32];
  std::snprintf(buf, sizeof buf, two ? "%02lld" : "%lld", v);
  return UnicodeString(buf);
}

UnicodeString fixedDigits(long long v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", digits, v);
  return UnicodeString(buf);
}

// A field's digits in the numerals of a DBNum kind, one by one; the columns they take.
int toNumerals(UnicodeString& text, uint8_t dbNum) {
  UnicodeString out;
  int columns = 0;
  for (int32_t i = 0; i < text.length(); ++i) columns += XlsFormatString::sethanzenNumS(out, dbNum, text[i]);
  text = out;
  return columns;
}

// A field's value in the kanji form with units of DBNum kinds 1 and 2 (十五, 拾伍), without
// leading zeros; the columns it takes.
int toKanjiForm(UnicodeString& text, long long v, uint8_t dbNum) {
  text.remove();
  // From a hundred up the general number writer takes over, as the code below knows no unit above
  // ten.
  if (v >= 100) return appendGeneral(text, double(v), 64, dbNum);
  int columns = 0;
  if (v >= 10) {
    // Below a hundred a ten stands alone in either kind: 十五, 拾伍.
    if (v >= 20) {
      XlsFormatString::setzenNum(text, dbNum, int(v / 10));
      columns += 2;
    }
    XlsFormatString::setzenTani(text, dbNum, 0);
    columns += 2;
  }
  // A zero units digit is left out after a ten, so 20 is two characters and four columns, but a
  // value of 0 still needs its one numeral or the field would be empty.
  if (v % 10 != 0 || v == 0) {
    XlsFormatString::setzenNum(text, dbNum, int(v % 10));
    columns += 2;
  }
  return columns;
}

}  // namespace

// Up to 2079 the century rule is not applied, so 1900 counts as a leap year. The 1900 system
// depends on this: its serial 60 is 29 February 1900, and all later dates are counted past that
// day. The year 2000 is a leap year under both rules, and from 2080 the full Gregorian rule holds,
// so 2100 has 365 days.
int16_t XlsFormatString::DateOfYear(int year) {
  if (year <= 2079) return year % 4 == 0 ? 366 : 365;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366 : 365;
}

// February takes its length from DateOfYear, so the two agree about 1900. A month outside 1 to 12
// has 0 days.
int16_t XlsFormatString::DateOfMonth(int year, int month) {
  static const int16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && DateOfYear(year) == 366) return 29;
  return kDays[month - 1];
}

// Returns 0 for Sunday. For 1900 the caller has already added 6, so serial 1 arrives as 7 and
// gives Sunday. For 1904 the 5 is added here, so serial 0 gives Friday; the 64-bit sum can't wrap.
int16_t XlsFormatString::WeekOfNum(uint32_t count, int base) {
  return int16_t(base == 1900 ? count % 7 : (uint64_t(count) + 5) % 7);
}

// An era's last day still belongs to it: in the 1900 system serial 43585 gives era 3 and 43586
// gives era 4. Whatever passes the first four rows falls in the last one.
int16_t XlsFormatString::RekiOfNum(uint32_t serial, int base) {
  for (int i = 0; i < kEraCount - 1; ++i) {
    if ((base == 1904 ? kEras[i].last1904 : kEras[i].last1900) >= serial) return int16_t(i);
  }
  return int16_t(kEraCount - 1);
}

// The year parameter is input as well as output: 1904 on entry selects that date system, and
// anything else means 1900. Returns the year, or 0 when the serial is negative, NaN or past the
// year 9999; year, month and day are then left as they were.
int16_t XlsFormatString::fmtdate(double serial, int16_t& year, int16_t& month, int16_t& day, int16_t& weekday,
                                 int16_t& era) {
  const int base = year == 1904 ? 1904 : 1900;
  const double limit = base == 1904 ? 2957004 : 2958466;
  // The negated comparison is deliberate in effect: NaN fails it too, so the cast below sees a
  // finite value within range.
  if (!(serial >= 0) || serial >= limit) return 0;
  int64_t n = int64_t(std::trunc(serial));
  weekday = WeekOfNum(uint32_t(n + (base == 1900 ? 6 : 0)), base);
  era = RekiOfNum(uint32_t(n), base);
  bool dayZero = false;
  // Makes n a zero-based day count. In the 1900 system serial 1 is 1 January, so one is taken off,
  // and serial 0 is shown as day 0 of January 1900. In the 1904 system serial 0 already is 1
  // January.
  if (base == 1900) {
    if (n == 0) {
      dayZero = true;
    } else {
      --n;
    }
  }
  // Whole years and then whole months are taken off n, which leaves the zero-based day of the
  // month. Serial 60 of the 1900 system starts as 59, loses 31 for January, and ends as 28, that
  // is 29 February.
  int y = base;
  while (n >= DateOfYear(y)) n -= DateOfYear(y++);
  int m = 1;
  while (m < 12 && n >= DateOfMonth(y, m)) n -= DateOfMonth(y, m++);
  if (y > 9999) return 0;
  year = int16_t(y);
  month = int16_t(m);
  day = int16_t(dayZero ? 0 : n + 1);
  return year;
}

// Gives one part of a serial's time: 0 hour, 1 minute, 2 second, 3 elapsed hours, 4 elapsed
// minutes, 5 seconds since midnight, 6 milliseconds. digits is the number of decimals shown with
// the seconds and decides how they round.
int64_t XlsFormatString::fmttime(double serial, int16_t part, uint8_t digits) {
  if (!(std::fabs(serial) < kLargestTimeSerial)) return 0;
  const double whole = std::trunc(serial);
  const double f = serial - whole;
  const int64_t days = int64_t(whole);
  const int64_t p = digits == 1 ? 10 : digits == 2 ? 100 : digits == 3 ? 1000 : 1;
  // The remainder keeps a fraction that rounds up to a full second at 0 instead of 1000.
  if (part == 6) return int64_t(std::trunc(f * 86400000.0 + 0.5)) % 1000;
  // Rounds at the last decimal shown, then cuts to whole seconds. At 1.7 seconds, no decimals give
  // 2, while one decimal gives 17 tenths and so 1, leaving the .7 to the decimal field. Minutes
  // and hours are derived from this rounded value, so 59.7 seconds without decimals carries into
  // the minute.
  const int64_t S = int64_t(std::trunc(f * double(p) * 86400.0 + 0.5)) / p;
  const int64_t s = S % 60;
  int64_t M = (S - s) / 60;
  // Days are added for the elapsed parts alone. The clock hour can still reach 24 when the last
  // second of a day rounds up, and fmtnumD reduces it.
  if (part == 3 || part == 4) M += days * 1440;
  const int64_t m = M % 60;
  const int64_t H = (M - m) / 60;
  switch (part) {
    case 0: return H;
    case 1: return m;
    case 2: return s;
    case 3: return H;
    case 4: return M;
    case 5: return S;
    default: return 0;
  }
}

// Walks the pattern written by Parser, in which a date or time field is a letter and a digit and
// literal text stands in quotes. Returns 0, or -3 with the output replaced by hash signs when the
// value can't be shown or doesn't fit.
int16_t XlsFormatString::fmtnumD(FMT& f, double serial, const QLValue& widthValue, UnicodeString& output,
                                 XlsFitTest fits, QLLength length, int first, int second, void* context) const {
  const int width = widthOf(widthValue);
  output.remove();
  const bool system1904 = isDate1904();
  auto fail = [&]() {
    output = hashes(width);
    return int16_t(-3);
  };
  if (!std::isfinite(serial)) return fail();
  int columns = 0;
  if (serial < 0) {
    // A negative serial can be shown in the 1904 system, as a minus sign and the fields of its
    // absolute value; the 1900 system has no form for it.
    if (!system1904) return fail();
    output += u'-';
    ++columns;
    serial = -serial;
  }
  if (serial >= kLargestTimeSerial) return fail();
  const uint8_t digits = f.decPlaces;
  bool haveDate = false;
  int16_t year = 0, month = 0, day = 0, weekday = 0, era = 0;
  // The date is worked out when the first date field asks for it. A section with time fields alone
  // therefore still formats a serial beyond the last date, such as 3000000 in elapsed hours.
  auto date = [&]() {
    if (!haveDate) {
      // fmtdate reads the date system from year, so it must be seeded before the call.
      year = int16_t(GetYearBase());
      if (!fmtdate(serial, year, month, day, weekday, era)) return false;
      haveDate = true;
    }
    return true;
  };
  Fill fillAt;
  const UnicodeString& p = f.pattern;
  for (int32_t i = 0; i < p.length();) {
    const char16_t c = p[i];
    UnicodeString t;
    int tColumns = -1;  // the columns of t when they are not its length
    // A number field: as written without a DBNum kind; with one, years and every field of kind 3
    // digit by digit, other fields in the kanji form, and the first year of an era as 元 (kinds 1
    // and 2).
    auto field = [&](long long v, bool two, bool digitWise, bool eraYear) {
      t = number(v, two);
      if (!f.dbNum) return;
      if (eraYear && v == 1 && f.dbNum != 3) {
        t = u"元";
        tColumns = 2;
      } else if (digitWise || f.dbNum == 3) {
        tColumns = toNumerals(t, f.dbNum);
      } else {
        tColumns = toKanjiForm(t, v, f.dbNum);
      }
    };
    const char16_t n = i + 1 < p.length() ? p[i + 1] : 0;
    if (c == u'"') {
      int32_t end = p.indexOf(u'"', i + 1);
      if (end < 0) end = p.length();
      t.setTo(p, i + 1, end - i - 1);
      i = end + 1;
    } else if (c == u'\\' && n == u'"') {
      t = u"\"";
      i += 2;
    } else if (c == u'*' && n) {
      // The fill is just noted here, because its length depends on the finished text.
      if (fill) fillAt = {true, output.length(), n};
      i += 2;
    } else if (c == u'.' || c == u'%' || c == u'/') {
      t = c;
      ++i;
    } else if (c == u'0') {
      // Up to three zeros form one field of second decimals. At 1.96 seconds with one decimal, 960
      // milliseconds round to 10 tenths and show as 0, while fmttime has already raised the
      // seconds to 2, giving 2.0.
      int k = 1;
      while (k < 3 && i + k < p.length() && p[i + k] == u'0') ++k;
      const int64_t ms = fmttime(serial, 6, digits);
      const int64_t v = k == 1 ? int64_t(std::trunc(double(ms) * 0.01 + 0.5)) % 10
                        : k == 2 ? int64_t(std::trunc(double(ms) * 0.1 + 0.5)) % 100 : ms;
      t = fixedDigits(v, k);
      if (f.dbNum) tColumns = toNumerals(t, f.dbNum);
      i += k;
    } else if ((c == u'A' || c == u'a') && (startsAt(p, i, u"AM/PM") || startsAt(p, i, u"am/pm") ||
                                            startsAt(p, i, u"A/P") || startsAt(p, i, u"a/p"))) {
      const int32_t len = p[i + 1] == u'/' ? 3 : 5;
      const int32_t half = len == 3 ? 1 : 2;
      const bool morning = fmttime(serial, 0, 0) < 12;
      // The marker is copied out of the pattern, so it keeps the case and length the format code
      // used.
      t.setTo(p, morning ? i : i + half + 1, half);
      i += len;
    } else if (n >= u'1' && n <= u'7' && (c == u'D' || c == u'M' || c == u'Y' || c == u'R')) {
      if (!date()) return fail();
      i += 2;
      const int eraYear = year - kEras[era].offset;
      // Folds letter and digit into one case number: D codes start at 0, M at 10, Y at 20 and R at
      // 30, so R4 is case 34.
      switch (c == u'D' ? n - u'0' : c == u'M' ? 10 + n - u'0' : c == u'Y' ? 20 + n - u'0' : 30 + n - u'0') {
        case 1: field(day, false, false, false); break;
        case 2: field(day, true, false, false); break;
        case 3: t = kShortWeekdays[weekday]; break;
        case 4: t = bookVersion == 0x0800 ? kLongWeekdays[weekday] : kJapaneseWeekdays[weekday]; break;
        case 5: t = kJapaneseWeekdays[weekday]; break;
        case 6: t = kJapaneseLongWeekdays[weekday]; break;
        case 11: field(month, false, false, false); break;
        case 12: field(month, true, false, false); break;
        case 13: t = kShortMonths[month - 1]; break;
        case 14: t = kLongMonths[month - 1]; break;
        case 15: t = kMonthInitials[month - 1]; break;
        case 22: field(year % 100, true, true, false); break;
        case 24: {
          char buf[8];
          std::snprintf(buf, sizeof buf, "%04d", int(year));
          t = UnicodeString(buf);
          if (f.dbNum) tColumns = toNumerals(t, f.dbNum);
          break;
        }
        case 31:
        case 32: {
          // "r" shows no name in Heisei.
          const UnicodeString name = case31NoName(era, c, n) ? UnicodeString() : UnicodeString(kEras[era].name);
          field(eraYear, true, false, true);
          if (tColumns >= 0) tColumns += name.length();
          t = name + t;
          break;
        }
        case 33: t = kEras[era].initial; break;
        case 34: t = kEras[era].kanji; break;
        case 35: t = kEras[era].name; break;
        case 36: field(eraYear, false, false, true); break;
        case 37: field(eraYear, true, false, true); break;
        default: break;
      }
    } else if (n >= u'1' && n <= u'4' && (c == u'h' || c == u'm' || c == u's')) {
      i += 2;
      const bool two = n == u'2' || n == u'4';
      int64_t v = 0;
      if (n <= u'2') {
        if (c == u'h') {
          v = fmttime(serial, 0, digits);
          // On a 12-hour clock both 0 and 12 show as 12, and 13 shows as 1. On a 24-hour clock a
          // rounded-up 24 shows as 0.
          v = f.hasAmPm ? (v % 12 == 0 ? 12 : v % 12) : v % 24;
        } else {
          v = fmttime(serial, c == u'm' ? 1 : 2, digits) % 60;
        }
      } else if (c == u'h') {
        v = fmttime(serial, 3, digits);
      } else if (c == u'm') {
        v = fmttime(serial, 4, digits);
      } else {
        // Part 5 covers the time of day alone, unlike parts 3 and 4, so the whole days are added
        // here: serial 1.5 gives 43200 + 86400 = 129600.
        v = fmttime(serial, 5, digits) + int64_t(std::trunc(serial)) * 86400;
      }
      field(v, two, false, false);
    } else {
      ++i;
    }
    if (!t.isEmpty()) {
      output += t;
      columns += tColumns >= 0 ? tColumns : t.length();
    }
    // Without a callback the width is checked in columns after each item, where a full-width
    // character may take two. With a callback the finished text is judged once, below, and a true
    // result means it does not fit.
    if (!fits && columns > width) return fail();
  }
  if (fits && fits(context, output, length, first, second)) return fail();
  fillAt.apply(output, width);
  return 0;
}

}  // namespace QelCommon
