// What the document commands' dialogs decide, without a window: the texts
// their fields open with, spinner steps, and the checks on OK with the
// message each refusal shows. The window's dialogs and the scripted set both
// go through these, so batch runs, tests and the user see one rule.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/unistr.h>

#include "commands/command_dialogs.h"

namespace fpdlg {

// A refusal on OK: the message's resource id (0: a text of its own), its
// text, and the field that takes the focus with its text selected (-1: none).
struct Refusal {
  uint32_t id = 0;
  icu::UnicodeString text;
  int field = -1;
};

// "入力された値は範囲外です。..." with the bounds in two decimals.
icu::UnicodeString RangeMessage(double lower, double upper);
// "指定された入力値は不正です。半角数字で入力してください。"
icu::UnicodeString NotNumberMessage();

// The number a field's text holds as the dialogs read it: blanks, then the
// leading decimal number ("12abc" is 12). None when the text begins with
// neither "-" nor an ASCII digit, or holds no digits.
std::optional<double> LeadingNumber(const icu::UnicodeString& text);
// The leading whole number (a sign and digits); values beyond 32 bits are
// kept as they are, so a range check refuses them.
std::optional<int64_t> LeadingInteger(const icu::UnicodeString& text);

// The number edit dialog: whole numbers, decimals counted in tenths or
// hundredths, or a colour.
class NumberEditModel {
public:
  explicit NumberEditModel(const CPWNumberRequest& request);
  // Steps of the spinner per unit of the value (1, 10 or 100).
  int32_t Scale() const { return m_scale; }
  icu::UnicodeString Format(double value) const;
  icu::UnicodeString InitialText() const { return Format(m_request.initial); }
  // The spinner's step (+1/-1 per step) on a text, clamped into the bounds.
  icu::UnicodeString Step(const icu::UnicodeString& text, int32_t steps) const;
  // OK on the edit's text: the value, or the refusal to show.
  bool Check(const icu::UnicodeString& text, double& value, Refusal& why) const;
  // OK on a value (a colour: -1 or 0..0xFFFFFF).
  bool CheckValue(double value, Refusal& why) const;

private:
  const CPWNumberRequest& m_request;
  int32_t m_scale = 1;
  int32_t m_decimals = 0;
};

// The geometry dialogs: placement ("位置と大きさ"), position of a line
// ("位置") and trimming ("トリミングの範囲"), four length fields each.
class GeometryModel {
public:
  enum Kind { kPlacement, kPosition, kTrimming };
  GeometryModel(Kind kind, const CPWLengthField* fields, int32_t decimals);
  GeometryModel(const CPWPlacementRequest& r) : GeometryModel(kPlacement, r.fields, r.decimals) {}
  GeometryModel(const CPWPositionRequest& r) : GeometryModel(kPosition, r.fields, r.decimals) {}
  GeometryModel(const CPWTrimmingRequest& r);

  int32_t Scale() const { return m_decimals == 1 ? 10 : 100; }
  // The bounds of a field in the unit (whole numbers).
  double Lower(int field) const { return m_lower[field]; }
  double Upper(int field) const { return m_upper[field]; }
  icu::UnicodeString Format(double value) const;
  icu::UnicodeString OpeningText(int field) const { return m_opening[field]; }
  icu::UnicodeString Step(int field, const icu::UnicodeString& text, int32_t steps) const;
  // OK on the four texts in field order: the first field out of bounds or
  // not a number refuses; an empty field passes. For trimming the image must
  // keep more than 56 twips across and down.
  bool Check(const icu::UnicodeString* texts, Refusal& why) const;
  // Stores the accepted texts: the values of the fields whose text differs
  // from the opening text, with their changed flags (an emptied field is
  // left as it was).
  void Store(const icu::UnicodeString* texts, CPWLengthField* fields) const;
  // OK on values (scripts): the same checks on their texts.
  bool CheckValues(const std::optional<double>* values, int count, Refusal& why) const;

private:
  Kind m_kind;
  int32_t m_decimals;
  double m_lower[4]{};
  double m_upper[4]{};
  icu::UnicodeString m_opening[4];
  int32_t m_imageTwips[2]{};
};

// "他ページ出力指定": choice 2 needs a list that names a page of the document.
bool CheckOutPages(int32_t type, const icu::UnicodeString& area, int32_t pageCount, Refusal& why);

// "ページ選択": the page shown, the zoom and the navigation of the preview.
// The zoom and the background choice are kept for the whole run.
class PdfPageChoiceModel {
public:
  explicit PdfPageChoiceModel(int32_t pageCount);
  int32_t PageCount() const { return m_count; }
  int32_t Page() const { return m_page; }
  icu::UnicodeString PageText() const;
  // Navigation enabled: the edit (and its label), first, previous, next, last.
  bool EditEnabled() const { return m_count >= 2; }
  bool FirstEnabled() const { return m_count >= 2 && m_page != 1; }
  bool PreviousEnabled() const { return m_count >= 2 && m_page >= 2; }
  bool NextEnabled() const { return m_count >= 2 && m_page < m_count; }
  bool LastEnabled() const { return m_count >= 2 && m_page != m_count; }
  void First() { m_page = 1; }
  void Previous() { m_page = m_page > 1 ? m_page - 1 : 1; }
  void Next() { m_page = m_page < m_count ? m_page + 1 : m_count; }
  void Last() { m_page = m_count; }
  // The page edit's text applied: leading digits, clamped to the pages.
  void ApplyPageText(const icu::UnicodeString& text);
  // A slider position (100..500); true when the zoom changed.
  bool SetSliderPosition(int32_t position);
  static int32_t SliderPosition();
  static double Zoom();
  static bool FillBackground();
  // OK: the page at the start of the page text, the choice remembered.
  int32_t Accept(const icu::UnicodeString& pageText, bool fillBackground);
  // Back to the start of a run (tests).
  static void ResetRemembered();

private:
  int32_t m_count;
  int32_t m_page = 1;
};

}  // namespace fpdlg

