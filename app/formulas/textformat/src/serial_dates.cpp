// Serial dates, date texts typed by the user, date-time patterns with the
// Japanese era place-holders, and the clock. All date fields are read and
// written in the fixed zone GMT+9, whatever the machine's zone.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/fieldpos.h>
#include <unicode/gregocal.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "format_strings.h"
#include "text_util.h"
#include "textformat/text_formatter.h"

using icu::UnicodeString;
using namespace textformat;

namespace {

constexpr double kDayMs = 86400000.0;
// 10000-01-01: serials from here on are no dates.
constexpr double kSerialLimit = 2958466.0;

// An era lasts until the firstDay of the next row; no end date is stored. Era year plus offset
// gives the Gregorian year: Reiwa 1 + 2018 = 2019.
struct Era {
  int number;
  const char16_t* name;
  char16_t letter;
  UDate firstDay;  // 00:00 GMT+9
  int offset;      // era year = year - offset
  int inputIndex;  // input format of dates written with the letter
};

// Rows stay in order of firstDay, because EraOfDate searches backwards and takes the first row
// that has begun. Each row needs an inputIndex of its own, as EraOfInput returns the first match.
const Era kEras[] = {
    {1, u"明治", u'M', -3218864400000.0, 1867, 8},
    {2, u"大正", u'T', -1812186000000.0, 1911, 9},
    {3, u"昭和", u'S', -1357635600000.0, 1925, 10},
    {4, u"平成", u'H', 600188400000.0, 1988, 11},
    {5, u"令和", u'R', 1556636400000.0, 2018, 15},
};
constexpr int kEraCount = sizeof kEras / sizeof kEras[0];

const Era* EraOfDate(UDate date) {
  for (int i = kEraCount - 1; i >= 0; --i)
    if (date >= kEras[i].firstDay) return &kEras[i];
  return nullptr;
}

const Era* EraOfInput(int inputIndex) {
  for (const Era& e : kEras)
    if (e.inputIndex == inputIndex) return &e;
  return nullptr;
}

// ICU's strict parse wants two digits for "dd" and "mm"; typed dates such as
// "12月5日" have one. Numeric fields other than the year are parsed by their
// one-letter form, which takes one or more digits.
UnicodeString ParsingPattern(const UnicodeString& pattern) {
  // Repeats of a field letter are dropped, so "yyyy/MM/dd" becomes "yyyy/M/d". Quoted text is
  // copied untouched; a doubled quote flips the flag twice and leaves it as it was.
  UnicodeString out;
  bool quoted = false;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    char16_t c = pattern.charAt(i);
    if (c == u'\'') quoted = !quoted;
    if (!quoted && (c == u'M' || c == u'd' || c == u'H' || c == u'm' || c == u's') && !out.isEmpty() &&
        out.charAt(out.length() - 1) == c && i > 0 && pattern.charAt(i - 1) == c)
      continue;
    out += c;
  }
  return out;
}

bool IsAsciiDigit(UChar32 c) { return c >= u'0' && c <= u'9'; }

// Input formats without a year, and the format that reads them with one.
bool IsWithoutYear(int input) { return input == 3 || input == 4 || input == 5 || input == 13; }
int WithYearFormat(int input) { return input == 13 ? 2 : input - 3; }
// In 2024, "12月5日" for format 13 becomes "2024/12/5", which format 2 reads. For the other formats
// the typed text follows the year and slash unchanged.
UnicodeString WithYear(int input, const UnicodeString& value, int32_t year) {
  UnicodeString rest = value;
  if (input == 13) {
    rest.findAndReplace(UnicodeString(u"月"), UnicodeString(u"/"));
    rest.findAndReplace(UnicodeString(u"日"), UnicodeString());
  }
  return UnicodeString::fromUTF8(std::to_string(year)) + UnicodeString(u"/") + rest;
}

UnicodeString SerialText(double serial) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.20f", serial);
  std::string s(buf);
  size_t dot = s.find('.');
  // Zeros go only when there is a point, or a whole 45000 would lose its own. "45000.500..."
  // becomes "45000.5"; "45000.000..." loses the bare point as well.
  if (dot != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return UnicodeString::fromUTF8(s);
}

