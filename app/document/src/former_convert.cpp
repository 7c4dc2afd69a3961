// Rules of the former objects' conversion: lengths, number and date
// formats, alignment and character attributes.
#include <cmath>
#include <cstdio>
#include <limits>

#include "corelib/qxcolor.h"
#include "corelib/qxstring.h"
#include "document/former_projects.h"
#include "textformat/text_formatter.h"

using icu::UnicodeString;

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

UnicodeString Joined(const std::vector<UnicodeString>& runs) {
  UnicodeString all;
  for (const UnicodeString& r : runs) all += r;
  return all;
}

// All runs after the first removed, the first holding text.
void KeepOneRun(std::vector<UnicodeString>& runs, const UnicodeString& text) {
  if (runs.empty()) return;
  runs.resize(1);
  runs[0] = text;
}

// Does not check the characters: the caller must have made sure that they are digits and that the
// range lies inside the string.
int32_t DigitsValue(const UnicodeString& s, int32_t from, int32_t count) {
  int32_t v = 0;
  for (int32_t i = from; i < from + count; ++i) v = v * 10 + (s.charAt(i) - u'0');
  return v;
}

struct DateEntry {
  const char16_t* format;
  int32_t digits;
  bool yearFirst;
  bool era;
};
// The order is fixed: a format id from 1 to 9 is the position in this table plus one. digits is
// the exact length the stored text must have.
const DateEntry kDates[] = {
    {u"yyyy/MM/dd", 8, true, false},
    {u"yy/MM/dd", 6, true, false},
    {u"yyyy'年'MM'月'dd'日'", 8, true, false},
    {u"yy'年'MM'月'dd'日'", 6, true, false},
    {u"ggge'年'MM'月'dd'日'", 6, true, true},
    {u"ge'年'MM'月'dd'日'", 6, true, true},
    {u"ge/MM/dd", 6, true, true},
    {u"MM/dd/yyyy", 8, false, false},
    {u"MM/dd/yy", 6, false, false},
};

bool IsLeap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

namespace former {

// Truncates to whole pixels first, then to whole twips: 10 at scale 1.5 gives 6 pixels, which at
// 96 dpi is 6*1440/96 = 90. A scale of zero makes the quotient infinite or not a number, which
// ends as 0.
int32_t ToTwips(float v, float scale, int32_t dpi) {
  if (dpi <= 0) dpi = 96;
  const double pixels = std::trunc(static_cast<double>(v) / static_cast<double>(scale));
  // Beyond what a page can hold the value is no length.
  if (!std::isfinite(pixels) || std::fabs(pixels) > 1.0e7) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(pixels) * 1440 / dpi);
}

// Rounds toward zero: a height of 15 gives 10.5 and so 10 points.
int32_t V1FontPoints(int32_t height) { return static_cast<int32_t>(std::trunc(height * 0.7)); }

void MapAlignment(const CPWIOFTextFormat& tf, int32_t& horizontal, int32_t& vertical) {
  int32_t h = 0;
  switch (tf.horizontalAlign) {
    case 6: h = 1; break;
    case 2: h = 2; break;
    case 3: h = 3; break;
    default: h = 0; break;
  }
  int32_t index = tf.verticalAlign == 24 ? 1 : tf.verticalAlign == 8 ? 2 : 0;
  // In vertical text the two axes change places and the block direction is reversed. With
  // verticalAlign 8 the index is 2, so v becomes 0 and is returned as the horizontal alignment,
  // while h is returned as the vertical one.
  const int32_t v = tf.vertical ? 2 - index : index;
  if (tf.vertical) {
    horizontal = v;
    vertical = h;
  } else {
    horizontal = h;
    vertical = v;
  }
}