class CPenwickDoc;
class CPWObject;
class CTextFormatter;
struct LocaleInfo;

namespace fpdlg {

// "表示形式入力支援": the category, its type, decimals, grouping and currency
// build a display format; the object's value is shown formatted with it.
class TextFormatModel {
public:
  // What the dialog opens with: the object's display format and the value
  // it previews (its formula's result, else its plain text).
  struct Source {
    icu::UnicodeString format;
    icu::UnicodeString sample;
  };
  static Source SourceOf(CPenwickDoc& doc, CPWObject& object);

  // locale: the options' locale (a record's code or display name). The
  // locale table must be built.
  TextFormatModel(const Source& source, const icu::UnicodeString& locale);
  ~TextFormatModel();

  static int32_t CategoryCount() { return 8; }
  int32_t Category() const { return m_category; }
  void SetCategory(int32_t category);

  // What the category shows: its description, the type label (empty: hidden)
  // and which controls are visible.
  icu::UnicodeString Description() const;
  icu::UnicodeString TypeLabel() const;
  bool ShowsTypeList() const { return m_category == 1 || (m_category >= 4 && m_category <= 6); }
  bool ShowsCurrency() const { return m_category == 2; }
  bool ShowsDecimals() const { return m_category >= 1 && m_category <= 3; }
  bool ShowsGrouping() const { return m_category == 1 || m_category == 2; }
  bool ShowsCustom() const { return m_category == 7; }

  // The type list (number styles, date-time, telephone, postal names), the
  // currency style list, the currency box and the custom samples.
  std::vector<icu::UnicodeString> TypeItems() const;
  std::vector<icu::UnicodeString> CurrencyStyleItems() const;
  std::vector<icu::UnicodeString> CurrencyItems() const;
  std::vector<icu::UnicodeString> CustomSamples() const;

  int32_t TypeIndex() const { return m_type; }
  void SetTypeIndex(int32_t index);
  int32_t CurrencyStyleIndex() const { return m_currencyStyle; }
  void SetCurrencyStyleIndex(int32_t index);
  // The item of the currency box (-1: none).
  int32_t CurrencyItem() const;
  void SetCurrencyItem(int32_t item);
  int32_t CustomIndex() const { return m_customIndex; }
  // Copies the sample into the custom edit.
  void SelectCustomSample(int32_t index);
  icu::UnicodeString CustomText() const { return m_custom; }
  void SetCustomText(const icu::UnicodeString& text);

  int32_t Decimals() const { return m_decimals; }
  // The decimals edit's text: a whole number, at most 15; other texts leave
  // the decimals as they were. Returns the text the edit shows.
  icu::UnicodeString SetDecimalsText(const icu::UnicodeString& text);
  void StepDecimals(int32_t steps);
  bool Grouping() const { return m_grouping; }
  void SetGrouping(bool on);
  // The grouping check box's label for the options' locale (empty: none).
  icu::UnicodeString GroupingLabel() const { return m_groupingLabel; }

  // The format built and the two preview lines.
  icu::UnicodeString Format() const { return m_format; }
  icu::UnicodeString ResultLine() const;
  icu::UnicodeString FormatLine() const;
  // The preview value alone.
  icu::UnicodeString ShownValue() const { return m_shown; }

private:
  void Compute();
  icu::UnicodeString NumberFormatText(int32_t style, bool currency) const;
  const LocaleInfo* CurrencyRecord() const;

  Source m_source;
  std::unique_ptr<CTextFormatter> m_formatter;
  int32_t m_category = 0;
  int32_t m_type = 0;
  int32_t m_currencyStyle = 0;
  int32_t m_customIndex = 0;
  int32_t m_decimals = 0;
  bool m_grouping = false;
  int32_t m_currencyId = -1;
  icu::UnicodeString m_custom;
  icu::UnicodeString m_groupingLabel;
  icu::UnicodeString m_format;
  icu::UnicodeString m_shown;
};

}  // namespace fpdlg