// Text that does not start with a number gives 0, which a caller cannot tell from a real zero.
double ToDouble(const UnicodeString& text) {
  std::string s = Narrow(text);
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

namespace {

// Making an ICU date format loads locale data and takes far longer than copying one, and a
// formatter is made for every text drawn: each locale's formats and fixed dates are made once.
struct FixedDates {
  UDate u1900, uFeb28, u1970;
};

// One lock guards both caches below. It is not recursive: code holding it must not call anything
// that reaches NewDateFormat, such as GetTtoUDate.
std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, FixedDates>& FixedDatesCache() {
  static std::map<std::string, FixedDates> cache;
  return cache;
}

// Entries are prototypes and leave the cache only as clones, since callers change the pattern of
// the format they get. A null entry records that the locale's format could not be made, and it is
// not tried again.
std::map<std::string, std::unique_ptr<icu::DateFormat>>& DateFormatCache() {
  static std::map<std::string, std::unique_ptr<icu::DateFormat>> cache;
  return cache;
}

// Numbers are not reused while the process runs, so answers kept for one formatter are not taken
// for those of a later one at the same address.
uint64_t NextFormatterSerial() {
  static std::atomic<uint64_t> made{0};
  return ++made;
}

}  // namespace

CTextFormatter::CTextFormatter(const fpbase::Clock* clock)
    : m_serial(NextFormatterSerial()), m_clock(clock ? clock : fpbase::defaultEnvironment().clock) {
  std::time_t now = m_clock->now();
  // The clock's offset is added and the sum split as UTC, so the local date follows the given
  // clock and not the machine's time zone.
  std::time_t local = now + static_cast<std::time_t>(m_clock->utcOffsetMinutes(now)) * 60;
  gmtime_r(&local, &m_localTime);
  SetupDefaultLocale();
  const std::string key = m_lang ? std::string(m_locale.getName()) : std::string();
  if (m_lang) {
    // The lock must end with this block: the conversions below reach NewDateFormat, which takes
    // the same mutex.
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto it = FixedDatesCache().find(key);
    if (it != FixedDatesCache().end()) {
      m_u1900 = it->second.u1900, m_uFeb28 = it->second.uFeb28, m_u1970 = it->second.u1970;
      return;
    }
  }
  // Each date is converted, whether the one before converted or not.
  const bool made1900 = GetTtoUDate(UnicodeString(u"1900/01/01"), 2, m_u1900);
  const bool madeFeb28 = GetTtoUDate(UnicodeString(u"1900/02/28"), 2, m_uFeb28);
  const bool made1970 = GetTtoUDate(UnicodeString(u"1970/01/01"), 2, m_u1970);
  const bool made = made1900 && madeFeb28 && made1970;
  // Dates that did not convert (the date patterns not loaded yet) are not kept for later formatters.
  if (m_lang && made) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    FixedDatesCache()[key] = FixedDates{m_u1900, m_uFeb28, m_u1970};
  }
}

CTextFormatter::~CTextFormatter() = default;

// The formatter owns the result and shares it among its methods, which put their own patterns on
// it. Apply a pattern before formatting and expect a later call to replace it. Null while no
// locale is set up.
icu::DateFormat* CTextFormatter::MakeDateFormat(bool strict) {
  SetupDefaultLocale();
  if (!m_lang) return nullptr;
  std::unique_ptr<icu::DateFormat>& made = m_dateFormats[strict ? 1 : 0];
  if (!made) made = NewDateFormat(strict);
  return made.get();
}

std::unique_ptr<icu::DateFormat> CTextFormatter::NewDateFormat(bool strict) {
  const std::string key = std::string(m_locale.getName()) + (strict ? "/strict" : "/lenient");
  std::unique_ptr<icu::DateFormat> f;
  {
    // The lock is not held while locale data loads. Two threads that miss together may both make
    // the format; the later one replaces the prototype, and each goes on with its own copy.
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto it = DateFormatCache().find(key);
    if (it != DateFormatCache().end()) {
      if (!it->second) return nullptr;
      f.reset(it->second->clone());
    }
  }
  if (!f) {
    f = MakeLocaleDateFormat(strict);
    std::lock_guard<std::mutex> lock(CacheMutex());
    DateFormatCache()[key].reset(f ? f->clone() : nullptr);
    if (!f) return nullptr;
  }
  if (strict) {
    UErrorCode st = U_ZERO_ERROR;
    // Two-digit years are read around the formatter's own clock.
    double now = static_cast<double>(m_clock->now()) * 1000.0;
    // Set on this copy and not on the prototype, which formatters with other clocks share. With a
    // clock in mid 2024 the window opens in mid 1944: "50" reads as 1950, "30" as 2030.
    static_cast<icu::SimpleDateFormat*>(f.get())->set2DigitYearStart(now - 80.0 * 365.2425 * kDayMs, st);
  }
  return f;
}