// Returns a display format and merges the runs into one when the text is a whole number; empty
// text counts as one. Other text keeps its runs, and an empty format is returned rather than no
// value.
std::optional<UnicodeString> MakeNumberFormat(const CPWIOFTextFormat& tf, std::vector<UnicodeString>& runs) {
  UnicodeString prefix, suffix;
  if (tf.affix) {
    if (tf.affixPosition == 1) prefix = tf.affixText;
    else if (tf.affixPosition == 2) suffix = tf.affixText;
  }
  const UnicodeString text = Joined(runs);
  bool number = true;
  for (int32_t i = 0; i < text.length() && number; ++i) {
    const char16_t c = text.charAt(i);
    // A minus sign is accepted only as the first character and only with something after it, so a
    // lone "-" is text.
    number = IsDigit(c) || (i == 0 && c == u'-' && text.length() > 1);
  }
  if (!number) {
    // No format will supply the affix here, so it is written into the text itself: a prefix into
    // the first run, a suffix into the last.
    if (!runs.empty()) {
      if (!prefix.isEmpty()) runs.front().insert(0, prefix);
      else runs.back() += suffix;
    }
    return UnicodeString();
  }
  int32_t style = 0;
  UnicodeString separator;
  if (tf.numberFormat) {
    // Codes run in pairs, the second of each pair adding the thousands separator. Code 4 gives
    // style 1 with a comma, so without an affix the format is "#,##0;(#,##0)".
    style = (tf.numberCode - 1) / 2;
    if (style < 0 || style > 2) style = 0;
    if ((tf.numberCode - 1) % 2 != 0) separator = u",";
  }
  const UnicodeString body = prefix + u"#" + separator + u"##0" + suffix;
  UnicodeString format;
  switch (style) {
    case 1: format = body + u";(" + body + u")"; break;
    case 2: format = body + u";▲" + body; break;
    default: format = body + u";-" + body; break;
  }
  KeepOneRun(runs, text);
  return format;
}

// Returns true only for a real calendar date. The outputs may already have been written when it
// returns false, so they count only on success.
bool ReadFormerDate(int32_t id, const UnicodeString& digits, int32_t& year, int32_t& month, int32_t& day) {
  if (id < 1 || id > 9) return false;
  const DateEntry& e = kDates[id - 1];
  if (digits.length() != e.digits) return false;
  for (int32_t i = 0; i < digits.length(); ++i)
    if (!IsDigit(digits.charAt(i))) return false;
  // Month and day take two digits each, which leaves four year digits for a length of 8 and two
  // for a length of 6.
  const int32_t yearDigits = e.digits - 4;
  if (e.yearFirst) {
    year = DigitsValue(digits, 0, yearDigits);
    month = DigitsValue(digits, yearDigits, 2);
    day = DigitsValue(digits, yearDigits + 2, 2);
  } else {
    month = DigitsValue(digits, 0, 2);
    day = DigitsValue(digits, 2, 2);
    year = DigitsValue(digits, 4, yearDigits);
  }
  // Era years start at 1, so 0 is refused and year 5 becomes 1993. Other years below 100 are split
  // at 50: 49 becomes 2049 and 50 becomes 1950.
  if (e.era) {
    if (year == 0) return false;
    year += 1988;
  } else if (year < 100) {
    year += year < 50 ? 2000 : 1900;
  }
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return false;
  const int32_t last = month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
  return day >= 1 && day <= last;
}

