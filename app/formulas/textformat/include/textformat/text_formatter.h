// Display formats: the text a text box or field box shows for its value, by a
// pattern of one of eight kinds (text, number, currency, percent, date-time,
// telephone, postal, custom), and the serial dates that merge data and
// formulas exchange (days from 1900-01-01 as day 1, time of day as fraction).
#pragma once
#include <cstdint>
#include <ctime>
#include <map>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "fpbase/environment.h"
#include "streamx/qllang.h"

// The number and currency formats of one locale, as the display formats read them.
struct LocaleFormats {
  icu::UnicodeString numberPattern;
  icu::UnicodeString decimalSymbol;
  icu::UnicodeString groupingSymbol;
  icu::UnicodeString currencySymbol;
  icu::UnicodeString currencyPattern;
  bool currencyFirst = false;
};

// One usable ICU locale of the display formats. Its name and formats are made
// when first asked for: making them for every locale costs far more than a
// process uses.
struct LocaleInfo {
  int32_t id = 0;
  QelCommon::QLLang lang;
  icu::Locale locale;
  icu::UnicodeString m_strLocCodeName;  // "ja-JP"

  // The display name in Japanese: settings and currency tags carry it. No two
  // locales of the table share one.
  const icu::UnicodeString& Name() const;
  const LocaleFormats& Formats() const;

private:
  mutable std::once_flag nameMade_;
  mutable icu::UnicodeString name_;
  mutable std::once_flag formatsMade_;
  mutable LocaleFormats formats_;
};

// What the display formats take from the program's settings: the chosen
// locale's display name and whether the user's language is Japanese.
class TextFormatSettings {
public:
  virtual ~TextFormatSettings() = default;
  virtual icu::UnicodeString GetLocaleName() const = 0;
  virtual void SetLocaleName(const icu::UnicodeString& name) = 0;
  virtual bool IsUserLanguageJapanese() const = 0;
};

// The settings in use; a built-in store (empty locale name, Japanese user)
// until the document's settings are installed. nullptr restores the built-in.
TextFormatSettings& GetTextFormatSettings();
void SetTextFormatSettings(TextFormatSettings* settings);

class CTextFormatter {
public:
  enum Kind { kText = 0, kNumber, kCurrency, kPercent, kDateTime, kTelNum, kPostNum, kCustom };

  // The clock gives "now" and the machine's offset from UTC (today, now, the
  // current year of dates typed without one); nullptr takes the system clock.
  explicit CTextFormatter(const fpbase::Clock* clock = nullptr);
  CTextFormatter(const CTextFormatter&) = delete;
  CTextFormatter& operator=(const CTextFormatter&) = delete;
  virtual ~CTextFormatter();

  // The locale table, shared by every formatter.
  static icu::UnicodeString InitLocaleInfo();
  static void TermLocaleInfo();
  static const std::vector<LocaleInfo*>& GetLocaleTable();
  // Counts the table's releases: a formatter made before the last one holds stale entries.
  static uint64_t GetLocaleTableGeneration();

  static icu::UnicodeString GetPatDateTimeName(int index);
  static icu::UnicodeString GetPatTelNumName(int index);
  static icu::UnicodeString GetPatPostNumName(int index);

  void SetupDefaultLocale();
  const LocaleInfo* GetCurrentLocaleInfo() const { return m_pLocaleCurInfo; }

  bool GetAutoFormat(icu::UnicodeString& pattern, const icu::UnicodeString& value, icu::UnicodeString& out);
  int FindPattern(const icu::UnicodeString& pattern, int32_t& index, int32_t& decimals, int32_t& locId,
                  int32_t& grouping);
  icu::UnicodeString GetPattern(int kind, int style, int decimals, int grouping);
  bool IsDateTime(const icu::UnicodeString& pattern);
  bool GetNumberFormat(icu::UnicodeString& out, const icu::UnicodeString& value, icu::UnicodeString& pattern,
                       bool usLocale);
  bool GetPercentFormat(icu::UnicodeString& out, const icu::UnicodeString& value, icu::UnicodeString& pattern);
  bool GetTelNumFormat(const icu::UnicodeString& value, const icu::UnicodeString& pattern,
                       icu::UnicodeString& out);
  bool GetPostNumFormat(const icu::UnicodeString& value, const icu::UnicodeString& pattern,
                        icu::UnicodeString& out);
  bool GetStringData(icu::UnicodeString& out, const icu::UnicodeString& value);
  bool GetNumberData(int32_t& decimals, const icu::UnicodeString& value);

  static int GetMultiLine(std::vector<icu::UnicodeString>& lines, const icu::UnicodeString& text);
  static bool IsCheckStatus(UErrorCode status);
  bool GetNumberParse(const icu::UnicodeString& value, icu::Formattable& parsed, icu::NumberFormat& format);
  static void CheckQuestionPattern(icu::UnicodeString& pattern, icu::UnicodeString& positiveMask,
                                   icu::UnicodeString& negativeMask);
  static int FindPatternMinusType(const icu::UnicodeString& pattern);
  static int FindPatternDecimalCount(const icu::UnicodeString& pattern);
  static icu::UnicodeString GetTelAndPostNum(const icu::UnicodeString& pattern, const icu::UnicodeString& digits,
                                             int32_t count);

