// The display format assistant without its window.
#include <gtest/gtest.h>

#include <string>

#include "commands/dialog_models.h"
#include "foundation/resource_strings.h"
#include "textformat/format_tables.h"
#include "textformat/text_formatter.h"
#include "uicommon/qxm_resource.h"

namespace text_format_model_test {

namespace {

using icu::UnicodeString;

// Checks the model behind the format assistant: a format and a sample go in through Open, setters
// change the choices, and Format and ResultLine give the built format and the sample shown with
// it. The expected texts are the Japanese resource strings, so the fixture installs the resource
// functions before each test and puts the previous module back afterwards. S and U convert between
// UTF-8 and UnicodeString, which lets the tests compare plain strings.
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
std::string S(const UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

class TextFormatModelTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Only the address is handed over, so strings is a member and lives until TearDown has put the
    // previous module back.
    previous = QXMFCCommon::qxm_SetResourceModule(&strings);
    CTextFormatter::InitLocaleInfo();
  }
  void TearDown() override { QXMFCCommon::qxm_SetResourceModule(previous); }
  const QXMFCCommon::ResourceFunctions strings{FormpenHasString, FormpenLoadString};
  const QXMFCCommon::ResourceModule* previous = nullptr;
  // Returns the table's own entry, or null when ja-JP is missing. The currency test compares this
  // pointer with the table's entries, so a copy would not do.
  static const LocaleInfo* Japan() {
    for (const LocaleInfo* info : CTextFormatter::GetLocaleTable())
      if (info->m_strLocCodeName == UnicodeString(u"ja-JP")) return info;
    return nullptr;
  }
  fpdlg::TextFormatModel Open(const char* format, const char* sample) {
    return fpdlg::TextFormatModel({U(format), U(sample)}, U("ja-JP"));
  }
};

// Indexes start at 0, and the first one past the end gives an empty string: categories run from 0
// to 7, date patterns from 0 to 15.
TEST_F(TextFormatModelTest, TablesEndAtTheirLastEntry) {
  EXPECT_EQ(S(LoadFormatCategoryName(7)), "カスタム");
  EXPECT_TRUE(LoadFormatCategoryName(8).isEmpty());
  // Each half has slots before the #, after it and after the 0. With "," in the second and the
  // others empty it becomes "#,##0;(#,##0)", as in the number test below.
  EXPECT_EQ(S(LoadMinusTypePattern(1)), "%s#%s##0%s%s;(%s#%s##0%s%s)%s");
  EXPECT_TRUE(LoadMinusTypeExample(4).isEmpty());
  EXPECT_EQ(S(LoadPercentPattern()), "0%s%%");
  EXPECT_EQ(S(LoadDateTimePattern(15)), "ggge'年'M'月'd'日' aK'時'mm'分'");
  EXPECT_TRUE(LoadDateTimePattern(16).isEmpty());
  EXPECT_EQ(S(LoadTelNumPattern(6)), "####-###-####");
  EXPECT_TRUE(LoadTelNumPattern(7).isEmpty());
  EXPECT_TRUE(LoadPostNumPattern(1).isEmpty());
  EXPECT_EQ(S(LoadCustomFormatSample(18)), "yyyy.MM.dd G 'at' HH:mm:ss z");
  EXPECT_TRUE(LoadCustomFormatSample(19).isEmpty());
}

TEST_F(TextFormatModelTest, NoFormatOpensOnText) {
  auto m = Open("", "abc");
  EXPECT_EQ(m.Category(), 0);
  EXPECT_EQ(S(m.Description()), "テキストボックスには入力されたままの内容が表示されます。");
  EXPECT_TRUE(m.TypeLabel().isEmpty());
  // Joined with ||, so a single visible control makes the check fail.
  EXPECT_FALSE(m.ShowsTypeList() || m.ShowsDecimals() || m.ShowsGrouping() || m.ShowsCurrency() || m.ShowsCustom());
  EXPECT_TRUE(m.Format().isEmpty());
  EXPECT_EQ(S(m.ResultLine()), "表示結果:\tabc");
}

TEST_F(TextFormatModelTest, ANumberFormatOpensOnItsChoices) {
  auto m = Open("#,##0.00;-#,##0.00", "-1234.5");
  EXPECT_EQ(m.Category(), 1);
  EXPECT_EQ(m.TypeIndex(), 0);
  EXPECT_EQ(m.Decimals(), 2);
  EXPECT_TRUE(m.Grouping());
  EXPECT_EQ(S(m.Format()), "#,##0.00;-#,##0.00");
  EXPECT_EQ(S(m.ResultLine()), "表示結果:\t-1,234.50");
  EXPECT_EQ(S(m.FormatLine()), "表示形式:\t#,##0.00;-#,##0.00");
  EXPECT_EQ(S(m.TypeLabel()), "マイナス記号種類(&P):");
  // Decimals typed beyond 15 show 15; other texts leave them.
  EXPECT_EQ(S(m.SetDecimalsText(U("20"))), "15");
  EXPECT_EQ(m.Decimals(), 15);
  EXPECT_EQ(S(m.SetDecimalsText(U("abc"))), "15");
  // Far more digits than an integer can hold must neither overflow nor change the 15.
  EXPECT_EQ(S(m.SetDecimalsText(U(std::string(100000, '7').c_str()))), "15");
  // A full-width digit is not read as a number, or this would give 1.
  EXPECT_EQ(S(m.SetDecimalsText(U("１"))), "15");
  m.SetDecimalsText(U("0"));
  m.SetTypeIndex(1);
  EXPECT_EQ(S(m.Format()), "#,##0;(#,##0)");
  // Without decimals -1234.5 rounds away from zero to 1,235, and the parentheses stand in for the
  // minus sign.
  EXPECT_EQ(S(m.ResultLine()), "表示結果:\t(1,235)");
  // Stepping down from 0 stays at 0 and does not go negative.
  m.StepDecimals(-3);
  EXPECT_EQ(m.Decimals(), 0);
}

TEST_F(TextFormatModelTest, JapaneseCurrencyCarriesItsSymbolAndCode) {
  const LocaleInfo* ja = Japan();
  ASSERT_NE(ja, nullptr);
  // The format expected below puts the symbol before the number, which holds only when the locale
  // has its currency first.
  ASSERT_TRUE(ja->Formats().currencyFirst);
  auto m = Open("", "1234");
  EXPECT_EQ(S(m.GroupingLabel()), "桁を( ，)で区切る(&D)");
  m.SetCategory(2);
  EXPECT_TRUE(m.ShowsCurrency() && m.ShowsDecimals() && m.ShowsGrouping());
  // The list of currencies follows the order of the locale table, so the chosen item must equal
  // the index of the Japanese entry.
  EXPECT_EQ(m.CurrencyItem(), [&] {
    const auto& t = CTextFormatter::GetLocaleTable();
    for (size_t i = 0; i < t.size(); ++i)
      if (t[i] == ja) return static_cast<int32_t>(i);
    return -1;
  }());
  EXPECT_EQ(S(m.CurrencyItems()[m.CurrencyItem()]), S(ja->Formats().currencySymbol + U(" ") + ja->Name()));
  m.SetGrouping(true);
  const std::string symbol = S(ja->Formats().currencySymbol);
  // In the negative half the minus sign stands before the symbol, and the locale code closes the
  // whole format once.
  const std::string expected = symbol + "#,##0;-" + symbol + "#,##0[ja-JP]";
  EXPECT_EQ(S(m.Format()), expected);
  // The format opens again on the same choices.
  auto again = Open(expected.c_str(), "1234");
  EXPECT_EQ(again.Category(), 2);
  EXPECT_EQ(again.CurrencyItem(), m.CurrencyItem());
  EXPECT_EQ(S(again.Format()), expected);
}

TEST_F(TextFormatModelTest, CategoriesBuildTheirFormats) {
  auto m = Open("", "0312345678");
  struct Case {
    int32_t category;
    int32_t type;
    const char* format;
  };
  const Case cases[] = {
      {3, 0, "0%"},
      {4, 1, "yyyy'年'M'月'd'日'"},
      {5, 0, "##-####-####"},
      {6, 3, "###-####"},  // no such type: the first
      {0, 0, ""},
  };
  // One model passes through all the cases, so a choice left over from the category before would
  // show in the next format.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    m.SetCategory(c.category);
    m.SetTypeIndex(c.type);
    EXPECT_EQ(S(m.Format()), c.format);
  }
  m.SetCategory(4);
  EXPECT_EQ(m.TypeItems().size(), 16u);
  m.SetCategory(5);
  EXPECT_EQ(m.TypeItems().size(), 7u);
  // The ten digits fill "##-####-####" as 2, 4 and 4: 03, 1234, 5678.
  EXPECT_EQ(S(m.ResultLine()), "表示結果:\t03-1234-5678");
  m.SetCategory(7);
  // The chosen sample becomes the custom text, and that text is used as the format unchanged.
  m.SelectCustomSample(3);
  EXPECT_EQ(S(m.CustomText()), "#,##0.00");
  EXPECT_EQ(S(m.Format()), "#,##0.00");
}

TEST_F(TextFormatModelTest, AnApostropheSampleIsShownWithoutIt) {
  auto m = Open("#,##0", "'1234");
  m.SetCategory(1);
  // The result has neither the apostrophe nor a grouping comma.
  EXPECT_EQ(S(m.ResultLine()), "表示結果:\t1234");
}

TEST_F(TextFormatModelTest, AnUnknownFormatOpensAsCustom) {
  auto m = Open("yyyy-MM", "5");
  EXPECT_EQ(m.Category(), 7);
  // The format is kept letter for letter as the custom text, so opening it loses nothing.
  EXPECT_EQ(S(m.CustomText()), "yyyy-MM");
}

}  // namespace

}  // namespace text_format_model_test
