// The display format assistant's rules: classifying the opening format,
// building a format from the choices, and the preview.
#include <algorithm>
#include <string>

#include "commands/dialog_models.h"
#include "document/penwick_doc.h"
#include "document/pw_helpers.h"
#include "foundation/resource_strings.h"
#include "pageobjects/pw_text_object.h"
#include "shell/formula_document.h"
#include "textformat/format_tables.h"
#include "textformat/text_formatter.h"

using icu::UnicodeString;

namespace fpdlg {

namespace {

// "%s" takes the next value, "%%" is a percent sign.
UnicodeString FillFormatTemplate(const UnicodeString& tpl, const std::vector<UnicodeString>& values) {
  UnicodeString out;
  // Counts the placeholders met, even past the last value, so a "%s" without a value vanishes.
  // With the single value "a", "%s-%s%%" gives "a-%". A percent sign followed by anything else is
  // copied as it is.
  size_t next = 0;
  for (int32_t i = 0; i < tpl.length(); ++i) {
    const char16_t c = tpl.charAt(i);
    if (c == u'%' && i + 1 < tpl.length() && tpl.charAt(i + 1) == u's') {
      if (next < values.size()) out += values[next];
      ++next;
      ++i;
    } else if (c == u'%' && i + 1 < tpl.length() && tpl.charAt(i + 1) == u'%') {
      out += u'%';
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Line breaks are removed without putting a space in their place, so "a\nb" becomes "ab". The
// parameter is a copy, and the caller's text stays intact.
UnicodeString WithoutLineFeeds(UnicodeString text) {
  text.findAndReplace(UnicodeString(u"\r"), UnicodeString());
  text.findAndReplace(UnicodeString(u"\n"), UnicodeString());
  return text;
}

// Both tables are indexed by category, 0 to 7, which is why the category is clamped wherever it is
// set. A label id of 0 means the category has no label for a type list.
const uint32_t kDescriptions[8] = {23500, 23501, 23507, 23502, 23503, 23504, 23505, 23506};
const uint32_t kTypeLabels[8] = {0, 23515, 23515, 0, 23516, 23517, 23518, 23519};

}  // namespace

// The sample is what the object would show: the result of its formula if it has one, otherwise its
// value text. An object that is not a text object gives an empty source.
TextFormatModel::Source TextFormatModel::SourceOf(CPenwickDoc& doc, CPWObject& object) {
  Source s;
  auto* text = dynamic_cast<CPWTextObject*>(&object);
  if (!text) return s;
  s.format = text->GetDisplayFormat();
  const UnicodeString formula = text->GetFormula();
  if (!formula.isEmpty()) {
    CPWFormulaDocument formulas(doc);
    UnicodeString result, error;
    // A formula that fails, reports an error or yields nothing falls through to the value text
    // below.
    if (EvaluateFormula(text->GetDefaultName(), formula, &formulas, result, error, 1) && error.isEmpty() &&
        !result.isEmpty()) {
      TrimTrailingZeros(result);
      s.sample = result;
      return s;
    }
  }
  s.sample = text->GetValueText();
  return s;
}

// Sets up the state in three stages: the locale's row gives the default currency and the grouping
// label, the opening format then overrides the defaults with what it is classified as, and
// SetCategory finally checks the indexes and computes the first preview.
TextFormatModel::TextFormatModel(const Source& source, const UnicodeString& locale)
    : m_source(source), m_formatter(std::make_unique<CTextFormatter>()) {
  m_formatter->SetupDefaultLocale();
  for (const LocaleInfo* info : CTextFormatter::GetLocaleTable()) {
    // The locale may be given as code name or as display name, and the first matching row wins.
    // Without a match the currency and the label keep their initial values.
    if (info->m_strLocCodeName != locale && info->Name() != locale) continue;
    m_currencyId = info->id;
    UnicodeString separator = info->Formats().groupingSymbol;
    // A no-break space as separator is replaced by the full-width space U+3000 for the label only;
    // the locale's own data is not touched.
    if (!separator.isEmpty() && separator.charAt(0) == 0x00A0) separator.setCharAt(0, 0x3000);
    std::string tpl, sep;
    FormpenLoadString(23528).toUTF8String(tpl);
    separator.toUTF8String(sep);
    // The search runs on UTF-8 bytes. That cannot split a character, because ASCII bytes never
    // occur inside a multi-byte sequence.
    const size_t at = tpl.find("%s");
    if (at != std::string::npos) tpl.replace(at, 2, sep);
    m_groupingLabel = UnicodeString::fromUTF8(tpl);
    // Commas and full stops become a space and their full-width form. This covers the whole label,
    // including the text that came from the template.
    m_groupingLabel.findAndReplace(UnicodeString(u","), UnicodeString(u" \uFF0C"));
    m_groupingLabel.findAndReplace(UnicodeString(u"."), UnicodeString(u" \uFF0E"));
    break;
  }
  // Kept whatever the category turns out to be, so switching to the custom category starts from
  // the opening format.
  m_custom = source.format;
  if (!source.format.isEmpty()) {
    int32_t index = 0, decimals = 0, locId = 0, grouping = 0;
    int32_t category = m_formatter->FindPattern(source.format, index, decimals, locId, grouping);
    if (category == CTextFormatter::kNumber || category == CTextFormatter::kCurrency) {
      UnicodeString pattern = source.format, out;
      // A number or currency classification holds only if the formatter can apply the format to
      // the sample; otherwise the format is treated as custom text.
      if (!m_formatter->GetNumberFormat(out, source.sample, pattern, false)) category = CTextFormatter::kCustom;
    }
    m_category = std::clamp(category, 0, 7);
    m_decimals = std::clamp(decimals, 0, 15);
    m_grouping = grouping != 0;
    // The index found means a different thing in each category: a currency style, or a row of the
    // type list. For currency the locale found also replaces the default currency.
    if (m_category == CTextFormatter::kCurrency) {
      m_currencyStyle = index;
      m_currencyId = locId;
    } else if (m_category == CTextFormatter::kCustom) {
      m_customIndex = 0;
    } else {
      m_type = index;
    }
  }
  // The category is already set, but this call also resets indexes that lie outside their lists
  // and fills the format and the preview.
  SetCategory(m_category);
}

TextFormatModel::~TextFormatModel() = default;

// The category has to be stored first because TypeItems reads it. A type index that is still
// within the new category's list is kept, and one outside it falls back to 0.
void TextFormatModel::SetCategory(int32_t category) {
  m_category = std::clamp(category, 0, 7);
  if (ShowsTypeList() && (m_type < 0 || m_type >= static_cast<int32_t>(TypeItems().size()))) m_type = 0;
  if (m_currencyStyle < 0 || m_currencyStyle >= static_cast<int32_t>(CurrencyStyleItems().size())) m_currencyStyle = 0;
  Compute();
}

UnicodeString TextFormatModel::Description() const { return FormpenLoadString(kDescriptions[m_category]); }

UnicodeString TextFormatModel::TypeLabel() const {
  return kTypeLabels[m_category] ? FormpenLoadString(kTypeLabels[m_category]) : UnicodeString();
}

// Probes the rows from 0 up and stops at the first empty one or one starting with a space. A
// category without a list stops at once and gives an empty vector.
std::vector<UnicodeString> TextFormatModel::TypeItems() const {
  std::vector<UnicodeString> items;
  for (int i = 0;; ++i) {
    UnicodeString item;
    switch (m_category) {
      case 1: item = LoadMinusTypeExample(i); break;
      // A row is listed only if its pattern exists. As the list has no gaps, a position in it is
      // also the pattern number that Compute loads.
      case 4: item = LoadDateTimePattern(i).isEmpty() ? UnicodeString() : CTextFormatter::GetPatDateTimeName(i); break;
      case 5: item = LoadTelNumPattern(i).isEmpty() ? UnicodeString() : CTextFormatter::GetPatTelNumName(i); break;
      case 6: item = LoadPostNumPattern(i).isEmpty() ? UnicodeString() : CTextFormatter::GetPatPostNumName(i); break;
      default: break;
    }
    if (item.isEmpty() || item.charAt(0) == u' ') break;
    items.push_back(item);
  }
  return items;
}

std::vector<UnicodeString> TextFormatModel::CurrencyStyleItems() const {
  std::vector<UnicodeString> items;
  for (int i = 0; !LoadMinusTypeExample(i).isEmpty(); ++i) items.push_back(LoadMinusTypeExample(i));
  return items;
}

// The rows follow the locale table's order, which CurrencyItem and SetCurrencyItem rely on when
// they turn a row into an id and back.
std::vector<UnicodeString> TextFormatModel::CurrencyItems() const {
  std::vector<UnicodeString> items;
  for (const LocaleInfo* info : CTextFormatter::GetLocaleTable())
    items.push_back(info->Formats().currencySymbol + UnicodeString(u" ") + info->Name());
  return items;
}

std::vector<UnicodeString> TextFormatModel::CustomSamples() const {
  std::vector<UnicodeString> items;
  for (int i = 0; !LoadCustomFormatSample(i).isEmpty(); ++i) items.push_back(LoadCustomFormatSample(i));
  return items;
}

// An index outside the list selects row 0, so a category without a list always ends at 0.
void TextFormatModel::SetTypeIndex(int32_t index) {
  m_type = index >= 0 && index < static_cast<int32_t>(TypeItems().size()) ? index : 0;
  Compute();
}

void TextFormatModel::SetCurrencyStyleIndex(int32_t index) {
  m_currencyStyle = index >= 0 && index < static_cast<int32_t>(CurrencyStyleItems().size()) ? index : 0;
  Compute();
}

// Null when no row has the current id; a currency format is then built without symbol and locale
// tail.
const LocaleInfo* TextFormatModel::CurrencyRecord() const {
  for (const LocaleInfo* info : CTextFormatter::GetLocaleTable())
    if (info->id == m_currencyId) return info;
  return nullptr;
}

int32_t TextFormatModel::CurrencyItem() const {
  const auto& table = CTextFormatter::GetLocaleTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i]->id == m_currencyId) return static_cast<int32_t>(i);
  return -1;
}

// An item outside the table keeps the former currency, though the preview is still computed again.
void TextFormatModel::SetCurrencyItem(int32_t item) {
  const auto& table = CTextFormatter::GetLocaleTable();
  if (item >= 0 && item < static_cast<int32_t>(table.size())) m_currencyId = table[item]->id;
  Compute();
}

// An index outside the list changes nothing at all, unlike in the setters that fall back to 0.
void TextFormatModel::SelectCustomSample(int32_t index) {
  const std::vector<UnicodeString> samples = CustomSamples();
  if (index < 0 || index >= static_cast<int32_t>(samples.size())) return;
  m_customIndex = index;
  SetCustomText(samples[index]);
}

void TextFormatModel::SetCustomText(const UnicodeString& text) {
  m_custom = text;
  Compute();
}

// Returns the text the field should show next. "7" gives "7" and "20" gives "15", while an empty
// text, "-1" or full-width digits are refused and give back the former number. At most two digits
// reach stoi, so it cannot overflow.
UnicodeString TextFormatModel::SetDecimalsText(const UnicodeString& text) {
  std::string s;
  text.toUTF8String(s);
  const bool digits = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    // Any number of digits: more than two is past 15.
    m_decimals = s.size() > 2 ? 15 : std::min(15, std::stoi(s));
    Compute();
  }
  return UnicodeString::fromUTF8(std::to_string(m_decimals));
}

// Steps past either end stop there: 14 plus 3 gives 15, and 1 minus 2 gives 0.
void TextFormatModel::StepDecimals(int32_t steps) {
  m_decimals = std::clamp(m_decimals + steps, 0, 15);
  Compute();
}

void TextFormatModel::SetGrouping(bool on) {
  m_grouping = on;
  Compute();
}

UnicodeString TextFormatModel::NumberFormatText(int32_t style, bool currency) const {
  if (!currency) return m_formatter->GetPattern(CTextFormatter::kNumber, style, m_decimals, m_grouping ? 1 : 0);
  // A style without a pattern of its own uses that of style 0.
  const UnicodeString tpl = LoadMinusTypePattern(style).isEmpty() ? LoadMinusTypePattern(0) : LoadMinusTypePattern(style);
  UnicodeString dec;
  // Two decimals give ".00"; none give an empty text, so no lone decimal point is left.
  if (m_decimals > 0) {
    dec = u'.';
    for (int i = 0; i < m_decimals; ++i) dec += u'0';
  }
  const UnicodeString group = m_grouping ? UnicodeString(u",") : UnicodeString();
  UnicodeString prefix, suffix, tail;
  // The symbol goes on one side only, with a space before it when it follows the number. The other
  // side stays empty but must still be passed, because the template is filled by position.
  if (const LocaleInfo* info = CurrencyRecord()) {
    if (info->Formats().currencyFirst)
      prefix = info->Formats().currencySymbol;
    else
      suffix = UnicodeString(u" ") + info->Formats().currencySymbol;
    tail = UnicodeString(u"[") + info->m_strLocCodeName + UnicodeString(u"]");
  }
  // Nine values in the order of the template's placeholders: prefix, grouping, decimals and suffix
  // twice, then the locale tail. Leaving one out would shift all that follow.
  return FillFormatTemplate(tpl, {prefix, group, dec, suffix, prefix, group, dec, suffix, tail});
}

// Builds the format from the choices, then the preview from the format and the sample. The setters
// end here after a change, so the two members stay in step with the choices.
void TextFormatModel::Compute() {
  switch (m_category) {
    case 1: m_format = NumberFormatText(m_type, false); break;
    case 2: m_format = NumberFormatText(m_currencyStyle, true); break;
    case 3: m_format = m_formatter->GetPattern(CTextFormatter::kPercent, 0, m_decimals, 0); break;
    case 4: m_format = LoadDateTimePattern(m_type); break;
    case 5: m_format = LoadTelNumPattern(m_type); break;
    case 6: m_format = LoadPostNumPattern(m_type); break;
    case 7: m_format = m_custom; break;
    default: m_format.remove(); break;
  }
  // The preview.
  const UnicodeString& sample = m_source.sample;
  // The raw sample stands unless something below replaces it. It therefore remains for category 0,
  // for a sample that passes the serial date test, and when the formatter reports failure.
  m_shown = sample;
  if (m_category == 0) return;
  UnicodeString serial, datePattern, text;
  if (m_formatter->GetSerialDate(sample, serial, datePattern) == 1 && !serial.isEmpty()) return;
  // When this call succeeds, its text is the preview and the category's format is not applied to
  // it.
  if (m_formatter->GetStringData(text, sample)) {
    m_shown = text;
    return;
  }
  // The formatter works on a copy, so m_format stays as built.
  UnicodeString pattern = m_format, out;
  bool ok = false;
  switch (m_category) {
    case 1:
    case 2: ok = m_formatter->GetNumberFormat(out, sample, pattern, false); break;
    case 3: ok = m_formatter->GetPercentFormat(out, sample, pattern); break;
    case 4: ok = m_formatter->GetDateTimeFormat(sample, pattern, out); break;
    case 5: ok = m_formatter->GetTelNumFormat(sample, pattern, out); break;
    case 6: ok = m_formatter->GetPostNumFormat(sample, pattern, out); break;
    case 7: ok = m_formatter->GetAutoFormat(pattern, sample, out); break;
    default: break;
  }
  if (ok) m_shown = out;
}

// Line breaks are taken out of the preview here only; m_shown keeps them.
UnicodeString TextFormatModel::ResultLine() const { return FormpenLoadString(23540) + WithoutLineFeeds(m_shown); }
UnicodeString TextFormatModel::FormatLine() const { return FormpenLoadString(23541) + m_format; }

}  // namespace fpdlg
