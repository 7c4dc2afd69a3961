// Spreadsheet number formats: format codes of up to four sections parsed into records, and cell
// values (numbers, serial dates, texts) rendered through them into text with a colour.
#pragma once

#include <cstdint>
#include <string>

#include <unicode/unistr.h>

#include "oldcommon/qllength.h"
#include "oldcommon/qlvalue.h"

namespace QelCommon {

using icu::UnicodeString;

// One parsed section of a format code.
struct FMT {
  uint8_t index = 0;
  uint8_t state = 0;
  uint8_t color = 0;
  uint8_t condOp = 0;
  double condValue = 0;
  uint8_t kind = 0;
  uint8_t grouping = 0;
  uint8_t hasPoint = 0;
  uint8_t hasExponent = 0;
  uint8_t hasFraction = 0;
  uint8_t scaleCommas = 0;
  uint8_t percents = 0;
  uint8_t intZeros = 0;
  uint8_t intPlacesAll = 0;
  uint8_t intPlaces = 0;
  uint8_t decPlaces = 0;
  uint8_t decShown = 0;
  uint8_t expPlaces = 0;
  uint8_t expZeros = 0;
  uint8_t expPlacesAll = 0;
  uint8_t valueSign = 0;
  uint8_t workSign = 0;
  uint8_t expSign = 0;
  uint8_t numPlaces = 0;
  uint8_t denPlaces = 0;
  uint8_t dbNum = 0;
  uint16_t denominator = 0;
  uint8_t hasHour = 0;
  uint8_t hasAmPm = 0;
  uint8_t length = 0;
  UnicodeString pattern;
};

// A parsed format code.
struct FMT2 {
  uint8_t count = 0;
  FMT sections[4];
};

// A cell handed to the formatter; the engine reads value and text only.
struct CELLV {
  int32_t type = 0;
  double value = 0;
  UnicodeString text;
};

// Asked after a rendering: true when the text does not fit.
using XlsFitTest = bool (*)(void* context, const UnicodeString& text, QLLength length, int first, int second);

class XlsFormatString {
 public:
  XlsFormatString() = default;
  XlsFormatString(const XlsFormatString&) = default;
  XlsFormatString& operator=(const XlsFormatString&) = default;

  void setDate1904(int value) { dateSystem = uint16_t(value); }
  bool isDate1904() const { return dateSystem == 1; }
  uint16_t GetYearBase() const { return isDate1904() ? 1904 : 1900; }
  uint16_t GetBookVersion() const { return bookVersion & 0x0F00; }
  void setFill(bool on) { fill = on; }
  bool isFill() const { return fill; }

  // 1 when the code is valid, 0 when not.
  int16_t fmtget(const UnicodeString& code, FMT2& fmt) const;
  // The section for the number (mode 1) or the text section (other modes); -1 General, -2 none.
  static int16_t fmtsel(uint8_t mode, double number, const FMT2& fmt);
  static bool iscond(double number, uint8_t op, double condition);

  // The chosen section's index, -1 General, -2 no section, -3 too wide; 0 also for an invalid
  // code, which leaves output and colour untouched.
  int16_t fmtnum(const CELLV& cell, const QLValue& width, const UnicodeString& code, UnicodeString& output,
                 uint8_t& color, XlsFitTest fits, QLLength length, int first, int second, void* context) const;
  // 1 when a text section was applied, 0 otherwise.
  int16_t fmtstr(const CELLV& cell, const QLValue& width, const UnicodeString& code, UnicodeString& output,
                 uint8_t& color) const;
  // The number in a width of 100, the fill turned off.
  UnicodeString FormatString(const UnicodeString& code, double number);

  int16_t fmtnumN(FMT& section, double number, const QLValue& width, UnicodeString& output, XlsFitTest fits,
                  QLLength length, int first, int second, void* context) const;
  int16_t fmtnumD(FMT& section, double serial, const QLValue& width, UnicodeString& output, XlsFitTest fits,
                  QLLength length, int first, int second, void* context) const;

  // Calendar arithmetic of serial days; year is the base year in and the year out.
  static int16_t fmtdate(double serial, int16_t& year, int16_t& month, int16_t& day, int16_t& weekday,
                         int16_t& era);
  // Elapsed parts (3, 4 and the seconds) grow past 32 bits for late serials.
  static int64_t fmttime(double serial, int16_t part, uint8_t digits);
  static int16_t DateOfYear(int year);
  static int16_t DateOfMonth(int year, int month);
  static int16_t WeekOfNum(uint32_t count, int base);
  static int16_t RekiOfNum(uint32_t serial, int base);

  // Number texts without placeholders.
  static void ConvertFltToStr(double number, std::string& text, int digits);
  static double yeFraction(std::string& text, double number, double whole, double fraction, int digits);
  static void ConvertExponent(double number, std::string& text, int width);
  static void ConvGeneral(double number, std::string& text, int width, XlsFitTest fits = nullptr,
                          QLLength length = QLLength(), int first = 0, int second = 0, void* context = nullptr);
  static double MYfrexp(double number, int16_t& exponent);
  // Japanese numerals of the DBNum kinds 1 to 3.
  static int sethanzenNumS(UnicodeString& output, uint8_t dbNum, char16_t c);
  static void setzenNum(UnicodeString& output, uint8_t dbNum, int digit);
  static void setzenTani(UnicodeString& output, uint8_t dbNum, int unit);
  // Display columns: 1 for printable ASCII and half-width katakana, 2 for the rest.
  static int countKetasu(const UnicodeString& text);

 private:
  uint16_t dateSystem = 0;
  uint16_t bookVersion = 0x0800;
  bool fill = true;
};

}  // namespace QelCommon