std::unique_ptr<icu::DateFormat> CTextFormatter::MakeLocaleDateFormat(bool strict) const {
  std::unique_ptr<icu::DateFormat> f(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kLong, m_locale));
  // The casts to SimpleDateFormat elsewhere rely on this check.
  if (!f || !dynamic_cast<icu::SimpleDateFormat*>(f.get())) return nullptr;
  UErrorCode st = U_ZERO_ERROR;
  // Gregorian whatever the locale's own calendar (Buddhist, Japanese, ...).
  auto* cal = new icu::GregorianCalendar(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), m_locale, st);
  if (!IsCheckStatus(st)) {
    delete cal;
    return nullptr;
  }
  f->adoptCalendar(cal);
  // Must follow adoptCalendar: the calendar holds the leniency too, and a new one is lenient,
  // which would let 2023/02/30 roll over into March.
  if (strict) f->setLenient(false);
  return f;
}

// Parsers are clones of the strict format and so inherit its calendar, zone and two-digit year
// window. They are dropped when the strict format is no longer the object they were copied from.
icu::DateFormat* CTextFormatter::InputParser(int inputIndex) {
  icu::DateFormat* strict = MakeDateFormat(true);
  if (!strict) return nullptr;
  if (m_inputParsersOf != strict) {
    m_inputParsers.clear();
    m_inputParsersOf = strict;
  }
  std::unique_ptr<icu::DateFormat>& made = m_inputParsers[inputIndex];
  if (!made) {
    // A copy of the strict format with the input's parsing pattern, applied once.
    const UnicodeString& pattern = InputFormat(inputIndex);
    made.reset(strict->clone());
    if (!made) return nullptr;
    static_cast<icu::SimpleDateFormat&>(*made).applyPattern(ParsingPattern(pattern));
  }
  return made.get();
}

// Succeeds when the front of the text matches; a caller that needs all of it read must compare
// consumed with the length. A blank pattern or a missing format returns false before out and
// consumed are written.
bool CTextFormatter::ParseInput(int inputIndex, const UnicodeString& text, UDate& out, int32_t* consumed) {
  const UnicodeString& pattern = InputFormat(inputIndex);
  if (pattern.isEmpty() || pattern.charAt(0) == u' ') return false;
  icu::DateFormat* format = InputParser(inputIndex);
  if (!format) return false;
  icu::ParsePosition pos(0);
  UDate d = format->parse(text, pos);
  if (consumed) *consumed = pos.getIndex();
  if (pos.getErrorIndex() >= 0 || pos.getIndex() == 0) {
    out = 0;
    return false;
  }
  out = d;
  return true;
}

// Serial 1 is 1900/01/01. Spreadsheet serials count a 1900/02/29 that never was, hence the second
// day taken off: 61 is 59 days after 1900/01/01, or 03/01, and 45000 is 2023/03/15. The added 100
// ms keep a fraction that falls slightly short from showing the second before.
UDate CTextFormatter::GetStoUDate(double serial) const {
  double days = serial > 59 ? serial - 2 : serial - 1;
  return std::floor(m_u1900 + days * kDayMs + 100 + 0.5);
}

// Takes off the 100 ms that GetStoUDate adds, so both amounts must change together: 61 became 59
// days and 100 ms, and returns as 59 + 2. A date parsed from text lacks them, so its serial lies
// 100 ms low until GetStoUDate adds them.
double CTextFormatter::GetUtoSDate(UDate date) const {
  double s = (date - m_u1900 - 100) / kDayMs;
  return date > m_uFeb28 ? s + 2 : s + 1;
}

bool CTextFormatter::GetTtoUDate(const UnicodeString& text, int inputIndex, UDate& out) {
  out = 0;
  if (!MakeDateFormat(true)) return false;
  return ParseInput(inputIndex, text, out, nullptr);
}

