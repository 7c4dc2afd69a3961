/*
 * Checks the conversions between serial day numbers, instants, typed dates and displayed texts.
 * Day and Ymd go straight to ICU at GMT+9, so expected instants don't depend on the engine under
 * test. The tables of typed dates, non-dates and shown texts sit in functions that take a clock;
 * they run once as tests of their own and again under several machine time zones. ICU's Japanese
 * calendar serves as the second opinion on era names and era years.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "textformat/text_formatter.h"
#include "textformat_test_util.h"

namespace serial_dates_test {

using namespace tftest;
using icu::UnicodeString;

namespace {

using SerialDates = JapaneseFormats;

// 00:00 GMT+9 of a calendar day.
UDate Day(int y, int m, int d) {
  UErrorCode st = U_ZERO_ERROR;
  // createInstance takes ownership of the zone; the unique_ptr owns only the calendar.
  std::unique_ptr<icu::Calendar> cal(
      icu::Calendar::createInstance(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), st));
  // A new calendar holds the current time and set() reaches only down to the seconds, so without
  // clear() the current milliseconds would stay in the result.
  cal->clear();
  cal->set(y, m - 1, d, 0, 0, 0);
  return cal->getTime(st);
}

// The root locale keeps the digits ASCII whatever the default locale is. Milliseconds are printed
// because the instants made from serials lie 100 ms past the full second.
std::string Ymd(UDate u) {
  UErrorCode st = U_ZERO_ERROR;
  icu::SimpleDateFormat f(UnicodeString(u"yyyy-MM-dd HH:mm:ss.SSS"), icu::Locale::getRoot(), st);
  f.adoptTimeZone(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")));
  UnicodeString out;
  f.format(u, out);
  return S(out);
}

TEST_F(SerialDates, SerialTableBothWays) {
  // back is what the reverse conversion returns, which isn't always serial: 59 and 60 both land on
  // 1900-02-28 and come back as 60, while 59.5 lands on noon of 02-27 and comes back as 58.5. From
  // 61 on the two agree.
  struct Case { double serial; const char* shown; double back; };
  const Case kCases[] = {
      {0, "1899-12-31 00:00:00.100", 0},
      {1, "1900-01-01 00:00:00.100", 1},
      {58, "1900-02-27 00:00:00.100", 58},
      {59, "1900-02-28 00:00:00.100", 60},
      {59.5, "1900-02-27 12:00:00.100", 58.5},
      {60, "1900-02-28 00:00:00.100", 60},
      {61, "1900-03-01 00:00:00.100", 61},
      {25569, "1970-01-01 00:00:00.100", 25569},
      {39113.645833333336, "2007-01-31 15:30:00.100", 39113.645833333336},
  };
  CTextFormatter f(&clock_);
  // Midnight UTC of 1900-01-01 is -2208988800000; GMT+9 has its midnight 32400000 ms earlier,
  // which gives this number once the added 100 ms are taken off.
  EXPECT_EQ(f.GetStoUDate(1) - 100, -2209021200000.0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.serial);
    UDate u = f.GetStoUDate(c.serial);
    EXPECT_EQ(Ymd(u), c.shown);
    // 1e-9 of a day is less than 0.1 ms, so the 100 ms added on the way out (about 1.2e-6 of a
    // day) must be gone again on the way back.
    EXPECT_NEAR(f.GetUtoSDate(u), c.back, 1e-9);
  }
}

void CheckTypedDates(const fpbase::Clock& clock) {
  // A typed date reads 100 ms short of its serial, written here as 100 / 86400000.0 of a day; a
  // time alone, such as 10:00, has no such shortfall. serial and pattern count only where result
  // is 1; in the other rows they are fillers.
  struct Case { const char* value; int result; double serial; const char* pattern; };
  const Case kCases[] = {
      {"2007/01/31", 1, 39113 - 100 / 86400000.0, "yy/MM/dd"},
      {"2007/1/31 15:30", 1, 39113.645833333336 - 100 / 86400000.0, "yy/MM/dd HH:mm"},
      {"12/05", 1, 45631 - 100 / 86400000.0, "MM/dd"},  // current year 2024
      {"12月5日", 1, 45631 - 100 / 86400000.0, "MM'月'dd'日'"},
      {"10:00", 1, 10.0 / 24, "HH:mm"},
      {"02/29", 1, 45351 - 100 / 86400000.0, "MM/dd"},
      {"2月29日", 1, 45351 - 100 / 86400000.0, "MM'月'dd'日'"},
      {"H19.01.31", 1, 39113 - 100 / 86400000.0, "ge.MM.dd"},
      {"R6.05.01", 1, 45413 - 100 / 86400000.0, "ge.MM.dd"},
      {"R01.05.01", 1, 43586 - 100 / 86400000.0, "ge.MM.dd"},
      {"S64.01.07", 1, 32515 - 100 / 86400000.0, "ge.MM.dd"},
      {"1900/01/01", -1, 0, ""},
      {"1900/01/02", 1, 2 - 100 / 86400000.0, "yy/MM/dd"},
      {"", 0, 0, ""},
      {"a\nb", 0, 0, ""},
  };
  CTextFormatter f(&clock);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    UnicodeString serial, pattern;
    EXPECT_EQ(f.GetSerialDate(U(c.value), serial, pattern), c.result);
    if (c.result == 1) {
      ASSERT_FALSE(serial.isEmpty());
      // 1e-7 of a day is about 9 ms, fine enough to notice if the 100 ms were missing.
      EXPECT_NEAR(std::strtod(S(serial).c_str(), nullptr), c.serial, 1e-7);
      EXPECT_EQ(S(pattern), c.pattern);
    }
  }
}

void CheckNotDates(const fpbase::Clock& clock) {
  // Besides stray characters and impossible days, these hold era dates outside their era:
  // H01.01.07 is the day before 平成 begins, H31.05.01 is already 令和, and 大正 has no year 16. A plain
  // number such as 39113 is no typed date either.
  const char* kValues[] = {"2007/01/31x", "x2007/01/31", "2007/02/30", "12 34", "H19.02.30",
                           "H01.01.07",   "H31.05.01",   "R00.12.31", "T16.01.01", "Q19.01.31",
                           "H123.01.31",  "25:00",       "39113",     "02/30"};
  CTextFormatter f(&clock);
  for (const char* v : kValues) {
    SCOPED_TRACE(v);
    // The preset text tells a pattern left alone from one that was cleared. The return value is 1
    // here too, so a caller can recognise a non-date only by its empty serial.
    UnicodeString serial, pattern = U("kept");
    EXPECT_EQ(f.GetSerialDate(U(v), serial, pattern), 1);
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_EQ(S(pattern), "kept");
  }
}

void CheckDateTexts(const fpbase::Clock& clock) {
  struct Case { const char* pattern; const char* value; const char* shown; };
  // Several rows come in pairs around a change of era, such as 4594 and 4595, to fix the exact
  // day. The first year is written 元 after a full era name (令和元年) but 1 after the letter (R1).
  // Serials below 1 show as day 00 of January 1900.
  const Case kCases[] = {
      {"ggge'年'M'月'd'日'", "39113", "平成19年1月31日"},
      {"ge.MM.dd", "39113", "H19.01.31"},
      {"aK'時'mm'分'", "39113.645833333336", "午後3時30分"},
      {"yyyy'年'M'月'd'日('E')'", "39113", "2007年1月31日(水)"},
      {"yyyy/MM/dd H:mm", "0.416666666666667", "1900/01/00 10:00"},
      {"yyyy/MM/dd E", "0.5", "1900/01/00 日"},
      {"yyyy/MM/dd", "1", "1900/01/01"},
      {"ggge'年'", "32516", "平成元年"},                  // 1989-01-08
      {"ggge'年'", "45413", "令和6年"},                  // 2024-05-01
      {"ggge'年'M'月'd'日'", "43585", "平成31年4月30日"},
      {"ggge'年'M'月'd'日'", "43586", "令和元年5月1日"},
      {"ge.MM.dd", "43586", "R1.05.01"},
      {"ggge'年'", "4594", "明治45年"},                  // 1912-07-29
      {"ggge'年'", "4595", "大正元年"},                  // 1912-07-30
      {"ggge'年'", "9855", "大正15年"},                  // 1926-12-24
      {"ggge'年'", "9856", "昭和元年"},                  // 1926-12-25
      {"ggge'年'", "32515", "昭和64年"},                 // 1989-01-07
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.value);
    EXPECT_EQ(ShowWith(clock, c.pattern, c.value), c.shown);
  }
  CTextFormatter f(&clock);
  UnicodeString out;
  // Dates before 1900 have negative serials and are never shown; the eras
  // themselves start in 1868.
  EXPECT_FALSE(f.GetDateText(U("yyyy"), out, Day(1867, 12, 31)));
  // The year is passed in as the Gregorian one and overwritten with the era year, 1868 becoming 1,
  // so it has to be set before each call. A result of 0 means no era.
  int32_t year = 1867;
  EXPECT_EQ(f.GetWarekiType(year, Day(1867, 12, 31)), 0);
  year = 1868;
  EXPECT_EQ(f.GetWarekiType(year, Day(1868, 1, 1)), 1);
  EXPECT_EQ(year, 1);
  EXPECT_EQ(ShowWith(clock, "ggge'年'", "-5"), "-5");
  // A typed era date shows by the pattern, like any date.
  UnicodeString p = U("yyyy/MM/dd");
  EXPECT_TRUE(f.GetAutoFormat(p, U("R6.05.01"), out));
  EXPECT_EQ(S(out), "2024/05/01");
}

TEST_F(SerialDates, RecognisesTypedDates) { CheckTypedDates(clock_); }
TEST_F(SerialDates, NotDates) { CheckNotDates(clock_); }
TEST_F(SerialDates, DateTextsAndEras) { CheckDateTexts(clock_); }

TEST_F(SerialDates, FieldsOfSerials) {
  CTextFormatter f(&clock_);
  // The first argument picks the field: 0 to 5 are year, month, day, hour, minute and second, and
  // 6 is the weekday counted from Monday as 0, so a Wednesday gives 2.
  EXPECT_EQ(f.GetDateTime(6, 39113), 2);
  // As an instant 0.5 falls on 1899-12-31, yet the year must read 1900 to agree with the shown
  // 1900/01/00.
  EXPECT_EQ(f.GetDateTime(0, 0.5), 1900);
  EXPECT_EQ(f.GetDateTime(0, 39113.645833333336), 2007);
  EXPECT_EQ(f.GetDateTime(1, 39113.645833333336), 1);
  EXPECT_EQ(f.GetDateTime(2, 39113.645833333336), 31);
  EXPECT_EQ(f.GetDateTime(3, 39113.645833333336), 15);
  EXPECT_EQ(f.GetDateTime(4, 39113.645833333336), 30);
  EXPECT_EQ(f.GetDateTime(5, 39113.645833333336), 0);
  EXPECT_EQ(f.GetDateTime(6, 39119), 1);  // Tuesday
  // A serial that can't be turned into a date gives -1, which no field can have as its value.
  EXPECT_EQ(f.GetDateTime(0, NAN), -1);
  EXPECT_EQ(f.GetDateTime(0, 1e300), -1);
  // The week begins on different days in these locales, so an index counted from the locale's
  // first weekday would change from one to the next. A new formatter is made after each switch.
  const char* kLocales[] = {"en_US", "de_DE", "ar_EG", "ja_JP", "th_TH"};
  for (const char* name : kLocales) {
    UErrorCode st = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), st);
    CTextFormatter::TermLocaleInfo();
    GetTextFormatSettings().SetLocaleName(UnicodeString());
    CTextFormatter g(&clock_);
    EXPECT_EQ(g.GetDateTime(6, 39113), 2) << name;
  }
}

TEST_F(SerialDates, ClockGivesTodayNowAndYear) {
  // 2024-06-15 12:00 UTC: 21:00 in Tokyo, 08:00 in New York.
  struct Case { int offset; double today, time; };
  // Offsets are minutes east of UTC. With -780, noon goes back 13 hours to 23:00 of the day
  // before, so today drops to 45457 while the others stay on 45458.
  const Case kCases[] = {{540, 45458, 21.0 / 24}, {-240, 45458, 8.0 / 24}, {0, 45458, 0.5}, {-780, 45457, 23.0 / 24}};
  for (const Case& c : kCases) {
    fpbase::FixedClock clock(kNow, c.offset);
    CTextFormatter f(&clock);
    EXPECT_EQ(f.GetSerialNowDate(), c.today) << c.offset;
    EXPECT_NEAR(f.GetSerialNowTime(), c.time, 1e-9) << c.offset;
  }
  fpbase::FixedClock newYear(1704034800, 540);  // 2023-12-31 15:00 UTC = 2024-01-01 00:00 in Tokyo
  // A date typed without a year takes the year of the clock's local time. The same instant is 2024
  // at +540 and 2023 at -300, so 01/02 reads as two different days, and 02/29 exists only under
  // the first clock.
  CTextFormatter f(&newYear);
  UnicodeString serial, pattern;
  ASSERT_EQ(f.GetSerialDate(U("01/02"), serial, pattern), 1);
  // Adding 0.5 before floor makes up for the 100 ms by which a typed date falls short; a bare
  // floor would give the day before.
  EXPECT_EQ(std::floor(std::strtod(S(serial).c_str(), nullptr) + 0.5), 45293);  // 2024-01-02
  EXPECT_EQ(f.GetSerialDate(U("02/29"), serial, pattern), 1);
  EXPECT_FALSE(serial.isEmpty());
  fpbase::FixedClock lateYear(1704034800, -300);  // still 2023 in New York
  CTextFormatter g(&lateYear);
  ASSERT_EQ(g.GetSerialDate(U("01/02"), serial, pattern), 1);
  EXPECT_EQ(std::floor(std::strtod(S(serial).c_str(), nullptr) + 0.5), 44928);  // 2023-01-02
  EXPECT_EQ(g.GetSerialDate(U("02/29"), serial, pattern), 1);
  EXPECT_TRUE(serial.isEmpty());
}

TEST_F(SerialDates, EntryFormats) {
  CTextFormatter f(&clock_);
  // The parts of the serial decide the format: below 1 only a time, with a fraction both date and
  // time, and a whole number only a date.
  EXPECT_EQ(S(f.GetInputDateTimeFormat(U("0.5"))), "HH:mm:ss");
  EXPECT_EQ(S(f.GetInputDateTimeFormat(U("39113.5"))), "yyyy/MM/dd HH:mm:ss");
  EXPECT_EQ(S(f.GetInputDateTimeFormat(U("39113"))), "yyyy/MM/dd");
}

// The era and era year of every day against ICU's Japanese calendar, which
// starts Meiji on 1868-09-08 (before it, the Keiō era: our Meiji 1).
TEST_F(SerialDates, ErasMatchJapaneseCalendar) {
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale jp("ja_JP@calendar=japanese");
  icu::SimpleDateFormat oracle(UnicodeString(u"GGGG'|'y"), jp, st);
  ASSERT_TRUE(U_SUCCESS(st));
  // The formatter takes over this calendar, which replaces its own in the machine's default zone;
  // otherwise the day limits would move with the machine.
  oracle.adoptCalendar(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), jp, st));
  CTextFormatter f(&clock_);
  UnicodeString keio;
  oracle.format(Day(1868, 9, 7), keio);
  EXPECT_EQ(S(keio), "慶応|4");
  int32_t year = 1868;
  EXPECT_EQ(f.GetWarekiType(year, Day(1868, 9, 7)), 1);
  EXPECT_EQ(year, 1);
  // Indexed by the number GetWarekiType returns; entry 0, no era, is empty and so can't match
  // ICU's text.
  static const char16_t* kNames[] = {u"", u"明治", u"大正", u"昭和", u"平成", u"令和"};
  int failures = 0;
  std::unique_ptr<icu::Calendar> gregorian(
      icu::Calendar::createInstance(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), st));
  // GMT+9 has no daylight saving, so steps of 86400000 ms stay on midnight, and the hour added
  // inside the loop keeps each probe well within its day. The loop gives up after five failures,
  // as one wrong era limit would otherwise report thousands of days.
  for (UDate d = Day(1868, 9, 8), end = Day(2100, 12, 31); d <= end && failures < 5; d += 86400000.0) {
    UnicodeString theirs;
    oracle.format(d + 3600000.0, theirs);
    int32_t bar = theirs.indexOf(u'|');
    UnicodeString era(theirs, 0, bar), yearText(theirs, bar + 1);
    // Our era and year from the table; from 1900 on also as shown.
    gregorian->setTime(d + 3600000.0, st);
    const int32_t gregorianYear = gregorian->get(UCAL_YEAR, st);
    // GetWarekiType overwrites y, while the Gregorian year is needed again for the check against
    // 1900.
    int32_t y = gregorianYear;
    int number = f.GetWarekiType(y, d + 3600000.0);
    UnicodeString ours = UnicodeString(kNames[number]) + UnicodeString(u"|") + UnicodeString::fromUTF8(std::to_string(y));
    if (ours != theirs) {
      ADD_FAILURE() << Ymd(d) << ": " << S(ours) << " vs " << S(theirs);
      ++failures;
    }
    if (gregorianYear >= 1900) {
      UnicodeString shown;
      ASSERT_TRUE(f.GetDateText(U("ggge"), shown, d + 3600000.0)) << Ymd(d);
      // ICU's plain y writes an era's first year as 1, where ggge shows 元, so that one case is
      // translated before comparing.
      UnicodeString expected = era + (yearText == U("1") ? U("元") : yearText);
      if (shown != expected) {
        ADD_FAILURE() << Ymd(d) << ": " << S(shown) << " vs " << S(theirs);
        ++failures;
      }
    }
  }
}

// A date typed in the data shows through the field's pattern as its serial
// would, century and era included; a text that is no date stays as it is.
// ICU's Japanese calendar judges the era form.
TEST_F(SerialDates, TypedDatesShowByTheFieldsPattern) {
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale jp("ja_JP@calendar=japanese");
  // The jpanyear numbering makes ICU write the first year of an era as 元, so 2019-05-01 gives
  // 令和元年5月1日 and can be compared directly.
  icu::SimpleDateFormat era(UnicodeString(u"Gy'年'M'月'd'日'"), UnicodeString(u"y=jpanyear"), jp, st);
  ASSERT_TRUE(U_SUCCESS(st)) << u_errorName(st);
  era.adoptCalendar(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), jp, st));
  struct Typed {
    const char* text;
    int y, m, d;
  };
  const Typed kDates[] = {{"2024/01/05", 2024, 1, 5}, {"2024/1/5", 2024, 1, 5},   {"2019/05/01", 2019, 5, 1},
                          {"1989/01/07", 1989, 1, 7}, {"1989/01/08", 1989, 1, 8}, {"2024-12-05", 2024, 12, 5}};
  for (const Typed& t : kDates) {
    SCOPED_TRACE(t.text);
    UnicodeString theirs;
    era.format(Day(t.y, t.m, t.d) + 3600000.0, theirs);
    EXPECT_EQ(Show("ggge'年'M'月'd'日'", t.text), S(theirs));
    char ymd[64], yy[64];
    std::snprintf(ymd, sizeof ymd, "%d年%d月%d日", t.y, t.m, t.d);
    std::snprintf(yy, sizeof yy, "%02d/%02d/%02d", t.y % 100, t.m, t.d);
    EXPECT_EQ(Show("yyyy'年'M'月'd'日'", t.text), ymd);
    EXPECT_EQ(Show("yy/MM/dd", t.text), yy);
  }
  for (const char* pattern : {"ggge'年'M'月'd'日'", "yyyy'年'M'月'd'日'", "yy/MM/dd"})
    for (const char* text : {"2024/13/40", "abc", "2024-13-05"}) EXPECT_EQ(Show(pattern, text), text) << pattern;
}

// What the dates show depends on GMT+9 and the injected clock only, never
// on the machine's zone.
TEST_F(SerialDates, SameUnderEveryMachineZone) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv. saved itself is used later only
  // to tell an unset variable from one that was set.
  const std::string savedTz = saved ? saved : "";
  // createDefault returns a copy that the caller owns; adoptDefault takes it back at the end, so
  // it must not be deleted here.
  icu::TimeZone* savedIcu = icu::TimeZone::createDefault();
  std::string reference;
  for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Pacific/Kiritimati"}) {
    setenv("TZ", zone, 1);
    tzset();
    // The C library and ICU each keep a default zone of their own, so both are switched, with
    // tzset making the C library read TZ again.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(UnicodeString::fromUTF8(zone)));
    SCOPED_TRACE(zone);
    CheckTypedDates(clock_);
    CheckNotDates(clock_);
    CheckDateTexts(clock_);
    CTextFormatter f(&clock_);
    std::string all;
    // The results are gathered into one string, and the first zone's string becomes the reference
    // for the others. This also catches differences in values the tables don't list, up to noon of
    // 9999-12-31.
    for (const char* v : {"39113.645833333336", "0.5", "1", "61", "43586", "2958465.5"}) {
      UnicodeString out;
      f.GetDateText(U("yyyy/MM/dd HH:mm:ss E ggge"), out, f.GetStoUDate(std::strtod(v, nullptr)));
      all += S(out) + "|";
      for (int t = 0; t <= 6; ++t) all += std::to_string(f.GetDateTime(t, std::strtod(v, nullptr))) + ",";
    }
    for (const char* v : {"2007/01/31", "12/05", "10:00", "H19.01.31", "R6.05.01", "2007年01月31日"}) {
      UnicodeString serial, pattern;
      all += std::to_string(f.GetSerialDate(U(v), serial, pattern)) + S(serial) + S(pattern) + "|";
    }
    if (reference.empty())
      reference = all;
    else
      EXPECT_EQ(all, reference) << zone;
  }
  if (saved) setenv("TZ", savedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
  icu::TimeZone::adoptDefault(savedIcu);
  // Equal strings prove little if they are all empty or wrong alike, so one known date has to
  // appear in the reference.
  EXPECT_NE(reference.find("2007/01/31 15:30:00 水 平成19|"), std::string::npos) << reference;
}

}  // namespace

}  // namespace serial_dates_test
