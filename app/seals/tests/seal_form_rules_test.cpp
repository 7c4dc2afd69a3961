// The designer's number rules: length edits and spins in millimetres and
// inches, the pitch, the image page's linked sizes, the zoom and the lists.
#include "seals/seal_form_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string FormUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

TEST(SealFormRules, LengthEditsClampToTheLimitAndRewriteOnlyThen) {
  // The limit and the result are in tenths of a millimetre whichever unit is typed; unit 0 reads
  // the text as millimetres and 1 as inches.
  struct Case {
    const char* text;
    int limit, unit;
    int tenths;
    const char* shown;  // null: left as typed
  };
  // In inches, 0.79 is 20.066 mm and gives 200 tenths, and 8 is 203.2 mm, cut to 200 mm and shown
  // as 7.87. Digits beyond a tenth are dropped, so 1.25 gives 12. Text without a number counts as
  // 0 but stays as typed.
  const Case cases[] = {
      {"2.7", 20, 0, 20, "2.0"},      {"12.3", 2000, 0, 123, nullptr}, {"-1", 2000, 0, 0, "0.0"},
      {"abc", 2000, 0, 0, nullptr},   {"250", 2032, 0, 2032, "203.2"}, {"0.79", 2000, 1, 200, nullptr},
      {"8", 2000, 1, 2000, "7.87"},   {"2.5mm", 25, 0, 25, nullptr},   {" 1.25", 2000, 0, 12, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const sealform::LengthEdit e = sealform::ApplyLengthEdit(icu::UnicodeString::fromUTF8(c.text), c.limit, c.unit);
    EXPECT_EQ(e.tenths, c.tenths);
    EXPECT_EQ(e.rewrite, c.shown != nullptr);
    EXPECT_EQ(FormUtf8(e.text), c.shown ? c.shown : c.text);
  }
}

TEST(SealFormRules, SpinStepsMoveWithinTheLimitsOnly) {
  // A negative delta moves the value up. The mm and inch columns are the step in tenths of a
  // millimetre for each unit, and the limit is in tenths too.
  struct Case {
    const char* text;
    int delta;
    double mm, inch;
    int limit;
    bool rounding;
    int unit;
    bool moved;
    int tenths;
    const char* shown;
  };
  // The inch steps work in whole tenths: 0.01 inch is 2.54 tenths, taken as 2, plus a step of 2
  // makes 4, shown as 0.02. Downwards, 0.02 inch is 5, minus 2 makes 3, shown as 0.01.
  const Case cases[] = {
      {"1.9", -1, 1, 2.54, 20, true, 0, true, 20, "2.0"},      // line width up
      {"2.0", -1, 1, 2.54, 20, true, 0, false, 20, "2.0"},     // at its limit: nothing
      {"0.0", 1, 1, 2.54, 20, true, 0, false, 0, "0.0"},       // below 0: nothing
      {"20.0", -1, 10, 25.4, 2000, false, 0, true, 210, "21.0"},
      {"0.79", -1, 10, 25.4, 2000, false, 1, true, 225, "0.89"},  // one click adds 2.5 mm
      {"0.01", -1, 1, 2.54, 20, true, 1, true, 4, "0.02"},       // rounding shows the move
      {"0.02", 1, 1, 2.54, 20, true, 1, true, 3, "0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const sealform::SpinStep s = sealform::StepLengthSpin(icu::UnicodeString::fromUTF8(c.text), c.delta, c.mm, c.inch,
                                                          c.limit, c.rounding, c.unit);
    EXPECT_EQ(s.moved, c.moved);
    if (c.moved) { EXPECT_EQ(s.tenths, c.tenths); }
    EXPECT_EQ(FormUtf8(s.text), c.shown);
  }
}

TEST(SealFormRules, StoredLengthsAreShownInTheSettingsUnit) {
  // 0.1 mm is 0.0039 inch, which plain rounding to two decimals would show as 0.00; with the flag
  // set it shows as 0.01.
  EXPECT_EQ(FormUtf8(sealform::FormatLength(0.1, 1, true)), "0.01");
  EXPECT_EQ(FormUtf8(sealform::FormatLength(20, 1, false)), "0.79");
  EXPECT_EQ(FormUtf8(sealform::FormatLength(12.3, 0, false)), "12.3");
  EXPECT_EQ(FormUtf8(sealform::FormatLength(0.5, 0, true)), "0.5");
}

TEST(SealFormRules, ThePitchIsClampedAndSteppedInTenthsOfAPoint) {
  EXPECT_EQ(sealform::ApplyPitchEdit(u"150").tenths, 1000);
  EXPECT_EQ(FormUtf8(sealform::ApplyPitchEdit(u"150").text), "100.0");
  EXPECT_EQ(FormUtf8(sealform::ApplyPitchEdit(u"-3").text), "0.0");
  const sealform::LengthEdit kept = sealform::ApplyPitchEdit(u"12.5");
  EXPECT_EQ(kept.tenths, 125);
  EXPECT_FALSE(kept.rewrite);
  // One click is a tenth of a point, and again a negative delta goes up. At 0 and at 100 points
  // the step outwards is refused.
  EXPECT_EQ(FormUtf8(sealform::StepPitchSpin(u"12.5", -1).text), "12.6");
  EXPECT_FALSE(sealform::StepPitchSpin(u"100.0", -1).moved);
  EXPECT_FALSE(sealform::StepPitchSpin(u"0.0", 1).moved);
}

TEST(SealFormRules, LinkedSizesFollowTheAspectRatio) {
  // 4:3 picture, width edited: height ratio 0.75.
  sealform::LinkedEdit e = sealform::ApplyLinkedLengthEdit(u"40", 0.75f, 2000, 0);
  EXPECT_EQ(e.tenths, 400);
  EXPECT_EQ(FormUtf8(e.otherText), "30.0");
  EXPECT_FALSE(e.rewrite);
  // 100 x 200 picture, height edited: width ratio 0.5.
  e = sealform::ApplyLinkedLengthEdit(u"50", 0.5f, 2000, 0);
  EXPECT_EQ(e.other, 250);
  EXPECT_EQ(FormUtf8(e.otherText), "25.0");
  // The clamp comes before the ratio: 300 mm is cut to 203.2, and the other side follows the cut
  // value, 203.2 times 0.75 being 152.4.
  e = sealform::ApplyLinkedLengthEdit(u"300", 0.75f, 2032, 0);
  EXPECT_EQ(FormUtf8(e.text), "203.2");
  EXPECT_EQ(FormUtf8(e.otherText), "152.4");
  // A spin step past the limit lands on it.
  e = sealform::StepLinkedLengthSpin(u"199.5", -1, 0.75f, 2000, 0);
  // The step is 10 tenths, so 1995 becomes 2005 and is cut to 2000; below, 5 minus 10 is raised to
  // 0.
  EXPECT_EQ(e.tenths, 2000);
  EXPECT_EQ(FormUtf8(e.otherText), "150.0");
  e = sealform::StepLinkedLengthSpin(u"0.5", 1, 0.75f, 2000, 0);
  EXPECT_EQ(e.tenths, 0);
  e = sealform::StepLinkedLengthSpin(u"1.00", -1, 1.0f, 2000, 1);
  EXPECT_EQ(e.tenths, 279);  // 254 + 25
  EXPECT_EQ(FormUtf8(e.text), "1.10");
}

TEST(SealFormRules, LimitsZoomAndLists) {
  // Two sets of limits in tenths of a millimetre: 2 mm and 200 mm, or 2.5 mm and 203.2 mm, the
  // latter being exactly 8 inches.
  EXPECT_EQ(sealform::LengthLimits(true).lineWidth, 20);
  EXPECT_EQ(sealform::LengthLimits(true).size, 2000);
  EXPECT_EQ(sealform::LengthLimits(false).lineWidth, 25);
  EXPECT_EQ(sealform::LengthLimits(false).size, 2032);
  // The slider's position is a percentage with a floor of 10: position 5 would be 0.05 and is
  // raised to 0.1, so the zoom does not reach zero.
  EXPECT_FLOAT_EQ(sealform::ZoomOfSlider(0), 0.1f);
  EXPECT_FLOAT_EQ(sealform::ZoomOfSlider(200), 2.0f);
  EXPECT_FLOAT_EQ(sealform::ZoomOfSlider(5), 0.1f);
  EXPECT_TRUE(sealform::IsStandardFontSize(u"10.5"));
  EXPECT_FALSE(sealform::IsStandardFontSize(u"13"));
  EXPECT_EQ(sealform::FontSizes().size(), 18u);
  EXPECT_EQ(sealform::AlignFromText(u"中央"), 0);
  EXPECT_EQ(sealform::AlignFromText(u"右寄せ"), 2);
  EXPECT_EQ(sealform::AlignFromText(u"上"), -1);
  // The stored alignment is not the position in the list: value 1 is the first entry. Unknown
  // labels and unknown values both give -1.
  EXPECT_EQ(sealform::AlignIndex(1), 0);
  EXPECT_EQ(sealform::AlignIndex(7), -1);
  EXPECT_EQ(FormUtf8(sealform::DateFormatLabels()[2]), "日付 yy.MM.dd");
}

}  // namespace
