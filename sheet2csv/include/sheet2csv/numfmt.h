// Number formats: a cell's value as the text its format code shows (Shift_JIS).
#pragma once
#include <string>

namespace sheet2csv {

// The date and time pass, then the engine; empty when neither has text.
std::string render_number(const std::string& code, double value);
// The lower-case date and time pass alone.
std::string date_pass(const std::string& code, double value);
// The number format engine alone (sections, placeholders, dates, eras, DBNum).
std::string format_engine(const std::string& code, double value);
// The plain 15-digit form of a value without a format text (5.e-002, 1.e+020, 123).
std::string plain_number(double value);

// Japanese numerals, style 1 ([DBNum1]) or 2 ([DBNum2]).
std::string kanji_digits(int style, const std::string& text);
std::string kanji_two_digits(int style, const std::string& text);
std::string kanji_number(int style, double value);

// Date parts of a serial (1900 system, serial 60 being 29 February 1900).
struct DateParts {
  int year = 1900, month = 1, day = 0, weekday = -1;
};
DateParts serial_date(double serial);
// The Japanese era of a day: 0 Meiji to 4 Reiwa, and its era year.
int era_of(const DateParts& d, int& eraYear);

}  // namespace sheet2csv