// True for serials between -1 and 1, which hold a time but no day. The date then moves to that
// time on 1900/01/01: 0.75 becomes 1.75, 18:00 on that day.
bool CTextFormatter::SetSDateZero(UDate& date) {
  double whole;
  double fraction = std::modf(GetUtoSDate(date), &whole);
  if (whole != 0) return false;
  date = GetStoUDate(fraction + 1);
  return true;
}

// Goes with a date moved by SetSDateZero: "yyyy/MM/dd" then shows 1900/01/00, and the weekday is
// Sunday, the day before Monday 1900/01/01. "EEEE" goes before "E", or each of its letters would
// become 日.
void CTextFormatter::ReplaceSDateZero(UnicodeString& pattern) {
  pattern.findAndReplace(UnicodeString(u"dd"), UnicodeString(u"00"));
  pattern.findAndReplace(UnicodeString(u"d"), UnicodeString(u"0"));
  pattern.findAndReplace(UnicodeString(u"EEEE"), UnicodeString(u"日曜日"));
  pattern.findAndReplace(UnicodeString(u"E"), UnicodeString(u"日"));
}

namespace {

// "2024-12-05", as spreadsheets and databases write dates: read as 2024/12/05.
UnicodeString WithSlashesIfIsoDate(const UnicodeString& value) {
  const int32_t n = value.length();
  // The shortest form is "2024-1-5", the longest has ten characters. The postal code "123-4567"
  // fails on its first group. Whether month and day exist is left to the strict parse.
  if (n < 8 || n > 10) return value;
  int32_t dashes = 0, digits = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = value.charAt(i);
    if (c == u'-') {
      if ((dashes == 0 && digits != 4) || (dashes == 1 && (digits < 1 || digits > 2))) return value;
      ++dashes;
      digits = 0;
    } else if (c >= u'0' && c <= u'9') {
      ++digits;
    } else {
      return value;
    }
  }
  if (dashes != 2 || digits < 1 || digits > 2) return value;
  UnicodeString out = value;
  out.findAndReplace(UnicodeString(u"-"), UnicodeString(u"/"));
  return out;
}

}  // namespace

// Returns 0 for empty or multi-line text, -1 for a date with a negative serial or day 0, otherwise
// 1. With 1, an empty serialText means that the value was not read as a date; a filled one holds
// the serial.
int CTextFormatter::GetSerialDate(const UnicodeString& typed, UnicodeString& serialText, UnicodeString& pattern) {
  const UnicodeString value = WithSlashesIfIsoDate(typed);
  std::vector<UnicodeString> lines;
  if (value.isEmpty() || GetMultiLine(lines, value) > 1) return 0;
  serialText.remove();
  if (value.length() > kMaxValueLength) return 1;
  if (!MakeDateFormat(true)) return 1;
  const bool japanese = GetTextFormatSettings().IsUserLanguageJapanese();
  // A plain number is no date when every input format has a separator of its own.
  const std::vector<int>& order = InputOrder();
  if (m_plainNumbersNeverDates) {
    bool plain = true;
    for (int32_t i = 0; i < value.length() && plain; ++i)
      plain = UnicodeString(u"0123456789.+- ").indexOf(value.charAt(i)) >= 0;
    if (plain) return 1;
  }
  const UChar32 first = value.char32At(0);
  int accepted = -1;
  UDate date = 0;
  for (int i : order) {
    const bool era = EraOfInput(i) != nullptr;
    if (era && !japanese) continue;
    // Era dates start with the era's letter, the others with a digit.
    if (era ? !u_isalpha(first) : !IsAsciiDigit(first)) continue;
    int32_t consumed = 0;
    UDate d;
    if (!ParseInput(i, value, d, &consumed) || consumed != value.length()) {
      // A date without its year is read in the current year below; read
      // alone it would fall in 1970, which has no 02/29.
      if (!IsWithoutYear(i)) continue;
      UDate leap;
      // 2000 is a leap year, so 02/29 passes here. The current year is put in after the loop,
      // where 02/29 in a common year fails and the value stays text.
      const UnicodeString text = WithYear(i, value, 2000);
      if (!ParseInput(WithYearFormat(i), text, leap, &consumed) || consumed != text.length()) continue;
    }
    // An era year has one or two digits ("H123.01.31" is no date).
    if (era && (value.length() < 3 || !IsAsciiDigit(value.charAt(1)) ||
                (IsAsciiDigit(value.charAt(2)) && value.length() > 3 && IsAsciiDigit(value.charAt(3)))))
      continue;
    accepted = i;
    date = d;
    break;
  }
  if (accepted < 0) return 1;
  bool timeOfDay = false;
  const Era* era = EraOfInput(accepted);
  if (era) {
    date = GetWarekiUDate(era->number, date);
    if (std::isnan(date)) return 1;
  }
  if (IsWithoutYear(accepted)) {
    if (!GetTtoUDate(WithYear(accepted, value, LocalYear()), WithYearFormat(accepted), date)) return 1;
  } else if (accepted == 6 || accepted == 7) {
    timeOfDay = true;
  }
  // A date: the caller shows it in the form it was typed in.
  pattern = era ? LoadFormatString(kIdDatePatterns + 5) : InputFormat(accepted);
  double serial = GetUtoSDate(date);
  if (serial < 0) return -1;
  if (timeOfDay) {
    // A time parsed alone falls on 1970/01/01, serial 25569. Taking that day off leaves the time:
    // 18:00 gives 25569.75 - 25569 = 0.75. The 100 ms are in both terms and cancel.
    serial -= GetUtoSDate(m_u1970);
  } else {
    // SetSDateZero changes its argument, so it is tried on a copy.
    UDate probe = date;
    if (SetSDateZero(probe)) return -1;
  }
  serialText += SerialText(serial);
  return 1;
}