// A valid date is turned into one run holding its value, and the format is returned to show it.
// Text with other characters is left untouched and gets no format, while empty text gets the
// format alone.
std::optional<UnicodeString> MakeDateFormat(const CPWIOFTextFormat& tf, std::vector<UnicodeString>& runs) {
  const UnicodeString text = Joined(runs);
  for (int32_t i = 0; i < text.length(); ++i)
    if (!IsDigit(text.charAt(i))) return std::nullopt;
  if (tf.dateId < 1 || tf.dateId > 9) return std::nullopt;
  const DateEntry& e = kDates[tf.dateId - 1];
  if (text.isEmpty()) return UnicodeString(e.format);
  int32_t year = 0, month = 0, day = 0;
  if (ReadFormerDate(tf.dateId, text, year, month, day)) {
    char plain[48];
    std::snprintf(plain, sizeof plain, "%d/%d/%d", year, month, day);
    UnicodeString value = UnicodeString::fromUTF8(plain);
    CTextFormatter formatter;
    UnicodeString serial, pattern;
    // The year/month/day text is the fallback when no serial number can be made from it.
    if (formatter.GetSerialDate(value, serial, pattern) == 1 && !serial.isEmpty()) value = serial;
    KeepOneRun(runs, value);
    return UnicodeString(e.format);
  }
  // Not a date of this format: the digits stay, with the separators put in.
  auto after = [&runs](size_t index, const char16_t* separator) {
    if (index < runs.size()) runs[index] += separator;
  };
  // Inserted into the first run instead of as a run of its own, so the run indexes used below do
  // not shift.
  if (!runs.empty()) {
    if (tf.dateId == 5) runs.front().insert(0, u"平成");
    else if (tf.dateId == 6) runs.front().insert(0, u"H");
    else if (tf.dateId == 7) runs.front().insert(0, u"h");
  }
  // The positions count runs, so the separators fall right when each run holds one digit. With
  // format 1, the digits 20241399 are no date and become 2024/13/99; positions past the last run
  // are skipped.
  switch (tf.dateId) {
    case 1: after(3, u"/"), after(5, u"/"); break;
    case 3: after(3, u"年"), after(5, u"月"), after(7, u"日"); break;
    case 4:
    case 5:
    case 6: after(1, u"年"), after(3, u"月"), after(5, u"日"); break;
    default: after(1, u"/"), after(3, u"/"); break;
  }
  return std::nullopt;
}

// A date format takes precedence over a number format. An affix alone also goes through the number
// branch, which then uses the plain style without a separator.
std::optional<UnicodeString> MakeDisplayFormat(const CPWIOFTextFormat& tf, std::vector<UnicodeString>& runs) {
  if (tf.dateFormat) return MakeDateFormat(tf, runs);
  if (tf.numberFormat || tf.affix) return MakeNumberFormat(tf, runs);
  return std::nullopt;
}

}  // namespace former

// Reads a fixed layout, so b must hold at least 52 bytes: the last field starts at 48. Integers
// are put together byte by byte, lowest first, which works at any alignment and byte order.
void CPWIOFTextFormat::Parse(const uint8_t* b) {
  auto i32 = [b](size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                uint32_t(b[at + 3]) << 24);
  };
  horizontalAlign = i32(0);
  verticalAlign = i32(4);
  vertical = b[8] != 0;
  charsPerLine = i32(12);
  linesPerBlock = i32(16);
  numberFormat = b[20] != 0;
  numberCode = i32(24);
  affix = b[28] != 0;
  affixPosition = i32(32);
  // The affix has room for three bytes and no terminator when full, so the length is limited here;
  // the flag at 39 follows directly.
  size_t n = 0;
  while (n < 3 && b[36 + n] != 0) ++n;
  affixText = QXCommonNS::QXCStr::fromBytes(reinterpret_cast<const char*>(b + 36), n, "cp932");
  dateFormat = b[39] != 0;
  dateId = i32(40);
  horizontalMargin = i32(44);
  verticalMargin = i32(48);
}

// The red part is in the lowest byte of textColor. A height of 12 points becomes 240 twips; one
// outside 1 to 100000 leaves the attribute's own default size.
QxEditbox::EbAttr CPWIOFGdi::ToEbAttr() const {
  QxEditbox::EbAttr attr;
  attr.m_textColor = QXCommonNS::QXColor(textColor & 0xFF, (textColor >> 8) & 0xFF, (textColor >> 16) & 0xFF);
  // Points to twips, kept within what a font size can be.
  if (fontHeight > 0 && fontHeight <= 100000) attr.setFontSize(fontHeight * 20);
  attr.setFontWeight(fontWeight);
  attr.setFontItalic(italic);
  attr.setFaceName(faceName);
  // Our colour type's default is transparent, which would hide the line:
  // the lines are drawn in black.
  const QXCommonNS::QXColor line(0, 0, 0);
  attr.m_underlineColor = underline ? line : QXCommonNS::QXColor::getTransparent();
  attr.m_strikeoutColor = strikeOut ? line : QXCommonNS::QXColor::getTransparent();
  return attr;
}
