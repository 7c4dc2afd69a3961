// The dialogs' rules without a window: opening texts, spinner steps and the
// checks on OK.
#include "commands/dialog_models.h"

#include <gtest/gtest.h>

#include <string>

namespace dialog_models_test {

namespace {

using icu::UnicodeString;

// Feeds the dialog models UTF-8 literals turned into ICU strings and turns their answers back for
// comparison. A check returns whether the input is accepted and describes a refusal by message id,
// text and, for numbers and geometry, the field at fault. Number and geometry models are built
// from a request holding values, bounds and decimals. The PDF page model also keeps zoom and
// background in static state, which its tests reset first.
UnicodeString U(const char* s) { return UnicodeString::fromUTF8(s); }
std::string S(const UnicodeString& u) {
  std::string s;
  u.toUTF8String(s);
  return s;
}

// The bounds are whole counts of the last decimal place, so their meaning depends on decimals. An
// upper bound of 1000 is 100.0 at the one decimal set here; a caller that changes decimals to 2
// makes 500 mean 5.00.
CPWNumberRequest DecimalMm(int32_t lower, int32_t upper) {
  CPWNumberRequest r;
  r.mode = CPWNumberRequest::kDecimal;
  r.decimals = 1;
  r.lower = lower;
  r.upper = upper;
  return r;
}

TEST(NumberEditModel, DecimalBoundsAreCountedInTenths) {
  const CPWNumberRequest r = DecimalMm(0, 1000);
  fpdlg::NumberEditModel m(r);
  double v = -1;
  fpdlg::Refusal why;
  EXPECT_TRUE(m.Check(U("100.0"), v, why));
  EXPECT_DOUBLE_EQ(v, 100.0);
  EXPECT_FALSE(m.Check(U("100.1"), v, why));
  EXPECT_EQ(why.id, 22330u);
  // The message prints its bounds with two decimals even though the field takes one.
  EXPECT_EQ(S(why.text), "入力された値は範囲外です。\r\n0.00 ～ 100.00 の範囲で指定してください。");
  EXPECT_EQ(why.field, 0);
  EXPECT_TRUE(r.Accepts(100.0));
  EXPECT_FALSE(r.Accepts(100.1));
}

TEST(NumberEditModel, WholeNumbersReadTheLeadingDigits) {
  CPWNumberRequest r;
  r.lower = 1;
  r.upper = 100;
  fpdlg::NumberEditModel m(r);
  double v = 0;
  fpdlg::Refusal why;
  // Whole-number mode stops at the first character that is not a digit, so "12abc" gives 12
  // instead of a refusal.
  EXPECT_TRUE(m.Check(U("12abc"), v, why));
  EXPECT_DOUBLE_EQ(v, 12.0);
  EXPECT_EQ(S(m.Step(U("100"), 1)), "100");
  EXPECT_EQ(S(m.Step(U("7"), -1)), "6");
}

TEST(NumberEditModel, HundredthsShowTwoDecimalsAndStepByOne) {
  CPWNumberRequest r = DecimalMm(0, 500);
  r.decimals = 2;
  fpdlg::NumberEditModel m(r);
  EXPECT_EQ(S(m.Format(1.234)), "1.23");
  EXPECT_EQ(S(m.Step(U("1.23"), 1)), "1.24");
  // Three steps of 0.01 from 4.99 would give 5.02; the result is held at the upper bound, 500
  // hundredths.
  EXPECT_EQ(S(m.Step(U("4.99"), 3)), "5.00");
}

// Texts a user may type or paste: each is refused with the Part's message,
// none is taken as a value.
TEST(NumberEditModel, OddTextsAreRefused) {
  const CPWNumberRequest r = DecimalMm(0, 1000);
  fpdlg::NumberEditModel m(r);
  struct Case {
    std::string text;
    uint32_t id;
  };
  // Id 22338 stands for a text that does not read as a number, 22330 for a number outside the
  // bounds. A text too large for a double counts as out of range, not as unreadable.
  const Case cases[] = {
      {"１２", 22338},                       // full-width digits
      {"\xE2\x88\x92" "5", 22338},          // U+2212 minus sign
      {"abc", 22338},
      {".5", 22338},
      {"1e400", 22330},                      // infinite
      {std::string(100000, '9'), 22330},     // 10^5 digits
      {"-0.1", 22330},
      {"nan", 22338},
      {"inf", 22338},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // The odd starting value shows that a refusal leaves the output untouched.
    double v = 12345;
    fpdlg::Refusal why;
    EXPECT_FALSE(m.Check(U(c.text.c_str()), v, why));
    EXPECT_EQ(why.id, c.id);
    EXPECT_EQ(v, 12345);
  }
  CPWNumberRequest whole;
  whole.upper = 100;
  double v = 0;
  fpdlg::Refusal why;
  // The whole-number reader gets the same digits, because a value that wrapped round on overflow
  // could land between 0 and 100 and be accepted.
  EXPECT_FALSE(fpdlg::NumberEditModel(whole).Check(U(std::string(100000, '9').c_str()), v, why));
  EXPECT_EQ(why.id, 22330u);
}

CPWLengthField Field(double value, double lower, double upper) {
  CPWLengthField f;
  f.value = value;
  f.lower = lower;
  f.upper = upper;
  return f;
}

TEST(GeometryModel, FieldsShowTheUnitsDecimalsAndStepInThem) {
  CPWPlacementRequest mm;
  mm.decimals = 1;
  for (auto& f : mm.fields) f = Field(12.34, -400, 400);
  fpdlg::GeometryModel m(mm);
  EXPECT_EQ(S(m.OpeningText(0)), "12.3");
  // The step starts from the text, not the stored value: 12.3 plus one unit of the last decimal is
  // 12.4.
  EXPECT_EQ(S(m.Step(0, m.OpeningText(0), 1)), "12.4");
  // Beyond the maximum the maximum stays.
  EXPECT_EQ(S(m.Step(0, U("399.9"), 5)), "400.0");

  CPWPlacementRequest in = mm;
  in.decimals = 2;
  for (auto& f : in.fields) f = Field(1.234, -20, 20);
  fpdlg::GeometryModel i(in);
  EXPECT_EQ(S(i.OpeningText(0)), "1.23");
  EXPECT_EQ(S(i.Step(0, i.OpeningText(0), 1)), "1.24");
  // Width and height run from 0.
  EXPECT_EQ(S(i.Step(2, U("0.00"), -1)), "0.00");
}

TEST(GeometryModel, ChecksOnOkInFieldOrder) {
  CPWPositionRequest q;
  q.decimals = 1;
  q.fields[0] = Field(10, -300, 300);
  q.fields[1] = Field(10, -400, 400);
  q.fields[2] = Field(50, -300, 300);
  q.fields[3] = Field(50, -400, 400);
  fpdlg::GeometryModel m(q);
  struct Case {
    const char* texts[4];
    int field;  // -1 accepted
    uint32_t id;
    const char* message;
  };
  // The first field at fault is the one reported: in the third case both field 1 and field 2 are
  // bad, and field 1 is named. Empty texts pass, since an empty field means no change.
  const Case cases[] = {
      {{"-20.0", "10.0", "50.0", "50.0"}, -1, 0, ""},
      // An end x below 0 is refused, though x may be negative.
      {{"-20.0", "10.0", "-1.0", "50.0"}, 2, 22330, "入力された値は範囲外です。\r\n0.00 ～ 300.00 の範囲で指定してください。"},
      {{"10.0", "x", "-1.0", "50.0"}, 1, 22338, "指定された入力値は不正です。半角数字で入力してください。"},
      {{"", "", "", ""}, -1, 0, ""},
      {{"10.0", "10.0", "50.0", "400.1"}, 3, 22330, "入力された値は範囲外です。\r\n0.00 ～ 400.00 の範囲で指定してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0] + std::string("|") + c.texts[1] + "|" + c.texts[2] + "|" + c.texts[3]);
    UnicodeString texts[4];
    for (int k = 0; k < 4; ++k) texts[k] = U(c.texts[k]);
    fpdlg::Refusal why;
    EXPECT_EQ(m.Check(texts, why), c.field < 0);
    EXPECT_EQ(why.field, c.field);
    EXPECT_EQ(why.id, c.id);
    EXPECT_EQ(S(why.text), c.message);
  }
}

TEST(GeometryModel, OnlyChangedTextsAreStored) {
  CPWPlacementRequest q;
  q.decimals = 2;
  for (auto& f : q.fields) f = Field(1.234, -20, 20);
  fpdlg::GeometryModel m(q);
  UnicodeString texts[4];
  for (int k = 0; k < 4; ++k) texts[k] = m.OpeningText(k);
  // The text "1.23" stands for a stored 1.234. Reading it back would lose 0.004, so a text equal
  // to its opening text must leave both the value and the changed flag alone.
  m.Store(texts, q.fields);
  for (const auto& f : q.fields) {
    EXPECT_FALSE(f.changed);
    EXPECT_DOUBLE_EQ(f.value, 1.234);
  }
  texts[1] = U("2.5");
  texts[3] = U("");  // emptied: left as it was
  m.Store(texts, q.fields);
  EXPECT_TRUE(q.fields[1].changed);
  EXPECT_DOUBLE_EQ(q.fields[1].value, 2.5);
  EXPECT_FALSE(q.fields[3].changed);
}

TEST(GeometryModel, TrimmingMustLeaveMoreThan56Twips) {
  // An image of 2 x 1 inches.
  CPWTrimmingRequest q;
  q.decimals = 2;
  // The image size is in twips, 1440 to the inch, while the fields are in inches: 2880 matches the
  // limit of 2 for left and right, 1440 the limit of 1 for top and bottom.
  q.imageWidthTwips = 2880;
  q.imageHeightTwips = 1440;
  q.fields[0] = q.fields[1] = Field(0, 0, 2);
  q.fields[2] = q.fields[3] = Field(0, 0, 1);
  fpdlg::GeometryModel m(q);
  struct Case {
    const char* texts[4];
    bool ok;
    const char* message;
  };
  // The two edges of a direction are added before the test. Edges of 1.00 and 0.97 take 1.97 *
  // 1440 = 2836.8 twips and leave 43.2, too few; top and bottom of 0.50 leave nothing of the
  // height.
  const Case cases[] = {
      {{"0.00", "0.00", "0.00", "0.00"}, true, ""},
      // A left edge equal to the width passes the range, then the width check refuses it.
      {{"2.00", "0.00", "0.00", "0.00"}, false, "トリミングサイズ（左右）が画像サイズ幅を超えています。"},
      // 2880 - 1.96 * 1440 = 57.6 twips remain: 2822 + 56 < 2880.
      {{"1.00", "0.96", "0.00", "0.00"}, true, ""},
      {{"1.00", "0.97", "0.00", "0.00"}, false, "トリミングサイズ（左右）が画像サイズ幅を超えています。"},
      {{"0.00", "0.00", "0.50", "0.50"}, false, "トリミングサイズ（上下）が画像サイズ高さを超えています。"},
      // The range check comes first.
      {{"2.01", "0.00", "0.50", "0.50"}, false, "入力された値は範囲外です。\r\n0.00 ～ 2.00 の範囲で指定してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.texts[0]) + "|" + c.texts[1] + "|" + c.texts[2] + "|" + c.texts[3]);
    UnicodeString texts[4];
    for (int k = 0; k < 4; ++k) texts[k] = U(c.texts[k]);
    fpdlg::Refusal why;
    EXPECT_EQ(m.Check(texts, why), c.ok);
    EXPECT_EQ(S(why.text), c.message);
  }
}

TEST(OutPages, TheListMustNameAPageOfTheDocument) {
  struct Case {
    int32_t type;
    const char* area;
    bool ok;
  };
  // The document has 3 pages. Only type 2 has its list judged here: "2,5" passes because page 2
  // exists, "4-" fails because it starts past the end, and a trailing newline does no harm. Types
  // 0 and 1 pass even with a page that does not exist or no text.
  const Case cases[] = {
      {2, "5", false}, {2, "2,5", true}, {2, "", false}, {2, "4-", false}, {2, "-1", true},
      {0, "5", true},  {1, "", true},    {2, "1-3\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    fpdlg::Refusal why;
    EXPECT_EQ(fpdlg::CheckOutPages(c.type, U(c.area), 3, why), c.ok);
    if (!c.ok) { EXPECT_EQ(S(why.text), "ページ番号の指定に誤りがあります。"); }
  }
}

TEST(PdfPageChoice, NavigationFollowsThePageCount) {
  fpdlg::PdfPageChoiceModel::ResetRemembered();
  fpdlg::PdfPageChoiceModel one(1);
  EXPECT_EQ(S(one.PageText()), "1 / 1");
  EXPECT_FALSE(one.EditEnabled() || one.FirstEnabled() || one.PreviousEnabled() || one.NextEnabled() ||
               one.LastEnabled());

  fpdlg::PdfPageChoiceModel m(3);
  EXPECT_FALSE(m.FirstEnabled());
  EXPECT_TRUE(m.NextEnabled() && m.LastEnabled());
  // From page 1 the calls lead to 2 and 3, and the last one stays on 3.
  m.Next();
  m.Next();
  m.Next();
  EXPECT_EQ(m.Page(), 3);
  EXPECT_FALSE(m.NextEnabled() || m.LastEnabled());
  struct Case {
    const char* text;
    int32_t page;
  };
  // The cases run on one model, so each starts from the page the case before left. "abc" follows
  // page 3 and gives 1, which shows that unreadable text goes to the first page and does not keep
  // the current one. "2 / 3" is read up to its first number, so the model's own page text can be
  // passed back in.
  const Case cases[] = {{"2", 2}, {"9", 3}, {"abc", 1}, {"0", 1}, {"2 / 3", 2}, {"-2", 1}, {"１", 1}};
  for (const Case& c : cases) {
    m.ApplyPageText(U(c.text));
    EXPECT_EQ(m.Page(), c.page) << c.text;
  }
}

TEST(PdfPageChoice, ZoomAndBackgroundAreKeptForTheRun) {
  fpdlg::PdfPageChoiceModel::ResetRemembered();
  EXPECT_EQ(fpdlg::PdfPageChoiceModel::SliderPosition(), 200);
  {
    fpdlg::PdfPageChoiceModel m(4);
    // The return value tells whether the position changed; 200 is already the position after a
    // reset.
    EXPECT_FALSE(m.SetSliderPosition(200));
    EXPECT_TRUE(m.SetSliderPosition(500));
    EXPECT_EQ(m.Accept(U("3 / 4"), true), 3);
  }
  // The model is gone by now, so these values come from the static state. Slider position 500 is a
  // zoom of 5.0, a hundred positions to one.
  EXPECT_DOUBLE_EQ(fpdlg::PdfPageChoiceModel::Zoom(), 5.0);
  EXPECT_EQ(fpdlg::PdfPageChoiceModel::SliderPosition(), 500);
  EXPECT_TRUE(fpdlg::PdfPageChoiceModel::FillBackground());
  // Clears the static state again so that it does not reach tests that run later in the same
  // process.
  fpdlg::PdfPageChoiceModel::ResetRemembered();
}

}  // namespace

}  // namespace dialog_models_test