// The date comes in with the era year in place of the Gregorian one. Its fields are read back
// through the era's input pattern and the offset added: Heisei 31/4/30 becomes 2019/4/30. NAN
// means an unknown era, a missing field or a date outside the era.
UDate CTextFormatter::GetWarekiUDate(int era, UDate date) {
  const Era* e = nullptr;
  for (const Era& x : kEras)
    if (x.number == era) e = &x;
  icu::DateFormat* f = MakeDateFormat(true);
  if (!e || !f) return NAN;
  static_cast<icu::SimpleDateFormat&>(*f).applyPattern(InputFormat(e->inputIndex));
  int year = GetDateFieldValue(*f, UDAT_YEAR_FIELD, date);
  int month = GetDateFieldValue(*f, UDAT_MONTH_FIELD, date);
  int day = GetDateFieldValue(*f, UDAT_DATE_FIELD, date);
  if (year < 1 || month < 1 || day < 1) return NAN;
  char text[64];
  std::snprintf(text, sizeof text, "%d/%d/%d", year + e->offset, month, day);
  UDate out;
  if (!GetTtoUDate(UnicodeString::fromUTF8(text), 2, out)) return NAN;
  // A date outside its era (H01.01.07, H31.05.01) does not exist.
  const Era* actual = EraOfDate(out);
  if (actual != e) return NAN;
  return out;
}

bool CTextFormatter::IsWarekiPattern(const UnicodeString& pattern) {
  return Contains(pattern, u"ggge") || Contains(pattern, u"ge");
}

// year comes in Gregorian and leaves as the era year: 2019 on 04/30 becomes 31 and returns 4, on
// 05/01 it becomes 1 and returns 5. Before the first era the result is 0 and year is unchanged.
int CTextFormatter::GetWarekiType(int32_t& year, UDate date) const {
  const Era* e = EraOfDate(date);
  if (!e) return 0;
  year -= e->offset;
  return e->number;
}

// Era text is quoted, or its letters would be read as pattern fields. "ggge" goes first because it
// contains "ge". Only the long form writes year 1 as 元.
void CTextFormatter::ReplaceWarekiPattern(int32_t year, UnicodeString& pattern, int era) {
  const Era* e = nullptr;
  for (const Era& x : kEras)
    if (x.number == era) e = &x;
  if (!e) return;
  const UnicodeString number = UnicodeString::fromUTF8(std::to_string(year));
  if (Contains(pattern, u"ggge")) {
    UnicodeString by = UnicodeString(u"'") + UnicodeString(e->name) +
                       (year == 1 ? UnicodeString(u"元") : number) + UnicodeString(u"'");
    pattern.findAndReplace(UnicodeString(u"ggge"), by);
  }
  if (Contains(pattern, u"ge")) {
    UnicodeString by = UnicodeString(u"'") + UnicodeString(e->letter) + number + UnicodeString(u"'");
    pattern.findAndReplace(UnicodeString(u"ge"), by);
  }
  // In a pattern a doubled quote is a literal quote mark, so "'令和元''年'" would show one in the
  // middle. Removing the pair joins the pieces into "'令和元年'".
  pattern.findAndReplace(UnicodeString(u"''"), UnicodeString());
}

