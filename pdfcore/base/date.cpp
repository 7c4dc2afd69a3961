/*
 * Converts between PDF date strings and a broken-down clock, a zone offset in minutes and a count
 * of seconds. parse fills the clock field by field, reads the zone, then derives time from both.
 * The three formatters print the clock and never look at time, while getLocalTime reads time
 * alone, so code that changes one must keep the other in step.
 */
#include "pdfcore/qxpdfdate.h"

#include <cstdio>
#include <cstring>

#include "corelib/qxstring.h"
#include "pdfcore/qxpdftextstring.h"
#include "pdfcore/qxpdftextutil.h"

namespace QXPDFNS {
namespace {

bool digit(const std::string& s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }
int val(const std::string& s, size_t i) { return s[i] - '0'; }

UnicodeString latin(const char* text) { return UnicodeString(text, -1, UnicodeString::kInvariant); }

unsigned year(const struct tm& t) { return static_cast<unsigned>(t.tm_year + 1900); }
unsigned month(const struct tm& t) { return static_cast<unsigned>(t.tm_mon + 1); }

}  // namespace


QXPDFDate::QXPDFDate(int64_t t, int32_t tz) {
  clear();
  tzOffset = tz;
  time = t;
  // NO_OFFSET and UTC_OFFSET are markers rather than minutes and must stay out of the arithmetic.
  // A tz of 540 takes 32400 seconds off.
  if (tz != NO_OFFSET && tz != UTC_OFFSET) time = t - static_cast<int64_t>(tz) * 60;
  const time_t tt = static_cast<time_t>(t);
  localtime_r(&tt, &clock);
}

void QXPDFDate::clear() {
  time = -1;
  std::memset(&clock, 0, sizeof clock);
  // tm_mday counts from 1 while tm_mon counts from 0, so a string holding only a year means 1
  // January at midnight.
  clock.tm_mday = 1;
  tzOffset = NO_OFFSET;
}

bool QXPDFDate::getLocalTime(struct tm& out) const {
  if (!isValidDate()) return false;
  const time_t tt = static_cast<time_t>(time);
  return localtime_r(&tt, &out) != nullptr;
}

namespace {

// The clock as the format gives it, then the zone: Z, nothing, or the signed offset with
// hours modulo 24 in the zone format.
UnicodeString formatClock(const struct tm& clock, const char* format, int32_t tzOffset, const char* zoneFormat) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, year(clock), month(clock), static_cast<unsigned>(clock.tm_mday),
                static_cast<unsigned>(clock.tm_hour), static_cast<unsigned>(clock.tm_min),
                static_cast<unsigned>(clock.tm_sec));
  UnicodeString out = latin(buf);
  if (tzOffset == QXPDFDate::UTC_OFFSET) {
    out += u'Z';
  } else if (tzOffset != QXPDFDate::NO_OFFSET) {
    // Widened to 64 bits so that negating the lowest 32-bit value cannot overflow. An offset of
    // -570 gives the sign '-', then 570 / 60 = 9 and 570 % 60 = 30, which toString prints as
    // -09'30'.
    int64_t off = tzOffset;
    out += off < 0 ? u'-' : u'+';
    if (off < 0) off = -off;
    std::snprintf(buf, sizeof buf, zoneFormat, static_cast<unsigned>((off / 60) % 24), static_cast<unsigned>(off % 60));
    out += latin(buf);
  }
  return out;
}

}  // namespace

UnicodeString QXPDFDate::toString() const {
  return formatClock(clock, "D:%04u%02u%02u%02u%02u%02u", tzOffset, "%02u'%02u'");
}

UnicodeString QXPDFDate::toDispString() const {
  // Passing NO_OFFSET suppresses the zone whatever tzOffset holds, so the empty zone format is
  // never used.
  return formatClock(clock, "%04u/%02u/%02u %02u:%02u:%02u", NO_OFFSET, "");
}

UnicodeString QXPDFDate::toMetadataString() const {
  return formatClock(clock, "%04u-%02u-%02uT%02u:%02u:%02u", tzOffset, "%02u:%02u");
}