  // Serial dates and date values (milliseconds since 1970-01-01 00:00 UTC).
  UDate GetStoUDate(double serial) const;
  double GetUtoSDate(UDate date) const;
  bool GetTtoUDate(const icu::UnicodeString& text, int inputIndex, UDate& out);
  bool SetSDateZero(UDate& date);
  static void ReplaceSDateZero(icu::UnicodeString& pattern);
  int GetSerialDate(const icu::UnicodeString& value, icu::UnicodeString& serialText, icu::UnicodeString& pattern);
  bool GetDateTimeFormat(const icu::UnicodeString& value, const icu::UnicodeString& pattern,
                         icu::UnicodeString& out);
  bool GetDateText(const icu::UnicodeString& pattern, icu::UnicodeString& out, UDate date);
  static bool IsWarekiPattern(const icu::UnicodeString& pattern);
  int GetWarekiType(int32_t& year, UDate date) const;
  static void ReplaceWarekiPattern(int32_t year, icu::UnicodeString& pattern, int era);
  UDate GetWarekiUDate(int era, UDate date);
  int GetDateFieldValue(icu::DateFormat& format, int field, UDate date);
  int GetDateTime(int type, double serial);
  double GetSerialNowDate() const;
  double GetSerialNowTime() const;
  icu::UnicodeString GetInputDateTimeFormat(const icu::UnicodeString& value) const;

private:
  // Whether GetNumberFormat takes the value in the US locale; writes nothing out.
  bool IsUsNumber(const icu::UnicodeString& value, const icu::UnicodeString& pattern);
  // The formatter's date format in the fixed zone GMT+9 for its language,
  // lenient or strict; each use applies its own pattern first.
  icu::DateFormat* MakeDateFormat(bool strict);
  std::unique_ptr<icu::DateFormat> NewDateFormat(bool strict);
  // A new format of the locale (no clock-dependent settings), which NewDateFormat copies.
  std::unique_ptr<icu::DateFormat> MakeLocaleDateFormat(bool strict) const;
  // Reads the text by an input format with the strict format's settings.
  bool MakeAutoFormat(icu::UnicodeString& pattern, const icu::UnicodeString& value, icu::UnicodeString& out);
  bool ParseInput(int inputIndex, const icu::UnicodeString& text, UDate& out, int32_t* consumed);
  // The strict format with the input format's parsing pattern, made once per input.
  icu::DateFormat* InputParser(int inputIndex);
  int32_t LocalYear() const { return m_localTime.tm_year + 1900; }
  // A resource list, loaded once per formatter.
  const std::vector<icu::UnicodeString>& List(unsigned int firstId);
  const icu::UnicodeString& InputFormat(int index);
  // The input formats in the order they are tried.
  const std::vector<int>& InputOrder();
  // The formatter's number formats for the US locale or its language: one
  // keeps the locale's own pattern for reading values, the others each take
  // one pattern of a use.
  icu::DecimalFormat* NumberParser(bool usLocale);
  icu::DecimalFormat* NumberFormatter(bool usLocale, const icu::UnicodeString& pattern);

  struct KeyHash {
    size_t operator()(const icu::UnicodeString& s) const { return static_cast<size_t>(s.hashCode()); }
  };
  struct AppliedFormat {
    std::unique_ptr<icu::DecimalFormat> formatter;  // null when the pattern does not apply
    icu::UnicodeString readBack;                    // the formatter's own spelling of the pattern
  };
  // Boxes of one page use a few patterns by turns: each is applied once, to a
  // copy of the parser of its own; cleared when full.
  static constexpr size_t kMaxNumberPatterns = 64;
  struct NumberFormats {
    std::unique_ptr<icu::DecimalFormat> parser;
    std::unordered_map<icu::UnicodeString, AppliedFormat, KeyHash> byPattern;
    const AppliedFormat* last = nullptr;
  };
  // The pattern the formatter last made by NumberFormatter reads back as.
  const icu::UnicodeString& AppliedPattern(bool usLocale) const;
  NumberFormats m_numberFormats[2];  // [0] the language, [1] US
  // Bounds FindPattern's answers below.
  static constexpr size_t kMaxAutoFormats = 4096;
  // This formatter among all made in the process: GetAutoFormat's answers kept in the drawing
  // store are its own.
  const uint64_t m_serial;
  // FindPattern's answers by pattern, for the locale table of m_patternKindsOf
  // (a tag names a locale of the table); kept only while there is a table, and
  // cleared when full, as the answers above.
  struct PatternKind {
    int kind;
    int32_t index, decimals, locId, grouping;
  };
  int ClassifyPattern(const icu::UnicodeString& pattern, int32_t& index, int32_t& decimals, int32_t& locId,
                      int32_t& grouping);
  std::unordered_map<icu::UnicodeString, PatternKind, KeyHash> m_patternKinds;
  uint64_t m_patternKindsOf = 0;
  std::map<unsigned int, std::vector<icu::UnicodeString>> m_lists;
  std::map<int, icu::UnicodeString> m_inputFormats;
  std::vector<int> m_inputOrder;
  bool m_plainNumbersNeverDates = false;

  // Made on first use: lenient [0] and strict [1].
  std::unique_ptr<icu::DateFormat> m_dateFormats[2];
  std::map<int, std::unique_ptr<icu::DateFormat>> m_inputParsers;
  const icu::DateFormat* m_inputParsersOf = nullptr;  // the strict format they were copied from
  const fpbase::Clock* m_clock;
  std::unique_ptr<QelCommon::QLLang> m_lang;
  icu::Locale m_locale;
  const LocaleInfo* m_pLocaleCurInfo = nullptr;
  std::tm m_localTime{};
  UDate m_u1900 = 0;
  UDate m_uFeb28 = 0;
  UDate m_u1970 = 0;
};

// A number's text without the zeros after its last significant decimal, nor the point when
// none is left.
void TrimTrailingZeros(std::string& text);
void TrimTrailingZeros(icu::UnicodeString& text);