// Reads the digits that the format writes at the field's position, so the field must be in its
// current pattern. 0 means absent or not written in digits, -1 a failure.
int CTextFormatter::GetDateFieldValue(icu::DateFormat& format, int field, UDate date) {
  if (!std::isfinite(date)) return -1;
  if (field == UDAT_DAY_OF_WEEK_FIELD) {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        new icu::GregorianCalendar(icu::TimeZone::createTimeZone(UnicodeString(u"GMT+9")), st));
    if (!IsCheckStatus(st)) return -1;
    cal->setTime(date, st);
    int dow = cal->get(UCAL_DAY_OF_WEEK, st);  // 1 Sunday .. 7 Saturday
    if (!IsCheckStatus(st)) return -1;
    // Monday is 0 and Sunday 6: ICU's Sunday, 1, gives (1 + 5) % 7 = 6.
    return (dow + 5) % 7;
  }
  icu::FieldPosition fp(field);
  UnicodeString text;
  format.format(date, text, fp);
  if (fp.getEndIndex() <= fp.getBeginIndex()) return 0;
  UnicodeString part(text, fp.getBeginIndex(), fp.getEndIndex() - fp.getBeginIndex());
  int value = 0;
  bool any = false;
  for (int32_t i = 0; i < part.length(); ++i) {
    int d = u_charDigitValue(part.charAt(i));
    if (d < 0) break;
    // Leaves room for one more digit: 100000000 * 10 + 9 still fits an int.
    if (value > 100000000) return -1;
    value = value * 10 + d;
    any = true;
  }
  return any ? value : 0;
}

bool CTextFormatter::GetDateText(const UnicodeString& pattern, UnicodeString& out, UDate date) {
  if (!std::isfinite(date) || !UsablePattern(pattern)) return false;
  double serial = GetUtoSDate(date);
  if (serial < 0 || serial >= kSerialLimit) return false;
  bool zero = SetSDateZero(date);
  icu::DateFormat* f = MakeDateFormat(false);
  if (!f) return false;
  UnicodeString copy = pattern;
  if (IsWarekiPattern(copy)) {
    // The year alone: the format's own pattern would also name the zone, which is slow.
    static_cast<icu::SimpleDateFormat&>(*f).applyPattern(UnicodeString(u"y"));
    int32_t year = GetDateFieldValue(*f, UDAT_YEAR_FIELD, date);
    int era = GetWarekiType(year, date);
    if (era == 0) return false;
    ReplaceWarekiPattern(year, copy, era);
  }
  if (zero) ReplaceSDateZero(copy);
  // Applied last, once era and day 0 are literal text in the copy; the era step has left its own
  // "y" on the shared format.
  static_cast<icu::SimpleDateFormat&>(*f).applyPattern(copy);
  UErrorCode st = U_ZERO_ERROR;
  icu::FieldPosition fp(icu::FieldPosition::DONT_CARE);
  UnicodeString text;
  f->format(date, text, fp, st);
  if (!IsCheckStatus(st)) return false;
  out = text;
  return true;
}

bool CTextFormatter::GetDateTimeFormat(const UnicodeString& value, const UnicodeString& pattern,
                                       UnicodeString& out) {
  // A date typed as text is shown by the caller's pattern like a serial date;
  // the form it was typed in ("yy/MM/dd") would lose its century.
  UnicodeString serialText, typedForm;
  if (GetSerialDate(value, serialText, typedForm) < 1) return false;
  if (serialText.isEmpty()) serialText = value;
  return GetDateText(pattern, out, GetStoUDate(ToDouble(serialText)));
}