// A false result does not mean out is empty: apart from a missing four-digit year, which leaves it
// cleared, the fields read before the fault are kept. Ending early on a field boundary is no
// fault, so "D:2024" returns true.
bool QXPDFDate::parse(const std::string& bytes, QXPDFDate& out) {
  out.clear();
  std::string s = bytes;
  QXPDFTextString text;
  if (text.setData(bytes)) {
    s = QXCommonNS::QXCStr::toBytes(text.getConnectedString(), getDefaultCodePage());
  }
  size_t p = 0;
  if (s.size() >= 2 && s[0] == 'D' && s[1] == ':') p = 2;
  if (!(digit(s, p) && digit(s, p + 1) && digit(s, p + 2) && digit(s, p + 3))) return false;
  int base = 1900;
  // An odd run of digits starting with 191 is read as a five-digit year, "19" followed by the
  // years since 1900. In "191040315120000" (15 digits) the first digit is skipped, the year reads
  // 9104, and 9104 - 9000 = 104, which is 2004. The 14 digits of "19140315120000" remain 1914.
  if (s.compare(p, 3, "191") == 0) {
    size_t run = 0;
    while (digit(s, p + run)) ++run;
    if (run % 2 == 1) {
      ++p;
      base = 9000;
    }
  }
  bool ok = true;
  const int yearValue = val(s, p) * 1000 + val(s, p + 1) * 100 + val(s, p + 2) * 10 + val(s, p + 3);
  out.clock.tm_year = yearValue - base;
  int* fields[5] = {&out.clock.tm_mon, &out.clock.tm_mday, &out.clock.tm_hour, &out.clock.tm_min,
                    &out.clock.tm_sec};
  bool complete = true;
  for (int f = 0; f < 5; ++f) {
    const size_t at = p + 4 + 2 * f;
    if (at >= s.size()) {
      complete = false;
      break;
    }
    const int adjust = f == 0 ? -1 : 0;
    if (digit(s, at) && digit(s, at + 1)) {
      *fields[f] = val(s, at) * 10 + val(s, at + 1) + adjust;
      continue;
    }
    // A lone digit is still used as the value. With no digit the field becomes 0, except the
    // month, which keeps the January set by clear().
    if (digit(s, at)) *fields[f] = val(s, at) + adjust;
    else if (f != 0) *fields[f] = 0;
    ok = false;
    complete = false;
    break;
  }
  // The zone is looked for only after all five two-digit fields, 4 + 10 = 14 characters past the
  // start of the year.
  if (complete) {
    const size_t z = p + 14;
    if (z >= s.size()) {
      out.tzOffset = NO_OFFSET;
    } else if (s[z] == 'Z') {
      out.tzOffset = UTC_OFFSET;
    } else if (s[z] == '+' || s[z] == '-') {
      int32_t off = 0;
      // The apostrophe after the hours is required, the minutes are not: "+09'" and "+09'00'" both
      // give 540 and succeed. "+0900" also gives 540 but returns false, and its minutes are not
      // read.
      if (digit(s, z + 1) && digit(s, z + 2) && z + 3 < s.size() && s[z + 3] == '\'') {
        off = (val(s, z + 1) * 10 + val(s, z + 2)) * 60;
        const size_t m = z + 4;
        if (m < s.size()) {
          if (digit(s, m) && digit(s, m + 1) && m + 2 < s.size() && s[m + 2] == '\'') {
            off += val(s, m) * 10 + val(s, m + 1);
          } else {
            if (digit(s, m) && digit(s, m + 1)) off += val(s, m) * 10 + val(s, m + 1);
            else if (digit(s, m)) off += val(s, m);
            ok = false;
          }
        }
      } else {
        if (digit(s, z + 1) && digit(s, z + 2)) off = (val(s, z + 1) * 10 + val(s, z + 2)) * 60;
        else if (digit(s, z + 1)) off = val(s, z + 1) * 60;
        ok = false;
      }
      out.tzOffset = s[z] == '-' ? -off : off;
    } else {
      out.tzOffset = NO_OFFSET;
      ok = false;
    }
  }
  // mktime reads the clock in the process's own zone, hence the local offset added before the
  // document's offset is taken off. It also normalises the clock, so month 13 of 2023 becomes
  // January 2024. If it fails, time keeps the -1 from clear().
  const time_t t = mktime(&out.clock);
  if (t != static_cast<time_t>(-1)) {
    out.time = static_cast<int64_t>(t) + getLocalTimeOffset();
    if (out.tzOffset != NO_OFFSET && out.tzOffset != UTC_OFFSET) {
      out.time -= static_cast<int64_t>(out.tzOffset) * 60;
    }
  }
  return ok;
}

}  // namespace QXPDFNS