int CTextFormatter::GetDateTime(int type, double serial) {
  static const int kFields[] = {UDAT_YEAR_FIELD,   UDAT_MONTH_FIELD,  UDAT_DATE_FIELD,      UDAT_HOUR_OF_DAY0_FIELD,
                                UDAT_MINUTE_FIELD, UDAT_SECOND_FIELD, UDAT_DAY_OF_WEEK_FIELD};
  if (type < 0 || type > 6 || !std::isfinite(serial) || std::fabs(serial) >= kSerialLimit) return -1;
  icu::DateFormat* f = MakeDateFormat(true);
  if (!f) return -1;
  // The pattern must contain each field of the table that is read from the text, or that field
  // would come back as 0.
  static_cast<icu::SimpleDateFormat&>(*f).applyPattern(UnicodeString(u"yyyy/MM/dd E HH:mm:ss"));
  UDate date = GetStoUDate(serial);
  SetSDateZero(date);
  return GetDateFieldValue(*f, kFields[type], date);
}

double CTextFormatter::GetSerialNowDate() const {
  std::time_t now = m_clock->now();
  double local = static_cast<double>(now) + m_clock->utcOffsetMinutes(now) * 60.0;
  // 25569 is the serial of 1970/01/01. The offset is in the sum, so the day turns at local
  // midnight: 2024/12/05 is day 20062 since 1970, serial 45631.
  return std::floor(local / 86400.0) + 25569;
}

double CTextFormatter::GetSerialNowTime() const {
  std::time_t now = m_clock->now();
  double local = static_cast<double>(now) + m_clock->utcOffsetMinutes(now) * 60.0;
  return std::fmod(local / 86400.0 + 25569, 1.0);
}

UnicodeString CTextFormatter::GetInputDateTimeFormat(const UnicodeString& value) const {
  double whole;
  std::modf(ToDouble(value), &whole);
  // "0.5" is a time alone and takes 2, "45000.5" takes 0 and "45000" takes 1. A value that is no
  // number reads as 0 and takes 2.
  int index = whole == 0 ? 2 : (value.indexOf(u'.') >= 0 ? 0 : 1);
  return LoadFormatString(kIdEntryFormats + index);
}

UnicodeString CTextFormatter::GetPatDateTimeName(int index) {
  const UnicodeString pattern = LoadFormatString(kIdDatePatterns + index);
  if (index < 0 || pattern.isEmpty() || pattern.charAt(0) == u' ') return UnicodeString(u" ");
  CTextFormatter f;
  UnicodeString out;
  if (!f.GetDateTimeFormat(LoadFormatString(kIdSampleDateValue), pattern, out)) return UnicodeString();
  return out;
}

const UnicodeString& CTextFormatter::InputFormat(int index) {
  auto it = m_inputFormats.find(index);
  if (it == m_inputFormats.end())
    it = m_inputFormats.emplace(index, LoadFormatString(kIdInputFormats + index)).first;
  return it->second;
}

// The list up to its blank entry, then the era formats kept beyond it.
const std::vector<int>& CTextFormatter::InputOrder() {
  if (!m_inputOrder.empty()) return m_inputOrder;
  const std::vector<UnicodeString>& list = List(kIdInputFormats);
  for (size_t i = 0; i < list.size(); ++i) m_inputOrder.push_back(static_cast<int>(i));
  // Eras with an index inside the list are in the order already; adding only those past its end
  // keeps a format from being tried twice.
  for (const Era& e : kEras)
    if (e.inputIndex >= static_cast<int>(list.size())) m_inputOrder.push_back(e.inputIndex);
  // Stays true only if each format has a character that a plain number cannot contain:
  // "yyyy/MM/dd" has its slash, while "yyyy.MM.dd" has none and clears the flag.
  m_plainNumbersNeverDates = true;
  static const UnicodeString kPlain(u"0123456789.+- ");
  static const UnicodeString kLetters(u"GyYuUQqMLlwWdDFgEecabBhHkKjJmsSAzZOvVXx");
  for (int i : m_inputOrder) {
    const UnicodeString& f = InputFormat(i);
    bool own = false, quoted = false;
    for (int32_t k = 0; k < f.length() && !own; ++k) {
      char16_t c = f.charAt(k);
      if (c == u'\'') {
        quoted = !quoted;
        continue;
      }
      if ((quoted || kLetters.indexOf(c) < 0) && kPlain.indexOf(c) < 0) own = true;
    }
    if (!own) m_plainNumbersNeverDates = false;
  }
  return m_inputOrder;
}
